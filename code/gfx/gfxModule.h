// The graphics module: owns what all renderers share (driver manager, scene
// graph, graphics asset factory, the "SpriteFactory" and the image
// processor), makes the contexts' interfaces and, once a frame after the
// update side has run, synchronises and renders.
#pragma once

#include "platform/module/Module.h"

class AssetFactory;
class gfxAssetFactory;
class gfxSpriteAtlas;
class gfxDriver;
class gfxDriverMgr;
class gfxInterface;
class gfxRenderer;
class gfxSceneGraph;
namespace sg {
class Context;
}

class gfxModule : public Module {
  HX_CLASS(gfxModule)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  // Named "GraphicsModule"; becomes gfxInterface::s_module unless another
  // module holds it.
  gfxModule();
  ~gfxModule() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  // Image processor, driver manager (which discovers the drivers), graphics
  // asset factory, sprite factory, sprite atlas and scene graph; false when
  // one fails.
  bool _initialize() override;
  // Every module child that executes; false when one fails.
  bool _execute(float seconds) override;
  // Destroys the sprite factory, the sprite atlas, the graphics asset
  // factory and the driver manager (its drivers tear their interfaces down
  // first); true.
  bool _terminate() override;

  // Between update and render: the factories' updates and collections,
  // then the scene graph's commands; false when one fails.
  bool sync();
  // Renders every driver's interfaces; false when one fails.
  bool render();

  // A new interface adopted by the driver the name selects (see
  // gfxDriverMgr::createDriver); null (logged) when no driver fits.
  gfxInterface* createInterface(const char* driverName);
  bool createContext(gfxRenderer* renderer, sg::Context* context);
  sg::Context* detachContext(gfxRenderer* renderer);
  void releaseContext(gfxRenderer* renderer);

  gfxDriverMgr* getDriverMgr() const { return m_driverMgr; }
  gfxSceneGraph* getSceneGraph() const { return m_sceneGraph; }
  gfxAssetFactory* getAssetFactory() const { return m_assetFactory; }
  AssetFactory* getSpriteFactory() const { return m_spriteFactory; }
  // The pages sprite images are packed into (null before initialisation).
  gfxSpriteAtlas* getSpriteAtlas() const { return m_spriteAtlas; }
  unsigned int getSyncCount() const { return m_syncs; }

private:
  gfxDriverMgr* m_driverMgr;
  gfxSceneGraph* m_sceneGraph;
  gfxAssetFactory* m_assetFactory;
  AssetFactory* m_spriteFactory;
  gfxSpriteAtlas* m_spriteAtlas;
  unsigned int m_syncs;
};
