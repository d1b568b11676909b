// The device host's drawing hooks: the OpenGL ES context the renderer draws
// with and the presentation of each frame. The headless host (an EGL display
// without a window system, a 480 by 320 framebuffer) serves unless a windowed
// host installs its own table.
#pragma once

struct RGBAf;

// What a host supplies for drawing. Every entry is required.
struct iPhoneGLHost {
  // Makes the drawing context current on the calling thread, creating it on
  // first use with a framebuffer of the screen's size bound (its colour
  // renderbuffer bound too). False, logged once, when no context can be made.
  bool (*setCurrentContext)();
  // Presents the frame drawn into the bound framebuffer.
  void (*swapBuffers)();
  // The address of an OpenGL ES or EGL function (extension functions
  // included), or null.
  void* (*getProcAddress)(const char* name);
  // Releases the context and everything made for it, the system-font
  // textures too (iphone_releaseOSFontCache, while the context is still
  // current); the next setCurrentContext starts again.
  void (*release)();
};

// Installs the host's table (kept, not copied); null restores the headless host.
void iphone_setGLHost(const iPhoneGLHost* host);

// The hooks the renderer calls, forwarded to the installed host.
bool iphone_setCurrentContext();
// Presents; with the headless host the frame stays in the framebuffer,
// readable (glReadPixels) until the next frame draws over it.
void iphone_swapBuffers();
void* iphone_getGLProcAddress(const char* name);
void iphone_releaseContext();
// Frames presented since the program started.
unsigned int iphone_getPresentedFrames();

// Draws the text with the system font into a texture and draws it (the bound
// texture and the client arrays change); the texture is kept for the next
// frames (iphone_releaseOSFontCache). Comes with the text drawable.
void iphone_renderTextOSFont(const char* utf8, unsigned width, unsigned height, const RGBAf* colour, int alignment,
                             bool bold);
