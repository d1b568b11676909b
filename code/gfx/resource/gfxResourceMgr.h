// A renderer's resource manager: owns the renderer's resources as children,
// keeps them in a pool by their asset's slot index, and holds the queues of
// API creations, modifications and releases handed over from any thread,
// executed on the primary thread at the start of every frame.
// Locks (both recursive): the pool mutex before the list mutex; the asset
// factory's renderer mutex, when held, before both.
#pragma once

#include <thread>

#include "common/LinkedList.h"
#include "common/Pool.h"
#include "gfx/resource/gfxResource.h"
#include "platform_linux/Mutex.h"

class gfxResourceMgr : public gfxRendererChild {
  HX_CLASS(gfxResourceMgr)
public:
  enum { kInitialSlots = 256, kGrowSlots = 128 };

  gfxResourceMgr();
  ~gfxResourceMgr() override;

  virtual bool initialize() { return true; }
  // Destroys the resources released on other threads (their API objects go
  // here, on the primary thread), then runs the pending creations (once
  // each; failures are not retried) and modifications (each deleted after it
  // ran); true.
  virtual bool execute(float dt);
  // Takes the resource out of the pool and both queues (its pending
  // modifications are deleted unapplied) and destroys it: at once on the
  // primary thread; on another (the pipelined frame's core thread) its
  // creation data goes at once and the resource with its API object at the
  // next execute. The caller holds the pool mutex.
  void release(gfxResource* resource);

  virtual gfxResource::Desc* _allocResourceDesc(const Class* cls) = 0;
  virtual gfxResource::Modification* _allocResourceMod(const Class* cls) = 0;
  virtual gfxResource* _allocResource(const Class* cls, gfxResource::Desc* desc) = 0;

  // Makes a resource of cls for desc in this manager (desc is taken in every
  // case): allocated, added as a child and registered in its slot under the
  // pool mutex, then given its API object at once on the primary thread or
  // queued for the next execute. Null (nothing left) on failure.
  gfxResource* createResource(const Class* cls, gfxResource::Desc* desc);
  // Queues a resource for (re-)creation at the next execute.
  void queueCreation(gfxResource* resource);
  // Points mod at the resource of slot (looked up under the pool mutex) and
  // queues it; false (mod deleted) when the slot holds no resource.
  bool queueModification(int slot, gfxResource::Modification* mod);
  // The resource in slot i, or null; call with the pool mutex held.
  gfxResource* lookup(int slot) const;

  // Slot bookkeeping for gfxResource::_mgr_create; pool mutex held.
  bool _takeSlot(int slot, gfxResource* resource);

  Mutex& getPoolMutex() { return m_poolMutex; }
  Mutex& getListMutex() { return m_listMutex; }
  int getPoolSize() const { return m_pool.getSize(); }
  int getPoolCount() const { return m_pool.getCount(); }
  unsigned getPendingCreations();
  unsigned getPendingModifications();
  unsigned getPendingReleases();

  // Whether the calling thread may call the graphics API: the application's
  // primary thread, or without an application the thread that made the
  // first resource manager.
  static bool s_isPrimaryThread();

private:
  Pool<gfxResource*, MEM_GFX_SYS> m_pool;
  Mutex m_poolMutex;
  LinkedList<gfxResource*, MEM_GFX_SYS> m_creations;
  LinkedList<gfxResource::Modification*, MEM_GFX_SYS> m_mods;
  LinkedList<gfxResource*, MEM_GFX_SYS> m_releases;
  Mutex m_listMutex;
};
