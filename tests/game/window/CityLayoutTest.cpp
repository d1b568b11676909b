// The shipped city window layout on a headless 64 city: every element the
// window looks up is there with its class, every overlay layout loads, each
// tool control arms the tool it names with its settings, and the tool column
// is the basic tools menu whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/tools/tarnwick_citytool_zone.h"
#include "game/tools/tarnwick_citytools.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_advicewindow.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_ordinancewindow.h"
#include "game/window/tarnwick_petitionerwindow.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/file/File.h"
#include "platform/state/StateMachine.h"
#include "platform/style/StyleMapFactory.h"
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
    openCityScreen("cityscreen.gvf", "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"City\"; State City { } "
                                      "State VIEW_ADVICE { } State VIEW_PETITIONER { } }\n" +
                                          layout + "}\n");
  }
  objNode* find(const char* path, const char* cls) const {
    const Class* c = Class::getClass(cls);
    return c ? window->_find(path, c, window, nullptr) : nullptr;
  }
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
    GlobalEventManager::Shutdown();
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // Opens data/ui/city/`layout`, whose window is `name`, under a hierarchy
  // whose machine has the states the dialogs push.
  void open(const char* layout, const char* name) {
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
    writeFile("dialog.gvf", "uiHierarchy Root\n{\n\tStateMachine Screens { InitialState = \"Dialog\"; State Dialog { } "
                            "State VIEW_ADVICE { } }\n" + text + "}\n");
    harness = new twui::Harness;
    std::string error;
    ASSERT_TRUE(harness->load("dialog.gvf", error)) << error;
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
  // Without the petition's texts in the table it has no answers: Continue
  // and Back instead of the answer buttons, no advisor, no response yet.
  for (const char* hidden : {"...Button1", "...Button2", "...Advisor", "...Response"})
    EXPECT_FALSE(GameWindow::find<uiElement>(dialog, hidden)->isRenderOn()) << hidden;
  for (const char* shown : {"...Continue", "...Back", "...Header", "...Body"})
    EXPECT_TRUE(GameWindow::find<uiElement>(dialog, shown)->isRenderOn()) << shown;
}

// The dialogs every tutorial and scenario script names load as frames with
// the elements the script fills and listens to.
TEST_F(CityDialogLayoutTest, TheScriptsDialogsHaveWhatTheScriptsUse) {
  ASSERT_TRUE(sim.Create(64, Tarnwick::kAfricanSwallow, 1)) << sim.error();
  GlobalEventManager::Initialize();
  styles = new StyleMapFactory;
  harness = new twui::Harness;  // the registry and the file layer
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
        {"...Tutorial...BodyStart2", "uiText"}}},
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
