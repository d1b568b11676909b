// The renderer's creation, teardown, frame and viewport correction.
#include "gfx/gfxRenderer.h"

#include <cmath>
#include <climits>

#include "gfx/gfxEnumerator.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderState.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "gfx/sg/sgContext.h"
#include "gfx/submit/gfxSubmitter.h"
#include "math/RGBAf.h"

// Builds a renderer's device objects, draws its frames and tears it down again. initialize
// prepares the device and lets _finalizeCreate make the parts through the driver, each adopted as
// a child before its field is set; _releaseObjects takes them down in the opposite order.
// renderFrame runs the resource manager, draws nested views into their own targets, then each
// top-level view into the primary target, and presents once. m_current names the target being
// drawn into, and adjustViewMatrix depends on it.
HX_CLASS_IMPL_EX(gfxRendererChild, "gfxRendererChild", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(Event_OnRenderDone, Event) {}
HX_CLASS_IMPL_EX(gfxRenderer, "gfxRenderer", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxRendererChild", CHILD_FILTER_ALLOW);
}

// 2.5 gives 3 and -2.5 gives -3. NaN is caught first because it would fail both range tests and
// reach the cast, which is undefined for values an int cannot hold. 2147483520 is the largest
// float below 2^31, so from there on the result saturates.
int gfxRoundAway(float v) {
  if (std::isnan(v)) return 0;
  const float r = std::round(v);  // halves away from zero
  if (r >= 2147483520.0f) return INT_MAX;
  if (r <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(r);
}

// The field changes only when a renderer is found above, so a child that loses its ancestor keeps
// the last one.
bool gfxRendererChild::_onNewAncestor(objNode* ancestor) {
  if (gfxRenderer* renderer = findAncestor<gfxRenderer>()) m_renderer = renderer;
  return gfxDriverChild::_onNewAncestor(ancestor);
}

gfxRenderer::gfxRenderer()
    : EventHandler(this),
      m_settings(nullptr),
      m_resourceMgr(nullptr),
      m_renderState(nullptr),
      m_submitter(nullptr),
      m_primary(nullptr),
      m_current(nullptr),
      m_suspended(false),
      m_options(nullptr),
      m_context(nullptr),
      m_skip(0) {}

gfxRenderer::~gfxRenderer() { gfxDriver::s_freeOptions(m_options); }

void gfxRenderer::_giveUpOptions(DeviceMatchOptions* options) {
  if (m_options == options) m_options = nullptr;
}

int gfxRenderer::getMipmapBias() const { return m_settings ? m_settings->m_mipmapBias : 0; }

bool gfxRenderer::isCompatibleAdapter(gfxAdapter* adapter) const {
  return adapter && m_options && adapter->getIndex() == m_options->adapterIndex;
}

// --- Creation and teardown ---------------------------------------------------------

bool gfxRenderer::initialize(gfxInterface* gfx, DeviceMatchOptions* options) {
  if (!_initDevice(gfx, options)) return false;
  if (_finalizeCreate(options, false)) return true;
  // _finalizeCreate may have stored the options before a later step failed. Forgetting them leaves
  // the caller as sole owner; otherwise the destructor would free them a second time.
  _giveUpOptions(options);
  return false;
}

// After false the pointer must not be used, as a refused child is already destroyed. Callers
// therefore set their field only on success.
bool gfxRenderer::_adopt(objNode* child) {
  if (!child) return false;
  if (_addChild(child, getLastChild())) return true;
  child->destroy();
  return false;
}

// The order matters: the API device comes first, and the settings exist before the capability
// checks. On failure the parts already made stay in place until _releaseObjects or
// terminateObject. An earlier primary target is not destroyed here, so it must have been released
// before a second call.
bool gfxRenderer::_finalizeCreate(DeviceMatchOptions* options, bool keepResources) {
  gfxDriver* driver = getDriver();
  if (!driver || !_api_create()) return false;
  if (!m_settings) {
    gfxRenderSettings* settings = driver->allocRenderSettings();
    if (!_adopt(settings)) return false;
    m_settings = settings;
  }
  gfxRenderTarget* primary = driver->allocRenderTarget();
  if (!_adopt(primary)) return false;
  m_primary = primary;
  if (!_cachePrimaryRenderTarget(options)) return false;
  m_current = nullptr;
  if (!_detectRendererCaps(options)) return false;
  // A reset keeps the settings object and the texture capabilities in it. Null options count as a
  // first creation, so detection runs.
  if (!(options && options->reset) && !_detectTextureCaps(options)) return false;
  // Ownership of the options passes to the renderer here. A recreation with the stored options
  // must not free them, hence the comparison.
  if (options != m_options) {
    gfxDriver::s_freeOptions(m_options);
    m_options = options;
  }
  _deviceCreated();
  // The render state is rebuilt on every creation, the resource manager unless it is to be kept,
  // and the submitter only when there is none.
  if (m_renderState) m_renderState->destroy();
  m_renderState = nullptr;
  gfxRenderState* state = driver->allocRenderState();
  if (!_adopt(state)) return false;
  m_renderState = state;
  if (!m_renderState->initialize()) return false;
  if (!keepResources) {
    if (m_resourceMgr) m_resourceMgr->destroy();
    m_resourceMgr = nullptr;
    gfxResourceMgr* resources = driver->allocResourceMgr();
    if (!_adopt(resources)) return false;
    m_resourceMgr = resources;
    if (!m_resourceMgr->initialize()) return false;
  }
  if (!m_submitter) {
    gfxSubmitter* submitter = driver->allocSubmitter();
    if (!_adopt(submitter)) return false;
    m_submitter = submitter;
    if (!m_submitter->initialize()) return false;
  }
  return true;
}

namespace {
template <class T>
void destroyField(T*& field) {
  if (T* object = field) {
    // Cleared before destroy, so code that runs during the destruction and asks the renderer finds
    // null instead of a dying object.
    field = nullptr;
    object->destroy();
  }
}
}  // namespace

// Reverses the creation order, with the API device last because the others were made on it.
// keepPersistent spares the resource manager and the settings, so they can outlive a device reset.
void gfxRenderer::_releaseObjects(bool keepPersistent) {
  destroyField(m_submitter);
  if (!keepPersistent) destroyField(m_resourceMgr);
  destroyField(m_renderState);
  m_current = nullptr;
  destroyField(m_primary);
  if (!keepPersistent) destroyField(m_settings);
  _api_release();
}

// The device objects are released before _terminate is asked, so after false they are gone while
// the options, the context and any other children remain. The context is only forgotten, not
// destroyed.
bool gfxRenderer::terminateObject() {
  _releaseObjects(false);
  if (!_terminate()) return false;
  gfxDriver::s_freeOptions(m_options);
  m_options = nullptr;
  m_current = nullptr;
  m_suspended = false;
  m_context = nullptr;
  m_skip = 0;
  destroyChildren();
  return true;
}

// --- Frame -----------------------------------------------------------------------

namespace {
gfxSceneGraph* sceneGraph() {
  gfxModule* module = gfxInterface::s_module;
  return module ? module->getSceneGraph() : nullptr;
}
}  // namespace

bool gfxRenderer::renderFrame(float dt) {
  if (m_resourceMgr && !m_resourceMgr->execute(dt)) return false;
  // A skipped frame draws no picture and presents nothing; the passes into
  // off-screen targets asked for this frame still run, since a target's
  // owner counts its picture drawn once it asked.
  const bool skip = m_skip > 0;
  // Counted down before the readiness test, so frames that cannot be drawn use up the count too:
  // after setSkipCounter(2) the next two calls skip, unless the resource manager fails.
  if (skip) --m_skip;
  // A renderer that is not rasterizing or not ready is no error; the resource manager has still
  // had its turn.
  if (!isRasterizing() || !_isReady()) return true;
  if (m_renderState) m_renderState->begin(dt, m_settings);
  gfxSceneGraph* graph = sceneGraph();
  if (m_context) {
    for (sg::View* view = m_context->findChild<sg::View>(); view; view = m_context->findChild<sg::View>(view)) {
      _renderDependentViews_r(view);
      // skip is tested first, so a skipped frame does not even bind the primary target.
      if (!skip && m_primary && m_primary->isReady() && m_primary->begin()) {
        _api_begin();
        m_current = m_primary;
        if (graph) graph->render(view, this);
        // Sent before end(), while the primary target is still begun and current for the handlers.
        Event_OnRenderDone done;
        _dispatchEvent(&done);
        m_primary->end();
        m_current = nullptr;
      }
    }
  }
  if (!skip) _finalize(dt);
  if (m_renderState) m_renderState->end(dt);
  return true;
}

void gfxRenderer::_renderDependentViews_r(sg::View* view) {
  gfxSceneGraph* graph = sceneGraph();
  for (sg::View* child = view->findChild<sg::View>(); child; child = view->findChild<sg::View>(child)) {
    // Deepest views first, so a nested picture is finished before the view that contains it is
    // drawn. The recursion leaves m_current null, so this view's target is set only afterwards.
    _renderDependentViews_r(child);
    gfxRenderTarget* target = child->getRenderTarget(this, false);
    m_current = target;
    if (target && target->isReady() && target->begin()) {
      if (graph) graph->render(child, this);
      target->end();
    }
    m_current = nullptr;
  }
}

// Needs neither a context nor a scene graph. The statistics are reset even when the device is not
// ready, and the frame is presented even when the primary target could not be begun.
void gfxRenderer::renderCleanupFrame() {
  if (m_renderState) m_renderState->resetStats();
  if (!_isReady()) return;
  if (m_primary && m_primary->isReady() && m_primary->begin()) {
    m_current = m_primary;
    if (m_renderState) {
      const RGBAf black = RGBAf::Black;
      m_renderState->clear(true, &black, true, 1.0f, false, 0);
    }
    m_primary->end();
    m_current = nullptr;
  }
  _finalize(0.0f);
}

// --- Viewport correction -----------------------------------------------------------

void gfxRenderer::adjustViewMatrix(Mat4x4f& m, const Rectf* viewRect, const Rectf* orthoRect) {
  if (!viewRect || !orthoRect || !m_current) return;
  const int* t = m_current->getRect();
  const int X0 = gfxRoundAway(viewRect->x0), Y0 = gfxRoundAway(viewRect->y0);
  const int X1 = gfxRoundAway(viewRect->x1), Y1 = gfxRoundAway(viewRect->y1);
  // Example: a view from -100 to 300 on a target from 0 to 200 is clipped to 0..200, so sx = 400 /
  // 200 = 2. With an ortho width of 400 and m[0] and m[15] both 1, the shift is -100 * 2 * 1 =
  // -200. Positions 100 and 300, the visible edges, then land on 0 and 400 and fill the clipped
  // viewport. A view wholly inside gets scale 1 and shift 0.
  const int cx0 = gfxClamp(X0, t[0], t[2]), cx1 = gfxClamp(X1, t[0], t[2]);
  const int cy0 = gfxClamp(Y0, t[1], t[3]), cy1 = gfxClamp(Y1, t[1], t[3]);
  // A view with no area, or none of it inside the target, has nothing to
  // fit: the matrix stays as it is (the quotients below would divide by 0).
  if (X1 == X0 || Y1 == Y0 || cx1 == cx0 || cy1 == cy0) return;
  const float sx = static_cast<float>(X1 - X0) / static_cast<float>(cx1 - cx0);
  const float sy = static_cast<float>(Y1 - Y0) / static_cast<float>(cy1 - cy0);
  m.m[0] *= sx;
  m.m[5] *= sy;
  // Uses m[0] after scaling; with the old value the shift would be too small by the factor sx.
  // m[15] keeps the shift right after the division by w.
  m.m[12] += static_cast<float>(X0 - cx0) * m.m[0] * ((orthoRect->x1 - orthoRect->x0) / static_cast<float>(X1 - X0)) *
             m.m[15];
  m.m[13] += m.m[5] * static_cast<float>(Y0 - cy0) * ((orthoRect->y1 - orthoRect->y0) / static_cast<float>(Y1 - Y0)) *
             m.m[15];
}
