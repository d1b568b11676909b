// Year-gated building records of the environment and utilities advisors:
// a building class, the first year it may be placed and the announcement
// loaded when it becomes available. They come with the city's data as the
// advisor's children and are saved with it.
#pragma once

#include <cstdint>

#include "game/core/Tarnwick.h"
#include "platform/object/objNode.h"

namespace Tarnwick {

class YearBuildingRecord : public objNode {
  HX_CLASS(YearBuildingRecord)
public:
  YearBuildingRecord() {}

  // Whether the record names a building class (others are skipped, logged once).
  bool IsUsable() const;

  const Class* mBuildingClass = nullptr;  // "BuildingClass"
  uint32_t mYearAvailable = 0;            // "YearAvailable"
  uint32_t mMessageID = 0;                // "MessageID"
  bool mAvailable = false;                // not saved
  bool mReported = false;                 // a bad class was logged
};

class GarbageBuildingRecord : public YearBuildingRecord {
  HX_CLASS(GarbageBuildingRecord)
public:
  GarbageBuildingRecord() {}
};

class UtilityBuildingRecord : public YearBuildingRecord {
  HX_CLASS(UtilityBuildingRecord)
public:
  UtilityBuildingRecord() {}

  uint32_t mType = 0;  // "Type": a goAdvisorForUtilities::BUILDING_TYPE, stored only
};

}  // namespace Tarnwick
