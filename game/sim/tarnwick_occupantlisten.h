// How a grid layer follows the "Surface" manager's insertions and removals:
// one pair of listeners, moved when the manager changes, dropped at the end.
#pragma once

#include "game/occupant/tarnwick_gooccupantmanager.h"

namespace Tarnwick {

// Listens to mgr's geInserted and geRemoved with the layer's handlers, unless
// `listening` already is mgr (a former manager's listeners are dropped).
template <auto Inserted, auto Removed, class Layer>
void FollowOccupants(Layer* layer, goOccupantManager* mgr, goOccupantManager*& listening) {
  if (listening == mgr) return;
  if (listening) listening->removeListeners(layer);
  mgr->addListener<Inserted>(layer);
  mgr->addListener<Removed>(layer);
  listening = mgr;
}

// Drops the layer's listeners from the manager it follows.
inline void StopFollowing(Object* layer, goOccupantManager*& listening) {
  if (listening) listening->removeListeners(layer);
  listening = nullptr;
}

}  // namespace Tarnwick
