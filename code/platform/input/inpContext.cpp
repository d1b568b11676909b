// Input contexts, their items and bindings, and the binding parser that maps
// binding texts onto the input module's devices.
#include "platform/input/inpContext.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/input/InputEvent.h"
#include "platform/input/inpModule.h"
#include "platform/log/logServer.h"

// Builds input contexts as trees of items and bindings, and turns each binding text into device
// and input indices. initialize() names the context, finds its parent, runs the setup function and
// then loads the settings; setup adds items, and addItemBinding() and setItemData() act on
// m_currentItem, the item added last. mapInputs() needs the binding to sit below both an item and
// the input module, whose devices it searches. Contexts with an owner class are also kept in a
// static list that is emptied at exit.
HX_CLASS_IMPL(inpContext, objNamedTree) {
  REG_CHILD_FILTER("inpContext::Item", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(inpContext::Item, "Item", &inpContext::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("inpContext::Binding", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(inpContext::Binding, "Binding", &inpContext::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  // name        member   default
  REG_VALUE("Binding", m_text);
  REG_FLAGS(VALUE_FLAG_SETTING);
}

namespace {

// The caller owns the copy and frees it under the same category. Null comes back both for a null
// text and for refused memory.
char* copyText(const char* text, int category) {
  if (!text) return nullptr;
  const size_t n = strlen(text) + 1;
  char* copy = static_cast<char*>(MemoryManager::Alloc(category, n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// The words "NULL" and "0" count as no parent, just like an empty text. initialize() then leaves
// m_parent as the constructor set it.
bool isNoParent(const char* name) {
  return !name || !*name || strcmp(name, "NULL") == 0 || strcmp(name, "0") == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// inpContext

inpContext::inpContext()
    : m_setup(nullptr), m_declaredName(nullptr), m_parentName(nullptr), m_parent(nullptr),
      m_ownerClass(nullptr), m_currentItem(nullptr), m_initialized(false), m_static(false) {}

// Both names are kept as pointers, not copied, so the texts must outlive the context. An owner
// class makes the context static and lists it among that class's managed objects, where
// initialize() of another context can find it as a parent.
inpContext::inpContext(const char* name, const char* parentName, Class* owner, SetupFunc setup)
    : m_setup(setup), m_declaredName(name), m_parentName(parentName), m_parent(nullptr),
      m_ownerClass(owner), m_currentItem(nullptr), m_initialized(false), m_static(owner != nullptr) {
  if (owner) owner->addManagedObject(this);
}

inpContext::inpContext(const char* name, inpContext* parent)
    : m_setup(nullptr), m_declaredName(name), m_parentName(nullptr), m_parent(parent),
      m_ownerClass(nullptr), m_currentItem(nullptr), m_initialized(false), m_static(false) {
  _setName(name);
}

inpContext::~inpContext() {
  if (getParent()) _detatchFromParent();
  m_currentItem = nullptr;
  destroyChildren();
}

// A static context does not go through the base destroy: it is only detached, emptied and marked
// uninitialized, so the object itself stays and can be initialized again.
void inpContext::destroy() {
  if (!m_static) {
    objNamedTree::destroy();
    return;
  }
  _detatchFromParent();
  destroyChildren();
  m_currentItem = nullptr;
  m_initialized = false;
}

inpContext* inpContext::s_statics = nullptr;

// The list is taken off s_statics first, and each link is read and cleared before destroy() runs.
// Clearing m_listed lets a context be listed again by a later initialize().
void inpContext::s_dropStatics() {
  inpContext* c = s_statics;
  s_statics = nullptr;
  while (c) {
    inpContext* next = c->m_nextStatic;
    c->m_nextStatic = nullptr;
    c->m_listed = false;
    c->destroy();
    c = next;
  }
}

// m_listed keeps a repeated initialize() from inserting the context twice, which would tie the
// list into a loop.
void inpContext::_listStatic() {
  if (!m_static || m_listed) return;
  // The exit handler is registered once, at the first listing. Static objects fully constructed
  // before that moment are destroyed after the handler has run, so such contexts are still alive
  // when it reaches them.
  static const bool s_registered = atexit(&inpContext::s_dropStatics) == 0;
  if (!s_registered) return;
  m_listed = true;
  m_nextStatic = s_statics;
  s_statics = this;
}

// Returns false when a parent is named but cannot be found. The name is already set by then, but
// setup has not run and m_initialized is unchanged.
bool inpContext::initialize() {
  // 1. The name.
  if (m_ownerClass && m_declaredName) {
    char name[256];
    snprintf(name, sizeof(name), "%s::%s", m_ownerClass->getScopedName(), m_declaredName);
    _setName(name);
  } else {
    _setName(m_declaredName);
  }

  // 2. The parent, by "Class::context".
  if (!isNoParent(m_parentName)) {
    // The last "::" splits the text, so the class part may itself be scoped: in "A::B::menu" the
    // second colon of the last pair is at index 5, classLength is 4, and the parts are "A::B" and
    // "menu".
    const char* colon = strrchr(m_parentName, ':');
    if (!colon || colon == m_parentName || colon[-1] != ':') return false;
    const size_t classLength = static_cast<size_t>(colon - 1 - m_parentName);
    char className[256];
    if (classLength == 0 || classLength >= sizeof(className)) return false;
    memcpy(className, m_parentName, classLength);
    className[classLength] = 0;
    const char* contextName = colon + 1;
    const Class* cls = Class::getClass(className);
    if (!cls) return false;
    inpContext* found = nullptr;
    for (const Class::ManagedNode* n = cls->getManagedObjects(); n && !found; n = n->next) {
      Base* b = n->object;
      if (!b || !b->getClass()->isA(&inpContext::s_typeInfo)) continue;
      inpContext* c = static_cast<inpContext*>(static_cast<Object*>(b));
      // The comparison uses the declared name, which the constructor sets, so the parent need not
      // have been initialized before its child.
      if (c->m_declaredName && strcasecmp(c->m_declaredName, contextName) == 0) found = c;
    }
    if (!found) return false;
    m_parent = found;
  }

  // 3. - 5.
  _listStatic();
  // Setup comes before loadSettings() so that the items and bindings already exist when settings
  // are loaded. m_initialized is set last, so on a first run the bindings added by setup are not
  // mapped one by one while their texts may still change.
  if (m_setup) m_setup(this);
  loadSettings();
  m_initialized = true;
  return true;
}

void inpContext::shutdown() {
  // Settings are saved first, while the context still has its name and its bindings.
  saveSettings();
  _setName(nullptr);
  m_currentItem = nullptr;
  destroyChildren();
  m_initialized = false;
}

bool inpContext::_addItem(const char* name, const Class* eventClass, Handler handler) {
  // Cleared before the checks, so after a failed call addItemBinding() and setItemData() return
  // false instead of changing the previous item.
  m_currentItem = nullptr;
  if (!name || !*name || !eventClass) return false;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Item::s_typeInfo) && strcasecmp(c->getName(), name) == 0) return false;

  e_inpType type;
  // The specific classes are tested before InputEvent, their common base. What remains, such as
  // ieTouchScreen or a base class like Event, gets INP_TYPE_NONE, which mapInputs() accepts with
  // an input of any type.
  if (eventClass->isA(&ieButton::s_typeInfo)) type = INP_TYPE_BUTTON;
  else if (eventClass->isA(&ieAnalog::s_typeInfo)) type = INP_TYPE_ANALOG;
  else if (eventClass->isA(&ieAnalogAxes::s_typeInfo)) type = INP_TYPE_ANALOG_AXES;
  else if (eventClass->isA(&ieChar::s_typeInfo)) type = INP_TYPE_CHAR;
  else if (eventClass->isA(&InputEvent::s_typeInfo)) type = INP_TYPE_NONE;
  else if (InputEvent::s_typeInfo.isA(eventClass)) type = INP_TYPE_NONE;
  else return false;

  Item* item = new Item;
  if (!item) return false;
  item->_setName(name);
  item->setType(type);
  item->setHandler(handler);
  if (!_addDisposableChild(item, nullptr)) return false;
  m_currentItem = item;
  return true;
}

bool inpContext::addItemBinding(const char* text, unsigned short flags, unsigned short actionMask) {
  if (!m_currentItem) return false;
  // The constructor takes the action mask before the flags, the reverse of this method's order.
  Binding* binding = new Binding(text, actionMask, flags);
  if (!binding) return false;
  if (!m_currentItem->_addDisposableChild(binding, nullptr)) return true;
  if (m_initialized) binding->mapInputs();
  return true;
}

bool inpContext::setItemData(void* data) {
  if (!m_currentItem) return false;
  m_currentItem->setUserData(data);
  return true;
}

const char* inpContext::getItemName(void* data) const {
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Item::s_typeInfo) && static_cast<Item*>(c)->getUserData() == data) return c->getName();
  return nullptr;
}

bool inpContext::removeItem(const char* name) {
  if (!name) return false;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Item::s_typeInfo) || strcasecmp(c->getName(), name) != 0) continue;
    // Forgotten before the item is destroyed, so that no later binding or user data goes to a dead
    // item.
    if (c == m_currentItem) m_currentItem = nullptr;
    c->destroy();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// inpContext::Item

bool inpContext::Item::_addChild(objNode* child, objNode* after) {
  if (hxNodeIsA(child, &Binding::s_typeInfo) && child->getParent() != this) {
    int count = 0;
    for (objNode* c = getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &Binding::s_typeInfo)) ++count;
    char name[32];
    snprintf(name, sizeof(name), "Binding_%d", count + 1);
    child->_setName(name);
  }
  return objNamedTree::_addChild(child, after);
}

// ---------------------------------------------------------------------------
// inpContext::Binding

inpContext::Binding::Binding()
    : m_text(nullptr), m_flags(0), m_actionMask(INP_ACTION_ALL), m_modifierCount(0), m_modifiers(nullptr),
      m_deviceIndex(-1), m_inputIndex(-1), m_mapped(false) {}

inpContext::Binding::Binding(const char* text, unsigned short actionMask, unsigned short flags)
    : m_text(copyText(text, MEM_MAIN)), m_flags(flags), m_actionMask(actionMask), m_modifierCount(0),
      m_modifiers(nullptr), m_deviceIndex(-1), m_inputIndex(-1), m_mapped(false) {}

inpContext::Binding::~Binding() {
  _clearMapping();
  MemoryManager::Free(MEM_MAIN, m_text);
  m_text = nullptr;
}

void inpContext::Binding::_clearMapping() {
  MemoryManager::Free(MEM_MAIN, m_modifiers);
  m_modifiers = nullptr;
  m_modifierCount = 0;
  m_deviceIndex = -1;
  m_inputIndex = -1;
  m_mapped = false;
}

// Resolves a text of the form "device.input+device.input", where the last part is the main input
// and those before it are modifiers. An empty text returns true but leaves the binding unmapped.
// Earlier mapping results are dropped first, so the method can be called again.
bool inpContext::Binding::mapInputs() {
  // 1. - 3.
  const inpModule* module = findAncestor<inpModule>();
  if (!module) return false;
  _clearMapping();
  if (!m_text || !*m_text) return true;
  // 4.
  const Item* item = findAncestor<Item>();
  if (!item) return false;
  const char* itemName = item->getName();
  const char* bindingName = getName();

  // 5.
  unsigned count = 0;
  // Each '+' stands for one modifier: "Pad.L+Pad.R+Pad.A" gives a count of 2, so parts 0 and 1 are
  // modifiers and part 2 is the main input.
  for (const char* p = m_text; *p; ++p)
    if (*p == '+') ++count;
  // The count is stored in an unsigned short.
  if (count > 0xffff) return false;
  char* copy = copyText(m_text, MEM_TEMP);
  if (!copy) return false;
  if (count > 0) {
    m_modifiers = static_cast<Modifier*>(MemoryManager::Alloc(MEM_MAIN, count * sizeof(Modifier)));
    if (!m_modifiers) {
      MemoryManager::Free(MEM_TEMP, copy);
      return false;
    }
    for (unsigned i = 0; i < count; ++i) m_modifiers[i].device = m_modifiers[i].input = -1;
    m_modifierCount = static_cast<unsigned short>(count);
  }

  // 6.
  m_mapped = true;
  char* part = copy;
  for (unsigned i = 0; i <= count; ++i) {
    char* end = strchr(part, '+');
    char* next = nullptr;
    if (end) {
      *end = 0;
      next = end + 1;
    }
    // The first dot separates the names, so "Pad.a.b" means input "a.b" of device "Pad". A part
    // without a dot, such as the empty one after a trailing '+', ends the parsing and clears
    // everything mapped so far.
    char* dot = strchr(part, '.');
    if (!dot) {
      TW_LOG_ERROR("^G%s^^.^Y%s^^: Invalid syntax in binding string.\f", itemName,
                            bindingName);
      _clearMapping();
      MemoryManager::Free(MEM_TEMP, copy);
      return false;
    }
    *dot = 0;
    const char* deviceName = part;
    const char* inputName = dot + 1;
    const bool last = (i == count);
    inpDevice* device = module->findDevice(deviceName);
    // An unknown device unmaps the binding without a log entry, unlike an unknown input of a known
    // device.
    if (!device) {
      m_mapped = false;
    } else if (inpDevice::Input* input = device->findInput(inputName)) {
      if (last) {
        if (item->getType() != INP_TYPE_NONE && item->getType() != input->getType()) {
          TW_LOG_ERROR(
              "^G%s^^.^Y%s^^: The type of input '^G%s^^.^Y%s^^' does not match type of the context "
              "item.\f",
              itemName, bindingName, deviceName, inputName);
          m_mapped = false;
        }
        // The indices are stored even after a type mismatch, so m_mapped and not the indices tells
        // whether the mapping succeeded.
        m_deviceIndex = device->getIndex();
        m_inputIndex = input->getIndex();
      } else if (input->getType() == INP_TYPE_BUTTON) {
        m_modifiers[i].device = device->getIndex();
        m_modifiers[i].input = input->getIndex();
      } else {
        TW_LOG_ERROR("^G%s^^.^Y%s^^: Modifier input '^G%s^^.^Y%s^^' is not a button.\f",
                              itemName, bindingName, deviceName, inputName);
        m_mapped = false;
      }
    } else {
      TW_LOG_ERROR(
          "^G%s^^.^Y%s^^: Unknown input '^Y%s^^' for device '^G%s^^' referenced in binding string.\f",
          itemName, bindingName, inputName, deviceName);
      m_mapped = false;
    }
    // Null only after the last part, when the loop ends, because count equals the number of '+'
    // signs.
    part = next;
  }

  // 7.
  MemoryManager::Free(MEM_TEMP, copy);
  return m_mapped;
}
