// Particle lists: what a caching takes from the owner's bit sets (and
// clears in them), slot counts fixed at the first caching and bounded by
// the owner's current count, the 6n - 2 vertices of a strip and their
// rotated corners, lists larger than a buffer in several draws, and
// rotated, tinted particles against their golden.
#include <cstring>
#include <vector>

#include "GoldenImage.h"
#include "ListFixture.h"
#include "gfx/sg/sgParticleList.h"
#include "gfx_ogl_es/gfxSubmitter_OGL_ES.h"

namespace {

using Particle = sg::ParticleList2d::Particle;

// The emitter's side: particles in slots and the three bit sets.
struct Emitter {
  explicit Emitter(int32_t slots) : count(slots), particles(static_cast<size_t>(slots)), live(words(slots)),
                                    updated(words(slots)), reframed(words(slots)) {}
  static size_t words(int32_t n) { return static_cast<size_t>(n / 32 + 1); }
  // A live particle in slot i, updated and re-framed.
  void emit(int32_t i, float x, float y, float size, float rotation, const RGBAf& colour) {
    particles[static_cast<size_t>(i)] = Particle{{x, y, 0}, {0, 0, 0}, size, rotation, colour, 0, 0, 0};
    for (std::vector<uint32_t>* bits : {&live, &updated, &reframed}) (*bits)[static_cast<size_t>(i) / 32] |= 1u << (i % 32);
  }
  bool bit(const std::vector<uint32_t>& bits, int32_t i) const { return (bits[static_cast<size_t>(i) / 32] >> (i % 32) & 1u) != 0; }
  void point(sg::ParticleList2d::Data* d) {
    d->slotCount = &count;
    d->particles = particles.data();
    d->liveBits = live.data();
    d->updatedBits = updated.data();
    d->reframedBits = reframed.data();
    d->changed = true;
  }
  int32_t count;
  std::vector<Particle> particles;
  std::vector<uint32_t> live, updated, reframed;
};

class ParticleListGL : public ListFixture {
protected:
  sg::ParticleList2d::Data* makeList(Emitter& e) {
    auto* d = new sg::ParticleList2d::Data();
    d->renderSrc = &render;
    d->sprite.node = sprite.node;
    d->animation = 0;
    d->tintSrc = &tint;
    e.point(d);
    return d;
  }
  // The vertex counts of the particle draws one traversal of the node records.
  std::vector<int> draws(sg::Base* node) {
    gfxSubmitter* submitter = gfx->getRenderer()->getSubmitter();
    node->traverse(gfx->getRenderer(), submitter, nullptr);
    std::vector<int> counts;
    for (const gfxSubmitter::Cmd* c = submitter->getFirstCmd(); c; c = c->next)
      if (c->type == gfx::CMD_DRAW_PARTICLES)
        counts.push_back(static_cast<const gfxSubmitter::CmdDraw*>(c)->stream.vertexCount);
    return counts;
  }
  void discard() {
    beginPrimary();
    gfx->getRenderer()->getSubmitter()->flush();
  }

  bool render = true;
  RGBAf tint{1, 1, 1, 1};
};

TEST_F(ParticleListGL, CachesWhatTheBitsSayWithinTheFirstSlotCount) {
  ASSERT_NE(quadrantSprite(16, 8), nullptr);
  Emitter e(8);
  e.emit(0, 10, 20, 1, 0, {1, 0, 0, 1});
  e.emit(2, 30, 40, 2, 45, {0, 1, 0, 1});
  e.emit(5, 50, 60, 3, 90, {0, 0, 1, 1});
  auto* d = makeList(e);
  gfxTestScene::Frames f(module, gfx);
  ASSERT_TRUE(f.realize(d, nullptr));
  ASSERT_TRUE(module->sync());
  auto* node = hxCast<sg::ParticleList2d>(d->node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->getSlotCount(), 8);
  EXPECT_EQ(node->getLiveCount(), 3);
  EXPECT_NE(node->m_texture.get(), nullptr);
  for (int32_t i : {0, 2, 5}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(e.bit(e.updated, i));  // consumed by the render side
    EXPECT_FALSE(e.bit(e.reframed, i));
    EXPECT_TRUE(node->isLive(i));
    EXPECT_EQ(node->getCache()[i].frameSize.x, 16.0f);
    EXPECT_EQ(node->getCache()[i].frameSize.y, 8.0f);
  }
  EXPECT_EQ(node->getCache()[2].position.x, 30.0f);
  EXPECT_EQ(node->getTint(), nullptr);  // not asked for

  // A particle whose updated bit is clear keeps its cached position; the
  // tint is used once the record says so.
  e.particles[2].position.x = 99;
  d->useTint = true;
  d->changed = true;
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(node->getCache()[2].position.x, 30.0f);
  EXPECT_NE(node->getTint(), nullptr);

  // The emitter grows: the first slot count stays; it shrinks below its
  // live bits: nothing past its count is read.
  Emitter grown(40);
  grown.emit(1, 0, 0, 1, 0, {1, 1, 1, 1});
  grown.emit(30, 0, 0, 1, 0, {1, 1, 1, 1});
  grown.point(d);
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(node->getSlotCount(), 8);
  EXPECT_EQ(node->getLiveCount(), 1);
  e.count = 3;
  e.point(d);
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(node->getLiveCount(), 2);  // slots 0 and 2; 5 is beyond the count
  e.count = -7;
  d->changed = true;
  ASSERT_TRUE(module->sync());
  EXPECT_EQ(node->getLiveCount(), 0);
  EXPECT_TRUE(draws(node).empty());
  discard();
}

TEST_F(ParticleListGL, StripsTake6nMinus2VerticesInBufferSizedDraws) {
  ASSERT_NE(quadrantSprite(16, 16), nullptr);
  // The draws left in the recording, after the early flushes a full buffer
  // made (each replaying the draws before it).
  struct Case {
    int32_t live;
    std::vector<int> counts;
    unsigned flushes;
  };
  const unsigned long most = gfxSubmitter_OGL_ES::s_maxStripQuads();
  ASSERT_EQ(most, 3333u);
  const Case kCases[] = {
      {1, {4}, 0}, {3, {16}, 0}, {4000, {6 * 667 - 2}, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.live);
    Emitter e(4100);
    for (int32_t i = 0; i < c.live; ++i) e.emit(i + i / 1000, 100, 100, 1, 90, {1, 1, 1, 1});
    auto* d = makeList(e);
    d->streaking = c.live == 3;  // drawn the same way
    gfxTestScene::Frames f(module, gfx);
    ASSERT_TRUE(f.realize(d, nullptr));
    ASSERT_TRUE(module->sync());
    const unsigned before = gfx->getRenderer()->getSubmitter()->getFlushCount();
    EXPECT_EQ(draws(d->node), c.counts);
    EXPECT_EQ(gfx->getRenderer()->getSubmitter()->getFlushCount() - before, c.flushes);
    if (c.live == 1) {
      // The first corner (-8, 8) turned by 90 degrees lands at (8, 8).
      auto* s = hxCast<gfxSubmitter_OGL_ES>(gfx->getRenderer()->getSubmitter());
      float pos[3];
      std::memcpy(pos, s->getCursor() - 4 * 24, sizeof(pos));
      EXPECT_NEAR(pos[0], 108.0f, 1e-4f);
      EXPECT_NEAR(pos[1], 108.0f, 1e-4f);
    }
    discard();
  }
}

TEST_F(ParticleListGL, RotatedTintedParticlesMatchTheirGolden) {
  ASSERT_NE(quadrantSprite(16, 16), nullptr);
  Emitter e(64);
  const RGBAf colours[4] = {{1, 1, 1, 1}, {1, 0.5f, 0.5f, 1}, {0.5f, 1, 0.5f, 0.75f}, {1, 1, 1, 0.5f}};
  for (int32_t i = 0; i < 12; ++i)
    e.emit(i * 5, 60.0f + static_cast<float>(i % 4) * 110.0f, 70.0f + static_cast<float>(i / 4) * 90.0f,
           2.0f + 0.5f * static_cast<float>(i % 3), static_cast<float>(i) * 30.0f, colours[i % 4]);
  tint = {1, 0.8f, 0.6f, 1};
  auto* d = makeList(e);
  d->useTint = true;
  img::Data screen;
  drawOne(d, screen);
  if (HasFatalFailure()) return;
  twgolden::expectGolden(screen, "particles.png", 8);
}

}  // namespace
