// Cheat codes typed into the game: the UTF-16 text reaches every handler as
// one event, each code acts once whatever its letter case, toggles restore
// when typed twice, and texts that are not exactly a code change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BundleDataSupport.h"
#include "game/advisor/tarnwick_goadvisorforbudget.h"
#include "game/advisor/tarnwick_goadvisorforcityplanning.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_context.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/state/State.h"

using namespace Tarnwick;

namespace {

// The step through unsigned char keeps a byte from 0x80 up from being sign-extended into a unit
// such as 0xFFE4. Each byte becomes one unit, which is right for ASCII texts.
std::u16string wide(const char* text) {
  std::u16string out;
  while (*text) out.push_back((char16_t)(unsigned char)*text++);
  return out;
}

// The game and the city belong to the headless city; the two pointers are borrowed and hold only
// until sim.Destroy().
class CheatTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
    game = sim.GetGame();
    city = sim.GetCity();
  }
  void TearDown() override {
    // The city goes before the base class deletes the file factory its data came through.
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  void type(const char* text) {
    const std::u16string w = wide(text);
    // The game takes its text as unsigned short, a type distinct from char16_t, hence the cast.
    // The string w must live until the call returns.
    game->_processCheatCode(reinterpret_cast<const unsigned short*>(w.c_str()));
  }
  unsigned year() const { return city->GetSimDate().Year(); }

  HeadlessCity sim;
  Game* game = nullptr;
  goCity* city = nullptr;
};

// The cases run in order on one city, so a step starts from the year the case before it left: 2015
// after "otter cousin", then 2035, 2015 and 2065. A year of 0 marks a case as relative.
TEST_F(CheatTest, DateCodesMoveTheCalendar) {
  struct Case {
    const char* code;
    int year;        // absolute year, or
    int step;        // years from the year before
  } cases[] = {
      {"walnut", 1900, 0},     {"PEBBLE", 1965, 0},    {"Otter", 1985, 0},      {"otter cousin", 2015, 0},
      {"hop onward", 0, 20},   {"hop rewind", 0, -20}, {"GIANT STRIDE", 0, 50},
  };
  for (const Case& c : cases) {
    const int before = (int)year();
    const unsigned month = city->GetSimDate().Month(), day = city->GetSimDate().DayOfMonth();
    type(c.code);
    EXPECT_EQ((int)year(), c.year ? c.year : before + c.step) << c.code;
    EXPECT_EQ(city->GetSimDate().Month(), month) << c.code << ": the day and month stay";
    EXPECT_EQ(city->GetSimDate().DayOfMonth(), day) << c.code;
  }
}

// The second text of a pair differs from the first in letter case only, so switching back shows
// that both spellings reach the same code.
TEST_F(CheatTest, TogglesRestoreAndFlagsSet) {
  goZoneLayer* zone = city->GetZoneLayer();
  ASSERT_NE(zone, nullptr);
  struct Toggle {
    const char* first;
    const char* second;
    bool (*read)(goCity*);
  } toggles[] = {
      {"OWLS GLIDE", "owls glide", [](goCity* c) { return c->GetZoneLayer()->GetCheatFlag(0); }},
      {"demolish town", "Demolish Town", [](goCity* c) { return c->GetZoneLayer()->GetCheatFlag(1); }},
      {"we erect things", "WE ERECT THINGS", [](goCity* c) { return c->GetBuildCheat(); }},
  };
  for (const Toggle& t : toggles) {
    // The starting value is read, not assumed, so the check holds whatever state a new city begins
    // with.
    const bool before = t.read(city);
    type(t.first);
    EXPECT_NE(t.read(city), before) << t.first;
    type(t.second);
    EXPECT_EQ(t.read(city), before) << t.second << " restores";
  }
  ASSERT_NE(city->m_advisorBudget, nullptr);
  ASSERT_NE(city->m_advisorCityPlanning, nullptr);
  EXPECT_FALSE(city->m_advisorBudget->m_dealCheat);
  EXPECT_FALSE(city->m_advisorCityPlanning->m_rewardCheat);
  type("We Shall Trade It");
  type("bring gold and gem today");
  EXPECT_TRUE(city->m_advisorBudget->m_dealCheat);
  EXPECT_TRUE(city->m_advisorCityPlanning->m_rewardCheat);
}

// The texts differ from a code by a blank at either end, a missing word, an extra sign or a
// doubled space, so matching must neither trim nor accept a prefix. A null text must be tolerated
// too.
TEST_F(CheatTest, NearMissesAndEmptyTextsChangeNothing) {
  // The day number covers the whole date, so a calendar code that slipped through would show; flag
  // 0 does the same for the "owls glide" texts.
  const unsigned day = city->GetSimDate().DayNumber();
  const bool flagA = city->GetZoneLayer()->GetCheatFlag(0);
  for (const char* text : {"", " walnut", "walnut ", "owls", "owls glide!", "giant  stride"}) type(text);
  game->_processCheatCode(nullptr);
  EXPECT_EQ(city->GetSimDate().DayNumber(), day);
  EXPECT_EQ(city->GetZoneLayer()->GetCheatFlag(0), flagA);
}

TEST_F(CheatTest, NonAsciiTextIsConvertedAndMatchesNothing) {
  const unsigned day = city->GetSimDate().DayNumber();
  // The text is "walnut" with its second and fourth letters replaced, so a conversion that lost or
  // folded them could come close to a real code.
  const unsigned short text[] = {'w', 0xE4, 'l', 0x20AC, 'u', 't', 0};  // two- and three-byte characters
  game->_processCheatCode(text);
  EXPECT_EQ(city->GetSimDate().DayNumber(), day);
}

// An ordinary state has no window to read an entry from, so the call must answer NONE before it
// looks for one.
TEST_F(CheatTest, CheatApplyNeedsAWindowState) {
  State plain;
  StateEvent ev;
  ev.state = &plain;
  EXPECT_EQ(game->Cheat_Apply(&ev), EV_RESULT_NONE);
}

TEST(NameCap, TypedNamesAreCutBeforeTheyAreStored) {
  std::u16string longName(100, u'x');
  // CopyName returns memory from MEM_MAIN that the caller owns, so each copy here is freed there.
  unsigned short* copy = CopyName(reinterpret_cast<const unsigned short*>(longName.c_str()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(ValueData::utf16Length(copy), kMaxNameLength);
  MemoryManager::Free(MEM_MAIN, copy);
  // A surrogate pair across the cut is dropped whole.
  std::u16string pair(kMaxNameLength - 1, u'y');
  // U+1F600 takes two UTF-16 units, which makes the text one unit longer than the limit. A plain
  // cut would keep the first half alone; the expected length is therefore one below the limit.
  pair += u"\U0001F600";
  copy = CopyName(reinterpret_cast<const unsigned short*>(pair.c_str()));
  EXPECT_EQ(ValueData::utf16Length(copy), kMaxNameLength - 1);
  MemoryManager::Free(MEM_MAIN, copy);
  // A null name gives an allocated empty string, not null, so callers can read and free it like
  // any other copy.
  copy = CopyName(nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[0], 0);
  MemoryManager::Free(MEM_MAIN, copy);
}

}  // namespace
