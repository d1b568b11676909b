// The windowed drawing host over SDL2: window, contexts, the off-screen
// screen, presentation with bars, point mapping and screenshots.
#include "platform_linux/host/sdl/iPhoneSDLView.h"

#include <EGL/egl.h>
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL2/SDL.h>

#include <dlfcn.h>
#include <link.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/img/imgData.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "platform/log/logServer.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "platform_linux/host/gl/iPhoneOSFont.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace {

// Gives the renderer a fixed 480 by 320 off-screen screen and shows it, scaled and centred, in an
// SDL window. s_open makes the window and two contexts that share textures, then registers
// kSDLHost, whose functions do the work for each frame. viewSetCurrent builds the framebuffer on
// first use; viewSwap changes to the presentation context, draws the picture and the overlay,
// takes a requested screenshot, swaps and changes back to the engine's context. The state sits in
// s_view, which s_close tears down and resets except for the overlay.
constexpr int kWidth = 480, kHeight = 320;
// The off-screen texture has power-of-two sides (OpenGL ES 1.1 needs no
// other extension); the screen is its bottom-left 480 by 320.
constexpr int kTexSide = 512;

// Framebuffer objects are an extension to OpenGL ES 1.1, so their entry points are looked up at
// run time. loadAll must succeed before makeFramebuffer calls through them.
struct FramebufferCalls {
  PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
  PFNGLGENRENDERBUFFERSOESPROC genRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSOESPROC deleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFEROESPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEOESPROC renderbufferStorage = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;

  template <class F>
  static bool load(F& f, const char* name) {
    f = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
    return f != nullptr;
  }
  bool loadAll() {
    return load(genFramebuffers, "glGenFramebuffersOES") && load(deleteFramebuffers, "glDeleteFramebuffersOES") &&
           load(bindFramebuffer, "glBindFramebufferOES") &&
           load(framebufferTexture2D, "glFramebufferTexture2DOES") &&
           load(genRenderbuffers, "glGenRenderbuffersOES") && load(deleteRenderbuffers, "glDeleteRenderbuffersOES") &&
           load(bindRenderbuffer, "glBindRenderbufferOES") &&
           load(renderbufferStorage, "glRenderbufferStorageOES") &&
           load(checkFramebufferStatus, "glCheckFramebufferStatusOES");
  }
};

// A default-constructed View means closed; a non-null window is the test for open.
struct View {
  SDL_Window* window = nullptr;
  SDL_GLContext engine = nullptr;   // the renderer's context
  SDL_GLContext present = nullptr;  // draws the screen into the window
  FramebufferCalls fb;
  GLuint framebuffer = 0;
  GLuint screen = 0;   // the colour texture the engine draws into
  GLuint sizing = 0;   // a 480 x 320 renderbuffer left bound: the primary target's size
  bool framebufferMade = false;
  int drawableWidth = 0, drawableHeight = 0;  // at the last presentation
  bool fullscreen = false;
  int scale = 2;  // the window's size when not full screen
  bool hidden = false;
  // Turns false on a failed screenshot and stays so until s_close resets the view.
  bool screenshotsOk = true;
  // The path of the requested screenshot; empty means none is pending.
  std::string screenshot;
  iPhoneSDLView::Overlay overlay = nullptr;
};
View s_view;

// The drawable's size in pixels: the window surface's own (a window that
// the window system did not resize keeps its old surface), else SDL's.
void drawableSize(int& width, int& height) {
  // EGL answers for the surface that is current, so viewSwap calls this after switching to the
  // presentation context.
  EGLint w = 0, h = 0;
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLSurface surface = eglGetCurrentSurface(EGL_DRAW);
  if (display != EGL_NO_DISPLAY && surface != EGL_NO_SURFACE && eglQuerySurface(display, surface, EGL_WIDTH, &w) &&
      eglQuerySurface(display, surface, EGL_HEIGHT, &h) && w > 0 && h > 0) {
    width = w;
    height = h;
    return;
  }
  SDL_GL_GetDrawableSize(s_view.window, &width, &height);
}

bool makeEngineCurrent() {
  View& v = s_view;
  if (!v.window || !v.engine) return false;
  // The switch is skipped when the context is already current, so repeated calls cost little.
  if (SDL_GL_GetCurrentContext() != v.engine && SDL_GL_MakeCurrent(v.window, v.engine) != 0) {
    TW_LOG_ERROR("^R%s^^\f", SDL_GetError());
    return false;
  }
  return true;
}

// The off-screen screen, made on first use in the engine's context and left
// bound there.
bool makeFramebuffer() {
  View& v = s_view;
  glGenTextures(1, &v.screen);
  GLint previous = 0;
  // The current texture binding is saved and put back below, so building the screen does not
  // disturb the renderer's state.
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  glBindTexture(GL_TEXTURE_2D, v.screen);
  // The default minifying filter expects mipmaps; with its single level the texture would be
  // incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexSide, kTexSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  v.fb.genFramebuffers(1, &v.framebuffer);
  v.fb.bindFramebuffer(GL_FRAMEBUFFER_OES, v.framebuffer);
  v.fb.framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, v.screen, 0);
  // This renderbuffer is not attached to the framebuffer: drawing goes to the texture, and the
  // buffer only stays bound.
  v.fb.genRenderbuffers(1, &v.sizing);
  v.fb.bindRenderbuffer(GL_RENDERBUFFER_OES, v.sizing);
  v.fb.renderbufferStorage(GL_RENDERBUFFER_OES, GL_RGB565_OES, kWidth, kHeight);
  const GLenum status = v.fb.checkFramebufferStatus(GL_FRAMEBUFFER_OES);
  if (status != GL_FRAMEBUFFER_COMPLETE_OES) {
    TW_LOG_ERROR("^Rfailed to make complete framebuffer object %x^^\f", status);
    return false;
  }
  glViewport(0, 0, kWidth, kHeight);
  // The new texture's contents are undefined, so it is cleared to black before anything can show
  // it.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);  // the context's initial state, as the renderer found it
  v.framebufferMade = true;
  return true;
}

// The framebuffer binding belongs to the engine's context, so it lasts through viewSwap's changes
// of context and is made only once.
bool viewSetCurrent() {
  if (!makeEngineCurrent()) return false;
  return s_view.framebufferMade || makeFramebuffer();
}

void* viewProc(const char* name) { return name ? SDL_GL_GetProcAddress(name) : nullptr; }

// The picture read back from the window's framebuffer (present context
// current, drawn, not yet swapped), one sample per point at its centre.
bool writeScreenshot(const iPhonePicture& p, int drawableWidth, int drawableHeight, const char* path) {
  std::vector<uint8_t> window(static_cast<size_t>(drawableWidth) * drawableHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, drawableWidth, drawableHeight, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
  img::Data image;
  if (!image.reserveData(kWidth * kHeight * 4)) return false;
  for (int y = 0; y < kHeight; ++y) {
    // The half aims at the middle of a point: at scale 2, row 0 samples pixel row 1 of the picture
    // and row 1 samples row 3.
    const int wy = p.y + static_cast<int>((y + 0.5f) * p.scale);
    // glReadPixels returns the bottom row first, so the row is mirrored: with a height of 640, row
    // 1 from the top is row 638.
    const int glRow = drawableHeight - 1 - wy;
    for (int x = 0; x < kWidth; ++x) {
      const int wx = p.x + static_cast<int>((x + 0.5f) * p.scale);
      const uint8_t* src = &window[(static_cast<size_t>(glRow) * drawableWidth + wx) * 4];
      uint8_t* dst = image.data + (static_cast<size_t>(y) * kWidth + x) * 4;
      // Only red, green and blue are copied; the fourth byte is 255 whatever alpha the window
      // holds.
      std::memcpy(dst, src, 3);
      dst[3] = 255;
    }
  }
  image.setLevel0(kWidth, kHeight, kWidth * 4, img::FMT_R8G8B8X8, img::FMT_NONE);
  img::Processor* proc = img::Processor::s_instance();
  // The encoder is chosen by the path and comes from proc, so proc is destroyed only after
  // encoding. Finding no encoder counts as a failed write.
  img::Encoder* encoder = proc ? proc->_guessEncoder(path) : nullptr;
  const bool written = encoder && encoder->encode(&image, path);
  if (proc) proc->destroy();
  return written;
}

void present(const iPhonePicture& p, int dw, int dh) {
  View& v = s_view;
  glViewport(0, 0, dw, dh);
  // Clears the whole drawable, which also paints the bars around the picture.
  glClear(GL_COLOR_BUFFER_BIT);
  if (p.empty()) return;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one drawable pixel, with y running down from the top as in iPhonePicture. The
  // overlay draws under this projection too.
  glOrthof(0.0f, static_cast<float>(dw), static_cast<float>(dh), 0.0f, -1.0f, 1.0f);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glBindTexture(GL_TEXTURE_2D, v.screen);
  // Nearest sampling keeps a whole-number scale sharp; at 2.25 it would make some pixels wider
  // than others, so those scales are smoothed.
  const GLint filter = p.whole ? GL_NEAREST : GL_LINEAR;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  const float x0 = static_cast<float>(p.x), y0 = static_cast<float>(p.y);
  const float x1 = x0 + static_cast<float>(p.width), y1 = y0 + static_cast<float>(p.height);
  // The screen fills only part of the texture: u = 480 / 512 = 0.9375 and t = 320 / 512 = 0.625.
  const float u = static_cast<float>(kWidth) / kTexSide, t = static_cast<float>(kHeight) / kTexSide;
  // The texture's rows run bottom-up (GL's order): its top row is the
  // screen's top.
  const GLfloat vertices[] = {x0, y0, x1, y0, x0, y1, x1, y1};
  const GLfloat coords[] = {0.0f, t, u, t, 0.0f, 0.0f, u, 0.0f};
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, coords);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Drawn last, so it covers the picture, and before viewSwap reads the pixels, so it appears in
  // screenshots.
  if (v.overlay) v.overlay(p);
}

void viewSwap() {
  View& v = s_view;
  if (!v.window || !v.framebufferMade) return;
  // A pending screenshot is kept and waits for a swap after the window is shown again.
  if (v.hidden) return;  // minimised: nothing to draw into
  glFlush();  // the screen texture is complete before the other context reads it
  if (SDL_GL_MakeCurrent(v.window, v.present) != 0) {
    TW_LOG_ERROR("^R%s^^\f", SDL_GetError());
    return;
  }
  int dw = 0, dh = 0;
  drawableSize(dw, dh);
  v.drawableWidth = dw;
  v.drawableHeight = dh;
  if (dw <= 0 || dh <= 0) {
    SDL_GL_MakeCurrent(v.window, v.engine);
    return;
  }
  const iPhonePicture p = iphone_fitPicture(dw, dh);
  present(p, dw, dh);
  // Taken before the swap, because the back buffer's contents are undefined afterwards. The
  // request is cleared first, so each one is tried once, whether it succeeds or not.
  if (!v.screenshot.empty()) {
    const std::string path = std::move(v.screenshot);
    v.screenshot.clear();
    if (p.empty() || !writeScreenshot(p, dw, dh, path.c_str())) {
      TW_LOG_ERROR("^Rthe screenshot %s could not be written^^\f", path.c_str());
      v.screenshotsOk = false;
    } else {
      TW_LOG_INFO("screenshot written to %s\f", path.c_str());
    }
  }
  SDL_GL_SwapWindow(v.window);
  // The engine's own framebuffer is still bound in its context, so later drawing goes off screen
  // again.
  SDL_GL_MakeCurrent(v.window, v.engine);
}

void viewRelease() {
  View& v = s_view;
  const bool current = v.engine && makeEngineCurrent();
  // The system-font textures live in the engine's context: deleted while it
  // is current, else forgotten with it.
  iphone_releaseOSFontCache(current);
  // Names can be deleted only in the context they belong to. When it cannot be made current they
  // are just zeroed, and the objects go with their contexts.
  if (v.framebufferMade && current) {
    v.fb.deleteFramebuffers(1, &v.framebuffer);
    v.fb.deleteRenderbuffers(1, &v.sizing);
    glDeleteTextures(1, &v.screen);
  }
  v.framebuffer = v.screen = v.sizing = 0;
  v.framebufferMade = false;
}

// Keeps the driver's modules (the EGL vendor library and the DRI driver) in
// memory until the process ends, as the headless host does: what they hold
// at exit stays attributable to them instead of to unloaded code.
void pinDriverModules() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        // RTLD_NOLOAD finds only modules already in memory, and RTLD_NODELETE marks them to stay.
        // s_open therefore calls this after creating both contexts, when the driver is loaded.
        // Returning 0 lets the walk go on to the next module.
        const char* name = info->dlpi_name;
        if (name && (std::strstr(name, "libEGL_mesa") || std::strstr(name, "_dri.so")))
          dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

const iPhoneGLHost kSDLHost = {&viewSetCurrent, &viewSwap, &viewProc, &viewRelease};

// The desktop's size: a full-screen window is made (and set) at this size
// first, so that it fills the screen without a window manager too.
void desktopSize(int& width, int& height) {
  // On failure width and height keep their values, so callers fill in the windowed size first.
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
    width = mode.w;
    height = mode.h;
  }
}

// The caller builds text before s_close runs, so an SDL_GetError in it still describes the failure
// and not the cleanup.
bool failWith(std::string& error, const std::string& text) {
  error = text;
  iPhoneSDLView::s_close();
  return false;
}

}  // namespace

// The smaller ratio wins, so the whole picture fits and bars fill the rest. A drawable of 1280 by
// 720 gives 2.67 and 2.25: the scale is 2.25, the picture 1080 by 720 at x = 100, y = 0, and whole
// is false. A side of zero or less gives an empty picture.
iPhonePicture iphone_fitPicture(int drawableWidth, int drawableHeight) {
  iPhonePicture p;
  if (drawableWidth <= 0 || drawableHeight <= 0) return p;
  const float sx = static_cast<float>(drawableWidth) / kWidth, sy = static_cast<float>(drawableHeight) / kHeight;
  p.scale = sx < sy ? sx : sy;
  p.width = static_cast<int>(std::lround(kWidth * p.scale));
  p.height = static_cast<int>(std::lround(kHeight * p.scale));
  if (p.width <= 0 || p.height <= 0) return iPhonePicture();
  p.x = (drawableWidth - p.width) / 2;
  p.y = (drawableHeight - p.height) / 2;
  p.whole = p.scale >= 1.0f && p.scale == std::floor(p.scale);
  return p;
}

// Window units become drawable pixels, then points. In a 1280 by 720 drawable with ratio 1,
// windowX 640 gives (640 - 100) * 480 / 1080 = 240. At windowX 50 the result is about -22, so
// pointX is held at 0 and the function returns false: a caller still gets a usable point outside
// the picture.
bool iphone_windowToPoint(const iPhonePicture& p, float pixelRatio, float windowX, float windowY, float& pointX,
                          float& pointY) {
  // Written as a negation so that a NaN ratio is refused too.
  if (p.empty() || !(pixelRatio > 0.0f)) {
    pointX = pointY = 0.0f;
    return false;
  }
  const float x = (windowX * pixelRatio - static_cast<float>(p.x)) * kWidth / static_cast<float>(p.width);
  const float y = (windowY * pixelRatio - static_cast<float>(p.y)) * kHeight / static_cast<float>(p.height);
  const bool inside = x >= 0.0f && x < kWidth && y >= 0.0f && y < kHeight;
  // The largest float below 480, so a clamped point still satisfies x < kWidth.
  const float maxX = std::nextafter(static_cast<float>(kWidth), 0.0f);
  const float maxY = std::nextafter(static_cast<float>(kHeight), 0.0f);
  pointX = x < 0.0f ? 0.0f : (x > maxX ? maxX : x);
  pointY = y < 0.0f ? 0.0f : (y > maxY ? maxY : y);
  return inside;
}

// While a window is open, another call returns true and ignores its options. Failures after the
// window is requested go through failWith, which undoes whatever was made so far.
bool iPhoneSDLView::s_open(const Options& options, std::string& error) {
  View& v = s_view;
  if (v.window) return true;
  // OpenGL ES through EGL on every video driver.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  SDL_SetHint(SDL_HINT_OPENGL_ES_DRIVER, "1");
  // A full-screen window stays up when it loses focus, and the mouse does not produce touch events
  // as well.
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = std::string("no display (") + SDL_GetError() + "): run under a desktop or xvfb-run";
    return false;
  }
  // The dim setting may have been given before video started.
  iphone_applyDimSetting();
  // Without a desktop SDL falls back to drivers that show nothing; they
  // serve only when asked for by name (SDL_VIDEODRIVER).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  if (!asked && driver && std::strcmp(driver, "x11") != 0 && std::strcmp(driver, "wayland") != 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    error = std::string("no display (only the ") + driver + " video driver): run under a desktop or xvfb-run";
    return false;
  }
  // Set before the window is created, because SDL chooses the window's pixel format from these
  // attributes.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  // Held between 1 and 8: a scale of 0 opens at 480 by 320, and 12 opens at 3840 by 2560.
  const int scale = options.scale < 1 ? 1 : (options.scale > 8 ? 8 : options.scale);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  int width = kWidth * scale, height = kHeight * scale;
  if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    desktopSize(width, height);
  }
  v.scale = scale;
  v.window = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (!v.window) return failWith(error, std::string("no window: ") + SDL_GetError());
  v.fullscreen = options.fullscreen;
  SDL_SetWindowMinimumSize(v.window, kWidth / 2, kHeight / 2);
  v.engine = SDL_GL_CreateContext(v.window);
  if (!v.engine) return failWith(error, std::string("no OpenGL ES 1.1 context: ") + SDL_GetError());
  // SDL shares with the context that is current, here the engine's, just created. Without sharing,
  // the presentation context could not bind the screen texture.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  v.present = SDL_GL_CreateContext(v.window);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!v.present) return failWith(error, std::string("no second OpenGL ES 1.1 context: ") + SDL_GetError());
  // The presentation context's fixed state.
  SDL_GL_SetSwapInterval(0);  // the frame timer paces, not the display
  // Creating the context made it current, so this state lands there. It is set only once: present
  // relies on it, and an overlay must leave it as it was.
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The engine's context is made current before the entry points are looked up, and it is still
  // current on return.
  if (SDL_GL_MakeCurrent(v.window, v.engine) != 0 || !v.fb.loadAll())
    return failWith(error, std::string("no OpenGL ES framebuffer objects: ") + SDL_GetError());
  pinDriverModules();
  // Registered only once every step that can fail has succeeded, so the host is not given a
  // half-built view.
  iphone_setGLHost(&kSDLHost);
  TW_LOG_INFO("%s window at scale %d on %s\f",
                              options.fullscreen ? "full-screen" : "a", scale, SDL_GetCurrentVideoDriver());
  return true;
}

// Also the cleanup for a failed s_open, so the window and each context are tested before they are
// freed.
void iPhoneSDLView::s_close() {
  View& v = s_view;
  if (v.window) {
    // Needs the engine's context to delete its objects, so it runs before the contexts are
    // destroyed.
    viewRelease();
    iphone_setGLHost(nullptr);
    SDL_GL_MakeCurrent(v.window, nullptr);
    if (v.present) SDL_GL_DeleteContext(v.present);
    if (v.engine) SDL_GL_DeleteContext(v.engine);
    SDL_DestroyWindow(v.window);
  }
  // The overlay comes from outside through s_setOverlay, so it is carried over the reset for the
  // next window.
  const Overlay overlay = v.overlay;
  v = View();
  v.overlay = overlay;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void iPhoneSDLView::s_toggleFullscreen() {
  View& v = s_view;
  if (!v.window) return;
  const bool on = !v.fullscreen;
  int width = kWidth * v.scale, height = kHeight * v.scale;
  if (on) {
    desktopSize(width, height);
    SDL_SetWindowSize(v.window, width, height);
  }
  if (SDL_SetWindowFullscreen(v.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) v.fullscreen = on;
  else TW_LOG_WARNING("^Y%s^^\f", SDL_GetError());
  // Leaving full screen returns to the size from s_open's scale, 960 by 640 at scale 2, not to a
  // size the window was dragged to.
  if (!v.fullscreen) SDL_SetWindowSize(v.window, width, height);
}

void iPhoneSDLView::s_setHidden(bool hidden) { s_view.hidden = hidden; }

iPhonePicture iPhoneSDLView::s_picture() {
  if (!s_view.window) return iPhonePicture();
  // The size of the last presentation is preferred, so points are mapped to the picture as it was
  // drawn; before the first one SDL is asked.
  int dw = s_view.drawableWidth, dh = s_view.drawableHeight;
  if (dw <= 0 || dh <= 0) SDL_GL_GetDrawableSize(s_view.window, &dw, &dh);
  return iphone_fitPicture(dw, dh);
}

// Drawable pixels per window unit, taken from the widths: 1920 over 960 gives 2. Without a window
// or a usable size it is 1, which leaves coordinates unscaled.
float iPhoneSDLView::s_pixelRatio() {
  if (!s_view.window) return 1.0f;
  int w = 0, h = 0, dw = 0, dh = 0;
  SDL_GetWindowSize(s_view.window, &w, &h);
  SDL_GL_GetDrawableSize(s_view.window, &dw, &dh);
  return w > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(w) : 1.0f;
}

uint32_t iPhoneSDLView::s_windowId() { return s_view.window ? SDL_GetWindowID(s_view.window) : 0; }

// Only stores the path; the next viewSwap that draws writes the file. A newer request replaces a
// waiting one, and null cancels it.
void iPhoneSDLView::s_requestScreenshot(const char* path) { s_view.screenshot = path ? path : ""; }
bool iPhoneSDLView::s_screenshotPending() { return !s_view.screenshot.empty(); }
bool iPhoneSDLView::s_screenshotsOk() { return s_view.screenshotsOk; }
void iPhoneSDLView::s_setOverlay(Overlay overlay) { s_view.overlay = overlay; }
