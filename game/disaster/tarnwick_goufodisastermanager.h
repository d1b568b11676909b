// The UFO disaster's manager: it answers its id and refuses every start.
#pragma once

#include "game/disaster/tarnwick_godisastermanager.h"

namespace Tarnwick {

class goUFODisasterManager : public goIdleDisasterManager {
  HX_CLASS(goUFODisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_UFO; }
};

}  // namespace Tarnwick
