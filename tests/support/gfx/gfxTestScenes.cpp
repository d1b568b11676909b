// The built-in test scenes: owners, records, views and frames.
#include "support/gfx/gfxTestScenes.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sg/sgRenderTarget.h"
#include "support/gfx/gfxTestPattern.h"
#include "math/Mat4x4f.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"

namespace gfxTestScene {

sg::Base* QuadNode::Data::_alloc() { return node = new QuadNode(this); }

void QuadNode::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  auto* s = hxCast<gfxSubmitter_OGL_ES>(submitter);
  const auto& q = static_cast<Data*>(m_data)->quads;
  if (s) s->submitQuads(gfx::CMD_DRAW_UNTEXTURED, this, q.data(), q.size());
}

gfxSubmitter_OGL_ES::Quad quad(float x0, float y0, float x1, float y1, const RGBAf& c) {
  return {{x0, y0, x1, y1}, {0, 0, 0, 0}, gfxSubmitter::s_packColour(c)};
}

ViewOwner::ViewOwner(const Rectf& area, const RGBAf& clear)
    : viewport(area), logical(area), colour(clear), data(new sg::ViewOrthoUI::Data()) {
  data->renderSrc = &render;
  data->clearColourSrc = &clearColour;
  data->colourSrc = &colour;
  data->viewportSrc = &viewport;
  data->nearSrc = &nearPlane;
  data->farSrc = &farPlane;
  data->rootSrc = &root;
  data->logicalSrc = &logical;
}

ViewOwner::~ViewOwner() {
  if (owned) gfxInterface::destroyData(data);
}

Frames::~Frames() {
  for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
    gfxInterface::forget(*it);
    gfxInterface::destroyData(*it);
  }
  for (auto it = m_views.rbegin(); it != m_views.rend(); ++it) {
    m_gfx->removeView(*it);
    gfxInterface::destroyData(*it);
  }
  // One more frame lets the render side drop what was queued away.
  if (!m_records.empty() || !m_views.empty()) {
    m_module->sync();
    m_module->render();
  }
}

bool Frames::realize(sg::Base::Data* data, sg::Base::Data* parent) {
  if (!gfxInterface::realize(data, parent, nullptr)) {
    gfxInterface::destroyData(data);
    return fail("realize");
  }
  m_records.push_back(data);
  return true;
}

bool Frames::addView(ViewOwner& owner, ViewOwner* parent) {
  owner.owned = false;
  if (!m_gfx->addView(owner.data, parent ? parent->data : nullptr)) {
    gfxInterface::destroyData(owner.data);
    return fail("addView");
  }
  m_views.push_back(owner.data);
  return true;
}

bool Frames::frame() { return (m_module->sync() && m_module->render()) || fail("frame"); }

bool Frames::read(img::Data& screen) { return gfxReadPrimaryTarget(m_gfx->getRenderer(), screen); }

bool Frames::fail(const char* step) {
  TW_LOG_ERROR("^R%s failed^^\f", step);
  return false;
}

namespace {

struct Named {
  const char* name;
  e_Scene scene;
};
const Named kNames[] = {{"quads", SCENE_QUADS}, {"target", SCENE_TARGET}, {"flush", SCENE_FLUSH}, {"xforms", SCENE_XFORMS}};

// Scale, then translation (a point goes through them in that order).
Mat4x4f scaleThenMove(float s, float tx, float ty) {
  Mat4x4f scale, move;
  scale.makeScale({s, s, 1.0f});
  move.makeTranslation({tx, ty, 0.0f});
  return scale * move;
}

sg::PushXform::Data* pushed(const bool* render, const Mat4x4f* world) {
  auto* d = new sg::PushXform::Data();
  d->renderSrc = render;
  d->worldSrc = world;
  d->push = true;
  return d;
}

QuadNode::Data* quads(const bool* render, std::initializer_list<gfxSubmitter_OGL_ES::Quad> q) {
  auto* d = new QuadNode::Data();
  d->renderSrc = render;
  d->quads = q;
  return d;
}

// Quads scene: a group scaled by 2 about the layout's origin and moved by
// (40, 20), a group nested in it and moved by (0, 70) in its parent's units,
// and unscaled quads beside them.
bool drawQuads(gfxModule* module, gfxInterface* gfx, img::Data& screen) {
  static const bool kRender = true;
  const Mat4x4f none = Mat4x4f::Identity, scaled = scaleThenMove(2.0f, 40.0f, 20.0f),
                nested = scaleThenMove(1.0f, 0.0f, 70.0f);
  ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0.5f, 1});
  auto* root = pushed(&kRender, &none);
  auto* group = pushed(&kRender, &scaled);
  auto* inner = pushed(&kRender, &nested);
  auto* a = quads(&kRender, {quad(0, 0, 40, 40, {1, 0, 0, 1}), quad(50, 0, 90, 40, {0, 1, 0, 1}),
                             quad(0, 50, 90, 60, {1, 1, 1, 1})});
  auto* b = quads(&kRender, {quad(0, 0, 30, 20, {1, 1, 0, 1})});
  auto* c = quads(&kRender, {quad(320, 200, 460, 300, {0, 1, 1, 1}), quad(340, 220, 360, 240, {1, 0, 1, 1})});
  view.root = root;
  Frames f(module, gfx);
  return f.realize(root, nullptr) && f.realize(group, root) && f.realize(a, group) && f.realize(inner, group) &&
         f.realize(b, inner) && f.realize(c, root) && f.addView(view, nullptr) && f.frame() && f.read(screen);
}

// Target scene: an off-screen 64 x 64 view drawn into a ring of three
// images and shown scaled by 2 at (100, 50) in a grey outer view; the first
// frame's picture has a red left half, the second's a blue one.
bool drawTarget(gfxModule* module, gfxInterface* gfx, img::Data& screen) {
  static const bool kRender = true;
  auto* info = new gfxAssetTexture2d::RenderTarget();
  info->m_image = File::registerFilename("tw-scene-ring", true);
  info->m_width = 64;
  info->m_height = 64;
  info->m_format = img::FMT_R8G8B8A8;
  info->m_extraBuffers = 2;
  AssetRef texture;
  if (!gfxInterface::createAsset(info, &texture)) return Frames::fail("the ring texture");

  bool ok = true;
  {
    ViewOwner offscreen({0, 0, 64, 64}, RGBAf{0, 0, 0, 1});
    ViewOwner outer({0, 0, 480, 320}, RGBAf{0.5f, 0.5f, 0.5f, 1});
    bool redraw = true;
    const Mat4x4f world = scaleThenMove(2.0f, 100.0f, 50.0f);
    const RGBAf tint{1, 1, 1, 1};
    sg::View::Data* renderView = offscreen.data;
    auto* target = new sg::RenderTarget::Data();
    target->renderSrc = &kRender;
    target->worldSrc = &world;
    target->redrawSrc = &redraw;
    target->viewSrc = &renderView;
    target->colourSrc = &tint;
    target->textureSrc = &texture;
    auto* content = quads(&kRender, {quad(0, 0, 32, 64, {1, 0, 0, 1}), quad(32, 0, 64, 32, {0, 1, 0, 1})});
    offscreen.root = target;
    outer.root = target;
    // The records must be gone before the ring is released.
    Frames scene(module, gfx);
    ok = scene.realize(target, nullptr) && scene.realize(content, target) && scene.addView(outer, nullptr) &&
         scene.addView(offscreen, &outer) && scene.frame();
    if (ok) {
      content->quads[0] = quad(0, 0, 32, 64, {0, 0, 1, 1});
      ok = scene.frame() && scene.read(screen);
    }
  }
  gfxInterface::releaseAsset(&texture);
  return ok;
}

// Flush scene: two nodes of 3,000 small quads each (17,998 vertices a node)
// under one pushed shift, so the second flushes the buffer mid-view; or each
// node in a view of its own, the second not clearing.
bool drawFlush(gfxModule* module, gfxInterface* gfx, img::Data& screen, bool twoViews) {
  static const bool kRender = true;
  const Mat4x4f shift = scaleThenMove(1.0f, 0.0f, 100.0f);
  auto* a = new QuadNode::Data();
  auto* b = new QuadNode::Data();
  a->renderSrc = b->renderSrc = &kRender;
  for (int i = 0; i < 3000; ++i) {
    const float x = static_cast<float>(2 * (i % 100)), y = static_cast<float>(4 * (i / 100));
    const float u = static_cast<float>(i % 100) / 99.0f, v = static_cast<float>(i / 100) / 29.0f;
    a->quads.push_back(quad(20 + x, y, 22 + x, y + 3, {1, u, v, 1}));
    b->quads.push_back(quad(260 + x, y, 262 + x, y + 3, {u, 1, v, 1}));
  }
  ViewOwner first({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
  ViewOwner second({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
  second.clearColour = false;
  auto* groupA = pushed(&kRender, &shift);
  first.root = groupA;
  Frames f(module, gfx);
  if (!f.realize(groupA, nullptr) || !f.realize(a, groupA)) {
    gfxInterface::destroyData(b);
    return false;
  }
  if (!twoViews) return f.realize(b, groupA) && f.addView(first, nullptr) && f.frame() && f.read(screen);
  auto* groupB = pushed(&kRender, &shift);
  second.root = groupB;
  return f.realize(groupB, nullptr) && f.realize(b, groupB) && f.addView(first, nullptr) &&
         f.addView(second, nullptr) && f.frame() && f.read(screen);
}

// Xforms scene: as the city draws, every quad under a transform of its own,
// so each takes a push, a draw and a pop record: far more records than one
// command hunk holds.
bool drawXforms(gfxModule* module, gfxInterface* gfx, img::Data& screen) {
  XformGrid grid;
  ViewOwner view({0, 0, 480, 320}, RGBAf{0, 0, 0, 1});
  Frames f(module, gfx);
  return grid.build(f, view) && f.frame() && f.read(screen);
}

}  // namespace

bool XformGrid::build(Frames& f, ViewOwner& view) {
  // Colours run across the grid, never black.
  static const bool kRender = true;
  worlds.assign(static_cast<size_t>(kXformQuads), Mat4x4f::Identity);
  auto* root = pushed(&kRender, &Mat4x4f::Identity);
  view.root = root;
  if (!f.realize(root, nullptr)) return false;
  for (int i = 0; i < kXformQuads; ++i) {
    const int c = i % kXformColumns, r = i / kXformColumns;
    Mat4x4f& world = worlds[static_cast<size_t>(i)];
    world = scaleThenMove(1.0f, static_cast<float>(20 + 2 * c), static_cast<float>(10 + 3 * r));
    auto* group = pushed(&kRender, &world);
    const RGBAf colour{0.25f + 0.75f * static_cast<float>(c) / (kXformColumns - 1),
                       0.25f + 0.75f * static_cast<float>(r) / (kXformRows - 1), 0.6f, 1.0f};
    if (!f.realize(group, root) || !f.realize(quads(&kRender, {quad(0, 0, 1, 1, colour)}), group)) return false;
  }
  return f.addView(view, nullptr);
}

e_Scene s_byName(const char* name) {
  for (const Named& n : kNames)
    if (name && std::strcmp(name, n.name) == 0) return n.scene;
  return SCENE_COUNT;
}

const char* s_names() { return "quads target flush xforms"; }

bool s_draw(e_Scene scene, gfxModule* module, gfxInterface* gfx, img::Data& screen) {
  if (!module || !gfx) return Frames::fail("the graphics interface");
  switch (scene) {
    case SCENE_QUADS: return drawQuads(module, gfx, screen);
    case SCENE_TARGET: return drawTarget(module, gfx, screen);
    case SCENE_FLUSH: return drawFlush(module, gfx, screen, false);
    case SCENE_FLUSH_TWO_VIEWS: return drawFlush(module, gfx, screen, true);
    case SCENE_XFORMS: return drawXforms(module, gfx, screen);
    default: return Frames::fail("an unknown scene");
  }
}

}  // namespace gfxTestScene
