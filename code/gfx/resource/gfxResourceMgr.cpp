// The resource manager: pool by slot, pending creations and modifications.
#include "gfx/resource/gfxResourceMgr.h"

#include <atomic>

#include "platform/app/Application.h"

// Carries resources from creation to destruction while keeping graphics API work on the primary
// thread. createResource fills the pool slot and either builds the API object at once or queues
// it; execute later drains the queues in a fixed order: releases, creations, modifications.
// release undoes all of this, removing the resource from the pool and the queues before it is
// destroyed or handed over. Slots are guarded by the pool mutex and the queues by the list mutex,
// and code needing both takes the pool mutex first.
HX_CLASS_IMPL_EX(gfxResourceMgr, "gfxResourceMgr", nullptr, &gfxRendererChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxResource", CHILD_FILTER_ALLOW);
}

namespace {
// The thread that made the first manager (the renderers are made on the
// primary thread); consulted only when no application runs.
std::atomic<bool> s_haveFirstThread{false};
std::thread::id s_firstThread;
}  // namespace

gfxResourceMgr::gfxResourceMgr() : m_pool(kInitialSlots, kGrowSlots) {
  m_pool.initialize();
  bool expected = false;
  // The exchange succeeds for one constructor only, so later managers leave the recorded thread
  // alone.
  if (s_haveFirstThread.compare_exchange_strong(expected, true)) s_firstThread = std::this_thread::get_id();
}

gfxResourceMgr::~gfxResourceMgr() {
  MutexLock lock(m_listMutex);
  // Queued modifications belong to the queue and are deleted; the creation queue only points at
  // resources owned as children.
  for (gfxResource::Modification* mod : m_mods) delete mod;
  m_mods.reset();
  m_creations.reset();
  // Resources still waiting for their release are children: they go with
  // the other children.
  m_releases.reset();
}

bool gfxResourceMgr::s_isPrimaryThread() {
  if (g_platformApp) return g_platformApp->isPrimaryThread();
  return s_haveFirstThread.load() && std::this_thread::get_id() == s_firstThread;
}

gfxResource* gfxResourceMgr::lookup(int slot) const {
  if (slot < 0 || slot >= m_pool.getSize()) return nullptr;
  gfxResource** p = m_pool.get(slot);
  return p ? *p : nullptr;
}

bool gfxResourceMgr::_takeSlot(int slot, gfxResource* resource) {
  MutexLock lock(m_poolMutex);
  gfxResource** p = m_pool.allocAt(slot);
  if (!p) return false;
  *p = resource;
  resource->m_slot = slot;
  return true;
}

gfxResource* gfxResourceMgr::createResource(const Class* cls, gfxResource::Desc* desc) {
  gfxResource* resource = nullptr;
  {
    MutexLock lock(m_poolMutex);
    resource = _allocResource(cls, desc);
    if (!resource) {
      delete desc;
      return nullptr;
    }
    if (!_addChild(resource, nullptr)) {
      delete desc;
      // Not a child and without a slot or queue entry yet, so it is destroyed directly instead of
      // through release.
      resource->destroy();
      return nullptr;
    }
    if (!resource->_mgr_create(desc)) {
      // _mgr_create has already taken or deleted desc, so unlike the failures above nothing
      // deletes it here.
      release(resource);
      return nullptr;
    }
  }
  MutexLock lock(m_listMutex);
  if (s_isPrimaryThread() && !resource->isCreated()) resource->_mgr_apiCreate();
  else m_creations.append(resource);
  return resource;
}

void gfxResourceMgr::queueCreation(gfxResource* resource) {
  MutexLock lock(m_listMutex);
  m_creations.append(resource);
}

bool gfxResourceMgr::queueModification(int slot, gfxResource::Modification* mod) {
  MutexLock lock(m_poolMutex);
  gfxResource* resource = lookup(slot);
  if (!resource) {
    delete mod;
    return false;
  }
  // The target's weak reference links into the resource's list, which the
  // execution (on the primary thread, under the list's lock) unlinks from.
  MutexLock list(m_listMutex);
  mod->target = resource;
  m_mods.append(mod);
  return true;
}

bool gfxResourceMgr::execute(float) {
  for (;;) {
    // The children change under the pool mutex, as where resources are made.
    MutexLock pool(m_poolMutex);
    gfxResource* gone = nullptr;
    {
      MutexLock lock(m_listMutex);
      if (!m_releases.removeHead(&gone)) break;
    }
    // Runs with the pool mutex held but the list mutex already given back; the pool mutex is also
    // dropped between resources, letting waiting threads in.
    gone->destroy();
  }
  MutexLock lock(m_listMutex);
  for (auto* node = m_creations.getHead(); node;) {
    // Fetched first because the node may be removed below.
    auto* next = node->next();
    gfxResource* resource = node->value();
    if (!resource->isCreated()) {
      m_creations._removeNodeNoLock(node);
      resource->_mgr_apiCreate();
    }
    node = next;
  }
  gfxResource::Modification* mod = nullptr;
  // Modifications follow the creations, so one queued for a resource made in this same call finds
  // its API object. A target destroyed meanwhile reads as null, and its modification is just
  // deleted.
  while (m_mods.removeHead(&mod)) {
    if (gfxResource* target = mod->target.get()) target->_modify(mod);
    delete mod;
  }
  return true;
}

void gfxResourceMgr::release(gfxResource* resource) {
  if (!resource) return;
  {
    MutexLock lock(m_poolMutex);
    const int slot = resource->m_slot;
    // The slot is freed only if this resource still occupies it, so another resource's entry is
    // never dropped.
    if (slot >= 0 && lookup(slot) == resource) m_pool.freeIndex(slot);
    resource->m_slot = -1;
  }
  {
    MutexLock lock(m_listMutex);
    // queueCreation does not look for duplicates, so the resource may be waiting more than once.
    while (m_creations.remove(resource)) {
    }
    for (auto* node = m_mods.getHead(); node;) {
      auto* next = node->next();
      gfxResource::Modification* mod = node->value();
      if (mod->target.get() == resource || !mod->target.get()) {
        m_mods._removeNodeNoLock(node);
        delete mod;
      }
      node = next;
    }
    // The API object may only be released on the primary thread. Until execute gets there the
    // resource remains a child, but its slot can already be taken by a successor.
    if (!s_isPrimaryThread()) {
      resource->_releaseCreationData();
      m_releases.append(resource);
      return;
    }
  }
  resource->destroy();
}

unsigned gfxResourceMgr::getPendingCreations() {
  MutexLock lock(m_listMutex);
  return m_creations.getCount();
}

unsigned gfxResourceMgr::getPendingModifications() {
  MutexLock lock(m_listMutex);
  return m_mods.getCount();
}

unsigned gfxResourceMgr::getPendingReleases() {
  MutexLock lock(m_listMutex);
  return m_releases.getCount();
}
