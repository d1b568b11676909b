// Traffic blocks: the street simulation's view of one network tile. The
// attribute (".trb", shared by every tile of one kind and rotation) holds
// the tile's altitude offsets and its vehicle path graph; the block of a
// piece records the vehicle that entered each path last and which paths
// are blocked, and admits a vehicle onto a path only while no crossing
// path is occupied or blocked and the vehicle ahead is far enough.
#pragma once

#include <cstdint>

#include "game/core/cTW3CityCoord.h"
#include "platform/asset/Asset.h"
#include "street_sim/SSAttribText.h"
#include "street_sim/SSVPathGraphAttrib.h"

class SSVehicle;
class SSVehiclePath;
class SSVPathGraphAttrib;

class SSStrtSimTrBlockAttrib : public Object, public Asset {
  HX_CLASS(SSStrtSimTrBlockAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSStrtSimTrBlockAttrib)

  SSStrtSimTrBlockAttrib() {}
  ~SSStrtSimTrBlockAttrib() override;

  // Reads the offsets line, the flag line, a line left alone, the
  // pedestrian graph (dropped) and the vehicle graph. False (one log line
  // naming file and line) when a part is missing or malformed.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  // Completes the vehicle graph (paths loaded, slots, crossings).
  bool PostLoad();

  // The altitude offset, in cells, of the tile in rotation 0 to 3: the
  // tile's vehicles run that many altitude steps below the piece's own
  // altitude (0 on flat pieces). Line 1 holds them in micro units in the
  // order a b c d; rotations 0 to 3 take a, d, c, b.
  int32_t AltitudeOffset(uint32_t rotation) const;
  bool Flag() const { return m_flag; }
  SSVPathGraphAttrib* VehicleGraph() const { return m_vehicleGraph; }

  // Whether segment a0-a1 crosses b0-b1 (coordinates x, z, altitude in
  // micro units): mean altitudes at most 200 apart and the (x, z) lines
  // meeting within the x range of both.
  static bool LinesIntersect(const cTW3CityCoord& a0, const cTW3CityCoord& a1, const cTW3CityCoord& b0,
                             const cTW3CityCoord& b1);

private:
  int32_t m_extentA = 0;
  int32_t m_extentD = 0;
  int32_t m_extentC = 0;
  int32_t m_extentB = 0;
  bool m_flag = false;
  SSVPathGraphAttrib* m_vehicleGraph = nullptr;
};

struct SSTrBlockOccupancy;

// What a vehicle last went on to out of an exit of a traffic block (by the
// side of its end orientation): the next cell (cellX, cellZ), its block's
// occupancy (which names the block and its vehicle graph) and the altitude
// of its paths, with the occupant manager's count of grid changes when they
// were found. While that count stays the same the cell holds the same tile,
// with its block, and the entry answers for the next cell
// (SSTrBlockOccupancy::Next); otherwise it may outlive what it names and is
// never read through. Sixteen bytes: a block's four lie on one cache line.
struct SSTrBlockHint {
  SSTrBlockOccupancy* next = nullptr;
  uint32_t gridChanges = 1;  // odd: never a count with no change running
  uint8_t cellX = 0, cellZ = 0;
  uint8_t kind = 0;  // the network kind of the vehicle that went on
  uint8_t altitude = 0;
};
static_assert(sizeof(SSTrBlockHint) == 16, "a block's four hints fill one cache line");

// What vehicles reaching, entering and leaving a traffic block's paths read
// and write, in an allocation of its own that its paths point to, so that
// they reach it without reading the block (a vehicle crossing into a cell,
// or its back leaving one, touches these few adjacent lines only): the
// hints by exit side on the line just below the record (Hints(), found
// without reading the record, and with the record's first line on one
// 128-byte aligned pair of lines), then the block's reference count and
// closed flag, the block and its vehicle graph, and a word per path
// (Words(), the block's PathCount() of them). A path's word holds the
// vehicle that entered the path last (0 when none), with bit 0 set while
// the path is blocked (a vehicle lies on a 64-byte line, so its address
// leaves that bit clear).
struct SSTrBlockOccupancy {
  static constexpr size_t kHintBytes = 4 * sizeof(SSTrBlockHint);

  int32_t refCount = 0;
  uint8_t paths = 0;     // the words in use (none once the block shuts down)
  uint8_t capacity = 0;  // the words allocated
  bool closed = false;
  SSStrtSimTrBlock* block = nullptr;
  SSVPathGraphAttrib* graph = nullptr;

  uintptr_t* Words() { return reinterpret_cast<uintptr_t*>(this + 1); }
  // The word of the path with that slot; null for a slot outside the block.
  uintptr_t* Word(int8_t slot) { return slot >= 0 && slot < paths ? Words() + slot : nullptr; }
  SSTrBlockHint* Hints() { return reinterpret_cast<SSTrBlockHint*>(Start()); }
  const SSTrBlockHint& NextHint(uint8_t endOrientation) { return Hints()[endOrientation / 8 & 3]; }
  // The first byte of the record's memory (its hints).
  unsigned char* Start() { return reinterpret_cast<unsigned char*>(this) - kHintBytes; }
  // The entry by that side when it holds for a vehicle of that kind going
  // on to the cell (cells below 256 a side) with the manager's count of
  // grid changes (even) as given; null otherwise.
  const SSTrBlockHint* Next(uint8_t endOrientation, uint32_t cellX, uint32_t cellZ, uint8_t kind,
                            uint32_t gridChanges) {
    const SSTrBlockHint& h = NextHint(endOrientation);
    if (h.gridChanges != gridChanges || h.cellX != cellX || h.cellZ != cellZ || h.kind != kind || !h.next)
      return nullptr;
    return &h;
  }
  void SetNextHint(uint8_t endOrientation, SSTrBlockOccupancy* next, uint32_t cellX, uint32_t cellZ, uint8_t kind,
                   uint8_t altitude, uint32_t gridChanges) {
    SSTrBlockHint& h = Hints()[endOrientation / 8 & 3];
    h.next = next;
    h.gridChanges = gridChanges;
    h.cellX = uint8_t(cellX);
    h.cellZ = uint8_t(cellZ);
    h.kind = kind;
    h.altitude = altitude;
  }
  // Asks the cache for the hints' line and the first line of the occupancy
  // at o (null: none), the pair that a vehicle going on to the block reads
  // first.
  static void Prefetch(const SSTrBlockOccupancy* o) {
    if (!o) return;
    __builtin_prefetch(reinterpret_cast<const unsigned char*>(o) - kHintBytes);
    __builtin_prefetch(o);
  }
  // Bytes of an occupancy with that many words, its hints included.
  static constexpr size_t Size(int words) {
    return kHintBytes + sizeof(SSTrBlockOccupancy) + size_t(words) * sizeof(uintptr_t);
  }
  // Makes one in Size(words) bytes at memory (aligned for it; the record
  // lies kHintBytes in): every path empty and not blocked, no hints.
  static SSTrBlockOccupancy* MakeAt(void* memory, int words, SSStrtSimTrBlock* block, SSVPathGraphAttrib* graph);
};
static_assert(SSTrBlockOccupancy::kHintBytes % alignof(SSTrBlockOccupancy) == 0 &&
                  sizeof(SSTrBlockOccupancy) % alignof(uintptr_t) == 0,
              "the record follows its hints, and its words follow it, aligned");

class SSStrtSimTrBlock : public Object {
  HX_CLASS(SSStrtSimTrBlock)
public:
  static constexpr uintptr_t kBlockedBit = 1;
  static SSVehicle* VehicleOf(uintptr_t word) { return reinterpret_cast<SSVehicle*>(word & ~kBlockedBit); }

  SSStrtSimTrBlock() : m_occupancy(SSTrBlockOccupancy::MakeAt(m_none, 0, this, nullptr)) {}
  // Shuts down the vehicles still recorded, then releases the attribute.
  ~SSStrtSimTrBlock() override;

  // Loads the attribute through the layer's block factory and makes the
  // empty slots (before any path is made on the block); false when no
  // attribute results or the slots cannot be allocated.
  bool Init(const HX_FILE_REF& file);
  void AddRef() { ++m_occupancy->refCount; }
  // The last release shuts down every vehicle still recorded and destroys
  // the block.
  void Release() { Release(this, m_occupancy); }
  // The same for a path that holds the block's occupancy.
  static void Release(SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy) {
    if (--occupancy->refCount > 0) return;
    block->destroy();
  }
  int RefCount() const { return m_occupancy->refCount; }
  SSTrBlockOccupancy* GetOccupancy() const { return m_occupancy; }

  // Forced: ask the vehicle in the slot to take the new one as follower.
  // Ordinary: refused while the block is closed, a crossing path is blocked
  // or occupied, or the vehicle ahead on the path is nearer than minGap.
  bool EnterVehicle(SSVehiclePath* path, SSVehicle* vehicle, int minGap, bool force) {
    return Enter(m_occupancy, path, path ? path->GetEdge() : nullptr, vehicle, minGap, force);
  }
  // The same with the occupancy of path's block and its edge at hand.
  static bool Enter(SSTrBlockOccupancy* occupancy, SSVehiclePath* path, const tVPathGraphEdge* edge, SSVehicle* vehicle,
                    int minGap, bool force);
  SSVehicle* LastVehicle(int8_t index) const { return Last(m_occupancy, index); }
  static SSVehicle* Last(SSTrBlockOccupancy* occupancy, int8_t index) {
    const uintptr_t* w = occupancy->Word(index);
    return w ? VehicleOf(*w) : nullptr;
  }
  // Empties the slot when it holds vehicle.
  void VehicleLeftPath(int8_t index, SSVehicle* vehicle) { Left(m_occupancy, index, vehicle); }
  static void Left(SSTrBlockOccupancy* occupancy, int8_t index, SSVehicle* vehicle) {
    uintptr_t* w = occupancy->Word(index);
    if (w && VehicleOf(*w) == vehicle) *w &= kBlockedBit;
  }
  void BlockPath(SSVehiclePath* path) { SetBlocked(path, true); }
  void UnblockPath(SSVehiclePath* path) { SetBlocked(path, false); }
  // Marks the path with that slot blocked (on) or not.
  static void Mark(SSTrBlockOccupancy* occupancy, int8_t index, bool on) {
    if (uintptr_t* w = occupancy->Word(index)) *w = on ? *w | kBlockedBit : *w & ~kBlockedBit;
  }
  bool IsBlocked(int8_t index) const {
    const uintptr_t* w = m_occupancy->Word(index);
    return w && (*w & kBlockedBit) != 0;
  }
  void SetClosed(bool closed) { m_occupancy->closed = closed; }

  const AssetPtr<SSStrtSimTrBlockAttrib>& Attrib() const { return m_attrib; }
  // The attribute m_attrib holds, found once at Init (the handle's lookup is
  // a cross cast, too dear for every vehicle entering a tile).
  SSStrtSimTrBlockAttrib* AttribData() const { return m_attribData; }
  int PathCount() const { return m_occupancy->paths; }

private:
  void SetBlocked(SSVehiclePath* path, bool on) {
    if (const tVPathGraphEdge* edge = path ? path->GetEdge() : nullptr) Mark(m_occupancy, edge->slot, on);
  }
  void ShutdownVehicles();

  AssetPtr<SSStrtSimTrBlockAttrib> m_attrib;
  SSStrtSimTrBlockAttrib* m_attribData = nullptr;
  // Next to m_attribData: a vehicle going on to the block reads both.
  SSTrBlockOccupancy* m_occupancy;
  // One with no paths, held in m_none, until Init allocates the block's
  // own (with the count and flag gathered until then).
  alignas(SSTrBlockOccupancy) unsigned char m_none[SSTrBlockOccupancy::Size(0)];
};
