// The state functions of the context and the game root that read window
// controls, called from a window state whose window is the settings fixture:
// with "Setup" true each shows the stored setting in its control, with
// "Setup" false it stores what the control holds, and the two agree.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BundleDataSupport.h"
#include "engine/context/StepVars.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTextEntry.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraingenerator.h"
#include "game/shell/tarnwick_context.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "platform/profile/Profile.h"
#include "platform/state/State.h"
#include "platform/user/User.h"
#include "support/TestEnv.h"

using namespace Tarnwick;
using steptest::boolVar;
using steptest::stringVar;

namespace {

// A player's profile that holds the city game's profile data and is never written.
class TestProfile : public Profile {
public:
  // The version is set to the required one, so the data counts as current. m_data is set only once
  // the profile has taken the data as its child.
  TestProfile() {
    ProfileData* data = new ProfileData;
    data->m_version = data->getRequiredVersion();
    if (_addDisposableChild(data, nullptr)) m_data = data;
  }
  bool isCheating() const override { return false; }
  // Returns false and leaves the output pointer unwritten; a caller must not read it.
  bool getProfileName(unsigned short**) const override { return false; }

protected:
  const char* _getSaveProfileName() const override { return "controls"; }
};

class TestSession : public Tarnwick::Session {
public:
  // Stores the pointer alone, so the user must outlive the session. In the fixture the user is a
  // member and the session is destroyed in TearDown.
  void SetUser(const User* user) { m_user = user; }
};

// Widens byte by byte through unsigned char, so a byte from 0x80 up does not turn into a negative
// value first.
std::u16string wideText(const char* s) {
  std::u16string out;
  while (*s) out.push_back((char16_t)(unsigned char)*s++);
  return out;
}
// Building a string from a null pointer is undefined, so null gets a text of its own. A name that
// was not set then differs from an empty one in a failed comparison.
std::u16string text(const unsigned short* s) {
  return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(u"<null>");
}

// The fixture wires together what a settings screen needs: a profile with its game-mode record, a
// session with the names, a city and a loaded window. Tests change a stored value or a control,
// call a state function through an event and look at the other side.
class ContextControlsTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    // The fixture folder as the run names it, before the test moves to its scratch folder.
    const std::string fixture = std::filesystem::absolute(twtest::fixturesDir() + "/game/shell/settings_window.gvf");
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 3)) << sim.error();
    game = sim.GetGame();
    profile = new TestProfile;
    // data and record point into the profile's own data, so a test that writes to them changes
    // exactly what the state functions read through the user.
    data = hxCast<ProfileData>(profile->getData());
    ASSERT_NE(data, nullptr);
    record = static_cast<ProfileData::GameMode_Tarnwick*>(data->getGameMode(GM_TARNWICK));
    ASSERT_NE(record, nullptr);
    user.setProfile(profile);
    session = new TestSession;
    header = new Tarnwick::Session::GameData;
    ASSERT_TRUE(session->setGameData(header, false));
    // The user carries the profile, and the session carries the user and the header. Both links
    // are made before the game is given the session.
    session->SetUser(&user);
    game->_setSession(session);
    goTerrainLayer* terrain = game->GetCity()->GetTerrainLayer();
    // A generator is added only where the terrain layer has none; the layer then holds it as a
    // child.
    if (!terrain->m_generator) {
      ASSERT_TRUE(terrain->_addDisposableChild(new TerrainGenerator, nullptr));
    }
    ctx = new Context;

    std::ifstream in(fixture);
    std::stringstream all;
    all << in.rdbuf();
    // A fixture file that cannot be opened reads as an empty text, so this stops the test here and
    // not later at a missing window.
    ASSERT_FALSE(all.str().empty());
    // The text is copied into the scratch folder because the window file is registered by its bare
    // name.
    writeFile("settings_window.gvf", all.str());
    state = new WindowState;
    state->setWindowFile(File::registerFilename("settings_window.gvf", true));
    // The window may become ready some time after its file is set, so this polls with up to 5000
    // waits of at least a millisecond. If the time runs out the loop just ends, and the null check
    // on the window reports it.
    for (int i = 0; i < 5000 && !state->ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window = state->getWindow();
    ASSERT_NE(window, nullptr);
  }
  // SetUp can stop at a failed assertion, so each pointer is tested first. The order runs from
  // user to used: the steps and the window state go first, the game lets go of the session before
  // that is destroyed, the user lets go of the profile likewise, and the city goes before the data
  // behind it.
  void TearDown() override {
    for (State::Function::Step* s : steps) s->destroy();
    if (state) state->destroy();
    if (ctx) ctx->destroy();
    if (game) game->_setSession(nullptr);
    user.setProfile(nullptr);
    if (session) session->destroy();
    if (profile) profile->destroy();
    sim.Destroy();
    BundleDataTest::TearDown();
  }

  // An event of the window state with the variables as the step's parameters.
  StateEvent event(std::initializer_list<objVariable*> vars) {
    // The variables become children of the step, so an event's parameters live as long as its
    // step.
    State::Function::Step* step = new State::Function::Step;
    for (objVariable* v : vars) EXPECT_TRUE(step->_addChild(v, nullptr));
    // The event holds only a pointer to the step. Keeping the step here until TearDown lets a test
    // call with the same event several times.
    steps.push_back(step);
    StateEvent ev;
    ev.state = state;
    ev.step = step;
    ev.user = &user;
    return ev;
  }
  template <class T>
  T* control(const char* name) {
    return FindControl<T>(window, name);
  }
  float shown(const char* name) {
    // Starts at -1, which no control here is expected to show, so a failed conversion cannot pass
    // for a real 0 or 1.
    float x = -1.0f;
    EXPECT_TRUE(ValueAsFloat(control<uiValueControl>(name)->getValue(), x));
    return x;
  }

  HeadlessCity sim;
  Game* game = nullptr;
  TestProfile* profile = nullptr;
  ProfileData* data = nullptr;
  ProfileData::GameMode_Tarnwick* record = nullptr;
  User user{0};
  TestSession* session = nullptr;
  Tarnwick::Session::GameData* header = nullptr;
  Context* ctx = nullptr;
  WindowState* state = nullptr;
  uiWindow* window = nullptr;
  std::vector<State::Function::Step*> steps;
};

// On/off settings: Setup shows the stored value (a new city's switches show
// their defaults on every visit, whatever the last city stored), a read
// stores the control's.
TEST_F(ContextControlsTest, OnOffSettingsRoundTrip) {
  typedef std::function<e_evResult(const StateEvent*)> Fn;
  // kStored expects the control to follow the stored value; kOn and kOff expect a fixed default
  // whatever is stored.
  enum Shows { kStored, kOn, kOff };
  struct Case {
    const char* name;
    Fn call;
    // Returns a reference, so the loop can both preset the setting and read it back after the
    // call.
    std::function<bool&()> stored;
    Shows shows = kStored;
  } cases[] = {
      {"Options_SetDim", [&](const StateEvent* e) { return ctx->Options_SetDim(e); }, [&]() -> bool& { return data->m_dim; }},
      {"Options_SetVibrate", [&](const StateEvent* e) { return ctx->Options_SetVibrate(e); },
       [&]() -> bool& { return data->m_vibrate; }},
      {"City_Settings_Disasters", [&](const StateEvent* e) { return ctx->City_Settings_Disasters(e); },
       [&]() -> bool& { return record->m_disasters; }, kOn},
      {"City_Settings_AutoBudget", [&](const StateEvent* e) { return ctx->City_Settings_AutoBudget(e); },
       [&]() -> bool& { return record->m_autoBudget; }, kOn},
      {"City_Settings_Seasons", [&](const StateEvent* e) { return ctx->City_Settings_Seasons(e); },
       [&]() -> bool& { return record->m_seasons; }, kOn},
      {"City_Settings_PowerLine", [&](const StateEvent* e) { return ctx->City_Settings_PowerLine(e); },
       [&]() -> bool& { return record->m_powerLine; }, kOff},
      {"Simulation_Settings_Disasters", [&](const StateEvent* e) { return game->Simulation_Settings_Disasters(e); },
       [&]() -> bool& { return game->m_disastersEnabled; }},
      {"Simulation_Settings_AutoBudget", [&](const StateEvent* e) { return game->Simulation_Settings_AutoBudget(e); },
       [&]() -> bool& { return game->m_autoBudget; }},
      {"Simulation_Settings_Seasons", [&](const StateEvent* e) { return game->Simulation_Settings_Seasons(e); },
       [&]() -> bool& { return game->m_seasonsEnabled; }},
      {"Simulation_Settings_PowerLine", [&](const StateEvent* e) { return game->Simulation_Settings_PowerLine(e); },
       [&]() -> bool& { return game->m_autoPowerLine; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both values are needed for the settings with a fixed default. With City_Settings_Disasters
    // stored as false, Setup shows 1 while the stored value stays false; the control is then set
    // to 1 and the read stores true.
    for (bool value : {false, true}) {
      c.stored() = value;
      StateEvent setup = event({stringVar("Control", "Option"), boolVar("Setup", true)});
      ASSERT_EQ(c.call(&setup), EV_RESULT_HANDLED);
      const bool on = c.shows == kStored ? value : c.shows == kOn;
      EXPECT_EQ(shown("Option"), on ? 1.0f : 0.0f);
      EXPECT_EQ(c.stored(), value);  // showing changes nothing
      // The player flips it; the read stores the flip.
      ASSERT_TRUE(SetControlFloat(control<uiValueControl>("Option"), value ? 0.0f : 1.0f));
      StateEvent read = event({stringVar("Control", "Option"), boolVar("Setup", false)});
      ASSERT_EQ(c.call(&read), EV_RESULT_HANDLED);
      EXPECT_EQ(c.stored(), !value);
    }
    // No such control, or not called from a window: refused, nothing stored.
    const bool before = c.stored();
    // The control is set to the opposite of the stored value, so a refused call that stored it
    // anyway would be seen in the last check.
    SetControlFloat(control<uiValueControl>("Option"), before ? 0.0f : 1.0f);
    StateEvent missing = event({stringVar("Control", "NoSuchControl")});
    EXPECT_EQ(c.call(&missing), EV_RESULT_NONE);
    StateEvent notWindow = event({stringVar("Control", "Option")});
    // The control name is valid this time; only the kind of state is wrong.
    State plain;
    notWindow.state = &plain;
    EXPECT_EQ(c.call(&notWindow), EV_RESULT_NONE);
    EXPECT_EQ(c.stored(), before);
  }
}

TEST_F(ContextControlsTest, TerrainSlidersStoreWithinTheLimitsAndShowBack) {
  game->m_limitMountain[0] = 20;
  game->m_limitMountain[1] = 220;
  // The event names controls and holds no values, so one read event serves each slider position
  // and the water slider too.
  StateEvent read = event({stringVar("Control", "Slider"), stringVar("TextValue", "Percent"), boolVar("Setup", false)});
  const struct {
    // The slider's 0 to 1 is spread over the limits: 0.25 gives 20 + 0.25 * (220 - 20) = 70, and
    // the ends give the limits themselves.
    float slider;
    int32_t stored;
  } cases[] = {{0.0f, 20}, {0.25f, 70}, {1.0f, 220}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slider);
    ASSERT_TRUE(SetControlFloat(control<uiValueControl>("Slider"), c.slider));
    ASSERT_EQ(game->Terrain_Edit_SetMountainLevel(&read), EV_RESULT_HANDLED);
    EXPECT_EQ(record->m_mountainLevel, c.stored);
    // Moves the slider away first, so the position found after Setup must have been worked back
    // from the stored level: (70 - 20) / 200 = 0.25.
    SetControlFloat(control<uiValueControl>("Slider"), 0.5f);
    StateEvent setup = event({stringVar("Control", "Slider"), stringVar("TextValue", "Percent"), boolVar("Setup", true)});
    ASSERT_EQ(game->Terrain_Edit_SetMountainLevel(&setup), EV_RESULT_HANDLED);
    EXPECT_NEAR(shown("Slider"), c.slider, 1e-6);
    // The text shows the slider's position and not the stored level: level 70 reads "25%".
    EXPECT_EQ(text(control<uiText>("Percent")->getText()), wideText((std::to_string(int(c.slider * 100)) + "%").c_str()));
  }
  // The water and flora sliders write their own values.
  game->m_limitWater[0] = 0;
  game->m_limitWater[1] = 100;
  SetControlFloat(control<uiValueControl>("Slider"), 0.5f);
  ASSERT_EQ(game->Terrain_Edit_SetWaterLevel(&read), EV_RESULT_HANDLED);
  EXPECT_EQ(record->m_waterLevel, 50);
  // 220 is what the last mountain case stored, so the water slider has left it alone.
  EXPECT_EQ(record->m_mountainLevel, 220);
}

// Centre and corners share one value, with the corners in the low bits: 0x1 is NW, 0x4 is SE and
// 0x8 is NE.
TEST_F(ContextControlsTest, WaterStructureTogglesAndCenterRoundTrip) {
  auto ev = [&](bool setup) {
    return event({stringVar("Center", "Center"), stringVar("ToggleNW", "NW"), stringVar("ToggleSW", "SW"),
                  stringVar("ToggleSE", "SE"), stringVar("ToggleNE", "NE"), boolVar("Setup", setup)});
  };
  record->m_waterStructure = 0x30 | 0x5;  // centre 0x30, NW and SE
  StateEvent setup = ev(true);
  ASSERT_EQ(game->Terrain_Edit_SetWaterStructure(&setup), EV_RESULT_HANDLED);
  EXPECT_TRUE(control<uiToggle>("NW")->isToggled());
  EXPECT_FALSE(control<uiToggle>("SW")->isToggled());
  EXPECT_TRUE(control<uiToggle>("SE")->isToggled());
  EXPECT_FALSE(control<uiToggle>("NE")->isToggled());
  // The scroll group must get the centre alone, with the corner bits 0x5 masked out.
  EXPECT_EQ(control<uiScrollGroup>("Center")->getValue().data.data.u32, 0x30u);
  // The player changes the corners; the read stores centre and corners.
  control<uiToggle>("NW")->setToggled(false, nullptr);
  control<uiToggle>("NE")->setToggled(true, nullptr);
  StateEvent read = ev(false);
  ASSERT_EQ(game->Terrain_Edit_SetWaterStructure(&read), EV_RESULT_HANDLED);
  // NW is off now, so 0x1 is gone; SE was not touched and keeps 0x4; NE adds 0x8. The centre comes
  // back from the scroll group as 0x30.
  EXPECT_EQ(record->m_waterStructure, 0x30u | 0x4u | 0x8u);
}

TEST_F(ContextControlsTest, NamesAreShownCappedAndKept) {
  // One read event serves both names, as they use the same entry; the function called decides
  // where the text goes.
  StateEvent read = event({stringVar("Control", "Name"), boolVar("Setup", false)});
  uiTextEntry* entry = control<uiTextEntry>("Name");
  const std::u16string typed = wideText("Harbourtown on the Long Grey River Mouth");  // 40 units
  entry->setText(reinterpret_cast<const unsigned short*>(typed.c_str()));
  ASSERT_EQ(game->Simulation_Settings_CityName(&read), EV_RESULT_HANDLED);
  EXPECT_EQ(text(header->m_cityName), typed.substr(0, kMaxNameLength));
  // An empty entry keeps the name.
  entry->setText(reinterpret_cast<const unsigned short*>(u""));
  ASSERT_EQ(game->Simulation_Settings_CityName(&read), EV_RESULT_HANDLED);
  EXPECT_EQ(text(header->m_cityName), typed.substr(0, kMaxNameLength));
  // Setup shows the stored name; the mayor's is its own value.
  StateEvent setup = event({stringVar("Control", "Name"), boolVar("Setup", true)});
  ASSERT_EQ(game->Simulation_Settings_CityName(&setup), EV_RESULT_HANDLED);
  // The entry was emptied above, so the text found here can only have come from the stored name.
  EXPECT_EQ(text(entry->getText()), typed.substr(0, kMaxNameLength));
  entry->setText(reinterpret_cast<const unsigned short*>(u"Ada"));
  ASSERT_EQ(game->Simulation_Settings_MayorName(&read), EV_RESULT_HANDLED);
  EXPECT_EQ(text(header->m_mayorName), u"Ada");
  EXPECT_EQ(text(header->m_cityName), typed.substr(0, kMaxNameLength));
  StateEvent missing = event({stringVar("Control", "Option")});  // not a text entry
  EXPECT_EQ(game->Simulation_Settings_MayorName(&missing), EV_RESULT_NONE);
}

// The event carries no parameters: unlike the settings, the call finds the entry named "Cheat"
// without being told.
TEST_F(ContextControlsTest, CheatApplyReadsTheWindowsEntry) {
  const std::u16string code = u"PEBBLE";
  control<uiTextEntry>("Cheat")->setText(reinterpret_cast<const unsigned short*>(code.c_str()));
  StateEvent ev = event({});
  ASSERT_EQ(game->Cheat_Apply(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(game->GetCity()->GetSimDate().Year(), 1965u);
  // An empty entry is no code.
  control<uiTextEntry>("Cheat")->setText(nullptr);
  // An empty entry still counts as handled; NONE is the answer where there is no window state.
  ASSERT_EQ(game->Cheat_Apply(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(game->GetCity()->GetSimDate().Year(), 1965u);
}

}  // namespace
