// The street simulation's occupant manager: its set, frame pass, deferred
// changes, events, iterator and occupant tests.
#include "street_sim/SSOccupantManager.h"

#include "platform/log/logServer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimOccupant.h"
#include "street_sim/SSVehicle.h"

bool g_ssVehicleViewChange = false;

HX_CLASS_IMPL_EX(SSOccupantManager, "SSOccupantManager", nullptr, &Tarnwick::goCityChild::s_typeInfo, HX_ALLOC, 0) {}

// Game events: class flag 4 as every game event class of the city.
HX_CLASS_IMPL_EX(SSOccupantManager::geOccupantEvent, "geOccupantEvent", &SSOccupantManager::s_typeInfo,
                 &GameEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantInserted, "SSOccupantInserted", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantMoved, "SSOccupantMoved", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantRemoved, "SSOccupantRemoved", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}
HX_CLASS_IMPL_EX(SSOccupantManager::SSOccupantSort, "SSOccupantSort", &SSOccupantManager::s_typeInfo,
                 &SSOccupantManager::geOccupantEvent::s_typeInfo, HX_ALLOC, 4) {}

SSOccupantManager::SSOccupantManager() { Rehash(256); }

SSOccupantManager::~SSOccupantManager() {
  Shutdown();
  StopListening();
}

// ---------------------------------------------------------------------------
// The set: entries in insertion order, found through an open address table.

size_t SSOccupantManager::Home(const SSStrtSimOccupant* occupant) const {
  const uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(occupant)) >> 3) * 0x9E3779B97F4A7C15ull;
  return size_t(h >> 32) & (m_table.size() - 1);
}

int32_t SSOccupantManager::Find(const SSStrtSimOccupant* occupant) const {
  const size_t mask = m_table.size() - 1;
  for (size_t i = Home(occupant);; i = (i + 1) & mask) {
    const int32_t e = m_table[i];
    if (e < 0) return -1;
    if (m_entries[size_t(e)].occupant == occupant) return e;
  }
}

const SSOccupantManager::OccupantInfo* SSOccupantManager::Info(const SSStrtSimOccupant* occupant) const {
  const int32_t e = Find(occupant);
  return e < 0 ? nullptr : &m_entries[size_t(e)];
}

void SSOccupantManager::Rehash(size_t slots) {
  m_table.assign(slots, -1);
  const size_t mask = slots - 1;
  for (int32_t e = m_head; e >= 0; e = m_entries[size_t(e)].next) {
    size_t i = Home(m_entries[size_t(e)].occupant);
    while (m_table[i] >= 0) i = (i + 1) & mask;
    m_table[i] = e;
  }
}

void SSOccupantManager::Add(const OccupantInfo& info) {
  if ((size_t(m_count) + 1) * 2 > m_table.size()) Rehash(m_table.size() * 2);
  int32_t e;
  if (!m_freeEntries.empty()) {
    e = m_freeEntries.back();
    m_freeEntries.pop_back();
  } else {
    e = int32_t(m_entries.size());
    m_entries.emplace_back();
    m_prev.push_back(-1);
  }
  OccupantInfo& n = m_entries[size_t(e)];
  n = info;
  m_prev[size_t(e)] = m_tail;
  n.next = -1;
  if (m_tail >= 0) m_entries[size_t(m_tail)].next = e;
  else m_head = e;
  m_tail = e;
  const size_t mask = m_table.size() - 1;
  size_t i = Home(info.occupant);
  while (m_table[i] >= 0) i = (i + 1) & mask;
  m_table[i] = e;
  ++m_count;
}

void SSOccupantManager::Erase(int32_t e) {
  OccupantInfo& n = m_entries[size_t(e)];
  // Out of the table, closing the gap behind it (linear probing).
  const size_t mask = m_table.size() - 1;
  size_t i = Home(n.occupant);
  while (m_table[i] != e) i = (i + 1) & mask;
  for (size_t j = (i + 1) & mask; m_table[j] >= 0; j = (j + 1) & mask) {
    const size_t home = Home(m_entries[size_t(m_table[j])].occupant);
    // Move j's entry into the hole when its home does not lie in (i, j].
    if (((j - home) & mask) >= ((j - i) & mask)) {
      m_table[i] = m_table[j];
      i = j;
    }
  }
  m_table[i] = -1;
  const int32_t prev = m_prev[size_t(e)];
  if (prev >= 0) m_entries[size_t(prev)].next = n.next;
  else m_head = n.next;
  if (n.next >= 0) m_prev[size_t(n.next)] = prev;
  else m_tail = prev;
  n = OccupantInfo();
  m_prev[size_t(e)] = -1;
  m_freeEntries.push_back(e);
  --m_count;
}

// ---------------------------------------------------------------------------
// Life

bool SSOccupantManager::Init() {
  if (m_initialized) return false;
  if (m_city) {
    m_lastCellX = m_city->CellCountX() - 1;
    m_lastCellZ = m_city->CellCountZ() - 1;
    m_city->addUniqueListener<&SSOccupantManager::ProcessViewChange>(this);
    m_listening = m_city;
  }
  m_lastCellY = 255;
  m_initialized = true;
  return true;
}

void SSOccupantManager::StopListening() {
  if (m_listening) m_listening->removeListener<&SSOccupantManager::ProcessViewChange>(this);
  m_listening = nullptr;
}

bool SSOccupantManager::Shutdown() {
  if (m_initialized) RemoveAllOccupants();
  StopListening();
  m_initialized = false;
  return true;
}

e_evResult SSOccupantManager::ProcessViewChange(const Tarnwick::goCity::geViewUpdated*) {
  g_ssVehicleViewChange = true;
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Changes

bool SSOccupantManager::InsertOccupant(SSStrtSimOccupant* occupant) {
  if (!occupant) return false;
  bool waiting = false;
  for (const OccupantInfo& d : m_deferredAdditions) waiting = waiting || d.occupant == occupant;
  if (waiting || Find(occupant) >= 0) {
    TW_LOG_INFO("Failed. Occupant already in container.\f");
    return false;
  }
  occupant->SetIsInCityFlag(1);
  SSOccupantInserted ev;
  ev.occupant = occupant;
  ev.sortId = 1;
  _dispatchGameEvent(&ev);
  OccupantInfo info;
  info.occupant = occupant;
  info.active = 1;
  info.sortId = 1;
  const SSVehicle* vehicle = dynamic_cast<const SSVehicle*>(occupant);
  info.plainVehicle = vehicle && vehicle->HasBasicTick();
  if (m_passDepth > 0) m_deferredAdditions.push_back(info);
  else Add(info);
  return true;
}

void SSOccupantManager::PostRemoved(SSStrtSimOccupant* occupant, uint16_t sortId) {
  SSOccupantRemoved ev;
  ev.occupant = occupant;
  ev.sortId = sortId;
  _dispatchGameEvent(&ev);
}

bool SSOccupantManager::RemoveOccupant(SSStrtSimOccupant* occupant) {
  const int32_t e = occupant ? Find(occupant) : -1;
  if (e < 0) {
    // One that waits to join (inserted during this pass) leaves the list and
    // is destroyed after the pass like any removal during it.
    for (size_t i = 0; i < m_deferredAdditions.size(); ++i) {
      if (m_deferredAdditions[i].occupant != occupant) continue;
      m_deferredAdditions.erase(m_deferredAdditions.begin() + ptrdiff_t(i));
      PostRemoved(occupant, 1);
      occupant->ClearIsInCityFlag(1);
      m_deferredRemovals.push_back(occupant);
      return true;
    }
    return false;
  }
  OccupantInfo& info = m_entries[size_t(e)];
  if (!info.active) return false;  // already leaving after this pass
  if (m_passDepth > 0) info.active = 0;
  PostRemoved(occupant, info.sortId);
  occupant->ClearIsInCityFlag(1);
  const int32_t now = Find(occupant);  // the handlers may have changed the set
  if (now < 0) return true;
  if (m_passDepth > 0) m_deferredRemovals.push_back(occupant);
  else Erase(now);
  return true;
}

bool SSOccupantManager::RemoveOccupantAndDestroy(SSStrtSimOccupant* occupant) {
  const int32_t e = occupant ? Find(occupant) : -1;
  if (e < 0) return RemoveOccupant(occupant);  // one waiting to join is destroyed after the pass
  OccupantInfo& info = m_entries[size_t(e)];
  if (!info.active) return false;
  info.active = 0;
  PostRemoved(occupant, info.sortId);
  occupant->ClearIsInCityFlag(1);
  const int32_t now = Find(occupant);
  if (now >= 0 && m_passDepth == 0) Erase(now);
  m_deferredRemovals.push_back(occupant);
  return true;
}

bool SSOccupantManager::MoveOccupant(SSStrtSimOccupant* occupant, const cTW3CityCoord& newLocation) {
  const int32_t e = occupant ? Find(occupant) : -1;
  if (e < 0) {
    TW_LOG_INFO("Failed. Occupant not found.\f");
    return false;
  }
  SSOccupantMoved ev;
  occupant->GetLocation(ev.oldLocation);
  occupant->SetLocation(newLocation);
  if (!m_entries[size_t(e)].active) return true;
  ev.occupant = occupant;
  ev.sortId = 0;
  ev.location = newLocation;
  _dispatchGameEvent(&ev);
  return true;
}

bool SSOccupantManager::RefreshOccupant(SSStrtSimOccupant* occupant, int flags, void* data) {
  const int32_t e = occupant ? Find(occupant) : -1;
  if (e < 0) {
    TW_LOG_INFO("Failed. Occupant not found.\f");
    return false;
  }
  OccupantInfo& info = m_entries[size_t(e)];
  if ((flags & 0x80) && data) info.sortId = *static_cast<const uint16_t*>(data);
  if (!info.active) return true;
  SSOccupantSort ev;
  ev.occupant = occupant;
  ev.sortId = info.sortId;
  _dispatchGameEvent(&ev);
  return true;
}

bool SSOccupantManager::RemoveOccupants(const cTW3CityBounds*, SSOccupantTest* test) {
  // Walked as a pass: an occupant whose shutdown touches the set finds its
  // entry already leaving.
  ++m_passDepth;
  for (int32_t e = m_head; e >= 0; e = m_entries[size_t(e)].next) {
    OccupantInfo& info = m_entries[size_t(e)];
    if (!info.active || (test && !test->Test(info.occupant))) continue;
    SSStrtSimOccupant* occupant = info.occupant;
    info.active = 0;
    PostRemoved(occupant, info.sortId);
    occupant->ClearIsInCityFlag(1);
    m_deferredRemovals.push_back(occupant);
  }
  --m_passDepth;
  DoDeferredAdditionsAndRemovals();
  return true;
}

void SSOccupantManager::RemoveAllOccupants() {
  ++m_passDepth;
  std::vector<SSStrtSimOccupant*> doomed;
  for (int32_t e = m_head; e >= 0; e = m_entries[size_t(e)].next) {
    OccupantInfo& info = m_entries[size_t(e)];
    if (info.active) {
      info.active = 0;
      PostRemoved(info.occupant, info.sortId);
      info.occupant->ClearIsInCityFlag(1);
    }
    doomed.push_back(info.occupant);
  }
  // Those waiting to join were announced: they leave the same way.
  std::vector<OccupantInfo> waiting;
  waiting.swap(m_deferredAdditions);
  for (const OccupantInfo& info : waiting) {
    PostRemoved(info.occupant, info.sortId);
    info.occupant->ClearIsInCityFlag(1);
    doomed.push_back(info.occupant);
  }
  for (SSStrtSimOccupant* o : m_deferredRemovals)
    if (Find(o) < 0) doomed.push_back(o);
  m_deferredRemovals.clear();
  m_entries.clear();
  m_prev.clear();
  m_freeEntries.clear();
  m_head = m_tail = -1;
  m_count = 0;
  m_table.assign(m_table.size(), -1);
  --m_passDepth;
  for (SSStrtSimOccupant* o : doomed) o->destroy();
}

void SSOccupantManager::DoDeferredAdditionsAndRemovals() {
  if (m_passDepth != 0) return;
  std::vector<OccupantInfo> additions;
  additions.swap(m_deferredAdditions);
  for (const OccupantInfo& info : additions)
    if (Find(info.occupant) < 0) Add(info);
  std::vector<SSStrtSimOccupant*> removals;
  removals.swap(m_deferredRemovals);
  for (SSStrtSimOccupant* o : removals) {
    const int32_t e = Find(o);
    if (e >= 0) Erase(e);
    o->destroy();
  }
}

// ---------------------------------------------------------------------------
// Frame pass

void SSOccupantManager::PrefetchOccupant(const OccupantInfo& info) {
  // A vehicle starts on a cache line; a moving one's tick reads its
  // position, its motion state and its point motion's frame (the second
  // and third lines). Another occupant's tick goes through its table (the
  // first line) and its interpreter's stack of functions (the fourth). A
  // prefetch past a smaller object's end is harmless.
  const char* p = reinterpret_cast<const char*>(info.occupant);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + 128);
  if (!info.plainVehicle) {
    __builtin_prefetch(p);
    __builtin_prefetch(p + 192);
  }
}

bool SSOccupantManager::_updateHost(const DeltaTime& dt) {
  FramePass(unsigned(double(dt.step) * 1000000.0));
  return true;
}

// The pass steps most vehicles inline.
void SSOccupantManager::FramePass(unsigned int microseconds) {
  // The vehicles hold in the frames the producers hold (the city paused, the
  // view locked for a refresh), so that how long a refresh takes moves
  // neither; the city view's hold flag may keep them still longer.
  const bool held = m_hold || SSStrtSimLayer::TrafficHolds(GetCity());
  if (!held) {
    ++m_passDepth;
    SSVehicle::BeginSettlePass();
    // Each occupant is fetched while the third before it ticks: the objects
    // lie scattered over the heap, and a tick is short enough that waiting
    // on their cache lines would otherwise take a good part of it (one tick
    // ahead is too short a time to hide it).
    constexpr int kAhead = 3;
    int32_t ahead = m_head;
    for (int k = 0; k < kAhead && ahead >= 0; ++k, ahead = m_entries[size_t(ahead)].next)
      PrefetchOccupant(m_entries[size_t(ahead)]);
    for (int32_t e = m_head; e >= 0; e = m_entries[size_t(e)].next) {
      const OccupantInfo& info = m_entries[size_t(e)];
      if (ahead >= 0) {
        PrefetchOccupant(m_entries[size_t(ahead)]);
        ahead = m_entries[size_t(ahead)].next;
      }
      // Most entries are active plain vehicles with no settled car known:
      // one test, not three, sends them to their tick.
      if (!((info.active != 0) & info.plainVehicle & !SSVehicle::SettledCarAhead())) {
        if (!info.active) continue;
        if (SSVehicle::SettledCarAhead()) {
          if (SSVehicle::PassOverSettledCar(info.occupant)) continue;
          SSVehicle::ForgetSettledChain();
        }
        if (!info.plainVehicle) {
          info.occupant->Tick(microseconds);
          continue;
        }
      }
      static_cast<SSVehicle*>(info.occupant)->PassTick(microseconds);
    }
    SSVehicle::EndSettlePass();
    g_ssVehicleViewChange = false;
    --m_passDepth;
  }
  DoDeferredAdditionsAndRemovals();
}

bool SSOccupantManager::GetIterator(SSOccupantIterator& it) {
  it.m_manager = this;
  it.m_current = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Iterator

bool SSOccupantIterator::Init(const cTW3CityBounds* bounds, SSOccupantTest* test) {
  if (m_test) return false;
  m_bounds[0] = -1;
  if (bounds) {
    const int32_t b[6] = {bounds->min.x, bounds->min.z, bounds->min.altitude,
                          bounds->max.x, bounds->max.z, bounds->max.altitude};
    for (int i = 0; i < 6; ++i) m_bounds[i] = b[i];
  }
  m_test = test;
  Reset();
  return true;
}

SSStrtSimOccupant* SSOccupantIterator::Reset() {
  m_current = m_manager ? m_manager->m_head : -1;
  return Current();
}

SSStrtSimOccupant* SSOccupantIterator::Current() {
  return m_manager && m_current >= 0 ? m_manager->m_entries[size_t(m_current)].occupant : nullptr;
}

SSStrtSimOccupant* SSOccupantIterator::Next() {
  if (!m_manager) return nullptr;
  while (m_current >= 0) {
    m_current = m_manager->m_entries[size_t(m_current)].next;
    SSStrtSimOccupant* o = Current();
    if (o && (!m_test || m_test->Test(o))) return o;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Occupant tests

namespace {
bool roadVehicle(const SSStrtSimOccupant* o) {
  return o->IsGeomFlag(SSStrtSimOccupant::kGeomVehicle | SSStrtSimOccupant::kGeomRoad);
}
}  // namespace

bool SSOccupantTestAutomata::Test(SSStrtSimOccupant* o) { return o->IsGeomFlag(SSStrtSimOccupant::kGeomAutomaton); }
bool SSOccupantTestRoadVehicle::Test(SSStrtSimOccupant* o) { return roadVehicle(o); }
bool SSOccupantTestPeopleAndRoadVehicles::Test(SSStrtSimOccupant* o) {
  return o->IsGeomFlag(SSStrtSimOccupant::kGeomPerson) || roadVehicle(o);
}
bool SSOccupantTestRailVehicle::Test(SSStrtSimOccupant* o) {
  return o->IsGeomFlag(SSStrtSimOccupant::kGeomVehicle | SSStrtSimOccupant::kGeomRail);
}
bool SSOccupantTestNonEmergencyRoadVehicle::Test(SSStrtSimOccupant* o) {
  const SSVehicle* v = roadVehicle(o) ? hxCast<SSVehicle>(o) : nullptr;
  return v && !v->IsEmergencyVehicle();
}

bool SSOccupantTestRoadVehicleRectSet::Test(SSStrtSimOccupant* o) {
  if (!roadVehicle(o)) return false;
  unsigned x = 0, z = 0;
  o->GetLocationInCellCoords(x, z);
  for (int i = 0; i < m_count; ++i) {
    const sIGZRectUint32& r = m_rects[i];
    if (x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1) return true;
  }
  return false;
}

void SSOccupantTestRoadVehicleRectSet::SetRectangles(const sIGZRectUint32* rects, int& count) {
  m_count = count < kMaxRects ? count : int(kMaxRects);
  for (int i = 0; i < m_count; ++i) m_rects[i] = rects[i];
  if (m_count < 0) m_count = 0;
}
