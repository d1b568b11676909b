// A renderer's texturing capabilities and budget, filled when the device is
// created and kept across resets: size limits, texture memory, format
// permissions and the statistics interval of the render state.
#pragma once

#include <cstdint>

#include "gfx/gfxRenderer.h"

class gfxRenderSettings : public gfxRendererChild {
  HX_CLASS(gfxRenderSettings)
public:
  // Texture flags.
  enum : uint8_t {
    TF_ALWAYS_ALPHA = 0x01,
    TF_SQUARE_ONLY = 0x02,
    TF_POW2 = 0x04,
    TF_SWAP_RB = 0x08,
    TF_ALLOW_8BIT_INDEXED = 0x10,
    TF_ALLOW_16BIT_INT = 0x20,
    TF_ALLOW_24BIT_INT = 0x40,
    TF_ALLOW_32BIT_INT = 0x80
  };
  // Texture flags 2.
  enum : uint8_t {
    TF2_ALLOW_16BIT_INT_NA = 0x01,
    TF2_ALLOW_32BIT_INT_NA = 0x02,
    TF2_ALLOW_64BIT_FLOAT = 0x04,
    TF2_ALLOW_128BIT_FLOAT = 0x08,
    TF2_ALLOW_MIPMAPS = 0x10,
    TF2_AUTO_MIPMAP_GEN = 0x20
  };

  gfxRenderSettings() {}

  bool has(uint8_t flag) const { return (m_textureFlags & flag) != 0; }
  bool has2(uint8_t flag) const { return (m_textureFlags2 & flag) != 0; }
  void set(uint8_t flag, bool on) { m_textureFlags = on ? (m_textureFlags | flag) : (m_textureFlags & ~flag); }
  void set2(uint8_t flag, bool on) { m_textureFlags2 = on ? (m_textureFlags2 | flag) : (m_textureFlags2 & ~flag); }

  // 0: the render state times every frame.
  float m_statisticsInterval = 0.0f;
  uint32_t m_totalTextureMemory = 0;
  uint32_t m_textureMemoryLimit = 0;
  int m_maxWidth = 0;
  int m_maxHeight = 0;
  int m_maxAspectRatio = 0;  // 0: no limit
  int m_mipmapBias = 0;
  uint8_t m_textureFlags = 0;
  uint8_t m_textureFlags2 = 0;
};
