// The step classes of tutorial and scenario scripts: what each does when it
// starts, when its own part is finished and how it answers the dialog.
#include "game/tools/tarnwick_tutorialsteps.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "config/hxLang.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiMenu.h"
#include "engine/ui/uiText.h"
#include "game/city/tarnwick_gocity.h"
#include "game/tools/tarnwick_citytool_moveable.h"
#include "game/core/cRZDate.h"
#include "game/core/tarnwick_layouteffects.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/view/tarnwick_vocity.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/tools/tarnwick_tutorialconditions.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

namespace {

// goZoneLayer::e_ZoneType by name, stored as a 32-bit number.
const cvtEnumBase s_cvt_e_ZoneType_("e_ZoneType", 0,
                                    {{"kUndefinedZone", 0},
                                     {"kLowDensityResidential", 1},
                                     {"kMedDensityResidential", 2},
                                     {"kHighDensityResidential", 3},
                                     {"kLowDensityCommercial", 5},
                                     {"kMedDensityCommercial", 6},
                                     {"kHighDensityCommercial", 7},
                                     {"kLowDensityIndustrial", 9},
                                     {"kMedDensityIndustrial", 10},
                                     {"kHighDensityIndustrial", 11},
                                     {"kMilitary", 13},
                                     {"kAirport", 14},
                                     {"kSeaport", 15},
                                     {"kSpaceport", 16},
                                     {"kLandfill", 17},
                                     {"kPloppedBuilding", 22}});

}  // namespace

// Registers a step class under its plain name, nested in TutorialScript, with PARENT's type info
// as its base. The braces after each use hold the value registrations, and an empty pair means the
// step adds none. PARENT should match the C++ base, because hxCast, findChild and isA work from
// this type information.
#define TW_STEP(X, PARENT) \
  HX_CLASS_IMPL_EX(TutorialScript::X, #X, &TutorialScript::s_typeInfo, &TutorialScript::PARENT::s_typeInfo, HX_ALLOC, 0)

// The quoted names are the ones a script's values are matched by, so renaming one here breaks the
// scripts that set it.
HX_CLASS_IMPL_EX(TutorialScript::Step, "Step", &TutorialScript::s_typeInfo, &TutorialBase::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("GoTo", m_goTo);
}
TW_STEP(StartTutorial, Step) {}
TW_STEP(EndTutorial, Step) {}
TW_STEP(StartScenario, Step) {}
TW_STEP(EndScenario, Step) {}
TW_STEP(AdvisorStep, Step) {
  REG_VALUE("Header", m_header);
  REG_VALUE("Text",   m_text);
}
TW_STEP(MoreInfoStep, AdvisorStep) {}
TW_STEP(SelectControl, Step) {
  REG_VALUE("Control", m_control);
}
TW_STEP(SelectTool, SelectControl) {}
TW_STEP(SelectOccupantTool, SelectTool) {
  REG_CUSTOM("OccupantClass", m_occupantClass, cvt_Class, nullptr);
}
// The zone type goes through the name table above, so m_zoneType must keep the 32-bit size the
// table is declared for.
TW_STEP(SelectZoneTool, SelectTool) {
  REG_ENUM("ZoneType", m_zoneType, s_cvt_e_ZoneType_, 0);
}
TW_STEP(SelectGameSpeed, SelectControl) {}
TW_STEP(ApplyTool, Step) {
  REG_VALUE("Point1", m_point1);
  REG_VALUE("Point2", m_point2);
}
TW_STEP(SetView, Step) {
  REG_VALUE("Cell", m_cell);
  REG_VALUE("Zoom", m_zoom);
}
TW_STEP(SetDateStep, Step) {
  REG_VALUE("Day",   m_day);
  REG_VALUE("Month", m_month);
  REG_VALUE("Year",  m_year);
}
TW_STEP(SetFundsStep, Step) {
  REG_VALUE("Funds", m_funds);
}
TW_STEP(SetDisasterStep, Step) {
  REG_ENUM("Disaster", m_disaster, s_cvt_e_DisasterType_, kGZDISASTERID_None);
}
TW_STEP(SetGameSpeed, Step) {
  REG_ENUM("Speed", m_speed, s_cvt_tGameSpeed_, kPaused);
}
TW_STEP(WaitForStep, Step) {}
TW_STEP(WaitForStep_Fork, WaitForStep) {}
TW_STEP(FinishStep, Step) {
  REG_VALUE("Header_win",  m_headerWin);
  REG_VALUE("Text_win",    m_textWin);
  REG_VALUE("Header_lose", m_headerLose);
  REG_VALUE("Text_lose",   m_textLose);
}
TW_STEP(GenericFinishStep, FinishStep) {}
TW_STEP(SetObjectives, FinishStep) {}
TW_STEP(ReturnToMenuStep, Step) {
  REG_VALUE("State", m_state);
}

#undef TW_STEP

// --- Step ---------------------------------------------------------------------

TutorialScript::Step::~Step() { MemoryManager::Free(MEM_MAIN, m_goTo); }

// Null while no game exists, so a step has to test the result before it touches the city.
goCity* TutorialScript::Step::_city() { return g_game ? g_game->GetCity() : nullptr; }

// Decides what Continue does in the dialog steps: with a Step below, the dialog stays open and the
// sub-steps run under it; without one, the dialog closes first.
bool TutorialScript::Step::_hasStepChild() const { return findChild<Step>() != nullptr; }

// Fills the shared dialog's bullet list from this step. An override that leaves this call out
// keeps the bullets of the step before.
void TutorialScript::Step::_onStart() {
  if (m_script) m_script->_setBulletPoints(this);
}

// Passes the question down the chain of current sub-steps. The innermost one has no current
// sub-step and answers true, so a class is refused only where an override on the way says no.
bool TutorialScript::Step::allowOccupant(const Class* cls) const {
  const Step* sub = hxCast<Step>(m_currentSub);
  return sub ? sub->allowOccupant(cls) : true;
}

void TutorialScript::StartTutorial::_onStart() { TW_MTXTelemetry_EventStartTutorial(); }

// Clears the game's script file as well as ending the tutorial in the window, so the game no
// longer holds this script as the one to run.
void TutorialScript::EndTutorial::_onStart() {
  Step::_onStart();
  if (g_game) g_game->ClearTutorialScriptFile();
  if (CityWindow* window = _getCityWindow()) window->endTutorial();
  TW_MTXTelemetry_EventCompleteTutorial();
}

void TutorialScript::EndScenario::_onStart() {
  Step::_onStart();
  if (g_game) g_game->ClearTutorialScriptFile();
  TW_MTXTelemetry_EventCompleteScenario();
}

// --- the dialog steps -----------------------------------------------------------

TutorialScript::AdvisorStep::~AdvisorStep() {
  // The step owns its texts, which come from the MEM_MAIN heap and must go back to the same one.
  MemoryManager::Free(MEM_MAIN, m_header);
  MemoryManager::Free(MEM_MAIN, m_text);
}

namespace {

// A dialog no longer hiding and no longer drawn (or none at all).
bool dialogGone(const uiFrame* dialog) { return !dialog || !dialog->isRendered(); }

void clearTool(CityWindow* window) {
  if (window) window->setActiveTool(nullptr);
}

}  // namespace

// Takes over the dialog that the finish steps also use. Each part is looked up by path and skipped
// when the layout lacks it, and the active tool is dropped so the player reads without a tool in
// hand.
void TutorialScript::AdvisorStep::_onStart() {
  if (uiFrame* dialog = m_script ? m_script->getDialog() : nullptr) {
    m_script->_openDialog(dialog, m_header);
    if (uiText* body = GameWindow::find<uiText>(dialog, "...Tutorial...Body")) body->setText(m_text);
    // A finish step writes its fail texts into these three lines, so they are hidden here or old
    // ones could show above the advice.
    for (const char* path : {"...Tutorial...BodyStart", "...Tutorial...BodyStart1", "...Tutorial...BodyStart2"})
      if (uiText* t = GameWindow::find<uiText>(dialog, path)) t->setRender(false, false);
  }
  clearTool(_getCityWindow());
  Step::_onStart();
}

// Continue only starts the closing. The step ends once the dialog is no longer drawn, so the next
// step does not reopen it in the middle of its hide effect.
void TutorialScript::AdvisorStep::_update(float) {
  if (m_continued && dialogGone(m_script ? m_script->getDialog() : nullptr)) m_finished = true;
}

// With a Step child the own part ends at once, the dialog stays open and the answer is 0.
// Otherwise the dialog starts to close, the answer is 1 and _update waits for it to go.
int TutorialScript::AdvisorStep::onContinue() {
  if (_hasStepChild()) {
    m_finished = true;
    return 0;
  }
  m_continued = true;
  if (m_script) m_script->_closeDialog(m_script->getDialog(), true);
  return 1;
}

// Drops the topic and list of an earlier run before looking the list up again. Without a dialog
// m_topicList stays null, and _update then never picks a topic.
void TutorialScript::MoreInfoStep::_onStart() {
  m_topic = nullptr;
  m_topicList = nullptr;
  if (uiFrame* dialog = m_script ? m_script->getMoreInfoDialog() : nullptr) {
    m_script->_openDialog(dialog, m_header);
    m_topicList = GameWindow::find<uiList>(dialog, "...TopicList");
  }
  clearTool(_getCityWindow());
  Step::_onStart();
}

// Besides waiting for the dialog to go, this reads the list's selection anew each frame. m_topic
// is therefore null whenever nothing suitable is selected, and the button handlers work with the
// topic of the last update.
void TutorialScript::MoreInfoStep::_update(float) {
  if (m_continued && dialogGone(m_script ? m_script->getMoreInfoDialog() : nullptr)) m_finished = true;
  m_topic = nullptr;
  if (!m_topicList) return;
  LinkedList<uiSelectItem*, MEM_MAIN> selection;
  m_topicList->getSelection(&selection);
  for (uiSelectItem* item : selection)
    if (objVariable* v = item->findChild<objVariable>()) {
      // The topic travels in the list item's variable as an object value. The first selected item
      // that has a variable decides, even when its value is not a TutorialTopic and m_topic ends
      // up null.
      if (v->value().getType() == VAL_OBJECT) m_topic = hxCast<TutorialTopic>(v->value().data.data.object);
      break;
    }
}

// Swaps the topic list for the selected topic's page while the overlay stays up. With no topic
// selected, or one whose page is missing, the press changes nothing but still answers 1.
int TutorialScript::MoreInfoStep::onMoreInfo() {
  if (m_topic && m_topic->m_page && m_script) {
    if (CityWindow* window = _getCityWindow()) window->SetOverlayVisible(true, true, false);
    if (uiFrame* dialog = m_script->getMoreInfoDialog()) dialog->setRender(false, true);
    m_topic->m_page->setRender(true, true);
  }
  return 1;
}

// The reverse of onMoreInfo: hides the page, if one is known, and brings the topic list back. The
// list is shown even without a topic, so the player is not left with an empty overlay.
int TutorialScript::MoreInfoStep::onBack() {
  if (m_topic && m_topic->m_page) {
    m_topic->m_page->setRender(false, true);
    m_topic = nullptr;
  }
  if (CityWindow* window = _getCityWindow()) window->SetOverlayVisible(true, true, false);
  if (uiFrame* dialog = m_script ? m_script->getMoreInfoDialog() : nullptr) dialog->setRender(true, true);
  return 1;
}

// Hides both the list and an open topic page, since either may be showing when the button is
// pressed. The step itself ends in _update, once the dialog has gone.
int TutorialScript::MoreInfoStep::onContinue() {
  if (uiFrame* dialog = m_script ? m_script->getMoreInfoDialog() : nullptr) dialog->setRender(false, true);
  if (m_topic && m_topic->m_page) {
    m_topic->m_page->setRender(false, true);
    m_topic = nullptr;
  }
  m_continued = true;
  if (CityWindow* window = _getCityWindow()) window->SetOverlayVisible(false, true, false);
  return 1;
}

// --- selecting controls and tools -------------------------------------------------

TutorialScript::SelectControl::~SelectControl() { MemoryManager::Free(MEM_MAIN, m_control); }

// Works out which controls must be pressed, in order, to reach the control at `path`. For a button
// in menu B, opened by a sub-menu in menu A, itself opened by a top-level sub-menu, the result is
// the top-level sub-menu, the one in A, then the button. An unknown path gives an empty chain.
std::vector<uiControl*> TutorialScript::SelectControl::chainOf(const objNode* window, const char* path) {
  std::vector<uiControl*> chain;
  uiControl* control = (window && path) ? GameWindow::find<uiControl>(window, path) : nullptr;
  // From the target out through the sub-menus that open its menus.
  while (control && chain.size() < 64) {
    // The walk goes from the target outwards, so inserting at the front leaves the first control
    // to press at index 0. The limit of 64 ends the walk when menus open each other in a circle.
    chain.insert(chain.begin(), control);
    const uiMenu* menu = control->findAncestor<uiMenu>();
    if (!menu) break;
    uiControl* opener = nullptr;
    // Every sub-menu below the window: the search after one goes on from
    // its own parent.
    for (objNode* n = window->_find(&uiSubMenu::s_typeInfo, window, nullptr); n && !opener;
         n = n->getParent()->_find(&uiSubMenu::s_typeInfo, window, n)) {
      const char* name = static_cast<uiSubMenu*>(n)->getMenuName();
      // A sub-menu knows its menu only by name, so the name is resolved in the window and the
      // result compared with the menu that holds the control.
      if (name && *name && GameWindow::find<uiMenu>(window, (std::string("...") + name).c_str()) == menu)
        opener = static_cast<uiSubMenu*>(n);
    }
    // When no sub-menu opens this menu, opener is null and the loop ends with the chain starting
    // at the present control.
    control = opener;
  }
  return chain;
}

// Builds the chain afresh and flashes its first control. The active tool must be cleared here:
// SelectTool counts as complete as soon as the window has one, so a tool left from before would
// end the step without a press.
void TutorialScript::SelectControl::_onStart() {
  m_current = nullptr;
  m_lastPressed = false;
  CityWindow* window = _getCityWindow();
  m_chain = chainOf(window, m_control);
  if (!m_chain.empty()) _setCurrent(m_chain.front());
  clearTool(window);
  Step::_onStart();
}

// Moves the flash and the listener to one control of the chain. A control outside the chain is
// ignored, which leaves the previous one current.
void TutorialScript::SelectControl::_setCurrent(uiControl* control) {
  size_t at = 0;
  while (at < m_chain.size() && m_chain[at] != control) ++at;
  if (at == m_chain.size()) return;
  // The old control must lose its listener first, or pressing it again would advance the chain as
  // if the new one had been pressed.
  if (m_current) {
    m_current->removeListener<&SelectControl::_onControlSelected>(this);
    m_current->removeEffect(LayoutEffect::kFlash);
  }
  m_current = control;
  control->addUniqueListener<&SelectControl::_onControlSelected>(this);
  control->addEffect(LayoutEffect::kFlash);
  // Controls up to the current one are enabled and later ones disabled. With three controls and
  // the second current, the first two work, so a menu that was closed can be opened again, and the
  // third waits its turn.
  for (size_t i = 0; i < m_chain.size(); ++i) m_chain[i]->setEnabled(i <= at);
}

// A press on the current control moves on to the next in the chain; on the last one it sets
// m_lastPressed. If the current control is not in the chain, guidance restarts at the front.
e_evResult TutorialScript::SelectControl::_onControlSelected(const ceSelected*) {
  size_t at = 0;
  while (at < m_chain.size() && m_chain[at] != m_current) ++at;
  if (at == m_chain.size()) {
    if (!m_chain.empty()) _setCurrent(m_chain.front());
  } else if (at + 1 < m_chain.size()) {
    _setCurrent(m_chain[at + 1]);
  } else {
    m_lastPressed = true;
  }
  return EV_RESULT_HANDLED;
}

void TutorialScript::SelectControl::_update(float) {
  if (_isSelectionComplete()) {
    m_finished = true;
    return;
  }
  CityWindow* window = _getCityWindow();
  // If the player closes a menu, the current control is no longer on screen and cannot be pressed.
  // The loop steps back one control at a time until it finds one whose ancestors below the window
  // are all switched on, or reaches the front, which is kept even when hidden.
  while (m_current && window) {
    bool drawn = true;
    for (const objNode* n = m_current; n && n != window; n = n->getParent())
      if (const uiElement* e = hxCast<const uiElement>(n))
        if (!e->isRenderOn()) drawn = false;
    if (drawn || m_current == m_chain.front()) break;
    size_t at = 0;
    while (at < m_chain.size() && m_chain[at] != m_current) ++at;
    if (at == 0 || at == m_chain.size()) break;
    _setCurrent(m_chain[at - 1]);
  }
}

// Cleans up the whole chain, not just the current control, so no flash or listener of this step
// outlives it. The controls are left disabled.
void TutorialScript::SelectControl::_onFinished() {
  for (uiControl* c : m_chain) {
    c->setEnabled(false);
    c->destroyEffect(LayoutEffect::kFlash);
    c->removeListeners(this);
  }
  m_current = nullptr;
}

// Puts the tool away before the controls are released, so the next step does not start with this
// step's tool still active.
void TutorialScript::SelectTool::_onFinished() {
  clearTool(_getCityWindow());
  SelectControl::_onFinished();
}

// Replaces the usual test: what counts is whether each direct ApplyTool child has finished, not
// whether a tool was picked. If all their areas were already done when the script was initialised,
// the whole step is finished before it starts.
bool TutorialScript::SelectTool::isFinished() const {
  for (const ApplyTool* a = findChild<ApplyTool>(); a; a = findChild<ApplyTool>(a))
    if (!a->isFinished()) return false;
  return true;
}

// Tests for an active tool and not for m_lastPressed, so a press on the last control that
// activates no tool does not complete the selection.
bool TutorialScript::SelectTool::_isSelectionComplete() const {
  const CityWindow* window = _getCityWindow();
  return window && window->getActiveTool();
}

bool TutorialScript::SelectGameSpeed::_isSelectionComplete() const {
  const goCity* city = _city();
  return city && city->GetSimSpeed() == kLlama;
}

// True when each cell of the area already has this zone type. The area is half-open, so x1 and y1
// are not looked at, and an empty area answers true. Without a zone layer the answer is false and
// the player has to apply the tool.
bool TutorialScript::SelectZoneTool::isToolAlreadyApplied(const Recti& area) const {
  const goCity* city = _city();
  const goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones) return false;
  for (int z = area.y0; z < area.y1; ++z)
    for (int x = area.x0; x < area.x1; ++x) {
      uint8_t type = 0;
      if (!zones->GetValue(uint32_t(x), uint32_t(z), type) || type != m_zoneType) return false;
    }
  return true;
}

bool TutorialScript::SelectOccupantTool::isToolAlreadyApplied(const Recti& area) const {
  const goCity* city = _city();
  if (!city || !m_occupantClass) return false;
  // Pipes are looked up in occupant manager 1, everything else in manager 0, so a pipe and a
  // building on the same cell are not confused.
  const bool pipe = m_occupantClass->isA(&goPipe::s_typeInfo);
  goOccupantManager* manager = city->GetOccupantManager(pipe ? 1 : 0);
  if (!manager) return false;
  for (int z = area.y0; z < area.y1; ++z)
    for (int x = area.x0; x < area.x1; ++x) {
      goOccupant* occupant = nullptr;
      // City coordinates count 256 units to a cell, so cell 5 is looked up at 1280. One cell
      // without an occupant of the class is enough to answer false.
      if (!manager->GetOccupant(cTW3CityCoord(x * 256, z * 256, 0), &occupant) || !occupant ||
          !occupant->getClass()->isA(m_occupantClass))
        return false;
    }
  return true;
}

// Both this step's class and the current sub-step's answer must agree. A null class is refused
// once m_occupantClass is set; with none set, this step adds no limit of its own.
bool TutorialScript::SelectOccupantTool::allowOccupant(const Class* cls) const {
  if (m_occupantClass && (!cls || !cls->isA(m_occupantClass))) return false;
  return Step::allowOccupant(cls);
}

// --- applying a tool ----------------------------------------------------------------

Recti TutorialScript::ApplyTool::getArea() const {
  Recti r{std::min(m_point1[0], m_point2[0]), std::min(m_point1[1], m_point2[1]),
          std::max(m_point1[0], m_point2[0]) + 1, std::max(m_point1[1], m_point2[1]) + 1};
  // Points outside the map would read outside the grids: the area is kept
  // inside the city's cells (an empty area when the city has none).
  const goCity* city = _city();
  // The area is half-open: points (5,9) and (2,4) give x 2 to 6 and y 4 to 10. Each upper bound is
  // clamped from the lower one, so it cannot fall below it. On a map 64 cells wide, x from 70 to
  // 75 becomes 64 to 64, an empty range.
  const int w = city ? int(city->CellCountX()) : 0, h = city ? int(city->CellCountZ()) : 0;
  r.x0 = std::clamp(r.x0, 0, w);
  r.x1 = std::clamp(r.x1, r.x0, w);
  r.y0 = std::clamp(r.y0, 0, h);
  r.y1 = std::clamp(r.y1, r.y0, h);
  return r;
}

// Marks work that the loaded city already contains as done. m_started is set along with m_done
// because a node counts as finished only after it has started, and the enclosing SelectTool asks
// exactly that.
void TutorialScript::ApplyTool::initializeBase(TutorialScript* script) {
  Step::initializeBase(script);
  const SelectTool* tool = findAncestor<SelectTool>();
  if (tool && tool->isToolAlreadyApplied(getArea())) {
    m_started = true;
    m_done = true;
  }
}

// Relies on the enclosing SelectTool having a tool active by now. The tool is given the area to
// work in, and its confirmation event is what sets m_done.
void TutorialScript::ApplyTool::_onStart() {
  CityWindow* window = _getCityWindow();
  if (CityTool_Moveable* tool = window ? hxCast<CityTool_Moveable>(window->getActiveTool()) : nullptr) {
    tool->setTutSelectArea(getArea());
    tool->addUniqueListener<&ApplyTool::_onToolConfirmedEvent>(this);
  }
  Step::_onStart();
}

e_evResult TutorialScript::ApplyTool::_onToolConfirmedEvent(const evToolConfirmed*) {
  m_done = true;
  return EV_RESULT_HANDLED;
}

// --- changing the city ------------------------------------------------------------------

void TutorialScript::SetView::_onStart() {
  CityWindow* window = _getCityWindow();
  voCity* view = window ? window->getCityView() : nullptr;
  const goCity* city = _city();
  // The cell counts must be above zero, because std::clamp needs an upper bound that is not below
  // the lower one and an empty map would give -1.
  if (view && city && city->CellCountX() && city->CellCountZ()) {
    // A cell outside the map is taken to the nearest edge cell.
    const Vec2i cell(std::clamp(m_cell[0], 0, int(city->CellCountX()) - 1),
                     std::clamp(m_cell[1], 0, int(city->CellCountZ()) - 1));
    view->zoomToCell(m_zoom, cell);
  }
  Step::_onStart();
}

void TutorialScript::SetDisasterStep::_onStart() {
  goCity* city = _city();
  if (city && city->GetDisasterLayer()) city->GetDisasterLayer()->AttemptDisasterStart(m_disaster);
  Step::_onStart();
}

void TutorialScript::SetDateStep::_onStart() {
  goCity* city = _city();
  if (city && g_game) {
    // A zero day or month stands for the current one in this check. With the 31st as today, day 0
    // and month 4 are tested as 31 April and refused.
    const cRZDate now = city->GetSimDate();
    const unsigned month = m_month ? m_month : now.Month();
    const unsigned day = m_day ? m_day : now.DayOfMonth();
    // Stays 0 for a month outside 1 to 12, so the day test below fails and DaysInMonth is not read
    // out of range. For February 2023 it is 28, so day 29 is logged and the date stays.
    unsigned last = 0;
    if (month >= 1 && month <= 12)
      last = cRZDate::DaysInMonth[month - 1] + ((month == 2 && cRZDate::IsLeapYear(m_year)) ? 1u : 0u);
    if (day > last || m_year == 0)
      TW_LOG_ERROR("SetDateStep '%s' of '%s': ^RNo calendar date %u/%u/%u; the date stays.^^\f", getName(),
                            m_script ? m_script->_fileName() : "(script)", month, day, m_year);
    else
      g_game->ChangeDate(m_day, m_month, m_year);
  }
  Step::_onStart();
  if (!city || !m_script) return;
  if (m_script->m_setBuildingBirthDate) {
    cRZDate birth(m_month, m_day, m_year >= 2 ? m_year - 2 : 0);
    if (city->m_plumbingLayer) city->m_plumbingLayer->SetBirthDate(birth);
    if (city->m_powerLayer) city->m_powerLayer->SetBirthDate(birth);
  }
  if (m_script->m_startingGarbage > 0.0f && city->m_pollutionLayer)
    city->m_pollutionLayer->SetStartingGarbage(m_script->m_startingGarbage);
}

void TutorialScript::SetFundsStep::_onStart() {
  if (g_game) g_game->SetFunds(m_funds);
  Step::_onStart();
}

void TutorialScript::SetGameSpeed::_onStart() {
  if (goCity* city = _city()) city->setSimSpeed(m_speed);
  Step::_onStart();
}

// --- waiting on conditions --------------------------------------------------------------

void TutorialScript::WaitForStep::_onStart() {
  m_done = false;
  Step::_onStart();
}

// Waits until every TestCondition child holds in the same frame; with none, the step is done at
// once. The first condition in child order that has a non-empty go-to name then chooses the next
// step.
void TutorialScript::WaitForStep::_update(float) {
  for (TestCondition* c = findChild<TestCondition>(); c; c = findChild<TestCondition>(c))
    if (!c->CheckCondition()) return;
  m_done = true;
  for (const TestCondition* c = findChild<TestCondition>(); c; c = findChild<TestCondition>(c)) {
    const char* goTo = c->GetGoToStep();
    if (goTo && *goTo) {
      _setNextStep(goTo);
      break;
    }
  }
}

// Unlike its base, one condition that holds is enough. They are tried in child order, so when two
// hold in the same frame the earlier one picks the branch. Without conditions the step is done at
// once.
void TutorialScript::WaitForStep_Fork::_update(float) {
  TestCondition* c = findChild<TestCondition>();
  if (!c) {
    m_done = true;
    return;
  }
  for (; c; c = findChild<TestCondition>(c))
    if (c->CheckCondition()) {
      _setNextStep(c->GetGoToStep());
      m_done = true;
      return;
    }
}

// --- finishing --------------------------------------------------------------------------

TutorialScript::FinishStep::FinishStep()
    : m_headerWin(nullptr), m_textWin(nullptr), m_headerLose(nullptr), m_textLose(nullptr), m_state(kShowDialog),
      m_currentHeader(nullptr), m_currentText(nullptr), m_failTexts{} {}

// Only the four texts set by the script are freed. m_currentHeader and m_currentText point at one
// of them, and m_failTexts at texts of the objectives, so freeing those too would release the
// memory twice.
TutorialScript::FinishStep::~FinishStep() {
  MemoryManager::Free(MEM_MAIN, m_headerWin);
  MemoryManager::Free(MEM_MAIN, m_textWin);
  MemoryManager::Free(MEM_MAIN, m_headerLose);
  MemoryManager::Free(MEM_MAIN, m_textLose);
}

void TutorialScript::FinishStep::_clearFailTexts() {
  for (const unsigned short*& t : m_failTexts) t = nullptr;
}

// The start state decides whether the dialog opens now or later. The fail texts are cleared after
// the dialog has read them, ready for the next evaluation.
void TutorialScript::FinishStep::_onStart() {
  m_state = _getStartState();
  if (m_state == kShowDialog) _showDialog();
  _clearFailTexts();
}

// Opens the dialog when the state asks for it, and after Continue waits until it is off the screen
// before the step counts as finished.
void TutorialScript::FinishStep::_update(float) {
  if (m_state == kShowDialog) _showDialog();
  else if (m_state == kHiding && dialogGone(m_script ? m_script->getDialog() : nullptr)) m_state = kFinished;
}

void TutorialScript::FinishStep::_setText() {
  m_currentHeader = m_headerWin;
  m_currentText = m_textWin;
}

// The state changes to kShown first, so _update opens the dialog once and not every frame.
// Step::_onStart runs here, not in _onStart, so the bullets are set when the dialog really
// appears.
void TutorialScript::FinishStep::_showDialog() {
  m_state = kShown;
  _setText();
  if (uiFrame* dialog = m_script ? m_script->getDialog() : nullptr) {
    m_script->_openDialog(dialog, m_currentHeader);
    // The layout has three lines for fail texts, so of the up to six kept only the first three
    // show. A line without a text is hidden.
    const char* const starts[3] = {"...Tutorial...BodyStart", "...Tutorial...BodyStart1", "...Tutorial...BodyStart2"};
    for (int i = 0; i < 3; ++i)
      if (uiText* t = GameWindow::find<uiText>(dialog, starts[i])) {
        if (m_failTexts[i]) t->setText(m_failTexts[i]);
        t->setRender(m_failTexts[i] != nullptr, true);
      }
    if (uiText* body = GameWindow::find<uiText>(dialog, "...Tutorial...Body")) body->setText(m_currentText);
  }
  clearTool(_getCityWindow());
  Step::_onStart();
}

// Follows the same rule as the advisor's Continue, but through m_state: kFinished at once with a
// Step child, otherwise kHiding until the dialog has gone.
int TutorialScript::FinishStep::onContinue() {
  if (_hasStepChild()) {
    m_state = kFinished;
    return 0;
  }
  m_state = kHiding;
  if (m_script) m_script->_closeDialog(m_script->getDialog(), false);
  return 1;
}

// Chooses the win texts if all conditions hold and the lose texts at the first that fails. A step
// without conditions shows the win texts.
void TutorialScript::GenericFinishStep::_setText() {
  bool holds = true;
  for (TestCondition* c = findChild<TestCondition>(); c && holds; c = findChild<TestCondition>(c))
    holds = c->CheckCondition();
  m_currentHeader = holds ? m_headerWin : m_headerLose;
  m_currentText = holds ? m_textWin : m_textLose;
}

// The date objectives are started before the first evaluation, which already checks them and shows
// their dates.
void TutorialScript::SetObjectives::_onStart() {
  FinishStep::_onStart();
  for (DateObjective* d = findChild<DateObjective>(); d; d = findChild<DateObjective>(d)) d->_onStart();
  _evaluateObjectives();
}

void TutorialScript::SetObjectives::_update(float dt) {
  if (m_state == kTracking)
    _evaluateObjectives();
  else
    FinishStep::_update(dt);
}

// Hides every heads-up element, including the date and its label, so no objective stays on screen
// after the step.
void TutorialScript::SetObjectives::_onFinished() {
  for (int i = 0; m_script && i < kHudTexts; ++i)
    if (uiText* t = m_script->getHudText(i)) t->setRender(false, false);
}

// Checks dates, values and zones once per frame while tracking. A date that is reached, or a
// failed value marked as immediate, switches to kShowDialog, and the next _update opens the dialog
// with the texts gathered here.
void TutorialScript::SetObjectives::_evaluateObjectives() {
  const goCity* city = _city();
  for (DateObjective* d = findChild<DateObjective>(); d; d = findChild<DateObjective>(d)) {
    if (!d->m_dateShown && m_script) {
      char date[64];
      if (hxLang::date(int(d->m_day), int(d->m_month), int(d->m_year), date, sizeof date))
        m_script->_showObjectiveDate(date);
    }
    // Set even when the date could not be formatted, so the text is tried once and not every
    // frame.
    d->m_dateShown = true;
    if (d->CheckCondition()) {
      m_state = kShowDialog;
      break;
    }
  }
  // The list is rebuilt on each evaluation, so an objective that has since been met drops its fail
  // text.
  _clearFailTexts();
  int line = 0, fails = 0;
  bool allMet = true;
  auto addFail = [&](const unsigned short* text) {
    if (fails < kFailTexts)
      m_failTexts[fails++] = text;
    else if (m_script)
      m_script->_warnOnce(1, "SetObjectives '%s': more than %d fail texts; the first %d are kept.", getName(),
                          kFailTexts, kFailTexts);
  };
  // Value and zone objectives share the three heads-up lines, values first. With two shown values
  // and two zone objectives, the last gets -1: it has no line, but still counts towards the
  // result.
  auto takeLine = [&]() {
    if (line < kObjectiveLines) return line++;
    if (m_script)
      m_script->_warnOnce(2, "SetObjectives '%s': more than %d objective lines; the first %d are shown.", getName(),
                          kObjectiveLines, kObjectiveLines);
    return -1;
  };
  for (ValueObjective* v = findChild<ValueObjective>(); v; v = findChild<ValueObjective>(v)) {
    const bool met = v->CheckCondition();
    if (v->m_headerShow) {
      const int l = takeLine();
      if (l >= 0) v->UpdateHeader(m_script, l);
    }
    // A value that could not be read is not held against the player: it adds no fail text and
    // leaves allMet as it is.
    if (v->valueWasRead() && !met) {
      // The loop carries on after an immediate failure, so the dialog can list the other unmet
      // objectives too.
      if (v->m_immediateFail) m_state = kShowDialog;
      addFail(v->m_failText);
      allMet = false;
    }
  }
  for (RCIZoneObjective* r = findChild<RCIZoneObjective>(); r; r = findChild<RCIZoneObjective>(r)) {
    const bool met = r->CheckCondition();
    const int l = takeLine();
    if (l >= 0 && m_script) {
      // The zones added since the base counts.
      uint32_t res = 0, com = 0, ind = 0;
      RCIZoneObjective::GetCurrentZones(city, res, com, ind);
      char counts[48];
      // Shows the change since the base counts as residential, commercial and industrial. With 10
      // at the start and 14 now the first number is 4; with 7 now it is -3, because the unsigned
      // difference is turned back into an int.
      std::snprintf(counts, sizeof counts, "%d:%d:%d", int(res - r->m_baseResidential),
                    int(com - r->m_baseCommercial), int(ind - r->m_baseIndustrial));
      m_script->_showObjectiveLine(l, r->m_headerText, counts);
    }
    if (!met) {
      addFail(r->m_failText);
      allMet = false;
    }
  }
  m_allMet = allMet;
  // While tracking goes on, the evaluation only updates the display and m_allMet. Once the dialog
  // is due, the city is paused so nothing changes behind it, and the texts follow allMet: a
  // deadline reached with everything met is a win.
  if (m_state != kShowDialog) return;
  if (goCity* c = const_cast<goCity*>(city)) c->setSimSpeed(kPaused);
  m_currentHeader = allMet ? m_headerWin : m_headerLose;
  m_currentText = allMet ? m_textWin : m_textLose;
}

// --- leaving ------------------------------------------------------------------------------

TutorialScript::ReturnToMenuStep::~ReturnToMenuStep() { MemoryManager::Free(MEM_MAIN, m_state); }

// The step is done after one update even without a window or a state name, so the script cannot
// hang here.
void TutorialScript::ReturnToMenuStep::_update(float) {
  CityWindow* window = _getCityWindow();
  if (window && m_state) window->returnToMenuState(m_state);
  m_done = true;
}

}  // namespace Tarnwick
