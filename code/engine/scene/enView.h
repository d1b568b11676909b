// Views: the update-side description of one camera pass (root scene,
// viewport, clears, near and far planes) handed to the render side in a
// view-data record; the orthographic user-interface view adds its logical
// rectangle. IViewOwner is how an object finds the view that draws it.
#pragma once

#include "engine/object/enObject.h"
#include "gfx/sg/sgContext.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"

class enScene;
class gfxInterface;

class enView : public enObject {
  HX_CLASS(enView)
public:
  static RGBAf sc_ClearColorValue_Default;

  enView();
  // Hands the record to DestroyData.
  ~enView() override;

  // --- Operations added by the view, in slot order. ---
  // The view-data record; null here (a plain view cannot be added).
  virtual sg::View::Data* _allocateViewData() { return nullptr; }
  // Points the record at the view's fields; true.
  virtual bool _setupViewData();

  // removeView, then the effect target's destroy.
  void destroy() override;

  // Stores the root's current record (null root: false, nothing changes).
  bool setRoot(enScene* root);
  // Store; a non-finite rectangle is refused (logged, old value kept).
  bool setViewport(const Rectf& viewport);
  // Makes the record when missing and queues the view under parent (null:
  // a top-level view of the context's renderer); false without a record, a
  // context or a graphics interface.
  bool addView(enView* parent);
  // Queues the view's removal when it has a record and a graphics interface.
  void removeView();
  // The steps of addView and removeView with the graphics interface given
  // (the context's, or a tool's own); false / nothing without one.
  bool _addViewTo(gfxInterface* gfx, enView* parent);
  void _removeViewFrom(gfxInterface* gfx);

  sg::View::Data* getViewData() const { return m_viewData; }
  sg::Base::Data* getRootData() const { return m_rootData; }
  const Rectf& getViewport() const { return m_viewport; }

  bool _setViewportValue(const float* v);

  bool m_clearColor;
  RGBAf m_clearColorValue;
  bool m_clearDepth;
  float m_clearDepthValue;
  bool m_clearStencil;
  int m_clearStencilValue;
  float m_nearPlane;
  float m_farPlane;

protected:
  sg::View::Data* m_viewData;
  bool m_enabled;
  Rectf m_viewport;
  sg::Base::Data* m_rootData;
};

class enViewOrthoUI : public enView {
  HX_CLASS(enViewOrthoUI)
public:
  enViewOrthoUI();

  sg::View::Data* _allocateViewData() override;
  // "LogicalRect", then the view's fields.
  bool _setupViewData() override;

  // Store; a non-finite rectangle is refused (logged, old value kept).
  bool setLogicalRect(const Rectf& rect);
  const Rectf& getLogicalRect() const { return m_logicalRect; }
  bool _setLogicalRectValue(const float* v);

protected:
  Rectf m_logicalRect;
};

// Implemented by the objects that own a view (the hierarchy, render-target scenes).
class IViewOwner {
  HX_INTERFACE(IViewOwner)
public:
  IViewOwner() {}
  virtual ~IViewOwner() {}
  // The owner's view, or null.
  virtual enView* getView() = 0;

  // From obj's parent upwards: the first owner whose getView answers a view.
  static enView* _getParentView(enObject* obj);
};
