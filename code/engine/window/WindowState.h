// A state that stands for one window of the user interface: the window is
// loaded from its "Window" data file on a loader thread as soon as the state
// is named in a navigation chain, shown when the state starts, disabled while
// a navigation is pending or another layer is on top, hidden when the state
// ends and removed from the hierarchy by its termination.
#pragma once

#include "engine/notify/objLoader.h"
#include "engine/ui/uiWindow.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "platform/state/State.h"

class WindowState : public State {
  HX_CLASS(WindowState)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  WindowState();
  // Destroys a window still held, waits for a running loader thread and
  // destroys a loaded window that was never collected.
  ~WindowState() override;

  // False while the window is loading (or waiting to retry a failed load);
  // true once it is collected, when there is no window file, or once every
  // retry of a failing file has been used up (then without a window).
  bool ready() override;
  void _setNav(const StateNavNode* node) override;
  void _setCommandVisible(const char* name, bool visible, bool effects) override;
  // Starts loading the window when it is neither loaded nor loading.
  void _setup() override;
  // Adds the window to the machine's hierarchy and shows it; fails without a
  // window or a hierarchy.
  bool _init() override;
  bool _update() override;
  // Term, then the window leaves: listener, activation, settings, removal.
  bool _term() override;
  void _onLayerActivated() override;
  void _onLayerDeactivated() override;
  // The window's hide has finished (its ceHidden); _update reads the window's
  // hidden flag. Answers 1.
  e_evResult _onWindowHidden(const ceHidden* event);

  uiWindow* getWindow() const { return m_window.get(); }
  HX_FILE_REF getWindowFile() const { return m_windowFile; }
  void setWindowFile(HX_FILE_REF file) { m_windowFile = file; }
  const objLoader<uiWindow>& getLoader() const { return m_loader; }
  // Whether every retry of a failing window file has been used up.
  bool hasGivenUp() const { return m_loadState == LOAD_GAVE_UP; }

  // Test seam: seconds of back-off counted per real second (1 normally).
  static float s_retryTimeScale;

  HX_FILE_REF m_windowFile;

private:
  enum e_LoadState { LOAD_IDLE = 0, LOAD_WAITING = 1, LOAD_GAVE_UP = 2 };

  bool _startLoad();
  // The hide of the window has finished (or it is not drawn at all).
  static bool _isHidden(const uiWindow* window);
  // Applies fn to every trigger below the window, depth first.
  template <class Fn>
  void _forEachTrigger(Fn fn);

  ClassPtr<uiWindow> m_window;
  objLoader<uiWindow> m_loader;
  int m_loadState;
  unsigned long long m_lastRetryPoll;  // microseconds, while waiting to retry
};
