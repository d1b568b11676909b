// The water-supply layer: registration, sources, pipes and consumers from the
// occupant events, queries, the saved wet map and the life cycle. The monthly
// pass is in tarnwick_goplumbinglayer_monthly.cpp.
#include "game/net/tarnwick_goplumbinglayer.h"

#include <cstring>
#include <initializer_list>

#include "engine/game/enSession.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/building/tarnwick_gowaterbuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_bit1.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "game/sim/tarnwick_gopollutionlayer.h"
#include "game/sim/tarnwick_gridlayer.h"
#include "game/sim/tarnwick_layerhistory.h"
#include "platform/archive/hxzFormat.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// Keeps the water network in step with the city's occupants and answers questions about it. _Init
// sizes the bit grids, finds the managers and layers and then listens for occupant events. An
// inserted source adds a pump entry and a conducting footprint, another building adds one consumer
// cell, and a pipe adds conducting cells. mRecords remembers what each surface building added, so
// that its removal undoes exactly that. The wet map lives longer than the other grids: it is
// loaded before _Init sizes them, kept if it fits, and stays through _Shutdown.
HX_CLASS_IMPL_EX(goPlumbingLayer, "goPlumbingLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("localBuyerDeal", localBuyerDeal); REG_FLAGS(1);
  REG_VALUE("localSellerDeal", localSellerDeal); REG_FLAGS(1);
  REG_VALUE("lastCapacity", lastCapacity, (long long)0); REG_FLAGS(1);
  REG_VALUE("lastWaterUsage", lastWaterUsage, (long long)0); REG_FLAGS(1);
  REG_VALUE("HowManyBuildingsNotWatered", HowManyBuildingsNotWatered, 0u); REG_FLAGS(1);
  REG_VALUE("HowManyBuildings", HowManyBuildings, 0u); REG_FLAGS(1);
  REG_VALUE("mAverageWaterPollutionInPumps", mAverageWaterPollutionInPumps, 0u); REG_FLAGS(1);
  REG_VALUE("mNumPumpsAging", mNumPumpsAging, 0u); REG_FLAGS(1);
  REG_CHILD_MAP("WaterUsage", mWaterUsage);
}

HX_CLASS_IMPL_EX(goPlumbingLayer::geUpdated, "geUpdated", &goPlumbingLayer::s_typeInfo, &GameEvent::s_typeInfo,
                 HX_ALLOC, 0) {}

namespace {

constexpr uint32_t kDestroyedOrFireDamaged = 8 | 16;

// Used both to create the history and to colour it, so a loaded history gets the same colours as a
// new one.
const LayerHistorySpec kWaterHistory = {"WaterUsage", "Couldn't create water usage history.", 100, 0, 1.0f,
                                   126, 147, 217};

// Water units a cell of footprint, by class (or its ancestor), of the occupants
// that are no building kind (a kind's data gives its "WaterUse").
#define TW_W(NAME, UNITS) {"Tarnwick::" NAME, UNITS, 0}
const cClassEffectTable::Row kConsumption[] = {
    TW_W("ResLowDLowLV", 2),        TW_W("ResLowDMedLV", 2),        TW_W("ResLowDHighLV", 3),
    TW_W("ResMedDLowLV", 5),        TW_W("ResMedDMedLV", 6),        TW_W("ResMedDHighLV", 8),
    TW_W("ResHighDLowLV", 11),      TW_W("ResHighDMedLV", 13),      TW_W("ResHighDHighLV", 14),
    TW_W("ComLowDLowMedLV", 1),     TW_W("ComLowDMedHighLV", 2),    TW_W("ComMedDLowMedLV", 4),
    TW_W("ComMedDMedHighLV", 6),    TW_W("ComHighDLowMedLV", 8),    TW_W("ComHighDMedHighLV", 10),
    TW_W("IndDirtyLowD", 2),        TW_W("IndDirtyMedD", 5),        TW_W("IndDirtyHighD", 11),
    TW_W("IndCleanLowD", 1),        TW_W("IndCleanMedD", 5),        TW_W("IndCleanHighD", 9),
    TW_W("IndAgriculture", 10),     TW_W("Airport", 8),             TW_W("Seaport", 6),
};
#undef TW_W

// One table shared by all plumbing layers, filled on the first call. The count test keeps later
// calls from filling it again.
cClassEffectTable& consumptionTable() {
  static cClassEffectTable table;
  if (table.GetCount() == 0) {
    table.Fill("goPlumbingLayer", kConsumption, sizeof kConsumption / sizeof kConsumption[0]);
    // A building kind's "WaterUse", when its data carries it.
    table.SetKindColumn([](const goOccupant* occ, tClassEffect& out) {
      const goBuilding::Data* d = goBuilding::Data::Of(occ);
      // False leaves the output untouched, for an occupant without kind data or whose data has no
      // water figure.
      if (!d || !d->HasWaterUse()) return false;
      out.effect = int16_t(d->m_waterUse);
      return true;
    });
  }
  return table;
}

}  // namespace

// With mSide at 0 and the pointers null, cell queries answer false and grid writes do nothing
// until _Init has run.
goPlumbingLayer::goPlumbingLayer()
    : cLayerAgent(kExecutionInterval_Month), mNumPumpsAging(0), mAverageWaterPollutionInPumps(0), lastCapacity(0),
      lastWaterUsage(0), HowManyBuildings(0), HowManyBuildingsNotWatered(0), localSellerDeal{}, localBuyerDeal{},
      mWaterUsage(nullptr), mSide(0), mWords(0), mSurface(nullptr), mPipes(nullptr), mOrdinance(nullptr),
      mPower(nullptr), mPollution(nullptr), mTerrain(nullptr), mBudget(nullptr), mZone(nullptr),
      mWetChangeMap(nullptr), mWetMap(nullptr), mConsumerMap(nullptr), mConductorMap(nullptr), mPassStamp(0),
      mConservationOn(0), mMetersOn(0), mTerrainCellsX(0), mTerrainCellsZ(0), mInPass(false) {}

// The wet map is freed separately because _freeGrids leaves it out.
goPlumbingLayer::~goPlumbingLayer() {
  for (Pump* p : mPumps) delete p;
  mPumps.clear();
  _freeGrids();
  MemoryManager::Free(MEM_MAIN, mWetMap);
  mWetMap = nullptr;
}

// ---------------------------------------------------------------------------
// Grids

uint32_t* goPlumbingLayer::_allocGrid() const {
  // One bit a cell makes mWords words of 4 bytes, so mWords must be set first. A failed allocation
  // comes back as null, and _Init tests all its grids together.
  uint32_t* g = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_MAIN, mWords * 4ul));
  if (g) std::memset(g, 0, mWords * 4ul);
  return g;
}

// Leaves mWetMap alone, since _Init calls this after deciding to keep a loaded one. The pointers
// are nulled so that _setRect and the cell tests see that there is no grid.
void goPlumbingLayer::_freeGrids() {
  MemoryManager::Free(MEM_MAIN, mWetChangeMap);
  MemoryManager::Free(MEM_MAIN, mConsumerMap);
  MemoryManager::Free(MEM_MAIN, mConductorMap);
  mWetChangeMap = mConsumerMap = mConductorMap = nullptr;
}

// Only the upper corner is cut, so callers must first reject a rectangle that starts off the grid.
// That check also covers mSide 0, where mSide - 1 would wrap. On a side of 64, cells 62 to 65
// become 62 to 63.
sIGZRectUint32 goPlumbingLayer::_clampRect(const sIGZRectUint32& r) const {
  sIGZRectUint32 c = r;
  if (c.x1 >= mSide) c.x1 = mSide - 1;
  if (c.z1 >= mSide) c.z1 = mSide - 1;
  return c;
}

// Both corners are inclusive: x0 = 4 and x1 = 6 touch three columns.
void goPlumbingLayer::_setRect(uint32_t* grid, const sIGZRectUint32& r, bool on) {
  if (!grid || r.x0 >= mSide || r.z0 >= mSide) return;
  const sIGZRectUint32 c = _clampRect(r);
  for (uint32_t z = c.z0; z <= c.z1; ++z)
    for (uint32_t x = c.x0; x <= c.x1; ++x) {
      if (on) Bit1_PixelSet(grid, mSide, x, z);
      else Bit1_PixelClear(grid, mSide, x, z);
    }
}

// Clears the rectangle, then sets each cell again that a pipe or a recorded source still covers. A
// leaving source must be out of mRecords before the call, or its own cells could be set again.
void goPlumbingLayer::_rederiveConductors(const sIGZRectUint32& r) {
  if (!mConductorMap || r.x0 >= mSide || r.z0 >= mSide) return;
  _setRect(mConductorMap, r, false);
  const sIGZRectUint32 c = _clampRect(r);
  for (uint32_t z = c.z0; z <= c.z1; ++z)
    for (uint32_t x = c.x0; x <= c.x1; ++x) {
      goOccupant* occ = nullptr;
      // The same flag test as in the pipe handlers, so an underground occupant that never set
      // conductor cells does not set them here either.
      bool carries = mPipes && mPipes->GetOccupantAtCell(x, z, &occ) && occ->IsGeomFlag(0x800000);
      if (!carries && mSurface && mSurface->GetOccupantAtCell(x, z, &occ)) {
        // The record decides, not the class: a source that was refused on insertion because of its
        // state has no record and does not conduct.
        const auto it = mRecords.find(occ);
        carries = it != mRecords.end() && it->second.source;
      }
      if (carries) Bit1_PixelSet(mConductorMap, mSide, x, z);
    }
}

bool goPlumbingLayer::IsConductor(uint32_t x, uint32_t z) const {
  return mConductorMap && x < mSide && z < mSide && Bit1_PixelTest(mConductorMap, mSide, x, z);
}

bool goPlumbingLayer::IsConsumer(uint32_t x, uint32_t z) const {
  return mConsumerMap && x < mSide && z < mSide && Bit1_PixelTest(mConsumerMap, mSide, x, z);
}

// ---------------------------------------------------------------------------
// Events

void goPlumbingLayer::do_source_inserted(goOccupant* occ, uint16_t pumpType) {
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  // Signed, because the rings searched below can start off the map: a pump at x = 0 looks from -1,
  // which IsThereWater skips.
  const int16_t sx = int16_t(x), sz = int16_t(z);
  // Stays 0 for a tower. A pump gets 0 with fresh water on the ring one cell out, 1 on the ring
  // two cells out and 3 otherwise. Two searches are needed because IsThereWater looks only at a
  // rectangle's border: for a pump at 10,10 these are 9 to 11, then 8 to 12. A desalination plant
  // needs salt water and has a single ring, giving 0 or 3.
  uint16_t distance = 0;
  if (pumpType == goPlumbingBuilding::kPumpTypePump)
    distance = IsThereWater(sx - 1, sz - 1, sx + 1, sz + 1, false)   ? 0
               : IsThereWater(sx - 2, sz - 2, sx + 2, sz + 2, false) ? 1
                                                                     : 3;
  else if (pumpType == goPlumbingBuilding::kPumpTypeDesalination)
    distance = IsThereWater(sx - 1, sz - 1, sx + 3, sz + 3, true) ? 0 : 3;
  const uint16_t full = pumpType == goPlumbingBuilding::kPumpTypePump            ? mWaterPumpCapa
                        : pumpType == goPlumbingBuilding::kPumpTypeDesalination ? mDesaltPlantCapa
                                                                                : mWaterTowerCapa;
  const uint32_t life = pumpType == goPlumbingBuilding::kPumpTypePump            ? mWaterPumpLife
                        : pumpType == goPlumbingBuilding::kPumpTypeDesalination ? mDesaltPlantLife
                                                                                : mWaterTowerLife;
  Pump* p = new Pump;
  occ->GetLocation(p->location);
  p->FullCapacity = full;
  p->PumpType = pumpType;
  p->WaterDistance = distance;
  // The building receives its type, full capacity and ages, while the entry takes over the
  // capacity and production the building already carries, which SaveCapaForAllPumps may have put
  // there.
  if (goPlumbingBuilding* b = hxCast<goPlumbingBuilding>(occ)) {
    b->m_pumpType = pumpType;
    b->m_fullCapacity = full;
    // The decline age is half the life span: a pump's life of 110 gives 1320 and 660.
    b->m_lifeSpan = life * 12;
    b->m_declineAge = life * 6;
    if (pumpType != goPlumbingBuilding::kPumpTypeTower) b->m_waterDistance = distance;
    p->Capacity = b->m_capacity;
    p->Production = b->m_production;
  }
  mPumps.append(p);
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  _setRect(mConductorMap, r, true);
  // The entry in mPumps holds no pointer to its building, so the location kept here is what finds
  // it again on removal. The rectangle is kept to clear the same cells.
  tSurfaceRecord rec;
  rec.source = true;
  rec.rect = r;
  rec.lx = p->location.x;
  rec.lz = p->location.z;
  mRecords[occ] = rec;
}

// Sorts a building into source or consumer. Skipping one already in mRecords keeps a repeated
// event from adding a second pump entry, and without a consumer map the layer is not initialised.
void goPlumbingLayer::do_surfoccupant_inserted(goOccupant* occ) {
  goBuilding* b = hxCast<goBuilding>(occ);
  if (!b || b->GetOccupancyStateFlag(kDestroyedOrFireDamaged) || mRecords.count(occ) || !mConsumerMap) return;
  // Classes are compared exactly, so an instance of a class derived from one of these three would
  // go on as a consumer.
  const Class* cls = occ->getClass();
  if (cls == &goWaterPump::s_typeInfo) return do_source_inserted(occ, goPlumbingBuilding::kPumpTypePump);
  if (cls == &goDesalinationPlant::s_typeInfo)
    return do_source_inserted(occ, goPlumbingBuilding::kPumpTypeDesalination);
  if (cls == &goWaterTower::s_typeInfo) return do_source_inserted(occ, goPlumbingBuilding::kPumpTypeTower);
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  tSurfaceRecord rec;
  // One cell stands for the whole building. The division rounds down, so a footprint from 4 to 7
  // has its centre at 5.
  rec.cx = (r.x0 + r.x1) / 2;
  rec.cz = (r.z0 + r.z1) / 2;
  // No record is left for a centre off the grid, so the later removal finds nothing to undo.
  if (rec.cx >= mSide || rec.cz >= mSide) return;
  Bit1_PixelSet(mConsumerMap, mSide, rec.cx, rec.cz);
  mRecords[occ] = rec;
}

void goPlumbingLayer::do_surfoccupant_removed(goOccupant* occ) {
  const auto it = mRecords.find(occ);
  if (it == mRecords.end()) return;
  // Copied because erasing ends the iterator's life, and erased before the conductors are worked
  // out again, so that this source no longer counts as covering its cells.
  const tSurfaceRecord rec = it->second;
  mRecords.erase(it);
  if (!rec.source) {
    if (mConsumerMap) Bit1_PixelClear(mConsumerMap, mSide, rec.cx, rec.cz);
    return;
  }
  for (auto* n = mPumps.getFirst(); n; n = n->next) {
    Pump* p = n->value;
    // An entry already marked 1 is passed over, so that a source built on the same spot during a
    // pass finds its own entry and not the marked one.
    if (p->PumpType == 1 || p->location.x != rec.lx || p->location.z != rec.lz) continue;
    if (mInPass) {
      // The pass under way holds the list: the entry goes at its end.
      p->PumpType = 1;
      p->Capacity = p->Production = 0;
    } else {
      // Unlinking inside the loop works only because the break follows before n is used again.
      mPumps.removeOne(p);
      delete p;
    }
    break;
  }
  // Cells a pipe still covers stay conductors.
  _rederiveConductors(rec.rect);
}

e_evResult goPlumbingLayer::SurfaceOccupantInserted(const goOccupantManager::geInserted* ev) {
  if (ev && ev->occupant) do_surfoccupant_inserted(ev->occupant);
  return EV_RESULT_HANDLED;
}

e_evResult goPlumbingLayer::SurfaceOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  if (ev && ev->occupant) do_surfoccupant_removed(ev->occupant);
  return EV_RESULT_HANDLED;
}

// Pipes get no record: the flag is tested again on removal, and the cells are then worked out from
// what is still there.
e_evResult goPlumbingLayer::UnderOccupantInserted(const goOccupantManager::geInserted* ev) {
  goOccupant* occ = ev ? ev->occupant : nullptr;
  if (!occ || !occ->IsGeomFlag(0x800000)) return EV_RESULT_HANDLED;
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  _setRect(mConductorMap, r, true);
  return EV_RESULT_HANDLED;
}

e_evResult goPlumbingLayer::UnderOccupantRemoved(const goOccupantManager::geRemoved* ev) {
  goOccupant* occ = ev ? ev->occupant : nullptr;
  if (!occ || !occ->IsGeomFlag(0x800000)) return EV_RESULT_HANDLED;
  sIGZRectUint32 r;
  occ->GetBoundingRectInCellCoords(r);
  // A source standing over the pipe keeps its footprint conducting.
  _rederiveConductors(r);
  return EV_RESULT_HANDLED;
}

// Called last in _Init, once the grids exist, because the handlers write into them. _Init empties
// the records and reads no occupants itself, so the buildings and pipes come in through these
// events.
void goPlumbingLayer::register_cityservices() {
  if (mSurface) {
    mSurface->addUniqueListener<&goPlumbingLayer::SurfaceOccupantInserted>(this);
    mSurface->addUniqueListener<&goPlumbingLayer::SurfaceOccupantRemoved>(this);
  }
  if (mPipes) {
    mPipes->addUniqueListener<&goPlumbingLayer::UnderOccupantInserted>(this);
    mPipes->addUniqueListener<&goPlumbingLayer::UnderOccupantRemoved>(this);
  }
}

// ---------------------------------------------------------------------------
// Queries

bool goPlumbingLayer::IsWatered(uint32_t x, uint32_t z) const {
  // The cheat is tested before the bounds, so while it is on even a cell off the map answers true.
  if (mZone && mZone->GetCheatFlag(0)) return true;
  return mWetMap && x < mSide && z < mSide && Bit1_PixelTest(mWetMap, mSide, x, z);
}

void goPlumbingLayer::GetWaterData(unsigned& month, int64_t& capacity, int64_t& usage, unsigned& buildings,
                                   unsigned& notWatered) const {
  month = 0;
  uint32_t v = 0;
  // Read through a local so that the month stays 0 when there is no history or it has no data.
  if (mWaterUsage && mWaterUsage->GetMonthData(v)) month = v;
  capacity = lastCapacity;
  usage = lastWaterUsage;
  buildings = HowManyBuildings;
  notWatered = HowManyBuildingsNotWatered;
}

// Multiplies the units of a cell by the footprint: agriculture at 10 units on 3 by 2 cells uses
// 60. A figure of 0 or less falls back to the default, and an empty cell returns the default
// without multiplying.
uint16_t goPlumbingLayer::BuildingConsumption(uint16_t x, uint16_t z) const {
  goOccupant* occ = nullptr;
  if (!mSurface || !mSurface->GetOccupantAtCell(x, z, &occ) || !occ) return mDefaultConsumption;
  const uint32_t cells = occ->SizeInCellsX() * occ->SizeInCellsZ();
  const int32_t units = consumptionTable().Of(occ).effect;
  return uint16_t(uint32_t(units > 0 ? units : mDefaultConsumption) * cells);
}

// Walks the four edges only, inclusive of the corners; water strictly inside the rectangle is not
// seen.
bool goPlumbingLayer::IsThereWater(int16_t x0, int16_t z0, int16_t x1, int16_t z1, bool salt) const {
  if (!mTerrain) return false;
  auto counts = [&](int32_t x, int32_t z) {
    // Negative coordinates are rejected before the casts, which would turn them into huge unsigned
    // values.
    if (x < 0 || z < 0 || !mTerrain->InCellBounds(uint32_t(x), uint32_t(z)) ||
        !mTerrain->IsWater(uint32_t(x), uint32_t(z)))
      return false;
    // Without a pollution layer all water counts as fresh.
    const bool isSalt = mPollution && mPollution->IsSaltWater(uint32_t(x), uint32_t(z));
    return isSalt == salt;
  };
  for (int32_t x = x0; x <= x1; ++x)
    if (counts(x, z0) || counts(x, z1)) return true;
  for (int32_t z = z0; z <= z1; ++z)
    if (counts(x0, z) || counts(x1, z)) return true;
  return false;
}

// Finds each building through the location in its pump entry; an entry with no plumbing building
// there is skipped.
void goPlumbingLayer::SetBirthDate(const cRZDate& date) {
  for (Pump* p : mPumps) {
    goOccupant* occ = nullptr;
    if (mSurface && mSurface->GetOccupant(p->location, &occ))
      if (goPlumbingBuilding* b = hxCast<goPlumbingBuilding>(occ)) b->SetBirthdate(date);
  }
}

// Copies the figures of the entries back into the buildings. do_source_inserted reads capacity and
// production from there when a building is inserted, so this must run before the entries are
// discarded if the figures are to last.
void goPlumbingLayer::SaveCapaForAllPumps() {
  for (Pump* p : mPumps) {
    goOccupant* occ = nullptr;
    if (!mSurface || !mSurface->GetOccupant(p->location, &occ)) continue;
    if (goPlumbingBuilding* b = hxCast<goPlumbingBuilding>(occ)) {
      b->m_capacity = p->Capacity;
      b->m_production = p->Production;
      b->m_waterDistance = p->WaterDistance;
    }
  }
}

bool goPlumbingLayer::Simulate(tExecutionInterval k) {
  // Other intervals do no work and still report success.
  if (k == kExecutionInterval_Month) do_plumbinglayer_monthly_sim();
  return true;
}

// ---------------------------------------------------------------------------
// Life cycle

bool goPlumbingLayer::_Init(bool fresh) {
  if (!m_city) return false;
  const uint32_t side = m_city->CellCountX();
  // A side divisible by 32 makes each row fill whole words: 64 cells take 2 words a row, while 40
  // is refused. Zero needs its own test because it passes the division.
  if (side == 0 || side % 32 != 0 || side > 256 || side != m_city->CellCountZ()) {
    TW_LOG_ERROR("^Ra city of %u by %u cells has no water grid.^^\f", side,
                          m_city->CellCountZ());
    return false;
  }
  // A side of 64 gives 128 words, the largest side of 256 gives 2048.
  const uint32_t words = side * side / 32;
  // Compared before mWords is overwritten, since it still holds the size the map was loaded with.
  // A new city never keeps an old map.
  if (fresh || (mWetMap && words != mWords)) {
    MemoryManager::Free(MEM_MAIN, mWetMap);
    mWetMap = nullptr;
  }
  mSide = side;
  mWords = words;
  // A loaded city without a usable "WetMap" starts dry (its load logged why).
  if (!mWetMap) mWetMap = _allocGrid();
  // Frees the grids of an earlier _Init, so running it again does not leak them.
  _freeGrids();
  mConductorMap = _allocGrid();
  mConsumerMap = _allocGrid();
  mWetChangeMap = _allocGrid();
  for (Pump* p : mPumps) delete p;
  mPumps.clear();
  mRecords.clear();
  mPassStamp = 0;
  mInPass = false;
  mSurface = m_city->GetOccupantManager(0);
  mPipes = m_city->GetOccupantManager(1);
  mOrdinance = m_city->m_ordinanceLayer;
  mPower = m_city->m_powerLayer;
  mPollution = m_city->m_pollutionLayer;
  mTerrain = m_city->GetTerrainLayer();
  mBudget = m_city->GetBudgetLayer();
  mZone = m_city->GetZoneLayer();
  // The zone layer is not required: it serves only the cheat test in IsWatered, which checks for
  // null.
  if (!mWetMap || !mConductorMap || !mConsumerMap || !mWetChangeMap || !mSurface || !mPipes || !mOrdinance ||
      !mPower || !mPollution || !mTerrain || !mBudget) {
    TW_LOG_ERROR("^Ra manager, a layer or the grid memory is missing.^^\f");
    // Undoes the partial set-up, so a failed _Init leaves no grids or manager pointers behind.
    _Shutdown();
    return false;
  }
  mTerrainCellsX = uint16_t(mTerrain->CellCountX());
  mTerrainCellsZ = uint16_t(mTerrain->CellCountZ());
  if (fresh && mWaterUsage) {
    mWaterUsage->destroy();
    mWaterUsage = nullptr;
  }
  if (!mWaterUsage) {
    // A new city, or a loaded one whose history was missing: made anew.
    mWaterUsage = CreateLayerHistory(this, kWaterHistory);
    if (!mWaterUsage) {
      _Shutdown();
      return false;
    }
  }
  ColourLayerHistory(mWaterUsage, kWaterHistory);
  // A loaded city keeps the values that came with it.
  if (fresh) mAverageWaterPollutionInPumps = mNumPumpsAging = 0;
  // Builds the shared table now instead of during the first query.
  consumptionTable();
  register_cityservices();
  return true;
}

// Also the way out of a failed _Init, so the managers may be null here. Listening ends first, so
// that no event reaches the layer while its lists are emptied. The wet map is kept for the next
// _Init or the destructor.
bool goPlumbingLayer::_Shutdown() {
  if (mSurface) mSurface->removeListeners(this);
  if (mPipes) mPipes->removeListeners(this);
  for (Pump* p : mPumps) delete p;
  mPumps.clear();
  mRecords.clear();
  // A pass left under way (a city ends its pending day before it shuts down).
  for (uint32_t* grid : {m_pass.G, m_pass.S, m_pass.R, m_pass.W}) MemoryManager::Free(MEM_MAIN, grid);
  // Nulls the grid pointers just freed, so a second shutdown does not free them twice.
  m_pass = Pass();
  mInPass = false;
  _freeGrids();
  mSurface = mPipes = nullptr;
  mOrdinance = nullptr;
  mPower = nullptr;
  mPollution = nullptr;
  mTerrain = nullptr;
  mBudget = nullptr;
  mZone = nullptr;
  mWaterUsage = nullptr;
  return cLayerAgent::_Shutdown();
}

bool goPlumbingLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  // A settings save carries no map, and neither does a layer that has none.
  if (!settings && mWetMap && mWords) {
    // One bit a cell, 32 cells a little-endian word, rows one after another.
    unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, mWords * 4ul));
    if (!bytes) return false;
    // Written byte by byte in a fixed order, so the saved map does not depend on the machine. A
    // side of 64 makes 512 bytes.
    for (uint32_t i = 0; i < mWords; ++i) hxz::writeU32LE(bytes + i * 4, mWetMap[i]);
    const bool ok = it->updateValue("WetMap", static_cast<void*>(bytes), mWords * 4) == GV_WRITE;
    // Freed before the result is tested, so a failed write does not leak the buffer.
    MemoryManager::Free(MEM_MAIN, bytes);
    if (!ok) return false;
  }
  return cLayerAgent::_postSaveObject(it, reference, settings);
}

bool goPlumbingLayer::_postLoadObject(gvFileIter* it, bool settings) {
  // A settings load leaves the current map as it is.
  if (!settings) {
    MemoryManager::Free(MEM_MAIN, mWetMap);
    mWetMap = nullptr;
    // Without a city the word count is 0, and a saved map is then refused as not fitting.
    const uint32_t side = m_city ? m_city->CellCountX() : 0;
    const uint32_t words = side * side / 32;
    const ValueType t = it->getValueType("WetMap");
    // A missing value or one of the wrong size is no failure: mWetMap stays null and _Init makes a
    // dry map. Only a map that fits but cannot be read makes the load fail.
    if (t.type != VAL_UNKNOWN) {
      if (t.type != VAL_BUFFER || words == 0 || t.getCount() != words * 4) {
        TW_LOG_WARNING("^Y\"WetMap\" of %u bytes does not fit a city of "
                                "%u cells a side; the city starts dry.^^\f",
                                unsigned(t.getCount()), side);
      } else {
        unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, words * 4ul));
        mWetMap = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_MAIN, words * 4ul));
        const bool read = bytes && mWetMap && it->updateValue("WetMap", static_cast<void*>(bytes), words * 4) == GV_READ;
        if (read)
          for (uint32_t i = 0; i < words; ++i) mWetMap[i] = hxz::readU32LE(bytes + i * 4);
        MemoryManager::Free(MEM_MAIN, bytes);
        if (!read) {
          MemoryManager::Free(MEM_MAIN, mWetMap);
          mWetMap = nullptr;
          TW_LOG_ERROR("^R\"WetMap\" could not be read.^^\f");
          return false;
        }
        // _Init compares this count with its own and keeps the map only when they agree.
        mWords = words;
      }
    }
  }
  return cLayerAgent::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
