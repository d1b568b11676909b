// The OpenGL ES renderer: makes the host's context current, reads the
// framebuffer the host bound, checks the GL version, discovers the PVRTC
// extension and fills the render settings with the texturing capabilities
// and budget; it chooses the GL format of every texture and render target
// and books texture memory against the budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gfx/gfxRenderer.h"
#include "gfx/img/imgData.h"

class gfxRenderer_OGL_ES : public gfxRenderer {
  HX_CLASS(gfxRenderer_OGL_ES)
public:
  enum { kFormatCount = 14 };
  static constexpr uint32_t kTextureBudget = 25165824u - 614400u;  // 24 MiB less one 480x320 screen
  static constexpr uint32_t kSmallBudget = 16777216u;               // at or below: textures up to 512

  gfxRenderer_OGL_ES();

  void suspendRasterization(bool) override {}
  bool isRasterizing() const override { return true; }
  bool isCompatibleDevice(DeviceMatchOptions*) override { return false; }
  bool resetDevice(DeviceMatchOptions* options) override;
  bool isProjection0to1() const override { return false; }
  // Flips Y while a target other than the primary one is current.
  void adjustProjMatrix(Mat4x4f& m) override;
  // The diagonal (1, 1, -1, 1).
  const Mat4x4f& getModelViewBasis() const override;
  bool _terminate() override { return true; }
  bool _isReady() override;
  void _finalize(float dt) override;
  bool _cachePrimaryRenderTarget(DeviceMatchOptions* options) override;
  bool _initDevice(gfxInterface* gfx, DeviceMatchOptions* options) override;
  // Version (at least 1.1, from the first digit on) and extensions; false,
  // logged, when a string is missing or holds no version.
  bool _detectRendererCaps(DeviceMatchOptions* options) override;
  bool _detectTextureCaps(DeviceMatchOptions* options) override;
  void _deviceCreated() override {}
  bool _api_create() override { return true; }
  void _api_release() override {}
  void _api_begin() override {}

  void getTextureFormat(const img::Data* image, const img::Data* alphaSource, unsigned& format, unsigned& type,
                        Mat4x4f& textureMatrix, bool& compressed) const;
  void getRenderTargetFormat(const img::Data* image, unsigned& format, unsigned& type) const;
  // Every GL format and type a render target of this renderer can take.
  std::vector<std::pair<unsigned, unsigned>> getRenderTargetFormats() const;
  // Total less in use; 0 when more is in use than the total.
  unsigned getAvailableTextureMemory() const;
  unsigned getTextureMemoryInUse() const { return m_textureMemoryInUse; }
  void allocAvailableTextureMemory(unsigned long n);
  void freeAvailableTextureMemory(unsigned long n);
  bool hasPVRTC() const { return (m_extensionFlags & 1) != 0; }
  uint8_t getPVRTCFormats() const { return m_pvrtcFormats; }

  // Major and minor from the first decimal digit on ("%d.%d"); false when
  // the text is null, has no digit or no minor number.
  static bool s_parseVersion(const char* text, int& major, int& minor);
  // Whether name is a whole word of the space-separated list.
  static bool s_hasWord(const char* list, const char* name);
  // The number with its digits grouped in threes by commas.
  static void s_formatBytes(char* out, size_t size, uint32_t n);

  bool _discoverExtensions();
  bool _testCompressedTextureFormat(unsigned glFormat) const;

private:
  uint8_t m_extensionFlags;
  uint8_t m_pvrtcFormats;
  uint32_t m_textureMemoryInUse;
  unsigned m_rtFormats[kFormatCount][2];
};
