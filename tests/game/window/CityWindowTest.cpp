// The city window on a headless 64 city with the fixture HUD: binding, tools
// armed from controls with the calendar following them, the counters, the
// date digits, gestures and the shake, the weather frames, the dialogs and the
// catalogue arming the placement tool for its selected building.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/scene/enGridSorter.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiDragButton.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiToggle.h"
#include "game/advisor/tarnwick_petitionerqueue.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_soakrun.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/tools/tarnwick_citytool_atomic.h"
#include "game/tools/tarnwick_citytool_zone.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goelectricalstormdisaster.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/tools/tarnwick_citytools.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/window/tarnwick_querywindow.h"
#include "game/window/tarnwick_buildingselectwindow.h"
#include "game/tools/tarnwick_citytool_building.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiStyleFrame.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/style/StyleMapFactory.h"
#include "game/view/tarnwick_uicitylinkedcontainer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_mapdatawindow.h"
#include "engine/ui/uiValueControl.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/input/inpDevice.h"
#include "platform/state/StateMachine.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"
#include "support/UiHarness.h"
#include "CityScreenSupport.h"
#include "../tools/ToolTestSupport.h"
#include "WindowTestSupport.h"

using namespace Tarnwick;

namespace {

// A tool that keeps the bottom buttons (as the query tool does) and has one
// registered value for the control variables to land in.
class BottomButtonsTool : public CityTool {
  HX_CLASS(BottomButtonsTool)
public:
  bool showBottomButtons() const override { return true; }
  int m_level = 0;
};

}  // namespace

HX_CLASS_IMPL(BottomButtonsTool, CityTool) { REG_VALUE("Level", m_level, 0); }

namespace {

std::string readFixture(const char* rel) {
  std::ifstream in(std::filesystem::absolute(twtest::fixturesDir() + rel));
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class CityWindowTest : public wintest::CityScreenTest {
protected:
  void SetUp() override {
    const std::string hudText = readFixture("/game/window/cityhud.gvf");
    BundleDataTest::SetUp();
    openCityScreen("cityhud.gvf", hudText);
  }
  // The factories a test made go after the window that used them.
  void TearDown() override {
    CityScreenTest::TearDown();
    if (styles) styles->destroy();
    if (effects) effects->destroy();
  }
  EffectsFactory* effects = nullptr;
  StyleMapFactory* styles = nullptr;

  // Gives the game the script of that file and the window the game: the
  // script with its dialog over the city.
  TutorialScript* startScript(const char* file) {
    TutorialScript* script = nullptr;
    [&] {
      ASSERT_TRUE(sim.GetGame()->LoadTutorialScriptFile(File::registerFilename(file, true), true));
      window->setCity(view);
      script = sim.GetGame()->GetTutorialScript();
      ASSERT_NE(script, nullptr);
      ASSERT_NE(script->getDialog(), nullptr);
    }();
    return script;
  }
  template <class T>
  T* hud(const char* path) {
    return harness->find<T>(path);
  }
  e_evResult select(uiControl* c) {
    ceSelected e;
    e.source = c;
    return static_cast<e_evResult>(c->_dispatchEvent(&e));
  }
  // An insect plague on the laid-out city (roads, zones, parks and trees)
  // until its damage pass, two destructions a frame, is pending.
  void strikePlague() {
    goDisasterLayer* disasters = city->GetDisasterLayer();
    ASSERT_NE(disasters, nullptr);
    std::string why;
    ASSERT_TRUE(SoakRun(sim).Lay(why)) << why;
    disasters->SetDamagePerFrame(2);
    ASSERT_TRUE(disasters->AttemptDisasterStart(kGZDISASTERID_InsectPlague));
    const DeltaTime step(1.0f / 30.0f);
    for (int f = 0; f < 400 && !disasters->IsPassPending(); ++f) {
      city->_updateHost(step);
      disasters->_updateHost(step);
    }
    ASSERT_TRUE(disasters->IsPassPending());
  }
  void frames(int n, float dt = 1.0f / 30.0f) {
    for (int i = 0; i < n; ++i) window->_update(dt);
  }
  int recorded(const std::string& line) const {
    int n = 0;
    for (const std::string& l : harness->recorder().lines) n += l == line;
    return n;
  }

  // Gives the window an overlay layout from the fixtures and binds again.
  void overlay(HX_FILE_REF& member, const char* fixture) {
    writeFile(fixture, readFixture((std::string("/game/window/") + fixture).c_str()));
    member = File::registerFilename(fixture, true);
    window->setCity(view);
  }

};

// A touch event of fingers at (x, y) moved from (px, py).
struct Finger {
  int phase;
  float x, y, px, py;
  int taps = 1;
};
e_evResult touches(CityWindow* w, std::initializer_list<Finger> fingers, int action = INP_ACTION_TOUCH_MOVED) {
  LinkedList<inpTouch*, MEM_MAIN> list;
  std::vector<inpTouch*> owned;
  bool first = true;
  for (const Finger& f : fingers) {
    inpTouch* t = new inpTouch;
    t->m_phase = f.phase;
    t->m_primary = first;
    t->m_tapCount = f.taps;
    t->m_location = Vec2f(f.x, f.y);
    t->m_prevLocation = Vec2f(f.px, f.py);
    first = false;
    list.append(t);
    owned.push_back(t);
  }
  ieTouchScreen ev;
  ev.action = static_cast<e_inpAction>(action);
  ev.touches = &list;
  const e_evResult r = w->_inp_TouchScreen(&ev);
  for (inpTouch* t : owned) delete t;
  return r;
}

TEST(CityWindowCounters, StepsCloseATenthOfTheGapAndArriveExactly) {
  struct Case {
    long long from, to, firstStep;
  } cases[] = {{0, 1000, 100}, {1000, 0, -100}, {0, 10000000000ll, 100000000}, {5, 6, 1}, {7, 7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    long long v = CityWindow::_countStep(c.from, c.to);
    EXPECT_EQ(v - c.from, c.firstStep);
    long long prev = c.from;
    for (int steps = 0; v != c.to && steps < 100000; ++steps) {
      const long long gap = std::llabs(c.to - prev);
      EXPECT_EQ(std::llabs(v - prev), std::min(std::max(gap / 10, 1ll), 100000000ll));
      prev = v;
      v = CityWindow::_countStep(v, c.to);
      EXPECT_TRUE(c.from <= c.to ? v <= c.to : v >= c.to);
    }
    EXPECT_EQ(v, c.to);
  }
}

TEST_F(CityWindowTest, BindingPreparesTheHudAndCountersStartAtTheCity) {
  EXPECT_TRUE(hud<uiToggle>("...Mini")->isToggled());
  EXPECT_FALSE(hud<uiToggle>("...Maxi")->isRenderOn());
  EXPECT_TRUE(hud<uiToggle>("...Grid")->isToggled());
  EXPECT_FALSE(hud<uiContainer>("...BuildCost")->isRenderOn());
  EXPECT_EQ(window->m_totalFunds, city->GetBudgetLayer()->GetTotalFunds());
  // A second binding hooks nothing twice.
  uiToggle* grid = hud<uiToggle>("...Grid");
  const int listeners = grid->getListenerCount();
  window->setCity(view);
  EXPECT_EQ(grid->getListenerCount(), listeners);

  // Funds jump: the counter arrives exactly, in steps.
  city->GetBudgetLayer()->SetFunds(window->m_totalFunds + 1000);
  frames(1);
  EXPECT_NE(window->m_totalFunds, city->GetBudgetLayer()->GetTotalFunds());
  frames(60);
  EXPECT_EQ(window->m_totalFunds, city->GetBudgetLayer()->GetTotalFunds());

  // The date, one character a text; texts past its end are empty.
  frames(1);
  uiContainer* date = hud<uiContainer>("...Date_Container");
  ASSERT_TRUE(date->isRenderOn());
  std::string shown;
  int empty = 0;
  for (uiText* t = date->findChild<uiText>(); t; t = date->findChild<uiText>(t)) {
    const unsigned short* s = t->getText();
    if (s && s[0]) shown += char(s[0]);
    else ++empty;
  }
  EXPECT_GE(shown.size(), 8u);
  EXPECT_EQ(empty, 12 - int(shown.size()));
}

TEST_F(CityWindowTest, ToolsFromControlsAndTheCalendar) {
  // A control whose class is no tool arms nothing.
  EXPECT_EQ(select(hud<uiButton>("...NotATool")), EV_RESULT_NONE);
  EXPECT_EQ(window->getActiveTool(), nullptr);

  // A zone item: the bottom buttons go, the calendar stops, menus disable.
  EXPECT_EQ(select(hud<uiControl>("...Residential")), EV_RESULT_HANDLED);
  CityTool* first = window->getActiveTool();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(city->IsToolHold());
  EXPECT_FALSE(hud<uiContainer>("...Hud.Bottom...Buttons")->isRenderOn());
  EXPECT_TRUE(hud<uiContainer>("...Tool_Active")->isRenderOn());
  EXPECT_FALSE(hud<uiContainer>("...Tool_Inactive")->isRenderOn());
  EXPECT_FALSE(hud<uiMenu>("...Adjust_Review")->isEnabled());
  EXPECT_TRUE(hud<uiContainer>("...BuildCost")->isRenderOn());
  // The same control again makes a second tool.
  select(hud<uiControl>("...Residential"));
  EXPECT_NE(window->getActiveTool(), nullptr);

  // Cancel: no tool, the calendar runs again.
  select(hud<uiButton>("...Cancel_Tool"));
  EXPECT_EQ(window->getActiveTool(), nullptr);
  EXPECT_FALSE(city->IsToolHold());
  EXPECT_TRUE(hud<uiContainer>("...Tool_Inactive")->isRenderOn());

  // A tool that keeps the bottom buttons keeps the calendar running; the
  // arming control's variables land in its values, a text that is no number
  // is refused with a log line.
  uiButton* button = hud<uiButton>("...QueryTool");
  objVariable* level = new objVariable;
  level->_setName("Level");
  ValueType t(VAL_INT32, 1);
  level->value().setup(&t, MEM_OBJECT);
  level->value().data.data.i32 = 7;
  button->addVariable(level);
  EXPECT_EQ(select(button), EV_RESULT_HANDLED);  // the arming control
  BottomButtonsTool* tool = new BottomButtonsTool;
  window->setActiveTool(tool);
  EXPECT_EQ(tool->m_level, 7);
  EXPECT_FALSE(city->IsToolHold());
  EXPECT_TRUE(hud<uiContainer>("...Hud.Bottom...Buttons")->isRenderOn());
  level->value().reset(MEM_OBJECT);
  ValueType s(VAL_STRING, 0);
  level->value().setup(&s, MEM_OBJECT);
  level->value().data.data.str = ValueData::dupString("seven", MEM_OBJECT);
  twtest::LogCapture log;
  BottomButtonsTool* second = new BottomButtonsTool;
  window->setActiveTool(second);
  EXPECT_EQ(second->m_level, 0);
  EXPECT_TRUE(log.contains("Level"));
}

TEST_F(CityWindowTest, GesturesZoomRotateOnceAndIgnoreOddTouchLists) {
  const float zoom = view->getZoomLevel();
  // Two fingers moving apart zoom; exactly -0.75 would pan.
  touches(window, {{INP_TOUCH_BEGAN, 200, 160, 200, 160}}, INP_ACTION_TOUCH_BEGAN);
  touches(window, {{INP_TOUCH_MOVED, 180, 160, 200, 160}, {INP_TOUCH_MOVED, 300, 160, 280, 160}});
  EXPECT_NE(view->getZoomLevel(), zoom);

  // Three fingers along the long axis: one quarter turn however long the swipe.
  const int before = int(sg::mCurrentRotation);
  for (int i = 0; i < 5; ++i)
    touches(window, {{INP_TOUCH_MOVED, 100.0f + 30 * (i + 1), 100, 100.0f + 30 * i, 100},
                     {INP_TOUCH_MOVED, 100.0f + 30 * (i + 1), 150, 100.0f + 30 * i, 150},
                     {INP_TOUCH_MOVED, 100.0f + 30 * (i + 1), 200, 100.0f + 30 * i, 200}});
  EXPECT_EQ(window->getRotationDone(), 2);
  EXPECT_EQ(int(sg::mCurrentRotation), (before + 1) % 4);

  // No touch, or four, are ignored.
  EXPECT_EQ(touches(window, {}), EV_RESULT_NONE);
  EXPECT_EQ(touches(window, {{INP_TOUCH_MOVED, 1, 1, 0, 0}, {INP_TOUCH_MOVED, 2, 2, 0, 0},
                             {INP_TOUCH_MOVED, 3, 3, 0, 0}, {INP_TOUCH_MOVED, 4, 4, 0, 0}}),
            EV_RESULT_NONE);
  EXPECT_EQ(window->getRotationDone(), 0);
}

// A camera move made on the view itself (a tool, a script, a benchmark) is
// a gesture as much as one made by touch: in each frame of the gesture after
// the first the view's refresh pass is deferred and its end locks the view
// again (the cached pictures follow the camera); the first quiet frames
// unlock it and refresh for real.
TEST_F(CityWindowTest, MovesOfTheViewKeepItLockedUntilQuietFrames) {
  harness->frames(3);
  ASSERT_FALSE(view->isLocked());
  for (int i = 0; i < 6; ++i) {
    const float sign = (i & 1) ? -1.0f : 1.0f;
    if (i == 3) view->zoomView(0.5f, Vec2f{240.0f, 160.0f}, false);
    else view->panView(Vec2f{sign * 6.0f, sign * 3.0f});
    harness->frames(1);
    if (i > 0) {
      EXPECT_TRUE(view->isLocked()) << "move " << i << " was refreshed at once";
    }
  }
  harness->frames(3);
  EXPECT_FALSE(view->isLocked());
  EXPECT_FALSE(view->isRefreshRequested());
}

// A refresh of the occupants alone (a building changed, the camera still)
// keeps the cells the sorters walk: a redraw it starts draws the view's
// cells, not none.
TEST_F(CityWindowTest, AnOccupantRefreshKeepsTheCellsTheSortersWalk) {
  harness->frames(3);
  auto walked = [&] {
    std::vector<Recti> cells;
    for (voOccupantManager* v = view->findChild<voOccupantManager>(); v; v = view->findChild<voOccupantManager>(v))
      if (v->getGridSorter()) cells.push_back(v->getGridSorter()->getVisibleRect());
    return cells;
  };
  const std::vector<Recti> before = walked();
  ASSERT_FALSE(before.empty());
  ASSERT_GT(before[0].x1, before[0].x0);
  view->requestOccupantRefresh();
  harness->frames(1);
  const std::vector<Recti> after = walked();
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i)
    EXPECT_TRUE(after[i] == before[i]) << "sorter " << i << ": " << after[i].x0 << "," << after[i].y0 << " "
                                       << after[i].x1 << "," << after[i].y1;
}

// A finger that comes down on a HUD control is the control's: the window
// neither locks the cursor focus nor pans the city with it; one that comes
// down on the city starts the gesture and holds the focus.
TEST_F(CityWindowTest, AFingerOnTheHudLeavesTheTouchToTheControl) {
  harness->frames(1);
  const Vec3f at = view->getPosition();
  EXPECT_EQ(touches(window, {{INP_TOUCH_BEGAN, 410, 50, 410, 50}}, INP_ACTION_TOUCH_BEGAN), EV_RESULT_NONE);
  EXPECT_FALSE(window->isCursorFocusLocked());
  EXPECT_EQ(touches(window, {{INP_TOUCH_MOVED, 300, 100, 410, 50}}), EV_RESULT_NONE);
  EXPECT_EQ(view->getPosition().x, at.x);
  touches(window, {{INP_TOUCH_ENDED, 300, 100, 300, 100}}, INP_ACTION_TOUCH_ENDED);

  touches(window, {{INP_TOUCH_BEGAN, 200, 160, 200, 160}}, INP_ACTION_TOUCH_BEGAN);
  EXPECT_TRUE(window->isCursorFocusLocked());
  touches(window, {{INP_TOUCH_ENDED, 200, 160, 200, 160}}, INP_ACTION_TOUCH_ENDED);
  EXPECT_FALSE(window->isCursorFocusLocked());
}

// A window destroyed while a tool is active (the game ending mid-drag) ends
// the tool before its handles go with the window's elements.
TEST_F(CityWindowTest, AWindowDestroyedWithAnActiveToolEndsTheToolFirst) {
  ASSERT_EQ(select(hud<CityToolItem>("...Residential")), EV_RESULT_HANDLED);
  ASSERT_NE(window->getActiveTool(), nullptr);
  harness->frames(2);
  delete harness;  // the window goes with its hierarchy, the tool still active
  harness = nullptr;
  window = nullptr;
}

TEST_F(CityWindowTest, SixStrongShakesSendEnableCheatsOnce) {
  ieAccelerometer strong;
  strong.value = Vec3f(2.0f, 0.0f, 0.0f);
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(window->_inp_Accelerate(&strong), EV_RESULT_HANDLED);
    frames(1, 0.1f);
  }
  EXPECT_EQ(recorded("state Record EnableCheats"), 1);
}

TEST_F(CityWindowTest, PetitionDialogPushesItsLayerWithTheId) {
  StateMachine* machine = harness->hierarchy()->getStateMachine();
  ASSERT_NE(machine, nullptr);
  const int layers = machine->getLayerCount() + machine->getQueuedLayerCount();
  evShowPetitionerDialog ev(42);
  EXPECT_EQ(GlobalEventManager::Dispatch(&ev), EV_RESULT_HANDLED);
  EXPECT_GT(machine->getLayerCount() + machine->getQueuedLayerCount(), layers);
  objVariable* id = machine->getGlobal("PetitionerId");
  unsigned int value = 0;
  ASSERT_NE(id, nullptr);
  EXPECT_TRUE(id->get(value));
  EXPECT_EQ(value, 42u);
}

TEST_F(CityWindowTest, WeatherFramesRunOutOnTheirOwnTimes) {
  overlay(window->m_seasonOverlayFile, "seasons.gvf");
  ASSERT_NE(window->getSeasonOverlay(), nullptr);
  uiFrame* blizzard = window->getEffectFrame(CityWindow::FRAME_BLIZZARD);
  uiSprite* fog = harness->find<uiSprite>("...white_FOG");
  ASSERT_NE(blizzard, nullptr);
  ASSERT_NE(fog, nullptr);
  window->playElectricalStormAnim();
  EXPECT_FLOAT_EQ(fog->getColor().r, 0.1f);
  frames(30, 0.1f);  // 3 s
  window->playBlizzardAnim();  // white fog again, the time restarts
  EXPECT_FLOAT_EQ(fog->getColor().r, 1.0f);
  EXPECT_FLOAT_EQ(window->getEffectTime(CityWindow::FRAME_BLIZZARD), 6.0f);
  frames(59, 0.1f);
  EXPECT_TRUE(blizzard->isRenderOn());
  frames(2, 0.1f);
  EXPECT_FALSE(blizzard->isRenderOn());
  EXPECT_TRUE(window->getSeasonOverlay()->isRenderOn());  // 2 s more
  frames(21, 0.1f);
  EXPECT_FALSE(window->getSeasonOverlay()->isRenderOn());
  // The storm's flashes colour the fog and the frame.
  window->setElectricalStormColor(RGBAf(1, 0, 0, 1), RGBAf(0, 1, 0, 1));
  EXPECT_FLOAT_EQ(fog->getColor().g, 1.0f);
  EXPECT_FLOAT_EQ(blizzard->getColor().g, 0.0f);
}

// The season's frame goes at once when a dialog takes the input or an
// overlay window opens: neither is drawn under the season's tint and word.
TEST_F(CityWindowTest, ADialogOrAnOverlayWindowHidesTheSeasonsFrame) {
  overlay(window->m_seasonOverlayFile, "seasons.gvf");
  ASSERT_NE(window->getSeasonOverlay(), nullptr);
  for (int opener = 0; opener < 2; ++opener) {
    SCOPED_TRACE(opener ? "overlay window" : "dialog");
    window->_onNewSeason(nullptr);
    ASSERT_TRUE(window->getSeasonOverlay()->isRenderOn());
    if (opener) {
      window->SetOverlayVisible(true, true, false);
      window->SetOverlayVisible(false, true, false);
    } else {
      window->_onDeactivateInput();
      window->_onActivateInput();
    }
    EXPECT_FALSE(window->getSeasonOverlay()->isRenderOn());
    for (int i = 0; i < CityWindow::FRAME_COUNT; ++i)
      EXPECT_FALSE(window->getEffectFrame(i) && window->getEffectFrame(i)->isRenderOn()) << "frame " << i;
  }
}

// A storm's strike flashes the sky on each of its 24 lightning frames, clear
// and dark grey by turns, and leaves it alone on the 25th, when it strikes.
TEST_F(CityWindowTest, AStrikeFlashesTheSkyOnEachOfItsLightningFrames) {
  overlay(window->m_seasonOverlayFile, "seasons.gvf");
  uiSprite* fog = harness->find<uiSprite>("...white_FOG");
  ASSERT_NE(fog, nullptr);
  auto* storm = hxCast<goElectricalStormDisasterManager>(
      city->GetDisasterLayer()->GetDisasterManager(kGZDISASTERID_ElectricalStorm));
  ASSERT_NE(storm, nullptr);
  ASSERT_EQ(storm->getCityWindow(), window);
  goElectricalStormDisasterInstance* inst = storm->StartElectricalStorm(5, 0, 0, true);  // still warning
  ASSERT_NE(inst, nullptr);
  auto* strike = new goElectricalStormSimulator;
  inst->mSimulators.push_back(strike);  // the instance destroys it when stopped
  ASSERT_TRUE(strike->Init(inst, 10, 10));
  int flashes = 0;
  for (int frame = 0; frame < 25; ++frame) {
    fog->setColor(RGBAf(1, 0, 0, 0.5f));
    strike->Tick(0);
    if (fog->getColor().r == 1.0f) continue;  // not coloured this frame
    ++flashes;
    EXPECT_FLOAT_EQ(fog->getColor().r, 0.1f) << frame;
    EXPECT_FLOAT_EQ(fog->getColor().a, float(frame % 2)) << frame;
  }
  EXPECT_EQ(flashes, 24);
  EXPECT_EQ(strike->mLightning, nullptr) << "struck on the 25th frame";
  storm->StopInstance(inst);
}

TEST_F(CityWindowTest, MapDataContinueSetsTheOverlayAndTheToggles) {
  overlay(window->m_mapDataOverlayFile, "mapdata.gvf");
  MapDataWindow* chooser = window->getMapDataWindow();
  ASSERT_NE(chooser, nullptr);
  view->setActiveOverlay(voCity::OVERLAY_WATER);
  State::Function::Step* step = new State::Function::Step;
  objVariable* path = new objVariable;
  path->_setName("OverlayControl");
  ValueType t(VAL_STRING, 0);
  path->value().setup(&t, MEM_OBJECT);
  path->value().data.data.str = ValueData::dupString("...Choice", MEM_OBJECT);
  step->_addChild(path, nullptr);
  StateEvent ev;
  ev.step = step;
  EXPECT_EQ(window->ShowWindow_MapData(&ev), EV_RESULT_HANDLED);
  step->destroy();
  EXPECT_TRUE(window->isOverlayWindowOpen());
  uiValueControl* choice = harness->find<uiValueControl>("...MapData.Choice");
  int shown = -1;
  ASSERT_TRUE(GameWindow::readEnum(choice->getValue(), voCity::s_cvt_e_Overlay_, shown));
  EXPECT_EQ(shown, voCity::OVERLAY_WATER);  // starts on the overlay shown

  Value power;
  ValueType pt(&voCity::s_cvt_e_Overlay_);
  power.setup(&pt, MEM_OBJECT);
  const int p = voCity::OVERLAY_POWER;
  voCity::s_cvt_e_Overlay_.copy(power.data.data.p, &p);
  choice->setValue(&power, ~0u);
  power.reset(MEM_OBJECT);
  select(harness->find<uiButton>("...MapData.Continue"));
  EXPECT_EQ(view->getActiveOverlay(), voCity::OVERLAY_POWER);
  EXPECT_TRUE(hud<uiToggle>("...PowerOverlay")->isToggled());
  EXPECT_FALSE(hud<uiToggle>("...WaterOverlay")->isToggled());
  EXPECT_FALSE(window->isOverlayWindowOpen());
}

TEST_F(CityWindowTest, CatalogueContinueArmsThePlacementToolForTheSelectedBuilding) {
  overlay(window->m_buildingOverlayFile, "catalogue_window.gvf");
  BuildingSelectWindow* catalogue = window->getBuildingSelectWindow();
  ASSERT_NE(catalogue, nullptr);
  writeFile("catalogue.gvf", readFixture("/game/window/catalogue.gvf"));
  State::Function::Step* step = wintest::newFileStep("buildingset", "catalogue.gvf");
  StateEvent ev;
  ev.step = step;
  EXPECT_EQ(window->ShowWindow_BuildingSelect(&ev), EV_RESULT_HANDLED);
  step->destroy();
  EXPECT_TRUE(window->isOverlayWindowOpen());
  uiScrollGroup* group = harness->find<uiScrollGroup>("...Catalogue.Buildings");
  ASSERT_NE(group, nullptr);
  for (int i = 0; i < 2000 && catalogue->isLoading(); ++i) {
    harness->frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  auto* selected = hxCast<BuildingSelectWindow::Building>(group->getSelection());
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->m_occupantClass, &goCoalPowerPlant::s_typeInfo);  // the first row

  select(harness->find<uiButton>("...Catalogue.Continue"));
  auto* tool = hxCast<CityTool_PlaceBuilding>(window->getActiveTool());
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(tool->getBuildingData(), nullptr);
  EXPECT_EQ(tool->getBuildingData()->getInstanceClass(), &goCoalPowerPlant::s_typeInfo);
  EXPECT_FALSE(catalogue->isRenderOn());
  EXPECT_FALSE(window->isOverlayWindowOpen());
}

TEST_F(CityWindowTest, SpeedMenuTakesAnyAnimationNameAndAnEarthquakeShakesTheCity) {
  uiListItem* cheetah = harness->find<uiListItem>("...Speed_Menu.Cheetah");
  ASSERT_NE(cheetah, nullptr);
  const std::string longName(120, 'a');
  harness->find<uiSprite>("...Cheetah.Idle")->setAnim(longName.c_str());
  EXPECT_EQ(select(cheetah), EV_RESULT_HANDLED);
  EXPECT_EQ(city->GetSimSpeed(), kCheetah);
  const char* anim = harness->find<uiSprite>("...Game_Speed.Pressed")->getAnim();
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(std::string(anim), longName + "_bot");

  // An earthquake moves the city's container by each offset in turn.
  uiCityContainer* container = harness->find<uiCityContainer>("...CityContainer");
  const Vec3f at = container->getPosition();
  city->ShakeCity(Vec2i(3, -2));
  city->ShakeCity(Vec2i(1, 1));
  EXPECT_FLOAT_EQ(container->getPosition().x, at.x + 4.0f);
  EXPECT_FLOAT_EQ(container->getPosition().y, at.y - 1.0f);
}

// The closed speed menu shows the city's speed whoever set it: the speed a
// city starts or is loaded with, one a tutorial step sets, one without an
// item (the menu keeps what it shows).
TEST_F(CityWindowTest, SpeedMenuShowsTheCitysSpeed) {
  const auto shows = [&] {
    frames(1);
    const char* idle = hud<uiSprite>("...Game_Speed.Idle")->getAnim();
    const char* disabled = hud<uiSprite>("...Game_Speed.Disabled")->getAnim();
    EXPECT_STREQ(idle, disabled);
    return std::string(idle ? idle : "");
  };
  city->setSimSpeed(kPaused);
  EXPECT_EQ(shows(), "paused_bot");
  city->setSimSpeed(kTurtle);
  EXPECT_EQ(shows(), "turtle_bot");
  city->setSimSpeed(kSnail);
  EXPECT_EQ(shows(), "turtle_bot");
  city->setSimSpeed(kPaused);
  EXPECT_EQ(shows(), "paused_bot");
}

// Game days the city advances over a second of frames.
unsigned daysInASecond(goCity* city) {
  const unsigned before = city->GetSimDate().DayNumber();
  for (int i = 0; i < 30; ++i) city->_updateHost(DeltaTime(1.0f / 30.0f));
  return city->GetSimDate().DayNumber() - before;
}

TEST_F(CityWindowTest, QueryToolKeepsTheCalendarAndItsWindowOutlivesTheOccupant) {
  overlay(window->m_queryOverlayFile, "query.gvf");
  QueryWindow* query = window->getQueryWindow();
  ASSERT_NE(query, nullptr);
  tooltest::bindOccupantViews(view, city);
  while (city->GetInternalPauseCount() > 0) city->InternalUnpause();
  city->setSimSpeed(kCheetah);

  // Never picked: nothing to show, nothing changes.
  QueryWindow::Target = nullptr;
  QueryWindow::TargetSprite = nullptr;
  EXPECT_EQ(query->SetupData(nullptr), EV_RESULT_NONE);

  // A zone tool stops the calendar; the HUD's query toggle arms the query
  // tool, which keeps the bottom buttons and the calendar running.
  select(hud<uiControl>("...Residential"));
  EXPECT_EQ(daysInASecond(city), 0u);
  uiToggle* queryToggle = hud<uiToggle>("...Hud...Query");
  queryToggle->setToggled(true, nullptr);
  CityTool_Query* tool = hxCast<CityTool_Query>(window->getActiveTool());
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(city->IsToolHold());
  EXPECT_GT(daysInASecond(city), 0u);
  EXPECT_TRUE(hud<uiContainer>("...Hud.Bottom...Buttons")->isRenderOn());
  EXPECT_FALSE(hud<uiMenu>("...Adjust_Review")->isEnabled());

  // Two plants on flat land; the query shows one row per fact, and the green
  // icon for wind.
  city->GetTerrainLayer()->SetGlobalSeaLevel(20);
  city->GetTerrainLayer()->SetVertexAltitude(0, 0, 64, 64, 30);
  goBuildingLayer* buildings = city->GetBuildingLayer();
  cTW3CityBounds changed;
  uint32_t cost = 0;
  ASSERT_TRUE(buildings->PlaceBuilding(cTW3CityCoord::FromCell(10, 10),
                                       File::registerFilename("data/game/buildings/power/wind_power_plant.gvf", true),
                                       changed, cost, true));
  ASSERT_TRUE(buildings->PlaceBuilding(cTW3CityCoord::FromCell(30, 30),
                                       File::registerFilename("data/game/buildings/power/coal_power_plant.gvf", true),
                                       changed, cost, true));
  goOccupant* wind = nullptr;
  goOccupant* coal = nullptr;
  ASSERT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(10, 10, &wind));
  ASSERT_TRUE(city->GetOccupantManager(0)->GetOccupantAtCell(30, 30, &coal));
  OccupantSprite* windSprite = nullptr;
  OccupantSprite* coalSprite = nullptr;
  ASSERT_TRUE(view->getActiveOccupantView()->getOccupantSprite(wind, &windSprite));
  ASSERT_TRUE(view->getActiveOccupantView()->getOccupantSprite(coal, &coalSprite));
  auto factCount = [](goOccupant* o) {
    List<QueryInfo, 9> facts;
    o->GetQueryInfo(facts);
    const int n = facts.getCount();
    QueryInfo::FreeList(facts);
    return n;
  };
  uiScrollFrame* info = harness->find<uiScrollFrame>("...Query.Occ_Info");
  uiSprite* green = harness->find<uiSprite>("...Query.GreenIcon");
  ASSERT_NE(info, nullptr);
  tool->_query(coal, coalSprite);
  EXPECT_TRUE(query->isRenderOn());
  EXPECT_TRUE(window->isOverlayWindowOpen());
  EXPECT_GT(factCount(coal), 0);
  EXPECT_EQ(info->getChildCount(&uiStyleFrame::s_typeInfo, true), factCount(coal));
  EXPECT_FALSE(green->isRenderOn());
  tool->_query(wind, windSprite);  // the second query's rows replace the first's
  const int rows = factCount(wind);
  EXPECT_EQ(info->getChildCount(&uiStyleFrame::s_typeInfo, true), rows);
  EXPECT_TRUE(green->isRenderOn());

  // The occupant goes while the window is open: the window keeps its rows,
  // runs on, and a new set-up finds nothing to show.
  ASSERT_TRUE(buildings->RemoveBuilding(static_cast<goBuilding*>(wind)));
  goOccupant::ClearDestroyList();
  EXPECT_EQ(QueryWindow::Target.get(), nullptr);
  frames(3);
  EXPECT_EQ(query->SetupData(nullptr), EV_RESULT_NONE);
  EXPECT_EQ(info->getChildCount(&uiStyleFrame::s_typeInfo, true), rows);

  // Continue closes it and keeps the query tool.
  select(harness->find<uiButton>("...Query.Continue"));
  EXPECT_FALSE(query->isRenderOn());
  EXPECT_EQ(info->getChildCount(&uiStyleFrame::s_typeInfo, true), 0);
  EXPECT_TRUE(queryToggle->isToggled());
  EXPECT_EQ(window->getActiveTool(), tool);
  EXPECT_FALSE(window->isOverlayWindowOpen());
}

TEST(QueryToolSound, BuildingStateComesBeforeTheClass) {
  struct Case {
    const char* cls;
    uint32_t state;
    e_SoundId sound;
  } cases[] = {
      {"Tarnwick::ResLowDLowLV", 4, kBxObGenericConstruction}, {"Tarnwick::ResLowDLowLV", 2, kBxObGenericAbandoned},
      {"Tarnwick::ResLowDLowLV", 0, kBxObGenericResidential},  {"Tarnwick::Landfill", 0, kBxObGenericLandfill},
      {"Tarnwick::goCoalPowerPlant", 0, kRaroUiPlopBuilding},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    const Class* cls = Class::getClass(c.cls);
    ASSERT_NE(cls, nullptr);
    goBuilding* b = hxCast<goBuilding>(cls->allocate());
    ASSERT_NE(b, nullptr);
    b->SetOccupancyState(c.state);
    EXPECT_EQ(CityTool_Query::QuerySound(b), c.sound);
    b->destroy();
  }
}

TEST_F(CityWindowTest, TheFireCrewToolEndsWithTheLastDisasterThePoliceToolStays) {
  goDisasterLayer* disasters = city->GetDisasterLayer();
  ASSERT_NE(disasters, nullptr);
  for (auto type : {CityTool_DispatchCrew::DISPATCH_POLICE, CityTool_DispatchCrew::DISPATCH_FIRE}) {
    SCOPED_TRACE(int(type));
    CityTool_DispatchCrew* crew = new CityTool_DispatchCrew;
    crew->setDispatchType(type);
    window->setActiveTool(crew);
    disasters->DisastersStarted();
    disasters->DisastersStopped();
    EXPECT_EQ(window->getActiveTool() == nullptr, type == CityTool_DispatchCrew::DISPATCH_FIRE);
  }
}

// The view bounds a damage pass per frame; while an insect plague's pass is
// pending the city's frame step waits (its date and its destroy list stand),
// and a touch on the city window, which may act on the city, ends the pass
// before anything else.
TEST_F(CityWindowTest, ATouchEndsAPendingDamagePassFirst) {
  goDisasterLayer* disasters = city->GetDisasterLayer();
  ASSERT_NE(disasters, nullptr);
  EXPECT_EQ(disasters->DamagePerFrame(), voCity::kDamagePerFrame) << "set when the view bound the city";
  ASSERT_NO_FATAL_FAILURE(strikePlague());
  EXPECT_TRUE(city->IsPassPending());
  const uint32_t day = city->GetSimDate().DayNumber();
  city->_updateHost(DeltaTime(2000.0f));  // more than a day of frame time while disasters run
  EXPECT_EQ(city->GetSimDate().DayNumber(), day);
  frames(1);
  EXPECT_TRUE(disasters->IsPassPending()) << "the window's frame leaves it";
  touches(window, {{INP_TOUCH_BEGAN, 200, 160, 200, 160}}, INP_ACTION_TOUCH_BEGAN);
  EXPECT_FALSE(disasters->IsPassPending());
  touches(window, {{INP_TOUCH_ENDED, 200, 160, 200, 160}}, INP_ACTION_TOUCH_ENDED);
}

// A city closed while a plague's damage pass is pending, after view frames
// drew through part of it: the pass ends first, its thousand changes
// reaching the view where it still listens. The window and its view go
// before the game (the city screen left), or the game ends with the view
// still bound (the program quitting).
TEST_F(CityWindowTest, ACityClosedWhileADamagePassIsPendingAfterItsView) {
  ASSERT_NO_FATAL_FAILURE(strikePlague());
  harness->frames(3);
  ASSERT_TRUE(city->IsPassPending());
  delete harness;
  harness = nullptr;
  window = nullptr;
  view = nullptr;
  sim.Destroy();
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 0);
}

TEST_F(CityWindowTest, ACityClosedWhileADamagePassIsPendingBeforeItsView) {
  ASSERT_NO_FATAL_FAILURE(strikePlague());
  harness->frames(3);
  ASSERT_TRUE(city->IsPassPending());
  sim.Destroy();
  EXPECT_EQ(goOccupant::GetDestroyListCount(), 0);
  harness->frames(1);  // the view's last frame, its city gone
}

// A tutorial through the window: the advisor's dialog with its bullet, the
// select step guiding to the zone item, the zone tool confined to the apply
// step's area and confirmed there, and the end releasing the controls.
TEST_F(CityWindowTest, TutorialStepsDriveTheDialogTheControlsAndTheRealTool) {
  writeFile("tutdialog.gvf", readFixture("/game/window/tutdialog.gvf"));
  writeFile("windowtutorial.gvf",
            "Tarnwick::TutorialScript W { OverlayUI = ~tutdialog.gvf;\n"
            " Tarnwick::TutorialScript::AdvisorStep Intro { Header = T(\"Welcome\"); Text = T(\"Zone here.\");\n"
            "  objVariable Bullet { Value = T(\"Pick the zone tool\"); }\n"
            "  Tarnwick::TutorialScript::SelectZoneTool Zone { Control = \"...Residential\"; ZoneType = kLowDensityResidential;\n"
            "   objVariable Bullet { Value = T(\"Zone the marked cells\"); }\n"
            "   Tarnwick::TutorialScript::ApplyTool Apply { Point1 = [2, 2]; Point2 = [4, 4]; } } }\n"
            " Tarnwick::TutorialScript::EndTutorial End { } }\n");
  city->GetTerrainLayer()->SetGlobalSeaLevel(20);
  city->GetTerrainLayer()->SetVertexAltitude(0, 0, 64, 64, 30);
  city->GetBudgetLayer()->SetFunds(100000);
  Game* game = sim.GetGame();
  TutorialScript* script = nullptr;
  ASSERT_NO_FATAL_FAILURE(script = startScript("windowtutorial.gvf"));
  uiFrame* dialog = script->getDialog();
  EXPECT_EQ(dialog->getParent(), window);
  uiControl* residential = hud<uiControl>("...Residential");
  EXPECT_FALSE(residential->isEnabled());  // not enabled for the tutorial
  auto frame = [&] { game->RunTutorialScript(1.0f / 30.0f); };

  // The advisor: its dialog over the city with its header and one bullet.
  frame();
  EXPECT_TRUE(dialog->isRenderOn());
  EXPECT_TRUE(window->isOverlayWindowOpen());
  EXPECT_EQ(wintest::text8(harness->find<uiText>("...TutorialDialog...Header")), "Welcome");
  EXPECT_EQ(script->bulletCount(), 1);
  uiScrollFrame* bullets = harness->find<uiScrollFrame>("...ScrollBullet");
  EXPECT_EQ(bullets->getChildCount(&uiFrame::s_typeInfo, false), 1);

  // Continue: the select step runs next and guides to the zone item.
  select(harness->find<uiButton>("...TutorialDialog.Continue"));
  EXPECT_FALSE(window->isOverlayWindowOpen());
  frame();
  frame();
  auto* zone = script->find<TutorialScript::SelectZoneTool>("...Zone");
  ASSERT_NE(zone, nullptr);
  ASSERT_TRUE(zone->isStarted());
  ASSERT_EQ(zone->getChain().size(), 1u);
  EXPECT_EQ(zone->getCurrent(), residential);
  EXPECT_TRUE(residential->isEnabled());

  // The player arms the zone tool: the apply step hands it its area.
  select(residential);
  CityTool_PlaceZone* tool = hxCast<CityTool_PlaceZone>(window->getActiveTool());
  ASSERT_NE(tool, nullptr);
  tool->setZoneType(goZoneLayer::kLowDensityResidential);
  frame();
  frame();
  auto* apply = script->find<TutorialScript::ApplyTool>("...Apply");
  ASSERT_TRUE(apply->isStarted());
  EXPECT_FALSE(apply->isFinished());
  // Off the area the tool refuses; over it, it zones and confirms.
  tool->_downAt(cTW3CityCoord::FromCell(2, 2));
  tool->_dragAt(cTW3CityCoord::FromCell(5, 4));
  EXPECT_TRUE(tool->isOffTutorialArea());
  tool->_dragAt(cTW3CityCoord::FromCell(4, 4));
  const cTW3CityCoord end = cTW3CityCoord::FromCell(4, 4);
  tool->_upAt(&end);
  EXPECT_FALSE(tool->isOffTutorialArea());
  ceSelected confirm;
  tool->_onConfirm(&confirm);
  EXPECT_TRUE(apply->isFinished());
  uint8_t zoned = 0;
  ASSERT_TRUE(city->GetZoneLayer()->GetValue(3, 3, zoned));
  EXPECT_EQ(zoned, goZoneLayer::kLowDensityResidential);

  // The steps finish: the tool is cleared, the end releases the controls and
  // the game lets the script go.
  for (int i = 0; i < 6 && game->GetTutorialScript(); ++i) frame();
  EXPECT_EQ(game->GetTutorialScript(), nullptr);
  EXPECT_EQ(window->getActiveTool(), nullptr);
  EXPECT_TRUE(residential->isEnabled());
}

}  // namespace

namespace {

// The shipped tutorial dialog minimised by Continue: it stays on screen
// only while the running step has bullet points, and its button brings it
// back whole.
TEST_F(CityWindowTest, MinimisedTutorialDialogShowsOnlyWhileTheStepHasBulletPoints) {
  // The "Minimize" effect and the bullet point style, as the application has them.
  if (!EffectsFactory::get()) effects = new EffectsFactory;
  if (!StyleMapFactory::getCurrent()) styles = new StyleMapFactory;
  writeFile("minimise.gvf",
            "Tarnwick::TutorialScript M { OverlayUI = ~data/ui/city/tutorial.gvf;\n"
            " Tarnwick::TutorialScript::AdvisorStep Intro { Header = T(\"Welcome\"); Text = T(\"Zone here.\");\n"
            "  objVariable Bullet { Value = T(\"Read this\"); }\n"
            "  Tarnwick::TutorialScript::SelectGameSpeed Speed { Control = \"...Turtle\"; }\n"
            "  Tarnwick::TutorialScript::WaitForStep Wait { objVariable Bullet { Value = T(\"Wait for money\"); }\n"
            "   Tarnwick::TutorialScript::TestValue Rich { Command = \"FUNDS\"; Cond = \"GE\"; Value = 999999999; } } } }\n");
  Game* game = sim.GetGame();
  TutorialScript* script = nullptr;
  ASSERT_NO_FATAL_FAILURE(script = startScript("minimise.gvf"));
  uiFrame* dialog = script->getDialog();
  auto frame = [&] { game->RunTutorialScript(1.0f / 30.0f); };

  frame();
  EXPECT_TRUE(dialog->isRenderOn());
  EXPECT_FALSE(script->isDialogMinimized());
  EXPECT_EQ(script->bulletCount(), 1);
  // Continue minimises; the speed step has no bullet points: the dialog goes.
  select(harness->find<uiButton>("...TutorialDialog...Continue"));
  EXPECT_TRUE(script->isDialogMinimized());
  frame();
  frame();
  EXPECT_EQ(script->bulletCount(), 0);
  EXPECT_FALSE(dialog->isRenderOn());
  // An empty bullet panel never shows, minimised or not.
  uiContainer* bullets = harness->find<uiContainer>("...TutorialDialog...Bullets");
  ASSERT_NE(bullets, nullptr);
  EXPECT_FALSE(bullets->isRenderOn());
  // The waiting step has one: the minimised dialog is back with it.
  city->setSimSpeed(kLlama);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(script->bulletCount(), 1);
  EXPECT_TRUE(dialog->isRenderOn());
  EXPECT_TRUE(script->isDialogMinimized());
  EXPECT_TRUE(bullets->isRenderOn());
  // Its button brings the whole dialog back, and so does the flashing goals
  // button of the top bar.
  select(harness->find<uiButton>("...TutorialDialog...BulletPoints"));
  EXPECT_FALSE(script->isDialogMinimized());
  select(harness->find<uiButton>("...TutorialDialog...Continue"));
  EXPECT_TRUE(script->isDialogMinimized());
  window->View_ShowScenarioInfo(nullptr);
  EXPECT_FALSE(script->isDialogMinimized());
  // Minimised, the dialog shrinks round its bullet panel: it takes no taps
  // beside it (the speed menu under its right end).
  select(harness->find<uiButton>("...TutorialDialog...Continue"));
  for (int i = 0; i < 10; ++i) {
    frame();
    harness->frames(1);
  }
  EXPECT_LE(dialog->getWidth(), 360.0f);
  EXPECT_LE(dialog->getHeight(), 70.0f);
}

// A lesson that points at a control waits until the player presses it.
TEST_F(CityWindowTest, AControlLessonWaitsForItsControl) {
  writeFile("tutdialog.gvf", readFixture("/game/window/tutdialog.gvf"));
  writeFile("controllesson.gvf",
            "Tarnwick::TutorialScript C { OverlayUI = ~tutdialog.gvf;\n"
            " Tarnwick::TutorialScript::SelectControl Press { Control = \"...Residential\"; }\n"
            " Tarnwick::TutorialScript::EndTutorial End { } }\n");
  Game* game = sim.GetGame();
  TutorialScript* script = nullptr;
  ASSERT_NO_FATAL_FAILURE(script = startScript("controllesson.gvf"));
  auto* press = script->find<TutorialScript::SelectControl>("...Press");
  ASSERT_NE(press, nullptr);
  for (int i = 0; i < 5; ++i) game->RunTutorialScript(1.0f / 30.0f);
  ASSERT_TRUE(press->isStarted());
  EXPECT_FALSE(press->isFinished());
  EXPECT_STREQ(script->getActiveStepName(), "Press");
  // Pressed, the lesson ends and so does the tutorial after it.
  select(hud<uiControl>("...Residential"));
  for (int i = 0; i < 6 && game->GetTutorialScript(); ++i) game->RunTutorialScript(1.0f / 30.0f);
  EXPECT_EQ(game->GetTutorialScript(), nullptr);
}

}  // namespace

// A finger that holds a preview's move handle drags the handle: the window
// does not pan the city under it, even when the finger runs towards an edge;
// once the handle is let go a drag on the city pans again.
TEST_F(CityWindowTest, DraggingAPreviewsMoveHandleLeavesTheViewWhereItIs) {
  auto* tool = new CityTool_PlaceBuilding;
  const std::string park = std::filesystem::absolute(twtest::fixturesDir() + "/game/tools/park_3x2.gvf");
  tool->setBuildingFile(File::registerFilename(park.c_str(), true));
  window->setActiveTool(tool);
  tool->_downAt(cTW3CityCoord::FromCell(32, 32));
  ASSERT_FALSE(tool->needsWindowInput());  // the preview is up: strokes are the window's
  uiDragButton* handle = tool->getMoveHandle();
  ASSERT_NE(handle, nullptr);
  harness->frames(1);
  const Vec3f at = view->getPosition();

  ceDragStart start;
  start.source = handle;
  start.point = Vec2f{300.0f, 160.0f};
  handle->_dispatchEvent(&start);
  ASSERT_TRUE(tool->isHandleHeld());
  touches(window, {{INP_TOUCH_BEGAN, 300, 160, 300, 160}}, INP_ACTION_TOUCH_BEGAN);
  for (int i = 0; i < 5; ++i)
    touches(window, {{INP_TOUCH_MOVED, 330.0f + 30 * i, 160, 300.0f + 30 * i, 160}});
  EXPECT_EQ(view->getPosition().x, at.x);
  EXPECT_EQ(view->getPosition().y, at.y);
  touches(window, {{INP_TOUCH_ENDED, 450, 160, 450, 160}}, INP_ACTION_TOUCH_ENDED);
  ceDragStop stop;
  stop.source = handle;
  handle->_dispatchEvent(&stop);
  EXPECT_FALSE(tool->isHandleHeld());

  touches(window, {{INP_TOUCH_BEGAN, 300, 160, 300, 160}}, INP_ACTION_TOUCH_BEGAN);
  touches(window, {{INP_TOUCH_MOVED, 330, 160, 300, 160}});
  EXPECT_NE(view->getPosition().x, at.x);
  touches(window, {{INP_TOUCH_ENDED, 330, 160, 330, 160}}, INP_ACTION_TOUCH_ENDED);
}
