// Shared pieces of the input tests: a recording handler object, a test pad
// device with buttons, analog inputs and a key, a counting touch, a fake
// device host that builds touch reports, and a fixture with a live module,
// the handheld device and one event manager.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input/InputEvent.h"
#include "platform/input/device/iPhoneInput.h"
#include "platform/input/inpContext.h"
#include "platform/input/inpDeviceState.h"
#include "platform/input/inpEventMgr.h"
#include "platform/input/inpModule.h"
#include "platform/log/logClient_Capture.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"

namespace inptest {

// Handlers that append "tag:what" lines to a shared log and answer `answer`.
class Recorder : public Object {
  HX_CLASS(Recorder)
public:
  Recorder() {}
  Recorder(const char* tag, std::vector<std::string>* log) : tag(tag), log(log) {}

  e_evResult onButton(const ieButton* e) { return note(fmt("b%d", e->action)); }
  e_evResult onAnalog(const ieAnalog* e) { return note(fmt("a%g", e->value)); }
  e_evResult onAxes(const ieAnalogAxes* e) { return note(fmt("x%g,%g", e->prevValue.x, e->value.x)); }
  e_evResult onChar(const ieChar* e) { return note(fmt("c%d", e->character)); }
  e_evResult onAccel(const ieAccelerometer* e) {
    lastAccel = *e;
    return note("accel");
  }
  e_evResult onTouch(const ieTouchScreen* e);
  e_evResult onActiveDevice(const ieActiveDevice* e) {
    return note(std::string("active:") + (e->device ? e->device->getName() : "null"));
  }

  std::string tag;
  std::vector<std::string>* log = nullptr;
  e_evResult answer = EV_RESULT_NONE;
  ieAccelerometer lastAccel;
  // Called by every handler before it records (tests bind and unbind from here).
  void (*hook)(Recorder* self) = nullptr;
  void* hookData = nullptr;

private:
  template <class... A>
  static std::string fmt(const char* format, A... args) {
    char b[64];
    snprintf(b, sizeof(b), format, args...);
    return b;
  }
  e_evResult note(const std::string& what) {
    if (hook) hook(this);
    if (log) {
      std::string line(tag);
      line += ':';
      line += what;
      log->push_back(line);
    }
    return answer;
  }
};

// A device with inputs 0 "A" (button), 1 "Shift" (button), 2 "Stick"
// (analog), 3 "Axes" (analog axes), 4 "Key" (char); its instances record the
// rumble mixes they receive.
class TestPad : public inpDeviceExplicit {
  HX_CLASS(TestPad)
public:
  explicit TestPad(const char* name = "Pad") : inpDeviceExplicit(name) {}
  bool _addInputs() override;
  inpDeviceInstance* _createInstance() override;
};

class TestPadInstance : public inpDeviceInstance {
public:
  explicit TestPadInstance(inpDevice* device) : inpDeviceInstance(device) {}
  void update() override { ++updates; }
  void rumble(const Rumble* mix) override { mixes.push_back(*mix); }
  int updates = 0;
  std::vector<Rumble> mixes;
};

// A touch that counts its destruction.
class CountingTouch : public inpTouch {
public:
  explicit CountingTouch(int* counter) : m_counter(counter) {}
  ~CountingTouch() override { ++*m_counter; }

private:
  int* m_counter;
};

// One finger of a fake host report.
struct Finger {
  int id;  // platform identity (1, 2, ...)
  int phase;
  float x, y;
};

// The list the host hands over: one inpTouch per finger (memory category 0).
inpTouchList* makeReport(std::initializer_list<Finger> fingers);

// A stand-in for the user layer's User (never dereferenced by the input system).
User* fakeUser();

class InputFixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A run-time context added to the module (so its bindings map at once).
  inpContext* newContext(const char* name, inpContext* parent = nullptr);
  // Queues a touch report on the handheld's screen.
  bool touch(e_inpAction action, std::initializer_list<Finger> fingers) {
    return m_mgr->addInputEvent(m_iphone, iPhoneInput::INPUT_SCREEN, action, makeReport(fingers));
  }
  void drain() { ASSERT_TRUE(m_mgr->_execute(0.0f)); }

  inpModule* m_module = nullptr;
  inpEventMgr* m_mgr = nullptr;
  TestPad* m_pad = nullptr;
  inpDeviceInstance* m_padInst = nullptr;
  int m_iphone = -1;
  int m_padIndex = -1;
  std::vector<std::string> m_log;
  // Run-time contexts belong to their creators: the fixture destroys its own.
  std::vector<ClassPtr<inpContext>> m_contexts;
};

}  // namespace inptest
