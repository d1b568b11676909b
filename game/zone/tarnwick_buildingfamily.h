// Building families: data files listing the buildings of one zone-building
// class with their weights, from which the developer rules pick what to
// place. A family is an occupant set whose nodes add a "Weight".
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gozonebuilding.h"
#include "game/occupant/tarnwick_occupantset.h"

namespace Tarnwick {

class BuildingFamily : public OccupantSet {
  HX_CLASS(BuildingFamily)
public:
  class Node;

  static constexpr uint32_t kMaxWeight = 1000;

  BuildingFamily() {}

  // Checks the loaded family: a node "Weight" above kMaxWeight, or weights
  // whose total passes 32 bits, reject it (false, logged naming the file).
  bool Validate(const char* fileName) const;

  const Class* mBuildingClass = nullptr;  // "BuildingClass"
};

// One building of a family: its occupant data file ("File") and how often
// a rule picks it among the family's buildings of the same kind.
class BuildingFamily::Node : public OccupantSet::Node {
  HX_CLASS(Node)
public:
  Node() {}

  // The loaded data when it is zone-building data, else null (rules skip it).
  const goZoneBuilding::Data* GetZoneData() const;

  uint32_t mWeight = 1;  // "Weight"
};

// Calls fn(data, weight) for every node of the family (null: none) that
// carries zone-building data.
template <class Fn>
void ForEachZonePiece(const BuildingFamily* family, Fn fn) {
  for (objNode* n = family ? family->getChildren() : nullptr; n; n = n->getNext()) {
    if (!n->getClass()->isA(&BuildingFamily::Node::s_typeInfo)) continue;
    const BuildingFamily::Node* node = static_cast<const BuildingFamily::Node*>(n);
    if (const goZoneBuilding::Data* piece = node->GetZoneData()) fn(piece, node->mWeight);
  }
}

}  // namespace Tarnwick
