// Loading building sets and reading their nodes for the catalogue.
#include "game/window/tarnwick_buildingsetreader.h"

#include "game/occupant/tarnwick_occupantset.h"

namespace Tarnwick {
namespace BuildingSetReader {

// Loads and destroys building sets and walks their children, passing over those that are not
// building nodes and copying out the facts of nodes whose occupant data is present, as pointers
// the set still owns.
BuildingSet* load(HX_FILE_REF file) {
  BuildingSet* set = static_cast<BuildingSet*>(objSerial::_load(file, &BuildingSet::s_typeInfo));
  if (set) set->load();
  return set;
}

void destroy(BuildingSet* set) {
  if (set) set->destroy();
}

namespace {
// Tests n itself first, so a caller moving on must pass the following sibling or it would get the
// same node back.
const objNode* buildingNodeFrom(const objNode* n) {
  while (n && !hxNodeIsA(n, &BuildingSet::Node::s_typeInfo)) n = n->getNext();
  return n;
}
}  // namespace

const objNode* firstNode(const BuildingSet* set) { return set ? buildingNodeFrom(set->getChildren()) : nullptr; }

const objNode* nextNode(const objNode* node) { return node ? buildingNodeFrom(node->getNext()) : nullptr; }

bool facts(const objNode* n, BuildingNodeFacts& out) {
  if (!hxNodeIsA(n, &BuildingSet::Node::s_typeInfo)) return false;
  const BuildingSet::Node* node = static_cast<const BuildingSet::Node*>(n);
  const goOccupant::Data* data = node->getData();
  // Checked before out is written: on false the caller's record keeps its old contents.
  if (!data) return false;
  out.occupantClass = data->getInstanceClass();
  out.occupantData = data;
  out.occupantFile = node->m_file;
  out.preview = node->m_preview;
  out.effect = node->m_effect;
  out.name = data->m_name;
  return true;
}

}  // namespace BuildingSetReader
}  // namespace Tarnwick
