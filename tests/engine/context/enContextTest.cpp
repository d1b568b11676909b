// The context without the application: its frame with and without its parts,
// the web host's pending command and paused step, the profile error hooks,
// the named roots of its subtree, session creation, and its state-event
// functions called the way a screen's step calls them.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/reflect/Value.h"
#include "engine/EngineTestText.h"
#include "engine/context/enContext.h"
#include "engine/game/enSession.h"
#include "snd_audx/sndHeadless.h"
#include "engine/ui/uiHierarchy.h"
#include "platform/effect/DeltaTime.h"
#include "platform/net/NetTransport.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/Namespace.h"
#include "platform/reflect/Register.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/host/textfield/iPhoneTextField.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "engine/context/StepVars.h"
#include "support/LogCapture.h"

namespace {

using steptest::boolVar;
using steptest::stringVar;

// The fixture builds a small working state machine by hand, puts it under a hierarchy and calls
// the context directly. Commands fired on the machine run a recorder that appends their names
// here, and each hierarchy update appends its step to g_steps, so the cases compare these two
// lists. The hierarchy starts outside the context, and a case that needs it there calls
// adoptHierarchy first. State-event functions get a hand-made event whose step carries the
// parameters; the fixture keeps those steps until dropSteps().
std::vector<std::string> g_fired;
std::vector<float> g_steps;

// Records the commands that reach the machine's commands.
class CommandRecorder : public Object {
  HX_CLASS(CommandRecorder)
public:
  e_evResult rec(const StateEvent* ev) {
    // An event without a command is noted as "?", so it shows up in the compared list instead of
    // being read through null.
    g_fired.push_back(ev->command ? ev->command->getName() : "?");
    return EV_RESULT_HANDLED;
  }
};

// A hierarchy that records the steps it is updated with.
class StepHierarchy : public uiHierarchy {
  HX_CLASS(StepHierarchy)
public:
  bool update(const DeltaTime& dt) override {
    g_steps.push_back(dt.step);
    // The base update still runs, so recording the step does not replace the hierarchy's own work.
    return uiHierarchy::update(dt);
  }
};

// A context whose hierarchy a test can set.
class TestContext : public enContext {
  HX_CLASS(TestContext)
public:
  // The member is set only after the child was accepted, so a refused hierarchy is not left behind
  // as a pointer. Once this succeeds the hierarchy goes with the context, and TearDown must not
  // destroy it a second time.
  bool adoptHierarchy(uiHierarchy* hierarchy) {
    if (!_addChild(hierarchy, nullptr)) return false;
    m_hierarchy = hierarchy;
    return true;
  }
};

// A web host steered by its fields: running and started are the answers given to the context,
// starts counts the requests to start, and game holds the interface that the context passed in
// when the host was attached.
class ContextWebHost : public hxWebInterface {
public:
  int getWidth() const override { return 0; }
  int getHeight() const override { return 0; }
  int getLeft() const override { return 0; }
  int getTop() const override { return 0; }
  void onContextInitialized() override {}
  bool isGameRunning() const override { return running; }
  void startGame() override { ++starts; }
  bool isGameStarted() const override { return started; }
  bool breakGame() override { return true; }
  void submitScore() override {}
  void endGame() override {}
  void setGameInterface(hxGameInterface* g) override { game = g; }

  bool running = true;
  bool started = false;
  int starts = 0;
  hxGameInterface* game = nullptr;
};

}  // namespace

// The registration makes the function available as "CommandRecorder::rec", the name under which
// SetUp looks it up for the steps.
HX_CLASS_IMPL(CommandRecorder, Object) { REG_EVENT_FUNC("rec", StateEvent, &CommandRecorder::rec); }
HX_CLASS_IMPL(StepHierarchy, uiHierarchy) {}
HX_CLASS_IMPL(TestContext, enContext) {}

namespace {

// An owned text, as text members hold them.
using enginetest::dup;

class ContextTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    g_fired.clear();
    g_steps.clear();
    ctx = new TestContext();
    hierarchy = new StepHierarchy();
    // A machine in state "Run" whose commands record their names.
    StateMachine* machine = new StateMachine;
    State* run = new State;
    run->_setName("Run");
    ASSERT_TRUE(machine->_addChild(run, nullptr));
    // Every command a case expects to see recorded must be in this list. "Nobody" is left out,
    // since one case needs a command that the state does not answer.
    for (const char* name : {"Fired", "Other", "Web_MainMenu", "Web_RestartGame", "ProfileReadError",
                             "ProfileWriteError", "DeviceSelected"}) {
      State::Command* command = new State::Command;
      command->_setName(name);
      State::Function::Step* step = new State::Function::Step;
      // All commands share the one recording function. They are told apart by the command's name
      // in the event, not by the step.
      step->setFunction(Class::GetEventFunction("CommandRecorder::rec"));
      ASSERT_NE(step->getFunction(), nullptr);
      ASSERT_TRUE(command->_addChild(step, nullptr));
      ASSERT_TRUE(run->_addChild(command, nullptr));
    }
    machine->m_initialState = dup("Run");
    ASSERT_TRUE(machine->initialize());
    ASSERT_TRUE(hierarchy->_setStateMachine(machine));
    // The function rec needs an object of its own class to run on. Without this listener the
    // commands would find no recorder and g_fired would stay empty.
    machine->addStateListener(&recorder);
    machine->addStateListener(ctx);
    // The state may not be current after a single update. The loop gives it at most five and
    // leaves a machine that never gets there to the assertion below, so nothing hangs.
    for (int i = 0; i < 5 && !machine->getCurrentState(); ++i) machine->update();
    ASSERT_NE(machine->getCurrentState(), nullptr);
    ASSERT_TRUE(machine->update());
    // Steps recorded during set-up are dropped, so a case can count updates from zero.
    g_steps.clear();
  }
  void TearDown() override {
    dropSteps();
    // Read before the context is destroyed: an adopted hierarchy goes with it, and asking for its
    // parent afterwards would touch a dead object. A hierarchy without a parent belongs to the
    // fixture and is destroyed separately.
    const bool adopted = hierarchy && hierarchy->getParent();
    if (ctx) ctx->destroy();
    if (hierarchy && !adopted) hierarchy->destroy();
  }

  // Works before the hierarchy is adopted, because it asks the fixture's pointer and not the
  // context. It must not be called once a case has set that pointer to null.
  StateMachine* machine() const { return hierarchy->getStateMachine(); }

  // A step of the machine carrying the parameters; the event as a state passes it.
  StateEvent event(std::initializer_list<objVariable*> params, const User* user = nullptr) {
    // The step is not part of the machine; m_steps owns it. The returned event holds only a plain
    // pointer to it, so the event may be used until dropSteps() and not after.
    State::Function::Step* step = new State::Function::Step;
    for (objVariable* v : params) EXPECT_TRUE(step->_addChild(v, nullptr));
    m_steps.push_back(step);
    StateEvent ev;
    ev.machine = machine();
    ev.state = machine()->getCurrentState();
    ev.step = step;
    ev.user = user;
    return ev;
  }

  // Calls the context's function by its registered name, as a step naming
  // it does, with a step holding the parameters.
  e_evResult callNamed(const char* function, const std::vector<objVariable*>& params) {
    // A vector cannot be passed on as an initializer list, so the event is made with an empty step
    // and the parameters are added afterwards.
    StateEvent ev = event({});
    for (objVariable* v : params) EXPECT_TRUE(ev.step->_addChild(v, nullptr));
    const std::string name = std::string("enContext::") + function;
    const EventFunction* fn = Class::GetEventFunction(name.c_str());
    if (!fn) {
      // The failure has to be raised here. The EV_RESULT_NONE returned next is also what some
      // cases expect, so a misspelt name would otherwise pass for a correct refusal.
      ADD_FAILURE() << name << " is not registered";
      return EV_RESULT_NONE;
    }
    return static_cast<e_evResult>(fn->call(ctx, &ev));
  }

  void dropSteps() {
    for (State::Function::Step* s : m_steps) s->destroy();
    // Emptying the list makes a second call harmless: many cases drop their steps themselves and
    // TearDown does it again.
    m_steps.clear();
  }

  TestContext* ctx = nullptr;
  StepHierarchy* hierarchy = nullptr;
  // A direct member, so it is destroyed after TearDown and outlives the machine that has it as a
  // listener.
  CommandRecorder recorder;
  std::vector<State::Function::Step*> m_steps;
};

TEST_F(ContextTest, RegistersItsValuesAndStartsWithoutParts) {
  EXPECT_STREQ(ctx->getName(), "EngineContext");
  EXPECT_FALSE(ctx->_initOnAdd());
  EXPECT_TRUE(ctx->_doExecute());
  EXPECT_TRUE(ctx->_termOnRemove());
  const Class* cls = &enContext::s_typeInfo;
  for (const char* name : {"Caption", "Hierarchy", "GfxDriver", "Default_FullscreenDims_Normal",
                           "Default_FullscreenDims_Widescreen", "Default_WindowedDims"})
    EXPECT_NE(cls->getValue(name), nullptr) << name;
  // The flags are a bit set, so the one bit is tested and others may be set beside it.
  EXPECT_TRUE(cls->getValue("GfxDriver")->getFlags() & VALUE_FLAG_SETTING);
  EXPECT_NE(Class::GetEventFunction("enContext::PlayMusic"), nullptr);
  EXPECT_NE(Class::GetEventFunction("enContext::Web_EndGame"), nullptr);
  EXPECT_EQ(ctx->getInvitedUserIndex(), -1);
  EXPECT_EQ(ctx->getGfxWindow(), nullptr);
  dropSteps();
}

TEST_F(ContextTest, ExecutesWithOnlyTheStepsItHas) {
  // The fixture's hierarchy exists here but has not been adopted, so the context has no screens,
  // session or web host to step.
  EXPECT_TRUE(ctx->_execute(1.0f / 30.0f));  // nothing at all
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  EXPECT_TRUE(ctx->_execute(0.5f));
  // One frame gives exactly one update. The step 0.5 has an exact float value, so it can be
  // compared without a tolerance.
  ASSERT_EQ(g_steps.size(), 1u);
  EXPECT_EQ(g_steps[0], 0.5f);
}

TEST_F(ContextTest, PendingWebCommandFiresOnceAndAStoppedGameStepsTheScreensByZero) {
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  ContextWebHost host;
  ctx->setWebInterface(&host);
  EXPECT_EQ(host.game, static_cast<hxGameInterface*>(ctx));
  // There is a single place for a pending command, not a queue: two requests before a frame leave
  // one command, and the frame fires it once and clears it.
  ctx->GI_Menu();
  ctx->GI_Menu();
  EXPECT_STREQ(ctx->getPendingCommand(), "Web_MainMenu");
  ASSERT_TRUE(ctx->_execute(0.1f));
  EXPECT_EQ(g_fired, (std::vector<std::string>{"Web_MainMenu"}));
  EXPECT_EQ(ctx->getPendingCommand(), nullptr);
  ctx->GI_Menu();
  ctx->GI_Restart();  // replaces the pending one
  ASSERT_TRUE(ctx->_execute(0.1f));
  // The list grows by one entry, not two: the menu request made just before the restart was
  // overwritten and is lost.
  EXPECT_EQ(g_fired, (std::vector<std::string>{"Web_MainMenu", "Web_RestartGame"}));

  host.running = false;
  ASSERT_TRUE(ctx->_execute(0.1f));
  // The frame was given 0.1, yet the screens are still updated, with a step of 0. A stopped game
  // freezes their time without skipping the update.
  EXPECT_EQ(g_steps.back(), 0.0f);
  // The host is a local of this case, while the context lives on until TearDown, so it must be
  // detached before it goes out of scope.
  ctx->setWebInterface(nullptr);
}

TEST_F(ContextTest, ProfileErrorsBecomeCommandsOfTheScreens) {
  EXPECT_FALSE(ctx->_profileReadError(nullptr));  // no hierarchy yet
  EXPECT_FALSE(ctx->_profileWriteError(nullptr));
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  // No frame is run in this case: the command is fired within the call itself, unlike the web
  // host's commands, which wait for the next _execute.
  EXPECT_TRUE(ctx->_profileReadError(nullptr));
  EXPECT_TRUE(ctx->_profileWriteError(nullptr));
  EXPECT_EQ(g_fired, (std::vector<std::string>{"ProfileReadError", "ProfileWriteError"}));
}

TEST_F(ContextTest, AnswersNamedRootsForItsWholeSubtree) {
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  objNamedTree* holder = new objNamedTree;
  ASSERT_TRUE(hierarchy->_addChild(holder, nullptr));
  EXPECT_TRUE(ctx->_addNamedRoot("Context", ctx));
  holder->addNamedRoot("Holder", holder);  // from below: reaches the context
  // Found under "holder" although it was added as "Holder": the lookup ignores case.
  EXPECT_EQ(ctx->findNamedRoot("holder"), holder);
  EXPECT_EQ(holder->findNamedRoot("Context"), ctx);
  EXPECT_FALSE(ctx->_addNamedRoot("Context", holder));  // held by another object
  // A name that starts with a digit is refused.
  EXPECT_FALSE(ctx->_addNamedRoot("9lives", holder));
  EXPECT_FALSE(ctx->_removeNamedRoot("Holder", ctx));  // another object's entry stays
  EXPECT_EQ(ctx->findNamedRoot("Holder"), holder);
  // The entry is not removed by name here. Destroying the object alone must be enough, or the
  // table would keep a dangling pointer.
  holder->destroy();
  EXPECT_EQ(ctx->findNamedRoot("Holder"), nullptr);  // the object went away
}

TEST_F(ContextTest, CreatesItsSessionAsTheFirstChild) {
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  enSession* session = ctx->_createSession("Game", nullptr);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ctx->getSession(), session);
  // The hierarchy was added first, so finding the session at the head of the list shows that it
  // was put in front of the existing children.
  EXPECT_EQ(ctx->getChildren(), session);
  EXPECT_STREQ(session->getName(), "Game");
  EXPECT_TRUE(ctx->_execute(1.0f / 30.0f));
  session->destroy();
  EXPECT_EQ(ctx->getSession(), nullptr);
}

TEST_F(ContextTest, TerminationReleasesItsPartsAndKeepsTheContextRoot) {
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  EXPECT_TRUE(ctx->_addNamedRoot("Context", ctx));
  EXPECT_TRUE(ctx->_addNamedRoot("Interface", hierarchy));
  ctx->setTransportAddr(new net::TransportAddr);
  EXPECT_TRUE(ctx->_terminate());
  // TearDown asks this pointer for its parent, so it has to be null once the object is gone.
  hierarchy = nullptr;  // destroyed with the children
  EXPECT_EQ(ctx->getHierarchy(), nullptr);
  EXPECT_EQ(ctx->getChildren(), nullptr);
  EXPECT_EQ(ctx->findNamedRoot("Interface"), nullptr);
  EXPECT_EQ(ctx->findNamedRoot("Context"), ctx);
}

// --- State-event functions -------------------------------------------------------------

TEST_F(ContextTest, FunctionsWithMissingParametersFailWithoutFiring) {
  struct Case {
    const char* function;
    std::vector<objVariable*> params;
  };
  // A step takes over the variables given to it, so each row can be called only once. The first
  // row leaves out the signed-in command, which the next case supplies to make the same function
  // succeed.
  const Case kCases[] = {
      {"XLive_DetectSignIn", {stringVar("RequireCommand", "Other")}},
      {"File_IsCacheArchivesComplete", {}},
      {"Web_IsGameStarted", {boolVar("Command", true)}},  // not a text
      {"TestPrivMultiplayer", {stringVar("Allowed", "Fired")}},  // no user
      {"HideScene", {stringVar("Name", "Panel")}},  // the state is no window state
      {"AddEffect", {stringVar("Effect", "Pulse")}},
      {"SetBannerLock", {boolVar("Lock", true)}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(callNamed(c.function, c.params), EV_RESULT_NONE);
  }
  EXPECT_TRUE(g_fired.empty());
  dropSteps();
}

TEST_F(ContextTest, FunctionsFireTheirOutcomes) {
  // Sign-in counts as done: the signed-in command fires.
  StateEvent signIn = event({stringVar("RequireCommand", "Other"), stringVar("SignedInCommand", "Fired")});
  // The context has no hierarchy at this point, yet the command fires: it goes to the machine
  // named in the event.
  EXPECT_EQ(ctx->sef_XLive_DetectSignIn(&signIn), EV_RESULT_HANDLED);
  // Without a web host the game counts as started.
  StateEvent started = event({stringVar("Command", "Fired")});
  EXPECT_EQ(ctx->sef_Web_IsGameStarted(&started), EV_RESULT_HANDLED);
  // A command nobody answers fails the function.
  StateEvent unknown = event({stringVar("Command", "Nobody")});
  EXPECT_EQ(ctx->sef_Web_IsGameStarted(&unknown), EV_RESULT_NONE);
  // A web host whose game has not started: succeed without firing.
  ContextWebHost host;
  ctx->setWebInterface(&host);
  // The same event as before with the same result, but now nothing is fired. Only the list
  // compared at the end tells the two apart.
  EXPECT_EQ(ctx->sef_Web_IsGameStarted(&started), EV_RESULT_HANDLED);
  EXPECT_EQ(ctx->sef_Web_StartGame(&started), EV_RESULT_HANDLED);
  EXPECT_EQ(host.starts, 1);
  ctx->setWebInterface(nullptr);
  // The storage device exists: "DeviceSelected" on the hierarchy's machine.
  ASSERT_TRUE(ctx->adoptHierarchy(hierarchy));
  // The event still carries the command "Fired", but this function ignores it and fires its fixed
  // command on the adopted hierarchy's machine.
  EXPECT_EQ(ctx->sef_XLive_StorageDeviceExists(&started), EV_RESULT_HANDLED);
  // Three entries from six calls: the sign-in, the game counted as started without a host, and the
  // device. The unknown command, the host that has not started and the start request add none.
  EXPECT_EQ(g_fired, (std::vector<std::string>{"Fired", "Fired", "DeviceSelected"}));
  dropSteps();
}

TEST_F(ContextTest, ArchiveCachePollFiresOnlyAfterTheThreadEnded) {
  StateEvent poll = event({stringVar("Command", "Fired")});
  // Never started: nothing to wait for and nothing fires.
  EXPECT_EQ(ctx->sef_File_IsCacheArchivesComplete(&poll), EV_RESULT_HANDLED);
  // The result is the same whether or not a command fires, so the empty list is the real check.
  EXPECT_TRUE(g_fired.empty());
  dropSteps();
}

TEST_F(ContextTest, MusicAndPassiveFunctionsSucceed) {
  StateEvent empty = event({stringVar("Track", "")});
  EXPECT_EQ(ctx->sef_PlayMusic(&empty), EV_RESULT_HANDLED);  // changes nothing
  EXPECT_EQ(ctx->sef_StopMusic(&empty), EV_RESULT_HANDLED);
  // These are called through the registry with a step that holds none of their own parameters, and
  // with no web host attached. They must still succeed, so that a screen's sequence is not held
  // up.
  for (const char* name : {"XLive_ShowSignIn", "XLive_Reboot", "PC_CreateProfile", "PC_TestProfileExists",
                           "SetTextInputLimit", "Web_EndGame", "Web_BreakGame"}) {
    SCOPED_TRACE(name);
    const std::string full = std::string("enContext::") + name;
    const EventFunction* fn = Class::GetEventFunction(full.c_str());
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn->call(ctx, &empty), EV_RESULT_HANDLED);
  }
  EXPECT_TRUE(g_fired.empty());
  dropSteps();
}

// The input limit reaches the host's text field.
TEST_F(ContextTest, SetTextInputLimitSwitchesTheFieldsLimit) {
  EXPECT_EQ(callNamed("SetTextInputLimit", {boolVar("State", true)}), EV_RESULT_HANDLED);
  EXPECT_TRUE(iphone_getTextInputLimit());
  // Switching back off proves that the parameter is read and not just its presence, and leaves the
  // host's setting off for later cases.
  EXPECT_EQ(callNamed("SetTextInputLimit", {boolVar("State", false)}), EV_RESULT_HANDLED);
  EXPECT_FALSE(iphone_getTextInputLimit());
  dropSteps();
}

// The device has no music picker: that step fails, naming what is missing.
// The games portal and the in-app messages go to the host's view controller.
TEST_F(ContextTest, HostPagesGoToTheViewControllerAndTheMissingPickerFails) {
  {
    // The block limits the capture to this one call. The log must name the missing picker and must
    // not hold the general "not wired" message, since both could come with the same result.
    twtest::LogCapture log;
    EXPECT_EQ(callNamed("MusicPicker", {}), EV_RESULT_NONE);
    EXPECT_TRUE(log.contains("music picker")) << log.text();
    EXPECT_FALSE(log.contains("not wired")) << log.text();
  }
  // Each callback notes a different word, so a call that reached the wrong one, or came in the
  // wrong order, shows in the comparison.
  struct Target : iPhoneUsageTarget {
    std::vector<std::string> calls;
    void logVantoEvent(int, int, const char*, int, const char*) override { calls.push_back("event"); }
    void disableVantoEvents(bool) override { calls.push_back("disable"); }
    void showInAppMessage() override { calls.push_back("message"); }
    void showMoreGames() override { calls.push_back("portal"); }
    void alertAnswered(int) override { calls.push_back("answer"); }
  } target;
  iphone_setUsageTarget(&target);
  EXPECT_EQ(callNamed("ShowMoreGames", {}), EV_RESULT_HANDLED);
  EXPECT_EQ(callNamed("ShowInAppMessage", {}), EV_RESULT_HANDLED);
  // The target is a local object, so the global pointer to it must be cleared before the case
  // ends. It also sets up the call without a view controller below.
  iphone_setUsageTarget(nullptr);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"portal", "message"}));
  // Without a view controller the steps do nothing and still end.
  EXPECT_EQ(callNamed("ShowMoreGames", {}), EV_RESULT_HANDLED);
  EXPECT_TRUE(g_fired.empty());
  dropSteps();
}

std::vector<std::string> g_opened;
// The launcher is a plain function pointer and cannot carry state, so the links go to a global
// list that the case clears before use.
bool recordUrl(const char* url) {
  g_opened.push_back(url);
  return true;
}

TEST_F(ContextTest, OpenWebBrowserFallsBackToTheCommonLink) {
  g_opened.clear();
  iphone_setURLLauncher(&recordUrl);
  // The step offers a French link too, but the common one is expected: a link for another language
  // must not be taken just because it is there.
  StateEvent ev = event({stringVar("url", "https://example.org/"), stringVar("url_French", "https://example.org/fr")});
  EXPECT_EQ(ctx->sef_OpenWebBrowser(&ev), EV_RESULT_HANDLED);
  StateEvent none = event({});
  EXPECT_EQ(ctx->sef_OpenWebBrowser(&none), EV_RESULT_HANDLED);  // no link: nothing opens
  iphone_setURLLauncher(nullptr);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"https://example.org/"}));
  dropSteps();
}

TEST_F(ContextTest, MuteReachesEverySound) {
  // Creating the object also installs its module as g_snd. It lives on the heap so that the case
  // can delete it midway and go on without sound.
  auto* sound = new snd::HeadlessSound;
  ASSERT_EQ(g_snd, sound->get());
  ctx->GI_GameMute(true);
  EXPECT_TRUE((*sound)->getHandleGroupMute(snd::Module::ALL));
  ctx->GI_GameMute(false);
  EXPECT_FALSE((*sound)->getHandleGroupMute(snd::Module::ALL));
  // Muting is kept apart from the volumes: after switching it on and off the music is still at its
  // default.
  EXPECT_EQ((*sound)->getHandleGroupVol(snd::Module::MUSIC), snd::Module::s_defaultMusicVolume);
  (*sound)->setHandleGroupVol(snd::Module::EFFECTS, 2.0f, 0.0f);
  // The 2.0 set above is limited to 1.0, the top of the range.
  EXPECT_EQ((*sound)->getHandleGroupVol(snd::Module::EFFECTS), 1.0f);
  delete sound;
  EXPECT_EQ(g_snd, nullptr);
  ctx->GI_GameMute(true);  // no sound module: nothing happens
}

}  // namespace
