// The graphics asset factory's renderer list.
#include "gfx/asset/gfxAssetFactory.h"

HX_CLASS_IMPL_EX(gfxAssetFactory, "gfxAssetFactory", nullptr, &AssetFactory::s_typeInfo, HX_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

gfxAssetFactory::gfxAssetFactory() : AssetFactory("GraphicsAssetFactory", 101), m_renderers{}, m_rendererCount(0) {}

bool gfxAssetFactory::addRenderer(gfxRenderer* renderer) {
  MutexLock lock(m_rendererMutex);
  if (!renderer || m_rendererCount == kMaxRenderers) return false;
  for (int i = 0; i < m_rendererCount; ++i)
    if (m_renderers[i] == renderer) return false;
  m_renderers[m_rendererCount++] = renderer;
  return true;
}

bool gfxAssetFactory::removeRenderer(gfxRenderer* renderer) {
  MutexLock lock(m_rendererMutex);
  for (int i = 0; i < m_rendererCount; ++i) {
    if (m_renderers[i] != renderer) continue;
    m_renderers[i] = m_renderers[--m_rendererCount];
    m_renderers[m_rendererCount] = nullptr;
    return true;
  }
  return false;
}

int gfxAssetFactory::getRendererCount() {
  MutexLock lock(m_rendererMutex);
  return m_rendererCount;
}

bool gfxAssetFactory::hasRenderer(gfxRenderer* renderer) {
  MutexLock lock(m_rendererMutex);
  for (int i = 0; i < m_rendererCount; ++i)
    if (m_renderers[i] == renderer) return true;
  return false;
}
