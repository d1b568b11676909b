// Traffic blocks: the street simulation's view of one network tile. The
// attribute (".trb", shared by every tile of one kind and rotation) holds
// the tile's altitude offsets and its vehicle path graph; the block of a
// piece records the vehicle that entered each path last and which paths
// are blocked, and admits a vehicle onto a path only while no crossing
// path is occupied or blocked and the vehicle ahead is far enough.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/cTW3CityCoord.h"
#include "platform/asset/Asset.h"
#include "street_sim/SSAttribText.h"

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

class SSStrtSimTrBlock : public Object {
  HX_CLASS(SSStrtSimTrBlock)
public:
  SSStrtSimTrBlock() {}
  // Shuts down the vehicles still recorded, then releases the attribute.
  ~SSStrtSimTrBlock() override;

  // Loads the attribute through the layer's block factory and makes the
  // empty slots; false when no attribute results.
  bool Init(const HX_FILE_REF& file);
  void AddRef() { ++m_refCount; }
  // The last release shuts down every vehicle still recorded and destroys
  // the block.
  void Release();
  int RefCount() const { return m_refCount; }

  // Forced: ask the vehicle in the slot to take the new one as follower.
  // Ordinary: refused while the block is closed, a crossing path is blocked
  // or occupied, or the vehicle ahead on the path is nearer than minGap.
  bool EnterVehicle(SSVehiclePath* path, SSVehicle* vehicle, int minGap, bool force);
  SSVehicle* LastVehicle(int8_t index) const;
  // Empties the slot when it holds vehicle.
  void VehicleLeftPath(int8_t index, SSVehicle* vehicle);
  void BlockPath(SSVehiclePath* path) { SetBlocked(path, true); }
  void UnblockPath(SSVehiclePath* path) { SetBlocked(path, false); }
  bool IsBlocked(int8_t index) const;
  void SetClosed(bool closed) { m_closed = closed; }

  const AssetPtr<SSStrtSimTrBlockAttrib>& Attrib() const { return m_attrib; }
  // The attribute m_attrib holds, found once at Init (the handle's lookup is
  // a cross cast, too dear for every vehicle entering a tile).
  SSStrtSimTrBlockAttrib* AttribData() const { return m_attribData; }
  int PathCount() const { return int(m_slots.size()); }
  // What a vehicle last went on to out of an exit of this block (by the
  // side of its end orientation): the next cell's tile, its block and that
  // block's slots (made once, at its Init). Kept for the vehicles to ask the cache for them early: a
  // hint only, which may outlive what it names, so it is never read
  // through.
  struct Hint {
    const void* tile = nullptr;
    const SSStrtSimTrBlock* block = nullptr;
    const void* slots = nullptr;
  };
  void SetNextHint(uint8_t endOrientation, const void* tile, const SSStrtSimTrBlock* next) {
    Hint& h = m_nextHints[endOrientation / 8 & 3];
    h.tile = tile;
    h.block = next;
    h.slots = next ? next->m_slots.data() : nullptr;
  }
  const Hint& NextHint(uint8_t endOrientation) const { return m_nextHints[endOrientation / 8 & 3]; }
  // Asks the cache for a block's fields, unread (the block may be gone).
  static void PrefetchFields(const SSStrtSimTrBlock* block) {
    const char* p = reinterpret_cast<const char*>(block);
    __builtin_prefetch(p);
    __builtin_prefetch(p + sizeof(SSStrtSimTrBlock) / 2);
    __builtin_prefetch(p + sizeof(SSStrtSimTrBlock) - 1);
  }

private:
  void SetBlocked(SSVehiclePath* path, bool on);
  void ShutdownVehicles();

  AssetPtr<SSStrtSimTrBlockAttrib> m_attrib;
  SSStrtSimTrBlockAttrib* m_attribData = nullptr;
  std::vector<SSVehicle*> m_slots;
  int32_t m_refCount = 0;
  // One entry per path (the set is sized to the graph's path count).
  std::vector<bool> m_blocked;
  int m_blockedCount = 0;
  bool m_closed = false;
  Hint m_nextHints[4];
};
