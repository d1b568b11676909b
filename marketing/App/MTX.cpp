// The marketing client's entry points, its callback registry and module state.
#include "App/MTX.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>

#include "App/MTXInternal.h"
#include "App/VantoMTX_Network.h"
#include "DMG/DMGController.h"

namespace mtx {

// Holds the marketing client's state in one object, built on first use, and offers the calls that
// log events, fetch messages, open the games portal and notify registered callbacks. Most calls
// only record data or queue a numbered state; the controller works when MTX_Poll runs it, so the
// host has to keep polling. Controller and user record are created on demand by the two check
// functions, and code that skips those tests the pointers itself. MTX_CleanUp saves, shuts down
// and resets the whole object, after which callbacks must be registered again.
State& state() {
  static State s;
  return s;
}

// Drops the text unless debugging is on and cuts it at 2047 characters. The finished text goes on
// through "%s", so percent signs in it are not read as formats again.
void printLog(const char* format, ...) {
  if (!state().debugEnabled) return;
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  logLine("%s", text);
}

// The first call creates and starts the controller; later calls switch its timer back on if its
// process has not started.
void checkController() {
  State& s = state();
  if (!s.controller) {
    s.controller = std::make_unique<Controller>();
    controllerStart();
    MTXDMG_SendLogin();
    MTXDMG_StartUp();
  } else if (!s.controller->processStarted) {
    s.controller->timerRunning = true;
  }
}

void checkUserInfo() {
  State& s = state();
  if (!s.user) {
    s.user = std::make_unique<UserInfo>();
    // -1 means no UID yet; logging and message calls test for it and queue state 3.
    s.user->vantoUID = -1;
  }
}

}  // namespace mtx

using namespace mtx;

void MTX_SetPlatform(const mtx::Platform& platform) { mtx::setPlatform(platform); }

// Null and duplicate callbacks are refused with 0, but hasRegistry is set even then, so
// MTX_Events_Send no longer warns.
int MTX_RegisterHandler(MTX_Callback callback) {
  State& s = state();
  s.hasRegistry = true;
  if (!callback || std::find(s.callbacks.begin(), s.callbacks.end(), callback) != s.callbacks.end()) {
    logLine("Warning!!!!!! Call back event handler is already registered.");
    return 0;
  }
  s.callbacks.push_back(callback);
  return 1;
}

int MTX_UnregisterHandler(MTX_Callback callback) {
  State& s = state();
  auto it = std::find(s.callbacks.begin(), s.callbacks.end(), callback);
  if (!s.hasRegistry || it == s.callbacks.end()) {
    logLine("Warning!!!!!! Call back event handler not registered.");
    return 0;
  }
  s.callbacks.erase(it);
  return 1;
}

void MTX_Events_Send(MTX_EventID id, void* payload) {
  State& s = state();
  if (!s.hasRegistry) {
    logLine("Warning!!!!!! Please register call back event handler.");
    return;
  }
  // Because the loop runs over the copy, a callback removed during the dispatch still receives
  // this event.
  const std::vector<MTX_Callback> callbacks = s.callbacks;  // a callback may unregister itself
  for (MTX_Callback cb : callbacks) cb(id, payload);
}

// Values out of range are replaced by a default, not clamped: a startDelay of 5 becomes 60, not
// 10, and a sendInterval of 300 becomes 600 while 301 is kept. A sendInterval of -1 is also
// accepted.
int MTX_SetLoggingConfig(double startDelay, double sendInterval, double maxCache) {
  checkController();
  Controller& c = *state().controller;
  c.startDelay = (startDelay >= 10 && startDelay < 180) ? startDelay : 60;
  c.interval = (sendInterval == -1 || (sendInterval > 300 && sendInterval < 3600)) ? sendInterval : 600;
  c.maxCache = (maxCache > 0 && maxCache < 100) ? maxCache : 100;
  return 1;
}

void MTX_SetLoggingDisable(bool disable) {
  checkController();
  checkUserInfo();
  state().user->userLoggingDisabled = disable;
  saveProductsData();  // an opt-out must survive a crash
}

// Answers 1 when the event is recorded and also when the user has opted out, where nothing is
// stored; 0 means the event filter refused it. The ids are updated before the filter is asked, so
// a refused event still changes them.
int MTX_LogVantoServer(int hwId, int prodId, int sellId, const char* appVersion, int eventType, int keyType1,
                       const char* value1, int keyType2, const char* value2, double date) {
  checkController();
  checkUserInfo();
  State& s = state();
  Controller& c = *s.controller;
  UserInfo& u = *s.user;
  if (u.userLoggingDisabled) return 1;
  if (s.sessionId.empty()) generateSession();
  if (!u.hasEventsCounter) fillEventsCounterDefaults();
  // Zero means not configured; these match the fallbacks of MTX_SetLoggingConfig.
  if (c.startDelay == 0) c.startDelay = 60;
  if (c.interval == 0) c.interval = 600;
  if (c.maxCache == 0) c.maxCache = 100;
  const bool idsChanged = u.hardwareId != hwId || u.appProdId != prodId || u.appSellId != sellId;
  u.hardwareId = hwId;
  u.appProdId = prodId;
  u.appSellId = sellId;
  u.appVersion = appVersion ? appVersion : "";
  if (idsChanged) saveProductsData();
  if (s.refreshEventFilters) {
    addState(6);
    s.refreshEventFilters = false;
  }
  if (!allowEvent(eventType)) return 0;
  if (u.vantoUID == -1 && !isUIDRequestQueued()) addState(3);
  u.hasTrackingData = true;
  Event e;
  e["eventType"] = std::to_string(eventType);
  // Counted after the filter, so refused events leave no gap in the steps.
  e["step"] = std::to_string(++s.stepNum);
  e["session"] = s.sessionId;
  e["eventKeyType01"] = std::to_string(keyType1);
  e["eventValue01"] = value1 ? value1 : "";
  e["eventKeyType02"] = std::to_string(keyType2);
  e["eventValue02"] = value2 ? value2 : "";
  e["timestamp"] = utcTimestamp(date);
  // With 100 events in memory, they are moved out before the 101st is added.
  if (u.trackingData.size() > 99) moveEventsToDatabase();
  addEventToArray(eventType, e);
  return 1;
}

// Sets flags and a batch size only; nothing is sent from here. It works without a controller,
// since forcePosting is kept in the state.
int MTX_PostEventsData() {
  State& s = state();
  if (s.controller) s.controller->forcePost = true;
  s.forcePosting = true;
  s.eventsToPost = (s.connectionType == "W" || s.connectionType == "G") ? 200 : 100;
  return 1;
}

// Messages already held are shown at once. Otherwise state 10 is queued, or, when the UID is
// unknown and not yet requested, state 3 with 10 noted as returnState.
int MTX_GetMessage(int hwId, int prodId, int sellId, const char* language, int messageType) {
  checkController();
  checkUserInfo();
  State& s = state();
  UserInfo& u = *s.user;
  u.hardwareId = hwId;
  u.appProdId = prodId;
  u.appSellId = sellId;
  u.langCode = language ? language : "";
  s.messageType = messageType;
  if (!u.messages.empty()) {
    showMessages();
    return 1;
  }
  if (u.vantoUID == -1 && !isUIDRequestQueued()) {
    s.controller->returnState = 10;
    addState(3);
  } else {
    addState(10);
  }
  return 1;
}

namespace {
// Passes on only the closing of the portal; other portal events stop here.
void portalEventHandler(MTX_EventID id, void* payload) {
  if (id == MTX_EVENT_PORTAL_CLOSED) MTX_Events_Send(id, payload);
}
}  // namespace

int MTX_ShowMoreGames(int hwId, int prodId, int sellId, const char* language, const char* version,
                      const char* context) {
  MTXDMG_RegisterHandler(portalEventHandler);
  State& s = state();
  // An hwId of -1 or 9879 gives way to the stored hwid, if there is a positive one. No user record
  // is created for this.
  if ((hwId == -1 || hwId == 9879) && s.user && s.user->hwid > 0) hwId = s.user->hwid;
  return MTXDMG_EnterMoreGames(hwId, prodId, sellId, language, version, context);
}

void MTX_Pause() {
  State& s = state();
  if (s.alertShown) {
    // Remembered so that MTX_Resume shows the messages again.
    s.requiredToShowAlert = true;
    dismissAlert(0, true);
  }
  if (s.showingMoreGames) MTXDMG_PauseMoreGames();
}

void MTX_Resume() {
  State& s = state();
  logLine("MTX_Resume");
  if (s.requiredToShowAlert) {
    s.requiredToShowAlert = false;
    showMessages();
  }
  if (s.showingMoreGames) MTXDMG_ResumeMoreGames();
}

// Saving and finishing events must come before the reset, which destroys the user record and
// controller they work from.
int MTX_CleanUp() {
  State& s = state();
  saveProductsData();
  if (s.controller) {
    finishEvents();
    s.controller->currState = 4;
  }
  if (s.alertShown) dismissAlert(0, false);
  MTXDMG_CleanUp();
  // Controller, record, network, registry, session and addresses go; the
  // module is as a new process has it.
  s = State();
  return 1;
}

std::string MTX_GetNetworkConnectionType() {
  const Platform& p = platform();
  const char* type = p.connectionType(p.user);
  // The null test must come first, as a std::string cannot be built from a null pointer.
  if (!type || (std::string(type) != "W" && std::string(type) != "G")) return "N";
  return type;
}

void MTX_Poll() {
  State& s = state();
  if (s.network) s.network->poll();
  // Limits the controller to one run per 0.04 s. Polled every 0.033 s, it runs on every second
  // call (0.066 s); a long pause leads to one run, not several to catch up.
  if (s.controller && s.controller->timerRunning && now() - s.controller->lastTick >= 0.04) {
    s.controller->lastTick = now();
    controllerRun();
  }
  dmgPoll();
}

void MTX_AlertAnswered(int buttonIndex) {
  State& s = state();
  if (!s.alertShown) return;
  dismissAlert(buttonIndex, false);
}

bool MTX_IsAlertShown() { return state().alertShown; }

// Stored events come first, then those in memory. Only the memory part is sorted here, and
// trackingData keeps its entries.
std::vector<std::map<std::string, std::string>> MTX_CopyRecordedEvents() {
  State& s = state();
  std::vector<Event> out;
  if (!s.user) return out;
  out = selectEvents(10001, false);  // the database as a post reads it, every type included
  std::vector<Event> memory;
  for (const auto& [key, e] : s.user->trackingData) memory.push_back(e);
  sortEvents(memory);
  out.insert(out.end(), memory.begin(), memory.end());
  return out;
}

// Answers false while there is no user record, and does not create one.
bool MTX_IsLoggingDisabled() {
  State& s = state();
  return s.user && s.user->userLoggingDisabled;
}
