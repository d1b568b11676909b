// The marketing client's module state and the pieces its entry points, its
// request controller, its event cache and its service replies share. One
// instance per process, created on first use and released by MTX_CleanUp.
#pragma once

#include <nlohmann/json.hpp>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "App/MTX.h"

struct sqlite3;

namespace mtx {

// The event database's connection: opened by the first operation after a
// controller start and kept until the next start or the module's clean-up,
// which close it.
class EventDatabase {
public:
  EventDatabase() = default;
  EventDatabase(const EventDatabase&) = delete;
  EventDatabase& operator=(const EventDatabase&) = delete;
  EventDatabase(EventDatabase&& other) noexcept;
  EventDatabase& operator=(EventDatabase&& other) noexcept;
  ~EventDatabase() { close(); }

  // The open connection to `path`, or null.
  sqlite3* handle(const std::string& path) const { return m_db && m_path == path ? m_db : nullptr; }
  void hold(sqlite3* db, const std::string& path);
  void close();

private:
  sqlite3* m_db = nullptr;
  std::string m_path;
};

// One usage event: texts under "eventType", "step", "session",
// "eventKeyType01", "eventValue01", "eventKeyType02", "eventValue02", "timestamp".
using Event = std::map<std::string, std::string>;

// One in-app message as the service sent it.
struct Message {
  nlohmann::json id;  // a text or an integer in the int range, as the service sent it
  std::string title, message, url, but1, but2, but3;
  bool hasBut2 = false, hasBut3 = false;
  nlohmann::json toJson() const;
  static Message fromJson(const nlohmann::json& j);
};

struct Banner {
  int bannerId = 0;
  std::string title, url, type;
  std::vector<unsigned char> imageData;
};

struct Ticker {
  int tickerId = 0;
  std::string title, url, message, type;
};

// The persisted user record (device defaults "mtxprods").
struct UserInfo {
  int vantoUID = 0, hwid = 0, appProdId = 0, appSellId = 0, hardwareId = 0;
  bool marketOpt = false, userRegistered = false;
  std::string email, password, dob, langCode, appVersion, deviceToken, userName, country;
  std::optional<double> itemsLastUpdated, listLastUpdated;
  bool hasTrackingData = false;
  std::map<std::string, Event> trackingData;  // "%d-%d" (type, counter) -> event
  bool hasEventsCounter = false;
  std::map<std::string, std::string> eventsCounter;  // type -> count, both decimal
  bool appLoggingDisabled = false, userLoggingDisabled = false;
  std::vector<int> disabledEvents;
  std::vector<Message> messages;
  std::vector<nlohmann::json> excludedMessageIds;

  nlohmann::json toJson() const;
  static UserInfo fromJson(const nlohmann::json& j);
  // Stores a message unless its id is excluded or already stored.
  void addMessage(const Message& m);
  // The answer to the first stored message: keep false removes and excludes it.
  void messageFinished(const nlohmann::json& id, bool keep);
};

// A queued request.
struct RequestEntry {
  std::string url;
  int state = 0;
  int returnState = 0;
  // An event post's body and the database rows of the events it carries.
  std::string body;
  std::vector<long long> rows;
};

class Network;

// The request controller's fields.
struct Controller {
  int currState = 0;
  int returnState = 0;
  bool requestPending = false;
  double interval = 0;     // seconds between posts; -1 none
  double maxCache = 0;     // size limit of the in-memory table
  double startDelay = 0;   // seconds; -1 once the first post is scheduled
  std::deque<RequestEntry> queue;
  bool forcePost = false;
  double requestStartTime = 0;
  bool receivedResponse = true;
  bool processStarted = false;
  bool timerRunning = false;
  double lastTick = 0;
};

class DMGController;
class DMGImageLoader;
class DMGLogin;

struct State {
  std::unique_ptr<Controller> controller;
  std::unique_ptr<UserInfo> user;
  std::unique_ptr<Network> network;
  std::vector<MTX_Callback> callbacks;
  bool hasRegistry = false;
  // The alert shown: the message's id, or none.
  bool alertShown = false;
  nlohmann::json alertMessageId;
  bool requiredToShowAlert = false;
  bool forcePosting = false;
  std::string connectionType = "N";
  std::string sessionId;
  int stepNum = 0;
  std::vector<int> eventsOrder;
  int eventsToPost = 100;  // the next post's batch size
  std::vector<long long> postRows;  // the database rows the post in flight carries
  // Rows of acknowledged posts whose delete failed (a full disk): no post
  // carries them again; they are deleted once the database can be written.
  std::set<long long> takenRows;
  long long droppedEvents = 0;  // dropped from the full in-memory table since the last line counting them
  bool dropping = false;        // a drop was logged since the table last reached the database
  bool addressesResolved = false;
  std::string serverAddr, trackingAddr;
  bool debugEnabled = false;
  int messageType = 0, bannerType = 0, tickerType = 0, maxTickers = 0;
  bool refreshEventFilters = true;
  double appStartTime = 0;
  std::optional<double> lastEventsSentTime;
  int networkState = 0;
  bool dbCreated = false;
  bool dbSetAside = false;  // a damaged file was moved aside in this run
  bool dbWarned = false;    // a database failure was logged in this run
  std::string dbPath;
  EventDatabase db;
  std::optional<Banner> currBanner;
  std::vector<Ticker> tickers;
  // Portal.
  MTXDMG_Callback dmgCallback = nullptr;
  std::unique_ptr<DMGController> dmgController;
  std::unique_ptr<DMGImageLoader> imageLoader;
  std::unique_ptr<DMGLogin> dmgLogin;
  std::string cachedHTMLData;
  bool showingMoreGames = false;
};

State& state();
// Verbose diagnostics: written only while debug is enabled.
void printLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Guards of the entry points.
void checkController();
void checkUserInfo();

// The event cache.
std::string utcTimestamp(double seconds);
void generateSession();
void setEventsPriority();
void fillEventsCounterDefaults();
void addEventToArray(int eventType, const Event& record);
// Counts one event the full in-memory table dropped, in the purge record and
// for the log: the first drop since the table last reached the database is
// logged at once, later ones by reportDroppedEvents.
void logPurgeEvent();
// Logs how many events the full in-memory table dropped since the last such line.
void reportDroppedEvents();
bool allowEvent(int eventType);
// Moves the in-memory events into the database (step order); they leave
// memory when the database took them or refused them for its size.
void moveEventsToDatabase();

// Events in the order a post reads them: by session, then by step.
void sortEvents(std::vector<Event>& events);

// The database, through the connection State::db keeps. A file that cannot
// be read as the event table is moved aside (logged once as a warning) and a
// new one is made; the events in memory then go into the new file.
void createDB();
// Adds the records in one transaction; false (nothing added) when any fails.
// A database already holding 10,000 events takes none: true, and the log
// counts them as dropped.
bool insertEvents(const std::vector<Event>& records);
int getCount();
// The first n events in post order, leaving out the rows the service took
// already; `filtered` leaves out refused types. `rows`, when given, receives
// each returned event's row id.
std::vector<Event> selectEvents(int n, bool filtered = true, std::vector<long long>* rows = nullptr);
// Deletes the rows the service took, with those whose delete failed before.
// Rows that cannot be deleted now are kept in State::takenRows (a new
// failure is logged); an empty list only tries those again.
void deleteEvents(const std::vector<long long>& rows);
// At the client's clean-up: deletes the taken rows it can and logs what is
// left, the dropped events not yet counted and the taken rows still in the
// database (the next run posts them again).
void finishEvents();
void removeDisabledEvents();

// The controller.
void controllerStart();
void controllerRun();
void addState(int s);
bool isHWIDRequestQueued();
bool isUIDRequestQueued();
void prepareAndQueueRequest();
void sendQueuedRequest(const RequestEntry& entry);

// Service requests and replies.
void resolveAddresses();
std::string requestAddress(int s);
// An event post's body: the next batch, whose row ids go into `rows`.
std::string getEventsData(std::vector<long long>& rows);
std::string substitutePlaceholders(std::string url);
void networkHandlerCallBack(const nlohmann::json& reply);
void networkHandlerErrorCallBack();
std::vector<unsigned char> base64Decode(const std::string& text);

// Messages.
void showMessages();
void dismissAlert(int buttonIndex, bool byPause);
std::string messageButtonLabel(const std::string& language, bool hasLink, int button);

// The user record's storage.
void loadProductsData();
void saveProductsData();

}  // namespace mtx
