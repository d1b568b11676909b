// Traffic blocks: reading ".trb" files, the crossing test and the admission
// of vehicles onto a tile's paths.
#include "street_sim/SSStrtSimTrBlock.h"

#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehiclePath.h"

HX_CLASS_IMPL_EX(SSStrtSimTrBlockAttrib, "SSStrtSimTrBlockAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSStrtSimTrBlockAttrib)
HX_CLASS_IMPL_EX(SSStrtSimTrBlock, "SSStrtSimTrBlock", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// Attribute

SSStrtSimTrBlockAttrib::~SSStrtSimTrBlockAttrib() { delete m_vehicleGraph; }

int32_t SSStrtSimTrBlockAttrib::AltitudeOffset(uint32_t rotation) const {
  const int32_t byRotation[4] = {m_extentA, m_extentD, m_extentC, m_extentB};
  return byRotation[rotation & 3u];
}

bool SSStrtSimTrBlockAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSStrtSimTrBlockAttrib::SerialRead()");
  int v[4] = {0, 0, 0, 0};
  if (!in.NextInts(v, 4, "the altitude offsets are missing")) return false;
  m_extentA = v[0] >> 8;
  m_extentB = v[1] >> 8;
  m_extentC = v[2] >> 8;
  m_extentD = v[3] >> 8;
  if (!in.NextInts(v, 1, "the flag is missing")) return false;
  m_flag = v[0] != 0;
  if (!in.Next("a line is missing")) return false;
  SSPPathGraphAttrib pedestrians(this);
  if (!pedestrians.SerialRead(in)) return false;
  auto* graph = new SSVPathGraphAttrib(this);
  if (!graph->SerialRead(in)) {
    delete graph;
    return false;
  }
  delete m_vehicleGraph;
  m_vehicleGraph = graph;
  return true;
}

bool SSStrtSimTrBlockAttrib::PostLoad() { return m_vehicleGraph && m_vehicleGraph->Init(); }

bool SSStrtSimTrBlockAttrib::LinesIntersect(const cTW3CityCoord& a0, const cTW3CityCoord& a1,
                                            const cTW3CityCoord& b0, const cTW3CityCoord& b1) {
  const int64_t altA = (int64_t(a0.altitude) + a1.altitude) / 2, altB = (int64_t(b0.altitude) + b1.altitude) / 2;
  const int64_t dAlt = altA - altB;
  if (dAlt > 200 || dAlt < -200) return false;
  auto slope = [](const cTW3CityCoord& p0, const cTW3CityCoord& p1) {
    if (p1.x == p0.x) return p1.z > p0.z ? 100000.0f : -100000.0f;
    return float(p1.z - p0.z) / float(p1.x - p0.x);
  };
  const float sa = slope(a0, a1), sb = slope(b0, b1);
  if (sa == sb) return false;
  const float fx = (float(b0.z - a0.z) + float(a0.x) * sa - float(b0.x) * sb) / (sa - sb) + 0.5f;
  // Far outside any tile: no crossing (and no overflowing conversion).
  if (!(fx > -1.0e9f && fx < 1.0e9f)) return false;
  const int32_t x = int32_t(fx);
  auto within = [x](int32_t e0, int32_t e1) { return x >= (e0 < e1 ? e0 : e1) && x <= (e0 < e1 ? e1 : e0); };
  return within(a0.x, a1.x) && within(b0.x, b1.x);
}

// ---------------------------------------------------------------------------
// Block

SSStrtSimTrBlock::~SSStrtSimTrBlock() {
  ShutdownVehicles();
  m_attribData = nullptr;
  m_attrib.release();
}

bool SSStrtSimTrBlock::Init(const HX_FILE_REF& file) {
  if (!SSStrtSimLayer::GetSSTrBlockAttrib(file, m_attrib)) return false;
  m_attribData = m_attrib.get();
  const int paths = m_attribData->VehicleGraph() ? m_attribData->VehicleGraph()->PathCount() : 0;
  m_slots.assign(size_t(paths), nullptr);
  m_blocked.assign(size_t(paths), false);
  m_blockedCount = 0;
  return true;
}

void SSStrtSimTrBlock::ShutdownVehicles() {
  for (size_t i = 0; i < m_slots.size(); ++i) {
    // A vehicle's shutdown leaves its path, which empties the slot; one
    // that does not is forgotten rather than shut down again.
    for (int guard = 0; m_slots[i] && guard < 64; ++guard) {
      SSVehicle* v = m_slots[i];
      v->Shutdown();
      if (m_slots[i] == v) m_slots[i] = nullptr;
    }
  }
  m_slots.clear();
}

void SSStrtSimTrBlock::Release() {
  if (--m_refCount > 0) return;
  destroy();
}

SSVehicle* SSStrtSimTrBlock::LastVehicle(int8_t index) const {
  return index >= 0 && size_t(index) < m_slots.size() ? m_slots[size_t(index)] : nullptr;
}

void SSStrtSimTrBlock::VehicleLeftPath(int8_t index, SSVehicle* vehicle) {
  if (index >= 0 && size_t(index) < m_slots.size() && m_slots[size_t(index)] == vehicle)
    m_slots[size_t(index)] = nullptr;
}

bool SSStrtSimTrBlock::IsBlocked(int8_t index) const {
  return index >= 0 && size_t(index) < m_blocked.size() && m_blocked[size_t(index)];
}

void SSStrtSimTrBlock::SetBlocked(SSVehiclePath* path, bool on) {
  // With no path blocked, none is to be unblocked: the marks are not read.
  if (!on && m_blockedCount == 0) return;
  const tVPathGraphEdge* edge = path ? path->GetEdge() : nullptr;
  if (!edge || edge->slot < 0 || size_t(edge->slot) >= m_blocked.size()) return;
  if (m_blocked[size_t(edge->slot)] == on) return;
  m_blocked[size_t(edge->slot)] = on;
  m_blockedCount += on ? 1 : -1;
}

bool SSStrtSimTrBlock::EnterVehicle(SSVehiclePath* path, SSVehicle* vehicle, int minGap, bool force) {
  const tVPathGraphEdge* edge = path ? path->GetEdge() : nullptr;
  if (!edge || edge->slot < 0 || size_t(edge->slot) >= m_slots.size()) return false;
  SSVehicle*& slot = m_slots[size_t(edge->slot)];
  if (force) {
    if (slot && !slot->SetFollowingVehicle(vehicle)) return false;
  } else {
    if (m_closed) return false;
    if (m_blockedCount > 0)
      for (int8_t c : edge->crossingSlots)
        if (IsBlocked(c)) return false;
    for (int8_t c : edge->crossingSlots)
      if (LastVehicle(c)) return false;
    if (slot) {
      if (slot->DistanceToBack(path->Length(), path) < minGap) return false;
      // A vehicle ahead that keeps another follower would never tell this
      // one that it left: refused, so no link is one-sided.
      if (!slot->SetFollowingVehicle(vehicle)) return false;
    }
  }
  vehicle->SetVehicleAhead(slot);
  slot = vehicle;
  return true;
}
