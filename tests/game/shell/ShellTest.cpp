// The city game's shell: registration of its classes, the game's date and
// geometry operations, the profile data's settings, the usage hooks, and the
// headless city that tw-sim drives (trace, save and reload, damaged saves).
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_application.h"
#include "game/shell/tarnwick_citycompare.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "game/shell/tarnwick_telemetry.h"
#include "game/sim/tarnwick_gobudgetlayer.h"
#include "math/Math.h"
#include "math/RandomState.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/ClassValue.h"
#include "platform_linux/iPhoneUsageHooks.h"
#include "support/UsageClient.h"

using namespace Tarnwick;

namespace {

// Most of these checks are driven by tables: rows hold inputs and expected results, and a loop
// runs them under a trace label. Cases that need a running city call the fixture's create(), which
// hooks up the trace before the city is made; the others work on objects made on the spot or on
// static functions. The save cases write files under the working directory and load them into
// further headless cities while the first one still lives. The random state, the current game and
// the usage switches are global to the process, so the cases that depend on them set them
// explicitly.
struct ValueSpec {
  const char* name;
  e_ValueType type;
  unsigned short flags;
};
// The expected registration of one class. The parent is compared by its scoped name, and allocator
// only says whether the class should have one, as the GameMode base does not.
struct ClassSpec {
  const char* scopedName;
  const char* parent;
  unsigned short classFlags;
  bool allocator;
  std::vector<ValueSpec> values;
};

class ShellTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    Profile::s_saveGameMinTime = 0;
  }
  void TearDown() override {
    // The city goes first and the base fixture after it, the reverse of the order they were set up
    // in.
    sim.Destroy();
    BundleDataTest::TearDown();
  }
  // A started 64-cell city at the fastest speed with its trace collected.
  void create() {
    // Hooked before Create, so lines written while the city is being made are collected too; a
    // case that wants only later lines clears the list itself.
    sim.SetTrace(&ShellTest::collect, this);
    ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 1)) << sim.error();
  }
  // Static because the trace takes a plain function and a context pointer, which is the fixture
  // given to SetTrace. The line is copied into a string, so it need not outlive the call.
  static void collect(void* self, const char* line) { static_cast<ShellTest*>(self)->trace.push_back(line); }
  unsigned dayNumber() const { return sim.GetCity()->GetSimDate().DayNumber(); }
  std::string path(const char* name) const { return (std::filesystem::current_path() / name).string(); }

  HeadlessCity sim;
  std::vector<std::string> trace;
};

TEST_F(ShellTest, RegistryConformance) {
  const unsigned short S = VALUE_FLAG_SYNC_SERVER, R = VALUE_FLAG_RECORDED, T = VALUE_FLAG_SETTING;
  const ClassSpec kSpecs[] = {
      {"Tarnwick::Application", "enApplication", 0, true, {{"VantoVersion", VAL_STRING, 0}}},
      {"Tarnwick::evMoveViewToCell", "GlobalEvent", 4, true, {}},
      {"Tarnwick::Session", "enSession", 0, true, {}},
      {"Tarnwick::Session::GameData", "GameData", 4, true,
       {{"GameMode", VAL_CUSTOM, S}, {"NewGame", VAL_BOOL, S}, {"CityName", VAL_UTF16, S},
        {"MayorName", VAL_UTF16, S}, {"DateString", VAL_STRING, S}, {"Population", VAL_INT32, S},
        {"TutorialScript", VAL_FILE, S}, {"SeasonOrder_1", VAL_INT32, S}, {"SeasonOrder_2", VAL_INT32, S},
        {"SeasonOrder_3", VAL_INT32, S}, {"SeasonOrder_4", VAL_INT32, S}}},
      {"Tarnwick::Game", "enGame", 0, true,
       {{"Flag_GameStarted", VAL_BOOL, R | S}, {"EditMode", VAL_CUSTOM, S}, {"StartingFunds", VAL_INT64, S},
        {"FundsAreDebt", VAL_BOOL, S}, {"CitySize", VAL_CUSTOM, S}, {"CityDims", VAL_INT32, S},
        {"StartYear", VAL_UINT32, S}, {"AutoBudget", VAL_BOOL, S}, {"DisastersEnabled", VAL_BOOL, S},
        {"SeasonsEnabled", VAL_BOOL, S}, {"AutoPowerLine", VAL_BOOL, S}, {"Difficulty", VAL_CUSTOM, S},
        {"ActiveScriptStep", VAL_STRING, R}, {"TerrainGen_Limit_Mountain", VAL_INT32, 0},
        {"TerrainGen_Limit_Water", VAL_INT32, 0}, {"TerrainGen_Limit_Flora", VAL_INT32, 0}}},
      {"Tarnwick::ProfileData", "GameProfileData", 4, true,
       {{"Brightness", VAL_FLOAT32, T}, {"Dim", VAL_BOOL, T}, {"Vibrate", VAL_BOOL, T},
        {"UsageSharing", VAL_BOOL, T}, {"NewCityFirstTime", VAL_BOOL, T}}},
      {"Tarnwick::ProfileData::GameMode", "objNamedTree", 2 | 4, false, {{"LastSaveGameUniqueId", VAL_CUSTOM, 0}}},
      {"Tarnwick::ProfileData::GameMode_Tarnwick", "Tarnwick::ProfileData::GameMode", 4, true,
       {{"NewCity_CityName", VAL_UTF16, 0}, {"NewCity_MayorName", VAL_UTF16, 0},
        {"NewCity_Difficulty", VAL_CUSTOM, 0}, {"NewCity_CitySize", VAL_CUSTOM, 0},
        {"NewCity_StartYear", VAL_INT32, 0}, {"NewCity_AutoBudget", VAL_BOOL, 0},
        {"NewCity_Disasters", VAL_BOOL, 0}, {"NewCity_Seasons", VAL_BOOL, 0}, {"NewCity_PowerLine", VAL_BOOL, 0},
        {"Terrain_WaterStructure", VAL_UINT32, 0}, {"Terrain_MountainLevel", VAL_INT32, 0},
        {"Terrain_WaterLevel", VAL_INT32, 0}, {"Terrain_FloraLevel", VAL_INT32, 0}}},
  };
  for (const ClassSpec& spec : kSpecs) {
    SCOPED_TRACE(spec.scopedName);
    const Class* cls = Class::getClass(spec.scopedName);
    // An ASSERT leaves the whole test body, so an unregistered class also leaves the rows after it
    // unchecked. It has to stop here because the lines below dereference the class and its parent.
    ASSERT_NE(cls, nullptr);
    ASSERT_NE(cls->getParent(), nullptr);
    EXPECT_STREQ(cls->getParent()->getScopedName(), spec.parent);
    EXPECT_EQ(cls->getFlags(), spec.classFlags);
    EXPECT_EQ(cls->getAllocator() != nullptr, spec.allocator);
    for (const ValueSpec& v : spec.values) {
      SCOPED_TRACE(v.name);
      // Values are looked up by name, so their order does not matter, and a value registered but
      // not listed in the row goes unnoticed.
      const ClassValue* cv = cls->getValue(v.name);
      ASSERT_NE(cv, nullptr);
      EXPECT_EQ(cv->getValueType(), v.type);
    }
  }
}

TEST_F(ShellTest, DefaultsOfHeaderGameAndRecord) {
  Tarnwick::Session::GameData header;
  EXPECT_EQ(header.getGameMode(), GM_TARNWICK);
  EXPECT_TRUE(header.m_newGame);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(header.GetSeasonOrder(i), -1);  // unset, not the registered 0
  EXPECT_TRUE(header.CheckLoadedValues(nullptr, 0));
  // Two seasons may not share a place. The check above passes with all four at -1, so equal unset
  // orders are accepted, but 1 and 1 are refused with a reason written to the buffer.
  header.m_seasonOrder2 = header.m_seasonOrder1 = 1;
  char why[96];
  EXPECT_FALSE(header.CheckLoadedValues(why, sizeof why));
  EXPECT_NE(std::string(why).find("season order"), std::string::npos);

  // With no game current, making one is enough to take g_game; the second game below shows that
  // this holds only while the place is empty.
  Game* game = new Game;
  EXPECT_EQ(g_game, game);
  EXPECT_STREQ(game->getName(), "TarnwickGame");
  EXPECT_EQ(game->m_cityDims[0], 128);
  EXPECT_EQ(game->m_cityDims[1], 255);
  EXPECT_EQ(game->m_cityDims[2], 128);
  EXPECT_EQ(game->m_limitWater[1], 127);
  EXPECT_FALSE(game->isStarted());
  EXPECT_FALSE(game->ChangeDate(1, 1, 2000));  // no city yet
  // Another game (a loaded one, or one inside a data file) does not take the
  // running game's place by being made, only when it is started.
  Game* other = new Game;
  EXPECT_EQ(g_game, game);
  ASSERT_TRUE(other->initialize());
  EXPECT_EQ(g_game, other);
  // Destroying a game that is not the current one leaves g_game alone; destroying the current one,
  // two lines on, clears it to null.
  game->destroy();
  EXPECT_EQ(g_game, other);
  other->destroy();
  EXPECT_EQ(g_game, nullptr);

  evMoveViewToCell move;
  EXPECT_EQ(move.m_cellX, 0);
  EXPECT_FLOAT_EQ(move.m_zoom, 8.5f);
  EXPECT_STREQ(s_cvt_e_EditMode_.getName(), "e_EditMode");
}

TEST_F(ShellTest, ChangeDateKeepsAValidDate) {
  create();
  Game* game = sim.GetGame();
  // A zero day or month keeps the present one. From 29/2/2000, {0, 0, 2001} therefore asks for
  // 29/2/2001, which does not exist, and ends on 28/2/2001.
  struct Case {
    unsigned day, month, year;  // the change
    unsigned wantDay, wantMonth, wantYear;
  };
  // From 29 February 2000.
  const Case kCases[] = {
      {0, 0, 2001, 28, 2, 2001},   // into a common year: the month's last day, never date 0
      {0, 0, 2004, 29, 2, 2004},   // into a leap year: kept
      {31, 4, 2000, 30, 4, 2000},  // a day April does not have
  };
  for (const Case& c : kCases) {
    // Every row starts again from the leap day, because the row before has moved the city's date.
    ASSERT_TRUE(game->ChangeDate(29, 2, 2000));
    SCOPED_TRACE(testing::Message() << c.day << "/" << c.month << "/" << c.year);
    const bool ok = game->ChangeDate(c.day, c.month, c.year);
    // GetDate fills month, day, year, while ChangeDate takes day, month, year.
    unsigned m = 0, d = 0, y = 0;
    sim.GetCity()->GetDate(m, d, y);
    EXPECT_TRUE(ok);
    EXPECT_EQ(d, c.wantDay);
    EXPECT_EQ(m, c.wantMonth);
    EXPECT_EQ(y, c.wantYear);
  }
  ASSERT_TRUE(game->ChangeDate(15, 6, 2000));
  ASSERT_TRUE(game->SkipYears(-10));
  EXPECT_EQ(sim.GetCity()->GetSimDate().Year(), 1990u);
  // 1990 - 5000 is below any valid year, so the skip is refused as a whole and the date stays
  // where it was.
  EXPECT_FALSE(game->SkipYears(-5000));
  EXPECT_EQ(sim.GetCity()->GetSimDate().Year(), 1990u);

  ASSERT_TRUE(game->SetFunds(12345));
  EXPECT_EQ(sim.GetCity()->GetBudgetLayer()->GetTotalFunds(), 12345);
}

TEST_F(ShellTest, GridGeometry) {
  Vec2f ws{0, 0};
  // The 30 in the second result is 10 + 20, and the 2 taken off is how far the height 130 stands
  // above 128.
  Game::getVertexCoordinate(10.0f, 20.0f, 130.0f, ws);
  EXPECT_FLOAT_EQ(ws.x, 40.0f);  // (20 - 10) * 4
  EXPECT_FLOAT_EQ(ws.y, 58.0f);  // 30 * 2 - 2
  int x = 0, z = 0;
  // At height 128 nothing is taken off, so the point is ((50 - 40) * 4, (40 + 50) * 2) = (40,
  // 180). Going back, 40 / 4 = 10 is z - x and 180 / 2 = 90 is x + z, which gives 40 and 50; the
  // cell is 32 less on each axis, 8 and 18.
  Game::getVertexCoordinate(40.0f, 50.0f, 128.0f, ws);
  Game::getZeroAltCellFromWs(ws, x, z);
  EXPECT_EQ(x, 40 - 32);
  EXPECT_EQ(z, 50 - 32);
  EXPECT_EQ(Game::getCellQuadrantFromWs(0, 0, Vec2f{0.0f, 0.0f}), 1);  // a = 0 even, b = 2 -> trunc(1) odd
  EXPECT_EQ(Game::getCellQuadrantFromWs(0, 1, Vec2f{4.0f, 0.0f}), 1 + 2);
}

TEST_F(ShellTest, TraceFromNewYearsEveToNewYearsDay) {
  create();
  // This date makes a single day's run cross a year, a month and a week together, so the order of
  // all the steps shows in one trace.
  ASSERT_TRUE(sim.GetGame()->ChangeDate(31, 12, 2006));  // a Sunday; 1 January 2007 is a Monday
  // Drops the lines left by creating the city and changing the date.
  trace.clear();
  ASSERT_TRUE(sim.RunDays(1)) << sim.error();
  std::vector<std::string> steps;
  for (const std::string& l : trace) {
    // The search starts at index 4, so the line's leading part is cut off at the first space from
    // there on. A line without such a space is kept whole.
    const size_t at = l.find(' ', 4);
    const std::string rest = at == std::string::npos ? l : l.substr(at + 1);
    // Keeps the step lines, except those with " list ", and the event, date and season lines. A
    // season line is cut to its first word, so only its place in the order is compared and not
    // which season it names.
    if (rest.find(" list ") == std::string::npos && (rest.find(" step ") != std::string::npos ||
                                                      rest.rfind("event ", 0) == 0 || rest.rfind("date ", 0) == 0 ||
                                                      rest.rfind("season ", 0) == 0))
      steps.push_back(rest.substr(0, rest.rfind("season ", 0) == 0 ? 6 : std::string::npos));
  }
  // The longest period goes first: step 3 belongs to the year, 2 to the month, 1 to the week and 0
  // to the day. Within each, occupants come before layers and the event follows both. The date and
  // season lines come after the daily steps but before geNewDay.
  const std::vector<std::string> want = {
      "OccupantSim step 3", "LayerSim step 3", "event geNewYear", "OccupantSim step 2", "LayerSim step 2",
      "event geNewMonth",   "OccupantSim step 1", "LayerSim step 1", "event geNewWeek", "OccupantSim step 0",
      "LayerSim step 0",    "date 01/01/2007", "season", "event geNewDay"};
  EXPECT_EQ(steps, want);
}

// What a city saves comes back: the reloaded city saves the same bytes. What
// it does not save (smoothed garbage production, the land value sweep, the
// pollution layer's square order) is rebuilt on load, so two cities loaded
// from one save, given the same random state, run on to the same trees.
TEST_F(ShellTest, SaveAndReloadCompareEqual) {
  create();
  ASSERT_TRUE(sim.RunDays(45));
  sim.GetGame()->SetFunds(777);
  std::string saved;
  ASSERT_TRUE(sim.Snapshot(saved));
  const unsigned day = dayNumber();
  ASSERT_TRUE(sim.Save(path("city.sav").c_str())) << sim.error();

  HeadlessCity other, twin;
  mt_srand(5, Math::mtState);
  ASSERT_TRUE(other.Load(path("city.sav").c_str(), kAfricanSwallow)) << other.error();
  EXPECT_EQ(other.GetCity()->GetSimDate().DayNumber(), day);
  EXPECT_EQ(other.GetCity()->GetBudgetLayer()->GetTotalFunds(), 777);
  EXPECT_EQ(other.GetCity()->CellCountX(), 64u);
  std::string again;
  ASSERT_TRUE(other.Snapshot(again));
  // Equal but for what a load rebuilds on purpose (the advisors' advice).
  std::vector<CityDifference> diffs;
  std::string error;
  ASSERT_TRUE(CompareCityData(saved, again, diffs, error)) << error;
  // Passing true leaves out the differences that carry an allowedBecause reason, so an empty text
  // means that nothing unexpected differs.
  EXPECT_EQ(DescribeDifferences(diffs, true), "");

  mt_srand(5, Math::mtState);
  ASSERT_TRUE(twin.Load(path("city.sav").c_str(), kAfricanSwallow)) << twin.error();
  // Math::mtState is one state shared by every city in the process. Without a new seed before each
  // run, the twin would go on from where the other city's draws ended and the two trees would
  // part.
  mt_srand(9, Math::mtState);
  ASSERT_TRUE(other.RunDays(10));
  mt_srand(9, Math::mtState);
  ASSERT_TRUE(twin.RunDays(10));
  std::string a, b;
  ASSERT_TRUE(other.Snapshot(a));
  ASSERT_TRUE(twin.Snapshot(b));
  EXPECT_TRUE(a == b);
  // Shows that the ten days changed the city; two cities that stood still would be equal too and
  // prove nothing.
  EXPECT_NE(a, saved);
}

// Two trees' differences name each group by its type, name and occurrence
// among its siblings: the k-th of several is compared with the other tree's
// k-th, and those one tree has more of are present on that side only.
TEST_F(ShellTest, CityDataDifferencesMatchSiblingsByOccurrence) {
  // The added '\0' counts in the string's length, unlike the terminator of a literal.
  const std::string live = std::string("R { B x { v = 1; } B x { v = 2; } B x { v = 3; } C { w = 1; } D y { } }") + '\0';
  const std::string reload = std::string("R { B x { v = 1; } B x { v = 5; } C { w = 1; } C { } E { } D y { } }") + '\0';
  std::vector<CityDifference> diffs;
  std::string error;
  ASSERT_TRUE(CompareCityData(live, reload, diffs, error)) << error;
  // The first sibling has no index, so B x[1] is the second one, with 2 against 5. The live tree's
  // third B x and the reload's second C have no partner and are named as present on one side. D y
  // is not listed although other groups now stand before it, because position among unlike
  // siblings does not count.
  EXPECT_EQ(DescribeDifferences(diffs, false),
            "  R/B x[1].v: live 2, reload 5\n"
            "  R/B x[2]: live present, reload missing\n"
            "  R/C[1]: live missing, reload present\n"
            "  R/E: live missing, reload present\n");
  EXPECT_FALSE(CompareCityData(live, "not a tree", diffs, error));
}

TEST_F(ShellTest, DamagedSavesAreRefused) {
  create();
  ASSERT_TRUE(sim.RunDays(3));
  ASSERT_TRUE(sim.Save(path("good.sav").c_str()));
  std::string bytes;
  {
    std::ifstream in(path("good.sav"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The edits below index bytes 8 and 16 and the third byte from the end, so the file must be long
  // enough to hold them.
  ASSERT_GT(bytes.size(), 40u);
  struct Case {
    const char* name;
    std::string content;
  };
  std::string flipped = bytes;
  // An XOR with a non-zero value changes the byte whatever it held, so the damage is real for any
  // save.
  flipped[flipped.size() - 3] ^= 0x5A;  // inside the game payload: the checksum fails
  std::string wrongSize = bytes;
  // This is the low byte of a little-endian 32-bit size. Adding 7 may wrap, as from 0xFC to 0x03,
  // but never gives the same byte back.
  wrongSize[16] = (char)(wrongSize[16] + 7);  // the payload's inflated size
  std::string wrongHeader = bytes;
  wrongHeader[8] = (char)0x7F;  // header length past the file's end
  const Case kCases[] = {{"truncated", bytes.substr(0, bytes.size() / 2)},
                         {"empty", ""},
                         {"flipped", flipped},
                         {"wrong size", wrongSize},
                         {"wrong header length", wrongHeader}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      // The block closes the stream, which flushes the bytes before the load reads them.
      // Truncating keeps the tail of a longer row's file from staying behind a shorter one.
      std::ofstream out(path("bad.sav"), std::ios::binary | std::ios::trunc);
      out << c.content;
    }
    // A new city for each row, so the null game at the end shows that a refused load leaves
    // nothing half made. The error also has to name the file.
    HeadlessCity other;
    EXPECT_FALSE(other.Load(path("bad.sav").c_str(), kAfricanSwallow));
    EXPECT_NE(std::string(other.error()).find("bad.sav"), std::string::npos) << other.error();
    EXPECT_EQ(other.GetGame(), nullptr);
  }
}

TEST_F(ShellTest, ImplausibleSavedCityIsRefused) {
  create();
  // Only the X count changes, so the save describes a city of 96 by 64. The file itself is written
  // normally with a matching checksum, so the refusal has to come from checking the loaded values.
  sim.GetCity()->m_cellCountX = 96;  // not square
  ASSERT_TRUE(sim.Save(path("odd.sav").c_str()));
  HeadlessCity other;
  EXPECT_FALSE(other.Load(path("odd.sav").c_str(), kAfricanSwallow));
  EXPECT_NE(std::string(other.error()).find("corrupt"), std::string::npos) << other.error();
  // Put back so that teardown destroys a city with the width it was built with.
  sim.GetCity()->m_cellCountX = 64;
}

TEST_F(ShellTest, ProfileDataSettingsAndRecords) {
  ProfileData* data = new ProfileData;
  struct Case {
    float in, stored;
  };
  // Brightness is held to 0 to 1: values outside are moved to the nearer end and 0.25 is stored as
  // given.
  for (const Case& c : {Case{-0.5f, 0.0f}, Case{3.0f, 1.0f}, Case{0.25f, 0.25f}}) {
    data->setBrightness(c.in);
    EXPECT_FLOAT_EQ(data->m_brightness, c.stored);
  }
  // Setting the device directly makes it disagree with the stored false. If the setter passed on
  // every call, the next line would turn the device off.
  iphone_setDimSetting(true);
  data->setDim(false);  // unchanged: the device is not told
  EXPECT_TRUE(iphone_getDimSetting());
  // Goes through true first, because setting false again would count as no change and never reach
  // the device.
  data->setDim(true);
  data->setDim(false);
  EXPECT_FALSE(iphone_getDimSetting());
  {
    twtest::UsageClient client;
    // The opt-out comes first so that there is something for the next call to undo.
    iphone_disableVantoEvents(true);
    data->setUsageSharing(true);  // the stored value: the device is still told
    EXPECT_FALSE(MTX_IsLoggingDisabled());
  }

  EXPECT_FALSE(data->isCurrentVersion());
  data->m_version = 0x10000001u;
  EXPECT_TRUE(data->isCurrentVersion());
  EXPECT_STREQ(data->getModeName(0), "tarnwick");
  EXPECT_EQ(data->getSavegameVersion(), 4u);
  // This has to come before getLastSavegame, which creates the record as a side effect.
  EXPECT_EQ(data->findChild<ProfileData::GameMode_Tarnwick>(), nullptr);
  EXPECT_STREQ(data->getLastSavegame(GM_TARNWICK), "00000000-0000-0000-0000-000000000000");
  ProfileData::GameMode_Tarnwick* record = data->findChild<ProfileData::GameMode_Tarnwick>();
  ASSERT_NE(record, nullptr);  // created by the look-up
  EXPECT_STREQ(record->getName(), "GameMode_Tarnwick");
  EXPECT_EQ(record->m_waterStructure, 36u);
  data->m_firstRun = true;
  EXPECT_FALSE(data->isLastSavegameAutosave());  // a first run is never an autosave
  // Once the first run is over, an id that was never set counts as an autosave; storing a real id
  // below ends that.
  data->m_firstRun = false;
  EXPECT_TRUE(data->isLastSavegameAutosave());
  // 36 characters and the terminator.
  const char id[37] = "0123abcd-0000-0000-0000-000000000001";
  data->setLastSavegame(GM_TARNWICK, id);
  EXPECT_STREQ(data->getLastSavegame(GM_TARNWICK), id);
  EXPECT_FALSE(data->isLastSavegameAutosave());
  // A mode without a record gives null, so callers cannot rely on getting one for any number.
  EXPECT_EQ(data->getGameMode((e_GameMode)3), nullptr);
  data->destroy();
}

TEST_F(ShellTest, UsageEventsReachTheMarketingClient) {
  twtest::UsageClient client;
  TW_MTXTelemetry_EventStartScenario(2);
  TW_MTXTelemetry_EventStartScenario(9);  // no such scenario: no name
  TW_MTXTelemetry_EventFingerPainting();
  iphone_disableVantoEvents(true);  // the player's opt-out
  TW_MTXTelemetry_EventCompleteTutorial();
  // Lifted before the next switch is tried, so that the tutorial skip can only be held back by
  // MTXTELEMETRY_bIsEnabled.
  iphone_disableVantoEvents(false);
  MTXTELEMETRY_bIsEnabled = false;
  TW_MTXTelemetry_EventSkipTutorial();
  // A plain global, set back so that later cases still send their events.
  MTXTELEMETRY_bIsEnabled = true;
  const auto events = MTX_CopyRecordedEvents();
  // Five calls leave three events. Both switches are back to normal by now, so the two missing
  // ones were dropped when they were made and not held for later.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].at("eventType"), std::to_string(kTelemetry_StartScenario));
  EXPECT_EQ(events[0].at("eventValue01"), "Heat Wave");
  EXPECT_EQ(events[0].at("eventValue02"), "");
  // An unknown scenario number still sends its event, only with an empty name.
  EXPECT_EQ(events[1].at("eventValue01"), "");
  EXPECT_EQ(events[2].at("eventType"), std::to_string(kTelemetry_FingerPainting));
  EXPECT_EQ(events[2].at("step"), "3");
}

}  // namespace
