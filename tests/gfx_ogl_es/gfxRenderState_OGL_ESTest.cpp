// The render state on the headless context, read back from the GL state:
// blend cache, viewport rounding and clamping, scissor flip, matrix order,
// stack bounds and draw counting.
#include <GLES/gl.h>

#include <cmath>

#include "GLFixture.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"

namespace {

TEST_F(GLFixture, BlendCacheIssuesOnlyChanges) {
  gfxRenderState_OGL_ES* rs = state();
  // initialize set (SRC_ALPHA, ONE_MINUS_SRC_ALPHA) with blending on
  EXPECT_TRUE(rs->isBlending());
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  struct Case {
    gfx::e_BlendMode src, dst;
    bool blending;
    unsigned calls;  // glBlendFunc calls the step makes
  };
  const Case kCases[] = {
      {gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA, true, 0},  // the cached pair
      {gfx::BLEND_ONE, gfx::BLEND_ZERO, false, 1},                      // NONE turns blending off
      {gfx::BLEND_ONE, gfx::BLEND_ZERO, false, 0},
      {gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE, true, 1},                  // any other pair turns it on
      {gfx::BLEND_ZERO, gfx::BLEND_SRC_COLOR, true, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.src * 100 + c.dst);
    const unsigned before = rs->getBlendFuncCalls();
    rs->blendMode(c.src, c.dst);
    EXPECT_EQ(rs->getBlendFuncCalls() - before, c.calls);
    EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, c.blending);
    GLint src = -1, dst = -1;
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ(static_cast<unsigned>(src), gfxDriver_OGL_ES::s_enumBlendMode(c.src));
    EXPECT_EQ(static_cast<unsigned>(dst), gfxDriver_OGL_ES::s_enumBlendMode(c.dst));
  }
}

TEST_F(GLFixture, ViewportRoundsHalvesAwayAndClampsToTheTarget) {
  beginPrimary();
  gfxRenderState_OGL_ES* rs = state();
  struct Case {
    Rectf rect;
    GLint x, y, w, h;
    bool draws;
  };
  const Case kCases[] = {
      {{0.0f, 0.0f, 480.0f, 320.0f}, 0, 0, 480, 320, true},
      {{10.5f, 20.4f, 100.5f, 200.6f}, 11, 20, 90, 181, true},
      {{-50.0f, -10.0f, 600.0f, 400.0f}, 0, 0, 480, 320, true},   // partly outside: clamped
      {{500.0f, 10.0f, 600.0f, 100.0f}, 480, 10, 0, 90, false},   // wholly outside: no area
      {{100.0f, 100.0f, 50.0f, 50.0f}, 100, 100, 0, 0, false},    // inverted: no area
      {{NAN, 0.0f, 480.0f, 320.0f}, 0, 0, 480, 320, true},        // NaN counts as 0
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.rect.x0);
    rs->viewport(&c.rect);
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ(vp[0], c.x);
    EXPECT_EQ(vp[1], c.y);
    EXPECT_EQ(vp[2], c.w);
    EXPECT_EQ(vp[3], c.h);
    EXPECT_EQ(rs->drawsAllowed(), c.draws);
  }
  // Draws are dropped until a viewport with area is set.
  gfx::CmdStreamDyn stream{gfx::PRIM_TRIANGLE_LIST, 0, 3};
  const Rectf outside{500.0f, 0.0f, 600.0f, 100.0f};
  rs->viewport(&outside);
  rs->begin(0.0f, nullptr);
  rs->drawCmd(&stream);
  EXPECT_EQ(rs->getPrimitives(), 0u);
}

TEST_F(GLFixture, ScissorIsFlippedOnThePrimaryTargetOnly) {
  beginPrimary();
  gfxRenderState_OGL_ES* rs = state();
  const Rectf full{0.0f, 0.0f, 480.0f, 320.0f};
  rs->viewport(&full);
  const Rectf a{10.0f, 20.0f, 110.0f, 70.0f};
  const Rectf b{0.5f, 300.0f, 50.0f, 400.0f};
  rs->scissorPush(&a);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  EXPECT_EQ(box[0], 10);
  EXPECT_EQ(box[1], 320 - 70);  // top-down rectangle on the bottom-up screen
  EXPECT_EQ(box[2], 100);
  EXPECT_EQ(box[3], 50);
  rs->scissorPush(&b);  // replaces, clamped to the viewport
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[1], 0);
  EXPECT_EQ(box[2], 49);
  EXPECT_EQ(box[3], 20);
  rs->scissorPop();  // the first rectangle again
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[1], 250);
  rs->scissorPop();
  EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
  rs->scissorPop();  // an empty stack: ignored
  EXPECT_EQ(rs->scissorDepth(), 0);

  // Any other target: not flipped.
  gfx->getRenderer()->setCurrentRenderTarget(nullptr);
  rs->scissorPush(&a);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[1], 20);
  rs->scissorPop();
}

TEST_F(GLFixture, MatrixStacksMultiplyInGLOrder) {
  gfxRenderState_OGL_ES* rs = state();
  Mat4x4f view, model;
  view.makeTranslation(Vec3f{10.0f, 20.0f, 0.0f});
  model.makeRotationZ(1.5707964f);
  rs->setProjectionAndView(Mat4x4f::Identity, view);
  rs->setProjectionAndView(Mat4x4f::Identity, view);
  EXPECT_EQ(rs->matrixDepth(gfx::MM_VIEW), 2);  // the view and its pushed copy
  rs->matrixPushMul(gfx::MM_VIEW, model);
  // GL's top x M (glMultMatrixf): a point goes through the pushed matrix,
  // then the view.
  Mat4x4f expected;
  expected.multiply(model, view);
  GLfloat gl[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(gl[i], expected.m[i], 1e-5f) << i;
  // A pure translation would hide the order; the rotation shows it: the
  // model's origin lands on the view's translation, not rotated about it.
  EXPECT_NEAR(gl[12], 10.0f, 1e-5f);
  EXPECT_NEAR(gl[13], 20.0f, 1e-5f);
  EXPECT_NE(expected.m[12], Mat4x4f(view * model).m[12]);
  rs->matrixPop(gfx::MM_VIEW);
  glGetFloatv(GL_MODELVIEW_MATRIX, gl);
  EXPECT_EQ(gl[12], 10.0f);
  EXPECT_EQ(gl[13], 20.0f);
}

TEST_F(GLFixture, PoolsAreBoundsChecked) {
  gfxRenderState_OGL_ES* rs = state();
  const int free = rs->freeMatrices();
  for (int i = 0; i < free + 5; ++i) rs->matrixPush(gfx::MM_MODEL);  // the extra pushes are ignored
  EXPECT_EQ(rs->freeMatrices(), 0);
  EXPECT_EQ(rs->matrixDepth(gfx::MM_MODEL), free + 1);
  for (int i = 0; i < free + 5; ++i) rs->matrixPop(gfx::MM_MODEL);  // never below the base entry
  EXPECT_EQ(rs->matrixDepth(gfx::MM_MODEL), 1);
  EXPECT_EQ(rs->freeMatrices(), free);
  rs->matrixPush(static_cast<gfx::e_MatrixMode>(9));  // unknown mode: ignored
  EXPECT_EQ(rs->freeMatrices(), free);
  const Rectf r{0.0f, 0.0f, 1.0f, 1.0f};
  for (int i = 0; i < 70; ++i) rs->scissorPush(&r);
  EXPECT_EQ(rs->scissorDepth(), 64);
  for (int i = 0; i < 70; ++i) rs->scissorPop();
  EXPECT_EQ(rs->scissorDepth(), 0);
}

TEST_F(GLFixture, DrawCountsFollowThePrimitiveKind) {
  beginPrimary();
  gfxRenderState_OGL_ES* rs = state();
  const Rectf full{0.0f, 0.0f, 480.0f, 320.0f};
  rs->viewport(&full);
  static const GLfloat kVerts[7 * 2] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0, 0};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, kVerts);
  struct Case {
    int prim, n;
    unsigned prims, verts;
  };
  const Case kCases[] = {{gfx::PRIM_TRIANGLE_LIST, 7, 2, 6}, {gfx::PRIM_TRIANGLE_STRIP, 5, 3, 9},
                         {gfx::PRIM_TRIANGLE_FAN, 4, 2, 6},  {gfx::PRIM_LINE_LIST, 5, 2, 4},
                         {gfx::PRIM_LINE_STRIP, 4, 3, 3},    {gfx::PRIM_POINTS, 6, 0, 6},
                         {gfx::PRIM_TRIANGLE_STRIP, 1, 0, 0}, {42, 7, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.prim);
    rs->begin(0.0f, nullptr);
    gfx::CmdStreamDyn stream{c.prim, 0, c.n};
    rs->drawCmd(&stream);
    EXPECT_EQ(rs->getPrimitives(), c.prims);
    EXPECT_EQ(rs->getVertices(), c.verts);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

TEST_F(GLFixture, ViewCorrectionLeavesAViewOutsideTheTargetAlone) {
  gfxRenderer* r = gfx->getRenderer();
  beginPrimary();
  const Rectf ortho{0.0f, 0.0f, 480.0f, 320.0f};
  struct Case {
    Rectf view;
    bool changed;
  };
  const Case kCases[] = {{{0.0f, 0.0f, 480.0f, 320.0f}, false},
                         {{10.0f, 10.0f, 100.0f, 100.0f}, false},
                         {{600.0f, 0.0f, 700.0f, 100.0f}, false},  // wholly outside: no division by 0
                         {{5.0f, 5.0f, 5.0f, 5.0f}, false},
                         {{-240.0f, 0.0f, 240.0f, 320.0f}, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.view.x0);
    Mat4x4f m = Mat4x4f::Identity;
    r->adjustViewMatrix(m, &c.view, &ortho);
    EXPECT_EQ(m != Mat4x4f::Identity, c.changed);
    for (float v : m.m) EXPECT_TRUE(std::isfinite(v));
  }
  Mat4x4f m = Mat4x4f::Identity;
  const Rectf half{-240.0f, 0.0f, 240.0f, 320.0f};
  r->adjustViewMatrix(m, &half, &ortho);
  EXPECT_FLOAT_EQ(m.m[0], 2.0f);
  EXPECT_FLOAT_EQ(m.m[12], -240.0f * 2.0f);  // (X0 - cx0) * new m0 * ortho width / view width
}

TEST_F(GLFixture, ProjectionIsFlippedOffThePrimaryTarget) {
  gfxRenderer* r = gfx->getRenderer();
  Mat4x4f m = Mat4x4f::Identity;
  beginPrimary();
  r->adjustProjMatrix(m);
  EXPECT_EQ(m.m[5], 1.0f);
  r->setCurrentRenderTarget(nullptr);
  r->adjustProjMatrix(m);
  EXPECT_EQ(m.m[5], -1.0f);
}

}  // namespace
