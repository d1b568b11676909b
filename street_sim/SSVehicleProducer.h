// The road-vehicle producer: fills the roads of the vehicle rectangle with
// vehicles in proportion to their traffic, drawing each kind from the
// weighted table of the tile's 32 x 32 grid (the global mix plus the mixes
// of the buildings standing there), and tells vehicles on quiet roads to
// leave. Its attribute (".vat") lists vehicle kinds with frequencies.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "game/occupant/sIGZRectUint32.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "street_sim/SSAttribText.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goOccupantManager;
class goTrafficLayer;
}  // namespace Tarnwick
class SSStrtSimLayer;
class SSVehicleAttrib;

class SSVehicleProducerAttrib : public Object, public Asset {
  HX_CLASS(SSVehicleProducerAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSVehicleProducerAttrib)

  struct tEntry {
    uint32_t frequency;  // the file's frequency × 10,000
    uint32_t vehicleId;
  };

  SSVehicleProducerAttrib() {}

  // Line 1 "weight×1000 n", then n lines "frequency a b id". False (one log
  // line naming file and line) when a line is missing or short, the weight
  // is not above 0, n is not 1..kMaxCount, or a frequency is not above 0.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  float Weight() const { return m_weight; }
  int EntryCount() const { return int(m_entries.size()); }
  const tEntry& Entry(int i) const { return m_entries[size_t(i)]; }
  // One entry with equal chance (frequencies ignored): its vehicle file.
  bool GetAVehicleType(HX_FILE_REF& file) const;

private:
  float m_weight = 0.0f;
  std::vector<tEntry> m_entries;
};

class SSVehicleProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSVehicleProducer)
public:
  struct tFrequencyInfo {
    int32_t frequency = 0;
    int32_t cumulative = -1;
  };
  typedef std::map<int32_t, tFrequencyInfo> tTable;
  static constexpr uint32_t kMaxVehicles = 200;
  // The cells one tick's searches for a free road tile read at most, all
  // its placements together: four rectangles of 32 x 32 cells.
  static constexpr uint32_t kScanCellsPerTick = 4096;

  SSVehicleProducer() {}
  ~SSVehicleProducer() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  // Builds the grid tables from the global attribute (empty: no kinds).
  bool Init(const AssetPtr<SSVehicleProducerAttrib>& global);

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle* vehicle) override;
  bool NeedVehicleDisappear(SSVehicle* vehicle, unsigned short& counter) override;

  void SetVehicleProduceState(bool producing) { m_producing = producing; }
  bool IsProducing() const { return m_producing; }
  void SetSimRect(const sIGZRectUint32& rect);
  void UpdateSimRect();
  void SetEmergencyMode(bool on);
  void Tick(unsigned int microseconds);
  void PutVehiclesInRect(const sIGZRectUint32& rect);
  // Places one vehicle on a road tile found from a random cell of the
  // rectangle onward, reading at most budget cells (taken off budget).
  bool PutAVehicleInRect(uint32_t& budget);
  uint32_t PutVehiclesOnRoadTile(Tarnwick::goOccupant* tile, uint32_t n);
  void AddVehicleTypeInfoForOccupant(Tarnwick::goOccupant* occupant);
  void RemoveVehicleTypeInfoForOccupant(Tarnwick::goOccupant* occupant);
  bool GetAVehicleResourceInstance(uint32_t grid, uint32_t& vehicleId);

  void AddAttribute(uint32_t grid, const SSVehicleProducerAttrib* attrib);
  void RemoveAttribute(uint32_t grid, const SSVehicleProducerAttrib* attrib);
  void UpdateFrequencies(uint32_t grid, double scale);

  uint32_t LiveCount() const { return m_live; }
  uint32_t TargetCount() const { return m_target; }
  uint8_t AverageDensity() const { return m_averageDensity; }
  const sIGZRectUint32& SimRect() const { return m_rect; }
  bool IsEmergencyMode() const { return m_emergency; }
  const tTable& Table(uint32_t grid) const { return m_tables[grid]; }
  int32_t Total(uint32_t grid) const { return m_totals[grid]; }
  float GridWeight(uint32_t grid) const { return m_weights[grid]; }
  uint32_t GridCount() const { return uint32_t(m_tables.size()); }
  static uint32_t GridOf(uint32_t x, uint32_t z) { return x / 32 + sNumGridsX * (z / 32); }

private:
  void Recompute();
  // The attribute of a vehicle kind, loaded at its first use and held
  // while the producer lives; null when it does not load.
  const AssetPtr<SSVehicleAttrib>* KindAttrib(uint32_t vehicleId);
  bool IsRoadTile(Tarnwick::goOccupant* occupant) const;
  uint8_t DensityAt(uint32_t x, uint32_t z) const;

  static uint32_t sCellCountXMinus1, sCellCountZMinus1, sNumGridsX, sNumTotGrids;
  static Tarnwick::goOccupantManager* spOccMan;
  static SSStrtSimLayer* spStrtSimLayer;
  static Tarnwick::goTrafficLayer* spTrafficLayer;

  bool m_initialised = false;
  uint32_t m_live = 0;
  uint32_t m_target = 0;
  std::vector<float> m_weights;
  std::vector<tTable> m_tables;
  std::vector<int32_t> m_totals;
  bool m_emergency = false;
  sIGZRectUint32 m_rect;
  uint8_t m_averageDensity = 0;
  bool m_producing = false;
  std::unordered_map<uint32_t, AssetPtr<SSVehicleAttrib>> m_kinds;
};
