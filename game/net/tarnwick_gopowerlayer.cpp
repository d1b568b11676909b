// Registration of goPowerLayer.
#include "game/net/tarnwick_gopowerlayer.h"

#include "game/building/tarnwick_gopowerplant.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goPowerLayer, "goPowerLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
}

bool goPowerLayer::GetPlantCapacity(const Class* cls, unsigned& out) const {
  struct Entry {
    const Class* cls;
    unsigned capacity;
  };
  static const Entry kCapacities[] = {
      {&goCoalPowerPlant::s_typeInfo, 3000},     {&goOilPowerPlant::s_typeInfo, 4000},
      {&goGasPowerPlant::s_typeInfo, 7000},      {&goMicroWavePowerPlant::s_typeInfo, 14000},
      {&goNuclearPowerPlant::s_typeInfo, 16000}, {&goFusionPowerPlant::s_typeInfo, 50000},
      {&goSolarPowerPlant::s_typeInfo, 5000},    {&goWindPowerPlant::s_typeInfo, 200},
      {&goWastePowerPlant::s_typeInfo, 5000},
  };
  for (const Entry& e : kCapacities)
    if (e.cls == cls) {
      out = e.capacity;
      return true;
    }
  return false;
}

}  // namespace Tarnwick
