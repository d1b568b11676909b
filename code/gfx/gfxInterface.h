// Binds one context to the graphics system: made by the module for a named
// driver, adopted by that driver, it owns the context's window and renderer,
// recreates the device when the window asks for it, and its statics are the
// update side's road to the render side.
#pragma once

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxDriver.h"
#include "gfx/gfxWindow.h"
#include "math/Vec2f.h"
#include "platform/object/ClassRef.h"

class AssetInfo;
class AssetRef;
class gfxAsset;
class gfxModule;
class hxWebInterface;
namespace sg {
class View;
}
#include "gfx/sg/sgContext.h"
#include "gfx/sprite/gfxFont.h"

class gfxInterface : public gfxDriverChild {
  HX_CLASS(gfxInterface)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  // What a context asks of its window.
  struct CreateParams {
    const char* name = nullptr;          // the window's object name (the context's name)
    const char* caption = nullptr;       // the window caption
    hxWebInterface* host = nullptr;      // an embedding web host, or null
    bool fullscreenCapable = true;
    float fullscreenNormal[2] = {0.0f, 0.0f};
    float fullscreenWide[2] = {0.0f, 0.0f};
    float windowed[2] = {0.0f, 0.0f};
  };

  gfxInterface();
  // _terminate, then the tree's destroy.
  void destroy() override;

  // An interface of the named driver with its window and device; null
  // (logged) without a module, without a driver, or when the window or the
  // device cannot be made.
  static gfxInterface* s_createInterface(const char* driverName, CreateParams* params);
  // The one graphics module (null before it exists and after it is gone).
  static gfxModule* s_module;

  // Graphics assets through the module's asset factory; false (nothing
  // changed) without a module.
  static bool createAsset(AssetInfo* info, AssetRef* out);
  static void releaseAsset(AssetRef* ref);
  // Hands an asset's changed data to every renderer; false without a module.
  static bool uploadAsset(gfxAsset* asset);
  // Paints an image file's picture into a dynamic texture on every renderer
  // (gfxAssetTexture2d::__paintArea); false without a module or when it fails.
  static bool paintArea(gfxAssetTexture2d* texture, const img::Data& picture, const gfxAssetTexture2d::Area& area);
  // Sprites and fonts through the module's "SpriteFactory" (which takes
  // ownership of the info in every case); false (nothing changed) without a
  // module or when the asset cannot be made.
  static bool createSprite(gfxSprite::Info* info, AssetPtr<gfxSprite>* out);
  static bool createFont(gfxFont::Info* info, AssetPtr<gfxFont>* out);
  // A sprite from a "Sprite" file pair: a ".spr" file, or a colour image with
  // its alpha image. False (out left empty) for an empty name or when the
  // sprite cannot be made.
  static bool createSpriteFromFiles(HX_FILE_REF sprite, HX_FILE_REF alpha, AssetPtr<gfxSprite>* out);
  // A reference to a sprite that exists (info stays the caller's); with wait
  // a sprite another thread is making is waited for.
  static bool getSpriteReference(const gfxSprite::Info* info, AssetPtr<gfxSprite>* out, bool wait);
  static void releaseSprite(AssetPtr<gfxSprite>* sprite);
  static void releaseFont(AssetPtr<gfxFont>* font);

  gfxWindow* getWindow() const { return m_window.get(); }
  gfxRenderer* getRenderer() const { return m_renderer; }
  gfxAdapter* getAdapter() const { return m_adapter; }
  void setAdapter(gfxAdapter* adapter) { m_adapter = adapter; }
  bool isRecreatePending() const { return m_recreatePending; }
  float getRecreateTimer() const { return m_recreateTimer; }

  // Queues the view under parent for this interface's renderer; false, with
  // nothing queued, without a renderer or a module.
  bool addView(sg::View* view, sg::View* parent);
  // Queues the view's removal (even without a renderer).
  void removeView(sg::View* view);
  // The same for an owner's view record (AddView, RemView of the scene graph).
  bool addView(sg::View::Data* view, sg::View::Data* parent);
  bool removeView(sg::View::Data* view);
  // Realize, Forget and DestroyData of render data records on the scene
  // graph; false (nothing queued) without a module.
  static bool realize(sg::Base::Data* data, sg::Base::Data* parent, sg::Base::Data* after);
  static bool forget(sg::Base::Data* data);
  static bool destroyData(sg::Base::Data* data);
  // Stops or resumes drawing; nothing without a renderer.
  void suspend(bool on);
  // Frames whose picture the renderer skips: their off-screen targets'
  // passes still draw, nothing is presented (nothing without a renderer).
  void setSkipFrameCounter(int frames);

  // Window reactions: a resize recreates the device at the next render; a
  // move onto another adapter once the execution passes reach 1.0.
  void _onSize();
  void _onMove();

  // Once a frame from the driver: sleeps while suspended, else advances the
  // recreate timer while recreation is pending; true.
  virtual bool _execute(float seconds);
  // Draws a frame, or recreates the device when due; true.
  virtual bool render();
  // Releases the render context, the renderer and the window; false (the
  // renderer kept) when the renderer's teardown fails.
  virtual bool _terminate();

  // Makes the driver's window, places it under the window manager and
  // creates the device; false on failure (logged).
  bool _createWindow(const CreateParams* params);
  // A renderer for the chosen device, keeping the render context of the
  // previous one; false when it cannot be initialised.
  bool _createRenderer(gfxDriver::DeviceMatchOptions* options);
  // The window manager above the interface, else the first in its subtree.
  objNode* _findWindowMgr() const;

protected:
  gfxAdapter* m_adapter;
  ClassPtr<gfxWindow> m_window;
  gfxRenderer* m_renderer;
  bool m_recreatePending;
  float m_recreateTimer;
};
