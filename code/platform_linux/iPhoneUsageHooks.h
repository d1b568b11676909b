// The device hooks for usage events, the games portal, in-app messages, the
// alert the game's own window shows for a message, and screen dimming. The usage hooks reach the view controller the host sets
// at launch (which hands them to the marketing client); without one they do
// nothing.
#pragma once

#include <string>

// What the usage hooks reach: the host's view controller.
class iPhoneUsageTarget {
public:
  virtual ~iPhoneUsageTarget() = default;
  virtual void logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) = 0;
  virtual void disableVantoEvents(bool disable) = 0;
  virtual void showInAppMessage() = 0;
  virtual void showMoreGames() = 0;
  // The player's answer to the alert (the pressed button's index).
  virtual void alertAnswered(int button) = 0;
};

// The host's view controller (null: the hooks do nothing).
void iphone_setUsageTarget(iPhoneUsageTarget* target);
iPhoneUsageTarget* iphone_getUsageTarget();

// One usage event of the game; texts may be null.
void iphone_logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2);
// The player's opt-out of usage events.
void iphone_disableVantoEvents(bool disable);
void iphone_showInAppMessage();
void iphone_showMoreGames();

// A message shown in the game's alert window: one or two buttons.
struct iPhoneAlert {
  std::string title, text;
  std::string buttons[2];
  int buttonCount = 1;
};
// Makes the alert the one the window shows and marks it up.
void iphone_setAlert(const iPhoneAlert& alert);
// Whether an alert is up (set and not yet answered).
bool iphone_isAlertShown();
// The alert last set.
iPhoneAlert iphone_getAlert();
// The player pressed a button: the alert is down and its index goes to the
// view controller. Does nothing while no alert is up or for an index the
// alert has no button for.
void iphone_answerAlert(int button);
// Marks the alert down without an answer (the window could not be shown).
void iphone_clearAlert();

// Whether the screen may dim while idle; on at start. The setting may come
// before the host's video starts (the profile sets it as it is made): it is
// kept, and passed to SDL at once only while SDL's video is initialised
// (true lets the screen saver run, false keeps the screen lit).
void iphone_setDimSetting(bool dim);
bool iphone_getDimSetting();
// Passes the kept setting to SDL; the host calls it once its video has
// started. Does nothing while SDL's video is not initialised.
void iphone_applyDimSetting();
