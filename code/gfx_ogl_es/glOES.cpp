// Loading of the OES framebuffer-object functions.
#include "gfx_ogl_es/glOES.h"

#include <mutex>

#include "platform/log/logServer.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

namespace {
// Looks up the framebuffer entry points by name and stores them in one static table, filled on the
// first get() and shared by later calls.
template <class F>
bool load(F& fn, const char* name) {
  fn = reinterpret_cast<F>(iphone_getGLProcAddress(name));
  return fn != nullptr;
}
}  // namespace

const glOES* glOES::get() {
  static glOES table;
  static bool ok = false;
  static std::once_flag once;
  std::call_once(once, [] {
    // The chain stops at the first failed lookup. The outcome is kept, so after a failure get()
    // returns null each time, without retrying or logging again.
    ok = load(table.genFramebuffers, "glGenFramebuffersOES") &&
         load(table.deleteFramebuffers, "glDeleteFramebuffersOES") &&
         load(table.bindFramebuffer, "glBindFramebufferOES") &&
         load(table.framebufferTexture2D, "glFramebufferTexture2DOES") &&
         load(table.checkFramebufferStatus, "glCheckFramebufferStatusOES") &&
         load(table.getRenderbufferParameteriv, "glGetRenderbufferParameterivOES");
    if (!ok) TW_LOG_ERROR("^Rthe OES framebuffer functions are missing^^\f");
  });
  return ok ? &table : nullptr;
}
