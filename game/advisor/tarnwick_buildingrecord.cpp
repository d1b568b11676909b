// Year-gated building records.
#include "game/advisor/tarnwick_buildingrecord.h"

#include "game/advisor/tarnwick_goadvisorforutilities.h"
#include "game/building/tarnwick_gobuilding.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Register.h"

namespace Tarnwick {

// name              member          default
HX_CLASS_IMPL_EX(YearBuildingRecord, "YearBuildingRecord", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 2) {
  // Holds nullptr when the data names no class, the case IsUsable reports as "none".
  REG_CUSTOM("BuildingClass", mBuildingClass, cvt_Class, nullptr);
  REG_VALUE("YearAvailable",  mYearAvailable, 0u);
  REG_VALUE("MessageID",      mMessageID,     0u);
}

HX_CLASS_IMPL_EX(GarbageBuildingRecord, "GarbageBuildingRecord", &Tarnwick::s_typeInfo,
                 &YearBuildingRecord::s_typeInfo, HX_ALLOC, 0) {}

HX_CLASS_IMPL_EX(UtilityBuildingRecord, "UtilityBuildingRecord", &Tarnwick::s_typeInfo,
                 &YearBuildingRecord::s_typeInfo, HX_ALLOC, 0) {
  REG_ENUM("Type", mType, goAdvisorForUtilities::s_cvt_BUILDING_TYPE_, goAdvisorForUtilities::kPowerBuilding);
}

// Accepts goBuilding itself and classes derived from it. Any other record, one with a null class
// included, answers false on each call but is logged a single time.
bool YearBuildingRecord::IsUsable() const {
  if (mBuildingClass && mBuildingClass->isA(&goBuilding::s_typeInfo)) return true;
  if (!mReported) {
    // The query is const for its callers, so the flag is written through a cast. It is set before
    // logging, which keeps the repeated scans of the advisors from filling the log with the same
    // record.
    const_cast<YearBuildingRecord*>(this)->mReported = true;
    TW_LOG_ERROR("%s: ^Ra record names no building class (%s); it is skipped.^^\f", getClass()->getName(),
                          mBuildingClass ? mBuildingClass->getScopedName() : "none");
  }
  return false;
}

}  // namespace Tarnwick
