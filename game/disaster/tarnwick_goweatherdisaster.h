// The weather disasters: blizzard, heat wave and insect plague (and the
// electrical storm, built on the same classes). A manager waits a random
// number of months (or starts on the menu); its instance warns three times
// through the news ticker, strikes, and ends once its simulators are done.
// The simulators of the three whole-map members play the sound and the city
// window's effect and, about 100 frames later (200 for the heat wave), run
// one damage pass over the whole map.
#pragma once

#include <cstdint>
#include <vector>

#include "game/disaster/tarnwick_godisastermanager.h"
#include "platform/event/EventHandler.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"

namespace Tarnwick {

class CityWindow;
class goDisasterLayer;
class goOccupantManager;
class goTerrainLayer;
class goWeatherDisasterInstance;
class goZoneLayer;

// The removal event a weather simulator sends its instance when it is done;
// the storm's strikes fill the position (1/256 cell), the others send zeros.
class evWeatherRemoved : public Event {
  HX_CLASS(evWeatherRemoved)
public:
  float mX = 0, mY = 0, mZ = 0;
};
class evBlizzardRemoved : public evWeatherRemoved { HX_CLASS(evBlizzardRemoved) };
class evHeatWaveRemoved : public evWeatherRemoved { HX_CLASS(evHeatWaveRemoved) };
class evInsectPlagueRemoved : public evWeatherRemoved { HX_CLASS(evInsectPlagueRemoved) };
class evElectricalStormRemoved : public evWeatherRemoved { HX_CLASS(evElectricalStormRemoved) };

// A member's tunables, read from its manager's class statics.
struct tWeatherTunables {
  uint32_t maxInstances;
  uint32_t premonition[3];  // ticks before warnings 1, 2, 3
  uint32_t visible;         // the strike begins after more than this
  uint32_t between;         // ticks between two simulators
  uint32_t minDuration;     // the striking stage lasts more than this
  uint32_t averageWait;     // months
  uint32_t tickerIds[5];    // warnings 1, 2, 3, strike, end (key StringGroup::kDisasterNews)
};

// A weather disaster's manager: the monthly wait, the start, the stop, and
// the city window it plays its effects on (a weak reference the window sets
// when it binds its city; no effect is played without one).
class goWeatherDisasterManager : public goCountedDisasterManager {
  HX_CLASS(goWeatherDisasterManager)
public:
  goWeatherDisasterManager();

  bool AttemptDisasterStart() override { return Start(5, 0, 0, false) != nullptr; }
  bool Tick() override;
  bool _Init(bool newCity) override;

  // A new instance (holding the start's reference), or null when the member
  // already has its maximum.
  goWeatherDisasterInstance* Start(int level, uint32_t initialCost, uint32_t initialDamaged, bool deferred);
  virtual tWeatherTunables Tunables() const = 0;

  void setCityWindow(CityWindow* window);
  CityWindow* getCityWindow() const;

  HX_FILE_REF mSoundFile;

protected:
  uint32_t _averageMonthsBetween() const override { return Tunables().averageWait; }
  virtual goWeatherDisasterInstance* _newInstance() = 0;
  virtual const char* _soundName() const = 0;

private:
  ClassRef mCityWindow;  // weak: the window may go first
};

// One occurrence, run by the shared stage machine.
class goWeatherDisasterInstance : public goStagedDisasterInstance {
  HX_CLASS(goWeatherDisasterInstance)
public:
  goWeatherDisasterInstance();
  ~goWeatherDisasterInstance() override;

  goDisasterManager* Manager() override { return mManager; }
  e_DisasterType GetDisasterID() override { return mManager ? mManager->GetDisasterId() : kGZDISASTERID_None; }

  bool Init(goWeatherDisasterManager* manager, int level, uint32_t initialCost, uint32_t initialDamaged,
            bool deferred);
  // Ends the effects: ticker lines out, simulators destroyed, the manager's
  // count down (a new wait after its last). Harmless when already done.
  bool Shutdown() override;
  void ShowNewstickerMessage(int stage) override;
  // A simulator sent its removal event.
  void _simulatorRemoved() { --mNumLiveSimulators; }

  goWeatherDisasterManager* mManager;
  std::vector<goDisasterSimulator*> mSimulators;  // owned, in start order

protected:
  uint32_t _warningWait(int stage) const override { return mManager->Tunables().premonition[stage]; }
  uint32_t _visibleWait() const override { return mManager->Tunables().visible; }
  uint32_t _spawnInterval() const override { return mManager->Tunables().between; }
  void _strike() override;
  // Stage 3 to 4, after the family's steps.
  virtual void _becameVisible() {}
};

// A whole-map member's simulator: counts its progress every frame and, on
// the frame it passes 1, runs the damage pass, leaves the layer and tells
// its instance. A pass that stops at the layer's bound of destructions per
// frame holds the layer's walk and goes on in the next frames' ticks.
class goWeatherSimulator : public goDisasterSimulator {
  HX_CLASS(goWeatherSimulator)
public:
  goWeatherSimulator();
  ~goWeatherSimulator() override;
  bool Init(goWeatherDisasterInstance* instance);
  bool Tick(uint32_t) override;
  virtual void AbandonOrDestroyBuildings() = 0;
  EventHandler& Events() { return m_events; }

  goWeatherDisasterInstance* mInstance;
  float mProgress;

protected:
  virtual float _step() const { return 0.01f; }
  // The damage pass, or its next part: at most budget destructions (0: no
  // bound); true once the pass has ended. The members but the insect plague
  // run their whole pass at once.
  virtual bool _damage(uint32_t budget) {
    (void)budget;
    AbandonOrDestroyBuildings();
    return true;
  }
  virtual void _playEffect(CityWindow* window) = 0;
  virtual void _sendRemoved() = 0;
  // Destroys occ in the "Destroyed" state, adding its cost and one action.
  void _destroy(goOccupant* occ);

  EventHandler m_events;
  bool mDamaging = false;  // the pass has begun and not ended
};

#define TW_WEATHER_MEMBER_STATICS(Visible, Between, Max)                                             \
  static uint32_t Max;                                                                             \
  static uint32_t sTimeBeforeFirstPremonition, sTimeBeforeSecondPremonition, sTimeBeforeThirdPremonition; \
  static uint32_t Visible;                                                                         \
  static uint32_t Between;                                                                         \
  static uint32_t sMinDuration;                                                                    \
  static uint32_t sAverageDurationBetweenOccurrences;

class goBlizzardDisasterInstance;
class goHeatWaveDisasterInstance;
class goInsectPlagueDisasterInstance;

class goBlizzardDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goBlizzardDisasterManager)
public:
  TW_WEATHER_MEMBER_STATICS(sTimeBeforeBlizzardVisible, sTimeBetweenBlizzards, sMaxBlizzardInstances)
  static uint32_t sPipeDestructionLikelihood, sPumpDestructionLikelihood;
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Blizzard; }
  tWeatherTunables Tunables() const override;
  goBlizzardDisasterInstance* StartBlizzard(int level, uint32_t cost, uint32_t damaged, bool deferred);

protected:
  goWeatherDisasterInstance* _newInstance() override;
  const char* _soundName() const override { return "data/sound/sfx/disasters/disaster_blizzard.caf"; }
};

class goHeatWaveDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goHeatWaveDisasterManager)
public:
  TW_WEATHER_MEMBER_STATICS(sTimeBeforeHeatWaveVisible, sTimeBetweenHeatWaves, sMaxHeatWaveInstances)
  static uint32_t sPumpDestructionLikelihood, sBushFireLikelihood, sPowerDestructionLikelihood;
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_HeatWave; }
  tWeatherTunables Tunables() const override;
  goHeatWaveDisasterInstance* StartHeatWave(int level, uint32_t cost, uint32_t damaged, bool deferred);

protected:
  goWeatherDisasterInstance* _newInstance() override;
  const char* _soundName() const override { return "data/sound/sfx/disasters/disaster_heatwave.caf"; }
};

class goInsectPlagueDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goInsectPlagueDisasterManager)
public:
  TW_WEATHER_MEMBER_STATICS(sTimeBeforeInsectPlagueVisible, sTimeBetweenInsectPlagues, sMaxInsectPlagueInstances)
  static uint32_t sParkDestructionLikelihood, sResidentialAbandonLikelihood;
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_InsectPlague; }
  tWeatherTunables Tunables() const override;
  goInsectPlagueDisasterInstance* StartInsectPlague(int level, uint32_t cost, uint32_t damaged, bool deferred);

protected:
  goWeatherDisasterInstance* _newInstance() override;
  const char* _soundName() const override { return "data/sound/sfx/disasters/disaster_locusts.caf"; }
};

class goBlizzardDisasterInstance : public goWeatherDisasterInstance {
  HX_CLASS(goBlizzardDisasterInstance)
public:
  e_evResult BlizzardRemoved(const evBlizzardRemoved*);

protected:
  void _spawn() override;
};
class goHeatWaveDisasterInstance : public goWeatherDisasterInstance {
  HX_CLASS(goHeatWaveDisasterInstance)
public:
  e_evResult HeatWaveRemoved(const evHeatWaveRemoved*);

protected:
  void _spawn() override;
};
class goInsectPlagueDisasterInstance : public goWeatherDisasterInstance {
  HX_CLASS(goInsectPlagueDisasterInstance)
public:
  e_evResult InsectPlagueRemoved(const evInsectPlagueRemoved*);

protected:
  void _spawn() override;
};

// Water buildings destroyed, pipes under other cells removed; the plumbing
// recomputes after the pass.
class goBlizzardSimulator : public goWeatherSimulator {
  HX_CLASS(goBlizzardSimulator)
public:
  void AbandonOrDestroyBuildings() override;

protected:
  void _playEffect(CityWindow* window) override;
  void _sendRemoved() override;
};
// Water buildings and power structures destroyed, trees set on fire; the
// plumbing and the power grid recompute after the pass.
class goHeatWaveSimulator : public goWeatherSimulator {
  HX_CLASS(goHeatWaveSimulator)
public:
  void AbandonOrDestroyBuildings() override;
  // The pass over the map alone, without the recompute.
  void DamageCells();

protected:
  float _step() const override { return 0.005f; }
  void _playEffect(CityWindow* window) override;
  void _sendRemoved() override;
};
// Trees and parks destroyed, zoned homes abandoned, cell by cell, x outer;
// a pass bounded per frame resumes at the cell after its last destruction.
class goInsectPlagueSimulator : public goWeatherSimulator {
  HX_CLASS(goInsectPlagueSimulator)
public:
  // The whole pass (the rest of one begun).
  void AbandonOrDestroyBuildings() override;

protected:
  bool _damage(uint32_t budget) override;
  uint32_t mNextCell = 0;  // x * cells in z + z of the next cell of the pass

  void _playEffect(CityWindow* window) override;
  void _sendRemoved() override;
};

}  // namespace Tarnwick
