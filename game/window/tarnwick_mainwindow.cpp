// The main menu's seasonal dressing.
#include "game/window/tarnwick_mainwindow.h"

#include "engine/context/enContext.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiSprite.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/object/objSerial.h"
#include "platform_linux/iPhoneRandomSeed.h"

namespace Tarnwick {

// name                              member
HX_CLASS_IMPL_EX(MainWindow, "MainWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("SeasonOverlayFile",            m_seasonOverlayFile);
  REG_FILE("SeasonBackgroundImage_Summer", m_backgroundSummer);
  REG_FILE("SeasonBackgroundImage_Autumn", m_backgroundAutumn);
  REG_FILE("SeasonBackgroundImage_Winter", m_backgroundWinter);
  REG_FILE("SeasonBackgroundImage_Spring", m_backgroundSpring);
  REG_FILE("SeasonSignImage_Normal",       m_signNormal);
  REG_FILE("LoadingImage_Summer",          m_loadingSummer);
  REG_FILE("LoadingImage_Autumn",          m_loadingAutumn);
  REG_FILE("LoadingImage_Winter",          m_loadingWinter);
  REG_FILE("LoadingImage_Spring",          m_loadingSpring);
  REG_EVENT_FUNC("SetSeasonImage", StateEvent, &MainWindow::SetSeasonImage);
}

namespace {

const char* const kSeasonFrames[] = {"...Spring_Frame", "...Summer_Frame", "...Autumn_Frame", "...Winter_Frame"};
const char* const kDisasterFrames[] = {"...Blizzard_Frame", "...ElectricalStorm_Frame", "...InsectPlague_Frame"};

void showFrame(uiFrame* root, const char* path, bool show, bool effects) {
  // A frame the overlay does not have is passed over silently.
  if (uiFrame* f = GameWindow::find<uiFrame>(root, path)) f->setRender(show, effects);
}

}  // namespace

HX_FILE_REF MainWindow::background(int season) const {
  // The array follows the season numbers, not the order in which the files are registered: 3 picks
  // winter. The range check also covers -1, the value of m_season before the first draw, which
  // gives kNoFile.
  const HX_FILE_REF files[kSeasonCount] = {m_backgroundSpring, m_backgroundSummer, m_backgroundAutumn,
                                           m_backgroundWinter};
  return season >= 0 && season < kSeasonCount ? files[season] : kNoFile;
}

HX_FILE_REF MainWindow::loading(int season) const {
  const HX_FILE_REF files[kSeasonCount] = {m_loadingSpring, m_loadingSummer, m_loadingAutumn, m_loadingWinter};
  return season >= 0 && season < kSeasonCount ? files[season] : kNoFile;
}

MainWindow::MainWindow() { mt_srand(iphone_randomSeed(), m_random); }

e_evResult MainWindow::SetSeasonImage(const StateEvent*) {
  // The overlay is loaded once and kept; if loading or attaching fails, m_overlay stays null and
  // the next call tries again.
  if (!m_overlay && m_seasonOverlayFile != kNoFile) {
    Base* loaded = objSerial::_load(m_seasonOverlayFile, &uiFrame::s_typeInfo);
    uiFrame* frame = hxCast<uiFrame>(loaded);
    if (frame && _addChild(frame, getLastChild())) {
      m_overlay = frame;
      // Everything starts hidden, so only the drawn season's frame has to be switched on below.
      // The disaster frames are not shown again in this function.
      m_overlay->setRender(false, false);
      for (const char* path : kSeasonFrames) showFrame(m_overlay, path, false, false);
      for (const char* path : kDisasterFrames) showFrame(m_overlay, path, false, false);
    } else if (loaded) {
      // This destroys loaded rather than frame, since frame is null when the file held another
      // class.
      loaded->destroy();
    }
  }

  // The mask keeps the two lowest bits, giving 0 to 3: a draw of 14 becomes 2, autumn. It matches
  // kSeasonCount only while that is 4.
  m_season = static_cast<int>(mt_rand(m_random) & 3u);
  enContext::SetSeasonBackgroundImageFile(background(m_season), loading(m_season));
  if (uiSprite* picture = GameWindow::find<uiSprite>(this, "...Background")) picture->setSprite(background(m_season));
  if (uiSprite* sign = GameWindow::find<uiSprite>(this, "...Main")) sign->setSprite(m_signNormal);
  // The pictures are already set by now, so a missing overlay costs only the decoration.
  if (!m_overlay) return EV_RESULT_HANDLED;

  if (m_overlay->isRendered()) {
    m_overlay->setRender(false, false);
    // All four are hidden because m_season already holds the new draw and no longer tells which
    // frame was showing.
    for (const char* path : kSeasonFrames) showFrame(m_overlay, path, false, false);
  }
  m_overlay->setRender(true, true);
  showFrame(m_overlay, kSeasonFrames[m_season], true, true);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
