// Disaster managers as the city window meets them: the base that answers its
// disaster id, and the four weather managers, which hold the city window
// whose screen effects their disasters play.
#pragma once

#include "game/disaster/tarnwick_disastertype.h"
#include "platform/object/Object.h"

namespace Tarnwick {

class CityWindow;

class goDisasterManager : public Object {
  HX_CLASS(goDisasterManager)
public:
  goDisasterManager() {}
  virtual e_DisasterType GetDisasterId() const { return kGZDISASTERID_None; }
};

// A weather disaster's manager: the city window it plays its effects on
// (not owned; null until a city window binds its city).
class goWeatherDisasterManager : public goDisasterManager {
  HX_CLASS(goWeatherDisasterManager)
public:
  goWeatherDisasterManager() : m_cityWindow(nullptr) {}
  void setCityWindow(CityWindow* window) { m_cityWindow = window; }
  CityWindow* getCityWindow() const { return m_cityWindow; }

private:
  CityWindow* m_cityWindow;
};

class goBlizzardDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goBlizzardDisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_Blizzard; }
};
class goHeatWaveDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goHeatWaveDisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_HeatWave; }
};
class goElectricalStormDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goElectricalStormDisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_ElectricalStorm; }
};
class goInsectPlagueDisasterManager : public goWeatherDisasterManager {
  HX_CLASS(goInsectPlagueDisasterManager)
public:
  e_DisasterType GetDisasterId() const override { return kGZDISASTERID_InsectPlague; }
};

}  // namespace Tarnwick
