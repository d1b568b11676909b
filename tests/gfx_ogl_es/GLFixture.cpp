// The headless OpenGL ES fixture.
#include "GLFixture.h"

#include "gfx/gfxRenderTarget.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

// A failed assertion or a skip returns from this function only, so a derived SetUp must check for
// both before it uses renderer().
void GLFixture::SetUp() {
  ASSERT_TRUE(Namespace::initialize());
  if (!iphone_setCurrentContext())
    GTEST_SKIP() << "EGL could make no headless OpenGL ES 1 context on this machine (no display)";
  oldLevel = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  module = new gfxModule();
  ASSERT_TRUE(module->_initialize());
  ASSERT_TRUE(module->_addChild(new wx::WindowMgr(), module->getLastChild()));
  gfxInterface::CreateParams params;
  params.name = "GL";
  // The tests' full viewport, 480 by 320, relies on this size.
  params.windowed[0] = 480.0f;
  params.windowed[1] = 320.0f;
  gfx = gfxInterface::s_createInterface("gfxDriver_OGL_ES", &params);
  ASSERT_NE(gfx, nullptr) << log.text();
  ASSERT_NE(renderer(), nullptr);
  ASSERT_NE(state(), nullptr);
}

// Googletest runs this even after SetUp failed or skipped, so either pointer may still be null.
void GLFixture::TearDown() {
  logServer::s_setLogLevel(oldLevel);
  // The interface goes before the module, the reverse of their creation.
  if (gfx) gfx->destroy();
  if (module) {
    module->_terminate();
    module->destroy();
  }
}

void GLFixture::beginPrimary() const {
  gfxRenderer* r = gfx->getRenderer();
  r->getPrimaryRenderTarget()->isReady();
  r->setCurrentRenderTarget(r->getPrimaryRenderTarget());
}
