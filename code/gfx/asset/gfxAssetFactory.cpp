// The graphics asset factory: slots, renderers, loading and release.
#include "gfx/asset/gfxAssetFactory.h"

#include "gfx/resource/gfxResourceMgr.h"

// Gives a new asset a slot and a resource on each listed renderer, and takes both back on release.
// _createAsset goes from the base factory's asset to the slot to the load, and a failing step
// undoes the earlier ones. addRenderer runs the same __load for the assets already there, against
// a single renderer. The renderer mutex holds the list still during such a pass; the slot mutex
// guards the pool in short blocks of its own.
HX_CLASS_IMPL_EX(gfxAssetFactory, "gfxAssetFactory", nullptr, &AssetFactory::s_typeInfo, HX_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

gfxAssetFactory::gfxAssetFactory() : AssetFactory("gfxAssetFactory", 101), m_slots(kInitialSlots, kGrowSlots) {
  m_slots.initialize();
}

gfxAssetFactory::~gfxAssetFactory() {
  // The engine factory's destructor releases the remaining assets through
  // _releaseAsset; with no renderer left they only give back their slots.
  MutexLock lock(m_rendererMutex);
  m_renderers.reset();
}

Asset* gfxAssetFactory::_createAsset(AssetInfo* info) {
  Asset* made = AssetFactory::_createAsset(info);
  if (!made) return nullptr;
  gfxAsset* asset = dynamic_cast<gfxAsset*>(made);
  if (!asset) {
    AssetFactory::_releaseAsset(made);
    return nullptr;
  }
  // An index of -1 marks an asset without a slot; it is how the check below sees a failed
  // allocation and why _releaseEverywhere returns early for such an asset.
  asset->_setSlotIndex(-1);
  {
    MutexLock lock(m_slotMutex);
    int index = -1;
    gfxAsset** slot = m_slots.alloc(&index);
    if (slot) {
      *slot = asset;
      asset->_setSlotIndex(index);
    }
  }
  if (asset->getSlotIndex() < 0) {
    AssetFactory::_releaseAsset(asset);
    return nullptr;
  }
  bool loaded;
  {
    MutexLock lock(m_rendererMutex);
    gfxRendererIterator it(m_renderers);
    loaded = asset->__load(&it);
  }
  if (!loaded) {
    // A failed load leaves nothing behind: its resources on the renderers
    // it reached and its slot go with it.
    _releaseAsset(asset);
    return nullptr;
  }
  return asset;
}

void gfxAssetFactory::_releaseEverywhere(gfxAsset* asset) {
  const int slot = asset->getSlotIndex();
  if (slot < 0) return;
  {
    MutexLock lock(m_rendererMutex);
    for (gfxRenderer* renderer : m_renderers) {
      gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
      if (!mgr) continue;
      // Held from lookup to release, so that the resource found is still the one in the slot when
      // it is released.
      MutexLock pool(mgr->getPoolMutex());
      if (gfxResource* resource = mgr->lookup(slot)) mgr->release(resource);
    }
  }
  // The slot is freed after the resources. The other way round, a new asset could be given the
  // index while the old resources still occupy it in the managers.
  MutexLock lock(m_slotMutex);
  gfxAsset** p = m_slots.get(slot);
  if (p && *p == asset) {
    *p = nullptr;
    m_slots.freeIndex(slot);
  }
  asset->_setSlotIndex(-1);
}

void gfxAssetFactory::_releaseAsset(Asset* made) {
  if (!made) return;
  if (gfxAsset* asset = dynamic_cast<gfxAsset*>(made)) _releaseEverywhere(asset);
  AssetFactory::_releaseAsset(made);
}

bool gfxAssetFactory::upload(gfxAsset* asset) {
  return asset && withRenderers([asset](gfxRendererIterator* it) { return asset->__upload(it); });
}

bool gfxAssetFactory::withRenderers(const std::function<bool(gfxRendererIterator*)>& fn) {
  MutexLock lock(m_rendererMutex);
  gfxRendererIterator it(m_renderers);
  return fn(&it);
}

bool gfxAssetFactory::addRenderer(gfxRenderer* renderer) {
  if (!renderer) return false;
  MutexLock lock(m_rendererMutex);
  if (m_renderers.contains(renderer)) return true;
  // A list of one lets the ordinary __load run for the newcomer without creating second resources
  // on the renderers already listed.
  gfxRendererList single;
  single.append(renderer);
  bool result = true;
  gfxResourceMgr* mgr = renderer->getResourceMgr();
  const bool primary = gfxResourceMgr::s_isPrimaryThread();
  _forEachNode([&](AssetNode* node) {
    auto* asset = node->asset ? dynamic_cast<gfxAsset*>(node->asset) : nullptr;
    if (!asset) return;
    gfxRendererIterator it(single);
    // A failure is noted and the pass goes on, so one bad asset does not keep the rest off the
    // renderer.
    if (!asset->__load(&it)) result = false;
  }, [&]() {
    if (primary && mgr) mgr->execute(0.0f);
  });
  m_renderers.append(renderer);
  return result;
}

bool gfxAssetFactory::removeRenderer(gfxRenderer* renderer) {
  MutexLock lock(m_rendererMutex);
  return m_renderers.remove(renderer);
}

int gfxAssetFactory::getSlotPoolSize() {
  MutexLock lock(m_slotMutex);
  return m_slots.getSize();
}

int gfxAssetFactory::getSlotCount() {
  MutexLock lock(m_slotMutex);
  return m_slots.getCount();
}
