// A graphics asset: renderer-independent drawable data (a texture or a
// vertex buffer) shared by reference through the graphics asset factory. Its
// slot index names it in the factory and in every renderer's resource
// manager, where it owns one resource per live renderer.
#pragma once

#include "common/LinkedList.h"
#include "platform/asset/Asset.h"
#include "platform/object/Object.h"

class gfxRenderer;
class gfxResource;

using gfxRendererIterator = Iterator<gfxRenderer*, MEM_GFX_SYS>;
using gfxRendererList = LinkedList<gfxRenderer*, MEM_GFX_SYS>;

class gfxAsset : public Object, public Asset {
  HX_CLASS(gfxAsset)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  class Info : public AssetInfo {
    HX_CLASS(Info)
  public:
    Info() {}
  };

  gfxAsset() : m_slot(-1) {}

  // Builds the asset's data and its resource on each renderer the iterator
  // visits (positioned before the first); true on success.
  virtual bool __load(gfxRendererIterator* it) = 0;
  // Hands changed data to each renderer visited.
  virtual bool __upload(gfxRendererIterator* it) = 0;
  // Rebuilds the data from its source and re-creates each resource.
  virtual bool __reload(gfxRendererIterator* it) = 0;

  int getSlotIndex() const { return m_slot; }
  void _setSlotIndex(int slot) { m_slot = slot; }

  // The asset's resource on a renderer, or null; call with that renderer's
  // resource-manager pool mutex held.
  gfxResource* _lookupResource(gfxRenderer* renderer) const;

private:
  int m_slot;
};
