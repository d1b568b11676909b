// The advice window, the advisor select window and the advisor topics window.
#include "game/window/tarnwick_advicewindow.h"

#include <cstdio>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiPageView.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiRadioToggle.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueControl.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_stringgroups.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Three windows pass an advisor and a topic along through globals of the state machine.
// SelectAdvisor publishes AdvisorId; SetupTopicLists reads it to fill one heading list per page;
// SelectTopic publishes AdviceType and MessageID; SetupAdvice reads these to show a message with
// the advisor's picture. A ready text in the global Advice takes precedence over the type and
// message id. The last topics page is held in a static, so it outlives the window that set it.
HX_CLASS_IMPL_EX(AdviceWindow, "AdviceWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("SetupAdvice", StateEvent, &AdviceWindow::SetupAdvice);
}
HX_CLASS_IMPL_EX(AdvisorSelectWindow, "AdvisorSelectWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("SetupAdvisors", StateEvent, &AdvisorSelectWindow::SetupAdvisors);
  REG_EVENT_FUNC("SelectAdvisor", StateEvent, &AdvisorSelectWindow::SelectAdvisor);
}
HX_CLASS_IMPL_EX(AdvisorTopicsWindow, "AdvisorTopicsWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("SetupTopicLists", StateEvent, &AdvisorTopicsWindow::SetupTopicLists);
  REG_EVENT_FUNC("SelectTopic", StateEvent, &AdvisorTopicsWindow::SelectTopic);
  REG_EVENT_FUNC("CancelTopic", StateEvent, &AdvisorTopicsWindow::CancelTopic);
}

// Zero means the first page, since SetupTopicLists scrolls right this many times.
int AdvisorTopicsWindow::nLastPageIndex = 0;

namespace {

// String groups of the advisors' default advice: titles and messages.
constexpr uint32_t kDefaultTitleGroup = StringGroup::kAdviceTitle;
constexpr uint32_t kDefaultMessageGroup = StringGroup::kAdviceMessage;

// Null for a missing event or machine as well as for an unknown name, so the readers below need
// only one test.
objVariable* global(const StateEvent* ev, const char* name) {
  return ev && ev->machine ? ev->machine->getGlobal(name) : nullptr;
}

// A boolean global; `fallback` when absent or not a boolean.
bool globalBool(const StateEvent* ev, const char* name, bool fallback) {
  objVariable* v = global(ev, name);
  bool on = fallback;
  return v && v->get(on) ? on : fallback;
}

// False both for an absent global and for a value the converter cannot read; callers report the
// two cases with one message.
bool globalEnum(const StateEvent* ev, const char* name, const cvtEnumBase& cvt, int& out) {
  objVariable* v = global(ev, name);
  return v && GameWindow::readEnum(v->value(), cvt, out);
}

void hideNow(uiElement* e) {
  if (e) e->setRender(false, false);
}

// The text of a token, or cleared when there is none.
void setOrClear(uiText* text, bool ok, const TokenString& token) {
  if (ok) GameWindow::setTokenText(text, token.mToken, token.mValues);
  else text->setText("");
}

// The default text of the group and id when the string table has it.
void setDefault(uiText* text, uint32_t group, uint32_t id) {
  char reference[kStringTokenSize];
  // The table is asked first, so an id without an entry clears the text instead of showing a token
  // that resolves to nothing.
  text->setText(StringExists(group, id) ? FormatStringName(reference, group, id, StringForm::kToken) : "");
}

bool advisorImage(const objNode* root, const char* function, int advisor) {
  uiValueControl* image = GameWindow::find<uiValueControl>(root, "...AdvisorImage");
  if (!image) {
    TW_LOG_ERROR("%s: Failed to find '^Y...AdvisorImage^^'.\f", function);
    return false;
  }
  // The control takes a typed Value, so the id is wrapped as an advisor enum. The setup call must
  // come before the copy, which writes through the Value's data pointer, and reset gets the same
  // memory tag as setup.
  Value v;
  ValueType t(&s_cvt_e_AdvisorId_);
  v.setup(&t, MEM_OBJECT);
  s_cvt_e_AdvisorId_.copy(v.data.data.p, &advisor);
  image->setValue(&v, ~0u);
  v.reset(MEM_OBJECT);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Advice

e_evResult AdviceWindow::SetupAdvice(const StateEvent* ev) {
  const char* fn = "AdviceWindow::SetupAdvice()";
  if (!globalBool(ev, "ShowAdvisorsButton", true)) hideNow(GameWindow::find<uiButton>(this, "...Advisor_List"));
  // One of the two buttons is hidden either way: Back when topics may be shown, which is also the
  // case when the global is absent, and Topic_List when they may not.
  hideNow(GameWindow::find<uiButton>(this, globalBool(ev, "ShowTopicsButton", true) ? "...Back" : "...Topic_List"));
  uiText* title = GameWindow::find<uiText>(this, "...Title");
  uiText* message = GameWindow::find<uiText>(this, "...Message");
  if (!title || !message) {
    TW_LOG_ERROR("%s: ^RFailed to find the '^Y...Title^^' or '^Y...Message^^' text.^^\f", fn);
    return EV_RESULT_NONE;
  }
  int advisorId = 0;
  if (!globalEnum(ev, "AdvisorId", s_cvt_e_AdvisorId_, advisorId)) {
    TW_LOG_ERROR("%s: ^RThe global 'AdvisorId' is missing or not an advisor.^^\f", fn);
    return EV_RESULT_NONE;
  }
  // The picture is set before the text is chosen, so a ready Advice text still needs a valid
  // AdvisorId.
  if (!advisorImage(this, fn, advisorId)) return EV_RESULT_NONE;
  objVariable* advice = global(ev, "Advice");
  // A string here ends the setup early: the title is cleared and AdviceType and MessageID are not
  // read. An empty or null string also counts and leaves the message blank.
  if (advice && advice->value().getType() == VAL_STRING) {
    title->setText("");
    message->setText(advice->value().data.data.str ? advice->value().data.data.str : "");
    return EV_RESULT_HANDLED;
  }
  goAdvisor* advisor = g_city ? g_city->getAdvisor(static_cast<e_AdvisorId>(advisorId)) : nullptr;
  if (!advisor) return EV_RESULT_NONE;
  int type = 0;
  if (!globalEnum(ev, "AdviceType", s_cvt_e_AdviceType_, type)) {
    TW_LOG_ERROR("%s: ^RThe global 'AdviceType' is missing or not an advice type.^^\f", fn);
    return EV_RESULT_NONE;
  }
  objVariable* idVar = global(ev, "MessageID");
  unsigned int id = 0;
  if (!idVar || !GameWindow::valueAsUInt(idVar->value(), id)) {
    TW_LOG_ERROR("%s: ^RThe global 'MessageID' is missing or not a number.^^\f", fn);
    return EV_RESULT_NONE;
  }
  const e_AdviceType t = static_cast<e_AdviceType>(type);
  // Only a message in the advisor's queue is looked up by type and id. For one that is not there
  // the advisor's default advice is shown, so a stale MessageID still gives a filled window
  // wherever the string table has the default.
  if (advisor->CheckQueForMessage(t, id)) {
    TokenString token;
    // The token is passed by reference, so setOrClear reads it only after GetTitleFromID has
    // filled it, whatever order the arguments are evaluated in. The body below works the same way.
    setOrClear(title, advisor->GetTitleFromID(t, id, token), token);
    TokenString body;
    setOrClear(message, advisor->GetMessageFromID(t, id, body), body);
  } else {
    setDefault(title, kDefaultTitleGroup, advisor->GetDefaultAdviceID());
    setDefault(message, kDefaultMessageGroup, advisor->GetDefaultAdviceID());
  }
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Advisor select

e_evResult AdvisorSelectWindow::SetupAdvisors(const StateEvent*) {
  // Each search continues from the item found last, so the loop goes through the scroll group
  // items below the window until none is left.
  for (objNode* n = _find(&uiScrollGroupItem::s_typeInfo, this, nullptr); n;
       n = _find(&uiScrollGroupItem::s_typeInfo, this, n)) {
    objVariable* idVar = GameWindow::find<objVariable>(n, "AdvisorId");
    int id = 0;
    // Items without a readable AdvisorId are not advisor pages and are passed over without a log
    // entry.
    if (!idVar || !GameWindow::readEnum(idVar->value(), s_cvt_e_AdvisorId_, id)) continue;
    // An AdvisorType already present means the page was filled before; skipping it keeps a second
    // run from adding the variable twice.
    if (GameWindow::find<objVariable>(n, "AdvisorType")) continue;
    goAdvisor* advisor = g_city ? g_city->getAdvisor(static_cast<e_AdvisorId>(id)) : nullptr;
    if (!advisor) continue;
    objVariable* name = new objVariable;
    name->_setName("AdvisorType");
    ValueType t(VAL_STRING, 0);
    // The value gets its string type before the pointer is stored. The text is duplicated with the
    // same memory tag, so the variable holds its own copy and not the advisor's string.
    name->value().setup(&t, MEM_OBJECT);
    name->value().data.data.str = ValueData::dupString(advisor->GetAdvisorTypeToken(), MEM_OBJECT);
    // A variable that the page does not accept has no owner and is destroyed here.
    if (!static_cast<objTree*>(n)->addVariable(name)) name->destroy();
  }
  // No city, no petition manager and an empty queue are treated alike. The button is only ever
  // disabled here, not enabled again.
  goPetitionerManager* petitions = g_city ? g_city->m_petitionerManager : nullptr;
  if (!petitions || petitions->GetPetitionerCount() == 0)
    if (uiButton* b = GameWindow::find<uiButton>(this, "...Petitioners")) b->setEnabled(false);
  return EV_RESULT_HANDLED;
}

e_evResult AdvisorSelectWindow::SelectAdvisor(const StateEvent* ev) {
  uiScrollGroup* group = static_cast<uiScrollGroup*>(_find(&uiScrollGroup::s_typeInfo, this, nullptr));
  uiScrollGroupItem* item = group ? group->getSelection() : nullptr;
  if (!item) return EV_RESULT_NONE;
  // An item without an AdvisorId still counts as handled and leaves the global as it was.
  if (objVariable* id = GameWindow::find<objVariable>(item, "AdvisorId"))
    if (ev && ev->machine) ev->machine->setGlobal(id);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Advisor topics

e_evResult AdvisorTopicsWindow::SetupTopicLists(const StateEvent* ev) {
  const char* fn = "AdvisorTopicsWindow::SetupTopicLists()";
  // The counterpart of the choice in SetupAdvice: Back is hidden when the advisor list may be
  // shown, and Advisor_List when it may not.
  hideNow(GameWindow::find<uiButton>(this, globalBool(ev, "ShowAdvisorsButton", true) ? "...Back" : "...Advisor_List"));
  int advisorId = 0;
  if (!globalEnum(ev, "AdvisorId", s_cvt_e_AdvisorId_, advisorId)) {
    TW_LOG_ERROR("%s: ^RThe global 'AdvisorId' is missing or not an advisor.^^\f", fn);
    return EV_RESULT_NONE;
  }
  if (!advisorImage(this, fn, advisorId)) return EV_RESULT_NONE;
  goAdvisor* advisor = g_city ? g_city->getAdvisor(static_cast<e_AdvisorId>(advisorId)) : nullptr;
  if (!advisor) return EV_RESULT_NONE;
  uiPageView* pages = GameWindow::find<uiPageView>(this, "...Pages");
  if (!pages) {
    TW_LOG_ERROR("%s: Failed to find '^Y...Pages^^'.\f", fn);
    return EV_RESULT_NONE;
  }
  for (objNode* n = _find(&uiScrollGroupItem::s_typeInfo, this, nullptr); n;
       n = _find(&uiScrollGroupItem::s_typeInfo, this, n)) {
    uiList* list = static_cast<uiList*>(n->_find(&uiList::s_typeInfo, n, nullptr));
    // A page without a list is skipped, but a list without an advice type below stops the whole
    // setup, leaving later pages unfilled.
    if (!list) continue;
    // Emptying the list first keeps a repeated setup from doubling its rows.
    list->removeAllItems();
    objVariable* typeVar = GameWindow::find<objVariable>(list, "AdviceType");
    int type = 0;
    if (!typeVar || !GameWindow::readEnum(typeVar->value(), s_cvt_e_AdviceType_, type)) {
      TW_LOG_ERROR("%s: ^RA topic list has no advice type.^^\f", fn);
      return EV_RESULT_NONE;
    }
    List<TokenString> headings;
    advisor->GetHeaders(static_cast<e_AdviceType>(type), headings);
    // Each row is given the heading's id; SelectTopic publishes the chosen row's value as
    // MessageID, and SetupAdvice looks the message up by it.
    for (const TokenString& h : headings) GameWindow::addReferenceRow(list, h.mId, h.mToken, h.mValues);
  }
  // The page is reached by single steps to the right: an index of 0 scrolls not at all, an index
  // of 2 scrolls twice. This relies on the view starting at its first page.
  for (int i = 0; i < nLastPageIndex; ++i) pages->_scrollRight(ev ? ev->user : nullptr, false);
  return EV_RESULT_HANDLED;
}

e_evResult AdvisorTopicsWindow::SelectTopic(const StateEvent* ev) {
  // Cleared first, so a missing tab group, no chosen tab or a tab value that is not a number all
  // lead back to the first page.
  nLastPageIndex = 0;
  if (uiRadioGroup* tabs = GameWindow::find<uiRadioGroup>(this, "...PageSelection"))
    if (uiRadioToggle* chosen = tabs->getChosen()) {
      unsigned int page = 0;
      if (GameWindow::valueAsUInt(chosen->getValue(), page)) nLastPageIndex = int(page);
    }
  uiScrollGroup* pages = GameWindow::find<uiScrollGroup>(this, "...Pages");
  uiScrollGroupItem* page = pages ? pages->getSelection() : nullptr;
  uiList* list = page ? static_cast<uiList*>(page->_find(&uiList::s_typeInfo, page, nullptr)) : nullptr;
  uiListItem* item = hxCast<uiListItem>(GameWindow::firstSelected(list));
  // The page index is already stored at this point, so it is remembered even when no topic is
  // selected.
  if (!item) return EV_RESULT_NONE;
  objVariable* type = GameWindow::find<objVariable>(list, "AdviceType");
  if (!type) {
    TW_LOG_ERROR("^RThe topic list has no advice type.^^\f");
    return EV_RESULT_NONE;
  }
  StateMachine* machine = ev ? ev->machine : nullptr;
  // AdviceType and MessageID belong together: SetupAdvice needs both to find a queued message, so
  // both are published in the same call.
  if (machine) machine->setGlobal(type);
  unsigned int id = 0;
  // A row value that is not a number is published as 0, which replaces an id left over from an
  // earlier choice.
  if (!GameWindow::valueAsUInt(item->getValue(), id)) id = 0;
  GameWindow::setGlobalUInt(machine, "MessageID", id);
  return EV_RESULT_HANDLED;
}

e_evResult AdvisorTopicsWindow::CancelTopic(const StateEvent*) {
  nLastPageIndex = 0;
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
