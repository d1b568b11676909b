// The headless native text field: its client, its text, the input limit and
// the keyboard hooks it installs on the device.
#include "platform_linux/host/textfield/iPhoneTextField.h"

#include <string>

#include "engine/ui/uiTextEntry_iPhone.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpEventMgr.h"
#include "platform_linux/host/iPhoneHooks.h"

namespace {

bool s_limit = false;
ClassPtr<uiTextEntry_iPhone> s_client;  // reads null once the entry is gone
std::u16string s_text;

void lockTextField(uiTextEntry_iPhone* entry, const unsigned short* startText) {
  s_client = entry;
  s_text.clear();
  // Units are copied up to the terminating zero, and a null start text leaves the field empty. The
  // limit isn't checked here, so a start text may already exceed kLimitedLength.
  for (const unsigned short* p = startText; p && *p; ++p) s_text += char16_t(*p);
}

void unlockTextField() {
  s_client = nullptr;
  s_text.clear();
}

const unsigned short* entryText(const uiTextEntry_iPhone* entry) { return entry ? entry->getText() : nullptr; }

// Queues one character on the device's text input through the host entry.
bool send(unsigned short ch) {
  inpEventMgr* host = iphone_getActiveInputManager();
  if (!host || !g_iPhoneInst) return false;
  return host->addInputEvent(g_iPhoneInst->getIndex(), iPhoneInput::INPUT_TEXT_ENTRY, ch, -1);
}

// Initialising this constant runs install() for its side effect; the comma operator then yields
// true.
const bool s_installed = (iPhoneTextField::install(), true);

}  // namespace

void iphone_setTextInputLimit(bool limit) { s_limit = limit; }
bool iphone_getTextInputLimit() { return s_limit; }

void iPhoneTextField::install() {
  (void)s_installed;
  iPhoneInput::Hooks hooks;
  hooks.lockTextField = &lockTextField;
  hooks.unlockTextField = &unlockTextField;
  hooks.entryText = &entryText;
  iPhoneInput::setHooks(hooks);
}

uiTextEntry_iPhone* iPhoneTextField::getClient() { return s_client.get(); }

// The pointer holds only until s_text next changes, so fetch it again after typing, backspace,
// locking or unlocking.
const unsigned short* iPhoneTextField::getText() { return reinterpret_cast<const unsigned short*>(s_text.c_str()); }

size_t iPhoneTextField::type(const unsigned short* units, size_t n) {
  if (!getClient() || !units) return 0;
  size_t taken = 0;
  for (size_t i = 0; i < n; ++i) {
    const unsigned short ch = units[i];
    if (ch == 0 || ch == 8 || ch == 10) continue;
    // At 19 units, 19 + 1 = 20 passes; at 20, 21 > 20 ends the loop and the remaining units are
    // dropped.
    if (s_limit && s_text.size() + 1 > kLimitedLength) break;
    // Sending comes before appending, so a unit the input system refuses never enters the mirror.
    if (!send(ch)) break;
    s_text += char16_t(ch);
    ++taken;
  }
  return taken;
}

bool iPhoneTextField::backspace() {
  // The 8 goes out even when the mirror is empty, so true doesn't mean a unit was removed.
  if (!getClient() || !send(8)) return false;
  if (!s_text.empty()) s_text.pop_back();
  return true;
}

bool iPhoneTextField::pressReturn() {
  uiTextEntry_iPhone* client = getClient();
  if (!client) return false;
  // The text is handed over before 10 is queued, and stays with the client even if that send
  // fails.
  client->_setFieldText(getText());
  return send(10);
}
