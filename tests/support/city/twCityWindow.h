// The fixture city window that `tw-render city` and the city frame
// benchmarks draw through: the linked city container, and the city container
// with the view and the four render targets (the terrain opaque, the shore
// waves drawn each frame over it, the colour, occupant and data pictures
// blended over them, as the game's window draws them), 480 x 320, loaded
// into the headless UI harness over a graphics interface.
#pragma once

#include <cstdint>
#include <string>

#include "platform/file/File.h"
#include "support/UiHarness.h"

class gfxInterface;
class gfxModule;

namespace Tarnwick {
class OccupantRenderTarget;
class voCity;
}  // namespace Tarnwick

namespace twcity {

// A scratch folder under the temporary folder, removed when it goes; its
// name is empty when it cannot be made.
class Scratch {
public:
  explicit Scratch(const char* prefix);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& dir() const { return m_dir; }

private:
  std::string m_dir;
};

// The layout text of the fixture window.
std::string windowText();

class CityWindow {
public:
  // Frames a picture may take to settle before settle() gives up.
  static constexpr int kSettleFrames = 600;

  // who prefixes the lines said on standard error.
  explicit CityWindow(const char* who) : m_who(who) {}
  ~CityWindow() { close(); }
  CityWindow(const CityWindow&) = delete;
  CityWindow& operator=(const CityWindow&) = delete;

  // Writes the window's layout into dir, loads and realizes it over gfx
  // with statusSprite as the view's status sprite, adds its view and runs
  // the first frame, in which the view binds to the city the runtime holds.
  // False, with a line, when any step fails.
  bool open(gfxModule* module, gfxInterface* gfx, const std::string& dir, HX_FILE_REF statusSprite);
  // Removes the window's view from the interface (nothing when not open).
  void close();

  // One frame of the harness and one drawn frame of the device.
  bool frame();
  // The view's refresh has ended and every render target has drawn with no
  // redraw waiting.
  bool refreshed();
  // The view is idle: no refresh pending or requested, not settling, and
  // every render target drawn with no redraw waiting.
  bool idle();
  // Frames until the view is idle (at least three); false, with a line,
  // when it never settles.
  bool settle();
  // Frames until the view's refresh has ended and every render target has
  // drawn (the settle time after a camera move not waited for); the frames
  // run, or -1, with a line, when that never comes.
  int redraw();

  // Draw calls handed to the device, and the vertices they drew, by the
  // frames run so far.
  uint64_t drawCalls() const { return m_drawCalls; }
  uint64_t textureBinds() const { return m_textureBinds; }
  uint64_t vertices() const { return m_vertices; }

  Tarnwick::voCity* view() const { return m_view; }
  // The occupant picture's render target (null before open()).
  Tarnwick::OccupantRenderTarget* occupantTarget();
  twui::Harness& harness() { return m_harness; }

private:
  bool _targetsReady();

  const char* m_who;
  twui::Harness m_harness;
  gfxModule* m_module = nullptr;
  gfxInterface* m_gfx = nullptr;
  Tarnwick::voCity* m_view = nullptr;
  uint64_t m_drawCalls = 0;
  uint64_t m_textureBinds = 0;
  uint64_t m_vertices = 0;
};

}  // namespace twcity
