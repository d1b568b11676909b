// The power layer: registration, conductor bookkeeping from the occupant and
// zone events, the monthly grid walk, the history and the saved rows.
#include "game/net/tarnwick_gopowerlayer.h"

#include <cstring>

#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gopowerplant.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_bit1.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/shell/tarnwick_game.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Decides which cells have power and how hard the plants run. Occupant and zone events keep
// mConductorBits, the needs and the plant list current; _update then walks the plants, and
// UpdatePowerGrid spreads out from one plant, gathers the other plants it reaches and deals their
// supply to the consumers. _assignUsage books the result on the plants and in the month's row. A
// plant's state carries it through a round: 0 not yet in a grid, 1 in the grid being worked on, 2
// finished. mWalking guards the plant list during a walk.
HX_CLASS_IMPL_EX(goPowerLayer, "goPowerLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("mCurrentMonth", mCurrentMonth, 0); REG_FLAGS(1);
  // The twelve saved names are repeated in kRowNames for the check in _postLoadObject. One renamed
  // here alone would look absent there and escape the check.
  REG_VALUE("mMonthlyPowerConsumption_0", mMonthly0);
  REG_VALUE("mMonthlyPowerConsumption_1", mMonthly1);
  REG_VALUE("mMonthlyPowerConsumption_2", mMonthly2);
  REG_VALUE("mMonthlyPowerConsumption_3", mMonthly3);
  REG_VALUE("mMonthlyPowerConsumption_4", mMonthly4);
  REG_VALUE("mMonthlyPowerConsumption_5", mMonthly5);
  REG_VALUE("mMonthlyPowerConsumption_6", mMonthly6);
  REG_VALUE("mMonthlyPowerConsumption_7", mMonthly7);
  REG_VALUE("mMonthlyPowerConsumption_8", mMonthly8);
  REG_VALUE("mMonthlyPowerConsumption_9", mMonthly9);
  REG_VALUE("mMonthlyPowerConsumption_10", mMonthly10);
  REG_VALUE("mMonthlyPowerConsumption_11", mMonthly11);
  REG_VALUE("mYearlyPowerConsumption", mYearlyPowerConsumption); REG_FLAGS(1);
  REG_VALUE("mNumAgingPlants", mNumAgingPlants, 0u); REG_FLAGS(1);
  REG_CHILD_MAP("PowerUsageHistory", mPowerUsageHistory);
}

// UpdatePowerGrid takes these shares from 1, so both ordinances together leave 0.85.
const float goPowerLayer::sSavingDueToPowerConservationOrdinance = 0.10f;
const float goPowerLayer::sSavingDueToStairwellLightingOrdinance = 0.05f;

namespace {

constexpr uint32_t kBuildingDestroyed = 8, kBuildingFireDamaged = 16;

const LayerHistorySpec kPowerHistory = {"PowerUsageHistory", "Couldn't create power usage history.", 100, 0, 1.0f,
                                   255, 104, 0};

const char* const kRowNames[12] = {
    "mMonthlyPowerConsumption_0", "mMonthlyPowerConsumption_1", "mMonthlyPowerConsumption_2",
    "mMonthlyPowerConsumption_3", "mMonthlyPowerConsumption_4", "mMonthlyPowerConsumption_5",
    "mMonthlyPowerConsumption_6", "mMonthlyPowerConsumption_7", "mMonthlyPowerConsumption_8",
    "mMonthlyPowerConsumption_9", "mMonthlyPowerConsumption_10", "mMonthlyPowerConsumption_11"};

}  // namespace

goPowerLayer::goPowerLayer()
    : cLayerAgent(kExecutionInterval_Month), mTotalCapacity(0), mTotalPowerUsed(0), mNumAgingPlants(0),
      mNumAgingNuclearPlants(0), mCurrentMonth(0), mMonthly0{}, mMonthly1{}, mMonthly2{}, mMonthly3{}, mMonthly4{}, mMonthly5{}, mMonthly6{},
      mMonthly7{}, mMonthly8{}, mMonthly9{}, mMonthly10{}, mMonthly11{}, mYearlyPowerConsumption{},
      mPowerUsageHistory(nullptr), mWidth(0), mWordsPerRow(0), mMaxX(0), mMaxZ(0), mSelectionBits(nullptr),
      mConductorBits(nullptr), mBitWordCount(0), mSpareCapacityPercent(0), mPowerConservationOn(0),
      mStairwellLightingOn(0), mPowerRequiredMap(nullptr), mNumConsumers(0), mNumPoweredConsumers(0),
      mNumUnpoweredConsumers(0), mTotalPowerNeeded(0), mWalking(0), mDeadNodes(false), mMonthStep(false), mNewCity(false), mSurface(nullptr),
      mZone(nullptr) {}

goPowerLayer::~goPowerLayer() {
  mPowerPlants.clear();
  _releaseGrids();
}

// ---------------------------------------------------------------------------
// Queries

int32_t* goPowerLayer::MonthRow(int m) {
  // The rows are separate members, and this table lets loops reach them by number. A month outside
  // 0 to 11 falls back to row 0.
  static int32_t (goPowerLayer::*const kRows[12])[kSourceTypeCount] = {
      &goPowerLayer::mMonthly0, &goPowerLayer::mMonthly1, &goPowerLayer::mMonthly2,  &goPowerLayer::mMonthly3,
      &goPowerLayer::mMonthly4, &goPowerLayer::mMonthly5, &goPowerLayer::mMonthly6,  &goPowerLayer::mMonthly7,
      &goPowerLayer::mMonthly8, &goPowerLayer::mMonthly9, &goPowerLayer::mMonthly10, &goPowerLayer::mMonthly11};
  return this->*kRows[m < 0 || m > 11 ? 0 : m];
}

// The answer is in powered; the return value is true even off the map, where powered is false.
// Zone cheat flag 0 overrides the map and makes powered true wherever the cell lies.
bool goPowerLayer::GetValue(uint32_t x, uint32_t z, bool& powered) const {
  powered = mPowerMap.IsValid() && x < mPowerMap.Width() && z < mPowerMap.Height() && mPowerMap.At(x, z);
  if (mZone && mZone->GetCheatFlag(0)) powered = true;
  return true;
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
  // Compares the class objects themselves, so a class derived from one in the table is not found.
  // On false, out is left as it was.
  for (const Entry& e : kCapacities)
    if (e.cls == cls) {
      out = e.capacity;
      return true;
    }
  return false;
}

bool goPowerLayer::GetPowerPlantBuilt() const { return GetPowerPlantCount() != 0; }

// A plant that leaves during a walk keeps its node for a while with a null pointer, so the length
// of the list could count too many.
uint32_t goPowerLayer::GetPowerPlantCount() const {
  uint32_t n = 0;
  for (const tPowerPlantNode& node : mPowerPlants)
    if (node.plant) ++n;
  return n;
}

bool goPowerLayer::IsConductor(uint32_t x, uint32_t z) const {
  return mConductorBits && x <= mMaxX && z <= mMaxZ && Bit1_PixelTest(mConductorBits, mWidth, x, z);
}

// The callback may cause plants to leave. While mWalking is up, onOccupantRemoved nulls the entry
// but keeps the node, so n->next stays good; the nulled nodes go once the outermost walk is over.
void goPowerLayer::GetPowerPlants(tPowerPlantCallback* callback) {
  if (!callback) return;
  ++mWalking;
  for (auto* n = mPowerPlants.getFirst(); n; n = n->next)
    if (n->value.plant) callback->Call(n->value.plant);
  --mWalking;
  _dropDeadNodes();
}

void goPowerLayer::SetBirthDate(const cRZDate& date) {
  for (const tPowerPlantNode& node : mPowerPlants)
    if (node.plant) node.plant->SetBirthdate(date);
}

// ---------------------------------------------------------------------------
// Conductors

bool goPowerLayer::SetsWireBits(const goOccupant* occ) {
  if (!occ) return false;
  if (const goBuilding* b = hxCast<const goBuilding>(occ))
    return !b->GetOccupancyStateFlag(kBuildingDestroyed | kBuildingFireDamaged);
  // A power-line piece, or a road or rail piece that carries a line.
  return hxIsA<goPowerLineOccupant>(occ) || (hxIsA<goNetworkOccupant>(occ) && occ->IsGeomFlag(0x400000));
}

// A zoned cell conducts by itself, with or without a building on it; unzoned land and landfill do
// not.
bool goPowerLayer::_zoneConducts(uint32_t x, uint32_t z) const {
  uint8_t zone = 0;
  if (!mZone || !mZone->GetValue(x, z, zone)) return false;
  return zone != goZoneLayer::kUndefinedZone && zone != goZoneLayer::kLandfill;
}

// Widens a cell rectangle by the two cells a conductor reaches, cut at the map edges, far edges
// included. The cell (10, 10) gives 8 to 12 both ways; at x = 1 the low side stops at 0, where 1 -
// 2 would wrap.
sIGZRectUint32 goPowerLayer::_box(uint32_t x0, uint32_t z0, uint32_t x1, uint32_t z1) const {
  sIGZRectUint32 r;
  r.x0 = x0 >= 2 ? x0 - 2 : 0;
  r.z0 = z0 >= 2 ? z0 - 2 : 0;
  r.x1 = x1 + 2 < mMaxX ? x1 + 2 : mMaxX;
  r.z1 = z1 + 2 < mMaxZ ? z1 + 2 : mMaxZ;
  return r;
}

void goPowerLayer::_setBox(const sIGZRectUint32& r) {
  for (uint32_t z = r.z0; z <= r.z1; ++z)
    for (uint32_t x = r.x0; x <= r.x1; ++x) Bit1_PixelSet(mConductorBits, mWidth, x, z);
}

void goPowerLayer::_clearBox(const sIGZRectUint32& r) {
  for (uint32_t z = r.z0; z <= r.z1; ++z)
    for (uint32_t x = r.x0; x <= r.x1; ++x) Bit1_PixelClear(mConductorBits, mWidth, x, z);
}

// Takes back the bits of something that has gone but keeps those its neighbours still give. The
// box is cleared, then a cell that is still clear looks for a conductor near it. With a wire at x
// = 10 gone, 8 to 12 are cleared; another at 13 reaches 11 to 15 and so restores 11 and 12.
void goPowerLayer::_rederiveBox(const sIGZRectUint32& r) {
  _clearBox(r);
  for (uint32_t x = r.x0; x <= r.x1; ++x)
    for (uint32_t z = r.z0; z <= r.z1; ++z)
      if (!Bit1_PixelTest(mConductorBits, mWidth, x, z)) UpdateWireBit(x, z);
}

// A conductor that covers (x, z) must itself lie within two cells of it, so searching that box is
// enough. The first one found sets its whole box, which includes (x, z), and the search can stop.
// This relies on a removed occupant no longer being found on its cells.
void goPowerLayer::UpdateWireBit(uint32_t x, uint32_t z) {
  const sIGZRectUint32 r = _box(x, z, x, z);
  for (uint32_t cx = r.x0; cx <= r.x1; ++cx)
    for (uint32_t cz = r.z0; cz <= r.z1; ++cz) {
      goOccupant* occ = nullptr;
      if (mSurface && mSurface->GetOccupantAtCell(cx, cz, &occ) && SetsWireBits(occ)) {
        sIGZRectUint32 f;
        occ->GetBoundingRectInCellCoords(f);
        _setBox(_box(f.x0, f.z0, f.x1, f.z1));
        return;
      }
      if (_zoneConducts(cx, cz)) {
        _setBox(_box(cx, cz, cx, cz));
        return;
      }
    }
}

// A conducting zone just adds bits. For one that does not conduct, a clear bit means there is
// nothing to take back, which spares the search.
void goPowerLayer::CellChanged(uint32_t x, uint32_t z) {
  if (!mConductorBits || x > mMaxX || z > mMaxZ) return;
  if (_zoneConducts(x, z)) _setBox(_box(x, z, x, z));
  else if (Bit1_PixelTest(mConductorBits, mWidth, x, z)) _rederiveBox(_box(x, z, x, z));
}

e_evResult goPowerLayer::onOccupantInserted(const goOccupantManager::geInserted* ev) {
  goOccupant* occ = ev ? ev->occupant : nullptr;
  // An occupant already recorded is passed over, so a repeated insertion does not count its need
  // twice.
  if (!mConductorBits || !SetsWireBits(occ) || mConductors.count(occ)) return EV_RESULT_HANDLED;
  // The record keeps the box, the anchor and the need as they were on insertion, so that
  // onOccupantRemoved takes back the same figures even if the occupant has changed since.
  tConductorRecord rec;
  sIGZRectUint32 f;
  occ->GetBoundingRectInCellCoords(f);
  if (f.x0 > mMaxX || f.z0 > mMaxZ) return EV_RESULT_HANDLED;
  rec.box = _box(f.x0, f.z0, f.x1, f.z1);
  _setBox(rec.box);
  occ->GetLocationInCellCoords(rec.anchorX, rec.anchorZ);
  // The anchor indexes mPowerRequiredMap, so one off the map is replaced by the footprint's low
  // corner, which was tested above.
  if (rec.anchorX > mMaxX || rec.anchorZ > mMaxZ) {
    rec.anchorX = f.x0;
    rec.anchorZ = f.z0;
  }
  if (const goBuilding* b = hxCast<const goBuilding>(occ)) {
    rec.need = b->PowerRequired();
    mPowerRequiredMap[rec.anchorX + rec.anchorZ * mWidth] = rec.need;
    // A building that needs nothing still conducts, but it is no consumer.
    if (rec.need) {
      ++mNumConsumers;
      mTotalPowerNeeded += rec.need;
    }
  }
  if (goPowerPlant* plant = hxCast<goPowerPlant>(occ)) {
    rec.plant = true;
    tPowerPlantNode node;
    node.plant = plant;
    mPowerPlants.append(node);
  }
  mConductors[occ] = rec;
  // A plant's land is unzoned (the zone event re-derives the bits around it),
  // all but the placed-building mark its placement writes after this event:
  // a loaded plant, inserted again, keeps the land as the live city held it.
  if (rec.plant && mZone)
    for (uint32_t x = f.x0; x <= std::min(f.x1, mMaxX); ++x)
      for (uint32_t z = f.z0; z <= std::min(f.z1, mMaxZ); ++z) {
        uint8_t zone = 0;
        if (mZone->GetValue(x, z, zone) && zone != goZoneLayer::kUndefinedZone &&
            zone != goZoneLayer::kPloppedBuilding)
          mZone->SetValue(x, z, uint8_t(goZoneLayer::kUndefinedZone));
      }
  return EV_RESULT_HANDLED;
}

e_evResult goPowerLayer::onOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  goOccupant* occ = ev ? ev->occupant : nullptr;
  if (!IsInitialized() || !occ) return EV_RESULT_HANDLED;
  const auto it = mConductors.find(occ);
  if (it == mConductors.end()) return EV_RESULT_HANDLED;
  // Copied, because the erase below destroys the entry it comes from.
  const tConductorRecord rec = it->second;
  mConductors.erase(it);
  if (mPowerRequiredMap) mPowerRequiredMap[rec.anchorX + rec.anchorZ * mWidth] = 0;
  if (rec.need) {
    mTotalPowerNeeded = mTotalPowerNeeded > rec.need ? mTotalPowerNeeded - rec.need : 0;
    mNumConsumers = mNumConsumers > 0 ? mNumConsumers - 1 : 0;
  }
  if (rec.plant) {
    for (auto* n = mPowerPlants.getFirst(); n; n = n->next)
      if (n->value.plant == occ) {
        n->value.plant = nullptr;  // unlinked now, or after the walk under way
        mDeadNodes = true;
        break;
      }
    _dropDeadNodes();
  }
  if (mConductorBits) _rederiveBox(rec.box);
  return EV_RESULT_HANDLED;
}

void goPowerLayer::_dropDeadNodes() {
  // Waits until the outermost walk has ended; freeing a node earlier could take away the one a
  // loop is standing on.
  if (mWalking || !mDeadNodes) return;
  tPowerPlantNode dead;
  mPowerPlants.remove(dead);
  mDeadNodes = false;
}

e_evResult goPowerLayer::onCellChanged(const ICityChangeSender::geCellChanged* ev) {
  if (ev) CellChanged(ev->x, ev->z);
  return EV_RESULT_HANDLED;
}

e_evResult goPowerLayer::onCellsChanged(const ICityChangeSender::geCellsChanged* ev) {
  if (!ev || !mConductorBits || ev->x0 > mMaxX || ev->z0 > mMaxZ) return EV_RESULT_HANDLED;
  const sIGZRectUint32 r = _box(ev->x0, ev->z0, std::min(ev->x1, mMaxX), std::min(ev->z1, mMaxZ));
  // The whole rectangle is judged by the zone of its first corner, so the event has to describe
  // cells of one zone.
  if (_zoneConducts(ev->x0, ev->z0)) _setBox(r);
  else _rederiveBox(r);
  return EV_RESULT_HANDLED;
}

e_evResult goPowerLayer::onAllCellsChanged(const ICityChangeSender::geAllCellsChanged*) {
  for (uint32_t x = 0; x <= mMaxX && mConductorBits; ++x)
    for (uint32_t z = 0; z <= mMaxZ; ++z) CellChanged(x, z);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Monthly update

bool goPowerLayer::_autoPowerLine() const {
  // Prefers the Game above this layer in the object tree and falls back to the global one; with
  // neither, the option counts as off.
  const Game* game = findAncestor<Game>();
  if (!game) game = g_game;
  return game && game->m_autoPowerLine;
}

void goPowerLayer::UpdateLayer(tExecutionInterval k) { _update(k, k == kExecutionInterval_Month); }

// k decides whether the month's slot moves on, and plantRound whether the plants are updated and
// their usage is booked. A month step does both; SimulationBegin passes no interval and asks for
// the plant round just for a new city.
void goPowerLayer::_update(tExecutionInterval k, bool plantRound) {
  if (!mConductorBits || !mPowerMap.IsValid()) return;
  const goOrdinanceLayer* ord = m_city ? m_city->m_ordinanceLayer : nullptr;
  mPowerConservationOn = ord && ord->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_PowerConservation);
  mStairwellLightingOn = ord && ord->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_StairwellLighting);
  if (mCurrentMonth < 0 || mCurrentMonth > 11) mCurrentMonth = 0;
  if (k == kExecutionInterval_Month) {
    // The slot ahead still holds the figures of twelve months ago. They leave the yearly total
    // before the slot is cleared, and the new ones join it at the end: a total of 1200 that drops
    // 100 and gains 130 becomes 1230.
    mCurrentMonth = mCurrentMonth >= 11 ? 0 : mCurrentMonth + 1;
    for (uint32_t t = 0; t < kSourceTypeCount; ++t) {
      mYearlyPowerConsumption[t] -= MonthRow(mCurrentMonth)[t];
      MonthRow(mCurrentMonth)[t] = 0;
    }
  }
  mTotalCapacity = mTotalPowerUsed = 0;
  mNumPoweredConsumers = mNumUnpoweredConsumers = 0;
  // UpdatePowerGrid switches cells on but not off, so the last round's result has to go first.
  std::memset(static_cast<void*>(const_cast<bool*>(mPowerMap.Data())), 0, mPowerMap.ByteSize());

  mMonthStep = plantRound;
  ++mWalking;
  // Plants are updated in a loop of their own, before the first grid is walked: a grid adds up the
  // capacity of several plants, and those further down the list must be up to date by then.
  for (auto* n = mPowerPlants.getFirst(); n;) {
    auto* next = n->next;  // the plant may leave the map inside Update
    n->value.state = 0;
    if (n->value.plant && mMonthStep) n->value.plant->Update();
    n = next;
  }
  mNumAgingPlants = mNumAgingNuclearPlants = 0;
  for (auto* n = mPowerPlants.getFirst(); n; n = n->next) {
    goPowerPlant* plant = n->value.plant;
    // A state other than 0 means an earlier grid has taken this plant in, so the same grid is not
    // walked twice.
    if (!plant || n->value.state != 0) continue;
    if (plant->IsAging()) {
      ++mNumAgingPlants;
      if (plant->PowerSourceType() == 5) ++mNumAgingNuclearPlants;
    }
    uint32_t x = 0, z = 0;
    plant->GetLocationInCellCoords(x, z);
    if (x <= mMaxX && z <= mMaxZ) UpdatePowerGrid(x, z);
  }
  --mWalking;
  _dropDeadNodes();

  if (k == kExecutionInterval_Month)
    for (uint32_t t = 0; t < kSourceTypeCount; ++t)
      mYearlyPowerConsumption[t] += MonthRow(mCurrentMonth)[t];
  // Usage can pass capacity, because a grid may be loaded to 110 percent; that counts as 0 spare.
  // The test also keeps a capacity of 0 out of the division. 3000 used of 4000 gives 25.
  mSpareCapacityPercent =
      mTotalPowerUsed < mTotalCapacity ? (mTotalCapacity - mTotalPowerUsed) * 100u / mTotalCapacity : 0u;
  mNumUnpoweredConsumers = mNumConsumers > mNumPoweredConsumers ? mNumConsumers - mNumPoweredConsumers : 0;
}

// Expects mSelectionBits to be all zero and leaves it so: the words are cleared as the supply is
// dealt out, and the remaining rows when it runs out.
void goPowerLayer::UpdatePowerGrid(uint32_t x, uint32_t z) {
  Bit1_PixelSet(mSelectionBits, mWidth, x, z);
  uint32_t rowBegin = z, rowEnd = z + 1;
  // With this option the conductors are ignored and the selection simply grows outwards. That
  // growth reports no band of rows, so the whole map is searched.
  if (_autoPowerLine()) {
    Bit1_Grow(mSelectionBits, mWidth, kGrowRounds);
    rowBegin = 0;
    rowEnd = mWidth;
  } else {
    Bit1_SelectionGrow(mSelectionBits, mConductorBits, mWidth, kGrowRounds, rowBegin, rowEnd);
    // An empty band would skip even the plant's own cell, so its row is put back.
    if (rowEnd < rowBegin) rowBegin = z, rowEnd = z + 1;
  }
  if (rowEnd > mMaxZ + 1) rowEnd = mMaxZ + 1;

  uint32_t capacity = 0;
  // Plants standing on the selection pool their capacity. The mark 1 tells _assignUsage which
  // plants belong to this grid.
  for (auto* n = mPowerPlants.getFirst(); n; n = n->next) {
    goPowerPlant* plant = n->value.plant;
    if (!plant || n->value.state != 0) continue;
    uint32_t px = 0, pz = 0;
    plant->GetLocationInCellCoords(px, pz);
    if (px > mMaxX || pz > mMaxZ || !Bit1_PixelTest(mSelectionBits, mWidth, px, pz)) continue;
    capacity += plant->ActualCapacity();
    n->value.state = 1;
  }
  mTotalCapacity += capacity;
  // Plants may run at up to 110 percent: a capacity of 3000 supplies 3300.
  const uint32_t supply = uint32_t(float(capacity) * 1.1f);
  float divisor = 1.0f;
  if (mPowerConservationOn) divisor -= sSavingDueToPowerConservationOrdinance;
  if (mStairwellLightingOn) divisor -= sSavingDueToStairwellLightingOrdinance;
  // Savings enlarge the budget, and consumers are charged their full need. With both ordinances,
  // 3300 / 0.85 gives 3882.
  uint32_t budget = uint32_t(float(supply) / divisor);

  // Rows are served from low z and cells from low x, so when supply is short it is the high end of
  // the grid that goes dark.
  for (uint32_t row = rowBegin; row < rowEnd; ++row) {
    uint32_t* words = mSelectionBits + row * mWordsPerRow;
    for (uint32_t w = 0; w < mWordsPerRow; ++w) {
      uint32_t bits = words[w];
      words[w] = 0;
      for (uint32_t bit = 0; bits; ++bit, bits >>= 1) {
        if (!(bits & 1u)) continue;
        const uint32_t cx = w * 32 + bit;
        // Cells without a consumer are powered too and cost nothing.
        mPowerMap.At(cx, row) = true;
        const uint8_t need = mPowerRequiredMap[cx + row * mWidth];
        if (!need) continue;
        ++mNumPoweredConsumers;
        if (need <= budget) {
          budget -= need;
          continue;
        }
        // The supply ran out: this consumer keeps its power, nothing after it gets any.
        for (uint32_t r = row; r < rowEnd; ++r) std::memset(mSelectionBits + r * mWordsPerRow, 0, mWordsPerRow * 4);
        mTotalPowerUsed += supply;
        _assignUsage(supply, capacity);
        return;
      }
    }
  }
  // Turns the rest of the budget back into real supply. If 2000 of the 3882 were needed, 1882 *
  // 0.85 leaves 1599, and the 1701 used are about 85 percent of the need.
  const uint32_t left = uint32_t(float(budget) * divisor);
  const uint32_t used = supply > left ? supply - left : 0;
  mTotalPowerUsed += used;
  _assignUsage(used, capacity);
}

// Shares the usage among the grid's plants in proportion to capacity: 2000 used by plants of 3000
// and 1000 is a factor of 0.5, hence 1500 and 500. With no capacity the fallback factor avoids a
// division by 0, and the usage still comes out as 0.
void goPowerLayer::_assignUsage(uint32_t supplyUsed, uint32_t capacity) {
  const float factor = capacity ? float(supplyUsed) / float(capacity) : 1.1f;
  for (auto* n = mPowerPlants.getFirst(); n; n = n->next) {
    goPowerPlant* plant = n->value.plant;
    if (!plant || n->value.state != 1) continue;
    // Moved on even outside a plant round, or the next grid's call would take these plants for its
    // own.
    n->value.state = 2;
    if (!mMonthStep) continue;
    const uint32_t usage = uint32_t(float(plant->ActualCapacity()) * factor);
    plant->SetUsage(usage);
    const uint32_t type = plant->PowerSourceType();
    if (type < kSourceTypeCount) MonthRow(mCurrentMonth)[type] += int32_t(usage);
  }
}

void goPowerLayer::UpdateUsageHistory() {
  if (!m_city) return;
  unsigned month = 0, day = 0, year = 0;
  m_city->GetDate(month, day, year);
  // The history holds spare capacity in percent, which UpdateLayer has to work out first.
  PushLayerHistory(mPowerUsageHistory, mSpareCapacityPercent, month, year);
}

bool goPowerLayer::Simulate(tExecutionInterval k) {
  if (k != kExecutionInterval_Month) return true;
  UpdateLayer(k);
  UpdateUsageHistory();
  // The power map was rebuilt as a whole, so the event covers all of it, with right and bottom one
  // past the last cell.
  goCityLayer::geAreaUpdated ev;
  ev.left = 0;
  ev.top = 0;
  ev.right = int32_t(mWidth);
  ev.bottom = int32_t(mMaxZ + 1);
  _dispatchGameEvent(&ev);
  return true;
}

// ---------------------------------------------------------------------------
// Life cycle

void goPowerLayer::_releaseGrids() {
  MemoryManager::Free(MEM_MAIN, mSelectionBits);
  MemoryManager::Free(MEM_MAIN, mConductorBits);
  MemoryManager::Free(MEM_MAIN, mPowerRequiredMap);
  // Nulled because _Init, _Shutdown and the destructor may run this one after another, and because
  // a null mConductorBits tells the event handlers that there is no grid.
  mSelectionBits = mConductorBits = nullptr;
  mPowerRequiredMap = nullptr;
  mPowerMap.Destroy();
}

bool goPowerLayer::_Init(bool newCity) {
  if (!m_city) return false;
  mSurface = m_city->GetOccupantManager(0);
  mZone = m_city->GetZoneLayer();
  if (!mSurface) return false;
  const uint32_t cx = m_city->CellCountX(), cz = m_city->CellCountZ();
  // Rows are stored in whole 32-bit words and mWidth serves as the side both ways, so the map must
  // be square with a side that is a multiple of 32. A side of 64 gives 2 words a row and 128 in
  // all.
  if (cx == 0 || cz == 0 || cx % 32 != 0 || cx != cz) {
    TW_LOG_ERROR("^Ra city of %u by %u cells has no power grid.^^\f", cx, cz);
    return false;
  }
  _releaseGrids();
  mPowerPlants.clear();
  // The records start empty, so occupants have to be inserted after this point for the layer to
  // know them.
  mConductors.clear();
  mWidth = cx;
  mWordsPerRow = cx / 32;
  mMaxX = cx - 1;
  mMaxZ = cz - 1;
  mBitWordCount = cx * cz / 32;
  mSelectionBits = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_MAIN, mBitWordCount * 4ul));
  mConductorBits = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_MAIN, mBitWordCount * 4ul));
  mPowerRequiredMap = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_MAIN, size_t(cx) * cz));
  // The grids exist together or not at all, so a test of mConductorBits can stand for the others.
  if (!mSelectionBits || !mConductorBits || !mPowerRequiredMap || !mPowerMap.Create(cx, cz)) {
    _releaseGrids();
    TW_LOG_ERROR("^Rno memory for the grids.^^\f");
    return false;
  }
  std::memset(mSelectionBits, 0, mBitWordCount * 4ul);
  std::memset(mConductorBits, 0, mBitWordCount * 4ul);
  std::memset(mPowerRequiredMap, 0, size_t(cx) * cz);
  mNumConsumers = mNumPoweredConsumers = mNumUnpoweredConsumers = mTotalPowerNeeded = 0;
  mTotalCapacity = mTotalPowerUsed = mSpareCapacityPercent = 0;
  mPowerConservationOn = mStairwellLightingOn = 0;
  mNewCity = newCity;
  mSurface->addUniqueListener<&goPowerLayer::onOccupantInserted>(this);
  mSurface->addUniqueListener<&goPowerLayer::onOccupantRemoved>(this);
  if (mZone) {
    mZone->addUniqueListener<&goPowerLayer::onCellChanged>(this);
    mZone->addUniqueListener<&goPowerLayer::onCellsChanged>(this);
    mZone->addUniqueListener<&goPowerLayer::onAllCellsChanged>(this);
  }
  // A loaded city keeps the rows, the yearly total, the month and the history it already holds.
  if (newCity) {
    for (int m = 0; m < 12; ++m) std::memset(MonthRow(m), 0, sizeof mMonthly0);
    std::memset(mYearlyPowerConsumption, 0, sizeof mYearlyPowerConsumption);
    mCurrentMonth = 0;
    mNumAgingPlants = 0;
    if (mPowerUsageHistory) {
      mPowerUsageHistory->destroy();
      mPowerUsageHistory = nullptr;
    }
  }
  if (!mPowerUsageHistory) {
    // A new city, or a loaded one whose history was missing: made anew.
    mPowerUsageHistory = CreateLayerHistory(this, kPowerHistory);
    if (!mPowerUsageHistory) {
      _Shutdown();
      return false;
    }
    mPowerUsageHistory->SetAutoMax(true);
  }
  ColourLayerHistory(mPowerUsageHistory, kPowerHistory);
  return true;
}

bool goPowerLayer::SimulationBegin() {
  if (!cLayerAgent::SimulationBegin()) return false;
  // Derives the bits from the zones as they now stand, since cells zoned before the layer began to
  // listen sent it no event.
  for (uint32_t x = 0; x <= mMaxX && mConductorBits; ++x)
    for (uint32_t z = 0; z <= mMaxZ; ++z) CellChanged(x, z);
  // Not a month step: a new or loaded city is powered before its first month
  // ends. A new city's plants also age and draw their usage into the current
  // month slot; a loaded city's plants and slots already hold that round from
  // the live city that was saved (their values are saved), so a load powers
  // the map only and gives the live city back.
  _update(kExecutionInterval_None, mNewCity);
  return true;
}

bool goPowerLayer::SimulationEnd() { return cLayerAgent::SimulationEnd(); }

bool goPowerLayer::_Shutdown() {
  mPowerPlants.clear();
  mConductors.clear();
  mDeadNodes = false;
  mPowerUsageHistory = nullptr;
  // Listeners are unhooked while the pointers are still set and before the grids are freed.
  if (mSurface) mSurface->removeListeners(this);
  if (mZone) mZone->removeListeners(this);
  mSurface = nullptr;
  mZone = nullptr;
  _releaseGrids();
  return cLayerAgent::_Shutdown();
}

bool goPowerLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings) {
    // The months are checked before the yearly total, which may have to be rebuilt from them.
    for (int m = 0; m < 12; ++m) {
      const ValueType t = it->getValueType(kRowNames[m]);
      // An absent row keeps its zeros; one of another type or size is reset.
      if (t.type == VAL_UNKNOWN || (t.type == VAL_INT32 && t.getCount() == kSourceTypeCount)) continue;
      TW_LOG_WARNING("^Y'%s' does not hold 10 entries; reset.^^\f",
                              kRowNames[m]);
      std::memset(MonthRow(m), 0, sizeof mMonthly0);
    }
    const ValueType y = it->getValueType("mYearlyPowerConsumption");
    if (y.type != VAL_UNKNOWN && (y.type != VAL_INT32 || y.getCount() != kSourceTypeCount)) {
      TW_LOG_WARNING("^Y'mYearlyPowerConsumption' rebuilt from the months.^^\f");
      for (uint32_t t = 0; t < kSourceTypeCount; ++t) {
        mYearlyPowerConsumption[t] = 0;
        for (int m = 0; m < 12; ++m) mYearlyPowerConsumption[t] += MonthRow(m)[t];
      }
    }
    // Checked here because the month picks the row that the next usage is booked in.
    if (mCurrentMonth < 0 || mCurrentMonth > 11) {
      TW_LOG_WARNING("^Y'mCurrentMonth' %d outside 0-11; reset.^^\f",
                              int(mCurrentMonth));
      mCurrentMonth = 0;
    }
  }
  return cLayerAgent::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
