// The UFO disaster: the manager that starts a visit (once in a long while,
// or at once from the menu), the visit itself (warnings, the attack, the
// choice of targets, the vaporised buildings, the end) and the event a
// saucer sends when it has beamed a cell.
#pragma once

#include <cstdint>

#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "platform/event/Event.h"
#include "platform/file/File.h"

namespace snd {
class Handle;
}

namespace Tarnwick {

class goOccupantManager;
class goUFOGroupSimulator;

// A saucer has finished beaming the cell (x, z).
class evUFOBuildingVaporized : public GlobalEvent {
  HX_CLASS(evUFOBuildingVaporized)
public:
  evUFOBuildingVaporized() : x(0), z(0) {}
  uint8_t x, z;
};

enum e_UFOVisitationType : uint32_t { kUFOVisitation_None = 1, kUFOVisitation_Attack = 3 };

// The target category of a building: 0 low-tech, 1 landmark, 2 spaceport,
// 3 high-tech, 4 power.
int GetBuildingType(goOccupant* occ);
int GetBuildingTypeOfClass(const Class* cls);

class goUFODisasterManager : public goDisasterManager {
  HX_CLASS(goUFODisasterManager)
public:
  static int32_t mMaxUFOInstances;
  static int32_t mMinMonthsBetweenUFOAttacks;
  static int32_t mPercentageChanceOfUFOAttackEachMonthTimes100;
  static int32_t mTimeBeforeFirstPremonitionMessage;
  static int32_t mTimeBeforeSecondPremonitionMessage;
  static int32_t mTimeBeforeThirdPremonitionMessage;
  static int32_t mTimeBeforeUFOAttack;
  static int32_t mTimeBeforeUFOAttackEnd;
  static int32_t mMaxUFOsPerInstance;
  static int32_t mPercentageChanceOfUFOExplosionOnExitTimes100;
  static int32_t mMaxLandmarkBuildingsDestroyedPerAttack;
  static int32_t mMaxSpaceportBuildingsDestroyedPerAttack;
  static int32_t mMaxLowTechBuildingsDestroyedPerAttack;
  static int32_t mMaxHighTechBuildingsDestroyedPerAttack;
  static int32_t mMaxPowerBuildingsDestroyedPerAttack;
  static int32_t mMaxTotalBuildingsToDestroy;

  goUFODisasterManager();
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_UFO; }
  bool StaticInit() override { return true; }
  bool StaticShutdown() override { return true; }
  // Shuts a UFO visit down; reports nothing to the layer.
  void StopInstance(goDisasterInstance* inst) override;
  // False while a visit runs; a start from Tick warns first, any other
  // attacks at once.
  bool AttemptDisasterStart() override;
  // The monthly chance, 9,000 days after the last visit and never while
  // that date lies ahead.
  bool Tick() override;
  bool _Init(bool) override;
  bool _Shutdown() override;

  goDisasterLayer* GetDisasterLayer() const { return mDisasterLayer; }
  goOccupantManager* GetSurfaceManager() const { return mSurfaceManager; }

  snd::Handle* mUFOSound;  // the looping attack sound, or null
  bool mbStartedByTick;
  uint32_t mVisitationType;
  goDisasterLayer* mDisasterLayer;
  goOccupantManager* mSurfaceManager;
  int mNumInstances;
  uint32_t mDateOfLastAttack;  // the city day on which the last visit started
  HX_FILE_REF mUFOSprite;
  HX_FILE_REF mUFOBeamSprite;
};

// One visit. Ticked about once a second from its creation on.
class goUFODisasterInstance : public goDisasterInstance {
  HX_CLASS(goUFODisasterInstance)
public:
  struct cRZPoint {
    int32_t x, z;
  };

  goUFODisasterInstance();
  ~goUFODisasterInstance() override;

  bool GetDirectlyAffectedCells(sIGZRectUint32& cells) override;
  // The cell of one saucer, in rotation.
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  goOccupant* AfflictedOccupant() override { return nullptr; }
  goDisasterManager* Manager() override;
  // The stage machine.
  bool Tick() override;
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_UFO; }
  int PanicEffect(uint32_t) override { return 0; }
  int PanicRadius() override { return 0; }
  bool IsActive() override;
  int NumberOfOccupantsDamaged() override {
    return int(mNumLandmarks + mNumSpaceports + mNumLowTech + mNumHighTech);
  }
  int Cost() override { return int(mCost); }

  bool Init(goUFODisasterManager* manager, e_UFOVisitationType type, int8_t level, bool deferred);
  bool Shutdown();
  bool StartAttack();
  // Up to count target cells (at most 12), count set to the number filled.
  void GetBuildingTargetList(cRZPoint* targets, uint32_t& count);
  bool DestroyCell(int x, int z);
  e_evResult BuildingVaporized(const evUFOBuildingVaporized* event);
  void ShowNewstickerMessage(int kind);
  // The warnings' and the all-clear's news lines, under the city news key.
  static constexpr DisasterNewsStage kNews[] = {{1, 549, 4}, {2, 553, 4}, {3, 557, 4}, {5, 567, 3}};

  int GetStage() const { return mStage; }
  goUFOGroupSimulator* GetGroup() const { return mGroup; }
  const uint32_t* GetTickerIds() const { return mTickerIds; }

private:
  void _end(bool allClear, bool destroyFlying);
  void _report(uint32_t change);

  bool mbActive;
  goUFODisasterManager* mManager;
  goUFOGroupSimulator* mGroup;  // owned
  int8_t mLevel;
  bool mbSoundStarted;
  uint32_t mLocationIndex;
  uint32_t mTimeFirst, mTimeSecond, mTimeThird, mTimeAttack, mTimeAttackEnd;
  uint32_t mVisitationType;
  uint32_t mNumLandmarks, mNumSpaceports, mNumLowTech, mNumHighTech;
  int mStage;
  uint32_t mStageTicks;
  uint32_t mCost;
  uint32_t mTickerIds[5];
};

}  // namespace Tarnwick
