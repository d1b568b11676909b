// The street simulation's script, vehicle-producer and train-producer files
// through the real readers: good files load with their numbers, and every
// file that would let the interpreter or a producer run off its tables
// gives no asset and one log line.
#include <gtest/gtest.h>

#include "street_sim/SSStrtSimScript.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVehicleProducer.h"
#include "street_sim/StreetSimTestSupport.h"
#include "support/LogCapture.h"

using sstest::crlf;

namespace {

// Each file gets a fresh number (the factories share an asset per file);
// the last number's name ends in "<kind>' line".
class ProducerFilesTest : public sstest::StreetSimTest {
protected:
  // Advances m_id before printing the path, so the first file of a test is 00000071, and keeps the
  // part after the last slash in m_last. The helpers below call it before the lookup, because they
  // build the path or number to load from the advanced m_id.
  std::string name(const char* folder, const char* ext) {
    char n[96];
    std::snprintf(n, sizeof n, "data/game/%s/%08x.%s", folder, ++m_id, ext);
    m_last = std::string(n).substr(std::string(n).rfind('/') + 1);
    return n;
  }
  AssetPtr<SSStrtSimScript> script(const std::vector<std::string>& lines) {
    writeFile(name("script", "psc"), crlf(lines));
    AssetPtr<SSStrtSimScript> s;
    SSStrtSimLayer::GetScript(SSStrtSimLayer::MakeScriptPath(m_id), s);
    return s;
  }
  // GetVclProducerAttrib fills an untyped AssetRef, so the result is assigned through the AssetRef
  // base of the typed pointer. A refused file leaves the pointer null.
  AssetPtr<SSVehicleProducerAttrib> vat(const std::vector<std::string>& lines) {
    writeFile(name("vehicles/producers", "vat"), crlf(lines));
    AssetRef r;
    SSStrtSimLayer::GetVclProducerAttrib(SSStrtSimLayer::MakeVehicleProducerAttribPath(m_id), r);
    AssetPtr<SSVehicleProducerAttrib> p;
    static_cast<AssetRef&>(p) = r;
    return p;
  }
  AssetPtr<SSTrainProducerAttrib> trp(const std::vector<std::string>& lines) {
    writeFile(name("vehicles/producers/train", "trp"), crlf(lines));
    AssetPtr<SSTrainProducerAttrib> p;
    SSStrtSimLayer::GetTrainProducerAttrib(m_id, p);
    return p;
  }
  uint32_t m_id = 0x70;
  std::string m_last;
};

TEST_F(ProducerFilesTest, ScriptsLoadTheirInstructions) {
  // The first line is the instruction count. Each instruction is a line with function and argument
  // count, one line per argument and a closing "-": "0 2", "20", "5", "-" is function 0 with
  // arguments 20 and 5.
  AssetPtr<SSStrtSimScript> s = script({"3", "0 2", "20", "5", "-", "1 3", "0", "1000000", "0", "-", "2 6", "0", "0",
                                        "7", "3", "1", "99", "-"});
  ASSERT_NE(s.get(), nullptr);
  ASSERT_EQ(s->InstructionCount(), 3);
  EXPECT_EQ(s->Instruction(0)->function, 0);
  EXPECT_EQ(s->Instruction(0)->args, (std::vector<int32_t>{20, 5}));
  EXPECT_EQ(s->Instruction(1)->args[1], 1000000);
  EXPECT_EQ(s->Instruction(2)->argCount, 6);  // more than read is allowed
  EXPECT_EQ(s->Instruction(2)->args[2], 7);
  s.release();
  AssetPtr<SSStrtSimScript> empty = script({"0"});
  ASSERT_NE(empty.get(), nullptr);
  EXPECT_EQ(empty->InstructionCount(), 0);
  empty.release();
}

TEST_F(ProducerFilesTest, ScriptsWhoseFunctionOrArgumentsDoNotFitGiveNoAsset) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int line;
  };
  const Case kCases[] = {
      {"function 4", {"1", "4 0", "-"}, 2},
      {"negative function", {"1", "-1 0", "-"}, 2},
      {"stages without the spread", {"1", "0 1", "20", "-"}, 2},
      {"a called script without its spread", {"1", "2 4", "0", "0", "5", "1", "-"}, 2},
      {"argument count above the bound", {"1", "3 17", "-"}, 2},
      {"negative instruction count", {"-1"}, 1},
      {"instruction count far too large", {"100000"}, 1},
      {"an argument missing", {"1", "0 2", "20"}, 4},
      {"the separator missing", {"1", "0 2", "20", "5"}, 5},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    twtest::LogCapture log;
    AssetPtr<SSStrtSimScript> s = script(c.lines);
    EXPECT_EQ(s.get(), nullptr);
    EXPECT_TRUE(log.contains(m_last + "' line " + std::to_string(c.line) + ":")) << log.text();
    s.release();
  }
}

TEST_F(ProducerFilesTest, VehicleProducerFilesKeepFrequenciesTimesTenThousand) {
  // The first line holds the weight in thousandths, 1500 for 1.5, and the entry count. An entry
  // has four numbers: the first is the frequency, stored times 10000 (3 becomes 30000), and the
  // last the vehicle id.
  AssetPtr<SSVehicleProducerAttrib> p = vat({"1500 2", "3 0 0 12", "7 1 1 44"});
  ASSERT_NE(p.get(), nullptr);
  EXPECT_FLOAT_EQ(p->Weight(), 1.5f);
  ASSERT_EQ(p->EntryCount(), 2);
  EXPECT_EQ(p->Entry(0).frequency, 30000u);
  EXPECT_EQ(p->Entry(1).vehicleId, 44u);
  p.release();
  // In the case with 5 and -3 the frequencies still add up to 2, so a check of the total alone
  // would let it through; the negative entry has to be refused by itself.
  const std::vector<std::vector<std::string>> bad = {
      {"0 1", "3 0 0 12"},           // weight 0
      {"-5 1", "3 0 0 12"},          // negative weight
      {"1000 0"},                    // no entries
      {"1000 1", "0 0 0 12"},        // frequency 0: a zero total
      {"1000 2", "5 0 0 1", "-3 0 0 2"},
      {"1000 1", "3 0 12"},          // three numbers
      {"1000 2", "3 0 0 12"},        // ends early
  };
  for (const auto& lines : bad) {
    SCOPED_TRACE(lines[0] + (lines.size() > 1 ? " / " + lines[1] : ""));
    twtest::LogCapture log;
    AssetPtr<SSVehicleProducerAttrib> q = vat(lines);
    EXPECT_EQ(q.get(), nullptr);
    EXPECT_TRUE(log.contains(m_last + "' line")) << log.text();
  }
}

// A producer that fails is read and logged once however many buildings name
// it; the factories made again read it afresh.
TEST_F(ProducerFilesTest, AProducerThatFailsIsReadAndLoggedOnce) {
  twtest::LogCapture log;
  AssetPtr<SSVehicleProducerAttrib> q = vat({"0 1", "3 0 0 12"});
  EXPECT_EQ(q.get(), nullptr);
  // Counts how often the file's name occurs in the log so far, not the log lines. One failed load
  // may name it more than once, so the test compares with the first count instead of with 1.
  const auto count = [&] {
    size_t n = 0;
    for (size_t at = log.text().find(m_last); at != std::string::npos; at = log.text().find(m_last, at + 1)) ++n;
    return n;
  };
  const size_t once = count();
  ASSERT_GT(once, 0u);
  const HX_FILE_REF file = SSStrtSimLayer::MakeVehicleProducerAttribPath(m_id);
  for (int building = 0; building < 40; ++building) {
    AssetRef r;
    EXPECT_FALSE(SSStrtSimLayer::GetVclProducerAttrib(file, r));
    EXPECT_TRUE(r.isEmpty());
  }
  EXPECT_EQ(count(), once) << log.text();
  // The new factories know nothing of the earlier failure and the file is still on disk, so the
  // next lookup reads it again and logs as much as the first, which doubles the count.
  SSStrtSimLayer::ShutdownResources();
  SSStrtSimLayer::InitResources();
  AssetRef again;
  EXPECT_FALSE(SSStrtSimLayer::GetVclProducerAttrib(file, again));
  EXPECT_EQ(count(), 2 * once) << log.text();
}

TEST_F(ProducerFilesTest, TrainProducerFilesLoadTheirTypesAndRefuseEmptyRanges) {
  // After the intervals (seconds here, microseconds once loaded) and the type count, each type
  // gives a name, a lead vehicle and four lists, each a count and then its ids: front cars, long
  // groups, short groups, rear cars. For freight, "2", "18", "19" is the long list and "0" means
  // no short groups.
  AssetPtr<SSTrainProducerAttrib> p =
      trp({"5 10", "2", "freight", "16", "1", "17", "2", "18", "19", "0", "1", "20", "passenger", "21", "0", "0", "0",
           "0"});
  ASSERT_NE(p.get(), nullptr);
  EXPECT_TRUE(p->IsLoaded());
  EXPECT_EQ(p->MinInterval(), 5000000);
  EXPECT_EQ(p->MaxInterval(), 10000000);
  ASSERT_EQ(p->Types().size(), 2u);
  EXPECT_EQ(p->Types()[0].leadVehicleId, 16);
  EXPECT_EQ(p->Types()[0].longGroupIds, (std::vector<int32_t>{18, 19}));
  EXPECT_TRUE(p->Types()[0].shortGroupIds.empty());
  EXPECT_EQ(p->Types()[0].rearCarIds, (std::vector<int32_t>{20}));
  EXPECT_TRUE(p->Types()[1].frontCarIds.empty());
  p.release();
  // In the last case 3000 seconds make 3000000000 microseconds, above the signed limit of
  // 2147483647 although an unsigned 32-bit number could hold them.
  const std::vector<std::vector<std::string>> bad = {
      {"5 10", "0"},                                      // no train types
      {"10 10", "1", "x", "16", "0", "0", "0", "0"},      // max not above min
      {"0 0", "1", "x", "16", "0", "0", "0", "0"},        // max 0
      {"5 10", "1", "x", "lead", "0", "0", "0", "0"},     // a line that does not convert
      {"5 10", "1", "x", "16", "2", "17"},                // ends early
      {"5 3000", "1", "x", "16", "0", "0", "0", "0"},     // microseconds past 32 bits
  };
  for (const auto& lines : bad) {
    SCOPED_TRACE(lines[0] + " / " + lines[1]);
    twtest::LogCapture log;
    AssetPtr<SSTrainProducerAttrib> q = trp(lines);
    EXPECT_EQ(q.get(), nullptr);
    EXPECT_TRUE(log.contains(m_last + "' line")) << log.text();
  }
}

}  // namespace

namespace {

TEST(StreetSimLayerTables, WeeklyBoatsAndHelicoptersFollowThePopulation) {
  struct Case {
    uint32_t population, boats, helicopters;
  };
  // Pairs such as 999 and 1000 stand on either side of a step. 4000000000 gives the same counts as
  // 134000, so the numbers level off at 15 and 5; it would also turn negative if handled as a
  // signed 32-bit value.
  const Case kCases[] = {{0, 0, 0},          {999, 0, 0},        {1000, 1, 0},       {2999, 1, 0},
                         {3000, 1, 1},       {4000, 2, 1},       {14000, 3, 1},      {20000, 3, 2},
                         {50000, 6, 3},      {110000, 12, 5},    {134000, 15, 5},    {4000000000u, 15, 5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.population);
    EXPECT_EQ(SSStrtSimLayer::BoatsForPopulation(c.population), c.boats);
    EXPECT_EQ(SSStrtSimLayer::HelicoptersForPopulation(c.population), c.helicopters);
  }
}

TEST(StreetSimLayerTables, SubtractRectGivesAtMostFourDisjointPieces) {
  struct Case {
    const char* name;
    sIGZRectUint32 a, b;
    std::vector<sIGZRectUint32> pieces;
  };
  // Bounds are inclusive, so 0 to 4 and 5 to 8 share no cell. In "inside", a has 121 cells and b
  // 16; the pieces have 33, 44, 16 and 12, together 105. The full-height columns beside b come
  // first, then the strips within b's own columns, and the comparison below holds that order too.
  const Case kCases[] = {
      {"equal", {3, 3, 9, 9}, {3, 3, 9, 9}, {}},
      {"disjoint", {0, 0, 4, 4}, {10, 10, 12, 12}, {{0, 0, 4, 4}}},
      {"touching corners only", {0, 0, 4, 4}, {5, 5, 8, 8}, {{0, 0, 4, 4}}},
      {"inside", {0, 0, 10, 10}, {3, 4, 6, 7}, {{0, 0, 2, 10}, {7, 0, 10, 10}, {3, 0, 6, 3}, {3, 8, 6, 10}}},
      {"panned two columns right", {10, 5, 30, 25}, {12, 5, 32, 25}, {{10, 5, 11, 25}}},
      {"b covers a", {3, 3, 4, 4}, {0, 0, 9, 9}, {}},
      {"a from cell 0 minus b from cell 1", {0, 0, 5, 5}, {1, 1, 5, 5}, {{0, 0, 0, 5}, {1, 0, 5, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    sIGZRectUint32 pieces[4];
    int count = -1;
    SSStrtSimLayer::SubtractRect(c.a, c.b, pieces, count);
    EXPECT_EQ(std::vector<sIGZRectUint32>(pieces, pieces + count), c.pieces);
  }
}

}  // namespace
