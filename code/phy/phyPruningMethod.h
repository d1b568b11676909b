// Broad-phase structures of a scene: a list, a quadtree (split in x and z),
// an octree and a k-d tree (one axis per level), all one region tree bounded
// by the scene bounds, "MaxSubDepth" levels deep and with child regions
// loosened by "BoundsScale". Each finds every overlapping pair once and
// refuses actors that do not lie inside the bounds.
#pragma once

#include "phy/phyContact.h"
#include "phy/phyMath.h"
#include "platform/memory/MemoryManager.h"

namespace phy {

class Actor;
class Scene;

enum e_PruningMethod : int { PM_LIST = 0, PM_QUADTREE = 1, PM_OCTREE = 2, PM_KD_TREE = 3 };

// Appends the pair (a, b) to a pair list; answers false when out of memory.
typedef bool (*PairSink)(void* owner, PruningPairList* list, Actor* a, Actor* b);

class PruningNode {
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  AABBf bounds;  // the node's region
  AABBf reach;   // where actors of its subtree may lie
  AABBf content; // the bounds of its subtree's actors, as of the last search
  PruningNode* children[8] = {};
  Actor* first = nullptr;
  Actor* last = nullptr;
  int depth = 0;
  int subtreeCount = 0;  // actors here and below
  PruningNode* parent = nullptr;
};

class PruningMethod {
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  // bounds must not be inverted, maxDepth within 0..16 and scale above 0
  // (the scene checks them).
  PruningMethod(e_PruningMethod method, const AABBf& bounds, int maxDepth, float scale);
  virtual ~PruningMethod();
  PruningMethod(const PruningMethod&) = delete;
  PruningMethod& operator=(const PruningMethod&) = delete;

  // Pairs between this structure's actors and other's (other null or this:
  // among its own actors), each once, appended through sink.
  virtual bool findPairs(PruningPairList* list, PruningMethod* other, PairSink sink, void* owner);
  // False when the actor's world bounds are not inside the structure's
  // bounds (an actor without bounds is kept at the root and meets nothing).
  virtual bool insert(Actor* actor);
  virtual void remove(Actor* actor);
  // Removes the actor, rebuilds its bounds and inserts it again.
  bool update(Actor* actor);

  e_PruningMethod getMethod() const { return m_method; }
  const PruningNode* getRoot() const { return m_root; }
  int getCount() const { return m_root ? m_root->subtreeCount : 0; }
  bool contains(const Actor* actor) const;

private:
  // The child of node whose region holds the point.
  int _childIndex(const PruningNode* node, const Vec3f& p) const;
  // Region of child i of node.
  AABBf _childBounds(const PruningNode* node, int i) const;
  AABBf _reachOf(const AABBf& bounds) const;
  bool _query(const PruningNode* node, Actor* a, PruningPairList* list, PairSink sink, void* owner) const;
  bool _pairsBelow(const PruningNode* node, Actor* a, PruningPairList* list, PairSink sink, void* owner) const;
  bool _selfPairs(const PruningNode* node, PruningPairList* list, PairSink sink, void* owner) const;
  // Pairs of every actor below node with the actors below otherNode of other.
  bool _crossPairs(const PruningNode* node, const PruningMethod* other, const PruningNode* otherNode,
                   PruningPairList* list, PairSink sink, void* owner) const;
  void _destroy(PruningNode* node);
  // Destroys the empty subtrees below node and recomputes the content bounds.
  void _prepare(PruningNode* node);

  e_PruningMethod m_method;
  int m_maxDepth;
  float m_scale;
  PruningNode* m_root;
};

}  // namespace phy
