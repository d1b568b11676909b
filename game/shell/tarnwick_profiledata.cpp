// The city game's profile data and its per-mode records.
#include "game/shell/tarnwick_profiledata.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "platform/profile/Profile.h"
#include "platform_linux/iPhoneUsageHooks.h"

namespace Tarnwick {

namespace {
// "T( SG_DESCRIPTION_TARNWICK )" as UTF-16: a string-table reference.
constexpr char kDescription[] = "T( SG_DESCRIPTION_TARNWICK )";
// Widens the ASCII text one character at a time into a static buffer on the first call. A nonzero
// first element marks the buffer as filled, and since the array size counts the terminator, the
// copy ends in zero too. Callers get a pointer to this shared buffer, so they must not free it.
const unsigned short* descriptionText() {
  static unsigned short text[sizeof kDescription];
  if (!text[0])
    for (size_t i = 0; i < sizeof kDescription; ++i) text[i] = (unsigned short)kDescription[i];
  return text;
}
}  // namespace

// name                member              set function                        default
HX_CLASS_IMPL_EX(ProfileData, "ProfileData", &Tarnwick::s_typeInfo, &GameProfileData::s_typeInfo, HX_ALLOC, 4) {
  // These defaults repeat the constructor's initial values, so change both together.
  REG_VALUE_SET("Brightness",       m_brightness,       &ProfileData::setBrightness,       1.0f);  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("Dim",              m_dim,              &ProfileData::setDim,              false); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("Vibrate",          m_vibrate,          &ProfileData::setVibrate,          true);  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("UsageSharing",     m_usageSharing,     &ProfileData::setUsageSharing,     true);  REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE_SET("NewCityFirstTime", m_newCityFirstTime, &ProfileData::setNewCityFirstTime, true);  REG_FLAGS(VALUE_FLAG_SETTING);
  // The filter names the base class GameMode, from which the record that getGameMode adds is
  // derived.
  REG_CHILD_FILTER("Tarnwick::ProfileData::GameMode", CHILD_FILTER_ALLOW);
}

// name                    member                   default
HX_CLASS_IMPL_EX(ProfileData::GameMode, "GameMode", &ProfileData::s_typeInfo, &objNamedTree::s_typeInfo,
                 HX_NO_ALLOC, 2 | 4) {
  REG_CUSTOM("LastSaveGameUniqueId", m_lastSaveGameUniqueId, uuid::cvt_UUID, nullptr);
}

// name                      member             default
HX_CLASS_IMPL_EX(ProfileData::GameMode_Tarnwick, "GameMode_Tarnwick", &ProfileData::s_typeInfo,
                 &ProfileData::GameMode::s_typeInfo, HX_ALLOC, 4) {
  // The two names have no default here; the constructor starts them at null.
  REG_VALUE ("NewCity_CityName",       m_cityName);
  REG_VALUE ("NewCity_MayorName",      m_mayorName);
  REG_ENUM  ("NewCity_Difficulty",     m_difficulty,     s_cvt_e_Difficulty_, DIFF_MEDIUM);
  REG_ENUM  ("NewCity_CitySize",       m_citySize,       s_cvt_e_CitySize_,   CITY_SIZE_SMALL);
  REG_VALUE ("NewCity_StartYear",      m_startYear,      1900);
  REG_VALUE ("NewCity_AutoBudget",     m_autoBudget,     true);
  REG_VALUE ("NewCity_Disasters",      m_disasters,      true);
  REG_VALUE ("NewCity_Seasons",        m_seasons,        true);
  REG_VALUE ("NewCity_PowerLine",      m_powerLine,      false);
  REG_VALUE ("Terrain_WaterStructure", m_waterStructure, 36u);
  REG_VALUE ("Terrain_MountainLevel",  m_mountainLevel,  64);
  REG_VALUE ("Terrain_WaterLevel",     m_waterLevel,     64);
  REG_VALUE ("Terrain_FloraLevel",     m_floraLevel,     64);
}

// The zero id means that no save has been recorded for the mode; isLastSavegameAutosave tests for
// it.
ProfileData::GameMode::GameMode() { m_lastSaveGameUniqueId = uuid::zero; }

ProfileData::GameMode_Tarnwick::GameMode_Tarnwick()
    : m_cityName(nullptr),
      m_mayorName(nullptr),
      m_difficulty(DIFF_MEDIUM),
      m_citySize(CITY_SIZE_SMALL),
      m_startYear(1900),
      m_autoBudget(true),
      m_disasters(true),
      m_seasons(true),
      m_powerLine(false),
      m_waterStructure(36),
      m_mountainLevel(64),
      m_waterLevel(64),
      m_floraLevel(64) {
  // Must stay the same text as kRecordName. getGameMode finds the record by its type and passes no
  // name when adding it, so the name comes from here.
  _setName("GameMode_Tarnwick");
}

// The record owns both names, so whatever assigns them must hand over memory from MEM_MAIN.
ProfileData::GameMode_Tarnwick::~GameMode_Tarnwick() {
  MemoryManager::Free(MEM_MAIN, m_cityName);
  MemoryManager::Free(MEM_MAIN, m_mayorName);
  m_cityName = m_mayorName = nullptr;
}

// Turning the device's dimming off here brings it in line with m_dim. Without that, a later
// setDim(false) would see no change and leave the device dimming.
ProfileData::ProfileData()
    : m_brightness(1.0f), m_dim(false), m_vibrate(true), m_usageSharing(true), m_newCityFirstTime(true) {
  // The screen stays lit during play until a loaded "Dim" switches dimming on.
  if (iphone_getDimSetting()) iphone_setDimSetting(false);
}

bool ProfileData::setBrightness(float v) {
  // The NaN test has to come first: both comparisons are false for NaN, so it would pass through
  // the clamp unchanged. For example, 1.7 becomes 1 and -0.2 becomes 0.
  m_brightness = std::isnan(v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v));
  return true;
}

bool ProfileData::setDim(bool v) {
  // Relies on m_dim matching the device, so change the field through this function; a direct write
  // would leave the device behind.
  if (v != m_dim) {
    m_dim = v;
    iphone_setDimSetting(v);
  }
  return true;
}

bool ProfileData::setVibrate(bool v) {
  m_vibrate = v;
  return true;
}

bool ProfileData::setUsageSharing(bool v) {
  m_usageSharing = v;
  // The hook takes the opposite sense: sharing on (true) passes false to "disable".
  iphone_disableVantoEvents(!v);
  return true;
}

bool ProfileData::setNewCityFirstTime(bool v) {
  m_newCityFirstTime = v;
  return true;
}

const char* ProfileData::getModeName(int) const { return "tarnwick"; }

const unsigned short* ProfileData::getSavegameDescription(int) const { return descriptionText(); }

// Looks for the record by type and creates it on first use, so even a plain query can add a child
// and trigger a profile write.
ProfileData::GameMode* ProfileData::getGameMode(e_GameMode mode) {
  if (mode != GM_TARNWICK) return nullptr;
  if (GameMode_Tarnwick* found = findChild<GameMode_Tarnwick>()) return found;
  GameMode_Tarnwick* record = new GameMode_Tarnwick;
  if (!record) return nullptr;
  // After a refusal the record is already gone, so it must not be used or deleted here.
  if (!_addDisposableChild(record, nullptr)) return nullptr;  // destroyed when refused
  // Comes after the add, so that the new record is already in the tree when the write is
  // requested. With a parent that is not a Profile, the record is kept but no write is requested.
  if (Profile* profile = hxCast<Profile>(getParent())) profile->writeProfileData(false);
  return record;
}

// Never returns null: an unknown mode gets the zero id's text. Otherwise the pointer leads into
// the record itself, so a later setLastSavegame changes the text it points to.
const char* ProfileData::getLastSavegame(int mode) const {
  // Looking the record up creates it when missing, as the profile expects.
  const GameMode* record = const_cast<ProfileData*>(this)->getGameMode(static_cast<e_GameMode>(mode));
  return record ? record->m_lastSaveGameUniqueId.text : uuid::zero.text;
}

void ProfileData::setLastSavegame(int mode, const char (&id)[37]) {
  if (GameMode* record = getGameMode(static_cast<e_GameMode>(mode))) {
    std::memcpy(record->m_lastSaveGameUniqueId.text, id, sizeof record->m_lastSaveGameUniqueId.text);
    // Ends the text even if the caller's array held no terminator.
    record->m_lastSaveGameUniqueId.text[uuid::kLength] = 0;
  }
  // Set even when the mode has no record; isLastSavegameAutosave then finds none and answers
  // false.
  m_lastGameMode = mode;
}

bool ProfileData::isLastSavegameAutosave() const {
  const GameMode* record = const_cast<ProfileData*>(this)->getGameMode(static_cast<e_GameMode>(m_lastGameMode));
  if (!record) return false;
  // A record still holding the zero id counts as an autosave, except on the first run. A record
  // just created by the lookup above is in that state.
  return strcasecmp(record->m_lastSaveGameUniqueId.text, uuid::zero.text) == 0 && !m_firstRun;
}

}  // namespace Tarnwick
