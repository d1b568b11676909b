// The game windows' shared pattern: which step inputs count, outcomes that
// branch or fail, handlers subscribed once, published numbers, the signed
// money template and the globals handed to the next window.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiControlEvent.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/reflect/CustomValueType.h"
#include "platform/state/StateMachine.h"

namespace {

using namespace Tarnwick;

// Checks the static helpers of GameWindow against a small real state machine. The fixture builds
// one state with an empty Init step and a "Next" command, then aims a hand-made StateEvent at
// them. Tests add variables to that step, or set globals on the machine, and read them back
// through the event. The later tests work on a button and text elements directly. The builder
// functions make the variables, and the listener's counters show which handlers ran.
enum e_Pick { PICK_A = 0, PICK_B = 1 };
cvtEnum<e_Pick> cvtPick("e_Pick", PICK_A, {{"PICK_A", PICK_A}, {"PICK_B", PICK_B}});
// Same names and numbers as cvtPick but a separate converter, so a test can show that readEnum
// refuses a value tied to a different converter even when its contents match.
cvtEnum<e_Pick> cvtOther("e_Other", PICK_A, {{"PICK_A", PICK_A}, {"PICK_B", PICK_B}});

// Counts calls. One instance listens to the machine through the registered name "next", another to
// a button through a member pointer.
class PatternListener : public Object {
  HX_CLASS(PatternListener)
public:
  int selected = 0;
  int next = 0;
  e_evResult onSelected(const ceSelected*) { ++selected; return EV_RESULT_HANDLED; }
  e_evResult onNext(const StateEvent*) { ++next; return EV_RESULT_HANDLED; }
};

// Makes a named variable whose value has its type set but no content yet; the callers fill in the
// matching data member.
objVariable* var(const char* name, const ValueType& t) {
  objVariable* v = new objVariable;
  v->_setName(name);
  v->value().setup(&t, MEM_OBJECT);
  return v;
}
objVariable* textVar(const char* name, const char* text, e_ValueType type = VAL_STRING) {
  objVariable* v = var(name, ValueType(type, 0));
  // The value gets its own copy of the text, made with the same MEM_OBJECT tag that its setup
  // used.
  v->value().data.data.str = ValueData::dupString(text, MEM_OBJECT);
  return v;
}
// Builds a custom value in one of two forms: with a converter it holds `value` and ignores `text`,
// without one it holds `text` and ignores `value`.
objVariable* customVar(const char* name, const CustomValueType* cvt, const char* text, int value) {
  // The cast gives the null a pointer type, so the constructor taking a CustomValueType is chosen
  // and the value is still a custom one, not a plain string.
  objVariable* v = var(name, cvt ? ValueType(cvt) : ValueType(static_cast<const CustomValueType*>(nullptr)));
  if (cvt) cvt->copy(v->value().data.data.p, &value);
  else v->value().data.data.str = ValueData::dupString(text, MEM_OBJECT);
  return v;
}

class GameWindowPattern : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    m = new StateMachine;
    m->_setName("Ui");
    listener = new PatternListener;
    m->addStateListener(listener);
    State* a = new State;
    a->_setName("A");
    m->_addChild(a, nullptr);
    State::Function* init = new State::Function;
    init->_setName("Init");
    a->_addChild(init, nullptr);
    // Kept in a member and left empty, because each test hangs its own input variables on it.
    step = new State::Function::Step;
    init->_addChild(step, nullptr);
    State::Command* cmd = new State::Command;
    cmd->_setName("Next");
    a->_addChild(cmd, nullptr);
    State::Function::Step* s = new State::Function::Step;
    // Firing "Next" runs this step, which calls onNext and so raises the listener's `next` count.
    s->setFunction(Class::GetEventFunction("PatternListener::next"));
    cmd->_addChild(s, nullptr);
    ASSERT_TRUE(m->initialize());
    ASSERT_TRUE(m->update());
    ASSERT_TRUE(m->update());
    // The event names the step and the machine because the readers look for a variable on the step
    // first and then among the machine's globals.
    ev.machine = m;
    ev.state = a;
    ev.function = init;
    ev.step = step;
  }
  void TearDown() override {
    // The machine goes first, since the listener is still registered with it.
    m->destroy();
    delete listener;
  }
  StateMachine* m = nullptr;
  PatternListener* listener = nullptr;
  State::Function::Step* step = nullptr;
  StateEvent ev;
};

}  // namespace

// The name given here is what SetUp looks up as "PatternListener::next". onSelected needs no
// entry, as listenOnce takes it as a template argument.
HX_CLASS_IMPL(PatternListener, Object) { REG_EVENT_FUNC("next", StateEvent, &PatternListener::onNext); }

namespace {

TEST_F(GameWindowPattern, TextInputsAcceptOnlyPlainTextAndFallBackToGlobals) {
  step->_addChild(textVar("plain", "hello"), nullptr);
  step->_addChild(customVar("converted", nullptr, "hello", 0), nullptr);
  objVariable* n = var("number", ValueType(VAL_INT32, 1));
  step->_addChild(n, nullptr);
  objVariable* wide = var("wide", ValueType(VAL_UTF16, 0));
  static const unsigned short kWide[] = {'h', 'i', 0};
  wide->value().data.data.utf16 = ValueData::dupUtf16(kWide, MEM_OBJECT);
  step->_addChild(wide, nullptr);

  // The variable is called "plain"; the lookup ignores case.
  EXPECT_STREQ(GameWindow::readText(&ev, "PLAIN"), "hello");
  for (const char* absent : {"converted", "number", "wide", "missing"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(GameWindow::readText(&ev, absent), nullptr);
  }
  const char* t8 = nullptr;
  const unsigned short* t16 = nullptr;
  ASSERT_TRUE(GameWindow::readPlayerText(&ev, "wide", &t8, &t16));
  // Wide text comes back through the 16-bit pointer alone, and the 8-bit one stays null.
  EXPECT_EQ(t8, nullptr);
  EXPECT_EQ(t16[1], 'i');
  EXPECT_FALSE(GameWindow::readPlayerText(&ev, "converted", &t8, &t16));

  // A step without the variable reads the machine's global; a second global
  // of the same name replaces the first.
  ASSERT_TRUE(GameWindow::setGlobalText(m, "missing", "first"));
  ASSERT_TRUE(GameWindow::setGlobalText(m, "missing", "second"));
  EXPECT_STREQ(GameWindow::readText(&ev, "missing"), "second");
  ASSERT_TRUE(GameWindow::setGlobalUInt(m, "PetitionerId", 7u));
  unsigned int id = 0;
  EXPECT_TRUE(GameWindow::readUInt(&ev, "PetitionerId", id));
  EXPECT_EQ(id, 7u);
  ASSERT_TRUE(GameWindow::setGlobalBool(m, "ShowTopicsButton", true));
  bool b = false;
  EXPECT_TRUE(GameWindow::readBool(&ev, "ShowTopicsButton", b));
  EXPECT_TRUE(b);
}

TEST_F(GameWindowPattern, EnumInputsByTheirConverterOrTheirText) {
  struct Case {
    objVariable* v;
    bool ok;
    int expect;
  } cases[] = {
      {customVar("c", &cvtPick, nullptr, PICK_B), true, PICK_B},
      {customVar("t", nullptr, "PICK_B", 0), true, PICK_B},
      {customVar("bad", nullptr, "PICK_Z", 0), false, -1},
      {customVar("other", &cvtOther, nullptr, PICK_B), false, -1},
      {textVar("plain", "PICK_B"), false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v->getName());
    step->_addChild(c.v, nullptr);
    // Starts at a number outside the enum, so the refused cases also prove that a failed read
    // leaves the output as it was.
    int out = -1;
    EXPECT_EQ(GameWindow::readEnum(&ev, c.v->getName(), cvtPick, out), c.ok);
    EXPECT_EQ(out, c.expect);
  }
  ASSERT_TRUE(GameWindow::setGlobalEnum(m, "Chosen", cvtPick, PICK_B));
  int out = -1;
  EXPECT_TRUE(GameWindow::readEnum(&ev, "Chosen", cvtPick, out));
  EXPECT_EQ(out, PICK_B);
}

// A custom value read from a layout without a converter holds its text: a
// number is taken only when that text is a whole one (short texts are read
// as text, never as four bytes of number).
TEST_F(GameWindowPattern, UnsignedInputsFromCustomValuesByTheirConverterOrTheirText) {
  // Refused rows expect 7, the value `out` starts with. "0u" shows that a u suffix is accepted,
  // and 99999999999 is refused because it exceeds the 32-bit limit of 4294967295.
  struct Case {
    objVariable* v;
    bool ok;
    unsigned expect;
  } cases[] = {
      {customVar("c", &cvtPick, nullptr, PICK_B), true, 1u},
      {customVar("zero", nullptr, "0u", 0), true, 0u},
      {customVar("n", nullptr, "4096", 0), true, 4096u},
      {customVar("word", nullptr, "ab", 0), false, 7u},
      {customVar("negative", nullptr, "-1", 0), false, 7u},
      {customVar("huge", nullptr, "99999999999", 0), false, 7u},
      {customVar("tail", nullptr, "12x", 0), false, 7u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v->getName());
    unsigned out = 7u;
    EXPECT_EQ(GameWindow::valueAsUInt(c.v->value(), out), c.ok);
    EXPECT_EQ(out, c.expect);
    // These variables are never added to the step, so the test destroys each one itself.
    c.v->destroy();
  }
}

TEST_F(GameWindowPattern, OutcomesBranchOrFailWhenNoStateHandlesThem) {
  EXPECT_EQ(GameWindow::fireOutcome(&ev, "Next"), EV_RESULT_HANDLED);
  EXPECT_EQ(listener->next, 1);
  EXPECT_EQ(GameWindow::fireOutcome(&ev, "Nowhere"), EV_RESULT_NONE);
  // The outcome's name from a step variable; without the variable, failure.
  step->_addChild(textVar("OnYes", "Next"), nullptr);
  // "OnYes" holds "Next", so the same command runs again and the count goes from 1 to 2; the
  // absent "OnNo" leaves it there.
  EXPECT_EQ(GameWindow::fireNamedOutcome(&ev, "OnYes"), EV_RESULT_HANDLED);
  EXPECT_EQ(GameWindow::fireNamedOutcome(&ev, "OnNo"), EV_RESULT_NONE);
  EXPECT_EQ(listener->next, 2);
}

TEST_F(GameWindowPattern, HandlersAreSubscribedOnce) {
  uiButton button;
  PatternListener window;
  // The second call also returns true although it adds no subscription; the single count after the
  // dispatch shows that.
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(GameWindow::listenOnce<&PatternListener::onSelected>(&button, &window));
  EXPECT_FALSE(GameWindow::listenOnce<&PatternListener::onSelected>(static_cast<uiButton*>(nullptr), &window));
  ceSelected e;
  button._dispatchEvent(&e);
  EXPECT_EQ(window.selected, 1);
}

TEST_F(GameWindowPattern, PublishedNumbersAndSignedMoney) {
  uiText& text = *new uiText;
  text._setName("Header");
  // Starts as a string, so publishing has to change the variable's type as well as its content.
  objVariable* v = textVar("Value", "stale");
  text.addVariable(v);
  // 4000000000 is above the signed 32-bit maximum of 2147483647, so it survives only if kept
  // unsigned.
  EXPECT_TRUE(GameWindow::publishUInt(&text, "...Value", 4000000000u));
  EXPECT_EQ(v->value().getType(), VAL_UINT32);
  EXPECT_EQ(v->value().data.data.u32, 4000000000u);
  EXPECT_TRUE(GameWindow::publishInt(&text, "...Value", -3));
  EXPECT_EQ(v->value().data.data.i32, -3);
  EXPECT_FALSE(GameWindow::publishInt(&text, "...Missing", 1));
  text.destroy();

  // The template carries the sign and `shown` the magnitude: -250 gives the loss template with
  // 250, and zero counts as a gain. LLONG_MIN has no positive counterpart in 64 bits, so it shows
  // as LLONG_MAX, one less than its true size.
  struct Case {
    long long amount;
    const char* tmpl;
    long long shown;
  } cases[] = {{-250, GameWindow::kFundingLoss, 250},
               {0, GameWindow::kFundingGain, 0},
               {1200, GameWindow::kFundingGain, 1200},
               {LLONG_MIN, GameWindow::kFundingLoss, LLONG_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    uiText& money = *new uiText;
    ASSERT_TRUE(GameWindow::setMoneyText(&money, c.amount, "Amount"));
    EXPECT_STREQ(GameWindow::moneyTemplate(c.amount), c.tmpl);
    const unsigned short* shown = money.getText();
    ASSERT_NE(shown, nullptr);
    // Runs up to and including the terminating zero, so a longer text on screen would fail too.
    for (size_t i = 0; i <= std::strlen(c.tmpl); ++i) ASSERT_EQ(shown[i], (unsigned char)c.tmpl[i]);
    objVariable* amount = GameWindow::find<objVariable>(&money, "Amount");
    ASSERT_NE(amount, nullptr);
    // The 64-bit amount is reached through a pointer, unlike the 32-bit numbers above, which sit
    // in the value itself.
    EXPECT_EQ(*amount->value().data.data.i64p, c.shown);
    money.destroy();
  }
}

}  // namespace
