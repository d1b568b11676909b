// Meteors: the blast and fire-ring sets around an impact, zone buildings on
// plopped cells and parks spared by the ring, a menu start falling at once
// and ending with its listeners gone, and the shipped crater, lots and ruins
// loading and standing where a meteor, a fire and a quake leave them (no
// crater where a burning occupant holds the block).
#include "game/disaster/DisasterTestSupport.h"

#include <filesystem>
#include <set>

#include "game/disaster/tarnwick_gofiredisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/land/tarnwick_landservices.h"
#include "platform_linux/iPhonePaths.h"
#include "support/LogCapture.h"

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

TEST_F(MeteorTest, TheShippedCraterLotsAndRuinsLoadAndStand) {
  // The bundle's data beside the fixture's files, and its default looks.
  std::error_code ec;
  std::filesystem::create_directory_symlink(std::filesystem::path(iphone_sourceBundlePath()) / "data",
                                            std::filesystem::path(m_dir) / "data", ec);
  ASSERT_FALSE(ec) << ec.message();
  goBuildingLayer* buildings = city->GetBuildingLayer();
  buildings->m_defaultBuildingMap = File::registerFilename("data/game/buildings/default_building_map.gvf", true);
  {
    twtest::LogCapture log;
    ASSERT_TRUE(buildings->_Init(true));
    EXPECT_EQ(log.text(), "");
  }
  // The crater and the five lots load as buildings that need nothing and
  // cannot burn, each with its picture.
  AssetRef refs[6];
  const goOccupant::Data* lots[6] = {};
  const HX_FILE_REF files[6] = {meteor->mCraterFile,     meteor->mRubbleFiles[0], meteor->mRubbleFiles[1],
                                meteor->mRubbleFiles[2], meteor->mRubbleFiles[3], meteor->mRubbleFiles[4]};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(File::getFilename(files[i]));
    twtest::LogCapture log;
    lots[i] = land::AcquireData(files[i], &goBuilding::Data::s_typeInfo, refs[i]);
    ASSERT_NE(lots[i], nullptr) << log.text();
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(lots[i]->m_cellBoundsX, i == 0 ? 2u : 1u);
    EXPECT_EQ(lots[i]->m_cellBoundsZ, i == 0 ? 2u : 1u);
    EXPECT_EQ(lots[i]->m_flammability, 0u);
    ASSERT_TRUE(File::valid(lots[i]->m_visual));
    EXPECT_TRUE(std::filesystem::exists(File::getFilename(lots[i]->m_visual)));
  }
  // An impact on the corner of a 3x3 building: the crater takes the 2x2
  // block, lots cover the building's eight other cells.
  goMeteorDisasterInstance* shower = meteor->StartMeteor(5, 0, 0, true);
  ASSERT_NE(shower, nullptr);
  ASSERT_NE(home(13, 13, 200, 3, 3), nullptr);
  goMeteorSimulator* sim = new goMeteorSimulator;
  ASSERT_TRUE(sim->Init(shower, 15, 15));
  for (int frame = 0; frame <= 100; ++frame) sim->Tick(0);
  goOccupant* crater = at(15, 15);
  ASSERT_NE(crater, nullptr);
  EXPECT_EQ(crater->GetAttribData(), lots[0]);
  for (uint32_t x = 15; x <= 16; ++x)
    for (uint32_t z = 15; z <= 16; ++z) EXPECT_EQ(at(x, z), crater);
  for (uint32_t x = 13; x <= 15; ++x)
    for (uint32_t z = 13; z <= 15; ++z) {
      if (x == 15 && z == 15) continue;
      goOccupant* lot = at(x, z);
      ASSERT_NE(lot, nullptr) << x << "," << z;
      EXPECT_NE(std::find(lots + 1, lots + 6, lot->GetAttribData()), lots + 6) << x << "," << z;
    }
  sim->destroy();
  // A burning occupant in the block (as when the fire ring has set alight
  // the ruin the blast left of a zone building) cannot be replaced: the
  // block gets no crater and no lots.
  goBuilding* burning = home(22, 22, 200, 3, 3);
  ASSERT_NE(burning, nullptr);
  ASSERT_TRUE(fire->SetFire(burning, 0));
  goMeteorSimulator* refused = new goMeteorSimulator;
  ASSERT_TRUE(refused->Init(shower, 24, 24));
  for (int frame = 0; frame <= 100; ++frame) refused->Tick(0);
  EXPECT_EQ(at(24, 24), burning);
  EXPECT_EQ(at(25, 25), nullptr) << "no crater";
  EXPECT_EQ(at(22, 22), burning) << "no lots";
  refused->destroy();
  // What a fire and a quake leave shows the shipped fire-damaged and rubble looks.
  const struct {
    uint32_t state;
    const char* look;
  } ruins[] = {{16, "data/game/buildings/default/visuals/fire_damaged_1.gvf"},
               {8, "data/game/buildings/default/visuals/rubble_1.gvf"}};
  for (const auto& r : ruins) {
    SCOPED_TRACE(r.look);
    goBuilding* b = home(4 + r.state, 4);
    ASSERT_NE(b, nullptr);
    uint32_t cost = 0;
    ASSERT_TRUE(layer->DestroyOccupant(b, int(r.state), cost));
    goBuilding* ruin = hxCast<goBuilding>(at(4 + r.state, 4));
    ASSERT_NE(ruin, nullptr);
    EXPECT_EQ(ruin->GetOccupancyState(), r.state);
    EXPECT_EQ(ruin->GetVisualFile(goOccupant::kOccLayerSurface), File::registerFilename(r.look, true));
    EXPECT_TRUE(std::filesystem::exists(r.look));
  }
  for (AssetRef& ref : refs) ref.release();
}

}  // namespace
}  // namespace disastertest
