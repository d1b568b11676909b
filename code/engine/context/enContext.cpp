// The context's registration, life cycle, frame, named roots, session
// creation and web-host hooks. Its state-event functions are in
// enContextFunctions.cpp.
#include "engine/context/enContext.h"

#include <cstring>

#include "engine/app/enApplication.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxWindow.h"
#include "engine/game/enSession.h"
#include "engine/music/MusicMgr.h"
#include "engine/notify/NotificationMgr.h"
#include "engine/robot/enAutoplay.h"
#include "snd/sndModule.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/effect/DeltaTime.h"
#include "platform/input/inpContext.h"
#include "platform/log/logServer.h"
#include "platform/net/NetTransport.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"

// Runs one context from window creation to tear-down, with the state machine of the loaded
// hierarchy as the target for commands. Initialisation builds the graphics interface first, since
// the input binding needs its window, then registers the named roots and loads the hierarchy. Each
// frame passes through input, session, screens, music, notifications and robot in that order, and
// ends early when a step that can fail returns false. Web host requests don't act at once: they
// wait in a single slot guarded by m_lock until the end of a frame. A host has to be set before
// initialisation to influence the settings and the window.
HX_CLASS_IMPL(enContext, Module) {
  // name                               member                   default
  REG_VALUE("Caption",                           m_caption);
  REG_FILE ("Hierarchy",                         m_hierarchyFile);
  REG_VALUE("GfxDriver",                         m_gfxDriver);    REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SETTING);
  REG_VALUE("Default_FullscreenDims_Normal",     m_fullscreenDimsNormal);
  REG_VALUE("Default_FullscreenDims_Widescreen", m_fullscreenDimsWide);
  REG_VALUE("Default_WindowedDims",              m_windowedDims);
  // The methods below never assign these three pointers after the constructor nulls them; the
  // child map ties them to the children, so code that uses them must allow for null.
  REG_CHILD_MAP(nullptr, m_musicMgr);
  REG_CHILD_MAP(nullptr, m_notificationMgr);
  REG_CHILD_MAP(nullptr, m_session);
  REG_CHILD_FILTER("uiHierarchy", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enSession", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("MusicMgr", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("NotificationMgr", CHILD_FILTER_ALLOW);
  s_registerEventFunctions();
}

HX_FILE_REF enContext::s_seasonBackgroundImage = -1;
HX_FILE_REF enContext::s_seasonLoadingImage = -1;

inpContext enContext::inp_context("inp_context", "NULL", &enContext::s_typeInfo,
                                  &enContext::s_setupContext_inp_context);

void enContext::s_setupContext_inp_context(inpContext*) {}

namespace {
const char* const kRootApp = "App";
const char* const kRootContext = "Context";
const char* const kRootInterface = "Interface";
}  // namespace

enContext::enContext()
    : Module("EngineContext"),
      m_musicMgr(nullptr),
      m_notificationMgr(nullptr),
      m_session(nullptr),
      m_gfxDriver(nullptr),
      m_caption(nullptr),
      m_hierarchyFile(-1),
      m_fullscreenDimsNormal{0.0f, 0.0f},
      m_fullscreenDimsWide{0.0f, 0.0f},
      m_windowedDims{0.0f, 0.0f},
      m_pendingName(nullptr),
      m_pendingUser(nullptr),
      m_gfx(nullptr),
      m_hierarchy(nullptr),
      m_namedRoots(this),
      m_autoplay(nullptr),
      m_transportAddr(nullptr),
      m_invitedUser(-1),
      m_web(nullptr) {
  // The season images are static and shared by all contexts, so constructing another context also
  // resets the images that an existing one uses.
  s_seasonBackgroundImage = -1;
  s_seasonLoadingImage = -1;
}

enContext::~enContext() {
  MemoryManager::Free(MEM_MAIN, m_caption);
  m_caption = nullptr;
  MemoryManager::Free(MEM_MAIN, m_gfxDriver);
  m_gfxDriver = nullptr;
  // Here and below, the member is cleared before the object is destroyed, so anything that reaches
  // back into the context during destruction finds null and not a dying object.
  if (m_transportAddr) {
    net::TransportAddr* address = m_transportAddr;
    m_transportAddr = nullptr;
    address->destroy();
  }
  if (m_autoplay) {
    enAutoplay* robot = m_autoplay;
    m_autoplay = nullptr;
    robot->destroy();
  }
  if (m_gfx) {
    gfxInterface* gfx = m_gfx;
    m_gfx = nullptr;
    gfx->destroy();
  }
  // The host outlives this call and holds a pointer to this context as its game interface, so it
  // must be told to drop it.
  if (m_web) m_web->setGameInterface(nullptr);
}

// --- Life cycle ------------------------------------------------------------------

bool enContext::_initialize() {
  // With a web host the stored settings are not loaded, and the registered values stay as they
  // are.
  if (!m_web) loadSettings();

  gfxInterface::CreateParams params;
  params.name = getName();
  // A caption of the context's own wins; otherwise the application's full title is used, or null
  // when there is no application object.
  params.caption = m_caption ? m_caption : (g_platformApp ? g_platformApp->getFullTitle() : nullptr);
  params.host = m_web;
  params.fullscreenCapable = !(g_platformApp && g_platformApp->isEditor());
  for (int i = 0; i < 2; ++i) {
    params.fullscreenNormal[i] = m_fullscreenDimsNormal[i];
    params.fullscreenWide[i] = m_fullscreenDimsWide[i];
    params.windowed[i] = m_windowedDims[i];
  }
  // Initialising again replaces the earlier interface instead of leaking it.
  if (m_gfx) {
    m_gfx->destroy();
    m_gfx = nullptr;
  }
  m_gfx = gfxInterface::s_createInterface(m_gfxDriver, &params);
  if (!m_gfx) {
    TW_LOG_ERROR("^Y%s^^ has no graphics interface (driver '%s')\f", getName(),
                          m_gfxDriver ? m_gfxDriver : "");
    return false;
  }

  // An interface without a window is accepted: input binding and the command listener are then
  // skipped and initialisation carries on.
  if (gfxWindow* window = getGfxWindow()) {
    const inpContext* input = static_cast<const inpContext*>(Object::_findContext(this, "inp_context"));
    if (input) window->bindContext(input, this, nullptr, 0, false);
    window->addUniqueListener<&enContext::windowCommand>(this);
    if (g_mtEnabled) m_gfx->setSkipFrameCounter(1);
  }

  if (!_addNamedRoot(kRootApp, g_app)) return false;
  if (!_addNamedRoot(kRootContext, this)) return false;

  m_hierarchy = nullptr;
  if (File::valid(m_hierarchyFile)) {
    uiHierarchy* hierarchy = static_cast<uiHierarchy*>(objSerial::_load(m_hierarchyFile, &uiHierarchy::s_typeInfo));
    if (hierarchy) {
      // The root is registered before the child is added, so both failure paths must destroy the
      // loaded hierarchy, and the later one must also take the root back. A refused root fails
      // initialisation, while a refused child only logs a warning and leaves the context running
      // without screens.
      if (!_addNamedRoot(kRootInterface, hierarchy)) {
        hierarchy->destroy();
        return false;
      }
      if (_addChild(hierarchy, nullptr)) {
        m_hierarchy = hierarchy;
        // The screens call this context's state-event functions.
        if (StateMachine* machine = hierarchy->getStateMachine()) machine->addStateListener(this);
      } else {
        _removeNamedRoot(kRootInterface, hierarchy);
        hierarchy->destroy();
        TW_LOG_WARNING("the hierarchy of ^Y%s^^ was refused\f", getName());
      }
    }
  }

  if (m_web) m_web->onContextInitialized();
  return true;
}

bool enContext::_execute(float seconds) {
  DeltaTime dt(seconds, 1.0f);
  // Only the DeltaTime is stopped while the host's game is not running. With seconds at 0.016, the
  // hierarchy, music and notifications get a step of 0, but input, session and robot still receive
  // 0.016.
  if (m_web && !m_web->isGameRunning()) dt.step = 0.0f;

  if (gfxWindow* window = getGfxWindow())
    if (!window->updateInput(seconds)) return false;

  if (enSession* session = findChild<enSession>())
    if (!session->execute(seconds)) return false;

  if (m_hierarchy && !m_hierarchy->update(dt)) return false;
  if (m_musicMgr && !m_musicMgr->update(dt)) return false;
  if (m_notificationMgr) m_notificationMgr->update(dt);
  if (m_autoplay) m_autoplay->update(this, seconds);

  if (m_web) {
    const char* name = nullptr;
    const User* user = nullptr;
    {
      // The slot is emptied under the lock, but the command runs after the lock is released, so a
      // host call that queues another request doesn't wait for the state machine. The name stays
      // valid because it points to a string literal. If an earlier step ended the frame, the
      // request stays queued for a later one.
      MutexLock lock(m_lock);
      name = m_pendingName;
      user = m_pendingUser;
      m_pendingName = nullptr;
      m_pendingUser = nullptr;
    }
    if (name) {
      // The game is unpaused before the command is processed. Without a hierarchy or state machine
      // the request is dropped, as the slot is already empty.
      _pauseGame(false);
      if (m_hierarchy && m_hierarchy->getStateMachine()) {
        UserCommand command(name, user);
        m_hierarchy->getStateMachine()->processCommand(&command);
      }
    }
  }
  return true;
}

bool enContext::_terminate() {
  // The binding and the listener both refer to this context and need the window, so they go before
  // the interface is destroyed at the end.
  if (gfxWindow* window = getGfxWindow()) {
    const inpContext* input = static_cast<const inpContext*>(Object::_findContext(this, "inp_context"));
    if (input) window->unbindContext(input, this, nullptr);
    window->removeListener<&enContext::windowCommand>(this);
  }
  setAutoplay(nullptr);
  // The root must go while m_hierarchy still points to a live object, because destroyChildren
  // takes the hierarchy with it. Removal passes the object as well as the name, and an entry held
  // by a different object is refused.
  if (m_hierarchy) _removeNamedRoot(kRootInterface, m_hierarchy);
  _removeNamedRoot(kRootApp, g_app);
  destroyChildren();
  m_hierarchy = nullptr;
  if (m_gfx) {
    gfxInterface* gfx = m_gfx;
    m_gfx = nullptr;
    gfx->destroy();
  }
  return true;
}

// --- Named roots -------------------------------------------------------------------

bool enContext::_addNamedRoot(const char* name, const objNode* object) { return m_namedRoots.add(name, object); }

bool enContext::_removeNamedRoot(const char* name, const objNode* object) {
  return m_namedRoots.remove(name, object);
}

void enContext::addNamedRoot(const char* name, const objNode* object) { _addNamedRoot(name, object); }

void enContext::removeNamedRoot(const char* name, const objNode* object) { _removeNamedRoot(name, object); }

objNode* enContext::findNamedRoot(const char* name) const { return m_namedRoots.find(name); }

// --- Session ------------------------------------------------------------------------

enSession* enContext::_allocSession(const char* name) {
  enSession* session = new enSession();
  if (session) session->_setName(name);
  return session;
}

enSession* enContext::_createSession(const char* name, const User* user) {
  enSession* session = _allocSession(name);
  if (!session) return nullptr;
  // Initialisation runs only once the session has been added, so it can already reach its parent.
  // One destroy covers both failures, whether or not the session became a child.
  if (!_addChild(session, this) || !session->initialize(user)) {
    session->destroy();
    return nullptr;
  }
  return session;
}

// --- Hooks ----------------------------------------------------------------------------

e_evResult enContext::windowCommand(const Command*) { return EV_RESULT_NONE; }

void enContext::_pauseGame(bool) {}

bool enContext::_profileReadError(const Event_ProfileReadError*) {
  // A missing hierarchy and a hierarchy without a state machine both answer false; otherwise the
  // result is whatever the machine returns for the command.
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  if (!machine) return false;
  Command command("ProfileReadError");
  return machine->processCommand(&command);
}

bool enContext::_profileWriteError(const Event_ProfileWriteError*) {
  StateMachine* machine = m_hierarchy ? m_hierarchy->getStateMachine() : nullptr;
  if (!machine) return false;
  Command command("ProfileWriteError");
  return machine->processCommand(&command);
}

void enContext::SetSeasonBackgroundImageFile(HX_FILE_REF background, HX_FILE_REF loading) {
  s_seasonBackgroundImage = background;
  s_seasonLoadingImage = loading;
}

gfxWindow* enContext::getGfxWindow() const { return m_gfx ? m_gfx->getWindow() : nullptr; }

void enContext::setAutoplay(enAutoplay* robot) {
  // Setting the current robot again must do nothing, or the code below would destroy the object it
  // is about to keep. Passing null destroys the robot without a replacement, which is how
  // _terminate uses it.
  if (robot == m_autoplay) return;
  if (m_autoplay) {
    enAutoplay* old = m_autoplay;
    m_autoplay = nullptr;
    old->destroy();
  }
  m_autoplay = robot;
}

void enContext::setTransportAddr(net::TransportAddr* address) {
  // The same-pointer check keeps an address that is set twice from being destroyed while still in
  // use.
  if (address == m_transportAddr) return;
  if (m_transportAddr) m_transportAddr->destroy();
  m_transportAddr = address;
}

// --- Web host --------------------------------------------------------------------------

void enContext::setWebInterface(hxWebInterface* web) {
  m_web = web;
  if (web) web->setGameInterface(this);
}

void enContext::GI_UpdateWindowExtents() {
  // Size and position come from the host, so without a host or a window there is nothing to apply.
  gfxWindow* window = getGfxWindow();
  if (!m_web || !window) return;
  window->setDimensions(Vec2f{static_cast<float>(m_web->getWidth()), static_cast<float>(m_web->getHeight())});
  window->setPosition(Vec2f{static_cast<float>(m_web->getLeft()), static_cast<float>(m_web->getTop())});
}

void enContext::GI_GameMute(bool mute) {
  // The mute goes through the global sound module and its group for all sounds, so it isn't
  // limited to this context.
  if (g_snd) g_snd->setHandleGroupMute(snd::Module::ALL_NAME, mute);
}

void enContext::GI_Restart() {
  // Name and user are written under one lock so that a frame never pairs one request's name with
  // another's user. There is one slot, not a queue: GI_Restart followed by GI_Menu before the next
  // frame runs only "Web_MainMenu".
  MutexLock lock(m_lock);
  m_pendingName = "Web_RestartGame";
  m_pendingUser = g_platformApp ? g_platformApp->getUser(0) : nullptr;
}

void enContext::GI_Menu() {
  MutexLock lock(m_lock);
  m_pendingName = "Web_MainMenu";
  m_pendingUser = g_platformApp ? g_platformApp->getUser(0) : nullptr;
}

const char* enContext::getPendingCommand() {
  MutexLock lock(m_lock);
  // The returned pointer remains valid after the lock is released because only string literals are
  // stored, though a frame may take the command right afterwards.
  return m_pendingName;
}
