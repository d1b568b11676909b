// The query window: what the query tool picked, shown as the occupant's
// picture, its name, one row per fact it reports and a green icon for clean
// power and recycling. The picked occupant and its sprite are held weakly:
// once either is gone (or the occupant has left the city) the window has
// nothing to show.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/object/ClassRef.h"
#include "platform/state/State.h"

namespace Tarnwick {

class goOccupant;
class OccupantSprite;

class QueryWindow : public uiWindow {
  HX_CLASS(QueryWindow)
public:
  QueryWindow() {}

  // The occupant to show and its sprite in the city view; written by the
  // query tool, read by SetupData. Each reads null once its object is gone.
  static ClassPtr<goOccupant> Target;
  static ClassPtr<OccupantSprite> TargetSprite;

  // Fills the window for the target: 0 without a live target and sprite (the
  // window is left as it was); 1 otherwise, also when an element is missing.
  e_evResult SetupData(const StateEvent* ev);
  // Destroys the fact rows below "...Occ_Info".
  void CloseWindow();

  // The occupant SetupData would show: the target while it and its sprite
  // live and the occupant stands in the city; null otherwise.
  static goOccupant* liveTarget();
};

}  // namespace Tarnwick
