// The windows around the game: the new-city settings, the settings and
// options switches, the main menu's season, the usage-sharing choice, the
// saved-city list, the starter-city list and scenario pages over a profile's
// real saves, and the more-games links.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/context/enContext.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiSlider.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiValueText.h"
#include "platform/object/objVariable.h"
#include "engine/context/enContext.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_constants.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/window/tarnwick_aboutlegalwindow.h"
#include "support/UsageClient.h"
#include "game/window/tarnwick_citysettingswindow.h"
#include "game/window/tarnwick_loadwindow.h"
#include "game/window/tarnwick_mainwindow.h"
#include "game/window/tarnwick_newgamewindow.h"
#include "game/window/tarnwick_newscenariowindow.h"
#include "game/window/tarnwick_settingswindow.h"
#include "game/window/vanto_moregameswindow.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/profile/ProfileTestEnv.h"
#include "platform/state/StateMachine.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/iPhoneRandomSeed.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "snd_audx/sndHeadless.h"

using namespace Tarnwick;

namespace {

// Records the outcome commands a load fires.
class OutcomeRecorder : public Object {
  HX_CLASS(OutcomeRecorder)
public:
  // Names are appended in the order the commands fire, so a case can compare the whole vector and
  // catch a missing, repeated or extra outcome as well as a wrong one.
  std::vector<std::string> seen;
  e_evResult exists(const StateEvent*) { seen.push_back("SavegameExists"); return EV_RESULT_HANDLED; }
  e_evResult corrupt(const StateEvent*) { seen.push_back("SavegameCorrupt"); return EV_RESULT_HANDLED; }
  e_evResult missing(const StateEvent*) { seen.push_back("NoSavegameExists"); return EV_RESULT_HANDLED; }
};

}  // namespace

// The names registered here must match the "OutcomeRecorder::..." strings that SetUp passes to
// Class::GetEventFunction, since the steps find their handlers by name.
HX_CLASS_IMPL(OutcomeRecorder, Object) {
  REG_EVENT_FUNC("exists", StateEvent, &OutcomeRecorder::exists);
  REG_EVENT_FUNC("corrupt", StateEvent, &OutcomeRecorder::corrupt);
  REG_EVENT_FUNC("missing", StateEvent, &OutcomeRecorder::missing);
}

namespace {

// Appends after the current last child, so siblings stand in the order they were made. The cases
// keep the returned pointer only for use and later destroy just the window at the top.
template <class T>
T* addLast(objNode* parent, const char* name) {
  T* e = new T;
  e->_setName(name);
  EXPECT_TRUE(parent->_addChild(e, parent->getLastChild()));
  return e;
}

// An on/off switch with its two labels.
uiSlider* addSwitch(objNode* parent, const char* name) {
  // The labels hang under the slider itself, which is where alpha() searches for them.
  uiSlider* s = addLast<uiSlider>(parent, name);
  addLast<uiValueText>(s, "Text_On");
  addLast<uiValueText>(s, "Text_Off");
  return s;
}

// The label must exist under the slider, as addSwitch makes it, because the found node is used
// directly.
float alpha(objNode* slider, const char* label) {
  return static_cast<uiValueText*>(slider->_find(label, &uiValueText::s_typeInfo, slider, nullptr))->getColor().a;
}

// Copies up to the terminating zero. A null pointer gives an empty string, so an unset name can be
// compared like any other.
std::u16string u16(const unsigned short* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

// Gives each case a fresh profile, a context holding a session, and a running state machine with
// one state. The event `ev` ties them together and is what the window methods receive, so a case
// can call those methods directly without a screen or real input.
class FrontEnd : public proftest::ProfileTest {
protected:
  void SetUp() override {
    ProfileTest::SetUp();
    // Whatever node is asked about, the topmost parent above it counts as the application. A node
    // without a parent answers itself.
    Profile_iPhone::setFindApplication([](const objNode* n) {
      while (n->getParent()) n = n->getParent();
      return const_cast<objNode*>(n);
    });
    // Installed before the default profile is set, because the cases cast the profile's data to
    // ProfileData.
    Profile_iPhone::setAllocProfileData([](objNode*) -> Profile::Data* { return new ProfileData; });
    ASSERT_STREQ(m_list->setDefaultProfile(), "Player");
    profile = m_user->getProfile();
    ASSERT_NE(profile, nullptr);
    // The probe must listen before the first save, since saved() counts the "SaveOk" entries it
    // has collected.
    probe.listen(profile);
    files = new gvFileFactory;

    context = new enContext;
    session = new Tarnwick::Session;
    ASSERT_TRUE(context->_addChild(session, nullptr));

    machine = new StateMachine;
    machine->_setName("Ui");
    recorder = new OutcomeRecorder;
    machine->addStateListener(recorder);
    State* state = new State;
    state->_setName("List");
    machine->_addChild(state, nullptr);
    // Each outcome command gets one step that calls the recorder's handler of the same meaning, so
    // firing a command by name leaves that name in recorder->seen.
    for (const char* name : {"SavegameExists", "SavegameCorrupt", "NoSavegameExists"}) {
      State::Command* cmd = new State::Command;
      cmd->_setName(name);
      state->_addChild(cmd, nullptr);
      State::Function::Step* s = new State::Function::Step;
      const char* fn = !strcmp(name, "SavegameExists")    ? "OutcomeRecorder::exists"
                       : !strcmp(name, "SavegameCorrupt") ? "OutcomeRecorder::corrupt"
                                                          : "OutcomeRecorder::missing";
      s->setFunction(Class::GetEventFunction(fn));
      cmd->_addChild(s, nullptr);
    }
    // These two have no step because no case fires them; the cases only read whether a window has
    // enabled or disabled them.
    for (const char* name : {"Load", "Delete"}) {
      State::Command* cmd = new State::Command;
      cmd->_setName(name);
      state->_addChild(cmd, nullptr);
    }
    // The machine has to be started and updated before a case runs, because commandEnabled looks
    // for the commands in its current state.
    ASSERT_TRUE(machine->initialize());
    ASSERT_TRUE(machine->update());
    ASSERT_TRUE(machine->update());
    // This step belongs to no command. Cases hang parameters on it as child variables, and the
    // windows reach them through ev.step.
    step = new State::Function::Step;
    ev.machine = machine;
    ev.state = state;
    ev.step = step;
    ev.user = m_user;
  }
  void TearDown() override {
    // The step is outside the machine's tree and needs its own destroy. The machine goes before
    // the recorder, which it holds as a listener, and the context takes the session down with it.
    step->destroy();
    machine->destroy();
    delete recorder;
    context->destroy();
    delete files;
    ProfileTest::TearDown();
  }

  int saved() const { return static_cast<int>(std::count(probe.seen.begin(), probe.seen.end(), "SaveOk")); }

  // Writes a city save of the profile under `id`, or under the header's own
  // unique game id when `id` is null (as the game saves); answers its file.
  std::string save(const char* id, const char* city, int population, std::string* usedId = nullptr) {
    Tarnwick::Session::GameData* header = new Tarnwick::Session::GameData;
    // An id is 36 characters, so 37 leaves room for the terminator; snprintf would cut anything
    // longer.
    char fileId[37];
    std::snprintf(fileId, sizeof fileId, "%s", id ? id : header->getUniqueGameId());
    if (usedId) *usedId = fileId;
    // Widens the name one char at a time, which is right for the plain ASCII names used here but
    // would not decode UTF-8.
    std::u16string name(city, city + std::strlen(city));
    header->m_cityName = ValueData::dupUtf16(reinterpret_cast<const unsigned short*>(name.c_str()), MEM_MAIN);
    header->m_population = population;
    header->m_dateString = ValueData::dupString("1 Mar 1950", MEM_MAIN);
    objTree* game = new objTree;
    // Taken before the write starts, so that only a "SaveOk" arriving after this point ends the
    // wait below.
    const int before = saved();
    EXPECT_TRUE(profile->savegameWrite(0, header, game, fileId));
    header->destroy();
    game->destroy();
    // The write completes later, while the profile list is being updated. The loop stops as soon
    // as the count grows and gives up after 1000 passes, at least two seconds, in which case the
    // check after it fails.
    for (int i = 0; i < 1000 && saved() == before; ++i) {
      m_list->update(0.01f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(saved(), before + 1);
    return profile->getSavegameFilename(0, fileId);
  }
  // Puts the file under the case's home directory and registers its path, because the windows take
  // a file reference and not a path.
  HX_FILE_REF writeText(const std::string& name, const std::string& text) {
    const std::string path = m_home + "/" + name;
    proftest::writeAll(path, text);
    return File::registerFilename(path.c_str(), true);
  }
  template <class W>
  void runUntilLoaded(W* window) {
    // Steps the window at 30 frames a second for at most 3000 frames, which is 100 seconds of
    // window time. The short sleep gives work outside this thread real time to finish. A failed
    // assertion below leaves only this helper, not the calling case.
    for (int i = 0; i < 3000 && window->isLoading(); ++i) {
      window->_update(1.0f / 30.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(window->isLoading());
  }
  // Answers false for a disabled command, but also when there is no current state or no command of
  // that name, so a false result alone does not prove that the command exists.
  bool commandEnabled(const char* name) {
    State* state = machine->getCurrentState();
    for (objNode* c = state ? state->getChildren() : nullptr; c; c = c->getNext())
      if (auto* cmd = hxCast<State::Command>(c); cmd && !strcmp(cmd->getName(), name)) return cmd->isEnabled();
    return false;
  }
  // Asks the session on each call, so after another load it gives the game data held now and not a
  // pointer kept from before.
  const Tarnwick::Session::GameData* gameData() const { return hxCast<Tarnwick::Session::GameData>(session->getGameData()); }

  Profile* profile = nullptr;
  proftest::Probe probe;
  gvFileFactory* files = nullptr;
  enContext* context = nullptr;
  Tarnwick::Session* session = nullptr;
  StateMachine* machine = nullptr;
  OutcomeRecorder* recorder = nullptr;
  State::Function::Step* step = nullptr;
  StateEvent ev;
};

const char kAutosave[37] = "00000000-0000-0000-0000-000000000000";
const char kIdA[37] = "11111111-2222-3333-4444-555555555555";
const char kIdB[37] = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

TEST_F(FrontEnd, CitySettingsDifficultyPowerLinesAndSize) {
  ProfileData* data = hxCast<ProfileData>(profile->getData());
  ASSERT_NE(data, nullptr);
  auto* mode = static_cast<ProfileData::GameMode_Tarnwick*>(data->getGameMode(GM_TARNWICK));
  ASSERT_NE(mode, nullptr);
  // The value 7 matches none of the three difficulties and must be shown as medium with the power
  // lines off, the same as a saved 1.
  const struct {
    int saved;
    const char* shown;
    bool powerOn;
  } cases[] = {{0, "EasyText", true}, {1, "MediumText", false}, {2, "HardText", false}, {7, "MediumText", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    // Stored before the window is made, because Init reads the profile to choose the frame and the
    // switch position.
    mode->m_difficulty = static_cast<e_Difficulty>(c.saved);
    CitySettingsWindow* w = new CitySettingsWindow;
    uiSlider* power = addSwitch(w, "Slider_PowerLine");
    addSwitch(w, "Slider_Seasons");
    for (const char* f : {"EasyText", "MediumText", "HardText"}) addLast<uiFrame>(w, f);
    ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
    // Checks all three frames in each case, so a window that shows the right text but forgets to
    // hide another one fails too. For a saved 2 only "HardText" may be on.
    for (const char* f : {"EasyText", "MediumText", "HardText"})
      EXPECT_EQ(w->_find(f, &uiFrame::s_typeInfo, w, nullptr)->getClass() != nullptr &&
                    static_cast<uiFrame*>(w->_find(f, &uiFrame::s_typeInfo, w, nullptr))->isRenderOn(),
                !strcmp(f, c.shown))
          << f;
    EXPECT_EQ(power->getCurrentValue().x, c.powerOn ? 1.0f : 0.0f);
    w->destroy();
  }

  // Easy turns the power lines on and hard turns them off again, unless the
  // player had them on already or moved the switch since; a half-way switch
  // fades both labels; a low-memory device hides the size choice.
  setenv("TARNWICK_LOW_MEMORY", "1", 1);
  // The last case above left 7 in the profile, so this window opens as medium with the switch off,
  // which is the starting point for the choices below. It has no seasons switch, and Init must
  // still succeed.
  CitySettingsWindow* w = new CitySettingsWindow;
  uiSlider* power = addSwitch(w, "Slider_PowerLine");
  for (const char* f : {"EasyText", "MediumText", "HardText"}) addLast<uiFrame>(w, f);
  uiContainer* size = addLast<uiContainer>(w, "CitySize");
  uiContainer* rg = addLast<uiContainer>(w, "RG");
  const int64_t* funds = Constants::fStartingFunds;  // as the layout's amounts
  const char* names[] = {"Easy", "Medium", "Hard"};
  uiRadioToggle* toggles[3];
  for (int i = 0; i < 3; ++i) {
    toggles[i] = addLast<uiRadioToggle>(rg, names[i]);
    objVariable* amount = new objVariable;
    amount->_setName("Amount");
    // The setup call has to come first: it prepares the storage for one 64-bit value, and the
    // amount is then written through the pointer it leaves behind.
    ValueType t(VAL_INT64, 1);
    amount->value().setup(&t, MEM_OBJECT);
    *amount->value().data.data.i64p = funds[i];
    ASSERT_TRUE(toggles[i]->addVariable(amount));
  }
  ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(size->isRenderOn());
  // The environment is shared by the whole process, so the variable is removed once Init has run,
  // or later cases would also run as low-memory.
  unsetenv("TARNWICK_LOW_MEMORY");
  ceSelected sel;
  ceValueChanged moved;
  moved.source = power;
  // Hands the selection straight to the window's handler and answers where the power-line switch
  // ends up, 1 for on and 0 for off.
  auto choose = [&](int i) {
    sel.source = toggles[i];
    w->_onRadioSelected(&sel);
    return power->getCurrentValue().x;
  };
  // Imitates a move by the player. The value is set first because the event only names the slider,
  // and the handler has to read the new position from it.
  auto flip = [&](float x) {
    power->setCurrentValue({x, 0.0f});
    w->_onSliderToggleChanged(&moved);
  };
  EXPECT_EQ(choose(0), 1.0f);  // easy: on
  EXPECT_EQ(choose(2), 0.0f);  // hard: off again
  EXPECT_TRUE(static_cast<uiFrame*>(w->_find("HardText", &uiFrame::s_typeInfo, w, nullptr))->isRenderOn());
  EXPECT_EQ(choose(1), 0.0f);  // medium: stays off
  flip(1.0f);                  // the player's own choice
  EXPECT_EQ(choose(0), 1.0f);
  EXPECT_EQ(choose(1), 1.0f);  // kept on
  flip(0.0f);
  // Switching off by hand does not stop easy from turning the lines on again.
  EXPECT_EQ(choose(0), 1.0f);
  flip(0.0f);                  // turned off by hand under easy, then on again
  flip(1.0f);
  // The switch stood at 1 before the first choice of hard as well, but there easy had put it on.
  // Here the last move was the player's, so the same choice must leave it alone. The position
  // alone cannot tell the two apart.
  EXPECT_EQ(choose(2), 1.0f);  // the player's, kept
  power->setCurrentValue({0.25f, 0.0f});
  w->_onSliderToggleChanged(&moved);
  // The "on" label takes the slider's position as its alpha and the "off" label the rest: at 0.25
  // they are 0.25 and 1 - 0.25 = 0.75.
  EXPECT_FLOAT_EQ(alpha(power, "Text_On"), 0.25f);
  EXPECT_FLOAT_EQ(alpha(power, "Text_Off"), 0.75f);
  w->destroy();
}

TEST_F(FrontEnd, VolumesVibrationAndTheSavedFlag) {
  // The percentage is cut off, not rounded, so 0.999 gives 99 and only a full 1.0 gives 100.
  // Values outside 0 to 1 are held to the ends. NaN needs its own answer, 0, because converting it
  // to an integer is undefined in C++.
  const struct {
    float value;
    int stored;
  } volumes[] = {{0.999f, 99}, {1.0f, 100}, {0.0f, 0}, {-0.5f, 0}, {1.5f, 100}, {NAN, 0}};
  for (const auto& v : volumes) EXPECT_EQ(SettingsWindowBase::s_volumePercent(v.value), v.stored) << v.value;

  // Without a device that vibrates the frame hides and nothing listens.
  OptionsWindow* plain = new OptionsWindow;
  uiContainer* frame = addLast<uiContainer>(plain, "Vibrate");
  addSwitch(frame, "Slider_Vibrate");
  ASSERT_EQ(plain->Init(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(frame->isRenderOn());
  plain->destroy();

  // Static so that the lambda can use it without a capture. The lambda counts its calls and
  // answers true each time.
  static int rumbles = 0;
  iphone_setVibrator([] { return ++rumbles > 0; });
  // The saved setting starts as off, so the first full move to on below counts as a change.
  hxCast<ProfileData>(profile->getData())->m_vibrate = false;
  OptionsWindow* w = new OptionsWindow;
  frame = addLast<uiContainer>(w, "Vibrate");
  uiSlider* vibrate = addSwitch(frame, "Slider_Vibrate");
  ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(frame->isRenderOn());
  ceValueChanged moved;
  moved.source = vibrate;
  const unsigned before = iphone_vibrationRequests();
  // Only a change to fully on asks for a vibration: 0.5 does nothing, the first 1.0 asks, the
  // repeated 1.0 does not, 0.0 turns it off, and the last 1.0 asks again. That makes two requests.
  for (float p : {0.5f, 1.0f, 1.0f, 0.0f, 1.0f}) {
    vibrate->setCurrentValue({p, 0.0f});
    w->_onVibrateToggleChanged(&moved);
  }
  EXPECT_EQ(iphone_vibrationRequests() - before, 2u);
  EXPECT_EQ(rumbles, 2);
  iphone_setVibrator(nullptr);
  w->destroy();

  // The own-music switch pauses and resumes the music group.
  snd::HeadlessSound module;
  ASSERT_TRUE(module.running());
  SettingsWindow* s = new SettingsWindow;
  uiSlider* music = addLast<uiSlider>(s, "Slider_Music");
  uiText* gameMusic = addLast<uiText>(s, "GameMusic");
  ASSERT_EQ(s->Init(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(gameMusic->isRenderOn());
  // Each call swaps the state. The first pauses the music group and shows the text in place of the
  // slider; the second undoes both.
  s->MusicConfirm(&ev);
  EXPECT_TRUE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
  EXPECT_TRUE(gameMusic->isRenderOn());
  EXPECT_FALSE(music->isRenderOn());
  s->MusicConfirm(&ev);
  EXPECT_FALSE(g_snd->getHandleGroupPaused(snd::Module::MUSIC));
  EXPECT_TRUE(music->isRenderOn());
  // A volume slider sets its group as it moves, before anything stores it.
  ceValueChanged slid;
  slid.source = music;
  // Pairs of slider position and expected group volume. Positions outside 0 to 1 are held to the
  // ends, so 1.5 is heard as 1.0 and -0.5 as 0.0. Neighbouring results differ, so a move that was
  // ignored would show.
  const std::pair<float, float> moves[] = {{0.4f, 0.4f}, {0.0f, 0.0f}, {1.5f, 1.0f}, {0.6f, 0.6f}, {-0.5f, 0.0f}};
  for (const auto& [to, heard] : moves) {
    SCOPED_TRACE(to);
    music->setCurrentValue({to, 0.0f});
    s->_onSliderChanged(&slid);
    EXPECT_FLOAT_EQ(g_snd->getHandleGroupVol(snd::Module::MUSIC), heard);
  }
  // Moving the music slider must leave the effects group at its default.
  EXPECT_FLOAT_EQ(g_snd->getHandleGroupVol(snd::Module::EFFECTS), snd::Module::s_defaultEffectsVolume);

  // "TestGameSaved" fires the command its parameters name.
  for (const char* p : {"GameSaved", "GameNotSaved"}) {
    // The variable's name says which result it is for, and its string names the command to fire
    // for that result. Both are children of the step, where TestGameSaved looks for its
    // parameters.
    objVariable* v = new objVariable;
    v->_setName(p);
    ValueType t(VAL_STRING, 0);
    v->value().setup(&t, MEM_OBJECT);
    v->value().data.data.str = ValueData::dupString(!strcmp(p, "GameSaved") ? "SavegameExists" : "NoSavegameExists",
                                                    MEM_OBJECT);
    step->_addChild(v, nullptr);
  }
  // Asked before GameSaved is called, it fires the "GameNotSaved" command; asked afterwards, the
  // "GameSaved" one. This is why the recorder holds NoSavegameExists first.
  EXPECT_EQ(s->TestGameSaved(&ev), EV_RESULT_HANDLED);
  s->GameSaved(&ev);
  EXPECT_EQ(s->TestGameSaved(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"NoSavegameExists", "SavegameExists"}));
  s->destroy();
}

TEST_F(FrontEnd, MainMenuSeasonIsTheSeededFirstDrawAndTwo) {
  for (uint32_t seed : {1u, 2u, 3u, 77u, 5489u}) {
    SCOPED_TRACE(seed);
    iphone_setRandomSeed(seed);
    // A second generator with the same seed repeats the game's sequence, so the case can work out
    // the season itself. It matches only if the window uses the first number drawn after seeding.
    RandomState expected;
    mt_srand(seed, expected);
    MainWindow* w = new MainWindow;
    // The numbers run in season order from 10 and from 20, so each picture shows which season was
    // picked and from which set.
    w->m_backgroundSpring = 10;
    w->m_backgroundSummer = 11;
    w->m_backgroundAutumn = 12;
    w->m_backgroundWinter = 13;
    w->m_loadingSpring = 20;
    w->m_loadingSummer = 21;
    w->m_loadingAutumn = 22;
    w->m_loadingWinter = 23;
    // No overlay file: the pictures are still stored.
    ASSERT_EQ(w->SetSeasonImage(&ev), EV_RESULT_HANDLED);
    // Keeps the lowest two bits, giving 0 to 3. A draw ending in binary 10 gives season 2, autumn,
    // and so pictures 12 and 22.
    const int season = static_cast<int>(mt_rand(expected) & 3u);
    EXPECT_EQ(w->getSeason(), season);
    EXPECT_EQ(enContext::s_seasonBackgroundImage, 10 + season);
    EXPECT_EQ(enContext::s_seasonLoadingImage, 20 + season);
    w->destroy();
  }
}

TEST_F(FrontEnd, UsageSharingFollowsTheProfile) {
  twtest::UsageClient client;
  ProfileData* data = hxCast<ProfileData>(profile->getData());
  data->m_usageSharing = true;
  AboutLegalWindow* w = new AboutLegalWindow;
  uiText* enable = addLast<uiText>(w, "Enable_Text");
  uiText* disable = addLast<uiText>(w, "Disable_Text");
  w->Init(&ev);
  // The text on show offers the opposite of the current setting: while sharing is on, only the one
  // for disabling it is visible.
  EXPECT_FALSE(enable->isRenderOn());
  EXPECT_TRUE(disable->isRenderOn());
  w->ToggleEnableUsage(&ev);
  // The profile's flag and the logging switch must change together and in opposite senses: sharing
  // off means logging disabled.
  EXPECT_FALSE(data->m_usageSharing);
  EXPECT_TRUE(MTX_IsLoggingDisabled());
  w->ToggleEnableUsage(&ev);
  EXPECT_TRUE(data->m_usageSharing);
  EXPECT_FALSE(MTX_IsLoggingDisabled());
  // Without a user nothing changes.
  StateEvent none;
  w->ToggleEnableUsage(&none);
  EXPECT_TRUE(data->m_usageSharing);
  EXPECT_EQ(w->InitUsage(&none), EV_RESULT_NONE);
  w->destroy();
}

TEST_F(FrontEnd, LoadListLoadsDeletesAndMarksTheAutosave) {
  EXPECT_TRUE(LoadWindow::s_isAutosaveId("00000000-0000-0000-0000-000000000000"));
  EXPECT_FALSE(LoadWindow::s_isAutosaveId(kIdA));
  char id[37];
  // An id must be exactly 36 characters. The first string is too short, and the second has 37,
  // which with its terminator would not fit the buffer.
  EXPECT_FALSE(LoadWindow::s_copyId("short", id));
  EXPECT_FALSE(LoadWindow::s_copyId("11111111-2222-3333-4444-5555555555551", id));

  LoadWindow* w = new LoadWindow;
  ASSERT_TRUE(context->_addChild(w, nullptr));
  EXPECT_EQ(w->Init(&ev), EV_RESULT_NONE);  // no list
  uiList* list = addLast<uiList>(w, "Saves");
  ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
  runUntilLoaded(w);
  // Update is what sets the command states. With no saves there is nothing to load or delete, so
  // both must be off.
  w->Update(&ev);
  EXPECT_FALSE(commandEnabled("Load"));
  EXPECT_FALSE(commandEnabled("Delete"));

  std::string alphaId;
  save(kAutosave, "Auto", 10);
  // Saved under the header's own id, so the id in the file's name and the one inside the save
  // agree, and the id check after loading is meaningful.
  save(nullptr, "Alpha", 1234, &alphaId);
  save(kIdB, "Beta", 99);
  // The same window is initialised again, which must read the saves afresh and pick up the three
  // just written.
  ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
  runUntilLoaded(w);
  std::vector<uiListItem*> rows;
  for (objNode* c = list->getChildren(); c; c = c->getNext())
    if (auto* r = hxCast<uiListItem>(c)) rows.push_back(r);
  ASSERT_EQ(rows.size(), 3u);
  w->Update(&ev);
  EXPECT_TRUE(commandEnabled("Load"));

  // Loading keeps the save's id and marks the game as not new.
  uiListItem* alpha = nullptr;
  for (uiListItem* r : rows) {
    // Each row carries its save's id in a variable. Finding the row by that id keeps the case free
    // of any assumption about the list's order.
    const objVariable* v = static_cast<objVariable*>(r->_find(&objVariable::s_typeInfo));
    if (v && alphaId == v->value().data.data.str) alpha = r;
  }
  ASSERT_NE(alpha, nullptr);
  list->_selectItem(alpha, m_user);
  ASSERT_EQ(w->LoadCity(&ev), EV_RESULT_HANDLED);
  ASSERT_NE(gameData(), nullptr);
  EXPECT_FALSE(gameData()->m_newGame);
  EXPECT_EQ(gameData()->getUniqueGameId(), alphaId);
  EXPECT_EQ(gameData()->m_population, 1234);

  // Deleted: the list is read again without its row.
  w->DeleteCity(&ev);
  runUntilLoaded(w);
  rows.clear();
  for (objNode* c = list->getChildren(); c; c = c->getNext())
    if (auto* r = hxCast<uiListItem>(c)) rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  for (uiListItem* r : rows) {
    const objVariable* v = static_cast<objVariable*>(r->_find(&objVariable::s_typeInfo));
    EXPECT_FALSE(v && alphaId == v->value().data.data.str);
  }
  // One entry in all: the load reported its outcome, and the deletion fired none of the three.
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"SavegameExists"}));
  w->destroy();
}

TEST_F(FrontEnd, StarterListAndScenarioPagesLoadTheRightCity) {
  // The populations, 500 and 700, later tell which of the two cities was really loaded.
  const std::string harbour = save(kIdA, "Harbour", 500);
  // Two scenarios in the file name this save. One has a 9 in its season order and gets no row
  // although the save can be read, so the order alone must rule it out.
  const std::string hills = save(kIdB, "Hills", 700);
  // A missing save and a bad season order get no row; the list counts them.
  const HX_FILE_REF listFile = writeText(
      "starters.gvf", "Tarnwick::ScenarioList starters {\n"
                      "Tarnwick::Scenario gone { ScenarioFile = ~" + m_home + "/nothing.sav; }\n"
                      "Tarnwick::Scenario harbour { ScenarioFile = ~" + harbour +
                      "; CityName = T(\"Port Town\"); ScenarioName = T(\"Harbour\"); SeasonOrder = [1, 2, 3, 0]; }\n"
                      "Tarnwick::Scenario badseason { ScenarioFile = ~" + hills + "; SeasonOrder = [1, 2, 3, 9]; }\n"
                      "Tarnwick::Scenario hills { ScenarioFile = ~" + hills + "; ScenarioName = T(\"Hills\"); }\n}\n");

  NewGameWindow* w = new NewGameWindow;
  ASSERT_TRUE(context->_addChild(w, nullptr));
  // Has to be set before Init, which starts reading the list from it.
  w->m_scenarioListFile = listFile;
  EXPECT_EQ(w->Init(&ev), EV_RESULT_NONE);  // no list element
  uiList* list = addLast<uiList>(w, "Cities");
  ASSERT_EQ(w->Init(&ev), EV_RESULT_HANDLED);
  runUntilLoaded(w);
  std::vector<uiListItem*> rows;
  for (objNode* c = list->getChildren(); c; c = c->getNext())
    if (auto* r = hxCast<uiListItem>(c)) rows.push_back(r);
  // Two of the four scenarios are left. The rows are entries 1 and 3 of the file, counted from 0,
  // so a row's position cannot serve as an index into the file; rowScenario must give the right
  // scenario for each.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(u16(w->rowScenario(rows[0])->m_scenarioName), u"Harbour");
  EXPECT_EQ(u16(w->rowScenario(rows[1])->m_scenarioName), u"Hills");
  w->Update(&ev);
  EXPECT_TRUE(commandEnabled("Load"));

  EXPECT_EQ(w->LoadCity(&ev), EV_RESULT_HANDLED);  // nothing selected
  EXPECT_TRUE(recorder->seen.empty());
  list->_selectItem(rows[0], m_user);
  std::string ids[2];
  // Starts the same city twice. Each game needs an id of its own, different from the starter's and
  // from the other game's, because saves are filed by id.
  for (std::string& id : ids) {
    ASSERT_EQ(w->LoadCity(&ev), EV_RESULT_HANDLED);
    ASSERT_NE(gameData(), nullptr);
    id = gameData()->getUniqueGameId();
    EXPECT_NE(id, kIdA);
  }
  EXPECT_NE(ids[0], ids[1]);
  const Tarnwick::Session::GameData* data = gameData();
  EXPECT_TRUE(data->m_newGame);
  // The scenario's own city name replaces the "Harbour" stored in the save, while the population
  // still comes from the save.
  EXPECT_EQ(u16(data->m_cityName), u"Port Town");
  EXPECT_EQ(data->m_population, 500);
  EXPECT_EQ(data->m_tutorialScript, kNoFile);
  const int order[] = {1, 2, 3, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(data->GetSeasonOrder(i), order[i]);
  // No name typed: the mayor's name stays as it was.
  ASSERT_EQ(w->LoadScript(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(gameData()->m_mayorName, nullptr);
  w->destroy();

  // The pages: a dot carries its page's number and the window each page's
  // scenario, so the page after the unreadable scenarios loads the right
  // city. The page on show decides: turned by a swipe, or by a tapped dot.
  NewScenarioWindow* p = new NewScenarioWindow;
  ASSERT_TRUE(context->_addChild(p, nullptr));
  p->m_scenarioListFile = listFile;
  uiPageView* pages = addLast<uiPageView>(p, "Pages");
  uiContainer* area = addLast<uiContainer>(pages, "SelectArea");
  // The layout holds a single page and a single dot. Two scenarios can be read, so the window has
  // to supply the second of each itself.
  addLast<uiScrollGroupItem>(area, "Page1");
  uiRadioGroup* group = addLast<uiRadioGroup>(pages, "PageSelection");
  addLast<uiRadioToggle>(group, "page_1");
  ASSERT_EQ(p->Init(&ev), EV_RESULT_HANDLED);
  runUntilLoaded(p);
  EXPECT_EQ(p->getPageCount(), 2);
  std::vector<int> values;
  std::vector<uiRadioToggle*> toggles;
  for (objNode* c = group->getChildren(); c; c = c->getNext())
    if (auto* t = hxCast<uiRadioToggle>(c)) {
      toggles.push_back(t);
      values.push_back(t->getValue().data.data.i32);
    }
  EXPECT_EQ(values, (std::vector<int>{0, 1}));
  // The pages are updated before the dots because the chosen dot follows the page on show.
  pages->_update(0.0f);  // the first page goes on show
  group->_update(0.0f);
  EXPECT_EQ(group->getChosen(), toggles[0]);
  pages->_scrollRight(m_user, false);  // a swipe
  group->_update(0.0f);
  EXPECT_EQ(group->getChosen(), toggles[1]);  // its dot lit
  // The starter-city loads above left their outcomes here; cleared so that exactly one outcome is
  // expected from the next load.
  recorder->seen.clear();
  ASSERT_EQ(p->LoadCity(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(recorder->seen, (std::vector<std::string>{"SavegameExists"}));
  // The second page is Hills with 700. Using the page number 1 as an index into the file would
  // give Harbour with 500 instead.
  EXPECT_EQ(gameData()->m_population, 700);
  ceSelected tapped;  // the first dot tapped turns back to the first page
  tapped.source = toggles[0];
  tapped.user = m_user;
  group->onRadioToggleSelected(&tapped);
  ASSERT_EQ(pages->getSelection(), hxCast<uiScrollGroupItem>(area->getChildren()));
  ASSERT_EQ(p->LoadCity(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(gameData()->m_population, 500);
  p->destroy();
}

TEST_F(FrontEnd, MoreGamesPanelsAndLinks) {
  // Static so that the launcher lambda can fill it without a capture, and cleared because it would
  // keep its contents if the case ran again in the same process.
  static std::vector<std::string> opened;
  opened.clear();
  iphone_setURLLauncher([](const char* url) {
    opened.push_back(url);
    return true;
  });
  const HX_FILE_REF set = writeText("games.gvf",
                                    "Vanto::MoreGamesSet games {\n"
                                    "Vanto::MoreGamesSet::Node a { URL = \"https://example.org/a\"; }\n"
                                    "Vanto::MoreGamesSet::Node b { URL = \"javascript:alert(1)\"; }\n"
                                    "Vanto::MoreGamesSet::Node c { }\n"
                                    "Vanto::MoreGamesSet::Node d { URL = \"file:///etc/passwd\"; }\n}\n");
  // A static setting that outlives the window, so it is put back to 0.1 at the end of the case.
  Vanto::MoreGamesWindow::s_nodePause = 0.0f;
  Vanto::MoreGamesWindow* w = new Vanto::MoreGamesWindow;
  uiScrollGroup* group = addLast<uiScrollGroup>(w, "Group");
  uiContainer* panels = addLast<uiContainer>(group, "Panels");
  // Without the parameter nothing starts.
  ASSERT_EQ(w->SetupWindow(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(w->isLoading());
  objVariable* v = new objVariable;
  v->_setName("MoreGamesFile");
  ValueType t(VAL_FILE, 1);
  v->value().setup(&t, MEM_OBJECT);
  *v->value().data.data.file = set;
  step->_addChild(v, nullptr);
  ASSERT_EQ(w->SetupWindow(&ev), EV_RESULT_HANDLED);
  runUntilLoaded(w);
  std::vector<uiScrollGroupItem*> items;
  for (objNode* c = panels->getChildren(); c; c = c->getNext())
    if (auto* i = hxCast<uiScrollGroupItem>(c)) items.push_back(i);
  // Each node gets a panel, even one with no link or with a link that will not be opened.
  ASSERT_EQ(items.size(), 4u);
  // Panels are selected by name, so the one under test is called "Panel" and renamed afterwards.
  // Otherwise the next search could find the same panel again.
  for (uiScrollGroupItem* item : items) {
    item->_setName("Panel");
    group->selectScrollGroupItem("Panel", m_user);
    ASSERT_EQ(group->getSelection(), item);
    EXPECT_EQ(w->SelectGame(&ev), EV_RESULT_HANDLED);
    item->_setName("Seen");
  }
  // Selecting is handled for all four panels, but only the https link reaches the launcher. The
  // javascript and file links and the missing one open nothing.
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/a"}));
  // The launcher is global and is removed so that later cases do not add to this list.
  iphone_setURLLauncher(nullptr);
  Vanto::MoreGamesWindow::s_nodePause = 0.1f;
  w->destroy();
}

}  // namespace
