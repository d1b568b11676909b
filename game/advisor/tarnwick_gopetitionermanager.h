// The petitioner manager: petitions shown to the mayor (petitions come with the advisors issue).
#pragma once

#include "game/city/tarnwick_gocitylayer.h"

namespace Tarnwick {

class goPetitionerManager : public cLayerAgent {
  HX_CLASS(goPetitionerManager)
public:
  goPetitionerManager() : cLayerAgent(kExecutionInterval_Day) {}
};

}  // namespace Tarnwick
