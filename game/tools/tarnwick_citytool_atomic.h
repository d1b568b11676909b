// The tools that act on each touch: crew dispatch, trees, and raising and
// lowering the ground, the last three also as the finger paints.
#pragma once

#include "game/tools/tarnwick_citytools.h"

namespace Tarnwick {

class goDemolitionLayer;
class goFloraLayer;
class goTerrainLayer;
class OccupantSprite;

// Picks the occupant under the finger, opens the query window on it and
// plays the occupant's sound.
class CityTool_Query : public CityTool_Atomic {
  HX_CLASS(CityTool_Query)
public:
  CityTool_Query() {}

  void up(const Vec2f& screenPoint) override;
  bool showRCI() const override { return true; }
  bool showBuildCost() const override { return false; }
  bool showBottomButtons() const override { return true; }

  // Queries the occupant and its sprite: they become the query window's
  // target, the window opens and the occupant's sound plays.
  void _query(goOccupant* occupant, OccupantSprite* sprite);
  // The sound of a queried occupant: its data's own "Sound", else by its
  // building state and class.
  static e_SoundId QuerySound(const goOccupant* occupant);
  static bool HasOwnSound(const goOccupant* occupant);
};

class CityTool_DispatchCrew : public CityTool_Atomic {
  HX_CLASS(CityTool_DispatchCrew)
public:
  enum e_DispatchType : int32_t { DISPATCH_POLICE = 0, DISPATCH_FIRE = 1 };
  static const cvtEnum<e_DispatchType> s_cvt_e_DispatchType_;

  CityTool_DispatchCrew() : mDispatchType(DISPATCH_POLICE) {}

  void up(const Vec2f& screenPoint) override;
  bool showRCI() const override { return false; }
  bool showBuildCost() const override { return false; }
  // Listens for the end of the last disaster.
  void _activate() override;
  void _deactivate() override;
  // The fire crew tool ends itself; the police tool stays. Answers 1.
  e_evResult _onDisastersStopped(const geDisastersStopped* ev);

  // Sends the crew to the cell.
  void _upAt(const cTW3CityCoord& c);

  void setDispatchType(e_DispatchType type) { mDispatchType = type; }

protected:
  int32_t mDispatchType;  // "DispatchType"
};

// What the tree and ground tools share: a stroke that acts on the touched
// cell, then on every new cell and every fourth drag event on one cell.
class CityTool_Painting : public CityTool_Atomic {
public:
  CityTool_Painting(int32_t lastCellValue)
      : mRepeatCountdown(0), mPainted(false), mLastCell(lastCellValue, lastCellValue, kToolUnset) {}

  void down(const Vec2f& screenPoint) override;
  void drag(const Vec2f& screenPoint) override;
  // Sends the finger-painting usage event when the finger has painted.
  void cancel() override;

  void _downAt(const cTW3CityCoord& c);
  void _dragAt(const cTW3CityCoord& c);

  bool hasPainted() const { return mPainted; }

protected:
  // The step that acts on c; onDown tells a touch from a paint.
  virtual void _act(const cTW3CityCoord& c, bool onDown) = 0;
  // The reset before a down or a drag.
  virtual void _resetForStroke() = 0;
  // The countdown a down starts with.
  virtual int32_t _downRepeat() const = 0;

  int32_t mRepeatCountdown;
  bool mPainted;
  cTW3CityCoord mLastCell;
};

class CityTool_PlaceFlora : public CityTool_Painting {
  HX_CLASS(CityTool_PlaceFlora)
public:
  CityTool_PlaceFlora() : CityTool_Painting(0), mFloraLayer(nullptr) { mLastCell = cTW3CityCoord(0, 0, kToolUnset); }

  // The price of one planting shows from the start.
  void _activate() override;

protected:
  void _act(const cTW3CityCoord& c, bool onDown) override;
  void _resetForStroke() override;
  int32_t _downRepeat() const override { return 0; }

  goFloraLayer* mFloraLayer;
};

class CityTool_RaiseGround : public CityTool_Painting {
  HX_CLASS(CityTool_RaiseGround)
public:
  CityTool_RaiseGround() : CityTool_Painting(0), mTerrainLayer(nullptr), mDemolitionLayer(nullptr),
                           mOccupantManager(nullptr) { mLastCell = cTW3CityCoord(0, 0, kToolUnset); }

  void _activate() override;

protected:
  void _act(const cTW3CityCoord& c, bool onDown) override;
  void _resetForStroke() override;
  int32_t _downRepeat() const override { return 10; }
  // Raises (or lowers) the cell's corners one step within the bound.
  virtual bool _changeGround(const cTW3CityBounds& area, cTW3CityBounds& changed, bool onDown);
  // The string key of the note for ground at the tool's bound.
  virtual const char* _boundNote() const { return "TOOL_GROUND_HIGHEST"; }
  // The sum of the dirt heights of a cell's four corners (0 off the map).
  uint32_t _cellDirt(const cTW3CityCoord& c) const;

  goTerrainLayer* mTerrainLayer;
  goDemolitionLayer* mDemolitionLayer;
  goOccupantManager* mOccupantManager;
};

class CityTool_LowerGround : public CityTool_RaiseGround {
  HX_CLASS(CityTool_LowerGround)
public:
  CityTool_LowerGround() { mLastCell = cTW3CityCoord(kToolUnset, kToolUnset, kToolUnset); }

protected:
  bool _changeGround(const cTW3CityBounds& area, cTW3CityBounds& changed, bool onDown) override;
  const char* _boundNote() const override { return "TOOL_GROUND_LOWEST"; }
};

}  // namespace Tarnwick
