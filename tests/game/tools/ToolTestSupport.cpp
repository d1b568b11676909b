// The tool tests' city, view and strokes.
#include "ToolTestSupport.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_vooccupantmanager.h"
#include "game/window/tarnwick_citywindow.h"

namespace tooltest {

// Sets up and takes down what the tool tests run in: a 64 cell city, a window with the tool menu,
// and a view bound to the game. The fixture holds one tool at a time; activate() first finishes
// the previous one, and finish() deactivates and destroys it. Binding the occupant views does
// nothing if the view already has an active manager, so no second set is added.
void bindOccupantViews(voCity* view, goCity* city) {
  if (view->getActiveOccMan()) return;
  for (int level = 0; level < 3; ++level) {
    voOccupantManager* v = new voOccupantManager;
    view->_addChild(v, nullptr);
    v->setGameObject(city->GetOccupantManager(level));
  }
  // Going through VIEW_UNKNOWN makes the switch to the surface a real change of view, even if the
  // surface was already the active one.
  view->setActiveView(voCity::VIEW_UNKNOWN, false);
  view->setActiveView(voCity::VIEW_SURFACE, false);
}

void ToolTest::SetUp() {
  BundleDataTest::SetUp();
  ASSERT_TRUE(sim.Create(64, kPaused, 1)) << sim.error();
  city = sim.GetCity();
  // Flat land above the sea everywhere.
  goTerrainLayer* terrain = city->GetTerrainLayer();
  terrain->SetGlobalSeaLevel(20);
  // Altitude 30 against a sea level of 20 keeps the whole map dry, so no test stroke lands in
  // water.
  terrain->SetVertexAltitude(0, 0, 64, 64, 30);
  city->GetBudgetLayer()->SetFunds(1000000);
  recorder.attach(city);
  // The window with the tool menu the tools drive, and the view in it.
  window = new CityWindow;
  menu = new uiContainer;
  menu->_setName("Tool_Active");
  window->_addChild(menu, nullptr);
  // These names matter: the menu's children are looked up by name, as confirm() does with
  // Confirm_Tool.
  for (const char* name : {"Confirm_Tool", "Cancel_Tool", "Back_Tool", "Options_Tool"}) {
    uiButton* b = new uiButton;
    b->_setName(name);
    menu->_addChild(b, nullptr);
  }
  view = new voCity;
  window->_addChild(view, nullptr);
  ASSERT_TRUE(view->_bindGameObject(sim.GetGame()));
  ASSERT_EQ(view->getCity(), city);
  bindOccupantViews(view, city);
  ASSERT_EQ(view->getActiveOccMan(), city->GetOccupantManager(0));
}

void ToolTest::TearDown() {
  // The tool goes first, while the window and view it was activated with still exist.
  finish();
  // The window is null if an assertion ended SetUp early. The view is its child, so its pointer is
  // only cleared.
  if (window) window->destroy();
  window = nullptr;
  view = nullptr;
  sim.Destroy();
  BundleDataTest::TearDown();
}

void ToolTest::activate(CityTool* t) {
  // A tool that is already held must not be passed in again, since it would be destroyed here
  // before its activation.
  finish();
  tool = t;
  tool->activate(window, view);
}

void ToolTest::finish() {
  if (!tool) return;
  tool->deactivate();
  tool->destroy();
  tool = nullptr;
}

void ToolTest::stroke(CityTool_Resizable* t, int ax, int az, int bx, int bz) {
  const cTW3CityCoord b = cTW3CityCoord::FromCell(bx, bz);
  t->_downAt(cTW3CityCoord::FromCell(ax, az));
  t->_dragAt(b);
  t->_upAt(&b);
}

}  // namespace tooltest
