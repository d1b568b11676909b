// The shipped city window layout on a headless 64 city: every element the
// window looks up is there with its class, every overlay layout loads, each
// tool control arms the tool it names with its settings, and the tool column
// is the basic tools menu whole; the news strip styles its lines and keeps
// their taps its own; the effects the game plays on it are defined.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiRenderTargetScene.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiSlider.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiTrigger.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "game/advisor/tarnwick_tickerstrip.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/core/tarnwick_layouteffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/tools/tarnwick_citytool_zone.h"
#include "game/tools/tarnwick_citytools.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_advicewindow.h"
#include "game/window/tarnwick_bondwindow.h"
#include "game/window/tarnwick_budgetwindow.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_ordinancewindow.h"
#include "game/window/tarnwick_petitionerwindow.h"
#include "game/window/tarnwick_settingswindow.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/file/File.h"
#include "platform/state/StateMachine.h"
#include "platform/style/StyleMapFactory.h"
#include "platform/user/User.h"
#include "platform_linux/iPhonePaths.h"
#include "CityScreenSupport.h"
#include "WindowTestSupport.h"

using namespace Tarnwick;

namespace {

class CityLayoutTest : public wintest::CityScreenTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    // The window's own file, its overlays named from the bundle, under a
    // hierarchy whose machine has the city's state and layers.
    std::ifstream in(std::filesystem::path(iphone_sourceBundlePath()) / "data/ui/city/city.gvf");
    std::stringstream all;
    all << in.rdbuf();
    std::string layout = all.str();
    ASSERT_FALSE(layout.empty());
    for (size_t at = layout.find("~./"); at != std::string::npos; at = layout.find("~./", at))
      layout.replace(at, 3, "~data/ui/city/");
    styles = new StyleMapFactory;  // as the application makes it: the window's style map
    openCityScreen("cityscreen.gvf", "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"City\"; State City { } "
                                      "State VIEW_ADVICE { } State VIEW_PETITIONER { } }\n" +
                                          layout + "}\n");
  }
  void TearDown() override {
    CityScreenTest::TearDown();
    if (styles) styles->destroy();
  }
  objNode* find(const char* path, const char* cls) const {
    const Class* c = Class::getClass(cls);
    return c ? window->_find(path, c, window, nullptr) : nullptr;
  }

  StyleMapFactory* styles = nullptr;
};

TEST_F(CityLayoutTest, EveryElementTheWindowLooksUpIsThereWithItsClass) {
  static const struct {
    const char* path;
    const char* cls;
  } kElements[] = {
      {"...CityContainer", "Tarnwick::uiCityContainer"},
      {"...View", "Tarnwick::voCity"},
      {"...Hud", "uiContainer"},
      {"...Tool_Active", "uiContainer"},
      {"...Tool_Inactive", "uiContainer"},
      {"...Cancel_Tool", "uiButton"},
      {"...Back_Tool", "uiButton"},
      {"...Confirm_Tool", "uiButton"},
      {"...Options_Tool", "uiButton"},
      {"...Current_Tool", "uiSprite"},
      {"...Move", "uiToggle"},
      {"...Speed_Menu", "uiMenu"},
      {"...Game_Speed", "uiMenu"},
      {"...Adjust_Review", "uiMenu"},
      {"...Hud.Tools.Basic", "uiMenu"},
      {"...Hud...View...Mini", "uiToggle"},
      {"...Maxi", "uiToggle"},
      {"...Hud...View...Grid", "uiToggle"},
      {"...Hud...View...Underground", "uiToggle"},
      {"...Hud...View...PowerOverlay", "uiToggle"},
      {"...Hud...View...WaterOverlay", "uiToggle"},
      {"...Hud...Query", "Tarnwick::CityToolToggle"},
      {"...Hud.Bottom...Buttons", "uiContainer"},
      {"...Hud.Top.RCI", "uiContainer"},
      {"...Hud...Tooltips", "uiTooltipSlot"},
      {"...Hud.Bottom...BuildCost", "uiContainer"},
      {"...Hud.Bottom...Date_Container", "uiContainer"},
      {"...GoToDisaster", "uiButton"},
      {"...Hud...RotateRight", "Tarnwick::CityRotateButton"},
      {"...Hud...RotateLeft", "uiButton"},
      {"...Disaster_Warning", "uiControl"},
      {"...ticker_warning", "uiSprite"},
      {"...DirectionIcon1", "uiSprite"},
      {"...DirectionIcon2", "uiSprite"},
      {"...DirectionIcon3", "uiSprite"},
      {"...DirectionIcon4", "uiSprite"},
      {"...Powerlines", "uiControl"},
      {"...Landfill", "uiControl"},
      {"...ScenarioInfoButton", "uiButton"},
      {"...ScenarioInfo", "uiFrame"},
      {"...Scenario_TextDateLabel", "uiText"},
      {"...Scenario_TextDate", "uiText"},
      {"...Scenario_Text0", "uiText"},
      {"...Scenario_TextVal2", "uiText"},
      {"...TutorialExitButton", "uiButton"},
      {"...Transit.Airport", "uiListItem"},
      {"...Transit.BusStop", "uiListItem"},
      {"...Hud.Color_Key", "uiContainer"},
      {"...TerrainTarget", "Tarnwick::TerrainRenderTarget"},
      {"...ColorTarget", "Tarnwick::ColorRenderTarget"},
      {"...DataTarget", "Tarnwick::DataRenderTarget"},
      {"...OccupantTarget", "Tarnwick::OccupantRenderTarget"},
      {"...CityLink", "Tarnwick::uiCityLinkedContainer"},
  };
  for (const auto& e : kElements) EXPECT_NE(find(e.path, e.cls), nullptr) << e.path << " as " << e.cls;
  // The occupant picture is patched cell by cell: its grid sorter clears
  // what it redraws, so the target's view must not clear the whole picture
  // first (a partial redraw would leave only the changed buildings).
  auto* occupants = static_cast<uiRenderTargetScene*>(find("...OccupantTarget", "Tarnwick::OccupantRenderTarget"));
  ASSERT_NE(occupants, nullptr);
  ASSERT_NE(occupants->getView(), nullptr);
  EXPECT_FALSE(occupants->getView()->m_clearColor);
  // The scene layers the city view and the tools draw into.
  for (const char* layer : {"...Terrain", "...Color", "...Data", "...Occupants", "...Tool_Perimeter",
                            "...Tool_TutPerimeter", "...Tool_Warning", "...Tool_Interface"})
    EXPECT_NE(find(layer, "enSceneLayer"), nullptr) << layer;
  // The date has a text for each of its characters.
  const objNode* date = find("...Date_Container", "uiContainer");
  ASSERT_NE(date, nullptr);
  int digits = 0;
  for (const uiText* d = date->findChild<uiText>(); d; d = date->findChild<uiText>(d)) ++digits;
  EXPECT_GE(digits, 10);
  // The four overlay layouts loaded with their classes.
  EXPECT_NE(window->getSeasonOverlay(), nullptr);
  EXPECT_NE(window->getBuildingSelectWindow(), nullptr);
  EXPECT_NE(window->getQueryWindow(), nullptr);
  EXPECT_NE(window->getMapDataWindow(), nullptr);
  EXPECT_NE(find("...Overlay", "uiValueControl"), nullptr);  // the chooser's control the state names
}

// The shipped layout with the effects factory the application makes, so
// that its effect files load.
class CityLayoutEffectsTest : public CityLayoutTest {
protected:
  void SetUp() override {
    effects = new EffectsFactory;
    CityLayoutTest::SetUp();
  }
  void TearDown() override {
    CityLayoutTest::TearDown();
    effects->destroy();
  }
  // As the application runs a frame: the effect files load, then the window.
  bool frames(int n) {
    for (int i = 0; i < n; ++i) {
      EffectsFactory::get()->update(true);
      if (!harness->frames(1)) return false;
    }
    return true;
  }
  EffectsFactory* effects = nullptr;
};

// The effects the game plays by name on the shipped layout: a tutorial step
// guides through each sub-menu that opens the menu of its control, and each
// control the tutorial guides to can flash: a quarter of a second in a warm
// half light, a quarter as it is; the window's own effects are all defined;
// on a new month the date lights up and settles back.
TEST_F(CityLayoutEffectsTest, TheEffectsTheGamePlaysAreTheLayouts) {
  static const struct {
    const char* control;
    std::vector<std::string> chain;
  } kChains[] = {
      {"...Residential", {"Residential"}},
      {"...Medium", {"Speed", "Medium"}},
      {"...Budget", {"Budget"}},
      {"...Airport", {"Transport", "Transit_Stations", "Airport"}},
      {"...Disaster_Fire", {"Landscape", "Disasters", "Disaster_Fire"}},
  };
  for (const auto& c : kChains) {
    SCOPED_TRACE(c.control);
    std::vector<std::string> names;
    for (const uiControl* control : TutorialScript::SelectControl::chainOf(window, c.control))
      names.push_back(control->getName());
    EXPECT_EQ(names, c.chain);
  }
  for (const char* guided : {"...Residential", "...Road", "...Power", "...Powerlines", "...Speed", "...Medium",
                             "...Budget"})
    EXPECT_TRUE(static_cast<EffectTarget*>(find(guided, "uiControl"))->isEffectMapped(LayoutEffect::kFlash)) << guided;
  for (const LayoutEffect::Entry& e : LayoutEffect::kCityWindow) {
    const auto* target = e.control ? static_cast<EffectTarget*>(find(e.control, "EffectTarget")) : window;
    ASSERT_NE(target, nullptr) << e.control;
    EXPECT_TRUE(target->isEffectMapped(e.effect)) << (e.control ? e.control : "the window") << " " << e.effect;
  }

  auto* residential = static_cast<uiControl*>(find("...Residential", "uiControl"));
  ASSERT_NE(residential, nullptr);
  ASSERT_TRUE(frames(1));
  ASSERT_NE(residential->addEffect(LayoutEffect::kFlash), nullptr);
  ASSERT_TRUE(frames(3));
  EXPECT_LT(residential->getColor().a, 0.5f) << "lit in the first quarter second";
  ASSERT_TRUE(frames(8));
  EXPECT_EQ(residential->getColor().a, 1.0f) << "as it is in the second";
  ASSERT_TRUE(frames(8));
  EXPECT_LT(residential->getColor().a, 0.5f) << "lit again";
  residential->destroyEffect(LayoutEffect::kFlash);
  ASSERT_TRUE(frames(1));
  EXPECT_EQ(residential->getColor().a, 1.0f);

  const auto* date = static_cast<const uiElement*>(find("...Date_Container", "uiContainer"));
  ASSERT_NE(date, nullptr);
  city->SetSimDate(cRZDate(1u, 31u, 1990u).DayNumber());
  // The view spreads a month start over frames of a few milliseconds each:
  // the date moves in the first, the month's event comes when the day's
  // steps have run. A slice of a microsecond spreads it as a busy machine
  // does, so the pulse is counted once the day has ended.
  city->SetDaySlice(1);
  ASSERT_TRUE(sim.RunDays(1));
  ASSERT_TRUE(city->IsDayPending());
  city->FinishPendingDay();
  city->SetDaySlice(voCity::kDaySliceUs, true);
  ASSERT_EQ(window->countEffects(LayoutEffect::kDatePulse, nullptr, 0), 1u) << "the first of the month";
  ASSERT_TRUE(frames(10));
  EXPECT_LT(date->getColor().b, 0.5f) << "the date lit up";
  ASSERT_TRUE(frames(30));
  EXPECT_EQ(date->getColor().b, 1.0f) << "the date settled back";
}

// The news strip of the shipped layout: a line takes the ticker's style (its
// font), a line that can be tapped is underlined with the interface's white
// picture, and the HUD's sweep over its controls (an overlay window opened
// and closed) leaves a tapped line as the ticker left it: no second tap.
TEST_F(CityLayoutTest, TheNewsStripStylesItsLinesAndKeepsTheirTaps) {
  auto* strip = static_cast<TickerStrip*>(find("...Hud...Ticker", "Tarnwick::Ticker"));
  ASSERT_NE(strip, nullptr);
  ASSERT_TRUE(harness->frames(2));
  ASSERT_GE(Ticker::GetActiveMessages().getCount(), 1) << "an empty strip starts a line at once";

  Ticker::TickerMessage advice;  // a selectable advice line, held by nothing
  advice.mKey = 0xC25B11C3;
  advice.mId = 3;
  Ticker::_GetTickerInfo(advice.mKey, advice.mId, advice.mInfo);
  ASSERT_TRUE(advice.mInfo.mSelectable);
  strip->_showMessage(&advice, Vec3f{0.5f, 0.0f, 0.0f}, false);
  uiButton* button = Ticker::GetActiveMessages().getLast()->value.mButton.get();
  ASSERT_NE(button, nullptr);
  const uiMultiValueText* text = Ticker::GetActiveMessages().getLast()->value.mText.get();
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->getStyle(), nullptr) << "the line took the style Ticker_Message";
  EXPECT_TRUE(File::valid(text->m_font)) << "the style gives the line its font";
  const uiSprite* underline = button->findChild<uiSprite>();
  ASSERT_NE(underline, nullptr);
  ASSERT_TRUE(File::valid(underline->m_files[0]));
  const char* picture = File::getFilename(underline->m_files[0]);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(iphone_sourceBundlePath()) / picture)) << picture;

  ceSelected tap;
  tap.source = button;
  strip->_onMessageSelected(&tap);
  ASSERT_FALSE(button->isEnabled());
  window->SetOverlayVisible(true, true, false);
  window->SetOverlayVisible(false, true, false);
  EXPECT_FALSE(button->isEnabled()) << "a tapped line takes no second tap";
  auto* mini = static_cast<uiControl*>(find("...Hud...View...Mini", "uiToggle"));
  ASSERT_NE(mini, nullptr);
  EXPECT_TRUE(mini->isEnabled()) << "the HUD's own controls came back";
}

// The rotate buttons of the shipped HUD, pressed, released and selected as
// a tap does: one tap turns the view one quarter, right or left (the game
// run tarnwick_view taps the right one through the real window).
TEST_F(CityLayoutTest, ATapOnARotateButtonTurnsTheViewAQuarter) {
  static const struct {
    const char* button;
    int turn;
  } kButtons[] = {{"...Hud...RotateRight", 1}, {"...Hud...RotateLeft", 3}};
  for (const auto& b : kButtons) {
    SCOPED_TRACE(b.button);
    auto* button = static_cast<uiButton*>(find(b.button, "uiButton"));
    ASSERT_NE(button, nullptr);
    const int before = int(sg::mCurrentRotation);
    button->_onPressed(nullptr);
    button->_onReleased(nullptr);
    ceSelected e;
    e.source = button;
    button->_dispatchEvent(&e);
    ASSERT_TRUE(harness->frames(2));
    EXPECT_EQ(int(sg::mCurrentRotation), (before + b.turn) % 4);
  }
}

// A building armed from a catalogue shows the icon of the control that
// opened the catalogue in the tool slot, not the icon of the tool before.
TEST_F(CityLayoutTest, ABuildingFromACatalogueShowsThatCataloguesIcon) {
  auto* road = static_cast<CityToolItem*>(find("...Road", "Tarnwick::CityToolItem"));
  ASSERT_NE(road, nullptr);
  ceSelected e;
  e.source = road;
  EXPECT_EQ(road->_dispatchEvent(&e), EV_RESULT_HANDLED);
  window->setActiveTool(nullptr);
  auto* power = static_cast<uiListItem*>(find("...Hud...Power", "uiListItem"));
  ASSERT_NE(power, nullptr);
  e.source = power;
  power->_dispatchEvent(&e);
  EXPECT_EQ(window->getArmingControl(), power);
  const Class* placement = Class::getClass("Tarnwick::CityTool_PlaceBuilding");
  ASSERT_NE(placement, nullptr);
  window->setActiveTool(hxCast<CityTool>(placement->allocate()));
  const auto* slot = static_cast<const uiSprite*>(find("...Current_Tool", "uiSprite"));
  ASSERT_NE(slot, nullptr);
  ASSERT_NE(slot->getAnim(), nullptr);
  EXPECT_STREQ(slot->getAnim(), "build_power");
  window->setActiveTool(nullptr);
}

// An overlay shows its colour key: the overlay's name, its colours from one
// end of its scale to the other, and which end means much (for crime the
// low codes are the worst cells); no overlay, no key.
TEST_F(CityLayoutTest, AnOverlayShowsItsNameAndColourKey) {
  const auto* key = static_cast<const uiElement*>(find("...Hud.Color_Key", "uiContainer"));
  ASSERT_NE(key, nullptr);
  const auto text = [&](const char* path) {
    const auto* t = static_cast<const uiText*>(find(path, "uiText"));
    std::string out;
    for (const unsigned short* c = t ? t->getText() : nullptr; c && *c; ++c) out += char(*c);
    return out;
  };
  ASSERT_TRUE(harness->frames(1));
  EXPECT_FALSE(key->isRenderOn());
  static const struct {
    voCity::e_Overlay overlay;
    const char* name;
    const char* left;
  } kOverlays[] = {{voCity::OVERLAY_LAND_VALUE, "OVERLAY_NAME_LAND_VALUE", "HUD_KEY_LOW"},
                   {voCity::OVERLAY_CRIME, "OVERLAY_NAME_CRIME", "HUD_KEY_HIGH"}};
  for (const auto& o : kOverlays) {
    SCOPED_TRACE(o.name);
    view->setActiveOverlay(o.overlay);
    ASSERT_TRUE(harness->frames(2));
    EXPECT_TRUE(key->isRenderOn());
    EXPECT_EQ(text("...Color_Key.Name"), o.name);
    EXPECT_EQ(text("...Color_Key.Low"), o.left);
    const auto* low = static_cast<const uiElement*>(find("...Color_Key.Swatch0", "uiElement"));
    const auto* high = static_cast<const uiElement*>(find("...Color_Key.Swatch5", "uiElement"));
    ASSERT_TRUE(low && high);
    const RGBAf a = low->getColor(), b = high->getColor();
    EXPECT_TRUE(a.r != b.r || a.g != b.g || a.b != b.b) << "the two ends of the scale look alike";
  }
  view->setActiveOverlay(voCity::OVERLAY_NONE);
  ASSERT_TRUE(harness->frames(2));
  EXPECT_FALSE(key->isRenderOn());
}

TEST_F(CityLayoutTest, EachToolControlArmsItsTool) {
  static const struct {
    const char* control;
    const char* tool;
    int zone;  // the zone type a zone tool takes, -1 for other tools
  } kTools[] = {
      {"...Residential", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kLowDensityResidential},
      {"...Commercial", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kLowDensityCommercial},
      {"...Industrial", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kLowDensityIndustrial},
      {"...Res_High", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kHighDensityResidential},
      {"...Ind_Med", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kMedDensityIndustrial},
      {"...Landfill", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kLandfill},
      {"...Airport", "Tarnwick::CityTool_PlaceZone", goZoneLayer::kAirport},
      {"...Dezone", "Tarnwick::CityTool_ReZone", goZoneLayer::kUndefinedZone},
      {"...Road", "Tarnwick::CityTool_PlaceNetwork", -1},
      {"...Powerlines", "Tarnwick::CityTool_PlaceNetwork", -1},
      {"...Pipes", "Tarnwick::CityTool_PlaceNetwork", -1},
      {"...Bulldoze", "Tarnwick::CityTool_Demolish", -1},
      {"...Trees", "Tarnwick::CityTool_PlaceFlora", -1},
      {"...Raise", "Tarnwick::CityTool_RaiseGround", -1},
      {"...Lower", "Tarnwick::CityTool_LowerGround", -1},
      {"...DispatchFire", "Tarnwick::CityTool_DispatchCrew", -1},
      {"...BusStop", "Tarnwick::CityTool_PlaceBuilding", -1},
  };
  for (const auto& t : kTools) {
    SCOPED_TRACE(t.control);
    CityToolItem* item = static_cast<CityToolItem*>(find(t.control, "Tarnwick::CityToolItem"));
    ASSERT_NE(item, nullptr);
    ceSelected e;
    e.source = item;
    EXPECT_EQ(item->_dispatchEvent(&e), EV_RESULT_HANDLED);
    CityTool* tool = window->getActiveTool();
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->getClass(), Class::getClass(t.tool));
    if (t.zone >= 0) {
      EXPECT_EQ(int(static_cast<CityTool_PlaceZone*>(tool)->getZoneType()), t.zone);
    }
    // The icon the tool shows comes from its control.
    EXPECT_NE(item->_find("...Idle", &uiSprite::s_typeInfo, item, nullptr), nullptr);
    window->setActiveTool(nullptr);
  }
  // The tool column is the basic tools menu whole: an active tool hides all of it.
  const objNode* column = find("...Hud.Tools", "uiContainer");
  const objNode* basic = find("...Hud.Tools.Basic", "uiMenu");
  ASSERT_NE(column, nullptr);
  ASSERT_NE(basic, nullptr);
  int columnItems = 0;
  for (objNode* n = uiWindow::_nextOfClass(column, nullptr, &uiListItem::s_typeInfo); n;
       n = uiWindow::_nextOfClass(column, n, &uiListItem::s_typeInfo), ++columnItems) {
    bool inMenu = false;
    for (const objNode* a = n->getParent(); a && !inMenu; a = a->getParent()) inMenu = a == basic;
    EXPECT_TRUE(inMenu) << n->getName();
  }
  EXPECT_GT(columnItems, 7);
  // Every speed item carries a game speed.
  const objNode* speeds = find("...Speed_Menu", "uiMenu");
  ASSERT_NE(speeds, nullptr);
  int items = 0;
  for (const uiListItem* i = speeds->findChild<uiListItem>(); i; i = speeds->findChild<uiListItem>(i), ++items)
    EXPECT_EQ(i->getValue().getType(), VAL_CUSTOM) << i->getName();
  EXPECT_EQ(items, 4);
}

}  // namespace

namespace {

// One of the city's dialog layouts opened alone in the headless UI harness
// over a new 64 city, in a state that runs the window's setup function.
class CityDialogLayoutTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    delete harness;
    if (styles) styles->destroy();
    if (effects) effects->destroy();
    GlobalEventManager::Shutdown();
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // The city, the registry and the file layer, without a dialog: layouts
  // are then loaded directly.
  void openFiles() {
    ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
    GlobalEventManager::Initialize();
    styles = new StyleMapFactory;
    harness = new twui::Harness;
  }
  // Opens data/ui/city/`layout`, whose window is `name`, under a hierarchy
  // whose machine has the states the dialogs push.
  void open(const char* layout, const char* name, const char* file = "dialog.gvf") {
    ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
    GlobalEventManager::Initialize();
    styles = new StyleMapFactory;  // as the application makes it: the rows' styles
    std::ifstream in(std::filesystem::path(iphone_sourceBundlePath()) / "data/ui/city" / layout);
    std::stringstream all;
    all << in.rdbuf();
    std::string text = all.str();
    ASSERT_FALSE(text.empty()) << layout;
    for (size_t at = text.find("~./"); at != std::string::npos; at = text.find("~./", at))
      text.replace(at, 3, "~data/ui/city/");
    writeFile(file, "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"Dialog\"; State Dialog { } "
                    "State VIEW_ADVICE { } }\n" + text + "}\n");
    harness = new twui::Harness;
    std::string error;
    ASSERT_TRUE(harness->load(file, error)) << error;
    ASSERT_TRUE(harness->frames(1));
    dialog = harness->find<uiWindow>((std::string("...") + name).c_str());
    ASSERT_NE(dialog, nullptr);
  }
  // Below the dialog's window.
  objNode* find(const char* path, const char* cls) const {
    const Class* c = Class::getClass(cls);
    return c && dialog ? dialog->_find(path, c, dialog, nullptr) : nullptr;
  }
  struct Element {
    const char* path;
    const char* cls;
  };
  // Each element is there with its class.
  void expectElements(std::initializer_list<Element> elements) const {
    for (const Element& e : elements) EXPECT_NE(find(e.path, e.cls), nullptr) << e.path << " as " << e.cls;
  }

  Tarnwick::HeadlessCity sim;
  StyleMapFactory* styles = nullptr;
  EffectsFactory* effects = nullptr;
  twui::Harness* harness = nullptr;
  uiWindow* dialog = nullptr;
};

}  // namespace

TEST_F(CityDialogLayoutTest, OrdinancePagesListTheAvailableOrdinancesWithNameAndAmount) {
  open("ordinances.gvf", "Ordinances");
  ASSERT_EQ(dialog->getClass(), &OrdinanceWindow::s_typeInfo);
  ASSERT_EQ(static_cast<OrdinanceWindow*>(dialog)->Init(nullptr), EV_RESULT_HANDLED);
  expectElements({{"...Pages", "uiScrollGroup"},
                  {"...Pages.Panels", "uiContainer"},
                  {"...Buttons.Advisor", "uiButton"},
                  {"...Buttons.Enable", "uiButton"},
                  {"...Buttons.Disable", "uiButton"},
                  {"...Buttons.Back", "uiButton"}});
  const objNode* panels = find("...Pages.Panels", "uiContainer");
  ASSERT_NE(panels, nullptr);
  goOrdinanceLayer* layer = sim.GetCity()->m_ordinanceLayer;
  int pages = 0, rows = 0;
  for (const uiScrollGroupItem* page = panels->findChild<uiScrollGroupItem>(); page;
       page = panels->findChild<uiScrollGroupItem>(page), ++pages) {
    SCOPED_TRACE(page->getName());
    int advisor = 0;
    ASSERT_TRUE(GameWindow::readEnum(GameWindow::find<objVariable>(page, "AdvisorId")->value(), s_cvt_e_AdvisorId_,
                                     advisor));
    const uiList* list = GameWindow::find<uiList>(page, "...List");
    ASSERT_NE(list, nullptr);
    int n = 0;
    for (const uiListItem* row = list->findChild<uiListItem>(); row; row = list->findChild<uiListItem>(row), ++n) {
      // Each row takes its name and amount texts from the row style.
      const uiText* name = GameWindow::find<uiText>(row, "...Ordinance");
      const uiText* cost = GameWindow::find<uiText>(row, "...Cost");
      ASSERT_NE(name, nullptr);
      ASSERT_NE(cost, nullptr);
      EXPECT_NE(wintest::text8(name), "");
    }
    EXPECT_EQ(n, int(layer->GetOrdinanceListSize(uint32_t(advisor))));
    rows += n;
  }
  EXPECT_EQ(pages, kAdvisorCount);
  EXPECT_GT(rows, 0);  // a new city has ordinances open to it
}

TEST_F(CityDialogLayoutTest, AdviceShowsTheAdvisorsDefaultAdvice) {
  open("advice.gvf", "Advice");
  ASSERT_EQ(dialog->getClass(), &AdviceWindow::s_typeInfo);
  expectElements({{"...Title", "uiText"}, {"...Message", "uiText"}, {"...AdvisorImage", "uiValueControl"},
                  {"...Back", "uiButton"}});
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  ASSERT_TRUE(GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, kAdvisor_Budget));
  ASSERT_TRUE(GameWindow::setGlobalEnum(machine, "AdviceType", s_cvt_e_AdviceType_, kAdvice));
  ASSERT_TRUE(GameWindow::setGlobalUInt(machine, "MessageID", 0u));
  StateEvent ev;
  ev.machine = machine;
  EXPECT_EQ(static_cast<AdviceWindow*>(dialog)->SetupAdvice(&ev), EV_RESULT_HANDLED);
}

TEST_F(CityDialogLayoutTest, PetitionShowsAQueuedPetition) {
  open("petition.gvf", "Petition");
  ASSERT_EQ(dialog->getClass(), &PetitionerWindow::s_typeInfo);
  expectElements({{"...Button1", "uiButton"},
                  {"...Button2", "uiButton"},
                  {"...Advisor", "uiButton"},
                  {"...Continue", "uiButton"},
                  {"...Back", "uiButton"},
                  {"...Button1.Label", "uiMultiValueText"},
                  {"...Button2.Label", "uiMultiValueText"},
                  {"...PetitionerImage", "uiValueControl"},
                  {"...Header", "uiMultiValueText"},
                  {"...Petitioner_Name", "uiMultiValueText"},
                  {"...Body", "uiMultiValueText"},
                  {"...Response", "uiMultiValueText"}});
  Petitioner* p = new Petitioner;
  p->petitionerID = 2;
  p->waitTime = 120;
  sim.GetCity()->m_petitionerManager->GetQueue()->RegisterPetitionerWithQueue(p);
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  ASSERT_TRUE(GameWindow::setGlobalUInt(machine, "PetitionerID", 2u));
  StateEvent ev;
  ev.machine = machine;
  ASSERT_EQ(static_cast<PetitionerWindow*>(dialog)->SetupPetitioner(&ev), EV_RESULT_HANDLED);
  // Petition 2 has picture 2: its portrait alone shows.
  ASSERT_TRUE(harness->frames(1));
  const uiRadioGroup* picture = GameWindow::find<uiRadioGroup>(dialog, "...PetitionerImage");
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->getChosen(), nullptr);
  EXPECT_STREQ(picture->getChosen()->getName(), "Picture2");
  // Without the petition's texts in the table it has no answers: Continue
  // and Back instead of the answer buttons, no advisor, no response yet.
  for (const char* hidden : {"...Button1", "...Button2", "...Advisor", "...Response"})
    EXPECT_FALSE(GameWindow::find<uiElement>(dialog, hidden)->isRenderOn()) << hidden;
  for (const char* shown : {"...Continue", "...Back", "...Header", "...Body"})
    EXPECT_TRUE(GameWindow::find<uiElement>(dialog, shown)->isRenderOn()) << shown;
}

// The three budget layouts: each window computes its own period under its
// own labels; the year's estimate equals the layer's, its cash at the
// year's end the funds plus that income less those expenses. Every tax and
// department row opens the adjust window by its command.
TEST_F(CityDialogLayoutTest, BudgetFormsShowTheirOwnPeriods) {
  struct Form {
    const char* layout;
    const Class* cls;
    const char* incomeLabel;
  } forms[] = {{"budget.gvf", &BudgetWindowYTD::s_typeInfo, "BUDGET_INCOME_YEAR"},
               {"budget_month.gvf", &BudgetWindow::s_typeInfo, "BUDGET_INCOME_MONTH"},
               {"budget_todate.gvf", &BudgetWindowEOY::s_typeInfo, "BUDGET_INCOME_TODATE"}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.layout);
    if (harness) {
      delete harness;
      harness = nullptr;
      if (styles) styles->destroy();
      styles = nullptr;
      GlobalEventManager::Shutdown();
      sim.Destroy();
    }
    open(f.layout, "Budget", (std::string("dialog_") + f.layout).c_str());
    ASSERT_EQ(dialog->getClass(), f.cls);
    auto* w = static_cast<BudgetWindow*>(dialog);
    goBudgetLayer* b = sim.GetCity()->GetBudgetLayer();
    b->SetFunds(20000);
    w->bindBudgetLayer(b);
    const int64_t funds = b->GetTotalFunds();
    if (f.cls == &BudgetWindowYTD::s_typeInfo) {
      EXPECT_EQ(w->m_estIncome, b->GetEstIncome());
      EXPECT_EQ(w->m_estExpenses, b->GetEstExpenses());
      EXPECT_EQ(w->m_estCash, funds + b->GetEstIncome() - b->GetEstExpenses());
    } else if (f.cls == &BudgetWindow::s_typeInfo) {
      EXPECT_EQ(w->m_estIncome, b->GetEstIncomeNextMonth());
    } else {
      EXPECT_EQ(w->m_estIncome, b->GetYTDIncome());
      EXPECT_EQ(find("...EstCash", "uiValueText"), nullptr) << "no cash estimate under the year so far";
      EXPECT_NE(find("...BeginningBalance", "uiValueText"), nullptr);
    }
    EXPECT_EQ(w->m_resTaxRate, 7);
    const uiText* label = static_cast<const uiText*>(find("...IncomeLabel", "uiText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(wintest::text8(label).empty(), false);
    for (const char* command : {"Adjust_ResTax", "Adjust_ComTax", "Adjust_IndTax", "Adjust_Education", "Adjust_Health",
                                "Adjust_Fire", "Adjust_Police", "Adjust_Roads", "Adjust_Rail"}) {
      bool found = false;
      for (objNode* n = dialog->_find(&uiTrigger::s_typeInfo, dialog, nullptr); n && !found;
           n = dialog->_find(&uiTrigger::s_typeInfo, dialog, n)) {
        const char* c = static_cast<uiTrigger*>(n)->getCommand();
        found = c && !strcmp(c, command);
      }
      EXPECT_TRUE(found) << command;
    }
  }
}

// The petition list from the advisors' window: a row per queued petition,
// and the row chosen gives the petition dialog its petitioner.
TEST_F(CityDialogLayoutTest, PetitionListOffersTheQueuedPetitions) {
  open("petitions.gvf", "Petitions");
  ASSERT_EQ(dialog->getClass(), &PetitionerSelectWindow::s_typeInfo);
  expectElements({{"...Back", "uiButton"}, {"...Read", "uiButton"}});
  for (uint32_t id : {2u, 5u}) {
    Petitioner* p = new Petitioner;
    p->petitionerID = id;
    p->waitTime = 120;
    sim.GetCity()->m_petitionerManager->GetQueue()->RegisterPetitionerWithQueue(p);
  }
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  StateEvent ev;
  ev.machine = machine;
  auto* window = static_cast<PetitionerSelectWindow*>(dialog);
  ASSERT_EQ(window->SetupPetitionerList(&ev), EV_RESULT_HANDLED);
  uiList* list = GameWindow::find<uiList>(dialog, "...List");
  ASSERT_NE(list, nullptr);
  std::vector<uiListItem*> rows;
  for (uiListItem* r = list->findChild<uiListItem>(); r; r = list->findChild<uiListItem>(r)) rows.push_back(r);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(GameWindow::find<uiText>(rows[0], "...Name"), nullptr) << "rows take the petition row's style";
  EXPECT_EQ(window->SelectPetitioner(&ev), EV_RESULT_NONE) << "nothing chosen yet";
  list->_selectItem(rows[1], nullptr);
  ASSERT_EQ(window->SelectPetitioner(&ev), EV_RESULT_HANDLED);
  const objVariable* chosen = machine->getGlobal("PetitionerID");
  ASSERT_NE(chosen, nullptr);
  unsigned int id = 1, rowId = 2;
  ASSERT_TRUE(GameWindow::valueAsUInt(chosen->value(), id));
  ASSERT_TRUE(GameWindow::valueAsUInt(rows[1]->getValue(), rowId));
  EXPECT_EQ(id, rowId) << "the chosen row's petition";
}

// Every list row of the shipped layouts shows when it is the chosen one:
// selecting it through its list plays the effect that lights its
// background (data/ui/fx/row_selected.gvf), and choosing another row stops
// it. The windowed run of the load list shows the lit row (its golden).
TEST_F(CityDialogLayoutTest, EveryRowLayoutShowsItsSelection) {
  openFiles();
  if (!EffectsFactory::get()) effects = new EffectsFactory;
  for (const char* row : {"data/ui/frontend/load_row.gvf", "data/ui/frontend/starter_row.gvf",
                          "data/ui/city/ordinance_row.gvf", "data/ui/city/tutorial_topic_row.gvf",
                          "data/ui/city/petition_row.gvf"}) {
    SCOPED_TRACE(row);
    std::ifstream in(std::filesystem::path(iphone_sourceBundlePath()) / row);
    std::stringstream all;
    all << in.rdbuf();
    ASSERT_FALSE(all.str().empty());
    std::string first = all.str(), second = first;
    first.replace(first.find("uiListItem Row"), 14, "uiListItem First");
    second.replace(second.find("uiListItem Row"), 14, "uiListItem Second");
    writeFile("rows.gvf", "uiHierarchy Root\n{\n\tuiWindow W { Width = 480.0; Height = 320.0; uiList List { Width = "
                          "400.0; Height = 300.0;\n" + first + second + "} }\n}\n");
    delete harness;
    harness = new twui::Harness;
    std::string error;
    ASSERT_TRUE(harness->load("rows.gvf", error)) << error;
    // As the application runs a frame: the effect files load, then the rows.
    auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        EffectsFactory::get()->update(true);
        if (!harness->frames(1)) return false;
      }
      return true;
    };
    ASSERT_TRUE(frames(1));
    uiList* list = harness->find<uiList>("...List");
    uiListItem* a = harness->find<uiListItem>("...First");
    uiListItem* b = harness->find<uiListItem>("...Second");
    ASSERT_TRUE(list && a && b);
    // The row's lit background is clear at rest; choosing the row plays its
    // "Selected" effect (the name the list plays), which lights it; choosing
    // another row takes it away again.
    for (uiListItem* row : {a, b}) {
      const uiElement* lit = GameWindow::find<uiElement>(row, "...Lit");
      ASSERT_NE(lit, nullptr) << "a row has a background that lights";
      EXPECT_EQ(lit->getColor().a, 0.0f);
    }
    auto playing = [](uiListItem* row) {
      return row->countEffects("Selected", "SelectItem", EffectTarget::COUNT_SKIP_STOPPED);
    };
    list->_selectItem(a, nullptr);
    ASSERT_TRUE(frames(3));
    EXPECT_EQ(playing(a), 1u) << "the chosen row lights";
    EXPECT_EQ(playing(b), 0u);
    list->_selectItem(b, nullptr);
    ASSERT_TRUE(frames(3));
    EXPECT_EQ(playing(a), 0u) << "and goes out when another is chosen";
    EXPECT_EQ(playing(b), 1u);
  }
}

// The bonds window over a city with one 25,000 bond: the overview counts it,
// the bond gets a page of its own (and a page dot) with its figures, and its
// slider half way reschedules it to 61 months at 492, which the overview's
// monthly total follows. A script with "DisableBonds" takes the new loan away.
TEST_F(CityDialogLayoutTest, BondsShowEachBondOnAPageWithItsRepaymentSlider) {
  open("bonds.gvf", "Bonds");
  ASSERT_EQ(dialog->getClass(), &BondsWindow::s_typeInfo);
  expectElements({{"...Pages", "uiPageView"},
                  {"...SelectArea", "uiContainer"},
                  {"...Page1", "uiScrollGroupItem"},
                  {"...PageSelection", "uiRadioGroup"},
                  {"...page_1", "uiRadioToggle"},
                  {"...NewLoan", "uiButton"},
                  {"...Back", "uiButton"}});
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  ASSERT_TRUE(budget->IssueBond(25000));
  BondsWindow* bonds = static_cast<BondsWindow*>(dialog);
  StateEvent ev;
  ASSERT_EQ(bonds->Init(&ev), EV_RESULT_HANDLED);
  auto number = [](const objNode* root, const char* path) {
    unsigned n = ~0u;
    const objVariable* v = root ? GameWindow::find<objVariable>(root, path) : nullptr;
    EXPECT_TRUE(v && GameWindow::valueAsUInt(v->value(), n)) << path;
    return int(n);
  };
  const objNode* area = find("...SelectArea", "uiContainer");
  ASSERT_EQ(area->getChildCount(&uiScrollGroupItem::s_typeInfo, false), 2);
  EXPECT_EQ(find("...PageSelection", "uiRadioGroup")->getChildCount(&uiRadioToggle::s_typeInfo, false), 2);
  const objNode* overview = find("...Page1.Overview", "uiFrame");
  EXPECT_EQ(number(overview, "...NumLoans.Total.Value"), 1);
  EXPECT_EQ(number(overview, "...TotalBorrowed.Total.Value"), 25000);
  EXPECT_EQ(number(overview, "...BorrowLimit.Total.Value"), 250000);
  EXPECT_EQ(number(overview, "...MonthlyTotal.Total.Value"), 250);
  const uiControl* newLoan = static_cast<const uiControl*>(find("...NewLoan", "uiButton"));
  EXPECT_TRUE(newLoan->hasControlState(uiControl::CONTROL_ENABLED_SETTING));

  const objNode* page = area->getLastChild();
  const objNode* info = GameWindow::find<uiFrame>(page, "...LoanInfo");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(static_cast<const uiElement*>(info)->isRenderOn());
  EXPECT_FALSE(GameWindow::find<uiElement>(page, "...Overview")->isRenderOn());
  EXPECT_EQ(number(info, "...Header.Value"), 1);
  EXPECT_EQ(number(info, "...TotalOwed.Total.Value"), 30000);
  EXPECT_EQ(number(info, "...TimeRemaining.Years"), 10);
  EXPECT_EQ(number(info, "...TimeRemaining.Months"), 0);
  uiSlider* slider = GameWindow::find<uiSlider>(info, "...Repay");
  ASSERT_NE(slider, nullptr);
  EXPECT_FLOAT_EQ(slider->getCurrentValue().x, 1.0f);
  EXPECT_EQ(number(slider, "...Max.Years"), 10);
  EXPECT_EQ(number(slider, "...Max.Month"), 0);

  // The arrow leads from the overview to the bond's page.
  ASSERT_TRUE(harness->frames(2));
  uiPageView* pages = GameWindow::find<uiPageView>(dialog, "...Pages");
  const uiControl* right = GameWindow::find<uiControl>(pages, "ScrollRight");
  EXPECT_EQ(pages->getSelection(), find("...Page1", "uiScrollGroupItem"));
  EXPECT_TRUE(right->hasControlState(uiControl::CONTROL_ENABLED_SETTING));
  pages->_scrollRight(nullptr, true);
  ASSERT_TRUE(harness->frames(30));
  EXPECT_EQ(pages->getSelection(), page);

  slider->setCurrentValue(Vec2f(0.5f, 0.0f));
  EXPECT_EQ(budget->GetBond(0).monthlyPayment, 492u);
  EXPECT_EQ(number(info, "...MonthlyTotal.Total.Value"), 492);
  EXPECT_EQ(number(overview, "...MonthlyTotal.Total.Value"), 492);

  // A script that disables bonds: the window built again keeps its pages
  // and offers no new loan.
  writeFile("nobonds.gvf", "Tarnwick::TutorialScript S { Scenario = true; DisableBonds = true; }");
  ASSERT_TRUE(sim.GetGame()->LoadTutorialScriptFile(File::registerFilename("nobonds.gvf", true), true));
  ASSERT_EQ(bonds->Init(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(newLoan->hasControlState(uiControl::CONTROL_ENABLED_SETTING));
  EXPECT_EQ(area->getChildCount(&uiScrollGroupItem::s_typeInfo, false), 2);
}

// The loan window: the slider steps the amount by 5,000 and shows its
// monthly payment; Borrow issues the bond.
TEST_F(CityDialogLayoutTest, LoanChoosesTheAmountInStepsAndIssuesTheBond) {
  open("loan.gvf", "Loan");
  ASSERT_EQ(dialog->getClass(), &LoanAdjustWindow::s_typeInfo);
  expectElements({{"...Amount", "uiSlider"}, {"...Confirm", "uiButton"}, {"...Cancel", "uiButton"}});
  LoanAdjustWindow* loan = static_cast<LoanAdjustWindow*>(dialog);
  StateEvent ev;
  ASSERT_EQ(loan->Init(&ev), EV_RESULT_HANDLED);
  uiSlider* slider = GameWindow::find<uiSlider>(dialog, "...Amount");
  unsigned max = 0;
  ASSERT_TRUE(GameWindow::find<objVariable>(slider, "...Max.Value")->get(max));
  EXPECT_EQ(max, 25000u);
  slider->setCurrentValue(Vec2f(0.2f, 0.0f));
  EXPECT_EQ(loan->m_currentLoan, 5000u);
  unsigned payment = 0;
  ASSERT_TRUE(GameWindow::find<objVariable>(dialog, "...MonthlyPayment.Value")->get(payment));
  EXPECT_EQ(payment, 50u);
  goBudgetLayer* budget = sim.GetCity()->GetBudgetLayer();
  const int32_t before = budget->GetBondCount();
  ASSERT_EQ(loan->Confirm(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(budget->GetBondCount(), before + 1);
  EXPECT_EQ(budget->GetBond(uint32_t(before)).principal, 5000u);
}

// The topics window shows the budget advisor's picture and lists its
// headings on the advice page; a heading picked there is handed on as the
// advice to show.
TEST_F(CityDialogLayoutTest, TopicsListTheAdvisorsHeadingsAndHandOnThePickedOne) {
  open("advisor_topics.gvf", "Topics");
  ASSERT_EQ(dialog->getClass(), &AdvisorTopicsWindow::s_typeInfo);
  expectElements({{"...Pages", "uiPageView"},
                  {"...PageSelection", "uiRadioGroup"},
                  {"...AdvisorImage", "uiValueControl"},
                  {"...Back", "uiButton"},
                  {"...Advisor_List", "uiButton"},
                  {"...Read", "uiButton"}});
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  ASSERT_TRUE(GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, kAdvisor_Budget));
  StateEvent ev;
  ev.machine = machine;
  AdvisorTopicsWindow* topics = static_cast<AdvisorTopicsWindow*>(dialog);
  AdvisorTopicsWindow::nLastPageIndex = 0;
  ASSERT_EQ(topics->SetupTopicLists(&ev), EV_RESULT_HANDLED);
  // One list of each advice type; a new city's budget advisor has advice.
  int lists = 0;
  uiList* advice = nullptr;
  const objNode* pages = find("...Pages", "uiPageView");
  for (const uiScrollGroupItem* page = pages->findChild<uiScrollGroupItem>(); page;
       page = pages->findChild<uiScrollGroupItem>(page), ++lists) {
    objNode* n = GameWindow::find<uiList>(page, "...List");
    ASSERT_NE(n, nullptr);
    int type = -1;
    ASSERT_TRUE(GameWindow::readEnum(GameWindow::find<objVariable>(n, "AdviceType")->value(), s_cvt_e_AdviceType_, type));
    EXPECT_EQ(type, lists);
    if (type == kAdvice) advice = static_cast<uiList*>(n);
  }
  EXPECT_EQ(lists, 3);
  ASSERT_NE(advice, nullptr);
  uiListItem* heading = advice->findChild<uiListItem>();
  ASSERT_NE(heading, nullptr);
  EXPECT_NE(wintest::text8(GameWindow::find<uiText>(heading, "...Name")), "");
  unsigned id = 0;
  ASSERT_TRUE(GameWindow::valueAsUInt(heading->getValue(), id));
  ASSERT_TRUE(harness->frames(1));
  // The picture group shows the budget advisor's picture alone.
  const uiRadioGroup* image = GameWindow::find<uiRadioGroup>(dialog, "...AdvisorImage");
  ASSERT_NE(image, nullptr);
  ASSERT_NE(image->getChosen(), nullptr);
  EXPECT_STREQ(image->getChosen()->getName(), "Budget");
  advice->_selectItem(heading, nullptr);
  ASSERT_EQ(topics->SelectTopic(&ev), EV_RESULT_HANDLED);
  unsigned message = ~0u;
  ASSERT_NE(machine->getGlobal("MessageID"), nullptr);
  ASSERT_TRUE(GameWindow::valueAsUInt(machine->getGlobal("MessageID")->value(), message));
  EXPECT_EQ(message, id);
  EXPECT_EQ(AdvisorTopicsWindow::nLastPageIndex, 0);
}

// A group's arrows lie inside the group: touches outside an element never
// reach its children, so an arrow beside its group would be dead.
TEST_F(CityDialogLayoutTest, ScrollArrowsLieInsideTheirGroups) {
  ASSERT_NO_FATAL_FAILURE(openFiles());
  static const struct {
    const char* layout;
    const char* group;
  } kGroups[] = {{"data/ui/city/advisors.gvf", "...Choice"},
                 {"data/ui/city/ordinances.gvf", "...Pages"},
                 {"data/ui/city/bonds.gvf", "...Pages"},
                 {"data/ui/city/advisor_topics.gvf", "...Pages"},
                 {"data/ui/city/catalogue.gvf", "...Buildings"}};
  for (const auto& g : kGroups) {
    SCOPED_TRACE(g.layout);
    // The catalogue is a style frame, not a window.
    uiElement* window =
        hxCast<uiElement>(objSerial::_load(File::registerFilename(g.layout, true), &uiElement::s_typeInfo));
    ASSERT_NE(window, nullptr);
    const uiElement* group = GameWindow::find<uiScrollGroup>(window, g.group);
    ASSERT_NE(group, nullptr);
    for (const char* name : {"ScrollLeft", "ScrollRight"}) {
      const uiButton* arrow = GameWindow::find<uiButton>(group, name);
      ASSERT_NE(arrow, nullptr) << name;
      const Vec3f& at = arrow->getPosition();
      EXPECT_TRUE(at.x >= 0.0f && at.y >= 0.0f && at.x + arrow->getWidth() <= group->getWidth() &&
                  at.y + arrow->getHeight() <= group->getHeight())
          << name;
    }
    window->destroy();
  }
}

// The dialogs every tutorial and scenario script names load as frames with
// the elements the script fills and listens to.
TEST_F(CityDialogLayoutTest, TheScriptsDialogsHaveWhatTheScriptsUse) {
  ASSERT_NO_FATAL_FAILURE(openFiles());
  static const struct {
    const char* file;
    std::vector<Element> elements;
  } kDialogs[] = {
      {"data/ui/city/tutorial.gvf",
       {{"...Continue", "uiButton"},
        {"...ScrollTutorial", "uiScrollFrame"},
        {"...Tutorial...Header", "uiText"},
        {"...Tutorial...Body", "uiText"},
        {"...Tutorial...BodyStart", "uiText"},
        {"...Tutorial...BodyStart1", "uiText"},
        {"...Tutorial...BodyStart2", "uiText"},
        {"...ScrollBullet", "uiScrollFrame"},
        {"...BulletPoints", "uiButton"}}},
      {"data/ui/city/tutorial_moreinfo.gvf",
       {{"...ExitButton", "uiButton"},
        {"...MoreButton", "uiButton"},
        {"...TopicList", "uiList"},
        {"...Tutorial...Header", "uiText"},
        {"...Tutorial...Body", "uiText"}}},
  };
  for (const auto& d : kDialogs) {
    SCOPED_TRACE(d.file);
    uiFrame* frame = hxCast<uiFrame>(objSerial::_load(File::registerFilename(d.file, true), &uiFrame::s_typeInfo));
    ASSERT_NE(frame, nullptr);
    for (const Element& e : d.elements)
      EXPECT_NE(frame->_find(e.path, Class::getClass(e.cls), frame, nullptr), nullptr) << e.path << " as " << e.cls;
    // A bullet point takes its text from the dialog's "Bullet_Point" style.
    if (uiScrollFrame* bullets = GameWindow::find<uiScrollFrame>(frame, "...ScrollBullet")) {
      uiFrame* point = new uiFrame;
      ASSERT_TRUE(bullets->_addChild(point, nullptr));
      point->setStyle("Bullet_Point");
      EXPECT_NE(GameWindow::find<uiText>(point, "...Body"), nullptr);
    }
    // A topic row takes its name text from the dialog's style.
    if (uiList* topics = GameWindow::find<uiList>(frame, "...TopicList")) {
      uiListItem* row = new uiListItem;
      ASSERT_TRUE(topics->addItem(row));
      EXPECT_NE(GameWindow::find<uiText>(row, "...Name"), nullptr);
    }
    frame->destroy();
  }
}

TEST_F(CityDialogLayoutTest, AdvisorsOfferEachAdvisorAndNameTheChosenOne) {
  open("advisors.gvf", "Advisors");
  ASSERT_EQ(dialog->getClass(), &AdvisorSelectWindow::s_typeInfo);
  expectElements({{"...Choice", "uiScrollGroup"}, {"...Back", "uiButton"}, {"...Ask", "uiButton"}});
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  StateEvent ev;
  ev.machine = machine;
  ASSERT_EQ(static_cast<AdvisorSelectWindow*>(dialog)->SetupAdvisors(&ev), EV_RESULT_HANDLED);
  // Every advisor has a page that reads as its id and got its type.
  int seen = 0;
  for (objNode* n = dialog->_find(&uiScrollGroupItem::s_typeInfo, dialog, nullptr); n;
       n = dialog->_find(&uiScrollGroupItem::s_typeInfo, dialog, n)) {
    int id = 0;
    const objVariable* v = GameWindow::find<objVariable>(n, "AdvisorId");
    ASSERT_NE(v, nullptr) << n->getName();
    ASSERT_TRUE(GameWindow::readEnum(v->value(), s_cvt_e_AdvisorId_, id)) << n->getName();
    EXPECT_EQ(id, ++seen);
    EXPECT_NE(GameWindow::find<objVariable>(n, "AdvisorType"), nullptr) << n->getName();
  }
  EXPECT_EQ(seen, kAdvisorCount);
  ASSERT_EQ(static_cast<AdvisorSelectWindow*>(dialog)->SelectAdvisor(&ev), EV_RESULT_HANDLED);
  int chosen = 0;
  ASSERT_NE(machine->getGlobal("AdvisorId"), nullptr);
  EXPECT_TRUE(GameWindow::readEnum(machine->getGlobal("AdvisorId")->value(), s_cvt_e_AdvisorId_, chosen));
  EXPECT_EQ(chosen, kAdvisor_Budget);
}

// The city's settings state as the shipped screens give it, over the shipped
// window: the four switches show the running game's settings, and going back
// to the city stores a switch the player moved, disasters reaching the
// city's disaster layer.
TEST_F(CityDialogLayoutTest, SettingsSwitchesShowAndStoreTheRunningCitysSettings) {
  ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
  GlobalEventManager::Initialize();
  styles = new StyleMapFactory;
  std::ifstream in(std::filesystem::path(iphone_sourceBundlePath()) / "data/ui/screens.gvf");
  std::stringstream all;
  all << in.rdbuf();
  const std::string screens = all.str();
  // The state "Settings" whole, by its braces.
  const size_t at = screens.find("WindowState Settings");
  ASSERT_NE(at, std::string::npos);
  size_t end = screens.find('{', at);
  ASSERT_NE(end, std::string::npos);
  for (int depth = 0; end < screens.size(); ++end) {
    if (screens[end] == '{') ++depth;
    if (screens[end] == '}' && --depth == 0) break;
  }
  ASSERT_LT(end, screens.size());
  writeFile("settings.gvf", "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"City\"; State City { " +
                                screens.substr(at, end + 1 - at) + " } }\n}\n");

  Game* game = sim.GetGame();
  goDisasterLayer* disasters = sim.GetCity()->GetDisasterLayer();
  ASSERT_NE(disasters, nullptr);
  struct Switch {
    const char* path;
    bool Game::*setting;
    bool value;
  };
  // A mix, so that a switch showing another's setting is caught.
  const Switch switches[] = {{"...Slider_Disasters", &Game::m_disastersEnabled, true},
                             {"...Slider_AutoBudget", &Game::m_autoBudget, false},
                             {"...Slider_Seasons", &Game::m_seasonsEnabled, true},
                             {"...Slider_PowerLine", &Game::m_autoPowerLine, false}};
  for (const Switch& s : switches) game->*s.setting = s.value;
  disasters->EnableDisasters(true);

  harness = new twui::Harness;
  std::string error;
  ASSERT_TRUE(harness->load("settings.gvf", error)) << error;
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  machine->addStateListener(game);
  User player(0);  // the state functions act for the player who opened the window
  ASSERT_TRUE(machine->navigate("City.Settings", 0, &player));
  // The dialog's window loads on the loader's thread: frames until it is
  // shown, for as long as a busy machine takes (a minute at most).
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!harness->find<SettingsWindow>("...Settings") && std::chrono::steady_clock::now() < giveUp) {
    ASSERT_TRUE(harness->frames(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(harness->frames(2));
  dialog = harness->find<SettingsWindow>("...Settings");
  ASSERT_NE(dialog, nullptr);
  for (const Switch& s : switches) {
    const uiSlider* slider = GameWindow::find<uiSlider>(dialog, s.path);
    ASSERT_NE(slider, nullptr) << s.path;
    EXPECT_EQ(slider->getCurrentValue().x, s.value ? 1.0f : 0.0f) << s.path;
  }

  // Disasters off and automatic budget on, then back to the city.
  GameWindow::find<uiSlider>(dialog, "...Slider_Disasters")->setCurrentValue(Vec2f(0.0f, 0.0f));
  GameWindow::find<uiSlider>(dialog, "...Slider_AutoBudget")->setCurrentValue(Vec2f(1.0f, 0.0f));
  ASSERT_TRUE(harness->sendCommand(GameWindow::find<uiButton>(dialog, "...Back"), "Back"));
  ASSERT_TRUE(harness->frames(2));
  EXPECT_FALSE(game->m_disastersEnabled);
  EXPECT_FALSE(disasters->AreDisastersEnabled());
  EXPECT_TRUE(game->m_autoBudget);
  EXPECT_TRUE(game->m_seasonsEnabled);
  EXPECT_FALSE(game->m_autoPowerLine);
  delete harness;  // before the player its states act for
  harness = nullptr;
}
