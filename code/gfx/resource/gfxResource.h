// A resource: the form a piece of drawable data takes on one renderer (a
// texture or a vertex buffer with the API object behind it). It is made in
// two stages: creation data on the calling thread, the API object on the
// primary thread only (at once there, else at the manager's next execute).
#pragma once

#include "gfx/asset/gfxAsset.h"
#include "gfx/gfxRenderer.h"
#include "platform/object/ClassRef.h"

class gfxResourceMgr;

class gfxResource : public gfxRendererChild {
  HX_CLASS(gfxResource)
public:
  // Everything needed to make the API object; owned by its resource.
  class Desc : public Base {
    HX_CLASS(Desc)
    HX_MEMORY_CATEGORY(MEM_GFX_SYS)
  public:
    Desc() {}
    ClassPtr<gfxAsset> owner;  // null for a resource no asset owns
  };
  // A change of contents, owned by the manager's queue until applied or dropped.
  class Modification : public Base {
    HX_CLASS(Modification)
    HX_MEMORY_CATEGORY(MEM_GFX_SYS)
  public:
    Modification() {}
    ClassPtr<gfxResource> target;
  };

  gfxResource() : m_slot(-1), m_created(false) {}
  // Releases the API object and the creation data, then the node.
  void destroy() override;

  virtual Desc* getDesc() = 0;
  virtual unsigned getSize() const { return 0; }
  virtual bool _api_create() = 0;
  virtual void _api_release() = 0;
  virtual bool _modify(Modification* mod) = 0;
  virtual bool _create() = 0;
  // Takes ownership of desc (deleting earlier data).
  virtual void _setCreationData(Desc* desc) = 0;
  virtual void _releaseCreationData() = 0;

  // Registers a resource already added under its manager in the slot of its
  // owner asset (no slot without one) and gives it desc; false when the
  // owner's slot index is negative or the slot is taken, or _create fails.
  bool _mgr_create(Desc* desc);
  // Makes the API object unless it exists; primary thread only.
  bool _mgr_apiCreate();
  // New creation data (when given); the API object is made again at the
  // next API creation, which releases the old one first.
  bool _mgr_recreate(Desc* desc);

  int getSlotIndex() const { return m_slot; }
  bool isCreated() const { return m_created; }
  gfxResourceMgr* getMgr() const;

protected:
  friend class gfxResourceMgr;
  int m_slot;
  bool m_created;
};
