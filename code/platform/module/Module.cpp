// Module life cycle and its log lines.
#include "platform/module/Module.h"

#include "platform/log/logServer.h"
#include "platform/system/Timer.h"

// Wraps a module's _initialize and _terminate in logged steps and ties them to the tree: gaining a
// parent runs the first, leaving it the second. Both steps pass the hook's result back, and the
// parent handlers use it to decide whether the tree's own handling runs.
HX_CLASS_IMPL_EX(Module, "Module", nullptr, &objNamedTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

bool Module::_initialize() { return loadSettings(); }

bool Module::_execute(float) { return false; }

bool Module::_terminate() { return true; }

bool Module::_initStep() {
  // Read once, so that the log push and pop below always agree.
  const bool log = _isLogging();
  const char* name = getModuleName();
  TW_LOG_INFO_IF(log, "\n^WInitializing[ ^B%s^^ ]...^^\f", name);
  logServer::s_f_logPush(log);
  const bool ok = _initialize();
  logServer::s_f_logPop(log);
  if (ok)
    TW_LOG_INFO_IF(log, "^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
  else
    TW_LOG_INFO_IF(log, "^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
  return ok;
}

bool Module::_termStep() {
  const bool log = _isLogging();
  const char* name = getModuleName();
  Timer timer;
  timer.begin(name);
  TW_LOG_INFO_IF(log, "\n^WTerminating[ ^B%s^^ ]...^^\f", name);
  logServer::s_f_logPush(log);
  const bool ok = _terminate();
  logServer::s_f_logPop(log);
  if (ok)
    TW_LOG_INFO_IF(log, "^WTerminating[ ^B%s^^ ]: ^GSuccess^^^^\n\f", name);
  else
    TW_LOG_INFO_IF(log, "^WTerminating[ ^B%s^^ ]: ^RFailed!^^^^\n\f", name);
  timer.log(nullptr);
  return ok;
}

bool Module::_onNewParent() {
  // When _initOnAdd is false the step is skipped here, and _initialize runs only if other code
  // calls for it, as sysModule does in its first state.
  if (_initOnAdd() && !_initStep()) return false;
  return objNamedTree::_onNewParent();
}

void Module::_onLeaveParent() {
  if (_termOnRemove() && !_termStep()) return;
  objNamedTree::_onLeaveParent();
}
