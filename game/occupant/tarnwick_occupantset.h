// Occupant sets: data-file trees listing occupant data files, one per node,
// that share the files' occupant data on request; building sets add a preview
// and an effect per entry and a display scale.
#pragma once

#include "common/LinkedList.h"
#include "game/core/Tarnwick.h"
#include "game/occupant/ObjectFilter.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/asset/Asset.h"
#include "platform/object/objNamedNode.h"

namespace Tarnwick {

class OccupantSet : public objNamedTree {
  HX_CLASS(OccupantSet)
public:
  class Node;

  OccupantSet() {}

  // Loads every node's data, in child order; failing nodes are ignored.
  void load();
  // Appends, in child order, the loaded data of every node the filter accepts.
  void getOccupants(LinkedList<const goOccupant::Data*, 0>& out, ObjectFilter<goOccupant::Data>* filter) const;
  // Releases every node's data reference, then destroys the tree.
  void destroy() override;
};

// One entry: an occupant data file and, once loaded, a shared reference to its data.
class OccupantSet::Node : public objNamedNode {
  HX_CLASS(Node)
public:
  Node() {}
  ~Node() override { m_data.release(); }

  // Shares the data of "File"; true when it did or when "File" is empty.
  bool load();
  void release() { m_data.release(); }
  // The loaded data, or null.
  const goOccupant::Data* getData() const;

  HX_FILE_REF m_file = -1;  // "File"

private:
  AssetRef m_data;
};

class BuildingSet : public OccupantSet {
  HX_CLASS(BuildingSet)
public:
  class Node;

  BuildingSet() {}

  float m_buildingSelectScale = 1.0f;  // "BuildingSelectScale"
};

class BuildingSet::Node : public OccupantSet::Node {
  HX_CLASS(Node)
public:
  Node() {}

  HX_FILE_REF m_preview = -1;  // "Preview"
  HX_FILE_REF m_effect = -1;   // "Effect"
};

}  // namespace Tarnwick
