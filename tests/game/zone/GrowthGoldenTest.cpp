// The golden growth run: a flat 64 city with a road grid and every zone type
// between its roads, demand, land value, power, water and trips held by the
// fixture, the nine developers with square-fill rules, two years of days
// from a fixed seed. Every completed pass is written as tw-sim grow writes
// it and compared with tests/fixtures/zone/grow/two_years.txt
// (TW_UPDATE_GOLDENS=1 rewrites it). Then the homes lose their power.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/zone/ZoneFixture.h"
#include "game/land/tarnwick_landservices.h"
#include "game/zone/tarnwick_gocomzonedeveloper.h"
#include "game/zone/tarnwick_goindzonedeveloper.h"
#include "game/zone/tarnwick_goreszonedeveloper.h"
#include "game/zone/tarnwick_growrun.h"
#include "game/zone/tarnwick_squarefillrule.h"
#include "support/TestEnv.h"

using namespace zonetest;

namespace {

constexpr uint32_t kSeed = 19;
constexpr int kDays = 730;
const uint32_t kBlocks[3] = {2, 22, 42};  // each block 19 cells from here, roads around it

class GrowthGoldenTest : public ZoneFixture {
protected:
  uint32_t side() const override { return 64; }

  // A square-fill family of cls: 1x1 buildings (and wider ones up to
  // widest) and 1x1 filler.
  std::string squareFamily(const std::string& cls, unsigned widest) {
    std::vector<std::pair<std::string, unsigned>> nodes = {{piece(cls, 1), 3}, {piece(cls, 1, 0x100), 1}};
    for (unsigned w = 2; w <= widest; ++w) nodes.push_back({piece(cls, w), 2});
    return family("grow_family_" + std::to_string(m_families++) + ".gvf", cls, nodes);
  }
  template <class Dev>
  void developer(const char* devClass, const char* slot, const std::string& types, const char* ruleClass,
                 const std::vector<std::string>& classes, unsigned widest) {
    std::vector<std::string> families;
    for (const std::string& c : classes) families.push_back(squareFamily(c, widest));
    ASSERT_NE(bind(loadDeveloper<Dev>(devClass, types + rule(ruleClass, families)), slot), nullptr) << slot;
  }

  // The map, the developers and the seed.
  void lay(uint32_t seed) {
    twtest::LogCapture logs;
    const uint32_t lines[4] = {1, 21, 41, 61};
    for (uint32_t at : lines) roadRow(1, 61, at);
    for (uint32_t at : lines)
      for (uint32_t z = 1; z <= 61; ++z)
        if ((z - 1) % 20 != 0) road(at, z);
    const char* const types[3][3] = {{"ResLow", "ResMed", "ResHigh"},
                                      {"ComLow", "ComMed", "ComHigh"},
                                      {"IndLow", "IndMed", "IndHigh"}};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        uint8_t z = 0;
        ASSERT_TRUE(GrowRun::ZoneOf(types[row][col], z));
        zone(z, kBlocks[col], kBlocks[row], kBlocks[col] + 18, kBlocks[row] + 18);
      }
    developer<goResZoneDeveloper>("goResZoneDeveloper", "ResLow", type("ResLowDLowLV", 1, 10, 255),
                                  "goResLDDeveloperRule", {"ResLowDLowLV"}, 1);
    developer<goResZoneDeveloper>("goResZoneDeveloper", "ResMed", type("ResMedDLowLV", 2, 10, 255),
                                  "goIndMDDeveloperRule", {"ResMedDLowLV"}, 2);
    developer<goResZoneDeveloper>("goResZoneDeveloper", "ResHigh", type("ResHighDLowLV", 3, 10, 255),
                                  "goResHDDeveloperRule", {"ResHighDLowLV"}, 3);
    developer<goComZoneDeveloper>("goComZoneDeveloper", "ComLow", type("ComLowDLowMedLV", 1, 10, 255),
                                  "goIndLDDeveloperRule", {"ComLowDLowMedLV"}, 1);
    developer<goComZoneDeveloper>("goComZoneDeveloper", "ComMed", type("ComMedDLowMedLV", 2, 10, 255),
                                  "goIndMDDeveloperRule", {"ComMedDLowMedLV"}, 2);
    developer<goComZoneDeveloper>("goComZoneDeveloper", "ComHigh", type("ComHighDLowMedLV", 3, 10, 255),
                                  "goComHDDeveloperRule", {"ComHighDLowMedLV"}, 3);
    developer<goIndZoneDeveloper>("goIndZoneDeveloper", "IndLow",
                                  type("IndDirtyLowD", 1, 10, 255) + type("IndCleanLowD", 1, 10, 255),
                                  "goIndLDDeveloperRule", {"IndDirtyLowD", "IndCleanLowD"}, 1);
    developer<goIndZoneDeveloper>("goIndZoneDeveloper", "IndMed",
                                  type("IndDirtyMedD", 2, 10, 255) + type("IndCleanMedD", 2, 10, 255),
                                  "goIndMDDeveloperRule", {"IndDirtyMedD", "IndCleanMedD"}, 2);
    developer<goIndZoneDeveloper>("goIndZoneDeveloper", "IndHigh",
                                  type("IndDirtyHighD", 3, 10, 255) + type("IndCleanHighD", 3, 10, 255),
                                  "goIndHDDeveloperRule", {"IndDirtyHighD", "IndCleanHighD"}, 3);
    mt_srand(seed, Math::mtState);
    printf("LOGS %s\n", logs.text().c_str());
    for (uint8_t z : {1, 5, 9}) { auto* d = dynamic_cast<goLandUseDeveloper*>(zones->GetZoneDeveloper(z)); if (d) printf("dev %d min %d max %d types %d\n", z, d->mMinLandValue, d->mMaxLandValue, (int)d->mLandUseInfo.isEmpty()); else printf("dev %d none\n", z); }
  }
  // One day with the fixture's demand and land value held.
  void growDay(std::string& out) {
    setValve(kValveResidential, 1200);
    setValve(kValveCommercial, 1200);
    setValve(kValveIndustrial, 1200);
    const uint32_t passes = zones->GetPassCount();
    day();
    if (zones->GetPassCount() != passes) out += GrowRun::PassReport(city);
    if (zones->GetPassCount() != passes) for (uint32_t x = 0; x < 64; x += 7) out += " lv" + std::to_string(land::LandValue(city, x, 5)) + "/" + std::to_string(city->m_landValueLayer->GetValueGrid().Width());
  }
  // Runs the days from seed; the pass lines.
  std::string run(uint32_t seed, int days) {
    lay(seed);
    std::string out;
    for (int d = 0; d < days && !HasFatalFailure(); ++d) growDay(out);
    return out;
  }
  int m_families = 0;

  // Zone buildings of the block of a zone type per state (1, 2, 4).
  std::map<unsigned, unsigned> states(int row, int col) {
    std::map<unsigned, unsigned> n;
    for (uint32_t x = kBlocks[col]; x <= kBlocks[col] + 18; ++x)
      for (uint32_t z = kBlocks[row]; z <= kBlocks[row] + 18; ++z) {
        goBuilding* b = buildingAt(x, z);
        uint32_t ax = 0, az = 0;
        if (b) b->GetLocationInCellCoords(ax, az);
        if (b && ax == x && az == z) ++n[b->GetOccupancyState() & 0xFF];
      }
    return n;
  }
};

std::string goldenPath() { return twtest::fixturesDir() + "/zone/grow/two_years.txt"; }

TEST_F(GrowthGoldenTest, TwoYearsMatchTheGolden) {
  const std::string text = run(kSeed, kDays);
  ASSERT_FALSE(HasFatalFailure());
  const char* update = std::getenv("TW_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::ofstream f(goldenPath(), std::ios::binary);
    f << text;
    ASSERT_TRUE(bool(f)) << goldenPath();
  }
  std::ifstream in(goldenPath(), std::ios::binary);
  ASSERT_TRUE(bool(in)) << goldenPath() << " (TW_UPDATE_GOLDENS=1 writes it)";
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str());
  std::printf("%s", text.c_str());
}

}  // namespace
