// The toxic cloud: heavy industry's punishment. The manager scores the
// city's air pollution, three industrial ordinances and its toxic waste
// plants once a month and, after a random wait, starts a cloud whose level
// grows with the score (the menu starts one at once). The instance warns
// three times, then shows one to four cloud sprites over the most
// industrial spot; acid rain destroys one occupant and abandons one zoned
// building a second within rectangles that grow with the level; then the
// clouds fade out and an all-clear follows.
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

class goBuildingLayer;
class goDisasterLayer;
class goDynamicOccupant;
class goOccupantManager;
class goOrdinanceLayer;
class goPollutionLayer;
class goTerrainLayer;
class goToxicCloudDisasterInstance;
class goZoneLayer;

class goToxicCloudDisasterManager : public goCountedDisasterManager {
  HX_CLASS(goToxicCloudDisasterManager)
public:
  static uint32_t sMaxToxicCloudInstances;
  static uint32_t sMinCloudsPerInstance, sMaxCloudsPerInstance;
  static float sMinToxicCloudSpeed, sMaxToxicCloudSpeed;
  static uint32_t sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition;
  static uint32_t sTimeBeforeToxicCloudVisible;
  static int32_t sMinHeightAboveTerrain, sMaxHeightAboveTerrain;
  static int32_t sMinCloudDuration, sMaxCloudDuration;
  static int32_t sAverageDurationBetweenOccurrences;
  static int32_t sWeightForPollution;
  static int32_t sWeightForCleanIndustryOrdinance, sWeightForIndPollutantFeeOrdinance,
      sWeightForWasteDisposalOrdinance;
  static int32_t sWeightForEachToxicWastePlant;
  static int32_t sThresholdScoreForToxicCloud, sScorePerLevelIncrement;
  static int32_t sMinTimeForRainStart, sMaxTimeForRainStart;
  static int32_t sMinRainDuration, sMaxRainDuration;
  static int32_t sMinGapBetweenRains;
  static uint32_t sAbandonRadiusIncrementPerLevel, sDestructionRadiusIncrementPerLevel;
  static uint32_t sDestructionLikelihood, sAbandonLikelihood;

  goToxicCloudDisasterManager();

  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_ToxicCloud; }
  // The menu's start: a level of 0 to 4, no warnings.
  bool AttemptDisasterStart() override;
  // The monthly decision: once the wait is over, a score above the
  // threshold starts a warned cloud.
  bool Tick() override;
  bool _Init(bool newCity) override;

  int ComputeToxicScore() const;
  bool AttemptDisasterStart(uint32_t level, bool deferred);
  // The centre of the most industrial cross of cells the spiral from a
  // random start meets (at once for one worth more than 79).
  void ChooseLocationForCloud(uint32_t& x, uint32_t& z);
  // The new event (holding the start's reference), or null while one runs.
  goToxicCloudDisasterInstance* StartToxicCloud(uint32_t x, uint32_t z, const Vec3f& velocity, int level,
                                                uint32_t initialCost, uint32_t initialDamaged, bool deferred);

  uint32_t mNumShown, mNumRaining, mNumRainingVisible, mNumVisible;
  uint32_t mMaxCellX, mMaxCellZ;
  goPollutionLayer* mPollutionLayer;
  goOrdinanceLayer* mOrdinanceLayer;
  goBuildingLayer* mBuildingLayer;
  uint32_t mMapSizeX, mMapSizeZ;
  DisasterSound mCloudSound, mRainSound;
  HX_FILE_REF mCloudSprite;

protected:
  uint32_t _averageMonthsBetween() const override { return uint32_t(sAverageDurationBetweenOccurrences); }

private:
  // 2, 3 or 4 for a light, medium or dense industrial cell, 4 more with an
  // occupant on it; 0 for any other cell.
  int _industrialWorth(int32_t x, int32_t z) const;
};

// Sent by a cloud sprite through its own handler once it has faded out.
class evToxicCloudRemoved : public Event {
  HX_CLASS(evToxicCloudRemoved)
public:
  float mX = 0, mY = 0, mZ = 0;
};

class goToxicCloudSimulator;

// One cloud event, run by the shared stage machine; ticked about once a
// second from its creation on.
class goToxicCloudDisasterInstance : public goStagedDisasterInstance {
  HX_CLASS(goToxicCloudDisasterInstance)
public:
  goToxicCloudDisasterInstance();
  ~goToxicCloudDisasterInstance() override;

  bool GetDirectlyAffectedCells(sIGZRectUint32& cells) override;
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  goDisasterManager* Manager() override { return mManager; }
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_ToxicCloud; }
  bool IsActive() override { return mbActive && !mSimulators.empty(); }

  bool Init(goToxicCloudDisasterManager* manager, uint32_t x, uint32_t z, const Vec3f& velocity, int level,
            uint32_t initialCost, uint32_t initialDamaged, bool deferred);
  void CreateCloudDisplay();
  void DoVisibilityUpdate();
  e_evResult _onViewUpdated(const goCity::geViewUpdated* ev);
  void AbandonOrDestroyBuildings();
  void ShowNewstickerMessage(int kind) override;
  // The warnings' and the all-clear's news lines, under the disaster layer's
  // news key.
  static constexpr DisasterNewsStage kNews[] = {{1, 100, 3}, {2, 106, 3}, {3, 109, 3}, {6, 200, 2}};
  // Ends the event: ticker lines out, rain and sound counters released,
  // sprites destroyed, the view listener removed, the manager's count down
  // (a new wait after its last). Harmless when already done.
  bool Shutdown() override;
  e_evResult ToxicCloudRemoved(const evToxicCloudRemoved* ev);

  bool mbRaining;
  goToxicCloudDisasterManager* mManager;
  int32_t mPosition[3];  // x, height, z in world units
  Vec3f mVelocity;
  bool mbVisible;
  std::vector<goToxicCloudSimulator*> mSimulators;  // owned, in creation order
  sIGZRectUint32 mAbandonRect, mDestructionRect, mCloudRect;
  uint32_t mRainStart, mRainTicks, mRainDuration;

protected:
  uint32_t _warningWait(int stage) const override;
  uint32_t _visibleWait() const override;
  // The clouds appear.
  void _strike() override;
  // The clouds leave when gone or after mDuration; rain starts and stops.
  void _tickStriking(uint32_t n) override;

private:
  void _rainStarts();
  // newStart: a later rain is scheduled (not when the clouds leave).
  void _rainStops(uint32_t n, bool newStart);
  void _cloudsLeave();
  bool _cloudVisibleOff();

  bool mbShown;      // counted in the manager's mNumShown
  goCity* mListenCity;  // the city whose view updates this event listens to, or null
};

// One cloud sprite: fades in from its creation, out when the clouds leave,
// and then tells its instance. While its event rains it shows the sprite's
// raining sub-animation (1), a frame each kRainFrameTime, else the cloud
// alone (0).
class goToxicCloudSimulator : public goDisasterSimulator {
  HX_CLASS(goToxicCloudSimulator)
public:
  goToxicCloudSimulator();
  ~goToxicCloudSimulator() override;
  // False (logged) for a point off the map.
  bool Init(goToxicCloudDisasterInstance* instance, int x, int z, int height);
  bool Tick(uint32_t microseconds) override;
  void FadeOut();
  EventHandler& Events() { return m_events; }

  float mAlpha;
  Vec3f mPosition;
  Vec3f mVelocity;
  uint32_t mFadeTime;
  float mFadeRate;
  bool mbRemoveWhenFaded;
  goDynamicOccupant* mVisual;  // owned
  goToxicCloudDisasterInstance* mInstance;
  uint32_t mRainTime;   // microseconds into the current rain frame
  int32_t mRainFrame;   // the rain frame shown, -1 while dry

  static constexpr uint32_t kRainFrameTime = 100000;
  static constexpr int32_t kRainFrames = 4;

private:
  void _remove();
  void _showRain();
  // The sprite off the screen, and out of the layer's walk.
  void _hideAndUnregister();

  EventHandler m_events;
};

}  // namespace Tarnwick
