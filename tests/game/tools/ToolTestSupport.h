// Shared set-up of the city tool tests: a headless 64 city from the game
// data, a city view bound to it, the sounds the city plays recorded in
// order, and the touches of a stroke given as cells.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/BundleDataSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiControlEvent.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/tools/tarnwick_citytool_moveable.h"

class uiContainer;

namespace Tarnwick {
class CityWindow;
}

namespace tooltest {

using namespace Tarnwick;

// The city's sound call, recorded: every sound the city plays by id, by name.
class SoundRecorder {
public:
  void attach(goCity* city) { city->SetTrace(&SoundRecorder::onLine, this); }
  static void onLine(void* user, const char* line) {
    const char* s = std::strstr(line, " sound ");
    if (s) static_cast<SoundRecorder*>(user)->sounds.push_back(s + 7);
  }
  std::vector<std::string> sounds;
};

// Counts the evToolConfirmed events of a tool.
class ConfirmCounter : public Object {
public:
  e_evResult onConfirmed(const evToolConfirmed* e) {
    (void)e;
    ++count;
    return EV_RESULT_HANDLED;
  }
  int count = 0;
};

// Binds the view's occupant views to the city's managers, as the city's
// children would be bound (the headless city's managers are members).
void bindOccupantViews(voCity* view, goCity* city);

class ToolTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override;
  void TearDown() override;

  // Activates a tool in the test's window and view.
  void activate(CityTool* tool);
  // Deactivates and destroys the active tool.
  void finish();
  // A stroke of a resizable tool from cell a to cell b, lifted on b.
  void stroke(CityTool_Resizable* tool, int ax, int az, int bx, int bz);
  // The confirm button's event as the window delivers it: a disabled button
  // takes no tap, so nothing reaches the tool.
  void confirm(CityTool_Moveable* tool) {
    if (const uiButton* b = menu ? menu->find<uiButton>("Confirm_Tool") : nullptr; b && !b->isEnabled()) return;
    ceSelected e;
    tool->_onConfirm(&e);
  }
  int64_t funds() const { return city->GetBudgetLayer()->GetTotalFunds(); }
  void setFunds(int64_t amount) { city->GetBudgetLayer()->SetFunds(amount); }

  HeadlessCity sim;
  goCity* city = nullptr;
  CityWindow* window = nullptr;
  uiContainer* menu = nullptr;
  voCity* view = nullptr;
  CityTool* tool = nullptr;
  SoundRecorder recorder;
};

}  // namespace tooltest
