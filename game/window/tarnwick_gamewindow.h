// What every game window shares: reading the inputs of a state-function step,
// answering with an outcome command, finding elements and listening to them
// once, publishing numbers to value-bound texts, the signed-money template
// and handing arguments to the next window as state-machine globals.
#pragma once

#include "common/List.h"
#include "platform/event/Event.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/Value.h"
#include "platform/state/State.h"

class CustomValueType;
class cvtEnumBase;
class StateMachine;
class uiElement;
class uiList;
class uiListItem;
class uiSelect;
class uiSelectItem;
class uiText;
class uiValueControl;
class uiWindow;
class objNode;

namespace Tarnwick {
namespace GameWindow {

// --- inputs ---------------------------------------------------------------
// The step's text input of that name (the step's variable, else the machine's
// global): accepted when its type is compatible with VAL_STRING (or, with
// `utf16`, VAL_UTF16 for texts shown to the player) and it carries no
// converter; null when absent or of another kind.
const char* readText(const StateEvent* ev, const char* name);
// A text shown to the player: 8-bit or UTF-16. True with exactly one of the
// two outputs set; false, both null, when absent or of another kind.
bool readPlayerText(const StateEvent* ev, const char* name, const char** text8, const unsigned short** text16);
// An enumerated input: VAL_CUSTOM with this converter (copied) or with none
// (its text read through the converter). False, `out` untouched, otherwise.
bool readEnum(const StateEvent* ev, const char* name, const cvtEnumBase& cvt, int& out);
// The same test on a value that is already in hand (a control's value).
bool readEnum(const Value& value, const cvtEnumBase& cvt, int& out);
// One boolean (count 1) input; false, `out` untouched, when absent.
bool readBool(const StateEvent* ev, const char* name, bool& out);
// One unsigned 32-bit input (VAL_UINT32, or VAL_INT32 above 0).
bool readUInt(const StateEvent* ev, const char* name, unsigned int& out);

// --- outcomes -------------------------------------------------------------
// Fires the command `name` for the event's user on the event's machine: the
// machine's answer is the function's result (0 when no state handles it, and
// 0 without a machine or a name).
e_evResult fireOutcome(const StateEvent* ev, const char* name);
// Fires the command whose name the step's text variable `variable` holds;
// 0 when that variable is absent.
e_evResult fireNamedOutcome(const StateEvent* ev, const char* variable);

// --- elements -------------------------------------------------------------
// Shows or hides an element (null: nothing), with or without its effects.
void show(uiElement* e, bool on, bool effects);
// Gives a text element UTF-8 text (from the file system or the network); a
// byte that is not UTF-8 shows as a question mark, the fonts having no
// U+FFFD. Null text or element: nothing.
void setUtf8Text(uiText* text, const char* utf8);
// The element of that class found by path below `root` (objNode::_find), or
// null when it is missing or of another class.
objNode* find(const objNode* root, const char* path, const Class* cls);
template <class T>
T* find(const objNode* root, const char* path) {
  return static_cast<T*>(find(root, path, &T::s_typeInfo));
}
// The window of the event's state: the state must be a WindowState holding a
// window of the class; null otherwise.
uiWindow* stateWindow(const StateEvent* ev, const Class* cls);
template <class T>
T* stateWindow(const StateEvent* ev) {
  return static_cast<T*>(stateWindow(ev, &T::s_typeInfo));
}
// Subscribes F of `window` to the event handler of `source` unless the same
// listener is there already; false without a source.
template <auto F, class Source, class Window>
bool listenOnce(Source* source, Window* window) {
  return source ? source->template addUniqueListener<F>(window) : false;
}

// The first selected item of a select (a list), or null.
uiSelectItem* firstSelected(const uiSelect* select);
// A control value read as an unsigned number: 8-bit signed (sign-widened),
// 8- and 16-bit unsigned, 32-bit signed or unsigned, or a custom value's
// stored word; false for any other type.
bool valueAsUInt(const Value& value, unsigned int& out);
// Stores an unsigned 32-bit number (VAL_UINT32, count 1) as a control's value.
void setUIntValue(uiValueControl* control, unsigned int value);
// Stores an object pointer (VAL_OBJECT, count 1) as a control's value.
void setObjectValue(uiValueControl* control, Base* object);
// The object a control's value points to when it is VAL_OBJECT; else null.
Base* objectValue(const uiValueControl* control);

// --- published values -------------------------------------------------------
// Writes a number into the objVariable found by `path` below `root`: the value
// is reset and retyped (VAL_INT32 or VAL_UINT32, count 1). False when missing.
bool publishInt(const objNode* root, const char* path, int value);
bool publishUInt(const objNode* root, const char* path, unsigned int value);
// The variable `name` that is a direct child of `element`, created (empty) and
// added when there is none; null without an element.
objVariable* ensureVariable(objNode* element, const char* name);

// Sets the text to a localised reference (an 8-bit text the element
// translates) and gives the element a copy of each value the reference
// substitutes. False without a text.
bool setTokenText(uiText* text, const char* token, const List<const objVariable*>& values);

// Adds a row to the list whose value is `id` (VAL_UINT32) and whose "...Name"
// text, when the row has one, shows the reference with its values; null when
// the list refuses the row.
uiListItem* addReferenceRow(uiList* list, unsigned int id, const char* token,
                            const List<const objVariable*>& values);

// --- money ------------------------------------------------------------------
extern const char kFundingLoss[];  // "T( QI_FUNDING_LOSS )"
extern const char kFundingGain[];  // "T( QI_FUNDING_GAIN )"
// The template of a signed amount: the loss text for a negative amount, the
// gain text otherwise.
const char* moneyTemplate(long long amount);
// The magnitude shown beside the template; the most negative amount has none
// in 64 bits and shows the largest one.
unsigned long long moneyMagnitude(long long amount);
// Gives `text` the amount's template and writes its magnitude into the text's
// variable `valueName` (created when missing; VAL_INT64 count 1). False
// without a text.
bool setMoneyText(uiText* text, long long amount, const char* valueName = "Value");

// --- onward arguments -------------------------------------------------------
// Each stores a fresh variable of that name and type as a global of the
// machine (replacing one of the same name); the local copy is destroyed.
// False without a machine or a name.
bool setGlobalUInt(StateMachine* machine, const char* name, unsigned int value);
bool setGlobalBool(StateMachine* machine, const char* name, bool value);
bool setGlobalText(StateMachine* machine, const char* name, const char* text);
bool setGlobalEnum(StateMachine* machine, const char* name, const CustomValueType& cvt, int value);

}  // namespace GameWindow
}  // namespace Tarnwick
