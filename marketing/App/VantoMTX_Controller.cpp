// The request controller: one request in flight, the queue sent in order
// from a 0.04 s tick, event posts after the start delay and then at each
// interval, and the 40-second watch for a reply.
#include <algorithm>

#include "App/MTXInternal.h"
#include "App/VantoMTX_Network.h"

namespace mtx {

// Puts the controller back to an idle start: the queue is emptied, no request counts as in flight,
// and appStartTime becomes the moment the start delay is measured from.
void controllerStart() {
  State& s = state();
  Controller& c = *s.controller;
  c.currState = 0;
  c.returnState = 0;
  s.connectionType = MTX_GetNetworkConnectionType();
  c.requestPending = false;
  c.receivedResponse = true;
  // With dbCreated false, the next database use runs createDB again, which picks the file name
  // anew from the user's sell id. The other two flags allow one set-aside and one warning per
  // start.
  s.dbCreated = false;
  s.dbSetAside = false;
  s.dbWarned = false;
  s.appStartTime = now();
  loadProductsData();
  if (s.user) s.user->itemsLastUpdated.reset();
  c.queue.clear();
  c.processStarted = false;
  c.timerRunning = true;
  c.lastTick = now();
}

// Looks only at waiting entries: controllerRun pops an entry before sending it, so a request
// already in flight is not seen here.
bool isHWIDRequestQueued() {
  const auto& q = state().controller->queue;
  return std::any_of(q.begin(), q.end(), [](const RequestEntry& e) { return e.state == 5; });
}

bool isUIDRequestQueued() {
  const auto& q = state().controller->queue;
  return std::any_of(q.begin(), q.end(), [](const RequestEntry& e) { return e.state == 3; });
}

// Takes the kind of request from currState, so callers set that first. For state 1 the body and
// its row ids are fixed now, at queueing, not at sending.
void prepareAndQueueRequest() {
  State& s = state();
  resolveAddresses();
  Controller& c = *s.controller;
  const int st = c.currState;
  if (st < 1 || st > 10 || st == 2 || st == 4 || st == 7) return;
  checkUserInfo();
  const std::string url = requestAddress(st);
  if (url.empty()) return;  // no service address configured: offline, nothing prepared
  RequestEntry entry{url, st, c.returnState, {}, {}};
  if (st == 1) entry.body = getEventsData(entry.rows);
  checkController();
  c.queue.push_back(std::move(entry));
}

void addState(int st) {
  State& s = state();
  Controller& c = *s.controller;
  c.currState = st;
  static const int kWithRequest[] = {1, 3, 5, 6, 7, 8, 9, 10};
  if (std::find(std::begin(kWithRequest), std::end(kWithRequest), st) == std::end(kWithRequest)) return;
  checkUserInfo();
  const int hw = s.user->hwid;
  if (!isHWIDRequestQueued() && (hw <= 0 || hw == 9879)) {
    // The hwid request goes in ahead of the wanted one. currState is switched to 5 just for that
    // call and then put back, because prepareAndQueueRequest reads it.
    c.currState = 5;
    prepareAndQueueRequest();
    c.currState = st;
  }
  prepareAndQueueRequest();
}

void sendQueuedRequest(const RequestEntry& entry) {
  State& s = state();
  Controller& c = *s.controller;
  c.currState = entry.state;
  c.returnState = entry.returnState;
  // Keeps the kind of request, since currState turns to 2 once the request has been started.
  s.networkState = c.currState;
  c.requestPending = true;
  if (!s.network) s.network = std::make_unique<Network>();
  s.network->startingByteIdx = 0;
  s.network->resumingDownload = false;
  const std::string url = substitutePlaceholders(entry.url);
  s.postRows = entry.rows;
  const bool started = c.currState == 1 ? s.network->urlPostRequest(url, entry.body) : s.network->urlRequest(url);
  c.currState = 2;
  if (!started) {
    // A request that cannot start fails at once, so the queue goes on.
    logLine("Warning!!!!!!Connection error. Please check network settings and server address. (cannot start '%s')",
            url.c_str());
    c.receivedResponse = true;
    networkHandlerErrorCallBack();
  }
}

// One tick sends at most one request. Event posts are considered only when the queue is empty, and
// addState(1) merely queues, so the post leaves on a later tick.
void controllerRun() {
  State& s = state();
  Controller& c = *s.controller;
  c.processStarted = true;
  if (!c.requestPending) {
    if (!c.queue.empty()) {
      RequestEntry entry = c.queue.front();
      c.queue.pop_front();
      sendQueuedRequest(entry);
    } else if (!(s.user && s.user->userLoggingDisabled)) {
      const double t = now();
      // With a startDelay of 10, the first tick more than 10 s after appStartTime is due;
      // startDelay then becomes -1 and cannot fire again. The interval counts from
      // lastEventsSentTime, and -1 turns it off.
      const bool due = c.forcePost || (c.startDelay > 0 && t - s.appStartTime > c.startDelay) ||
                       (c.interval != -1 && s.lastEventsSentTime && t - *s.lastEventsSentTime > c.interval);
      if (due) {
        // Memory goes to the table first, so that the filter, the delete and the count below cover
        // those events too.
        moveEventsToDatabase();
        removeDisabledEvents();
        deleteEvents({});  // rows the service took whose delete failed
        reportDroppedEvents();
        // A forced post keeps the eventsToPost already set.
        if (!c.forcePost) s.eventsToPost = (s.connectionType == "W" || s.connectionType == "G") ? 200 : 100;
        c.forcePost = false;
        c.startDelay = -1;
        s.lastEventsSentTime = t;
        // Taken rows still sit in the table: 12 rows with 12 taken leave nothing to post.
        if (getCount() > static_cast<int>(s.takenRows.size())) addState(1);
      }
    }
  }
  switch (c.currState) {
    case 0:
    case 2:
      if (!c.receivedResponse && now() - c.requestStartTime > 40) {
        // Set before the event goes out, so one missing reply is reported once and not at every
        // tick.
        c.receivedResponse = true;
        MTX_Events_Send(MTX_EVENT_NO_REPLY, nullptr);
      }
      break;
    case 4:
      printLog("Stopping");
      c.timerRunning = false;
      break;
    default:
      break;
  }
}

}  // namespace mtx
