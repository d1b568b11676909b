// The port layer: tower and runway overlaps, the pier count per block, whole
// runways and piers leaving with one of their pieces, and the service map
// through a save (a misfit or missing map starts zeroed).
#include "TrafficTestSupport.h"
#include "game/net/tarnwick_goportlayer.h"

using namespace traffictest;

namespace {

class PortLayerTest : public TrafficCity {
protected:
  void SetUp() override {
    TrafficCity::SetUp();
    startAt(64);
    ports = port;
  }
  bool runwayAt(uint32_t x, uint32_t z) const { return ports->goPortLayer::HasRunwayService(x, z); }
  bool towerAt(uint32_t x, uint32_t z) const { return ports->goPortLayer::HasControlTowerService(x, z); }
  bool pierAt(uint32_t x, uint32_t z) const { return ports->goPortLayer::HasPierService(x, z); }
  int pieces(int type) const {
    int n = 0;
    for (uint32_t x = 0; x < 64; ++x)
      for (uint32_t z = 0; z < 64; ++z) {
        goOccupant* occ = nullptr;
        if (surface()->GetOccupantAtCell(x, z, &occ) && occ && goPortLayer::getPortType(occ) == type) ++n;
      }
    return n;
  }
  goBuilding* portPiece(const char* cls, int type, uint32_t x, uint32_t z) {
    const std::string extra = "PortType = " + std::to_string(type) + ";";
    return put(cls, 1, 1, x, z, 1, extra.c_str());
  }
  goPortLayer* ports = nullptr;
};

TEST_F(PortLayerTest, TowersEightCellsApartOverlapTwelveDoNot) {
  struct Case {
    uint32_t dx;
    bool overlaps;
  };
  const Case cases[] = {{8, true}, {12, false}, {4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dx);
    ASSERT_TRUE(ports->AddControlTower(20, 20));
    EXPECT_EQ(ports->OverlapsControlTower(20 + c.dx, 20), c.overlaps);
    EXPECT_EQ(ports->AddControlTower(20 + c.dx, 20), !c.overlaps);
    if (!c.overlaps) ports->RemoveControlTower(20 + c.dx, 20);
    ports->RemoveControlTower(20, 20);
    EXPECT_FALSE(towerAt(20, 20));
  }
  // Edges: areas off the map are skipped; queries off the map answer false.
  EXPECT_TRUE(ports->AddControlTower(0, 63));
  EXPECT_TRUE(towerAt(3, 63));
  EXPECT_FALSE(towerAt(64, 63));
  EXPECT_FALSE(runwayAt(0, 64));
}

TEST_F(PortLayerTest, TheSixteenthPierOnABlockIsRefusedAndCountsNeverWrap) {
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(ports->AddPier(30, 30)) << i;
  std::vector<unsigned char> before(ports->GetServiceMap().Data(),
                                    ports->GetServiceMap().Data() + ports->GetServiceMap().Count());
  EXPECT_FALSE(ports->AddPier(34, 30));  // shares blocks with the full ones
  EXPECT_EQ(std::vector<unsigned char>(ports->GetServiceMap().Data(),
                                       ports->GetServiceMap().Data() + ports->GetServiceMap().Count()),
            before);
  EXPECT_TRUE(pierAt(22, 22));
  for (int i = 0; i < 15; ++i) ports->RemovePier(30, 30);
  EXPECT_FALSE(pierAt(30, 30));
  // A block already at 0 stays at 0: its other bits are untouched.
  ASSERT_TRUE(ports->AddControlTower(30, 30));
  ports->RemovePier(30, 30);
  EXPECT_FALSE(pierAt(30, 30));
  EXPECT_TRUE(towerAt(30, 30));
  EXPECT_EQ(ports->GetServiceMap().At(30, 30), goPortLayer::kControlTower);
}

TEST_F(PortLayerTest, RemovingOneRunwayPieceRemovesTheWholeRunway) {
  for (uint32_t x = 10; x <= 20; ++x) ASSERT_NE(portPiece("Tarnwick::Airport", 1, x, 30), nullptr);
  ASSERT_TRUE(ports->AddRunway({10, 30}, {20, 30}));
  EXPECT_TRUE(ports->OverlapsRunway({18, 34}, {18, 44}));
  EXPECT_FALSE(ports->AddRunway({18, 34}, {18, 44}));
  EXPECT_TRUE(runwayAt(22, 34));  // the area reaches 4 cells beyond the ends, in 4-cell blocks
  EXPECT_FALSE(runwayAt(26, 34));
  // A tower is not a runway; inserting a tower changes nothing.
  ASSERT_NE(portPiece("Tarnwick::Airport", 4, 40, 40), nullptr);
  EXPECT_FALSE(towerAt(40, 40));

  removeAt(15, 30);
  EXPECT_EQ(pieces(1), 0);
  EXPECT_FALSE(runwayAt(10, 30));
  EXPECT_FALSE(runwayAt(22, 34));
  EXPECT_TRUE(ports->AddRunway({18, 34}, {18, 44}));
}

TEST_F(PortLayerTest, RemovingOnePierPieceRemovesTheWholePier) {
  // A pier base (8) at (30, 20) with two extensions (9) towards higher x, and
  // seaport tiles (7) around; the service registered at the base.
  ASSERT_NE(portPiece("Tarnwick::Seaport", 7, 29, 20), nullptr);
  ASSERT_NE(portPiece("Tarnwick::Seaport", 8, 30, 20), nullptr);
  ASSERT_NE(portPiece("Tarnwick::Seaport", 9, 31, 20), nullptr);
  goBuilding* tip = portPiece("Tarnwick::Seaport", 9, 32, 20);
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(ports->AddPier(30, 20));
  ASSERT_TRUE(pierAt(30, 20));
  remove(tip);
  EXPECT_EQ(pieces(7) + pieces(8) + pieces(9), 0);
  EXPECT_FALSE(pierAt(30, 20));
  EXPECT_FALSE(pierAt(22, 12));
}

TEST_F(PortLayerTest, TheServiceMapRoundTripsAndAMisfitStartsZeroed) {
  ASSERT_TRUE(ports->AddControlTower(12, 12));
  {
    gvFileIter r(GV_READ);
    simtest::roundTrip(r, [&](gvFileIter& w) { ASSERT_TRUE(ports->_postSaveObject(&w, nullptr, false)); });
    ASSERT_TRUE(ports->Shutdown());
    ASSERT_TRUE(ports->_postLoadObject(&r, false));
    ASSERT_TRUE(ports->Init(false));
    EXPECT_TRUE(towerAt(12, 12));
  }
  struct Case {
    uint32_t side;
    int32_t shift;
  };
  const Case misfits[] = {{128, 2}, {64, 1}, {0, 0}};  // 0: no map saved
  for (const Case& c : misfits) {
    SCOPED_TRACE(testing::Message() << c.side << " " << c.shift);
    gvFileIter r(GV_READ);
    simtest::roundTrip(r, [&](gvFileIter& w) {
      if (!c.side) return;
      CellMapSized<unsigned char> wrong;
      ASSERT_TRUE(wrong.Create(c.side, c.side, c.shift));
      wrong.Element(3, 3) = goPortLayer::kControlTower;
      ASSERT_TRUE(CellGrid::Save(&w, "CellMap", wrong));
    });
    ASSERT_TRUE(ports->Shutdown());
    ASSERT_TRUE(ports->_postLoadObject(&r, false));
    ASSERT_TRUE(ports->Init(false));
    ASSERT_EQ(ports->GetServiceMap().Width(), 64u);
    EXPECT_EQ(ports->GetServiceMap().Shift(), 2);
    EXPECT_FALSE(towerAt(12, 12));
    EXPECT_TRUE(ports->AddControlTower(12, 12));
    ports->RemoveControlTower(12, 12);
  }
}

}  // namespace
