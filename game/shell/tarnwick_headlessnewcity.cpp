// The headless city started through the game root's state functions, as the
// new-city screens start one: a session whose player holds the new-city
// settings, Start_NewCity, the terrain generator polled until it is ready,
// and Simulation_Begin.
#include <cstring>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraingenerator.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "math/Math.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"
#include "platform_linux/Platform.h"

namespace Tarnwick {

namespace {

// The player of the run: a profile that holds the city game's profile data
// and is never written.
class RunProfile : public Profile {
public:
  RunProfile() {
    ProfileData* data = new ProfileData;
    if (data) data->m_version = data->getRequiredVersion();  // current: not reset when the user takes it
    if (data && _addDisposableChild(data, nullptr)) m_data = data;
  }
  bool isCheating() const override { return false; }
  bool getProfileName(unsigned short**) const override { return false; }

protected:
  const char* _getSaveProfileName() const override { return "headless"; }
};

// The session of the run, with its player.
class RunSession : public Session {
public:
  void SetUser(const User* user) { m_user = user; }
};

// Remembers where the state functions navigate.
class RunMachine : public StateMachine {
public:
  bool navigate(const char* name, unsigned int, const User*) override {
    m_state = name ? name : "";
    return true;
  }
  std::string m_state;
};

objVariable* stringVariable(const char* name, const char* text) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_STRING, 0);
  v->value().setup(&t, MEM_OBJECT);
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(MEM_OBJECT, n));
  if (copy) std::memcpy(copy, text, n);
  v->value().data.data.str = copy;
  return v;
}

const unsigned kTerrainPollLimit = 600000;  // 10 minutes of 1 ms polls

}  // namespace

bool HeadlessCity::CreateThroughStates(unsigned side, tGameSpeed speed, unsigned seed, const char* gameFile) {
  int size = -1;
  for (int i = 0; i < kCitySizeCount; ++i)
    if (Constants::fCitySize[i] == (int32_t)side) size = i;
  if (size < 0) return _fail("city side %u: one of 32, 64, 96, 128, 192, 256", side);
  if (speed < kPaused || speed > kAfricanSwallow) return _fail("speed %d: -1 to 4", (int)speed);
  Destroy();
  mt_srand(seed, Math::mtState);
  m_game = _loadGame(gameFile);
  if (!m_game) return false;
  mt_srand(seed, m_game->getRandomState());
  goCity* city = m_game->GetCity();
  city->SetTrace(m_traceFn, m_traceUser);

  // The player and the settings the new-game screen would have stored.
  RunProfile* profile = new RunProfile;
  ProfileData* data = profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
  ProfileData::GameMode_Tarnwick* record =
      data ? static_cast<ProfileData::GameMode_Tarnwick*>(data->getGameMode(GM_TARNWICK)) : nullptr;
  User user(0);
  RunSession* session = new RunSession;
  Session::GameData* header = session ? new Session::GameData : nullptr;
  bool ok = record && header && session->setGameData(header, false);
  if (!ok && header && header->getParent() == nullptr) header->destroy();
  std::string failure;
  if (ok) {
    record->m_citySize = (e_CitySize)size;
    user.setProfile(profile);
    session->SetUser(&user);
    m_game->_setSession(session);
    // The generator of the run draws from the run's seed, not the clock.
    goTerrainLayer* terrain = city->GetTerrainLayer();
    TerrainGenerator* generator = terrain ? terrain->m_generator : nullptr;
    if (terrain && !generator) {
      generator = new TerrainGenerator;
      if (generator && !terrain->_addDisposableChild(generator, nullptr)) generator = nullptr;
    }
    if (generator) generator->SetSeed(seed);

    RunMachine machine;
    // The steps' variables as the state machine data names them (the new
    // city's start, then the terrain generation); destroying a step destroys
    // them.
    State::Function::Step* start = new State::Function::Step;
    start->_addChild(stringVariable("State_TerrainGen", "TerrainGen"), nullptr);
    start->_addChild(stringVariable("State_Error", "CityError"), nullptr);
    State::Function::Step* step = new State::Function::Step;
    step->_addChild(stringVariable("State_Success", "TerrainReady"), nullptr);
    step->_addChild(stringVariable("State_Error", "TerrainError"), nullptr);
    StateEvent ev;
    ev.machine = &machine;
    ev.step = start;
    const bool started = m_game->Start_NewCity(&ev) == EV_RESULT_HANDLED && machine.m_state == "TerrainGen";
    ev.step = step;
    if (!started) {
      const std::string why = city->StartError();
      failure = machine.m_state == "CityError" && !why.empty() ? "the city could not be started: " + why
                                                                : "Start_NewCity refused the new city";
    } else {
      m_game->Terrain_BeginTerrainGen(&ev);
      unsigned polls = 0;
      while (machine.m_state == "TerrainGen" && polls++ < kTerrainPollLimit) {
        m_game->Terrain_IsTerrainReady(&ev);
        if (machine.m_state == "TerrainGen") Platform::usSleep(1000);
      }
      if (machine.m_state != "TerrainReady")
        failure = machine.m_state == "TerrainGen" ? "the terrain generation did not finish" : "the terrain generation failed";
      else if (m_game->Simulation_Begin(&ev) != EV_RESULT_HANDLED)
        failure = "Simulation_Begin could not start the city";
    }
    step->destroy();
    start->destroy();
    m_game->_setSession(nullptr);
  } else {
    failure = "out of memory";
  }
  user.setProfile(nullptr);
  if (session) session->destroy();
  if (profile) profile->destroy();
  if (!failure.empty()) {
    Destroy();
    return _fail("%s", failure.c_str());
  }
  _attach(speed);
  return true;
}

}  // namespace Tarnwick
