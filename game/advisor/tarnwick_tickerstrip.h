// The news ticker's strip: a uiFrame that the heads-up display's layout
// creates by its class name "Ticker". Each frame it starts the next line
// when there is room, scrolls the lines right to left, blinks the warning
// sprite for warning lines and fires a line's event when it is tapped.
#pragma once

#include <cstdint>

#include "engine/ui/uiContainer.h"
#include "game/advisor/tarnwick_ticker.h"

class ceSelected;

namespace Tarnwick {

class TickerStrip : public uiFrame {
  HX_CLASS(TickerStrip)
public:
  TickerStrip();
  // Frees the lines (not their messages) and the warned button's reference.
  ~TickerStrip() override;

  // Puts a line of message on the strip at position; with hold the line
  // keeps the message.
  void _showMessage(Ticker::TickerMessage* message, const Vec3f& position, bool hold);
  bool _update(float dt) override;
  bool _keepUpdating() const override { return true; }
  e_evResult _onMessageSelected(const ceSelected* event);

  uint32_t mShownSinceGeneric;
  uint32_t mLastId;
  ClassPtr<uiButton> mWarnedButton;
  bool mBlinking;
  bool mBlinkLit;
  float mBlinkTime;
  float mPhaseTime;

private:
  bool _roomFor(Vec3f& position);
  void _blink(float dt);
  void _nextLine(const Vec3f& position);
  void _scroll(float dt);
  void _endBlink();
};

}  // namespace Tarnwick
