// Asset factories: finding, creating, sharing, releasing and collecting assets.
#include "platform/asset/AssetFactory.h"

#include <cstring>

#include "platform/log/logServer.h"

// name         member   default  (no values)
// Asset factories are services (each joins the process-wide list): never made from data.
HX_CLASS_IMPL_EX(AssetFactory, "AssetFactory", nullptr, &objNamedNode::s_typeInfo, HX_ALLOC, CLASS_FLAG_SERVICE) {}

namespace {

// A static inside a function is built on first use, so a factory constructed during static
// initialization finds the mutex ready.
Mutex& factoryListMutex() {
  static Mutex s_Mutex_AssetFactoryList;
  return s_Mutex_AssetFactoryList;
}

List<AssetFactory*, 0>& factoryList() {
  static List<AssetFactory*, 0> s_Manager_AssetFactoryList;
  return s_Manager_AssetFactoryList;
}

// Guards the counts of orphan nodes (nodes whose factory is gone).
Mutex& orphanMutex() {
  static Mutex s_orphanMutex;
  return s_orphanMutex;
}

const char* assetClassName(const AssetInfo* info) {
  const Class* cls = info ? info->_getAssetClass() : nullptr;
  const char* name = cls ? cls->getScopedName() : nullptr;
  return name ? name : "";
}

// Longest a creator waits between looks at a node being created (seconds).
constexpr unsigned long long kCreateWaitMicroseconds = 100000;

}  // namespace

// A condition per process: creations are rare, so one shared signal is enough.
static Cond& createdCond() {
  static Cond s_created;
  return s_created;
}

AssetFactory::AssetFactory() { _init(101); }

AssetFactory::AssetFactory(const char* name, int buckets) : objNamedNode(name) { _init(buckets); }

AssetFactory::AssetFactory(int buckets) { _init(buckets); }

// If buckets is not positive or the allocation fails, the count is 0. The factory still joins the
// list, but create and getReference then return false.
void AssetFactory::_init(int buckets) {
  m_bucketCount = buckets > 0 ? buckets : 0;
  if (m_bucketCount) {
    m_buckets = static_cast<AssetNode**>(MemoryManager::Alloc(MEM_MAIN, sizeof(AssetNode*) * m_bucketCount));
    if (m_buckets) {
      memset(m_buckets, 0, sizeof(AssetNode*) * m_bucketCount);
    } else {
      m_bucketCount = 0;
    }
  }
  MutexLock lock(factoryListMutex());
  factoryList().append(this);
}

AssetFactory::~AssetFactory() {
  {
    MutexLock lock(m_mutex);
    m_destroying = true;
    // The nodes are deleted or orphaned below, so the garbage list lets go of them first.
    for (auto it = m_garbage.begin(); it != m_garbage.end(); ++it) (*it)->onGarbage = false;
    m_garbage.clear();
    for (int b = 0; b < m_bucketCount; ++b) {
      while (AssetNode* node = m_buckets[b]) {
        m_buckets[b] = node->next;
        node->next = nullptr;
        Asset* asset = node->asset;
        AssetInfo* info = node->info;
        if (node->count > 0) {
          TW_LOG_ERROR("Factory[ ^B%s^^ ]: ^R%d^^ outstanding %s for ^Y%s^^:\f", getName(), node->count,
                                node->count == 1 ? "reference" : "references", assetClassName(info));
          if (info) info->logFiles();
          // The asset goes now; the node stays for the handles that still
          // point at it and is freed by the last of them.
          MutexLock orphanLock(orphanMutex());
          // Clearing asset is what sends a later AssetRef::release to _releaseOrphan instead of to
          // this factory.
          node->asset = nullptr;
          node->info = nullptr;
          node->flags = AssetNode::FLAG_ORPHAN;
        } else {
          delete node;
        }
        // The asset goes before its description, because _releaseAsset calls _release on that
        // description.
        _releaseAsset(asset);
        if (info) info->destroy();
      }
    }
    MemoryManager::Free(MEM_MAIN, m_buckets);
    m_buckets = nullptr;
    m_bucketCount = 0;
  }
  // Taken only after m_mutex has been released. s_garbageCollectAllFactories locks the list first
  // and then a factory, so holding both here in the opposite order could deadlock.
  MutexLock lock(factoryListMutex());
  factoryList().remove(this);
}

// Takes back all references of the handle at once. With 3 on the node and 2 in the handle, 1
// remains and the node lives on; the handle that brings the count to 0 deletes it.
void AssetFactory::_releaseOrphan(AssetRef* ref) {
  if (!ref || !ref->node) return;
  AssetNode* node = ref->node;
  bool free = false;
  {
    MutexLock lock(orphanMutex());
    if (!(node->flags & AssetNode::FLAG_ORPHAN)) return;
    node->count -= ref->count;
    free = node->count <= 0;
  }
  if (free) delete node;
  ref->node = nullptr;
  ref->count = 0;
}

// The format must take two strings, the factory's name and then the asset class name.
void AssetFactory::_logInfo(const char* format, const AssetInfo* info) {
  TW_LOG_ERROR(format, getName(), assetClassName(info));
  if (info) info->logFiles();
}

// Needs m_mutex held and a valid bucket. Nodes still being created are found too, so callers test
// FLAG_CREATING.
AssetNode* AssetFactory::_find(int bucket, const AssetInfo* info) {
  for (AssetNode* n = m_buckets[bucket]; n; n = n->next) {
    if (n->info && n->info->compare(info) == 0) return n;
  }
  return nullptr;
}

// Walks the links rather than the nodes, so removing the head of a bucket is no special case.
void AssetFactory::_unlink(AssetNode* node, int bucket) {
  AssetNode** link = &m_buckets[bucket];
  while (*link && *link != node) link = &(*link)->next;
  if (*link) *link = node->next;
  node->next = nullptr;
}

void AssetFactory::_removeGarbage(AssetNode* node) {
  if (node->onGarbage) {
    m_garbage.remove(node);
    node->onGarbage = false;
  }
}

// The flag is set only when the append worked, so it agrees with the list and a node is not
// entered twice.
void AssetFactory::_addGarbage(AssetNode* node) {
  if (!node->onGarbage && m_garbage.append(node)) node->onGarbage = true;
}

// Takes over info in every case: it ends up owned by a node or is destroyed before the return, so
// the caller must not use it afterwards. On success out holds one reference.
bool AssetFactory::create(AssetInfo* info, AssetRef* out) {
  if (out) {
    out->node = nullptr;
    out->count = 0;
  }
  if (!info || !out) {
    if (info) info->destroy();
    return false;
  }
  const int bucket = m_bucketCount ? info->_getHashIndex(m_bucketCount) : -1;
  if (bucket >= 0) {
    m_mutex.lock();
    AssetNode* node = _find(bucket, info);
    while (node && (node->flags & AssetNode::FLAG_CREATING)) {
      // Another thread is making it: wait until it is ready or gone.
      createdCond().waitFor(m_mutex, kCreateWaitMicroseconds);
      // Looked up again after each wait, because the lock was given up meanwhile and a failed
      // creation deletes the node.
      node = _find(bucket, info);
    }
    if (node) {
      bool keepInfo = false;
      // A node may be there without an asset. It is filled from the new description if that has
      // the node's class or one derived from it. The old description is destroyed only after the
      // new asset exists.
      if (!node->asset && node->info && info->getClass()->isA(node->info->getClass())) {
        Asset* asset = _createAsset(info);
        if (asset) {
          asset->m_factory = this;
          node->asset = asset;
          node->info->destroy();
          node->info = info;
          keepInfo = true;
        }
      }
      if (!keepInfo) info->destroy();
      // A node waiting for collection is taken back here, so asking again for a recently released
      // asset does not load it anew.
      if (node->count == 0) _removeGarbage(node);
      ++node->count;
      m_mutex.unlock();
      out->node = node;
      out->count = 1;
      return true;
    }
    // Announce the creation under the same hold as the look-up, so a second
    // thread asking for the same asset waits for this one instead of making
    // its own.
    node = _create(info, bucket);
    if (node) {
      out->node = node;
      out->count = 1;
      return true;
    }
  }
  // Reached with the lock released, and with info still alive for the log line.
  if (_logFailure()) _logInfo("Factory[ ^B%s^^ ]: Failed to create ^Y%s^^:\f", info);
  info->destroy();
  return false;
}

AssetNode* AssetFactory::_create(AssetInfo* info, int bucket) {
  // Called with the factory lock held once; the lock is released while the
  // asset is made.
  AssetNode* node = new AssetNode;
  if (!node) {
    m_mutex.unlock();
    return nullptr;
  }
  // The node enters its bucket complete except for the asset, with the creator's reference already
  // counted. Other threads that find it wait on the flag.
  node->info = info;
  node->count = 1;
  node->flags = AssetNode::FLAG_CREATING;
  node->next = m_buckets[bucket];
  m_buckets[bucket] = node;
  // Making the asset may take long or ask this factory for other assets, so the lock must not be
  // held meanwhile.
  m_mutex.unlock();
  Asset* asset = _createAsset(info);
  MutexLock lock(m_mutex);
  if (asset) {
    asset->m_factory = this;
    node->asset = asset;
    node->flags &= ~AssetNode::FLAG_CREATING;
    createdCond().broadcast();
    return node;
  }
  // The description goes back to create, which logs and destroys it. Waiting threads wake, find no
  // node, and in create make their own attempt.
  _unlink(node, bucket);
  node->info = nullptr;
  delete node;
  createdCond().broadcast();
  return nullptr;
}

// Finds but never creates, and info stays the caller's. With wait false, an asset still being made
// counts as not found.
bool AssetFactory::getReference(const AssetInfo* info, AssetRef* out, bool wait) {
  if (out) {
    out->node = nullptr;
    out->count = 0;
  }
  if (!info || !out || !m_bucketCount) return false;
  const int bucket = info->_getHashIndex(m_bucketCount);
  if (bucket < 0) return false;
  MutexLock lock(m_mutex);
  AssetNode* node = _find(bucket, info);
  while (node && (node->flags & AssetNode::FLAG_CREATING)) {
    if (!wait) return false;
    createdCond().waitFor(m_mutex, kCreateWaitMicroseconds);
    node = _find(bucket, info);
  }
  if (!node) return false;
  if (node->count == 0) _removeGarbage(node);
  ++node->count;
  out->node = node;
  out->count = 1;
  return true;
}

void AssetFactory::addReference(AssetRef* ref) {
  if (!ref || !ref->node) return;
  MutexLock lock(m_mutex);
  if (ref->node->count == 0) _removeGarbage(ref->node);
  ++ref->node->count;
  ++ref->count;
}

// Gives back one reference. A node that reaches 0 goes to the garbage list without asking
// _destroyOnRelease; the handle is cleared when its own count runs out.
void AssetFactory::removeReference(AssetRef* ref) {
  if (!ref || !ref->node) return;
  MutexLock lock(m_mutex);
  if (--ref->node->count == 0) _addGarbage(ref->node);
  if (--ref->count <= 0) {
    ref->node = nullptr;
    ref->count = 0;
  }
}

void AssetFactory::release(AssetRef* ref) {
  if (!ref) return;
  MutexLock lock(m_mutex);
  if (m_destroying) return;
  _release(ref->node, ref->count);
  ref->node = nullptr;
  ref->count = 0;
}

// Needs the lock held. With 3 on the node and a handle of 2, 1 remains and nothing more happens;
// at 0 the node is destroyed at once or listed as garbage, as _destroyOnRelease decides.
void AssetFactory::_release(AssetNode* node, int count) {
  if (!node) return;
  if (node->count >= count) {
    node->count -= count;
    if (node->count > 0) return;
    if (_destroyOnRelease()) {
      _destroy(node);
    } else if (count != 0) {
      _addGarbage(node);
    }
  } else {
    _destroy(node);
  }
}

void AssetFactory::_destroy(AssetNode* node) {
  const int bucket = node->info ? node->info->_getHashIndex(m_bucketCount) : -1;
  if (bucket >= 0) {
    _unlink(node, bucket);
  } else {
    for (int b = 0; b < m_bucketCount; ++b) _unlink(node, b);
  }
  _removeGarbage(node);
  // Both pointers are saved before the node is deleted. The description goes last, since releasing
  // the asset still calls it.
  Asset* asset = node->asset;
  AssetInfo* info = node->info;
  delete node;
  _releaseAsset(asset);
  if (info) info->destroy();
}

// Must be entered with m_mutex held exactly once, because the unlock inside the loop has to really
// free it.
void AssetFactory::_collectGarbage() {
  AssetNode* node;
  while (m_garbage.removeFirst(&node)) {
    node->onGarbage = false;
    // A node taken back since it was listed (count above 0) stays.
    if (node->count > 0) continue;
    Asset* asset = node->asset;
    AssetInfo* info = node->info;
    const int bucket = info ? info->_getHashIndex(m_bucketCount) : -1;
    if (bucket >= 0) _unlink(node, bucket);
    delete node;
    // Released around the disposal, so an asset may give back its own references to this factory.
    // Nodes that become garbage that way are appended and picked up by this same loop.
    m_mutex.unlock();
    _releaseAsset(asset);
    if (info) info->destroy();
    m_mutex.lock();
  }
}

void AssetFactory::collectGarbage() {
  MutexLock lock(m_mutex);
  _collectGarbage();
}

// When _update returns false, nothing is collected either.
bool AssetFactory::update(bool collect) {
  if (!_update()) return false;
  if (collect) collectGarbage();
  return true;
}

void AssetFactory::s_garbageCollectAllFactories() {
  // Held for the whole walk, so a factory being destroyed on another thread cannot leave the list
  // while it is in use.
  MutexLock listLock(factoryListMutex());
  for (AssetFactory* f : factoryList()) {
    MutexLock lock(f->m_mutex);
    f->_collectGarbage();
  }
}

void AssetFactory::destroy() {
  collectGarbage();
  objNamedNode::destroy();
}

// Sets the description only; create and _create set m_factory afterwards, which AssetRef needs to
// find its way back.
Asset* AssetFactory::_createAsset(AssetInfo* info) {
  Asset* asset = info->_allocate();
  if (asset) asset->m_info = info;
  return asset;
}

Asset* AssetFactory::_recreateAsset(Asset* old, AssetInfo* info) {
  if (_logRecreate()) {
    _logInfo("Factory[ ^B%s^^ ]: ^RReloading^^ ^Y%s^^:\f", info);
  }
  Asset* fresh = _createAsset(info);
  // The old asset is released even when making the new one failed, so a null result means that
  // neither is left.
  _releaseAsset(old);
  return fresh;
}

// An asset is disposed of by its own description, so that description must still be alive here.
void AssetFactory::_releaseAsset(Asset* asset) {
  if (asset && asset->getInfo()) asset->getInfo()->_release(asset);
}

// Counts nodes still being created and those waiting for collection as well.
int AssetFactory::getNodeCount() {
  MutexLock lock(m_mutex);
  int n = 0;
  for (int b = 0; b < m_bucketCount; ++b)
    for (AssetNode* node = m_buckets[b]; node; node = node->next) ++n;
  return n;
}

int AssetFactory::getGarbageCount() {
  MutexLock lock(m_mutex);
  return m_garbage.getCount();
}
