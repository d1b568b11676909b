// What the building catalogue reads of a building set, kept apart from the
// interface headers: loading and releasing a set and the plain facts of its
// nodes.
#pragma once

#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/file/File.h"

class Class;
class objNode;

namespace Tarnwick {

class BuildingSet;

// The plain facts of one building node whose occupant data is loaded.
struct BuildingNodeFacts {
  const Class* occupantClass = nullptr;
  const goOccupant::Data* occupantData = nullptr;  // owned by the set
  HX_FILE_REF occupantFile = -1;
  HX_FILE_REF preview = -1;
  HX_FILE_REF effect = -1;
  const char16_t* name = nullptr;  // the data's "Name" (owned by the data)
};

namespace BuildingSetReader {
// A loaded set with its nodes' occupant data, or null when the file does not
// hold a building set.
BuildingSet* load(HX_FILE_REF file);
void destroy(BuildingSet* set);
// The first node of the set, the node after `node`; null at the end.
const objNode* firstNode(const BuildingSet* set);
const objNode* nextNode(const objNode* node);
// False when the node is no building node or its occupant data is not loaded.
bool facts(const objNode* node, BuildingNodeFacts& out);
}  // namespace BuildingSetReader

}  // namespace Tarnwick
