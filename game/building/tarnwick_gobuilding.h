// The base of every building: an occupant that is also a city agent, with an
// occupancy-state word, power and water needs from its data, a birthdate hook
// for buildings that age and the powered and watered query lines; the budget
// building with its upkeep and funding; and the interface of buildings that
// age, decline and die.
#pragma once

#include <cstdint>
#include <string>

#include "game/city/tarnwick_icityagent.h"
#include "game/core/cRZDate.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/asset/Asset.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goValveLayer;

class goBuilding : public goOccupant, public ICityAgent {
  HX_CLASS(goBuilding)
public:
  class Data;

  goBuilding();
  // Leaves the valve layer's records it is still in.
  ~goBuilding() override;

  // --- overrides of the occupant -----------------------------------------
  const Class* _getDataClass() const override;
  // The powered and watered lines after the occupant's.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // While the city exists and the state word is not exactly 1, the building
  // layer's default visual when it has one.
  HX_FILE_REF GetVisualFile(e_OccLayer layer) const override;
  uint32_t GetGeomFlag() const override { return 0x104; }
  // While the city exists and the state word is not exactly 1, the building
  // layer's default data when it has one; else the occupant's own.
  const goOccupant::Data* GetAttribData() const override;
  // Binds the agent, takes the generic building type and the traffic slot.
  bool _Init(goCity* city) override;

  // --- virtual operations, in slot order after the occupant's ------------
  virtual bool HasBirthdate() const { return false; }
  virtual bool GetBirthdate(cRZDate&) const { return false; }
  // Ignored in the base (logged).
  virtual void SetBirthdate(const cRZDate& date);
  bool IsAgentLocking() const override { return true; }
  // The opposite of the data's "IgnoreUtils"; true without building data.
  virtual bool NeedsPower() const;
  virtual bool NeedsWater() const;
  // Called after the occupancy state changed.
  virtual void on_occupancy_state_changed() {}

  // --- occupancy state ----------------------------------------------------
  // The word takes the low 8 bits of state; the hook runs when it changed.
  void SetOccupancyState(uint32_t state);
  // ORs the flag in; the hook runs only for a change with a low-byte flag.
  void SetOccupancyStateFlag(uint32_t flag);
  bool GetOccupancyStateFlag(uint32_t flag) const { return (m_occupancyState & flag) != 0; }
  uint16_t GetOccupancyState() const { return m_occupancyState; }
  // Occupied: the low byte is exactly 1.
  bool IsOccupied() const { return (m_occupancyState & 0xFF) == 1; }

  // The low 8 bits of the data's "PowerConsumption"; 0 without building data.
  uint8_t PowerRequired() const;
  uint8_t GetGenericBuildingType() const { return m_genericType; }
  uint8_t GetTrafficSlot() const { return m_trafficSlot; }

  unsigned short m_occupancyState;  // "OccupancyState"
  // The valve layer that records the building's valve effects (null: none)
  // and the record's place there; kept by that layer.
  goValveLayer* m_valvePass = nullptr;
  uint32_t m_valveSlot = 0;

protected:
  // The own data when it is a goBuilding::Data, else null.
  const Data* _buildingData() const;

  uint8_t m_genericType;
  uint8_t m_trafficSlot;
};

// The shared data of a kind of building: power use and vehicle producer.
class goBuilding::Data : public goOccupant::Data {
  HX_CLASS(Data)
public:
  Data() {}
  // Releases the vehicle-producer attributes.
  ~Data() override;

  const Class* getInstanceClass() const override;

  // False when no attributes are loaded; else a copy of the reference (one
  // more reference taken for the caller, who releases it).
  bool GetVehicleProducerAttrib(AssetRef& out) const override;
  // The setter of "VehicleProducerId": on a new id, drops the attributes and
  // loads those of the id through the street simulation; true.
  bool SetVehicleProducerId(uint32_t id);

  unsigned short m_powerConsumption = 0;  // "PowerConsumption"
  unsigned int m_vehicleProducerId = 0;   // "VehicleProducerId"

  // A catalogue kind's numbers, written into its data file from the kind's
  // row of the data generator's table. kNoNumber stands where the file gives
  // none: zone pieces and the default looks carry none and answer from the
  // layers' class tables, and `tw-sim check-data` refuses a catalogue kind
  // that lacks one.
  static constexpr int32_t kNoNumber = INT32_MIN;
  int32_t m_price = kNoNumber;                                                 // "Price"
  int32_t m_pollution[5] = {kNoNumber, kNoNumber, kNoNumber, kNoNumber, kNoNumber};  // "Pollution": air, water,
                                                                               // air radius, water radius, garbage
  int32_t m_landValue[4] = {kNoNumber, kNoNumber, kNoNumber, kNoNumber};       // "LandValue": residential,
                                                                               // commercial, industrial, other
  int32_t m_aura[2] = {kNoNumber, kNoNumber};                                  // "Aura": effect, radius in cells
  int32_t m_waterUse = kNoNumber;                                              // "WaterUse": units a lot cell
  int32_t m_acres = kNoNumber;                                                 // "Acres": of the city's park area
  int32_t m_crime[2] = {kNoNumber, kNoNumber};                                 // "Crime": effect, radius in cells
  // The trips its people make ("TrafficType"): none, or those of a home, a
  // shop, a factory or another workplace (the traffic layer's types).
  enum e_TrafficType : int32_t {
    kNoTraffic = -1,
    kResidentialTraffic = 0,
    kCommercialTraffic = 1,
    kIndustrialTraffic = 2,
    kOtherTraffic = 3,
  };
  static const cvtEnum<e_TrafficType> s_cvt_e_TrafficType_;
  e_TrafficType m_trafficType = e_TrafficType(kNoNumber);                      // "TrafficType"

  // The building data of occ; null for another occupant or none.
  static const Data* Of(const goOccupant* occ);
  // The names of the numbers above that the data lacks or holds out of their
  // range (a price and acres from 0; pollution, aura, crime and water within
  // 16 bits, radii 0 to 255, land values -128 to 127, a traffic type of the
  // enum), comma-separated; empty when it carries them all.
  std::string MissingNumbers() const;
  // The numbers as the data file writes them: "Price = 200; Pollution =
  // [50, 50, 10, 5, 30]; LandValue = [...]; Aura = [...]; WaterUse = 6;
  // Acres = 0; Crime = [...]; TrafficType = kOtherTraffic;".
  std::string NumbersText() const;
  // True when the data carries the named column whole and within its range.
  bool HasPrice() const;
  bool HasPollution() const;
  bool HasLandValue() const;
  bool HasAura() const;
  bool HasWaterUse() const;
  bool HasAcres() const;
  bool HasCrime() const;
  bool HasTrafficType() const;

private:
  AssetRef m_vehicleProducer;
};

// A building with a monthly upkeep that the department layers fund.
class goBuildingBudget : public goBuilding {
  HX_CLASS(goBuildingBudget)
public:
  goBuildingBudget() {}

  // The funding line after the building's.
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // Called with the new funding fraction (1.0 = 100 %); empty in the base.
  virtual void _onFundingChanged(float fraction) { (void)fraction; }

  uint32_t GetMonthlyUpkeep() const { return m_monthlyUpkeep; }
  uint32_t GetMonthlyBudget() const { return m_monthlyBudget; }
  uint32_t GetFundingPercent() const { return m_fundingPercent; }
  // Negative percentages count as 0; the budget is the upkeep times the
  // fraction, truncated. 32 bits: department funding runs past 127 %.
  void SetFundingPercentage(int32_t percent);

  unsigned int m_monthlyUpkeep = 0;   // "MonthlyUpkeep"
  unsigned int m_monthlyBudget = 0;   // "MonthlyBudget"
  unsigned int m_fundingPercent = 0;  // "FundingPercent"
};

// Buildings that age, decline and die. Each implementing class registers the
// four members as its own values under the same names.
class IBuildingMortal {
  HX_INTERFACE(IBuildingMortal)
public:
  // Born today (the default date), life span and decline age 0, alive.
  IBuildingMortal();
  virtual ~IBuildingMortal() {}

  // Age at or past the decline age.
  virtual bool IsAging() const;
  // Marks the building defunct.
  virtual void Kill() { m_defunct = true; }

  // Whole months from the birth date to the city's date (days do not count);
  // never negative: a city date before the birth date (cheats, date steps)
  // is age 0. 0 without a running city.
  int32_t GetAge() const;
  // The same against a given date.
  int32_t GetAgeAt(const cRZDate& now) const;

  unsigned int m_birthDate;  // "BirthDate" (cRZDate day number)
  unsigned int m_lifeSpan;   // "LifeSpan", months
  unsigned int m_declineAge; // "DeclineAge", months
  bool m_defunct;            // "Defunct"
};

}  // namespace Tarnwick
