// Meteors: the blast and fire-ring sets around an impact, zone buildings on
// plopped cells and parks spared by the ring, and a menu start falling at
// once and ending with its listeners gone.
#include "game/disaster/DisasterTestSupport.h"

#include <set>

#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gozonelayer.h"

namespace disastertest {
namespace {

class MeteorTest : public DisasterCity {
protected:
  void SetUp() override {
    DisasterCity::SetUp();
    meteor = hxCast<goMeteorDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Meteor));
    fire = hxCast<goFireDisasterManager>(layer->GetDisasterManager(kGZDISASTERID_Fire));
    ASSERT_NE(meteor, nullptr);
    ASSERT_NE(fire, nullptr);
  }
  goBuilding* zoned(const char* cls, unsigned x, unsigned z, uint8_t zone) {
    goBuilding* b = put(cls, 1, 1, x, z, 1, "Flammability = 200;");
    const uint8_t v = zone;
    city->GetZoneLayer()->SetValue(x, z, v);
    return b;
  }
  goMeteorDisasterManager* meteor = nullptr;
  goFireDisasterManager* fire = nullptr;
};

TEST_F(MeteorTest, TheBlastAndTheFireRingTakeTheirDiscs) {
  // A shower with warnings has no meteor yet; its simulator is aimed by hand.
  goMeteorDisasterInstance* shower = meteor->StartMeteor(5, 0, 0, true);
  ASSERT_NE(shower, nullptr);
  const unsigned cx = 15, cz = 15;
  const struct {
    int dx, dz;
    bool blast;
  } cells[] = {{0, 0, true}, {2, 0, true}, {2, 1, true}, {-1, -2, true}, {2, 2, false}, {0, 3, false}};
  for (const auto& c : cells) ASSERT_NE(home(cx + c.dx, cz + c.dz), nullptr);
  goMeteorSimulator* sim = new goMeteorSimulator;
  ASSERT_TRUE(sim->Init(shower, cx, cz));
  EXPECT_EQ(sim->GetBlastRect(), sIGZRectUint32(13, 13, 17, 17));
  EXPECT_EQ(sim->GetFireRect(), sIGZRectUint32(12, 12, 18, 18));
  sim->AbandonOrDestroyBuildings();
  for (const auto& c : cells) {
    goBuilding* b = hxCast<goBuilding>(at(cx + c.dx, cz + c.dz));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetOccupancyState() == 8, c.blast) << c.dx << "," << c.dz;
  }
  EXPECT_GT(shower->mCost, 0u);
  sim->destroy();

  // The ring: dx² + dz² < 12.96, zone buildings of the three zones only,
  // never on a plopped-building cell. Twenty per cent a call: forty calls.
  const unsigned rx = 6, rz = 24;
  goBuilding* in31 = zoned("Tarnwick::ResLowDLowLV", rx + 3, rz + 1, goZoneLayer::kLowDensityResidential);
  goBuilding* in22 = zoned("Tarnwick::ComLowDLowMedLV", rx - 2, rz - 2, goZoneLayer::kLowDensityCommercial);
  goBuilding* out32 = zoned("Tarnwick::ResLowDLowLV", rx + 3, rz - 2, goZoneLayer::kLowDensityResidential);
  goBuilding* plopped = zoned("Tarnwick::ResLowDLowLV", rx - 3, rz, goZoneLayer::kPloppedBuilding);
  goBuilding* park = zoned("Tarnwick::FixturePark", rx, rz + 3, goZoneLayer::kLowDensityResidential);
  goMeteorSimulator* ringSim = new goMeteorSimulator;
  ASSERT_TRUE(ringSim->Init(shower, rx, rz));
  for (int i = 0; i < 40; ++i) ringSim->AbandonOrDestroyBuildings();
  EXPECT_TRUE(fire->IsBurning(in31));
  EXPECT_TRUE(fire->IsBurning(in22));
  EXPECT_FALSE(fire->IsBurning(out32));
  EXPECT_FALSE(fire->IsBurning(plopped));
  EXPECT_FALSE(fire->IsBurning(park));
  ringSim->destroy();
}

TEST_F(MeteorTest, AMenuStartFallsAtOnceAndEndsCleanly) {
  view(0, 0, 32, 32);
  goTerrainLayer* terrain = city->GetTerrainLayer();
  EXPECT_TRUE(terrain->IsWater(15, 15)) << "the fixture lies under water";
  terrain->SetGlobalSeaLevel(10);
  ASSERT_TRUE(terrain->SetVertexAltitude(0, 0, 32, 32, 20));
  ASSERT_FALSE(terrain->IsWater(15, 15));
  ASSERT_TRUE(layer->AttemptDisasterStart(kGZDISASTERID_Meteor));
  auto* shower = hxCast<goMeteorDisasterInstance>(log->created().back());
  ASSERT_NE(shower, nullptr);
  shower->AddRef();  // kept past its end to look at it
  EXPECT_EQ(shower->mStage, 4);
  EXPECT_TRUE(shower->IsActive()) << "the shower began within Init";
  tick();
  EXPECT_EQ(shower->mSimulators.size(), 1u) << "the first meteor on the first tick of the shower";
  for (uint32_t id : shower->mTickerIds) EXPECT_EQ(id, 0u);
  EXPECT_EQ(meteor->mNumVisible, 1u);
  EXPECT_FALSE(layer->AttemptDisasterStart(kGZDISASTERID_Meteor)) << "one shower at a time";
  EXPECT_NE(city->findListener<&goMeteorDisasterInstance::_onViewUpdated>(shower), nullptr);
  int frames = 0;
  while (log->count(4) == 0 && frames < 30 * 40) {
    layer->_updateHost(DeltaTime(1.0f / 30.0f));
    ++frames;
  }
  ASSERT_EQ(log->count(4), 1);
  EXPECT_EQ(shower->mSimulators.size(), 0u);
  EXPECT_EQ(shower->mNumLiveSimulators, 0);
  EXPECT_EQ(city->findListener<&goMeteorDisasterInstance::_onViewUpdated>(shower), nullptr)
      << "the view listener goes with the shower";
  EXPECT_EQ(meteor->mNumInstances, 0u);
  EXPECT_EQ(meteor->mNumVisible, 0u);
  shower->Release();
}

}  // namespace
}  // namespace disastertest
