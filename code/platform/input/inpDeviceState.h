// The live input state of one device instance inside one input event
// manager: one input state per input of the device, each with the context
// items bound to it in the order their handlers are tried, and the update
// rules that decide which handler gets a press, a touch or a sample.
#pragma once

#include "common/LinkedList.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/input/InputEvent.h"
#include "platform/input/inpDevice.h"
#include "platform/input/inpList.h"
#include "platform/object/objNode.h"

class User;
class inpDeviceInstance;
class inpEventMgr;

class inpDeviceState : public objNode {
  HX_CLASS(inpDeviceState)
public:
  // One context item bound to one input (memory category 9).
  struct ItemNode {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    const inpContext::Item* item;
    const inpContext::Binding* binding;
    int key;               // ordering key given at binding
    bool profileRequired;  // called only while the user has a profile
    Object* object;        // the object whose handler is called
    bool active;           // took the last press / non-zero value
  };
  typedef inpList<ItemNode*, MEM_MAIN> ItemList;

  // The state of one input: the bound items and the kind's value fields.
  class InputState {
    HX_MEMORY_CATEGORY(MEM_OBJECT)
  public:
    InputState() {}
    // Frees the bound nodes.
    virtual ~InputState();
    InputState(const InputState&) = delete;
    InputState& operator=(const InputState&) = delete;
    virtual void reset() = 0;
    virtual e_inpType getType() const = 0;
    ItemList bound;
  };
  class InputState_Button : public InputState {
  public:
    InputState_Button() : lastAction(INP_ACTION_RELEASE) {}
    void reset() override { lastAction = INP_ACTION_RELEASE; }
    e_inpType getType() const override { return INP_TYPE_BUTTON; }
    e_inpAction lastAction;
  };
  class InputState_Digital : public InputState {
  public:
    InputState_Digital() : value(0) {}
    void reset() override { value = 0; }
    e_inpType getType() const override { return INP_TYPE_DIGITAL; }
    int value;
  };
  class InputState_Analog : public InputState {
  public:
    InputState_Analog() : value(0.0f) {}
    void reset() override { value = 0.0f; }
    e_inpType getType() const override { return INP_TYPE_ANALOG; }
    float value;
  };
  class InputState_DigitalAxes : public InputState {
  public:
    InputState_DigitalAxes() : value{0, 0} {}
    void reset() override { value[0] = value[1] = 0; }
    e_inpType getType() const override { return INP_TYPE_DIGITAL_AXES; }
    int value[2];
  };
  class InputState_AnalogAxes : public InputState {
  public:
    InputState_AnalogAxes() : value{0.0f, 0.0f} {}
    void reset() override { value = Vec2f{0.0f, 0.0f}; }
    e_inpType getType() const override { return INP_TYPE_ANALOG_AXES; }
    Vec2f value;
  };
  class InputState_Char : public InputState {
  public:
    InputState_Char() : character(0) {}
    void reset() override { character = 0; }
    e_inpType getType() const override { return INP_TYPE_CHAR; }
    unsigned short character;
  };
  class InputState_TouchScreen : public InputState {
  public:
    InputState_TouchScreen() {}
    ~InputState_TouchScreen() override { reset(); }
    // Removes and destroys every tracked touch.
    void reset() override;
    e_inpType getType() const override { return INP_TYPE_TOUCHSCREEN; }
    inpTouchList touches;
  };
  class InputState_Accelerometer : public InputState {
  public:
    InputState_Accelerometer() : sample{0, 0, 0}, filtered{0, 0, 0}, change{0, 0, 0} {}
    void reset() override { sample = filtered = change = Vec3f{0, 0, 0}; }
    e_inpType getType() const override { return INP_TYPE_ACCELEROMETER; }
    Vec3f sample;
    Vec3f filtered;
    Vec3f change;
  };

  // One input state per input of the instance's device, each reset.
  explicit inpDeviceState(inpDeviceInstance* instance);
  ~inpDeviceState() override;

  // Binds the context and its ancestors for the object (see the .cpp for the
  // order); a null context binds nothing. Always true.
  bool bindContext(const inpContext* context, Object* object, int key, bool profileRequired);
  // Removes every node of the context (and its ancestors) for the object. Always true.
  bool unbindContext(const inpContext* context, Object* object);
  // False for -1 and out-of-range indices, else whether the input has bound nodes.
  bool isInputBound(int index) const;
  // Resets every input state and clears every node's active flag.
  void resetState();
  // Makes the instance its user's active device instance.
  void activate();

  inpDeviceInstance* getDeviceInstance() const { return m_instance; }
  User* getUser() const;
  inpDevice* getDevice() const;
  int getInputCount() const { return m_inputCount; }
  // The input state of that index, or null.
  InputState* getInputState(int index) const {
    return (index >= 0 && index < m_inputCount) ? m_inputs[index] : nullptr;
  }

  // Update operations; each answers 1 when a handler handled the input, else 0.
  int updateState(inpEventMgr* manager, int index, e_inpAction action);
  int updateState(inpEventMgr* manager, int index, int value);
  int updateState(inpEventMgr* manager, int index, float value);
  int updateState(inpEventMgr* manager, int index, const Vec2f& value);
  // 1: the character was consumed.
  int updateState(inpEventMgr* manager, int index, unsigned short character);
  int updateState(inpEventMgr* manager, int index, const Vec3f& sample);
  // A touch report: every finger the platform reports now. The report's
  // touches stay the caller's.
  int updateState(inpEventMgr* manager, int index, e_inpAction action, inpTouchList& report);

  // Calls the touch handlers of the state (every matching one; see the .cpp).
  int _dispatchTouches(inpEventMgr* manager, InputState_TouchScreen* state, e_inpAction action);

private:
  template <class S>
  S* _stateOf(int index, e_inpType type) const {
    InputState* s = getInputState(index);
    return (s && s->getType() == type) ? static_cast<S*>(s) : nullptr;
  }
  // Whether the node may be called now (handler, profile rule).
  bool _isEligible(const ItemNode* node) const;
  e_evResult _call(const ItemNode* node, InputEvent& event) const;
  // Offers the event to the eligible bound items whose modifiers are held,
  // in order, until one handles it; 1 when one did.
  int _dispatchUntilHandled(inpEventMgr* manager, ItemList& bound, InputEvent& event);
  static void _insertNode(ItemList& list, ItemNode* node);

  inpDeviceInstance* m_instance;
  int m_inputCount;
  InputState** m_inputs;  // memory category 0
};
