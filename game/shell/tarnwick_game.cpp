// The game root of the city game: registration, new-game settings, date and
// funds operations, and the grid geometry.
#include "game/shell/tarnwick_game.h"

#include <cmath>
#include <cstring>

#include "engine/game/enSession.h"
#include "game/advisor/tarnwick_ticker.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/core/tarnwick_constants.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"

namespace Tarnwick {

Game* g_game = nullptr;

namespace {
const int32_t kDefaultDims[3] = {128, 255, 128};
const int32_t kDefaultLimit[2] = {0, 127};

unsigned daysInMonth(unsigned month, unsigned year) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && cRZDate::IsLeapYear(year)) return 29;
  return month >= 1 && month <= 12 ? kDays[month - 1] : 0;
}

// A UTF-16 copy (category 0) of a text, an empty text for none.
unsigned short* copyUtf16(const unsigned short* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  unsigned short* out = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (n + 1) * 2));
  if (!out) return nullptr;
  if (n) std::memcpy(out, text, n * 2);
  out[n] = 0;
  return out;
}
}  // namespace

// name                          member              set function               default          flags
HX_CLASS_IMPL_EX(Game, "Game", &Tarnwick::s_typeInfo, &enGame::s_typeInfo, HX_ALLOC, 0) {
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
  REG_VALUE    ("ActiveScriptStep",          m_activeScriptStep);                          REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE    ("TerrainGen_Limit_Mountain", m_limitMountain,    kDefaultLimit);
  REG_VALUE    ("TerrainGen_Limit_Water",    m_limitWater,       kDefaultLimit);
  REG_VALUE    ("TerrainGen_Limit_Flora",    m_limitFlora,       kDefaultLimit);
  REG_CHILD_MAP(nullptr, m_city);
  REG_CHILD_FILTER("Tarnwick::goCity", CHILD_FILTER_ALLOW);
}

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
  g_game = this;
}

Game::~Game() {
  if (g_game == this) g_game = nullptr;
  MemoryManager::Free(MEM_MAIN, m_activeScriptStep);
  m_activeScriptStep = nullptr;
}

void Game::destroy() {
  if (m_tutorialScript) {
    m_tutorialScript->destroy();
    m_tutorialScript = nullptr;
  }
  if (m_city) {
    goCity* city = m_city;
    m_city = nullptr;
    city->destroy();
  }
  enGame::destroy();
}

bool Game::update(const DeltaTime& dt) {
  // The script's steps come with the city window; until then a loaded script
  // only stands for the session's choice and is not run.
  return enGame::update(dt);
}

ProfileData* Game::_getProfileData() const {
  const User* user = m_session ? m_session->getUser() : nullptr;
  const Profile* profile = user ? user->getProfile() : nullptr;
  return profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
}

bool Game::initialize() {
  if (!enGame::initialize()) return false;
  const Session::GameData* header = m_session ? hxCast<Session::GameData>(m_session->getGameData()) : nullptr;
  if (!header) return true;
  if (File::valid(header->m_tutorialScript) && !m_tutorialScript) {
    objSerial* loaded = objSerial::_load(header->m_tutorialScript, &TutorialScript::s_typeInfo);
    m_tutorialScript = hxCast<TutorialScript>(loaded);
    if (!m_tutorialScript && loaded) loaded->destroy();
    if (!m_tutorialScript)
      logServer::s_logError("Game::initialize(): ^RThe tutorial script '%s' could not be loaded.^^\f",
                            File::getFilename(header->m_tutorialScript));
    else if (!m_tutorialScript->IsScenario())
      Ticker::ClearAll();
  }
  if (!header->m_newGame) return true;  // a loaded city keeps its values
  ProfileData* profile = _getProfileData();
  if (!profile) return true;
  _applyNewCitySettings(profile, m_tutorialScript && m_tutorialScript->IsScenario());
  return true;
}

void Game::_applyNewCitySettings(ProfileData* profile, bool fromScenario) {
  const ProfileData::GameMode_Tarnwick* mode = profile->findChild<ProfileData::GameMode_Tarnwick>();
  if (m_session) {
    Value name;
    ValueType vt(VAL_UTF16, 0);
    name.type = vt;
    unsigned short* copy = copyUtf16(mode ? mode->m_mayorName : nullptr);
    name.data.data.utf16 = copy;
    if (!m_session->setGameValueData("MayorName", &name)) MemoryManager::Free(MEM_MAIN, copy);
  }
  if (fromScenario) return;  // a scenario keeps its own settings
  const ProfileData::GameMode_Tarnwick defaults;
  const ProfileData::GameMode_Tarnwick& m = mode ? *mode : defaults;
  m_autoBudget = m.m_autoBudget;
  m_disastersEnabled = m.m_disasters;
  m_seasonsEnabled = m.m_seasons;
  m_autoPowerLine = m.m_powerLine;
  m_difficulty = (m.m_difficulty >= 0 && m.m_difficulty < kDifficultyCount) ? m.m_difficulty : DIFF_MEDIUM;
  m_startingFunds = Constants::fStartingFunds[m_difficulty];
  m_fundsAreDebt = Constants::fStartingFundsAreDebt[m_difficulty];
  if (m_city && m_city->GetBudgetLayer()) SetFunds(m_startingFunds);
}

bool Game::setAutoPowerLine(bool on) {
  m_autoPowerLine = on;
  return true;
}

bool Game::SetFunds(long long funds) {
  goBudgetLayer* budget = m_city ? m_city->GetBudgetLayer() : nullptr;
  if (!budget) return false;
  budget->SetFunds(funds);
  return true;
}

bool Game::ChangeDate(unsigned day, unsigned month, unsigned year) {
  if (!m_city) return false;
  const cRZDate now = m_city->GetSimDate();
  if (day == 0) day = now.DayOfMonth();
  if (month == 0) month = now.Month();
  if (month > 12) month = 12;
  // 29 February into a common year (and any other day past the month's end)
  // becomes the month's last day, so the city always keeps a valid date.
  const unsigned last = daysInMonth(month, year);
  if (day > last) day = last;
  cRZDate date;
  date.Set(month, day, year);
  const unsigned number = date.DayNumber();
  if (number == 0) {
    logServer::s_logError("Game::ChangeDate(): ^RNo calendar date %u/%u/%u.^^\f", month, day, year);
    return false;
  }
  m_city->SetSimDate(number);
  m_city->_updateDateString();
  m_city->_updateSeason(true);
  return true;
}

bool Game::SkipYears(int years) {
  if (!m_city) return false;
  const long long year = (long long)m_city->GetSimDate().Year() + years;
  if (year < 1 || year > 0xFFFFFFFFll) return false;
  return ChangeDate(0, 0, (unsigned)year);
}

void Game::getVertexCoordinate(float x, float z, float altitude, Vec2f& out) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight, A = Constants::fCellAltStep;
  out.x = (z - x) * W;
  out.y = (x + z) * H - A * (altitude - 128.0f);
}

void Game::getZeroAltCellFromWs(const Vec2f& ws, int& x, int& z) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight;
  x = (int)(((-ws.x / W) + ws.y / H) * 0.5f) - 32;
  z = (int)(ws.y / H - 0.5f * (ws.y / H - ws.x / W)) - 32;
}

int Game::getCellQuadrantFromWs(int cellX, int cellZ, const Vec2f& ws) {
  const float W = Constants::fCellHalfWidth, H = Constants::fCellHalfHeight;
  const float fx = std::floor(ws.x), fy = std::floor(ws.y);
  float a, b;
  if (((cellX + cellZ) & 1) == 0) {
    a = fx;
    b = fy + H;
  } else {
    a = fx - W;
    b = fy + 2.0f * H;
  }
  return (((int)(a / W) & 1) == 0 ? 1 : 0) + (((int)(b / H) & 1) == 0 ? 2 : 0);
}

}  // namespace Tarnwick
