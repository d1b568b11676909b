// The building catalogue of the main game screen: the buildings of one
// building set as a scrolling row of pictures with name and price, extra
// facts for power, water and waste buildings, and the building placement
// tool armed on the city window for the confirmed one. Its loader thread only
// reads the set's nodes into plain records; availability and price are asked
// of the city on the frame thread, where the rows are built.
#pragma once

#include "engine/ui/uiScrollGroupItem.h"
#include "engine/ui/uiStyleFrame.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/window/tarnwick_windowlistloader.h"
#include "platform/file/File.h"
#include "platform/state/State.h"

class uiFrame;

namespace Tarnwick {

class BuildingSet;
class goBudgetLayer;

class BuildingSelectWindow : public uiStyleFrame {
  HX_CLASS(BuildingSelectWindow)
public:
  // One catalogue item; "BuildingName" and "BuildingCost" are shown by its texts.
  class Building : public uiScrollGroupItem {
    HX_CLASS(Building)
  public:
    Building() {}
    ~Building() override;
    unsigned short* m_buildingName = nullptr;  // "BuildingName", owned
    unsigned int m_buildingCost = 0;           // "BuildingCost"
    HX_FILE_REF m_occupantFile = -1;
    const Class* m_occupantClass = nullptr;
  };

  // What the loader thread reads of one usable node (memory category 1).
  struct QueuedBuilding {
    HX_MEMORY_CATEGORY(MEM_TEMP)
  public:
    ~QueuedBuilding();
    const Class* occupantClass = nullptr;
    const goOccupant::Data* occupantData = nullptr;  // owned by the window's set
    HX_FILE_REF occupantFile = -1;
    HX_FILE_REF preview = -1;
    HX_FILE_REF effect = -1;
    unsigned short* name = nullptr;  // a copy of the data's "Name" (category 1)
    QueuedBuilding* next = nullptr;
  };

  BuildingSelectWindow();
  // CloseWindow, then the base frame.
  ~BuildingSelectWindow() override;

  // Step inputs "buildingset" (a file) and "PlaceOnce" (a bool): loads the
  // set, empties the catalogue and starts the loader thread. Answers 1.
  e_evResult SetupBuildings(const StateEvent* ev);
  // Arms a placement tool for the selected item on the city window; 0 when
  // there is no city window, scroll group or selected building.
  e_evResult SelectBuilding(const StateEvent* ev);
  // Stops and joins the loader, drops queued records, destroys the set and
  // the items.
  void CloseWindow();

  // Frame thread: at most one row a frame; unavailable buildings are skipped.
  void _processQueue();
  // The power, water and waste facts of the selected building.
  void updateInfoPanel();
  bool _update(float seconds) override;
  bool _keepUpdating() const override { return true; }

  // Loader thread: walks the set's nodes, one record each, 0.1 s apart.
  static int _sc_refreshThreadCb(void* window);
  void _enqueueBuildingNode(const objNode* node);

  bool isPlaceOnce() const { return m_placeOnce; }
  const BuildingSet* getBuildingSet() const { return m_buildingSet; }
  bool isLoading() const { return m_loading; }
  // Whether the loader thread is still walking the set.
  bool isWalking() const { return m_loader.isRunning(); }

private:
  Building* _buildItem(const QueuedBuilding& record) const;
  // Stops the walk, drops its records, destroys the set, the name and the items.
  void _empty();
  void _finishLoading();

  WindowListLoader<QueuedBuilding> m_loader;
  HX_FILE_REF m_buildingSetFile;
  BuildingSet* m_buildingSet;
  uiFrame* m_setFrame;
  goBudgetLayer* m_budgetLayer;
  bool m_placeOnce;
  bool m_loading;  // the walk of the current set has not been collected yet
};

}  // namespace Tarnwick
