// Vertex-buffer assets: a block of vertices with a declared element layout.
// The owner writes into the asset's memory copy between map and unmap;
// unmap uploads it to every renderer. With client memory the renderers draw
// straight from the copy, else each keeps its own.
#pragma once

#include <cstdint>

#include "gfx/asset/gfxAsset.h"
#include "gfx/resource/gfxResourceBuffer.h"

class gfxAssetBuffer : public gfxAsset {
  HX_CLASS(gfxAssetBuffer)
public:
  class Info : public gfxAsset::Info {
    HX_CLASS(Info)
  public:
    Info() {}
    void setCount(unsigned long count) { m_count = static_cast<uint32_t>(count); }
    uint32_t getCount() const { return m_count; }
    uint32_t getStride() const { return m_stride; }
    bool m_clientMemory = false;

  protected:
    uint32_t m_count = 0;
    uint32_t m_stride = 0;
  };

  gfxAssetBuffer() : m_mapped(false), m_memory(nullptr) {}
  ~gfxAssetBuffer() override;

  // The memory copy (count x stride bytes); discard asks for a fresh block.
  // Null when it cannot be allocated or the layout is refused.
  void* map(bool discard);
  // Ends writing and uploads to every renderer; false when the upload fails.
  bool unmap();
  bool isMapped() const { return m_mapped; }
  const uint8_t* getMemory() const { return m_memory; }

protected:
  virtual uint64_t _bytes() const = 0;
  bool m_mapped;
  uint8_t* m_memory;
};

class gfxAssetBufferVertex : public gfxAssetBuffer {
  HX_CLASS(gfxAssetBufferVertex)
public:
  class Info : public gfxAssetBuffer::Info {
    HX_CLASS(Info)
  public:
    Info() {}
    ~Info() override;
    // Resets the stride and allocates n element records; false when n is
    // not positive or memory fails. Once, before the elements.
    bool setElemCount(int n);
    // Element i with the current stride as its offset; the stride grows by
    // the type's size. Out-of-range indices and types are ignored.
    void setElement(int i, gfx::e_ElemType type, gfx::e_ElemUsage usage, unsigned usageIndex);
    int getElemCount() const { return m_elemCount; }
    const gfx::Element* getElement(int i) const { return (i >= 0 && i < m_elemCount) ? &m_elements[i] : nullptr; }
    // Whether the layout can be drawn: elements, each of a type with an
    // array form, and count x stride within 32 bits. Logs why not.
    bool validate() const;

    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;

  private:
    int m_elemCount = 0;
    gfx::Element* m_elements = nullptr;  // MEM_GFX_SYS
  };

  gfxAssetBufferVertex() {}

  bool __load(gfxRendererIterator* it) override;
  bool __upload(gfxRendererIterator* it) override;
  bool __reload(gfxRendererIterator*) override { return true; }
  // Creation data for the given data (null: none yet), or null.
  gfxResourceBuffer::Desc* _createResourceDesc(gfxRenderer* renderer, const uint8_t* data);

private:
  const Info* _info() const;
  bool _createOn(gfxRenderer* renderer);
  uint64_t _bytes() const override;
};
