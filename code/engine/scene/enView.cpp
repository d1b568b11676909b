// Views: settings as values, mapped into the render side's view records.
#include "engine/scene/enView.h"

#include <cmath>

#include "engine/context/enContext.h"
#include "engine/scene/enScene.h"
#include "gfx/gfxInterface.h"
#include "platform/log/logServer.h"

// Keeps a view's settings and hands the render side a record of pointers to them. _addViewTo makes
// the record through the virtual _allocateViewData, fills it through _setupViewData and passes it
// to the graphics interface; later changes to a setting are visible through the pointers without
// another mapping. Setters and loaded values for rectangles share one finite check. Removing a
// view leaves its record in place for adding it again, and the destructor gives the record up.
// _getParentView stands apart and searches the tree above an object for a view.
RGBAf enView::sc_ClearColorValue_Default{1.0f, 1.0f, 1.0f, 1.0f};

namespace {
const float kZero4[4] = {0.0f, 0.0f, 0.0f, 0.0f};

template <class X, Rectf X::*M>
void* rectAccess(Base* object) {
  // The address of x0 stands for the whole rectangle, which relies on Rectf keeping its four
  // floats in a row.
  return &(static_cast<X*>(object)->*M).x0;
}

// A rectangle from four floats, refused (logged with the object's name) when
// a component is not finite.
bool finiteRect(const float* v, const enObject* who, const char* what, Rectf& out) {
  // All four components are checked before out is written, so a refused rectangle never leaves a
  // half-changed member.
  for (int i = 0; i < 4; ++i) {
    if (!std::isfinite(v[i])) {
      TW_LOG_ERROR("%s::set%s(): ^RNon-finite %s refused for [ ^Y%s:%s^^ ]^^\f",
                            who->getClass()->getScopedName(), what, what, who->getClass()->getScopedName(),
                            who->getName());
      return false;
    }
  }
  out = Rectf{v[0], v[1], v[2], v[3]};
  return true;
}

gfxInterface* interfaceOf(const enObject* view) {
  enContext* context = view->getContext();
  return context ? context->getGfxInterface() : nullptr;
}
}  // namespace

HX_CLASS_IMPL(enView, enObject) {
  REG_VALUE("ClearColor", m_clearColor, false);
  hxReg::addArray(s_typeInfo, "ClearColorValue",
                  [](Base* o) -> void* { return &static_cast<enView*>(o)->m_clearColorValue.r; }, VAL_FLOAT32, 4,
                  &sc_ClearColorValue_Default.r);
  REG_VALUE("ClearDepth", m_clearDepth, false);
  REG_VALUE("ClearDepthValue", m_clearDepthValue, 1.0f);
  REG_VALUE("ClearStencil", m_clearStencil, false);
  REG_VALUE("ClearStencilValue", m_clearStencilValue, 0);
  hxReg::addArray(s_typeInfo, "Viewport", &rectAccess<enView, &enView::m_viewport>, VAL_FLOAT32, 4, kZero4)
      ->setSetFunc(&hxReg::setThunk<enView, &enView::_setViewportValue>);
  REG_VALUE("NearPlane", m_nearPlane, -1000.0f);
  REG_VALUE("FarPlane", m_farPlane, 1000.0f);
}

enView::enView()
    : m_clearColor(false),
      m_clearColorValue{0.0f, 0.0f, 0.0f, 0.0f},
      m_clearDepth(false),
      m_clearDepthValue(1.0f),
      m_clearStencil(false),
      m_clearStencilValue(0),
      m_nearPlane(-1000.0f),
      m_farPlane(1000.0f),
      m_viewData(nullptr),
      m_enabled(true),
      m_viewport{0.0f, 0.0f, 0.0f, 0.0f},
      m_rootData(nullptr) {}

// The record is deleted here only when destroyData returns false; otherwise it is no longer the
// view's to free.
enView::~enView() {
  // Without a graphics module the record never reached the render side.
  if (m_viewData && !gfxInterface::destroyData(m_viewData)) delete m_viewData;
  m_viewData = nullptr;
}

bool enView::_setupViewData() {
  sg::View::Data* d = m_viewData;
  if (!d) return false;
  d->renderSrc = &m_enabled;
  d->clearColourSrc = &m_clearColor;
  d->colourSrc = &m_clearColorValue;
  d->clearDepthSrc = &m_clearDepth;
  d->depthSrc = &m_clearDepthValue;
  d->clearStencilSrc = &m_clearStencil;
  // The signed value is read through an unsigned pointer, so -1 would appear as the largest
  // unsigned value.
  d->stencilSrc = reinterpret_cast<const unsigned*>(&m_clearStencilValue);
  d->viewportSrc = &m_viewport;
  d->nearSrc = &m_nearPlane;
  d->farSrc = &m_farPlane;
  // Points at the member that holds the root's record, so a later setRoot takes effect without
  // mapping again.
  d->rootSrc = &m_rootData;
  return true;
}

void enView::destroy() {
  // Comes before the base class's destroy because the removal still needs the view's record and
  // its context.
  removeView();
  enObject::destroy();
}

bool enView::setRoot(enScene* root) {
  if (!root) return false;
  // Takes the record the root has at this moment; if the root gets another one later, setRoot must
  // be called again.
  m_rootData = root->getSgData();
  return true;
}

bool enView::setViewport(const Rectf& viewport) {
  const float v[4] = {viewport.x0, viewport.y0, viewport.x1, viewport.y1};
  return finiteRect(v, this, "Viewport", m_viewport);
}

bool enView::_setViewportValue(const float* v) { return v && finiteRect(v, this, "Viewport", m_viewport); }

bool enView::addView(enView* parent) { return _addViewTo(interfaceOf(this), parent); }

void enView::removeView() { _removeViewFrom(interfaceOf(this)); }

bool enView::_addViewTo(gfxInterface* gfx, enView* parent) {
  // The record is made once and reused by later calls, also after an attempt without a graphics
  // interface.
  if (!m_viewData) {
    m_viewData = _allocateViewData();
    if (!m_viewData) return false;
    if (!_setupViewData()) return false;
  }
  // A parent that has no record yet passes null, just like no parent, so add the parent first.
  return gfx && gfx->addView(m_viewData, parent ? parent->m_viewData : nullptr);
}

void enView::_removeViewFrom(gfxInterface* gfx) {
  if (m_viewData && gfx) gfx->removeView(m_viewData);
}

// --- Orthographic user-interface view. ---

HX_CLASS_IMPL(enViewOrthoUI, enView) {
  hxReg::addArray(s_typeInfo, "LogicalRect", &rectAccess<enViewOrthoUI, &enViewOrthoUI::m_logicalRect>, VAL_FLOAT32, 4,
                  kZero4)
      ->setSetFunc(&hxReg::setThunk<enViewOrthoUI, &enViewOrthoUI::_setLogicalRectValue>);
}

enViewOrthoUI::enViewOrthoUI() : m_logicalRect{0.0f, 0.0f, 0.0f, 0.0f} {}

sg::View::Data* enViewOrthoUI::_allocateViewData() { return new sg::ViewOrthoUI::Data; }

bool enViewOrthoUI::_setupViewData() {
  if (!m_viewData) return false;
  // The cast relies on _allocateViewData having made the record; an override in a derived class
  // must return a type derived from sg::ViewOrthoUI::Data.
  static_cast<sg::ViewOrthoUI::Data*>(m_viewData)->logicalSrc = &m_logicalRect;
  return enView::_setupViewData();
}

bool enViewOrthoUI::setLogicalRect(const Rectf& rect) {
  const float v[4] = {rect.x0, rect.y0, rect.x1, rect.y1};
  return finiteRect(v, this, "LogicalRect", m_logicalRect);
}

bool enViewOrthoUI::_setLogicalRectValue(const float* v) {
  return v && finiteRect(v, this, "LogicalRect", m_logicalRect);
}

// --- View owners. ---

HX_INTERFACE_IMPL(IViewOwner) {}

enView* IViewOwner::_getParentView(enObject* obj) {
  if (!obj) return nullptr;
  // Starts at the parent, so an object that owns a view itself gets the one above it. The walk
  // ends at the first ancestor that is not an enObject.
  for (objNode* n = obj->getParent(); n && hxNodeIsA(n, &enObject::s_typeInfo); n = n->getParent()) {
    auto* owner = static_cast<IViewOwner*>(n->getClass()->getInterface(&IViewOwner::s_typeInfo, static_cast<Base*>(n)));
    // An owner whose view is null does not end the search; the next ancestor is tried.
    if (owner)
      if (enView* view = owner->getView()) return view;
  }
  return nullptr;
}
