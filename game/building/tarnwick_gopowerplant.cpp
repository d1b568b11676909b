// Power plants: registration, first-placement ages, output with age,
// overwork and explosion, the end of life as rubble, the nuclear plant's
// radiation and the waste-to-energy plant's garbage.
#include "game/building/tarnwick_gopowerplant.h"

#include <algorithm>
#include <cmath>

#include "game/building/tarnwick_buildingservices.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_goexplosionsimulator.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_landservices.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// name                 member              default
HX_CLASS_IMPL_EX(goPowerPlant, "goPowerPlant", &Tarnwick::s_typeInfo, &goBuilding::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_INTERFACE(IBuildingMortal);
  REG_VALUE("Usage",             m_usage,          0u);
  REG_VALUE("ActualCapacity",    m_actualCapacity, 0u);
  REG_VALUE("MaxCapacity",       m_maxCapacity,    0u);
  REG_VALUE("NumOverworkMonths", m_overworkMonths, (unsigned short)0);
  REG_VALUE("DeclineAge",        m_declineAge,     0u);
  // A life span of 0 marks a plant whose ages have not been drawn yet; _Init tests for it, so the
  // default must stay 0.
  REG_VALUE("LifeSpan",          m_lifeSpan,       0u);
  REG_VALUE("Defunct",           m_defunct,        false);
  REG_VALUE("BirthDate",         m_birthDate,      0u);
}
HX_CLASS_IMPL_EX(goPowerPlant::Data, "Data", &goPowerPlant::s_typeInfo, &goBuilding::Data::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// Links each plant class and its Data class in both directions: the plant names its Data type, and
// the Data names the plant to make from it. It is separate from TW_REGISTER_PLANT because
// goWastePowerPlant registers values of its own and needs just this half.
#define TW_REGISTER_PLANT_DATA(NAME)                                                                           \
  HX_CLASS_IMPL_EX(NAME::Data, "Data", &NAME::s_typeInfo, &goPowerPlant::Data::s_typeInfo, HX_ALLOC, 0) {}     \
  const Class* NAME::_getDataClass() const { return &NAME::Data::s_typeInfo; }                                 \
  const Class* NAME::Data::getInstanceClass() const { return &NAME::s_typeInfo; }
#define TW_REGISTER_PLANT(NAME)                          \
  HX_CLASS_IMPL_IN(NAME, &Tarnwick::s_typeInfo, goPowerPlant) {} \
  TW_REGISTER_PLANT_DATA(NAME)

TW_REGISTER_PLANT(goCoalPowerPlant)
TW_REGISTER_PLANT(goFusionPowerPlant)
TW_REGISTER_PLANT(goGasPowerPlant)
TW_REGISTER_PLANT(goMicroWavePowerPlant)
TW_REGISTER_PLANT(goNuclearPowerPlant)
TW_REGISTER_PLANT(goOilPowerPlant)
TW_REGISTER_PLANT(goSolarPowerPlant)
TW_REGISTER_PLANT(goWindPowerPlant)

// name                        member                   default, flags
HX_CLASS_IMPL_IN(goWastePowerPlant, &Tarnwick::s_typeInfo, goPowerPlant) {
  REG_VALUE("mDailyGarbageCap",         m_dailyGarbageCap,      0u); REG_FLAGS(1);
  REG_VALUE("mGarbageCapUsedThisMonth", m_garbageUsedThisMonth, 0u); REG_FLAGS(1);
  REG_VALUE("mGarbageCapUsedLastMonth", m_garbageUsedLastMonth, 0u); REG_FLAGS(1);
}
TW_REGISTER_PLANT_DATA(goWastePowerPlant)

// (class flag 4, no values)
HX_CLASS_IMPL_EX(evPowerPlantExploded, "evPowerPlantExploded", &Tarnwick::s_typeInfo, &GlobalEvent::s_typeInfo,
                 HX_ALLOC, 4) {}

// ---------------------------------------------------------------------------
// Plant

goPowerPlant::goPowerPlant() : m_usage(0), m_actualCapacity(0), m_maxCapacity(0), m_overworkMonths(0) {}

const Class* goPowerPlant::_getDataClass() const { return &goPowerPlant::Data::s_typeInfo; }
const Class* goPowerPlant::Data::getInstanceClass() const { return &goPowerPlant::s_typeInfo; }

bool goPowerPlant::_Init(goCity* city) {
  if (!goBuilding::_Init(city)) return false;
  // A plant that already has a life span, such as rubble given its predecessor's ages, keeps its
  // ages and maximum capacity. Drawing again would change how long it lives.
  if (m_lifeSpan == 0) {
    bldg::PlantCapacity(city, getClass(), m_maxCapacity);
    const uint32_t life = _getMaxLifeSpan();
    const uint32_t decline = _getDeclineAge();
    const float v = _getLongevityVariation();
    if (v != 0.0f) {
      // One factor scales both ages, so the decline keeps its share of the life. With v 0.15 the
      // factor lies around 0.85 to 1.15; a coal plant that draws 1.125 declines from month 756
      // (672 x 1.125) and ends at 945 (840 x 1.125).
      const float f = float(RandomDoubleRangeUniform(1.0 - v, 1.0 + v, Math::mtState));
      m_declineAge = uint32_t(float(decline) * f);
      m_lifeSpan = uint32_t(float(life) * f);
    } else {
      m_declineAge = decline;
      m_lifeSpan = life;
    }
    // Keeps the life span strictly above the decline age, whatever the kind's figures and the
    // truncation give, so the decline lasts at least one month.
    if (m_declineAge >= m_lifeSpan) m_lifeSpan = m_declineAge + 1;
  }
  _updateCapacity();
  return true;
}

bool goPowerPlant::GetBirthdate(cRZDate& date) const {
  date.Set(m_birthDate);
  return true;
}

void goPowerPlant::SetBirthdate(const cRZDate& date) { m_birthDate = date.DayNumber(); }

// The two early returns leave just decline < age < life for the last line, so neither subtraction
// wraps and the divisor is at least 1. With max 1000, decline 672 and life 840, age 756 gives 1000
// - 1000 x 84 / 168 = 500. The quotient is truncated, so the output is rounded up.
uint32_t goPowerPlant::CapacityAtAge(uint32_t max, uint32_t age, uint32_t decline, uint32_t life) {
  if (age >= life) return 0;
  if (age <= decline) return max;
  return max - (max * (age - decline)) / (life - decline);
}

void goPowerPlant::_updateCapacity() {
  m_actualCapacity = CapacityAtAge(m_maxCapacity, uint32_t(GetAge()), m_declineAge, m_lifeSpan);
}

void goPowerPlant::Update() {
  if (!m_defunct) {
    // The threshold is drawn afresh each month, so the risk grows with the count: at 18 overworked
    // months or fewer no draw is low enough, above 30 every draw is. The draw happens even with a
    // count of 0; skipping it would shift the sequence of the shared generator.
    const int32_t r = RandomSint32RangeUniform(sMinOverworkMonths, sMaxOverworkMonths, Math::mtState);
    if (r < int32_t(m_overworkMonths)) {
      Explode();
      return;
    }
    // The test is strict: in the month when the age equals the life span the plant still stands,
    // but CapacityAtAge already gives it an output of 0.
    if (uint32_t(GetAge()) > m_lifeSpan) {
      BecomeDefunctDueToAge();
      return;
    }
  }
  _updateCapacity();
}

bool goPowerPlant::IsAging() const { return IsOccupied() && IBuildingMortal::IsAging(); }

void goPowerPlant::SetUsage(uint32_t usage) {
  m_usage = usage;
  // Compares with the output last computed by _updateCapacity. Drawing exactly that output is not
  // overwork, and a single month at or below it clears the whole count. As the output declines, an
  // unchanged demand can become overwork.
  m_overworkMonths = usage > m_actualCapacity ? uint16_t(m_overworkMonths + 1) : uint16_t(0);
}

goBuilding* goPowerPlant::GetCorrespondingBuildingRubble() {
  goBuildingLayer* layer = g_city ? g_city->GetBuildingLayer() : nullptr;
  IInstanceObject::Data* own = getData();
  // The type test guards the static_cast below.
  if (!layer || !hxIsA<goOccupant::Data>(own)) return nullptr;
  goOccupant* made = nullptr;
  if (!layer->CreateBuilding(static_cast<const goOccupant::Data*>(own), &made) || !made) return nullptr;
  goBuilding* rubble = static_cast<goBuilding*>(made);
  rubble->SetOccupancyState(goBuildingLayer::kDestroyed);
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  rubble->SetLocationInCellCoords(x, z);
  return rubble;
}

// The plant leaves the surface manager before anything else, even when rubble is null. Explode
// relies on this to clear the plant without rubble, while BecomeDefunctDueToAge returns before
// calling here and so keeps the plant standing. After a false result the caller must not use the
// rubble pointer.
bool goPowerPlant::_replaceWith(goBuilding* rubble) {
  goOccupantManager* surface = g_city ? g_city->GetOccupantManager(0) : nullptr;
  if (surface) surface->RemoveOccupant(this);
  if (!rubble) return false;
  goBuildingLayer* layer = g_city ? g_city->GetBuildingLayer() : nullptr;
  if (layer && layer->InsertBuilding(rubble)) return true;
  // Rubble that never went in would be lost to every manager and to the save.
  if (layer) layer->RemoveBuilding(rubble);
  else rubble->destroy();
  return false;
}

void goPowerPlant::Explode() {
  evPowerPlantExploded ev;
  ev.plant = this;
  uint32_t x = 0, z = 0;
  // The cell is read while the plant is still on the map; the sound and the error message below
  // use it.
  GetLocationInCellCoords(x, z);
  // The explosion removes and destroys itself once it has played; without a
  // disaster layer to tick it none is made.
  if (g_city && g_city->GetDisasterLayer()) {
    cTW3CityCoord at;
    GetLocation(at);
    (new goExplosionSimulator)->Init(at.x, at.z, at.altitude, 0, 0, false);
  }
  if (g_city) g_city->playExplosionSound(x, z);
  goBuilding* rubble = GetCorrespondingBuildingRubble();
  // The pointer serves only as a null test here, as _replaceWith has already disposed of rubble it
  // could not insert. Rubble that could not be made is not logged.
  if (!_replaceWith(rubble) && rubble)
    TW_LOG_ERROR("^RUnable to insert rubble at (%d, %d).^^\f", int(x), int(z));
  // Sent last, so listeners find the replacement already done.
  GlobalEventManager::Dispatch(&ev);
}

void goPowerPlant::BecomeDefunctDueToAge() {
  goBuilding* rubble = GetCorrespondingBuildingRubble();
  if (!rubble) return;
  cRZDate born;
  GetBirthdate(born);
  rubble->SetBirthdate(born);
  // goBuilding itself has no ages, hence the cast. They are set before the rubble is inserted:
  // with a life span other than 0, _Init draws no new ages and fetches no maximum capacity for it.
  if (IBuildingMortal* mortal = dynamic_cast<IBuildingMortal*>(rubble)) {
    mortal->m_lifeSpan = m_lifeSpan;
    mortal->m_declineAge = m_declineAge;
    mortal->Kill();
  }
  _replaceWith(rubble);
}

// With m 100: below 20 is low, below 500 average, below 1000 high, below 5000 very high, and from
// 5000 hazardous. The products are taken in 64 bits because 50 x m may not fit in 32.
const char* goPowerPlant::PollutionText(int32_t p, int32_t m) {
  if (p <= 0) return "T( QI_POLL_NONE )";
  if (p < m / 5) return "T( QI_POLL_LOW )";
  if (int64_t(p) < 5 * int64_t(m)) return "T( QI_POLL_AVERAGE )";
  if (int64_t(p) < 10 * int64_t(m)) return "T( QI_POLL_HIGH )";
  if (int64_t(p) < 50 * int64_t(m)) return "T( QI_POLL_VERY_HIGH )";
  return "T( QI_POLL_HAZARDOUS )";
}

void goPowerPlant::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  QueryInfo age;
  age.label = "T( QI_LABEL_MORTAL_AGE )";
  age.text = "T( QI_MORTAL_AGE )";
  // Ages are kept in months and shown in whole years: 840 months reads as 70.
  age.AddVariable(QueryInfo::NewUint32("Age", uint32_t(GetAge()) / 12));
  age.AddVariable(QueryInfo::NewUint32("Max", m_lifeSpan / 12));
  // A line the full list refuses still holds its variables, so it is released here.
  if (!lines.append(age)) age.Release();
  const int32_t displayMax = int32_t(land::MaxAirPollutionForUI() + land::MaxWaterPollutionForUI());
  bldg::AppendLine(lines, "T( QI_LABEL_POLLUTION_GEN )",
                   PollutionText(bldg::PollutionGenerated(g_city, this), displayMax));
  bldg::AppendLine(lines, "T( QI_LABEL_MAX_CAPACITY )", "T( QI_POWER_PER_MONTH )",
                   QueryInfo::NewUint32("Power", m_maxCapacity));
  bldg::AppendLine(lines, "T( QI_LABEL_CUR_CAPACITY )", "T( QI_POWER_PER_MONTH )",
                   QueryInfo::NewUint32("Power", m_actualCapacity));
  bldg::AppendLine(lines, "T( QI_LABEL_USAGE )", "T( QI_POWER_PER_MONTH )", QueryInfo::NewUint32("Power", m_usage));
}

// ---------------------------------------------------------------------------
// Nuclear plant

void goNuclearPowerPlant::ContaminateDisc(uint32_t x, uint32_t z, uint32_t width, uint32_t depth,
                                          void (*mark)(void*, uint32_t, uint32_t), void* user) {
  // An empty map must stop here, or depth - 1 and width - 1 would wrap to huge bounds.
  if (width == 0 || depth == 0) return;
  const uint32_t r = kRadiationRadius;
  const uint32_t z0 = z > r ? z - r : 0, z1 = std::min(z + r, depth - 1);
  const uint32_t x0 = x > r ? x - r : 0, x1 = std::min(x + r, width - 1);
  for (uint32_t cz = z0; cz <= z1; ++cz)
    for (uint32_t cx = x0; cx <= x1; ++cx) {
      const float dx = float(int32_t(cx) - int32_t(x)), dz = float(int32_t(cz) - int32_t(z));
      // The distance is truncated, so the disc reaches slightly past its radius: an offset of (10,
      // 4) is 10.77 cells away, counts as 10 and is always marked.
      const uint32_t d = uint32_t(std::sqrt(dx * dx + dz * dz));
      if (d <= 10) mark(user, cx, cz);
      else if (d <= r && RandomUint32Uniform(10, Math::mtState) != 0) mark(user, cx, cz);
    }
}

void goNuclearPowerPlant::Explode() {
  uint32_t x = 0, z = 0;
  // Cell and city are taken before the base call, which removes the plant from the map.
  GetLocationInCellCoords(x, z);
  goCity* city = g_city;
  goPowerPlant::Explode();
  if (!city || !city->m_pollutionLayer) return;
  // The callback is a plain function pointer, so the lambda captures nothing and gets the city
  // through the user argument.
  ContaminateDisc(x, z, city->CellCountX(), city->CellCountZ(),
                  [](void* c, uint32_t cx, uint32_t cz) { bldg::SetRadioactive(static_cast<goCity*>(c), cx, cz); },
                  city);
}

// ---------------------------------------------------------------------------
// Waste-to-energy plant

uint32_t goWastePowerPlant::GetUnusedGarbageCapacity() const {
  const uint64_t month = uint64_t(GetDailyGarbageCapacity()) * 30;
  // At 1750 a day the month holds 52500: 50000 used leaves 2500. The comparison comes first
  // because the capacity can drop below what was already burnt, and the unsigned difference would
  // then wrap.
  return m_garbageUsedThisMonth >= month ? 0u : uint32_t(month - m_garbageUsedThisMonth);
}

tExecutionInterval goWastePowerPlant::MinimumExecutionInterval() const {
  const tExecutionInterval own = ICityAgent::MinimumExecutionInterval();
  // Simulate recomputes the capacity on the weekly interval, so a longer interval from the agent
  // is cut to a week; a shorter one is kept.
  return own < kExecutionInterval_Week ? own : tExecutionInterval(kExecutionInterval_Week);
}

bool goWastePowerPlant::Simulate(tExecutionInterval interval) {
  const bool result = ICityAgent::Simulate(interval);
  if (interval == kExecutionInterval_Week) UpdateGarbageCapacity();
  if (interval == kExecutionInterval_Month) {
    // The copy must precede the reset, or last month's figure would be lost.
    m_garbageUsedLastMonth = m_garbageUsedThisMonth;
    m_garbageUsedThisMonth = 0;
  }
  return result;
}

void goWastePowerPlant::UpdateGarbageCapacity() {
  goCity* city = g_city;
  if (!city) return;
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  const uint32_t age = uint32_t(GetAge());
  // The trip is tried only for an occupied plant. Leaving at the life span also ensures that the
  // decline below never divides by 0 or goes negative.
  if (!IsOccupied() || !bldg::TrafficTrip(city, x, z, 3, false, true, false, false) || age >= m_lifeSpan) {
    m_dailyGarbageCap = 0;
    return;
  }
  uint32_t c = uint32_t(float(sOptimalGarbageCap) * bldg::WasteToEnergyEfficiencyPercent() / 100.0f);
  // With an efficiency of 80 percent c is 1400; at age 756, between decline 672 and life 840, half
  // remains: 700.
  if (age > m_declineAge)
    c = uint32_t(double(c) * (1.0 - double(age - m_declineAge) / double(m_lifeSpan - m_declineAge)));
  m_dailyGarbageCap = c;
}

void goWastePowerPlant::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goPowerPlant::GetQueryInfo(lines);
  const float s = bldg::GarbageScalingFactor();
  // Scales garbage units to tons, rounded down. Daily capacities are multiplied by 30 first, to
  // compare with the monthly use.
  const auto tons = [s](uint32_t units) { return int32_t(std::floor(float(units) * s)); };
  bldg::AppendLine(lines, "T( QI_LABEL_MAX_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )",
                   bldg::NewInt32("Tons", tons(30 * sOptimalGarbageCap)));
  bldg::AppendLine(lines, "T( QI_LABEL_CUR_DISPOSAL_CAP )", "T( QI_TONS_PER_MONTH )",
                   bldg::NewInt32("Tons", tons(30 * m_dailyGarbageCap)));
  // Shows the last full month, since the current count is still growing.
  bldg::AppendLine(lines, "T( QI_LABEL_USAGE )", "T( QI_TONS_PER_MONTH )",
                   bldg::NewInt32("Tons", tons(m_garbageUsedLastMonth)));
}

}  // namespace Tarnwick
