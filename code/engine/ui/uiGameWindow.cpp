// Game windows on the game's clock and game data windows with their data effects.
#include "engine/ui/uiGameWindow.h"

#include "engine/context/enContext.h"
#include "engine/game/enGame.h"
#include "engine/ui/uiHierarchy.h"

HX_CLASS_IMPL(uiGameWindow, uiWindow) {}

HX_CLASS_IMPL(uiGameDataWindow, uiGameWindow) {}

uiGameWindow::~uiGameWindow() {}

// The first game below the context, depth first. The interface hierarchy
// (every window and, in a city, every occupant's scene node) holds no game
// and is not walked: this runs every frame.
float uiGameWindow::_getGameTimeScale() const {
  const enContext* context = getContext();
  enGame* game = nullptr;
  for (const objNode* c = context ? context->getChildren() : nullptr; c && !game; c = c->getNext()) {
    if (hxIsA<uiHierarchy>(c)) continue;
    game = hxIsA<enGame>(c) ? static_cast<enGame*>(const_cast<objNode*>(c))
                            : static_cast<enGame*>(c->_find(&enGame::s_typeInfo, c, nullptr));
  }
  return game ? game->_getGameTimeScale() : 1.0f;
}

// The step is already scaled by what lies above, so both it and the scale
// take the game's factor once.
bool uiGameWindow::_updateUI(const DeltaTime& dt, bool recurse) {
  const float s = _getGameTimeScale();
  return uiWindow::_updateUI(DeltaTime(dt.step * s, dt.scale * s), recurse);
}

uiGameDataWindow::~uiGameDataWindow() {}

bool uiGameDataWindow::isCommandSupported(const char* name) {
  return !m_showingData && uiGameWindow::isCommandSupported(name);
}

void uiGameDataWindow::selectControl(uiControl* control) {
  uiGameWindow::selectControl(control);
  if (control == this) destroyEffect("ShowData");
}

void uiGameDataWindow::_onShow() {
  uiGameWindow::_onShow();
  destroyEffect("ShowData");
  addEffect("HideData");
  m_showingData = false;
}

void uiGameDataWindow::_onIdle() {
  uiGameWindow::_onIdle();
  removeEffect("HideData");
  addEffect("ShowData");
  m_showingData = true;
  _addToWindowUpdateList();
}

bool uiGameDataWindow::_update(float seconds) {
  if (m_showingData && countEffects("ShowData", nullptr, 0) == 0) {
    m_showingData = false;
    if (uiHierarchy* h = getHierarchy()) h->refreshCommands();
  }
  return uiGameWindow::_update(seconds);
}
