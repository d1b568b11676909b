// Registration and helpers of the input tests' shared pieces.
#include "InputTestSupport.h"

namespace inptest {

// Gives the input tests a readable log format for touches and builds and tears down the live setup
// they share. makeReport turns Finger records into a touch list, and Recorder::onTouch prints the
// identities stored there. SetUp has to start the module and add the pad device before it can
// create the pad's instance, and TearDown goes the other way: manager, module, then the contexts.
HX_CLASS_IMPL(Recorder, Object) {}
HX_CLASS_IMPL(TestPad, inpDeviceExplicit) {}

// Folds a whole report into one entry: action 0, not handled, with finger 1 in phase 0 as primary
// and finger 2 in phase 1 gives "t0[1/0p 2/1]".
e_evResult Recorder::onTouch(const ieTouchScreen* e) {
  std::string s = fmt("t%d%s[", e->action, e->handled ? "h" : "");
  bool first = true;
  for (inpTouch* t : *e->touches) {
    if (!first) s += ' ';
    first = false;
    s += fmt("%d/%d%s", static_cast<int>(reinterpret_cast<intptr_t>(t->m_platformTouch)), t->m_phase,
             t->m_primary ? "p" : "");
  }
  s += ']';
  return note(s);
}

bool TestPad::_addInputs() {
  addInput(0, "A", INP_TYPE_BUTTON);
  addInput(1, "Shift", INP_TYPE_BUTTON);
  addInput(2, "Stick", INP_TYPE_ANALOG);
  addInput(3, "Axes", INP_TYPE_ANALOG_AXES);
  addInput(4, "Key", INP_TYPE_CHAR);
  return true;
}

inpDeviceInstance* TestPad::_createInstance() { return new TestPadInstance(this); }

inpTouchList* makeReport(std::initializer_list<Finger> fingers) {
  inpTouchList* list = new inpTouchList;
  for (const Finger& f : fingers) {
    inpTouch* t = new inpTouch;
    t->m_phase = f.phase;
    t->m_tapCount = 1;
    t->m_location = Vec2f{f.x, f.y};
    t->m_prevLocation = Vec2f{f.x, f.y};
    // The small id is stored as the pointer value itself; onTouch casts it back, so it must not be
    // dereferenced.
    t->m_platformTouch = reinterpret_cast<void*>(static_cast<intptr_t>(f.id));
    list->append(t);
  }
  return list;
}

// The address of a static gives a non-null pointer that is the same on each call.
User* fakeUser() {
  static char s_tag;
  return reinterpret_cast<User*>(&s_tag);
}

void InputFixture::SetUp() {
  ASSERT_TRUE(Namespace::initialize());
  m_module = new inpModule;
  ASSERT_TRUE(m_module->_initialize());
  ASSERT_NE(g_iPhoneInst.get(), nullptr);
  m_pad = new TestPad;
  ASSERT_TRUE(m_pad->setupDevice());
  ASSERT_TRUE(m_module->addDevice(m_pad));
  m_padInst = m_module->createDeviceInstance("Pad", nullptr);
  ASSERT_NE(m_padInst, nullptr);
  m_mgr = m_module->createEventManager();
  ASSERT_NE(m_mgr, nullptr);
  m_mgr->setDefaultDevice(m_module->findDevice("iPhone"));
  g_iPhoneInst->setUser(fakeUser());
  m_padInst->setUser(fakeUser());
  m_iphone = g_iPhoneInst->getIndex();
  m_padIndex = m_padInst->getIndex();
}

void InputFixture::TearDown() {
  if (m_mgr) m_mgr->destroy();
  if (m_module) {
    m_module->_terminate();
    m_module->destroy();
  }
  // A test may already have destroyed its context, as BindingParserCases does, hence the check on
  // each pointer.
  for (ClassPtr<inpContext>& c : m_contexts)
    if (c) c->destroy();
  m_contexts.clear();
  EXPECT_EQ(g_inp, nullptr);
}

inpContext* InputFixture::newContext(const char* name, inpContext* parent) {
  inpContext* c = new inpContext(name, parent);
  m_contexts.emplace_back(c);
  EXPECT_TRUE(m_module->addContext(c));
  return c;
}

}  // namespace inptest
