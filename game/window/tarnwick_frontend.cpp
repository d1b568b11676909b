// The shared pieces of the windows around the game.
#include "game/window/tarnwick_frontend.h"

#include "engine/context/enContext.h"
#include "engine/game/enSession.h"
#include "engine/object/enObject.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiSlider.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueText.h"
#include "engine/ui/uiWindow.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"

namespace Tarnwick {
namespace Frontend {

namespace {

void setAlpha(uiText* text, float alpha) {
  RGBAf c = text->getColor();
  c.a = alpha;
  text->setColor(c);
}

// Shared last step of the setSession functions. It empties v whether or not the session accepted
// it, so the setters need no cleanup after calling it. A null session stores nothing and gives
// false.
bool storeValue(enSession* session, const char* name, Value& v) {
  const bool ok = session && session->setGameValueData(name, &v);
  v.reset(MEM_TEMP);
  return ok;
}

}  // namespace

// Uses the slider's position as the opacity of the "on" label and the remainder for the "off"
// label: at 0.25 they get 0.25 and 0.75. Both labels are looked up before either changes, so a
// slider lacking one keeps its look and gives false.
bool crossFadeSwitch(uiSlider* slider) {
  if (!slider) return false;
  uiValueText* on = GameWindow::find<uiValueText>(slider, "...Text_On");
  uiValueText* off = GameWindow::find<uiValueText>(slider, "...Text_Off");
  if (!on || !off) return false;
  // Not clamped here, so both alphas stay within 0 to 1 only while the slider's own range does.
  const float x = slider->getCurrentValue().x;
  setAlpha(on, x);
  setAlpha(off, 1.0f - x);
  return true;
}

// Null for a null event, another kind of event or a source that is no slider; crossFadeSwitch
// accepts that null.
uiSlider* eventSlider(const Event* ev) {
  const ControlEvent* ce = ev ? hxCast<ControlEvent>(const_cast<Event*>(ev)) : nullptr;
  return ce ? hxCast<uiSlider>(ce->source) : nullptr;
}

e_evResult initConfirmHeader(const StateEvent* ev) {
  uiWindow* dialog = GameWindow::stateWindow<uiWindow>(ev);
  if (!dialog) return EV_RESULT_NONE;
  const char* t8 = nullptr;
  const unsigned short* t16 = nullptr;
  uiText* message = GameWindow::find<uiText>(dialog, "...MessageText");
  // Without a 16-bit header text the message keeps what it already shows, and the event still
  // counts as handled.
  if (message && GameWindow::readPlayerText(ev, "header", &t8, &t16) && t16) message->setText(t16);
  return EV_RESULT_HANDLED;
}

// Looks at direct children only, in sibling order, and does not descend into nested trees.
objVariable* firstVariable(const objNode* node) {
  const objTree* tree = node ? hxCast<objTree>(const_cast<objNode*>(node)) : nullptr;
  for (objNode* c = tree ? tree->getChildren() : nullptr; c; c = c->getNext())
    if (objVariable* v = hxCast<objVariable>(c)) return v;
  return nullptr;
}

ProfileData* userProfileData(const StateEvent* ev) {
  const User* user = ev ? ev->user : nullptr;
  Profile* profile = user ? user->getProfile() : nullptr;
  return profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
}

enSession* windowSession(const objNode* window) {
  const enObject* object = window ? hxCast<enObject>(const_cast<objNode*>(window)) : nullptr;
  return object ? object->getSession() : nullptr;
}

bool setSessionBool(enSession* session, const char* name, bool value) {
  Value v;
  ValueType t(VAL_BOOL, 1);
  v.setup(&t, MEM_TEMP);
  v.data.data.u8 = value ? 1 : 0;
  return storeValue(session, name, v);
}

bool setSessionInt(enSession* session, const char* name, int value) {
  Value v;
  ValueType t(VAL_INT32, 1);
  v.setup(&t, MEM_TEMP);
  v.data.data.i32 = value;
  return storeValue(session, name, v);
}

bool setSessionFile(enSession* session, const char* name, HX_FILE_REF file) {
  Value v;
  ValueType t(VAL_FILE, 1);
  v.setup(&t, MEM_TEMP);
  // The file reference is written through a pointer, unlike the bool and int held in the value
  // itself, so the pointer is checked first.
  if (!v.data.data.file) return false;
  *v.data.data.file = file;
  return storeValue(session, name, v);
}

bool setSessionText(enSession* session, const char* name, const unsigned short* text) {
  static const unsigned short kEmpty[] = {0};
  Value v;
  ValueType t(VAL_UTF16, 0);
  v.setup(&t, MEM_TEMP);
  // Null is stored as empty text. The value gets a MEM_TEMP duplicate because storeValue resets it
  // with that category, which must not touch the caller's text.
  v.data.data.utf16 = ValueData::dupUtf16(text ? text : kEmpty, MEM_TEMP);
  return storeValue(session, name, v);
}

}  // namespace Frontend
}  // namespace Tarnwick
