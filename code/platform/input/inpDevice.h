// Input devices: the description of one kind of input hardware (its name and
// its inputs, each with a name, a type and an index), the base of devices
// whose inputs are added by code, and the record of one finger on the screen.
#pragma once

#include "common/LinkedList.h"
#include "common/Pool.h"
#include "math/Vec2f.h"
#include "platform/input/inpTypes.h"
#include "platform/object/objNamedNode.h"

class inpDeviceInstance;

class inpDevice : public objNamedTree {
  HX_CLASS(inpDevice)
public:
  // One input of a device: its name is the node name.
  class Input : public objNamedNode {
    HX_CLASS(Input)
  public:
    Input() : m_type(INP_TYPE_NONE), m_index(-1) {}
    e_inpType getType() const { return m_type; }
    int getIndex() const { return m_index; }
    void setType(e_inpType type) { m_type = type; }
    void setIndex(int index) { m_index = index; }

  private:
    e_inpType m_type;
    int m_index;  // slot in the device; -1 asks for any free slot
  };

  inpDevice();
  ~inpDevice() override;

  // Creates an input and adds it as a child; false (logged, input destroyed)
  // when the device refuses it: missing or duplicate name (case ignored),
  // taken slot or a negative index other than -1. The bool is not used.
  bool addInput(int index, const char* name, e_inpType type, bool unused = false);
  // Type of the input in that slot; INP_TYPE_NONE when there is none.
  e_inpType getInputType(int index) const;
  // The input in that slot, or null.
  Input* getInput(int index) const;
  // The input of that name (case ignored), or null.
  Input* findInput(const char* name) const;
  // Occupied slots (inputs take 0 .. count-1 on every device of this program).
  int getInputCount() const { return m_inputs.getCount(); }
  // Slots the pool holds.
  int getInputSlotCount() const { return m_inputs.getSize(); }

  // Slot in the input module's device table; -1 until the module adds it.
  int getIndex() const { return m_index; }
  void setIndex(int index) { m_index = index; }

  // Whether the device points at the screen (the user interface keeps its cursor).
  virtual bool isCursorDevice() const { return false; }
  virtual bool isFocusDevice() const { return false; }
  // A new instance of this device (memory category 0).
  virtual inpDeviceInstance* _createInstance();

  // Inputs are refused without a name, with a duplicate name or without a slot.
  bool _addChild(objNode* child, objNode* after) override;
  // An input leaving frees its slot.
  void _removeChild(objNode* child) override;

protected:
  bool _addInput(Input* input);

private:
  int m_index;
  Pool<ClassPtr<Input>, MEM_OBJECT> m_inputs;
};

// A device whose inputs are added by code (_addInputs).
class inpDeviceExplicit : public inpDevice {
  HX_CLASS(inpDeviceExplicit)
public:
  explicit inpDeviceExplicit(const char* name = nullptr);
  // Logs "Create Device[ name ]", adds the inputs; always true.
  bool setupDevice();
  virtual bool _addInputs() = 0;
};

// Phases of a touch.
enum e_inpTouchPhase : int {
  INP_TOUCH_NONE = 0,
  INP_TOUCH_BEGAN = 1,
  INP_TOUCH_STATIONARY = 2,
  INP_TOUCH_MOVED = 3,
  INP_TOUCH_ENDED = 4  // ended or cancelled
};

// One finger on the touch screen. The device host creates one per finger and
// report (memory category 0); whoever holds a list of them destroys them.
class inpTouch : public Object {
  HX_CLASS(inpTouch)
public:
  inpTouch()
      : m_phase(INP_TOUCH_NONE), m_primary(false), m_tapCount(0), m_location{0.0f, 0.0f},
        m_prevLocation{0.0f, 0.0f}, m_platformTouch(nullptr) {}
  int m_phase;
  bool m_primary;  // touched down while no other finger was tracked
  int m_tapCount;
  Vec2f m_location;      // drawing-view coordinates
  Vec2f m_prevLocation;  // at the platform's previous report
  void* m_platformTouch; // the finger's identity from touch-down to lift-off
};

typedef LinkedList<inpTouch*, MEM_MAIN> inpTouchList;
