// The variants of the driver's programs the render state asks for on the
// headless context: each new state combination counted once, the warm-up
// before the first frame covering the clears inside a scissor rectangle of
// the screen (its pixels untouched) and of every picture format, and a
// warm-up of draw variants leaving the renderer's GL state as it found it.
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>

#include "GLFixture.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"

namespace {

TEST_F(GLFixture, TheWarmUpBeforeTheFirstFrameCoversTheScissoredClears) {
  gfxRenderState_OGL_ES* rs = state();
  const std::vector<gfxDrawVariant_OGL_ES> table = rs->warmUpTable();
  // The screen and at least the 8-bit RGBA pictures every pass's back image is.
  const auto has = [&](uint32_t format, uint32_t type) {
    return std::any_of(table.begin(), table.end(), [&](const gfxDrawVariant_OGL_ES& v) {
      return v.scissoredClear && v.targetFormat == format && v.targetType == type;
    });
  };
  EXPECT_TRUE(has(0, 0));
  EXPECT_TRUE(has(GL_RGBA, GL_UNSIGNED_BYTE));
  for (const auto& [format, type] : renderer()->getRenderTargetFormats()) EXPECT_TRUE(has(format, type)) << format;

  beginPrimary();
  const Rectf full{0.0f, 0.0f, 480.0f, 320.0f};
  rs->viewport(&full);
  const Rectf band{10.0f, 10.0f, 50.0f, 40.0f};
  rs->scissorPush(&band);
  GLint boxBefore[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, boxBefore);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  uint8_t corner[4] = {}, cornerAfter[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  rs->begin(0.0f, nullptr);  // the first frame: the warm-up runs
  // The screen's pixel the warm-up cleared keeps its colour.
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, cornerAfter);
  EXPECT_TRUE(std::equal(corner, corner + 4, cornerAfter));
  for (const gfxDrawVariant_OGL_ES& v : table) EXPECT_EQ(rs->getVariants().count(v), 1u) << v.describe();
  // The state the frame had is kept: the scissor rectangle and test.
  GLint box[4] = {};
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_TRUE(std::equal(box, box + 4, boxBefore));
  EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
  // A band of the screen cleared asks for nothing new.
  const size_t met = rs->getVariants().size();
  const RGBAf clear{0.2f, 0.3f, 0.4f, 1.0f};
  rs->clear(true, &clear, false, 1.0f, false, 0);
  EXPECT_EQ(rs->getVariants().size(), met);
  rs->scissorPop();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFixture, EachNewStateCombinationIsOneVariantAndAWarmUpCoversIt) {
  gfxRenderState_OGL_ES* rs = state();
  rs->begin(0.0f, nullptr);
  beginPrimary();
  const Rectf full{0.0f, 0.0f, 480.0f, 320.0f};
  rs->viewport(&full);
  static const GLfloat kVerts[3 * 2] = {0, 0, 0, 0, 0, 0};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, kVerts);
  gfx::CmdStreamDyn stream{gfx::PRIM_TRIANGLE_LIST, 0, 3};
  rs->textureUnbind();
  struct Case {
    gfx::e_BlendMode src, dst;
    size_t added;  // new variants the draw asks for
  };
  const Case kCases[] = {{gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA, 1},
                         {gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA, 0},  // met already
                         {gfx::BLEND_ONE, gfx::BLEND_ZERO, 1},                      // blending off
                         {gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.src * 100 + c.dst);
    const size_t before = rs->getVariants().size();
    rs->blendMode(c.src, c.dst);
    rs->drawCmd(&stream);
    EXPECT_EQ(rs->getVariants().size() - before, c.added);
  }
  // Variants no draw has met (a mipmapped texture moved by its matrix, a
  // repeating one, a picture's format) warmed up: drawn with nothing to see,
  // the renderer's state kept, and counted met.
  gfxDrawVariant_OGL_ES mipmapped = rs->currentVariant();
  mipmapped.texFormat = GL_RGBA;
  mipmapped.texType = GL_UNSIGNED_BYTE;
  mipmapped.texPotWidth = mipmapped.texPotHeight = mipmapped.texMipmapped = mipmapped.texMatrix = 1;
  mipmapped.wrapS = mipmapped.wrapT = GL_CLAMP_TO_EDGE;
  mipmapped.magFilter = GL_LINEAR;
  mipmapped.minFilter = GL_LINEAR_MIPMAP_NEAREST;
  mipmapped.components[gfxResourceBufferVertex_OGL_ES::ARRAY_POSITION] = 2;
  mipmapped.components[gfxResourceBufferVertex_OGL_ES::ARRAY_TEXCOORD] = 2;
  mipmapped.types[gfxResourceBufferVertex_OGL_ES::ARRAY_POSITION] = GL_FLOAT;
  mipmapped.types[gfxResourceBufferVertex_OGL_ES::ARRAY_TEXCOORD] = GL_FLOAT;
  mipmapped.stride = 8;
  gfxDrawVariant_OGL_ES repeating = mipmapped;
  repeating.texPotWidth = repeating.texMipmapped = repeating.texMatrix = 0;
  repeating.wrapS = repeating.wrapT = GL_REPEAT;
  repeating.minFilter = GL_NEAREST;
  repeating.targetFormat = GL_RGBA;
  repeating.targetType = GL_UNSIGNED_BYTE;
  GLint framebuffer = -1, after = -2;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
  const size_t before = rs->getVariants().size();
  EXPECT_EQ(rs->warmVariants({mipmapped, repeating, mipmapped}), 2);
  EXPECT_EQ(rs->getVariants().size(), before + 2);
  EXPECT_EQ(rs->warmVariants({repeating}), 0);  // met already
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &after);
  EXPECT_EQ(after, framebuffer);
  EXPECT_TRUE(glIsEnabled(GL_BLEND));  // the last draw's pair, (SRC_ALPHA, ONE)
  GLint src = -1, dst = -1;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_SRC_ALPHA);
  EXPECT_EQ(dst, GL_ONE);
  glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace
