// Scenario lists: the starter cities, tutorials and scenarios that ship with
// the game, each a saved city with texts, a script and a season order. The
// new game and new scenario windows read a list on a loader thread and load
// the chosen scenario's city into the session.
#pragma once

#include <cstdint>

#include "platform/file/File.h"
#include "platform/object/objContainer.h"
#include "platform/state/State.h"

class objNode;
class enSession;
class User;

namespace Tarnwick {

class Scenario : public objNode {
  HX_CLASS(Scenario)
public:
  static constexpr int kSeasonOrderCount = 4;
  Scenario() {}
  // Frees the texts (memory category 0).
  ~Scenario() override;

  // A "CityName" as a text element shows it: a "T( key )" text looked up in
  // the string tables. A new text (category 0; the caller frees it) or null
  // when the scenario has no name.
  unsigned short* translatedCityName() const;
  // Whether every "SeasonOrder" entry names a season (0 to 3); logs the
  // scenario when not.
  bool checkSeasonOrder() const;

  HX_FILE_REF m_scenarioFile = kNoFile;  // "ScenarioFile"
  HX_FILE_REF m_scriptFile = kNoFile;    // "ScriptFile"
  unsigned short* m_scenarioName = nullptr;  // "ScenarioName"
  unsigned short* m_scenarioDesc = nullptr;  // "ScenarioDesc"
  unsigned short* m_scenarioGoal = nullptr;  // "ScenarioGoal"
  unsigned short* m_cityName = nullptr;      // "CityName"
  uint32_t m_seasonOrder[kSeasonOrderCount] = {3, 0, 1, 2};  // "SeasonOrder"
  bool m_layoutOnly = false;                 // "LayoutOnly"
};

class ScenarioList : public objContainer {
  HX_CLASS(ScenarioList)
public:
  ScenarioList() {}
  // The n-th Scenario child in file order (counting every Scenario), or null.
  Scenario* scenarioAt(int n) const;
  // Loads a list file; null (logged by the loader) when it is not one.
  static ScenarioList* s_load(HX_FILE_REF file);
};

// What the loader thread of a scenario window reads of one scenario whose
// saved city is readable: its population and its index in the list.
struct QueuedScenario {
  HX_MEMORY_CATEGORY(MEM_TEMP)
public:
  int32_t population = 0;
  int index = -1;
  QueuedScenario* next = nullptr;
};

namespace ScenarioLoading {

// Loader thread: for every Scenario of the list in order whose saved city
// the profile of `user` reads as the city game's game data, a record through
// `queue(window, record)`. `stop(window)` ends the walk early.
void walk(const ScenarioList* list, const User* user, void* window, void (*queue)(void*, QueuedScenario*),
          bool (*stop)(void*));

// Reads the scenario's saved city into the session of `window` with a new
// unique game id and fires "SavegameExists", "SavegameCorrupt" or
// "NoSavegameExists". With `full`, also sets "CityName" and clears
// "TutorialScript" (the new game window); always "NewGame" and the season
// order. 0 without a session, user or profile.
e_evResult loadCity(const StateEvent* ev, objNode* window, const Scenario* scenario, bool full);

// "CityName" and "TutorialScript" of the scenario into the session.
void setScript(enSession* session, const Scenario* scenario);

}  // namespace ScenarioLoading
}  // namespace Tarnwick
