// Occupant sets and building sets: loading and listing the shared data of
// their entries.
#include "game/occupant/tarnwick_occupantset.h"

#include "platform/file/File.h"
#include "platform/serial/IInstanceObject.h"

namespace Tarnwick {

// Registers two kinds of set whose child nodes each name a data file, and turns those files into
// occupant data. Loading a set makes each node create its asset through the instance factory and
// keep a reference; listing then reads those references back through a caller's filter. Nodes not
// yet loaded contribute nothing, so load comes before listing.
HX_CLASS_IMPL_IN(OccupantSet, &Tarnwick::s_typeInfo, objNamedTree) {
  REG_CHILD_FILTER("Tarnwick::OccupantSet::Node", CHILD_FILTER_ALLOW);
}

// name    member   default
HX_CLASS_IMPL_EX(OccupantSet::Node, "Node", &OccupantSet::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

// name                  member                  default
HX_CLASS_IMPL_IN(BuildingSet, &Tarnwick::s_typeInfo, OccupantSet) {
  REG_VALUE("BuildingSelectScale", m_buildingSelectScale, 1.0f);
  REG_CHILD_FILTER("Tarnwick::OccupantSet::Node", CHILD_FILTER_DENY);
  REG_CHILD_FILTER("Tarnwick::BuildingSet::Node", CHILD_FILTER_ALLOW);
}

// name       member      default
HX_CLASS_IMPL_EX(BuildingSet::Node, "Node", &BuildingSet::s_typeInfo, &OccupantSet::Node::s_typeInfo, HX_ALLOC, 0) {
  // OccupantSet::Node::load works from m_file alone and leaves these two references untouched.
  REG_FILE("Preview", m_preview);
  REG_FILE("Effect",  m_effect);
}

bool OccupantSet::Node::load() {
  // A node without a file counts as loaded, and m_data stays as it was.
  if (!File::valid(m_file)) return true;
  AssetFactory* factory = IInstanceObject::GetFactory();
  if (!factory) return false;
  IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
  if (!info) return false;
  info->m_file = m_file;
  info->m_dataClass = &goOccupant::Data::s_typeInfo;
  AssetRef ref;
  if (!factory->create(info, &ref)) return false;
  // The old reference is dropped only once the new asset exists, so a failed create keeps the
  // previous data.
  m_data.release();
  m_data = ref;
  return true;
}

// Null when nothing is loaded, and also when the asset is some other class of instance data.
const goOccupant::Data* OccupantSet::Node::getData() const {
  Asset* a = m_data.getAsset();
  IInstanceObject::Data* d = a ? static_cast<IInstanceObject::Data*>(a) : nullptr;
  return hxIsA<goOccupant::Data>(d) ? static_cast<const goOccupant::Data*>(d) : nullptr;
}

// Results are ignored, so one failing node does not stop those after it.
void OccupantSet::load() {
  for (Node* n = findChild<Node>(); n; n = findChild<Node>(n)) n->load();
}

void OccupantSet::getOccupants(LinkedList<const goOccupant::Data*, 0>& out,
                               ObjectFilter<goOccupant::Data>* filter) const {
  // A null filter lists nothing rather than everything; out is only appended to, so earlier
  // entries stay.
  if (!filter) return;
  for (Node* n = findChild<Node>(); n; n = findChild<Node>(n)) {
    const goOccupant::Data* d = n->getData();
    if (d && filter->Test(d)) out.append(d);
  }
}

void OccupantSet::destroy() {
  for (Node* n = findChild<Node>(); n; n = findChild<Node>(n)) n->release();
  objNamedTree::destroy();
}

}  // namespace Tarnwick
