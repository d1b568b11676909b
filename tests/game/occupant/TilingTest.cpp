// Tiling rules: the two position conversions and their swapped argument
// orders, the keys of 9- and 25-entry "Bits", the reader with its failure
// paths (logged with file and rule), and Lookup with the wildcard, set order
// and the rotation markers.
#include <gtest/gtest.h>

#include <string>

#include "game/occupant/OccupantTestSupport.h"
#include "game/occupant/tarnwick_tiling.h"

using namespace Tarnwick;

namespace {

// The table pins the numbering as well as the argument order. dx is the north-south step and dz
// the west-east step: kN in the rules below is position 0, at dz 0 and dx -1, and kW is position
// 1, at dz -1 and dx 0. A pair such as {-2, -2} reads the same when swapped, so uneven pairs such
// as {-1, -2, 9} are the ones that expose a mix-up.
TEST(TilePos, ConversionsReadTheOneGridWithSwappedArgumentOrders) {
  struct Case { int8_t dz, dx; uint8_t pos; };
  // ConvertRelativeToMeta takes dz first; ConvertMetaToRelative answers dx first.
  static const Case kCases[] = {
      {0, -1, 0},  {-1, 0, 1}, {0, 1, 2},   {1, 0, 3},   {-1, -1, 4}, {-1, 1, 5}, {1, 1, 6},
      {1, -1, 7},  {0, -2, 8}, {-1, -2, 9}, {-2, -2, 10}, {-2, 0, 12}, {2, -2, 22}, {1, -2, 23},
      {-2, 2, 14}, {2, 2, 18}, {0, 0, 31},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "dz " << int(c.dz) << " dx " << int(c.dx));
    // 99 here and the 9s below are values no case expects, so a conversion that returns true
    // without writing its outputs fails.
    uint8_t pos = 99;
    ASSERT_TRUE(cTilePos::ConvertRelativeToMeta(c.dz, c.dx, pos));
    EXPECT_EQ(pos, c.pos);
    int8_t dx = 9, dz = 9;
    EXPECT_TRUE(cTilePos::ConvertMetaToRelative(c.pos, dx, dz));
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dz, c.dz);
  }
  // Position 9 is two cells north, one west.
  int8_t dx = 0, dz = 0;
  cTilePos::ConvertMetaToRelative(9, dx, dz);
  EXPECT_EQ(dx, -2);
  EXPECT_EQ(dz, -1);
  // Values that name no cell give (0, 0); offsets outside the square are refused.
  for (uint8_t p : {24, 27, 30}) {
    // Refilled with 7 for each value, so the zeros must come from the call. It answers true here,
    // and position 31, the focus, gives (0, 0) as well, so neither result tells a caller that the
    // position was an unnamed one.
    dx = dz = 7;
    EXPECT_TRUE(cTilePos::ConvertMetaToRelative(p, dx, dz));
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dz, 0);
  }
  // Unlike 24, 27 and 30, a value as large as 200 is refused through the return value.
  EXPECT_FALSE(cTilePos::ConvertMetaToRelative(200, dx, dz));
  uint8_t pos = 77;
  EXPECT_FALSE(cTilePos::ConvertRelativeToMeta(3, 0, pos));
  EXPECT_FALSE(cTilePos::ConvertRelativeToMeta(0, -3, pos));
  // A refused offset leaves the output as it was, so the caller must test the return value before
  // using the position.
  EXPECT_EQ(pos, 77);
}

TEST(TilePos, KeysOfBitsArraysAndTheKeySetter) {
  struct Case { const char* name; std::vector<int> bits; uint32_t key; };
  // Entry 2 of 25 is the middle of the first row, two cells north of the centre. That is position
  // 8, so the key is 1 << 8 = 256.
  std::vector<int> k8only(25, 0);
  k8only[2] = 1;
  std::vector<int> focus25(25, 0);
  // The 5 shows that an entry counts as set when it is not 1 either; entry 12 is the centre and
  // goes to bit 31.
  focus25[12] = 5;
  // Of 9 entries, 1, 3, 5 and 7 are the sides and take bits 0 to 3, hence 0xF. The corners add
  // bits 4 to 7 and the centre bit 31, hence 0x800000FF. The outer ring of 25 adds bits 8 to 23,
  // hence 0x80FFFFFF. An array of 16 has no such layout and gives 0.
  const Case kCases[] = {
      {"sides of 9", {0, 1, 0, 1, 0, 1, 0, 1, 0}, 0xFu},
      {"all of 9", std::vector<int>(9, 1), 0x800000FFu},
      {"16 entries", std::vector<int>(16, 1), 0u},
      {"all of 25", std::vector<int>(25, 1), 0x80FFFFFFu},
      {"k8 of 25 is the wildcard", k8only, cTilingSet::kWildcardKey},
      {"centre of 25", focus25, 0x80000000u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cTilingSet::KeyFromBits(c.bits.data(), uint32_t(c.bits.size())), c.key);
  }
  // Bits 31 and 3 make 0x80000008, and clearing bit 3 must leave bit 31 alone. A shift by 40 is
  // undefined for a 32-bit word, so the index has to be tested before the shift.
  cTileBits key;
  key.Set(31, true);
  key.Set(3, true);
  key.Set(40, true);  // no such bit: nothing changes
  EXPECT_EQ(key.bits, 0x80000008u);
  key.Set(3, false);
  EXPECT_EQ(key.bits, 0x80000000u);
}

// A rule file written by the test, read through the data-file factory.
class TilingTest : public occtest::OccupantTest {
protected:
  // The file is written before its name is registered, and the reference returned is what the
  // evaluator reads from.
  HX_FILE_REF rules(const std::string& name, const std::string& body) {
    writeFile(name, body);
    return File::registerFilename(name.c_str(), true);
  }
  static std::string id(const char* kind, const char* tile, int rot, const char* pos) {
    return std::string(kind) + " { Tile = ~" + tile + "; Rot = " + std::to_string(rot) + "; Pos = " + pos + "; }\n";
  }
  // Registering the same name again gives the same reference, which is what lets results be
  // compared with tile() by value.
  static HX_FILE_REF tile(const char* name) { return File::registerFilename(name, true); }
  // The key is set as given and not worked out from the conditions, so a case can pair a key with
  // identities that do not belong to it. Conditions are written as tile, position, rotation.
  static cTileNeighborhood hood(uint32_t key, std::initializer_list<cTileIdentity> conditions) {
    cTileNeighborhood n;
    n.key.bits = key;
    for (const cTileIdentity& c : conditions) n.AddCondition(c);
    return n;
  }
};

// Sets in file order: a wildcard fallback last, two sets for key 0xF, a set
// whose rule wants an empty kN of rotation 0, one whose "Bits" has 16 entries.
const char* const kFamily = R"(
TileEvaluator
{
  tilingfamily
  {
    TilingSet
    {
      Bits = [0, 1, 0, 1, 0, 1, 0, 1, 0];
      Rule { Condition { Tile = ~a.gvf; Rot = 1; Pos = kN; } Solution { Tile = ~cross_a.gvf; Rot = 0; Pos = kFocusTile; } }
    }
    TilingSet
    {
      Bits = [0, 1, 0, 1, 0, 1, 0, 1, 0];
      Comment { Note = 1; }
      Rule { Solution { Tile = ~cross.gvf; Rot = 0; Pos = kFocusTile; } Solution { Tile = ~; Rot = 0; Pos = kS; } }
      Rule { Solution { Tile = ~never.gvf; Rot = 0; Pos = kFocusTile; } }
    }
    TilingSet
    {
      Bits = [0, 1, 0, 0, 0, 0, 0, 0, 0];
      Rule { Condition { Tile = ~; Rot = 0; Pos = kN; } Solution { Tile = ~end.gvf; Rot = 2; Pos = kFocusTile; } }
    }
    TilingSet
    {
      Bits = [1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1];
      Rule { Solution { Tile = ~zero.gvf; Rot = 3; Pos = k23; } }
    }
    TilingSet
    {
      Bits = [0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0];
      Rule { Condition { Tile = ~b.gvf; Rot = 0; Pos = k12; } Solution { Tile = ~any.gvf; Rot = 1; Pos = kE; } }
    }
  }
}
)";

// One table drives the whole rule file, so each case depends on the sets before the one it aims
// at. A change in the order of kFamily changes the answers.
TEST_F(TilingTest, ReaderAndLookupTable) {
  cTileEvaluator eval;
  gvtest::LogCapture log;
  ASSERT_TRUE(eval.AddFamiliesFromFile(rules("family.gvf", kFamily)));
  // The empty log shows that the lower-case "tilingfamily", the "Comment" child and the 16-entry
  // "Bits" are all accepted without complaint.
  EXPECT_EQ(log.text(), "");
  ASSERT_EQ(eval.FamilyCount(), 1u);
  ASSERT_EQ(eval.Family(0)->sets.Count(), 5u);
  EXPECT_EQ(eval.Family(0)->sets[3].key, 0u);
  EXPECT_EQ(eval.Family(0)->sets[4].key, 256u);

  // An empty tile, written "~;" in a rule, is read as reference -1. It can be asked for in a
  // condition and handed out in a solution.
  const HX_FILE_REF none = -1;
  struct Case {
    const char* name;
    cTileNeighborhood n;
    bool found;
    std::vector<cTileIdentity> result;
  };
  // With key 0xF and a.gvf at kN in rotation 0, the first set's rule wants rotation 1 and fails.
  // The second set has the same key and a first rule without conditions, so it answers with both
  // its solutions and never.gvf is not reached. Rotation 5 in a neighbourhood satisfies a rule's
  // rotation 0, while rotation 1 does not. After such a failure the wildcard set is still tried,
  // and it needs b.gvf at position 12.
  const Case kCases[] = {
      {"first set's condition holds", hood(0xF, {{tile("a.gvf"), 0, 1}}), true, {{tile("cross_a.gvf"), 31, 0}}},
      {"first set fails, the second set's first rule wins", hood(0xF, {{tile("a.gvf"), 0, 0}}), true,
       {{tile("cross.gvf"), 31, 0}, {none, 2, 0}}},
      {"empty kN of rotation 5 meets a rule's rotation 0", hood(0x1, {{none, 0, 5}}), true, {{tile("end.gvf"), 31, 2}}},
      {"empty kN of rotation 0", hood(0x1, {{none, 0, 0}}), true, {{tile("end.gvf"), 31, 2}}},
      {"rotation 1 is refused; the wildcard's condition fails too", hood(0x1, {{none, 0, 1}}), false, {}},
      {"16-entry Bits is key 0", hood(0, {}), true, {{tile("zero.gvf"), 23, 3}}},
      {"wildcard tried for any key", hood(0x40, {{tile("b.gvf"), 12, 5}, {tile("b.gvf"), 12, 0}}), true,
       {{tile("any.gvf"), 3, 1}}},
      {"wildcard: its rule's rotation 0 accepts 5", hood(0x40, {{tile("b.gvf"), 12, 5}}), true,
       {{tile("any.gvf"), 3, 1}}},
      {"no set for the key", hood(0x40, {{tile("b.gvf"), 11, 0}}), false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cTileIdentityArray result;
    // The stale entry serves both outcomes: a successful lookup must replace it, and a failed one
    // must leave it in place.
    result.AddIdentity({tile("stale.gvf"), 7, 3});
    EXPECT_EQ(eval.Lookup(c.n, result), c.found);
    if (!c.found) {
      ASSERT_EQ(result.Count(), 1u);  // untouched
      EXPECT_EQ(result[0].tile, tile("stale.gvf"));
      continue;
    }
    ASSERT_EQ(result.Count(), c.result.size());
    for (uint32_t i = 0; i < result.Count(); ++i) EXPECT_EQ(result[i], c.result[i]) << i;
  }

  // Neighbourhoods beyond the fast path (many identities, a position from 32
  // up) give the same answers.
  cTileNeighborhood big = hood(0xF, {});
  // With i % 24 the filler also lands on position 0, at i = 0, 24 and 48, in rotation 0. The match
  // must therefore look past the first identities at a position to find a.gvf, which is added last
  // as the 71st.
  for (int i = 0; i < 70; ++i) big.AddCondition({tile("filler.gvf"), uint8_t(i % 24), 0});
  big.AddCondition({tile("a.gvf"), 0, 1});
  cTileNeighborhood odd = hood(0xF, {{tile("a.gvf"), 40, 1}, {tile("a.gvf"), 0, 1}});
  for (cTileNeighborhood* n : {&big, &odd}) {
    cTileIdentityArray result;
    ASSERT_TRUE(eval.Lookup(*n, result));
    EXPECT_EQ(result[0].tile, tile("cross_a.gvf"));
  }

  // Clear releases the rules and zeroes the keys; nothing matches then.
  eval.Clear();
  // The family and its sets can still be counted after Clear; what goes is their content. The next
  // lookup fails because key 0xF no longer equals a zeroed key.
  ASSERT_EQ(eval.FamilyCount(), 1u);
  EXPECT_EQ(eval.Family(0)->sets[1].key, 0u);
  EXPECT_EQ(eval.Family(0)->sets[1].rules.Count(), 0u);
  cTileIdentityArray result;
  EXPECT_FALSE(eval.Lookup(hood(0xF, {}), result));
}

// A broken rule costs its whole set and the sets after it, but the family stays with what was read
// before.
TEST_F(TilingTest, FamilyFailingMidWayKeepsEarlierSetsAndNamesFileAndRule) {
  // The second set's second rule has a condition without "Rot".
  const char* const text = R"(
TileEvaluator {
  TilingFamily {
    TilingSet { Bits = [0, 1, 0, 0, 0, 0, 0, 0, 0]; Rule { Solution { Tile = ~n.gvf; Rot = 0; Pos = kFocusTile; } } }
    TilingSet {
      Bits = [0, 0, 0, 0, 0, 0, 0, 1, 0];
      Rule { Solution { Tile = ~s.gvf; Rot = 0; Pos = kFocusTile; } }
      Rule { Condition { Tile = ~x.gvf; Pos = kN; } Solution { Tile = ~s2.gvf; Rot = 0; Pos = kFocusTile; } }
    }
    TilingSet { Bits = [0, 0, 0, 1, 0, 0, 0, 0, 0]; Rule { Solution { Tile = ~w.gvf; Rot = 0; Pos = kFocusTile; } } }
  }
}
)";
  cTileEvaluator eval;
  gvtest::LogCapture log;
  // True means that a family was added, not that the file was read to its end; the failure shows
  // in the log alone.
  ASSERT_TRUE(eval.AddFamiliesFromFile(rules("broken.gvf", text)));
  EXPECT_NE(log.text().find("broken.gvf"), std::string::npos) << log.text();
  // The indexes in the message count from 0, so this is the second set and its second rule.
  EXPECT_NE(log.text().find("TilingSet 1, Rule 1"), std::string::npos) << log.text();
  EXPECT_NE(log.text().find("\"Rot\""), std::string::npos) << log.text();
  ASSERT_EQ(eval.FamilyCount(), 1u);
  EXPECT_EQ(eval.Family(0)->sets.Count(), 1u);
  cTileIdentityArray result;
  EXPECT_TRUE(eval.Lookup(hood(0x1, {}), result));
  // Key 0x4 belongs to the broken set: its sound first rule is dropped with it. Key 0x2 below
  // belongs to the set after it, which was not reached.
  EXPECT_FALSE(eval.Lookup(hood(0x4, {}), result));
  EXPECT_FALSE(eval.Lookup(hood(0x2, {}), result));
}

// A family is added as soon as the file has a TileEvaluator, even when nothing usable is in it.
// Only the missing TileEvaluator and the missing file report false.
TEST_F(TilingTest, FilesThatAddNothingOrAnEmptyFamily) {
  struct Case { const char* name; const char* text; bool added; const char* logged; };
  const Case kCases[] = {
      {"first child not a family", "TileEvaluator { Other { } TilingFamily { } }\n", true, "TilingFamily"},
      {"empty family", "TileEvaluator { TilingFamily { } }\n", true, nullptr},
      {"no TileEvaluator", "Something { }\n", false, "TileEvaluator"},
      {"set without children", "TileEvaluator { TilingFamily { TilingSet { Bits = [0,1,0,0,0,0,0,0,0]; } } }\n",
       true, "without children"},
      {"bad position name", "TileEvaluator { TilingFamily { TilingSet { Rule { Solution { Tile = ~a.gvf; "
                            "Rot = 0; Pos = kUp; } } } } }\n", true, "\"Pos\""},
  };
  int i = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    cTileEvaluator eval;
    gvtest::LogCapture log;
    // The counter gives each case a file name of its own, so no case reads the text of another.
    EXPECT_EQ(eval.AddFamiliesFromFile(rules("f" + std::to_string(i++) + ".gvf", c.text)), c.added);
    EXPECT_EQ(eval.FamilyCount(), c.added ? 1u : 0u);
    if (c.logged) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    cTileIdentityArray result;
    // Key 0 is the key to try here, because a set without "Bits" answers to it. A half-read set
    // left in the family would be found this way.
    EXPECT_FALSE(eval.Lookup(hood(0, {}), result));
  }
  cTileEvaluator eval;
  gvtest::LogCapture log;
  EXPECT_FALSE(eval.AddFamiliesFromFile(File::registerFilename("missing.gvf", true)));
  EXPECT_EQ(eval.FamilyCount(), 0u);
}

// Neither set has "Bits", so both answer to key 0 and only the order and the condition decide.
// With q.gvf at kW in rotation 0 the first family wins; in rotation 2 its condition fails and the
// lookup goes on to the second family.
TEST_F(TilingTest, FamiliesAreTriedInTheOrderTheyWereAdded) {
  const char* const first = "TileEvaluator { TilingFamily { TilingSet { Rule { Condition { Tile = ~q.gvf; Rot = 0; "
                            "Pos = kW; } Solution { Tile = ~one.gvf; Rot = 0; Pos = kFocusTile; } } } } }\n";
  const char* const second =
      "TileEvaluator { TilingFamily { TilingSet { Rule { Solution { Tile = ~two.gvf; Rot = 1; Pos = kFocusTile; } } "
      "} } }\n";
  cTileEvaluator eval;
  ASSERT_TRUE(eval.AddFamiliesFromFile(rules("first.gvf", first)));
  ASSERT_TRUE(eval.AddFamiliesFromFile(rules("second.gvf", second)));
  cTileIdentityArray result;
  ASSERT_TRUE(eval.Lookup(hood(0, {{tile("q.gvf"), 1, 0}}), result));
  EXPECT_EQ(result[0].tile, tile("one.gvf"));
  ASSERT_TRUE(eval.Lookup(hood(0, {{tile("q.gvf"), 1, 2}}), result));
  EXPECT_EQ(result[0].tile, tile("two.gvf"));
  EXPECT_EQ(result.Count(), 1u);  // the earlier result was replaced, not extended
}

}  // namespace
