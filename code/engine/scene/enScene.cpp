// Scene nodes: the render record's life (realize, re-place, forget, destroy
// through the graphics interface), the drawn byte, show and hide with their
// effects, and the update order of a subtree.
#include "engine/scene/enScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/scene/enSceneLayer.h"
#include "gfx/gfxInterface.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/object/ClassRef.h"

// Not saved (2); bit 4 marks the scene classes.
HX_CLASS_IMPL_EX(enScene, "enScene", nullptr, &enObject::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED | 4) {}

namespace {
// The data file the scene nodes of this thread are being loaded from.
thread_local const gvFileIter* t_loading = nullptr;
}  // namespace

// t_loading is saved and put back, so a load nested inside this one, from another file, leaves the
// outer file current again when it returns. _clampLoaded reads it to name the file in its message.
int enScene::_loadObject(gvFileIter* it, bool settings) {
  const gvFileIter* outer = t_loading;
  t_loading = it;
  const int result = enObject::_loadObject(it, settings);
  t_loading = outer;
  return result;
}

// Copies n values from in to out, holding finite ones to +-kMaxLoadedValue. Each value is read
// before its result is written, so in and out may be the same array.
void enScene::_clampLoaded(const char* key, const float* in, float* out, int n) const {
  char values[160] = "";
  bool changed = false;
  for (int i = 0, at = 0; i < n; ++i) {
    const float v = in[i];
    // snprintf returns the length it wanted, not what fitted, so at can pass the end of the
    // buffer. From 155, an 8-character piece sets it to 163 although 4 characters fitted; the test
    // then stops further printing, while the clamping goes on for the remaining values.
    if (at < static_cast<int>(sizeof values) - 1)
      at += std::snprintf(values + at, sizeof values - static_cast<size_t>(at), i ? ", %g" : "%g", (double)v);
    // Non-finite values pass unchanged: the setters refuse them.
    const float c = std::isfinite(v) ? std::clamp(v, -kMaxLoadedValue, kMaxLoadedValue) : v;
    changed = changed || c != v;
    out[i] = c;
  }
  if (!changed) return;
  const HX_FILE_REF file = t_loading ? t_loading->getFilename() : -1;
  const char* name = File::valid(file) ? File::getFilename(file) : nullptr;
  TW_LOG_ERROR("'^Y%s^^': [ ^Y%s:%s^^ ] ^R\"%s\" = [%s] clamped to +-%g^^\f",
                        name ? name : "<no file>", getClass()->getScopedName(), getName(), key, values,
                        (double)kMaxLoadedValue);
}

namespace {
const char* const kScene = "Scene";

// Accepts null, so callers can pass getParent() or a sibling straight in.
bool isScene(const objNode* node) { return node && hxNodeIsA(node, &enScene::s_typeInfo); }
}  // namespace

enScene::enScene()
    : m_sgData(nullptr), m_render(true), m_sceneFlags(SCENE_RENDER_ON | SCENE_VISIBLE) {}

enScene::~enScene() {
  if (m_sgData) _freeSgData();
}

// The update list: the children that may have frame work, in child order
// once sorted; emptied slots (children gone) are null until the next update.
struct enScene::WorkList {
  // A listed child's m_workSlot is its index here, and -1 means unlisted. A departing child's slot
  // is nulled rather than erased, which keeps the other children's indices valid.
  std::vector<enScene*> nodes;
  unsigned lastOrder = 0;   // the child order given to the last child
  unsigned listedMax = 0;   // the highest child order listed so far
  bool unsorted = false;    // a child joined before one already listed
};

void enScene::setUpdateList(bool on) {
  if (on == (m_work != nullptr)) return;
  if (!on) {
    // The slots must go back to -1: _listChild skips a child whose slot is 0 or more, so a stale
    // one would keep it out of a list made later.
    for (enScene* c : m_work->nodes)
      if (c) c->m_workSlot = -1;
    m_work.reset();
    return;
  }
  m_work = std::make_unique<WorkList>();
  // Numbered before listing, because _listChild compares the children's order numbers.
  _numberChildren();
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (isScene(n) && static_cast<enScene*>(n)->_hasFrameWork()) _listChild(static_cast<enScene*>(n));
}

size_t enScene::getUpdateListSize() const {
  if (!m_work) return 0;
  return size_t(std::count_if(m_work->nodes.begin(), m_work->nodes.end(), [](const enScene* c) { return c != nullptr; }));
}

// Lists this node with its parent, the parent with its own parent, and so on up, since a parent
// that keeps a list updates only the children in it. Parents without a list are passed over, and
// the climb ends at the first parent that is not a scene node.
void enScene::_wakeUpdate() {
  enScene* n = this;
  while (enScene* p = n->getParentScene()) {
    if (p->m_work) p->_listChild(n);
    n = p;
  }
}

// Needs m_work. The child goes to the end, and the list is marked for sorting only when that
// breaks child order: after orders 1 and 4, a child with order 2 marks it, while one with order 6
// just raises listedMax.
void enScene::_listChild(enScene* child) {
  if (child->m_workSlot >= 0) return;
  WorkList& w = *m_work;
  if (child->m_workOrder < w.listedMax) w.unsorted = true;
  else w.listedMax = child->m_workOrder;
  child->m_workSlot = int(w.nodes.size());
  w.nodes.push_back(child);
}

// Gives the scene children 1, 2, 3 and so on in tree order; with three of them lastOrder is 3 and
// the next one appended gets 4. Entries already listed may now be out of order, so the list is
// marked and the next update sorts it.
void enScene::_numberChildren() {
  unsigned order = 0;
  for (objNode* n = getChildren(); n; n = n->getNext())
    if (isScene(n)) static_cast<enScene*>(n)->m_workOrder = ++order;
  m_work->lastOrder = order;
  m_work->unsorted = true;
}

void enScene::_sortWork() {
  std::vector<enScene*>& v = m_work->nodes;
  // Null slots go first, because the comparison below dereferences both of its arguments.
  v.erase(std::remove(v.begin(), v.end(), nullptr), v.end());
  std::sort(v.begin(), v.end(), [](const enScene* a, const enScene* b) { return a->m_workOrder < b->m_workOrder; });
  // Sorting moved the entries, so each child's slot is rewritten to its new index; _onLeaveParent
  // relies on it to null the right one.
  for (size_t i = 0; i < v.size(); ++i) v[i]->m_workSlot = int(i);
  m_work->listedMax = v.empty() ? 0 : v.back()->m_workOrder;
  m_work->unsorted = false;
}

bool enScene::_updateListed(const DeltaTime& dt) {
  if (m_work->unsorted) _sortWork();
  // Children that join during the walk are visited in this walk too; ones
  // that leave leave a null slot behind.
  bool ok = true;
  // Walks by index and reads the list anew on each turn: a child's update may append to the
  // vector, which can move its storage, or switch the list off altogether.
  for (size_t i = 0; m_work && i < m_work->nodes.size(); ++i) {
    enScene* c = m_work->nodes[i];
    // A child that fails makes the result false but does not stop the ones after it. Work is
    // tested again here because an earlier child's update may have ended this one's.
    if (c && c->_hasFrameWork() && !c->update(dt)) ok = false;
  }
  if (!m_work) return ok;
  std::vector<enScene*>& v = m_work->nodes;
  // Packs the list in place, keeping its order: from A, null, B without work and C, what stays is
  // A and C, with C's slot going from 3 to 1 and B's set to -1. B comes back through _wakeUpdate
  // when it has work again.
  size_t kept = 0;
  for (enScene* c : v) {
    if (!c) continue;
    if (!c->_hasFrameWork()) {
      c->m_workSlot = -1;
      continue;
    }
    c->m_workSlot = int(kept);
    v[kept++] = c;
  }
  v.resize(kept);
  return ok;
}

enScene* enScene::getParentScene() const {
  objNode* parent = getParent();
  return isScene(parent) ? static_cast<enScene*>(parent) : nullptr;
}

// Unlike getParentScene, which looks at the direct parent alone, this passes over nodes that are
// not scene nodes until it finds one that is.
enScene* enScene::_sceneAncestor() const {
  for (objNode* a = getParent(); a; a = a->getParent())
    if (isScene(a)) return static_cast<enScene*>(a);
  return nullptr;
}

void enScene::_logFailure(const char* function, const char* what) const {
  TW_LOG_ERROR("%s(): ^R%s [ ^Y%s:%s^^ ]^^\f", function, what, getClass()->getScopedName(), getName());
}

// --- Queries passed up the tree. ---

const Rectf* enScene::_getDvClipRect() const {
  const enScene* a = _sceneAncestor();
  return a ? a->_getDvClipRect() : nullptr;
}

const Rectf* enScene::_getWsClipRect() const {
  const enScene* a = _sceneAncestor();
  return a ? a->_getWsClipRect() : nullptr;
}

void enScene::_getClipRects(const Rectf*& ws, const Rectf*& dv) const {
  // Both are cleared first, so a node without a scene ancestor reports no clip rectangles instead
  // of leaving the caller's pointers as they were.
  ws = dv = nullptr;
  if (const enScene* a = _sceneAncestor()) a->_getClipRects(ws, dv);
}

const RGBAf* enScene::_getColor() const {
  const enScene* a = _sceneAncestor();
  return a ? a->_getColor() : nullptr;
}

enScene* enScene::_registerSceneLayer(enSceneLayer* layer) {
  enScene* a = _sceneAncestor();
  return a ? a->_registerSceneLayer(layer) : nullptr;
}

bool enScene::_unregisterSceneLayer(enSceneLayer* layer) {
  enScene* a = _sceneAncestor();
  return a && a->_unregisterSceneLayer(layer);
}

enSceneLayer* enScene::_getSceneLayer(const char* name) {
  enScene* a = _sceneAncestor();
  return a ? a->_getSceneLayer(name) : nullptr;
}

// --- Render record. ---

bool enScene::_createSgData() {
  // The class chooses the record's type through _allocSgData; _mapSgData then connects it to the
  // node's members. Nothing is queued here: a new record reaches the render side through _realize.
  m_sgData = _allocSgData();
  if (!m_sgData) {
    _logFailure("enScene::_createSgData", "Failed to allocate scene data for");
    return false;
  }
  _mapSgData();
  return true;
}

void enScene::_freeSgData() {
  if (!m_sgData) return;
  // Without a graphics module nothing can be queued: the record never reached
  // the render side, so it is deleted here instead of being lost.
  if (!gfxInterface::destroyData(m_sgData)) delete m_sgData;
  // Nulled so that the destructor, which runs after destroy, does not free the record a second
  // time.
  m_sgData = nullptr;
}

void enScene::_mapSgData() {
  // The record holds the address of the drawn byte, so _updateRender just writes m_render and has
  // nothing to queue.
  if (m_sgData) m_sgData->renderSrc = &m_render;
}

// --- Placement. ---

void enScene::_getParentAndAfter(enScene** parent, enScene** after, bool log) {
  // Finds where the record belongs: under the named layer when there is one that can be used, else
  // under the parent scene node behind a sibling. The layer flag is cleared first and set again
  // only for a layer, so it describes the latest placement.
  m_sceneFlags &= (unsigned char)~SCENE_IN_LAYER;
  const char* name = getLayerName();
  if (name && *name) {
    enSceneLayer* layer = _getSceneLayer(name);
    bool own = false;
    // Climbs from the layer to see whether this node is above it. Placing a node under its own
    // descendant would make a loop, so such a layer is passed over and the tree parent is used.
    for (objNode* n = layer; n && !own; n = n->getParent()) own = (n == this);
    if (layer && !own) {
      *parent = layer;
      if (after) *after = nullptr;
      m_sceneFlags |= SCENE_IN_LAYER;
      return;
    }
    if (log && layer)
      TW_LOG_WARNING("The layer ^B%s^^ is located in our own hierarchy ^G%s^^.\f",
                              name, getName());
    else if (log)
      TW_LOG_WARNING("Failed to find layer ^B%s^^ for object ^G%s^^.\f", name,
                              getName());
  }
  if (after) *after = nullptr;
  enScene* p = getParentScene();
  *parent = p;
  // An unrealized parent has no placed record to order against, so the parent is reported with a
  // null after.
  if (!p || !after || !p->isRealized()) return;
  // Looks back for the nearest sibling that is realized and stands in tree order. With A realized,
  // B in a layer and this node third, the answer is A; when no sibling fits, the parent itself is
  // given.
  for (objNode* s = getPrev(); s; s = s->getPrev()) {
    if (!isScene(s)) continue;
    enScene* sibling = static_cast<enScene*>(s);
    if (sibling->isRealized() && !sibling->isInLayer()) {
      *after = sibling;
      return;
    }
  }
  *after = p;
}

bool enScene::_queueRealize(enScene* parent, enScene* after, const char* function) {
  // Placement in a layer is also entered with the layer; _sgForget makes the matching
  // removeLayerChild call.
  if (parent && hxNodeIsA(parent, &enSceneLayer::s_typeInfo)) static_cast<enSceneLayer*>(parent)->addLayerChild(this);
  if (!gfxInterface::realize(m_sgData, parent ? parent->m_sgData : nullptr, after ? after->m_sgData : nullptr)) {
    _logFailure(function, "Failed to realize");
    return false;
  }
  return true;
}

bool enScene::realize() {
  enScene* parent = nullptr;
  enScene* after = nullptr;
  _getParentAndAfter(&parent, &after, false);
  // A missing parent is accepted, for a root, but one that exists has to be realized first.
  if (parent && !parent->isRealized()) {
    _logFailure("enScene::realize", "Parent is not realized for");
    return false;
  }
  if (after && !after->isRealized()) {
    _logFailure("enScene::realize", "After is not realized for");
    return false;
  }
  // A node already realized just has its own record placed again; one that is not brings its whole
  // scene subtree with it.
  return isRealized() ? _realize(parent, after) : _realize_r(parent, after);
}

bool enScene::_realize_r(enScene* parent, enScene* after) {
  if (!_realize(parent, after)) return false;
  enScene* previous = nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!isScene(c)) continue;
    enScene* child = static_cast<enScene*>(c);
    if (!child->_realize_r(this, previous)) return false;
    // The next child is placed behind this one, unless this one went to a layer and so is not part
    // of the order here. For A, B in a layer and C, C is placed behind A. The flag is read after
    // the child's own realize, which may have changed it.
    if (!child->isInLayer()) previous = child;
  }
  return true;
}

bool enScene::_realize(enScene* parent, enScene* after) {
  if (!m_sgData && !_createSgData()) {
    _logFailure("enScene::_realize", "Failed to create scene data");
    return false;
  }
  // Read before queueing, so that the steps for a first realize below go by the state the node
  // came in with.
  const bool wasRealized = m_sgData->realized;
  const char* name = getLayerName();
  if (name && *name) {
    // A layer name overrides the placement the caller passed in. When the layer cannot be used,
    // this falls back to the tree parent, and without one the realize fails.
    _getParentAndAfter(&parent, &after, true);
    if (!parent) {
      TW_LOG_ERROR("Failed to find layer ^B%s^^ for object ^G%s^^.\f", name, getName());
      _logFailure("enScene::_realize", "Failed to realize");
      return false;
    }
  }
  if (!_queueRealize(parent, after, "enScene::_realize")) return false;
  // Placing a realized node again skips this, so its hooks do not run twice. The flag stays set
  // until _runRealizeHooks clears it, and the node is listed with its parents so that the next
  // update reaches it.
  if (!wasRealized) {
    m_sceneFlags |= SCENE_REALIZE_PENDING;
    _onRealizePending();
    _wakeUpdate();
  }
  return true;
}

bool enScene::_reRealize() {
  enScene* parent = nullptr;
  enScene* after = nullptr;
  _getParentAndAfter(&parent, &after, false);
  if (parent && !parent->isRealized()) {
    _logFailure("enScene::_reRealize", "Parent is not realized for");
    return false;
  }
  if (after && !after->isRealized()) {
    _logFailure("enScene::_reRealize", "After is not realized for");
    return false;
  }
  // Queues the existing record at its new place. Children are not touched, and neither the pending
  // flag nor the hooks come into it.
  return _queueRealize(parent, after, "enScene::_reRealize");
}

// Needs a record; _forget_r calls it after testing isRealized. The placement is worked out again
// to find the layer to leave, so the node must still be attached to its ancestors.
void enScene::_sgForget() {
  enScene* parent = nullptr;
  _getParentAndAfter(&parent, nullptr, false);
  if (parent && hxNodeIsA(parent, &enSceneLayer::s_typeInfo))
    static_cast<enSceneLayer*>(parent)->removeLayerChild(this);
  gfxInterface::forget(m_sgData);
  // The mark follows the queue even without a graphics module: the node is
  // off the render side's books either way.
  m_sgData->realized = false;
}

void enScene::_forget_r() {
  // Children go first, and before this node's own test, so a realized child below an unrealized
  // node is forgotten too.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (isScene(c)) static_cast<enScene*>(c)->_forget_r();
  if (!isRealized()) return;
  _sgForget();
  // Both effects are started again by _runRealizeHooks or the show path, so leaving them here
  // would double them after another realize.
  destroyEffect("Idle", kScene);
  destroyEffect("Ambient", kScene);
  _onForget();
}

// --- Tree changes. ---

bool enScene::_onNewParent() {
  if (enScene* p = getParentScene(); p && p->m_work) {
    // Appended children keep the child order; others renumber it.
    if (!getNext()) m_workOrder = ++p->m_work->lastOrder;
    else p->_numberChildren();
  }
  if (isRealized()) {
    // A realized node keeps its record, which is only moved to the new place.
    if (!_reRealize()) return false;
  } else {
    enScene* parent = nullptr;
    enScene* after = nullptr;
    objNode* prev = getPrev();
    while (prev && !isScene(prev)) prev = prev->getPrev();
    enScene* sibling = static_cast<enScene*>(prev);
    const char* name = getLayerName();
    // The nearest earlier scene sibling can serve directly when it stands in tree order and this
    // node names no layer, which saves the search. Otherwise _getParentAndAfter decides.
    if (sibling && sibling->isRealized() && !sibling->isInLayer() && !(name && *name)) {
      _getParentAndAfter(&parent, nullptr, false);
      after = sibling;
    } else {
      _getParentAndAfter(&parent, &after, false);
    }
    // Under an unrealized parent nothing happens yet: the parent's own _realize_r brings this node
    // in later.
    if (parent && parent->isRealized()) _realize_r(parent, after);
  }
  // The drawn byte depends on the parent's, so a new parent means working it out again for this
  // subtree.
  _updateRender();
  if (!enObject::_onNewParent()) return false;
  // Comes after the numbering at the top, since _listChild files the child by its order number.
  if (_hasFrameWork()) _wakeUpdate();
  return true;
}

void enScene::_onLeaveParent() {
  if (m_workSlot >= 0) {
    // The slot is nulled instead of erased because the parent may be walking this list right now,
    // as when a child leaves during its own update.
    if (enScene* p = getParentScene(); p && p->m_work) p->m_work->nodes[size_t(m_workSlot)] = nullptr;
    m_workSlot = -1;
  }
  // Done before the base class handles the departure, while the ancestors through which _sgForget
  // finds the layer can still be reached.
  if (isRealized()) _forget_r();
  enObject::_onLeaveParent();
}

void enScene::_moveChild(objNode* child, objNode* after) {
  enObject::_moveChild(child, after);
  // Moving a child changes the tree order the list follows, so the numbers are given out afresh
  // and the next update sorts.
  if (m_work) _numberChildren();
}

void enScene::destroy() {
  // Forgetting uses the record, so it has to come before the record is freed.
  if (isRealized()) _forget_r();
  _freeSgData();
  enObject::destroy();
}

// --- Drawing, show and hide. ---

void enScene::setVisible(bool visible) {
  // Independent of setRender and without effects: the node is drawn only while both allow it.
  if (visible) m_sceneFlags |= SCENE_VISIBLE;
  else m_sceneFlags &= (unsigned char)~SCENE_VISIBLE;
  _updateRender();
}

void enScene::_updateRender() {
  const bool old = m_render;
  // A node being hidden with an effect has lost SCENE_RENDER_ON but still has SCENE_HIDING, so it
  // stays drawn until _hideFinished clears that flag.
  bool render = (m_sceneFlags & SCENE_VISIBLE) && (m_sceneFlags & (SCENE_RENDER_ON | SCENE_HIDING));
  if (render)
    if (const enScene* parent = getParentScene()) render = parent->m_render;
  m_render = render;
  // The children take nothing but this byte from their parent, so an unchanged value ends the walk
  // here and spares the subtree.
  if (render == old) return;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (isScene(c)) static_cast<enScene*>(c)->_updateRender();
}

void enScene::_onShow() { addEffect("Ambient", kScene); }

void enScene::_onIdle() { addEffect("Idle", kScene); }

void enScene::_onHidden() { destroyEffect("Ambient", kScene); }

e_evResult enScene::_showFinished(const fxFinished*) {
  m_sceneFlags &= (unsigned char)~SCENE_SHOWING;
  _onIdle();
  return EV_RESULT_NONE;
}

e_evResult enScene::_hideFinished(const fxFinished*) {
  // Cleared before _updateRender, which would otherwise still count the node as drawn.
  m_sceneFlags &= (unsigned char)~SCENE_HIDING;
  _updateRender();
  _onHidden();
  return EV_RESULT_NONE;
}

void enScene::setRender(bool show, bool withEffects) {
  const bool on = (m_sceneFlags & SCENE_RENDER_ON) != 0;
  if (show == on) {
    // Asking again for the current state with effects leaves a running show or hide effect to
    // finish by itself.
    if (withEffects) return;
    if (show && (m_sceneFlags & SCENE_SHOWING)) {
      destroyEffect("Show", kScene);
      m_sceneFlags &= (unsigned char)~SCENE_SHOWING;
    } else if (!show && (m_sceneFlags & SCENE_HIDING)) {
      destroyEffect("Hide", kScene);
      m_sceneFlags &= (unsigned char)~SCENE_HIDING;
    }
    return;
  }
  if (show) m_sceneFlags |= SCENE_RENDER_ON;
  else m_sceneFlags &= (unsigned char)~SCENE_RENDER_ON;
  if (show) _onShow();
  else _onHide();

  if (withEffects && show) {
    // Showing again in the middle of a hide ends the hide effect first, so the two do not run
    // against each other.
    if (m_sceneFlags & SCENE_HIDING) {
      destroyEffect("Hide", kScene);
      m_sceneFlags &= (unsigned char)~SCENE_HIDING;
    }
    ClassPtr<Effect::Instance> instance(addEffect("Show", kScene));
    if (instance) {
      // Set before the listener is added and the early finish is tested, because _showFinished
      // clears it; set afterwards, it would stay on for an effect that is already over.
      m_sceneFlags |= SCENE_SHOWING;
      instance->addUniqueListener<&enScene::_showFinished>(this);
      // An effect that ended within its first step has sent its event already.
      if (instance && (instance->m_fxFlags & Effect::Instance::FX_FINISHED_SENT)) _showFinished(nullptr);
    } else {
      _onIdle();
    }
  } else if (withEffects) {
    if (m_sceneFlags & SCENE_SHOWING) {
      destroyEffect("Show", kScene);
      m_sceneFlags &= (unsigned char)~SCENE_SHOWING;
    }
    removeEffect("Idle", kScene);
    ClassPtr<Effect::Instance> instance(addEffect("Hide", kScene));
    if (instance) {
      // Keeps the node drawn while the effect plays, as SCENE_RENDER_ON is already off.
      m_sceneFlags |= SCENE_HIDING;
      instance->addUniqueListener<&enScene::_hideFinished>(this);
      if (instance && (instance->m_fxFlags & Effect::Instance::FX_FINISHED_SENT)) {
        _hideFinished(nullptr);
        return;  // _hideFinished brought the drawn byte up to date
      }
    } else {
      // Without a hide effect there is nothing to wait for: the node counts as hidden at once, and
      // _updateRender at the end takes it off the screen.
      _onHidden();
    }
  } else {
    if (show) _onIdle();
    else _onHidden();
    m_sceneFlags &= (unsigned char)~(SCENE_SHOWING | SCENE_HIDING);
  }
  _updateRender();
}

// --- Update. ---

bool enScene::update(const DeltaTime& dt) {
  // Finished effects are removed before the counts below, so those see what is still running.
  _removeFinishedEffects();
  // A "Hide" or "Show" instance destroyed by someone else never sends its
  // event: the transition ends here instead of hanging on.
  if ((m_sceneFlags & SCENE_SHOWING) && !countEffects("Show", kScene, 0)) _showFinished(nullptr);
  if ((m_sceneFlags & SCENE_HIDING) && !countEffects("Hide", kScene, 0)) _hideFinished(nullptr);
  // When the node's own step fails, neither its children nor its effects are updated in this call.
  if (!_update(dt.step)) return false;
  if (m_work) {
    const bool listed = _updateListed(dt);
    // As in the walk without a list, the node's effects step after its children, even when a child
    // failed.
    _updateEffects(dt);
    return listed;
  }
  // A child's update may destroy or move itself or its next sibling: both are
  // held weakly and the walk goes on from whichever is still a child here.
  // Runs of children without work are passed over without holding them.
  const auto idle = [](const objNode* n) { return isScene(n) && !static_cast<const enScene*>(n)->_hasFrameWork(); };
  bool ok = true;
  ClassPtr<objNode> current(getChildren());
  while (objNode* child = current.get()) {
    if (idle(child)) {
      // Skips to the first child that has work or is not a scene node, and updates the weak
      // pointer once for the whole run: after two idle children and then X, it goes straight to X.
      objNode* n = child->getNext();
      while (n && idle(n)) n = n->getNext();
      current = n;
      continue;
    }
    ClassPtr<objNode> next(child->getNext());
    if (isScene(child) && !static_cast<enScene*>(child)->update(dt)) ok = false;
    // The following sibling is read after the update, so a child inserted right behind the current
    // one is visited as well. If the current child has left, the walk resumes at the sibling noted
    // before, and ends when that one has gone too.
    objNode* after = current.get();
    if (after && after->getParent() == this) current = after->getNext();
    else if (next.get() && next->getParent() == this) current = next.get();
    else current = nullptr;
  }
  _updateEffects(dt);
  return ok;
}

void enScene::_runRealizeHooks() {
  _onRealize();
  // While a show effect is running the idle effect waits, since _showFinished starts it.
  if ((m_sceneFlags & SCENE_RENDER_ON) && !(m_sceneFlags & SCENE_SHOWING)) _onIdle();
  // Covers a node being hidden too, as that one is still drawn; _onHidden removes the effect at
  // the end.
  if (m_sceneFlags & (SCENE_RENDER_ON | SCENE_HIDING)) addEffect("Ambient", kScene);
  m_sceneFlags &= (unsigned char)~SCENE_REALIZE_PENDING;
}

e_evResult enScene::_onGameCommand(const GameCommand*) { return EV_RESULT_NONE; }
