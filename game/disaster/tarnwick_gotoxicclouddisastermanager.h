// The toxic cloud's manager: it answers its id and refuses every start.
#pragma once

#include "game/disaster/tarnwick_godisastermanager.h"

namespace Tarnwick {

class goToxicCloudDisasterManager : public goIdleDisasterManager {
  HX_CLASS(goToxicCloudDisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_ToxicCloud; }
};

}  // namespace Tarnwick
