// The client's entry points, its event cache with the priority rule, the
// session ids, the event database and the user record, offline.
#include <sqlite3.h>

#include "marketing/MTXHarness.h"

namespace {

using mtxtest::dbRows;
using mtxtest::MTXTest;
using mtxtest::world;

TEST_F(MTXTest, TheConfigurationIsClampedAndSetsTheSchedule) {
  // Offline, a due post still moves the cached events into the database:
  // the moves show the start delay and the interval.
  struct Case {
    double delay, interval, cache;
    double firstMove;   // seconds after start
    double secondMove;  // seconds after the first; 0: never
  };
  const Case cases[] = {
      {180, 600, 10000, 60, 600},
      {10, -1, 99.5, 10, 0},
      {9.9, 300, 0, 60, 600},
      {30, 900, 50, 30, 900},
  };
  const std::string db = m_dir + "docs/9042_trackingdb.sqlite";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay);
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    start();
    MTX_SetLoggingConfig(c.delay, c.interval, c.cache);
    log(10000);
    pump(c.firstMove - 1);
    EXPECT_LE(dbRows(db), 0);
    pump(2);
    EXPECT_EQ(dbRows(db), 1);
    log(10001);
    if (c.secondMove > 0) {
      pump(c.secondMove - 2);
      EXPECT_EQ(dbRows(db), 1);
      pump(4);
      EXPECT_EQ(dbRows(db), 2);
    } else {
      pump(3700);
      EXPECT_EQ(dbRows(db), 1);
    }
  }
  // A cache of 0 becomes 100: a hundred events are all kept.
  MTX_CleanUp();
  std::filesystem::remove_all(m_dir + "docs");
  std::filesystem::create_directories(m_dir + "docs");
  start();
  MTX_SetLoggingConfig(9.9, 300, 0);
  for (int i = 0; i < 100; ++i) log(60002);
  std::vector<std::string> t = types();
  EXPECT_EQ(std::count(t.begin(), t.end(), "60002"), 100);
  EXPECT_EQ(std::count(t.begin(), t.end(), "70000"), 0);
}

TEST_F(MTXTest, TheRegistryRefusesDuplicatesAndNull) {
  MTX_Events_Send(MTX_EVENT_POSTING_DONE, nullptr);  // no registry: only a warning
  EXPECT_TRUE(hasLog("Please register call back event handler"));
  EXPECT_EQ(MTX_RegisterHandler(mtxtest::keepEvent), 1);
  EXPECT_EQ(MTX_RegisterHandler(mtxtest::keepEvent), 0);
  EXPECT_EQ(MTX_RegisterHandler(nullptr), 0);
  MTX_Events_Send(MTX_EVENT_POSTING_DONE, nullptr);
  EXPECT_EQ(world().events.size(), 1u);
  EXPECT_EQ(MTX_UnregisterHandler(mtxtest::keepEvent), 1);
  EXPECT_EQ(MTX_UnregisterHandler(mtxtest::keepEvent), 0);
}

TEST_F(MTXTest, EventsCarryStepsSessionAndUtcTime) {
  log(10000);
  log(50012, "en", 1268559725.0);  // 2010-03-14 09:42:05 UTC
  auto events = MTX_CopyRecordedEvents();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].at("step"), "1");
  EXPECT_EQ(events[1].at("step"), "2");
  EXPECT_EQ(events[1].at("timestamp"), "20100314_094205");
  EXPECT_EQ(events[1].at("eventKeyType01"), "15");
  EXPECT_EQ(events[1].at("eventValue01"), "en");
  EXPECT_EQ(events[1].at("eventValue02"), "");
  const std::string session = events[0].at("session");
  ASSERT_EQ(session.size(), 24u);
  EXPECT_EQ(session.substr(0, 14), "20231114221320");
  // Unknown user: the device identifier's hex digits saturate.
  EXPECT_EQ(session.substr(14, 10), "4294967295");
  // A second process: a new session, steps from 1 again.
  MTX_CleanUp();
  start();
  world().clock += 5;
  log(10000);
  events = MTX_CopyRecordedEvents();
  ASSERT_EQ(events.size(), 3u);  // the saved record keeps the first two
  EXPECT_EQ(events[2].at("step"), "1");
  EXPECT_NE(events[2].at("session"), session);
}

TEST_F(MTXTest, AKnownUserIdGoesIntoTheSession) {
  nlohmann::json record = {{"vantouid", "12345"}, {"hwid", "77"}};
  std::ofstream(m_dir + "docs/defaults.json") << nlohmann::json{{"mtxprods", {record}}}.dump();
  start();
  log(10000);
  const std::string session = MTX_CopyRecordedEvents().at(0).at("session");
  EXPECT_EQ(session.substr(14, 5), "12345");
  EXPECT_EQ(session.size(), 24u);
}

TEST_F(MTXTest, TheFullTableDropsByPriority) {
  struct Case {
    const char* name;
    std::vector<int> stored;  // events logged first, with a cache of 3
    int next;
    std::vector<std::string> want;  // types in memory afterwards, step order
    const char* purgeValue;
  };
  const Case cases[] = {
      {"a more important event replaces the newest 60002", {60002, 60002, 60002}, 10000,
       {"60002", "60002", "10000", "70000"}, "1"},
      {"a less important event is discarded and counted", {10000, 10000, 10000}, 60002,
       {"10000", "10000", "10000", "70000"}, "1"},
      {"an unknown type is the first to go", {10000, 99999, 10000}, 10001, {"10000", "10000", "10001", "70000"}, "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    start();
    MTX_SetLoggingConfig(60, 600, 3);
    for (int t : c.stored) log(t);
    log(c.next);
    auto events = MTX_CopyRecordedEvents();
    std::vector<std::string> got;
    std::string purge;
    for (const auto& e : events) {
      got.push_back(e.at("eventType"));
      if (e.at("eventType") == "70000") {
        purge = e.at("eventValue01");
        EXPECT_EQ(e.at("eventKeyType01"), "5");
      }
    }
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(purge, c.purgeValue);
  }
}

TEST_F(MTXTest, AFullTableOfOneTypeReplacesItsNewestAndCountsOn) {
  MTX_SetLoggingConfig(60, 600, 3);
  log(10000);
  log(10000);
  log(10000);
  log(10000);  // replaces the newest, purge record made
  log(10000);  // again: the purge record's value grows
  auto events = MTX_CopyRecordedEvents();
  int purges = 0;
  for (const auto& e : events)
    if (e.at("eventType") == "70000") {
      ++purges;
      EXPECT_EQ(e.at("eventValue01"), "2");
    }
  EXPECT_EQ(purges, 1);
  EXPECT_EQ(events.size(), 4u);
}

TEST_F(MTXTest, AnOptedOutPlayerRecordsNothingAndTheOptOutIsSavedAtOnce) {
  EXPECT_EQ(log(10000), 1);
  MTX_SetLoggingDisable(true);
  EXPECT_EQ(log(10001), 1);
  EXPECT_EQ(types(), std::vector<std::string>{"10000"});
  // No clean-up: the opt-out is already in the defaults file (a crash keeps it).
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(m_dir + "docs/defaults.json"));
  EXPECT_EQ(saved["mtxprods"][0]["userLoggingDisabled"], "1");
}

TEST_F(MTXTest, OfflineEventsReachTheDatabaseAndNoRequestIsPrepared) {
  // Addresses that are not http or https count as none.
  writeInfo(nlohmann::json{{"ServerEnvironment", "live"},
                           {"Services", {{"live", {{"core", "ftp://127.0.0.1:1"}, {"tracking", "file:///etc/passwd"}}}}}});
  MTX_RegisterHandler(mtxtest::keepEvent);
  MTX_SetLoggingConfig(180, 600, 10000);
  for (int i = 0; i < 5; ++i) log(10000 + i);
  pump(61);
  // Moved to the database by the due post, which finds no service.
  EXPECT_EQ(dbRows(m_dir + "docs/9042_trackingdb.sqlite"), 5);
  pump(41);
  EXPECT_TRUE(world().events.empty());  // no request, so no 40-second silence either
  EXPECT_TRUE(hasLog("is not http or https"));
  EXPECT_EQ(types().size(), 5u);
}

TEST_F(MTXTest, TheDatabaseTakesNoMoreThanTenThousandRows) {
  log(10000);
  MTX_CopyRecordedEvents();  // makes the file
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((m_dir + "docs/9042_trackingdb.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db,
               "begin; with recursive n(i) as (select 1 union all select i+1 from n where i < 10000) "
               "insert into trackingdb select 's', 60001, i, 0, 0, '', 0, '', 't' from n; commit;",
               nullptr, nullptr, nullptr);
  sqlite3_close(db);
  MTX_SetLoggingConfig(10, -1, 50);
  pump(11);
  // The table was full: the moved event is gone, nothing was added, and the
  // log counts it.
  EXPECT_EQ(MTX_CopyRecordedEvents().size(), 10000u);
  EXPECT_EQ(mtxtest::droppedIn(world().warnings, "full at 10000 events"), 1);
}

TEST_F(MTXTest, EventsDroppedWhileTheDatabaseCannotBeWrittenAreCountedInTheLog) {
  log(10000);
  MTX_CopyRecordedEvents();  // makes the file
  MTX_SetLoggingConfig(10, 600, 10000);
  {
    // Every write fails: the events stay in memory, a hundred of them, and
    // past that the newest 60002 makes room for the next.
    mtxtest::FileSizeLimit full(0);
    for (int i = 0; i < 237; ++i) log(60002);
    pump(11);  // a scheduled send that cannot move them either
  }
  int purge = 0;
  for (const auto& e : MTX_CopyRecordedEvents())
    if (e.at("eventType") == "70000") purge = std::stoi(e.at("eventValue01"));
  EXPECT_EQ(purge, 138);
  EXPECT_EQ(mtxtest::droppedIn(world().warnings, "from the full table in memory"), 138);
  EXPECT_TRUE(std::any_of(world().warnings.begin(), world().warnings.end(),
                          [](const std::string& w) { return w.find("cannot add 100 events") != std::string::npos; }));
  // The disk has room again: the kept events reach the database, nothing more is dropped.
  pump(600);
  EXPECT_EQ(dbRows(m_dir + "docs/9042_trackingdb.sqlite"), 101);
  MTX_CleanUp();
  EXPECT_EQ(mtxtest::droppedIn(world().warnings, "from the full table in memory"), 138);
}

TEST_F(MTXTest, AnEventMovedToTheDatabaseIsNotCountedAsDroppedFromMemory) {
  // The counter of 60002 still counts three events that left memory for
  // the database: the full table finds none of them to drop.
  MTX_SetLoggingConfig(10, -1, 3);
  for (int i = 0; i < 3; ++i) log(60002);
  pump(11);
  for (int i = 0; i < 4; ++i) log(10000);
  EXPECT_EQ(types(), (std::vector<std::string>{"60002", "60002", "60002", "10000", "10000", "10000", "10000"}));
  EXPECT_EQ(mtxtest::droppedIn(world().warnings, "dropped"), 0);
}

TEST_F(MTXTest, BatchesOutliveTheClientAndANewFileTakesNothingFromAnOldLog) {
  const std::string db = m_dir + "docs/9042_trackingdb.sqlite";
  MTX_SetLoggingConfig(10, -1, 50);
  for (int i = 0; i < 3; ++i) log(10000 + i);
  pump(11);
  EXPECT_EQ(dbRows(db), 3);  // another reader, the client still running
  MTX_CleanUp();
  EXPECT_EQ(dbRows(db), 3);
  // A process that ended without closing left rows in the file's log; then
  // the file alone went. The next file starts empty.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
  sqlite3_db_config(other, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_exec(other, "insert into trackingdb select * from trackingdb", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_TRUE(std::filesystem::exists(db + "-wal"));
  std::filesystem::remove(db);
  start();
  MTX_SetLoggingConfig(10, -1, 50);
  log(10000);
  pump(11);
  EXPECT_EQ(dbRows(db), 1);
  EXPECT_EQ(MTX_CopyRecordedEvents().size(), 1u);
}

TEST_F(MTXTest, ACorruptDefaultsFileIsKeptAsideAndARecordStartsAfresh) {
  std::ofstream(m_dir + "docs/defaults.json") << "{\"mtxprods\": [tru";
  start();
  EXPECT_EQ(log(10000), 1);
  EXPECT_TRUE(std::filesystem::exists(m_dir + "docs/defaults.json.bad"));
  MTX_CleanUp();
  nlohmann::json saved = nlohmann::json::parse(std::ifstream(m_dir + "docs/defaults.json"));
  EXPECT_EQ(saved["mtxprods"][0]["vantouid"], "-1");
}

TEST_F(MTXTest, ADamagedDatabaseIsSetAsideOnceAndANewOneKeepsEveryEvent) {
  const std::string db = m_dir + "docs/9042_trackingdb.sqlite";
  // Random bytes, and a file whose start is a database's but whose pages are not.
  std::string noise(5000, '\0');
  unsigned seed = 9042;
  for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
  std::string header = std::string("SQLite format 3") + '\0' + noise.substr(16);
  for (const std::string& contents : {noise, header}) {
    SCOPED_TRACE(contents.substr(0, 6));
    MTX_CleanUp();
    std::filesystem::remove_all(m_dir + "docs");
    std::filesystem::create_directories(m_dir + "docs");
    std::ofstream(db, std::ios::binary) << contents;
    start();
    world().warnings.clear();
    MTX_SetLoggingConfig(10, -1, 10000);
    for (int i = 0; i < 250; ++i) log(60001);
    pump(11);
    ASSERT_EQ(world().warnings.size(), 1u);
    EXPECT_NE(world().warnings[0].find("cannot be read"), std::string::npos) << world().warnings[0];
    EXPECT_TRUE(std::filesystem::exists(db + ".bad"));
    EXPECT_EQ(dbRows(db), 250);
    // The next run finds the new file and has nothing to report.
    MTX_CleanUp();
    start();
    MTX_SetLoggingConfig(10, -1, 10000);
    EXPECT_EQ(MTX_CopyRecordedEvents().size(), 250u);
    EXPECT_TRUE(world().warnings.size() == 1u);
  }
}

TEST_F(MTXTest, ADatabaseAnotherProgramHoldsLockedIsNotSetAside) {
  const std::string path = m_dir + "docs/9042_trackingdb.sqlite";
  log(10000);
  MTX_CopyRecordedEvents();  // makes the file
  MTX_CleanUp();
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "pragma locking_mode=exclusive; begin exclusive", nullptr, nullptr, nullptr), SQLITE_OK);
  start();
  world().warnings.clear();
  MTX_SetLoggingConfig(10, -1, 10000);
  log(10001);
  pump(11);
  EXPECT_FALSE(std::filesystem::exists(path + ".bad"));
  ASSERT_EQ(world().warnings.size(), 1u);
  EXPECT_NE(world().warnings[0].find("cannot be opened"), std::string::npos) << world().warnings[0];
  sqlite3_exec(other, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  MTX_CleanUp();
  start();
  MTX_SetLoggingConfig(10, -1, 10000);
  pump(11);
  EXPECT_EQ(types(), (std::vector<std::string>{"10000", "10001"}));
  EXPECT_EQ(dbRows(path), 2);
}

TEST_F(MTXTest, RowIdsPastTenThousandLoseNoEvent) {
  log(10000);
  MTX_CopyRecordedEvents();  // makes the file
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((m_dir + "docs/9042_trackingdb.sqlite").c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "insert into trackingdb (rowid, session, eventType, step) values (10500, 'old', 60002, 1)", nullptr,
               nullptr, nullptr);
  sqlite3_close(db);
  MTX_SetLoggingConfig(10, -1, 10000);
  for (int i = 0; i < 250; ++i) log(60001);
  pump(11);
  EXPECT_EQ(dbRows(m_dir + "docs/9042_trackingdb.sqlite"), 252);
  EXPECT_EQ(MTX_CopyRecordedEvents().size(), 252u);
}

TEST_F(MTXTest, WithoutADocumentsFolderNothingIsWrittenAnywhere) {
  mtx::Platform p = mtx::platform();
  p.documentsDir.clear();
  MTX_SetPlatform(p);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(m_dir + "tmp");  // where a relative file would land
  MTX_SetLoggingConfig(10, -1, 50);
  log(10000);
  MTX_SetLoggingDisable(false);
  pump(11);
  EXPECT_EQ(types(), std::vector<std::string>{"10000"});  // kept in memory
  MTX_CleanUp();
  EXPECT_TRUE(std::filesystem::is_empty(m_dir + "tmp"));
  std::filesystem::current_path(before);
}

TEST_F(MTXTest, TheRecordSurvivesACleanUp) {
  log(10000);
  MTX_SetLoggingDisable(false);
  MTX_CleanUp();
  start();
  MTX_SetLoggingConfig(180, 600, 10000);  // starts the client, which loads the record
  auto events = MTX_CopyRecordedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("eventType"), "10000");
}

}  // namespace
