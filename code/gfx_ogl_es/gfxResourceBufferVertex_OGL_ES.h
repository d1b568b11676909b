// The OpenGL ES vertex buffer: OpenGL ES 1.1 is used without buffer objects,
// so the buffer is a block of main memory (or its owner's memory, with
// client memory) plus the client-array pointers that describe its layout.
#pragma once

#include "gfx/resource/gfxResourceBuffer.h"

class gfxResourceBufferVertex_OGL_ES : public gfxResourceBufferVertex {
  HX_CLASS(gfxResourceBufferVertex_OGL_ES)
public:
  enum { ARRAY_COLOR = 0, ARRAY_NORMAL, ARRAY_TEXCOORD, ARRAY_POSITION, ARRAY_COUNT };
  struct ClientArray {
    bool enabled = false;
    int components = 0;
    unsigned glType = 0;
    int stride = 0;
    uint32_t offset = 0;
    const uint8_t* pointer = nullptr;
    uint32_t byteSize = 0;
  };

  gfxResourceBufferVertex_OGL_ES();
  ~gfxResourceBufferVertex_OGL_ES() override;

  // Allocates the memory (unless client memory), lays out the arrays and
  // takes the initial data; false when the memory cannot be had.
  bool _api_create() override;
  // Frees the memory unless it is the owner's.
  void _api_release() override;
  // Re-points the arrays (client memory) or copies the vertices in; true.
  bool _modify(gfxResource::Modification* mod) override;
  void* map(gfx::e_MapType type) override;
  void unmap() override;
  // Makes this the current buffer and sets the client arrays; 0.
  int bind(int stream) override;

  const ClientArray& getArray(int i) const { return m_arrays[i]; }
  const uint8_t* getMemory() const { return m_memory; }
  bool isLocked() const { return m_locked; }

  // The buffer whose arrays were set last (by bind), or null.
  static gfxResourceBufferVertex_OGL_ES* s_getCurrent() { return s_current; }
  // No buffer's arrays are set any more (other arrays were set since).
  static void s_forget() { s_current = nullptr; }

private:
  void _repoint(const uint8_t* memory);
  void _setupArrayPointers();
  void _copyVertices(const uint8_t* src, uint32_t count);

  uint8_t* m_memory;
  bool m_ownsMemory;
  bool m_locked;
  ClientArray m_arrays[ARRAY_COUNT];
  static gfxResourceBufferVertex_OGL_ES* s_current;
};
