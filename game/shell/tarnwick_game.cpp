// The game root of the city game: registration, new-game settings, date and
// funds operations, and the grid geometry.
#include "game/shell/tarnwick_game.h"

#include <cmath>
#include <cstring>

#include "engine/game/enSession.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraingenerator.h"
#include "game/shell/tarnwick_context.h"
#include "game/core/cRZDate.h"
#include "game/core/tarnwick_constants.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/state/State.h"
#include "engine/state/GameStateMachine.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"

namespace Tarnwick {

// The running game. The constructor fills it only when it is null, initialize() overwrites it, and
// the destructor clears it only if it still points to the dying object, so deleting an old game
// leaves a newer one in place.
Game* g_game = nullptr;

namespace {
// Elements 0 and 2 are the sides of the city, which Start_NewCity replaces from the chosen size.
// The middle element keeps its 255 there.
const int32_t kDefaultDims[3] = {128, 255, 128};
// Lowest and highest terrain level, in the order that _terrainLevel expects.
const int32_t kDefaultLimit[2] = {0, 127};

// Length of a month, with 1 for January, or 0 for a month outside 1 to 12. ChangeDate relies on it
// to cut a day that is too large.
unsigned daysInMonth(unsigned month, unsigned year) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && cRZDate::IsLeapYear(year)) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}

using evListener::answer;
using evListener::kDone;
using evListener::kFail;


// A scroll group's value as a 32-bit word by its type (0 for other types).
uint32_t scrollGroupWord(const uiScrollGroup* group) {
  if (!group) return 0;
  const Value& v = group->getValue();
  const u_ValueData& d = v.data.data;
  switch (v.getType()) {
    // Going through int32_t keeps the sign: an int8 of -1 becomes 0xFFFFFFFF, not 0xFF.
    case VAL_INT8: return (uint32_t)(int32_t)d.i8;
    case VAL_UINT16: return d.u16;
    case VAL_INT32: return (uint32_t)d.i32;
    case VAL_UINT32: return d.u32;
    case VAL_UINT8: return d.u8;
    // A custom value is read through its pointer as one 32-bit word, so the data behind it must be
    // at least four bytes long.
    case VAL_CUSTOM: return d.p ? *static_cast<const uint32_t*>(d.p) : 0;
    default: return 0;
  }
}
}  // namespace

// name                          member              set function               default          flags
HX_CLASS_IMPL_EX(Game, "Game", &Tarnwick::s_typeInfo, &enGame::s_typeInfo, HX_ALLOC, 0) {
  // The defaults in this table repeat the constructor's initialisers. Change both together, or a
  // fresh game and the registered default will disagree.
  REG_VALUE    ("Flag_GameStarted",          m_gameStarted,      false);                   REG_FLAGS(VALUE_FLAG_RECORDED | VALUE_FLAG_SYNC_SERVER);
  REG_ENUM     ("EditMode",                  m_editMode,         s_cvt_e_EditMode_, EM_UNKNOWN);      REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("StartingFunds",             m_startingFunds,    (long long)0);            REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("FundsAreDebt",              m_fundsAreDebt,     false);                   REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_ENUM     ("CitySize",                  m_citySize,         s_cvt_e_CitySize_, CITY_SIZE_SMALL); REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("CityDims",                  m_cityDims,         kDefaultDims);            REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("StartYear",                 m_startYear,        1900u);                   REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("AutoBudget",                m_autoBudget,       true);                    REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("DisastersEnabled",          m_disastersEnabled, true);                    REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE    ("SeasonsEnabled",            m_seasonsEnabled,   true);                    REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_VALUE_SET("AutoPowerLine",             m_autoPowerLine,    &Game::setAutoPowerLine, false);     REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  REG_ENUM     ("Difficulty",                m_difficulty,       s_cvt_e_Difficulty_, DIFF_MEDIUM);   REG_FLAGS(VALUE_FLAG_SYNC_SERVER);
  // Holds the name of the tutorial step in progress. RunTutorialScript keeps it current, and
  // LoadTutorialScriptFile uses it to resume the script at that step.
  REG_VALUE    ("ActiveScriptStep",          m_activeScriptStep);                          REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE    ("TerrainGen_Limit_Mountain", m_limitMountain,    kDefaultLimit);
  REG_VALUE    ("TerrainGen_Limit_Water",    m_limitWater,       kDefaultLimit);
  REG_VALUE    ("TerrainGen_Limit_Flora",    m_limitFlora,       kDefaultLimit);
  REG_CHILD_MAP(nullptr, m_city);
  REG_CHILD_FILTER("Tarnwick::goCity", CHILD_FILTER_ALLOW);
  // State steps find these functions by the quoted names, so renaming a string here breaks the
  // state data that calls it, while the compiler reports nothing.
  REG_EVENT_FUNC("Start_NewCity",                  StateEvent, &Game::Start_NewCity);
  REG_EVENT_FUNC("Cheat_Apply",                    StateEvent, &Game::Cheat_Apply);
  REG_EVENT_FUNC("LoadTutorialScript",             StateEvent, &Game::LoadTutorialScript);
  REG_EVENT_FUNC("Terrain_BeginTerrainGen",        StateEvent, &Game::Terrain_BeginTerrainGen);
  REG_EVENT_FUNC("Terrain_IsTerrainReady",         StateEvent, &Game::Terrain_IsTerrainReady);
  REG_EVENT_FUNC("Terrain_Edit_SetWaterStructure", StateEvent, &Game::Terrain_Edit_SetWaterStructure);
  REG_EVENT_FUNC("Terrain_Edit_SetMountainLevel",  StateEvent, &Game::Terrain_Edit_SetMountainLevel);
  REG_EVENT_FUNC("Terrain_Edit_SetWaterLevel",     StateEvent, &Game::Terrain_Edit_SetWaterLevel);
  REG_EVENT_FUNC("Terrain_Edit_SetFloraLevel",     StateEvent, &Game::Terrain_Edit_SetFloraLevel);
  REG_EVENT_FUNC("Simulation_Begin",               StateEvent, &Game::Simulation_Begin);
  REG_EVENT_FUNC("Simulation_Update",              StateEvent, &Game::Simulation_Update);
  REG_EVENT_FUNC("Simulation_InternalPause",       StateEvent, &Game::Simulation_InternalPause);
  REG_EVENT_FUNC("Simulation_InternalUnpause",     StateEvent, &Game::Simulation_InternalUnpause);
  REG_EVENT_FUNC("Simulation_Settings_Disasters",  StateEvent, &Game::Simulation_Settings_Disasters);
  REG_EVENT_FUNC("Simulation_Settings_AutoBudget", StateEvent, &Game::Simulation_Settings_AutoBudget);
  REG_EVENT_FUNC("Simulation_Settings_Seasons",    StateEvent, &Game::Simulation_Settings_Seasons);
  REG_EVENT_FUNC("Simulation_Settings_PowerLine",  StateEvent, &Game::Simulation_Settings_PowerLine);
  REG_EVENT_FUNC("Simulation_Settings_CityName",   StateEvent, &Game::Simulation_Settings_CityName);
  REG_EVENT_FUNC("Simulation_Settings_MayorName",  StateEvent, &Game::Simulation_Settings_MayorName);
}

// Sets plain defaults only. The profile's choices arrive later, through initialize() or
// Start_NewCity.
Game::Game()
    : enGame("TarnwickGame"),
      m_gameStarted(false),
      m_editMode(EM_UNKNOWN),
      m_startingFunds(0),
      m_fundsAreDebt(false),
      m_citySize(CITY_SIZE_SMALL),
      m_cityDims{kDefaultDims[0], kDefaultDims[1], kDefaultDims[2]},
      m_startYear(1900),
      m_autoBudget(true),
      m_disastersEnabled(true),
      m_seasonsEnabled(true),
      m_autoPowerLine(false),
      m_difficulty(DIFF_MEDIUM),
      m_activeScriptStep(nullptr),
      m_limitMountain{kDefaultLimit[0], kDefaultLimit[1]},
      m_limitWater{kDefaultLimit[0], kDefaultLimit[1]},
      m_limitFlora{kDefaultLimit[0], kDefaultLimit[1]},
      m_city(nullptr),
      m_tutorialScript(nullptr) {
  _setName("TarnwickGame");
  if (!g_game) g_game = this;
}

// Frees only the step name that this object owns. The script and the city are torn down in
// destroy(), which has to run first.
Game::~Game() {
  if (g_game == this) g_game = nullptr;
  MemoryManager::Free(MEM_MAIN, m_activeScriptStep);
  m_activeScriptStep = nullptr;
}

// The script goes first, while the city still exists. Both members are null before the base class
// is destroyed.
void Game::destroy() {
  if (m_tutorialScript) {
    m_tutorialScript->destroy();
    m_tutorialScript = nullptr;
  }
  if (m_city) {
    goCity* city = m_city;
    // The member is cleared before the call, so code that looks at m_city while the city is being
    // torn down finds null and not a half-destroyed object.
    m_city = nullptr;
    city->destroy();
  }
  enGame::destroy();
}

// The script is stepped before the base update of the same tick. RunTutorialScript may destroy a
// finished script, so do not use m_tutorialScript after that call without testing it again.
bool Game::update(const DeltaTime& dt) {
  // The script runs once the city window has taken it.
  // The script waits while a damage pass is pending (see goCity::IsPassPending).
  if (m_tutorialScript && m_tutorialScript->_getCityWindow() && !(m_city && m_city->IsPassPending()))
    RunTutorialScript(dt.step);
  return enGame::update(dt);
}

// Replaces the current script with the one in the file. The old script is destroyed before the new
// one is read, so after a failure there is no script at all and the result is false.
bool Game::LoadTutorialScriptFile(HX_FILE_REF file, bool newGame) {
  if (m_tutorialScript) {
    m_tutorialScript->destroy();
    m_tutorialScript = nullptr;
  }
  objSerial* loaded = objSerial::_load(file, &TutorialScript::s_typeInfo);
  m_tutorialScript = hxCast<TutorialScript>(loaded);
  if (!m_tutorialScript) {
    // An object that loaded but is of another class has no owner, so it is destroyed here.
    if (loaded) loaded->destroy();
    TW_LOG_ERROR("^RThe tutorial script '%s' could not be loaded.^^\f",
                          File::getFilename(file));
    return false;
  }
  m_tutorialScript->_setFile(file);
  // A new scenario always starts from its first step.
  if (m_activeScriptStep && *m_activeScriptStep && !(newGame && m_tutorialScript->IsScenario()))
    m_tutorialScript->setActiveStep(m_activeScriptStep);
  // A script that is not a scenario starts with an empty ticker; a scenario keeps the messages
  // already there.
  if (!m_tutorialScript->IsScenario()) Ticker::ClearAll();
  return true;
}

// Advances the script by one step of time, then copies the name of its active step into
// m_activeScriptStep. The string is reallocated only when the name has changed.
void Game::RunTutorialScript(float dt) {
  if (!m_tutorialScript) return;
  m_tutorialScript->update(dt);
  const char* name = m_tutorialScript->getActiveStepName();
  // With no active step the stored name is dropped too, so a later load does not jump to an old
  // step.
  if (!name || !*name) {
    MemoryManager::Free(MEM_MAIN, m_activeScriptStep);
    m_activeScriptStep = nullptr;
  } else if (!m_activeScriptStep || strcmp(m_activeScriptStep, name) != 0) {
    const size_t n = strlen(name) + 1;
    // The copy is made before the old name is freed. If memory runs out, the old name stays, and
    // the next update tries again because the names still differ.
    char* copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (copy) {
      memcpy(copy, name, n);
      MemoryManager::Free(MEM_MAIN, m_activeScriptStep);
      m_activeScriptStep = copy;
    }
  }
  // Tested last, because the name read above comes from the script and must not be used once the
  // script is destroyed.
  if (m_tutorialScript->isFinished()) {
    m_tutorialScript->destroy();
    m_tutorialScript = nullptr;
  }
}

// Clears the file reference in the session's data so that a later initialize() on it loads no
// script. A script already running is left alone.
void Game::ClearTutorialScriptFile() {
  Session::GameData* header = m_session ? hxCast<Session::GameData>(m_session->getGameData()) : nullptr;
  if (header) header->m_tutorialScript = kNoFile;
}

// Follows session, user, profile and profile data, and gives null as soon as one link is missing
// or the data is not the city game's. Callers have to test the result.
ProfileData* Game::_getProfileData() const {
  const User* user = m_session ? m_session->getUser() : nullptr;
  const Profile* profile = user ? user->getProfile() : nullptr;
  return profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
}

// Starts the game within its session. The script is loaded before the new-city settings are
// applied, because whether it is a scenario decides which settings are taken. Missing session data
// or a missing profile is no failure: the game then keeps the values it has.
bool Game::initialize() {
  if (!enGame::initialize()) return false;
  g_game = this;  // the game being started is the running one
  // A game started in a session is shown in the city window: its street
  // traffic holds from here (a loaded city has begun its simulation) until
  // the city view's first picture, so that it starts from the same step
  // however long the loading screen and the window take. The view's first
  // refresh ends the hold.
  if (m_city) m_city->SetViewLocked(true);
  const Session::GameData* header = m_session ? hxCast<Session::GameData>(m_session->getGameData()) : nullptr;
  if (!header) return true;
  if (File::valid(header->m_tutorialScript) && !m_tutorialScript)
    LoadTutorialScriptFile(header->m_tutorialScript, header->m_newGame);
  if (!header->m_newGame) return true;  // a loaded city keeps its values
  ProfileData* profile = _getProfileData();
  if (!profile) return true;
  _applyNewCitySettings(profile, m_tutorialScript && m_tutorialScript->IsScenario());
  return true;
}

// Copies the profile's choices into a new city's game. The mayor's name is set before the scenario
// test, so a scenario gets it as well. Start year, city size and city name are left to
// Start_NewCity.
void Game::_applyNewCitySettings(ProfileData* profile, bool fromScenario) {
  const ProfileData::GameMode_Tarnwick* mode = profile->findChild<ProfileData::GameMode_Tarnwick>();
  SetSessionName(m_session, "MayorName", mode ? mode->m_mayorName : nullptr);
  if (fromScenario) return;  // a scenario keeps its own settings
  // Stands in when the profile has no record of its own, so that the code below needs no null
  // tests.
  const ProfileData::GameMode_Tarnwick defaults;
  const ProfileData::GameMode_Tarnwick& m = mode ? *mode : defaults;
  m_autoBudget = m.m_autoBudget;
  m_disastersEnabled = m.m_disasters;
  m_seasonsEnabled = m.m_seasons;
  m_autoPowerLine = m.m_powerLine;
  m_difficulty = (m.m_difficulty >= 0 && m.m_difficulty < kDifficultyCount) ? m.m_difficulty : DIFF_MEDIUM;
  _setFundsFromDifficulty();
  // The funds can be handed over only if the city has a budget layer; otherwise m_startingFunds
  // alone holds the amount.
  if (goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr) {
    SetFunds(m_startingFunds);
    budget->mYearStartFunds = m_startingFunds;  // the new city's first 1 January
  }
}

// Looks up the starting money and whether it is a debt. The difficulty indexes both tables, so a
// value out of range is first reset to medium; Start_NewCity depends on this and passes the
// profile's value unchecked.
void Game::_setFundsFromDifficulty() {
  if (m_difficulty < 0 || m_difficulty >= kDifficultyCount) m_difficulty = DIFF_MEDIUM;
  m_startingFunds = Constants::fStartingFunds[m_difficulty];
  m_fundsAreDebt = Constants::fStartingFundsAreDebt[m_difficulty];
}

bool Game::setAutoPowerLine(bool on) {
  m_autoPowerLine = on;
  return true;
}

// False means that there is no city or no budget layer, and nothing was set.
bool Game::SetFunds(long long funds) {
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  if (!budget) return false;
  budget->SetFunds(funds);
  return true;
}

// Moves the city to another date. A day or month of 0 keeps the current one and a month above 12
// becomes December, but the year is taken as given.
bool Game::ChangeDate(unsigned day, unsigned month, unsigned year) {
  if (!m_city) return false;
  const cRZDate now = m_city->GetSimDate();
  if (day == 0) day = now.DayOfMonth();
  if (month == 0) month = now.Month();
  if (month > 12) month = 12;
  // 29 February into a common year (and any other day past the month's end)
  // becomes the month's last day, so the city always keeps a valid date.
  const unsigned last = daysInMonth(month, year);
  // For example, a city on 29 February 1904 that is moved to 1905 gets 28 as the last day and
  // lands on 28 February.
  if (day > last) day = last;
  cRZDate date;
  date.Set(month, day, year);
  const unsigned number = date.DayNumber();
  // A day number of 0 marks a date the calendar cannot express. The city's date has not been
  // touched at this point.
  if (number == 0) {
    TW_LOG_ERROR("^RNo calendar date %u/%u/%u.^^\f", month, day, year);
    return false;
  }
  // The date is stored first, so that the date text and the season are updated from the new day.
  m_city->SetSimDate(number);
  m_city->_updateDateString();
  m_city->_updateSeason(true);
  return true;
}

// Moves the date by whole years, backwards for a negative count, and keeps day and month by
// passing 0 for both.
bool Game::SkipYears(int years) {
  if (!m_city) return false;
  // The sum is made in 64 bits so that it cannot wrap before the range test. From 1900, a step of
  // -1900 gives 0 and is refused.
  const long long year = (long long)m_city->GetSimDate().Year() + years;
  if (year < 1 || year > 0xFFFFFFFFll) return false;
  return ChangeDate(0, 0, (unsigned)year);
}

// Projects a grid vertex to the isometric plane. Moving along z goes right and down, along x left
// and down, and altitude 128 is the level that adds no offset. Vertex x = 1, z = 3 at altitude 128
// gives (2W, 4H); each altitude step above that takes A off y.
void Game::getVertexCoordinate(float x, float z, float altitude, Vec2f& out) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight, A = Constants::fCellAltStep;
  out.x = (z - x) * W;
  out.y = (x + z) * H - A * (altitude - 128.0f);
}

// Inverts getVertexCoordinate for altitude 128, then subtracts 32 from both results. The point
// (2W, 4H) solves to x = 1, z = 3 and so returns -31 and -29. Nothing is clamped, so the caller
// has to check that the cell lies in the city.
void Game::getZeroAltCellFromWs(const Vec2f& ws, int& x, int& z) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight;
  x = (int)(((-ws.x / W) + ws.y / H) * 0.5f) - 32;
  z = (int)(ws.y / H - 0.5f * (ws.y / H - ws.x / W)) - 32;
}

// Returns 0 to 3: bit 0 is set when the shifted x falls in an even column of width W, bit 1 when
// the shifted y falls in an even row of height H. For cell (0, 0) and the point (0, 0), a is 0
// (even) and b is H (row 1, odd), so the answer is 1.
int Game::getCellQuadrantFromWs(int cellX, int cellZ, const Vec2f& ws) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight;
  const float fx = std::floor(ws.x), fy = std::floor(ws.y);
  float a, b;
  // Cells whose x + z is odd sit half a cell off the even ones in both directions. The extra shift
  // of -W and +H lines them up, so that the same parity test serves both kinds.
  if (((cellX + cellZ) & 1) == 0) {
    a = fx;
    b = fy + H;
  } else {
    a = fx - W;
    b = fy + 2.0f * H;
  }
  return (((int)(a / W) & 1) == 0 ? 1 : 0) + (((int)(b / H) & 1) == 0 ? 2 : 0);
}

// ---------------------------------------------------------------------------
// Cheat codes.

void Game::_processCheatCode(const unsigned short* text) {
  // Turns the typed text into UTF-8 and dispatches it as a cheat event. Null or empty text does
  // nothing.
  if (!text || !*text) return;
  goCity::FinishPendingPasses();  // a code may act on the city
  const unsigned n = ValueData::utf16Length(text);
  // One UTF-16 unit yields at most three bytes below, so six per unit plus the terminator is more
  // than enough.
  char* utf8 = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, (size_t)n * 6 + 1));
  if (!utf8) return;
  char* out = utf8;
  for (const unsigned short* p = text; *p; ++p) {
    const unsigned c = *p;
    // Units up to 0x7F take one byte, up to 0x7FF two, and the rest three. For example, 0x00E9
    // becomes C3 A9 and 0x20AC becomes E2 82 AC.
    if (c <= 0x7F) {
      *out++ = (char)c;
    } else if (c <= 0x7FF) {
      *out++ = (char)(0xC0 | (c >> 6));
      *out++ = (char)(0x80 | (c & 0x3F));
    } else {
      *out++ = (char)(0xE0 | (c >> 12));
      *out++ = (char)(0x80 | ((c >> 6) & 0x3F));
      *out++ = (char)(0x80 | (c & 0x3F));
    }
  }
  *out = 0;
  // The event is given the temporary buffer, which therefore has to live until the dispatch has
  // returned.
  evCheatCode ev;
  ev.m_code = utf8;
  if (*utf8) _dispatchEvent(&ev);
  MemoryManager::Free(MEM_TEMP, utf8);
}

e_evResult Game::Cheat_Apply(const StateEvent* ev) {
  uiWindow* window = StateWindow(ev);
  if (!window) return kFail;
  // The entry is searched by class and not by name, so the cheat window should hold a single text
  // entry.
  const uiTextEntry* entry = static_cast<const uiTextEntry*>(window->_find(&uiTextEntry::s_typeInfo, window, nullptr));
  if (entry) _processCheatCode(entry->getText());
  return kDone;
}

// ---------------------------------------------------------------------------
// New city, terrain generation and the simulation.

e_evResult Game::_navigate(const StateEvent* ev, const char* state) {
  // Prefers the machine that sent the event and falls back to the game's own. It fails without a
  // machine, without a state name, or when the machine refuses to navigate.
  StateMachine* machine = ev && ev->machine ? ev->machine : getStateMachine();
  return answer(machine && state && machine->navigate(state, 0, nullptr));
}

// Copies the new-city record of the profile into the game and session, builds the city, and goes
// on to the terrain screen. The settings are all written before InitNewCity, so they are in place
// while the city is set up.
e_evResult Game::Start_NewCity(const StateEvent* ev) {
  const char* next = ev->getString("State_TerrainGen");
  if (!next) return kFail;
  m_gameStarted = true;
  ProfileData* profile = _getProfileData();
  if (!profile) return kFail;
  const ProfileData::GameMode_Tarnwick* mode = profile->findChild<ProfileData::GameMode_Tarnwick>();
  const ProfileData::GameMode_Tarnwick defaults;
  const ProfileData::GameMode_Tarnwick& m = mode ? *mode : defaults;
  // A stored year of 0 or less counts as not set and becomes 1900.
  m_startYear = m.m_startYear > 0 ? (uint32_t)m.m_startYear : 1900u;
  m_autoBudget = m.m_autoBudget;
  m_disastersEnabled = m.m_disasters;
  m_seasonsEnabled = m.m_seasons;
  m_autoPowerLine = m.m_powerLine;
  SetSessionName(m_session, "CityName", m.m_cityName);
  SetSessionName(m_session, "MayorName", m.m_mayorName);
  m_difficulty = m.m_difficulty;
  _setFundsFromDifficulty();
  // The size indexes Constants::fCitySize on the next line, so an unknown value falls back to
  // small.
  m_citySize = (m.m_citySize >= 0 && m.m_citySize < kCitySizeCount) ? m.m_citySize : CITY_SIZE_SMALL;
  m_cityDims[0] = m_cityDims[2] = Constants::fCitySize[m_citySize];
  if (!m_city || !m_city->InitNewCity()) {
    // A city whose data fails to start goes to the screen that says so.
    const char* error = ev->getString("State_Error");
    return error ? _navigate(ev, error) : kFail;
  }
  // Reached only when the city was set up; after a failure the edit mode stays as it was.
  m_editMode = EM_TERRAIN_GEN;
  return _navigate(ev, next);
}

// Nothing to do here, since initialize() loads the script named in the session's data.
e_evResult Game::LoadTutorialScript(const StateEvent*) { return kDone; }

e_evResult Game::Terrain_BeginTerrainGen(const StateEvent*) {
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  if (terrain) terrain->startTerrainGeneration();
  return kDone;
}

// Polled after Terrain_BeginTerrainGen. While the generator is busy it answers done without
// navigating, so the state has to ask again; afterwards it moves to the success or the error
// state.
e_evResult Game::Terrain_IsTerrainReady(const StateEvent* ev) {
  const char* success = ev->getString("State_Success");
  const char* error = ev->getString("State_Error");
  if (!success || !error) return kFail;
  goTerrainLayer* terrain = m_city ? m_city->GetTerrainLayer() : nullptr;
  // Without a city nothing is generating: the generation counts as failed.
  bool failed = true;
  if (terrain && !terrain->isTerrainReady(failed)) return kDone;
  return _navigate(ev, failed ? error : success);
}

// Shared by the three terrain sliders. With "Setup" true the stored level is shown on the slider;
// otherwise the slider position is stored as a level. In between, x is the position from 0 to 1
// within the limits.
e_evResult Game::_terrainLevel(const StateEvent* ev, const char* name, const int32_t limit[2]) {
  uiValueControl* control = StateValueControl(ev);
  ProfileData* profile = _getProfileData();
  if (!control || !profile || !_find(&TerrainGenerator::s_typeInfo, this, nullptr)) return kFail;
  const ProfileData::GameMode_Tarnwick* mode = profile->findChild<ProfileData::GameMode_Tarnwick>();
  const ClassValue* value = mode ? mode->getClass()->getValue(name) : nullptr;
  const float lo = (float)(uint8_t)limit[0], hi = (float)(uint8_t)limit[1];
  bool setup = false;
  ev->getBool("Setup", setup);
  float x = 0.0f;
  if (setup) {
    const unsigned stored = value ? (unsigned)mode->getValue<int>(value) : 64u;
    // With limits 0 and 127, a stored 64 gives 64 / 127, about 0.504, which the label shows as
    // 50%. Equal limits would divide by zero, so they give position 0.
    x = hi != lo ? ((float)stored - lo) / (hi - lo) : 0.0f;
    SetControlFloat(control, x);
  } else {
    if (!ValueAsFloat(control->getValue(), x)) x = 0.0f;
    u_ValueData d;
    d.word = 0;
    // Blends between the limits and drops the fraction: position 0.5 with limits 0 and 127 gives
    // 63.5, stored as 63.
    d.i32 = (int32_t)(uint8_t)(int)(x * hi + (1.0f - x) * lo);
    SetNewCityValue(profile, name, VAL_INT32, d);
  }
  // The label is optional and is refreshed both on setup and on a change.
  const char* textName = ev->getString("TextValue");
  if (uiText* text = textName ? static_cast<uiText*>(control->_find(textName, &uiText::s_typeInfo, control, nullptr, true)) : nullptr)
    text->print("%0.0f%%", x * 100.0f);
  return kDone;
}

// The name passed here and in the next two functions is looked up in the class of the profile's
// record, so it has to match the value registered there.
e_evResult Game::Terrain_Edit_SetMountainLevel(const StateEvent* ev) {
  return _terrainLevel(ev, "Terrain_MountainLevel", m_limitMountain);
}
e_evResult Game::Terrain_Edit_SetWaterLevel(const StateEvent* ev) {
  return _terrainLevel(ev, "Terrain_WaterLevel", m_limitWater);
}
e_evResult Game::Terrain_Edit_SetFloraLevel(const StateEvent* ev) {
  return _terrainLevel(ev, "Terrain_FloraLevel", m_limitFlora);
}

// Handles one 32-bit setting shown by five controls: the toggles are bits 0 to 3 and the scroll
// group holds the rest. A stored 0x15 switches on the NW and SE toggles and gives the group 0x10.
e_evResult Game::Terrain_Edit_SetWaterStructure(const StateEvent* ev) {
  static const char* const kToggles[4] = {"ToggleNW", "ToggleSW", "ToggleSE", "ToggleNE"};  // bits 0 to 3
  uiWindow* window = StateWindow(ev);
  const char* center = ev->getString("Center");
  const char* toggles[4];
  // The step's data names the actual controls; the strings in kToggles are just the keys under
  // which those names are found.
  for (int i = 0; i < 4; ++i) toggles[i] = ev->getString(kToggles[i]);
  ProfileData* profile = _getProfileData();
  if (!window || !center || !toggles[0] || !toggles[1] || !toggles[2] || !toggles[3] || !profile ||
      !_find(&TerrainGenerator::s_typeInfo, this, nullptr))
    return kFail;
  uiScrollGroup* group = FindControl<uiScrollGroup>(window, center);
  bool setup = false;
  ev->getBool("Setup", setup);
  if (setup) {
    const ProfileData::GameMode_Tarnwick* mode = profile->findChild<ProfileData::GameMode_Tarnwick>();
    const uint32_t stored = mode ? mode->m_waterStructure : ProfileData::GameMode_Tarnwick().m_waterStructure;
    for (int i = 0; i < 4; ++i)
      if (uiToggle* toggle = FindControl<uiToggle>(window, toggles[i])) toggle->setToggled((stored >> i) & 1, nullptr);
    if (group) {
      Value v;
      ValueType t(VAL_UINT32, 1);
      v.setup(&t, MEM_OBJECT);
      v.data.data.u32 = stored & ~0xFu;
      group->setValue(&v, (unsigned int)-1);
      v.reset(MEM_OBJECT);
    }
    return kDone;
  }
  u_ValueData d;
  d.word = 0;
  // The group's word is not masked before the toggles are added, so its choices must leave bits 0
  // to 3 clear, or a toggle would be stored as on. A missing group counts as 0.
  d.u32 = scrollGroupWord(group);
  for (int i = 0; i < 4; ++i) {
    const uiToggle* toggle = FindControl<uiToggle>(window, toggles[i]);
    if (toggle && toggle->isToggled()) d.u32 |= 1u << i;
  }
  SetNewCityValue(profile, "Terrain_WaterStructure", VAL_UINT32, d);
  return kDone;
}

// Without a city there is nothing to start and the step still counts as done.
e_evResult Game::Simulation_Begin(const StateEvent*) { return m_city ? answer(m_city->StartCitySimulation()) : kDone; }

e_evResult Game::Simulation_Update(const StateEvent*) { return kDone; }

e_evResult Game::Simulation_InternalPause(const StateEvent*) {
  if (m_city) m_city->InternalPause();
  return kDone;
}

e_evResult Game::Simulation_InternalUnpause(const StateEvent*) {
  if (m_city) m_city->InternalUnpause();
  return kDone;
}

// ---------------------------------------------------------------------------
// Settings of the running city.

bool Game::_citySetting(const StateEvent* ev, bool& setting, bool& changed) {
  uiValueControl* control = StateValueControl(ev);
  if (!ev->user || !m_city || !control) return false;
  const bool before = setting;
  BindOnOffControl(ev, control, setting);
  changed = setting != before;
  return true;
}

e_evResult Game::Simulation_Settings_Disasters(const StateEvent* ev) {
  bool changed = false;
  if (!_citySetting(ev, m_disastersEnabled, changed)) return kFail;
  // On setup the control merely displays the flag, so the disaster layer is told only when the
  // player has set it.
  bool setup = false;
  ev->getBool("Setup", setup);
  if (!setup)
    if (goDisasterLayer* disasters = m_city->GetDisasterLayer()) disasters->EnableDisasters(m_disastersEnabled);
  return kDone;
}

e_evResult Game::Simulation_Settings_AutoBudget(const StateEvent* ev) {
  bool changed = false;
  return answer(_citySetting(ev, m_autoBudget, changed));
}

e_evResult Game::Simulation_Settings_Seasons(const StateEvent* ev) {
  bool changed = false;
  if (!_citySetting(ev, m_seasonsEnabled, changed)) return kFail;
  bool setup = false;
  ev->getBool("Setup", setup);
  // Runs after each non-setup call, and the argument tells whether the flag really changed.
  if (!setup) m_city->_updateSeason(changed);
  return kDone;
}

e_evResult Game::Simulation_Settings_PowerLine(const StateEvent* ev) {
  bool changed = false;
  return answer(_citySetting(ev, m_autoPowerLine, changed));
}

// Shows or stores the city or mayor name. Any name other than "CityName" is treated as the
// mayor's.
e_evResult Game::_nameSetting(const StateEvent* ev, const char* name) {
  uiWindow* window = StateWindow(ev);
  uiTextEntry* entry = FindControl<uiTextEntry>(window, ev->getString("Control"));
  Session::GameData* header = m_session ? hxCast<Session::GameData>(m_session->getGameData()) : nullptr;
  if (!window || !ev->user || !m_city || !entry) return kFail;
  const bool city = !std::strcmp(name, "CityName");
  const unsigned short* stored = header ? (city ? header->m_cityName : header->m_mayorName) : nullptr;
  bool setup = false;
  ev->getBool("Setup", setup);
  if (setup) {
    entry->setText(stored);
    return kDone;
  }
  const unsigned short* typed = entry->getText();
  // Without a stored name this test is skipped, and even an empty entry goes on to SetSessionName.
  if (stored && (!typed || !*typed)) return kDone;  // an empty entry keeps the name
  // An unchanged name is not written again.
  if (stored && typed && ValueData::compareText(stored, typed) == 0) return kDone;
  SetSessionName(m_session, name, typed);
  return kDone;
}

e_evResult Game::Simulation_Settings_CityName(const StateEvent* ev) { return _nameSetting(ev, "CityName"); }
e_evResult Game::Simulation_Settings_MayorName(const StateEvent* ev) { return _nameSetting(ev, "MayorName"); }

}  // namespace Tarnwick
