// Input contexts: the binding parser's cases with their log texts, item
// rules, static declarations with parents, and the devices and module that
// the parser resolves against.
#include <cstring>

#include "InputTestSupport.h"

using namespace inptest;

namespace {

// A class with two static contexts, the second inheriting from the first.
class StaticOwner : public Object {
  HX_CLASS(StaticOwner)
  HX_INPUT_CONTEXT(inp_base)
  HX_INPUT_CONTEXT(inp_child)
  HX_INPUT_CONTEXT(inp_badparent)
  HX_INPUT_CONTEXT(inp_caseparent)
public:
  e_evResult onTouch(const ieTouchScreen*) { return EV_RESULT_HANDLED; }
};

}  // namespace

HX_CLASS_IMPL(StaticOwner, Object) {}
// The third argument names the parent context. "NULL" declares none, the qualified
// "StaticOwner::inp_base" resolves, and so does the same name in another case. The bare "inp_base"
// does not, because the added context carries its owner's name in front.
HX_INPUT_CONTEXT_IMPL(StaticOwner, inp_base, "NULL")
HX_INPUT_CONTEXT_IMPL(StaticOwner, inp_child, "StaticOwner::inp_base")
HX_INPUT_CONTEXT_IMPL(StaticOwner, inp_badparent, "inp_base")
HX_INPUT_CONTEXT_IMPL(StaticOwner, inp_caseparent, "StaticOwner::INP_BASE")

void StaticOwner::s_setupContext_inp_base(inpContext* c) {
  // The order matters: addItemBinding attaches to the current item, which is the one addItem has
  // just made.
  c->addItem("TouchScreen", &StaticOwner::onTouch);
  c->addItemBinding("iPhone.Screen", inpContext::BINDING_NO_SETTINGS, INP_ACTION_ALL);
}
// Left without items, so anything a binding of this context reaches has to come from its parent
// inp_base.
void StaticOwner::s_setupContext_inp_child(inpContext*) {}
// Declared after inp_base on the same class with the same name: refused.
static inpContext s_twinBase("inp_base", "NULL", &StaticOwner::s_typeInfo, nullptr);
void StaticOwner::s_setupContext_inp_badparent(inpContext*) {}
void StaticOwner::s_setupContext_inp_caseparent(inpContext*) {}

namespace {

// Runs each test at a fixed log level, so the captured texts do not depend on the level an earlier
// test left behind. The level is global, so TearDown puts the old one back.
class ContextTest : public InputFixture {
protected:
  void SetUp() override {
    InputFixture::SetUp();
    m_savedLevel = logServer::s_getLogLevel();
    logServer::s_setLogLevel(logServer::LEVEL_INFORMATION);
  }
  void TearDown() override {
    logServer::s_setLogLevel(m_savedLevel);
    InputFixture::TearDown();
  }
  int m_savedLevel = 0;
};

// Bindings are children of their item, so the newest is the last child of the current item.
// Returns null when there is no current item, for example after a refused addItem.
const inpContext::Binding* lastBinding(const inpContext* c) {
  const objNode* item = c->getCurrentItem();
  return item ? static_cast<const inpContext::Binding*>(item->getLastChild()) : nullptr;
}

// The text of the captured messages without the thread prefix and type tag.
std::string messages(const logClient_Capture& cap) {
  std::string all, out;
  for (const logClient_Capture::Run& r : cap.runs()) {
    // A run of the form "[ x ]" is a prefix or tag. It clears the text gathered so far, so the
    // result is what followed the last such run.
    if (r.text.size() > 3 && r.text.compare(0, 2, "[ ") == 0 && r.text.compare(r.text.size() - 2, 2, " ]") == 0) {
      all += out;
      out.clear();
      continue;
    }
    out += r.text;
  }
  if (cap.runs().empty()) return "";
  std::string clean;
  for (char ch : out)
    if (ch != '\n') clean += ch;
  while (!clean.empty() && clean[0] == ' ') clean.erase(0, 1);
  // The place the log macros put first ("file:line: function(): ").
  const size_t place = clean.find("(): ");
  // The 4 skips "(): " itself: "a.cpp:12: f(): Unknown device." becomes "Unknown device.". Text
  // without that marker stays whole.
  if (place != std::string::npos) clean.erase(0, place + 4);
  return clean;
}

// Checks what is recorded as well as whether the binding maps. A type mismatch still stores the
// input index, so "iPhone.Screen" on a char item is unmapped with input 0, while a syntax error or
// an unknown name leaves -1.
TEST_F(ContextTest, BindingParserCases) {
  struct Case {
    const char* text;
    const Class* eventClass;
    bool mapped;
    int input;          // expected input index (-1 none)
    int modifiers;      // expected modifier count
    const char* log;    // expected message, "" none
  };
  // An unknown device is passed over silently, but an unknown input on a known device is logged.
  // The leading space in " iPhone.Screen" counts as part of the device name, so that case is
  // silent too. "Keyboard.Shift+Pad.A" keeps input 0 and one modifier although its modifier's
  // device is unknown, which is enough to leave it unmapped.
  const Case cases[] = {
      {"iPhone.Screen", &ieTouchScreen::s_typeInfo, true, 0, 0, ""},
      {"iphone.SCREEN", &ieTouchScreen::s_typeInfo, true, 0, 0, ""},
      {"iPhone.Screen", &ieChar::s_typeInfo, false, 0, 0,
       "Item.Binding_1: The type of input 'iPhone.Screen' does not match type of the context item."},
      {"iPhone.TextEntry", &ieChar::s_typeInfo, true, 1, 0, ""},
      {"iPhone.TextEntry", &ieButton::s_typeInfo, false, 1, 0,
       "Item.Binding_1: The type of input 'iPhone.TextEntry' does not match type of the context item."},
      {"iPhone", &ieTouchScreen::s_typeInfo, false, -1, 0,
       "Item.Binding_1: Invalid syntax in binding string."},
      {"Pad.A+iPhone", &ieTouchScreen::s_typeInfo, false, -1, 0,
       "Item.Binding_1: Invalid syntax in binding string."},
      {"iPhone.Accelerometer+iPhone.Screen", &ieTouchScreen::s_typeInfo, false, 0, 1,
       "Item.Binding_1: Modifier input 'iPhone.Accelerometer' is not a button."},
      {"Keyboard.Enter", &ieButton::s_typeInfo, false, -1, 0, ""},
      {" iPhone.Screen", &ieTouchScreen::s_typeInfo, false, -1, 0, ""},
      {"iPhone.Nope", &ieTouchScreen::s_typeInfo, false, -1, 0,
       "Item.Binding_1: Unknown input 'Nope' for device 'iPhone' referenced in binding string."},
      {"", &ieTouchScreen::s_typeInfo, false, -1, 0, ""},
      {"Pad.Shift+Pad.A", &ieButton::s_typeInfo, true, 0, 1, ""},
      {"Keyboard.Shift+Pad.A", &ieButton::s_typeInfo, false, 0, 1, ""},
      {"iPhone.Accelerometer", &ieAccelerometer::s_typeInfo, true, 2, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    inpContext* ctx = newContext("parse");
    // The cast to the common Handler type lets one handler stand beside any event class. It is not
    // called, since the test never binds the context to an object.
    ASSERT_TRUE(ctx->_addItem("Item", c.eventClass, reinterpret_cast<inpContext::Handler>(&Recorder::onTouch)));
    logClient_Capture cap;
    // Returns true even for text that cannot be mapped; the failure shows only in isMapped() and
    // in the log.
    ASSERT_TRUE(ctx->addItemBinding(c.text, inpContext::BINDING_NO_SETTINGS, INP_ACTION_ALL));
    const inpContext::Binding* b = lastBinding(ctx);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->isMapped(), c.mapped);
    EXPECT_EQ(b->getInputIndex(), c.input);
    EXPECT_EQ(b->getModifierCount(), c.modifiers);
    // Only plain iPhone texts with a resolved input are compared with the iPhone's index; pad
    // bindings and combinations with '+' are left out.
    if (c.input >= 0 && std::strncmp(c.text, "iPhone", 6) == 0 && !std::strchr(c.text, '+')) {
      EXPECT_EQ(b->getDeviceIndex(), m_module->findDevice("iPhone")->getIndex());
    }
    EXPECT_EQ(messages(cap), std::string(c.log));
    // Each pass reuses the name "parse", so this context goes before the next one is added.
    ctx->destroy();
  }
}

TEST_F(ContextTest, ModifierPartsRecordTheirButtons) {
  inpContext* ctx = newContext("mods");
  ASSERT_TRUE(ctx->addItem("Select", &Recorder::onButton));
  ASSERT_TRUE(ctx->addItemBinding("Pad.Shift+Pad.A", 1, INP_ACTION_ALL));
  const inpContext::Binding* b = lastBinding(ctx);
  ASSERT_TRUE(b->isMapped());
  ASSERT_EQ(b->getModifierCount(), 1);
  // The part before '+' becomes the modifier, Shift in slot 1, and the last part becomes the
  // binding's own input, A in slot 0. Each keeps its own device index, so the two could come from
  // different devices.
  EXPECT_EQ(b->getModifiers()[0].device, m_pad->getIndex());
  EXPECT_EQ(b->getModifiers()[0].input, 1);
  EXPECT_EQ(b->getDeviceIndex(), m_pad->getIndex());
  EXPECT_EQ(b->getInputIndex(), 0);
}

TEST_F(ContextTest, ItemsAndBindingNames) {
  inpContext* ctx = newContext("items");
  ASSERT_TRUE(ctx->addItem("Select", &Recorder::onButton));
  // Repeating the same text is allowed and adds a binding each time. Names are numbered from
  // Binding_1, so the third is Binding_3.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(ctx->addItemBinding("Pad.A", 1, INP_ACTION_ALL));
  EXPECT_STREQ(lastBinding(ctx)->getName(), "Binding_3");
  int tag = 0;
  // The data is looked up by address alone, so the value of tag plays no part.
  EXPECT_TRUE(ctx->setItemData(&tag));
  EXPECT_STREQ(ctx->getItemName(&tag), "Select");

  // A duplicate name in another case fails and the bindings after it are refused.
  EXPECT_FALSE(ctx->addItem("SELECT", &Recorder::onButton));
  // The refused addItem clears the current item. Otherwise the following bindings would land on
  // "Select", the item added before it.
  EXPECT_EQ(ctx->getCurrentItem(), nullptr);
  EXPECT_FALSE(ctx->addItemBinding("Pad.A", 1, INP_ACTION_ALL));
  EXPECT_FALSE(ctx->setItemData(&tag));
  // A non-input event class is refused; Event itself is accepted (any type).
  EXPECT_FALSE(ctx->_addItem("Bad", &Command::s_typeInfo, nullptr));
  EXPECT_TRUE(ctx->_addItem("Any", &Event::s_typeInfo, nullptr));
  // Event fits any kind of input, so the item has no input type of its own.
  EXPECT_EQ(ctx->getCurrentItem()->getType(), INP_TYPE_NONE);

  int other = 0;
  EXPECT_EQ(ctx->getItemName(&other), nullptr);
  EXPECT_FALSE(ctx->removeItem("Nope"));
  // Removal ignores case and takes the item's data along, so the lookup by &tag below finds
  // nothing.
  EXPECT_TRUE(ctx->removeItem("select"));
  EXPECT_EQ(ctx->getItemName(&tag), nullptr);
}

TEST_F(ContextTest, StaticContextsResolveTheirParents) {
  // _initialize added the static contexts of every class.
  EXPECT_TRUE(StaticOwner::inp_base.isInitialized());
  EXPECT_STREQ(StaticOwner::inp_base.getName(), "StaticOwner::inp_base");
  // getParentContext() is the context whose items are inherited, whereas getParent() below is the
  // owner in the object tree, which is the module for each context that was added.
  EXPECT_EQ(StaticOwner::inp_child.getParentContext(), &StaticOwner::inp_base);
  EXPECT_EQ(StaticOwner::inp_caseparent.getParentContext(), &StaticOwner::inp_base);
  // With its parent unresolved, this context is neither initialized nor taken into the module.
  EXPECT_FALSE(StaticOwner::inp_badparent.isInitialized());
  EXPECT_EQ(StaticOwner::inp_base.getParent(), m_module);
  EXPECT_EQ(StaticOwner::inp_badparent.getParent(), nullptr);
  const inpContext::Binding* b = lastBinding(&StaticOwner::inp_base);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->isMapped());
  EXPECT_FALSE(b->_settingsEnabled());

  // A second context of the same declared name on the same class is refused.
  EXPECT_EQ(s_twinBase.getParent(), nullptr);
  // Trying again by hand fails as well, and the refused context must still have no owner
  // afterwards.
  EXPECT_FALSE(m_module->addContext(&s_twinBase));
  EXPECT_EQ(s_twinBase.getParent(), nullptr);
}

TEST_F(ContextTest, BindingAStaticContextCallsItsItemsAndThoseOfItsParent) {
  StaticOwner owner;
  // inp_child has no items, so the screen input counts as bound only through the item inherited
  // from inp_base.
  EXPECT_TRUE(m_mgr->bindContext(&StaticOwner::inp_child, &owner, nullptr, 0, false));
  inpDeviceState* state = m_mgr->getDeviceState(m_iphone);
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->isInputBound(iPhoneInput::INPUT_SCREEN));
  // An index outside the input range answers false.
  EXPECT_FALSE(state->isInputBound(-1));
  EXPECT_TRUE(m_mgr->unbindContext(&StaticOwner::inp_child, &owner, nullptr));
  EXPECT_FALSE(state->isInputBound(iPhoneInput::INPUT_SCREEN));
  // The first unbind removed the binding, so a second one reports that there was nothing to
  // remove.
  EXPECT_FALSE(m_mgr->unbindContext(&StaticOwner::inp_child, &owner, nullptr));
}

TEST_F(ContextTest, ObjectsFindTheContextOfTheirClass) {
  StaticOwner owner;
  // Static contexts are named "Owner::name" once added; either name finds them.
  EXPECT_EQ(Object::_findContext(&owner, "staticowner::INP_BASE"), &StaticOwner::inp_base);
  EXPECT_EQ(Object::_findContext(&owner, "inp_base"), &StaticOwner::inp_base);
  // A qualified name has to match the whole class name apart from case; "owner" as the tail of
  // "StaticOwner" is not enough.
  EXPECT_EQ(Object::_findContext(&owner, "owner::inp_base"), nullptr);
  EXPECT_EQ(Object::_findContext(&owner, "no_such_context"), nullptr);
}

TEST_F(ContextTest, ModuleFailureMessages) {
  logClient_Capture cap;
  // The named parent does not exist, so initialization fails and addContext refuses the context.
  inpContext bad("orphan", "Nowhere::inp", nullptr, nullptr);
  EXPECT_FALSE(m_module->addContext(&bad));
  EXPECT_NE(messages(cap).find("Failed to initialize Input Context: orphan"), std::string::npos);

  // Without this the earlier failure would still be in the capture when the next message is
  // compared exactly.
  cap.clear();
  EXPECT_EQ(m_module->createDeviceInstance("Joystick", "J1"), nullptr);
  EXPECT_EQ(messages(cap), "Joystick, J1: Unknown device.");
}

// ---------------------------------------------------------------------------
// Devices

TEST(inpDeviceTest, InputSlotsTypesAndRefusals) {
  // This test does without the fixture, so it has to initialize the namespace itself and destroy
  // the devices it makes.
  ASSERT_TRUE(Namespace::initialize());
  TestPad* pad = new TestPad;
  pad->setupDevice();
  EXPECT_EQ(pad->getInputCount(), 5);
  EXPECT_EQ(pad->getInputType(0), INP_TYPE_BUTTON);
  EXPECT_EQ(pad->getInputType(2), INP_TYPE_ANALOG);
  EXPECT_EQ(pad->getInputType(4), INP_TYPE_CHAR);
  // The values are a negative index, the first free slot, the first index past the initial 32
  // slots, and one far beyond; each reads as no input.
  for (int i : {-1, 5, 32, 1000}) EXPECT_EQ(pad->getInputType(i), INP_TYPE_NONE) << i;

  const int level = logServer::s_getLogLevel();
  logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  {
    logClient_Capture cap;
    EXPECT_FALSE(pad->addInput(5, "shift", INP_TYPE_BUTTON));  // duplicate name, other case
    EXPECT_FALSE(pad->addInput(0, "Taken", INP_TYPE_BUTTON));  // occupied slot
    EXPECT_FALSE(pad->addInput(-2, "Neg", INP_TYPE_BUTTON));
    EXPECT_FALSE(pad->addInput(6, "", INP_TYPE_BUTTON));
    // The pad still holds its five inputs from _addInputs, so none of the four refusals took a
    // slot.
    EXPECT_EQ(pad->getInputCount(), 5);
    EXPECT_NE(cap.text().find("'shift': Failed to add input to device Pad"),
              std::string::npos);
  }
  logServer::s_setLogLevel(level);
  pad->destroy();

  TestPad* fresh = new TestPad;
  EXPECT_EQ(fresh->getInputSlotCount(), 32);
  EXPECT_TRUE(fresh->addInput(40, "Far", INP_TYPE_BUTTON));
  // Slot 40 lies past the initial 32, so the table grows to 48. The input count is only 1, because
  // empty slots are not counted.
  EXPECT_EQ(fresh->getInputSlotCount(), 48);
  EXPECT_EQ(fresh->getInputCount(), 1);
  EXPECT_EQ(fresh->getInputType(40), INP_TYPE_BUTTON);
  // Removing the input frees its slot.
  fresh->findInput("far")->destroy();
  EXPECT_EQ(fresh->getInputCount(), 0);
  EXPECT_EQ(fresh->getInputType(40), INP_TYPE_NONE);
  fresh->destroy();

  inpTouch t;
  EXPECT_EQ(t.m_phase, 0);
  EXPECT_FALSE(t.m_primary);
  EXPECT_EQ(t.m_platformTouch, nullptr);
}

// ---------------------------------------------------------------------------
// Module tables

TEST_F(ContextTest, ModuleDevicesInstancesAndManagers) {
  // The name differs from "Pad" only in case, which is enough for a refusal. A refused device
  // stays with the caller, hence the destroy.
  TestPad* twin = new TestPad;
  twin->_setName("PAD");
  EXPECT_FALSE(m_module->addDevice(twin));
  twin->destroy();

  inpDeviceInstance* inst = m_module->acquireDeviceInstance("IPHONE");
  ASSERT_EQ(inst, g_iPhoneInst.get());
  // Acquiring takes the instance out of the module's tree, so a second acquire of the same device
  // finds none.
  EXPECT_EQ(inst->getParent(), nullptr);
  EXPECT_EQ(m_module->acquireDeviceInstance("IPHONE"), nullptr);
  // Still registered with new managers.
  inpEventMgr* second = m_module->createEventManager();
  EXPECT_NE(second->getDeviceState(inst->getIndex()), nullptr);
  EXPECT_EQ(m_module->getDefaultEventManager(), m_mgr);
  EXPECT_TRUE(m_module->releaseDeviceInstance(inst));
  EXPECT_EQ(inst->getParent(), m_module);
  // Releasing also clears the user that SetUp had assigned, so the next owner must set its own.
  EXPECT_EQ(inst->getUser(), nullptr);
  EXPECT_FALSE(m_module->releaseDeviceInstance(nullptr));

  // A manager made after the default one is gone becomes the default.
  m_mgr->destroy();
  // Cleared so that TearDown does not destroy the manager a second time.
  m_mgr = nullptr;
  // The second manager is still alive but is not promoted: the default stays null until another
  // manager is created.
  EXPECT_EQ(m_module->getDefaultEventManager(), nullptr);
  inpEventMgr* third = m_module->createEventManager();
  EXPECT_EQ(m_module->getDefaultEventManager(), third);
  second->destroy();
  third->destroy();

  // registerDeviceInstance twice: true, then false.
  inpEventMgr* fourth = m_module->createEventManager();
  // Created after the fourth manager, which does not pick it up by itself. That is why the first
  // registration below returns true, while instances present when a manager is created are already
  // known to it.
  inpDeviceInstance* extra = m_module->createDeviceInstance("Pad", "Pad2");
  ASSERT_NE(extra, nullptr);
  EXPECT_STREQ(extra->getName(), "Pad2");
  EXPECT_TRUE(fourth->registerDeviceInstance(extra));
  EXPECT_FALSE(fourth->registerDeviceInstance(extra));
  fourth->destroy();
}

TEST(iPhoneInputTest, TextEntryGoesThroughTheHostHooks) {
  // The hooks are lambdas without captures, so they can reach only static variables. Statics
  // outlive a run of the test, so they are reset before use.
  static std::u16string s_start;
  static int s_locks = 0, s_unlocks = 0;
  static const unsigned short kText[] = {'H', 'i', 0};
  s_start.clear();
  s_locks = s_unlocks = 0;
  iPhoneInput::Hooks hooks = {};
  hooks.lockTextField = [](uiTextEntry_iPhone*, const unsigned short* text) {
    ++s_locks;
    s_start.clear();
    // The loop stops at the zero unit, so even an empty start text must arrive as a valid pointer
    // to a terminator.
    for (const unsigned short* p = text; *p; ++p) s_start.push_back(static_cast<char16_t>(*p));
  };
  hooks.unlockTextField = [] { ++s_unlocks; };
  iPhoneInput::setHooks(hooks);

  // Any non-null address will do as the entry, since the hooks here ignore it.
  uiTextEntry_iPhone* entry = reinterpret_cast<uiTextEntry_iPhone*>(&s_locks);
  iPhoneInput::beginTextEntry(entry);  // no text reader: empty start text
  EXPECT_EQ(s_locks, 1);
  EXPECT_EQ(s_start, u"");
  hooks.entryText = [](const uiTextEntry_iPhone*) -> const unsigned short* { return kText; };
  iPhoneInput::setHooks(hooks);
  iPhoneInput::beginTextEntry(entry);
  EXPECT_EQ(s_start, u"Hi");
  iPhoneInput::endTextEntry(entry);
  EXPECT_EQ(s_unlocks, 1);
  // Puts back an empty table so that later tests do not run these hooks.
  iPhoneInput::setHooks(iPhoneInput::Hooks{});

  iPhoneInput device;
  EXPECT_TRUE(device.isCursorDevice());
  EXPECT_FALSE(device.isFocusDevice());
}

}  // namespace
