// The game context's option, profile and achievement functions: the help
// flag, volumes bound to a slider, profile values shown in and taken from
// controls, deferred profile writes, unlocked values and the error window.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "GameContextFixture.h"

#include "snd_audx/sndHeadless.h"
#include "platform/effect/EffectTestSupport.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiValueControl.h"

using namespace ctxtest;

namespace {
// Calls the context's handlers directly with hand-built events and checks their result codes, the
// profile's data, the controls of a loaded window or the commands the recorder heard. A handler
// that looks up a control needs an event whose state is the window state, which windowEvent sets;
// a plain event carries the interface machine's current state instead. The names in this layout
// are the ones the events pass as "Toggle", "Control", "ListItem" and "Message", so a renamed
// control must change in both places. The recorder's list grows during a case, so a comparison of
// the whole list also covers what fired earlier.
const char* const kOptionsWindow =
    "uiWindow Options\n{\n"
    "  uiToggle Help\n  {\n    Value = true;\n  }\n"
    "  uiValueControl Music\n  {\n  }\n"
    "  uiListItem Ach1\n  {\n  }\n"
    "  uiText Message\n  {\n  }\n"
    "}\n";

// The value must get its float type from setup before the payload is written, and is reset once
// the control has taken it. A failed ASSERT leaves only this helper, so the calling test still
// runs on.
void setFloat(uiValueControl* control, float f) {
  Value v;
  ValueType t(VAL_FLOAT32, 1);
  v.setup(&t, MEM_OBJECT);
  v.data.data.f32 = f;
  ASSERT_TRUE(control->setValue(&v, (unsigned int)-1));
  v.reset(MEM_OBJECT);
}

class GameCtxOptions : public GameCtx {
protected:
  // The unchecked cast holds because the fixture's allocator gives every profile a CtxProfileData,
  // which derives from GameProfileData.
  GameProfileData* data() { return static_cast<GameProfileData*>(profile->getData()); }
  template <class T>
  T* control(WindowState* state, const char* name) {
    // The search receives the type info of the same T that the unchecked cast assumes, so the two
    // must stay in step.
    return static_cast<T*>(state->getWindow()->_find(name, &T::s_typeInfo, state->getWindow(), nullptr, true));
  }
};

TEST_F(GameCtxOptions, HelpFlagIsStoredAndTestedWithADeferredWrite) {
  StateEvent set = event({boolVar("DontShow", true)});
  ASSERT_EQ(ctx->Options_SetDontShowHelp(&set), EV_RESULT_HANDLED);
  EXPECT_TRUE(data()->m_dontShowHelp);
  EXPECT_TRUE(profile->isWritePending());  // written on the profile's next update

  // Both commands are named, so the exact list below proves that the stored flag picked one and
  // the other stayed silent.
  StateEvent test = event({stringVar("Command_DontShow", "HelpHidden"), stringVar("Command_Show", "HelpShown")});
  ctx->Options_TestForDontShowHelp(&test);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"HelpHidden"});

  WindowState* state = windowState(kOptionsWindow);
  uiToggle* help = control<uiToggle>(state, "Help");
  ASSERT_TRUE(help->isToggled());  // from the layout's value
  // The flag is still true from the first event, so the false read back below can only come from
  // the toggle's new state.
  help->setToggled(false, nullptr);
  StateEvent toggle = windowEvent(state, {stringVar("Toggle", "Help")});
  ASSERT_EQ(ctx->Options_ToggleDontShowHelp(&toggle), EV_RESULT_HANDLED);
  EXPECT_FALSE(data()->m_dontShowHelp);

  // Each of the next three events breaks one condition: a toggle name that is not in the window, a
  // state that is no window state, and a missing user.
  StateEvent missing = windowEvent(state, {stringVar("Toggle", "NoSuchToggle")});
  EXPECT_EQ(ctx->Options_ToggleDontShowHelp(&missing), EV_RESULT_NONE);
  StateEvent notWindow = event({stringVar("Toggle", "Help")});  // not called from a window state
  EXPECT_EQ(ctx->Options_ToggleDontShowHelp(&notWindow), EV_RESULT_NONE);
  StateEvent noUser = event({boolVar("DontShow", true)}, nullptr);
  EXPECT_EQ(ctx->Options_SetDontShowHelp(&noUser), EV_RESULT_NONE);
}

TEST_F(GameCtxOptions, MusicSliderSetsTheClampedVolume) {
  WindowState* state = windowState(kOptionsWindow);
  uiValueControl* slider = control<uiValueControl>(state, "Music");
  ASSERT_NE(slider, nullptr);
  StateEvent untyped = windowEvent(state, {stringVar("Control", "Music")});
  EXPECT_EQ(ctx->Options_SetMusicVolume(&untyped), EV_RESULT_NONE);  // the slider holds no value yet

  // 1.3 lies above the range, so the profile must end up with 1.0 while the call still counts as
  // handled.
  setFloat(slider, 1.3f);
  StateEvent move = windowEvent(state, {stringVar("Control", "Music")});
  ASSERT_EQ(ctx->Options_SetMusicVolume(&move), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(data()->m_musicVolume, 1.0f);

  // Set-up puts the sound module's current volume into the slider only.
  snd::HeadlessSound sound;
  ASSERT_TRUE(sound.running());
  // 0.4 differs from the slider's 1.3 and the profile's 1.0, so the checks below can tell which of
  // the three volumes was copied where.
  sound->setHandleGroupVol(snd::Module::MUSIC, 0.4f, 0.0f);
  StateEvent setup = windowEvent(state, {stringVar("Control", "Music"), boolVar("Setup", true)});
  EXPECT_EQ(ctx->Options_SetMusicVolume(&setup), EV_RESULT_HANDLED);
  EXPECT_EQ(slider->getValue().getType(), VAL_FLOAT32);
  EXPECT_FLOAT_EQ(slider->getValue().data.data.f32, 0.4f);
  EXPECT_FLOAT_EQ(data()->m_musicVolume, 1.0f);
}

TEST_F(GameCtxOptions, ProfileValuesRoundTripThroughAControl) {
  WindowState* state = windowState(kOptionsWindow);
  uiValueControl* slider = control<uiValueControl>(state, "Music");
  // The value is set in the profile first, then shown: 0.25 must travel from EffectsVolume into
  // the slider.
  data()->m_effectsVolume = 0.25f;
  StateEvent show = windowEvent(state, {stringVar("Control", "Music"), stringVar("ProfileValue", "EffectsVolume")});
  ASSERT_EQ(ctx->Profile_SetValueControlFromValue(&show), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(slider->getValue().data.data.f32, 0.25f);

  // The way back uses another number and another profile value, so 0.6 in AmbientVolume cannot be
  // left over from the 0.25 shown before.
  setFloat(slider, 0.6f);
  StateEvent take = windowEvent(state, {stringVar("Control", "Music"), stringVar("ProfileValue", "AmbientVolume")});
  ASSERT_EQ(ctx->Profile_SetValueFromValueControl(&take), EV_RESULT_HANDLED);
  EXPECT_FLOAT_EQ(data()->m_ambientVolume, 0.6f);

  // With "CheckNull" an empty text leaves the control as it was.
  StateEvent emptyText = windowEvent(state, {stringVar("Control", "Music"), stringVar("ProfileValue", "Nickname"),
                                             boolVar("CheckNull", true)});
  // m_nickname is still null here. The call is handled, yet the slider keeps its float.
  EXPECT_EQ(ctx->Profile_SetValueControlFromValue(&emptyText), EV_RESULT_HANDLED);
  EXPECT_EQ(slider->getValue().getType(), VAL_FLOAT32);
  // Without the flag the empty text is passed on, and the control's value changes type from float
  // to string. This has to come after the checked call, which relies on the float still being
  // there.
  StateEvent noCheck = windowEvent(state, {stringVar("Control", "Music"), stringVar("ProfileValue", "Nickname")});
  EXPECT_EQ(ctx->Profile_SetValueControlFromValue(&noCheck), EV_RESULT_HANDLED);
  EXPECT_EQ(slider->getValue().getType(), VAL_STRING);

  StateEvent unknown = windowEvent(state, {stringVar("Control", "Music"), stringVar("ProfileValue", "NoSuchValue")});
  EXPECT_EQ(ctx->Profile_SetValueControlFromValue(&unknown), EV_RESULT_NONE);
  StateEvent noName = windowEvent(state, {stringVar("Control", "Music")});
  EXPECT_EQ(ctx->Profile_SetValueFromValueControl(&noName), EV_RESULT_NONE);
}

TEST_F(GameCtxOptions, ProfileFunctionsNeedAUserWithAProfile) {
  StateEvent write = event();
  // The call only marks the profile for writing; nothing in this case runs the update that would
  // carry it out.
  EXPECT_EQ(ctx->Profile_Write(&write), EV_RESULT_HANDLED);
  EXPECT_TRUE(profile->isWritePending());
  StateEvent apply = event();
  EXPECT_EQ(ctx->Profile_ApplySettings(&apply), EV_RESULT_HANDLED);
  StateEvent autosave = event();
  // The event names no command, so the handler fires one under a fixed name; the fixture's state
  // must hold a command of that name for the recorder to hear it.
  ctx->Profile_IsLastSavegameAutosave(&autosave);
  EXPECT_EQ(recorder.seen, std::vector<std::string>{"LastSavegameIsNotAutosave"});

  StateEvent fullscreen = event();
  EXPECT_EQ(ctx->Options_ToggleFullscreen(&fullscreen), EV_RESULT_NONE);  // no drawing window here
  EXPECT_EQ(ctx->Options_SetFullscreen(&fullscreen), EV_RESULT_HANDLED);

  StateEvent noUser = event({}, nullptr);
  EXPECT_EQ(ctx->Profile_Write(&noUser), EV_RESULT_NONE);
  EXPECT_EQ(ctx->Profile_Read(&noUser), EV_RESULT_NONE);
  EXPECT_EQ(ctx->Profile_ApplySettings(&noUser), EV_RESULT_NONE);
}

TEST_F(GameCtxOptions, UnlockedValueFiresTheMatchingCommand) {
  struct Case { const char* value; const char* expected; };
  // On a fresh profile FirstPlay reads as set and DontShowHelp as unset. A name the profile does
  // not know counts as locked instead of making the call fail.
  static const Case kCases[] = {{"FirstPlay", "Unlocked"}, {"DontShowHelp", "Locked"}, {"NoSuchValue", "Locked"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    // Without this the second case would also see the first one's command, and the exact
    // comparison would fail.
    recorder.seen.clear();
    StateEvent ev = event({stringVar("Value", c.value), stringVar("Command_Unlocked", "Unlocked"),
                           stringVar("Command_Locked", "Locked")});
    EXPECT_EQ(ctx->Game_TestUnlockedValue_FireCommand(&ev), EV_RESULT_HANDLED);
    EXPECT_EQ(recorder.seen, std::vector<std::string>{c.expected});
  }
  StateEvent noCommands = event({stringVar("Value", "FirstPlay")});
  EXPECT_EQ(ctx->Game_TestUnlockedValue_FireCommand(&noCommands), EV_RESULT_NONE);
}

TEST_F(GameCtxOptions, AchievementTogglesTheLockedEffect) {
  EffectsFactory* effects = new EffectsFactory;
  WindowState* state = windowState(kOptionsWindow);
  uiListItem* item = control<uiListItem>(state, "Ach1");
  ASSERT_NE(item, nullptr);
  // Puts an effect under the name that the event passes as "LockedEffect", so the handler has
  // something to start and stop on this item.
  fxtest::map(item, "Locked", new Effect);
  // Stopped effects are left out of the count, so 1 means the lock is showing and 0 means it was
  // stopped or removed.
  const auto playing = [item] { return item->countEffects("Locked", nullptr, EffectTarget::COUNT_SKIP_STOPPED); };
  objVariable* id = new objVariable;
  id->_setName("Id");
  ValueType t(VAL_UINT8, 1);
  id->value().setup(&t, MEM_OBJECT);
  id->value().data.data.u8 = 3;
  StateEvent update = windowEvent(state, {id, stringVar("ListItem", "Ach1"), stringVar("LockedEffect", "Locked")});
  ASSERT_EQ(ctx->Ach_UpdateAchievement(&update), EV_RESULT_HANDLED);
  EXPECT_EQ(playing(), 1u);  // not earned yet: locked
  // Ids count from one and the array from zero, so the event's Id 3 is entry 2 here.
  profile->getData()->m_achievements[2] = true;
  ASSERT_EQ(ctx->Ach_UpdateAchievement(&update), EV_RESULT_HANDLED);
  EXPECT_EQ(playing(), 0u);  // earned: the lock goes
  // The window goes before the effects factory, while the factory still exists for the item's
  // effects. The list is then cleared because TearDown destroys each state in it and would
  // otherwise destroy this one twice.
  state->destroy();
  windowStates.clear();
  effects->destroy();
}

TEST_F(GameCtxOptions, AchievementNeedsItsArguments) {
  WindowState* state = windowState(kOptionsWindow);
  // The list item and effect are the ones that work in the case above, so the absent Id alone
  // makes the handler refuse.
  StateEvent noId = windowEvent(state, {stringVar("ListItem", "Ach1"), stringVar("LockedEffect", "Locked")});
  EXPECT_EQ(ctx->Ach_UpdateAchievement(&noId), EV_RESULT_NONE);
  StateEvent badItem = windowEvent(state, {stringVar("ListItem", "Nope"), stringVar("LockedEffect", "Locked")});
  EXPECT_EQ(ctx->Ach_UpdateAchievement(&badItem), EV_RESULT_NONE);
}

TEST_F(GameCtxOptions, ErrorWindowShowsTheStoredErrorOnce) {
  WindowState* state = windowState(kOptionsWindow);
  // Storing the error needs no window; only showing it does, which is why the second event comes
  // from the window state.
  StateEvent set = event({stringVar("Error", "Disk full")});
  ASSERT_EQ(ctx->SetError(&set), EV_RESULT_HANDLED);
  StateEvent show = windowEvent(state, {stringVar("Message", "Message")});
  EXPECT_EQ(ctx->InitErrorWindow(&show), EV_RESULT_HANDLED);
  const unsigned short* text = control<uiText>(state, "Message")->getText();
  ASSERT_NE(text, nullptr);
  std::string shown;
  // The control holds 16-bit characters. Narrowing each to a char loses nothing here because the
  // message is plain ASCII.
  for (const unsigned short* p = text; *p; ++p) shown.push_back((char)*p);
  EXPECT_EQ(shown, "Disk full");
  // Showing the error also clears it, so a second error window would find none.
  EXPECT_EQ(ctx->getError(), nullptr);
}
}  // namespace
