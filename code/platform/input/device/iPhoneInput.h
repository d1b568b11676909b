// The handheld's one input device "iPhone": the touch screen, the native
// text field and the accelerometer, and the opening and closing of the
// device's keyboard for a text-entry field through the device host.
#pragma once

#include "platform/input/inpDevice.h"
#include "platform/input/inpDeviceInstance.h"

class uiTextEntry_iPhone;

class iPhoneInput : public inpDeviceExplicit {
  HX_CLASS(iPhoneInput)
public:
  // Indices of the device's inputs; the host addresses its events to them.
  enum { INPUT_SCREEN = 0, INPUT_TEXT_ENTRY = 1, INPUT_ACCELEROMETER = 2 };

  // What the device asks of the device host's native text field, which
  // installs all three at start-up. Missing hooks do nothing (an entry
  // without a text reader opens with an empty start text).
  struct Hooks {
    // Shows the hidden native text field with the entry as its client and the
    // start text (zero-terminated UTF-16, never null) and raises the keyboard.
    void (*lockTextField)(uiTextEntry_iPhone* entry, const unsigned short* startText);
    // Lowers the keyboard, drops the client and the start text, hides the field.
    void (*unlockTextField)();
    // The entry's current zero-terminated UTF-16 text, or null.
    const unsigned short* (*entryText)(const uiTextEntry_iPhone* entry);
  };
  static void setHooks(const Hooks& hooks);

  // The device named "iPhone".
  iPhoneInput();

  // Adds "Screen" (touch screen), "TextEntry" (char), "Accelerometer".
  bool _addInputs() override;
  bool isCursorDevice() const override { return true; }
  // As the base, and keeps the instance in g_iPhoneInst.
  inpDeviceInstance* _createInstance() override;

  // Opens the native keyboard for the entry, with its current text.
  static void beginTextEntry(uiTextEntry_iPhone* entry);
  // Closes it (the argument is not used).
  static void endTextEntry(uiTextEntry_iPhone* entry);
};

// The handheld device's instance; the host passes its index with every event
// (g_iPhoneInst->getIndex()). A weak pointer: it reads null once the instance
// is destroyed with its module.
extern ClassPtr<inpDeviceInstance> g_iPhoneInst;
