// The region tree behind every broad-phase method.
#include "phy/phyPruningMethod.h"

#include "phy/phyActor.h"

namespace phy {

namespace {
// Sorts actors into a tree of axis-aligned regions and reports each overlapping pair once.
// Insertion walks down from the root, making nodes as needed, and hangs the actor on the deepest
// node that takes its box. The list links live in the actor itself, so it can sit in one structure
// at a time. A search first refreshes the content boxes from the leaves up, then skips subtrees
// whose boxes do not meet and hands pairs to the sink; a false answer from the sink ends the whole
// search.
bool inside(const AABBf& box, const AABBf& region) {
  return box.min.x >= region.min.x && box.min.y >= region.min.y && box.min.z >= region.min.z &&
         box.max.x <= region.max.x && box.max.y <= region.max.y && box.max.z <= region.max.z;
}
}  // namespace

// A list is a tree of depth 0: insert never leaves the root, so its actors share one node. The
// root's reach is not loosened, whatever the scale.
PruningMethod::PruningMethod(e_PruningMethod method, const AABBf& bounds, int maxDepth, float scale)
    : m_method(method), m_maxDepth(method == PM_LIST ? 0 : maxDepth), m_scale(scale), m_root(new PruningNode) {
  if (m_root) m_root->bounds = m_root->reach = bounds;
}

PruningMethod::~PruningMethod() {
  // Actors still held forget this structure.
  _destroy(m_root);
  m_root = nullptr;
}

// The actors are not owned here, so their links are cleared before the node goes; insert would
// refuse an actor whose m_pruneNode is still set.
void PruningMethod::_destroy(PruningNode* node) {
  if (!node) return;
  for (Actor* a = node->first; a;) {
    Actor* next = a->m_pruneNext;
    a->m_pruneNode = nullptr;
    a->m_prunePrev = a->m_pruneNext = nullptr;
    a = next;
  }
  for (PruningNode* c : node->children) _destroy(c);
  delete node;
}

// A point on the splitting plane belongs to the upper side. In an octree node centred on the
// origin, (5, -5, 5) gives 1 | 0 | 4 = 5. A k-d node uses children 0 and 1 only; -1 means the
// method does not split.
int PruningMethod::_childIndex(const PruningNode* node, const Vec3f& p) const {
  const Vec3f c = node->bounds.centre();
  switch (m_method) {
    case PM_QUADTREE: return (p.x >= c.x ? 1 : 0) | (p.z >= c.z ? 2 : 0);
    case PM_OCTREE: return (p.x >= c.x ? 1 : 0) | (p.y >= c.y ? 2 : 0) | (p.z >= c.z ? 4 : 0);
    case PM_KD_TREE: return p[node->depth % 3] >= c[node->depth % 3] ? 1 : 0;
    default: return -1;
  }
}

// Must use the same bit order as _childIndex. In a quadtree node with x and z from -1024 to 1024,
// child 3 spans 0 to 1024 on both axes and keeps the full height.
AABBf PruningMethod::_childBounds(const PruningNode* node, int i) const {
  const Vec3f c = node->bounds.centre();
  AABBf b = node->bounds;
  auto split = [&](int axis, bool upper) {
    if (upper) b.min[axis] = c[axis];
    else b.max[axis] = c[axis];
  };
  switch (m_method) {
    case PM_QUADTREE:
      split(0, i & 1);
      split(2, i & 2);
      break;
    case PM_OCTREE:
      split(0, i & 1);
      split(1, i & 2);
      split(2, i & 4);
      break;
    case PM_KD_TREE: split(node->depth % 3, i & 1); break;
    default: break;
  }
  return b;
}

// Scales about the centre: 0 to 1024 at scale 1.5 has centre 512 and half size 768, so it reaches
// from -256 to 1280.
AABBf PruningMethod::_reachOf(const AABBf& bounds) const {
  if (m_scale == 1.0f) return bounds;
  const Vec3f c = bounds.centre();
  const Vec3f h = bounds.size() * (0.5f * m_scale);
  return AABBf{c - h, c + h};
}

bool PruningMethod::contains(const Actor* actor) const {
  const PruningNode* n = actor ? actor->m_pruneNode : nullptr;
  while (n && n->parent) n = n->parent;
  return n && n == m_root;
}

bool PruningMethod::insert(Actor* actor) {
  if (!actor || !m_root || actor->m_pruneNode) return false;
  const AABBf& box = actor->getWorldBounds();
  PruningNode* node = m_root;
  if (!box.isEmpty()) {
    // The last test that can refuse: past it the actor stays at the root if no child takes it.
    if (!inside(box, m_root->bounds)) return false;
    // Down into the child whose region holds the box's centre while the box
    // fits into that child's (loosened) region.
    const Vec3f centre = box.centre();
    // With a root 2048 wide and a maximum depth of 6, the smallest octree regions are 2048 / 64 =
    // 32 wide.
    while (node->depth < m_maxDepth) {
      const int i = _childIndex(node, centre);
      if (i < 0) break;
      PruningNode* child = node->children[i];
      if (child) {
        if (!inside(box, child->reach)) break;
      } else {
        const AABBf cb = _childBounds(node, i);
        const AABBf reach = _reachOf(cb);
        if (!inside(box, reach)) break;
        child = new PruningNode;
        if (!child) break;  // out of memory: keep the actor here
        child->bounds = cb;
        child->reach = reach;
        child->depth = node->depth + 1;
        child->parent = node;
        node->children[i] = child;
      }
      node = child;
    }
  }
  actor->m_pruneNode = node;
  actor->m_pruneNext = nullptr;
  actor->m_prunePrev = node->last;
  if (node->last) node->last->m_pruneNext = actor;
  else node->first = actor;
  node->last = actor;
  for (PruningNode* n = node; n; n = n->parent) ++n->subtreeCount;
  return true;
}

void PruningMethod::remove(Actor* actor) {
  // Actors held elsewhere are ignored, so the scene can call this on both of its structures.
  if (!contains(actor)) return;
  PruningNode* node = actor->m_pruneNode;
  if (actor->m_prunePrev) actor->m_prunePrev->m_pruneNext = actor->m_pruneNext;
  else node->first = actor->m_pruneNext;
  if (actor->m_pruneNext) actor->m_pruneNext->m_prunePrev = actor->m_prunePrev;
  else node->last = actor->m_prunePrev;
  actor->m_pruneNode = nullptr;
  actor->m_prunePrev = actor->m_pruneNext = nullptr;
  // Empty nodes stay until the next search for pairs drops them, so an actor
  // that moves a little finds its nodes still there.
  for (PruningNode* n = node; n; n = n->parent) --n->subtreeCount;
}

// Children are finished before their content is added to the parent's. The slot is taken by
// reference so that it can be nulled once its empty child is destroyed.
void PruningMethod::_prepare(PruningNode* node) {
  node->content = AABBf::empty();
  for (Actor* a = node->first; a; a = a->m_pruneNext) node->content.extend(a->getWorldBounds());
  for (PruningNode*& c : node->children) {
    if (!c) continue;
    if (c->subtreeCount == 0) {
      _destroy(c);
      c = nullptr;
      continue;
    }
    _prepare(c);
    node->content.extend(c->content);
  }
}

// If the rebuilt bounds are refused, the actor ends up in no structure and finds no pairs until a
// later insert succeeds.
bool PruningMethod::update(Actor* actor) {
  remove(actor);
  actor->_buildAABB();
  return insert(actor);
}

bool PruningMethod::_query(const PruningNode* node, Actor* a, PruningPairList* list, PairSink sink,
                           void* owner) const {
  if (!node || node->subtreeCount == 0 || !node->content.intersects(a->getWorldBounds())) return true;
  for (Actor* b = node->first; b; b = b->m_pruneNext)
    if (b != a && a->getWorldBounds().intersects(b->getWorldBounds()) && !sink(owner, list, a, b)) return false;
  for (const PruningNode* c : node->children)
    if (c && !_query(c, a, list, sink, owner)) return false;
  return true;
}

bool PruningMethod::_selfPairs(const PruningNode* node, PruningPairList* list, PairSink sink, void* owner) const {
  if (!node || node->subtreeCount == 0) return true;
  // Starting b after a keeps a pair in the same node from being reported twice. Actors further
  // down are met through _query, from the upper actor's side only.
  for (Actor* a = node->first; a; a = a->m_pruneNext) {
    const AABBf& box = a->getWorldBounds();
    for (Actor* b = a->m_pruneNext; b; b = b->m_pruneNext)
      if (box.intersects(b->getWorldBounds()) && !sink(owner, list, a, b)) return false;
    for (const PruningNode* c : node->children)
      if (c && !_query(c, a, list, sink, owner)) return false;
  }
  // Actors in two different children meet here, at their lowest common
  // node: child regions touch, and loosened ones overlap.
  for (int i = 0; i < 8; ++i) {
    const PruningNode* ci = node->children[i];
    if (!ci || ci->subtreeCount == 0) continue;
    // Starting at i + 1 visits each pair of children once.
    for (int j = i + 1; j < 8; ++j) {
      const PruningNode* cj = node->children[j];
      if (cj && cj->subtreeCount > 0 && ci->content.intersects(cj->content) &&
          !_crossPairs(ci, this, cj, list, sink, owner))
        return false;
    }
  }
  for (const PruningNode* c : node->children)
    if (c && !_selfPairs(c, list, sink, owner)) return false;
  return true;
}

bool PruningMethod::_crossPairs(const PruningNode* node, const PruningMethod* other, const PruningNode* otherNode,
                                PruningPairList* list, PairSink sink, void* owner) const {
  if (!node || node->subtreeCount == 0 || !node->content.intersects(otherNode->content)) return true;
  for (Actor* a = node->first; a; a = a->m_pruneNext)
    if (!other->_query(otherNode, a, list, sink, owner)) return false;
  for (const PruningNode* c : node->children)
    if (c && !_crossPairs(c, other, otherNode, list, sink, owner)) return false;
  return true;
}

bool PruningMethod::findPairs(PruningPairList* list, PruningMethod* other, PairSink sink, void* owner) {
  if (!m_root) return true;
  // Content boxes go stale when actors move, so both trees are refreshed before the descent relies
  // on them.
  _prepare(m_root);
  if (!other || other == this) return _selfPairs(m_root, list, sink, owner);
  if (!other->m_root) return true;
  other->_prepare(other->m_root);
  return _crossPairs(m_root, other, other->m_root, list, sink, owner);
}

}  // namespace phy
