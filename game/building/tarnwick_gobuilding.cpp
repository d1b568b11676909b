// Buildings: occupancy state, utility needs, default data while not occupied,
// query lines, funding, vehicle producers and the age of mortal buildings.
#include "game/building/tarnwick_gobuilding.h"

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "street_sim/SSStrtSimLayer.h"

namespace Tarnwick {

namespace {
// The weekly traffic slots of the 84-day trip cycle, and the slot of a
// building that has not joined a traffic layer yet.
constexpr uint8_t kTrafficSlots = 12, kNoTrafficSlot = 0xFF;
}  // namespace

// name              member            default
HX_CLASS_IMPL_IN(goBuilding, &Tarnwick::s_typeInfo, goOccupant) {
  REG_INTERFACE(ICityAgent);
  // The whole word is saved, with the flags above the low byte. The generic type is not
  // registered, because _Init asks the traffic layer for it.
  REG_VALUE("OccupancyState", m_occupancyState, (unsigned short)0);
  // The default lies outside the 12 slots, which is how _Init recognises a building that still
  // needs one.
  REG_VALUE("TrafficSlot",    m_trafficSlot,    kNoTrafficSlot);
}

namespace {
// The kind numbers' defaults, element by element: not given (a row one
// number short leaves that number not given).
constexpr int32_t kNoKindNumber = goBuilding::Data::kNoNumber;
// Five is the length of the longest row, Pollution; the shorter rows LandValue, Aura and Crime
// share the same array as their default.
const int32_t kNoKindNumbers[5] = {kNoKindNumber, kNoKindNumber, kNoKindNumber, kNoKindNumber, kNoKindNumber};
}  // namespace

// The fallback value is deliberately absent from the name list: HasTrafficType looks for a name,
// so a kind without a traffic type counts as missing it.
const cvtEnum<goBuilding::Data::e_TrafficType> goBuilding::Data::s_cvt_e_TrafficType_(
    "e_TrafficType", goBuilding::Data::e_TrafficType(goBuilding::Data::kNoNumber),
    {{"kNoTraffic", goBuilding::Data::kNoTraffic},
     {"kResidentialTraffic", goBuilding::Data::kResidentialTraffic},
     {"kCommercialTraffic", goBuilding::Data::kCommercialTraffic},
     {"kIndustrialTraffic", goBuilding::Data::kIndustrialTraffic},
     {"kOtherTraffic", goBuilding::Data::kOtherTraffic}});

// name                 member               default
HX_CLASS_IMPL_EX(goBuilding::Data, "Data", &goBuilding::s_typeInfo, &goOccupant::Data::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE    ("PowerConsumption",  m_powerConsumption,  (unsigned short)0);
  // Registered with its setter, because a new id must also replace the loaded producer reference
  // and not just the number.
  REG_VALUE_SET("VehicleProducerId", m_vehicleProducerId, &goBuilding::Data::SetVehicleProducerId, 0u);
  REG_VALUE    ("Price",             m_price,             kNoKindNumber);
  REG_VALUE    ("Pollution",         m_pollution,         kNoKindNumbers);
  REG_VALUE    ("LandValue",         m_landValue,         kNoKindNumbers);
  REG_VALUE    ("Aura",              m_aura,              kNoKindNumbers);
  REG_VALUE    ("WaterUse",          m_waterUse,          kNoKindNumber);
  REG_VALUE    ("Acres",             m_acres,             kNoKindNumber);
  REG_VALUE    ("Crime",             m_crime,             kNoKindNumbers);
  REG_ENUM     ("TrafficType",       m_trafficType,       s_cvt_e_TrafficType_, e_TrafficType(kNoKindNumber));
}

// name               member            default
HX_CLASS_IMPL_IN(goBuildingBudget, &Tarnwick::s_typeInfo, goBuilding) {
  REG_VALUE("MonthlyUpkeep",  m_monthlyUpkeep,  0u);
  REG_VALUE("MonthlyBudget",  m_monthlyBudget,  0u);
  REG_VALUE("FundingPercent", m_fundingPercent, 0u);
}

// (no values: each implementing class registers the four members itself)
HX_INTERFACE_IMPL_EX(IBuildingMortal, "IBuildingMortal", &Tarnwick::s_typeInfo) {}

// ---------------------------------------------------------------------------
// A kind's numbers

namespace {
// True when all n numbers are given and lie within lo to hi, both ends included. The separate test
// for kNoNumber keeps a number that was not given from passing, whatever range the caller asks
// for.
bool kindNumbersWithin(const int32_t* v, size_t n, int32_t lo, int32_t hi) {
  for (size_t i = 0; i < n; ++i)
    if (v[i] == goBuilding::Data::kNoNumber || v[i] < lo || v[i] > hi) return false;
  return true;
}
}  // namespace

const goBuilding::Data* goBuilding::Data::Of(const goOccupant* occ) {
  IInstanceObject::Data* d = occ ? occ->getData() : nullptr;
  // The class test must come before the cast: an occupant may carry data that is not building
  // data, and then the answer is null.
  return hxIsA<goBuilding::Data>(d) ? static_cast<const goBuilding::Data*>(d) : nullptr;
}

bool goBuilding::Data::HasPrice() const { return kindNumbersWithin(&m_price, 1, 0, INT32_MAX); }
bool goBuilding::Data::HasPollution() const {
  // The row mixes ranges: the first two and the last must fit 16 signed bits, the third and fourth
  // 0 to 255. So [50, 50, 10, 5, 30] passes, while [50, 50, 300, 5, 30] fails on its third number.
  return kindNumbersWithin(m_pollution, 2, INT16_MIN, INT16_MAX) && kindNumbersWithin(m_pollution + 2, 2, 0, 255) &&
         kindNumbersWithin(m_pollution + 4, 1, INT16_MIN, INT16_MAX);
}
bool goBuilding::Data::HasLandValue() const { return kindNumbersWithin(m_landValue, 4, INT8_MIN, INT8_MAX); }
// The first number is signed and may lower the aura; the second must fit an unsigned byte. Crime
// follows the same pattern.
bool goBuilding::Data::HasAura() const { return kindNumbersWithin(m_aura, 1, INT16_MIN, INT16_MAX) && kindNumbersWithin(m_aura + 1, 1, 0, 255); }
bool goBuilding::Data::HasWaterUse() const { return kindNumbersWithin(&m_waterUse, 1, INT16_MIN, INT16_MAX); }
bool goBuilding::Data::HasAcres() const { return kindNumbersWithin(&m_acres, 1, 0, INT16_MAX); }
bool goBuilding::Data::HasCrime() const {
  return kindNumbersWithin(m_crime, 1, INT16_MIN, INT16_MAX) && kindNumbersWithin(m_crime + 1, 1, 0, 255);
}
bool goBuilding::Data::HasTrafficType() const { return s_cvt_e_TrafficType_.nameOf(m_trafficType) != nullptr; }

// Lists the columns that are absent or out of range, separated by commas, such as "Price, Crime".
// The catalogue reader takes an empty result as its sign that a kind is complete, so nothing else
// may be added to the text.
std::string goBuilding::Data::MissingNumbers() const {
  const struct {
    const char* name;
    bool has;
  } columns[] = {{"Price", HasPrice()},
                 {"Pollution", HasPollution()},
                 {"LandValue", HasLandValue()},
                 {"Aura", HasAura()},
                 {"WaterUse", HasWaterUse()},
                 {"Acres", HasAcres()},
                 {"Crime", HasCrime()},
                 {"TrafficType", HasTrafficType()}};
  std::string out;
  for (const auto& c : columns)
    if (!c.has) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

// Writes the numbers in the form of the data file, so an aura of 10 and 5 becomes "Aura = [10,
// 5]". It does not check them: numbers not given are printed as they are, and a traffic type
// without a name appears as its number.
std::string goBuilding::Data::NumbersText() const {
  auto list = [](const int32_t* v, size_t n) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? ", " : "") + std::to_string(v[i]);
    return out + "]";
  };
  return "Price = " + std::to_string(m_price) + "; Pollution = " + list(m_pollution, 5) +
         "; LandValue = " + list(m_landValue, 4) + "; Aura = " + list(m_aura, 2) +
         "; WaterUse = " + std::to_string(m_waterUse) + "; Acres = " + std::to_string(m_acres) +
         "; Crime = " + list(m_crime, 2) + "; TrafficType = " +
         (HasTrafficType() ? s_cvt_e_TrafficType_.nameOf(m_trafficType) : std::to_string(m_trafficType)) + ";";
}

// ---------------------------------------------------------------------------
// Building

goBuilding::goBuilding() : m_occupancyState(0), m_genericType(0), m_trafficSlot(kNoTrafficSlot) {}

goBuilding::~goBuilding() {
  // The valve pass is told while the goBuilding part still exists. Parts of derived classes are
  // already destroyed, so virtual calls made from there reach goBuilding's versions at most.
  if (m_valvePass) m_valvePass->BuildingLeft(this);
}

const Class* goBuilding::_getDataClass() const { return &goBuilding::Data::s_typeInfo; }

const goBuilding::Data* goBuilding::_buildingData() const {
  IInstanceObject::Data* d = getData();
  return hxIsA<goBuilding::Data>(d) ? static_cast<const goBuilding::Data*>(d) : nullptr;
}

bool goBuilding::_Init(goCity* city) {
  _InitAgent(this, city);
  goTrafficLayer* traffic = city ? city->m_trafficLayer : nullptr;
  if (traffic) {
    goTrafficLayer::e_GenericBldgType type = goTrafficLayer::e_GenericBldgType(0);
    // When the layer has no type for this building, the earlier m_genericType stays; the
    // constructor set it to 0.
    if (traffic->GetGenericBuildingType(this, type)) m_genericType = uint8_t(type);
    // A new building takes the layer's next slot; a restored one keeps the
    // slot it was saved with, so it travels in the same week as before (a
    // save without one, or with one out of range, gets a new one).
    if (m_trafficSlot >= kTrafficSlots) {
      // The counter moves on before it is used and wraps at 12: after slot 11 the next building
      // gets (11 + 1) % 12 = 0. Successive new buildings are thus spread over the weeks of the
      // cycle.
      traffic->mNextTripSlot = (traffic->mNextTripSlot + 1) % kTrafficSlots;
      m_trafficSlot = uint8_t(traffic->mNextTripSlot);
    }
  }
  return true;
}

const goOccupant::Data* goBuilding::GetAttribData() const {
  goBuildingLayer* layer = g_city ? g_city->GetBuildingLayer() : nullptr;
  // Only the exact word 1 counts as occupied. Any further flag, for example 1 | 2 = 3, selects the
  // layer's default data, and the building's own data is used only if there is none. GetVisualFile
  // applies the same rule.
  if (layer && m_occupancyState != 1) {
    if (const goOccupant::Data* d = layer->GetDefaultData(this)) return d;
  }
  return goOccupant::GetAttribData();
}

HX_FILE_REF goBuilding::GetVisualFile(e_OccLayer layer) const {
  goBuildingLayer* buildings = g_city ? g_city->GetBuildingLayer() : nullptr;
  if (buildings && m_occupancyState != 1) {
    const HX_FILE_REF visual = buildings->GetDefaultVisual(this);
    if (File::valid(visual)) return visual;
  }
  return goOccupant::GetVisualFile(layer);
}

void goBuilding::SetBirthdate(const cRZDate&) {
  TW_LOG_INFO("Base SetBirthdate called date will be ignored (ignorable)\f");
}

bool goBuilding::NeedsPower() const {
  const Data* d = _buildingData();
  // Reads the building's own data, not GetAttribData, so the answer does not change with
  // occupancy. A building without building data counts as needing power, though PowerRequired
  // gives 0 for it.
  return d ? !d->m_ignoreUtils : true;
}

bool goBuilding::NeedsWater() const {
  const Data* d = _buildingData();
  return d ? !d->m_ignoreUtils : true;
}

uint8_t goBuilding::PowerRequired() const {
  const Data* d = _buildingData();
  // Only the low byte is returned: a consumption of 300 comes out as 300 - 256 = 44.
  return d ? uint8_t(d->m_powerConsumption & 0xFF) : 0;
}

// Replaces the whole word with the low byte of state, so flags above that byte are cleared as
// well: 0x0101 set to 1 becomes 0x0001, which counts as a change.
void goBuilding::SetOccupancyState(uint32_t state) {
  const unsigned short word = (unsigned short)(state & 0xFF);
  if (word == m_occupancyState) return;
  m_occupancyState = word;
  // The new word is stored first so that the valve pass and then the hook see the new state.
  // Setting the same state again returns above and notifies neither.
  if (m_valvePass) m_valvePass->BuildingStateChanged(this);
  on_occupancy_state_changed();
}

// Adds bits and cannot clear any; SetOccupancyState is the way to drop them.
void goBuilding::SetOccupancyStateFlag(uint32_t flag) {
  const unsigned short word = (unsigned short)(m_occupancyState | flag);
  if (word == m_occupancyState) return;
  m_occupancyState = word;
  if (m_valvePass) m_valvePass->BuildingStateChanged(this);
  // A flag wholly above the low byte, such as 0x100, reaches the valve pass but does not run the
  // hook.
  if (flag & 0xFF) on_occupancy_state_changed();
}

void goBuilding::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goOccupant::GetQueryInfo(lines);
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // Both answers start as false, so a missing city or layer shows up as not powered or not
  // watered.
  bool powered = false;
  bool watered = false;
  if (g_city && g_city->m_powerLayer) g_city->m_powerLayer->GetValue(x, z, powered);
  if (g_city && g_city->m_plumbingLayer) watered = g_city->m_plumbingLayer->IsWatered(x, z);
  QueryInfo power;
  power.label = "T( QI_LABEL_POWERED )";
  power.text = powered ? "T( QI_YES )" : "T( QI_NO_BAD )";
  // This line and the water line hold no variable, so a full list leaves nothing to release.
  lines.append(power);
  QueryInfo water;
  water.label = "T( QI_LABEL_WATERED )";
  water.text = watered ? "T( QI_YES )" : "T( QI_NO_BAD )";
  lines.append(water);
}

// ---------------------------------------------------------------------------
// Building data

goBuilding::Data::~Data() { m_vehicleProducer.release(); }

const Class* goBuilding::Data::getInstanceClass() const { return &goBuilding::s_typeInfo; }

bool goBuilding::Data::GetVehicleProducerAttrib(AssetRef& out) const {
  if (m_vehicleProducer.isEmpty()) return false;
  out = m_vehicleProducer;
  // The copy brings along the source's count. It is cleared so that addRef counts only the
  // reference that out now holds, which the caller has to release.
  out.count = 0;
  out.addRef();
  return true;
}

bool goBuilding::Data::SetVehicleProducerId(uint32_t id) {
  // Setting the current id again keeps the loaded producer. It also means that a load that failed
  // is not repeated by passing the same id.
  if (id == m_vehicleProducerId) return true;
  m_vehicleProducer.release();
  m_vehicleProducerId = id;
  // Loading may fail (no producer factory yet): the reference stays empty.
  SSStrtSimLayer::GetVclProducerAttrib(SSStrtSimLayer::MakeVehicleProducerAttribPath(id), m_vehicleProducer);
  // True says that the id was taken, not that a producer was loaded; GetVehicleProducerAttrib
  // returns false while the reference is empty.
  return true;
}

// ---------------------------------------------------------------------------
// Budget building

void goBuildingBudget::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goBuilding::GetQueryInfo(lines);
  QueryInfo funding;
  funding.label = "T( QI_LABEL_FUNDING )";
  funding.text = "T( QI_FUNDING_PER_MONTH )";
  funding.AddVariable(QueryInfo::NewUint32("Funding", m_monthlyBudget));
  // The line owns the "Funding" variable, so it must be released here if the full list refuses the
  // line.
  if (!lines.append(funding)) funding.Release();
}

void goBuildingBudget::SetFundingPercentage(int32_t percent) {
  // Negative percentages become 0, but there is no upper limit: 150 percent of an upkeep of 200
  // gives a budget of 300.
  const unsigned int p = percent < 0 ? 0u : unsigned(percent);
  m_fundingPercent = p;
  const float fraction = float(p) / 100.0f;
  // The cast drops the fraction, so an upkeep of 333 at 50 percent gives 166. The budget is stored
  // before the hook runs, and the hook receives 0.5 rather than 50.
  m_monthlyBudget = (unsigned int)(float(m_monthlyUpkeep) * fraction);
  _onFundingChanged(fraction);
}

// ---------------------------------------------------------------------------
// Mortal buildings

IBuildingMortal::IBuildingMortal() : m_birthDate(cRZDate().DayNumber()), m_lifeSpan(0), m_declineAge(0), m_defunct(false) {}

int32_t IBuildingMortal::GetAgeAt(const cRZDate& now) const {
  cRZDate born;
  born.Set(m_birthDate);
  // Counts calendar months and ignores the day: November 2000 to March 2001 is 12 + (3 - 11) = 4,
  // and the last day of a month to the next day is already 1. The casts to signed come first so
  // that a negative difference stays negative.
  const int32_t months = (int32_t(now.Year()) - int32_t(born.Year())) * 12 + (int32_t(now.Month()) - int32_t(born.Month()));
  // A date before the birth date would wrap to a huge unsigned age and turn
  // every aging building to rubble: such an age is 0.
  return months < 0 ? 0 : months;
}

int32_t IBuildingMortal::GetAge() const { return g_city ? GetAgeAt(g_city->GetSimDate()) : 0; }

// GetAge is never negative, so the cast is exact. The limit is in months and inclusive; with the
// constructor's decline age of 0 a building is aging from the start, even without a city.
bool IBuildingMortal::IsAging() const { return uint32_t(GetAge()) >= m_declineAge; }

}  // namespace Tarnwick
