// The advisor base: an agent of the layer simulator that listens for cheat
// codes and may veto offering a building. The generic advisor answers no
// code and vetoes nothing; the advice itself comes with the advisors issue.
#pragma once

#include "game/city/tarnwick_gocitylayer.h"
#include "game/city/tarnwick_icheatcodehandler.h"
#include "game/core/tarnwick_citytypes.h"
#include "platform/file/File.h"

namespace Tarnwick {

extern const cvtEnum<e_AdvisorId> s_cvt_e_AdvisorId_;

class goAdvisor : public cLayerAgent, public ICheatCodeHandler {
  HX_CLASS(goAdvisor)
public:
  goAdvisor() : cLayerAgent(kExecutionInterval_Week) {}

  // Listens for cheat codes on the game's event handler.
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  e_evResult _processCheatCode(const evCheatCode*) override { return EV_RESULT_NONE; }
  // Whether the advisor refuses to offer a building of the class and data file.
  virtual bool PreventBuildingPlacement(const Class* cls, const HX_FILE_REF& file) const {
    (void)cls;
    (void)file;
    return false;
  }

private:
  GameObject* _game() const;
};

}  // namespace Tarnwick
