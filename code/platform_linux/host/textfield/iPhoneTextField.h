// The device's native text field, headless: it opens for a client entry with
// the entry's text, keeps a mirror of what the player types, forwards each
// typed unit, backspace (8) and return (10) as characters on
// "iPhone.TextEntry" through the input system's host entry, and on return
// hands its whole text to the client. It installs the device's keyboard
// hooks at start-up; a windowed host replaces it behind the same calls.
#pragma once

#include <cstddef>

class uiTextEntry_iPhone;

// While set, the field refuses any edit that would make its text longer than
// iPhoneTextField::kLimitedLength units (whatever the limit's value).
void iphone_setTextInputLimit(bool limit);
bool iphone_getTextInputLimit();

class iPhoneTextField {
public:
  static constexpr size_t kLimitedLength = 20;

  // Installs the field's hooks on the device (done once at start-up).
  static void install();
  // The client entry while the keyboard is up, else null.
  static uiTextEntry_iPhone* getClient();
  static bool isOpen() { return getClient() != nullptr; }
  // The field's text (zero-terminated UTF-16; empty while closed).
  static const unsigned short* getText();

  // The player types units (count n): each one the field takes is added to
  // its text and sent to the entry. The field never holds 0, 8 or 10 (its
  // keys), which are skipped. Answers how many units were taken; 0 while
  // closed, without the host's input or past the limit.
  static size_t type(const unsigned short* units, size_t n);
  // The backspace key: the last unit goes and 8 is sent. False while closed.
  static bool backspace();
  // The return key: the whole text goes to the client, then 10 is sent.
  // False while closed.
  static bool pressReturn();
};
