// The graphics asset factory: shares textures and vertex buffers and keeps
// the list of live renderers, so that every asset builds its resources on
// each of them. Asset loading onto renderers comes with the asset classes.
#pragma once

#include "platform/asset/AssetFactory.h"

class gfxRenderer;

class gfxAssetFactory : public AssetFactory {
  HX_CLASS(gfxAssetFactory)
public:
  enum { kMaxRenderers = 8 };

  gfxAssetFactory();

  // Registers a renderer; false when it is there already or the table is full.
  bool addRenderer(gfxRenderer* renderer);
  // Forgets a renderer; false when it was not registered.
  bool removeRenderer(gfxRenderer* renderer);
  int getRendererCount();
  bool hasRenderer(gfxRenderer* renderer);

private:
  Mutex m_rendererMutex;
  gfxRenderer* m_renderers[kMaxRenderers];
  int m_rendererCount;
};
