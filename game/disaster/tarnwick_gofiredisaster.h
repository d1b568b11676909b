// Fire: a burning occupant is one instance with its flames; the manager
// starts fires (monthly countdown or the menu), spreads them to flammable
// neighbours, and keeps one looping fire sound for all of them. Also the
// spiral search over the map and the ring of strips around a rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goDynamicOccupant;
class goFireDisasterInstance;
class goFireLayer;
class goFlammabilityLayer;

// Walks the cells of a square spiral around a start cell (the start first,
// then runs of 1, 1, 2, 2, 3, 3, ... cells along +x, +z, -x, -z) that lie
// inside the bounds, each once, and finishes once the spiral has passed all
// four edges. Runs outside the bounds are skipped whole.
class SpiralIterator {
public:
  SpiralIterator();
  void SetBounds(int32_t minX, int32_t minZ, int32_t maxX, int32_t maxZ);
  void Start(int32_t x, int32_t z);
  // The next cell inside the bounds; false when the walk is over.
  bool Next(int32_t& x, int32_t& z);
  // The next cells as one straight piece of a run: count cells from (x, z),
  // each (dx, dz) from the last, exactly the cells count calls of Next give.
  bool NextRun(int32_t& x, int32_t& z, int32_t& dx, int32_t& dz, uint32_t& count);
  bool IsFinished() const { return m_state == kFinished; }

private:
  enum { kNotStarted, kRunning, kFinished };
  // From a cell outside the bounds, moves to where the current run enters
  // them, or to the run's end (recording the edges passed) when it never
  // does. True when the cursor is inside.
  bool DoXZEnd();
  void _markEdges();
  void _nextRun();
  bool _inside(int32_t x, int32_t z) const { return x >= m_minX && x <= m_maxX && z >= m_minZ && z <= m_maxZ; }

  int32_t m_x, m_z;
  int32_t m_runEnd;  // the run's last coordinate on its axis
  int32_t m_minX, m_minZ, m_maxX, m_maxZ;
  int32_t m_step;  // signed run length
  int m_axis;      // 0 x, 1 z
  uint8_t m_edges;  // 1 past max x, 2 past min x, 4 past max z, 8 past min z
  int m_state;
};

// Occupants whose anchor cell burns above the minimum / above "highly".
class goFireDisasterOccTest : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override;
};
class goHighFlammabilityOccTest : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override;
};

class goFireSimulator : public goDisasterSimulator {
  HX_CLASS(goFireSimulator)
public:
  goFireSimulator();
  ~goFireSimulator() override;
  // The flames in the middle of occ, igniting; false when already made.
  bool Init(const HX_FILE_REF& sprite, goOccupant* occ, signed char);
  // One frame every 0.1 s: 15 frames a sub-animation; the ignition plays
  // once, the burning ones loop. False.
  bool Tick(uint32_t microseconds) override;
  // Shows sub-animation s (0 ignition, 1 to 3 burning at levels 0 to 2), or
  // hides the flames for -1.
  void SetState(signed char s);
  signed char GetState() const { return m_state; }
  int GetFrame() const { return m_frame; }
  const float* GetPosition() const { return m_position; }
  goDynamicOccupant* GetVisual() const { return m_visual; }

private:
  goDynamicOccupant* m_visual;  // owned
  ClassPtr<goOccupant> m_occupant;
  signed char m_state;
  bool m_registered;
  // The layer the flames joined (the city's when they started): they leave
  // that one, whichever city is current when they end.
  goDisasterLayer* m_layer = nullptr;
  uint32_t m_lastChange;
  uint32_t m_elapsed;
  int m_frame;
  float m_position[3];  // x, altitude, z in 1/256 cell
};

class goFireDisasterManager : public goDisasterManager {
  HX_CLASS(goFireDisasterManager)
public:
  static uint32_t sMaxFireInstances;       // 20
  static int sMinMonthsBetweenFires;       // 48
  static int sMaxMonthsBetweenFires;       // 240
  static int sMinTimePerLevelChange;       // 10
  static int sMaxTimePerLevelChange;       // 40
  static float sTimeChangePerUnitFlammability;
  static uint8_t sMinFlammabilityToBurn;   // 1
  static uint8_t sHighFlammability;        // 100
  static int sMaxSpreadPercentage[3];      // 20, 50, 95
  static int minSpreadPercentage[3];       // 0, 5, 15
  // The ranges a city's pace (below) must keep: waits of 1 to 255 ticks,
  // the shorter first; chances of 0 to 100 percent, the covered one not
  // above the uncovered one at each level.
  static const int sLongestTimePerLevelChange = 255;
  static float sSpreadPercentageDecreasePerUnitCoverage[3];
  static uint32_t sPercentFirstChanceToTrees;  // 15
  static goFlammabilityLayer* spFlammabilityLayer;

  goFireDisasterManager();
  ~goFireDisasterManager() override;

  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Fire; }
  bool StaticInit() override;
  bool StaticShutdown() override { return true; }
  void StopInstance(goDisasterInstance* inst) override;
  bool AttemptDisasterStart() override;
  bool Tick() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;

  bool SetFire(goOccupant* occ, int level);
  bool Spread(goOccupant* occ, uint32_t percent);
  // Sets fire to the first occupant (of cls, or of any class when null) the
  // spiral from a random cell meets that SetFire takes.
  bool SelectOccupantOfTypeAndSetFire(const Class* cls) { return _selectAndSetFire(cls); }
  bool SelectOccupantAndSetFire() { return _selectAndSetFire(nullptr); }
  static void ComputeSurroundStrips(const sIGZRectUint32& rect, uint32_t n, uint32_t maxX, uint32_t maxZ,
                                    sIGZRectUint32* strips, uint32_t& count);
  void DisasterInstanceStopped(goFireDisasterInstance* inst, bool burntDown);

  // The drop of a spread chance per unit of coverage from max (coverage 0)
  // to min (coverage 255), and the ticks a wait shortens or lengthens per
  // unit of flammability from the min to the max wait.
  static float SpreadDecreasePerUnitCoverage(int maxPercent, int minPercent);
  static float TimeChangePerUnitFlammability(int minTime, int maxTime);
  // The chance of a spread at a level (0 to 2) with a cell's coverage, at
  // the city's pace.
  int SpreadPercentage(int level, uint8_t coverage) const;
  // Ticks to the next level change after growing or weakening, at the
  // city's pace; a new fire's first wait is drawn from the pace's range.
  int LevelWait(bool grows, uint8_t flammability) const;
  int FirstLevelWait() const;
  // What in the pace lies outside the ranges above, one clause a fault;
  // empty when it keeps them. _Init replaces a pace with faults by the
  // program's figures.
  std::string PaceFaults() const;

  uint8_t Flammability(uint32_t x, uint32_t z) const;
  uint8_t Coverage(uint32_t x, uint32_t z) const;
  goOccupantManager* GetSurface() const { return m_surface; }
  // Whether the occupant may ever burn where it stands: its own data has a
  // flammability, or it is a building and a look the building layer may give
  // it in another state has one. SetFire refuses every other occupant.
  bool MayBurn(goOccupant* occ) const;
  // The record of the cell (x outer, as the occupant grids): its occupant
  // may burn. Rebuilt whole when stale, kept by the Surface manager's events.
  bool CellMayBurn(uint32_t x, uint32_t z);
  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);
  int GetFireCount() const { return m_numFires; }
  int GetOnScreenCount() const { return m_numOnScreen; }
  bool IsBurning(goOccupant* occ) const;
  snd::Handle* GetSound() const { return m_sound.get(); }
  // The sound's volume for the fires now burning.
  void _updateVolume();
  void _onScreenChanged(bool on);
  void _fireStarted() { ++m_numFires; }
  // The looping fire sound, when none is held.
  void _startSound() {
    if (!m_sound.get()) StartDisasterLoop(m_sound, kRaroDisasterFire);
  }
  void _fireEnded();

  HX_FILE_REF m_fireSprite;  // "FireSprite"
  // The fire's pace, from the city's data and saved with the city:
  // "MinTimePerLevelChange" and "MaxTimePerLevelChange" (ticks), and
  // "MaxSpreadPercentage" (no coverage) and "MinSpreadPercentage" (full
  // coverage) at levels 0 to 2. Where the data gives none, the program's
  // figures (the statics above).
  int m_minTimePerLevelChange;
  int m_maxTimePerLevelChange;
  int m_maxSpreadPercentage[3];
  int m_minSpreadPercentage[3];

private:
  goOccupantManager* m_surface;
  goFireLayer* m_fireLayer;
  goFlammabilityLayer* m_flammabilityLayer;
  goFireDisasterOccTest* m_occTest;
  int m_numFires;
  int m_numOnScreen;
  uint32_t m_maxX, m_maxZ;
  std::vector<ClassPtr<goOccupant>> m_burning;  // weak: others may free them; newest first
  int m_monthsSince;
  int m_monthsUntil;
  DisasterSound m_sound;
  // Per cell, x outer: 1 when the cell's occupant may burn (MayBurn), so a
  // start's search looks up only those cells' occupants. Stale from _Init
  // until the first search rebuilds it; the Surface manager's insertions
  // and removals renew their cells.
  std::vector<uint8_t> m_mayBurn;
  bool m_mayBurnStale;
  bool m_lookMayBurn;  // a default look of the building layer has a flammability

  // The program's figures as the pace.
  void _programPace();
  void _rebuildMayBurn();
  void _renewMayBurn(goOccupant* occ);
  bool _selectAndSetFire(const Class* cls);
};

class goFireDisasterInstance : public goDisasterInstance {
  HX_CLASS(goFireDisasterInstance)
public:
  static const signed char sPanicEffect[5];

  goFireDisasterInstance();
  ~goFireDisasterInstance() override;

  bool GetDirectlyAffectedCells(sIGZRectUint32& rect) override;
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  goOccupant* AfflictedOccupant() override { return m_occupant.get(); }
  goDisasterManager* Manager() override { return m_manager; }
  bool Tick() override;
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_Fire; }
  int PanicEffect(uint32_t ring) override { return ring < 5 ? sPanicEffect[ring] : 0; }
  int PanicRadius() override { return 4; }
  bool IsActive() override { return m_active; }
  int NumberOfOccupantsDamaged() override { return m_damaged; }
  int Cost() override { return int(m_cost); }

  bool Init(goFireDisasterManager* mgr, goOccupant* occ, int level);
  bool Shutdown();

  int GetLevel() const { return m_level; }
  int GetChanges() const { return m_changes; }
  int GetNext() const { return m_next; }
  bool IsOnScreen() const { return m_onScreen; }
  goFireSimulator* GetFlames() const { return m_flames; }

private:
  void _grow(goOccupant* occ, uint32_t x, uint32_t z);
  void _weaken();

  bool m_active;
  goFireDisasterManager* m_manager;
  ClassPtr<goOccupant> m_occupant;  // weak: its manager may free it
  uint32_t m_x, m_z;
  goFireSimulator* m_flames;  // owned
  int m_level;
  uint8_t m_changes;
  int m_timer;
  int m_next;
  bool m_onScreen;
  int m_visibilityCounter;
  uint8_t m_damaged;
  uint32_t m_cost;
};

}  // namespace Tarnwick
