// Geometry lists: the record's queue (zero counts refused, 256 commands a
// block), what the node records (its draws and one terminator, nothing
// without a vertex buffer) and a textured list drawn against its golden,
// owner ranges past the buffer held to it. Line and point lists: their
// copies and untextured draws.
#include <cstdint>
#include <vector>

#include "GoldenImage.h"
#include "ListFixture.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/sg/sgGeometryList.h"
#include "gfx/sg/sgLineList.h"
#include "gfx/sg/sgPointList.h"
#include "gfx/submit/gfxSubmitter.h"

namespace {

struct GeoVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

class GeometryListGL : public ListFixture {
protected:
  void TearDown() override {
    if (!buffer.isEmpty()) gfxInterface::releaseAsset(&buffer);
    ListFixture::TearDown();
  }
  // A client-memory buffer of the vertices (position, colour, texture
  // coordinate), or an empty handle with a test failure.
  void makeBuffer(const std::vector<GeoVertex>& vertices) {
    auto* info = new gfxAssetBufferVertex::Info();
    info->setElemCount(3);
    info->setElement(0, gfx::ELEM_FLOAT3, gfx::USAGE_POSITION, 0);
    info->setElement(1, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
    info->setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
    info->setCount(vertices.size());
    info->m_clientMemory = true;
    ASSERT_TRUE(gfxInterface::createAsset(info, &buffer)) << log.text();
    auto* asset = dynamic_cast<gfxAssetBufferVertex*>(buffer.getAsset());
    ASSERT_NE(asset, nullptr);
    auto* v = static_cast<GeoVertex*>(asset->map(false));
    ASSERT_NE(v, nullptr);
    for (size_t i = 0; i < vertices.size(); ++i) v[i] = vertices[i];
    ASSERT_TRUE(asset->unmap());
  }
  sg::GeometryList::Data* makeList() {
    auto* d = new sg::GeometryList::Data();
    d->renderSrc = &render;
    d->sprite.node = sprite.node;  // the owner's handle, no reference of its own
    d->animation = 0;
    d->vertexBuffer = buffer;
    d->vertexBuffer.count = 0;
    return d;
  }
  // Quad strip over (x0, y0)-(x1, y1), texture (0, 0)-(1, 1).
  static void quad(std::vector<GeoVertex>& out, float x0, float y0, float x1, float y1, const RGBAf& c) {
    const uint32_t w = gfxSubmitter::s_packColour(c);
    out.push_back({x0, y1, 0, w, 0, 1});
    out.push_back({x0, y0, 0, w, 0, 0});
    out.push_back({x1, y1, 0, w, 1, 1});
    out.push_back({x1, y0, 0, w, 1, 0});
  }

  bool render = true;
  AssetRef buffer;
};

TEST_F(GeometryListGL, QueueRefusesZeroCountsAndTakes256CommandsABlock) {
  sg::GeometryList::Data d;
  EXPECT_EQ(d.queue.arena().getBlockCount(), 1u);
  EXPECT_TRUE(d.submitCmd(gfx::PRIM_TRIANGLE_STRIP, 0, 3));
  EXPECT_FALSE(d.submitCmd(gfx::PRIM_TRIANGLE_STRIP, 3, 0));
  EXPECT_TRUE(d.submitCmd(gfx::PRIM_TRIANGLE_LIST, 3, 6));
  EXPECT_FALSE(d.submitCmd(gfx::PRIM_TRIANGLE_LIST, 0, 1ul << 32));  // no draw takes that many
  int n = 0;
  for (const sg::GeometryList::DrawCmd* c = d.firstCmd(); c; c = c->next) ++n;
  EXPECT_EQ(n, 2);
  EXPECT_TRUE(d.changed);
  const sg::GeometryList::DrawCmd* first = d.firstCmd();
  for (int i = 2; i < 256; ++i) ASSERT_TRUE(d.submitCmd(gfx::PRIM_POINTS, 0, 1));
  EXPECT_EQ(d.queue.arena().getBlockCount(), 1u);
  ASSERT_TRUE(d.submitCmd(gfx::PRIM_POINTS, 0, 1));  // the 257th opens a second block
  EXPECT_EQ(d.queue.arena().getBlockCount(), 2u);
  d.changed = false;
  d.resetCmdQueue();
  EXPECT_TRUE(d.changed);
  EXPECT_EQ(d.firstCmd(), nullptr);
  EXPECT_EQ(d.queue.arena().getBlockCount(), 2u);
  ASSERT_TRUE(d.submitCmd(gfx::PRIM_POINTS, 0, 1));
  EXPECT_EQ(d.firstCmd(), first);  // the lowest slot of the first block again
}

TEST_F(GeometryListGL, RecordsItsDrawsAndOneTerminatorOnlyWithABuffer) {
  std::vector<GeoVertex> v;
  quad(v, 0, 0, 10, 10, {1, 1, 1, 1});
  makeBuffer(v);
  ASSERT_NE(quadrantSprite(16, 16), nullptr);
  if (HasFatalFailure()) return;
  auto* d = makeList();
  d->submitCmd(gfx::PRIM_TRIANGLE_STRIP, 0, 3);
  d->submitCmd(gfx::PRIM_TRIANGLE_STRIP, 0, 0);
  d->submitCmd(gfx::PRIM_TRIANGLE_LIST, 1, 6);
  gfxTestScene::Frames f(module, gfx);
  ASSERT_TRUE(f.realize(d, nullptr));
  ASSERT_TRUE(module->sync());
  auto* node = hxCast<sg::GeometryList>(d->node);
  ASSERT_NE(node, nullptr);
  EXPECT_FALSE(d->changed);
  EXPECT_NE(node->m_texture.get(), nullptr);  // frame 0 of the animation

  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  auto draws = [&](std::vector<int>* counts) {
    node->traverse(gfx->getRenderer(), submitter, nullptr);
    for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next)
      if (c->type == gfx::CMD_DRAW_GEOMETRY_LIST)
        counts->push_back(static_cast<const gfxSubmitter::CmdDraw*>(c)->stream.vertexCount);
    beginPrimary();
    submitter->flush();
  };
  std::vector<int> counts;
  draws(&counts);
  EXPECT_EQ(counts, (std::vector<int>{3, 6, 0}));

  // An empty queue still records its terminator; no buffer records nothing.
  d->resetCmdQueue();
  ASSERT_TRUE(module->sync());
  counts.clear();
  draws(&counts);
  EXPECT_EQ(counts, (std::vector<int>{0}));
  d->vertexBuffer = AssetRef();
  d->changed = true;
  ASSERT_TRUE(module->sync());
  counts.clear();
  draws(&counts);
  EXPECT_TRUE(counts.empty());
}

TEST_F(GeometryListGL, TexturedListMatchesItsGolden) {
  std::vector<GeoVertex> v;
  quad(v, 40, 40, 200, 200, {1, 1, 1, 1});
  quad(v, 240, 60, 440, 180, {1, 0.5f, 0.5f, 1});
  const uint32_t half = gfxSubmitter::s_packColour({1, 1, 1, 0.5f});
  v.push_back({240, 300, 0, half, 0, 1});
  v.push_back({340, 200, 0, half, 0.5f, 0});
  v.push_back({440, 300, 0, half, 1, 1});
  makeBuffer(v);
  ASSERT_NE(quadrantSprite(16, 16), nullptr);
  if (HasFatalFailure()) return;
  auto* d = makeList();
  ASSERT_TRUE(d->submitCmd(gfx::PRIM_TRIANGLE_STRIP, 0, 4));
  ASSERT_TRUE(d->submitCmd(gfx::PRIM_TRIANGLE_STRIP, 4, 4));
  ASSERT_TRUE(d->submitCmd(gfx::PRIM_TRIANGLE_LIST, 8, 3));
  // Ranges past the buffer's 11 vertices are held to it: one vertex draws
  // nothing, a first vertex beyond the end is skipped.
  ASSERT_TRUE(d->submitCmd(gfx::PRIM_TRIANGLE_STRIP, 10, 100000));
  ASSERT_TRUE(d->submitCmd(gfx::PRIM_TRIANGLE_LIST, 60000, 3));
  img::Data screen;
  drawOne(d, screen);
  if (HasFatalFailure()) return;
  twgolden::expectGolden(screen, "geometry_list.png", 8);
}

TEST_F(GeometryListGL, LineAndPointListsDrawTheirCopiesUntextured) {
  std::vector<sg::Line> lines(10001, sg::Line{{0, 0, 0}, {1, 1, 0}, {1, 1, 1, 1}});
  std::vector<sg::Point> points(3, sg::Point{{5, 5, 0}, {1, 0, 0, 1}});
  auto* l = new sg::LineList::Data();
  auto* p = new sg::PointList::Data();
  l->renderSrc = p->renderSrc = &render;
  l->items = lines.data();
  l->count = 2;
  p->items = points.data();
  p->count = 3;  // no change flag: the first copy is taken as the array appears
  gfxTestScene::Frames f(module, gfx);
  ASSERT_TRUE(f.realize(l, nullptr) && f.realize(p, nullptr));
  ASSERT_TRUE(module->sync());
  gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
  // (kind, primitive, count) of every draw one traversal records.
  auto draws = [&](sg::Base* node) {
    std::vector<int> out;
    node->traverse(gfx->getRenderer(), submitter, nullptr);
    for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next)
      if (c->type >= gfx::CMD_DRAW_UNTEXTURED) {
        const gfx::CmdStreamDyn& s = static_cast<const gfxSubmitter::CmdDraw*>(c)->stream;
        out.insert(out.end(), {static_cast<int>(c->type), s.primType, s.vertexCount});
      }
    beginPrimary();
    submitter->flush();
    return out;
  };
  EXPECT_EQ(draws(l->node), (std::vector<int>{gfx::CMD_DRAW_UNTEXTURED, gfx::PRIM_LINE_LIST, 4}));
  EXPECT_EQ(draws(p->node), (std::vector<int>{gfx::CMD_DRAW_UNTEXTURED, gfx::PRIM_POINTS, 3}));
  // The owner's array changes without the flag: the copy stays.
  lines[0].to = {9, 9, 0};
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(hxCast<sg::LineList>(l->node)->getItems()[0].to.x, 1.0f);
  // More lines than a buffer holds: two draws (the first replayed by the
  // early flush the second needed).
  l->count = 10001;
  l->changed = true;
  ASSERT_TRUE(module->sync());
  const unsigned before = submitter->getFlushCount();
  EXPECT_EQ(draws(l->node), (std::vector<int>{gfx::CMD_DRAW_UNTEXTURED, gfx::PRIM_LINE_LIST, 2}));
  EXPECT_EQ(submitter->getFlushCount() - before, 2u);
  // A count dropping to 0 (or below) frees the copy and records nothing.
  l->count = -4;
  l->changed = true;
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(hxCast<sg::LineList>(l->node)->getItems(), nullptr);
  EXPECT_TRUE(draws(l->node).empty());
}

}  // namespace
