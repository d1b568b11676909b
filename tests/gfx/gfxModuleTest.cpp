// The graphics module as far as contexts use it: its children, drivers found
// through the registry, driver choice by name with its fallback, the
// interface with its window under the window manager, and the frame's sync
// and render.
#include <gtest/gtest.h>

#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/gfxDriverMgr.h"
#include "gfx/gfxDriver_Null.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxWindow.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sg/gfxSceneGraph.h"
#include "platform/object/ClassRef.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"

namespace {

class GfxModuleTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    ASSERT_EQ(gfxInterface::s_module, nullptr);
    module = new gfxModule();
    ASSERT_TRUE(module->_initialize());
    // Windows are placed under the window manager found above the interface.
    ASSERT_TRUE(module->_addChild(new wx::WindowMgr(), module->getLastChild()));
  }
  void TearDown() override {
    module->_terminate();
    module->destroy();
    EXPECT_EQ(gfxInterface::s_module, nullptr);
  }
  gfxModule* module = nullptr;
};

TEST_F(GfxModuleTest, ChildrenAndDriversComeFromTheRegistry) {
  EXPECT_STREQ(module->getModuleName(), "GraphicsModule");
  EXPECT_EQ(gfxInterface::s_module, module);
  ASSERT_NE(module->getDriverMgr(), nullptr);
  EXPECT_EQ(module->getDriverMgr()->getParent(), module);
  EXPECT_NE(module->getSceneGraph(), nullptr);
  EXPECT_NE(module->getAssetFactory(), nullptr);
  ASSERT_NE(module->getSpriteFactory(), nullptr);
  EXPECT_STREQ(module->getSpriteFactory()->getName(), "SpriteFactory");
  EXPECT_NE(module->findChild<img::Processor>(), nullptr);
  // The null driver is found like any other and stays uninitialised until chosen.
  gfxDriver_Null* null = module->getDriverMgr()->findChild<gfxDriver_Null>();
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->getSelectionCount(), 0);
}

TEST_F(GfxModuleTest, PicksTheDriverByNameAndFallsBackToTheDeviceDriver) {
  struct Case {
    const char* name;
    bool found;
  };
  const Case kCases[] = {
      {"gfxDriver_Null", true},
      {"GFXDRIVER_NULL", true},     // case ignored
      {"gfxDriver_Null2", true},    // the name begins with the driver's class name
      {"gfxDriver_OGL_ES", false},  // the device driver is not linked into this program
      {"", false},                  // falls back to the device driver: none here
      {nullptr, false},
  };
  int selections = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name ? c.name : "(null)");
    gfxInterface* gfx = module->createInterface(c.name);
    EXPECT_EQ(gfx != nullptr, c.found);
    if (gfx) {
      EXPECT_NE(hxCast<gfxDriver_Null>(gfx->getDriver()), nullptr);
      EXPECT_EQ(static_cast<gfxDriver*>(gfx->getDriver())->getSelectionCount(), ++selections);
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
  EXPECT_NE(hxCast<wx::WindowMgr>(window->getParent()), nullptr);
  EXPECT_EQ(window->getInterface(), gfx);
  EXPECT_EQ(window->getDimensions().x, 480.0f);
  EXPECT_EQ(window->getWindowedDims().y, 320.0f);  // from the realised position and dimensions
  EXPECT_EQ(gfx->getRenderer(), nullptr);           // the null driver makes no device

  EXPECT_TRUE(module->_execute(1.0f / 30.0f));
  EXPECT_TRUE(module->sync());
  EXPECT_TRUE(module->render());
  EXPECT_EQ(module->getDriverMgr()->findChild<gfxDriver_Null>()->getFramesRendered(), 1u);

  gfx->destroy();
  EXPECT_EQ(window.get(), nullptr);  // the window went with the interface
}

TEST_F(GfxModuleTest, WithoutAWindowManagerNoInterfaceIsMade) {
  module->findChild<wx::WindowMgr>()->destroy();
  gfxInterface::CreateParams params;
  EXPECT_EQ(gfxInterface::s_createInterface("gfxDriver_Null", &params), nullptr);
}

TEST(GfxModuleAbsent, NoModuleMakesNoInterfaceAndChangesNothing) {
  ASSERT_EQ(gfxInterface::s_module, nullptr);
  gfxInterface::CreateParams params;
  EXPECT_EQ(gfxInterface::s_createInterface("gfxDriver_Null", &params), nullptr);
  AssetRef ref;
  EXPECT_FALSE(gfxInterface::createAsset(nullptr, &ref));
  gfxInterface::releaseAsset(&ref);
}

}  // namespace
