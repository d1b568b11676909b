// The event cache: session ids, time stamps, the in-memory table with its
// priority rule, the event filter, and the SQLite event database (one open
// connection from the first operation on, one transaction per batch, a
// write-ahead log).
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "App/MTXInternal.h"

namespace mtx {

namespace {

int toInt(const std::string& text) { return std::atoi(text.c_str()); }

std::string field(const Event& e, const char* key) {
  auto it = e.find(key);
  return it == e.end() ? std::string() : it->second;
}

// Waits until the file's contents are on the disk.
bool syncFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fdatasync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// Removes a database's write-ahead log and its index, left from an earlier
// file of that name: a new file must not take their pages.
void removeLog(const std::string& path) {
  std::remove((path + "-wal").c_str());
  std::remove((path + "-shm").c_str());
}

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// "s" for any count but one.
const char* plural(long long n) { return n == 1 ? "" : "s"; }

std::string columnText(sqlite3_stmt* st, int i) {
  const unsigned char* t = sqlite3_column_text(st, i);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// Whether an open file reads as the event table: a database that passes the
// quick integrity check and holds the table. `why` says what failed;
// `damaged` is set when the file itself is at fault (not a database, a check
// that fails, no table) rather than its access (busy, locked, refused).
bool readsAsEventTable(sqlite3* db, std::string& why, bool& damaged) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "pragma quick_check(1)", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  const std::string check = rc == SQLITE_ROW ? columnText(st, 0) : sqlite3_errmsg(db);
  const int code = sqlite3_extended_errcode(db) & 0xff;
  sqlite3_finalize(st);
  if (check != "ok") {
    why = check;
    damaged = rc == SQLITE_ROW || code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
    return false;
  }
  st = nullptr;
  const bool table = sqlite3_prepare_v2(db, "select count(*) from trackingdb", -1, &st, nullptr) == SQLITE_OK;
  if (!table) {
    why = sqlite3_errmsg(db);
    damaged = (sqlite3_extended_errcode(db) & 0xff) == SQLITE_ERROR;  // no such table
  }
  sqlite3_finalize(st);
  return table;
}

// A database failure, logged as a warning only the first time in a client start.
void warnOnce(const std::string& text) {
  State& s = state();
  if (!s.dbWarned) warnLine("%s", text.c_str());
  s.dbWarned = true;
}

// Moves a damaged database and its log files aside to "<name>.bad".
void setAside(const std::string& path) {
  const std::string aside = path + ".bad";
  std::rename(path.c_str(), aside.c_str());
  std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
  std::rename((path + "-shm").c_str(), (aside + "-shm").c_str());
}

// Opens the database file; null when it cannot be opened or does not read
// as the event table (`why` says which, `damaged` whether the file is at fault).
sqlite3* openFile(const std::string& path, std::string& why, bool& damaged) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    why = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 200);
  if (!readsAsEventTable(db, why, damaged)) {
    sqlite3_close(db);
    return nullptr;
  }
  // The file keeps a write-ahead log: a batch commits into the log without
  // waiting for the disk, and the file stays whole after a power loss (the
  // last batches may be missing). The log is folded into the file, waiting
  // for the disk, only once it has grown large and when the connection
  // closes.
  sqlite3_exec(db, "pragma journal_mode=wal; pragma synchronous=normal", nullptr, nullptr, nullptr);
  return db;
}

// The database's connection, opened once. A damaged file is moved aside and
// a new one made in its place; each failure is logged once per client start
// as a warning. Null when there is no usable file (the events then stay in
// memory).
sqlite3* openDB() {
  State& s = state();
  if (!s.dbCreated) createDB();
  if (s.dbPath.empty()) return nullptr;  // no documents folder: the events stay in memory
  if (sqlite3* held = s.db.handle(s.dbPath)) return held;
  s.db.close();
  std::string why;
  bool damaged = false;
  sqlite3* db = openFile(s.dbPath, why, damaged);
  if (!db && damaged && !s.dbSetAside) {
    s.dbSetAside = true;
    setAside(s.dbPath);
    s.takenRows.clear();  // their rows went aside with the file
    warnLine("Tracking database '%s' cannot be read (%s); kept as '%s.bad', a new one is started", s.dbPath.c_str(),
             why.c_str(), s.dbPath.c_str());
    createDB();
    db = openFile(s.dbPath, why, damaged);
  }
  if (!db) {
    warnOnce("Tracking database '" + s.dbPath + "' cannot be opened (" + why + "); the events stay in memory");
    return nullptr;
  }
  s.db.hold(db, s.dbPath);
  return db;
}

}  // namespace

std::string utcTimestamp(double seconds) {
  time_t t = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  strftime(text, sizeof text, "%Y%m%d_%H%M%S", &utc);
  return text;
}

void setEventsPriority() {
  state().eventsOrder = {70000, 30004, 10000, 10001, 10002, 10003, 30000, 30001, 50001, 50002, 50003, 60001, 60002};
}

void generateSession() {
  State& s = state();
  std::string id = utcTimestamp(now());
  id.erase(std::remove(id.begin(), id.end(), '_'), id.end());
  std::string identity;
  if (s.user && s.user->vantoUID != -1) {
    identity = std::to_string(s.user->vantoUID);
  } else {
    std::string device = Defaults::get().deviceId();
    device.erase(std::remove(device.begin(), device.end(), '-'), device.end());
    uint64_t value = 0;
    bool any = false;
    for (char c : device) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      any = true;
      value = std::min<uint64_t>(value * 16 + static_cast<uint64_t>(d), 4294967295ull);
    }
    if (any) identity = std::to_string(value);
  }
  const size_t room = 24 - id.size();
  if (identity.size() > room) identity = identity.substr(identity.size() - room);
  id += identity;
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> digit(0, 9);
  while (id.size() < 24) id += static_cast<char>('0' + digit(random));
  s.sessionId = id;
  setEventsPriority();
}

void fillEventsCounterDefaults() {
  State& s = state();
  s.user->hasEventsCounter = true;
  s.user->eventsCounter.clear();
  for (int type : s.eventsOrder) s.user->eventsCounter.insert_or_assign(std::to_string(type), std::string(1, '0'));
}

void reportDroppedEvents() {
  State& s = state();
  if (s.droppedEvents == 0) return;
  const int cache = s.controller ? static_cast<int>(s.controller->maxCache) : 0;
  warnLine("Usage events: %lld event%s dropped from the full table in memory (at most %d events)", s.droppedEvents,
           plural(s.droppedEvents), cache);
  s.droppedEvents = 0;
}

void logPurgeEvent() {
  State& s = state();
  ++s.droppedEvents;
  if (!s.dropping) {
    s.dropping = true;
    reportDroppedEvents();
  }
  UserInfo& u = *s.user;
  const int count = toInt(u.eventsCounter["70000"]);
  if (count > 0) {
    auto it = u.trackingData.find("70000-" + std::to_string(count));
    if (it == u.trackingData.end()) return;
    it->second["eventValue01"] = std::to_string(toInt(it->second["eventValue01"]) + 1);
    it->second["timestamp"] = utcTimestamp(now());
    return;
  }
  Event purge;
  purge["eventType"] = "70000";
  purge["step"] = std::to_string(++s.stepNum);
  purge["session"] = s.sessionId;
  purge["eventKeyType01"] = "5";
  purge["eventValue01"] = "1";
  purge["eventKeyType02"] = "";
  purge["eventValue02"] = "";
  purge["timestamp"] = utcTimestamp(now());
  u.eventsCounter["70000"] = "1";
  u.trackingData["70000-1"] = purge;
}

void addEventToArray(int eventType, const Event& record) {
  State& s = state();
  UserInfo& u = *s.user;
  const std::string type = std::to_string(eventType);
  if (std::find(s.eventsOrder.begin(), s.eventsOrder.end(), eventType) == s.eventsOrder.end()) {
    s.eventsOrder.push_back(eventType);
    u.eventsCounter[type] = "0";
  }
  if (static_cast<double>(u.trackingData.size()) >= s.controller->maxCache) {
    bool placed = false;
    for (auto it = s.eventsOrder.rbegin(); it != s.eventsOrder.rend() && !placed; ++it) {
      const std::string t = std::to_string(*it);
      const int c = toInt(u.eventsCounter[t]);
      if (c > 0) {
        // The counted entry may have moved to the database: then nothing is
        // dropped, and the new record is stored all the same.
        if (u.trackingData.erase(t + "-" + std::to_string(c)) > 0) logPurgeEvent();
        u.eventsCounter[t] = std::to_string(c - 1);
        placed = true;
      } else if (*it == eventType) {
        logPurgeEvent();
        return;
      }
    }
    if (!placed) return;  // nothing could make room: the new record is discarded
  }
  const int n = toInt(u.eventsCounter[type]) + 1;
  u.eventsCounter[type] = std::to_string(n);
  u.trackingData[type + "-" + std::to_string(n)] = record;
}

bool allowEvent(int eventType) {
  State& s = state();
  if (!s.user) return true;
  if (s.user->userLoggingDisabled || s.user->appLoggingDisabled) return false;
  const auto& d = s.user->disabledEvents;
  return std::find(d.begin(), d.end(), eventType) == d.end();
}

void sortEvents(std::vector<Event>& events) {
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    const std::string sa = field(a, "session"), sb = field(b, "session");
    if (sa != sb) return sa < sb;
    return toInt(field(a, "step")) < toInt(field(b, "step"));
  });
}

void moveEventsToDatabase() {
  State& s = state();
  if (!s.user || s.user->trackingData.empty()) return;
  std::vector<Event> records;
  for (const auto& [key, e] : s.user->trackingData) records.push_back(e);
  sortEvents(records);
  if (!insertEvents(records)) return;
  s.user->trackingData.clear();
  reportDroppedEvents();
  s.dropping = false;
}

// ---------------------------------------------------------------------------

EventDatabase::EventDatabase(EventDatabase&& other) noexcept : m_db(other.m_db), m_path(std::move(other.m_path)) {
  other.m_db = nullptr;
}

EventDatabase& EventDatabase::operator=(EventDatabase&& other) noexcept {
  if (this != &other) {
    close();
    m_db = other.m_db;
    m_path = std::move(other.m_path);
    other.m_db = nullptr;
  }
  return *this;
}

void EventDatabase::hold(sqlite3* db, const std::string& path) {
  close();
  m_db = db;
  m_path = path;
}

void EventDatabase::close() {
  if (m_db) sqlite3_close(m_db);
  m_db = nullptr;
  m_path.clear();
}

void createDB() {
  State& s = state();
  s.db.close();
  s.dbCreated = true;
  s.dbPath.clear();
  if (platform().documentsDir.empty()) {
    logLine("Tracking database: no documents folder; the events are kept in memory");
    return;
  }
  const int sellId = s.user ? s.user->appSellId : -1;
  if (!s.user || sellId == -1) {
    logLine("Warning!!!!Creating DB: App Sell Id is Not Set");
    s.dbPath = platform().documentsDir + "trackingdb.sqlite";
  } else {
    s.dbPath = platform().documentsDir + std::to_string(sellId) + "_trackingdb.sqlite";
  }
  if (fileExists(s.dbPath)) return;
  // The bundle carries the empty table as its SQL text; the new file is made from it.
  const std::string templatePath = platform().bundleDir + "data/marketing/trackingdb.sql";
  std::ifstream in(templatePath);
  std::ostringstream sql;
  if (in) sql << in.rdbuf();
  sqlite3* db = nullptr;
  char* error = nullptr;
  const std::string temp = s.dbPath + ".new";
  std::remove(temp.c_str());
  removeLog(temp);
  // The file is made with its write-ahead log set and without waiting for
  // the disk at each step: it reaches the disk once, whole, before it takes
  // its name.
  bool ok = in && sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
            sqlite3_exec(db, "pragma synchronous=off; pragma journal_mode=wal", nullptr, nullptr, &error) == SQLITE_OK &&
            sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  std::string why = !in ? "no template '" + templatePath + "'" : error ? error : db ? sqlite3_errmsg(db) : "";
  sqlite3_free(error);
  sqlite3_close(db);
  // Closing folded the log into the file; a log still there holds the table.
  if (ok && fileExists(temp + "-wal")) {
    ok = false;
    why = "the new file's log was not folded in";
  }
  if (ok && !syncFile(temp)) {
    ok = false;
    why = std::string("cannot write '") + temp + "' to the disk: " + std::strerror(errno);
  }
  removeLog(s.dbPath);
  if (ok) ok = std::rename(temp.c_str(), s.dbPath.c_str()) == 0;
  if (!ok) {
    std::remove(temp.c_str());
    removeLog(temp);
    logLine("Error!!!!! Not able to create tracking dabase -- %s", why.c_str());
  }
}

bool insertEvents(const std::vector<Event>& records) {
  State& s = state();
  if (!s.dbCreated) createDB();
  const int count = getCount();
  if (count > 9999) {
    // Full: the events are refused and leave memory.
    const long long refused = std::count_if(records.begin(), records.end(),
                                            [](const Event& e) { return allowEvent(toInt(field(e, "eventType"))); });
    if (refused > 0)
      warnLine("Tracking database: full at %d events; %lld event%s dropped", count, refused, plural(refused));
    return true;
  }
  sqlite3* db = openDB();
  if (!db) return false;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db,
                         "insert into trackingdb (session, eventType, step, priority, eventKeyType01, eventValue01, "
                         "eventKeyType02, eventValue02, timestamp) values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                         -1, &st, nullptr) != SQLITE_OK) {
    warnOnce(std::string("Tracking database: cannot prepare the insert: ") + sqlite3_errmsg(db));
    return false;
  }
  bool ok = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (size_t i = 0; ok && i < records.size(); ++i) {
    const Event& e = records[i];
    if (!allowEvent(toInt(field(e, "eventType")))) continue;
    const std::string texts[] = {field(e, "session"), field(e, "eventValue01"), field(e, "eventValue02"),
                                 field(e, "timestamp")};
    sqlite3_bind_text(st, 1, texts[0].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, toInt(field(e, "eventType")));
    sqlite3_bind_int(st, 3, toInt(field(e, "step")));
    sqlite3_bind_int(st, 4, 0);
    sqlite3_bind_int(st, 5, toInt(field(e, "eventKeyType01")));
    sqlite3_bind_text(st, 6, texts[1].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 7, toInt(field(e, "eventKeyType02")));
    sqlite3_bind_text(st, 8, texts[2].c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 9, texts[3].c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
  }
  sqlite3_finalize(st);
  if (ok) ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    // Nothing of the batch stays: the events stay in memory for the next try.
    const int cache = s.controller ? static_cast<int>(s.controller->maxCache) : 0;
    warnOnce("Tracking database: cannot add " + std::to_string(records.size()) + " events (" + sqlite3_errmsg(db) +
             "); they stay in memory, at most " + std::to_string(cache) +
             " events: past that the least important are dropped and counted in the log");
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
  }
  return ok;
}

int getCount() {
  sqlite3* db = openDB();
  if (!db) return 0;
  sqlite3_stmt* st = nullptr;
  int count = 0;
  if (sqlite3_prepare_v2(db, "select count(*) from trackingdb", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW)
    count = sqlite3_column_int(st, 0);
  sqlite3_finalize(st);
  return count;
}

namespace {
const char kSelect[] =
    "select *, rowid from trackingdb order by priority asc, session asc, step asc, rowid asc limit ?";
}  // namespace

std::vector<Event> selectEvents(int n, bool filtered, std::vector<long long>* rows) {
  std::vector<Event> out;
  sqlite3* db = openDB();
  if (!db || n <= 0) return out;
  const std::set<long long>& taken = state().takenRows;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int64(st, 1, static_cast<long long>(n) + static_cast<long long>(taken.size()));
    while (out.size() < static_cast<size_t>(n) && sqlite3_step(st) == SQLITE_ROW) {
      if (taken.count(sqlite3_column_int64(st, 9))) continue;
      Event e;
      e["session"] = columnText(st, 0);
      e["eventType"] = std::to_string(sqlite3_column_int(st, 1));
      e["step"] = std::to_string(sqlite3_column_int(st, 2));
      e["eventKeyType01"] = std::to_string(sqlite3_column_int(st, 4));
      e["eventValue01"] = columnText(st, 5);
      e["eventKeyType02"] = std::to_string(sqlite3_column_int(st, 6));
      e["eventValue02"] = columnText(st, 7);
      e["timestamp"] = columnText(st, 8);
      if (filtered && !allowEvent(toInt(e["eventType"]))) continue;
      out.push_back(std::move(e));
      if (rows) rows->push_back(sqlite3_column_int64(st, 9));
    }
  } else {
    printLog("Error while selecting events '%s'", sqlite3_errmsg(db));
  }
  sqlite3_finalize(st);
  return out;
}

namespace {

// Deletes the rows in one transaction: the number deleted, or -1 (nothing
// deleted) with `why` saying what failed.
int deleteRows(const std::set<long long>& rows, std::string& why) {
  sqlite3* db = openDB();
  if (!db) {
    why = "the file cannot be opened";
    return -1;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "delete from trackingdb where rowid = ?", -1, &st, nullptr) != SQLITE_OK) {
    why = sqlite3_errmsg(db);
    return -1;
  }
  int deleted = 0;
  bool ok = sqlite3_exec(db, "begin", nullptr, nullptr, nullptr) == SQLITE_OK;
  for (auto it = rows.begin(); ok && it != rows.end(); ++it) {
    sqlite3_bind_int64(st, 1, *it);
    ok = sqlite3_step(st) == SQLITE_DONE;
    if (ok) deleted += sqlite3_changes(db);
    sqlite3_reset(st);
  }
  if (ok) ok = sqlite3_exec(db, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) why = sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (!ok) {
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    return -1;
  }
  return deleted;
}

}  // namespace

void deleteEvents(const std::vector<long long>& rows) {
  State& s = state();
  const size_t earlier = s.takenRows.size();
  s.takenRows.insert(rows.begin(), rows.end());
  if (s.takenRows.empty()) return;
  std::string why;
  const int deleted = deleteRows(s.takenRows, why);
  if (deleted < 0) {
    if (!rows.empty())
      warnLine("Tracking database: cannot remove %zu posted events (%s); no later post carries them, and they are "
               "removed once the file can be written",
               rows.size(), why.c_str());
    return;
  }
  s.takenRows.clear();
  if (earlier > 0) logLine("Tracking database: %zu posted events kept back are removed", earlier);
  printLog("'%d' events deleted", deleted);
}

void finishEvents() {
  State& s = state();
  deleteEvents({});
  if (!s.takenRows.empty())
    warnLine("Tracking database: %zu posted events cannot be removed; the next run posts them again",
             s.takenRows.size());
  reportDroppedEvents();
}

void removeDisabledEvents() {
  State& s = state();
  if (!s.dbCreated) return;
  sqlite3* db = openDB();
  if (!db) return;
  std::vector<int> refused;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr) == SQLITE_OK) {
    sqlite3_bind_int(st, 1, 1000);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int type = sqlite3_column_int(st, 1);
      if (!allowEvent(type) && std::find(refused.begin(), refused.end(), type) == refused.end())
        refused.push_back(type);
    }
  }
  sqlite3_finalize(st);
  for (int type : refused) {
    st = nullptr;
    if (sqlite3_prepare_v2(db, "delete from trackingdb where eventType=?", -1, &st, nullptr) != SQLITE_OK) {
      printLog("Remove Disabled Events : Unable to prepare statement.");
      break;
    }
    sqlite3_bind_int(st, 1, type);
    const bool done = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_finalize(st);
    if (!done) {
      printLog("Remove Disabled Events : Unable to execute statement.");
      break;
    }
  }
}

}  // namespace mtx
