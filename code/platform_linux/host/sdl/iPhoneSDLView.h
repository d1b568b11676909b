// The drawing view of the windowed host: an SDL2 window with two OpenGL ES
// 1.1 contexts made through EGL, sharing their textures. The engine's context
// draws the 480 by 320 screen into an off-screen framebuffer of the headless
// host's format (8-bit RGBA); presenting draws that picture into the window
// with the presentation context, scaled with its aspect kept (black bars
// around it), nearest at whole scales and linear otherwise, then swaps. The
// engine's context never sees the window's own framebuffer, so the picture
// is the headless one whatever the window's size.
#pragma once

#include <cstdint>
#include <string>

union SDL_Event;

// Where the 480 by 320 picture lies in a drawable (pixels, top-left origin).
struct iPhonePicture {
  int x = 0, y = 0;           // top-left corner
  int width = 0, height = 0;  // 0 when the drawable is empty (nothing drawn)
  float scale = 0.0f;         // drawable pixels per point
  bool whole = false;         // the scale is a whole number (nearest filtering)

  bool empty() const { return width <= 0 || height <= 0; }
};

// The largest placement of the picture in a drawable of that size, centred.
iPhonePicture iphone_fitPicture(int drawableWidth, int drawableHeight);

// A point of the picture, from a window position in window coordinates:
// `pixelRatio` is drawable pixels per window coordinate (above 1 on a
// high-density display). False for a position outside the picture (in the
// bars) or with an empty picture; the point is then clamped to the picture.
bool iphone_windowToPoint(const iPhonePicture& picture, float pixelRatio, float windowX, float windowY, float& pointX,
                          float& pointY);

class iPhoneSDLView {
public:
  struct Options {
    int scale = 2;            // window size in multiples of 480 by 320 (1 to 8)
    bool fullscreen = false;  // desktop-sized full screen
    const char* title = "Tarnwick";
  };

  // Starts SDL video, opens the window and makes both contexts; installs the
  // view as the drawing host (iphone_setGLHost). False with a message in
  // `error` ("run under a desktop or xvfb-run" without a display; the EGL
  // error without an OpenGL ES 1.1 context).
  static bool s_open(const Options& options, std::string& error);
  // Restores the headless host, releases the contexts and closes the window.
  static void s_close();

  // Switches full screen (F11, Alt+Enter).
  static void s_toggleFullscreen();
  // Minimised or hidden: presenting draws nothing.
  static void s_setHidden(bool hidden);

  // The picture's placement in the current drawable, and drawable pixels per
  // window coordinate.
  static iPhonePicture s_picture();
  static float s_pixelRatio();
  static uint32_t s_windowId();

  // The next presented frame is written to `path` (PNG) at 480 by 320, read
  // back from the window through the placement: what the player saw.
  static void s_requestScreenshot(const char* path);
  // A screenshot is asked and not yet written.
  static bool s_screenshotPending();
  // False once a requested screenshot could not be written.
  static bool s_screenshotsOk();

  // Called by the presentation to draw over the picture (the text field),
  // in the presentation context with an orthographic projection of the
  // drawable (pixels, top-left origin) and 2D texturing enabled.
  typedef void (*Overlay)(const iPhonePicture& picture);
  static void s_setOverlay(Overlay overlay);
};
