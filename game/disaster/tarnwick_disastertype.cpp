// The disaster id converter and the disaster controls' global events.
#include "game/disaster/tarnwick_disastertype.h"

#include "game/core/Tarnwick.h"

namespace Tarnwick {

// Registers the two global events and builds the converter between disaster ids and their names.
// The converter's constructor hands its base class the table of pairs, and its own compare orders
// stored ids as unsigned numbers. A single constant instance serves the program.
HX_CLASS_IMPL_EX(evGotoNextDisaster, "evGotoNextDisaster", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(evEmergencyWarningSystem, "evEmergencyWarningSystem", &Tarnwick::s_typeInfo,
                 &GlobalEvent::s_typeInfo, HX_NO_ALLOC, 2) {}

// Each id passes through int, so those from 0x80000000 up, such as the UFO's 0xE2963828, become
// negative there but keep their 32 bits. A new enumerator needs its own row here to have a name.
cvt_e_DisasterType_::cvt_e_DisasterType_()
    : cvtEnumBase("e_DisasterType", static_cast<int>(kGZDISASTERID_None),
                  {{"kGZDISASTERID_None", static_cast<int>(kGZDISASTERID_None)},
                   {"kGZDISASTERID_Fire", static_cast<int>(kGZDISASTERID_Fire)},
                   {"kGZDISASTERID_Tornado", static_cast<int>(kGZDISASTERID_Tornado)},
                   {"kGZDISASTERID_Earthquake", static_cast<int>(kGZDISASTERID_Earthquake)},
                   {"kGZDISASTERID_UFO", static_cast<int>(kGZDISASTERID_UFO)},
                   {"kGZDISASTERID_Riot", static_cast<int>(kGZDISASTERID_Riot)},
                   {"kGZDISASTERID_ToxicCloud", static_cast<int>(kGZDISASTERID_ToxicCloud)},
                   {"kGZDISASTERID_Whirlpool", static_cast<int>(kGZDISASTERID_Whirlpool)},
                   {"kGZDISASTERID_Locusts", static_cast<int>(kGZDISASTERID_Locusts)},
                   {"kGZDISASTERID_SpaceDebris", static_cast<int>(kGZDISASTERID_SpaceDebris)},
                   {"kGZDISASTERID_Smite", static_cast<int>(kGZDISASTERID_Smite)},
                   {"kGZDISASTERID_PlaneCrash", static_cast<int>(kGZDISASTERID_PlaneCrash)},
                   {"kGZDISASTERID_Parade", static_cast<int>(kGZDISASTERID_Parade)},
                   {"kGZDISASTERID_Meteor", static_cast<int>(kGZDISASTERID_Meteor)},
                   {"kGZDISASTERID_Blizzard", static_cast<int>(kGZDISASTERID_Blizzard)},
                   {"kGZDISASTERID_ElectricalStorm", static_cast<int>(kGZDISASTERID_ElectricalStorm)},
                   {"kGZDISASTERID_HeatWave", static_cast<int>(kGZDISASTERID_HeatWave)},
                   {"kGZDISASTERID_InsectPlague", static_cast<int>(kGZDISASTERID_InsectPlague)}}) {}

// A null side counts as 0, the None id. Unsigned order puts Fire (0x621CDA33) before UFO
// (0xE2963828) and returns -1; as signed numbers the UFO would come first.
int cvt_e_DisasterType_::compare(const void* a, const void* b) const {
  const unsigned int x = a ? *static_cast<const unsigned int*>(a) : 0u;
  const unsigned int y = b ? *static_cast<const unsigned int*>(b) : 0u;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const would otherwise be private to this source.
const cvt_e_DisasterType_ s_cvt_e_DisasterType_;

}  // namespace Tarnwick
