// Economy runs on a headless city from the game data: a homes-only city's
// home demand falls below zero as it grows, a balanced city's demand follows
// its script, the same seed gives the same lines, bad scripts are refused;
// valves, density maps and residential arrays survive a save and reload.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_economyrun.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "platform/profile/Profile.h"

using namespace Tarnwick;

namespace {

// The first number of a script line is the month it takes effect. The three blocks start 10 cells
// apart in x, so the later ones add homes without touching the earlier.
constexpr const char* kHomesOnly =
    "0 fill ResMedDMedLV 10 10 17 17\n"
    "2 fill ResHighDMedLV 20 10 27 17\n"
    "4 fill ResHighDMedLV 30 10 37 17\n";

// Everything is placed in month 0, so what changes afterwards comes from the simulation and not
// from the script. The first line is a comment, which Load must accept.
constexpr const char* kBalanced =
    "# homes, shops, factories and a park\n"
    "0 fill ResMedDMedLV 10 10 15 15\n"
    "0 place goBigPark 20 10 3 1\n"
    "0 fill ComMedDMedHighLV 10 20 12 22\n"
    "0 fill IndCleanMedD 20 20 22 22\n";

// The value of a valve column ("res 733/480/1500/0") of a month line.
int valueOf(const std::string& line, const char* label) {
  // The spaces around the label keep it from matching inside a longer word. The + 2 skips both of
  // them, and stoi stops at the slash, so "res 733/480/1500/0" gives 733. A missing column reads
  // as 0.
  const size_t at = line.find(std::string(" ") + label + " ");
  return at == std::string::npos ? 0 : std::stoi(line.substr(at + std::strlen(label) + 2));
}

// getline adds no empty entry after a final newline, so the size is the number of month lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

class EconomyTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
  }
  // The city goes before the base class takes down what it set up. Left to the destructor of the
  // sim member, it would outlive that.
  void TearDown() override {
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // Destroys the previous city first, so a test may call this more than once; pointers into the
  // earlier city are invalid afterwards. The new city stays in sim for the test to inspect. The
  // checks are EXPECT because ASSERT cannot return from a function with a result.
  std::string run(const char* script, unsigned months, unsigned seed = 1) {
    sim.Destroy();
    EXPECT_TRUE(sim.Create(64, kAfricanSwallow, seed)) << sim.error();
    EconomyRun r(sim);
    EXPECT_TRUE(r.Load(script)) << r.error();
    std::string out;
    EXPECT_TRUE(r.Run(months, out)) << r.error();
    return out;
  }
  std::string path(const char* name) const { return (std::filesystem::current_path() / name).string(); }
  HeadlessCity sim;
};

}  // namespace

// Only homes are built, in months 0, 2 and 4, with no jobs or shops beside them. The run goes on
// past the last block so that its effect on demand can show.
TEST_F(EconomyTest, HomesOnlyDemandFallsBelowZeroAsTheCityGrows) {
  const std::vector<std::string> out = lines(run(kHomesOnly, 8));
  ASSERT_EQ(out.size(), 8u);
  EXPECT_GT(valueOf(out[0], "res"), -2000);
  EXPECT_LT(valueOf(out.back(), "res"), 0);
  // The last month is compared with the second, not the first. Equality is allowed, since demand
  // may have stopped falling by then.
  EXPECT_LE(valueOf(out.back(), "res"), valueOf(out[1], "res"));
  EXPECT_NE(out.back().find(" pop "), std::string::npos);
}

TEST_F(EconomyTest, BalancedCityFollowsItsScriptAndRepeats) {
  const std::string a = run(kBalanced, 6, 7);
  const std::vector<std::string> out = lines(a);
  ASSERT_EQ(out.size(), 6u);
  // Shops and factories want workers: the workforce valve counts their jobs,
  // and jobs turn into home demand; the park gives recreation room.
  EXPECT_GT(valueOf(out.back(), "wf"), -2000);
  EXPECT_LT(sim.GetCity()->GetResidentialLayer()->GetDevelopmentCap(), 5);  // the park leaves room
  // The valve is read straight from the layer, because the month line gives only printed columns.
  goValve* res = nullptr;
  ASSERT_TRUE(sim.GetCity()->m_valveLayer->GetValvePointer(kValveResidential, &res));
  EXPECT_GT(res->GetTotalDemand(), 0);
  // This has to come last: the second run destroys the city that res and the checks above refer
  // to. The whole text is compared, so any difference in any month fails.
  EXPECT_EQ(run(kBalanced, 6, 7), a);  // same seed, same lines
}

TEST_F(EconomyTest, BadScriptsAreRefused) {
  ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  EconomyRun r(sim);
  // These fail while parsing: a month that is no number, a month without a verb, and a negative
  // month.
  for (const char* bad : {"x place ResMedDMedLV 1 1 1 1\n", "3\n", "-1 place A 1 1 1 1\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(r.Load(bad));
  }
  std::string out;
  for (const char* bad : {"0 frobnicate 1\n", "0 place NoSuchClass 1 1 1 1\n", "0 place ResMedDMedLV 1 1 0 1\n",
                          "0 fill ResMedDMedLV 5 5 4 4\n"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(r.Load(bad));
    EXPECT_FALSE(r.Run(1, out));
    EXPECT_NE(r.error().find("line 1"), std::string::npos) << r.error();
  }
}

TEST_F(EconomyTest, ValvesDensityAndDemographicsSurviveSaveAndReload) {
  run(kBalanced, 3, 5);
  ASSERT_TRUE(sim.Save(path("economy.sav").c_str())) << sim.error();
  // The reloaded city lives beside the saved one, so both can be read side by side instead of
  // comparing against noted values.
  HeadlessCity other;
  ASSERT_TRUE(other.Load(path("economy.sav").c_str(), kAfricanSwallow)) << other.error();
  goValveLayer* a = sim.GetCity()->m_valveLayer;
  goValveLayer* b = other.GetCity()->m_valveLayer;
  for (e_ValveId id : {kValveResidential, kValveRecreation, kValveCommercial, kValveComConnection, kValveWorkforce,
                       kValveIndustrial, kValveIndConnection}) {
    SCOPED_TRACE(int(id));
    goValve *va = nullptr, *vb = nullptr;
    ASSERT_TRUE(a->GetValvePointer(id, &va));
    ASSERT_TRUE(b->GetValvePointer(id, &vb));
    // Equal numbers are not enough: the reload must also rebuild each valve as the same class.
    EXPECT_EQ(va->getClass(), vb->getClass());
    EXPECT_EQ(va->QueryValveValue(), vb->QueryValveValue());
    EXPECT_EQ(va->GetTotalSupply(), vb->GetTotalSupply());
    EXPECT_EQ(va->GetTotalDemand(), vb->GetTotalDemand());
    EXPECT_EQ(va->GetDemandCap(), vb->GetDemandCap());
  }
  for (uint32_t x = 0; x < 64; ++x)
    for (uint32_t z = 0; z < 64; ++z) {
      uint8_t da = 0, db = 0;
      a->GetDensity(x, z, da);
      b->GetDensity(x, z, db);
      // ASSERT stops at the first differing cell; EXPECT could report up to 64 * 64 = 4096 of
      // them.
      ASSERT_EQ(da, db) << x << "," << z;
    }
  EXPECT_EQ(a->GetTaxableResidentialDensity(), b->GetTaxableResidentialDensity());
  const goResidentialLayer* ra = sim.GetCity()->GetResidentialLayer();
  const goResidentialLayer* rb = other.GetCity()->GetResidentialLayer();
  // The arrays have one entry per age and are compared for exact equality, so the saved form may
  // not round them.
  for (int i = 0; i < goResidentialLayer::kAges; ++i) {
    EXPECT_EQ(ra->mAgeStructure[i], rb->mAgeStructure[i]);
    EXPECT_EQ(ra->mEQ[i], rb->mEQ[i]);
    EXPECT_EQ(ra->mHQ[i], rb->mHQ[i]);
    EXPECT_EQ(ra->mLifeExpectancy[i], rb->mLifeExpectancy[i]);
  }
  // The second city is taken down here; the first is left to TearDown.
  other.Destroy();
}
