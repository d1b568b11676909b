// The city's shared enumerations (their enumerator names are data-file and
// saved-game keys) and the integer codes that several layers share.
#pragma once

#include <cstdint>

#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

// Simulation speed; indexes Constants::fSimIntervalDelay from kSnail on.
enum tGameSpeed : int32_t {
  kPaused = -1,
  kSnail = 0,
  kTurtle = 1,
  kLlama = 2,
  kCheetah = 3,
  kAfricanSwallow = 4,
};
constexpr int kGameSpeedCount = 5;  // kSnail .. kAfricanSwallow

// Difficulty of a new city; indexes the starting-money tables.
enum e_Difficulty : int32_t {
  DIFF_EASY = 0,
  DIFF_MEDIUM = 1,
  DIFF_HARD = 2,
};
constexpr int kDifficultyCount = 3;

// Size of a new city; indexes Constants::fCitySize.
enum e_CitySize : int32_t {
  CITY_SIZE_TINY = 0,
  CITY_SIZE_SMALL = 1,
  CITY_SIZE_MEDIUM = 2,
  CITY_SIZE_LARGE = 3,
  CITY_SIZE_HUGE = 4,
  CITY_SIZE_MASSIVE = 5,
};
constexpr int kCitySizeCount = 6;

// The seven advisors (its converter s_cvt_e_AdvisorId_ lives with the advisors).
enum e_AdvisorId : uint32_t {
  kAdvisor_Unknown = 0,
  kAdvisor_Budget = 1,
  kAdvisor_CityPlanning = 2,
  kAdvisor_Demographics = 3,
  kAdvisor_Environment = 4,
  kAdvisor_PublicSafety = 5,
  kAdvisor_Transportation = 6,
  kAdvisor_Utilities = 7,
};
constexpr int kAdvisorCount = 7;  // kAdvisor_Budget .. kAdvisor_Utilities

// Interval of an agent or manipulator (not registered): the agent-list index.
typedef uint32_t tExecutionInterval;
enum : tExecutionInterval {
  kExecutionInterval_Day = 0,
  kExecutionInterval_Week = 1,
  kExecutionInterval_Month = 2,
  kExecutionInterval_Year = 3,
  kExecutionInterval_None = 4,  // nothing to run at any interval; never a list index
};
constexpr int kExecutionIntervalCount = 4;

// Seasons of the city (not registered).
enum e_Season : uint32_t {
  kSeason_Spring = 0,
  kSeason_Summer = 1,
  kSeason_Autumn = 2,
  kSeason_Winter = 3,
};
constexpr int kSeasonCount = 4;

// Converters of the enumerations above (type names "tGameSpeed",
// "e_Difficulty", "e_CitySize"; defaults kPaused, DIFF_MEDIUM, CITY_SIZE_SMALL).
extern const cvtEnum<tGameSpeed> s_cvt_tGameSpeed_;
extern const cvtEnum<e_Difficulty> s_cvt_e_Difficulty_;
extern const cvtEnum<e_CitySize> s_cvt_e_CitySize_;

}  // namespace Tarnwick
