// The 3D-audio driver's OpenAL helpers: the error reporter every OpenAL call
// of the driver, its sounds and its handles goes through, the buffer fill,
// and the version check.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

namespace snd {

// True when alGetError() reports no error. Otherwise false, after logging
// "object->call(): NAME: message".
bool ReportError_OAL(const char* object, const char* call);
// The error's name ("AL_INVALID_NAME") and text; "UNKNOWN ERROR" and
// "Unknown error." for any other number.
const char* OAL_ErrorName(ALenum error);
const char* OAL_ErrorMessage(ALenum error);

// Fills an OpenAL buffer: through the static-buffer extension when the
// implementation has it (OpenAL then reads the caller's memory, which must
// stay unchanged while the buffer is queued), else through alBufferData,
// which copies.
void alBufferDataStatic(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei frequency);
// True when the static-buffer extension was found.
bool OAL_HasBufferDataStatic();

// True for an AL_VERSION text whose first "major.minor" (from its first
// decimal digit) is 1.1 or later.
bool OAL_VersionSupported(const char* version);

}  // namespace snd
