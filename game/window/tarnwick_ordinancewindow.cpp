// The ordinance window's pages, buttons and advice request.
#include "game/window/tarnwick_ordinancewindow.h"

#include <vector>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiText.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisor.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"
#include "platform/state/StateMachine.h"

namespace Tarnwick {

// Lists the city's ordinances by advisor and lets the player switch them on and off. Init fills
// one list per page from the city's ordinance layer and attaches an ordinance record to each row.
// From then on everything starts from the selected row of the page on screen: _update picks the
// button to show from its record, the enable and disable handlers pass the change to the layer,
// and the advisor handler opens the matching advice.
HX_CLASS_IMPL_EX(OrdinanceWindow, "OrdinanceWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &OrdinanceWindow::Init);
}

namespace {

const char kEnabledEffect[] = "Ordinance_Enabled";

// Looked up anew on each use and null without a city, so callers test it before asking for
// anything.
goOrdinanceLayer* ordinanceLayer() { return g_city ? g_city->m_ordinanceLayer : nullptr; }


// The page's "AdvisorId" (0 when it has none that reads).
int advisorOf(const objNode* page) {
  objVariable* v = page ? GameWindow::find<objVariable>(page, "AdvisorId") : nullptr;
  int id = 0;
  // A page without the variable and one whose value can't be read both give 0, which Init takes as
  // "no advisor" and leaves the page's list empty.
  if (!v || !GameWindow::readEnum(v->value(), s_cvt_e_AdvisorId_, id)) return 0;
  return id;
}

}  // namespace

// Callers pass the current selection in without testing it, so no selection has to come out as no
// ordinance.
Ordinance* OrdinanceWindow::_ordinanceOf(const uiListItem* item) {
  return hxCast<Ordinance>(GameWindow::objectValue(item));
}

e_evResult OrdinanceWindow::Init(const StateEvent*) {
  uiContainer* panels = GameWindow::find<uiContainer>(this, "...Pages.Panels");
  if (!panels) {
    TW_LOG_ERROR("Failed to find '^Y...Pages.Panels^^'\f");
    return EV_RESULT_NONE;
  }
  // Each entry holds a reference to the member, so the loop fills the window's own pointers. Init
  // can stop partway through, which is why _update tests both buttons before using them.
  struct Need {
    uiButton*& member;
    const char* path;
  } buttons[] = {{m_advisorButton, "...Buttons.Advisor"},
                 {m_enableButton, "...Buttons.Enable"},
                 {m_disableButton, "...Buttons.Disable"}};
  for (Need& n : buttons) {
    n.member = GameWindow::find<uiButton>(this, n.path);
    if (!n.member) {
      TW_LOG_ERROR("Failed to find '^Y%s^^'\f", n.path);
      return EV_RESULT_NONE;
    }
  }
  m_pages = GameWindow::find<uiScrollGroup>(this, "...Pages");
  if (!m_pages) {
    TW_LOG_ERROR("Failed to find '^Y...Pages^^'\f");
    return EV_RESULT_NONE;
  }
  // Listeners are attached only after every required element has been found, so a failed Init
  // hooks up none.
  GameWindow::listenOnce<&OrdinanceWindow::_onAdvisorSelected>(m_advisorButton, this);
  GameWindow::listenOnce<&OrdinanceWindow::_onEnableSelected>(m_enableButton, this);
  GameWindow::listenOnce<&OrdinanceWindow::_onDisableSelected>(m_disableButton, this);

  goOrdinanceLayer* layer = ordinanceLayer();
  for (uiScrollGroupItem* page = panels->findChild<uiScrollGroupItem>(); page;
       page = panels->findChild<uiScrollGroupItem>(page)) {
    uiList* list = static_cast<uiList*>(page->_find(&uiList::s_typeInfo, page, nullptr));
    if (!list) continue;
    // Emptied before the advisor and the layer are tested, so a page that can't be filled ends up
    // empty and keeps no old rows.
    list->removeAllItems();
    const int advisor = advisorOf(page);
    if (!advisor || !layer) continue;
    const uint32_t n = layer->GetOrdinanceListSize(uint32_t(advisor));
    if (!n) {
      // An advisor with no ordinances to offer has the whole page disabled.
      page->setEnabled(false);
      continue;
    }
    // GetOrdinanceList is given no size, so the array must already have the n slots reported for
    // the same advisor. The slots start as null, and the loop skips those left that way.
    std::vector<const Ordinance*> records(n, nullptr);
    if (!layer->GetOrdinanceList(records.data(), uint32_t(advisor))) continue;
    for (const Ordinance* o : records) {
      if (!o) continue;
      uiListItem* item = new uiListItem;
      if (!list->addItem(item)) {
        // The list did not take the row, so it is still ours to destroy.
        item->destroy();
        continue;
      }
      if (uiText* name = GameWindow::find<uiText>(item, "...Ordinance")) name->setText(o->mName);
      GameWindow::setObjectValue(item, const_cast<Ordinance*>(o));
      // The same effect is added and removed by the button handlers, which keeps the mark right
      // without rebuilding the list.
      if (o->mOn) item->addEffect(kEnabledEffect);
      _updateOrdinanceCost(item, o);
    }
  }
  return EV_RESULT_HANDLED;
}

// Splits the amount in two: the signed cost picks the text template, and its magnitude goes into
// the "value" variable beside it.
void OrdinanceWindow::_updateOrdinanceCost(uiListItem* item, const Ordinance* ordinance) {
  uiText* cost = GameWindow::find<uiText>(item, "...Cost");
  goOrdinanceLayer* layer = ordinanceLayer();
  if (!cost || !ordinance || !layer) return;
  objVariable* value = GameWindow::ensureVariable(cost, "value");
  if (!value) return;
  const int32_t amount = layer->GetOrdinanceCost(ordinance->mId);
  cost->setText(GameWindow::moneyTemplate(amount));
  // ensureVariable may return a variable that already holds something, so it is reset before being
  // set up as one int32.
  value->value().reset(MEM_OBJECT);
  ValueType t(VAL_INT32, 1);
  value->value().setup(&t, MEM_OBJECT);
  value->value().data.data.i32 = int32_t(GameWindow::moneyMagnitude(amount));
}

// Only the page on screen counts, so a row still selected on another page is ignored. A missing
// link anywhere in the chain ends in null.
uiListItem* OrdinanceWindow::_getCurrentSelection() const {
  uiScrollGroupItem* page = m_pages ? m_pages->getSelection() : nullptr;
  uiList* list = page ? static_cast<uiList*>(page->_find(&uiList::s_typeInfo, page, nullptr)) : nullptr;
  return hxCast<uiListItem>(GameWindow::firstSelected(list));
}

bool OrdinanceWindow::_update(float seconds) {
  if (m_enableButton && m_disableButton) {
    const Ordinance* o = _ordinanceOf(_getCurrentSelection());
    // With nothing selected both conditions are false and both buttons are hidden; otherwise
    // exactly one of them is shown, depending on mOn.
    GameWindow::show(m_enableButton, o && !o->mOn, true);
    GameWindow::show(m_disableButton, o && o->mOn, true);
  }
  return uiWindow::_update(seconds);
}

e_evResult OrdinanceWindow::_onEnableSelected(const ceSelected*) {
  uiListItem* item = _getCurrentSelection();
  Ordinance* o = _ordinanceOf(item);
  goOrdinanceLayer* layer = ordinanceLayer();
  // Testing mOn makes a repeated press do nothing. The item needs no test of its own, as the
  // record was reached through it.
  if (o && !o->mOn && layer) {
    layer->SetOrdinance(o->mId, true);
    item->addEffect(kEnabledEffect);
  }
  return EV_RESULT_HANDLED;
}

e_evResult OrdinanceWindow::_onDisableSelected(const ceSelected*) {
  uiListItem* item = _getCurrentSelection();
  Ordinance* o = _ordinanceOf(item);
  goOrdinanceLayer* layer = ordinanceLayer();
  if (o && o->mOn && layer) {
    layer->SetOrdinance(o->mId, false);
    item->removeEffect(kEnabledEffect);
  }
  return EV_RESULT_HANDLED;
}

e_evResult OrdinanceWindow::_onAdvisorSelected(const ceSelected*) {
  const Ordinance* o = _ordinanceOf(_getCurrentSelection());
  uiHierarchy* h = getHierarchy();
  StateMachine* machine = h ? h->getStateMachine() : nullptr;
  if (!o || !machine) return EV_RESULT_NONE;
  machine->pushStateLayer("VIEW_ADVICE", _getUser());
  // m_pages can be used without a test: an ordinance was found, and that is only possible through
  // a page selected in it.
  GameWindow::setGlobalEnum(machine, "AdvisorId", s_cvt_e_AdvisorId_, advisorOf(m_pages->getSelection()));
  GameWindow::setGlobalBool(machine, "ShowAdvisorsButton", false);
  GameWindow::setGlobalBool(machine, "ShowTopicsButton", false);
  GameWindow::setGlobalEnum(machine, "AdviceType", s_cvt_e_AdviceType_, kAdvice_Ordinance);
  GameWindow::setGlobalUInt(machine, "MessageID", goAdvisor::GetOrdinanceAdviceId(o->mId));
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
