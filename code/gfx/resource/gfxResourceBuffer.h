// Buffer resources: vertices for one renderer with their element layout, and
// the vertex element vocabulary every producer of vertices shares.
#pragma once

#include <cstdint>

#include "gfx/resource/gfxResource.h"

namespace gfx {

// Data type of a vertex element; sizes in s_ElemTypeSizes.
enum e_ElemType : int32_t {
  ELEM_COLOR = 0,   // packed colour, red in the lowest byte
  ELEM_UINT32 = 1,
  ELEM_FLOAT2 = 2,
  ELEM_FLOAT3 = 3,
  ELEM_FLOAT4 = 4,
  ELEM_SHORT2 = 5,
  ELEM_SHORT4 = 6,
  ELEM_UBYTE4 = 7,
  ELEM_HALF1 = 8,
  ELEM_HALF2 = 9,
  ELEM_SHORT1 = 10,
  ELEM_TYPE_COUNT = 11
};
// What an element is.
enum e_ElemUsage : int32_t {
  USAGE_NONE = 0,
  USAGE_POSITION = 1,
  USAGE_COLOR = 2,
  USAGE_NORMAL = 3,
  USAGE_BLEND_WEIGHT = 4,
  USAGE_BLEND_INDEX = 5,
  USAGE_TEXCOORD = 6
};
extern const uint32_t s_ElemTypeSizes[ELEM_TYPE_COUNT];
// How a buffer is mapped (the OpenGL ES back end ignores it).
enum e_MapType : int32_t { MAP_READ = 0, MAP_WRITE = 1, MAP_READ_WRITE = 2, MAP_DISCARD = 3 };

// One element of a vertex layout.
struct Element {
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  e_ElemType type = ELEM_COLOR;
  e_ElemUsage usage = USAGE_NONE;
  uint32_t usageIndex = 0;
  uint32_t offset = 0;
};

// Bytes an element of the type adds to a buffer's stride (0 for types 5 to 7
// and unknown ones).
uint32_t strideBytes(e_ElemType type);

}  // namespace gfx

class gfxResourceBuffer : public gfxResource {
  HX_CLASS(gfxResourceBuffer)
public:
  class Desc : public gfxResource::Desc {
    HX_CLASS(Desc)
  public:
    Desc() {}
    ~Desc() override;
    uint32_t vertexCount = 0;
    uint32_t elementCount = 0;
    gfx::Element** elements = nullptr;  // MEM_GFX_SYS, one record each
    const uint8_t* initialData = nullptr;
    bool clientMemory = false;
    uint32_t marker[2] = {1, 1};
  };
  class Modification : public gfxResource::Modification {
    HX_CLASS(Modification)
  public:
    Modification() {}
    const uint8_t* data = nullptr;
    uint32_t vertexCount = 0;
    uint32_t word = 0;
  };

  gfxResourceBuffer() : m_desc(nullptr), m_stride(0), m_size(0) {}

  // New creation data with n zeroed element records (null when memory fails).
  static Desc* s_allocDesc(unsigned long n);

  Desc* getDesc() override { return m_desc; }
  unsigned getSize() const override { return m_size; }
  // Computes stride and size; true.
  bool _create() override;
  void _setCreationData(gfxResource::Desc* desc) override;
  void _releaseCreationData() override;

  virtual void* map(gfx::e_MapType type) = 0;
  virtual void unmap() = 0;
  virtual int bind(int stream) = 0;

  uint32_t getStride() const { return m_stride; }

protected:
  Desc* m_desc;
  uint32_t m_stride;
  uint32_t m_size;
};

class gfxResourceBufferVertex : public gfxResourceBuffer {
  HX_CLASS(gfxResourceBufferVertex)
public:
  gfxResourceBufferVertex() {}
};
