// tw-render ui: a hierarchy layout run in the headless UI harness under the
// 480 by 320 view, an input script replayed frame by frame, the screen
// written as an image; --outline draws the elements' outlines with the
// cursor-focus chain (yellow) and the focused control (green) marked, --log
// prints what the recorder saw and the cursor-focus chain.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/enLineList.h"
#include "engine/ui/uiRenderTargetScene.h"
#include "engine/ui/uiWindow.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx_ogl_es/gfxTestPattern.h"
#include "support/UiHarness.h"
#include "twRender.h"

namespace {

const int kMaxFrames = 10000;

bool usage() {
  std::fprintf(stderr,
               "usage: tw-render ui LAYOUT.gvf [--input SCRIPT] [--frames N] [--outline] [--log] --out FILE\n"
               "  runs the hierarchy of LAYOUT in the headless harness (480 x 320, frames of\n"
               "  1/30 s): the script's lines (FRAME touch began|moved|ended X Y [taps N],\n"
               "  FRAME axes DEVICE.INPUT X Y, in window pixels) at their frames, then N more\n"
               "  frames (1 by default, at most %d); writes the screen to FILE (png);\n"
               "  --outline marks the elements, the cursor-focus chain and the focused\n"
               "  control; --log prints the recorded events, commands and state functions\n",
               kMaxFrames);
  return false;
}

struct Options {
  const char* file = nullptr;
  const char* input = nullptr;
  const char* out = nullptr;
  int frames = 1;
  bool outline = false;
  bool log = false;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long n = std::strtol(argv[++i], &end, 10);
      if (!*argv[i] || *end || n < 1 || n > kMaxFrames) return usage();
      o.frames = static_cast<int>(n);
    } else if (std::strcmp(argv[i], "--input") == 0 && i + 1 < argc) {
      o.input = argv[++i];
    } else if (std::strcmp(argv[i], "--outline") == 0) {
      o.outline = true;
    } else if (std::strcmp(argv[i], "--log") == 0) {
      o.log = true;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      o.out = argv[++i];
    } else if (argv[i][0] != '-' && !o.file) {
      o.file = argv[i];
    } else {
      return usage();
    }
  }
  return (o.file && *o.file && o.out && *o.out) || usage();
}

// The element's rectangle, grown by `grow` units, as four lines.
void box(const uiElement* e, float grow, const RGBAf& colour, std::vector<twOutline>& out) {
  const Rectf& r = e->getTotalRect();
  if (r.isEmpty()) return;
  const Mat4x4f& m = e->getWsXform();
  const Vec3f p[4] = {m.transformPoint({r.x0 - grow, r.y0 - grow, 0.0f}), m.transformPoint({r.x1 + grow, r.y0 - grow, 0.0f}),
                      m.transformPoint({r.x1 + grow, r.y1 + grow, 0.0f}), m.transformPoint({r.x0 - grow, r.y1 + grow, 0.0f})};
  for (int i = 0; i < 4; ++i) out.push_back({p[i], p[(i + 1) % 4], colour});
}

void drawMarks(twui::Harness& h, enLineList* lines) {
  static const RGBAf kChain = {1.0f, 0.9f, 0.1f, 1.0f}, kFocused = {0.2f, 1.0f, 0.3f, 1.0f};
  std::vector<twOutline> out;
  twRenderOutlines(h.hierarchy(), out);
  for (const uiElement* e = h.hierarchy()->getCursorFocus(); e && e != h.hierarchy(); e = e->getParentElement())
    box(e, 2.0f, kChain, out);
  if (uiWindow* w = h.hierarchy()->getActiveWindow())
    if (uiControl* c = w->getFocusedControl()) box(c, 4.0f, kFocused, out);
  lines->setCount(out.size());
  for (unsigned long i = 0; i < out.size(); ++i) lines->setLine(i, out[i].a, out[i].b, out[i].colour);
}

// "target PATH W x H made|pending" for each render-target scene below node.
void logTargets(twui::Harness& h, objNode* node) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiRenderTargetScene::s_typeInfo)) {
      uiRenderTargetScene* t = static_cast<uiRenderTargetScene*>(n);
      const Rectf v = t->getView() ? t->getView()->getViewport() : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
      std::printf("target %s %g x %g %s\n", h.pathOf(t).c_str(), v.x1 - v.x0, v.y1 - v.y0,
                  t->hasTarget() ? "made" : "pending");
    }
    logTargets(h, n);
  }
}

int run(gfxModule* module, gfxInterface* gfx, const Options& o, img::Data& screen) {
  std::vector<twui::ScriptLine> script;
  std::string error;
  if (o.input) {
    std::ifstream in(o.input);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || !twui::parseScript(text.str(), script, error)) {
      std::fprintf(stderr, "tw-render: %s: %s\n", o.input, in ? error.c_str() : "cannot be read");
      return 1;
    }
  }
  twui::Harness h;
  h.setGfx(gfx);
  if (!h.load(o.file, error)) {
    std::fprintf(stderr, "tw-render: %s\n", error.c_str());
    return 1;
  }
  h.listenToControls();
  uiHierarchy* root = h.hierarchy();
  enViewOrthoUI* view = root->getOrthoView();
  view->m_clearColor = true;
  view->m_clearColorValue = RGBAf{0.15f, 0.15f, 0.15f, 1.0f};
  enLineList* lines = nullptr;
  if (o.outline) {
    lines = new enLineList;
    lines->_setName("Outlines");
    if (!root->_addChild(lines, nullptr)) lines = nullptr;
  }
  if (!root->isRealized() && !root->realize()) {
    std::fprintf(stderr, "tw-render: the hierarchy of %s cannot be realized\n", o.file);
    return 1;
  }
  if (!view->getViewData() && (!view->setRoot(root) || !view->_addViewTo(gfx, nullptr))) {
    std::fprintf(stderr, "tw-render: the view of %s cannot be added\n", o.file);
    return 1;
  }
  // Each frame: the harness's frame, the marks, then the drawing.
  size_t next = 0;
  const int last = (script.empty() ? 0 : script.back().frame) + o.frames;
  int result = 0;
  while (result == 0 && h.getFrame() < last) {
    while (next < script.size() && script[next].frame <= h.getFrame()) {
      if (!h.replay(script[next])) {
        std::fprintf(stderr, "tw-render: %s: frame %d: '%s' cannot be replayed here\n", o.input, script[next].frame,
                     script[next].kind.c_str());
        result = 1;
      }
      ++next;
    }
    if (result != 0 || !h.frames(1)) {
      result = 1;
      break;
    }
    if (lines) drawMarks(h, lines);
    if (!module->sync() || !module->render()) result = 1;
  }
  if (result == 0 && !gfxReadPrimaryTarget(gfx->getRenderer(), screen)) result = 1;
  if (result == 0 && o.log) {
    for (const std::string& line : h.recorder().lines) std::printf("%s\n", line.c_str());
    std::printf("focus");
    for (const std::string& p : h.focusChain()) std::printf(" %s", p.c_str());
    std::printf("\nactive %s\n", h.pathOf(root->getActiveWindow()).c_str());
    logTargets(h, root);
  }
  view->_removeViewFrom(gfx);
  module->sync();
  return result;
}

}  // namespace

int twRenderUi(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) return 2;
  return twRenderWithDevice([&](gfxModule* module, gfxInterface* gfx) {
    img::Data screen;
    const int result = run(module, gfx, o, screen);
    if (result != 0) {
      std::fprintf(stderr, "tw-render: ui failed\n");
      return result;
    }
    return twRenderWrite(screen, o.out);
  });
}
