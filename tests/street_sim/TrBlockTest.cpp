// Traffic blocks admitting vehicles: crossings occupied or blocked, the gap
// to the vehicle ahead, blocked paths beyond the sixteenth, and the last
// release shutting down the vehicles still recorded.
#include <gtest/gtest.h>

#include "street_sim/StreetSimTestSupport.h"
#include "support/StreetOccupantStandIns.h"

using twtest::StreetOccupant;

namespace {

class TrBlockTest : public sstest::StreetSimTest {
protected:
  // Horizontal edges (along x) at z = 10, 20, ... (count of them), then one
  // vertical edge (along z) at x = 128 crossing them all.
  SSStrtSimTrBlock* makeBlock(int horizontal) {
    writeStraight(1, 0, 0, 0, 256, 0, 0);
    std::vector<std::string> lines = {"0 0 0 0", "0", "text", "0", "1", std::to_string(2 * horizontal + 2)};
    int n = 1;
    for (int i = 0; i < horizontal; ++i, n += 2) {
      const std::string z = std::to_string(10 + 10 * i);
      lines.push_back(std::to_string(n) + " 0 0 0 " + z + " 1");
      lines.push_back(std::to_string(n + 1) + " 0 1 0");
      lines.push_back(std::to_string(n + 1) + " 0 256 0 " + z + " 0");
    }
    lines.push_back(std::to_string(n) + " 0 128 0 0 1");
    lines.push_back(std::to_string(n + 1) + " 0 1 0");
    lines.push_back(std::to_string(n + 1) + " 0 128 0 256 0");
    writeBlock(0x500, lines);
    auto* b = new SSStrtSimTrBlock;
    EXPECT_TRUE(b->Init(SSStrtSimLayer::MakeSSTrBlockAttribPath(0x500)));
    b->AddRef();
    return b;
  }
  // The path of slot i (graph order: horizontal edges first).
  SSVehicleForwardPath* pathOf(SSStrtSimTrBlock* b, int i) {
    return new SSVehicleForwardPath(b, 0, 0, 0, &b->Attrib()->VehicleGraph()->Node(2 * i).edges[0]);
  }
};

TEST_F(TrBlockTest, CrossingsAndTheGapDecideEntries) {
  SSStrtSimTrBlock* b = makeBlock(1);
  std::unique_ptr<SSVehicleForwardPath> along(pathOf(b, 0)), across(pathOf(b, 1));
  StreetOccupant first, second, third;
  // An occupied crossing refuses; once its vehicle leaves, the entry succeeds.
  ASSERT_TRUE(across->EnterVehicle(&first, 28));
  EXPECT_FALSE(along->EnterVehicle(&second, 28));
  across->VehicleLeftPath(&third);  // not the one recorded: nothing changes
  EXPECT_FALSE(along->EnterVehicle(&second, 28));
  across->VehicleLeftPath(&first);
  ASSERT_TRUE(along->EnterVehicle(&second, 28));
  EXPECT_EQ(second.ahead, nullptr);
  // The vehicle ahead at exactly the gap lets the next one in, one less refuses.
  second.distanceToBack = 27;
  EXPECT_FALSE(along->EnterVehicle(&third, 28));
  second.distanceToBack = 28;
  ASSERT_TRUE(along->EnterVehicle(&third, 28));
  EXPECT_EQ(third.ahead, &second);
  EXPECT_EQ(second.follower, &third);
  EXPECT_EQ(along->LastVehicle(), &third);
  along->VehicleLeftPath(&third);
  along->VehicleLeftPath(&second);
  along.reset();
  across.reset();
  b->Release();
}

TEST_F(TrBlockTest, BlockedCrossingsRefuseEvenEmptyAndBeyondSixteenPaths) {
  SSStrtSimTrBlock* b = makeBlock(18);
  ASSERT_EQ(b->PathCount(), 19);
  std::unique_ptr<SSVehicleForwardPath> p17(pathOf(b, 17)), p3(pathOf(b, 3)), across(pathOf(b, 18));
  StreetOccupant car;
  p17->BlockPath();
  EXPECT_TRUE(b->IsBlocked(17));
  EXPECT_FALSE(b->IsBlocked(1));
  EXPECT_FALSE(across->EnterVehicle(&car, 28));
  // A blocked path does not refuse entries onto itself, nor do its parallels;
  // its vehicle and its mark come and go apart.
  ASSERT_TRUE(p17->EnterVehicle(&car, 28));
  EXPECT_EQ(p17->LastVehicle(), &car);
  EXPECT_TRUE(b->IsBlocked(17));
  p17->VehicleLeftPath(&car);
  EXPECT_EQ(p17->LastVehicle(), nullptr);
  EXPECT_TRUE(b->IsBlocked(17));
  ASSERT_TRUE(p3->EnterVehicle(&car, 28));
  p3->VehicleLeftPath(&car);
  StreetOccupant train;
  ASSERT_TRUE(p17->EnterVehicle(&train, 28));
  p17->UnblockPath();
  EXPECT_FALSE(b->IsBlocked(17));
  EXPECT_EQ(p17->LastVehicle(), &train);
  EXPECT_FALSE(across->EnterVehicle(&car, 28)) << "the crossing path is occupied still";
  p17->VehicleLeftPath(&train);
  EXPECT_TRUE(across->EnterVehicle(&car, 28));
  across->VehicleLeftPath(&car);
  // A closed block refuses ordinary entries; a forced one still goes in.
  b->SetClosed(true);
  EXPECT_FALSE(p3->EnterVehicle(&car, 28));
  EXPECT_TRUE(p3->ForceEnterVehicle(&car));
  p3->VehicleLeftPath(&car);
  p17.reset();
  p3.reset();
  across.reset();
  b->Release();
}

TEST_F(TrBlockTest, TheLastReleaseShutsDownTheVehiclesStillOnIt) {
  SSStrtSimTrBlock* b = makeBlock(2);
  StreetOccupant car, bus;
  {
    std::unique_ptr<SSVehicleForwardPath> p(pathOf(b, 1));
    ASSERT_TRUE(p->EnterVehicle(&car, 28));
    bus.acceptsFollower = false;
    ASSERT_TRUE(std::unique_ptr<SSVehicleForwardPath>(pathOf(b, 0))->EnterVehicle(&bus, 28));
    // A vehicle ahead that refuses a follower refuses a forced entry.
    StreetOccupant forced;
    EXPECT_FALSE(std::unique_ptr<SSVehicleForwardPath>(pathOf(b, 0))->ForceEnterVehicle(&forced));
  }
  // The piece goes: its block lives while a path holds it.
  std::unique_ptr<SSVehicleForwardPath> held(pathOf(b, 2));
  b->Release();
  EXPECT_EQ(car.shutdowns, 0);
  held.reset();
  EXPECT_EQ(car.shutdowns, 1);
  EXPECT_EQ(bus.shutdowns, 1);
}

}  // namespace
