// The result reporter of the sound-library driver: every library call the
// driver, its sounds and its handles make is passed through it.
#pragma once

#include "audx.h"

namespace snd {

// True when the result is AUDX_OK. Otherwise false, after logging
// "object->call(): NAME: message" for a result that has a name.
bool ReportError_AUDX(AUDX_RESULT result, const char* object, const char* call);

// The result's name ("AUDX_ERR_FILE_NOTFOUND") and message, or null for a
// number without a name.
const char* AUDX_ResultName(int result);
const char* AUDX_ResultMessage(int result);

}  // namespace snd
