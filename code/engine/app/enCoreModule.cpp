// The core module's frame: queued events first, then the contexts.
#include "engine/app/enCoreModule.h"

#include "engine/context/enContext.h"
#include "platform/app/Application.h"
#include "platform/event/EventQueue.h"
#include "platform/object/ClassRef.h"
#include "platform/strings/StrTable.h"

HX_CLASS_IMPL(enCoreModule, ThreadModule) {
  // name               member             default
  REG_FILE("StringVariables", m_stringVariables);
  REG_CHILD_FILTER("enContext", CHILD_FILTER_ALLOW);
}

enCoreModule::enCoreModule() : ThreadModule("UpdateThread"), m_stringVariables(-1) { m_coreId = 2; }

bool enCoreModule::_addChild(objNode* child, objNode* after) { return ThreadModule::_addChild(child, after); }

void enCoreModule::_removeChild(objNode* child) { ThreadModule::_removeChild(child); }

bool enCoreModule::_initialize() {
  if (File::valid(m_stringVariables) && Application::strTable)
    Application::strTable->loadVariableFile(m_stringVariables);
  // ThreadModule's start-up applies the settings and starts a worker only
  // when the multi-threaded frame is on.
  ThreadModule::_initialize();
  return true;
}

bool enCoreModule::_execute(float seconds) {
  if (Application::eventQueue) Application::eventQueue->flushEvents();
  for (Module* m = findChild<Module>(); m;) {
    // The next child is looked up after this one has run (it may add or move
    // children); should the child destroy itself or leave, the one that
    // followed it carries on, when it is still there.
    ClassPtr<Module> current(m);
    ClassPtr<Module> following(findChild<Module>(m));
    if (m->_doExecute() && !m->_execute(seconds)) return false;
    Module* still = current.get();
    m = still && still->getParent() == this ? findChild<Module>(still) : following.get();
  }
  return true;
}

bool enCoreModule::_terminate() {
  while (enContext* ctx = findChild<enContext>()) ctx->destroy();
  return true;
}
