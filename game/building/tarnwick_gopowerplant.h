// Power plants: the buildings that feed the power grid. One abstract plant
// carries everything (maximum output, ages drawn at first placement, linear
// decline of output, overwork and explosion, rubble at the end of life); nine
// kinds differ in ages, source type and output, the nuclear plant radiates
// when it explodes and the waste-to-energy plant also burns garbage. The
// power layer calls Update monthly and reports the power drawn with SetUsage.
#pragma once

#include <cstdint>

#include "game/building/tarnwick_gobuilding.h"
#include "platform/event/Event.h"

namespace Tarnwick {

class goPowerPlant : public goBuilding, public IBuildingMortal {
  HX_CLASS(goPowerPlant)
public:
  class Data;
  // Consecutive overworked months past which a plant may explode.
  static constexpr uint16_t sMinOverworkMonths = 18;
  static constexpr uint16_t sMaxOverworkMonths = 30;

  goPowerPlant();

  // --- overrides ----------------------------------------------------------------
  const Class* _getDataClass() const override;
  // Age, pollution, maximum and current capacity, usage (no building lines).
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;
  // The building flags plus the power bit.
  uint32_t GetGeomFlag() const override { return 0x400104; }
  // The building's own set-up; then, on first placement only, the maximum
  // output from the power layer and the ages; then the output at this age.
  bool _Init(goCity* city) override;
  bool HasBirthdate() const override { return true; }
  bool GetBirthdate(cRZDate& date) const override;
  void SetBirthdate(const cRZDate& date) override;
  bool NeedsPower() const override { return false; }
  bool NeedsWater() const override { return false; }

  // --- plant operations, in slot order ----------------------------------------------
  // Monthly: may explode (overwork) or end its life (age), else the output
  // at its age. A defunct plant only recomputes its output.
  virtual void Update();
  // Occupied and at or past the decline age.
  bool IsAging() const override;
  virtual uint32_t PowerSourceType() const { return 0; }
  // Effect, sound, rubble in its place, the plant removed, the event sent.
  virtual void Explode();
  virtual uint32_t _getMaxLifeSpan() const = 0;
  virtual uint32_t _getDeclineAge() const = 0;
  virtual float _getLongevityVariation() const = 0;

  // --- non-virtual ----------------------------------------------------------------
  uint32_t ActualCapacity() const { return m_actualCapacity; }
  uint32_t MaxCapacity() const { return m_maxCapacity; }
  uint32_t GetUsage() const { return m_usage; }
  uint16_t GetOverworkMonths() const { return m_overworkMonths; }
  // The power drawn at the last grid update; above the output it counts an
  // overworked month, else the count restarts.
  void SetUsage(uint32_t usage);
  // A new building of the plant's own data, "Destroyed", on the plant's cell,
  // not yet in any manager; null when the building layer cannot make it.
  goBuilding* GetCorrespondingBuildingRubble();
  // Rubble with the plant's birth date and ages, defunct, takes the plant's
  // place; without rubble nothing happens (tried again next month).
  void BecomeDefunctDueToAge();
  // Output at an age: full to the decline age, then falling linearly to 0
  // at the life span.
  static uint32_t CapacityAtAge(uint32_t maxCapacity, uint32_t age, uint32_t declineAge, uint32_t lifeSpan);
  // The pollution text of a generated amount against the display maximum.
  static const char* PollutionText(int32_t generated, int32_t displayMax);

  unsigned int m_usage;             // "Usage"
  unsigned int m_actualCapacity;    // "ActualCapacity"
  unsigned int m_maxCapacity;       // "MaxCapacity"
  unsigned short m_overworkMonths;  // "NumOverworkMonths"

protected:
  // Removes the plant from the surface manager and inserts the rubble
  // through the building layer; false when the rubble did not go in (it is
  // then destroyed).
  bool _replaceWith(goBuilding* rubble);
  void _updateCapacity();
};

class goPowerPlant::Data : public goBuilding::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;
};

// The nine kinds: source type, maximum life span and decline age (months).
#define TW_POWER_PLANT_KIND(NAME, TYPE, LIFE, DECLINE)                                \
  class NAME : public goPowerPlant {                                                 \
    HX_CLASS(NAME)                                                                   \
  public:                                                                            \
    class Data;                                                                      \
    static constexpr uint32_t sMaxLifeSpan = LIFE;                                   \
    static constexpr uint32_t sDeclineAge = DECLINE;                                 \
    static constexpr float sVariationInLongevity = 0.15f;                            \
    NAME() {}                                                                        \
    const Class* _getDataClass() const override;                                     \
    uint32_t PowerSourceType() const override { return TYPE; }                       \
    uint32_t _getMaxLifeSpan() const override { return sMaxLifeSpan; }               \
    uint32_t _getDeclineAge() const override { return sDeclineAge; }                 \
    float _getLongevityVariation() const override { return sVariationInLongevity; }  \
    TW_POWER_PLANT_EXTRA_##NAME                                                      \
  };                                                                                 \
  class NAME::Data : public goPowerPlant::Data {                                     \
    HX_CLASS(Data)                                                                   \
  public:                                                                            \
    Data() {}                                                                        \
    const Class* getInstanceClass() const override;                                  \
  };

#define TW_POWER_PLANT_EXTRA_goCoalPowerPlant
#define TW_POWER_PLANT_EXTRA_goFusionPowerPlant
#define TW_POWER_PLANT_EXTRA_goGasPowerPlant
#define TW_POWER_PLANT_EXTRA_goMicroWavePowerPlant
#define TW_POWER_PLANT_EXTRA_goOilPowerPlant
#define TW_POWER_PLANT_EXTRA_goSolarPowerPlant
#define TW_POWER_PLANT_EXTRA_goWindPowerPlant
// The nuclear plant contaminates a disc of radius 20 around its cell.
#define TW_POWER_PLANT_EXTRA_goNuclearPowerPlant                                                        \
  void Explode() override;                                                                              \
  static constexpr uint32_t kRadiationRadius = 20;                                                      \
  /* Calls mark for each cell of the disc around (x, z) on a map of width by depth cells that turns   \
     radioactive: always within 10 cells, nine times in ten (one draw each) within 11 to 20. */        \
  static void ContaminateDisc(uint32_t x, uint32_t z, uint32_t width, uint32_t depth,                   \
                              void (*mark)(void* user, uint32_t x, uint32_t z), void* user);
// The waste-to-energy plant burns garbage, its capacity recomputed weekly.
#define TW_POWER_PLANT_EXTRA_goWastePowerPlant                                                          \
  static constexpr uint32_t sOptimalGarbageCap = 1750;                                                         \
  /* The plant lines, then maximum and current disposal and last month's use, in tons. */             \
  void GetQueryInfo(List<QueryInfo, 9>& lines) const override;                                          \
  virtual uint32_t GetDailyGarbageCapacity() const { return m_dailyGarbageCap; }                        \
  /* 30 days of capacity less this month's use, never below 0. */                                     \
  virtual uint32_t GetUnusedGarbageCapacity() const;                                                    \
  /* Adds to this month's use. */                                                                       \
  virtual void SetDailyGarbageCapacityUsage(uint32_t amount) { m_garbageUsedThisMonth += amount; }      \
  /* The layers' manipulators; weekly the capacity, monthly the use moves to last month. */           \
  bool Simulate(tExecutionInterval interval) override;                                                  \
  /* Never later than weekly. */                                                                        \
  tExecutionInterval MinimumExecutionInterval() const override;                                         \
  /* The weekly capacity (Occupied, reachable, alive; scenario scale; decline). */                    \
  void UpdateGarbageCapacity();                                                                         \
  unsigned int m_dailyGarbageCap = 0;       /* "mDailyGarbageCap" */                                    \
  unsigned int m_garbageUsedThisMonth = 0;  /* "mGarbageCapUsedThisMonth" */                            \
  unsigned int m_garbageUsedLastMonth = 0;  /* "mGarbageCapUsedLastMonth" */

TW_POWER_PLANT_KIND(goCoalPowerPlant, 1, 840, 672)
TW_POWER_PLANT_KIND(goFusionPowerPlant, 2, 840, 672)
TW_POWER_PLANT_KIND(goGasPowerPlant, 3, 960, 768)
TW_POWER_PLANT_KIND(goMicroWavePowerPlant, 4, 960, 768)
TW_POWER_PLANT_KIND(goNuclearPowerPlant, 5, 720, 576)
TW_POWER_PLANT_KIND(goOilPowerPlant, 6, 840, 672)
TW_POWER_PLANT_KIND(goSolarPowerPlant, 7, 1200, 960)
TW_POWER_PLANT_KIND(goWastePowerPlant, 8, 840, 672)
TW_POWER_PLANT_KIND(goWindPowerPlant, 9, 1440, 1152)

// Sent when a plant explodes; the plant has left the map but stays a valid
// object until the end of the frame.
class evPowerPlantExploded : public GlobalEvent {
  HX_CLASS(evPowerPlantExploded)
public:
  evPowerPlantExploded() : plant(nullptr) {}
  goPowerPlant* plant;
};

}  // namespace Tarnwick
