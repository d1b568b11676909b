// Inputs, outcomes, elements, published values, money texts and onward
// globals of the game windows.
#include "game/window/tarnwick_gamewindow.h"

#include "engine/ui/uiElement.h"

#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiSelect.h"
#include "engine/ui/uiSelectItem.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/ProfileIO.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {
namespace GameWindow {

// Reads typed inputs from a state step, fires commands back at the state machine, and puts
// numbers, texts and object pointers into controls, child variables and machine globals. Inputs
// pass through input(), published numbers through publish(), and globals are built as local
// variables that storeGlobal() copies and deletes. Writing a value follows a fixed order: drop the
// old content where there may be some, set the type, then write the datum. Missing objects and
// unfit types come back as null, false or EV_RESULT_NONE, so lookups can be nested without a test
// at each step.
const char kFundingLoss[] = "T( QI_FUNDING_LOSS )";
const char kFundingGain[] = "T( QI_FUNDING_GAIN )";

namespace {

// A null event, step or name gives null, so the read functions need only test the variable they
// get back.
objVariable* input(const StateEvent* ev, const char* name) {
  return ev && ev->step && name ? ev->step->getVariable(name) : nullptr;
}

// The caller owns the result and writes the datum afterwards, because setup() has to fix the type
// first; storeGlobal() then ends its life.
objVariable* newVariable(const char* name, e_ValueType type) {
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(type, 1);
  v->value().setup(&t, MEM_OBJECT);
  return v;
}

// Stores a copy of `v` as a global and destroys the local.
bool storeGlobal(StateMachine* machine, objVariable* v) {
  machine->setGlobal(v);
  delete v;
  return true;
}

// The datum is copied as a raw union, which suits the 32-bit numbers passed here. A VAL_INT64 is
// reached through a pointer instead, so setMoneyText() writes it by itself.
bool publish(const objNode* root, const char* path, e_ValueType type, u_ValueData datum) {
  objVariable* v = find<objVariable>(root, path);
  if (!v) return false;
  // The old content is dropped while the value still has its old type; only then is it given the
  // new one.
  v->value().reset(MEM_OBJECT);
  ValueType t(type, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data = datum;
  return true;
}

}  // namespace

// The result points at the variable's own storage, not at a copy, so it is good only while that
// variable keeps its value.
const char* readText(const StateEvent* ev, const char* name) {
  objVariable* v = input(ev, name);
  if (!v || v->value().getType() != VAL_STRING) return nullptr;
  return v->value().data.data.str;
}

bool readPlayerText(const StateEvent* ev, const char* name, const char** text8, const unsigned short** text16) {
  *text8 = nullptr;
  *text16 = nullptr;
  objVariable* v = input(ev, name);
  if (!v) return false;
  if (v->value().getType() == VAL_STRING) *text8 = v->value().data.data.str;
  else if (v->value().getType() == VAL_UTF16) *text16 = v->value().data.data.utf16;
  // A variable of a text type whose pointer is null also ends here as false.
  return *text8 || *text16;
}

bool readEnum(const Value& value, const cvtEnumBase& cvt, int& out) {
  if (value.getType() != VAL_CUSTOM) return false;
  const CustomValueType* c = value.type.getConverter();
  // Converters are compared by address: the value must have been set up with this very converter
  // object, and its datum then points to the stored number.
  if (c == &cvt) {
    if (!value.data.data.p) return false;
    cvt.copy(&out, value.data.data.p);
    return true;
  }
  // A value with another converter is refused, since its datum need not be text.
  if (c || !value.data.data.str) return false;
  // The parse goes to a local so that `out` keeps its value when the converter does not know the
  // text.
  int parsed = 0;
  if (!cvt.find(value.data.data.str, &parsed)) return false;
  out = parsed;
  return true;
}

bool readEnum(const StateEvent* ev, const char* name, const cvtEnumBase& cvt, int& out) {
  objVariable* v = input(ev, name);
  return v && readEnum(v->value(), cvt, out);
}

bool readBool(const StateEvent* ev, const char* name, bool& out) {
  objVariable* v = input(ev, name);
  return v && v->get(out);
}

bool readUInt(const StateEvent* ev, const char* name, unsigned int& out) {
  objVariable* v = input(ev, name);
  return v && v->get(out);
}

e_evResult fireOutcome(const StateEvent* ev, const char* name) {
  // An empty name counts as no name, so a step can leave its command blank and nothing is fired.
  if (!ev || !ev->machine || !name || !*name) return EV_RESULT_NONE;
  UserCommand command(name, ev->user);
  return ev->machine->processCommand(&command) ? EV_RESULT_HANDLED : EV_RESULT_NONE;
}

e_evResult fireNamedOutcome(const StateEvent* ev, const char* variable) {
  return fireOutcome(ev, readText(ev, variable));
}

objNode* find(const objNode* root, const char* path, const Class* cls) {
  return root && path ? root->_find(path, cls, root, nullptr) : nullptr;
}

uiWindow* stateWindow(const StateEvent* ev, const Class* cls) {
  WindowState* state = ev ? hxCast<WindowState>(ev->state) : nullptr;
  uiWindow* window = state ? state->getWindow() : nullptr;
  return hxNodeIsA(window, cls) ? window : nullptr;
}

uiSelectItem* firstSelected(const uiSelect* select) {
  return select ? select->getOldestSelected() : nullptr;
}

bool valueAsUInt(const Value& value, unsigned int& out) {
  const u_ValueData& d = value.data.data;
  switch (value.getType()) {
    // Widened with its sign: -1 comes out as 4294967295, just as it does from VAL_INT32.
    case VAL_INT8: out = static_cast<unsigned int>(static_cast<int>(d.i8)); return true;
    case VAL_UINT8: out = d.u8; return true;
    case VAL_UINT16: out = d.u16; return true;
    case VAL_INT32: out = static_cast<unsigned int>(d.i32); return true;
    case VAL_UINT32: out = d.u32; return true;
    case VAL_CUSTOM: {
      // With its converter the value is the converter's number; without one
      // it is the text it was read from, taken when it is a whole number.
      if (value.type.getConverter()) {
        // A converter value without storage reads as 0 and still succeeds. One 32-bit word is
        // read, so the converter's stored type must be at least that wide.
        out = d.p ? *static_cast<const unsigned int*>(d.p) : 0u;
        return true;
      }
      if (!d.str || !*d.str) return false;
      char* end = nullptr;
      // strtoul() sets errno on overflow but does not clear it on success, so an old error would
      // otherwise be taken for a new one.
      errno = 0;
      const unsigned long n = std::strtoul(d.str, &end, 10);
      // A leading minus is refused because strtoul() would wrap it to a large number. One trailing
      // u or U may follow the digits: "12u" gives 12, "12ux" and "1.5" fail. The range test
      // matters where unsigned long has 64 bits, as 4294967296 parses there without an error.
      if (*d.str == '-' || errno || n > 0xFFFFFFFFul || (*end && !((*end == 'u' || *end == 'U') && !end[1])))
        return false;
      out = static_cast<unsigned int>(n);
      return true;
    }
    default: return false;
  }
}

void setUIntValue(uiValueControl* control, unsigned int value) {
  if (!control) return;
  Value v;
  ValueType t(VAL_UINT32, 1);
  v.setup(&t, MEM_OBJECT);
  v.data.data.u32 = value;
  control->setValue(&v, ~0u);
  v.reset(MEM_OBJECT);
}

// A null object is stored as a VAL_OBJECT of null, so objectValue() answers null both for it and
// for a control of another type.
void setObjectValue(uiValueControl* control, Base* object) {
  if (!control) return;
  Value v;
  ValueType t(VAL_OBJECT, 1);
  v.setup(&t, MEM_OBJECT);
  v.data.data.object = object;
  control->setValue(&v, ~0u);
  v.reset(MEM_OBJECT);
}

Base* objectValue(const uiValueControl* control) {
  if (!control || control->getValue().getType() != VAL_OBJECT) return nullptr;
  return control->getValue().data.data.object;
}

bool publishInt(const objNode* root, const char* path, int value) {
  u_ValueData d;
  // publish() copies the whole union, so it is cleared before its 32-bit member is set.
  d.word = 0;
  d.i32 = value;
  return publish(root, path, VAL_INT32, d);
}

bool publishUInt(const objNode* root, const char* path, unsigned int value) {
  u_ValueData d;
  d.word = 0;
  d.u32 = value;
  return publish(root, path, VAL_UINT32, d);
}

objVariable* ensureVariable(objNode* element, const char* name) {
  objTree* tree = hxCast<objTree>(element);
  if (!tree || !name) return nullptr;
  // Names match without regard to case, so an existing "value" serves a request for "Value".
  // Deeper descendants are not searched.
  for (objNode* c = tree->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &objVariable::s_typeInfo) && strcasecmp(c->getName(), name) == 0)
      return static_cast<objVariable*>(c);
  objVariable* v = new objVariable;
  v->_setName(name);
  // A variable the tree accepts stays with it; a refused one still belongs to this function and is
  // deleted.
  if (!tree->addVariable(v)) {
    delete v;
    return nullptr;
  }
  return v;
}

bool setTokenText(uiText* text, const char* token, const List<const objVariable*>& values) {
  if (!text) return false;
  text->setText(token ? token : "");
  for (const objVariable* v : values) {
    // Each element gets its own duplicate, leaving the caller's variables where they are. Null
    // entries are skipped, and a refused copy is destroyed without changing the result.
    objVariable* copy = v ? hxCast<objVariable>(const_cast<objVariable*>(v)->_duplicate(
                                v->getClass(), v->getClass(), COPY_CHILDREN))
                          : nullptr;
    if (copy && !text->addVariable(copy)) copy->destroy();
  }
  return true;
}

uiListItem* addReferenceRow(uiList* list, unsigned int id, const char* token,
                            const List<const objVariable*>& values) {
  if (!list) return nullptr;
  uiListItem* row = new uiListItem;
  if (!list->addItem(row)) {
    row->destroy();
    return nullptr;
  }
  setUIntValue(row, id);
  // A row without a "...Name" text is still returned, as the result of setTokenText() is ignored.
  setTokenText(find<uiText>(row, "...Name"), token, values);
  return row;
}

const char* moneyTemplate(long long amount) { return amount < 0 ? kFundingLoss : kFundingGain; }

// The negation is done in unsigned arithmetic, because negating the most negative long long
// overflows. -250 gives 250, and the most negative amount gives 9223372036854775808.
unsigned long long moneyMagnitude(long long amount) {
  return amount < 0 ? 0ull - static_cast<unsigned long long>(amount) : static_cast<unsigned long long>(amount);
}

bool setMoneyText(uiText* text, long long amount, const char* valueName) {
  if (!text) return false;
  // The template is set before the variable is looked up, so a false result from a refused
  // variable leaves the new template in place.
  text->setText(moneyTemplate(amount));
  objVariable* v = ensureVariable(text, valueName);
  if (!v) return false;
  v->value().reset(MEM_OBJECT);
  ValueType t(VAL_INT64, 1);
  v->value().setup(&t, MEM_OBJECT);
  // setup() must have run, as it provides the storage i64p points to. A magnitude of
  // 9223372036854775808 does not fit a signed value and is cut to 9223372036854775807.
  const unsigned long long m = moneyMagnitude(amount);
  *v->value().data.data.i64p = m > 0x7fffffffffffffffull ? 0x7fffffffffffffffll : static_cast<long long>(m);
  return true;
}

bool setGlobalUInt(StateMachine* machine, const char* name, unsigned int value) {
  if (!machine || !name || !*name) return false;
  objVariable* v = newVariable(name, VAL_UINT32);
  v->value().data.data.u32 = value;
  return storeGlobal(machine, v);
}

bool setGlobalBool(StateMachine* machine, const char* name, bool value) {
  if (!machine || !name || !*name) return false;
  objVariable* v = newVariable(name, VAL_BOOL);
  v->value().data.data.u8 = value ? 1 : 0;
  return storeGlobal(machine, v);
}

bool setGlobalText(StateMachine* machine, const char* name, const char* text) {
  if (!machine || !name || !*name) return false;
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(VAL_STRING, 0);
  v->value().setup(&t, MEM_OBJECT);
  // The variable holds its own copy, so the global does not depend on the caller's buffer; null is
  // stored as an empty text.
  v->value().data.data.str = ValueData::dupString(text ? text : "", MEM_OBJECT);
  return storeGlobal(machine, v);
}

bool setGlobalEnum(StateMachine* machine, const char* name, const CustomValueType& cvt, int value) {
  if (!machine || !name || !*name) return false;
  objVariable* v = new objVariable;
  v->_setName(name);
  ValueType t(&cvt);
  v->value().setup(&t, MEM_OBJECT);
  // p is the storage that setup() made for the converter's type. A later readEnum() with the same
  // converter takes this value by its copying branch.
  if (v->value().data.data.p) cvt.copy(v->value().data.data.p, &value);
  return storeGlobal(machine, v);
}

void show(uiElement* e, bool on, bool effects) {
  if (e) e->setRender(on, effects);
}

void setUtf8Text(uiText* text, const char* utf8) {
  if (!text || !utf8) return;
  // The extra unit, zeroed by the vector, ends the text even when the input is empty.
  std::vector<unsigned short> units(ProfileIO::utf16Length(utf8) + 1);
  ProfileIO::decodeUtf8(utf8, units.data());
  // This also turns a U+FFFD that was really in the input into a question mark.
  for (unsigned short& unit : units)
    if (unit == 0xFFFD) unit = '?';
  text->setText(units.data());
}

}  // namespace GameWindow
}  // namespace Tarnwick
