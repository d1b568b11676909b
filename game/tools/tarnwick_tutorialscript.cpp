// The script tree's node machinery and its root: driving the current step,
// moving on by name or to the next sibling, the active step the game saves,
// the occupant filter, the dialog buttons and the layers' script values.
#include "game/tools/tarnwick_tutorialscript.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "game/tools/tarnwick_tutorialsteps.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {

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

TutorialScript::TutorialTopic::TutorialTopic() : m_topicUIFile(kNoFile), m_topicName(nullptr) {}
TutorialScript::TutorialTopic::~TutorialTopic() { MemoryManager::Free(MEM_MAIN, m_topicName); }

// --- node machinery -------------------------------------------------------------

TutorialBase* TutorialBase::nextSubAfter(const TutorialBase* after) const {
  return static_cast<TutorialBase*>(_find(&TutorialBase::s_typeInfo, after));
}

void TutorialBase::initializeBase(TutorialScript* script) {
  m_script = script;
  for (TutorialBase* c = nextSubAfter(nullptr); c; c = nextSubAfter(c)) c->initializeBase(script);
}

CityWindow* TutorialBase::_getCityWindow() const {
  const TutorialBase* parent = hxCast<TutorialBase>(getParent());
  return parent ? parent->_getCityWindow() : nullptr;
}

bool TutorialBase::isFinished() const {
  if (!m_started || !_isFinished()) return false;
  const TutorialBase* current = m_currentSub ? m_currentSub : nextSubAfter(nullptr);
  if (!current) return true;
  if (!current->isFinished()) return false;
  return nextSubAfter(current) == nullptr;
}

void TutorialBase::update(float dt) {
  if (_isFinished()) _updateCurrentSub(dt);
  if (!m_started) {
    _onStart();
    m_started = true;
  }
  if (isFinished()) return;
  _update(dt);
}

TutorialBase* TutorialBase::_skipFinished(TutorialBase* n) const {
  for (TutorialBase* next = nextSubAfter(n); n->isFinished() && next; next = nextSubAfter(n)) n = next;
  return n;
}

void TutorialBase::_updateCurrentSub(float dt) {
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
  if (name && *name) next = static_cast<TutorialBase*>(_find(name, &TutorialBase::s_typeInfo, this, nullptr));
  if (!next || next->getParent() != this) next = nextSubAfter(current);
  if (!next) return;  // the last step stays current; this node now counts as finished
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
      m_topicList(nullptr),
      m_bulletCount(0),
      m_warned(0),
      m_file(kNoFile) {}

TutorialScript::~TutorialScript() {}

void TutorialScript::destroy() {
  if (m_topicList) {
    m_topicList->destroy();
    m_topicList = nullptr;
  }
  TutorialBase::destroy();
}

bool TutorialScript::setCityWindow(CityWindow* window) {
  if (m_cityWindow) return true;
  m_cityWindow = window;
  // The steps learn their root whatever becomes of the dialogs, which are
  // optional: a step without its dialog still runs.
  initializeBase(this);
  return true;
}

const char* TutorialScript::getActiveStepName() const {
  return m_currentSub ? m_currentSub->getName() : nullptr;
}

void TutorialScript::setActiveStep(const char* name) {
  TutorialBase* step = (name && *name) ? static_cast<TutorialBase*>(_find(name, &TutorialBase::s_typeInfo, this, nullptr))
                                       : nullptr;
  m_currentSub = (step && step->getParent() == this) ? step : nullptr;
}

bool TutorialScript::allowOccupant(const Class* cls) const {
  const Step* step = hxCast<Step>(m_currentSub);
  return step ? step->allowOccupant(cls) : true;
}

TutorialBase* TutorialScript::getInnermostStep() const {
  TutorialBase* step = m_currentSub;
  while (step && step->getCurrentSub()) step = step->getCurrentSub();
  return step;
}

void TutorialScript::_setBulletPoints(const Step* step) {
  m_bulletCount = 0;
  if (!step) return;
  for (const objVariable* v = step->findChild<objVariable>(); v; v = step->findChild<objVariable>(v)) {
    const unsigned short* text = nullptr;
    if (strcasecmp(v->getName(), "Bullet") != 0) continue;
    if (v->get(text) && text && text[0]) ++m_bulletCount;
  }
}

bool TutorialScript::_onContinue() {
  Step* step = hxCast<Step>(m_currentSub);
  if (step && step->onContinue() == 1) return true;
  // The dialog is minimised; the dialog itself belongs to the city window.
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

bool TutorialScript::_onMaximize() { return true; }

const char* TutorialScript::_fileName() const {
  const char* name = File::valid(m_file) ? File::getFilename(m_file) : nullptr;
  return name ? name : "(script)";
}

void TutorialScript::_warnOnce(unsigned key, const char* format, ...) {
  const unsigned bit = 1u << (key & 31u);
  if (m_warned & bit) return;
  m_warned |= bit;
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logServer::s_logWarning("TutorialScript '%s': ^Y%s^^\f", _fileName(), text);
}

namespace {

// Takes v into out unless it is not finite or negative; clamps it to max.
void takeScriptAmount(const char* name, float v, float max, float& out) {
  if (!std::isfinite(v) || v < 0.0f) {
    logServer::s_logWarning("TutorialScript: ^Y\"%s\" of %g is ignored.^^\f", name, double(v));
    return;
  }
  if (v > max) {
    logServer::s_logWarning("TutorialScript: ^Y\"%s\" of %g is clamped to %g.^^\f", name, double(v), double(max));
    v = max;
  }
  out = v;
}

}  // namespace

bool TutorialScript::setGarbageAbductionEfficiencyPercent(float v) {
  takeScriptAmount("GarbageAbductionEfficiency_Percent", v, kMaxGarbageAbductionEfficiencyPercent,
                   m_garbageAbductionEfficiencyPercent);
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
  takeScriptAmount("StartingGarbage", v, kMaxStartingGarbage, m_startingGarbage);
  return true;
}

}  // namespace Tarnwick
