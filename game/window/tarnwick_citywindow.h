// The city window: the main game screen that shows the city view with its
// heads-up display over it.
#pragma once

#include "engine/ui/uiGameWindow.h"
#include "game/core/Tarnwick.h"

namespace Tarnwick {

class voCity;

class CityWindow : public uiGameWindow {
  HX_CLASS(CityWindow)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  CityWindow();
  ~CityWindow() override;

  // Binds the window to the city view set up inside it (null: it left).
  void setCity(voCity* view);
  voCity* getCityView() const { return m_cityView; }

private:
  voCity* m_cityView;
};

}  // namespace Tarnwick
