// The traffic and port layers of a headless city on the bundle's data: road
// pieces laid by the transit layer set the road bits and the road
// department's need, and the layers' maps and values come back through a
// saved game with the flags rebuilt from the loaded pieces.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <filesystem>
#include <vector>

#include "NetFixture.h"
#include "game/net/tarnwick_goportlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_netrun.h"

using namespace nettest;

namespace {

class TrafficSaveTest : public NetFixture {
protected:
  void place(goTransitLayer::e_NetworkType type, int x0, int z0, int x1, int z1) {
    std::vector<cTW3CityCoord> cells;
    NetRun::DragCells(x0, z0, x1, z1, nullptr, cells);
    NetRun::LayResult r;
    ASSERT_TRUE(NetRun(city).Lay(type, cells, false, r));
  }
  template <class T>
  static std::vector<T> cells(const CellMap<9, T>& m) {
    return m.IsValid() ? std::vector<T>(m.Data(), m.Data() + size_t(m.Width()) * m.Height()) : std::vector<T>();
  }
};

TEST_F(TrafficSaveTest, LaidRoadsCarryTrafficAndTheLayersComeBackFromASave) {
  goTrafficLayer* traffic = city->m_trafficLayer;
  ASSERT_NE(traffic, nullptr);
  place(goTransitLayer::kRoad, 5, 10, 54, 10);
  place(goTransitLayer::kRail, 5, 20, 30, 20);
  for (uint32_t x = 5; x <= 54; ++x) EXPECT_TRUE(traffic->mNetworkFlags.At(x, 10) & goTrafficLayer::kFlagRoad) << x;
  EXPECT_TRUE(traffic->mNetworkFlags.At(12, 20) & goTrafficLayer::kFlagRail);
  EXPECT_EQ(traffic->mRoadFundingNeeded, 1);  // ceil(50 x 0.02)
  EXPECT_EQ(traffic->mRailFundingNeeded, 1);  // ceil(26 x 0.01)
  goDepartmentBudget* road = nullptr;
  ASSERT_TRUE(city->GetBudgetLayer()->GetDepartmentBudget(kRoadDeptBudgetID, road));
  EXPECT_EQ(road->mFundingNeeded, 1);

  ASSERT_TRUE(sim.RunDays(40));  // a monthly pass
  traffic->mRoadDensityScratch.At(20, 10) = 120;
  traffic->mRoadDensity.At(20, 10) = 90;
  traffic->SetTripSuccess(20, 11, 21, 11, 1);
  traffic->mTransitStrikeQuery = goTrafficLayer::kStrikeOn;
  traffic->mTransitStrikeLength = 3;
  traffic->mpLastMonthlyIncomeTransit = 2.5f;
  ASSERT_TRUE(city->m_portLayer->AddControlTower(40, 40));

  const std::string saved = (std::filesystem::path(m_dir) / "traffic.sav").string();
  ASSERT_TRUE(sim.Save(saved.c_str())) << sim.error();
  HeadlessCity other;
  ASSERT_TRUE(other.Load(saved.c_str(), kAfricanSwallow)) << other.error();
  const goTrafficLayer* again = other.GetCity()->m_trafficLayer;
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(cells(again->mNetworkFlags), cells(traffic->mNetworkFlags));
  EXPECT_EQ(cells(again->mRoadDensity), cells(traffic->mRoadDensity));
  EXPECT_EQ(cells(again->mRoadDensityScratch), cells(traffic->mRoadDensityScratch));
  EXPECT_EQ(cells(again->mTripChecked), cells(traffic->mTripChecked));
  EXPECT_EQ(cells(again->mTripSucceeded), cells(traffic->mTripSucceeded));
  EXPECT_EQ(cells(again->mResidentialReach), cells(traffic->mResidentialReach));
  EXPECT_EQ(again->GetTripSuccess(21, 11), 1u);
  EXPECT_EQ(again->mTransitStrikeQuery, goTrafficLayer::kStrikeOn);
  EXPECT_EQ(again->mTransitStrikeLength, 3u);
  EXPECT_EQ(again->mpLastMonthlyIncomeTransit, 2.5f);
  EXPECT_EQ(again->mRoadFundingNeeded, 1);
  EXPECT_NE(again->mpTrafficDensityHistory, nullptr);
  EXPECT_TRUE(other.GetCity()->m_portLayer->HasControlTowerService(40, 40));
  ASSERT_TRUE(other.RunDays(40));  // the loaded city runs on
}

}  // namespace
