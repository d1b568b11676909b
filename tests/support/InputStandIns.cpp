// The stand-in devices: a keyboard, a mouse and a pad with the inputs the
// user-interface contexts name.
#include "support/InputStandIns.h"

#include "platform/input/inpDevice.h"
#include "platform/input/inpModule.h"

#include "platform/reflect/Register.h"

namespace twui {

namespace {
// One row of a device's input table; the row's position in the table becomes the input's slot
// number.
struct InputSpec {
  const char* name;
  e_inpType type;
};
}  // namespace

// A device whose inputs come from a table, in slot order.
class StandInDevice : public inpDeviceExplicit {
  HX_CLASS(StandInDevice)
public:
  // Keeps the pointer to the table without copying the rows, so the table must outlive the device;
  // the constexpr arrays below last for the whole run.
  StandInDevice(const char* name, const InputSpec* inputs, int count, bool focus)
      : inpDeviceExplicit(name), m_inputs(inputs), m_count(count), m_focus(focus) {}
  bool _addInputs() override {
    bool ok = true;
    // addInput stands before "&& ok" so that a refused input does not keep the later ones from
    // being added; one refusal still makes the result false.
    for (int i = 0; i < m_count; ++i) ok = addInput(i, m_inputs[i].name, m_inputs[i].type) && ok;
    return ok;
  }
  // Keys and the pad show control focus; the mouse drives a cursor.
  bool isFocusDevice() const override { return m_focus; }
  bool isCursorDevice() const override { return !m_focus; }

private:
  const InputSpec* m_inputs;
  int m_count;
  bool m_focus;
};

HX_CLASS_IMPL_EX(StandInDevice, "twStandInDevice", nullptr, &inpDeviceExplicit::s_typeInfo, HX_NO_ALLOC, 0) {}

namespace {

// Row order sets the slots: Tab is 0, Char is 14 and C is 16, so a row put in the middle shifts
// all those after it.
constexpr InputSpec kKeyboard[] = {
    {"Tab", INP_TYPE_BUTTON},    {"Shift", INP_TYPE_BUTTON}, {"Left", INP_TYPE_BUTTON},
    {"Right", INP_TYPE_BUTTON},  {"Up", INP_TYPE_BUTTON},    {"Down", INP_TYPE_BUTTON},
    {"Enter", INP_TYPE_BUTTON},  {"Escape", INP_TYPE_BUTTON}, {"Space", INP_TYPE_BUTTON},
    {"Home", INP_TYPE_BUTTON},   {"End", INP_TYPE_BUTTON},    {"Ctrl", INP_TYPE_BUTTON},
    {"Backspace", INP_TYPE_BUTTON}, {"Delete", INP_TYPE_BUTTON}, {"Char", INP_TYPE_CHAR},
    {"Alt", INP_TYPE_BUTTON},    {"C", INP_TYPE_BUTTON},
};
constexpr InputSpec kMouse[] = {
    {"Axes", INP_TYPE_ANALOG_AXES}, {"ButtonLeft", INP_TYPE_BUTTON}, {"ButtonRight", INP_TYPE_BUTTON},
    {"Wheel", INP_TYPE_ANALOG},
};
constexpr InputSpec kPad[] = {
    {"LeftStick", INP_TYPE_ANALOG_AXES}, {"RightStick", INP_TYPE_ANALOG_AXES}, {"DPadLeft", INP_TYPE_BUTTON},
    {"DPadRight", INP_TYPE_BUTTON},      {"DPadUp", INP_TYPE_BUTTON},           {"DPadDown", INP_TYPE_BUTTON},
    {"A", INP_TYPE_BUTTON},              {"B", INP_TYPE_BUTTON},                {"Start", INP_TYPE_BUTTON},
};

// N is deduced from the array, so the count follows the table: 4 for kMouse.
template <int N>
bool addDevice(inpModule* module, const char* name, const InputSpec (&inputs)[N], bool focus) {
  StandInDevice* device = new StandInDevice(name, inputs, N, focus);
  // The device is set up before the module gets it; if either step fails, it is still this
  // function's to destroy.
  if (!device->setupDevice() || !module->addDevice(device)) {
    device->destroy();
    return false;
  }
  return module->createDeviceInstance(name, nullptr) != nullptr;
}

}  // namespace

bool addStandInDevices(inpModule* module) {
  // A null module gives false, and the first refusal skips the remaining devices while those
  // already added stay.
  return module && addDevice(module, "Keyboard", kKeyboard, true) && addDevice(module, "Mouse", kMouse, false) &&
         addDevice(module, "x360Controller", kPad, true);
}

}  // namespace twui
