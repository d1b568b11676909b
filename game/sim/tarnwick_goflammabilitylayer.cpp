// The flammability layer.
#include "game/sim/tarnwick_goflammabilitylayer.h"

#include <algorithm>

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/sim/tarnwick_goordinancelayer.h"
#include "platform/gv/gvFileIter.h"

namespace Tarnwick {

// Works out how easily each map cell burns and averages the result over the cells that are above
// 0. calculateValue holds the formula, and the daily scan, the occupant events and the lazy read
// in GetValue all write its result into one grid. Only the scan adds to the running sums, so a
// cell renewed by an event or a read does not disturb an average in progress. Every computed cell
// is also noted in m_lazyArea, which joins the reported area once a month.
HX_CLASS_IMPL_EX(goFlammabilityLayer, "goFlammabilityLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_INTERFACE(ICityAgent);
  REG_VALUE("NextCellX", mNextCellX, 0u);  REG_FLAGS(1);
  REG_VALUE("NextCellZ", mNextCellZ, 0u);  REG_FLAGS(1);
  REG_VALUE("mTotalFlam", mTotalFlam, 0u); REG_FLAGS(1);
  REG_VALUE("mCellCount", mCellCount, 0u); REG_FLAGS(1);
  REG_VALUE("mAverageFlam", mAverageFlam, (unsigned short)0); REG_FLAGS(1);
}

goFlammabilityLayer::goFlammabilityLayer()
    : mNextCellX(0), mNextCellZ(0), mTotalFlam(0), mCellCount(0), mAverageFlam(0), m_ordinances(nullptr),
      m_plumbing(nullptr), m_cellsPerDay(0) {}

bool goFlammabilityLayer::_Init(bool newCity) {
  m_area.Reset();
  m_lazyArea.Reset();
  m_ordinances = m_city ? m_city->m_ordinanceLayer : nullptr;
  m_plumbing = m_city ? m_city->m_plumbingLayer : nullptr;
  // Past this check m_city cannot be null, as both layer pointers would then be null too; creating
  // the grid below relies on that.
  if (!_surface() || !m_ordinances || !m_plumbing) {
    Shutdown();
    return false;
  }
  if (newCity || !m_grid.IsValid()) {
    m_grid.Destroy();
    if (!m_grid.Create(m_city->CellCountX(), m_city->CellCountZ())) {
      Shutdown();
      return false;
    }
    // Clears the grid as one run starting at column 0, which takes the columns to lie back to back
    // in memory.
    std::fill(m_grid.Column(0), m_grid.Column(0) + size_t(m_grid.Width()) * m_grid.Height(), uint8_t(0));
    // A fresh grid (a new city, or a save without one) starts a fresh scan,
    // so its cells read 0 only until computed on their first read. A saved
    // grid goes on with its saved scan position, partial sums and average,
    // as the live city would: a city loaded more often than a scan lasts
    // still completes its scans and keeps its average.
    mNextCellX = mNextCellZ = mTotalFlam = mCellCount = 0;
    mAverageFlam = 0;
  }
  // A map of 256 by 256 cells gives 65536 / 30 = 2184 cells a day. The division drops 16 cells, so
  // a full scan of that map ends on the 31st day.
  m_cellsPerDay = m_grid.Width() * m_grid.Height() / 30;
  return true;
}

bool goFlammabilityLayer::_Shutdown() {
  cLayerAgent::_Shutdown();
  if (goOccupantManager* s = _surface()) s->removeListeners(this);
  m_ordinances = nullptr;
  m_plumbing = nullptr;
  m_grid.Destroy();
  return true;
}

bool goFlammabilityLayer::SimulationBegin() {
  const bool added = cLayerAgent::SimulationBegin();
  if (goOccupantManager* s = _surface()) {
    s->addUniqueListener<&goFlammabilityLayer::OccupantInserted>(this);
    s->addUniqueListener<&goFlammabilityLayer::OccupantRemoved>(this);
  }
  return added;
}

bool goFlammabilityLayer::SimulationEnd() {
  if (goOccupantManager* s = _surface()) s->removeListeners(this);
  return cLayerAgent::SimulationEnd();
}

uint8_t goFlammabilityLayer::calculateValue(uint32_t x, uint32_t z) const {
  // Noted before the lookup, so a cell whose value drops to 0 is reported as changed too.
  m_lazyArea.Include(int32_t(x), int32_t(z));
  goOccupantManager* surface = _surface();
  goOccupant* occ = nullptr;
  if (!surface || !surface->GetOccupantAtCell(x, z, &occ) || !occ) return 0;
  const goOccupant::Data* data = occ->GetAttribData();
  const uint32_t f = data ? uint8_t(data->m_flammability) : 0;
  if (f == 0) return 0;
  int32_t d = 0;
  if (m_ordinances && m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_LeafBurningBan))
    d = kLeafBurningBanOrdEffect;
  if (m_ordinances && m_ordinances->QueryOrdinanceOn(goOrdinanceLayer::kOrdinance_SmokeDetectors))
    d += kSmokeDetectorsOrdEffect;
  // Lack of water is a negative reduction and so raises the risk. A flammability of 80 becomes 80
  // + 20 = 100 on a dry cell with no ordinance, and 80 - 28 = 52 on a watered one with both. A dry
  // 255 would reach 318 and is cut to 255 at the end.
  if (!m_plumbing || !m_plumbing->IsWatered(x, z)) d -= kNoWaterEffect;
  // Keeps a reduction above 100 percent from giving a negative number, which would wrap round in
  // the uint16_t below.
  if (d > 99) return 0;
  const uint16_t v = uint16_t(int32_t(f) - int32_t(f) * d / 100);
  return uint8_t(std::min<uint16_t>(v, 255));
}

bool goFlammabilityLayer::GetValue(uint32_t x, uint32_t z, uint8_t& value) const {
  value = 0;
  if (!m_grid.IsValid() || x >= m_grid.Width() || z >= m_grid.Height()) return false;
  value = m_grid.At(x, z);
  if (value == 0 && (x > mNextCellX || (x == mNextCellX && z >= mNextCellZ))) {
    // The result is stored, so a cell that comes out above 0 is taken from the grid on its next
    // read.
    value = calculateValue(x, z);
    m_grid.At(x, z) = value;
  }
  return true;
}

bool goFlammabilityLayer::Simulate(tExecutionInterval k) {
  if (k == kExecutionInterval_Month) {
    if (!m_lazyArea.IsEmpty()) {
      // The end coordinates lie one past the last changed cell, while Include takes the last cell
      // itself, hence the -1.
      m_area.Include(m_lazyArea.minX, m_lazyArea.minZ, m_lazyArea.endX - 1, m_lazyArea.endZ - 1);
      m_lazyArea.Reset();
    }
    _reportArea();
    return true;
  }
  if (k != kExecutionInterval_Day || !m_grid.IsValid()) return true;
  const uint32_t w = m_grid.Width(), h = m_grid.Height();
  for (uint32_t i = 0; i < m_cellsPerDay; ++i) {
    if (mNextCellX >= w || mNextCellZ >= h) mNextCellX = mNextCellZ = 0;  // a loaded position off the map
    const uint8_t v = calculateValue(mNextCellX, mNextCellZ);
    m_grid.At(mNextCellX, mNextCellZ) = v;
    // Cells at 0 are left out of both sums, so values of 0, 40 and 60 average 50 and not 33.
    if (v) {
      ++mCellCount;
      mTotalFlam += v;
    }
    if (++mNextCellX >= w) {
      mNextCellX = 0;
      // The average is replaced only when the last row is done, so until then readers get that of
      // the previous complete scan. A scan that met no burnable cell gives 0.
      if (++mNextCellZ >= h) {
        mNextCellZ = 0;
        mAverageFlam = mCellCount ? uint8_t(mTotalFlam / mCellCount) : 0;
        mTotalFlam = mCellCount = 0;
      }
    }
  }
  return true;
}

// Insertion and removal share this code. It asks the surface again for each cell, so the outcome
// depends on what the surface holds when the event arrives, and not on the event's occupant beyond
// its extent.
void goFlammabilityLayer::_recompute(goOccupant* occ) {
  if (!occ || !m_grid.IsValid()) return;
  const sIGZRectUint32 r = ReachOf(occ, 0, m_grid.Width(), m_grid.Height());
  for (uint32_t x = r.x0; x <= r.x1; ++x)
    for (uint32_t z = r.z0; z <= r.z1; ++z) m_grid.At(x, z) = calculateValue(x, z);
}

e_evResult goFlammabilityLayer::OccupantInserted(const goOccupantManager::geInserted* ev) {
  _recompute(ev->occupant);
  return EV_RESULT_NONE;
}

e_evResult goFlammabilityLayer::OccupantRemoved(const goOccupantManager::geRemoved* ev) {
  _recompute(ev->occupant);
  return EV_RESULT_NONE;
}

bool goFlammabilityLayer::_postSaveObject(gvFileIter* it, objSerial* reference, bool settings) {
  if (!settings && !CellGrid::SavePlain(it, "CellMap", m_grid)) return false;
  return cLayerAgent::_postSaveObject(it, reference, settings);
}

// If the grid is valid after loading, an _Init for an existing city keeps it together with the
// saved scan position and sums.
bool goFlammabilityLayer::_postLoadObject(gvFileIter* it, bool settings) {
  if (!settings &&
      !CellGrid::Report("goFlammabilityLayer", "CellMap", CellGrid::LoadPlain(it, "CellMap", m_grid, _citySide())))
    return false;
  return cLayerAgent::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
