// Building families: registration and the checks a loaded family passes
// before a rule builds its pick tables from it.
#include "game/zone/tarnwick_buildingfamily.h"

#include "platform/log/logServer.h"

namespace Tarnwick {

// name            member           default
HX_CLASS_IMPL_IN(BuildingFamily, &Tarnwick::s_typeInfo, OccupantSet) {
  REG_CUSTOM("BuildingClass", mBuildingClass, cvt_Class, nullptr);
  // A family takes its own weighted nodes as children in place of the plain nodes of the base set.
  REG_CHILD_FILTER("Tarnwick::OccupantSet::Node", CHILD_FILTER_DENY);
  REG_CHILD_FILTER("Tarnwick::BuildingFamily::Node", CHILD_FILTER_ALLOW);
}

// name     member    default
HX_CLASS_IMPL_EX(BuildingFamily::Node, "Node", &BuildingFamily::s_typeInfo, &OccupantSet::Node::s_typeInfo, HX_ALLOC,
                 0) {
  REG_VALUE("Weight", mWeight, 1u);
}

const goZoneBuilding::Data* BuildingFamily::Node::GetZoneData() const {
  const goOccupant::Data* d = getData();
  return hxIsA<goZoneBuilding::Data>(d) ? static_cast<const goZoneBuilding::Data*>(d) : nullptr;
}

// An empty family passes, and so does a node of weight 0; only weights that are too large are
// refused.
bool BuildingFamily::Validate(const char* fileName) const {
  uint64_t total = 0;
  for (Node* n = findChild<Node>(); n; n = findChild<Node>(n)) {
    if (n->mWeight > kMaxWeight) {
      TW_LOG_ERROR("^R'%s': a node's Weight %u is above %u; the family is not used.^^\f",
                            fileName, n->mWeight, kMaxWeight);
      return false;
    }
    // The sum is kept in 64 bits so that passing the 32-bit limit shows up instead of wrapping to
    // a small total. As each weight is at most 1000, that takes more than four million nodes.
    total += n->mWeight;
    if (total > UINT32_MAX) {
      TW_LOG_ERROR("^R'%s': the weights add up beyond 32 bits; the family is not used.^^\f",
                            fileName);
      return false;
    }
  }
  return true;
}

}  // namespace Tarnwick
