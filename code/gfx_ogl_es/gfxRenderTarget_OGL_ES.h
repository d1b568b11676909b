// OpenGL ES render targets: the framebuffer the device host left bound (the
// primary target) or one framebuffer per image of a render-to-texture
// texture, cycled after every pass.
#pragma once

#include <cstdint>

#include "gfx/gfxRenderTarget.h"

class gfxRenderTarget_OGL_ES : public gfxRenderTarget {
  HX_CLASS(gfxRenderTarget_OGL_ES)
public:
  gfxRenderTarget_OGL_ES();
  // Deletes the framebuffers unless primary.
  ~gfxRenderTarget_OGL_ES() override;

  // Binds the current framebuffer; true.
  bool isReady() override;
  // Moves the held picture by the pending shift first (see setShift), then
  // binds the back image where the pass draws there (see setPass).
  bool begin() override;
  // Reports GL errors, copies a back image that becomes the shown picture
  // into it, moves on to the next framebuffer and lets the ring sample the
  // image just drawn.
  void end() override;
  // One framebuffer per image of the texture's ring, drawing into image 0.
  void _api_attachResourceTexture2d() override;
  // Reads the bound framebuffer and its renderbuffer's size; false when the
  // host left none bound.
  bool cachePrimaryRenderTarget(gfxDriver::DeviceMatchOptions* options);
  bool isPrimary() const { return m_primary; }
  unsigned getFramebuffer() const { return m_count ? m_names[m_index] : 0; }
  uint16_t getFramebufferIndex() const { return m_index; }

  // Moves the picture of the bound framebuffer by (x, y) pixels through a
  // scratch image of the target's size (made at the first move and booked
  // against the renderer's texture budget while it lives); false, the
  // picture cleared, when the scratch image cannot be made. The same image
  // is the back image passes draw into behind the shown picture.
  bool shiftPicture(int x, int y);

private:
  void _freeNames();
  void _freeScratch();
  // The scratch image of the target's size, made (and booked) at its first
  // use; false when it cannot be made. The bound texture of unit 0 and the
  // bound framebuffer are the caller's to keep.
  bool _makeScratch();

  bool m_primary;
  unsigned* m_names;
  uint16_t m_count;
  uint16_t m_index;
  bool m_begun;
  e_Pass m_drawing;  // where the begun pass draws
  unsigned m_scratchTexture;
  unsigned m_scratchFramebuffer;
  int m_scratchWidth, m_scratchHeight;
  unsigned long m_scratchBooked;  // bytes of the budget the scratch image holds
};
