// The graphics asset factory: shares textures and vertex buffers, gives every
// asset a slot index that all renderers' resource managers share, loads each
// new asset onto every live renderer and every live asset onto a renderer
// that joins, uploads changes to all of them and releases an asset's
// resources everywhere before the asset goes.
// Locks (recursive): renderer mutex, then a manager's pool mutex, then its
// list mutex (or renderer mutex, then the table mutex); the slot mutex is
// never held with another.
#pragma once

#include <functional>

#include "common/Pool.h"
#include "gfx/asset/gfxAsset.h"
#include "platform/asset/AssetFactory.h"

class gfxAssetFactory : public AssetFactory {
  HX_CLASS(gfxAssetFactory)
public:
  enum { kInitialSlots = 256, kGrowSlots = 128 };

  gfxAssetFactory();
  ~gfxAssetFactory() override;

  // Appends a renderer and loads every live asset onto it (its manager run
  // after each bucket on the primary thread). False when an asset failed to
  // load onto it; the renderer is added all the same. A renderer already in
  // the list is not added twice.
  bool addRenderer(gfxRenderer* renderer);
  // Takes a renderer off the list; false when it was not there.
  bool removeRenderer(gfxRenderer* renderer);
  // Hands the asset's changed data to every live renderer.
  bool upload(gfxAsset* asset);
  // fn over the live renderers, their list held still meanwhile (a renderer
  // joins before or after, never during); fn's result.
  bool withRenderers(const std::function<bool(gfxRendererIterator*)>& fn);

  int getSlotPoolSize();
  int getSlotCount();

protected:
  bool _update() override { return true; }
  Asset* _createAsset(AssetInfo* info) override;
  void _releaseAsset(Asset* asset) override;

private:
  // Frees the asset's resource on every renderer and then its slot.
  void _releaseEverywhere(gfxAsset* asset);

  Mutex m_rendererMutex;
  Mutex m_slotMutex;
  gfxRendererList m_renderers;
  Pool<gfxAsset*, MEM_GFX_SYS> m_slots;
};
