// The occupant view: draws the occupants of one occupant manager as sprites
// filed cell by cell in a grid sorter for isometric drawing, keeps them in
// step with inserts, removals, rotation, ghosting and seasons, shows status
// icons, the tool preview and the moving sprites, and tells the occupant
// render target what to redraw (everything, merged dirty areas, or nothing).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/KeyedList.h"
#include "common/List.h"
#include "engine/game/GameObject.h"
#include "engine/scene/enGridSorter.h"
#include "engine/ui/uiContainer.h"
#include "engine/visual/VisualObject.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/view/tarnwick_cityrendertarget.h"
#include "game/view/tarnwick_occredrawqueue.h"
#include "game/view/tarnwick_visualoccupant.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/RGBAf.h"
#include "platform/event/EventHandler.h"
#include "platform/spatial/SortingGrid2d.h"
#include "street_sim/SSOccupantManager.h"

class SSStrtSimOccupant;

namespace Tarnwick {

class voCity;
class voOccupantManager;

class voOccupantManager : public uiContainer, public VisualObject {
  HX_CLASS(voOccupantManager)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  enum e_OccModifyOp { kOccModifyInsert = 0, kOccModifyRemove = 1 };

  struct StatusNode {
    const goOccupant* occupant;
    DynamicSprite* icon;
    bool operator==(const StatusNode& o) const { return occupant == o.occupant && icon == o.icon; }
  };

  // Where an occupant is filed and placed for a view rotation: the sorter
  // cell (unrotated cells) and the anchor vertex (rotated cells).
  struct Filing {
    int column, row;
    int vertexX, vertexZ;
  };
  static Filing s_filing(const sIGZRectUint32& footprint, int rotation, int cellsX, int cellsZ);
  // The ghosting alpha of an occupant h cells high.
  static float s_ghostAlpha(float h);
  // The season tint at a transition t from one season to the next.
  static RGBAf s_seasonTint(int season, int next, float t);

  voOccupantManager();
  // Withdraws waiting sprites' requests and gives back every record.
  ~voOccupantManager() override;

  // --- Operations added by the view, in slot order. ---
  virtual void _addGameObject(GameObject* obj) override;
  virtual void _removeGameObject(GameObject* obj) override;
  virtual enScene* _getScene() override { return this; }
  // Its children are the occupants' scene nodes.
  bool holdsControls() const override { return false; }
  VisualObject* getGameVisual() override { return this; }
  // A pushing transform: the sprites below draw in the view's frame.
  sg::Base::Data* _allocSgData() override;
  virtual bool refresh(const Rectf& visible, const Recti& visibleCells, bool& rendered, bool skip);
  virtual bool refreshColor();
  virtual bool _setupVisual() override;

  // --- Public operations. ---
  void setZoomLevel(float zoom);
  bool setRotation(sg::e_rotation oldRotation, sg::e_rotation newRotation);
  bool setGhosting(bool on);
  void refreshOccupant(const goOccupant* occupant);
  bool hitTestOccupant(const goOccupant* occupant, const Vec2f& point, OccupantSprite** out) const;
  bool getOccupantSprite(const goOccupant* occupant, OccupantSprite** out) const;
  OccupantSprite* setToolPreview(const goOccupant::Data* data);
  void moveToolPreview(const cTW3CityCoord& c);
  void setOccupantCursorColor(const goOccupant* occupant, unsigned short index);

  // --- Event handlers (each answers handled). ---
  e_evResult _onOccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult _onOccupantRemoved(const goOccupantManager::geRemoved* ev);
  e_evResult _onInsertDynamic(const goOccupantManager::geInsertDynamic* ev);
  e_evResult _onMoveDynamic(const goOccupantManager::geMoveDynamic* ev);
  e_evResult _onRemoveDynamic(const goOccupantManager::geRemoveDynamic* ev);
  e_evResult _onUpdateDynamicAnim(const goOccupantManager::geUpdateDynamicAnim* ev);
  e_evResult _onUpdateDynamicAlpha(const goOccupantManager::geUpdateDynamicAlpha* ev);
  e_evResult _onSSOccupantInserted(const SSOccupantManager::SSOccupantInserted* ev);
  e_evResult _onSSOccupantMoved(const SSOccupantManager::SSOccupantMoved* ev);
  e_evResult _onSSOccupantRemoved(const SSOccupantManager::SSOccupantRemoved* ev);
  e_evResult _onSSOccupantSort(const SSOccupantManager::SSOccupantSort* ev);
  // Listens to the street occupants' four events and gives a sprite to each
  // street occupant already in the set without one (those a city placed
  // before its view was set up, such as a ship resting at its berth).
  void watchStreetOccupants(SSOccupantManager* ss);
  // A game child of the shown manager: the owner root shows it below the
  // view; its visual goes with it.
  e_evResult _onGameAddChild(const GameObject::evAddChild* ev);
  e_evResult _onGameRemoveChild(const GameObject::evRemoveChild* ev);
  e_evResult _onCityLocked(const Event_voCity_Locked* ev);
  e_evResult _onCityUnlocked(const Event_voCity_Unlocked* ev);

  bool _onNewAncestor(objNode* ancestor) override;
  void _onShow() override;
  void _onHide() override;

  // --- The per-frame work. ---
  bool _updateUI(const DeltaTime& dt, bool recurse) override;
  void _updateDynamicLoading();
  void _updateDynamicAnimated(float seconds);
  void _updateOccupantSprAnimated(float seconds);
  void _updateStatusIndicators();
  void _rotateStatusIndicators();

  // --- Filing and the redraw queue. ---
  bool _addOccupant(const goOccupant* occupant);
  void _removeOccupant(const goOccupant* occupant);
  bool _occModify_Enqueue(e_OccModifyOp op, int column, int row, const goOccupant* occupant, enScene* scene);
  bool _occModify_EnqueueRect(const Rectf& rect);
  void _buildOccModifyUpdateList(const Rectf& visible) { m_queue.build(visible); }
  void _optimizeOccModifyUpdateList(const Rectf& visible);
  void _convertToDvVisRect(Rectf& rect) const;
  // The camera panned from one visible rectangle to another of its size:
  // the occupant target is asked to move its picture and the uncovered
  // strips are queued; false (nothing asked) where it cannot be done so.
  bool _queueUncoveredStrips(const Rectf& from, const Rectf& to);
  // Queued changes beyond which the picture is drawn whole.
  static constexpr int kWholeRecords = 32;
  // Occupants given sprites a frame: the inserts of a frame past these (a
  // disaster's day putting hundreds of ruins down) wait for the next frames,
  // so that the building of their sprites does not fall in one frame. A
  // waiting occupant has no sprite yet. The sprites built for waiting
  // occupants queue no redraw records: once the last is built, the picture
  // is drawn whole behind the one shown, in bands, as after many changes.
  static constexpr int kInsertsPerFrame = 24;
  // Gives sprites to the waiting occupants, as many as the frame's budget
  // allows, their redraw asked once the last is built; with all = true every
  // one at once, each queueing its redraw as an insert does.
  void _addWaitingOccupants(bool all);
  // Occupants inserted whose sprites wait for a later frame.
  int getWaitingCount() const { return m_waiting.getCount(); }
  // Whether inserted occupants are not on the picture yet: sprites still
  // waiting, or the whole redraw their last one asks not yet under way.
  bool isPictureBehindInserts() const { return !m_waiting.isEmpty() || m_wholeAfter; }
  // The area of the queued rectangles within the visible one (city-view
  // space), overlaps counted each time.
  float _queuedArea(const Rectf& visible) const;
  // Band `band` of `bands` across the visible rectangle (city-view space).
  Rectf _bandRect(const Rectf& visible, int band, int bands) const;
  void _cityCoordToPosition(const cTW3CityCoord& c, Vec2f& position, Vec2f& unrotated) const;
  // Where a street location of a city of cellsX by cellsZ cells shows in
  // the view's units: turned with the view, at its altitude.
  static Vec2f s_streetPosition(const cTW3CityCoord& c, int cellsX, int cellsZ);
  void _placeDynamicSprite(DynamicSprite* sprite, int column, int row);
  void _removeDynamicLoader(DynamicSprite* sprite);

  // One line per occupant sprite filed in the grid, row by row: its sorter
  // cell, anchor position, sub-animation and view rectangle, so that
  // rotations compare as text. Appended to out.
  void dumpOccupants(std::string& out) const;

  // --- State. ---
  EventHandler& getViewEvents() { return m_events; }
  enGridSorter* getGridSorter() const { return m_gridSorter; }
  uiDynSpriteContainer* getBelowOccupants() const { return m_belowOccupants; }
  goOccupantManager* getOccupantManager() const;
  const OccRedrawQueue& getQueue() const { return m_queue; }
  bool isModified() const { return m_modified; }
  bool isDirty() const { return m_dirty; }
  bool isFullRedrawPending() const { return m_fullRedrawPending; }
  bool isLocked() const { return m_locked; }
  bool isGhosting() const { return m_ghosting; }
  bool getGhosting() const { return m_ghosting; }
  float getZoomLevel() const { return m_zoom; }
  // The buildings' status entries and the animated occupant sprites, each
  // under its occupant or sprite: removals need no walk of the list.
  using StatusList = KeyedList<const goOccupant*, StatusNode>;
  using AnimList = KeyedList<const OccupantSpriteAnim*, OccupantSpriteAnim*>;
  const StatusList& getStatusNodes() const { return m_statusNodes; }
  const AnimList& getAnimatedSprites() const { return m_animOccSprites; }
  const List<DynamicSprite*, MEM_OBJECT>& getLoadingSprites() const { return m_loading; }
  const List<DynamicSprite*, MEM_OBJECT>& getAnimatedDynamic() const { return m_animDynamic; }
  Spatial::SortingGrid2d& getSortingGrid() { return m_sortingGrid; }
  // The sorter cell of an occupant for the current rotation.
  void sorterCell(const goOccupant* occupant, int& column, int& row) const;
  // The status sprite file: the city view's "StatusSprite" (or, without a
  // city view, the one given here); invalid when none.
  HX_FILE_REF getStatusSpriteFile() const;
  void setStatusSpriteFile(HX_FILE_REF file) { m_statusSprite = file; }
  voCity* getCityView() const { return m_cityView; }

  // To mark modified / dirty (see the view's redraw protocol).
  void _markModified();
  void _markDirty();

  // The view's scene node and children.
  enGridSorter* m_gridSorter;
  uiDynSpriteContainer* m_belowOccupants;

private:
  int _cellsX() const;
  int _cellsZ() const;
  // The vertex position of (x, z) at an altitude in cells.
  static Vec2f _vertex(float x, float z, float altitude);
  // The position of vertex (x, z) of the unrotated grid under the current rotation.
  Vec2f _rotatedVertex(int x, int z, float altitude) const;
public:
  // Whether p lies in the triangle (edges included).
  static bool s_inTriangle(const Vec2f& p, const Vec2f& a, const Vec2f& b, const Vec2f& c);
private:
  void _positions(const goOccupant* occupant, int rotation, Vec2f& position, Vec2f& unrotated) const;
  void _toBelowOccupants(enScene* node);
  void _sortAgain(enScene* node);
  void _removeFromGrid(Spatial::IActor* actor);
  void _iconPositions(const goOccupant* occupant, int rotation, Vec2f& position, Vec2f& unrotated) const;
  // The city's pause count (0 without a city).
  int _pauseCount() const;
  DynamicSprite* _newDynamic(const cTW3CityCoord& c, int subAnim, HX_FILE_REF file, bool* loaded);
  void _finishDynamic(DynamicSprite* sprite, bool animate);
  // A new sprite for a street occupant, drawn with the sort id.
  void _showStreetOccupant(SSStrtSimOccupant* occupant, uint16_t sortId);
  void _moveDynamic(DynamicSprite* sprite, const cTW3CityCoord& c, const int* subAnim);
  void _dropDynamic(DynamicSprite* sprite);

  // A new scene of the visual file: a copy of the file's parsed template
  // (loaded on first use), or null when the file loads no scene.
  enScene* _loadVisual(HX_FILE_REF file);

  voCity* m_cityView;
  EventHandler m_events;
  // Parsed visual files, one template per file (null: the file loads
  // nothing), never filed themselves.
  std::unordered_map<HX_FILE_REF, enScene*> m_templates;
  uiElement* m_redrawTarget;
  OccupantRenderTarget* m_occupantTarget;  // the picture a pan moves
  OccupantSprite* m_toolPreview;
  int m_previewX, m_previewZ;
  Rectf m_lastVisible;
  bool m_modified, m_dirty, m_locked, m_ghosting, m_fullRedrawPending;
  float m_zoom;
  HX_FILE_REF m_statusSprite;
  Spatial::SortingGrid2d m_sortingGrid;
  OccRedrawQueue m_queue;
  BitMatrix<0u, MEM_OBJECT> m_noCells;  // the mask of a command over no cell
  List<DynamicSprite*, MEM_OBJECT> m_loading;
  List<DynamicSprite*, MEM_OBJECT> m_animDynamic;
  AnimList m_animOccSprites;
  AnimList::Node* m_animCursor;
  StatusList m_statusNodes;
  StatusList::Node* m_statusCursor;
  List<SSStrtSimOccupant*, MEM_OBJECT> m_shownVehicles;
  // Inserted occupants still without sprites, in insertion order, and the
  // sprites built since the frame's update began.
  struct WaitingInsert {
    const goOccupant* occupant;
    uint32_t x, z;  // its anchor cell when inserted
  };
  KeyedList<const goOccupant*, WaitingInsert> m_waiting;
  int m_insertsThisFrame = 0;
  // Set while sprites of waiting occupants are built (their records are not
  // queued), and until the whole picture they ask is under way.
  bool m_holdRecords = false;
  // A whole picture is owed (in bands, behind the shown one) once no band of
  // an earlier one is due and no occupant waits: the last waiting sprite was
  // built, or many changes came while bands were drawn.
  bool m_wholeAfter = false;
};

}  // namespace Tarnwick
