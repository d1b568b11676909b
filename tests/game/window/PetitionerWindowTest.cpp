// The petition windows on a started city: the list of headlines and the
// chosen id, and the dialog in its two-answer and one-answer layouts, each
// applying the answer chosen once.
#include <gtest/gtest.h>

#include "../advisor/AdvisorTestSupport.h"
#include "WindowTestSupport.h"
#include "engine/ui/uiButton.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiValueControl.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_petitionerwindow.h"
#include "platform/state/StateMachine.h"

namespace {

using namespace advtest;
using wintest::add;
using wintest::text8;

// The petition string groups: header, name, body, labels 1 and 2, responses 1 and 2.
constexpr uint32_t kHeader = 0xC26DD29B, kName = 0x826DD2D0, kBody = 0xC26DD2AB, kLabel1 = 0xA26DD23B,
                   kLabel2 = 0xE26DD247, kResponse1 = 0xE26DD2FA, kResponse2 = 0x226DD30B;

// Each test gets a started city, a state machine and a dialog whose element tree is built by hand.
// The event ev carries the machine, because the window functions take their petition id from the
// machine's globals rather than as an argument. The tests queue a petition, set or read the global
// "PetitionerID", and then check which elements are drawn.
class PetitionerWindowTest : public AdvisorTest {
protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    start(kPaused);
    queue = city->m_petitionerManager->GetQueue();
    machine = wintest::newMachine();
    ev.machine = machine;
    dialog = new PetitionerWindow;
    // The inner add returns the new button, so each Label becomes a child of its own button and
    // not of the dialog.
    for (const char* name : {"Button1", "Button2"}) add<uiMultiValueText>(add<uiButton>(dialog, name), "Label");
    for (const char* name : {"Advisor", "Continue", "Back"}) add<uiButton>(dialog, name);
    add<uiValueControl>(dialog, "PetitionerImage");
    for (const char* name : {"Header", "Petitioner_Name", "Body", "Response"}) add<uiMultiValueText>(dialog, name);
  }
  void TearDown() override {
    dialog->destroy();
    machine->destroy();
    AdvisorTest::TearDown();
  }
  // Registers the petition's strings under its id and then queues it. The label 2 string alone
  // separates the two layouts: response 2 is registered in both cases, so its presence does not
  // make a second answer.
  void queuePetition(uint32_t id, bool secondAnswer) {
    std::vector<std::pair<uint32_t, uint32_t>> names;
    for (uint32_t g : {kHeader, kName, kBody, kLabel1, kResponse1, kResponse2}) names.push_back({g, id});
    if (secondAnswer) names.push_back({kLabel2, id});
    strings(names);
    Petitioner* p = new Petitioner;
    p->petitionerID = id;
    p->waitTime = 120;
    // The queue is handed the pointer, and no test deletes the petition afterwards.
    queue->RegisterPetitionerWithQueue(p);
  }
  // The name must be one that SetUp added, since the result of find is used without a null check.
  // The leading "..." makes find search by path below the dialog.
  bool shown(const char* name) { return GameWindow::find<uiElement>(dialog, (std::string("...") + name).c_str())->isRenderOn(); }
  // Sends the selection event from the button itself, so the dialog has to react through its event
  // handling. Calling dialog->Button1 directly would bypass that route.
  void selectButton(const char* name) {
    ceSelected e;
    e.source = GameWindow::find<uiButton>(dialog, (std::string("...") + name).c_str());
    e.source->_dispatchEvent(&e);
  }

  PetitionerQueue* queue = nullptr;
  StateMachine* machine = nullptr;
  StateEvent ev;
  PetitionerWindow* dialog = nullptr;
};

TEST_F(PetitionerWindowTest, TheListHandsOnTheChosenId) {
  queuePetition(215, true);
  PetitionerSelectWindow* select = new PetitionerSelectWindow;
  uiList* list = add<uiList>(select, "List");
  EXPECT_EQ(select->SetupPetitionerList(&ev), EV_RESULT_HANDLED);
  ASSERT_EQ(list->getChildCount(&uiListItem::s_typeInfo, false), 1);
  // Asked before any row is selected: the function must return EV_RESULT_NONE and leave the global
  // unset, so a later step cannot pick up an id nobody chose.
  EXPECT_EQ(select->SelectPetitioner(&ev), EV_RESULT_NONE);  // nothing chosen
  EXPECT_EQ(machine->getGlobal("PetitionerID"), nullptr);
  list->_selectItem(list->findChild<uiListItem>(), nullptr);
  EXPECT_EQ(select->SelectPetitioner(&ev), EV_RESULT_HANDLED);
  unsigned int id = 0;
  ASSERT_NE(machine->getGlobal("PetitionerID"), nullptr);
  EXPECT_TRUE(machine->getGlobal("PetitionerID")->get(id));
  EXPECT_EQ(id, 215u);
  select->destroy();
}

TEST_F(PetitionerWindowTest, TwoAnswersThenTheResponseAndTheAnswerApplied) {
  // Starting from zero makes the total after the answer equal to the amount the answer paid.
  city->m_budgetLayer->SetFunds(0);
  queuePetition(215, true);
  // This call has to come before the global is set, because it checks that a missing id is turned
  // down even though a petition is queued.
  EXPECT_EQ(dialog->SetupPetitioner(&ev), EV_RESULT_NONE);  // no id yet
  GameWindow::setGlobalUInt(machine, "PetitionerID", 215);
  ASSERT_EQ(dialog->SetupPetitioner(&ev), EV_RESULT_HANDLED);
  EXPECT_TRUE(shown("Button1") && shown("Button2") && shown("Back"));
  EXPECT_FALSE(shown("Continue"));
  EXPECT_FALSE(shown("Advisor"));  // no advisor comment
  EXPECT_FALSE(shown("Response"));
  // The text names the string group and the id as eight hex digits each: C26DD29B is kHeader, and
  // 215 is D7 (13 * 16 + 7).
  EXPECT_EQ(text8(GameWindow::find<uiText>(dialog, "...Header")), "T( String_C26DD29B_000000D7 )");

  EXPECT_EQ(dialog->Button1(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(shown("Button1") || shown("Button2") || shown("Body"));
  EXPECT_TRUE(shown("Continue") && shown("Back") && shown("Response"));
  // E26DD2FA is kResponse1, which shows that the response belongs to the button pressed.
  EXPECT_EQ(text8(GameWindow::find<uiText>(dialog, "...Response")), "T( String_E26DD2FA_000000D7 )");
  EXPECT_EQ(city->m_budgetLayer->GetTotalFunds(), 100000);
  EXPECT_TRUE(queue->Find(215)->seen);
}

TEST_F(PetitionerWindowTest, OneAnswerShowsContinueWhichAnswersOne) {
  city->m_budgetLayer->SetFunds(0);
  queuePetition(215, false);
  GameWindow::setGlobalUInt(machine, "PetitionerID", 215);
  ASSERT_EQ(dialog->SetupPetitioner(&ev), EV_RESULT_HANDLED);
  EXPECT_FALSE(shown("Button1") || shown("Button2"));
  EXPECT_TRUE(shown("Continue") && shown("Back"));
  selectButton("Continue");
  EXPECT_EQ(city->m_budgetLayer->GetTotalFunds(), 100000);
  EXPECT_TRUE(queue->Find(215)->seen);
  // The petition is already marked seen, so this press must leave the funds alone. Applying the
  // answer again would move the total away from 100000.
  selectButton("Continue");  // answered once only
  EXPECT_EQ(city->m_budgetLayer->GetTotalFunds(), 100000);
}

}  // namespace
