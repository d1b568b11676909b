// The main menu's seasonal dressing: a season drawn at random each time the
// menu is set up gives the background, the season overlay's decoration and
// the background and loading pictures of the screens that follow.
#pragma once

#include "engine/ui/uiWindow.h"
#include "math/RandomState.h"
#include "platform/file/File.h"
#include "platform/state/State.h"

class uiFrame;

namespace Tarnwick {

class MainWindow : public uiWindow {
  HX_CLASS(MainWindow)
public:
  static constexpr int kSeasonCount = 4;  // 0 spring, 1 summer, 2 autumn, 3 winter

  // Seeds the window's generator from the device's clock-seeded randomness
  // (the microsecond clock, or the program's fixed seed).
  MainWindow();

  e_evResult SetSeasonImage(const StateEvent* ev);

  // The season the last SetSeasonImage drew (-1 before the first).
  int getSeason() const { return m_season; }
  uiFrame* getOverlay() const { return m_overlay; }

  // The season's background and loading pictures.
  HX_FILE_REF background(int season) const;
  HX_FILE_REF loading(int season) const;

  HX_FILE_REF m_seasonOverlayFile = kNoFile;  // "SeasonOverlayFile"
  HX_FILE_REF m_backgroundSummer = kNoFile;   // "SeasonBackgroundImage_Summer"
  HX_FILE_REF m_backgroundAutumn = kNoFile;   // "SeasonBackgroundImage_Autumn"
  HX_FILE_REF m_backgroundWinter = kNoFile;   // "SeasonBackgroundImage_Winter"
  HX_FILE_REF m_backgroundSpring = kNoFile;   // "SeasonBackgroundImage_Spring"
  HX_FILE_REF m_signNormal = kNoFile;         // "SeasonSignImage_Normal"
  HX_FILE_REF m_loadingSummer = kNoFile;      // "LoadingImage_Summer"
  HX_FILE_REF m_loadingAutumn = kNoFile;      // "LoadingImage_Autumn"
  HX_FILE_REF m_loadingWinter = kNoFile;      // "LoadingImage_Winter"
  HX_FILE_REF m_loadingSpring = kNoFile;      // "LoadingImage_Spring"

private:
  uiFrame* m_overlay = nullptr;
  RandomState m_random;
  int m_season = -1;
};

}  // namespace Tarnwick
