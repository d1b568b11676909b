// The geometry list: ranges of a vertex buffer its owner fills itself (the
// terrain mesh, its edges, data-colour overlays, waves), drawn in the order
// the owner queued them, optionally textured with the first frame of a
// sprite animation.
#pragma once

#include <cstdint>

#include "common/ObjectArena.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "platform/object/ClassRef.h"

namespace sg {

class GeometryList : public Geometry {
  HX_CLASS(GeometryList)
public:
  // One queued draw: a primitive over count vertices from first.
  struct DrawCmd {
    gfx::e_PrimType prim;
    uint16_t first;
    uint32_t count;
    DrawCmd* next;
  };
  // 256 commands a block (4 KiB with the 16-byte commands of a 32-bit
  // build), never given back one by one.
  enum : unsigned { kCmdsPerBlock = 256 };
  using CmdArena = ObjectArena<DrawCmd, MEM_GFX_SGR, kCmdsPerBlock * sizeof(DrawCmd), 16>;
  static_assert(CmdArena::kPerBlock == kCmdsPerBlock && CmdArena::kMaskWords == 9);

  // A queue of draw commands taken from an arena.
  class CmdList {
  public:
    explicit CmdList(unsigned initialBlocks = 0) : m_arena(initialBlocks) {}
    // Appends a command; false (list unchanged) when the arena is refused.
    bool append(gfx::e_PrimType prim, uint16_t first, uint32_t count);
    // Empties the list; the arena keeps its blocks.
    void reset();
    const DrawCmd* first() const { return m_first; }
    const CmdArena& arena() const { return m_arena; }

  private:
    DrawCmd* m_first = nullptr;
    DrawCmd* m_last = nullptr;
    CmdArena m_arena;
  };

  class Data : public Geometry::Data {
  public:
    // The colour copy with g_mtEnabled, animation -1, an arena of one block.
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; when the queue changed, the texture (once) and the node's
    // copy of the queue.
    void _sync() override;

    // Queues one draw; false, nothing queued, for a count of 0 or one that
    // no draw can take (more than 2^31 - 1), or when memory is refused.
    bool submitCmd(gfx::e_PrimType primitive, unsigned short first, unsigned long count);
    // Empties the queue.
    void resetCmdQueue();
    const DrawCmd* firstCmd() const { return queue.first(); }

    AssetRef sprite;        // plain: the owner's handle, holding no reference
    int32_t animation = -1;  // plain: frame 0 of its sub-animation 0 textures
    AssetRef vertexBuffer;  // plain: the buffer the commands draw from
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
    bool changed = false;  // plain: set whenever the queue changes
    CmdList queue;
  };

  explicit GeometryList(Base::Data* data = nullptr) : Geometry(data), m_cached(1) {}

  // Copies the record's queue and takes its vertex buffer.
  void cacheCommands();
  // The world matrix, then one draw a queued command and a terminator,
  // when there is a vertex buffer.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;

  Data* getListData() const { return static_cast<Data*>(m_data); }
  int32_t getTextureId() const { return s_textureId(m_texture.get()); }
  const DrawCmd* firstCachedCmd() const { return m_cached.first(); }

  ClassPtr<gfxAssetTexture2d> m_texture;
  bool m_filter = true;
  bool m_wrapU = false;
  bool m_wrapV = false;
  ClassPtr<gfxAssetBufferVertex> m_vertexBuffer;

private:
  CmdList m_cached;
};

}  // namespace sg
