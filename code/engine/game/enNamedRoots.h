// The table of named roots a context keeps: objects registered under a name so
// that any node below the context finds them by that name ("Game>City").
#pragma once

#include "common/Pool.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"

class enNamedRoots {
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  static constexpr unsigned kBucketCount = 97;
  static constexpr int kPoolInit = 128;
  static constexpr int kPoolGrow = 32;
  static constexpr unsigned kNameSize = 512;  // at most 511 characters and a zero

  // One registered root.
  struct NamedRoot {
    char name[kNameSize];
    ClassPtr<objNode>* object;  // weak; cleared when the object goes away
    NamedRoot* next;            // next entry of the same bucket
    int poolIndex;
  };

  // owner: the node told (_onNamedRootChanged) whenever a root changes; may be null.
  explicit enNamedRoots(objNode* owner);
  // Clears and frees every entry's reference before the pool and buckets go.
  ~enNamedRoots();
  enNamedRoots(const enNamedRoots&) = delete;
  enNamedRoots& operator=(const enNamedRoots&) = delete;

  // False (logged) for an invalid name or a name held by another live object;
  // true when the name now refers to the object (a dead entry is reused).
  bool add(const char* name, const objNode* object);
  // False for an invalid name, a missing entry or one referring to another object.
  bool remove(const char* name, const objNode* object);
  // The live object of the name, or null (also for invalid names).
  objNode* find(const char* name) const;

  // Bucket of a name: case-folded h = h * 33 + c from 5381, modulo 97.
  static unsigned bucketOf(const char* name);
  // Not null, not empty, shorter than kNameSize and a valid node name.
  static bool isValidName(const char* name);
  int getCount() const { return m_pool.getCount(); }

private:
  NamedRoot* _findEntry(const char* name, NamedRoot*** link) const;
  void _notify();

  objNode* m_owner;
  NamedRoot* m_buckets[kBucketCount];
  Pool<NamedRoot, MEM_OBJECT> m_pool;
};
