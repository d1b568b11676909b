// The OES framebuffer-object functions, which the OpenGL ES 1 library does
// not export: taken once from the device host (eglGetProcAddress headless).
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

struct glOES {
  PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;
  PFNGLGETRENDERBUFFERPARAMETERIVOESPROC getRenderbufferParameteriv = nullptr;

  // The table, loaded on first use; null when a function is missing.
  static const glOES* get();
};
