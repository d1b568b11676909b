// The city tools' common ground: the base CityTool that the city window arms,
// activates, feeds with touches and updates, the colouring of terrain tiles
// and occupants under a preview, the three validation flags with the funds
// check and the refusal sounds, and the event a moveable tool dispatches
// once its action is done. The tool families build on it.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/view/tarnwick_vocity.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/event/EventHandler.h"
#include "platform/object/objNamedNode.h"

class uiButton;
class uiContainer;
class uiDragButton;
class enLineList;
class ceDrag;
class ceDragStart;
class ceDragStop;
class ceSelected;

namespace Tarnwick {

class CityWindow;
class goBudgetLayer;
class goOccupant;
class goOccupantManager;
class voOccupantManager;

// Dispatched on a moveable tool's own handler once its action is carried out.
class evToolConfirmed : public Event {
  HX_CLASS(evToolConfirmed)
public:
  evToolConfirmed() {}
};

// Palette 0 rows the tools colour with.
enum : uint16_t {
  kToolColorReZone = 8,
  kToolColorDemolish = 10,
  kToolColorValid = 35,
  kToolColorInvalid = 36,
  kToolColorNone = 0xFFFF
};

// A coordinate value that means "unset" (all three at 2^31 - 1).
constexpr int32_t kToolUnset = 0x7FFFFFFF;

class CityTool : public objNamedTree, public EventHandler {
  HX_CLASS(CityTool)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  CityTool();
  // Frees the coloured-area list and drops every listener on the tool.
  ~CityTool() override;

  // Touch phases of the single finger, in window coordinates; the window
  // sends them only while needsWindowInput() was true at the stroke's start.
  virtual void down(const Vec2f& screenPoint) { (void)screenPoint; }
  virtual void drag(const Vec2f& screenPoint) { (void)screenPoint; }
  virtual void up(const Vec2f& screenPoint) { (void)screenPoint; }
  // A second finger during a stroke, or the tool menu's cancel or back button.
  virtual void cancel() {}
  virtual void apply() {}
  // Whether the next single-finger stroke goes to the tool (else it pans).
  virtual bool needsWindowInput() { return true; }
  // Whether a finger holds one of the tool's handles: its drags are the
  // handle's, and the window does not pan with them.
  virtual bool isHandleHeld() const { return false; }
  virtual bool showRCI() const { return false; }
  virtual bool showBuildCost() const { return true; }
  // False holds the simulation while the tool is active.
  virtual bool showBottomButtons() const { return false; }
  // 36 while any validation flag is set, else the tool's own colour (35).
  virtual uint16_t _getCursorColor() const;
  virtual void _activate() {}
  virtual void _deactivate() {}
  virtual void _updateActive(float dt) { (void)dt; }

  // Binds the tool to the window and the view and resets cost and flags;
  // nothing when already active.
  void activate(CityWindow* window, voCity* view);
  // Unbinds, clearing every colour the tool left; nothing when inactive.
  void deactivate();
  // The window's per-frame call: _updateActive while active.
  void update(float dt);
  // The animation of the window's current-tool sprite ("...Current_Tool",
  // kept by the window from its layout); nothing without one.
  void setCurrentToolAnim(const char* anim);
  // True for the surface and plumbing views.
  bool areOccupantsGhosted(voCity::e_View view) const;

  // Colours the cells of a valid rectangle that lie in the draw grid (and,
  // with occupants, what stands on them) and lists the rectangle.
  void _addTerrainColoring(const cTW3CityBounds& bounds, uint16_t colour, bool withOccupants);
  // Resets every listed rectangle's cells (and occupants when asked) to no
  // colour and empties the list.
  void _clearTerrainColoring(bool withOccupants);

  bool isActive() const { return mActive; }
  uint32_t getCost() const { return mCost; }
  bool isInvalid() const { return mInvalid; }
  bool hasNoFunds() const { return mNoFunds; }
  bool isOffTutorialArea() const { return mOffTutorialArea; }
  // The preview is clear: no validation flag set.
  bool isPreviewClear() const { return !mInvalid && !mNoFunds && !mOffTutorialArea; }
  const List<cTW3CityBounds, MEM_MAIN>& getColoredAreas() const { return mColoredAreas; }
  CityWindow* getCityWindow() const { return mCityWindow; }
  voCity* getCityView() const { return mCityView; }

  // The city's funds as the tools compare them: signed 64 bits, negative
  // funds as 0; 0 without a budget layer.
  int64_t _availableFunds() const;
  // mNoFunds := cost above the funds; skipped without a budget layer.
  void _checkFunds();
  // One refusal sound by priority: tutorial area, funds, the layer.
  void _playRefusalSound() const;
  // The refusal sound, and the note over the city that says why: the
  // tutorial's area, the funds, else layerReason (a string key; null: the
  // layer gave no reason and no note is shown).
  void _refuse(const char* layerReason = nullptr);
  // The note over the city with the text of a string key, for a few seconds
  // (nothing without a window or a key).
  void _showNote(const char* key);
  // The note of the last refusal (null before the first one with a window).
  uiContainer* getRefusalNote() const { return mRefusalNote; }
  // Seconds a refusal note stays up.
  static constexpr float kRefusalNoteSeconds = 3.0f;
  void _playSound(e_SoundId id) const;
  void _playSoundFile(const HX_FILE_REF& file) const;

  // The view's services, each without effect (false, null) without a view
  // or a city behind it.
  goCity* _getCity() const;
  bool _traceWs(const Vec2f& screenPoint, cTW3CityCoord& out) const;
  bool _isCellInDrawGrid(int32_t x, int32_t z) const;
  bool _isInDrawGrid(const cTW3CityCoord& c) const;
  void _clampCellToDrawGrid(int32_t& x, int32_t& z) const;
  goOccupantManager* _getActiveOccMan() const;
  // The view's occupant view of the city's surface manager; null without one.
  voOccupantManager* _surfaceOccView() const;
  // The city's layer of class T: its first child of the class, else its
  // first descendant of the class; null without a city.
  template <class T>
  T* _findLayer() const {
    goCity* city = _getCity();
    if (!city) return nullptr;
    // The city's own children (where it keeps its layers) first: the deep
    // walk would pass through every occupant on the way.
    if (objNode* layer = city->_find(&T::s_typeInfo)) return static_cast<T*>(layer);
    return static_cast<T*>(city->_find(&T::s_typeInfo, city, nullptr));
  }
  // The rectangle of a preview's low and high cells clamped into the draw
  // grid, altitude 0 (the rectangle the zone and demolish layers are given).
  cTW3CityBounds _clampedCellArea(const cTW3CityBounds& area) const;

protected:
  // The tile colour and, with occupants, the occupant colour of one cell.
  void _colorCell(int32_t x, int32_t z, uint16_t colour, bool withOccupants);
  // The city window as an element tree (null without a window).
  objNode* _getWindowNode() const;
  // The city window's bar for an active tool (null without a window).
  uiContainer* _getToolBar() const;
  // A window point in the view's plane; false without a view.
  bool _toViewPlane(const Vec2f& screenPoint, Vec2f& out) const;
  // The cell under a point of the view's plane (simulation cells).
  bool _traceLs(const Vec2f& local, cTW3CityCoord& out) const;
  // The four corner points of a cell as the terrain view gives them.
  bool _getCellVerts(int32_t x, int32_t z, Vec3f out[4]) const;
  // The view's quarter-turn rotation, 0 to 3.
  int _viewRotation() const;
  void _panView(const Vec2f& step);
  void _listenToView();
  void _stopListeningToView();
  // A drag button with the style, scene layer "Tool_Interface", relative
  // anchor flags, hidden, added to the view; null without a view.
  uiDragButton* _createHandle(const char* name, const char* style);
  // A line list named name in the scene layer, shown, added to the view.
  enLineList* _createViewLineList(const char* name, const char* layer);
  // (1 / zoom, 1 / zoom, 1).
  Vec3f _inverseZoom() const;

  CityWindow* mCityWindow;
  voCity* mCityView;
  goBudgetLayer* mBudgetLayer;
  bool mActive;
  cTW3CityBounds mCityBounds;
  List<cTW3CityBounds, MEM_MAIN> mColoredAreas;
  uint32_t mCost;
  bool mInvalid;
  bool mNoFunds;
  bool mOffTutorialArea;
  // The note that says why the last action was refused, and its time left.
  uiContainer* mRefusalNote;
  float mRefusalTime;
};

// Tools that act on each touch by themselves (no area, no confirm button).
class CityTool_Atomic : public CityTool {
  HX_CLASS(CityTool_Atomic)
public:
  // Hides the tool menu's confirm, cancel and options buttons and shows the
  // back button with its effect.
  void _activate() override;
  void _deactivate() override {}
};

}  // namespace Tarnwick
