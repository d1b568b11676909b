// Game windows: windows whose time runs at the game's time scale (they slow,
// speed up and stop with the game), and game data windows, which show their
// data with the effect "ShowData" once their show transition is over and
// refuse commands until that effect has finished.
#pragma once

#include "engine/ui/uiWindow.h"

class uiGameWindow : public uiWindow {
  HX_CLASS(uiGameWindow)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiGameWindow() {}
  ~uiGameWindow() override;

  // 1, or the time scale of the first game below the window's context (0
  // while it is paused).
  float _getGameTimeScale() const;
  // The window update with the step and scale multiplied by the game's scale.
  bool _updateUI(const DeltaTime& dt, bool recurse) override;
};

class uiGameDataWindow : public uiGameWindow {
  HX_CLASS(uiGameDataWindow)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiGameDataWindow() : m_showingData(false) {}
  ~uiGameDataWindow() override;

  bool isShowingData() const { return m_showingData; }

  // False while the data is being shown.
  bool isCommandSupported(const char* name) override;
  // Selecting the window itself cuts "ShowData" short.
  void selectControl(uiControl* control) override;
  void _onShow() override;
  void _onIdle() override;
  bool _update(float seconds) override;

private:
  bool m_showingData;
};
