// Window states: the window's load on a loader thread, its show, its
// disabling during navigation and layers, its hide and its removal.
#include "engine/window/WindowState.h"

#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiTrigger.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/SystemClock.h"

// name      member         default
HX_CLASS_IMPL(WindowState, State) {
  REG_FILE("Window", m_windowFile);
}

float WindowState::s_retryTimeScale = 1.0f;

namespace {
// Raises the calling thread to the given priority, within what its policy allows.
void setCallingThreadPriority(int wanted) {
  int policy = 0;
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  const int lo = sched_get_priority_min(policy), hi = sched_get_priority_max(policy);
  param.sched_priority = wanted < lo ? lo : wanted > hi ? hi : wanted;
  pthread_setschedparam(pthread_self(), policy, &param);
}

const char* fileName(HX_FILE_REF file) {
  const char* name = File::getFilename(file);
  return name ? name : "(none)";
}
}  // namespace

WindowState::WindowState() : m_windowFile(-1), m_loadState(LOAD_IDLE), m_lastRetryPoll(0) {}

WindowState::~WindowState() {
  if (uiWindow* window = m_window.get()) {
    m_window = nullptr;
    window->destroy();
  }
  // m_loader joins its thread and destroys an uncollected result.
}

bool WindowState::_isHidden(const uiWindow* window) {
  return !window || (window->getWindowFlags() & uiWindow::WINDOW_HIDDEN) != 0 || !window->isRendered();
}

template <class Fn>
void WindowState::_forEachTrigger(Fn fn) {
  uiWindow* window = m_window.get();
  if (!window) return;
  for (objNode* n = window->_find(&uiTrigger::s_typeInfo, window, nullptr); n;
       n = n->getParent() ? n->getParent()->_find(&uiTrigger::s_typeInfo, window, n) : nullptr)
    fn(static_cast<uiTrigger*>(n));
}

// ---------------------------------------------------------------------------
// Loading.

bool WindowState::_startLoad() {
  if (!File::valid(m_windowFile) || m_window.get() || m_loader.isBusy()) return false;
  return m_loader.start(m_windowFile, 2);  // a failed start leaves the loader idle
}

void WindowState::_setup() {
  // A failed load is retried by ready() after its back-off, not here.
  if (m_loadState == LOAD_IDLE) _startLoad();
  State::_setup();
}

bool WindowState::ready() {
  if (!File::valid(m_windowFile) || m_window.get()) return true;
  if (!m_loader.isBusy()) {
    if (m_loadState == LOAD_GAVE_UP) return true;
    if (m_loadState == LOAD_WAITING) {
      const unsigned long long now = SystemClock::Current();
      const float elapsed = (float)(now - m_lastRetryPoll) * 1e-6f * s_retryTimeScale;
      m_lastRetryPoll = now;
      if (!m_loader.waitRetry(elapsed)) return false;
    }
    if (!_startLoad()) {
      // No thread could be started: wait as after a failed load.
      if (m_loader.noteFailure()) {
        m_loadState = LOAD_WAITING;
        m_lastRetryPoll = SystemClock::Current();
        return false;
      }
      m_loadState = LOAD_GAVE_UP;
      return true;
    }
    return false;
  }
  if (m_loader.isOnThread() && m_loader.isThreadRunning()) return false;
  m_loader.poll();  // joins the finished thread
  uiWindow* window = m_loader.take();
  setCallingThreadPriority(31);
  if (!window) {
    // The loader logs the first failure; the next attempt waits for its back-off.
    if (m_loader.noteFailure()) {
      m_loadState = LOAD_WAITING;
      m_lastRetryPoll = SystemClock::Current();
      return false;
    }
    if (m_loadState != LOAD_GAVE_UP)
      TW_LOG_ERROR("window ^Y%s^^ gave up after %d failed loads.\f",
                            fileName(m_windowFile), m_loader.getFailures());
    m_loadState = LOAD_GAVE_UP;
    return true;
  }
  m_loadState = LOAD_IDLE;
  m_window = window;
  if (m_nav) window->_setCommandsEnabled(false);
  window->setWindowFlag(uiWindow::WINDOW_HELD, true);
  window->addUniqueListener<&WindowState::_onWindowHidden>(this);
  return true;
}

e_evResult WindowState::_onWindowHidden(const ceHidden*) { return EV_RESULT_HANDLED; }

// ---------------------------------------------------------------------------
// Navigation, layers and commands.

void WindowState::_setNav(const StateNavNode* node) {
  if (uiWindow* window = m_window.get()) window->_setCommandsEnabled(false);
  State::_setNav(node);
}

void WindowState::_onLayerActivated() {
  if (uiWindow* window = m_window.get()) {
    window->_setCommandsEnabled(true);
    window->setEnabled(true);
  }
}

void WindowState::_onLayerDeactivated() {
  if (uiWindow* window = m_window.get()) {
    window->_setCommandsEnabled(false);
    window->_setLockCursorFocus(false);
    window->setEnabled(false);
  }
}

void WindowState::_setCommandVisible(const char* name, bool visible, bool effects) {
  if (!name) return;
  if (visible && m_machine) {
    const Object* session = m_machine->_getSession();
    if (session && !StateMachine::s_isHostSession(session)) {
      Command* command = _findCommand(name, this);
      if (command && command->isHostOnly()) return;
    }
  }
  _forEachTrigger([&](uiTrigger* trigger) {
    if (trigger->getCommand() && strcasecmp(trigger->getCommand(), name) == 0) trigger->setRender(visible, effects);
  });
}

// ---------------------------------------------------------------------------
// Phases.

bool WindowState::_init() {
  uiWindow* window = m_window.get();
  if (!window) {
    if (_logAllowed(1))
      TW_LOG_ERROR("Window ^Y%s^^ does not exist or is not loaded.\f",
                            fileName(m_windowFile));
    return false;
  }
  // The window serves the state's user (the one the navigation brought):
  // nothing else gives a window a user, and taking the window's would leave
  // the state's functions without a player.
  window->_setUser(getUser());
  uiHierarchy* hierarchy = static_cast<uiHierarchy*>(_getStateListenerFromClass(&uiHierarchy::s_typeInfo));
  if (!hierarchy) {
    if (_logAllowed(2)) TW_LOG_ERROR("Failed to find uiHierarchy for this StateMachine.\f");
    return false;
  }
  // A retried Init finds the window in place already.
  if (window->getParent() != hierarchy && !hierarchy->_addChild(window, nullptr)) {
    if (_logAllowed(3)) TW_LOG_ERROR("Failed to find add uiWindow to uiHierarchy.\f");
    return false;
  }
  window->loadSettings();
  window->setWindowFlag(uiWindow::WINDOW_REMOVED, false);
  window->update(DeltaTime(0.0f, 1.0f));
  window->setRender(false, false);
  window->setWindowFlag(uiWindow::WINDOW_HIDDEN, false);
  window->setRender(true, (m_flags & FLAG_INSTANT) == 0);

  const Object* session = m_machine ? m_machine->_getSession() : nullptr;
  if (session && !StateMachine::s_isHostSession(session)) {
    _forEachTrigger([&](uiTrigger* trigger) {
      const char* name = trigger->getCommand();
      if (!name || !*name) return;
      Command* command = _findCommand(name, this);
      if (command && command->isHostOnly()) trigger->setRender(false, false);
    });
  }
  if (m_machine) m_machine->addStateListener(window);
  return State::_init();
}

bool WindowState::_update() {
  uiWindow* window = m_window.get();
  const StateNavNode* nav = m_nav;
  if (window && window->isShowEffectPlaying()) return true;  // 1: the show is still playing

  const bool steady = window && window->isRendered() && !window->isHideEffectPlaying();
  bool waitHidden = true;  // true: step 6, false: step 7
  if (!window || steady) {
    if (!nav) {
      // 3: running undisturbed.
      if (window) {
        window->_setCommandsEnabled(true);
        window->setEnabled(true);
      }
      if (m_flags & FLAG_FIRST_UPDATE) {
        if (!_callFunc(m_fnFirstUpdate)) return false;
        m_flags &= ~FLAG_FIRST_UPDATE;
      }
      if (!(m_flags & FLAG_RESUMED)) {
        if (!_callFunc(m_fnResume)) return false;
        m_flags |= FLAG_RESUMED;
      }
      if (!_callFunc(m_fnUpdate)) return false;
      _setAllowCommands(true);
      return true;
    }
    if (nav->kind == StateNavNode::KIND_ENTER) {
      // 4: a child state takes over.
      if (window) {
        window->_setCommandsEnabled(false);
        window->_setLockCursorFocus(false);
        window->setEnabled(false);
      }
      if (nav->state && !nav->state->ready()) return true;
      m_flags &= ~FLAG_RESUMED;
      _setCurrentState(nav->state);
      return true;
    }
    if (nav->kind == StateNavNode::KIND_SWITCH || nav->kind == StateNavNode::KIND_RETURN) {
      // 5: leaving, with the hide transition unless instant.
      if (!window) waitHidden = false;
      else if (!(nav->flags & StateNavNode::FLAG_INSTANT)) window->setRender(false, true);
    } else {
      waitHidden = window != nullptr;
    }
  }
  if (waitHidden && !_isHidden(window)) {
    // 6: wait for the hide, unless the navigation is instant.
    if (!nav || !(nav->flags & StateNavNode::FLAG_INSTANT)) return true;
  }
  // 7: every state of the rest of the chain must be ready.
  for (const StateNavNode* node = nav; node;) {
    if (node->state && !node->state->ready()) return true;
    if (node->flags & StateNavNode::FLAG_END) break;
    node = m_layer ? m_layer->getNextNavNode(node) : nullptr;
  }
  // 8: end.
  m_phase = PHASE_END;
  _setAllowCommands(false);
  if (window) window->_setLockCursorFocus(false);
  return true;
}

bool WindowState::_term() {
  const bool result = State::_term();
  if (uiWindow* window = m_window.get()) {
    if (m_machine) m_machine->removeStateListener(window);
    if (window->isActive()) window->setActive(false);
    window->saveSettings();
    m_window = nullptr;
    if (window->getParent()) window->remove();  // the hierarchy destroys it in its next update
    else window->destroy();                     // never placed: nobody else would

  }
  return result;
}
