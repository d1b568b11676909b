// The device hooks for usage events, the games portal, in-app messages and
// screen dimming. The usage hooks reach the view controller the host sets
// at launch (which hands them to the marketing client); without one they do
// nothing.
#pragma once

// What the usage hooks reach: the host's view controller.
class iPhoneUsageTarget {
public:
  virtual ~iPhoneUsageTarget() = default;
  virtual void logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) = 0;
  virtual void disableVantoEvents(bool disable) = 0;
  virtual void showInAppMessage() = 0;
  virtual void showMoreGames() = 0;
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

// Whether the screen may dim while idle; on at start. The setting may come
// before the host's video starts (the profile sets it as it is made): it is
// kept, and passed to SDL at once only while SDL's video is initialised
// (true lets the screen saver run, false keeps the screen lit).
void iphone_setDimSetting(bool dim);
bool iphone_getDimSetting();
// Passes the kept setting to SDL; the host calls it once its video has
// started. Does nothing while SDL's video is not initialised.
void iphone_applyDimSetting();
