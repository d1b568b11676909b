// The petition list and the petition dialog in its two layouts.
#include "game/window/tarnwick_petitionerwindow.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMultiValueText.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueControl.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/advisor/tarnwick_gopetitionermanager.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Lets the player pick a petition from a list and then read and answer it in a dialog. The two
// windows share no pointers: the list writes the chosen id into the state machine's global
// "PetitionerID", and the dialog's SetupPetitioner reads it from there, so a selection has to be
// made before the dialog is set up. The dialog keeps the petition's data in m_data, shows it
// either with two answers or with a plain Continue, and reports the player's choice to the city's
// petitioner manager.
HX_CLASS_IMPL_EX(PetitionerSelectWindow, "PetitionerSelectWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_EVENT_FUNC("SetupPetitionerList", StateEvent, &PetitionerSelectWindow::SetupPetitionerList);
  REG_EVENT_FUNC("SelectPetitioner", StateEvent, &PetitionerSelectWindow::SelectPetitioner);
  REG_EVENT_FUNC("Update", StateEvent, &PetitionerSelectWindow::Update);
}

HX_CLASS_IMPL_EX(PetitionerWindow, "PetitionerWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("SetupPetitioner", StateEvent, &PetitionerWindow::SetupPetitioner);
  REG_EVENT_FUNC("Button1", StateEvent, &PetitionerWindow::Button1);
  REG_EVENT_FUNC("Button2", StateEvent, &PetitionerWindow::Button2);
}

namespace {

// Null without a city; callers then show an empty list or report nothing.
goPetitionerManager* petitioners() { return g_city ? g_city->m_petitionerManager : nullptr; }

// Dereferences root, so it must not be null. The callers pass their own window.
uiList* firstList(const objNode* root) { return static_cast<uiList*>(root->_find(&uiList::s_typeInfo, root, nullptr)); }

using GameWindow::show;

StateMachine* machineOf(const uiWindow* w) {
  uiHierarchy* h = w->getHierarchy();
  return h ? h->getStateMachine() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list

e_evResult PetitionerSelectWindow::SetupPetitionerList(const StateEvent*) {
  uiList* list = firstList(this);
  if (!list) {
    TW_LOG_ERROR("Failed to find the petitioner list!\f");
    return EV_RESULT_NONE;
  }
  // Cleared before the manager is asked, so without a city the list ends up empty and the event
  // still counts as handled.
  list->removeAllItems();
  List<TokenString> headers;
  if (goPetitionerManager* m = petitioners()) m->GetHeaders(headers);
  // The header's id goes along into the row, and SelectPetitioner later reads it back from the
  // row's value.
  for (const TokenString& h : headers) GameWindow::addReferenceRow(list, h.mId, h.mToken, h.mValues);
  return EV_RESULT_HANDLED;
}

e_evResult PetitionerSelectWindow::SelectPetitioner(const StateEvent* ev) {
  uiList* list = firstList(this);
  uiListItem* row = hxCast<uiListItem>(GameWindow::firstSelected(list));
  if (!row) return EV_RESULT_NONE;
  unsigned int id = 0;
  // A row whose value is not a readable number publishes id 0, replacing whatever an earlier
  // selection left in the global.
  if (!GameWindow::valueAsUInt(row->getValue(), id)) id = 0;
  GameWindow::setGlobalUInt(ev ? ev->machine : machineOf(this), "PetitionerID", id);
  return EV_RESULT_HANDLED;
}

e_evResult PetitionerSelectWindow::Update(const StateEvent* ev) {
  StateMachine* machine = ev && ev->machine ? ev->machine : machineOf(this);
  // This is the same test SelectPetitioner starts with, so "Read" is offered only when there is a
  // row it can accept.
  if (machine) machine->setCommandEnabled("Read", hxCast<uiListItem>(GameWindow::firstSelected(firstList(this))) != nullptr);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// The dialog

void PetitionerWindow::_setText(uiMultiValueText* text, const TokenString& token) {
  GameWindow::setTokenText(text, token.mToken, token.mValues);
}

// Works in stages: read the id, fetch the petition, find the buttons and picture, choose the
// layout, then fill in the texts. A missing global or element returns EV_RESULT_NONE, while a
// petition the manager can't supply is logged but still counts as handled.
e_evResult PetitionerWindow::SetupPetitioner(const StateEvent* ev) {
  StateMachine* machine = ev && ev->machine ? ev->machine : machineOf(this);
  objVariable* global = machine ? machine->getGlobal("PetitionerID") : nullptr;
  if (!global) {
    TW_LOG_ERROR("The global state variable 'PetitionerID' is not set!\f");
    return EV_RESULT_NONE;
  }
  unsigned int id = 0;
  if (!GameWindow::valueAsUInt(global->value(), id)) {
    TW_LOG_ERROR("The global state variable 'PetitionerID' is not valid!\f");
    return EV_RESULT_NONE;
  }
  m_petitionerId = id;
  goPetitionerManager* manager = petitioners();
  // Blanked first, so that a failed lookup leaves no texts of an earlier petition behind.
  // m_petitionerId already holds the new id by then.
  m_data = PetitionData();
  if (!manager || !manager->GetPetitionerStructureFromID(id, m_data)) {
    TW_LOG_ERROR("Failed to get petitioner data from the petitioner manager.\f");
    return EV_RESULT_HANDLED;
  }
  uiButton* buttons[5];
  // The order has to match the named pointers taken from the array below. All five buttons are
  // required, including those the chosen layout hides.
  const char* const names[5] = {"Button1", "Button2", "Advisor", "Continue", "Back"};
  for (int i = 0; i < 5; ++i) {
    buttons[i] = GameWindow::find<uiButton>(this, (std::string("...") + names[i]).c_str());
    if (!buttons[i]) {
      TW_LOG_ERROR("Failed to find '%s'.\f", names[i]);
      return EV_RESULT_NONE;
    }
  }
  uiButton *button1 = buttons[0], *button2 = buttons[1], *advisor = buttons[2], *cont = buttons[3], *back = buttons[4];
  uiValueControl* picture = GameWindow::find<uiValueControl>(this, "...PetitionerImage");
  if (!picture) {
    TW_LOG_ERROR("Failed to find 'PetitionerImage'.\f");
    return EV_RESULT_NONE;
  }
  // A comment id of 0 means the advisor has nothing to say about this petition, so the button is
  // hidden and gets no listener.
  if (m_data.mAdvisorComment.mId == 0) show(advisor, false, false);
  else GameWindow::listenOnce<&PetitionerWindow::_onAdvice>(advisor, this);
  GameWindow::setUIntValue(picture, m_data.mPicture);
  // Two answers need two labels. If either one is empty, both answer buttons are hidden and
  // Continue stands in for them; with both filled, Continue is hidden until an answer has been
  // given.
  if (!m_data.mLabel1.mToken[0] || !m_data.mLabel2.mToken[0]) {
    show(button1, false, false);
    show(button2, false, false);
    // _onContinue is attached only in the layout without answers, where it is what reports the
    // petition. With two answers, _answer does the reporting.
    GameWindow::listenOnce<&PetitionerWindow::_onContinue>(cont, this);
    GameWindow::listenOnce<&PetitionerWindow::_onBack>(back, this);
  } else {
    show(cont, false, false);
  }
  show(back, true, true);
  // The token references point into m_data, a member, so they stay valid throughout the loop. The
  // label elements are required even when their buttons are hidden.
  struct Text {
    const char* path;
    const char* name;
    const TokenString& token;
  } texts[] = {{"...Header", "Header", m_data.mHeader},
               {"...Petitioner_Name", "Petitioner_Name", m_data.mName},
               {"...Body", "Body", m_data.mBody},
               {"...Button1.Label", "Button1.Label", m_data.mLabel1},
               {"...Button2.Label", "Button2.Label", m_data.mLabel2}};
  for (const Text& x : texts) {
    uiMultiValueText* text = GameWindow::find<uiMultiValueText>(this, x.path);
    if (!text) {
      TW_LOG_ERROR("Failed to find uiMultiValueText '%s'.\f", x.name);
      return EV_RESULT_NONE;
    }
    _setText(text, x.token);
  }
  uiMultiValueText* response = GameWindow::find<uiMultiValueText>(this, "...Response");
  if (!response) {
    TW_LOG_ERROR("Failed to find uiMultiValueText 'Response'.\f");
    return EV_RESULT_NONE;
  }
  // Hidden until _answer fills it, but looked up now so that a layout without it is logged at
  // setup.
  show(response, false, false);
  return EV_RESULT_HANDLED;
}

// Fills the response, switches the layout and then tells the manager. Button2 arrives as 2, shows
// mResponse2 and reports 2; any number but 1 would pick the second response.
e_evResult PetitionerWindow::_answer(int button) {
  if (uiMultiValueText* response = GameWindow::find<uiMultiValueText>(this, "...Response"))
    _setText(response, button == 1 ? m_data.mResponse1 : m_data.mResponse2);
  _setupResponse();
  if (goPetitionerManager* manager = petitioners()) manager->PetitionerButtonPressed(m_petitionerId, uint32_t(button));
  return EV_RESULT_HANDLED;
}

e_evResult PetitionerWindow::Button1(const StateEvent*) { return _answer(1); }
e_evResult PetitionerWindow::Button2(const StateEvent*) { return _answer(2); }

// Turns the question into its reply. The scroll position goes back to the start because the player
// may have scrolled down the body, and the response takes its place. Hiding both answer buttons
// keeps a second answer from being pressed.
void PetitionerWindow::_setupResponse() {
  if (uiScrollFrame* scroll = static_cast<uiScrollFrame*>(_find(&uiScrollFrame::s_typeInfo, this, nullptr)))
    scroll->setContentPosition(Vec3f(0.0f, 0.0f, 0.0f));
  for (const char* path : {"...Button1", "...Button2", "...Advisor"}) show(GameWindow::find<uiButton>(this, path), false, true);
  show(GameWindow::find<uiMultiValueText>(this, "...Body"), false, true);
  for (const char* path : {"...Continue", "...Back"}) show(GameWindow::find<uiButton>(this, path), true, true);
  show(GameWindow::find<uiMultiValueText>(this, "...Response"), true, true);
}

e_evResult PetitionerWindow::_onContinue(const ceSelected*) {
  // A petition without answers is reported as button 1, the same number as the first answer.
  if (goPetitionerManager* manager = petitioners()) manager->PetitionerButtonPressed(m_petitionerId, 1);
  return EV_RESULT_HANDLED;
}

// Back tells the manager nothing; it only marks the event as handled.
e_evResult PetitionerWindow::_onBack(const ceSelected*) { return EV_RESULT_HANDLED; }

e_evResult PetitionerWindow::_onAdvice(const ceSelected*) {
  StateMachine* machine = machineOf(this);
  if (!machine) return EV_RESULT_NONE;
  machine->pushStateLayer("VIEW_ADVICE", _getUser());
  GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, int(m_data.mAdvisorId));
  GameWindow::setGlobalBool(machine, "ShowAdvisorsButton", false);
  GameWindow::setGlobalBool(machine, "ShowTopicsButton", false);
  // The advice view gets the comment's own token in "Advice" here, whereas the ordinance window
  // passes an id in "MessageID".
  GameWindow::setGlobalText(machine, "Advice", m_data.mAdvisorComment.mToken);
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
