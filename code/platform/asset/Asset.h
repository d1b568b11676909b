// Shared assets: the base of everything loaded from files and shared by
// reference (Asset), its description (AssetInfo) and the handle users hold.
#pragma once

#include <cstdint>

#include "platform/memory/MemoryManager.h"
#include "platform/object/Object.h"

class AssetFactory;
class AssetInfo;

// Base of every asset. An asset class may carry it as a second base; its
// description's _release then disposes of the whole object.
class Asset {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  Asset() : m_factory(nullptr), m_info(nullptr) {}
  virtual ~Asset();
  Asset(const Asset&) = delete;
  Asset& operator=(const Asset&) = delete;

  // The factory that made the asset (set after creation), or null.
  AssetFactory* getFactory() const { return m_factory; }
  // The description it was made from (owned by the factory's node), or null.
  AssetInfo* getInfo() const { return m_info; }

private:
  friend class AssetFactory;
  AssetFactory* m_factory;
  AssetInfo* m_info;
};

// Description of an asset. Its values of type FILE are the asset's identity:
// two descriptions are one asset when those references are equal.
class AssetInfo : public Object {
  HX_CLASS(AssetInfo)
public:
  AssetInfo() {}
  ~AssetInfo() override;

  // 0 when both describe the same asset, 1 otherwise. A description without
  // FILE values never matches.
  virtual int compare(const AssetInfo* other) const;
  // One log line "name: file" per FILE value.
  virtual void logFiles() const;
  // Makes the asset (base: null).
  virtual Asset* _allocate();
  // Makes the asset for a client object (base: null; factories do not call it).
  virtual Asset* _allocateWithClient(Object* client);
  // Destroys an asset made by _allocate (base: nothing).
  virtual void _release(Asset* asset);
  // Class of the assets made (for log texts; base: null).
  virtual const Class* _getAssetClass() const;
  // Bucket of this description for the given bucket count; -1 for 0 buckets.
  virtual int _getHashIndex(int buckets) const;
};

// One asset of a factory.
struct AssetNode {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // FLAG_ORPHAN: the factory was destroyed while references remained; the
  // asset is gone and the node lives until the last handle lets go.
  enum { FLAG_CREATING = 1, FLAG_ORPHAN = 2 };
  Asset* asset = nullptr;     // null while being created
  AssetInfo* info = nullptr;  // owned by the node
  int32_t count = 0;          // references held
  AssetNode* next = nullptr;  // next node of the bucket
  uint8_t flags = 0;
  bool onGarbage = false;     // entered in the factory's garbage list
};

// A handle on an asset node, holding count references.
class AssetRef {
public:
  AssetRef() : node(nullptr), count(0) {}
  // Handles are plain records: copying one copies its fields, not references.

  // One more reference through the asset's factory (nothing on an empty handle).
  void addRef();
  // Gives every reference back through the asset's factory and clears the
  // handle; nothing on an empty handle.
  void release();
  Asset* getAsset() const { return node ? node->asset : nullptr; }
  bool isEmpty() const { return node == nullptr; }

  AssetNode* node;
  int32_t count;
};

// A handle whose asset is known to be a T (a class carrying Asset as a base).
template <class T>
class AssetPtr : public AssetRef {
public:
  // The asset as a T; null on an empty handle or while it is being made.
  T* get() const { Asset* a = getAsset(); return a ? dynamic_cast<T*>(a) : nullptr; }
  T* operator->() const { return get(); }
};
