// The graphics module as far as contexts use it: the null driver, driver
// choice by name with its fallback, the interface with its window, and the
// frame's sync and render.
#include <gtest/gtest.h>

#include "gfx/gfxDriver_Null.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxWindow.h"
#include "platform/object/ClassRef.h"
#include "platform/reflect/Namespace.h"

namespace {

class GfxModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    ASSERT_EQ(gfxInterface::s_module, nullptr);
    module = new gfxModule();
    ASSERT_TRUE(module->_initialize());
  }
  void TearDown() override {
    module->_terminate();
    module->destroy();
    EXPECT_EQ(gfxInterface::s_module, nullptr);
  }
  gfxModule* module = nullptr;
};

TEST_F(GfxModuleTest, PicksTheDriverByNameAndFallsBackToTheDeviceDriver) {
  EXPECT_STREQ(module->getModuleName(), "GraphicsModule");
  EXPECT_EQ(gfxInterface::s_module, module);
  struct Case {
    const char* name;
    bool found;
  };
  const Case kCases[] = {
      {"gfxDriver_Null", true},
      {"GFXDRIVER_NULL", true},   // case ignored
      {"gfxDriver_Null2", true},  // the name begins with the driver's class name
      {"gfxDriver_OGL_ES", false},  // the device driver does not exist in this build
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    gfxInterface* gfx = module->createInterface(c.name);
    EXPECT_EQ(gfx != nullptr, c.found);
    if (gfx) {
      EXPECT_NE(hxCast<gfxDriver_Null>(gfx->getDriver()), nullptr);
      gfx->destroy();
    }
  }
}

TEST_F(GfxModuleTest, AnInterfaceOwnsItsWindowAndRendersEachFrame) {
  gfxInterface::CreateParams params;
  params.name = "Ctx";
  params.caption = "Caption";
  params.windowed[0] = 480.0f;
  params.windowed[1] = 320.0f;
  gfxInterface* gfx = gfxInterface::s_createInterface("gfxDriver_Null", &params);
  ASSERT_NE(gfx, nullptr);
  ClassPtr<gfxWindow> window(gfx->getWindow());
  ASSERT_NE(window.get(), nullptr);
  EXPECT_STREQ(window->getName(), "Ctx");
  EXPECT_STREQ(window->getWindowCaption(), "Caption");
  EXPECT_EQ(window->getDimensions().x, 480.0f);
  EXPECT_EQ(window->getWindowedDims().y, 320.0f);

  gfx->setSkipFrameCounter(1);
  EXPECT_TRUE(module->_execute(1.0f / 30.0f));
  EXPECT_TRUE(module->sync());
  EXPECT_TRUE(module->render());
  EXPECT_EQ(gfx->getSkipFrameCounter(), 0);
  EXPECT_EQ(module->findChild<gfxDriver_Null>()->getFramesRendered(), 1u);

  gfx->destroy();
  EXPECT_EQ(window.get(), nullptr);  // the window went with the interface
}

TEST(GfxModuleAbsent, NoModuleMakesNoInterface) {
  ASSERT_EQ(gfxInterface::s_module, nullptr);
  gfxInterface::CreateParams params;
  EXPECT_EQ(gfxInterface::s_createInterface("gfxDriver_Null", &params), nullptr);
}

}  // namespace
