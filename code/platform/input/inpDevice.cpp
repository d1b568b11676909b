// Input devices, their inputs and slot placement, explicit devices and touches.
#include "platform/input/inpDevice.h"

#include <strings.h>

#include "platform/input/inpDeviceInstance.h"
#include "platform/log/logServer.h"

// Keeps a device's inputs in two places at once: as child nodes, searched by name, and as pool
// slots, reached by index. An input enters through addInput or _addChild, which takes the slot
// before linking the node and gives it back if linking fails; _removeChild frees the slot before
// unlinking. setupDevice runs a derived device's _addInputs, where its inputs are created.
HX_CLASS_IMPL(inpDevice, objNamedTree) {
  REG_CHILD_FILTER("inpDevice::Input", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(inpDevice::Input, "Input", &inpDevice::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(inpDeviceExplicit, "inpDeviceExplicit", nullptr, &inpDevice::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL(inpTouch, Object) {}

namespace {
constexpr int kInputSlotsFirst = 32;
constexpr int kInputSlotsGrow = 16;
}  // namespace

inpDevice::inpDevice() : m_index(-1), m_inputs(kInputSlotsFirst, kInputSlotsGrow) { m_inputs.initialize(); }

inpDevice::~inpDevice() {}

// Name and index must be set before _addChild, which tests the one and takes a slot by the other.
// A refused input has no parent to own it, so it is destroyed here.
bool inpDevice::addInput(int index, const char* name, e_inpType type, bool) {
  Input* input = new Input;
  if (!input) return false;
  input->_setName(name);
  input->setType(type);
  input->setIndex(index);
  if (!_addChild(input, nullptr)) {
    TW_LOG_ERROR("^Y'%s'^^: Failed to add input to device ^G%s^^\f",
                          name ? name : "", getName());
    input->destroy();
    return false;
  }
  return true;
}

inpDevice::Input* inpDevice::getInput(int index) const {
  ClassPtr<Input>* slot = m_inputs.get(index);
  return slot ? slot->get() : nullptr;
}

e_inpType inpDevice::getInputType(int index) const {
  Input* input = getInput(index);
  return input ? input->getType() : INP_TYPE_NONE;
}

inpDevice::Input* inpDevice::findInput(const char* name) const {
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Input::s_typeInfo) && strcasecmp(c->getName(), name) == 0) return static_cast<Input*>(c);
  return nullptr;
}

inpDeviceInstance* inpDevice::_createInstance() { return new inpDeviceInstance(this); }

bool inpDevice::_addChild(objNode* child, objNode* after) {
  // An input that is already a child skips these checks, since findInput would find the input
  // itself and refuse it; it goes straight to the base and takes no second slot.
  if (hxNodeIsA(child, &Input::s_typeInfo) && child->getParent() != this) {
    Input* input = static_cast<Input*>(child);
    const char* name = input->getName();
    if (!*name || findInput(name)) return false;
    if (!_addInput(input)) return false;
    if (!objNamedTree::_addChild(child, after)) {
      // Give the slot back.
      if (ClassPtr<Input>* slot = m_inputs.get(input->getIndex())) {
        slot->set(nullptr);
        m_inputs.free(slot);
      }
      return false;
    }
    return true;
  }
  return objNamedTree::_addChild(child, after);
}

bool inpDevice::_addInput(Input* input) {
  const int index = input->getIndex();
  ClassPtr<Input>* slot = nullptr;
  if (index == -1) {
    int taken = -1;
    slot = m_inputs.alloc(&taken);
    if (!slot) return false;
    // The chosen slot number is written back because getInput and _removeChild reach the input by
    // its index.
    input->setIndex(taken);
  } else if (index >= 0) {
    // allocAt grows by the larger of the grow size and the slots missing.
    slot = m_inputs.allocAt(index);
    if (!slot) return false;
  } else {
    return false;
  }
  slot->set(input);
  return true;
}

void inpDevice::_removeChild(objNode* child) {
  // The parent test has to run before the base unlinks the child. The slot is freed only while it
  // holds this input, so an index changed through setIndex cannot free another input's slot.
  if (hxNodeIsA(child, &Input::s_typeInfo) && child->getParent() == this) {
    Input* input = static_cast<Input*>(child);
    ClassPtr<Input>* slot = m_inputs.get(input->getIndex());
    if (slot && slot->get() == input) {
      slot->set(nullptr);
      m_inputs.free(slot);
    }
  }
  objNamedTree::_removeChild(child);
}

// ---------------------------------------------------------------------------

inpDeviceExplicit::inpDeviceExplicit(const char* name) { _setName(name); }

bool inpDeviceExplicit::setupDevice() {
  TW_LOG_INFO("Create Device[ ^B%s^^ ]\f", getName());
  logServer::s_logPush();
  _addInputs();
  logServer::s_logPop();
  return true;
}
