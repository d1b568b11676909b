// The graphics module's children, frame and interface creation.
#include "gfx/gfxModule.h"

#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/gfxDriverMgr.h"
#include "gfx/gfxInterface.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "gfx/sprite/gfxSpriteAtlas.h"
#include "platform/log/logServer.h"

// A service (it becomes gfxInterface::s_module): never made from data.
HX_CLASS_IMPL_EX(gfxModule, "gfxModule", nullptr, &Module::s_typeInfo, HX_ALLOC, CLASS_FLAG_SERVICE) {
  // These three members are filled when a child of the matching type is added, which is why
  // _initialize does not assign them. m_spriteFactory has no map and is set by hand.
  REG_CHILD_MAP(nullptr, m_driverMgr);
  REG_CHILD_MAP(nullptr, m_sceneGraph);
  REG_CHILD_MAP(nullptr, m_assetFactory);
  REG_CHILD_FILTER("gfxDriverMgr", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxSceneGraph", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxAssetFactory", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("AssetFactory", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("img::Processor", CHILD_FILTER_ALLOW);
}

gfxModule::gfxModule()
    : Module("GraphicsModule"),
      m_driverMgr(nullptr),
      m_sceneGraph(nullptr),
      m_assetFactory(nullptr),
      m_spriteFactory(nullptr),
      m_spriteAtlas(nullptr),
      m_syncs(0) {
  // A second module leaves the first in place, and the destructor clears the pointer only for the
  // module it names.
  if (!gfxInterface::s_module) gfxInterface::s_module = this;
}

gfxModule::~gfxModule() {
  // _terminate leaves this null, so the atlas is not deleted twice; the line matters for a module
  // destroyed without _terminate.
  delete m_spriteAtlas;
  if (gfxInterface::s_module == this) gfxInterface::s_module = nullptr;
}

bool gfxModule::_initialize() {
  if (!Module::_initialize()) return false;
  if (!_addDisposableChild(img::Processor::s_instance(), getLastChild())) return false;
  if (!_addDisposableChild(new gfxDriverMgr(), getLastChild())) return false;
  if (!_addDisposableChild(new gfxAssetFactory(), getLastChild())) return false;
  AssetFactory* sprites = new AssetFactory("SpriteFactory", 101);  // category 0
  m_spriteFactory = sprites;
  if (!_addDisposableChild(sprites, getLastChild())) {
    // sync() and _terminate() act on a non-null pointer, so a factory the tree refused must not
    // stay in it.
    m_spriteFactory = nullptr;
    return false;
  }
  if (!m_spriteAtlas) m_spriteAtlas = new gfxSpriteAtlas();
  return _addDisposableChild(new gfxSceneGraph(), getLastChild());
}

bool gfxModule::_execute(float seconds) {
  for (Module* m = findChild<Module>(); m;) {
    // Fetched before m runs, so the walk does not depend on m still being a child afterwards. A
    // module that returns false ends the pass for those after it.
    Module* next = findChild<Module>(m);
    if (m->_doExecute() && !m->_execute(seconds)) return false;
    m = next;
  }
  return true;
}

bool gfxModule::_terminate() {
  m_sceneGraph = nullptr;  // stays a child; dies with the module
  if (AssetFactory* sprites = m_spriteFactory) {
    // Cleared before destroy(), so code reached during the teardown finds no factory instead of a
    // dying one; the asset factory below follows the same pattern.
    m_spriteFactory = nullptr;
    sprites->destroy();
  }
  delete m_spriteAtlas;  // after the sprites that hold its sheets, before the textures' factory
  m_spriteAtlas = nullptr;
  if (gfxAssetFactory* assets = m_assetFactory) {
    m_assetFactory = nullptr;
    assets->destroy();
  }
  if (gfxDriverMgr* drivers = m_driverMgr) {
    drivers->_terminate();
    m_driverMgr = nullptr;
    drivers->destroy();
  }
  return true;
}

bool gfxModule::sync() {
  ++m_syncs;
  // Sprites are updated first, then graphics assets, then the scene graph. A failure skips the
  // later stages, though m_syncs has already counted the call.
  if (m_spriteFactory && !m_spriteFactory->update(true)) return false;
  if (m_assetFactory && !m_assetFactory->update(true)) return false;
  return m_sceneGraph ? m_sceneGraph->sync() : true;
}

bool gfxModule::render() { return m_driverMgr ? m_driverMgr->render() : true; }

gfxInterface* gfxModule::createInterface(const char* driverName) {
  gfxInterface* gfx = new gfxInterface();
  if (!gfx) return nullptr;
  gfxDriver* driver = m_driverMgr ? m_driverMgr->createDriver(driverName) : nullptr;
  if (!driver) {
    TW_LOG_ERROR("No valid graphics drivers were found.\f");
    gfx->destroy();
    return nullptr;
  }
  // Until the driver takes it over, gfx belongs to this function, so both failure paths destroy
  // it.
  if (!driver->manageInterface(gfx)) {
    gfx->destroy();
    return nullptr;
  }
  return gfx;
}

bool gfxModule::createContext(gfxRenderer* renderer, sg::Context* context) {
  // _terminate clears m_sceneGraph but leaves the graph in the tree, so the search still finds it
  // afterwards.
  gfxSceneGraph* graph = m_sceneGraph ? m_sceneGraph : findChild<gfxSceneGraph>();
  return graph && graph->createContext(renderer, context);
}

sg::Context* gfxModule::detachContext(gfxRenderer* renderer) {
  gfxSceneGraph* graph = m_sceneGraph ? m_sceneGraph : findChild<gfxSceneGraph>();
  return graph ? graph->detachContext(renderer) : nullptr;
}

void gfxModule::releaseContext(gfxRenderer* renderer) {
  // The fallback counts for shutdown: gfxInterface::_terminate calls this through s_module, which
  // stays set until the module's destructor, so a renderer released after m_sceneGraph was cleared
  // still reaches the graph.
  gfxSceneGraph* graph = m_sceneGraph ? m_sceneGraph : findChild<gfxSceneGraph>();
  if (graph) graph->releaseContext(renderer);
}
