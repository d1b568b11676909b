// The headless drawing host: a display on the surfaceless EGL platform, an
// OpenGL ES 1 context (on a pbuffer where the display offers one, else
// surfaceless) and a framebuffer object with a 480 by 320 RGBA renderbuffer
// left bound, as the device's drawing view leaves its own, so that the
// renderer's primary target reads it. Presenting finishes the frame and
// keeps it readable. The context lives until release (or the process ends).
#include "platform_linux/host/gl/iPhoneGLHost.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <atomic>

#include "platform/log/logServer.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace {

// Provides an OpenGL ES context without a window, behind a table of four hooks. The renderer's
// calls go through host(), which picks the installed table or the built-in kHeadless. The built-in
// hooks share s_headless: the first headlessSetCurrent creates display, context and framebuffer in
// that order, and later calls only make the context current again. A failed creation step tears
// down what exists and sets a flag that blocks further attempts until headlessRelease. Only the
// host pointer and the frame counter are atomic; s_headless has no lock, so calls to the built-in
// hooks must not overlap.
struct Headless {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  GLuint framebuffer = 0;
  GLuint renderbuffer = 0;
  bool failed = false;  // creation failed once: not tried again until release
};
Headless s_headless;
// Null stands for the built-in table, so host() works before anything is installed.
std::atomic<const iPhoneGLHost*> s_host{nullptr};
std::atomic<unsigned int> s_presented{0};

void headlessRelease();

// The order matters: eglGetError is read before the release makes EGL calls that would replace the
// error, and failed is set after it because the release resets the whole record.
bool fail(const char* what) {
  TW_LOG_ERROR("^R%s^^ (EGL error 0x%04X)\f", what,
                        static_cast<unsigned>(eglGetError()));
  headlessRelease();
  s_headless.failed = true;
  return false;
}

bool createFramebuffer() {
  auto genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(eglGetProcAddress("glGenFramebuffersOES"));
  auto bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(eglGetProcAddress("glBindFramebufferOES"));
  auto genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSOESPROC>(eglGetProcAddress("glGenRenderbuffersOES"));
  auto bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFEROESPROC>(eglGetProcAddress("glBindRenderbufferOES"));
  auto storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEOESPROC>(eglGetProcAddress("glRenderbufferStorageOES"));
  auto attach =
      reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFEROESPROC>(eglGetProcAddress("glFramebufferRenderbufferOES"));
  auto status =
      reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(eglGetProcAddress("glCheckFramebufferStatusOES"));
  // Checked before anything is generated, so a missing entry point leaves both object names at 0
  // and the release has nothing to delete.
  if (!genFramebuffers || !bindFramebuffer || !genRenderbuffers || !bindRenderbuffer || !storage || !attach ||
      !status)
    return false;
  const GLsizei width = g_iPhone_ScreenInfo.width > 0 ? g_iPhone_ScreenInfo.width : 480;
  const GLsizei height = g_iPhone_ScreenInfo.height > 0 ? g_iPhone_ScreenInfo.height : 320;
  genFramebuffers(1, &s_headless.framebuffer);
  genRenderbuffers(1, &s_headless.renderbuffer);
  bindFramebuffer(GL_FRAMEBUFFER_OES, s_headless.framebuffer);
  bindRenderbuffer(GL_RENDERBUFFER_OES, s_headless.renderbuffer);
  storage(GL_RENDERBUFFER_OES, GL_RGBA8_OES, width, height);
  attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_RENDERBUFFER_OES, s_headless.renderbuffer);
  return status(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
}

// Each step needs the one before it, and every failure leaves through fail, so no half-built
// context stays behind for the next call to mistake for a usable one.
bool headlessCreate() {
  Headless& h = s_headless;
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!getPlatformDisplay) return fail("no eglGetPlatformDisplayEXT");
  h.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  EGLint major = 0, minor = 0;
  if (h.display == EGL_NO_DISPLAY || !eglInitialize(h.display, &major, &minor)) {
    // Cleared so that the release called by fail skips its EGL teardown for a display that was not
    // initialised.
    h.display = EGL_NO_DISPLAY;
    return fail("no surfaceless EGL display");
  }
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("no OpenGL ES API");
  const EGLint pbufferAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                   EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                   EGL_NONE};
  const EGLint anyAttribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // The first choice is a pbuffer configuration with 8 bits per channel; when none matches, any
  // OpenGL ES 1 configuration will do, and the context then runs without a surface.
  const bool pbuffer = eglChooseConfig(h.display, pbufferAttribs, &config, 1, &count) && count > 0;
  if (!pbuffer && !(eglChooseConfig(h.display, anyAttribs, &config, 1, &count) && count > 0))
    return fail("no OpenGL ES 1 configuration");
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
  h.context = eglCreateContext(h.display, config, EGL_NO_CONTEXT, contextAttribs);
  if (h.context == EGL_NO_CONTEXT) return fail("no OpenGL ES 1 context");
  if (pbuffer) {
    const EGLint surfaceAttribs[] = {EGL_WIDTH, g_iPhone_ScreenInfo.width, EGL_HEIGHT, g_iPhone_ScreenInfo.height,
                                     EGL_NONE};
    h.surface = eglCreatePbufferSurface(h.display, config, surfaceAttribs);
  }
  // Without a pbuffer h.surface is still EGL_NO_SURFACE, which asks EGL for a surfaceless context.
  // Drawing goes to the framebuffer object in either case.
  if (!eglMakeCurrent(h.display, h.surface, h.surface, h.context)) return fail("the context cannot be made current");
  if (!createFramebuffer()) return fail("no complete 480x320 framebuffer");
  TW_LOG_INFO("headless OpenGL ES context (EGL %d.%d, %s)\f", major, minor,
                              pbuffer ? "pbuffer" : "surfaceless");
  return true;
}

bool headlessSetCurrent() {
  Headless& h = s_headless;
  if (h.failed) return false;
  if (h.context == EGL_NO_CONTEXT) return headlessCreate();
  // Asks about the calling thread only. EGL lets a context be current on one thread at a time, so
  // the call below fails while another thread still holds it.
  if (eglGetCurrentContext() == h.context) return true;
  return eglMakeCurrent(h.display, h.surface, h.surface, h.context) == EGL_TRUE;
}

void headlessSwap() {
  // There are no buffers to exchange; glFinish blocks until the frame's drawing is complete.
  if (s_headless.context != EGL_NO_CONTEXT) glFinish();
}

void* headlessProc(const char* name) {
  return name ? reinterpret_cast<void*>(eglGetProcAddress(name)) : nullptr;
}

void headlessRelease() {
  Headless& h = s_headless;
  if (h.display != EGL_NO_DISPLAY) {
    // GL objects can be deleted only with their context current, so it is bound first. If that
    // fails, the deletions are skipped and the objects go with the context.
    if (h.context != EGL_NO_CONTEXT && eglMakeCurrent(h.display, h.surface, h.surface, h.context)) {
      iphone_releaseOSFontCache(true);
      auto deleteFramebuffers =
          reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(eglGetProcAddress("glDeleteFramebuffersOES"));
      auto deleteRenderbuffers =
          reinterpret_cast<PFNGLDELETERENDERBUFFERSOESPROC>(eglGetProcAddress("glDeleteRenderbuffersOES"));
      if (deleteFramebuffers && h.framebuffer) deleteFramebuffers(1, &h.framebuffer);
      if (deleteRenderbuffers && h.renderbuffer) deleteRenderbuffers(1, &h.renderbuffer);
    }
    // Unbound before destruction, because EGL puts off destroying a surface or context that is
    // still current.
    eglMakeCurrent(h.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    iphone_releaseOSFontCache(false);  // what could not be deleted goes with the context
    if (h.surface != EGL_NO_SURFACE) eglDestroySurface(h.display, h.surface);
    if (h.context != EGL_NO_CONTEXT) eglDestroyContext(h.display, h.context);
    eglTerminate(h.display);
    eglReleaseThread();
  }
  // Resets the handles and the failed flag together, so the next headlessSetCurrent creates
  // everything anew.
  h = Headless();
}

const iPhoneGLHost kHeadless = {&headlessSetCurrent, &headlessSwap, &headlessProc, &headlessRelease};

const iPhoneGLHost* host() {
  // Loaded once, so the pointer tested is the one returned even if another thread installs a table
  // meanwhile.
  const iPhoneGLHost* h = s_host.load();
  return h ? h : &kHeadless;
}

}  // namespace

void iphone_setGLHost(const iPhoneGLHost* glHost) { s_host.store(glHost); }

bool iphone_setCurrentContext() { return host()->setCurrentContext(); }

void iphone_swapBuffers() {
  host()->swapBuffers();
  // Counted after the hook returns, whichever host is installed; changing hosts or releasing the
  // context does not reset the count.
  s_presented.fetch_add(1);
}

void* iphone_getGLProcAddress(const char* name) { return host()->getProcAddress(name); }
void iphone_releaseContext() { host()->release(); }
unsigned int iphone_getPresentedFrames() { return s_presented.load(); }
