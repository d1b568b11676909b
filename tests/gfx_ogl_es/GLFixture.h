// A graphics module with the OpenGL ES driver's interface on the headless
// context; tests skip (with the reason) on a machine where EGL makes none.
#pragma once

#include <gtest/gtest.h>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxRenderState.h"
#include "gfx/gfxRenderer.h"
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "platform/log/logClient_Capture.h"

class GLFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  gfxRenderer_OGL_ES* renderer() const { return hxCast<gfxRenderer_OGL_ES>(gfx->getRenderer()); }
  gfxRenderState_OGL_ES* state() const { return hxCast<gfxRenderState_OGL_ES>(gfx->getRenderer()->getRenderState()); }
  // The current target := the primary one, as during a frame.
  void beginPrimary() const;

  logClient_Capture log;  // creation's log, shown when set-up fails
  int oldLevel = 0;
  gfxModule* module = nullptr;
  gfxInterface* gfx = nullptr;
};
