// OpenAL error names, the reporter, the buffer fill and the version check.
#include "snd_oal/snd_OAL.h"

#include <cstdio>

#include "platform/log/logServer.h"

namespace snd {

namespace {
// Turns pending OpenAL errors into log lines, fills buffers through an optional extension and
// judges a version text. The name and message lookups search one table and fall back to fixed
// words when a code has no entry, so the reporter has text to log for an unlisted code too.
struct ErrorText {
  ALenum code;
  const char* name;
  const char* message;
};
const ErrorText kErrors[] = {
    {AL_INVALID_NAME, "AL_INVALID_NAME", "Invalid name parameter."},
    {AL_INVALID_ENUM, "AL_INVALID_ENUM", "Invalid enum parameter value."},
    {AL_INVALID_VALUE, "AL_INVALID_VALUE", "Invalid parameter."},
    {AL_INVALID_OPERATION, "AL_INVALID_OPERATION", "Illegal call."},
    {AL_OUT_OF_MEMORY, "AL_OUT_OF_MEMORY", "Unable to allocate memory."},
};
const ErrorText* findError(ALenum error) {
  for (const ErrorText& e : kErrors)
    if (e.code == error) return &e;
  return nullptr;
}

typedef void (*BufferDataStaticFn)(ALuint, ALenum, const ALvoid*, ALsizei, ALsizei);
BufferDataStaticFn findBufferDataStatic() {
  return reinterpret_cast<BufferDataStaticFn>(alcGetProcAddress(nullptr, "alBufferDataStatic"));
}
}  // namespace

const char* OAL_ErrorName(ALenum error) {
  const ErrorText* e = findError(error);
  return e ? e->name : "UNKNOWN ERROR";
}

const char* OAL_ErrorMessage(ALenum error) {
  const ErrorText* e = findError(error);
  return e ? e->message : "Unknown error.";
}

bool ReportError_OAL(const char* object, const char* call) {
  // alGetError clears the error it returns, so the code is kept here for both lookups. An error
  // left pending by an earlier call is logged under this call's name.
  const ALenum error = alGetError();
  if (error == AL_NO_ERROR) return true;
  TW_LOG_ERROR("%s->%s(): ^R%s^^: %s\f", object, call, OAL_ErrorName(error), OAL_ErrorMessage(error));
  return false;
}

bool OAL_HasBufferDataStatic() { return findBufferDataStatic() != nullptr; }

void alBufferDataStatic(ALuint buffer, ALenum format, const void* data, ALsizei size, ALsizei frequency) {
  // Looked up each call while missing, as an implementation may load it late.
  static BufferDataStaticFn fn = nullptr;
  if (!fn) fn = findBufferDataStatic();
  if (fn)
    fn(buffer, format, data, size, frequency);
  else
    alBufferData(buffer, format, data, size, frequency);
}

bool OAL_VersionSupported(const char* version) {
  if (!version) return false;
  while (*version && (*version < '0' || *version > '9')) ++version;
  if (!*version) return false;
  int major = 0, minor = 0;
  // Both numbers must convert: "1.1 build" gives 1 and 1 and passes, "1.0" fails the comparison
  // below, and "2" alone converts one number and is refused.
  if (std::sscanf(version, "%d.%d", &major, &minor) < 2) return false;
  return major > 1 || (major == 1 && minor >= 1);
}

}  // namespace snd
