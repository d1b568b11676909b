// The physics module's debug drawing: per scene, coloured line segments (and
// points) showing actor bounds, shapes, axes, contact points and the pruning
// trees, as the scene and actor visualisation flags ask, rebuilt after each
// step and joined into one point list and one line list that a visualiser
// node copies into its drawables.
#pragma once

#include "math/RGBAf.h"
#include "phy/phyMath.h"
#include "phy/phyPool.h"
#include "platform/object/objNode.h"

namespace phy {

class Scene;
class ShapeSphere;
class PruningNode;

struct VisPoint {
  Vec3f position;
  RGBAf colour;
  VisPoint* next;
};

struct VisLine {
  Vec3f start;
  Vec3f end;
  RGBAf colour;
  VisLine* next;
};

class VisualizationData : public objNode {
  HX_CLASS(VisualizationData)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  // One per scene, with its own lists and record pools.
  struct SceneNode {
    HX_MEMORY_CATEGORY(MEM_PHY_SYS)
  public:
    Scene* scene = nullptr;
    SceneNode* next = nullptr;
    VisPoint* pointHead = nullptr;
    VisPoint* pointTail = nullptr;
    int pointCount = 0;
    VisLine* lineHead = nullptr;
    VisLine* lineTail = nullptr;
    int lineCount = 0;
    BlockPool<VisPoint, 512> points;
    BlockPool<VisLine, 1024> lines;
  };

  VisualizationData();
  ~VisualizationData() override;

  // Appends a node for the scene (once); false for null or out of memory.
  bool addScene(Scene* scene);
  // Drops the scene's node and its records; the joined lists are joined again.
  void removeScene(Scene* scene);
  SceneNode* findNode(const Scene* scene) const;

  // Rebuilds one scene's lists from its flags, actors and contacts; a scene
  // without a node is skipped.
  void _updateScene(Scene* scene);
  // Joins the lists of all scene nodes, in node order.
  void _finalize();

  // The joined lists: each scene's records in its own order, scenes in order.
  const VisPoint* getFirstPoint() const { return m_firstPoint; }
  int getPointCount() const { return m_pointCount; }
  const VisLine* getFirstLine() const { return m_firstLine; }
  int getLineCount() const { return m_lineCount; }

  // Drawing operations; each adds line records at the head of node's list.
  void _addLine(SceneNode* node, const Vec3f& start, const Vec3f& end, const RGBAf& colour);
  // The 12 edges of an axis-aligned box (nothing for an empty one).
  void _addAABB(SceneNode* node, const AABBf& bounds, const RGBAf& colour);
  // The 12 edges of the unit cube scaled by dimensions and carried through m.
  void _addBox(SceneNode* node, const Mat4x4f& m, const Vec3f& dimensions, const RGBAf& colour);
  // From m's origin to m's transform of 10 × vector.
  void _addVector(SceneNode* node, const Mat4x4f& m, const Vec3f& vector, const RGBAf& colour);
  // 32 lines: a circle turned a quarter turn about axis (unit), scaled by
  // radius and carried through m.
  void _addCircle(SceneNode* node, const Mat4x4f& m, const Vec3f& axis, float radius, const RGBAf& colour);
  // Three circles of the sphere's radius through the sphere's own matrix times m.
  void _addShapeSphere(SceneNode* node, const Mat4x4f& m, const ShapeSphere* sphere);
  void _addPruningOctree_r(SceneNode* node, const PruningNode* tree, const RGBAf& colour);
  void _addPruningQuadTree_r(SceneNode* node, const PruningNode* tree, const RGBAf& colour);
  void _updateContactPoints(SceneNode* node);
  void _updateSceneNode(SceneNode* node);

private:
  void _clear(SceneNode* node);
  void _addPruningTree_r(SceneNode* node, const PruningNode* tree, int children, const RGBAf& colour);
  void _addAxes(SceneNode* node, const Mat4x4f& m);

  SceneNode* m_scenes;
  VisPoint* m_firstPoint;
  int m_pointCount;
  VisLine* m_firstLine;
  int m_lineCount;
  bool m_outOfMemory;
};

}  // namespace phy
