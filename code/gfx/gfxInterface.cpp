// Interface creation, the window and renderer it owns, device recreation
// and the statics that reach the module's factories.
#include "gfx/gfxInterface.h"

#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxRenderer.h"
#include "gfx/gfxWindow.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "gfx/sg/sgContext.h"
#include "platform/app/hxWebInterface.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/Platform.h"

// Ties a window, a renderer and a device together for one context and forwards static calls to the
// module's factories and scene graph. s_createInterface obtains an interface from the module and
// has _createWindow build the window and ask the driver for a device; _createRenderer sets up the
// renderer for the chosen options. Afterwards _onSize and _onMove only mark a recreation as
// pending, _execute advances its timer, and render() either draws or rebuilds the device. The
// static calls look up s_module when they are made and fail or do nothing without it.
HX_CLASS_IMPL_EX(gfxInterface, "gfxInterface", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  // Adding a gfxRenderer child fills m_renderer through this map; _createRenderer relies on that
  // and reads the member after _addChild.
  REG_CHILD_MAP(nullptr, m_renderer);
  REG_CHILD_FILTER("gfxRenderer", CHILD_FILTER_ALLOW);
}

// Set by the gfxModule constructor if still null, and cleared by the destructor of that same
// module.
gfxModule* gfxInterface::s_module = nullptr;

gfxInterface::gfxInterface()
    : m_adapter(nullptr), m_renderer(nullptr), m_recreatePending(false), m_recreateTimer(0.0f) {}

void gfxInterface::destroy() {
  _terminate();
  gfxDriverChild::destroy();
}

// --- Statics ---------------------------------------------------------------------

bool gfxInterface::createAsset(AssetInfo* info, AssetRef* out) {
  gfxAssetFactory* factory = s_module ? s_module->getAssetFactory() : nullptr;
  if (factory) return factory->create(info, out);
  // Ownership of info passes to this call even when it fails, so the caller must not touch it
  // afterwards.
  if (info) info->destroy();  // the factory would have taken it
  return false;
}

void gfxInterface::releaseAsset(AssetRef* ref) {
  if (gfxAssetFactory* factory = s_module ? s_module->getAssetFactory() : nullptr) factory->release(ref);
}

// The sprite factory takes the info in every case; without one it is destroyed here.
static bool createInSpriteFactory(AssetInfo* info, AssetRef* out) {
  AssetFactory* factory = gfxInterface::s_module ? gfxInterface::s_module->getSpriteFactory() : nullptr;
  if (factory) return factory->create(info, out);
  if (info) info->destroy();
  return false;
}

bool gfxInterface::createSprite(gfxSprite::Info* info, AssetPtr<gfxSprite>* out) {
  return createInSpriteFactory(info, out);
}

bool gfxInterface::createSpriteFromFiles(HX_FILE_REF sprite, HX_FILE_REF alpha, AssetPtr<gfxSprite>* out) {
  const char* name = File::valid(sprite) ? File::getFilename(sprite) : nullptr;
  // The sprite's info is made from this name, so an invalid or empty path is refused before
  // anything is allocated. The alpha path is optional and goes on as null.
  if (!name || !*name) return false;
  gfxSprite::Info* info = gfxSprite::s_createInfo(name, File::valid(alpha) ? File::getFilename(alpha) : nullptr);
  // createSprite consumes info whether it succeeds or not, so it is not destroyed here. Success
  // also requires that out holds a sprite object; a reference left without one is released below,
  // so the caller gets out back empty.
  if (info && createSprite(info, out) && out->get()) return true;
  if (!out->isEmpty()) releaseSprite(out);
  return false;
}

bool gfxInterface::createFont(gfxFont::Info* info, AssetPtr<gfxFont>* out) { return createInSpriteFactory(info, out); }

bool gfxInterface::getSpriteReference(const gfxSprite::Info* info, AssetPtr<gfxSprite>* out, bool wait) {
  AssetFactory* factory = s_module ? s_module->getSpriteFactory() : nullptr;
  return factory && factory->getReference(info, out, wait);
}

void gfxInterface::releaseSprite(AssetPtr<gfxSprite>* sprite) {
  if (AssetFactory* factory = s_module ? s_module->getSpriteFactory() : nullptr) factory->release(sprite);
}

void gfxInterface::releaseFont(AssetPtr<gfxFont>* font) {
  if (AssetFactory* factory = s_module ? s_module->getSpriteFactory() : nullptr) factory->release(font);
}

bool gfxInterface::uploadAsset(gfxAsset* asset) {
  gfxAssetFactory* factory = s_module ? s_module->getAssetFactory() : nullptr;
  return factory && factory->upload(asset);
}

bool gfxInterface::paintArea(gfxAssetTexture2d* texture, const img::Data& picture,
                             const gfxAssetTexture2d::Area& area) {
  gfxAssetFactory* factory = s_module ? s_module->getAssetFactory() : nullptr;
  return factory && texture &&
         factory->withRenderers([&](gfxRendererIterator* it) { return texture->__paintArea(it, picture, area); });
}

gfxInterface* gfxInterface::s_createInterface(const char* driverName, CreateParams* params) {
  if (!s_module || !params) return nullptr;
  gfxInterface* gfx = s_module->createInterface(driverName);
  if (!gfx) return nullptr;
  // Destroying the interface also disposes of a window whose device could not be made:
  // _createWindow leaves that window in m_window, and destroy() reaches it through _terminate.
  if (!gfx->_createWindow(params)) {
    gfx->destroy();
    return nullptr;
  }
  return gfx;
}

// --- Views and frame control ---------------------------------------------------------

bool gfxInterface::addView(sg::View* view, sg::View* parent) {
  gfxSceneGraph* graph = s_module ? s_module->getSceneGraph() : nullptr;
  return m_renderer && graph && graph->addView(m_renderer, view, parent);
}

namespace {
gfxSceneGraph* sceneGraphOf() {
  gfxModule* module = gfxInterface::s_module;
  return module ? module->getSceneGraph() : nullptr;
}
}  // namespace

bool gfxInterface::addView(sg::View::Data* view, sg::View::Data* parent) {
  gfxSceneGraph* graph = sceneGraphOf();
  return m_renderer && graph && graph->addView(view, parent, m_renderer);
}

bool gfxInterface::removeView(sg::View::Data* view) {
  gfxSceneGraph* graph = sceneGraphOf();
  return graph && graph->removeView(view, m_renderer);
}

bool gfxInterface::realize(sg::Base::Data* data, sg::Base::Data* parent, sg::Base::Data* after) {
  gfxSceneGraph* graph = sceneGraphOf();
  return graph && graph->realize(data, parent, after);
}

bool gfxInterface::forget(sg::Base::Data* data) {
  gfxSceneGraph* graph = sceneGraphOf();
  return graph && graph->forget(data);
}

bool gfxInterface::destroyData(sg::Base::Data* data) {
  gfxSceneGraph* graph = sceneGraphOf();
  return graph && graph->destroyData(data);
}

void gfxInterface::removeView(sg::View* view) {
  if (gfxSceneGraph* graph = s_module ? s_module->getSceneGraph() : nullptr) graph->removeView(m_renderer, view);
}

void gfxInterface::suspend(bool on) {
  if (m_renderer) m_renderer->setSuspended(on);
}

void gfxInterface::setSkipFrameCounter(int frames) {
  if (m_renderer) m_renderer->setSkipCounter(frames);
}

void gfxInterface::_onSize() {
  // Starting at 1.0, the limit render() tests, makes the recreation due at once instead of after a
  // wait.
  m_recreatePending = true;
  m_recreateTimer = 1.0f;
}

void gfxInterface::_onMove() {
  gfxDriver* driver = getDriver();
  gfxAdapter* adapter = driver ? driver->getNearestAdapter(m_window.get()) : nullptr;
  // Finding no adapter counts as incompatible. The timer restarts at 0 with each such move, so a
  // window being dragged does not rebuild the device at every step: with passes of 0.25 seconds
  // the rebuild falls due four passes after the last one.
  if (m_renderer && (!adapter || !m_renderer->isCompatibleAdapter(adapter))) {
    m_recreatePending = true;
    m_recreateTimer = 0.0f;
  }
}

bool gfxInterface::_execute(float seconds) {
  // The timer stands still while suspended, so a pending recreation later continues from the time
  // it had reached. The sleep keeps the frame loop from spinning while nothing is drawn.
  if (m_renderer && m_renderer->isSuspended()) Platform::Sleep(0.01f);
  else if (m_recreatePending) m_recreateTimer += seconds;
  return true;
}

bool gfxInterface::render() {
  if (m_renderer && m_renderer->isSuspended()) return true;
  // While the wait runs, frames are still drawn with the existing device.
  if (!m_recreatePending || m_recreateTimer < 1.0f) {
    if (m_renderer) m_renderer->renderFrame(0.0f);
    return true;
  }
  gfxWindow* window = m_window.get();
  gfxDriver* driver = getDriver();
  // The two window hooks bracket createDevice, and the second one runs after a failure as well, so
  // the window is not left in its prepared state.
  if (window) window->_preDeviceCreate();
  TW_LOG_INFO("^WDevice Recreation:^^\f");
  logServer::s_logPush();
  const bool ok = driver && driver->createDevice(this);
  logServer::s_logPop();
  if (window) window->_postDeviceCreate();
  if (ok) {
    TW_LOG_INFO("^WDevice Recreation: ^GSuccess!^^^^\f");
    if (m_renderer) m_renderer->renderCleanupFrame();
    // Cleared on success only. After a failure the timer still stands at 1.0 or more, so the next
    // render() tries again.
    m_recreatePending = false;
  } else {
    TW_LOG_ERROR("^WDevice Recreation: ^RFailed!^^^^\f");
  }
  return true;
}

bool gfxInterface::_terminate() {
  if (gfxRenderer* renderer = m_renderer) {
    // The scene graph and the asset factory are told to let go of the renderer while it still
    // exists; this has to come before destroy().
    if (s_module) s_module->releaseContext(renderer);
    if (gfxAssetFactory* assets = s_module ? s_module->getAssetFactory() : nullptr) assets->removeRenderer(renderer);
    // Leaving here keeps the window too, because it is released only after the renderer is gone.
    if (!renderer->terminateObject()) return false;
    m_renderer = nullptr;
    renderer->destroy();
  }
  if (gfxWindow* window = m_window.get()) {
    // The links are cut in both directions before destroy(), so the closing window has no
    // interface to report to and getWindow() no longer returns it.
    m_window.set(nullptr);
    window->setInterface(nullptr);
    window->destroy();
  }
  m_adapter = nullptr;
  return true;
}

// --- Window and renderer ---------------------------------------------------------------

objNode* gfxInterface::_findWindowMgr() const {
  // The nearest manager wins: each ancestor is tested itself, then searched for a manager child,
  // before the walk moves up.
  for (objNode* a = getParent(); a; a = a->getParent()) {
    if (hxCast<wx::WindowMgr>(a)) return a;
    if (objNode* m = a->findChild<wx::WindowMgr>()) return m;
  }
  return gfxFindDeep<wx::WindowMgr>(this);
}

bool gfxInterface::_createWindow(const CreateParams* params) {
  gfxDriver* driver = getDriver();
  TW_LOG_INFO("^WWindow Creation:^^\f");
  logServer::s_logPush();
  gfxWindow* window = driver ? driver->allocWindow() : nullptr;
  wx::WindowMgr* manager = static_cast<wx::WindowMgr*>(_findWindowMgr());
  if (window) {
    m_window.set(window);
    window->_setName(params->name);
    window->setInterface(this);
    window->setWindowCaption(params->caption);
    window->setFullscreenCapable(params->fullscreenCapable);
    if (hxWebInterface* host = params->host) {
      // Overrides the value requested just above: an embedded window takes its size and position
      // from the host and cannot go fullscreen.
      window->setFullscreenCapable(false);
      window->setDimensions(Vec2f{static_cast<float>(host->getWidth()), static_cast<float>(host->getHeight())});
      window->setPosition(Vec2f{static_cast<float>(host->getLeft()), static_cast<float>(host->getTop())});
    } else {
      window->setDefaultDims(Vec2f{params->fullscreenNormal[0], params->fullscreenNormal[1]},
                             Vec2f{params->fullscreenWide[0], params->fullscreenWide[1]},
                             Vec2f{params->windowed[0], params->windowed[1]});
      // The window opens at the context's windowed size.
      if (params->windowed[0] > 0.0f && params->windowed[1] > 0.0f)
        window->setDimensions(Vec2f{params->windowed[0], params->windowed[1]});
    }
  }
  // Covers a missing driver or window, a missing manager and a manager that refuses. The window
  // has not been taken over at this point, so it is unlinked and destroyed here.
  if (!window || !manager || !manager->manage(window, true)) {
    if (window) {
      m_window.set(nullptr);
      window->setInterface(nullptr);
      window->destroy();
    }
    logServer::s_logPop();
    TW_LOG_ERROR("^WWindow Creation: ^RFailed!^^^^\f");
    return false;
  }
  window->_preDeviceCreate();
  // driver cannot be null here: the window came from it, and a null window has already returned.
  const bool ok = driver->createDevice(this);
  window->_postDeviceCreate();
  // The device was just created for the window as it now stands, so a resize or move reported
  // during set-up must not make the first render() build it again.
  m_recreatePending = false;
  logServer::s_logPop();
  if (!ok) {
    TW_LOG_ERROR("^WWindow Creation: ^RFailed!^^^^\f");
    return false;
  }
  TW_LOG_INFO("^WWindow Creation: ^GSuccess!^^^^\f");
  if (m_renderer) m_renderer->renderCleanupFrame();
  return true;
}

bool gfxInterface::_createRenderer(gfxDriver::DeviceMatchOptions* options) {
  gfxDriver* driver = getDriver();
  sg::Context* kept = nullptr;
  // An existing renderer is torn down and initialised again as the same object, so pointers to it
  // stay good. Its context is detached first, so that it outlives the teardown and can be attached
  // again afterwards.
  if (gfxRenderer* old = m_renderer) {
    if (s_module) kept = s_module->detachContext(old);
    if (gfxAssetFactory* assets = s_module ? s_module->getAssetFactory() : nullptr) assets->removeRenderer(old);
    if (!old->terminateObject()) {
      // The detached context is held only by the local variable kept, so a failure has to hand it
      // back before returning; the failed initialize below does the same.
      if (kept && s_module) s_module->createContext(old, kept);
      return false;
    }
  } else {
    gfxRenderer* renderer = driver ? driver->allocRenderer() : nullptr;
    if (!renderer) return false;
    if (!_addChild(renderer, getLastChild())) {
      // No tree has accepted the renderer yet, so nothing else would free it.
      renderer->destroy();
      return false;
    }
  }
  gfxRenderer* renderer = m_renderer;
  if (!renderer) return false;
  if (!renderer->initialize(this, options)) {
    if (kept && s_module) s_module->createContext(renderer, kept);
    return false;
  }
  gfxAssetFactory* assets = s_module ? s_module->getAssetFactory() : nullptr;
  if (!s_module || !s_module->createContext(renderer, kept) || !assets || !assets->addRenderer(renderer)) {
    // The caller frees the options; the renderer must not take them along.
    renderer->_giveUpOptions(options);
    // Withdraws both registrations whichever of them failed, so these calls can meet a renderer
    // that was never added. Only then is it torn down, and m_renderer is cleared so that render()
    // and _terminate() do not use the freed object.
    if (s_module) s_module->releaseContext(renderer);
    if (assets) assets->removeRenderer(renderer);
    renderer->terminateObject();
    m_renderer = nullptr;
    renderer->destroy();
    return false;
  }
  return true;
}
