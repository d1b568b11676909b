// The game root: frame time into bounded, scaled steps; the game state machine;
// the style map of the game tree; achievements and the game's state functions.
#include "engine/game/enGame.h"

#include <cstring>
#include <strings.h>

#include "engine/game/enSession.h"
#include "engine/profile/GameProfileData.h"
#include "engine/state/GameStateMachine.h"
#include "platform/input/inpContext.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/Value.h"
#include "platform/session/Player.h"
#include "platform/state/State.h"
#include "platform/user/User.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace {
// Cuts frame time into game steps, drives the game state machine and the object tree with them,
// and keeps the name of the current state. Each update adds clamped frame time to an accumulator,
// takes steps from it and, for a step with time in it, runs the state machine before the child
// objects. A host stores its machine's state in m_currentState; a peer that is not host follows
// that value with syncState and reports its own state by message. No step runs until initialize
// has succeeded, and destroy undoes the registrations made there.
const char* const kGameRoot = "Game";
const char* const kInterfaceRoot = "Interface";
}  // namespace

// name                 member               set function                 default     flags
HX_CLASS_IMPL_EX(enGame, "enGame", nullptr, &GameObject::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_FILE_SET ("StyleMap",         m_styleMapFile,     &enGame::setStyleMap);                  REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("Paused",           m_paused,                                      false);
  REG_VALUE    ("TimeScale",        m_timeScale,                                   1.0f);       REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  // Both rates need their set functions because update reads the step lengths derived from them,
  // not the rates themselves.
  REG_VALUE_SET("MinFrameRate",     m_minFrameRate,     &enGame::setMinFrameRate,  60.0f);      REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("MaxFrameRate",     m_maxFrameRate,     &enGame::setMaxFrameRate,  60.0f);      REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_FILE_SET ("StateMachineFile", m_stateMachineFile, &enGame::_setStateMachine);             REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("CurrentState",     m_currentState,     &enGame::_setCurrentState);             REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER);
  REG_EVENT_FUNC("GameCommand",          StateEvent, &enGame::GameCommand);
  REG_EVENT_FUNC("GameUpdateMusic",      StateEvent, &enGame::_GameUpdateMusic);
  REG_EVENT_FUNC("GameTestForFirstPlay", StateEvent, &enGame::GameTestForFirstPlay);
}

// name            member          default  flags
HX_CLASS_IMPL(geAwardAchievement, GameEvent) {
  REG_VALUE("Achievement", m_achievement, -1);               REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE("PlayerId",    m_playerId,    (signed char)-1);  REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
}

HX_INPUT_CONTEXT_IMPL(enGame, s_input, "NULL")
void enGame::s_setupContext_s_input(inpContext*) {}

// The step limits start at the values the two rate setters would compute for 60.
enGame::enGame(const char*)
    : m_styleMapFile(kNoFile),
      m_paused(false),
      m_timeScale(1.0f),
      m_minFrameRate(60.0f),
      m_maxFrameRate(60.0f),
      m_stateMachineFile(kNoFile),
      m_currentState(nullptr),
      m_accumulator(0.0f),
      m_step(0.0f),
      m_shortestStep(1.0f / 60.0f),
      m_longestStep(1.0f / 60.0f),
      m_stateMachine(nullptr),
      m_lastReported(nullptr),
      m_prepared(false) {}

enGame::~enGame() {
  if (m_stateMachine) m_stateMachine->destroy();
  m_stateMachine = nullptr;
  MemoryManager::Free(MEM_MAIN, m_currentState);
}

// ---------------------------------------------------------------------------
// Frame

bool enGame::update(const DeltaTime& dt) {
  // While this flag is set, a destroy call from a child or listener only leaves a mark. Each
  // return below therefore goes through _finishUpdate, which clears the flag and carries out the
  // request; the object may be gone afterwards.
  m_flags |= FLAG_UPDATING;
  _updateStyleMap();
  if (!isInitialized()) {
    if (dt.step == 0.0f) return _finishUpdate(true);  // initialise on the first frame with time
    if (!initialize()) return _finishUpdate(false);
  }
  if (!m_active) return _finishUpdate(true);

  float frame = dt.step;
  if (!(frame > 0.0f)) frame = 0.0f;            // negative or NaN: no time
  // Time beyond the cap is dropped, so a long stall does not have to be caught up in one frame.
  if (frame > kMaxFrameTime) frame = kMaxFrameTime;
  m_accumulator += frame;

  bool machineRan = false;
  for (;;) {
    // With both rates at 60 and 0.040 s accumulated, two steps of 0.0167 s run and the remaining
    // 0.0067 s waits for the next frame. With a minimum of 30 and a maximum of 60, 0.025 s lies
    // between the limits and is used as one step.
    if (m_shortestStep > 0.0f && m_accumulator < m_shortestStep) break;
    if (m_longestStep > 0.0f && m_accumulator > m_longestStep) {
      m_step = m_longestStep;
      m_accumulator -= m_longestStep;
    } else {
      m_step = m_accumulator;
      m_accumulator = 0.0f;
      // When m_shortestStep is 0 the test at the top cannot end the loop; the emptied accumulator
      // does it here.
      if (m_step == 0.0f) break;
    }
    // Only the step handed on is scaled, not the time taken from the accumulator: at scale 0.5 a
    // step of 1/60 s reaches the objects as 1/120 s. The scale is read again for each step, so a
    // change made during one step applies to the next.
    const float scale = _getGameTimeScale();
    const DeltaTime step(m_step * scale, scale);
    if (step.step != 0.0f) {
      if (!_updateStateMachine()) return _finishUpdate(false);
      machineRan = true;
    }
    // Objects stand still while the machine is not ready. The step has already left the
    // accumulator, so that time is not made up later.
    if (!m_stateMachine || m_stateMachine->isReady()) {
      if (!_updateGameObjects(step)) return _finishUpdate(false);
    }
  }
  // A frame too short for a step, or one whose steps were scaled to zero, still runs the state
  // machine once.
  if (!machineRan) return _finishUpdate(_updateStateMachine());
  return _finishUpdate(true);
}

bool enGame::_updateGameObjects(const DeltaTime& step) {
  if (step.step == 0.0f) return true;
  return _updateChildren(step);
}

bool enGame::_updateStateMachine() {
  if (!m_stateMachine) return true;
  if (!m_stateMachine->update()) return false;
  State* state = m_stateMachine->getCurrentLayer() ? m_stateMachine->getCurrentState() : nullptr;
  // Each change of state is published once; m_lastReported holds the last one dealt with.
  if (state == m_lastReported) return true;
  const bool host = m_session && m_session->isHost();
  // Off the host, a state that is not ready is left unreported. m_lastReported stays unchanged, so
  // the next call tries again.
  if (state && !state->ready() && !host) return true;
  char name[1024];
  name[0] = 0;
  // The name stays empty when there is no current state or its full name cannot be built.
  if (state && !state->getFullName(name, sizeof(name), m_stateMachine, true)) name[0] = 0;
  if (host) {
    _setCurrentState(name);
  } else if (m_session && m_session->getTransport()) {
    net::Msg_ClientState msg{name};
    m_session->sendMessage(nullptr, net::Protocol::msgClientState(nullptr, &msg));
  }
  m_lastReported = state;
  return true;
}

// ---------------------------------------------------------------------------
// Set-up and tear-down

StateMachine* enGame::_findInterfaceMachine() const {
  // The interface root may be a state machine itself or hold one as a child.
  objNode* ui = findNamedRoot(kInterfaceRoot);
  if (!ui) return nullptr;
  if (hxIsA<StateMachine>(ui)) return static_cast<StateMachine*>(ui);
  return ui->findChild<StateMachine>();
}

bool enGame::initialize() {
  if (isInitialized()) return true;
  if (!m_prepared) {
    // Once only: a failed child initialisation brings us back here next frame.
    mt_srand(iphone_randomSeed(), m_random);
    addNamedRoot(kGameRoot, this);
    if (StateMachine* ui = _findInterfaceMachine()) {
      if (m_stateMachine) m_stateMachine->addVisualStateMachine(ui);
      ui->addStateListener(this);
      // Remembered so that destroy takes the listener off the same machine.
      m_interfaceMachine = ui;
    }
    if (m_stateMachine) {
      if (hxIsA<enSession>(m_parent)) m_stateMachine->addStateListener(m_parent);
      m_stateMachine->setHost(m_session ? m_session->isHost() : false);
      // A name that arrived before initialisation was only stored by _setCurrentState and is
      // applied here: the host forces its machine into the state, others synchronise to it.
      if (m_currentState && *m_currentState) {
        m_stateMachine->setInstantSync(true);
        if (m_session && m_session->isHost()) {
          if (!m_stateMachine->forceState(m_currentState)) {
            TW_LOG_ERROR("^RFailed to restore state:[ ^Y%s^^ ]^^\f", m_currentState);
            m_stateMachine->destroy();
            m_stateMachine = nullptr;
            return false;
          }
        } else if (!m_stateMachine->syncState(m_currentState, nullptr)) {
          TW_LOG_ERROR("^RFailed to navigate to state:[ ^Y%s^^ ]^^\f", m_currentState);
          return false;
        }
      }
    }
    addUniqueListener<&enGame::_onAwardAchievement>(this);
    m_prepared = true;
  }
  return GameObject::initialize();
}

void enGame::destroy() {
  // GameObject::destroy makes the same test, but only after the tear-down below would have removed
  // the state machine from under a running update.
  if (isUpdating()) {
    m_flags |= FLAG_DESTROY_REQUESTED;
    return;
  }
  removeNamedRoot(kGameRoot, this);
  if (StateMachine* ui = m_interfaceMachine.get()) ui->removeStateListener(this);
  m_interfaceMachine = nullptr;
  if (m_stateMachine) m_stateMachine->destroy();
  m_stateMachine = nullptr;
  m_lastReported = nullptr;
  MemoryManager::Free(MEM_MAIN, m_currentState);
  m_currentState = nullptr;
  GameObject::destroy();
}

// ---------------------------------------------------------------------------
// Values

void enGame::setMinFrameRate(float rate) {
  m_minFrameRate = rate;
  // The lowest rate gives the longest step: 20 gives 0.05 s. A rate of zero or less gives 0, which
  // update takes as no upper limit.
  m_longestStep = rate > 0.0f ? 1.0f / rate : 0.0f;
}

void enGame::setMaxFrameRate(float rate) {
  m_maxFrameRate = rate;
  // The highest rate gives the shortest step. Zero or less gives 0, so update uses up all
  // accumulated time in every frame instead of carrying a remainder.
  m_shortestStep = rate > 0.0f ? 1.0f / rate : 0.0f;
}

bool enGame::setStyleMap(HX_FILE_REF file) {
  if (file == getStyleMapFile() && file == m_styleMapFile) return true;
  // The old style comes off before the map is replaced, and the new one is applied only once its
  // file has loaded.
  _removeStyle();
  if (!__setStyleMapFile(file)) return false;
  m_styleMapFile = file;
  _applyStyle();
  return true;
}

void enGame::_getStyle(const Class* cls, const char* name, StylePtr& out) {
  // The inherited lookup runs first, and the style map then works on the same result.
  GameObject::_getStyle(cls, name, out);
  _findInStyleMap(cls, name, out);
}

bool enGame::_setStateMachine(HX_FILE_REF file) {
  // An unchanged file counts as done only if its machine exists or there is none to load. After a
  // failed load the file is already stored but the machine is null, so setting the same file again
  // retries.
  if (file == m_stateMachineFile && (m_stateMachine || !File::valid(file))) return true;
  if (m_stateMachine) m_stateMachine->destroy();
  m_stateMachine = nullptr;
  // The old pointer refers to a state of the machine just destroyed and must not be compared with
  // states of the new one.
  m_lastReported = nullptr;
  m_stateMachineFile = file;
  if (!File::valid(file)) return true;
  const char* fileName = File::getFilename(file);
  objSerial* loaded = objSerial::_load(file, &GameStateMachine::s_typeInfo);
  if (!loaded || !hxIsA<GameStateMachine>(loaded)) {
    if (loaded) loaded->destroy();
    TW_LOG_ERROR("^RFailed to load state machine:[ ^Y%s^^ ]^^\f",
                          fileName ? fileName : "");
    return false;
  }
  GameStateMachine* machine = static_cast<GameStateMachine*>(loaded);
  // Until it is stored in m_stateMachine the loaded machine belongs to this function, so a failure
  // has to destroy it.
  if (!machine->initialize()) {
    TW_LOG_ERROR("^RFailed to initialize state machine:[ ^Y%s^^ ]^^\f",
                          fileName ? fileName : "");
    machine->destroy();
    return false;
  }
  m_stateMachine = machine;
  machine->addStateListener(this);
  if (enSession* session = findAncestor<enSession>()) machine->addStateListener(session);
  return true;
}

bool enGame::_setCurrentState(const char* name) {
  // Null and empty both mean no state, and names that differ only in case count as equal; neither
  // difference restarts the machine.
  const bool newEmpty = !name || !*name;
  const bool oldEmpty = !m_currentState || !*m_currentState;
  if (newEmpty && oldEmpty) return true;
  if (!newEmpty && !oldEmpty && strcasecmp(name, m_currentState) == 0) return true;
  char* copy = newEmpty ? nullptr : ValueData::dupString(name, MEM_MAIN);
  MemoryManager::Free(MEM_MAIN, m_currentState);
  m_currentState = copy;
  // On the host the name comes from the machine, so storing it is enough. Before initialisation it
  // is also only stored, and initialize applies it.
  if (!m_stateMachine || (m_session && m_session->isHost()) || !isInitialized()) return true;
  if (m_currentState) m_stateMachine->syncState(m_currentState, nullptr);
  else m_stateMachine->terminateObject();
  return true;
}

void enGame::_setRemoteState(net::Connection* connection, const char* name) {
  if (m_stateMachine) m_stateMachine->setRemoteState(connection, name);
}

// ---------------------------------------------------------------------------
// Players, commands and state-event functions

bool enGame::addPlayer(Player* player) {
  _onPlayerJoin(player);
  // Only a host with a state machine adds a remote one, and only for a remote player that has a
  // connection. Other players are still accepted.
  if (m_session && m_session->isHost() && m_stateMachine && hxIsA<PlayerRemote>(player)) {
    net::Connection* c = static_cast<PlayerRemote*>(player)->getConnection();
    if (c) m_stateMachine->addRemoteStateMachine(c);
  }
  return true;
}

bool enGame::processCommand(const char* name, const User* user) {
  // Commands run on the host alone; elsewhere, or without a name or machine, the answer is false
  // and nothing happens.
  if (!m_session || !m_session->isHost() || !name || !*name || !m_stateMachine) return false;
  UserCommand command(name, user);
  return m_stateMachine->processCommand(&command);
}

e_evResult enGame::_onAwardAchievement(const geAwardAchievement* event) {
  if (!m_session) return EV_RESULT_HANDLED;
  for (objNode* c = m_session->getChildren(); c; c = c->getNext()) {
    // Only local players are considered, so a peer on which the id belongs to a remote player
    // awards nothing.
    if (!hxIsA<PlayerLocal>(c)) continue;
    PlayerLocal* p = static_cast<PlayerLocal*>(c);
    if (p->getId() != event->m_playerId) continue;
    // The default of -1 means no achievement. It has to be caught before the cast, which would
    // turn it into a huge unsigned number.
    if (event->m_achievement >= 0) p->awardAchievement(static_cast<unsigned int>(event->m_achievement));
    break;
  }
  return EV_RESULT_HANDLED;
}

e_evResult enGame::GameCommand(const StateEvent* event) {
  const char* command = event->getString("Command");
  if (!m_session || !m_session->isHost()) return EV_RESULT_HANDLED;
  const char* name = command;
  // The function's own name stands in only when the Command parameter is absent (null); an empty
  // string ends in EV_RESULT_NONE below.
  if (!name && event->function) name = event->function->getName();
  if (!name || !*name) return EV_RESULT_NONE;
  if (m_stateMachine) {
    UserCommand cmd(name, event->user);
    // The machine's answer is ignored: the event counts as handled even if no transition took the
    // command.
    m_stateMachine->processCommand(&cmd);
  }
  return EV_RESULT_HANDLED;
}

e_evResult enGame::GameTestForFirstPlay(const StateEvent* event) {
  const char* first = event->getString("Command_FirstPlay");
  const char* notFirst = event->getString("Command_NotFirstPlay");
  const User* user = m_session ? m_session->getUser() : nullptr;
  Profile* profile = user ? user->getProfile() : nullptr;
  Profile::Data* data = profile ? profile->getData() : nullptr;
  // Without game profile data there is no telling whether this is the first play, so neither
  // command is sent.
  if (!data || !hxIsA<GameProfileData>(data) || !event->machine) return EV_RESULT_NONE;
  const char* name = static_cast<GameProfileData*>(data)->m_firstPlay ? first : notFirst;
  UserCommand cmd(name, user);
  // The command goes to the machine that raised the event, not to m_stateMachine, and unlike in
  // GameCommand its answer decides the result.
  return event->machine->processCommand(&cmd) ? EV_RESULT_HANDLED : EV_RESULT_NONE;
}
