// Built-in test scenes of the headless renderer: small update-side owners
// that allocate scene-graph records, point them at their own fields and
// queue them through gfxInterface, drawn whole frames through sync, the
// views, the submitter and the render state. What `tw-render scene NAME`
// writes as PNG and what the scene goldens compare. Test content only: the
// real owners of render data are the game's scene nodes.
#pragma once

#include <vector>

#include "gfx/img/imgData.h"
#include "gfx/sg/sgContext.h"
#include "gfx/sg/sgXform.h"
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"
#include "math/Mat4x4f.h"
#include "math/Rectf.h"
#include "math/RGBAf.h"

class gfxInterface;
class gfxModule;

namespace gfxTestScene {

// A drawable writing its quads untextured through the submitter.
class QuadNode : public sg::Xform {
public:
  class Data : public sg::Xform::Data {
  public:
    sg::Base* _alloc() override;
    std::vector<gfxSubmitter_OGL_ES::Quad> quads;
  };
  explicit QuadNode(Data* d) : sg::Xform(d) {}
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
};

// An untextured quad of one colour, in layout units (top-down).
gfxSubmitter_OGL_ES::Quad quad(float x0, float y0, float x1, float y1, const RGBAf& c);

// The owner of an orthographic UI view showing `area` (viewport and logical
// rectangle alike), cleared to `clear` unless clearColour is turned off.
// The view record is destroyed with the owner unless `owned` was cleared
// (it was added to an interface, whose removeView comes first).
struct ViewOwner {
  ViewOwner(const Rectf& area, const RGBAf& clear);
  ~ViewOwner();
  ViewOwner(const ViewOwner&) = delete;
  ViewOwner& operator=(const ViewOwner&) = delete;
  bool owned = true;
  bool render = true, clearColour = true;
  Rectf viewport, logical;
  RGBAf colour;
  float nearPlane = -1.0f, farPlane = 1.0f;
  sg::Base::Data* root = nullptr;
  sg::ViewOrthoUI::Data* data;
};

// What a scene owns: its records (children before parents, so they are
// forgotten first), its views (nested ones first) and the frames it draws.
// Its destructor forgets and destroys them all and lets one more frame run.
class Frames {
public:
  Frames(gfxModule* module, gfxInterface* gfx) : m_module(module), m_gfx(gfx) {}
  ~Frames();
  Frames(const Frames&) = delete;
  Frames& operator=(const Frames&) = delete;
  // Realizes data under parent; the record is the scene's from here on.
  bool realize(sg::Base::Data* data, sg::Base::Data* parent);
  bool addView(ViewOwner& owner, ViewOwner* parent);
  // One frame: module sync and render.
  bool frame();
  bool read(img::Data& screen);
  // Logs the failed step; false.
  static bool fail(const char* step);

private:
  gfxModule* m_module;
  gfxInterface* m_gfx;
  std::vector<sg::Base::Data*> m_records;
  std::vector<sg::View::Data*> m_views;
};

enum e_Scene {
  SCENE_QUADS,            // "quads": quads under pushed, scaled and nested transforms
  SCENE_TARGET,           // "target": an off-screen view in a three-image ring, two frames
  SCENE_FLUSH,            // "flush": two nodes in one view, more vertices than a buffer
  SCENE_FLUSH_TWO_VIEWS,  // the flush scene's quads, one node a view (no flush mid-view)
  SCENE_XFORMS,           // "xforms": kXformQuads one-pixel quads, each under its own pushed transform
  SCENE_COUNT
};

// The xforms scene: a grid of kXformColumns x kXformRows quads, one pixel
// each, every one lit on the black screen (at 20 + 2 x column, 10 + 3 x row).
constexpr int kXformColumns = 200, kXformRows = 100, kXformQuads = kXformColumns * kXformRows;

// The xforms scene's records, realized on `f` under a root that becomes the
// view's; the transforms live here, so the grid must outlive `f`.
struct XformGrid {
  bool build(Frames& f, ViewOwner& view);
  std::vector<Mat4x4f> worlds;
};

// The scene of a name the tool accepts ("quads", "target", "flush",
// "xforms"), or SCENE_COUNT for any other.
e_Scene s_byName(const char* name);
// The names the tool accepts, space-separated, for its usage text.
const char* s_names();

// Builds the scene on gfx, draws its frames (module sync and render), reads
// the screen into `screen` (as gfxReadPrimaryTarget) and takes the scene
// down again, leaving no record, view or asset behind. False, with a log
// line, when a step fails; the screen is then untouched or partial.
bool s_draw(e_Scene scene, gfxModule* module, gfxInterface* gfx, img::Data& screen);

}  // namespace gfxTestScene
