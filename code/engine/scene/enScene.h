// The update-side scene node: an engine object that owns one render data
// record and decides when the render side makes, places, drops and destroys
// its node (realize, forget, destroy, queued through the graphics interface),
// whether it is drawn (its drawn byte, inherited down the tree), how it shows
// and hides through its "Show" and "Hide" effects, and in which order a
// subtree updates. It can also stand for a game object on screen.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/object/enObject.h"
#include "gfx/sg/sgBase.h"
#include "math/Mat4x4f.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"

class VisualObject;
class GameCommand;
class enSceneLayer;
class fxFinished;

class enScene : public enObject {
  HX_CLASS(enScene)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // The flag byte.
  enum : unsigned char {
    SCENE_SHOWING = 1,           // a "Show" effect of the node is running
    SCENE_HIDING = 2,            // a "Hide" effect of the node is running
    SCENE_RENDER_ON = 4,         // drawing is requested (setRender)
    SCENE_VISIBLE = 8,           // not culled
    SCENE_IN_LAYER = 16,         // the record sits under a named scene layer
    SCENE_REALIZE_PENDING = 32,  // newly realized: the next _update runs the realize hooks
  };

  enScene();
  // Hands a remaining record to DestroyData.
  ~enScene() override;

  // --- Operations added by the scene node, in slot order. ---

  // The per-frame update of the node and its subtree: finished effects are
  // dropped, the node's own _update, every child scene node (all of them,
  // even after a failure), then the node's effects step. False when the
  // node's _update or any child failed.
  virtual bool update(const DeltaTime& dt);
  // Whether update() would change anything in the node or its subtree this
  // frame; update() skips children that answer false. The default is yes;
  // node classes whose own update serves only effects, show and hide and
  // the realize hooks answer with _idleScene (of their subtree).
  virtual bool _hasFrameWork() const { return true; }
  // No effect or animated value to step, no show or hide running and no
  // realize pending.
  bool _idleScene() const {
    return !hasEffectWork() && !(m_sceneFlags & (SCENE_SHOWING | SCENE_HIDING | SCENE_REALIZE_PENDING));
  }
  // The update list: with it on, update() visits only the children that may
  // have frame work, in child order, instead of walking every child. A child
  // joins when it arrives with work or when it or a node below it wakes (an
  // effect or animated value starts, a realize is pending); it leaves when
  // it leaves the node or once a frame finds it idle. For nodes with many
  // mostly still children.
  void setUpdateList(bool on);
  bool hasUpdateList() const { return m_work != nullptr; }
  // The children the update list holds now (0 without the list).
  size_t getUpdateListSize() const;
  // The node or its subtree has frame work again: each ancestor with an
  // update list takes in the child on the way down to this node.
  void _wakeUpdate();
  void _onHasEffects() override { _wakeUpdate(); }
  void _onHasEffectValues() override { _wakeUpdate(); }
  // Switches drawing on or off, with or without the "Show" / "Hide" effects;
  // a hide with effects keeps the node drawn until its "Hide" finishes.
  virtual void setRender(bool show, bool withEffects);
  // Visible and drawn (the drawn byte).
  virtual bool isVisible() const { return (m_sceneFlags & SCENE_VISIBLE) && m_render; }
  // The node's visual-object part, or null (nodes that are no visual).
  virtual VisualObject* getGameVisual() { return nullptr; }
  // The name of the scene layer the node is drawn in; null here.
  virtual const char* getLayerName() const { return nullptr; }
  // The node's world matrix; the identity here.
  virtual void copyWsXform(Mat4x4f& out) const { out = Mat4x4f::Identity; }
  // Clip rectangles and colour: the nearest scene ancestor's, or null.
  virtual const Rectf* _getDvClipRect() const;
  virtual const Rectf* _getWsClipRect() const;
  virtual void _getClipRects(const Rectf*& ws, const Rectf*& dv) const;
  virtual const RGBAf* _getColor() const;
  // Named scene layers: passed to the nearest scene ancestor (null / false
  // without one). Windows and the root frame answer from their layer table.
  // Registration answers the scene node whose table took the layer.
  virtual enScene* _registerSceneLayer(enSceneLayer* layer);
  virtual bool _unregisterSceneLayer(enSceneLayer* layer);
  virtual enSceneLayer* _getSceneLayer(const char* name);
  // Hooks.
  virtual void _onRealize() {}
  virtual void _onForget() {}
  // Adds "Ambient" on "Scene".
  virtual void _onShow();
  virtual void _onHide() {}
  // Adds "Idle" on "Scene".
  virtual void _onIdle();
  // Destroys "Ambient" of "Scene".
  virtual void _onHidden();
  // fxFinished listeners of the "Show" and "Hide" instances; both answer 0.
  virtual e_evResult _showFinished(const fxFinished* event);
  virtual e_evResult _hideFinished(const fxFinished* event);
  // The subclass's render data record (category 6); null here.
  virtual sg::Base::Data* _allocSgData() { return nullptr; }
  // Queues the record's destruction; the pointer becomes null.
  virtual void _freeSgData();
  // Points the record at the node's fields (here the drawn byte).
  virtual void _mapSgData();
  // The node's own update: style, then the realize hooks when pending. False
  // stops the update of the subtree. Inline: every element's update ends here.
  virtual bool _update(float) {
    _updateStyle();
    if (m_sceneFlags & SCENE_REALIZE_PENDING) _runRealizeHooks();
    return true;
  }
  // _updateVisual (called by the user-interface passes, not by update).
  virtual void _postUpdate(float) { _updateVisual(); }
  // Recomputes the drawn byte; children follow only when it changed.
  virtual void _updateRender();
  virtual bool _visualNeedsUpdate() const { return false; }
  virtual void _updateVisual() {}
  // Listener for the commands of the bound game object; the base ignores them.
  virtual e_evResult _onGameCommand(const GameCommand* command);
  // The node was realized: its realize hooks wait for its next _update
  // (nodes updated only on request ask for that update here).
  virtual void _onRealizePending() {}

  // --- Overrides. ---
  void destroy() override;
  bool _onNewParent() override;
  void _onLeaveParent() override;
  // A move among the children renumbers the update list's child order.
  void _moveChild(objNode* child, objNode* after) override;

  // --- Interfaces. ---

  // Makes the node and, when it was not realized, its subtree drawable; a
  // realized node is placed again alone. False (logged) on failure.
  bool realize();
  // Takes the subtree off the render side (children first).
  void forget() { _forget_r(); }

  // Drawing requested (or still drawn while "Hide" plays).
  bool isRendered() const { return (m_sceneFlags & (SCENE_RENDER_ON | SCENE_HIDING)) != 0; }
  bool isRenderOn() const { return (m_sceneFlags & SCENE_RENDER_ON) != 0; }
  bool isShowEffectPlaying() const { return (m_sceneFlags & SCENE_SHOWING) != 0; }
  bool isHideEffectPlaying() const { return (m_sceneFlags & SCENE_HIDING) != 0; }
  bool isInLayer() const { return (m_sceneFlags & SCENE_IN_LAYER) != 0; }
  bool isRealizePending() const { return (m_sceneFlags & SCENE_REALIZE_PENDING) != 0; }
  // Has a record whose realized mark is set.
  bool isRealized() const { return m_sgData && m_sgData->realized; }
  unsigned char getSceneFlags() const { return m_sceneFlags; }
  // The drawn byte the render side reads.
  bool getRender() const { return m_render; }
  sg::Base::Data* getSgData() const { return m_sgData; }
  // Sets or clears the visible (not culled) bit, then _updateRender.
  void setVisible(bool visible);

  // The tree parent when it is a scene node, else null.
  enScene* getParentScene() const;

  // _allocSgData, then _mapSgData; false (logged) when no record results.
  bool _createSgData();
  // Whether an effect map named "Hide" exists for the node.
  bool _hasHideEffect() const { return isEffectMapped("Hide"); }
  // Placement: the render parent (tree parent or named layer) and the
  // sibling after which the node goes (the parent itself: first; null: last).
  void _getParentAndAfter(enScene** parent, enScene** after, bool log);
  bool _realize(enScene* parent, enScene* after);
  bool _realize_r(enScene* parent, enScene* after);
  bool _reRealize();
  void _sgForget();
  void _forget_r();

  // Loaded layout values (positions, scales, rotations, sizes, anchors,
  // padding) are clamped to this magnitude: products of larger ones overflow
  // into non-finite matrices.
  static constexpr float kMaxLoadedValue = 1.0e6f;
  // Loads as every object does, remembering the file (per thread) so that a
  // value clamped meanwhile names it.
  int _loadObject(gvFileIter* it, bool settings) override;
  // The n values of key into out, each finite one clamped to
  // +-kMaxLoadedValue (the setters refuse the others); a value changed gets a
  // log line naming the file being loaded (when loading), the node, the key
  // and the values as read. in may be out.
  void _clampLoaded(const char* key, const float* in, float* out, int n) const;

protected:
  sg::Base::Data* m_sgData;
  bool m_render;
  unsigned char m_sceneFlags;

private:
  struct WorkList;
  // Update-list bookkeeping (see setUpdateList).
  void _listChild(enScene* child);
  void _numberChildren();
  void _sortWork();
  bool _updateListed(const DeltaTime& dt);

  std::unique_ptr<WorkList> m_work;
  // The node's place in its parent's update list (-1: not in it) and its
  // child order there.
  int m_workSlot = -1;
  unsigned m_workOrder = 0;

  // The nearest scene-node ancestor (not only the parent), or null.
  enScene* _sceneAncestor() const;
  // The realize hooks that wait for the node's next _update.
  void _runRealizeHooks();
  // Logs a failure "^RWHAT [ ^Yclass:name^^ ]^^" under the function's name.
  void _logFailure(const char* function, const char* what) const;
  // gfxInterface::realize of the record with the placement; the layer, when
  // the parent is one, lists the node first.
  bool _queueRealize(enScene* parent, enScene* after, const char* function);
};
