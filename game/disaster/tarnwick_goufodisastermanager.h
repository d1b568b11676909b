// The UFO disaster: the manager that starts a visit (once in a long while,
// or at once from the menu), the visit itself (warnings, the attack, the
// choice of targets, the vaporised buildings, the end) and the event a
// saucer sends when it has beamed a cell.
#pragma once

#include <cstdint>

#include "game/disaster/tarnwick_godisastermanager.h"
#include "platform/event/Event.h"
#include "platform/file/File.h"

namespace Tarnwick {

// A saucer has finished beaming the cell (x, z).
class evUFOBuildingVaporized : public GlobalEvent {
  HX_CLASS(evUFOBuildingVaporized)
public:
  evUFOBuildingVaporized() : x(0), z(0) {}
  uint8_t x, z;
};

class goUFODisasterManager : public goIdleDisasterManager {
  HX_CLASS(goUFODisasterManager)
public:
  goUFODisasterManager() : mDateOfLastAttack(0), mUFOSprite(-1), mUFOBeamSprite(-1) {}
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_UFO; }
  // Fills in the default sprite files when the values hold none.
  bool _Init(bool) override;

  uint32_t mDateOfLastAttack;
  HX_FILE_REF mUFOSprite;
  HX_FILE_REF mUFOBeamSprite;
};

}  // namespace Tarnwick
