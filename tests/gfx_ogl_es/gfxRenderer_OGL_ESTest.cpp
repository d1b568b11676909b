// Device creation on the headless context: capabilities, budget, primary
// target, the cleared first frame, skipped frames, recreation timing and
// the parsers of the GL strings.
#include <GLES/gl.h>

#include <cstring>

#include "GLFixture.h"
#include "gfx/gfxDriverMgr.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

namespace {

TEST_F(GLFixture, DeviceCreationDetectsTheCapabilities) {
  gfxRenderer_OGL_ES* r = renderer();
  gfxRenderSettings* s = r->getRenderSettings();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(r->hasPVRTC());
  EXPECT_EQ(r->getPVRTCFormats(), 0);
  EXPECT_TRUE(s->has(gfxRenderSettings::TF_ALLOW_8BIT_INDEXED));  // Mesa lists GL_PALETTE8_RGBA8_OES
  EXPECT_TRUE(s->has(gfxRenderSettings::TF_POW2));
  EXPECT_TRUE(s->has(gfxRenderSettings::TF_ALLOW_32BIT_INT));
  EXPECT_EQ(s->m_totalTextureMemory, 24551424u);
  EXPECT_GT(s->m_maxWidth, 512);  // the budget is above 16 MiB: the GL maximum stands
  gfxRenderTarget* primary = r->getPrimaryRenderTarget();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->getWidth(), 480);
  EXPECT_EQ(primary->getHeight(), 320);
  ASSERT_NE(r->getDeviceOptions(), nullptr);
  EXPECT_EQ(r->getDeviceOptions()->width, 480.0f);
  EXPECT_EQ(gfx->getAdapter(), gfx->getDriver()->getNearestAdapter(gfx->getWindow()));
  // The first frame after creation is cleared to black.
  unsigned char px[4] = {1, 1, 1, 1};
  glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // The buffer starts at 1s, so a read that wrote nothing would sum to 3 and fail. The bytes are
  // unsigned and cannot cancel out, so a sum of 0 means red, green and blue are all 0; alpha is
  // left out.
  EXPECT_EQ(px[0] + px[1] + px[2], 0);
}

TEST_F(GLFixture, TextureMemoryNeverWrapsBelowZero) {
  gfxRenderer_OGL_ES* r = renderer();
  // Takes 100 bytes more than the whole budget. Plain unsigned subtraction would leave
  // 4,294,967,196 here; the count has to stop at 0 instead.
  r->allocAvailableTextureMemory(24551424u + 100u);
  EXPECT_EQ(r->getAvailableTextureMemory(), 0u);
  // The same oversized amount is given back starting from 0, and the count stops at the budget of
  // 24,551,424, not 100 above it.
  r->freeAvailableTextureMemory(24551424u + 100u);
  EXPECT_EQ(r->getAvailableTextureMemory(), 24551424u);
  EXPECT_TRUE(state()->textureUpdateMemoryUsage());
}

TEST_F(GLFixture, SkippedFramesPresentNothing) {
  gfx->setSkipFrameCounter(2);
  const unsigned before = iphone_getPresentedFrames();
  // A counter of 2 uses up two renders. They still return true, so a skipped frame is not reported
  // as a failure, and the third render presents again.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(module->render());
  EXPECT_EQ(iphone_getPresentedFrames(), before);
  EXPECT_TRUE(module->render());  // a context with no views still presents
  EXPECT_EQ(iphone_getPresentedFrames(), before + 1);
}

TEST_F(GLFixture, AResizeRecreatesAtTheNextRenderAMoveAfterAnExecutionPass) {
  gfxRenderer* first = gfx->getRenderer();
  gfx->_onSize();
  EXPECT_TRUE(gfx->isRecreatePending());
  EXPECT_TRUE(module->render());
  EXPECT_FALSE(gfx->isRecreatePending());
  EXPECT_EQ(gfx->getRenderer(), first);  // the same renderer, rebuilt on the new device
  EXPECT_NE(gfx->getRenderer()->getRenderState(), nullptr);

  // A move onto an adapter the renderer does not match: the timer starts at
  // 0 and the manager's passes step by 1.0.
  gfx->getRenderer()->getDeviceOptions()->adapterIndex = 7;
  // Index 7 is what makes this move ask for a recreation; the next test shows that a move with a
  // compatible adapter leaves nothing pending.
  gfx->_onMove();
  EXPECT_TRUE(gfx->isRecreatePending());
  EXPECT_TRUE(module->render());
  EXPECT_TRUE(gfx->isRecreatePending());  // still drawing on the old device
  // The pass is given 0.001 yet the timer reaches 1.0, so the step does not depend on the elapsed
  // time passed in. With the timer above 0, the following render carries out the recreation.
  EXPECT_TRUE(module->_execute(0.001f));
  EXPECT_EQ(gfx->getRecreateTimer(), 1.0f);
  EXPECT_TRUE(module->render());
  EXPECT_FALSE(gfx->isRecreatePending());
}

TEST_F(GLFixture, SuspendedInterfacesNeitherDrawNorAdvanceTheTimer) {
  gfx->_onMove();  // compatible adapter: nothing pending
  EXPECT_FALSE(gfx->isRecreatePending());
  gfx->getRenderer()->getDeviceOptions()->adapterIndex = 3;
  gfx->_onMove();
  // Suspended after the recreation became pending: without it the pass below would step the timer
  // to 1.0 and the render would rebuild the device.
  gfx->suspend(true);
  const unsigned before = iphone_getPresentedFrames();
  EXPECT_TRUE(module->_execute(1.0f));
  EXPECT_TRUE(module->render());
  EXPECT_EQ(gfx->getRecreateTimer(), 0.0f);
  EXPECT_EQ(iphone_getPresentedFrames(), before);
  gfx->suspend(false);
}

TEST_F(GLFixture, KeepTestRefusesAnotherResolution) {
  auto* driver = hxCast<gfxDriver_OGL_ES>(gfx->getDriver());
  gfxDriver::DeviceMatchOptions requested;
  requested.adapterMatch = 1;
  requested.resolutionMatch = 1;
  struct Case {
    float w, h;
    bool found;
  };
  // The fraction of a requested size does not count: 480.9 by 320.2 matches the 480 by 320 device,
  // where rounding to the nearest would give 481 and refuse it.
  const Case kCases[] = {{480.0f, 320.0f, true}, {800.0f, 600.0f, false}, {480.9f, 320.2f, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.w);
    requested.width = c.w;
    requested.height = c.h;
    // A fresh result for each case, so values left by an earlier match cannot satisfy the checks
    // below.
    gfxDriver::DeviceMatchOptions result;
    EXPECT_EQ(driver->_findDevice(gfx, &requested, &result), c.found);
    if (c.found) {
      EXPECT_EQ(result.width, 480.0f);
      EXPECT_EQ(result.refreshRate, 0);  // the desktop mode's rate on this device
    }
  }
}

TEST_F(GLFixture, ASecondInterfaceOnlyCountsTheSelection) {
  gfxInterface::CreateParams params;
  params.name = "Second";
  gfxInterface* second = gfxInterface::s_createInterface("GFXDRIVER_ogl_es", &params);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->getDriver(), gfx->getDriver());
  // The count reads 2 while both interfaces are alive: the second one selects the existing driver
  // again instead of getting its own.
  EXPECT_EQ(static_cast<gfxDriver*>(gfx->getDriver())->getSelectionCount(), 2);
  second->destroy();
}

TEST(GLStrings, VersionFromTheFirstDigit) {
  struct Case {
    const char* text;
    bool parsed;
    int major, minor;
  };
  // In the first text the digits 1.1 come before 22.3.6, so the driver's own version must not win.
  // A lone 7 is refused because both numbers are required.
  const Case kCases[] = {
      {"OpenGL ES-CM 1.1 Mesa 22.3.6", true, 1, 1},
      {"1.0", true, 1, 0},
      {"OpenGL ES 2.0", true, 2, 0},
      {"OpenGL ES", false, 0, 0},   // no digit
      {"Version 7", false, 0, 0},   // no minor
      {"", false, 0, 0},
      {nullptr, false, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    int major = 0, minor = 0;
    EXPECT_EQ(gfxRenderer_OGL_ES::s_parseVersion(c.text, major, minor), c.parsed);
    // The outputs are compared just for texts that parse; what a failed parse leaves in them is
    // not part of the contract tested here.
    if (c.parsed) {
      EXPECT_EQ(major, c.major);
      EXPECT_EQ(minor, c.minor);
    }
  }
}

TEST(GLStrings, ExtensionsAreWholeWords) {
  const char* kName = "GL_IMG_texture_compression_pvrtc";
  struct Case {
    const char* list;
    bool found;
  };
  // A hit needs a space or an end of the string on both sides. The fifth text holds a longer name
  // first, so the search must go on past that partial hit to find the real word after it.
  const Case kCases[] = {
      {"GL_IMG_texture_compression_pvrtc", true},
      {"GL_A GL_IMG_texture_compression_pvrtc GL_B", true},
      {"GL_A GL_IMG_texture_compression_pvrtc", true},
      {"GL_IMG_texture_compression_pvrtc2 GL_B", false},
      {"GL_IMG_texture_compression_pvrtc2 GL_IMG_texture_compression_pvrtc", true},
      {"XGL_IMG_texture_compression_pvrtc", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(gfxRenderer_OGL_ES::s_hasWord(c.list, kName), c.found);
  }
}

TEST(GLStrings, ByteCountsAreGroupedInThrees) {
  struct Case {
    unsigned n;
    const char* text;
  };
  // 999 and 1000 sit on either side of the first comma; the last value is the largest 32-bit
  // count, with ten digits and three commas.
  const Case kCases[] = {{0, "0"}, {999, "999"}, {1000, "1,000"}, {24551424, "24,551,424"},
                         {4294967295u, "4,294,967,295"}};
  for (const Case& c : kCases) {
    char out[512];
    gfxRenderer_OGL_ES::s_formatBytes(out, sizeof(out), c.n);
    EXPECT_STREQ(out, c.text);
  }
}

TEST(GLStrings, FormatStatics) {
  EXPECT_EQ(gfxDriver_OGL_ES::s_convertFormatToBpp(GL_RGB, GL_UNSIGNED_BYTE), 24u);
  // The packed type decides the size: four channels of 4 bits make 16, not the 32 that GL_RGBA has
  // with a byte per channel.
  EXPECT_EQ(gfxDriver_OGL_ES::s_convertFormatToBpp(GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), 16u);
  EXPECT_EQ(gfxDriver_OGL_ES::s_convertFormatToBpp(GL_RGBA, 0x8B96), 8u);
  // An unsupported pair reports 0 rather than the 8 bits a luminance byte really takes, so callers
  // can tell it from a known format.
  EXPECT_EQ(gfxDriver_OGL_ES::s_convertFormatToBpp(GL_LUMINANCE, GL_UNSIGNED_BYTE), 0u);
  EXPECT_EQ(gfxDriver_OGL_ES::s_getAlphaChannelBits(GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1), 1u);
  EXPECT_EQ(gfxDriver_OGL_ES::s_getAlphaChannelBits(GL_RGB, GL_UNSIGNED_BYTE), 0u);
}

}  // namespace
