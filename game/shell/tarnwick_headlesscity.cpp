// The headless city: creation, the day loop, and saving and loading through
// the profile's saved-game files.
#include "game/shell/tarnwick_headlesscity.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "config/hxLang.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "math/Math.h"
#include "platform/asset/AssetFactory.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "platform/profile/Profile.h"
#include "platform/profile/ProfileIO.h"
#include "platform/reflect/Class.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/serial/gvObjSerial.h"
#include "platform_linux/Platform.h"
#include "platform_linux/iPhonePaths.h"

namespace Tarnwick {

namespace {

// The instance-object factory and the data-file factory InitRuntime
// installed, until ShutdownRuntime.
AssetFactory* s_instanceObjects = nullptr;
gvFileFactory* s_fileFactory = nullptr;

// A profile that writes and reads one named saved-game file and keeps the
// results of its save thread. Its data is the city game's (saved-game version 4).
class FileSaveProfile : public Profile {
public:
  explicit FileSaveProfile(const char* path) : m_path(path) {
    ProfileData* data = new ProfileData;
    if (data && _addDisposableChild(data, nullptr)) m_data = data;
    addListener<&FileSaveProfile::onSaved>(this);
    addListener<&FileSaveProfile::onSaveError>(this);
    addListener<&FileSaveProfile::onLoaded>(this);
    addListener<&FileSaveProfile::onLoadError>(this);
  }
  bool isCheating() const override { return false; }
  bool getProfileName(unsigned short**) const override { return false; }

  e_evResult onSaved(const Event_SavegameSuccess*) { return finish(1); }
  e_evResult onSaveError(const Event_SavegameError*) { return finish(-1); }
  e_evResult onLoaded(const Event_LoadgameSuccess* e) {
    m_game = e->game;
    return finish(1);
  }
  e_evResult onLoadError(const Event_LoadgameError*) { return finish(-1); }

  // Delivers the save thread's result; 1 done, -1 failed, 0 timed out.
  int wait() {
    m_result = 0;
    for (int i = 0; i < 30000 && m_result == 0; ++i) {
      update(0.0f);
      if (m_result == 0) Platform::usSleep(1000);
    }
    return m_result;
  }

  objNode* m_game = nullptr;

protected:
  const char* _getSavegameFilename(int, const char (&)[37]) override { return m_path.c_str(); }
  const char* _getSaveProfileName() const override { return "headless"; }

private:
  e_evResult finish(int result) {
    m_result = result;
    return EV_RESULT_HANDLED;
  }
  std::string m_path;
  int m_result = 0;
};

bool isValidSide(unsigned side) { return side >= 32 && side <= 256 && side % 32 == 0; }

}  // namespace

const char* const HeadlessCity::s_gameFile = "data/game/tarnwick_game.gvf";

HeadlessCity::HeadlessCity() : m_game(nullptr), m_speed(kPaused), m_traceFn(nullptr), m_traceUser(nullptr) {}

HeadlessCity::~HeadlessCity() { Destroy(); }

bool HeadlessCity::InitRuntime() {
  Namespace::initialize();
  gvObjSerial::install();
  Profile::s_saveGameMinTime = 0;
  // The object loader reads data files through the factory. Its documents
  // are keyed by the file layer's handles, which a file layer started again
  // hands out anew: it goes with the runtime.
  if (!g_gvFileFactory) s_fileFactory = new gvFileFactory();
  // Occupants are made from their tile data through the instance-object
  // factory, which the application creates in a full run.
  if (!IInstanceObject::GetFactory()) {
    s_instanceObjects = new AssetFactory("InstanceObjects", 101);
    IInstanceObject::SetFactory(s_instanceObjects);
  }
  return g_gvFileFactory && File::initialize(false) && gvFile::Initialize() && iphone_fixWorkingDir();
}

void HeadlessCity::ShutdownRuntime() {
  // Only the factories installed above; one somebody else installed stays.
  if (s_instanceObjects) {
    if (IInstanceObject::GetFactory() == s_instanceObjects) IInstanceObject::SetFactory(nullptr);
    s_instanceObjects->destroy();
    s_instanceObjects = nullptr;
  }
  if (s_fileFactory) {
    s_fileFactory->destroy();
    s_fileFactory = nullptr;
  }
}

void HeadlessCity::Destroy() {
  if (!m_game) return;
  m_game->destroy();
  m_game = nullptr;
}

bool HeadlessCity::_fail(const char* format, ...) {
  // Whole: a list of missing members can be long.
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  m_error.assign(n > 0 ? (size_t)n : 0, '\0');
  if (n > 0) vsnprintf(m_error.data(), (size_t)n + 1, format, again);
  va_end(again);
  return false;
}

goCity* HeadlessCity::GetCity() const { return m_game ? m_game->GetCity() : nullptr; }

void HeadlessCity::_attach(tGameSpeed speed) {
  m_speed = speed;
  goCity* city = GetCity();
  if (!city) return;
  city->SetTrace(m_traceFn, m_traceUser);
  city->setSimSpeed(speed);
}

void HeadlessCity::SetTrace(TraceFn fn, void* user) {
  m_traceFn = fn;
  m_traceUser = user;
  if (goCity* city = GetCity()) city->SetTrace(fn, user);
}

Game* HeadlessCity::_loadGame(const char* gameFile) {
  if (!gameFile || !*gameFile) {
    _fail("no game data file");
    return nullptr;
  }
  const HX_FILE_REF file = File::registerFilename(gameFile, true);
  objSerial* loaded = File::valid(file) ? objSerial::_load(file, &enGame::s_typeInfo) : nullptr;
  Game* game = loaded && hxIsA<enGame>(loaded) ? hxCast<Game>(static_cast<enGame*>(loaded)) : nullptr;
  if (!game) {
    if (loaded) loaded->destroy();
    _fail("'%s' does not hold the city game (missing, unreadable, or another game)", gameFile);
    return nullptr;
  }
  goCity* city = game->GetCity();
  if (!city) {
    game->destroy();
    _fail("'%s' holds no city", gameFile);
    return nullptr;
  }
  // Every member the city registers must come from the data: name them all.
  const std::string missing = city->MissingMembers();
  if (!missing.empty()) {
    game->destroy();
    _fail("'%s': the city lacks %s", gameFile, missing.c_str());
    return nullptr;
  }
  return game;
}

bool HeadlessCity::Create(unsigned side, tGameSpeed speed, unsigned seed, const char* gameFile) {
  if (!isValidSide(side)) return _fail("city side %u: 32 to 256 cells in steps of 32", side);
  if (speed < kPaused || speed > kAfricanSwallow) return _fail("speed %d: -1 to 4", (int)speed);
  Destroy();
  mt_srand(seed, Math::mtState);
  m_game = _loadGame(gameFile);
  if (!m_game) return false;
  mt_srand(seed, m_game->getRandomState());
  m_game->m_cityDims[0] = m_game->m_cityDims[2] = (int32_t)side;
  m_game->m_gameStarted = true;
  if (m_difficulty >= 0) {
    m_game->m_difficulty = e_Difficulty(m_difficulty);
    m_game->m_autoPowerLine = m_difficulty == DIFF_EASY;
  }
  m_game->m_startingFunds = Constants::fStartingFunds[m_game->m_difficulty];
  m_game->m_fundsAreDebt = Constants::fStartingFundsAreDebt[m_game->m_difficulty];
  goCity* city = m_game->GetCity();
  city->SetTrace(m_traceFn, m_traceUser);
  if (!city->InitNewCity() || !city->StartCitySimulation()) {
    const std::string why = city->StartError();
    Destroy();
    return _fail("the city could not be started%s%s", why.empty() ? "" : ": ", why.c_str());
  }
  _attach(speed);
  return true;
}

bool HeadlessCity::RunDays(unsigned days) {
  goCity* city = GetCity();
  if (!city) return _fail("no city");
  if (days == 0) return true;
  if (m_speed <= kSnail) return _fail("no day passes at speed %d", (int)m_speed);
  const float delay = Constants::fSimIntervalDelay[m_speed];
  // While disasters run a day takes the slowest speed's delay: frames enough
  // for that, and one more.
  const unsigned bound = unsigned(Constants::fSimIntervalDelay[kSnail] / delay) + 2;
  for (unsigned i = 0; i < days; ++i) {
    const unsigned before = city->GetSimDate().DayNumber();
    // One frame of the day's delay passes one day, unless disasters slow the
    // calendar: then frames of that delay run until the day has passed. As in
    // the game, the disaster layer has every frame too, so that a disaster it
    // draws waits its warning out and starts on an ordinary day.
    // A day spread over frames (see goCity::SetDaySlice) ends before the
    // next begins; its frames are not counted.
    goDisasterLayer* disasters = city->GetDisasterLayer();
    for (unsigned frame = 0; city->GetSimDate().DayNumber() == before; frame += city->IsDayPending() ? 0 : 1) {
      if (frame) {
        if (city->GetSimSpeed() == kPaused) return _fail("the city did not advance on day %u: it is paused", i + 1);
        if (city->GetInternalPauseCount() > 0 || city->IsToolHold() || !city->IsSimulatorStarted())
          return _fail("the city did not advance on day %u: its simulation is held", i + 1);
        if (frame >= bound)
          return _fail("the city did not advance on day %u in %u frames%s", i + 1, frame,
                       city->AreDisastersRunning() ? " (disasters running)" : "");
      }
      city->_updateHost(DeltaTime(delay));
      if (disasters) disasters->_updateHost(DeltaTime(delay));
    }
  }
  return true;
}

bool HeadlessCity::Save(const char* path) {
  goCity* city = GetCity();
  if (!city) return _fail("no city to save");
  if (!path || !*path) return _fail("no file name");
  Session::GameData* header = new Session::GameData;
  if (!header) return _fail("out of memory");
  header->m_newGame = false;
  // The header describes the city as the session's does: its population and
  // date, which the load and new-game lists show without reading the city.
  if (const goResidentialLayer* residents = city->GetResidentialLayer())
    header->m_population = int32_t(residents->GetPopulation());
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  char date[32];
  hxLang::date(int(day), int(month), int(year), date, sizeof date);
  if ((header->m_dateString = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, strlen(date) + 1))))
    memcpy(header->m_dateString, date, strlen(date) + 1);
  FileSaveProfile* profile = new FileSaveProfile(path);
  bool ok = profile && profile->savegameWrite(GM_TARNWICK, header, m_game, header->m_uniqueId.text);
  const int result = ok ? profile->wait() : -1;
  if (profile) profile->destroy();
  header->destroy();
  if (!ok || result != 1) return _fail("'%s' could not be written", path);
  return true;
}

bool HeadlessCity::Load(const char* path, tGameSpeed speed) {
  if (!path || !*path) return _fail("no file name");
  if (speed < kPaused || speed > kAfricanSwallow) return _fail("speed %d: -1 to 4", (int)speed);
  const HX_FILE_REF file = File::registerFilename(path, false);
  FileSaveProfile* profile = new FileSaveProfile(path);
  if (!profile) return _fail("out of memory");
  objNode* header = nullptr;
  if (!profile->savegameExists(file, &header)) {
    if (header) header->destroy();
    profile->destroy();
    return _fail("'%s' is not a saved game or is damaged (missing, short, or its lengths do not fit)", path);
  }
  const Session::GameData* data = hxCast<Session::GameData>(header);
  char why[160] = "";
  const bool headerOk = data && data->CheckLoadedValues(why, sizeof why);
  if (!data) snprintf(why, sizeof why, "its header is not the city game's");
  m_headerPopulation = data ? data->m_population : 0;
  m_headerDate = data && data->m_dateString ? data->m_dateString : "";
  if (header) header->destroy();
  if (!headerOk) {
    profile->destroy();
    return _fail("'%s' is corrupt: %s", path, why);
  }
  const int result = profile->savegameRead() ? profile->wait() : -1;
  objNode* node = profile->m_game;
  profile->m_game = nullptr;
  profile->destroy();
  if (result != 1 || !node) {
    if (node) node->destroy();
    return _fail("'%s' is corrupt: its game data fails the checksum or does not inflate", path);
  }
  Game* game = hxCast<Game>(node);
  goCity* city = game ? game->GetCity() : nullptr;
  if (!city) {
    node->destroy();
    return _fail("'%s' is corrupt: it holds no city game", path);
  }
  if (!city->CheckLoadedValues(why, sizeof why)) {
    node->destroy();
    return _fail("'%s' is corrupt: %s", path, why);
  }
  const std::string missing = city->MissingMembers();
  if (!missing.empty()) {
    node->destroy();
    return _fail("'%s' is corrupt: the city lacks %s (missing or damaged)", path, missing.c_str());
  }
  Destroy();
  m_game = game;
  // Read while the old game lived, the loaded game did not become the
  // running one; with the old one gone it is.
  if (!g_game) g_game = game;
  city->SetTrace(m_traceFn, m_traceUser);
  if (!city->_restore()) {
    const std::string why = city->StartError();
    Destroy();
    return _fail("'%s' is corrupt: the city could not be restored%s%s", path, why.empty() ? "" : ": ", why.c_str());
  }
  _attach(speed);
  return true;
}

bool HeadlessCity::Snapshot(std::string& out) const {
  out.clear();
  if (!m_game) return false;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  if (!ProfileIO::serialiseObject(m_game, &bytes, &size, MEM_TEMP)) return false;
  out.assign(reinterpret_cast<const char*>(bytes), size);
  MemoryManager::Free(MEM_TEMP, bytes);
  return true;
}

}  // namespace Tarnwick
