// A physics scene: actors stepped in fixed steps split into sub-frames, a
// broad phase through a static and a dynamic pruning structure, the narrow
// phase over candidate pairs, the collision set that tells which pairs began,
// continued or stopped touching, and the events sent when the module fetches
// the results.
#pragma once

#include <cstdint>

#include "phy/phyContact.h"
#include "phy/phyMath.h"
#include "phy/phyPruningMethod.h"
#include "platform/object/objNamedNode.h"

namespace phy {

class Actor;
class Module;

// Work items of a step, run by _doWork.
enum e_WorkTypes : int {
  WT_NONE = 0,
  WT_PROPERTIES = 1,
  WT_EULER = 2,
  WT_RUNGE_KUTTA = 3,
  WT_BROAD_PHASE = 4,
  WT_NARROW_PHASE = 5,
  WT_GATHER = 6,
  WT_RESOLVE = 7,
};

class Scene : public objNamedTree {
  HX_CLASS(Scene)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  enum e_SceneFlags : unsigned {
    SF_VARIABLE_TIMESTEP = 0x1,
    SF_USER_DELTA = 0x2,
    SF_RK_INTEGRATION = 0x4,
    VF_SCENE_PRUNING = 0x100000,
    VF_SCENE_CONTACTS = 0x200000,
  };
  static const cvtFlags cvt_e_SceneFlags;
  static const cvtEnum<e_PruningMethod> cvt_e_PruningMethod;

  static constexpr int kMaxActors = 1024;
  static constexpr int kMaxStepsPerFrame = 8;
  static constexpr int kMaxSubFrames = 64;

  Scene();
  ~Scene() override;

  // A rate of 0 or less (or not finite) answers false and keeps the times;
  // otherwise frame time 1/rate and sub-frame time frame time / "SubFrameCount".
  bool setMaxFrameRate(float rate);
  bool testFlags(unsigned flags) const { return (m_flags & flags) != 0; }
  void raiseFlags(unsigned flags) { m_flags |= flags; }
  void lowerFlags(unsigned flags) { m_flags &= ~flags; }
  void setUserDelta(float delta, float scale = 1.0f) {
    m_userDelta = delta;
    m_userDeltaScale = scale;
  }

  // Links an actor (making it a child when it is not one): a free id, the
  // dynamic structure for dynamic actors, the static one otherwise. Refused
  // (false, logged, nothing changed) for an actor already in a scene, a
  // static actor outside the bounds, or without a free id (ERR_OUT_OF_MEMORY).
  // A dynamic actor outside the bounds stays and raises an out-of-bounds event.
  bool addActor(Actor* actor);
  // Unlinks the actor from the list and both structures and frees its id; the
  // node stays where it is.
  void removeActor(Actor* actor);
  // Re-inserts a dynamic actor after it moved; out of bounds raises one
  // out-of-bounds event per fetch.
  void updatePruningNode(Actor* actor);
  // Removes every actor, drops both structures, destroys the node.
  void destroy() override;

  Actor* getFirstActor() const { return m_firstActor; }
  Actor* getNextActor(const Actor* actor) const;
  int getActorCount() const;

  // For the physics module.
  bool _accumElapsedTime(float dt);
  bool _doWork(int type, NarrowPhaseData* data);
  int _getPruningPairCount() const;
  void _partitionPruningPairs(int max);
  void _resetCollisionSet();
  void _updateCollisionSet();
  void _fetchResults();

  bool _doBroadPhaseCollision();
  bool _doNarrowPhaseCollision(NarrowPhaseData* data);

  // Links actor children that are not linked yet (actors loaded from data,
  // those a full scene kept), in order, while actor ids are free.
  void _linkChildren();
  // The lowest free actor id; -1 when the scene holds kMaxActors.
  int _freeId() const;

  int getStepCount() const { return m_stepCount; }
  int getSubFrameCount() const { return m_subFrameCount; }
  // The number of sub-frames each step queues ("SubFrameCount", clamped to 1..64).
  int getQueuedSubFrames() const;
  float getFrameTime() const { return m_frameTime; }
  float getSubFrameTime() const { return m_subFrameTime; }
  float getElapsedTime() const { return m_elapsedTime; }
  Vec3f getGravity() const { return toVec(m_gravity); }
  void setGravity(const Vec3f& g) { fromVec(m_gravity, g); }
  bool getResultsFetched() const { return m_resultsFetched; }
  bool isBusy() const { return m_busy; }
  void setBusy(bool busy) { m_busy = busy; }
  PruningMethod* getStaticPruning() const { return m_static; }
  PruningMethod* getDynamicPruning() const { return m_dynamic; }
  const PruningPairList* getPairLists() const { return m_pairLists; }
  const ContactPair* getContacts() const { return m_contactHead; }
  // The state bits of the collision entry (a, b); 0 when none.
  unsigned getCollisionState(const Actor* a, const Actor* b) const;

  bool _addChild(objNode* child, objNode* after) override;
  void _removeChild(objNode* child) override;

  // The module that steps the scene (set by Module::addScene).
  Module* m_module = nullptr;

  // Serialised values.
  unsigned m_flags;
  float m_userDelta;
  float m_userDeltaScale;
  float m_maxFrameRate;
  int m_subFrameCount;
  float m_elapsedTime;
  int m_stepCount;
  float m_gravity[3];
  int m_staticPruning;
  int m_dynamicPruning;
  float m_boundsMin[3];
  float m_boundsMax[3];
  int m_maxSubDepth;
  float m_boundsScale;

private:
  struct CollisionEntry {
    Actor* other;
    unsigned state;
    CollisionEntry* next;
  };
  struct CollisionNode {
    Actor* actor;
    CollisionEntry* first;
    CollisionNode* next;
  };
  enum : unsigned { CS_ENTERED = 0x1, CS_TOUCHING = 0x2, CS_LEFT = 0x4 };

  static bool s_pairSink(void* owner, PruningPairList* list, Actor* a, Actor* b);
  bool _ensureStructures();
  bool _validParameters(AABBf& bounds, int& depth, float& scale) const;
  void _record(Actor* a, Actor* b);
  void _pushOutOfBounds(Actor* actor);
  bool _insertActor(Actor* actor);
  void _forgetActor(Actor* actor);

  float m_frameTime;
  float m_subFrameTime;
  PruningMethod* m_static;
  PruningMethod* m_dynamic;
  PruningPairList* m_pairLists;
  CollisionNode* m_collisionSet;
  CollisionNode* m_outOfBounds;
  ContactPair* m_contactHead;
  ContactPair* m_contactTail;
  bool m_resultsFetched;
  bool m_busy;
  BlockPool<PruningPairList, 36> m_pairListPool;
  BlockPool<PruningPair, 5461> m_pairPool;
  BlockPool<CollisionNode, 5461> m_nodePool;
  BlockPool<CollisionEntry, 5461> m_entryPool;
  uint32_t m_ids[kMaxActors / 32];
  Actor* m_firstActor;
  Actor* m_lastActor;
};

}  // namespace phy
