// The advice window and the advisor windows on a started city: a ready text,
// the default advice when the message is no longer queued, the buttons the
// globals hide, the advisor names and the petitions button, and the topics
// window's headings, chosen id and remembered page.
#include <gtest/gtest.h>

#include "../advisor/AdvisorTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiValueControl.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/window/tarnwick_advicewindow.h"
#include "game/window/tarnwick_gamewindow.h"

namespace {

using namespace advtest;
using wintest::add;
using wintest::text8;

class AdviceWindowTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    start(kPaused);
    machine = wintest::newMachine();
    ev.machine = machine;
    AdvisorTopicsWindow::nLastPageIndex = 0;
  }
  void TearDown() override {
    for (uiWindow* w : windows) w->destroy();
    machine->destroy();
    AdvisorTest::TearDown();
  }
  template <class W>
  W* window() {
    W* w = new W;
    windows.push_back(w);
    return w;
  }
  void setAdvisor(int id) { GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, id); }
  // A variable of the enum's type holding the value, added to the node.
  static void enumVariable(objNode* node, const char* name, const CustomValueType& cvt, int value) {
    objVariable* v = add<objVariable>(node, name);
    ValueType t(&cvt);
    v->value().setup(&t, MEM_OBJECT);
    cvt.copy(v->value().data.data.p, &value);
  }

  StateMachine* machine = nullptr;
  StateEvent ev;
  std::vector<uiWindow*> windows;
};

TEST_F(AdviceWindowTest, AReadyTextTheDefaultAdviceAndTheButtonsTheGlobalsHide) {
  AdviceWindow* w = window<AdviceWindow>();
  for (const char* name : {"Advisor_List", "Back", "Topic_List"}) add<uiButton>(w, name);
  uiText* title = add<uiText>(w, "Title");
  uiText* message = add<uiText>(w, "Message");
  add<uiValueControl>(w, "AdvisorImage");
  EXPECT_EQ(w->SetupAdvice(&ev), EV_RESULT_NONE);  // no advisor: fails after the buttons
  EXPECT_FALSE(GameWindow::find<uiButton>(w, "...Back")->isRenderOn());
  GameWindow::find<uiButton>(w, "...Back")->setRender(true, false);

  // A ready text: shown without type or id, the title empty.
  setAdvisor(kAdvisor_Utilities);
  GameWindow::setGlobalText(machine, "Advice", "T( String_E26DD125_00000001 )");
  GameWindow::setGlobalBool(machine, "ShowAdvisorsButton", false);
  GameWindow::setGlobalBool(machine, "ShowTopicsButton", false);
  title->setText("old");
  ASSERT_EQ(w->SetupAdvice(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(text8(message), "T( String_E26DD125_00000001 )");
  EXPECT_EQ(text8(title), "");
  EXPECT_FALSE(GameWindow::find<uiButton>(w, "...Advisor_List")->isRenderOn());
  EXPECT_FALSE(GameWindow::find<uiButton>(w, "...Topic_List")->isRenderOn());
  EXPECT_TRUE(GameWindow::find<uiButton>(w, "...Back")->isRenderOn());

  // A message no longer queued: the advisor's default advice, by string key;
  // a text the table lacks stays empty.
  machine->destroy();
  machine = wintest::newMachine();
  ev.machine = machine;
  setAdvisor(kAdvisor_Utilities);
  GameWindow::setGlobalEnum(machine, "AdviceType", s_cvt_e_AdviceType_, kAdvice);
  GameWindow::setGlobalUInt(machine, "MessageID", 123456);
  const uint32_t d = city->getAdvisor(kAdvisor_Utilities)->GetDefaultAdviceID();
  strings({{0x825ADC5A, d}});
  ASSERT_EQ(w->SetupAdvice(&ev), EV_RESULT_HANDLED);
  char expected[40];
  snprintf(expected, sizeof expected, "T( String_825ADC5A_%08X )", d);
  EXPECT_EQ(text8(title), expected);
  EXPECT_EQ(text8(message), "");
}

TEST_F(AdviceWindowTest, AdvisorNamesAndThePetitionsButton) {
  AdvisorSelectWindow* w = window<AdvisorSelectWindow>();
  uiScrollGroup* group = add<uiScrollGroup>(w, "Advisors");
  uiScrollGroupItem* budget = add<uiScrollGroupItem>(group, "Budget");
  enumVariable(budget, "AdvisorId", s_cvt_e_AdvisorId_, kAdvisor_Budget);
  add<uiScrollGroupItem>(group, "Nobody");
  uiButton* petitions = add<uiButton>(w, "Petitioners");
  EXPECT_EQ(w->SetupAdvisors(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(petitions->isEnabled());  // no petition waits
  objVariable* name = GameWindow::find<objVariable>(budget, "AdvisorType");
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name->value().data.data.str, city->getAdvisor(kAdvisor_Budget)->GetAdvisorTypeToken());
  w->SetupAdvisors(&ev);  // a second call adds none
  EXPECT_EQ(budget->getChildCount(&objVariable::s_typeInfo, false), 2);

  group->selectScrollGroupItem("Nobody", nullptr);
  EXPECT_EQ(w->SelectAdvisor(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(machine->getGlobal("AdvisorId"), nullptr);
  group->selectScrollGroupItem("Budget", nullptr);
  EXPECT_EQ(w->SelectAdvisor(&ev), EV_RESULT_HANDLED);
  int chosen = 0;
  ASSERT_NE(machine->getGlobal("AdvisorId"), nullptr);
  EXPECT_TRUE(GameWindow::readEnum(machine->getGlobal("AdvisorId")->value(), s_cvt_e_AdvisorId_, chosen));
  EXPECT_EQ(chosen, kAdvisor_Budget);
}

TEST_F(AdviceWindowTest, TopicsHandOnTheHeadingAndReopenTheLastPage) {
  goAdvisor* advisor = city->getAdvisor(kAdvisor_Transportation);
  List<TokenString> help;
  advisor->GetHeaders(kAdvice_Help, help);
  ASSERT_GT(help.getCount(), 0);

  AdvisorTopicsWindow* w = window<AdvisorTopicsWindow>();
  for (const char* name : {"Back", "Advisor_List"}) add<uiButton>(w, name);
  add<uiValueControl>(w, "AdvisorImage");
  uiPageView* pages = add<uiPageView>(w, "Pages");
  const int types[3] = {kAdvice, kAdvice_Help, kAdvice_Ordinance};
  uiList* lists[3];
  for (int i = 0; i < 3; ++i) {
    uiScrollGroupItem* page = add<uiScrollGroupItem>(pages, ("Page" + std::to_string(i)).c_str());
    lists[i] = add<uiList>(page, "Topics");
    enumVariable(lists[i], "AdviceType", s_cvt_e_AdviceType_, types[i]);
  }
  uiRadioGroup* tabs = add<uiRadioGroup>(w, "PageSelection");
  setAdvisor(kAdvisor_Transportation);
  ASSERT_EQ(w->SetupTopicLists(&ev), EV_RESULT_HANDLED);
  ASSERT_EQ(lists[1]->getChildCount(&uiListItem::s_typeInfo, false), help.getCount());

  // The help page's first heading: its id reaches "MessageID" unchanged and
  // the page's tab index is remembered.
  pages->selectScrollGroupItem("Page1", nullptr);
  uiRadioToggle* tab = add<uiRadioToggle>(tabs, "Tab1");
  GameWindow::setUIntValue(tab, 1);
  tab->setToggled(true, nullptr);
  tabs->m_chosen = tab;
  uiListItem* heading = lists[1]->findChild<uiListItem>();
  lists[1]->_selectItem(heading, nullptr);
  ASSERT_EQ(w->SelectTopic(&ev), EV_RESULT_HANDLED);
  unsigned int id = 0;
  ASSERT_TRUE(machine->getGlobal("MessageID")->get(id));
  EXPECT_EQ(id, heading->getValue().data.data.u32);
  int type = -1;
  EXPECT_TRUE(GameWindow::readEnum(machine->getGlobal("AdviceType")->value(), s_cvt_e_AdviceType_, type));
  EXPECT_EQ(type, kAdvice_Help);
  EXPECT_EQ(AdvisorTopicsWindow::nLastPageIndex, 1);

  // Opened again: the page last used is open; a cancel forgets it.
  pages->selectScrollGroupItem("Page0", nullptr);
  ASSERT_EQ(w->SetupTopicLists(&ev), EV_RESULT_HANDLED);
  EXPECT_EQ(pages->getSelection(), lists[1]->getParent());
  w->CancelTopic(&ev);
  EXPECT_EQ(AdvisorTopicsWindow::nLastPageIndex, 0);
}

}  // namespace
