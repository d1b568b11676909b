// tw-render nodes: scene nodes and elements loaded from a data file under an
// orthographic 480 by 320 view, realized, run for N frames of 1/30 s and
// drawn; with --dump each node's rectangle and world translation as a table.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tool_image_diff.h"

#include "engine/scene/enLineList.h"
#include "engine/scene/enSceneLayer.h"
#include "engine/scene/enSceneXform.h"
#include "engine/scene/enView.h"
#include "engine/ui/uiElement.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "support/gfx/gfxTestPattern.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "gfx/img/imgProcessor.h"
#include "platform/serial/gvObjSerial.h"
#include "twRender.h"

// The root the loaded nodes hang under: a transform node with a layer table,
// as windows and the root frame have, so layers in the file are found.
class twNodesRoot : public enSceneLayerRootScene<enSceneXform> {
  HX_CLASS(twNodesRoot)
};

HX_CLASS_IMPL_EX(twNodesRoot, "twNodesRoot", nullptr, &enSceneXform::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace {

const float kNodesWidth = 480.0f, kNodesHeight = 320.0f, kStep = 1.0f / 30.0f;
const int kMaxNodesFrames = 10000;

std::string number(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", std::fabs(v) < 0.005f ? 0.0f : v);
  return b;
}

// The rectangle column of a node: an element's rectangle in its own units
// (min x, min y, max x, max y; "empty" when empty along an axis), "-" for
// nodes without a layout rectangle.
std::string rectColumn(enScene* scene) {
  if (!hxNodeIsA(scene, &uiElement::s_typeInfo)) return "-";
  const Rectf& r = static_cast<uiElement*>(scene)->getTotalRect();
  if (r.isEmpty()) return "empty";
  return number(r.x0) + " " + number(r.y0) + " " + number(r.x1) + " " + number(r.y1);
}

// Outlines of the elements below parent, in world units: each element's
// rectangle (white), the inside of its padding (yellow, when it has padding)
// and a cross on its anchor point (red).
typedef twOutline Outline;
void outlines(objNode* parent, std::vector<Outline>& out) {
  static const RGBAf kRect = {1.0f, 1.0f, 1.0f, 1.0f}, kPadding = {1.0f, 0.85f, 0.2f, 1.0f},
                     kAnchor = {1.0f, 0.25f, 0.25f, 1.0f};
  for (objNode* c = parent->getChildren(); c; c = c->getNext()) {
    if (hxNodeIsA(c, &uiElement::s_typeInfo)) {
      const uiElement* e = static_cast<const uiElement*>(c);
      const Mat4x4f& m = e->getWsXform();
      auto box = [&](const Rectf& r, const RGBAf& colour) {
        const Vec3f p[4] = {m.transformPoint({r.x0, r.y0, 0.0f}), m.transformPoint({r.x1, r.y0, 0.0f}),
                            m.transformPoint({r.x1, r.y1, 0.0f}), m.transformPoint({r.x0, r.y1, 0.0f})};
        for (int i = 0; i < 4; ++i) out.push_back({p[i], p[(i + 1) % 4], colour});
      };
      const Rectf& r = e->getTotalRect();
      if (!r.isEmpty()) {
        box(r, kRect);
        Rectf inner;
        e->getInnerRect(inner);
        if (inner != r) box(inner, kPadding);
      }
      const Vec2f a = e->getAnchorPoint();
      const float ax = e->hasLayoutFlag(uiElement::LAYOUT_ANCHOR_X_REL) ? (r.x0 <= r.x1 ? r.x0 + a.x * r.width() : 0.0f) : a.x;
      const float ay = e->hasLayoutFlag(uiElement::LAYOUT_ANCHOR_Y_REL) ? (r.y0 <= r.y1 ? r.y0 + a.y * r.height() : 0.0f) : a.y;
      const Vec3f at = m.transformPoint({ax, ay, 0.0f});
      out.push_back({{at.x - 3.0f, at.y, 0.0f}, {at.x + 3.0f, at.y, 0.0f}, kAnchor});
      out.push_back({{at.x, at.y - 3.0f, 0.0f}, {at.x, at.y + 3.0f, 0.0f}, kAnchor});
    }
    outlines(c, out);
  }
}

// Rewrites the line list with the outlines of the elements below root.
void drawOutlines(enScene* root, enLineList* lines) {
  std::vector<Outline> out;
  outlines(root, out);
  lines->setCount(out.size());
  for (unsigned long i = 0; i < out.size(); ++i) lines->setLine(i, out[i].a, out[i].b, out[i].colour);
}

// One line per scene node below root, in pre-order: the path below the root,
// the class, the rectangle and the world translation.
void dumpNodes(objNode* parent, const std::string& path) {
  for (objNode* c = parent->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &enScene::s_typeInfo)) continue;
    enScene* scene = static_cast<enScene*>(c);
    const std::string name = path + (path.empty() ? "" : ".") + (*scene->getName() ? scene->getName() : "?");
    Mat4x4f world;
    scene->copyWsXform(world);
    std::printf("%-32s %-20s %-28s %s %s %s\n", name.c_str(), scene->getClass()->getScopedName(),
                rectColumn(scene).c_str(), number(world.m[12]).c_str(), number(world.m[13]).c_str(),
                number(world.m[14]).c_str());
    dumpNodes(scene, name);
  }
}

bool nodesUsage() {
  std::fprintf(twRenderUsageStream(),
               "usage: tw-render nodes FILE.gvf [--frames N] [--outline] [--dump] --out FILE\n"
               "  loads the scene nodes of the data file under an orthographic 480 x 320\n"
               "  view, realizes them, runs N frames of 1/30 s (1 by default, at most %d),\n"
               "  writes the screen to FILE by its extension (png); --dump prints each\n"
               "  node's path, class, rectangle and world translation (x y z); --outline\n"
               "  draws each element's rectangle, padding and anchor with lines\n",
               kMaxNodesFrames);
  return false;
}

struct NodesOptions : twRenderArgs {
  bool dump = false;
  bool outline = false;
};

bool parseNodes(int argc, char** argv, NodesOptions& o) {
  return twRenderParseArgs(argc, argv, kMaxNodesFrames, o, [&](int, char** arg, int& i) {
           if (std::strcmp(arg[i], "--dump") == 0) return o.dump = true;
           if (std::strcmp(arg[i], "--outline") == 0) return o.outline = true;
           return false;
         }) ||
         nodesUsage();
}

// Loads, draws and takes down; the screen is read into `screen`.
int drawNodes(gfxModule* module, gfxInterface* gfx, const NodesOptions& o, img::Data& screen) {
  twRenderDataFiles files;
  objSerial* loaded = files.load(o.file, &enScene::s_typeInfo, "scene node");
  if (!loaded) return 1;
  twNodesRoot* root = new twNodesRoot;
  root->_setName("Root");
  if (!root->_addChild(static_cast<enScene*>(loaded), nullptr)) {
    loaded->destroy();
    root->destroy();
    std::fprintf(stderr, "tw-render: the nodes of %s cannot be placed\n", o.file);
    return 1;
  }
  // Outlines go last under the root, so they are drawn over everything.
  enLineList* lines = nullptr;
  if (o.outline) {
    lines = new enLineList;
    lines->_setName("Outlines");
    if (!root->_addChild(lines, nullptr)) lines = nullptr;
  }
  enViewOrthoUI* view = new enViewOrthoUI;
  view->setViewport({0.0f, 0.0f, kNodesWidth, kNodesHeight});
  view->setLogicalRect({0.0f, 0.0f, kNodesWidth, kNodesHeight});
  view->m_clearColor = true;
  view->m_clearColorValue = RGBAf{0.15f, 0.15f, 0.15f, 1.0f};
  int result = 0;
  if (!root->realize() || !view->setRoot(root) || !view->_addViewTo(gfx, nullptr)) {
    std::fprintf(stderr, "tw-render: the nodes of %s cannot be realized\n", o.file);
    result = 1;
  }
  for (int i = 0; result == 0 && i < o.frames; ++i) {
    root->update(DeltaTime(kStep));
    root->updateWsXform();
    if (lines) drawOutlines(root, lines);
    if (!module->sync() || !module->render()) result = 1;
  }
  if (result == 0 && !gfxReadPrimaryTarget(gfx->getRenderer(), screen)) result = 1;
  if (result == 0 && o.dump) dumpNodes(root, "");
  view->_removeViewFrom(gfx);
  root->destroy();
  view->destroy();
  module->sync();
  return result;
}

}  // namespace

twRenderDataFiles::twRenderDataFiles() : m_own(g_gvFileFactory ? nullptr : new gvFileFactory()) {
  // Data files, and file names in values, through the file layer.
  gvObjSerial::install();
  ValueData::setFileNameFunc(&File::getFilename);
}

twRenderDataFiles::~twRenderDataFiles() {
  if (m_own) m_own->destroy();
}

objSerial* twRenderDataFiles::load(const char* path, const Class* cls, const char* what) {
  // The file is untrusted: a syntax error the reader stepped over refuses the
  // whole file (bad values are the objects' to refuse, each with its log line).
  objSerial* loaded = nullptr;
  bool loadErrors = false;
  {
    logClient_Capture capture;
    loaded = objSerial::_load(File::registerFilename(path, true), cls);
    loadErrors = capture.text().find("Syntax error") != std::string::npos;
  }
  if (!loaded || loadErrors) {
    if (loaded) loaded->destroy();
    if (loaded) std::fprintf(stderr, "tw-render: %s has syntax errors: nothing drawn\n", path);
    else std::fprintf(stderr, "tw-render: %s holds no %s\n", path, what);
    return nullptr;
  }
  return loaded;
}

void twRenderOutlines(objNode* root, std::vector<twOutline>& out) { outlines(root, out); }

bool twRenderRead(const char* path, img::Data& image) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  img::Processor* proc = img::Processor::s_instance();
  if (!proc) return false;
  const bool decoded = proc->_decode(&image, reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<uint32_t>(bytes.size()), -1);
  proc->destroy();
  return decoded;
}

int twRenderNodes(int argc, char** argv) {
  NodesOptions o;
  if (!parseNodes(argc, argv, o)) return 2;
  return twRenderToFile("nodes", o.out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return drawNodes(module, gfx, o, screen);
  });
}

// tw-render compare A.png B.png [--tolerance N] [--allow M]: the pixels whose
// largest colour-channel difference exceeds N (default 8); exit 0 when no
// more than M (default 0) do.
int twRenderCompare(int argc, char** argv) {
  const char* files[2] = {nullptr, nullptr};
  int tolerance = 8, allow = 0, n = 0;
  bool ok = true;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--tolerance") == 0 && i + 1 < argc) {
      ok = twRenderParseInt(argv[++i], 0, 255, tolerance) && ok;
    } else if (std::strcmp(argv[i], "--allow") == 0 && i + 1 < argc) {
      ok = twRenderParseInt(argv[++i], 0, 1 << 30, allow) && ok;
    } else if (n < 2 && argv[i][0] != '-') {
      files[n++] = argv[i];
    } else {
      ok = false;
    }
  }
  if (!ok || n != 2) {
    std::fprintf(twRenderUsageStream(),
                 "usage: tw-render compare A.png B.png [--tolerance N] [--allow M]\n"
                 "  counts the pixels whose largest colour-channel difference exceeds N\n"
                 "  (0 to 255, 8 by default); exit 0 when no more than M of them (0) do\n");
    return 2;
  }
  img::Data images[2];
  for (int i = 0; i < 2; ++i) {
    if (!twRenderRead(files[i], images[i])) {
      std::fprintf(stderr, "tw-render: cannot read %s\n", files[i]);
      return 1;
    }
  }
  if (images[0].width != images[1].width || images[0].height != images[1].height) {
    std::fprintf(stderr, "tw-render: %s is %u x %u, %s is %u x %u\n", files[0], images[0].width, images[0].height,
                 files[1], images[1].width, images[1].height);
    return 1;
  }
  if (!twImageHasPlainPixels(images[0]) || !twImageHasPlainPixels(images[1])) {
    std::fprintf(stderr, "tw-render: %s or %s has no plain pixels to compare\n", files[0], files[1]);
    return 1;
  }
  // Colour only: the alpha of a read-back screen is not compared.
  const unsigned long differing = twImageDifferingPixels(images[0], images[1], tolerance, 3);
  std::printf("tw-render: %lu pixels differ by more than %d\n", differing, tolerance);
  return differing <= static_cast<unsigned long>(allow) ? 0 : 1;
}
