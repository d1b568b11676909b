// Scene time, work items, broad and narrow phase, collision set and events.
#include "phy/phyScene.h"

#include <cmath>
#include <cstring>

#include "phy/phyActor.h"
#include "phy/phyError.h"
#include "phy/phyEvent.h"
#include "phy/phyModule.h"
#include "phy/phyShape.h"
#include "platform/log/logServer.h"

namespace {
// Runs one scene's simulation: it turns frame time into fixed steps, carries out the work items
// the module hands it, and reports what touched. Linking an actor gives it an id, a place in the
// actor list and a node in the static or dynamic structure. The broad phase fills pair lists from
// those structures, the narrow phase turns them into contacts, and the gather item chains the
// contacts for the scene. From that chain the collision set learns who touches whom, and fetching
// the results sends the events. The set must be reset before the contacts of a step are gathered,
// as the reset empties the chain.
const float kGravity[3] = {0.0f, -9.8f, 0.0f};
// Also the fallback when the scene's own bounds are unusable.
const float kBoundsMin[3] = {-1024.0f, -1024.0f, -1024.0f};
const float kBoundsMax[3] = {1024.0f, 1024.0f, 1024.0f};
}  // namespace

const cvtFlags phy::Scene::cvt_e_SceneFlags({{"SF_VARIABLE_TIMESTEP", phy::Scene::SF_VARIABLE_TIMESTEP},
                                             {"SF_USER_DELTA", phy::Scene::SF_USER_DELTA},
                                             {"SF_RK_INTEGRATION", phy::Scene::SF_RK_INTEGRATION},
                                             {"VF_SCENE_PRUNING", phy::Scene::VF_SCENE_PRUNING},
                                             {"VF_SCENE_CONTACTS", phy::Scene::VF_SCENE_CONTACTS}});
const cvtEnum<phy::e_PruningMethod> phy::Scene::cvt_e_PruningMethod(
    "e_PruningMethod", phy::PM_LIST,
    {{"PM_LIST", phy::PM_LIST}, {"PM_QUADTREE", phy::PM_QUADTREE}, {"PM_OCTREE", phy::PM_OCTREE},
     {"PM_KD_TREE", phy::PM_KD_TREE}});

HX_CLASS_IMPL_EX(phy::Scene, "Scene", &phy::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  // name              member            converter / setter                 default
  REG_CUSTOM    ("Flags",          m_flags,          phy::Scene::cvt_e_SceneFlags, nullptr);
  // Set through the setter so that the derived step times follow the rate.
  REG_VALUE_SET ("MaxFrameRate",   m_maxFrameRate,   &phy::Scene::setMaxFrameRate, 0.0f);
  REG_VALUE     ("SubFrameCount",  m_subFrameCount,  0);
  REG_VALUE     ("ElapsedTime",    m_elapsedTime,    0.0f); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE     ("Gravity",        m_gravity);
  REG_ENUM      ("StaticPruning",  m_staticPruning,  phy::Scene::cvt_e_PruningMethod, phy::PM_LIST);
  REG_ENUM      ("DynamicPruning", m_dynamicPruning, phy::Scene::cvt_e_PruningMethod, phy::PM_OCTREE);
  REG_VALUE     ("SceneBoundsMin", m_boundsMin);
  REG_VALUE     ("SceneBoundsMax", m_boundsMax);
  REG_VALUE     ("MaxSubDepth",    m_maxSubDepth,    0);
  REG_VALUE     ("BoundsScale",    m_boundsScale,    0.0f);
  REG_CHILD_FILTER("phy::Actor", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("phy::ActorDynamic", CHILD_FILTER_ALLOW);
}

namespace phy {

// The derived times match the settings: 60 frames per second with 8 sub-frames give 1/60 s per
// step and 1/480 s per sub-frame. Both structures are left null until _ensureStructures builds
// them from the settings.
Scene::Scene()
    : m_flags(0),
      m_userDelta(0.0f),
      m_userDeltaScale(1.0f),
      m_maxFrameRate(60.0f),
      m_subFrameCount(8),
      m_elapsedTime(0.0f),
      m_stepCount(0),
      m_gravity{kGravity[0], kGravity[1], kGravity[2]},
      m_staticPruning(PM_LIST),
      m_dynamicPruning(PM_OCTREE),
      m_boundsMin{kBoundsMin[0], kBoundsMin[1], kBoundsMin[2]},
      m_boundsMax{kBoundsMax[0], kBoundsMax[1], kBoundsMax[2]},
      m_maxSubDepth(6),
      m_boundsScale(1.0f),
      m_frameTime(1.0f / 60.0f),
      m_subFrameTime(1.0f / 480.0f),
      m_static(nullptr),
      m_dynamic(nullptr),
      m_pairLists(nullptr),
      m_collisionSet(nullptr),
      m_outOfBounds(nullptr),
      m_contactHead(nullptr),
      m_contactTail(nullptr),
      m_resultsFetched(false),
      m_busy(false),
      m_ids{},
      m_firstActor(nullptr),
      m_lastActor(nullptr) {}

Scene::~Scene() {
  // Leave the module first, so that it no longer steps a scene that is being taken apart. The
  // actors are unlinked next, while the structures that hold them still exist.
  if (m_module) m_module->removeScene(this);
  while (m_firstActor) removeActor(m_firstActor);
  // A scene that was not destroyed through destroy() still owns its actors.
  destroyChildren();
  delete m_static;
  delete m_dynamic;
}

void Scene::destroy() {
  if (m_module) m_module->removeScene(this);
  while (m_firstActor) removeActor(m_firstActor);
  delete m_static;
  delete m_dynamic;
  // Nulled so that the destructor does not delete the structures a second time.
  m_static = m_dynamic = nullptr;
  objNamedTree::destroy();
}

// A refused rate is still stored, but the derived times keep their last valid values. The negated
// test also catches NaN. A rate of 50 with 8 sub-frames gives 0.02 s and 0.0025 s.
bool Scene::setMaxFrameRate(float rate) {
  m_maxFrameRate = rate;
  if (!(rate > 0.0f) || !std::isfinite(rate)) return false;
  m_frameTime = 1.0f / rate;
  m_subFrameTime = m_frameTime / static_cast<float>(getQueuedSubFrames());
  return true;
}

// Gives the sub-frame count clamped to 1..kMaxSubFrames, so the division in setMaxFrameRate cannot
// meet a zero.
int Scene::getQueuedSubFrames() const {
  if (m_subFrameCount < 1) return 1;
  if (m_subFrameCount > kMaxSubFrames) return kMaxSubFrames;
  return m_subFrameCount;
}

Actor* Scene::getNextActor(const Actor* actor) const { return actor ? actor->m_nextActor : nullptr; }

// Counts linked actors only; children kept unsimulated in a full scene are left out.
int Scene::getActorCount() const {
  int n = 0;
  for (Actor* a = m_firstActor; a; a = a->m_nextActor) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// Actors

bool Scene::_validParameters(AABBf& bounds, int& depth, float& scale) const {
  // Bad settings are replaced in the output values only; the members keep what was set. A depth of
  // 20, for example, comes out as 16.
  bounds = AABBf{toVec(m_boundsMin), toVec(m_boundsMax)};
  if (!isFinite(bounds.min) || !isFinite(bounds.max) || bounds.isEmpty()) {
    TW_LOG_ERROR("^Y%s^^: inverted or non-finite scene bounds refused; using +-1024\f",
                          getName());
    bounds = AABBf{toVec(kBoundsMin), toVec(kBoundsMax)};
  }
  depth = m_maxSubDepth;
  if (depth < 0 || depth > 16) {
    depth = depth < 0 ? 0 : 16;
    TW_LOG_WARNING("^Y%s^^: \"MaxSubDepth\" %d clamped to %d\f", getName(), m_maxSubDepth,
                            depth);
  }
  scale = m_boundsScale;
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    TW_LOG_WARNING("^Y%s^^: \"BoundsScale\" must be above 0; using 1\f", getName());
    scale = 1.0f;
  }
  return true;
}

// The settings are read only while a structure is missing, so changing them later does not affect
// structures that already exist.
bool Scene::_ensureStructures() {
  if (m_static && m_dynamic) return true;
  AABBf bounds;
  int depth;
  float scale;
  _validParameters(bounds, depth, scale);
  // A method number outside the enum falls back to the plain list.
  auto method = [](int m) { return m >= PM_LIST && m <= PM_KD_TREE ? static_cast<e_PruningMethod>(m) : PM_LIST; };
  if (!m_static) m_static = new PruningMethod(method(m_staticPruning), bounds, depth, scale);
  if (!m_dynamic) m_dynamic = new PruningMethod(method(m_dynamicPruning), bounds, depth, scale);
  if (m_static && m_dynamic && m_static->getRoot() && m_dynamic->getRoot()) return true;
  return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "addActor");
}

// Has two passes for an actor that is not yet a child: _addChild puts it in the tree and calls
// back here, where the parent now matches and the linking is done.
bool Scene::addActor(Actor* actor) {
  if (!actor) return false;
  if (actor->getParent() != this) {
    // Checked up front because _addChild accepts an actor into a full scene as an unsimulated
    // child, whereas this call has to fail.
    if (!actor->m_scene && _freeId() < 0) return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "addActor");
    return _addChild(actor, nullptr);
  }
  if (actor->m_scene) return actor->m_scene == this;
  // A child that was never linked.
  const int freeId = _freeId();
  if (freeId < 0) return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "addActor");
  if (!_ensureStructures()) return false;
  const bool dynamic = hxIsA<ActorDynamic>(actor);
  actor->_buildAABB();
  // A static actor is inserted before any id or link is set, so a refusal leaves nothing to undo.
  // One with empty bounds skips this test and is inserted further down.
  if (!dynamic && !actor->getWorldBounds().isEmpty() && !m_static->insert(actor)) {
    TW_LOG_ERROR("^Y%s^^: static actor '^Y%s^^' lies outside the scene bounds\f",
                          getName(), actor->getName());
    return false;
  }
  // Here a set bit means the id is in use, the reverse of the pools' bit maps. Id 37 is bit 5 of
  // word 1.
  m_ids[freeId >> 5] |= 1u << (freeId & 31);
  actor->m_id = freeId;
  actor->m_scene = this;
  actor->m_nextActor = nullptr;
  actor->m_prevActor = m_lastActor;
  if (m_lastActor) m_lastActor->m_nextActor = actor;
  else m_firstActor = actor;
  m_lastActor = actor;
  // Makes the next WT_PROPERTIES item compute the actor's properties.
  actor->raiseFlags(Actor::UF_PROPERTIES);
  if (!dynamic) {
    if (!m_static->contains(actor)) m_static->insert(actor);
  } else if (!m_dynamic->update(actor)) {
    // Unlike a static actor, a dynamic one outside the bounds stays linked; it is queued for an
    // out-of-bounds event instead.
    _pushOutOfBounds(actor);
  }
  return true;
}

// Returns the lowest free id, so ids of removed actors are used again; -1 when all kMaxActors are
// taken.
int Scene::_freeId() const {
  for (int i = 0; i < kMaxActors; ++i)
    if (!(m_ids[i >> 5] & (1u << (i & 31)))) return i;
  return -1;
}

bool Scene::_addChild(objNode* child, objNode* after) {
  Actor* actor = hxCast<Actor>(child);
  if (actor && actor->m_scene) {
    TW_LOG_ERROR("^Y%s^^: '^Y%s^^' is already in a scene\f", getName(),
                          actor->getName());
    return false;
  }
  if (actor && _freeId() < 0) {
    // A full scene keeps the actor as a child, unsimulated, so a scene file
    // with too many loads the first ones and loses none; it is linked once
    // an actor leaves.
    TW_LOG_WARNING("^Y%s^^: ^Rmore than %d actors: '^Y%s^^' is not simulated^^\f",
                            getName(), kMaxActors, actor->getName());
    return objNamedTree::_addChild(child, after);
  }
  if (!objNamedTree::_addChild(child, after)) return false;
  if (actor && !addActor(actor)) {
    // addActor fails only before it sets any link, so undoing the tree change is enough.
    objNamedTree::_removeChild(actor);
    return false;
  }
  return true;
}

void Scene::_removeChild(objNode* child) {
  if (Actor* actor = hxCast<Actor>(child)) {
    // An unsimulated child has no scene and needs no unlinking.
    if (actor->m_scene == this) removeActor(actor);
  }
  objNamedTree::_removeChild(child);
}

// Links children that were kept while the scene was full, and stops as soon as no id is left. It
// runs at each time update; a child that addActor refuses stays a child and is tried again then.
void Scene::_linkChildren() {
  for (Actor* a = findChild<Actor>(); a; a = findChild<Actor>(a))
    if (!a->m_scene) {
      if (_freeId() < 0) return;
      addActor(a);
    }
}

// Both walks hold the address of the link that leads to the current record, so the first record
// needs no special case. Entries are dropped on either side of a pair, and a node goes once it has
// none left. No leave event follows for the dropped pairs.
void Scene::_forgetActor(Actor* actor) {
  // Collision entries and out-of-bounds entries must not outlive the actor.
  for (CollisionNode** n = &m_collisionSet; *n;) {
    CollisionNode* node = *n;
    for (CollisionEntry** e = &node->first; *e;) {
      if ((*e)->other == actor || node->actor == actor) {
        CollisionEntry* dead = *e;
        *e = dead->next;
        m_entryPool.free(dead);
      } else {
        e = &(*e)->next;
      }
    }
    if (!node->first) {
      *n = node->next;
      m_nodePool.free(node);
    } else {
      n = &node->next;
    }
  }
  for (CollisionNode** n = &m_outOfBounds; *n;) {
    if ((*n)->actor == actor) {
      CollisionNode* dead = *n;
      *n = dead->next;
      m_nodePool.free(dead);
    } else {
      n = &(*n)->next;
    }
  }
}

// Unlinks the actor but leaves it a child of the scene, so _linkChildren will link it again unless
// the caller also takes it out of the tree.
void Scene::removeActor(Actor* actor) {
  if (!actor || actor->m_scene != this) return;
  // The old value is put back at the end, so a removal made while the scene is already busy does
  // not clear the flag.
  const bool wasBusy = m_busy;
  m_busy = true;
  if (actor->m_prevActor) actor->m_prevActor->m_nextActor = actor->m_nextActor;
  else m_firstActor = actor->m_nextActor;
  if (actor->m_nextActor) actor->m_nextActor->m_prevActor = actor->m_prevActor;
  else m_lastActor = actor->m_prevActor;
  actor->m_prevActor = actor->m_nextActor = nullptr;
  actor->m_scene = nullptr;
  // Only one of the two holds the actor at most; the other ignores the call.
  if (m_static) m_static->remove(actor);
  if (m_dynamic) m_dynamic->remove(actor);
  if (actor->m_id >= 0 && actor->m_id < kMaxActors) m_ids[actor->m_id >> 5] &= ~(1u << (actor->m_id & 31));
  actor->m_id = -1;
  _forgetActor(actor);
  m_busy = wasBusy;
}

void Scene::_pushOutOfBounds(Actor* actor) {
  // An actor is queued once, so it causes one event per fetch however many sub-frames it spends
  // outside.
  for (CollisionNode* n = m_outOfBounds; n; n = n->next)
    if (n->actor == actor) return;
  CollisionNode* n = m_nodePool.alloc();
  if (!n) {
    ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "updatePruningNode");
    return;
  }
  n->actor = actor;
  n->next = m_outOfBounds;
  m_outOfBounds = n;
}

// For dynamic actors of this scene only; others are ignored. When the update fails, the actor is
// in no structure, so the broad phase does not see it until a later update succeeds.
void Scene::updatePruningNode(Actor* actor) {
  if (!actor || actor->m_scene != this || !hxIsA<ActorDynamic>(actor) || !m_dynamic) return;
  if (!m_dynamic->update(actor)) _pushOutOfBounds(actor);
}

// ---------------------------------------------------------------------------
// Time and work

bool Scene::_accumElapsedTime(float dt) {
  _linkChildren();
  if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
  float scale = 1.0f;
  // The user's delta replaces the frame's and is used up here: without a new one, the next call
  // adds no time.
  if (testFlags(SF_USER_DELTA)) {
    dt = m_userDelta;
    m_userDelta = 0.0f;
    scale = m_userDeltaScale;
  }
  if (m_subFrameCount < 1 || m_subFrameCount > kMaxSubFrames) {
    TW_LOG_WARNING("^Y%s^^: \"SubFrameCount\" %d clamped to %d\f", getName(),
                            m_subFrameCount, getQueuedSubFrames());
    m_subFrameCount = getQueuedSubFrames();
  }
  m_stepCount = 0;
  // One step takes whatever time has passed, and nothing is carried over.
  if (testFlags(SF_VARIABLE_TIMESTEP)) {
    m_elapsedTime = dt;
    m_stepCount = 1;
    return true;
  }
  m_elapsedTime += dt;
  // Whole steps are taken off and the remainder is kept for the next frame. At 60 frames per
  // second and scale 1, 0.04 s gives two steps and leaves about 0.0067 s. The scale moves only the
  // threshold; a step still costs a full m_frameTime.
  while (m_elapsedTime >= scale * m_frameTime) {
    if (m_stepCount == kMaxStepsPerFrame) {
      const float rest = m_elapsedTime;
      // Drops the whole steps beyond the limit but keeps the fraction, so a long stall is not
      // caught up over the following frames.
      m_elapsedTime = fmodf(m_elapsedTime, m_frameTime);
      TW_LOG_WARNING("^Y%s^^: %d steps this frame; %.3f s of time dropped\f", getName(),
                              kMaxStepsPerFrame, rest - m_elapsedTime);
      break;
    }
    m_elapsedTime -= m_frameTime;
    ++m_stepCount;
  }
  return m_stepCount > 0;
}

// Carries out one work item. The phases depend on each other: the broad phase makes the pair
// lists, narrow-phase items add contacts to them, and gather consumes them. Only the narrow phase
// uses data. False means the item could not be completed.
bool Scene::_doWork(int type, NarrowPhaseData* data) {
  switch (type) {
    case WT_PROPERTIES:
      for (Actor* a = m_firstActor; a; a = a->m_nextActor) {
        if (!a->testFlags(Actor::UF_PROPERTIES)) continue;
        if (!a->_update_PhysicalProperties()) return false;
        // The shapes may have changed: place the actor again.
        if (hxIsA<ActorDynamic>(a)) updatePruningNode(a);
        else if (m_static && !m_static->update(a))
          TW_LOG_ERROR("^Y%s^^: static actor '^Y%s^^' left the scene bounds\f", getName(),
                                a->getName());
      }
      return true;
    case WT_EULER:
    case WT_RUNGE_KUTTA:
      for (Actor* a = m_firstActor; a; a = a->m_nextActor) {
        if (a->testFlags(Actor::UF_SLEEPING)) continue;
        const bool ok = type == WT_EULER ? a->_update_EulerIntegration(m_subFrameTime)
                                         : a->_update_RungeKuttaIntegration(m_subFrameTime);
        if (!ok) return false;
      }
      return true;
    case WT_BROAD_PHASE: return _doBroadPhaseCollision();
    case WT_NARROW_PHASE: return _doNarrowPhaseCollision(data);
    case WT_GATHER:
      // Splices each list's contacts onto the scene's chain without copying. The chain is not
      // cleared here, so contacts of successive sub-frames add up until the results are fetched or
      // the set is reset.
      for (PruningPairList* l = m_pairLists; l; l = l->next) {
        if (!l->firstContact) continue;
        if (m_contactTail) m_contactTail->next = l->firstContact;
        else m_contactHead = l->firstContact;
        m_contactTail = l->lastContact;
      }
      m_pairLists = nullptr;
      return true;
    case WT_RESOLVE:
      for (Actor* a = m_firstActor; a; a = a->m_nextActor)
        if (!a->testFlags(Actor::UF_SLEEPING) && !a->_resolve()) return false;
      return true;
    default: return true;
  }
}

// Lets the pruning code append pairs without knowing the scene, which arrives as owner. A failed
// allocation ends the search.
bool Scene::s_pairSink(void* owner, PruningPairList* list, Actor* a, Actor* b) {
  Scene* scene = static_cast<Scene*>(owner);
  PruningPair* pair = scene->m_pairPool.alloc();
  if (!pair) return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_doBroadPhaseCollision");
  pair->a = a;
  pair->b = b;
  list->addPair(pair);
  return true;
}

bool Scene::_doBroadPhaseCollision() {
  // The reset frees the records of the previous sub-frame, so the old list pointer has to go with
  // them.
  m_pairPool.reset();
  m_pairListPool.reset();
  m_pairLists = nullptr;
  if (!_ensureStructures()) return false;
  PruningPairList* list = m_pairListPool.alloc();
  if (!list) return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_doBroadPhaseCollision");
  m_pairLists = list;
  // Pairs of two static actors are not searched for. In a mixed pair, a is the dynamic actor and b
  // the static one.
  if (!m_dynamic->findPairs(list, m_static, &s_pairSink, this)) return false;
  if (!m_dynamic->findPairs(list, m_dynamic, &s_pairSink, this)) return false;
  // The narrow phase reads the shapes' world data: bring it up to date.
  for (Actor* a = m_firstActor; a; a = a->m_nextActor) a->_transformShapes();
  return true;
}

// Sums over the lists, so the result is the same before and after partitioning.
int Scene::_getPruningPairCount() const {
  int n = 0;
  for (const PruningPairList* l = m_pairLists; l; l = l->next) n += l->count;
  return n;
}

// Splits the single list left by the broad phase into lists of at most max pairs, so that each can
// be a narrow-phase item of its own. Ten pairs with max 4 become lists of 4, 4 and 2. A max below
// 1 leaves the list whole.
void Scene::_partitionPruningPairs(int max) {
  PruningPairList* list = m_pairLists;
  if (!list || max < 1 || list->count <= max) return;
  PruningPairList* tail = list;
  PruningPair* rest = nullptr;
  // Cut after the first max pairs.
  PruningPair* p = list->first;
  for (int i = 1; i < max; ++i) p = p->next;
  rest = p->next;
  p->next = nullptr;
  list->last = p;
  list->count = max;
  while (rest) {
    PruningPairList* next = m_pairListPool.alloc();
    if (!next) {
      // Keep the remaining pairs in the last list rather than lose them.
      ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_partitionPruningPairs");
      for (PruningPair* q = rest; q;) {
        PruningPair* n = q->next;
        tail->addPair(q);
        q = n;
      }
      return;
    }
    tail->next = next;
    tail = next;
    for (int i = 0; i < max && rest; ++i) {
      PruningPair* q = rest;
      // Step on before addPair, because the pair is about to join another list.
      rest = rest->next;
      tail->addPair(q);
    }
  }
}

// Collides the shapes of each pair in data's list. Contact records come from the pool in data, not
// from the scene.
bool Scene::_doNarrowPhaseCollision(NarrowPhaseData* data) {
  PruningPairList* list = data ? data->list : nullptr;
  if (!list) return true;
  for (PruningPair* pair = list->first; pair; pair = pair->next) {
    list->current = pair;
    const AABBf& boundsB = pair->b->getWorldBounds();
    for (Shape* s = pair->a->findChild<Shape>(); s; s = pair->a->findChild<Shape>(s)) {
      // A cheap rejection: a shape of a that misses the whole of actor b cannot touch any of its
      // shapes.
      if (!s->getBounds().intersects(boundsB)) continue;
      // One record collects the contacts of this shape with all shapes of b. If none are found it
      // joins no list and simply waits for the pool's reset.
      ContactPair* contact = data->pairs.alloc();
      if (!contact) return ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_doNarrowPhaseCollision");
      for (Shape* t = pair->b->findChild<Shape>(); t; t = pair->b->findChild<Shape>(t)) {
        if (ShapeSphere* sphere = hxCast<ShapeSphere>(t)) s->collide(data, contact, sphere);
        else if (ShapeBox* box = hxCast<ShapeBox>(t)) s->collide(data, contact, box);
      }
      if (contact->count > 0) list->addContactPair(contact);
    }
  }
  list->current = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Collision set and results

void Scene::_resetCollisionSet() {
  // Ages the set by one pass. Entries marked left are freed, and new ones lose CS_ENTERED. Older
  // touching entries become left provisionally: if contact goes on, _record turns them back to
  // touching, so the mark survives only for pairs that found no contact.
  m_resultsFetched = false;
  for (CollisionNode** n = &m_collisionSet; *n;) {
    CollisionNode* node = *n;
    for (CollisionEntry** e = &node->first; *e;) {
      CollisionEntry* entry = *e;
      if (entry->state & CS_LEFT) {
        *e = entry->next;
        m_entryPool.free(entry);
        continue;
      }
      if (entry->state & CS_ENTERED) entry->state &= ~CS_ENTERED;
      else if (entry->state & CS_TOUCHING) entry->state = (entry->state & ~CS_TOUCHING) | CS_LEFT;
      e = &entry->next;
    }
    if (!node->first) {
      *n = node->next;
      m_nodePool.free(node);
    } else {
      n = &node->next;
    }
  }
  m_contactHead = m_contactTail = nullptr;
}

// Notes that a touches b, in this direction only. A pair may come up several times in one step;
// repeats find the existing entry and leave CS_ENTERED set, so the enter event is not lost.
void Scene::_record(Actor* a, Actor* b) {
  CollisionNode* node = m_collisionSet;
  while (node && node->actor != a) node = node->next;
  if (!node) {
    node = m_nodePool.alloc();
    if (!node) {
      ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_updateCollisionSet");
      return;
    }
    node->actor = a;
    node->next = m_collisionSet;
    m_collisionSet = node;
  }
  for (CollisionEntry* e = node->first; e; e = e->next) {
    if (e->other == b) {
      e->state = (e->state & ~(CS_TOUCHING | CS_LEFT)) | CS_TOUCHING;
      return;
    }
  }
  CollisionEntry* e = m_entryPool.alloc();
  // A node just made for this entry may stay empty here; the next reset drops it.
  if (!e) {
    ReportError(ERR_OUT_OF_MEMORY, "phy::Scene", "_updateCollisionSet");
    return;
  }
  e->other = b;
  e->state = CS_ENTERED | CS_TOUCHING;
  e->next = node->first;
  node->first = e;
}

// Records both directions, so the state can be asked for either way round and each actor gets
// enter and leave events of its own.
void Scene::_updateCollisionSet() {
  for (ContactPair* p = m_contactHead; p; p = p->next) {
    _record(p->a, p->b);
    _record(p->b, p->a);
  }
}

// Returns the CS_ bits of the entry, or 0 when the set has none for this pair.
unsigned Scene::getCollisionState(const Actor* a, const Actor* b) const {
  for (CollisionNode* n = m_collisionSet; n; n = n->next) {
    if (n->actor != a) continue;
    for (CollisionEntry* e = n->first; e; e = e->next)
      if (e->other == b) return e->state;
  }
  return 0;
}

// Sends enter and leave events twice per pair, once from each side, but an intersect event once
// per contact record.
void Scene::_fetchResults() {
  for (CollisionNode* n = m_collisionSet; n; n = n->next) {
    for (CollisionEntry* e = n->first; e; e = e->next) {
      if (e->state & CS_ENTERED) {
        EventCollideEnter ev(n->actor, e->other);
        dispatchEvent(&ev);
      }
      if (e->state & CS_LEFT) {
        EventCollideLeave ev(n->actor, e->other);
        dispatchEvent(&ev);
      }
    }
  }
  for (ContactPair* p = m_contactHead; p; p = p->next) {
    EventCollideIntersect ev(p->a, p->b, p->first);
    dispatchEvent(&ev);
  }
  // Each node is unhooked and freed before its event goes out, after the event has taken the actor
  // from it.
  while (CollisionNode* n = m_outOfBounds) {
    m_outOfBounds = n->next;
    EventOutOfBounds ev(n->actor, nullptr);
    m_nodePool.free(n);
    dispatchEvent(&ev);
  }
  // The module resets the contact pools after fetching, so no pointer into them may remain.
  m_contactHead = m_contactTail = nullptr;
  m_resultsFetched = true;
}

}  // namespace phy
