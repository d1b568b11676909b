// Interface creation and the window it owns.
#include "gfx/gfxInterface.h"

#include "platform/app/hxWebInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxWindow.h"
#include "platform/log/logServer.h"
#include "platform/wx/Application.h"
#include "platform/wx/WindowMgr.h"

HX_CLASS_IMPL_EX(gfxInterface, "gfxInterface", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxRenderer", CHILD_FILTER_ALLOW);
}

gfxModule* gfxInterface::s_module = nullptr;

void gfxInterface::destroy() {
  if (gfxWindow* window = m_window.get()) {
    m_window.set(nullptr);
    window->destroy();
  }
  gfxDriverChild::destroy();
}

gfxInterface* gfxInterface::s_createInterface(const char* driverName, CreateParams* params) {
  if (!s_module || !params) return nullptr;
  gfxInterface* gfx = s_module->createInterface(driverName);
  if (!gfx) return nullptr;
  if (!gfx->_createWindow(params)) {
    gfx->destroy();
    return nullptr;
  }
  return gfx;
}

bool gfxInterface::_createWindow(const CreateParams* params) {
  gfxDriver* driver = getDriver();
  gfxWindow* window = driver ? driver->allocWindow() : nullptr;
  if (!window) {
    logServer::s_logError("gfxInterface::_createWindow(): ^RFailed!^^ (the driver made no window)\f");
    return false;
  }
  logServer::s_logInformation("^WWindow Creation:^^\f");
  window->_setName(params->name);
  window->setWindowCaption(params->caption);
  window->setFullscreenCapable(params->fullscreenCapable);
  if (hxWebInterface* host = params->host) {
    window->setDimensions(Vec2f{static_cast<float>(host->getWidth()), static_cast<float>(host->getHeight())});
    window->setPosition(Vec2f{static_cast<float>(host->getLeft()), static_cast<float>(host->getTop())});
  } else {
    window->setFullscreenDimensions(Vec2f{params->fullscreenNormal[0], params->fullscreenNormal[1]},
                                    Vec2f{params->fullscreenWide[0], params->fullscreenWide[1]});
    window->setWindowedDimensions(Vec2f{params->windowed[0], params->windowed[1]});
    if (params->windowed[0] > 0.0f && params->windowed[1] > 0.0f)
      window->setDimensions(Vec2f{params->windowed[0], params->windowed[1]});
  }
  wx::Application* app = hxCast<wx::Application>(g_platformApp);
  wx::WindowMgr* windows = app ? app->getWindowMgr() : nullptr;
  const bool placed = windows ? windows->manage(window, true) : _addChild(window, nullptr);
  if (!placed) {
    window->destroy();
    logServer::s_logError("gfxInterface::_createWindow(): ^RFailed!^^ (the window was refused)\f");
    return false;
  }
  m_window.set(window);
  return true;
}

bool gfxInterface::_execute(float seconds) {
  if (m_recreatePending) m_recreateTimer += seconds;
  return true;
}

bool gfxInterface::render() {
  if (m_skipFrames > 0) --m_skipFrames;
  return true;
}
