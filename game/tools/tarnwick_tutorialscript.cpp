// The script tree's node machinery and its root: driving the current step,
// moving on by name or to the next sibling, the active step the game saves,
// the occupant filter, the dialog buttons and the layers' script values.
#include "game/tools/tarnwick_tutorialscript.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiControlEvent.h"
#include "engine/ui/uiList.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiScrollFrame.h"
#include "engine/ui/uiText.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {

// Runs a script as a tree of steps and connects it to the city window. update() on a node drives
// its current child once the node's own work is done, and moves m_currentSub on by name or to the
// next sibling; that pointer is also what the root saves by name, asks about allowed occupants and
// sends button presses to. setCityWindow() loads the dialogs and topic pages and hands every node
// its root, so it belongs before the first update. Amounts from the script file that have a setter
// are checked before they are stored.
HX_CLASS_IMPL_EX(TutorialBase, "TutorialBase", &Tarnwick::s_typeInfo, &objNamedTree::s_typeInfo, HX_NO_ALLOC, 2) {}

// The registry keeps none, false and 0 as defaults; the constructor sets the
// defaults a script file leaves out.
HX_CLASS_IMPL_EX(TutorialScript, "TutorialScript", &Tarnwick::s_typeInfo, &TutorialBase::s_typeInfo, HX_ALLOC, 0) {
  // name                                   member
  REG_FILE ("OverlayUI",                          m_overlayUI);
  REG_FILE ("OverlayMoreInfoUI",                  m_overlayMoreInfoUI);
  REG_FILE ("TopicsFile",                         m_topicsFile);
  REG_VALUE("Scenario",                           m_scenario);
  REG_VALUE("DisableBonds",                       m_disableBonds);
  REG_VALUE("EnableLandfill",                     m_enableLandfill);
  REG_VALUE("SetBuildingBirthDate",               m_setBuildingBirthDate);
  // Registered with a setter so that values from the file pass takeScriptAmount(); the plain
  // REG_VALUE entries have no such check.
  REG_VALUE_SET("GarbageAbductionEfficiency_Percent", m_garbageAbductionEfficiencyPercent,
                &TutorialScript::setGarbageAbductionEfficiencyPercent);
  REG_VALUE_SET("IncineratorEfficiency_Percent",  m_incineratorEfficiencyPercent,
                &TutorialScript::setIncineratorEfficiencyPercent);
  REG_VALUE_SET("WasteToEnergyEfficiency_Percent", m_wasteToEnergyEfficiencyPercent,
                &TutorialScript::setWasteToEnergyEfficiencyPercent);
  REG_VALUE("WaterInfrastructureEfficiency_Percent", m_waterInfrastructureEfficiencyPercent);
  REG_VALUE("WaterInfrastructureHalfLife_Months", m_waterInfrastructureHalfLifeMonths);
  REG_VALUE_SET("StartingGarbage",                m_startingGarbage, &TutorialScript::setStartingGarbage);
}

HX_CLASS_IMPL_EX(TutorialScript::TutorialTopicList, "TutorialTopicList", &TutorialScript::s_typeInfo,
                 &objContainer::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(TutorialScript::TutorialTopic, "TutorialTopic", &TutorialScript::s_typeInfo, &objNode::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE ("TopicUIFile", m_topicUIFile);
  REG_VALUE("TopicName",   m_topicName);
}

TutorialScript::TutorialTopic::TutorialTopic() : m_topicUIFile(kNoFile), m_topicName(nullptr), m_page(nullptr) {}
// Frees the name alone. The page frame was added to the city window by _loadDialog() and is not
// destroyed here.
TutorialScript::TutorialTopic::~TutorialTopic() { MemoryManager::Free(MEM_MAIN, m_topicName); }

// --- node machinery -------------------------------------------------------------

TutorialBase* TutorialBase::nextSubAfter(const TutorialBase* after) const {
  // A null after starts at the first child, and passing each result back in walks the siblings in
  // order. The type given to the search makes the cast valid.
  return static_cast<TutorialBase*>(_find(&TutorialBase::s_typeInfo, after));
}

// Passes the root down the whole subtree, children of children included.
void TutorialBase::initializeBase(TutorialScript* script) {
  m_script = script;
  for (TutorialBase* c = nextSubAfter(nullptr); c; c = nextSubAfter(c)) c->initializeBase(script);
}

CityWindow* TutorialBase::_getCityWindow() const {
  // Climbs parent by parent until an override answers; the chain ends with null at a parent that
  // is not a TutorialBase.
  const TutorialBase* parent = hxCast<TutorialBase>(getParent());
  return parent ? parent->_getCityWindow() : nullptr;
}

// A node is finished when it has started, its own work is done, and its current child is both
// finished and the last one. With three steps and the second one finished, the third still exists,
// so the answer is false. If no child has run yet, the first one is judged instead.
bool TutorialBase::isFinished() const {
  if (!m_started || !_isFinished()) return false;
  const TutorialBase* current = m_currentSub ? m_currentSub : nextSubAfter(nullptr);
  if (!current) return true;
  if (!current->isFinished()) return false;
  return nextSubAfter(current) == nullptr;
}

void TutorialBase::update(float dt) {
  // The child runs before this node's own work, so when the last child ends in this call,
  // isFinished() already holds below and _update() is skipped.
  if (_isFinished()) _updateCurrentSub(dt);
  if (!m_started) {
    _onStart();
    // Set after _onStart(), so the node does not count as finished while it is still starting.
    m_started = true;
  }
  if (isFinished()) return;
  _update(dt);
}

TutorialBase* TutorialBase::_skipFinished(TutorialBase* n) const {
  // Moves past finished siblings but stops at the last one even if that is finished too, so the
  // result is never null for a non-null n.
  for (TutorialBase* next = nextSubAfter(n); n->isFinished() && next; next = nextSubAfter(n)) n = next;
  return n;
}

void TutorialBase::_updateCurrentSub(float dt) {
  // The first child is chosen here, on demand, which is also how a script resumes when no active
  // step was set.
  if (!m_currentSub) {
    TutorialBase* first = nextSubAfter(nullptr);
    if (!first) return;
    m_currentSub = _skipFinished(first);
  }
  TutorialBase* current = m_currentSub;
  current->update(dt);
  if (!current->isFinished()) return;
  current->_onFinished();
  const char* name = current->_nextSub();
  TutorialBase* next = nullptr;
  // The search is by name below this node and can yield something that is not a direct child.
  if (name && *name) next = static_cast<TutorialBase*>(_find(name, &TutorialBase::s_typeInfo, this, nullptr));
  // A missing, unknown or misplaced name falls back to the next sibling, so it cannot stall the
  // script. Accepting a deeper node would break nextSubAfter(), which walks this node's children.
  if (!next || next->getParent() != this) next = nextSubAfter(current);
  if (!next) return;  // the last step stays current; this node now counts as finished
  // This applies to a named target as well: if that step is already finished, the first unfinished
  // one after it becomes current.
  m_currentSub = _skipFinished(next);
}

// --- the root ---------------------------------------------------------------------

TutorialScript::TutorialScript()
    : m_overlayUI(kNoFile),
      m_overlayMoreInfoUI(kNoFile),
      m_topicsFile(kNoFile),
      m_scenario(false),
      m_disableBonds(false),
      m_enableLandfill(true),
      m_setBuildingBirthDate(false),
      m_garbageAbductionEfficiencyPercent(100.0f),
      m_incineratorEfficiencyPercent(100.0f),
      m_wasteToEnergyEfficiencyPercent(100.0f),
      m_waterInfrastructureEfficiencyPercent(100.0f),
      m_waterInfrastructureHalfLifeMonths(0.0f),
      m_startingGarbage(-100.0f),
      m_cityWindow(nullptr),
      m_dialog(nullptr),
      m_moreInfoDialog(nullptr),
      m_bullets(nullptr),
      m_hudTexts{},
      m_topicList(nullptr),
      m_bulletCount(0),
      m_warned(0),
      m_file(kNoFile) {}

TutorialScript::~TutorialScript() {}

// The topic list was loaded on its own and never added to the tree, so the base destroy() would
// not reach it. The pointer is cleared so that a second call does nothing with it.
void TutorialScript::destroy() {
  if (m_topicList) {
    m_topicList->destroy();
    m_topicList = nullptr;
  }
  TutorialBase::destroy();
}

namespace {

// The running effect of this name is the minimised state itself; there is no separate flag, so
// opening, continuing and maximising all work by adding or removing it.
const char kMinimize[] = "Minimize";

// Listens with F to the button at the path below root, when there is one.
template <auto F>
void hookButton(const objNode* root, const char* path, TutorialScript* script) {
  // A dialog may lack the button; then there is simply nothing to listen to.
  if (uiButton* b = GameWindow::find<uiButton>(root, path)) b->addUniqueListener<F>(script);
}

}  // namespace

// Loads a frame and adds it hidden to the city window. m_cityWindow must be set by then, as it is
// used without a check.
uiFrame* TutorialScript::_loadDialog(HX_FILE_REF file, const char* what) {
  uiFrame* frame = hxCast<uiFrame>(objSerial::_load(file, &uiFrame::s_typeInfo));
  if (frame && m_cityWindow->_addChild(frame, nullptr)) {
    frame->setRender(false, false);
    return frame;
  }
  // A frame that the window did not take has no owner, so it is destroyed here before the failure
  // is logged.
  if (frame) frame->destroy();
  TW_LOG_ERROR("TutorialScript '%s': ^RFailed to load the %s '%s'.^^\f", _fileName(), what,
                        File::valid(file) && File::getFilename(file) ? File::getFilename(file) : "");
  return nullptr;
}

// Returns false when a dialog file was given but could not be loaded; a script that names no
// dialog files still succeeds.
bool TutorialScript::setCityWindow(CityWindow* window) {
  // The first window stays for good: later calls, and calls with null, change nothing and report
  // success.
  if (m_cityWindow || !window) return true;
  // Has to come before the dialogs, which _loadDialog() adds to this window.
  m_cityWindow = window;
  char path[40];
  // Fills the slots of m_hudTexts: 0 to 2 are the objective texts, 3 to 5 their values, 6 the date
  // label and 7 the date. A text the window lacks stays null and is skipped when shown.
  for (int i = 0; i < 3; ++i) {
    snprintf(path, sizeof path, "...Scenario_Text%d", i);
    m_hudTexts[i] = GameWindow::find<uiText>(window, path);
    snprintf(path, sizeof path, "......Scenario_TextVal%d", i);
    m_hudTexts[3 + i] = GameWindow::find<uiText>(window, path);
  }
  m_hudTexts[6] = GameWindow::find<uiText>(window, "...Scenario_TextDateLabel");
  m_hudTexts[7] = GameWindow::find<uiText>(window, "...Scenario_TextDate");
  bool loaded = true;
  if (File::valid(m_overlayUI)) {
    m_dialog = _loadDialog(m_overlayUI, "tutorial dialog");
    loaded = m_dialog != nullptr;
    if (m_dialog) {
      hookButton<&TutorialScript::_onContinueSelected>(m_dialog, "...Continue", this);
      hookButton<&TutorialScript::_onMaximizeSelected>(m_dialog, "...BulletPoints", this);
      m_bullets = GameWindow::find<uiScrollFrame>(m_dialog, "...ScrollBullet");
    }
  }
  // Not tried once the first dialog has failed; the topics below depend on both in the same way.
  if (loaded && File::valid(m_overlayMoreInfoUI)) {
    m_moreInfoDialog = _loadDialog(m_overlayMoreInfoUI, "more-information dialog");
    loaded = m_moreInfoDialog != nullptr;
    if (m_moreInfoDialog) {
      hookButton<&TutorialScript::_onContinueSelected>(m_moreInfoDialog, "...ExitButton", this);
      hookButton<&TutorialScript::_onMoreInfoSelected>(m_moreInfoDialog, "...MoreButton", this);
    }
  }
  if (loaded) _loadTopics();
  // The steps learn their root whatever becomes of the dialogs, which are
  // optional: a step without its dialog still runs.
  initializeBase(this);
  return loaded;
}

void TutorialScript::_loadTopics() {
  if (!File::valid(m_topicsFile) || !m_moreInfoDialog) return;
  m_topicList = hxCast<TutorialTopicList>(objSerial::_load(m_topicsFile, &TutorialTopicList::s_typeInfo));
  uiList* list = GameWindow::find<uiList>(m_moreInfoDialog, "...TopicList");
  // Checked before the list is emptied, so a topic file without topics leaves the existing rows in
  // place.
  if (!m_topicList || !list || !m_topicList->findChild<TutorialTopic>()) return;
  list->removeAllItems();
  for (TutorialTopic* t = m_topicList->findChild<TutorialTopic>(); t; t = m_topicList->findChild<TutorialTopic>(t)) {
    uiListItem* item = new uiListItem;
    // A row the list refuses is destroyed and its topic left out, page included.
    if (!list->addItem(item)) {
      item->destroy();
      continue;
    }
    objVariable* v = new objVariable;
    ValueType type(VAL_OBJECT, 1);
    v->value().setup(&type, MEM_OBJECT);
    // The row carries a pointer to its topic, which leads from a row back to the topic's page. The
    // topics must therefore live as long as the rows are used.
    v->value().data.data.object = t;
    if (!item->addVariable(v)) v->destroy();
    if (uiText* name = GameWindow::find<uiText>(item, "...Name")) name->setText(t->m_topicName);
    // A topic without a page file still keeps its row; m_page just stays null.
    if (!File::valid(t->m_topicUIFile)) continue;
    t->m_page = _loadDialog(t->m_topicUIFile, "topic page");
    if (t->m_page)
      hookButton<&TutorialScript::_onBackSelected>(t->m_page, "...BackButton", this);
  }
}

bool TutorialScript::isDialogMinimized() const {
  // An effect that has stopped but is still attached does not count as minimised.
  return m_dialog && m_dialog->countEffects(kMinimize, nullptr, EffectTarget::COUNT_SKIP_STOPPED) > 0;
}

void TutorialScript::_showObjectiveLine(int line, const unsigned short* text, const char* value) {
  if (line < 0 || line >= kObjectiveLines) return;
  if (uiText* t = m_hudTexts[line]) {
    t->setText(text);
    t->setRender(true, true);
  }
  if (uiText* v = m_hudTexts[3 + line]) {
    v->setText(value);
    v->setRender(true, true);
  }
}

void TutorialScript::_showObjectiveDate(const char* date) {
  if (uiText* label = m_hudTexts[6]) label->setRender(true, true);
  if (uiText* t = m_hudTexts[7]) {
    t->setText(date);
    t->setRender(true, true);
  }
}

void TutorialScript::_openDialog(uiFrame* dialog, const unsigned short* header) {
  if (!dialog) return;
  if (m_cityWindow) m_cityWindow->SetOverlayVisible(true, true, false);
  // Without this a dialog minimised by an earlier step would open still minimised.
  dialog->removeEffect(kMinimize);
  dialog->setRender(true, true);
  if (uiScrollFrame* scroll = GameWindow::find<uiScrollFrame>(dialog, "...ScrollTutorial"))
    scroll->setContentPosition(Vec3f(0.0f, 0.0f, 0.0f));
  if (uiText* text = GameWindow::find<uiText>(dialog, "...Tutorial...Header")) text->setText(header);
}

void TutorialScript::_closeDialog(uiFrame* dialog, bool touchControls) {
  if (dialog) dialog->setRender(false, true);
  // The overlay is hidden even when there is no dialog to close.
  if (m_cityWindow) m_cityWindow->SetOverlayVisible(false, touchControls, false);
}

const char* TutorialScript::getActiveStepName() const {
  return m_currentSub ? m_currentSub->getName() : nullptr;
}

void TutorialScript::setActiveStep(const char* name) {
  // Takes the name that getActiveStepName() gave.
  TutorialBase* step = (name && *name) ? static_cast<TutorialBase*>(_find(name, &TutorialBase::s_typeInfo, this, nullptr))
                                       : nullptr;
  // Only a direct child can be current. An unknown, empty or null name clears the step, and the
  // next update then starts from the first unfinished child.
  m_currentSub = (step && step->getParent() == this) ? step : nullptr;
}

bool TutorialScript::allowOccupant(const Class* cls) const {
  const Step* step = hxCast<Step>(m_currentSub);
  // Without a current step, or with one that is not a Step, nothing is restricted.
  return step ? step->allowOccupant(cls) : true;
}

TutorialBase* TutorialScript::getInnermostStep() const {
  TutorialBase* step = m_currentSub;
  while (step && step->getCurrentSub()) step = step->getCurrentSub();
  return step;
}

void TutorialScript::_setBulletPoints(const Step* step) {
  // Each round searches from the start again, because the frame just found has been destroyed and
  // cannot serve as a starting point.
  if (m_bullets)
    while (objNode* old = m_bullets->_find("...BulletPoint", &uiFrame::s_typeInfo, m_bullets, nullptr)) old->destroy();
  m_bulletCount = 0;
  // Null clears the old bullet points and leaves the panel's visibility as it was.
  if (!step) return;
  for (const objVariable* v = step->findChild<objVariable>(); v; v = step->findChild<objVariable>(v)) {
    const unsigned short* text = nullptr;
    // The step's variables are matched without regard to case, and several may carry the same
    // name, one for each bullet point.
    if (strcasecmp(v->getName(), "Bullet") != 0) continue;
    if (!v->get(text) || !text || !text[0]) continue;
    // Counted before the panel is looked at, so the count is also right for a dialog without one.
    ++m_bulletCount;
    if (!m_bullets) continue;
    uiFrame* point = new uiFrame;
    // The cleanup loop above finds the frames by this name, so the two must match.
    point->_setName("BulletPoint");
    point->setStyle(RuntimeStyle::kBulletPoint);
    if (!m_bullets->_addChild(point, nullptr)) {
      point->destroy();
      continue;
    }
    if (uiText* body = GameWindow::find<uiText>(point, "...Body")) body->setText(text);
  }
  if (!m_bullets) return;
  // The bullet panel shows only with bullet points in it; minimised, the
  // dialog is nothing but that panel.
  if (uiElement* panel = hxCast<uiElement>(m_bullets->getParent())) panel->setRender(m_bulletCount > 0, true);
  // isDialogMinimized() is true only with a dialog, so the pointer needs no check here.
  if (isDialogMinimized()) m_dialog->setRender(m_bulletCount > 0, true);
}

bool TutorialScript::_onContinue() {
  Step* step = hxCast<Step>(m_currentSub);
  // An answer of 1 means the step has dealt with the press itself, so the dialog is left as it is.
  // Otherwise the dialog is minimised and the overlay hidden, which _onMaximize() reverses.
  if (step && step->onContinue() == 1) return true;
  if (m_dialog) m_dialog->addEffect(kMinimize);
  if (m_cityWindow) m_cityWindow->SetOverlayVisible(false, true, false);
  return true;
}

bool TutorialScript::_onMoreInfo() {
  if (Step* step = hxCast<Step>(m_currentSub)) step->onMoreInfo();
  return true;
}

bool TutorialScript::_onBack() {
  if (Step* step = hxCast<Step>(m_currentSub)) step->onBack();
  return true;
}

bool TutorialScript::_onMaximize() {
  if (m_cityWindow) m_cityWindow->SetOverlayVisible(true, true, false);
  if (m_dialog) m_dialog->removeEffect(kMinimize);
  return true;
}

// These four adapt the handlers to the listener signature; the handlers return true in all cases,
// so the press counts as handled even without a current step.
e_evResult TutorialScript::_onContinueSelected(const ceSelected*) { return _onContinue() ? EV_RESULT_HANDLED : EV_RESULT_NONE; }
e_evResult TutorialScript::_onMoreInfoSelected(const ceSelected*) { return _onMoreInfo() ? EV_RESULT_HANDLED : EV_RESULT_NONE; }
e_evResult TutorialScript::_onBackSelected(const ceSelected*) { return _onBack() ? EV_RESULT_HANDLED : EV_RESULT_NONE; }
e_evResult TutorialScript::_onMaximizeSelected(const ceSelected*) { return _onMaximize() ? EV_RESULT_HANDLED : EV_RESULT_NONE; }

const char* TutorialScript::_fileName() const {
  const char* name = File::valid(m_file) ? File::getFilename(m_file) : nullptr;
  // Never null, so the log calls can pass it straight to %s.
  return name ? name : "(script)";
}

void TutorialScript::_warnOnce(unsigned key, const char* format, ...) {
  // One bit for each key from 0 to 31; larger keys wrap, so 35 would share the bit of 3 and be
  // silenced by it. The value tests use keys 3 and 4.
  const unsigned bit = 1u << (key & 31u);
  if (m_warned & bit) return;
  m_warned |= bit;
  char text[512];
  va_list args;
  va_start(args, format);
  // Bounded by the buffer, so a longer message is cut off.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  TW_LOG_WARNING("TutorialScript '%s': ^Y%s^^\f", _fileName(), text);
}

namespace {

// Takes v into out unless it is not finite or negative; clamps it to max.
void takeScriptAmount(const char* name, float v, float max, float& out) {
  // The finite test is needed for NaN, which is neither below 0 nor above max and would otherwise
  // be stored. A refused amount leaves out as it was, normally at the constructor's default.
  if (!std::isfinite(v) || v < 0.0f) {
    TW_LOG_WARNING("^Y\"%s\" of %g is ignored.^^\f", name, double(v));
    return;
  }
  if (v > max) {
    TW_LOG_WARNING("^Y\"%s\" of %g is clamped to %g.^^\f", name, double(v), double(max));
    // With a max of 200, for example, 250 is stored as 200.
    v = max;
  }
  out = v;
}

}  // namespace

bool TutorialScript::setGarbageAbductionEfficiencyPercent(float v) {
  takeScriptAmount("GarbageAbductionEfficiency_Percent", v, kMaxGarbageAbductionEfficiencyPercent,
                   m_garbageAbductionEfficiencyPercent);
  // True even when the amount was ignored or clamped; the log is the one place that tells.
  return true;
}

bool TutorialScript::setIncineratorEfficiencyPercent(float v) {
  takeScriptAmount("IncineratorEfficiency_Percent", v, kMaxGarbageBurnEfficiencyPercent,
                   m_incineratorEfficiencyPercent);
  return true;
}

bool TutorialScript::setWasteToEnergyEfficiencyPercent(float v) {
  takeScriptAmount("WasteToEnergyEfficiency_Percent", v, kMaxGarbageBurnEfficiencyPercent,
                   m_wasteToEnergyEfficiencyPercent);
  return true;
}

bool TutorialScript::setStartingGarbage(float v) {
  // Negative amounts are refused, so the constructor's -100 remains until the script gives a
  // usable amount, and a negative member means that none was given.
  takeScriptAmount("StartingGarbage", v, kMaxStartingGarbage, m_startingGarbage);
  return true;
}

}  // namespace Tarnwick
