// The golden growth run: a flat 64 city with a road grid and every zone type
// between its roads, the nine developers with square-fill rules of fixture
// pieces, demand held by the test, power, water and trips from the fixture's
// stand-ins, land value and pollution from their layers, two years of days
// from a fixed seed. Every completed pass is written as tw-sim grow writes it
// and compared with tests/fixtures/zone/grow/two_years.txt
// (TW_UPDATE_GOLDENS=1 rewrites it). Then the power is cut for a pass.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "game/zone/ZoneFixture.h"
#include "game/zone/tarnwick_growrun.h"
#include "support/TestEnv.h"

using namespace zonetest;

namespace {

constexpr uint32_t kSeed = 19;  // the random sequence of the whole run
constexpr int kDays = 730;
const uint32_t kBlocks[3] = {2, 22, 42};  // each block 19 cells from here, roads around it

class GrowthGoldenTest : public ZoneFixture {
protected:
  uint32_t side() const override { return 64; }
  // The city's start draws from the random sequence too (the order the zone
  // pass visits cells in): it starts from the seed, whatever ran before.
  void SetUp() override {
    mt_srand(kSeed, Math::mtState);
    ZoneFixture::SetUp();
    traffic->holdTrips = true;  // every trip succeeds
  }

  // A square-fill family of cls: 1x1 buildings (and wider ones up to
  // widest) and 1x1 filler.
  std::string squareFamily(const std::string& cls, unsigned widest) {
    std::vector<std::pair<std::string, unsigned>> nodes = {{piece(cls, 1), 3}, {piece(cls, 1, 0x100), 1}};
    for (unsigned w = 2; w <= widest; ++w) nodes.push_back({piece(cls, w), 2});
    return family("grow_family_" + std::to_string(m_families++) + ".gvf", cls, nodes);
  }
  // The map, the developers and the seed.
  void lay() {
    twtest::LogCapture logs;  // a start binds every developer again: nothing is registered twice
    const uint32_t lines[4] = {1, 21, 41, 61};
    for (uint32_t at : lines) roadRow(1, 61, at);
    for (uint32_t at : lines)
      for (uint32_t z = 1; z <= 61; ++z)
        if ((z - 1) % 20 != 0) road(at, z);
    // Per block (rows homes, shops, factories; columns density 1 to 3): the
    // developer, its square-fill rule, its classes (one band from 1) and the
    // widest piece of their families.
    struct Block {
      const char* slot;
      const char* devClass;
      const char* rule;
      std::vector<std::string> classes;
    };
    const Block blocks[3][3] = {
        {{"ResLow", "goResZoneDeveloper", "goResLDDeveloperRule", {"ResLowDLowLV"}},
         {"ResMed", "goResZoneDeveloper", "goIndMDDeveloperRule", {"ResMedDLowLV"}},
         {"ResHigh", "goResZoneDeveloper", "goResHDDeveloperRule", {"ResHighDLowLV"}}},
        {{"ComLow", "goComZoneDeveloper", "goIndLDDeveloperRule", {"ComLowDLowMedLV"}},
         {"ComMed", "goComZoneDeveloper", "goIndMDDeveloperRule", {"ComMedDLowMedLV"}},
         {"ComHigh", "goComZoneDeveloper", "goComHDDeveloperRule", {"ComHighDLowMedLV"}}},
        {{"IndLow", "goIndZoneDeveloper", "goIndLDDeveloperRule", {"IndDirtyLowD", "IndCleanLowD"}},
         {"IndMed", "goIndZoneDeveloper", "goIndMDDeveloperRule", {"IndDirtyMedD", "IndCleanMedD"}},
         {"IndHigh", "goIndZoneDeveloper", "goIndHDDeveloperRule", {"IndDirtyHighD", "IndCleanHighD"}}},
    };
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) {
        const Block& b = blocks[row][col];
        uint8_t z = 0;
        ASSERT_TRUE(GrowRun::ZoneOf(b.slot, z));
        zone(z, kBlocks[col], kBlocks[row], kBlocks[col] + 18, kBlocks[row] + 18);
        std::string types;
        std::vector<std::string> families;
        for (const std::string& c : b.classes) {
          types += type(c, col + 1, 1, 255);
          families.push_back(squareFamily(c, unsigned(col + 1)));
        }
        ASSERT_NE(bind(loadDeveloper<goZoneDeveloper>(b.devClass, types + rule(b.rule, families)), b.slot), nullptr)
            << b.slot;
      }
    mt_srand(kSeed, Math::mtState);
    EXPECT_FALSE(logs.contains("registered twice")) << logs.text();
  }
  // One day with the fixture's demand and land value held.
  void growDay(std::string& out) {
    setValve(kValveResidential, 1200);
    setValve(kValveCommercial, 1200);
    setValve(kValveIndustrial, 1200);
    const uint32_t passes = zones->GetPassCount();
    day();
    if (zones->GetPassCount() == passes) return;
    out += GrowRun::PassReport(city);
    if (passes == 0)
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m_firstBuilding[row][col] = states(row, col)[4];
  }
  // Days until the pass under way ends.
  void untilPassEnds(std::string& out) {
    const uint32_t passes = zones->GetPassCount();
    for (int d = 0; d < 400 && zones->GetPassCount() == passes; ++d) growDay(out);
    ASSERT_NE(zones->GetPassCount(), passes);
  }
  // Runs the days; the pass lines.
  std::string run(int days) {
    lay();
    std::string out;
    for (int d = 0; d < days && !HasFatalFailure(); ++d) growDay(out);
    return out;
  }
  int m_families = 0;
  unsigned m_firstBuilding[3][3] = {};  // under construction after the first pass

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

// The golden text; empty when there is none.
std::string golden() {
  std::ifstream in(goldenPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(GrowthGoldenTest, TwoYearsMatchTheGoldenAndAPowerCutAbandonsHomes) {
  std::string text = run(kDays);
  ASSERT_FALSE(HasFatalFailure());
  // Every kind started under construction and stands occupied now.
  const char* const names[3] = {"homes", "shops", "factories"};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      SCOPED_TRACE(std::string(names[row]) + " of density " + std::to_string(col + 1));
      EXPECT_GT(m_firstBuilding[row][col], 0u);
      EXPECT_GT(states(row, col)[1], 5u);
    }

  // From the start of a pass the homes have no power: every visit abandons
  // an occupied home with a chance of 15 % over its width, code 4.
  untilPassEnds(text);
  unsigned before[3];
  for (int col = 0; col < 3; ++col) before[col] = states(0, col)[1];
  power->power.SetAll(false);
  untilPassEnds(text);
  for (int col = 0; col < 3; ++col) {
    const uint8_t zone = uint8_t(col + 1);
    const unsigned abandoned = GrowRun::ResultOf(city, zone, goZoneDeveloper::kDevResult_AbandonedNoPower);
    char line[96];
    std::snprintf(line, sizeof line, "power cut %s: occupied %u, abandoned for no power %u\n", GrowRun::ZoneName(zone),
                  before[col], abandoned);
    text += line;
    EXPECT_EQ(states(0, col)[1], before[col] - abandoned) << line;
    EXPECT_GT(GrowRun::ResultOf(city, zone, goZoneDeveloper::kDevResult_NoPower), 0u) << line;  // nothing new grows
  }
  // Low-density homes are one cell wide: about 15 % of them go.
  const unsigned low = GrowRun::ResultOf(city, 1, goZoneDeveloper::kDevResult_AbandonedNoPower);
  EXPECT_GE(low * 100, before[0] * 8);
  EXPECT_LE(low * 100, before[0] * 22);

  const char* update = std::getenv("TW_UPDATE_GOLDENS");
  if (update && std::string(update) == "1") {
    std::ofstream f(goldenPath(), std::ios::binary);
    f << text;
    ASSERT_TRUE(bool(f)) << goldenPath();
  }
  EXPECT_EQ(text, golden()) << goldenPath() << " (TW_UPDATE_GOLDENS=1 rewrites it)";
}

// A second run in this program from the same seed grows the same passes as
// the run that wrote the golden (the random sequence is the only source of
// chance, and nothing of a first run leaks into a second).
TEST_F(GrowthGoldenTest, TheSameSeedGrowsTheSameCity) {
  const std::string text = run(250);
  ASSERT_NE(text.find("occupied:"), std::string::npos);
  EXPECT_EQ(golden().substr(0, text.size()), text) << goldenPath();
}

}  // namespace
