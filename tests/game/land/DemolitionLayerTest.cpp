// The demolition layer: who may remove what, the price of the moment with the
// free-price cheat, rectangles given in any corner order or past the map
// edge, the networks a removal asks to re-solve, and the clearing after a
// terrain change.
#include <gtest/gtest.h>

#include "game/city/CityTestSupport.h"
#include "game/land/tarnwick_godemolitionlayer.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/sim/tarnwick_gobudgetlayer.h"

using namespace Tarnwick;

namespace {

class DemolitionLayerTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    start();
    giveFunds();
    city->GetTerrainLayer()->SetGlobalSeaLevel(0);
    demolition = city->GetDemolitionLayer();
    surface = city->GetOccupantManager(0);
  }
  // An occupant of a data file of class `cls` at a cell, inserted into the surface.
  goOccupant* put(const char* cls, unsigned x, unsigned z, unsigned w = 1, unsigned d = 1, bool userRemovable = true) {
    const std::string name = std::string("put_") + std::to_string(w) + "x" + std::to_string(d) + "_" +
                             std::to_string(std::hash<std::string>()(cls)) + ".gvf";
    writeFile(name, std::string(cls) + " Kind { CellBoundsX = " + std::to_string(w) +
                        "; CellBoundsZ = " + std::to_string(d) + "; CellHeight = 1; }\n");
    AssetRef ref;
    const HX_FILE_REF file = File::registerFilename(name.c_str(), true);
    goOccupant* o = nullptr;
    IInstanceObject::Data::Info* info = new IInstanceObject::Data::Info;
    info->m_file = file;
    info->m_dataClass = &goOccupant::Data::s_typeInfo;
    if (m_factory.create(info, &ref)) o = hxCast<goOccupant>(static_cast<IInstanceObject::Data*>(ref.getAsset())->_createInstance());
    ref.release();
    EXPECT_NE(o, nullptr) << cls;
    if (!o) return nullptr;
    o->Init(city);
    o->SetLocationInCellCoords(x, z);
    o->SetUserRemove(userRemovable);
    EXPECT_TRUE(surface->InsertOccupant(o));
    return o;
  }
  static cTW3CityBounds cells(int x0, int z0, int x1, int z1) {
    return cTW3CityBounds(cTW3CityCoord::FromCell(x0, z0), cTW3CityCoord::FromCell(x1, z1));
  }

  goDemolitionLayer* demolition = nullptr;
  goOccupantManager* surface = nullptr;
};

TEST_F(DemolitionLayerTest, BulldozerTakesOnlyWhatTheUserMayRemove) {
  put("Tarnwick::goBuilding::Data", 10, 10, 2, 3, false);
  uint32_t cost = 0;
  cTW3CityBounds region, changed;
  cSLCityViewSelection* sel = nullptr;
  // A single building the user may not remove: refused.
  EXPECT_FALSE(demolition->CanDemolishOccupants(surface, cells(10, 10, 11, 12), nullptr,
                                                goDemolitionLayer::kPrivilegeUser, cost, region, &sel));
  delete sel;
  // With a road beside it: the road only, whatever the corner order.
  put("Tarnwick::goRoad::Data", 12, 10);
  ASSERT_TRUE(demolition->CanDemolishOccupants(surface, cells(12, 12, 10, 10), nullptr,
                                               goDemolitionLayer::kPrivilegeUser, cost, region, &sel));
  ASSERT_NE(sel, nullptr);
  EXPECT_EQ(sel->Count(), 1u);
  EXPECT_TRUE(sel->Contains(12, 10));
  delete sel;
  ASSERT_TRUE(demolition->DemolishOccupants(surface, cells(12, 12, 10, 10), nullptr, goDemolitionLayer::kPrivilegeUser,
                                            false, cost, changed));
  EXPECT_EQ(demolition->GetLastRefreshMask(), 1u);
  EXPECT_FALSE(surface->DoesOccupantExistAtLocation(12, 10));
  EXPECT_TRUE(surface->DoesOccupantExistAtLocation(10, 10));
}

// The free-price cheat makes bulldozing free from the moment it is set and
// costly again once it is cleared, whatever it was when the city started.
TEST_F(DemolitionLayerTest, FreePricesFollowTheCheatOfTheMoment) {
  goBudgetLayer* budget = city->GetBudgetLayer();
  const uint32_t perCell = budget->GetCost(7);
  ASSERT_GT(perCell, 0u);
  evCheatCode cheat;
  cheat.m_code = goBudgetLayer::sc_CheatCode_Marxism;
  put("Tarnwick::goBuilding::Data", 10, 10, 2, 3);
  uint32_t cost = 1;
  cTW3CityBounds region, changed;
  cSLCityViewSelection* sel = nullptr;
  for (bool free : {true, false}) {
    SCOPED_TRACE(free);
    ASSERT_EQ(budget->_processCheatCode(&cheat), EV_RESULT_HANDLED);  // toggles
    ASSERT_EQ(budget->IsFreePrices(), free);
    EXPECT_EQ(demolition->GetCostPerCell(), free ? 0u : perCell);
    ASSERT_TRUE(demolition->CanDemolishOccupants(surface, cells(10, 10, 11, 12), nullptr,
                                                 goDemolitionLayer::kPrivilegeUser, cost, region, &sel));
    delete sel;
    sel = nullptr;
    EXPECT_EQ(cost, free ? 0u : 6 * perCell);
  }
  // Charged at the price of the moment.
  const int64_t funds = budget->GetTotalFunds();
  ASSERT_TRUE(demolition->DemolishOccupants(surface, cells(10, 10, 11, 12), nullptr, goDemolitionLayer::kPrivilegeUser,
                                            false, cost, changed));
  EXPECT_EQ(cost, 6 * perCell);
  EXPECT_EQ(budget->GetTotalFunds(), funds - int64_t(6 * perCell));
}

TEST_F(DemolitionLayerTest, RemovedNetworkPiecesNameTheirNetworks) {
  struct Case {
    const char* cls;
    uint32_t mask;
  };
  const Case cases[] = {{"Tarnwick::goRoad::Data", 1}, {"Tarnwick::goPowerLine::Data", 0x20}, {"Tarnwick::goRail::Data", 4}};
  unsigned x = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    if (!put(c.cls, x, 20)) continue;
    uint32_t cost = 0;
    cTW3CityBounds changed;
    // A drag past the map edge is clipped, not refused.
    ASSERT_TRUE(demolition->DemolishOccupants(surface, cTW3CityBounds(cTW3CityCoord(x * 256, 20 * 256, 0),
                                                                      cTW3CityCoord(x * 256, 90 * 256, 0)),
                                              nullptr, goDemolitionLayer::kPrivilegeSimulation, true, cost, changed));
    EXPECT_EQ(demolition->GetLastRefreshMask(), c.mask);
    ++x;
  }
}

TEST_F(DemolitionLayerTest, TerrainChangeClearsZonesAndTrees) {
  goZoneLayer* zones = city->GetZoneLayer();
  uint32_t cost = 0;
  ASSERT_TRUE(zones->PlaceZone(1, cells(30, 30, 31, 31), cost));
  put("Tarnwick::goFlora::Data", 30, 30);
  cTW3CityBounds region, changed;
  EXPECT_TRUE(demolition->CanDemolishFromDirtChange(cells(30, 30, 31, 31), goDemolitionLayer::kPrivilegeUser, cost,
                                                    region, nullptr, false));
  put("Tarnwick::goBuilding::Data", 31, 31);
  EXPECT_FALSE(demolition->CanDemolishFromDirtChange(cells(30, 30, 31, 31), goDemolitionLayer::kPrivilegeUser, cost,
                                                     region, nullptr, false));
  ASSERT_TRUE(demolition->DemolishFromDirtChange(cells(30, 30, 31, 31), goDemolitionLayer::kPrivilegeUser, false, cost,
                                                 changed, false));
  EXPECT_EQ(zones->GetZoneCount(1), 0u);
  EXPECT_FALSE(surface->DoesOccupantExistAtLocation(30, 30));
}

}  // namespace
