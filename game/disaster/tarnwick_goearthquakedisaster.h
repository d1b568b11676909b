// Earthquakes: the manager decides monthly (or on the menu) and draws a
// fault line from the map's left edge; the instance warns through the news
// ticker, strikes (shake, rumble, vibration) and then wrecks a band around
// the fault line; the simulator shakes the view frame by frame.
#pragma once

#include <cstdint>

#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "platform/event/EventHandler.h"

namespace Tarnwick {

class goDemolitionLayer;
class goEarthquakeDisasterInstance;
class goOccupantManager;
class goTerrainLayer;
class goZoneLayer;

// Sent by the simulator to its instance when a shake ends.
class evQuakeFinished : public Event {
  HX_CLASS(evQuakeFinished)
};

class goEarthquakeSimulator : public goDisasterSimulator {
  HX_CLASS(goEarthquakeSimulator)
public:
  goEarthquakeSimulator();
  // Unregisters and takes back the offset it applied.
  ~goEarthquakeSimulator() override;
  // Starts a shake of t ms (at least 1000) by up to p pixels per axis,
  // registering with the city's disaster layer when not registered.
  void StartShake(uint32_t ms, int32_t pixels);
  // One frame: a new random offset, or at the end the offset taken back and
  // evQuakeFinished sent. False.
  bool Tick(uint32_t microseconds) override;
  EventHandler& Events() { return m_events; }
  bool IsRegistered() const { return m_registered; }
  const Vec2i& GetOffset() const { return m_offset; }
  uint32_t GetDurationMs() const { return m_durationMs; }
  int32_t GetPixelDelta() const { return m_pixelDelta; }

private:
  void _unregister();

  EventHandler m_events;
  bool m_registered;
  uint32_t m_elapsed;
  uint32_t m_durationMs;
  int32_t m_pixelDelta;
  Vec2i m_offset;
};

class goEarthquakeDisasterManager : public goDisasterManager {
  HX_CLASS(goEarthquakeDisasterManager)
public:
  static uint32_t mMaxEarthquakeInstances;                        // 1
  static uint32_t mMinMonthsBetweenEarthquakes;                   // 96
  static uint32_t mMinEarthquakeMagnitudeTimes10;                 // 25
  static uint32_t mMaxEarthquakeMagnitudeTimes10;                 // 85
  static uint32_t mPercentageChanceOfEarthquakeEachMonthTimes100;  // 40
  static uint32_t mDemolitionPercentageAtLowIntensityTimes100;
  static uint32_t mDemolitionPercentageAtMediumIntensityTimes100;
  static uint32_t mDemolitionPercentageAtHighIntensityTimes100;
  static uint32_t mFirePercentageAtLowIntensityTimes100;
  static uint32_t mFirePercentageAtMediumIntensityTimes100;
  static uint32_t mFirePercentageAtHighIntensityTimes100;
  static uint32_t mCellRadiusOfEffectAtLowIntensity;
  static uint32_t mCellRadiusOfEffectAtMediumIntensity;
  static uint32_t mCellRadiusOfEffectAtHighIntensity;
  static uint32_t mShakeTimeAtLowIntensity;
  static uint32_t mShakeTimeAtMediumIntensity;
  static uint32_t mShakeTimeAtHighIntensity;
  static uint32_t mShakePixelDeltaAtLowIntensity;
  static uint32_t mShakePixelDeltaAtMediumIntensity;
  static uint32_t mShakePixelDeltaAtHighIntensity;
  static uint32_t mTremorShakeTimeAtLowIntensity;
  static uint32_t mTremorShakeTimeAtMediumIntensity;
  static uint32_t mTremorShakeTimeAtHighIntensity;
  static uint32_t mTremorShakePixelDeltaAtLowIntensity;
  static uint32_t mTremorShakePixelDeltaAtMediumIntensity;
  static uint32_t mTremorShakePixelDeltaAtHighIntensity;
  static uint32_t mTimeBeforeFirstPremonitionMessage;
  static uint32_t mTimeBeforeSecondPremonitionMessage;
  static uint32_t mTimeBeforeThirdPremonitionMessage;
  static uint32_t mTimeBeforeEarthquake;

  goEarthquakeDisasterManager();

  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Earthquake; }
  bool StaticInit() override { return true; }
  bool StaticShutdown() override { return true; }
  void StopInstance(goDisasterInstance* inst) override;
  bool AttemptDisasterStart() override;
  bool Tick() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;

  bool StartEarthquake(float intensity, bool withWarnings);
  bool MakeRandomEarthquakePosition(Vec3i& start, Vec3i& end, Vec3i& epicentre);
  uint32_t MakeSureNoTilesAreImproperlyZoned();

  uint32_t mLastDisasterDate;  // "mLastDisasterDate", saved
  bool mbMonthlyStart;
  goDemolitionLayer* mDemolitionLayer;
  goTerrainLayer* mTerrainLayer;
  goZoneLayer* mZoneLayer;
  goOccupantManager* mSurfaceManager;
  goOccupantManager* mUnderLevel1Manager;
  goOccupantManager* mUnderLevel2Manager;
  bool mbEarthquakePrepOn;
  uint32_t mNumInstances;
};

class goEarthquakeDisasterInstance : public goDisasterInstance {
  HX_CLASS(goEarthquakeDisasterInstance)
public:
  static constexpr uint32_t kMaxFaultCells = 1281;
  static const signed char mPanicEffect[6];

  goEarthquakeDisasterInstance();
  // An instance still active is shut down first.
  ~goEarthquakeDisasterInstance() override;

  bool GetDirectlyAffectedCells(sIGZRectUint32& rect) override;
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  goOccupant* AfflictedOccupant() override { return nullptr; }
  goDisasterManager* Manager() override { return mManager; }
  bool Tick() override;
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_Earthquake; }
  int PanicEffect(uint32_t ring) override;
  int PanicRadius() override { return mStage == 5 || mStage == 6 ? 5 : 0; }
  bool IsActive() override { return mStage == 5 || mStage == 6; }
  int NumberOfOccupantsDamaged() override { return int(mNumDamaged); }
  int Cost() override { return int(mCost); }

  bool Init(goEarthquakeDisasterManager* manager, float magnitude, const Vec3i& start, const Vec3i& end,
            const Vec3i& epicentre, bool withWarnings);
  bool Shutdown();
  e_evResult OnQuakeFinished(const evQuakeFinished* ev);
  void ShowNewstickerMessage(int stage);
  // The premonitions' news lines, under the city news key.
  static constexpr DisasterNewsStage kNews[] = {{2, 575, 4}, {3, 579, 4}, {4, 583, 4}};
  bool GetFaultLineCells();
  bool DoPostEarthquakeDamage();
  int DestoryOrBurnOccupantWithPossibleVisualEffects(int x, int z, bool destroy);
  bool DestoryOccupantIfPresent(int x, int z, bool destroy, bool clearZone, bool asDestroyed);

  bool mbActive;
  uint32_t mWarningTimes[4];
  bool mbSoundPlaying;
  DisasterSound mSound;
  uint32_t mTickerIds[5];
  signed char mLevel;
  signed char mEffectiveLevel;
  uint32_t mDemolitionChanceTimes100;
  uint32_t mFireChanceTimes100;
  Vec3i mStart, mEnd, mEpicentre;
  bool mbAlongX;
  int32_t mFaultCells[kMaxFaultCells][2];
  uint32_t mNumLineCells;
  uint32_t mNumFaultCells;
  goEarthquakeDisasterManager* mManager;
  goEarthquakeSimulator* mSimulator;  // owned
  uint32_t mMagnitudeTimes10;
  uint32_t mNumDamaged;
  uint32_t mCost;
  bool mbEarthquakePrep;
  uint32_t mStage;
  uint32_t mStageTicks;

private:
  void _appendFaultCell(int32_t x, int32_t z);
  void _stopRumble();
  void _shake(uint32_t ms, uint32_t pixels);
  goDisasterLayer* _layer() const;
};

}  // namespace Tarnwick
