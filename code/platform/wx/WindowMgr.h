// The window manager: the module whose children are the top-level windows;
// it brings windows in with their settings, updates them every frame, writes
// their settings when they leave and closes them all at shut-down.
#pragma once

#include "platform/module/Module.h"
#include "platform/wx/wxBase.h"

namespace wx {

class TopLevel;

class WindowMgr : public Module {
  HX_CLASS(WindowMgr)
public:
  // Named "WindowManager".
  WindowMgr();

  // Adds the window as the last child, loads its settings and, with show,
  // realises it; false (nothing loaded or realised) when it is refused.
  bool manage(TopLevel* window, bool show);
  // Asks every top-level window to close.
  void closeAllWindows();
  // Saves the child's settings, then removes it.
  void _removeChild(objNode* child) override;

  bool _doExecute() const override { return true; }
  // Updates every top-level window; false when there is none.
  bool _execute(float seconds) override;
  bool _terminate() override { return true; }
};

}  // namespace wx
