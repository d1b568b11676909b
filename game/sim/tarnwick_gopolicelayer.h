// The police layer and the coverage machinery it shares with the fire layer:
// a coverage grid (0 to 255 per square of 4 by 4 cells) built from the
// stations' discs and the dispatched crews, the department's funding and
// strikes, the patterned daily sweep with the zoned coverage figures; the
// police layer adds jails, inmates, arrests and convictions.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "common/Map.h"
#include "game/city/tarnwick_gocity.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/sim/tarnwick_godepartmentbudget.h"
#include "game/sim/tarnwick_gridlayer.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"

class SSStrtSimLayer;
class SSStrtSimOccupant;

namespace Tarnwick {

class goBudgetLayer;
class goBuildingBudget;
class goDynamicOccupant;
class goJail;
class goZoneLayer;

constexpr e_SoundId kRaroUiDispatchPolice = e_SoundId(14);
constexpr e_SoundId kRaroUiDispatchFire = e_SoundId(15);

// What distinguishes a coverage department.
struct tCoverageTraits {
  const char* layerName;        // for logs
  e_DepartmentBudget department;
  const char* budgetError;      // logged when the department budget is missing
  const char* strikeBegins;
  const char* strikeEnds;
  const char* markerSprite;     // default "PylonSprite"
  e_SoundId dispatchSound;
  uint16_t updatePeriod;
  uint8_t dispatchRadius;
  uint8_t dispatchEffect;
  uint8_t minAcceptableFunding;
  uint8_t strikeEfficiency;
  uint32_t maxStrikeDuration;
};

// The registration shared by the police and fire layers (inside the value
// initialiser of each).
#define TW_COVERAGE_LAYER_VALUES()                                      \
  REG_INTERFACE(ICityAgent);                                            \
  REG_FILE("PylonSprite", m_pylonSprite);                               \
  REG_VALUE("mbOnStrike", mbOnStrike, false);                           \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mDaysSinceStrikeBegan", mDaysSinceStrikeBegan, 0u);        \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mZonedCellCount", mZonedCellCount, 0u);                    \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mTotalCoverage", mTotalCoverage, 0u);                      \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mUncoveredCellCount", mUncoveredCellCount, 0u);            \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mAverageCoverage", mAverageCoverage, 0u);                  \
  REG_FLAGS(1);                                                         \
  REG_VALUE("mCityCoveragePct", mCityCoveragePct, 0u);                  \
  REG_FLAGS(1);                                                         \
  REG_VALUE("SweepX", m_sweepX, 0u);                                    \
  REG_FLAGS(1);                                                         \
  REG_VALUE("SweepZ", m_sweepZ, 0u);                                    \
  REG_FLAGS(1);                                                         \
  REG_VALUE("SweepPhase", m_sweepPhase, (unsigned char)kSweepUnset);    \
  REG_FLAGS(1)

class cCoverageLayer : public cGridLayer {
public:
  // One dispatched crew.
  struct tDispatchInstance {
    // The street simulation owns the helicopter; this reads null once it
    // is gone (or when none came).
    ClassPtr<SSStrtSimOccupant> helicopter;
    uint32_t x = 0, z = 0;                    // the marker cell
    goDynamicOccupant* marker = nullptr;
  };
  // The disc a station applied (undone exactly on removal).
  struct tStationDisc {
    sIGZRectUint32 rect;
    uint8_t radius = 0;
    int16_t centre = 0, edge = 0;
  };

  explicit cCoverageLayer(const tCoverageTraits& traits);
  ~cCoverageLayer() override;

  bool SimulationBegin() override;
  bool SimulationEnd() override;
  bool _Init(bool newCity) override;
  bool _Shutdown() override;
  bool Simulate(tExecutionInterval k) override;

  // Sends a crew to a cell; false (logged, nothing changed) off the map.
  bool DispatchCrew(uint32_t x, uint32_t z);
  // Ends the newest dispatch whose marker stands on the cell; false when none.
  bool RevokeDispatch(uint32_t x, uint32_t z, bool immediate);
  bool RevokeAllDispatches();
  // Out of 10,000 a call.
  uint32_t ChanceOfStrike() const;
  void SetFundingPercentage(int8_t percent);
  int8_t GetFundingPercentage() const { return mFundingPercentage; }
  void SelectLocationToDispatchHelicopterFrom(uint32_t& x, uint32_t& z);

  // The coverage of a cell (0 off the map); true on the map.
  bool GetValue(uint32_t x, uint32_t z, uint8_t& out) const;
  // The raw sum of the cell's square (0 off the map).
  int32_t GetRawValue(uint32_t x, uint32_t z) const;
  int GetStationCount() const { return m_stations.getCount(); }
  int GetDispatchCount() const { return m_dispatches.getCount(); }
  const List<tDispatchInstance*>& GetDispatches() const { return m_dispatches; }
  int32_t GetTotalUpkeep() const { return m_totalUpkeep; }
  uint32_t GetSquaresPerDay() const { return m_squaresPerDay; }
  bool IsOnStrike() const { return mbOnStrike; }

  bool updateMaps(const sIGZRectUint32& rect, uint8_t radius, int16_t centre, int16_t edge);
  bool occupantChanged(int type, goOccupant* occ);
  e_evResult OccupantInserted(const goOccupantManager::geInserted* ev);
  e_evResult OccupantRemoved(const goOccupantManager::geRemoved* ev);

  // Registered values.
  HX_FILE_REF m_pylonSprite;  // "PylonSprite"
  bool mbOnStrike;
  uint32_t mDaysSinceStrikeBegan;
  uint32_t mZonedCellCount;
  uint32_t mTotalCoverage;
  uint32_t mUncoveredCellCount;
  uint32_t mAverageCoverage;
  uint32_t mCityCoveragePct;

protected:
  // The station's disc values; false when the occupant is not a station.
  virtual bool _stationDisc(goOccupant* occ, uint8_t& radius, uint8_t& centre, uint8_t& edge) const = 0;
  // The department's own strike condition (average crime or flammability).
  virtual bool _strikeCondition() const = 0;
  // Police: jails. True when the occupant was handled.
  virtual bool _otherBuilding(int type, goOccupant* occ, int32_t& upkeepChange) {
    (void)type, (void)occ, (void)upkeepChange;
    return false;
  }
  // Police: the coverage factor while convicts have no jail place.
  virtual bool _penalised() const { return false; }
  // Police: jail release before, arrests in and convictions after the sweep.
  virtual void _beforeSweep() {}
  virtual void _sweptSquare(uint32_t x, uint32_t z, uint32_t coverage) { (void)x, (void)z, (void)coverage; }
  virtual void _afterSweep() {}
  virtual void _clearOwn() {}

  bool _revoke(List<tDispatchInstance*>::Node* node, bool immediate);
  bool _revokeOldest(bool immediate);
  void _removeStation(goBuildingBudget* station);
  uint8_t _toCoverage(int64_t v) const;
  void _clearLists();

  const tCoverageTraits& m_traits;
  CellMapSized<uint8_t> m_coverage;  // shift 2
  CellMapSized<int32_t> m_raw;       // shift 2
  List<goBuildingBudget*> m_stations;
  List<goBuildingBudget*> m_budgeted;
  List<tDispatchInstance*> m_dispatches;  // newest first
  Map<goBuildingBudget*, tStationDisc> m_discs;
  int8_t mFundingPercentage;
  int32_t m_totalUpkeep;
  uint32_t m_squaresPerDay;
  cPatternedSweep m_sweep;
  // The sweep's place as the save keeps it ("SweepX", "SweepZ", "SweepPhase";
  // a save without it starts the sweep anew).
  uint32_t m_sweepX = 0, m_sweepZ = 0;
  uint8_t m_sweepPhase = kSweepUnset;
  goBudgetLayer* m_budget;
  goDepartmentBudget* m_department;
  SSStrtSimLayer* m_streetSim;
  goZoneLayer* m_zones;
};

class goCrimeLayer;

class goPoliceLayer : public cCoverageLayer {
  HX_CLASS(goPoliceLayer)
public:
  static constexpr uint16_t mUpdatePeriod = 30;
  static constexpr uint8_t mDispatchRadius = 4;
  static constexpr uint8_t mDispatchEffect = 200;
  static constexpr float mMaxOvercrowding = 2.0f;
  static constexpr float kNoJailPenalty = 0.25f;
  static constexpr float kConvictionRate = 0.056f;
  static constexpr float kDailyJailReleaseRate = 0.015f;
  static constexpr uint8_t kMinAcceptableFunding = 80;
  static constexpr uint8_t kMaxAcceptableCrime = 50;
  static constexpr uint8_t kStrikeEfficiency = 20;
  static constexpr uint32_t kMaxStrikeDuration = 700;

  goPoliceLayer();

  bool _Init(bool newCity) override;
  void redistributeInmates();
  uint32_t GetUnjailedInmates() const { return m_unjailed; }
  void SetUnjailedInmates(uint32_t n) { m_unjailed = n; }
  int GetJailCount() const { return m_jails.getCount(); }
  // The inmate places of the city's jails and the inmates they hold.
  uint32_t GetJailCapacity() const;
  uint32_t GetJailInmates() const;
  uint32_t GetLastArrests() const { return m_arrests; }

protected:
  bool _stationDisc(goOccupant* occ, uint8_t& radius, uint8_t& centre, uint8_t& edge) const override;
  bool _strikeCondition() const override;
  bool _otherBuilding(int type, goOccupant* occ, int32_t& upkeepChange) override;
  bool _penalised() const override { return m_unjailed > 0; }
  void _beforeSweep() override;
  void _sweptSquare(uint32_t x, uint32_t z, uint32_t coverage) override;
  void _afterSweep() override;
  void _clearOwn() override;

private:
  goCrimeLayer* m_crime;
  List<goJail*> m_jails;
  uint32_t m_unjailed;
  uint32_t m_arrests;
};

}  // namespace Tarnwick
