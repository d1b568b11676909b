// The electrical storm: a weather disaster that, once it shows, gathers the
// city's power plants and strikes one chosen at random every other instance
// tick, each plant at most once. A strike shows lightning on the plant's cell
// for 24 frames while the screen flickers, then destroys what stands there
// and may set the zone buildings around it on fire.
#pragma once

#include <cstdint>
#include <vector>

#include "game/disaster/tarnwick_goweatherdisaster.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "math/RGBAf.h"

namespace Tarnwick {

class goDynamicOccupant;
class goElectricalStormDisasterInstance;
class goPowerPlant;

class goElectricalStormDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goElectricalStormDisasterManager)
public:
  TW_WEATHER_MEMBER_STATICS(sTimeBeforeElectricalStormVisible, sTimeBetweenElectricalStorms,
                            sMaxElectricalStormInstances)
  static float sAbandonRadiusIncrementPerLevel;
  static uint32_t sElectricalStormImpactSpriteFrameCount;
  static const RGBAf sFogColors[12];

  goElectricalStormDisasterManager();
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_ElectricalStorm; }
  tWeatherTunables Tunables() const override;
  // Registers the storm sound (mSoundFile), the lightning sprite and the thunder.
  bool _Init(bool newCity) override;
  goElectricalStormDisasterInstance* StartElectricalStorm(int level, uint32_t cost, uint32_t damaged, bool deferred);

  HX_FILE_REF mLightningSprite, mThunderSoundFile;

protected:
  goWeatherDisasterInstance* _newInstance() override;
  const char* _soundName() const override { return "data/sound/sfx/disasters/disaster_storm.caf"; }
};

class goElectricalStormDisasterInstance : public goWeatherDisasterInstance, public goPowerLayer::tPowerPlantCallback {
  HX_CLASS(goElectricalStormDisasterInstance)
public:
  // Gathers one plant not yet struck.
  void PowerPlant(goPowerPlant* plant);
  void Call(goPowerPlant* plant) override { PowerPlant(plant); }
  e_evResult ElectricalStormRemoved(const evElectricalStormRemoved*);

  // Weak: a plant bulldozed, burnt or exploded before its strike reads null.
  std::vector<ClassPtr<goPowerPlant>> mPowerPlants;

protected:
  void _becameVisible() override;
  // Strikes a plant still standing, chosen at random, if any is left.
  void _spawn() override;
};

// One lightning strike.
class goElectricalStormSimulator : public goDisasterSimulator {
  HX_CLASS(goElectricalStormSimulator)
public:
  goElectricalStormSimulator();
  ~goElectricalStormSimulator() override;
  bool Init(goElectricalStormDisasterInstance* instance, uint32_t x, uint32_t z);
  // 24 frames of lightning and flicker; on the 25th the damage, the removal
  // event and leaving the layer. False.
  bool Tick(uint32_t) override;
  // The struck cell destroyed; two chances in ten per covered cell of the
  // disc around it for a zone building to catch fire.
  void AbandonOrDestroyBuildings();
  EventHandler& Events() { return m_events; }

  int32_t mStrikeCoord[3];  // x, altitude, z in 1/256 cell
  goDynamicOccupant* mLightning;  // owned; null once the strike is over
  goElectricalStormDisasterInstance* mInstance;
  uint32_t mCellX, mCellZ;
  sIGZRectUint32 mSurroundRect;
  uint32_t mFrame;

private:
  goElectricalStormDisasterManager* _manager() const;
  uint32_t _radius() const;

  EventHandler m_events;
};

}  // namespace Tarnwick
