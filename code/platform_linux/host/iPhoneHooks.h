// The hooks the engine calls on the device host: opening links, the window
// that receives touches, the touches-present flag and the screen size. The
// drawing hooks (context, presentation) are in host/gl/iPhoneGLHost.h.
#pragma once

#include <cstdint>

namespace wx {
class InputFrame;
}
class inpEventMgr;

// The screen in pixels (480 by 320, landscape), filled by the device host;
// the display mode's format and refresh rate stay 0.
struct iPhoneScreenInfo {
  int32_t width;
  int32_t height;
  int32_t format;
  int32_t refreshRate;
};
extern iPhoneScreenInfo g_iPhone_ScreenInfo;

// 1 while at least one finger is on the screen, else 0 (set by the host's
// touch handlers).
extern uint8_t g_iPhoneHasTouches;

// Asks the system's handler to open the link (UTF-8). Only "http://" and
// "https://" links made of printable characters are handed on, as one
// argument of the handler program (no shell). False when the link is refused
// or no handler could be started (logged).
bool iphone_openURL(const char* url);
// Whether the link would be handed to the system's handler.
bool iphone_isOpenableURL(const char* url);
// Replaces the program that opens links (tests, hosts without a desktop);
// null restores the system's handler. The launcher answers whether it started.
typedef bool (*iPhoneURLLauncher)(const char* url);
void iphone_setURLLauncher(iPhoneURLLauncher launcher);

// What this host has of the handheld's devices: vibration only where the
// host found a device that can vibrate (a rumble device, installed through
// iphone_setVibrator); a music player and its picker once the host has
// installed its music target (the player's own music folder).
bool iphone_isVibrateSupported();
// Whether the device has a music player (a music target is installed).
bool iphone_isSDK3andAbove();

// The device's music player and its picker, which the host installs.
class iPhoneMusicTarget {
public:
  virtual ~iPhoneMusicTarget() = default;
  // Shows the picker over the game; false when it cannot be shown.
  virtual bool displayMusicPicker() = 0;
  // Stops the music chosen through the picker and forgets the choice.
  virtual void stopMusicPicker() = 0;
  // The player chose `count` tracks (paths) to play from `first` on.
  virtual void musicPicked(const char* const* tracks, int count, int first) = 0;
  // The player left the picker without choosing.
  virtual void musicPickerCancelled() = 0;
};
// The music target (null: there is no music player; the hooks do nothing).
void iphone_setMusicTarget(iPhoneMusicTarget* target);
iPhoneMusicTarget* iphone_getMusicTarget();
// Shows the music picker; false without a music target or when it could not
// be shown.
bool iphone_displayMusicPicker();
// Stops the music chosen through the picker.
void iphone_stopMusicPicker();
// The picker's answers, passed to the music target.
void iphone_musicPicked(const char* const* tracks, int count, int first);
void iphone_musicPickerCancelled();
// The device that vibrates: a function that runs one short vibration and
// answers whether it did. Null (the start) means the device cannot vibrate.
typedef bool (*iPhoneVibrator)();
void iphone_setVibrator(iPhoneVibrator vibrator);
// Vibrates once through the installed device (the system's vibrate sound,
// id 0xFFF, on the handheld); false when there is none or it failed. Every
// request is counted.
bool iphone_vibrate();
// How many vibrations were asked for since the program started.
unsigned iphone_vibrationRequests();

// The frame whose event manager receives the host's touches from now on.
void iphone_setActiveInput(wx::InputFrame* frame, inpEventMgr* manager);
wx::InputFrame* iphone_getActiveInputFrame();
inpEventMgr* iphone_getActiveInputManager();
