// The ordinance window on a headless city: pages filled per advisor with the
// signed monthly amounts, the enable and disable buttons following the
// selection of the page on screen, and enacting and repealing.
#include <gtest/gtest.h>

#include "WindowTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiText.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/CityTestSupport.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_ordinancewindow.h"

using namespace Tarnwick;
using wintest::add;
using wintest::text8;

namespace {

class OrdinanceWindowTest : public shelltest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    layer = sim.GetCity()->m_ordinanceLayer;
    ASSERT_NE(layer, nullptr);
    for (auto id : {goOrdinanceLayer::kOrdinance_Gambling, goOrdinanceLayer::kOrdinance_CPRTraining})
      const_cast<Ordinance*>(layer->GetOrdinance(id))->mAvailable = true;
    window = new OrdinanceWindow;
    pages = add<uiScrollGroup>(window, "Pages");
    uiContainer* panels = add<uiContainer>(pages, "Panels");
    budgetList = page(panels, "Budget", kAdvisor_Budget);
    demographicsList = page(panels, "Demographics", kAdvisor_Demographics);
    uiContainer* buttons = add<uiContainer>(window, "Buttons");
    enable = add<uiButton>(buttons, "Enable");
    disable = add<uiButton>(buttons, "Disable");
    add<uiButton>(buttons, "Advisor");
  }
  void TearDown() override {
    window->destroy();
    CityTest::TearDown();
  }
  uiList* page(uiContainer* panels, const char* name, int advisor) {
    uiScrollGroupItem* p = add<uiScrollGroupItem>(panels, name);
    objVariable* v = add<objVariable>(p, "AdvisorId");
    ValueType t(&s_cvt_e_AdvisorId_);
    v->value().setup(&t, MEM_OBJECT);
    s_cvt_e_AdvisorId_.copy(v->value().data.data.p, &advisor);
    return add<uiList>(p, "List");
  }
  // The list's item whose ordinance has the id (null when none).
  uiListItem* itemOf(uiList* list, goOrdinanceLayer::e_Ordinance id) {
    for (uiListItem* i = list->findChild<uiListItem>(); i; i = list->findChild<uiListItem>(i))
      if (OrdinanceWindow::_ordinanceOf(i) && OrdinanceWindow::_ordinanceOf(i)->mId == id) return i;
    return nullptr;
  }

  goOrdinanceLayer* layer = nullptr;
  OrdinanceWindow* window = nullptr;
  uiScrollGroup* pages = nullptr;
  uiList* budgetList = nullptr;
  uiList* demographicsList = nullptr;
  uiButton* enable = nullptr;
  uiButton* disable = nullptr;
};

TEST_F(OrdinanceWindowTest, ButtonsFollowTheSelectionOfThePageOnScreen) {
  ASSERT_EQ(window->Init(nullptr), EV_RESULT_HANDLED);
  EXPECT_EQ(budgetList->getChildCount(&uiListItem::s_typeInfo, false),
            int(layer->GetOrdinanceListSize(kAdvisor_Budget)));
  uiListItem* gambling = itemOf(budgetList, goOrdinanceLayer::kOrdinance_Gambling);
  uiListItem* cpr = itemOf(demographicsList, goOrdinanceLayer::kOrdinance_CPRTraining);
  ASSERT_NE(gambling, nullptr);
  ASSERT_NE(cpr, nullptr);

  // Nothing selected: both buttons hidden, and the advisor button does nothing.
  pages->selectScrollGroupItem("Budget", nullptr);
  window->_update(0.0f);
  EXPECT_FALSE(enable->isRenderOn());
  EXPECT_FALSE(disable->isRenderOn());
  EXPECT_EQ(window->_onAdvisorSelected(nullptr), EV_RESULT_NONE);

  // An ordinance that is off: enable shows; enacting it swaps the buttons.
  budgetList->_selectItem(gambling, nullptr);
  window->_update(0.0f);
  EXPECT_TRUE(enable->isRenderOn());
  EXPECT_FALSE(disable->isRenderOn());
  window->_onEnableSelected(nullptr);
  EXPECT_TRUE(layer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Gambling));
  window->_update(0.0f);
  EXPECT_FALSE(enable->isRenderOn());
  EXPECT_TRUE(disable->isRenderOn());

  // The other page on screen: the buttons act on its selection.
  pages->selectScrollGroupItem("Demographics", nullptr);
  demographicsList->_selectItem(cpr, nullptr);
  window->_update(0.0f);
  EXPECT_TRUE(enable->isRenderOn());
  window->_onDisableSelected(nullptr);  // CPR is off: nothing to repeal
  EXPECT_TRUE(layer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Gambling));
  pages->selectScrollGroupItem("Budget", nullptr);
  window->_onDisableSelected(nullptr);
  EXPECT_FALSE(layer->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_Gambling));
}

TEST_F(OrdinanceWindowTest, AmountsShowTheirMagnitudeUnderTheSignsTemplate) {
  // Items made here carry no texts: the amount is checked on an item given
  // its cost text.
  ASSERT_EQ(window->Init(nullptr), EV_RESULT_HANDLED);
  for (auto id : {goOrdinanceLayer::kOrdinance_Gambling, goOrdinanceLayer::kOrdinance_CPRTraining}) {
    uiListItem* item = new uiListItem;
    uiText* cost = add<uiText>(item, "Cost");
    window->_updateOrdinanceCost(item, layer->GetOrdinance(id));
    const int32_t amount = layer->GetOrdinanceCost(id);
    EXPECT_EQ(text8(cost), GameWindow::moneyTemplate(amount)) << id;
    int shown = -1;
    ASSERT_TRUE(GameWindow::find<objVariable>(cost, "value")->get(shown));
    EXPECT_EQ(shown, amount < 0 ? -amount : amount);
    item->destroy();
  }
  // A missing required element fails Init with its log line.
  GameWindow::find<uiButton>(window, "...Buttons.Disable")->destroy();
  EXPECT_EQ(window->Init(nullptr), EV_RESULT_NONE);
}

}  // namespace
