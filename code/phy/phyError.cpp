// Physics error names and texts.
#include "phy/phyError.h"

#include "platform/log/logServer.h"

namespace phy {

namespace {
// Looks up an error code in a constant table of names and texts, logs the match at error level,
// and returns true just for ERR_NONE, so callers can return the result directly.
struct ErrorText {
  const char* name;
  const char* text;
};
// Indexed by the code itself; the null row keeps code 3 at ERR_INVALID_CHILD.
const ErrorText kErrors[] = {
    {nullptr, nullptr},
    {"ERR_OUT_OF_MEMORY", "Out of memory."},
    {"ERR_SCENE_DNE", "Scene does not exist."},
    {"ERR_INVALID_CHILD", "Child is not valid for this parent."},
    {"ERR_FATAL", "A Fatal Error occurred."},
    {"ERR_NOT_IMPLEMENTED", "This feature is not yet implemented."},
};
}  // namespace

bool ReportError(int error, const char* className, const char* functionName) {
  if (error == ERR_NONE) return true;
  if (error < ERR_OUT_OF_MEMORY || error > ERR_NOT_IMPLEMENTED) return false;
  TW_LOG_ERROR("%s->%s(): ^R%s^^: %s\f", className ? className : "", functionName ? functionName : "",
                        kErrors[error].name, kErrors[error].text);
  return false;
}

}  // namespace phy
