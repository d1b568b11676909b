// Registration of the disaster managers the city window binds.
#include "game/disaster/tarnwick_godisastermanager.h"

#include "game/core/Tarnwick.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goDisasterManager, "goDisasterManager", &Tarnwick::s_typeInfo, &Object::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goWeatherDisasterManager, "goWeatherDisasterManager", &Tarnwick::s_typeInfo,
                 &goDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goBlizzardDisasterManager, "goBlizzardDisasterManager", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goHeatWaveDisasterManager, "goHeatWaveDisasterManager", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goElectricalStormDisasterManager, "goElectricalStormDisasterManager", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goInsectPlagueDisasterManager, "goInsectPlagueDisasterManager", &Tarnwick::s_typeInfo,
                 &goWeatherDisasterManager::s_typeInfo, HX_ALLOC, 0) {}

}  // namespace Tarnwick
