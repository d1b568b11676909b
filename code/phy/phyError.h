// The physics error codes and the one function that reports them; every
// physics class logs its failures through it.
#pragma once

namespace phy {

enum e_PhyError : int {
  ERR_NONE = 0,
  ERR_OUT_OF_MEMORY = 1,
  ERR_SCENE_DNE = 2,
  ERR_INVALID_CHILD = 3,
  ERR_FATAL = 4,
  ERR_NOT_IMPLEMENTED = 5,
};

// True for ERR_NONE without logging; for 1 to 5 logs
// "class->function(): NAME: text" at error level and answers false; any other
// value answers false without logging.
bool ReportError(int error, const char* className, const char* functionName);

}  // namespace phy
