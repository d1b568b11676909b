// Tornadoes: the manager starts up to six at random waits (or on the menu)
// and keeps one looping sound for all of them; the instance warns through
// the news ticker, then follows its funnel cell by cell, destroying what it
// enters; the simulator moves and animates the funnel and its ground effect
// and reports each move.
#pragma once

#include <cstdint>

#include "game/disaster/tarnwick_disastereffects.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "math/Vec3f.h"
#include "platform/event/EventHandler.h"
#include "platform/file/File.h"

namespace Tarnwick {

class goDynamicOccupant;
class goOccupantManager;
class goTerrainLayer;
class goTornadoDisasterInstance;

class evTornadoMoved : public Event {
  HX_CLASS(evTornadoMoved)
public:
  int32_t mX = 0, mZ = 0;  // 1/256 cell
};
class evTornadoRemoved : public Event {
  HX_CLASS(evTornadoRemoved)
public:
  float mX = 0, mY = 0, mZ = 0;
};

class goTornadoSimulator : public goDisasterSimulator {
  HX_CLASS(goTornadoSimulator)
public:
  goTornadoSimulator();
  ~goTornadoSimulator() override;
  bool Init(const HX_FILE_REF& sprite, int x, int z, int altitude, const Vec3f& direction, signed char level);
  // One frame of movement and animation; may destroy the simulator. False.
  bool Tick(uint32_t microseconds) override;
  // The funnel ends with the city.
  void _onLayerShutdown() override;
  // Lifts the funnel off now (nothing playing) or after the current loop.
  void LiftOff();
  EventHandler& Events() { return m_events; }
  void SetVelocity(const Vec3f& direction, float speed);
  int32_t GetAnim() const { return mAnim; }
  const Vec3f& GetPosition() const { return mPositionF; }

private:
  void _end();
  void _setGround(int32_t anim);

  EventHandler m_events;
  goDynamicOccupant* mFunnel;
  goDynamicOccupant* mGroundEffect;
  bool mbGroundEffectShown;
  signed char mFrame, mFrameCount, mFrameStep, mGroundFrame, mGroundFrameCount;
  int32_t mAnim, mNextAnim, mGroundAnim;
  Vec3f mPositionF, mVelocity;
  float mSpeed;
  uint32_t mElapsed, mLastFrameTime, mFrameInterval, mTickCount;
  int32_t mGround;
  goOccupant* mLastOccupant;  // compared only, never followed
  HX_FILE_REF mSprite;
};

class goTornadoDisasterManager : public goCountedDisasterManager {
  HX_CLASS(goTornadoDisasterManager)
public:
  static uint32_t sMaxTornadoInstances;  // 5: a start is refused only above it
  static uint32_t sMinMonthsBetweenTornadoes, sMaxMonthsBetweenTornadoes;
  static float sMinTornadoSpeed, sMaxTornadoSpeed;
  static uint32_t sMinCellsToTravel, sMaxCellsToTravel;
  static uint32_t sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition;
  static uint32_t sTimeBeforeTornadoWeather, sTimeBeforeTornadoVisible;
  static int32_t sDemolitionPercentage[3];

  goTornadoDisasterManager();

  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Tornado; }
  bool StaticInit() override;
  // Reports the stop only: a tornado holds no start's reference and ends
  // itself with the layer's last reference.
  void StopInstance(goDisasterInstance* inst) override;
  bool AttemptDisasterStart() override;
  bool Tick() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;

  bool AttemptDisasterStart(bool withWarnings);
  void IncrementNumActiveInstances();

  // A wait drawn uniformly between the least and most months; the monthly
  // tick counts it whether or not tornadoes run.
  void _drawWait() override;
  // Counted out only: the wait runs on.
  void _instanceEnded() override;
  // The wait runs on while tornadoes run: a save keeps it.
  bool _waitHeldByInstances() const override { return false; }

  HX_FILE_REF TornadoSprite;  // "TornadoSprite"
  uint32_t mNumActive, mNumVisible;
  uint32_t mMaxCellX, mMaxCellZ;
  DisasterSound mSound;
};

class goTornadoDisasterInstance : public goCountedDisasterInstance {
  HX_CLASS(goTornadoDisasterInstance)
public:
  goTornadoDisasterInstance();
  ~goTornadoDisasterInstance() override;

  bool GetDirectlyAffectedCells(sIGZRectUint32& rect) override;
  bool GetLocation(uint32_t& x, uint32_t& z) override;
  goDisasterManager* Manager() override { return mManager; }
  bool Tick() override;
  e_DisasterType GetDisasterID() override { return kGZDISASTERID_Tornado; }
  int PanicEffect(uint32_t ring) override { return mStage == 5 && ring < 6 ? sPanicEffect[ring] : 0; }
  int PanicRadius() override { return mStage == 5 ? 5 : 0; }
  bool IsActive() override { return mbActive && mbFunnel; }

  bool Init(goTornadoDisasterManager* manager, uint32_t cellX, uint32_t cellZ, const Vec3f& direction,
            signed char intensity, float speed, int cellsToTravel, uint32_t initialCost, uint32_t initialDamaged,
            bool withWarnings);
  bool Shutdown() override;
  void ShowNewstickerMessage(int stage);
  // The warnings' and the end's news lines, under the city news key.
  static constexpr DisasterNewsStage kNews[] = {{1, 590, 4}, {2, 594, 4}, {3, 598, 4}, {4, 602, 3}, {6, 609, 2}};
  e_evResult OnTornadoMoved(const evTornadoMoved* ev);
  e_evResult OnTornadoRemoved(const evTornadoRemoved* ev);
  void DamageOccupantAtNewCellHit();

  goTornadoDisasterManager* mManager;
  ClassPtr<goTornadoSimulator> mSimulator;  // weak: the funnel ends itself
  bool mbFunnel;  // the funnel appeared (and is counted active)
  uint32_t mCellX, mCellZ;
  Vec3i mPosition;
  Vec3f mDirection;
  signed char mIntensity;
  float mSpeed;
  bool mbVisible;
  uint32_t mStage, mStageTicks;
  int32_t mCellsToTravel, mCellsTravelled;
  bool mbRemoved;

private:
  void _forgetSimulator();
};

}  // namespace Tarnwick
