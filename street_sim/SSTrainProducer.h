// The trains that come in at one rail end cap: at intervals drawn from its
// attribute (".trp") the producer makes a train of up to ten rail vehicles
// from one of the attribute's train types, couples them and places them,
// head first, on the rail tile beside the end cap, heading away from it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "street_sim/SSAttribText.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace Tarnwick {
class goCity;
class goOccupant;
class goOccupantManager;
}  // namespace Tarnwick
class SSRailVehicle;

class SSTrainProducerAttrib : public Object, public Asset {
  HX_CLASS(SSTrainProducerAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSTrainProducerAttrib)

  struct tTrainType {
    int32_t leadVehicleId = 0;
    std::vector<int32_t> frontCarIds;
    std::vector<int32_t> longGroupIds;
    std::vector<int32_t> shortGroupIds;
    std::vector<int32_t> rearCarIds;
  };
  // Intervals are whole seconds in the file, kept in microseconds.
  static constexpr int kMaxIntervalSeconds = 2147;

  SSTrainProducerAttrib() {}

  // "min max" seconds, the type count, then per type a line left alone,
  // the lead vehicle and four counted lists. False (one log line naming
  // file and line) on a missing or short line, no types, a min below 0, a
  // max not above the min or above kMaxIntervalSeconds, or a count out of
  // range.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  bool IsLoaded() const { return m_loaded; }
  int32_t MinInterval() const { return m_minInterval; }
  int32_t MaxInterval() const { return m_maxInterval; }
  const std::vector<tTrainType>& Types() const { return m_types; }

private:
  bool m_loaded = false;
  int32_t m_minInterval = 0;
  int32_t m_maxInterval = 0;
  std::vector<tTrainType> m_types;
};

class SSTrainProducer : public Object, public SSVehicleProducerBase {
  HX_CLASS(SSTrainProducer)
public:
  static constexpr int kMaxTrainLength = 10;

  SSTrainProducer() {}
  ~SSTrainProducer() override;

  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();

  bool Init(Tarnwick::goOccupant* endCap, const AssetPtr<SSTrainProducerAttrib>& attrib);
  void Tick(unsigned int dt);
  void SetVehicleProduceState(bool produce) { m_produce = produce; }
  bool IsProducing() const { return m_produce; }

  Object* getObject() override { return this; }
  void Shutdown() override;
  void VehicleDisappears(SSVehicle*) override {}
  bool NeedVehicleDisappear(SSVehicle*, unsigned short&) override { return false; }

  // Makes and places one train (nothing unless initialised and producing).
  void CreateATrain();
  bool CreateAndAddRailVehicle(const HX_FILE_REF& vehicleFile, SSRailVehicle** vehicles, unsigned int& count);

  uint8_t Direction() const { return m_direction; }
  // The time counted toward the next train.
  uint32_t Elapsed() const { return m_elapsed; }
  uint32_t Interval() const { return m_interval; }
  bool IsInitialised() const { return m_initialised; }
  Tarnwick::goOccupant* EndCap() const { return m_endCap; }
  // The length of the last train made (0 when the attempt made none).
  unsigned int LastTrainLength() const { return m_lastTrainLength; }

private:
  static uint32_t sCellCountXMinus1, sCellCountZMinus1;
  static Tarnwick::goOccupantManager* spOccMan;

  AssetPtr<SSTrainProducerAttrib> m_attrib;
  bool m_initialised = false;
  Tarnwick::goOccupant* m_endCap = nullptr;
  uint8_t m_direction = 255;
  uint32_t m_elapsed = 0;
  uint32_t m_interval = 0;
  bool m_produce = true;
  unsigned int m_lastTrainLength = 0;
};
