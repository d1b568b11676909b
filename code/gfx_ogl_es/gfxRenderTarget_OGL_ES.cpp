// OpenGL ES render targets.
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"

#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"
#include "gfx_ogl_es/glOES.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

HX_CLASS_IMPL(gfxRenderTarget_OGL_ES, gfxRenderTarget) {}

gfxRenderTarget_OGL_ES::gfxRenderTarget_OGL_ES()
    : m_primary(false), m_names(nullptr), m_count(0), m_index(0), m_begun(false) {}

gfxRenderTarget_OGL_ES::~gfxRenderTarget_OGL_ES() { _freeNames(); }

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
  return true;
}

void gfxRenderTarget_OGL_ES::end() {
  if (!m_begun) return;
  m_begun = false;
  gfxDriver_OGL_ES::s_reportError("gfxRenderTarget_OGL_ES", "end");
  // The image just drawn becomes the one bind samples; the next pass draws
  // into the following image of the ring.
  if (m_count > 1) m_index = static_cast<uint16_t>((m_index + 1) % m_count);
  if (auto* ring = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture)) {
    ring->resolveRenderTarget(this);
    ring->setActiveTextureId(m_index);
  }
}

void gfxRenderTarget_OGL_ES::_api_attachResourceTexture2d() {
  auto* ring = hxCast<gfxResourceTexture2d_RT_OGL_ES>(m_texture);
  const glOES* oes = glOES::get();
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
  for (uint16_t i = 0; i < count; ++i) {
    oes->bindFramebuffer(GL_FRAMEBUFFER_OES, m_names[i]);
    oes->framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, ring->getId(i), 0);
    const GLenum status = oes->checkFramebufferStatus(GL_FRAMEBUFFER_OES);
    if (status != GL_FRAMEBUFFER_COMPLETE_OES)
      logServer::s_logError("gfxRenderTarget_OGL_ES::_api_attachResourceTexture2d(): ^Rframebuffer %u incomplete (0x%04x)^^\f",
                            static_cast<unsigned>(i), status);
  }
  oes->bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(previous));
  m_index = 0;
}

bool gfxRenderTarget_OGL_ES::cachePrimaryRenderTarget(gfxDriver::DeviceMatchOptions*) {
  const glOES* oes = glOES::get();
  if (!oes) return false;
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
    logServer::s_logError("gfxRenderTarget_OGL_ES::cachePrimaryRenderTarget(): ^Rno framebuffer bound^^\f");
    return false;
  }
  return true;
}
