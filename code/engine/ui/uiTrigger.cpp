// Triggers: the command sent once per update on selection, its support by the
// handlers above, the key bindings registered with the window, and the
// bindings that input sprites show.
#include "engine/ui/uiTrigger.h"

#include <cctype>
#include <cstring>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiInputSprite.h"
#include "engine/ui/uiWindow.h"
#include "platform/event/Event.h"
#include "platform/input/inpDevice.h"
#include "platform/memory/MemoryManager.h"

// name        member      setter
HX_CLASS_IMPL(uiTrigger, uiValueControl) {
  REG_VALUE_SET("Command", m_command, &uiTrigger::setCommand);
  REG_CHILD_FILTER("uiTrigger::Input", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP_SET(nullptr, m_input, &uiTrigger::_addInput);
}

HX_CLASS_IMPL(TriggerCommand, UserCommand) {}

HX_CLASS_IMPL_EX(uiTrigger::Input, "Input", &uiTrigger::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("uiTrigger::Binding", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(uiTrigger::Binding, "Binding", &uiTrigger::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Binding", m_binding);
}

uiTrigger::Binding::~Binding() { MemoryManager::Free(MEM_MAIN, m_binding); }

namespace {
// Copies the terminator too, so "Fire" takes 5 bytes. The text must not be null; a failed
// allocation gives null. The copy belongs to the caller and goes back through MemoryManager::Free
// with MEM_MAIN.
char* copyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  char* out = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
  if (out) std::memcpy(out, text, n);
  return out;
}

// Whether the device part of a binding (text up to `end`, surrounding white
// space dropped) names the device, without regard to case.
bool deviceMatches(const char* begin, const char* end, const char* name) {
  while (begin < end && std::isspace((unsigned char)*begin)) ++begin;
  while (end > begin && std::isspace((unsigned char)end[-1])) --end;
  const size_t n = (size_t)(end - begin);
  // An empty device part matches nothing. Equal lengths also keep the loop below inside both
  // texts.
  if (!n || std::strlen(name) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)begin[i]) != std::tolower((unsigned char)name[i])) return false;
  return true;
}

// Walks up from `ancestor`, which counts itself, looking for `node`. A null on either side gives
// false.
bool isAtOrAbove(const objNode* node, const objNode* ancestor) {
  for (const objNode* n = ancestor; n; n = n->getParent())
    if (n == node) return true;
  return false;
}
}  // namespace

// Starts out as supported, since _getEnabled needs that flag and a trigger without a command must
// still be able to be enabled.
uiTrigger::uiTrigger() : m_command(nullptr), m_input(nullptr), m_triggerFlags(TRIGGER_COMMAND_SUPPORTED) {}

uiTrigger::~uiTrigger() { MemoryManager::Free(MEM_MAIN, m_command); }

// Takes the same path as a real selection, so the effect, the listeners and the command all follow
// from _dispatchControlEvent.
bool uiTrigger::trigger(const User* user) {
  if (!isEnabled() || !isRenderOn() || !isInputEnabled()) return false;
  ceSelected event;
  return _dispatchControlEvent(&event, user) != EV_RESULT_NONE;
}

void uiTrigger::_queueEnabledUpdate() {
  // The pending flag folds several requests into one entry on the window's update list.
  if (hasControlState(CONTROL_ENABLED_UPDATE_PENDING)) return;
  _setControlState(CONTROL_ENABLED_UPDATE_PENDING, true);
  _addToWindowUpdateList();
}

void uiTrigger::_refreshCommandSupport() {
  // Without command text the flag stays as setCommand left it: set for null, clear for "".
  if (m_command && *m_command) _setTriggerFlag(TRIGGER_COMMAND_SUPPORTED, isCommandSupported(m_command));
  _queueEnabledUpdate();
}

bool uiTrigger::setCommand(const char* name) {
  _setTriggerFlag(TRIGGER_COMMAND_SUPPORTED, true);
  MemoryManager::Free(MEM_MAIN, m_command);
  m_command = nullptr;
  if (name) {
    m_command = copyText(name);
    // Any non-null name begins as unsupported. "" stays that way, because _refreshCommandSupport
    // skips empty text, while a real name is enabled only once isCommandSupported accepts it.
    _setTriggerFlag(TRIGGER_COMMAND_SUPPORTED, false);
  }
  // Not yet under a hierarchy, a set command waits to be looked up there.
  if (hasTriggerFlag(TRIGGER_LISTENING)) _refreshCommandSupport();
  else _queueEnabledUpdate();
  return true;
}

// Returns the whole text of the first matching binding, still owned by that Binding, so the
// pointer must not be freed or kept beyond it.
const char* uiTrigger::getBinding(const inpDevice* device, bool withoutModifiers) const {
  if (!device || !m_input) return nullptr;
  const char* deviceName = device->getName();
  if (!deviceName) return nullptr;
  for (objNode* n = m_input->getChildren(); n; n = n->getNext()) {
    if (!hxNodeIsA(n, &Binding::s_typeInfo)) continue;
    const char* text = static_cast<Binding*>(n)->getBinding();
    if (!text || !*text) continue;
    const char* part = text;
    // Only the part after the last '+' decides the device. "Keyboard.Ctrl+Mouse.ButtonLeft" leaves
    // "Mouse.ButtonLeft", so it matches the device "Mouse" and not "Keyboard"; with
    // withoutModifiers it is passed over altogether.
    if (const char* plus = std::strrchr(text, '+')) {
      if (withoutModifiers) continue;
      part = plus + 1;
    }
    while (std::isspace((unsigned char)*part)) ++part;
    const char* dot = std::strchr(part, '.');
    if (!dot || dot == part) continue;
    if (deviceMatches(part, dot, deviceName)) return text;
  }
  return nullptr;
}

void uiTrigger::_onSelected(const User*) { addEffect("Triggered", "Trigger"); }

// The two flags make each registration happen once, however many ancestors are reported. Each
// waits until its own target, window or hierarchy, can be reached.
bool uiTrigger::_onNewAncestor(objNode* ancestor) {
  if (!uiValueControl::_onNewAncestor(ancestor)) return false;
  if (!hasTriggerFlag(TRIGGER_INPUT_REGISTERED) && getWindow() && m_input) {
    getWindow()->addTriggerInput(this);
    _setTriggerFlag(TRIGGER_INPUT_REGISTERED, true);
  }
  if (!hasTriggerFlag(TRIGGER_LISTENING)) {
    if (uiHierarchy* hierarchy = getHierarchy()) {
      hierarchy->addUniqueListener<&uiTrigger::_onRefreshCommands>(this);
      _setTriggerFlag(TRIGGER_LISTENING, true);
      // A command set before there was a hierarchy was left unsupported by setCommand; this is
      // where it gets its first lookup.
      if (m_command && *m_command) _refreshCommandSupport();
    }
  }
  return true;
}

e_evResult uiTrigger::_onRefreshCommands(const evRefreshCommands*) {
  if (m_command && *m_command) _refreshCommandSupport();
  return EV_RESULT_HANDLED;
}

void uiTrigger::_onLeaveAncestor(objNode* ancestor) {
  // Unregisters only if the window lies at or above the ancestor being left. When the window
  // itself leaves something higher up, the walk from there never meets it, and the trigger stays
  // registered with its window.
  if (hasTriggerFlag(TRIGGER_INPUT_REGISTERED) && getWindow() && isAtOrAbove(getWindow(), ancestor)) {
    _setTriggerFlag(TRIGGER_INPUT_REGISTERED, false);
    getWindow()->removeTriggerInput(this);
  }
  if (hasTriggerFlag(TRIGGER_LISTENING)) {
    uiHierarchy* hierarchy = getHierarchy();
    if (hierarchy && isAtOrAbove(hierarchy, ancestor)) {
      hierarchy->removeListeners(this);
      _setTriggerFlag(TRIGGER_LISTENING, false);
    }
  }
  uiValueControl::_onLeaveAncestor(ancestor);
}

// A non-null input arriving before there is a window is left for _onNewAncestor to register. Null
// means the input is gone and undoes the registration.
void uiTrigger::_addInput(Input* input) {
  uiWindow* window = getWindow();
  if (input) {
    if (m_input && window) {
      window->addTriggerInput(this);
      _setTriggerFlag(TRIGGER_INPUT_REGISTERED, true);
    }
  } else if (hasTriggerFlag(TRIGGER_INPUT_REGISTERED)) {
    _setTriggerFlag(TRIGGER_INPUT_REGISTERED, false);
    if (window) window->removeTriggerInput(this);
  }
}

// A selection runs in a fixed order: _onSelected, then the base dispatch to listeners, then the
// command. The command goes out whatever result the listeners gave, and that result is what the
// caller gets.
e_evResult uiTrigger::_dispatchControlEvent(ControlEvent* event, const User* user) {
  if (!event) return uiValueControl::_dispatchControlEvent(nullptr, user);
  const bool selection = hxNodeIsA(event, &ceSelected::s_typeInfo);
  // A listener may destroy the trigger (one of the value change that a
  // selection reports, or of the event itself): nothing more is done on it then.
  ClassPtr<uiTrigger> alive(this);
  if (selection) _onSelected(user);
  if (!alive.get()) return EV_RESULT_NONE;
  const e_evResult result = uiValueControl::_dispatchControlEvent(event, user);
  if (!alive.get()) return result;
  // Support is asked afresh instead of read from the flag, which may date from an earlier refresh.
  if (selection && m_command && *m_command && !hasTriggerFlag(TRIGGER_FIRED) && isCommandSupported(m_command)) {
    TriggerCommand command(m_command, user, this);
    // Set before the command is sent, so a selection made while it is being handled cannot send a
    // second one. The update list entry ensures that _update gets to clear the flag.
    _setTriggerFlag(TRIGGER_FIRED, true);
    _addToWindowUpdateList();
    _dispatchEvent(&command);
  }
  return result;
}

bool uiTrigger::_update(float seconds) {
  _setTriggerFlag(TRIGGER_FIRED, false);
  return uiValueControl::_update(seconds);
}

// Stays on the update list while the fired flag is set; otherwise later selections would send no
// command.
bool uiTrigger::_keepUpdating() const { return uiValueControl::_keepUpdating() || hasTriggerFlag(TRIGGER_FIRED); }

bool uiTrigger::canFocus() const {
  if (!isEffectMapped("Focus") || hasTriggerFlag(TRIGGER_INPUT_SPRITE_BOUND)) return false;
  return uiValueControl::canFocus();
}

// Both must hold: a supported command does not enable a trigger whose own setting is off.
bool uiTrigger::_getEnabled() const {
  return hasTriggerFlag(TRIGGER_COMMAND_SUPPORTED) && hasControlState(CONTROL_ENABLED_SETTING);
}

namespace {
// The first input sprite below `node` (tree order) that belongs to the trigger
// and shows a picture of its binding for the device.
bool findBoundSprite(const objNode* node, const uiTrigger* trigger, const inpDevice* device) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiInputSprite::s_typeInfo)) {
      uiInputSprite* sprite = static_cast<uiInputSprite*>(n);
      if (sprite->getTrigger() == trigger) {
        // The sprite must be given the device before isFound is asked. The search ends at the
        // first hit, so sprites after it are not given the device here.
        sprite->_setInputDevice(device);
        if (sprite->isFound()) return true;
      }
    }
    if (findBoundSprite(n, trigger, device)) return true;
  }
  return false;
}
}  // namespace

void uiTrigger::_setInputDevice(const inpDevice* device) {
  // Focus is given up first, because a bound sprite found below makes canFocus answer false.
  if (hasControlFocus()) _removeControlFocus(this);
  const bool bound = findBoundSprite(this, this, device);
  _setTriggerFlag(TRIGGER_INPUT_SPRITE_BOUND, bound);
  const char* name = device ? device->getName() : nullptr;
  // The style config carries the device's name only while a sprite shows its binding; otherwise
  // null clears it.
  StyleTarget::setStyleConfig(this, bound && name && *name ? name : nullptr);
  uiValueControl::_setInputDevice(device);
}
