// Device states: binding order, and the update rules of buttons, analog
// values, axes, characters, accelerometer samples and touch reports.
#include "platform/input/inpDeviceState.h"

#include <cmath>

#include "platform/input/inpDeviceInstance.h"
#include "platform/input/inpEventMgr.h"

// Turns raw input values into handler calls for one device instance. The state holds one
// InputState per device input, each with its last value and an ordered list of bound nodes.
// bindContext fills these lists and unbindContext empties them. An updateState overload picks the
// input by index and type, walks its list, calls the eligible handlers through _call and then
// stores the new value; it returns 1 when a handler took the input. Handlers may bind and unbind
// contexts during a walk, so a node must not be touched after its call without a check.
HX_CLASS_IMPL_EX(inpDeviceState, "inpDeviceState", nullptr, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

namespace {
// Parent chains longer than this are taken as a loop in the declarations.
constexpr int kMaxContextDepth = 64;

typedef inpDeviceState::ItemList::Node ItemListNode;
typedef Iterator<inpDeviceState::ItemNode*, MEM_MAIN> ItemIterator;
}  // namespace

// The list holds plain pointers to nodes created by bindContext, so they have to be deleted here.
inpDeviceState::InputState::~InputState() {
  while (!bound.isEmpty()) delete bound._removeHeadNoLock();
}

void inpDeviceState::InputState_TouchScreen::reset() {
  while (!touches.isEmpty()) {
    inpTouch* t = touches._removeHeadNoLock();
    if (t) t->destroy();
  }
}

// The array is indexed by the device's input slots but sized by the number of occupied ones, so
// inputs must fill 0 to count-1 without gaps: with inputs in slots 0, 1 and 5 the count is 3 and
// slot 5 gets no state. An input type without a case leaves a null entry, which is why users of
// m_inputs test for null.
inpDeviceState::inpDeviceState(inpDeviceInstance* instance)
    : m_instance(instance), m_inputCount(0), m_inputs(nullptr) {
  const inpDevice* device = instance ? instance->getDevice() : nullptr;
  const int count = device ? device->getInputCount() : 0;
  if (count <= 0) return;
  m_inputs = static_cast<InputState**>(MemoryManager::Alloc(MEM_MAIN, sizeof(InputState*) * count));
  if (!m_inputs) return;
  // Set only after the allocation succeeded, so that a failed one leaves a count of 0 and the
  // loops over the inputs do nothing.
  m_inputCount = count;
  for (int i = 0; i < count; ++i) {
    InputState* s = nullptr;
    switch (device->getInputType(i)) {
      case INP_TYPE_BUTTON: s = new InputState_Button; break;
      case INP_TYPE_DIGITAL: s = new InputState_Digital; break;
      case INP_TYPE_ANALOG: s = new InputState_Analog; break;
      case INP_TYPE_DIGITAL_AXES: s = new InputState_DigitalAxes; break;
      case INP_TYPE_ANALOG_AXES: s = new InputState_AnalogAxes; break;
      case INP_TYPE_CHAR: s = new InputState_Char; break;
      case INP_TYPE_TOUCHSCREEN: s = new InputState_TouchScreen; break;
      case INP_TYPE_ACCELEROMETER: s = new InputState_Accelerometer; break;
      default: break;
    }
    if (s) s->reset();
    m_inputs[i] = s;
  }
}

inpDeviceState::~inpDeviceState() {
  for (int i = 0; i < m_inputCount; ++i) delete m_inputs[i];
  MemoryManager::Free(MEM_MAIN, m_inputs);
  m_inputs = nullptr;
  m_inputCount = 0;
}

User* inpDeviceState::getUser() const { return m_instance ? m_instance->getUser() : nullptr; }

inpDevice* inpDeviceState::getDevice() const { return m_instance ? m_instance->getDevice() : nullptr; }

void inpDeviceState::activate() {
  if (m_instance) m_instance->activate();
}

bool inpDeviceState::isInputBound(int index) const {
  const InputState* s = getInputState(index);
  return s && !s->bound.isEmpty();
}

void inpDeviceState::resetState() {
  for (int i = 0; i < m_inputCount; ++i) {
    InputState* s = m_inputs[i];
    if (!s) continue;
    s->reset();
    // Without this a node would still count as having taken a press, and a later release would
    // reach its handler although the state was reset.
    for (ItemNode* n : s->bound) n->active = false;
  }
}

// ---------------------------------------------------------------------------
// Binding

void inpDeviceState::_insertNode(ItemList& list, ItemNode* node) {
  const int mods = node->binding->getModifierCount();
  ItemListNode* prev = nullptr;
  for (ItemListNode* at = list.getHead(); at; prev = at, at = at->next()) {
    const ItemNode* x = at->value();
    const int xMods = x->binding->getModifierCount();
    if (node->key <= x->key && (mods > xMods || (mods == xMods && x->object != node->object))) break;
  }
  if (!list.insertAfter(prev, node)) delete node;
}

bool inpDeviceState::bindContext(const inpContext* context, Object* object, int key, bool profileRequired) {
  const inpDevice* device = getDevice();
  const int deviceIndex = device ? device->getIndex() : -1;
  int depth = 0;
  // The context comes before its parents, so for the same object, key and modifier count its nodes
  // are tried before the inherited ones. unbindContext uses the same depth limit and so covers the
  // same chain.
  for (const inpContext* c = context; c && depth < kMaxContextDepth; c = c->getParentContext(), ++depth) {
    for (objNode* i = c->getChildren(); i; i = i->getNext()) {
      if (!hxNodeIsA(i, &inpContext::Item::s_typeInfo)) continue;
      const inpContext::Item* item = static_cast<const inpContext::Item*>(i);
      for (objNode* b = item->getChildren(); b; b = b->getNext()) {
        if (!hxNodeIsA(b, &inpContext::Binding::s_typeInfo)) continue;
        const inpContext::Binding* binding = static_cast<const inpContext::Binding*>(b);
        const int input = binding->getInputIndex();
        // Mapping is tested only now: a binding mapped later gets no node until its context is
        // bound again. Bindings for other devices are left to the states of those devices.
        if (!binding->isMapped() || binding->getDeviceIndex() != deviceIndex) continue;
        InputState* s = getInputState(input);
        if (!s) continue;
        ItemNode* node = new ItemNode;
        if (!node) continue;
        node->item = item;
        node->binding = binding;
        node->key = key;
        node->profileRequired = profileRequired;
        node->object = object;
        node->active = false;
        _insertNode(s->bound, node);
      }
    }
  }
  return true;
}

// Finds the nodes by walking the same chain and looking in the list of the input each binding maps
// to. Parents and mappings must therefore be unchanged since bindContext, or a node stays behind
// with its pointers.
bool inpDeviceState::unbindContext(const inpContext* context, Object* object) {
  const inpDevice* device = getDevice();
  const int deviceIndex = device ? device->getIndex() : -1;
  int depth = 0;
  for (const inpContext* c = context; c && depth < kMaxContextDepth; c = c->getParentContext(), ++depth) {
    for (objNode* i = c->getChildren(); i; i = i->getNext()) {
      if (!hxNodeIsA(i, &inpContext::Item::s_typeInfo)) continue;
      for (objNode* b = i->getChildren(); b; b = b->getNext()) {
        if (!hxNodeIsA(b, &inpContext::Binding::s_typeInfo)) continue;
        const inpContext::Binding* binding = static_cast<const inpContext::Binding*>(b);
        if (!binding->isMapped() || binding->getDeviceIndex() != deviceIndex) continue;
        InputState* s = getInputState(binding->getInputIndex());
        if (!s) continue;
        // The scan goes on after a match, so one call clears a context that was bound several
        // times for this object. next is read first because the node at hand may be removed.
        for (ItemListNode* at = s->bound.getHead(); at;) {
          ItemListNode* next = at->next();
          ItemNode* n = at->value();
          if (n->item == i && n->binding == binding && n->object == object) {
            s->bound._removeNodeNoLock(at);
            delete n;
          }
          at = next;
        }
      }
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The walks

bool inpDeviceState::_isEligible(const ItemNode* node) const {
  if (!node->item || !node->item->getHandler() || !node->object) return false;
  if (node->profileRequired) return inpDeviceInstance::userHasProfile(getUser());
  return true;
}

e_evResult inpDeviceState::_call(const ItemNode* node, InputEvent& event) const {
  // These fields are rewritten for each node, which lets a walk pass one event object to several
  // handlers.
  event.item = node->item;
  event.binding = node->binding;
  event.user = getUser();
  const inpContext::Handler handler = node->item->getHandler();
  return (node->object->*handler)(&event);
}

namespace {
// Without a manager held buttons cannot be checked, so only bindings that need none pass.
bool modifiersHeld(inpEventMgr* manager, const inpContext::Binding* binding, inpDeviceState* state) {
  if (manager) return manager->_checkModifiers(binding, state);
  return binding->getModifierCount() == 0;
}
}  // namespace

// Calls handlers in list order until one handles the event. Nothing reads n after _call, since the
// handler may have unbound it.
int inpDeviceState::_dispatchUntilHandled(inpEventMgr* manager, ItemList& bound, InputEvent& event) {
  ItemIterator it(bound);
  while (it.next()) {
    ItemNode* n = it.value();
    if (!_isEligible(n) || !modifiersHeld(manager, n->binding, this)) continue;
    if (_call(n, event) == EV_RESULT_HANDLED) return 1;
  }
  return 0;
}

// A node becomes active when its handler takes a non-release action, and stays so until the
// release. Example: a press is handled by node A, which turns active and ends the walk; the same
// press again stops at A without a call unless A repeats; the release then goes to A, while nodes
// accepting presses that did not take this one are skipped.
int inpDeviceState::updateState(inpEventMgr* manager, int index, e_inpAction action) {
  InputState_Button* s = _stateOf<InputState_Button>(index, INP_TYPE_BUTTON);
  if (!s) return 0;
  ieButton event;
  event.action = action;
  int result = 0;
  ItemIterator it(s->bound);
  while (it.next()) {
    ItemNode* n = it.value();
    if (!_isEligible(n)) continue;
    if (n->active && s->lastAction == action && !n->binding->isRepeat()) break;
    if (action == INP_ACTION_RELEASE && !n->active && n->binding->acceptsAction(INP_ACTION_PRESS)) continue;
    // Modifiers are tested only for inactive nodes, so the release of Shift+Tab still arrives when
    // Shift was let go first.
    if (!n->active && !modifiersHeld(manager, n->binding, this)) continue;
    // Cleared before the call, because the handler may unbind the node, and also when the binding
    // does not accept releases.
    if (action == INP_ACTION_RELEASE) n->active = false;
    if (n->binding->acceptsAction(action)) {
      ItemListNode* at = it.node();
      if (_call(n, event) == EV_RESULT_HANDLED) {
        // The handler may have unbound the node (the iterator then left it).
        if (it.node() == at && action != INP_ACTION_RELEASE) n->active = true;
        result = 1;
        break;
      }
      continue;
    }
    // A release passes on to the nodes behind, but any other action stops at a matching node that
    // does not accept it: a release-only binding keeps a press from those behind it.
    if (action == INP_ACTION_RELEASE) continue;
    break;
  }
  // Stored after the walk, which compares the new action with the previous one.
  s->lastAction = action;
  return result;
}

// Integer values have no walk: no handler runs and no state changes.
int inpDeviceState::updateState(inpEventMgr*, int, int) { return 0; }

int inpDeviceState::updateState(inpEventMgr* manager, int index, float value) {
  InputState_Analog* s = _stateOf<InputState_Analog>(index, INP_TYPE_ANALOG);
  if (!s) return 0;
  ieAnalog event;
  event.value = value;
  int result = 0;
  ItemIterator it(s->bound);
  while (it.next()) {
    ItemNode* n = it.value();
    if (!_isEligible(n)) continue;
    if (n->active && s->value == value && !n->binding->isRepeat()) break;
    // Zero acts as the release and reaches only active nodes. For 0.5, 0.5, 0 a non-repeating node
    // that handles the input is called with the first 0.5 and with the 0.
    if (value == 0.0f && !n->active) continue;
    if (!n->active && !modifiersHeld(manager, n->binding, this)) continue;
    // Unlike a button's node, this one turns active whether or not its handler takes the value. It
    // is set before the call, after which the node may be gone.
    n->active = value != 0.0f;
    if (_call(n, event) == EV_RESULT_HANDLED) {
      result = 1;
      break;
    }
  }
  s->value = value;
  return result;
}

int inpDeviceState::updateState(inpEventMgr* manager, int index, const Vec2f& value) {
  InputState_AnalogAxes* s = _stateOf<InputState_AnalogAxes>(index, INP_TYPE_ANALOG_AXES);
  if (!s) return 0;
  ieAnalogAxes event;
  event.prevValue = s->value;
  event.value = value;
  const int result = _dispatchUntilHandled(manager, s->bound, event);
  s->value = value;
  return result;
}

int inpDeviceState::updateState(inpEventMgr* manager, int index, unsigned short character) {
  InputState_Char* s = _stateOf<InputState_Char>(index, INP_TYPE_CHAR);
  if (!s) return 0;
  ieChar event;
  event.character = character;
  // There is no test for an unchanged character, so a doubled letter reaches the handlers twice.
  const int result = _dispatchUntilHandled(manager, s->bound, event);
  s->character = character;
  return result;
}

int inpDeviceState::updateState(inpEventMgr* manager, int index, const Vec3f& sample) {
  InputState_Accelerometer* s = _stateOf<InputState_Accelerometer>(index, INP_TYPE_ACCELEROMETER);
  // A sample that is not finite would poison the filter for good: dropped.
  if (!s || !std::isfinite(sample.x) || !std::isfinite(sample.y) || !std::isfinite(sample.z)) return 0;
  ieAccelerometer event;
  event.value = sample;
  // A low-pass filter: a tenth of the sample plus nine tenths of the old filtered value. From 0,
  // two samples of 1 give 0.1 and then 0.19. change is measured against the old filtered value,
  // here 1 and then 0.9.
  event.filteredValue = sample * 0.1f + s->filtered * 0.9f;
  event.change = sample - s->filtered;
  const int result = _dispatchUntilHandled(manager, s->bound, event);
  s->sample = event.value;
  s->filtered = event.filteredValue;
  s->change = event.change;
  return result;
}

// Fingers are matched by m_platformTouch and their data copied, so the report's own records stay
// with the caller. Example: with A and B tracked, a report of B and C ends A, updates B and adds
// C.
int inpDeviceState::updateState(inpEventMgr* manager, int index, e_inpAction action, inpTouchList& report) {
  InputState_TouchScreen* s = _stateOf<InputState_TouchScreen>(index, INP_TYPE_TOUCHSCREEN);
  if (!s) return 0;

  // 1. End the fingers the report no longer has.
  bool anyEnded = false;
  for (inpTouch* t : s->touches) {
    bool found = false;
    for (inpTouch* r : report)
      if (r && r->m_platformTouch == t->m_platformTouch) {
        found = true;
        break;
      }
    if (found) {
      // The count still includes fingers marked as ended in this loop. When A leaves, B is
      // promoted at the next report at the earliest, and only if its stored phase is still began.
      if (!t->m_primary && t->m_phase == INP_TOUCH_BEGAN && s->touches.getCount() <= 1) t->m_primary = true;
    } else {
      t->m_phase = INP_TOUCH_ENDED;
      anyEnded = true;
    }
  }
  // This must come before the merge: it removes the ended fingers, so a finger landing in the same
  // report as the last one lifts finds the list empty and becomes primary.
  if (anyEnded) _dispatchTouches(manager, s, INP_ACTION_TOUCH_ENDED);

  // 2. Merge the report in its order.
  for (inpTouch* r : report) {
    if (!r) continue;
    inpTouch* tracked = nullptr;
    for (inpTouch* t : s->touches)
      if (t->m_platformTouch == r->m_platformTouch) {
        tracked = t;
        break;
      }
    if (!tracked) {
      tracked = new inpTouch;
      if (!tracked) continue;
      tracked->m_primary = s->touches.isEmpty();
      if (!s->touches.append(tracked)) {
        tracked->destroy();
        continue;
      }
    }
    tracked->m_phase = r->m_phase;
    tracked->m_tapCount = r->m_tapCount;
    tracked->m_location = r->m_location;
    tracked->m_prevLocation = r->m_prevLocation;
    tracked->m_platformTouch = r->m_platformTouch;
  }

  // 3.
  return _dispatchTouches(manager, s, action);
}

// The walks' registered iterators leave their list in their destructors;
// GCC's dangling-pointer analysis cannot see that through the unregister loop.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
int inpDeviceState::_dispatchTouches(inpEventMgr* manager, InputState_TouchScreen* state, e_inpAction action) {
  ieTouchScreen event;
  event.action = action;
  // Handlers get the live list, which is why ended fingers are removed only after both walks.
  event.touches = &state->touches;
  event.handled = false;

  // 2. The nodes bound before the walk.
  LinkedList<ItemNode*, MEM_MAIN> scratch;
  // The copy tells old nodes from new ones in the second walk; its pointers are only compared.
  for (ItemNode* n : state->bound) scratch.append(n);
  const unsigned count = state->bound.getCount();

  // 3. Every matching handler sees the event.
  int result = 0;
  const ItemNode* lastHandled = nullptr;
  {
    ItemIterator it(state->bound);
    while (it.next()) {
      ItemNode* n = it.value();
      if (!_isEligible(n) || !modifiersHeld(manager, n->binding, this) || !n->binding->acceptsAction(action))
        continue;
      if (_call(n, event) == EV_RESULT_HANDLED) {
        result = 1;
        event.handled = true;
        lastHandled = n;
      }
    }
  }

  // 4. Handlers bound contexts meanwhile: call the new nodes in front of the
  // last node that handled.
  if (result == 1 && state->bound.getCount() != count) {
    event.handled = false;
    ItemIterator it(state->bound);
    while (it.next()) {
      ItemNode* n = it.value();
      if (n == lastHandled) break;
      if (scratch.contains(n)) continue;
      if (!_isEligible(n) || !modifiersHeld(manager, n->binding, this) || !n->binding->acceptsAction(action))
        continue;
      if (_call(n, event) == EV_RESULT_HANDLED) {
        result = 1;
        event.handled = true;
      }
    }
  }

  // 5. Ended fingers leave (no handler runs here, a plain walk will do).
  for (inpTouchList::Node* at = state->touches.getHead(); at;) {
    inpTouchList::Node* next = at->next();
    inpTouch* t = at->value();
    if (t->m_phase == INP_TOUCH_ENDED) {
      state->touches._removeNodeNoLock(at);
      t->destroy();
    }
    at = next;
  }
  return result;
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
