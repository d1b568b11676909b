// Names and messages of the sound library's results, and the reporter.
#include "snd_audx/snd_AUDX.h"

#include "audx_results.h"
#include "platform/log/logServer.h"

namespace snd {

const char* AUDX_ResultName(int result) { return AUDX::ResultName(result); }

const char* AUDX_ResultMessage(int result) { return AUDX::ResultMessage(result); }

bool ReportError_AUDX(AUDX_RESULT result, const char* object, const char* call) {
  if (result == AUDX_OK) return true;
  if (const char* name = AUDX::ResultName(result))
    TW_LOG_ERROR("%s->%s(): ^R%s^^: %s\f", object, call, name, AUDX::ResultMessage(result));
  return false;
}

}  // namespace snd
