// The about and legal screen: its texts come from the layout; the window
// carries the player's choice whether usage data may be shared and offers
// the opposite of the current choice.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

namespace Tarnwick {

class AboutLegalWindow : public uiWindow {
  HX_CLASS(AboutLegalWindow)
public:
  e_evResult Init(const StateEvent* ev);
  e_evResult InitConfirm(const StateEvent* ev);
  e_evResult InitUsage(const StateEvent* ev);
  e_evResult ToggleEnableUsage(const StateEvent* ev);

  bool isUsageSharing() const { return m_usageSharing; }

private:
  bool m_usageSharing = true;
};

}  // namespace Tarnwick
