// Transit buildings: registration, service quality and passengers.
#include "game/building/tarnwick_gotransitbuilding.h"

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gotrafficlayer.h"

namespace Tarnwick {

// (no values of their own: those of goBuilding and goBuildingBudget)
HX_CLASS_IMPL_EX(goTransitBuilding, "goTransitBuilding", &Tarnwick::s_typeInfo, &goBuildingBudget::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
// Like its class, the transit data base is registered with HX_NO_ALLOC and as not saved, while the
// station and stop data below pass HX_ALLOC and no flags.
HX_CLASS_IMPL_EX(goTransitBuilding::Data, "Data", &goTransitBuilding::s_typeInfo, &goBuilding::Data::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_IN(goRailStation, &Tarnwick::s_typeInfo, goTransitBuilding) {}
HX_CLASS_IMPL_EX(goRailStation::Data, "Data", &goRailStation::s_typeInfo, &goTransitBuilding::Data::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_IN(goBusStop, &Tarnwick::s_typeInfo, goTransitBuilding) {}
HX_CLASS_IMPL_EX(goBusStop::Data, "Data", &goBusStop::s_typeInfo, &goTransitBuilding::Data::s_typeInfo, HX_ALLOC,
                 0) {}

// Each class and its Data name each other through this pair of functions. A new kind needs its own
// pair, since an inherited one would answer with the parent's types.
const Class* goTransitBuilding::_getDataClass() const { return &goTransitBuilding::Data::s_typeInfo; }
const Class* goTransitBuilding::Data::getInstanceClass() const { return &goTransitBuilding::s_typeInfo; }
const Class* goRailStation::_getDataClass() const { return &goRailStation::Data::s_typeInfo; }
const Class* goRailStation::Data::getInstanceClass() const { return &goRailStation::s_typeInfo; }
const Class* goBusStop::_getDataClass() const { return &goBusStop::Data::s_typeInfo; }
const Class* goBusStop::Data::getInstanceClass() const { return &goBusStop::s_typeInfo; }

namespace {
// Without a city or a traffic layer there is no strike, and a query state other than exactly 1
// counts as none too.
bool onStrike() {
  const goTrafficLayer* traffic = g_city ? g_city->m_trafficLayer : nullptr;
  return traffic && traffic->mTransitStrikeQuery == 1;
}

objVariable* newInt32(const char* name, int32_t value) {
  objVariable* v = new objVariable;
  if (!v) return nullptr;
  v->_setName(name);
  const ValueType t(VAL_INT32, 1);
  // The type has to be set up before the number is written into the value's storage.
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.i32 = value;
  return v;
}
}  // namespace

// The strike is tested first, so even full funding reads as poor while it lasts. Otherwise each
// limit belongs to the better grade: 39 is poor, 40 fair, 80 good, and 100 or more excellent.
const char* goTransitBuilding::ServiceQualityText(uint32_t p, bool strike) {
  if (strike || p < 40) return "T( QI_SERVICE_QUALITY_POOR )";
  if (p < 80) return "T( QI_SERVICE_QUALITY_FAIR )";
  if (p < 100) return "T( QI_SERVICE_QUALITY_GOOD )";
  return "T( QI_SERVICE_QUALITY_EXCELLENT )";
}

// The fraction is cut off, not rounded: density 1 gives 4 and density 10 gives 43. The largest
// density, 255, gives 1096, so the later cast to int32_t loses nothing.
uint32_t goTransitBuilding::PassengersPerDay(uint8_t density, bool strike) {
  return strike ? 0u : uint32_t(float(density) * 4.3f);
}

void goTransitBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuildingBudget::GetQueryInfo(lines);
  QueryInfo quality;
  quality.label = "T( QI_LABEL_SERVICE_QUALITY )";
  quality.text = ServiceQualityText(m_fundingPercent, onStrike());
  lines.append(quality);
}

void goTransitBuilding::_appendPassengers(List<QueryInfo, 9>& lines) const {
  // The call must stay qualified. Stations and stops override GetQueryInfo to call this method, so
  // a virtual call would recurse without end.
  goTransitBuilding::GetQueryInfo(lines);
  // Stays 0 without a city or traffic layer, so the passengers line still appears and shows 0.
  uint8_t density = 0;
  if (g_city && g_city->m_trafficLayer) {
    uint32_t x = 0, z = 0;
    GetLocationInCellCoords(x, z);
    g_city->m_trafficLayer->GetTrafficDensity(x, z, density, 16);
  }
  QueryInfo passengers;
  passengers.label = "T( QI_LABEL_PASSENGERS )";
  passengers.text = "T( QI_VALUE_PER_DAY )";
  passengers.AddVariable(newInt32("Value", int32_t(PassengersPerDay(density, onStrike()))));
  // When the list does not take the entry, nobody else will release the variable attached to it,
  // so it is released here.
  if (!lines.append(passengers)) passengers.Release();
}

}  // namespace Tarnwick
