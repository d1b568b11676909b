// Meteor showers: the manager waits a random number of months (or starts on
// the menu); the instance warns through the news ticker and then drops a
// few meteors on dry land; each simulator flies its meteor in, blasts what
// stands near the impact, sets zone buildings in a wider ring on fire and
// leaves a crater with rubble around it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "math/Vec3f.h"
#include "platform/event/EventHandler.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goDisasterLayer;
class goDynamicOccupant;
class goMeteorDisasterInstance;
class goOccupantManager;
class goTerrainLayer;
class goZoneLayer;

class evMeteorRemoved : public Event {
  HX_CLASS(evMeteorRemoved)
public:
  float mX = 0, mY = 0, mZ = 0;
};

class goMeteorSimulator : public goDisasterSimulator {
  HX_CLASS(goMeteorSimulator)
public:
  goMeteorSimulator();
  ~goMeteorSimulator() override;
  bool Init(goMeteorDisasterInstance* instance, uint32_t x, uint32_t z);
  // One frame: flight, then the impact and its animation, then the
  // removal event. False.
  bool Tick(uint32_t) override;
  // The blast destroys what stands within the blast radius; zone buildings
  // in the fire ring may catch fire.
  void AbandonOrDestroyBuildings();
  EventHandler& Events() { return m_events; }
  const sIGZRectUint32& GetFireRect() const { return mFireRect; }
  const sIGZRectUint32& GetBlastRect() const { return mBlastRect; }
  bool IsDone() const { return m_done; }

private:
  void _placeCrater();
  bool _flightPosition(float p, cTW3CityCoord& out) const;

  EventHandler m_events;
  goDynamicOccupant* mMeteor;  // owned
  goDynamicOccupant* mImpact;  // owned
  bool mbMeteorShown;
  goMeteorDisasterInstance* mInstance;
  Vec3i mImpactPoint;
  uint32_t mImpactCellX, mImpactCellZ;
  int32_t mHeight;
  sIGZRectUint32 mFireRect, mBlastRect;
  float mProgress;
  uint32_t mFrame;
  uint32_t mImpactFrame;
  bool m_done;
};

class goMeteorDisasterManager : public goCountedDisasterManager {
  HX_CLASS(goMeteorDisasterManager)
public:
  static uint32_t sMaxMeteorInstances;
  static uint32_t sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition;
  static uint32_t sTimeBeforeMeteorVisible;
  static uint32_t sTimeBetweenMeteors;
  static int32_t sMinHeightAboveTerrain;
  static uint32_t sMinDuration, sMaxDuration;
  static uint32_t sAverageDurationBetweenOccurrences;
  static float sAbandonRadiusIncrementPerLevel;
  static float sDestructionRadiusIncrementPerLevel;
  static uint32_t sMeteorSpriteFrameCount;
  static uint32_t sMeteorImpactSpriteFrameCount;

  goMeteorDisasterManager();

  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Meteor; }
  bool AttemptDisasterStart() override { return StartMeteor(5, 0, 0, false) != nullptr; }
  bool Tick() override;
  bool _Init(bool newCity) override;

  goMeteorDisasterInstance* StartMeteor(int level, uint32_t initialCost, uint32_t initialDamaged, bool withWarnings);

  uint32_t mNumActive, mNumVisible;
  HX_FILE_REF mMeteorSprite, mImpactSprite, mCraterFile, mRubbleFiles[5], mTravelSound, mImpactSound;

protected:
  uint32_t _averageMonthsBetween() const override { return sAverageDurationBetweenOccurrences; }
};

class goMeteorDisasterInstance : public goStagedDisasterInstance {
  HX_CLASS(goMeteorDisasterInstance)
public:
  goMeteorDisasterInstance();
  ~goMeteorDisasterInstance() override;

  goDisasterManager* Manager() override { return mManager; }
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_Meteor; }

  bool Init(goMeteorDisasterManager* manager, int level, uint32_t initialCost, uint32_t initialDamaged,
            bool withWarnings);
  bool Shutdown() override;
  void ShowNewstickerMessage(int stage) override;
  // The warnings', the strike's and the end's news lines, under the
  // disaster layer's news key.
  static constexpr DisasterNewsStage kNews[] = {{1, 202, 3}, {2, 205, 3}, {3, 208, 3}, {4, 211, 3}, {6, 214, 2}};
  e_evResult MeteorRemoved(const evMeteorRemoved* ev);
  e_evResult _onViewUpdated(const goCity::geViewUpdated* ev);
  // Up to 20 tries for a dry 3 by 3 target; a meteor falls on the first.
  bool StartAMeteor();

  goMeteorDisasterManager* mManager;
  std::vector<goMeteorSimulator*> mSimulators;  // owned, in start order
  uint32_t mMaxCellX, mMaxCellZ;
  bool mbVisible;

protected:
  uint32_t _warningWait(int stage) const override;
  uint32_t _visibleWait() const override;
  void _strike() override;
  uint32_t _spawnInterval() const override;
  void _spawn() override { StartAMeteor(); }
};

}  // namespace Tarnwick
