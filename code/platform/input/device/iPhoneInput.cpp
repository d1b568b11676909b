// The handheld's input device and its keyboard requests to the device host.
#include "platform/input/device/iPhoneInput.h"

// Registers the handheld as one device with three inputs and passes keyboard requests to the host
// through the static hook table, so the hooks have to be set before a text entry can reach the
// host.
HX_CLASS_IMPL_EX(iPhoneInput, "iPhoneInput", nullptr, &inpDeviceExplicit::s_typeInfo, HX_ALLOC, 0) {}

ClassPtr<inpDeviceInstance> g_iPhoneInst;

namespace {
iPhoneInput::Hooks s_hooks = {nullptr, nullptr, nullptr};
const unsigned short kEmptyText[1] = {0};
}  // namespace

void iPhoneInput::setHooks(const Hooks& hooks) { s_hooks = hooks; }

iPhoneInput::iPhoneInput() : inpDeviceExplicit("iPhone") {}

bool iPhoneInput::_addInputs() {
  addInput(INPUT_SCREEN, "Screen", INP_TYPE_TOUCHSCREEN, false);
  addInput(INPUT_TEXT_ENTRY, "TextEntry", INP_TYPE_CHAR, false);
  addInput(INPUT_ACCELEROMETER, "Accelerometer", INP_TYPE_ACCELEROMETER, false);
  return true;
}

inpDeviceInstance* iPhoneInput::_createInstance() {
  inpDeviceInstance* instance = inpDeviceExplicit::_createInstance();
  g_iPhoneInst = instance;
  return instance;
}

void iPhoneInput::beginTextEntry(uiTextEntry_iPhone* entry) {
  // A null entry, a missing reader or a null answer all end in kEmptyText, so the lock hook gets a
  // valid start text every time.
  const unsigned short* text = (entry && s_hooks.entryText) ? s_hooks.entryText(entry) : nullptr;
  if (!text) text = kEmptyText;
  if (s_hooks.lockTextField) s_hooks.lockTextField(entry, text);
}

void iPhoneInput::endTextEntry(uiTextEntry_iPhone*) {
  if (s_hooks.unlockTextField) s_hooks.unlockTextField();
}
