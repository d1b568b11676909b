// The render-side node of the scene graph and the render data record an
// update-side owner keeps for it: value pairs that alias (single-threaded) or
// copy (multi-threaded) the owner's fields, and the node made on Realize.
#pragma once

#include <cstring>

#include "platform/memory/MemoryManager.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objTree.h"
#include "platform/reflect/Register.h"

class gfxRenderer;
class gfxSubmitter;

extern bool g_mtEnabled;

HX_NAMESPACE_DECLARE(sg)

namespace sg {

class View;

class Base : public objTree {
  HX_CLASS(Base)
  HX_MEMORY_CATEGORY(MEM_GFX_SGR)
public:
  // A render data record, owned by its update-side node (made in category 6,
  // deleted only by the scene graph's DestroyData).
  class Data {
    HX_MEMORY_CATEGORY(MEM_GFX_SGR)
  public:
    // Null pointers; with g_mtEnabled a zeroed copy for the render flag.
    Data();
    // Frees the copies when g_mtEnabled is set.
    virtual ~Data();
    // Makes the node of the record's class (category 6), stores it in node.
    virtual Base* _alloc() = 0;
    // Applies the value-pair rule to every pair, in field order.
    virtual void _sync();

    // The value-pair rule: nothing without a source; single-threaded the
    // render side reads the source itself; multi-threaded it is copied.
    template <class T>
    static void s_syncPair(const T* src, T*& dst) {
      if (!src) return;
      if (!g_mtEnabled) dst = const_cast<T*>(src);
      else if (dst) std::memcpy(static_cast<void*>(dst), src, sizeof(T));
    }
    // A zero-filled render-side copy (only with g_mtEnabled) and its release.
    template <class T>
    static void s_allocCopy(T*& dst) {
      if (!g_mtEnabled) return;
      dst = static_cast<T*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(T)));
      if (dst) std::memset(static_cast<void*>(dst), 0, sizeof(T));
    }
    template <class T>
    static void s_freeCopy(T*& dst) {
      if (g_mtEnabled) MemoryManager::Free(MEM_GFX_SGR, dst);
      dst = nullptr;
    }

    // The value behind the render side's render flag (false when unset).
    bool isRendered() const { return renderDst && *renderDst; }

    const bool* renderSrc = nullptr;
    bool* renderDst = nullptr;
    Base* node = nullptr;
    bool realized = false;
  };

  explicit Base(Data* data = nullptr) : m_data(data) {}
  // The record, when it still names this node, reads unrealized.
  ~Base() override;

  Data* getData() const { return m_data; }

  // _submitEnter, _traverseChildren, _submitExit while the render flag is set.
  virtual void traverse(gfxRenderer* renderer, gfxSubmitter* submitter, View* view);
  virtual bool isSyncNode() const { return false; }
  // Each realized child's traverse, in order.
  virtual void _traverseChildren(gfxRenderer* renderer, gfxSubmitter* submitter, View* view);
  virtual void _submitEnter(gfxRenderer*, gfxSubmitter*) {}
  virtual void _submitExit(gfxRenderer*, gfxSubmitter*) {}
  // Each child that is not a sync node: its record's _sync, then its own.
  virtual void _syncChildren();

protected:
  Data* m_data;
};

// Marks a node whose record and subtree the scene graph synchronises on its own.
class SyncNode : public objNode {
  HX_CLASS(SyncNode)
  HX_MEMORY_CATEGORY(MEM_GFX_SGR)
public:
  SyncNode() {}
  ClassPtr<sg::Base> node;
};

}  // namespace sg
