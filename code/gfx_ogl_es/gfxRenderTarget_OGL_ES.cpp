// OpenGL ES render targets.
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"

#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"
#include "gfx_ogl_es/glOES.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

HX_CLASS_IMPL(gfxRenderTarget_OGL_ES, gfxRenderTarget) {}

// Starts with no framebuffer names and no scratch image. The names come from
// _api_attachResourceTexture2d or cachePrimaryRenderTarget, and the scratch image is made by the
// first pass or shift that needs it.
gfxRenderTarget_OGL_ES::gfxRenderTarget_OGL_ES()
    : m_primary(false),
      m_names(nullptr),
      m_count(0),
      m_index(0),
      m_begun(false),
      m_drawing(kPassShown),
      m_scratchTexture(0),
      m_scratchFramebuffer(0),
      m_scratchWidth(0),
      m_scratchHeight(0),
      m_scratchBooked(0) {}

// Both calls delete GL objects, so the GL context that made them must still be current here.
gfxRenderTarget_OGL_ES::~gfxRenderTarget_OGL_ES() {
  _freeNames();
  _freeScratch();
}

void gfxRenderTarget_OGL_ES::_freeScratch() {
  if (m_scratchFramebuffer)
    if (const glOES* oes = glOES::get()) oes->deleteFramebuffers(1, &m_scratchFramebuffer);
  if (m_scratchTexture) glDeleteTextures(1, &m_scratchTexture);
  m_scratchTexture = m_scratchFramebuffer = 0;
  m_scratchWidth = m_scratchHeight = 0;
  // m_scratchBooked is non-zero only after a booking was made, so a half-built scratch image can
  // come through here without giving back memory that was never taken.
  if (m_scratchBooked)
    if (auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer)) r->freeAvailableTextureMemory(m_scratchBooked);
  m_scratchBooked = 0;
}

// Deletes only framebuffers generated for a ring; the primary target's name was read from the
// current binding and stays alive. The test uses m_primary as it was when the names were stored,
// so callers must change that flag after this call.
void gfxRenderTarget_OGL_ES::_freeNames() {
  if (m_names && !m_primary && m_count) {
    if (const glOES* oes = glOES::get()) oes->deleteFramebuffers(m_count, m_names);
  }
  MemoryManager::Free(MEM_GFX_SYS, m_names);
  m_names = nullptr;
  m_count = 0;
  m_index = 0;
}

bool gfxRenderTarget_OGL_ES::isReady() {
  if (const glOES* oes = glOES::get()) oes->bindFramebuffer(GL_FRAMEBUFFER_OES, getFramebuffer());
  return true;
}

bool gfxRenderTarget_OGL_ES::begin() {
  m_begun = true;
  // The requested shift and pass kind count for one pass: they are taken and reset here, so the
  // next begin without a new request draws straight into the shown picture.
  const int x = m_shiftX, y = m_shiftY;
  m_shiftX = m_shiftY = 0;
  m_drawing = m_pass;
  m_pass = kPassShown;
  // Must come before the back image is bound, because shiftPicture uses the same scratch image as
  // its temporary and leaves the target's own framebuffer bound.
  if (x || y) shiftPicture(x, y);
  if (m_drawing == kPassShown) return true;
  const glOES* oes = glOES::get();
  bool made = false;
  if (oes && !m_primary && m_count) {
    // GL_TEXTURE_BINDING_2D reports on the active unit, so unit 0 is selected before the query.
    // The binding and the unit are put back after _makeScratch, which may bind its new texture.
    GLint texture = 0, unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    made = _makeScratch();
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(unit));
  }
  // _makeScratch never leaves the scratch framebuffer bound, so the pass is redirected to it here.
  if (made) {
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, m_scratchFramebuffer);
  } else {
    TW_LOG_ERROR("^Rno back image of %d x %d; the pass draws into the "
                          "shown picture^^\f",
                          getWidth(), getHeight());
    m_drawing = kPassShown;
  }
  return true;
}

// Leaves a scratch image of the target's size, or none at all. It changes the texture binding of
// the active unit, so callers save and restore that.
bool gfxRenderTarget_OGL_ES::_makeScratch() {
  const glOES* oes = glOES::get();
  const int w = getWidth(), h = getHeight();
  if (!oes || w <= 0 || h <= 0) return false;
  // An image of the same size is reused without touching any binding; a resized target falls
  // through and gets a new one.
  if (m_scratchTexture && m_scratchWidth == w && m_scratchHeight == h) return true;
  _freeScratch();
  glGenTextures(1, &m_scratchTexture);
  glBindTexture(GL_TEXTURE_2D, m_scratchTexture);
  // The texture has only level 0, and the default minifying filter expects mipmaps, which would
  // make it incomplete for sampling.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  oes->genFramebuffers(1, &m_scratchFramebuffer);
  oes->bindFramebuffer(GL_FRAMEBUFFER_OES, m_scratchFramebuffer);
  oes->framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, m_scratchTexture, 0);
  const bool made =
      glGetError() == GL_NO_ERROR && oes->checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
  // The target's framebuffer is bound again before a possible _freeScratch, so the deleted
  // framebuffer is not the current one.
  oes->bindFramebuffer(GL_FRAMEBUFFER_OES, getFramebuffer());
  if (!made) {
    _freeScratch();
    return false;
  }
  m_scratchWidth = w;
  m_scratchHeight = h;
  if (auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer)) {
    // Four bytes a pixel: 256 x 128 books 131072 bytes. The amount is kept so that _freeScratch
    // returns exactly this figure.
    m_scratchBooked = static_cast<unsigned long>(w) * static_cast<unsigned long>(h) * 4u;
    r->allocAvailableTextureMemory(m_scratchBooked);
  }
  return true;
}

// Moves the picture by x, y pixels through the scratch image. The target's framebuffer must be
// bound on entry, since the first copy reads from whatever is bound. The early return below clears
// nothing; a later failure clears the picture.
bool gfxRenderTarget_OGL_ES::shiftPicture(int x, int y) {
  const glOES* oes = glOES::get();
  const int w = getWidth(), h = getHeight();
  if (!oes || m_primary || !m_count || w <= 0 || h <= 0) return false;
  GLint texture = 0, unit = GL_TEXTURE0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
  glActiveTexture(GL_TEXTURE0);
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
  const unsigned target = getFramebuffer();
  const bool made = _makeScratch();
  auto* ring = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture);
  const unsigned drawn = ring ? ring->getId(m_index) : 0;
  if (made && drawn) {
    // The picture into the scratch image, then back from it, moved, into
    // the image this pass draws into (a copy within one image is not
    // defined where the two areas overlap).
    glBindTexture(GL_TEXTURE_2D, m_scratchTexture);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, m_scratchFramebuffer);
    // With w = 256, x = 10 copies 246 columns from 0 to 10, and x = -10 copies 246 columns from 10
    // to 0. The uncovered strip keeps its old pixels.
    const int sx = x < 0 ? -x : 0, sy = y < 0 ? -y : 0;
    const int cw = w - (x < 0 ? -x : x), ch = h - (y < 0 ? -y : y);
    glBindTexture(GL_TEXTURE_2D, drawn);
    if (cw > 0 && ch > 0) glCopyTexSubImage2D(GL_TEXTURE_2D, 0, sx + x, sy + y, sx, sy, cw, ch);
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, target);
  }
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
  glActiveTexture(static_cast<GLenum>(unit));
  if (made && drawn && !gfxDriver_OGL_ES::s_reportError("gfxRenderTarget_OGL_ES", "shiftPicture")) return true;
  // Nothing kept rather than a picture in the wrong place.
  TW_LOG_ERROR("^Rthe picture of %d x %d cannot be moved; it is "
                        "cleared^^\f",
                        w, h);
  // glClear obeys the scissor test, so it is switched off to reach the whole picture; the test and
  // the clear colour are then put back for the state's other users.
  GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  GLfloat colour[4] = {0, 0, 0, 0};
  glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  if (scissor) glEnable(GL_SCISSOR_TEST);
  return false;
}

void gfxRenderTarget_OGL_ES::end() {
  // An end without a begin does nothing, so the ring moves on only once per begun pass.
  if (!m_begun) return;
  m_begun = false;
  if (m_drawing != kPassShown) {
    const glOES* oes = glOES::get();
    auto* shown = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture);
    // Only kPassBackShown copies its result to the shown picture; another back pass leaves it in
    // the scratch image.
    if (m_drawing == kPassBackShown && shown && shown->getId(m_index)) {
      // The back image, still bound for reading, into the shown picture.
      GLint texture = 0, unit = GL_TEXTURE0;
      glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
      glActiveTexture(GL_TEXTURE0);
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
      glBindTexture(GL_TEXTURE_2D, shown->getId(m_index));
      glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, getWidth(), getHeight());
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      glActiveTexture(static_cast<GLenum>(unit));
    }
    if (oes) oes->bindFramebuffer(GL_FRAMEBUFFER_OES, getFramebuffer());
    m_drawing = kPassShown;
  }
  gfxDriver_OGL_ES::s_reportError("gfxRenderTarget_OGL_ES", "end");
  // The image just drawn becomes the one bind samples; the next pass draws
  // into the following image of the ring.
  if (m_count > 1) m_index = static_cast<uint16_t>((m_index + 1) % m_count);
  // m_index has already moved on here: with 3 images it runs 0, 1, 2, 0, and with one it stays 0.
  if (auto* ring = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture)) {
    ring->resolveRenderTarget(this);
    ring->setActiveTextureId(m_index);
  }
}

void gfxRenderTarget_OGL_ES::_api_attachResourceTexture2d() {
  auto* ring = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture);
  const glOES* oes = glOES::get();
  // Runs before m_primary is cleared, so a primary target's borrowed name is dropped but not
  // deleted. If a check below fails, the target is left with no names and a count of 0.
  _freeNames();
  m_primary = false;
  if (!ring || !oes || !ring->getCount()) return;
  const uint16_t count = ring->getCount();
  m_names = static_cast<unsigned*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(unsigned) * count));
  if (!m_names) return;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &previous);
  oes->genFramebuffers(count, m_names);
  m_count = count;
  // Framebuffer i draws into ring texture i, so one m_index serves both lists. An incomplete
  // framebuffer is logged and the loop goes on.
  for (uint16_t i = 0; i < count; ++i) {
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, m_names[i]);
    oes->framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, ring->getId(i), 0);
    const GLenum status = oes->checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
      TW_LOG_ERROR("^Rframebuffer %u incomplete (0x%04x)^^\f",
                            static_cast<unsigned>(i), status);
  }
  oes->bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
  m_index = 0;
}

// Adopts the framebuffer bound at the time of the call, and takes its size from the bound
// renderbuffer, so the screen's pair must be bound first.
bool gfxRenderTarget_OGL_ES::cachePrimaryRenderTarget(gfxDriver::DeviceMatchOptions*) {
  const glOES* oes = glOES::get();
  if (!oes) return false;
  // Called while m_primary still describes the old names, so framebuffers made for a ring are
  // deleted before the flag changes.
  _freeNames();
  m_primary = true;
  m_names = static_cast<unsigned*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(unsigned)));
  if (!m_names) return false;
  m_count = 1;
  GLint bound = 0, width = 0, height = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  oes->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_WIDTH_OES, &width);
  oes->getRenderbufferParameteriv(GL_RENDERBUFFER_OES, GL_RENDERBUFFER_HEIGHT_OES, &height);
  m_names[0] = static_cast<unsigned>(bound);
  setRect(0, 0, width, height);
  if (width <= 0 || height <= 0) {
    TW_LOG_ERROR("^Rno framebuffer bound^^\f");
    return false;
  }
  return true;
}
