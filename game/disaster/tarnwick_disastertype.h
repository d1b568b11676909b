// Disaster ids with their value converter (data names them, the city
// window's disaster buttons carry them), and the two global events of the
// city window's disaster controls.
#pragma once

#include "platform/event/Event.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

enum e_DisasterType : unsigned int {
  kGZDISASTERID_None = 0x00000000u,
  kGZDISASTERID_Fire = 0x621CDA33u,
  kGZDISASTERID_Tornado = 0x02963821u,
  kGZDISASTERID_Earthquake = 0x42963812u,
  kGZDISASTERID_UFO = 0xE2963828u,
  kGZDISASTERID_Riot = 0x4296380Eu,
  kGZDISASTERID_ToxicCloud = 0x22963800u,
  kGZDISASTERID_Whirlpool = 0x13873254u,
  kGZDISASTERID_Locusts = 0x13873255u,
  kGZDISASTERID_SpaceDebris = 0x13873256u,
  kGZDISASTERID_Smite = 0x13873257u,
  kGZDISASTERID_PlaneCrash = 0x42963824u,
  kGZDISASTERID_Parade = 0xC4C90997u,
  kGZDISASTERID_Meteor = 0x22963801u,
  kGZDISASTERID_Blizzard = 0x22963802u,
  kGZDISASTERID_ElectricalStorm = 0x22963803u,
  kGZDISASTERID_HeatWave = 0x22963804u,
  kGZDISASTERID_InsectPlague = 0x22963805u,
};

// "e_DisasterType": the names above; 4-byte values compared unsigned.
class cvt_e_DisasterType_ : public cvtEnumBase {
public:
  cvt_e_DisasterType_();
  int compare(const void* a, const void* b) const override;
};
extern const cvt_e_DisasterType_ s_cvt_e_DisasterType_;

// Asks the public-safety advisor to move the view to the next disaster.
class evGotoNextDisaster : public GlobalEvent {
  HX_CLASS(evGotoNextDisaster)
};
// Asks the disaster layer to begin its emergency mode.
class evEmergencyWarningSystem : public GlobalEvent {
  HX_CLASS(evEmergencyWarningSystem)
};

}  // namespace Tarnwick
