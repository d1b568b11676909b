// Scenario lists and loading a scenario's city into the session.
#include "game/window/tarnwick_scenariolist.h"

#include "engine/game/GameData.h"
#include "engine/game/enSession.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_session.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "platform/profile/Profile.h"
#include "platform/user/User.h"

namespace Tarnwick {

namespace {
// Reads scenario lists and puts a chosen scenario's saved city into the session. s_load turns a
// file into a list, and walk reads the savegame header of each usable scenario and queues its
// population with an index that scenarioAt accepts. loadCity then reads the whole city, hands it
// to the session and fires the outcome. setScript writes the city name and script separately; a
// successful full loadCity clears the script, so setScript has to come after it.
const uint32_t kDefaultSeasonOrder[Scenario::kSeasonOrderCount] = {3, 0, 1, 2};
}  // namespace

// name                   member
HX_CLASS_IMPL_EX(Scenario, "Scenario", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE ("ScenarioFile", m_scenarioFile);
  REG_FILE ("ScriptFile",   m_scriptFile);
  REG_VALUE("ScenarioName", m_scenarioName);
  REG_VALUE("ScenarioDesc", m_scenarioDesc);
  REG_VALUE("ScenarioGoal", m_scenarioGoal);
  REG_VALUE("CityName",     m_cityName);
  // The default array repeats the member initialiser in the class, so change both together.
  REG_VALUE("SeasonOrder",  m_seasonOrder, kDefaultSeasonOrder);
  REG_VALUE("LayoutOnly",   m_layoutOnly, false);
}

HX_CLASS_IMPL_EX(ScenarioList, "ScenarioList", &Tarnwick::s_typeInfo, &objContainer::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::Scenario", CHILD_FILTER_ALLOW);
}

Scenario::~Scenario() {
  // Looping over the members' addresses lets each pointer be nulled after its text is freed. The
  // texts must come from MEM_MAIN.
  for (unsigned short** text : {&m_scenarioName, &m_scenarioDesc, &m_scenarioGoal, &m_cityName}) {
    MemoryManager::Free(MEM_MAIN, *text);
    *text = nullptr;
  }
}

unsigned short* Scenario::translatedCityName() const {
  if (!m_cityName || !*m_cityName) return nullptr;
  // A temporary text element does the look-up, so the translation follows the same rules as text
  // on screen.
  uiText text;
  unsigned short* out = nullptr;
  return text._getTranslatedValue(m_cityName, out, MEM_MAIN);
}

bool Scenario::checkSeasonOrder() const {
  // Only the range is checked, so repeated seasons pass. The entries are unsigned: a negative
  // number in the file arrives as a huge one and is refused.
  for (uint32_t season : m_seasonOrder)
    if (season > 3) {
      TW_LOG_ERROR("^RScenario '%s' has the season %u in its SeasonOrder.^^\f",
                            File::getFilename(m_scenarioFile) ? File::getFilename(m_scenarioFile) : "", season);
      return false;
    }
  return true;
}

Scenario* ScenarioList::scenarioAt(int n) const {
  if (n < 0) return nullptr;
  // n counts down on Scenario children only. With the children A, a node of another class, and B,
  // n = 1 drops to 0 at A, skips the other node and returns B.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (Scenario* s = hxCast<Scenario>(c)) {
      if (n == 0) return s;
      --n;
    }
  return nullptr;
}

ScenarioList* ScenarioList::s_load(HX_FILE_REF file) {
  if (file == kNoFile) return nullptr;
  objSerial* loaded = objSerial::_load(file, &ScenarioList::s_typeInfo);
  ScenarioList* list = hxCast<ScenarioList>(loaded);
  // An object of another class is destroyed here, since the caller only sees null and could not
  // release it.
  if (!list && loaded) loaded->destroy();
  return list;
}

namespace ScenarioLoading {

void walk(const ScenarioList* list, const User* user, void* window, void (*queue)(void*, QueuedScenario*),
          bool (*stop)(void*)) {
  Profile* profile = user ? user->getProfile() : nullptr;
  if (!list || !profile) return;
  int index = 0;
  for (objNode* c = list->getChildren(); c; c = c->getNext()) {
    Scenario* scenario = hxCast<Scenario>(c);
    if (!scenario) continue;
    // The index is taken before the checks, so refused scenarios use one up too. If the second of
    // three is unreadable, the queued indices are 0 and 2, and scenarioAt(2) still finds the
    // third.
    const int at = index++;
    if (!scenario->checkSeasonOrder()) continue;
    objNode* record = nullptr;
    if (profile->savegameHeader(scenario->m_scenarioFile, &record)) {
      if (const Session::GameData* data = hxCast<Session::GameData>(record)) {
        // The queue function takes over this record; walk does not free it.
        QueuedScenario* q = new QueuedScenario;
        q->population = data->m_population;
        q->index = at;
        queue(window, q);
      }
    }
    // The header may leave a record even when it reports failure or the class does not match, so
    // it is destroyed on every path. The population has been copied out by then.
    if (record) record->destroy();
    // Asked only after a header read, so a scenario with a bad season order moves on without
    // asking.
    if (stop(window)) break;
  }
}

void setScript(enSession* session, const Scenario* scenario) {
  unsigned short* name = scenario->translatedCityName();
  Frontend::setSessionText(session, "CityName", name);
  MemoryManager::Free(MEM_MAIN, name);
  Frontend::setSessionFile(session, "TutorialScript", scenario->m_scriptFile);
}

e_evResult loadCity(const StateEvent* ev, objNode* window, const Scenario* scenario, bool full) {
  enSession* session = Frontend::windowSession(window);
  Profile* profile = ev && ev->user ? ev->user->getProfile() : nullptr;
  if (!session || !profile || !scenario) return EV_RESULT_NONE;

  // This outcome stands for three cases: a bad season order, a record that is not game data, and
  // game data the session refuses.
  const char* outcome = "SavegameCorrupt";
  objNode* record = nullptr;
  if (!scenario->checkSeasonOrder()) {
    // refused before anything is read
  } else if (!profile->savegameExists(scenario->m_scenarioFile, &record)) {
    outcome = "NoSavegameExists";
    if (record) record->destroy();
  } else if (::GameData* data = hxCast<::GameData>(record)) {
    // The session owns the record from here, and destroys a refused one.
    if (session->setGameData(data, true)) {
      // Touch the data only after the session has accepted it, because a refused record is already
      // destroyed.
      data->regenUniqueGameId();
      outcome = "SavegameExists";
      Frontend::setSessionBool(session, "NewGame", true);
      if (full) {
        unsigned short* name = scenario->translatedCityName();
        Frontend::setSessionText(session, "CityName", name);
        MemoryManager::Free(MEM_MAIN, name);
      }
      static const char* const kSeasonOrder[] = {"SeasonOrder_1", "SeasonOrder_2", "SeasonOrder_3", "SeasonOrder_4"};
      // The array maps to keys numbered from 1: the default {3, 0, 1, 2} gives SeasonOrder_1 = 3
      // and SeasonOrder_4 = 2.
      for (int i = 0; i < Scenario::kSeasonOrderCount; ++i)
        Frontend::setSessionInt(session, kSeasonOrder[i], static_cast<int>(scenario->m_seasonOrder[i]));
      // Removes a script left in the session by an earlier scenario.
      if (full) Frontend::setSessionFile(session, "TutorialScript", kNoFile);
    }
  } else if (record) {
    record->destroy();
  }
  return GameWindow::fireOutcome(ev, outcome);
}

}  // namespace ScenarioLoading
}  // namespace Tarnwick
