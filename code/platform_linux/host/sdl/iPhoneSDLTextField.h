// The native text field of the windowed host: a 480 by 40 strip over the
// top of the picture, drawn with the system font, with a caret and the
// editing keys (left, right, home, end, backspace, delete, Ctrl+V paste,
// Return). It installs the device's keyboard hooks in place of the headless
// field: a text entry opens it with its text; typed text stays in the field
// (no keystroke reaches the engine) until Return, which queues character 10
// on "iPhone.TextEntry" and then hands the whole text to the entry
// (uiTextEntry::setText, null when empty). Text with control characters,
// NUL, invalid UTF-8 or lone surrogates is refused whole; while the input
// limit is on, an insert or paste that would pass 20 UTF-16 units is
// refused whole.
//
// The accelerometer: the first SDL accelerometer sensor, read every 0.025 s
// and queued (in standard gravities) on "iPhone.Accelerometer"; without one,
// kShakeKey sends a shake: six readings of 2.5 g, 0.1 s apart, alternating
// in sign along x.
#pragma once

#include <SDL2/SDL_keycode.h>

#include <cstddef>
#include <string>

union SDL_Event;
class uiTextEntry_iPhone;

class iPhoneSDLTextField {
public:
  static constexpr size_t kLimitedLength = 20;
  static constexpr int kWidth = 480, kHeight = 40;

  // Installs the field's hooks on the device and its drawing on the view.
  static void s_install();
  // Opens the field for the entry with the start text (null keeps the
  // field's previous text); closes it.
  static void s_lock(uiTextEntry_iPhone* entry, const unsigned short* startText);
  static void s_unlock();
  static bool s_isOpen();
  // The field's text as UTF-16 and its caret (a unit index).
  static const std::u16string& s_getText();
  static size_t s_getCaret();

  // Handles text input and the editing keys while the field is open; true
  // when the event was the field's.
  static bool s_handle(const SDL_Event& event);
  // Inserts UTF-8 text at the caret (typing and paste): false, the field
  // unchanged, when the text is refused.
  static bool s_insert(const char* utf8);
  // Return: queues the newline, then sets the client's text. False while closed.
  static bool s_return();
};

// The units of the field's text drawn as one picture, [first, last): the
// whole text while it has at most kTextFieldWholeUnits units and measures at
// most kTextFieldPictureWidth; else a window that holds the caret, the units
// before it that fit in room and those after it while the window fits twice
// the room. Widths in the font's pixels, measured by width.
constexpr size_t kTextFieldWholeUnits = 256;
constexpr int kTextFieldPictureWidth = 2048;
void iphone_textFieldWindow(const std::u16string& text, size_t caret, float room,
                            int (*width)(const std::u16string&), size_t& first, size_t& last);

// Strict UTF-8 to UTF-16: false for invalid or overlong sequences, encoded
// surrogates, code points above U+10FFFF, NUL and control characters.
bool iphone_textFromUtf8(const char* utf8, std::u16string& out);

class iPhoneAccelerometer {
public:
  static constexpr float kInterval = 0.025f;
  static constexpr SDL_Keycode kShakeKey = SDLK_F9;
  static constexpr float kShakeG = 2.5f;
  static constexpr float kShakeInterval = 0.1f;
  static constexpr int kShakeReadings = 6;

  // Opens the first accelerometer sensor, if any; the readings start.
  static void s_start(double now);
  static void s_stop();
  // Sends the readings due by now (between frames).
  static void s_tick(double now);
  // The shake key: starts a shake (only without a sensor). True when consumed.
  static bool s_handle(const SDL_Event& event, double now);
};
