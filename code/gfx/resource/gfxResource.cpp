// Resources: slot registration and the two-stage creation.
#include "gfx/resource/gfxResource.h"

#include "gfx/asset/gfxAsset.h"
#include "gfx/resource/gfxResourceMgr.h"

// Brings a resource to life in two steps and tracks the second with m_created. _mgr_create claims
// the owner's slot, stores the creation data and runs _create; _mgr_apiCreate later builds the API
// object from it. _mgr_recreate only clears the flag, so the old object stays until the next
// _mgr_apiCreate replaces it, and the caller must see that one follows.
HX_CLASS_IMPL_EX(gfxResource, "gfxResource", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxResource::Desc, "Desc", &gfxResource::s_typeInfo, nullptr, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxResource::Modification, "Modification", &gfxResource::s_typeInfo, nullptr, HX_ALLOC, 0) {}

gfxResourceMgr* gfxResource::getMgr() const { return findAncestor<gfxResourceMgr>(); }

void gfxResource::destroy() {
  _api_release();
  m_created = false;
  _releaseCreationData();
  gfxRendererChild::destroy();
}

bool gfxResource::_mgr_create(Desc* desc) {
  m_created = false;
  _releaseCreationData();
  gfxAsset* owner = desc ? desc->owner.get() : nullptr;
  gfxResourceMgr* mgr = getMgr();
  if (owner && mgr) {
    const int slot = owner->getSlotIndex();
    if (slot < 0 || !mgr->_takeSlot(slot, this)) {
      // The resource has not taken desc yet, so it is deleted here; callers must not touch desc
      // after a failure.
      delete desc;
      return false;
    }
  }
  _setCreationData(desc);
  return _create();
}

bool gfxResource::_mgr_apiCreate() {
  if (m_created) return true;
  // Also runs before the first creation, so _api_release must cope with having no API object.
  _api_release();
  if (!_api_create()) return false;
  m_created = true;
  return true;
}

bool gfxResource::_mgr_recreate(Desc* desc) {
  if (desc) _setCreationData(desc);
  m_created = false;
  return true;
}
