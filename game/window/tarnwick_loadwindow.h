// The player's saved cities: a loader thread reads every save's header (city
// name, date, population) and the window adds one row a frame, marking the
// autosave; a save that cannot be read is listed as damaged, saying why. The selected save loads into the session or is deleted after a
// confirmation dialog.
#pragma once

#include <cstdint>

#include "engine/ui/uiWindow.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/state/State.h"

class uiList;

namespace Tarnwick {

class LoadWindow : public uiWindow {
  HX_CLASS(LoadWindow)
public:
  static constexpr int kIdLength = 36;
  static constexpr int kMaxCityName = 64;  // UTF-16 units kept of a city name
  static constexpr int kMaxDate = 32;      // bytes kept of a date text

  // One save (memory category 1): a readable one's header, or what is wrong
  // with a damaged one.
  struct QueuedSavegame {
    HX_MEMORY_CATEGORY(MEM_TEMP)
  public:
    unsigned short cityName[kMaxCityName + 1] = {0};
    char date[kMaxDate + 1] = {0};
    int32_t population = 0;
    char id[kIdLength + 1] = {0};
    int fault = 0;  // Profile::e_SaveFault; a damaged save's row says it
    QueuedSavegame* next = nullptr;
  };

  LoadWindow() {}
  ~LoadWindow() override;

  e_evResult Init(const StateEvent* ev);
  e_evResult DeleteCity(const StateEvent* ev);
  e_evResult LoadCity(const StateEvent* ev);
  e_evResult Update(const StateEvent* ev);
  e_evResult InitDelete(const StateEvent* ev);

  void _processQueue();
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }
  static int _sc_refreshThreadCb(void* window);

  // Whether `id` is the autosave's all-zero id, in any letter case.
  static bool s_isAutosaveId(const char* id);
  // Copies a save id only when it is exactly 36 characters; false otherwise.
  static bool s_copyId(const char* text, char (&out)[kIdLength + 1]);
  bool isLoading() { return m_loader.isRunning() || !m_loader.isEmpty(); }
  uiList* getList() const { return m_list; }

private:
  void _enqueueSavegame(const objNode* record, const char (&id)[kIdLength + 1]);
  void _enqueueDamaged(int fault, const char (&id)[kIdLength + 1]);
  // Empties the list and starts reading the profile's saves into it.
  void _refresh();
  // The save id of a row (its first direct variable), false when it has none.
  static bool _rowId(const objNode* row, char (&out)[kIdLength + 1]);
  e_evResult _LoadCity(const StateEvent* ev, const char (&id)[kIdLength + 1]);

  uiList* m_list = nullptr;
  const User* m_user = nullptr;
  WindowListLoader<QueuedSavegame> m_loader;
};

}  // namespace Tarnwick
