// Traffic blocks: reading ".trb" files, the crossing test and the admission
// of vehicles onto a tile's paths.
#include "street_sim/SSStrtSimTrBlock.h"

#include <new>

#include "platform/memory/MemoryManager.h"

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

static_assert(alignof(SSVehicle) > SSStrtSimTrBlock::kBlockedBit, "a vehicle's address leaves the blocked bit clear");

SSTrBlockOccupancy* SSTrBlockOccupancy::MakeAt(void* memory, int words, SSStrtSimTrBlock* block,
                                               SSVPathGraphAttrib* graph) {
  auto* hints = static_cast<SSTrBlockHint*>(memory);
  for (int i = 0; i < 4; ++i) new (hints + i) SSTrBlockHint;
  auto* occupancy = new (static_cast<unsigned char*>(memory) + kHintBytes) SSTrBlockOccupancy;
  occupancy->paths = uint8_t(words);
  occupancy->capacity = uint8_t(words);
  occupancy->block = block;
  occupancy->graph = graph;
  uintptr_t* w = occupancy->Words();
  for (int i = 0; i < words; ++i) new (w + i) uintptr_t(0);
  return occupancy;
}

namespace {

// The occupancy of a block with that many paths, as
// SSTrBlockOccupancy::MakeAt makes it, its hints starting a 128-byte aligned
// pair of cache lines (so that the hints and the record's first line are
// one pair); null when memory runs out. The allocation's start is kept just
// below the hints.
SSTrBlockOccupancy* newOccupancy(int paths, SSStrtSimTrBlock* block, SSVPathGraphAttrib* graph) {
  constexpr size_t kPair = 128;
  const size_t bytes = SSTrBlockOccupancy::Size(paths);
  void* memory = MemoryManager::Alloc(MEM_MAIN, static_cast<unsigned long>(bytes + kPair + sizeof(void*)));
  if (!memory) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(memory) + sizeof(void*) + kPair - 1) & ~uintptr_t(kPair - 1);
  reinterpret_cast<void**>(at)[-1] = memory;
  return SSTrBlockOccupancy::MakeAt(reinterpret_cast<void*>(at), paths, block, graph);
}

void deleteOccupancy(SSTrBlockOccupancy* occupancy) {
  MemoryManager::Free(MEM_MAIN, reinterpret_cast<void**>(occupancy->Start())[-1]);
}

}  // namespace

SSStrtSimTrBlock::~SSStrtSimTrBlock() {
  ShutdownVehicles();
  if (m_occupancy->Start() != m_none) deleteOccupancy(m_occupancy);
  m_occupancy = nullptr;
  m_attribData = nullptr;
  m_attrib.release();
}

bool SSStrtSimTrBlock::Init(const HX_FILE_REF& file) {
  if (!SSStrtSimLayer::GetSSTrBlockAttrib(file, m_attrib)) return false;
  m_attribData = m_attrib.get();
  SSVPathGraphAttrib* graph = m_attribData->VehicleGraph();
  SSTrBlockOccupancy* occupancy = newOccupancy(graph ? graph->PathCount() : 0, this, graph);
  if (!occupancy) return false;
  occupancy->refCount = m_occupancy->refCount;
  occupancy->closed = m_occupancy->closed;
  if (m_occupancy->Start() != m_none) deleteOccupancy(m_occupancy);
  m_occupancy = occupancy;
  return true;
}

void SSStrtSimTrBlock::ShutdownVehicles() {
  uintptr_t* words = m_occupancy->Words();
  for (int i = 0; i < m_occupancy->paths; ++i) {
    // A vehicle's shutdown leaves its path, which empties the slot; one
    // that does not is forgotten rather than shut down again.
    for (int guard = 0; VehicleOf(words[i]) && guard < 64; ++guard) {
      SSVehicle* v = VehicleOf(words[i]);
      v->Shutdown();
      if (VehicleOf(words[i]) == v) words[i] &= kBlockedBit;
    }
  }
  m_occupancy->paths = 0;
}

bool SSStrtSimTrBlock::Enter(SSTrBlockOccupancy* occupancy, SSVehiclePath* path, const tVPathGraphEdge* edge,
                             SSVehicle* vehicle, int minGap, bool force) {
  uintptr_t* word = edge ? occupancy->Word(edge->slot) : nullptr;
  if (!word) return false;
  if (SSVehicle* last = VehicleOf(*word); force) {
    if (last && !last->SetFollowingVehicle(vehicle)) return false;
  } else {
    if (occupancy->closed) return false;
    // A crossing path that is blocked or occupied has a word other than 0.
    for (int8_t c : edge->crossingSlots)
      if (const uintptr_t* w = occupancy->Word(c); w && *w) return false;
    if (last) {
      if (last->DistanceToBack(path->Length(), path) < minGap) return false;
      // A vehicle ahead that keeps another follower would never tell this
      // one that it left: refused, so no link is one-sided.
      if (!last->SetFollowingVehicle(vehicle)) return false;
    }
  }
  vehicle->SetVehicleAhead(VehicleOf(*word));
  *word = reinterpret_cast<uintptr_t>(vehicle) | (*word & kBlockedBit);
  return true;
}
