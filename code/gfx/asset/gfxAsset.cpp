// Graphics assets.
#include "gfx/asset/gfxAsset.h"

#include "gfx/resource/gfxResourceMgr.h"

// Registers the abstract asset classes with the type system and finds an asset's resource by
// looking up its slot index in a renderer's manager.
HX_CLASS_IMPL_EX(gfxAsset, "gfxAsset", nullptr, &Object::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxAsset::Info, "Info", &gfxAsset::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {}

gfxResource* gfxAsset::_lookupResource(gfxRenderer* renderer) const {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  return mgr ? mgr->lookup(m_slot) : nullptr;
}
