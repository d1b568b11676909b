// Asset factories: one asset per distinct description, shared by reference
// count, kept on a garbage list at count 0 until the next collection.
#pragma once

#include "common/List.h"
#include "platform/asset/Asset.h"
#include "platform/object/objNamedNode.h"
#include "platform_linux/Mutex.h"

// Thread-safe: a recursive mutex guards the buckets, nodes, counts and the
// garbage list; assets are made and (during collection) released outside it.
// A thread asking for an asset that another thread is creating waits for it.
class AssetFactory : public objNamedNode {
  HX_CLASS(AssetFactory)
public:
  // An unnamed factory of 101 buckets (the registry's allocator).
  AssetFactory();
  AssetFactory(const char* name, int buckets);
  explicit AssetFactory(int buckets);
  // Releases every asset, reporting the references still held ("outstanding").
  // Handles that outlive the factory must not be released afterwards.
  ~AssetFactory() override;

  // Finds or makes the asset info describes; out receives one reference.
  // Takes ownership of info in every case. False (and a log line) on failure.
  bool create(AssetInfo* info, AssetRef* out);
  // One reference to an existing asset only; info stays the caller's. With
  // wait, an asset being created is waited for.
  bool getReference(const AssetInfo* info, AssetRef* out, bool wait);
  void addReference(AssetRef* ref);
  void removeReference(AssetRef* ref);
  // Gives back every reference the handle holds and clears it (nothing while
  // the factory is being destroyed).
  void release(AssetRef* ref);

  bool update(bool collect);
  void collectGarbage();
  static void s_garbageCollectAllFactories();
  // Collects garbage, then destroys the node as the tree does.
  void destroy() override;

  int getBucketCount() const { return m_bucketCount; }
  // Number of nodes (assets, including those being created) and garbage entries.
  int getNodeCount();
  int getGarbageCount();

  // Releases a handle whose factory is gone (its node outlived the factory
  // as an orphan without an asset): the node is freed with its last reference.
  static void _releaseOrphan(AssetRef* ref);

protected:
  virtual bool _update() { return true; }
  virtual void _collectGarbage();
  virtual Asset* _createAsset(AssetInfo* info);
  virtual Asset* _recreateAsset(Asset* old, AssetInfo* info);
  virtual void _releaseAsset(Asset* asset);
  virtual bool _logRecreate() { return true; }
  // Whether create() logs an asset it failed to make; false for a factory
  // whose _createAsset names the failure itself.
  virtual bool _logFailure() const { return true; }
  virtual bool _destroyOnRelease() { return false; }

  // Enters a creating node for info in bucket (lock held by the caller, and
  // released here), then makes the asset; null when that fails.
  AssetNode* _create(AssetInfo* info, int bucket);
  // Under the table mutex: fn(node) for each node of each bucket in order,
  // then afterBucket() once the bucket is done.
  template <class Fn, class After>
  void _forEachNode(Fn fn, After afterBucket) {
    MutexLock lock(m_mutex);
    for (int b = 0; b < m_bucketCount; ++b) {
      for (AssetNode* node = m_buckets[b]; node; node = node->next) fn(node);
      afterBucket();
    }
  }
  void _release(AssetNode* node, int count);
  void _destroy(AssetNode* node);

private:
  void _init(int buckets);
  AssetNode* _find(int bucket, const AssetInfo* info);
  void _unlink(AssetNode* node, int bucket);
  void _removeGarbage(AssetNode* node);
  void _addGarbage(AssetNode* node);
  void _logInfo(const char* format, const AssetInfo* info);

  int m_bucketCount = 0;
  AssetNode** m_buckets = nullptr;
  Mutex m_mutex;
  bool m_destroying = false;
  List<AssetNode*, 0> m_garbage;
};
