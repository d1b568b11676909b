// The ticker's message table and message store: the rows against their
// ranges, the generic pool, uids, full queues, withdrawal and the events a
// message owns.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "AdvisorTestSupport.h"
#include "game/advisor/tarnwick_advicequeue.h"
#include "game/advisor/tarnwick_goadvisorforpublicsafety.h"
#include "game/advisor/tarnwick_tickerids.h"
#include "game/disaster/tarnwick_goearthquakedisaster.h"
#include "game/disaster/tarnwick_gometeordisaster.h"
#include "game/disaster/tarnwick_gotornadodisaster.h"
#include "game/disaster/tarnwick_gotoxicclouddisastermanager.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"

namespace {

using namespace advtest;

// Checks the ticker's message table and the store of posted messages. Initialize builds the table
// and the generic pool for each test, and Shutdown clears up after it. AddMessage looks up the row
// of a key and id, puts the message into the queue of that row's type and returns a uid;
// RemoveMessage takes that uid, while _GetMessage searches the queues by id alone. The last test
// checks the table and the lines named by the posters against the named ranges. bits() gives a
// float's raw pattern, so that colours are compared exactly.
uint32_t bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}

class TickerTest : public ::testing::Test {
protected:
  void SetUp() override { Ticker::Initialize(); }
  void TearDown() override { Ticker::Shutdown(); }
};

TEST_F(TickerTest, TableHasItsRowsByTypeAndItsExceptions) {
  // The sum of the counts by type below: 119 + 58 + 739 + 144 + 6 + 247 = 1313.
  EXPECT_EQ(Ticker::GetInfoCount(), 1313);
  std::map<int, int> byType;
  for (auto* n = Ticker::GetInfoMap().getFirst(); n; n = n->next) ++byType[n->value.mType];
  // The maps must match as a whole, so a single row of type 4, which has no entry here, would fail
  // the test.
  EXPECT_EQ(byType, (std::map<int, int>{{0, 119}, {1, 58}, {2, 739}, {3, 144}, {5, 6}, {6, 247}}));
  // Unsigned key order: the headlines first, the answer lines last.
  EXPECT_EQ(Ticker::GetInfoMap().getFirst()->key.mKey, 0x026DD322u);

  struct Row {
    uint32_t key, id;
    int type;
    bool selectable;
    int repeat;
    uint32_t red, green;
  };
  // The colours are products with the float 1/255, not quotients, and the last bit shows it: 198 *
  // (1.0f / 255.0f) rounds to 0x3F46C6C8, while 198.0f / 255.0f gives 0x3F46C6C7. Changing how the
  // table computes them would fail these checks.
  const uint32_t k255 = bits(255 * (1.0f / 255.0f)), k198 = 0x3F46C6C8, k248 = bits(248 * (1.0f / 255.0f));
  const Row rows[] = {
      {0x42C1ED2D, 761, 1, false, 99, k255, k248},     // the one row shown 99 times
      {0xC25B11C3, 404, 5, true, 0, bits(32 * (1.0f / 255.0f)), k255},
      {0x547BA060, 103, 0, true, -1, k255, 0},          // repeat -1 stays -1
      {0x42C1ED2D, 115, 5, false, 1, bits(1.0f), bits(1.0f)},  // missing: the default
      {0xE27EBF70, 16, 2, false, 1, k255, k198},
      {0x026DD322, 200, 1, true, 2, k255, 0},
      {0x026DD322, 1, 3, true, 1, bits(32 * (1.0f / 255.0f)), k255},
      {0x42C1ED2D, 801, 0, false, -1, k255, k198},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    Ticker::TickerInfo info;
    // The lookup fills info even for a pair without a row, such as id 115 above, which gets the
    // default of type 5, one showing and white.
    Ticker::_GetTickerInfo(r.key, r.id, info);
    EXPECT_EQ(info.mType, r.type);
    EXPECT_EQ(info.mSelectable, r.selectable);
    EXPECT_EQ(info.mRepeat, r.repeat);
    EXPECT_EQ(bits(info.mColor.r), r.red);
    EXPECT_EQ(bits(info.mColor.g), r.green);
  }
  EXPECT_EQ(Ticker::GetInfoCount(), 1313) << "a lookup adds nothing";
  Ticker::TickerInfo orange;
  Ticker::_GetTickerInfo(0xC2498F0E, 34, orange);
  // Blue here is 26 * (1.0f / 255.0f), which rounds to this pattern.
  EXPECT_EQ(bits(orange.mColor.b), 0x3DD0D0D2u);
}

TEST_F(TickerTest, GenericPoolRunsDownFrom282AndABuildAddsNothingTwice) {
  // The second pass runs after another Initialize without a Shutdown between, so rows or pool
  // entries added twice would show in the counts.
  for (int pass = 0; pass < 2; ++pass) {
    const auto& pool = Ticker::GetGenericMessages();
    // Ids 282 down to 34 are 249 numbers; without 153 and 274, which are left out, 247 remain, at
    // indexes 0 to 246.
    ASSERT_EQ(pool.getCount(), 247);
    EXPECT_EQ(pool.get(0)->mId, 282u);
    EXPECT_EQ(pool.get(246)->mId, 34u);
    for (int i = 0; i < pool.getCount(); ++i) {
      EXPECT_EQ(pool.get(i)->mKey, 0xC2498F0Eu);
      EXPECT_NE(pool.get(i)->mId, 153u);
      EXPECT_NE(pool.get(i)->mId, 274u);
    }
    Ticker::Initialize();
    EXPECT_EQ(Ticker::GetInfoCount(), 1313);
  }
}

TEST_F(TickerTest, UidsCountOnAndAFullQueueWithdrawsItsOldest) {
  // Only this first post carries an event, so the count of living events tells whether the message
  // pushed out took its event with it.
  const uint32_t first = Ticker::AddMessage(0x42C1ED2D, 700, new CountedEvent, true);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(CountedEvent::s_alive, 1);
  uint32_t last = first;
  // Posts ids 701 to 710, ten more after 700. The uids rise by one each time, even when the post
  // pushes an older message out.
  for (int i = 1; i < 11; ++i) {
    const uint32_t uid = Ticker::AddMessage(0x42C1ED2D, 700 + i, nullptr, true);
    EXPECT_EQ(uid, last + 1);
    last = uid;
  }
  // Eleven of type 2: the first went, with its event.
  EXPECT_EQ(Ticker::GetQueue(2).getCount(), 10);
  EXPECT_FALSE(Ticker::IsShown(0x42C1ED2D, 700));
  EXPECT_EQ(CountedEvent::s_alive, 0);
  EXPECT_EQ(Ticker::_GetMessage(710)->mUid, last);

  // Takes the ten queued messages to nine. Uid 0 and a uid already removed are both ignored, so
  // the count stays there.
  Ticker::RemoveMessage(last);
  Ticker::RemoveMessage(0);
  Ticker::RemoveMessage(last);  // unknown by now: nothing
  EXPECT_EQ(Ticker::GetMessageCount(), 9);
  Ticker::ClearAll();
  EXPECT_EQ(Ticker::GetMessageCount(), 0);
}

TEST_F(TickerTest, MessagesFindTheirQueueByTypeAndIdAcrossKeys) {
  // The same id under two keys lands in two queues, because the row's type picks the queue. A
  // search by id alone therefore has two candidates, and the queue order decides.
  const uint32_t warning = Ticker::AddMessage(0xC25B11C3, 270, nullptr, true);  // type 1
  const uint32_t news = Ticker::AddMessage(0x547BA060, 270, nullptr, true);     // type 2, same id
  ASSERT_TRUE(warning && news);
  EXPECT_EQ(Ticker::GetQueue(1).getCount(), 1);
  EXPECT_EQ(Ticker::GetQueue(2).getCount(), 1);
  EXPECT_EQ(Ticker::_GetMessage(270)->mUid, warning) << "queue 1 is searched before queue 2";
  EXPECT_EQ(Ticker::_GetMessage(271), nullptr);

  // By token string: id, token and values come from it.
  objVariable x;
  TokenString text;
  text.Set(0x026DD322, 200);
  text.mValues.append(&x);
  const uint32_t uid = Ticker::AddMessage(0x026DD322, text, nullptr, true);
  const Ticker::TickerMessage* m = Ticker::_GetMessage(200);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->mUid, uid);
  // The id is written in hex: 200 is 0xC8.
  EXPECT_STREQ(m->mToken, "T( String_026DD322_000000C8 )");
  EXPECT_EQ(m->mValues.getCount(), 1);
  // The type comes from the table row of the key and id, not from the token string.
  EXPECT_EQ(m->mInfo.mType, 1);
}

// Every line the game defines, the message table's rows and the lines its
// posters name, falls in exactly one named range; a posted line has a row of
// its own (a line without one would wait as kTickerDefault, unnoticed).
TEST_F(TickerTest, EveryLineFallsInExactlyOneNamedRange) {
  struct Line {
    uint32_t key, id;
    const char* poster;  // null for a row of the table
  };
  std::vector<Line> lines;
  // The table's own rows go in first, with a null poster to tell them from posted lines.
  for (auto* n = Ticker::GetInfoMap().getFirst(); n; n = n->next) lines.push_back({n->key.mKey, n->key.mId, nullptr});
  // Spells out each stage of a disaster's news into single lines: a stage with first 10 and count
  // 3 would add ids 10, 11 and 12.
  auto stages = [&](const char* poster, uint32_t key, const auto& table) {
    for (const DisasterNewsStage& s : table)
      for (uint32_t id = s.first; id < s.first + s.count; ++id) lines.push_back({key, id, poster});
  };
  stages("earthquake", StringGroup::kCityNews, goEarthquakeDisasterInstance::kNews);
  stages("tornado", StringGroup::kCityNews, goTornadoDisasterInstance::kNews);
  stages("alien visit", StringGroup::kCityNews, goUFODisasterInstance::kNews);
  stages("meteor shower", StringGroup::kDisasterNews, goMeteorDisasterInstance::kNews);
  stages("toxic cloud", StringGroup::kDisasterNews, goToxicCloudDisasterInstance::kNews);
  const e_DisasterType disasters[] = {
      kGZDISASTERID_Fire,        kGZDISASTERID_Tornado,     kGZDISASTERID_Earthquake, kGZDISASTERID_UFO,
      kGZDISASTERID_Riot,        kGZDISASTERID_ToxicCloud,  kGZDISASTERID_Whirlpool,  kGZDISASTERID_Locusts,
      kGZDISASTERID_SpaceDebris, kGZDISASTERID_Meteor,      kGZDISASTERID_Blizzard,   kGZDISASTERID_ElectricalStorm,
      kGZDISASTERID_HeatWave,    kGZDISASTERID_InsectPlague};
  for (e_DisasterType d : disasters) {
    // Both cases are asked for, since a disaster on a building can have other lines than one on
    // bare ground.
    for (bool onBuilding : {false, true}) {
      bool known = false;
      // The result of known is not checked here; a kind with a count of 0 simply adds no lines.
      const auto line = goAdvisorForPublicSafety::LineOf(d, onBuilding, known);
      for (uint32_t id = line.firstId; id < line.firstId + line.count; ++id)
        lines.push_back({line.key, id, "public safety"});
    }
  }
  for (uint32_t i = 0; i < goAdvisorForPublicSafety::kFalseAlarmNewsCount; ++i)
    lines.push_back({StringGroup::kCityNews, goAdvisorForPublicSafety::kFalseAlarmNews + i, "false alarm"});
  lines.push_back({StringGroup::kCityNews, TickerId::kPaused, "the paused city"});

  for (const Line& l : lines) {
    SCOPED_TRACE(testing::Message() << std::hex << l.key << std::dec << " " << l.id << " "
                                    << (l.poster ? l.poster : "table row"));
    int holders = 0;
    // Both ends of a range belong to it. A line in a gap gives 0 holders and one in two
    // overlapping ranges gives 2, so the check for exactly 1 catches both.
    for (const TickerRange& r : kTickerRanges) holders += r.key == l.key && l.id >= r.first && l.id <= r.last;
    EXPECT_EQ(holders, 1);
    // Asked only of posted lines, since the others were read from the table in the first place.
    if (l.poster) {
      EXPECT_TRUE(Ticker::GetInfoMap().find(Ticker::TickerKey{l.key, l.id})) << "posted without a row";
    }
  }
  const TickerRange* paused = FindTickerRange(StringGroup::kCityNews, TickerId::kPaused);
  ASSERT_NE(paused, nullptr);
  EXPECT_STREQ(paused->name, "the city is paused");
  // The id used above as the pair without a row has no range either.
  EXPECT_EQ(FindTickerRange(StringGroup::kCityNews, 115), nullptr);
}

}  // namespace
