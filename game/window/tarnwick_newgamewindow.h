// The list of starter cities and tutorials: a loader thread reads the saved
// city behind every scenario of the window's list, rows arrive one a frame,
// and the chosen scenario's city, name, season order and script go into the
// session for the game to start with.
#pragma once

#include "engine/ui/uiWindow.h"
#include "game/window/tarnwick_scenariolist.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/state/State.h"

class uiList;

namespace Tarnwick {

class NewGameWindow : public uiWindow {
  HX_CLASS(NewGameWindow)
public:
  NewGameWindow() {}
  // Joins the loader thread, frees its records and deletes the list.
  ~NewGameWindow() override;

  e_evResult Init(const StateEvent* ev);
  e_evResult Update(const StateEvent* ev);
  e_evResult LoadCity(const StateEvent* ev);
  e_evResult LoadScript(const StateEvent* ev);

  void _processQueue();
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }
  static int _sc_refreshThreadCb(void* window);

  // The scenario a row stands for (its index in the list, kept in the row's
  // first variable), or null.
  Scenario* rowScenario(const objNode* row) const;
  const ScenarioList* getScenarioList() const { return m_list; }
  bool isLoading() { return m_loader.isRunning() || !m_loader.isEmpty(); }

  HX_FILE_REF m_scenarioListFile = kNoFile;  // "ScenarioList"

private:
  // The first selected row that yields a scenario, or null.
  Scenario* _selectedScenario() const;

  uiList* m_uiList = nullptr;
  ScenarioList* m_list = nullptr;
  const User* m_user = nullptr;
  WindowListLoader<QueuedScenario> m_loader;
};

}  // namespace Tarnwick
