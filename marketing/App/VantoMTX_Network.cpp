// Service requests and replies: the service addresses, each request's
// address and body, the request object, and what every reply and failure
// changes.
#include "App/VantoMTX_Network.h"

#include <cmath>
#include <cstdio>
#include <optional>

#include "App/MTXInternal.h"
#include "App/MTXJson.h"

namespace mtx {

using nlohmann::json;

namespace {

// Characters outside printable ASCII, and blanks, percent-escaped.
std::string escapeAddress(const std::string& address) {
  // The byte is read as unsigned so that UTF-8 bytes test as 0x7F or more instead of negative: "a
  // b" gives "a%20b", and the two bytes C3 A9 give "%C3%A9". A "%" already in the address is
  // printable and passes through, so text that was escaped before is not escaped twice.
  std::string out;
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) {
      // Room for "%", two hex digits and the closing zero.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string joinIds(const std::vector<json>& ids) {
  std::string out;
  for (const json& id : ids) {
    if (!out.empty()) out += ",";
    // dump() would put a text id in quotes, so texts are taken as they are and other ids in their
    // JSON form: "a7" and 12 join to "a7,12". An empty list gives an empty text.
    out += id.is_string() ? id.get<std::string>() : id.dump();
  }
  return out;
}

// A reply's integer: 0 when the key is missing or null; none (logged) when
// the value is not an integer in the int range.
std::optional<int> replyInt(const json& reply, const char* key) {
  // The optional keeps two cases apart that callers treat differently: a key left out counts as 0,
  // a value that cannot be read counts as a refusal. A reply without "resultCode" therefore reads
  // as code 0, which networkHandlerCallBack takes as success.
  auto it = reply.find(key);
  if (it == reply.end() || it->is_null()) return 0;
  std::optional<int> v = intFrom(*it);
  if (!v) logLine("Warning!!!!!! The reply's \"%s\" is not an integer the client can hold; refused", key);
  return v;
}

std::string replyText(const json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  // A number is accepted where a text is expected, so 12 reads as "12". Null, booleans, lists and
  // objects give an empty text, the same as a missing key.
  if (it->is_number()) return it->dump();
  return {};
}

// A ticker record; none when its id is refused.
std::optional<Ticker> tickerFrom(const json& entry) {
  const std::optional<int> id = replyInt(entry, "tickerId");
  // A record with no "tickerId" at all is kept with id 0; a value that is present but unreadable
  // drops it.
  if (!id) return std::nullopt;
  Ticker t;
  t.tickerId = *id;
  t.title = replyText(entry, "title");
  t.url = replyText(entry, "url");
  t.type = replyText(entry, "type");
  t.message = replyText(entry, "message");
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------

bool Network::started() {
  // Needs a controller in the state. The two fields open the wait for this request:
  // receivedResponse stays false until poll() sees the transfer end.
  State& s = state();
  s.controller->requestStartTime = now();
  s.controller->receivedResponse = false;
  return true;
}

bool Network::urlRequest(const std::string& address) {
  // Holds the address before escaping, and is set even when the start then fails. A POST leaves it
  // unchanged.
  lastRequestURL = address;
  if (!m_transfer.start(escapeAddress(address), nullptr, nullptr, 40, kMaxReply)) return false;
  return started();
}

bool Network::urlPostRequest(const std::string& address, const std::string& body) {
  if (!m_transfer.start(escapeAddress(address), &body, "application/json", 40, kMaxReply)) return false;
  return started();
}

void Network::poll() {
  // A joinable thread means a reply is being parsed. The transfer is not polled in that time,
  // which also ensures that startParse() never assigns over a running thread, since that would end
  // the program.
  if (m_parser.joinable()) {
    // The acquire load pairs with the release store at the worker's end: once it reads true,
    // m_reply, m_replyOk and m_parseError are complete and belong to the main thread again.
    if (m_parsed.load(std::memory_order_acquire)) finishParse();
    return;
  }
  HttpTransfer::Result r;
  if (!m_transfer.poll(r)) return;
  State& s = state();
  // Set for failed transfers as well: it says that the request has ended, not that it succeeded.
  if (s.controller) s.controller->receivedResponse = true;
  if (r.completed) returnContentType = r.contentType;
  // Only a 2xx reply is an answer; an error or proxy page is a failure and
  // keeps whatever the request carried.
  if (r.completed && r.status >= 200 && r.status < 300) {
    startParse(std::move(r.body));
    return;
  }
  // A transfer that broke off keeps its own error text; one that completed with a status outside
  // 2xx gets the status as its text.
  if (r.completed) r.error = "HTTP status " + std::to_string(r.status);
  logLine("Warning!!!!!!Connection error. Please check network settings and server address. (%s)", r.error.c_str());
  noofAttempts = 0;
  networkHandlerErrorCallBack();
}

void Network::startParse(std::string body) {
  // Must come before the thread starts, or poll() could take the flag of the previous parse for
  // this one. Relaxed order is enough because no worker exists yet.
  m_parsed.store(false, std::memory_order_relaxed);
  // The body and the old reply move into the worker, so neither is copied. The worker writes to
  // this object's members, so the object must outlive it; the destructor joins through
  // cancelRequest().
  m_parser = std::thread([this, body = std::move(body), done = std::move(m_done)]() mutable {
    done = nullptr;  // the last reply's tree is released here, off the frame
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
      m_reply = json::object();  // an empty reply reads as an empty answer
      m_replyOk = true;
    } else {
      m_replyOk = parseJson(body, m_reply, &m_parseError);
    }
    // Must stay the worker's last write: whatever it stored after this line could be read by the
    // main thread while half written.
    m_parsed.store(true, std::memory_order_release);
  });
}

void Network::finishParse() {
  // Hardly waits, as the flag was the worker's last step. After the join the thread is no longer
  // joinable, so poll() goes back to the transfer.
  m_parser.join();
  // The handler gets the tree from m_done, where it stays after the call. Freeing a large tree
  // here would cost frame time; the next startParse() hands it to the worker instead.
  m_done = std::move(m_reply);
  m_reply = nullptr;
  if (m_replyOk) {
    networkHandlerCallBack(m_done);
    return;
  }
  logLine("Warning!!!!!!Connection error. Please check network settings and server address. (the reply is not "
          "usable JSON: %s)",
          m_parseError.c_str());
  noofAttempts = 0;
  // Text that is not JSON ends the request just as a lost connection does, so the failure handler
  // decides what is kept.
  networkHandlerErrorCallBack();
}

void Network::cancelRequest() {
  // Runs neither handler, so requestPending and postRows are left to the caller. The join can last
  // as long as the parse of one reply, whose size kMaxReply limits.
  m_transfer.cancel();
  if (m_parser.joinable()) m_parser.join();
  m_reply = nullptr;
}

// ---------------------------------------------------------------------------

void resolveAddresses() {
  State& s = state();
  // Addresses and the debug switch are read once; later calls change nothing.
  if (s.addressesResolved) return;
  s.addressesResolved = true;
  Info& info = Info::get();
  std::string env = info.text("ServerEnvironment");
  if (!info.has("ServerEnvironment"))
    logLine("WARNING: ServerEnvironment is not specified in the info.plist file. SDK is connecting to live server.");
  // The comparison is exact, so "Stage" selects the live service just as a missing key does. The
  // warning above is logged for the missing key alone.
  if (env != "dev" && env != "int" && env != "stage") env = "live";
  s.serverAddr = info.service(env, "core");
  s.trackingAddr = info.service(env, "tracking");
  // The two addresses are judged separately, so one service can be offline while the other works.
  // An emptied address makes requestAddress() return an empty text for that service's requests.
  for (std::string* a : {&s.serverAddr, &s.trackingAddr})
    if (!a->empty() && !isWebAddress(*a)) {
      logLine("Service address '%s' is not http or https; the client stays offline for it", a->c_str());
      a->clear();
    }
  s.debugEnabled = info.flag("DebugEnabled");
  if (s.debugEnabled) logLine("WARNING: Debug is enabled.");
}

std::string requestAddress(int st) {
  // The numbers match those networkHandlerCallBack switches on, so a request added here needs a
  // case there too. An empty result means that there is nothing to send: the number is unknown or
  // its service has no address. A user record must exist.
  State& s = state();
  const UserInfo& u = *s.user;
  char query[128];
  // The longest id, -2147483648, gives 29 characters with version "1.0.1", well within the buffer.
  // The id sent is hardwareId, a different field from the hwid that reply 5 fills.
  auto prefix = [&](const char* apiVer) {
    std::snprintf(query, sizeof query, "hwId=%d&apiVer=%s", u.hardwareId, apiVer);
    return std::string(query);
  };
  const std::string& core = s.serverAddr;
  const std::string& tracking = s.trackingAddr;
  const std::string lang = u.langCode;
  switch (st) {
    // The address has no query; the data for this request is the JSON body from getEventsData().
    case 1:
      return tracking.empty() ? "" : tracking + "/tracking/api/core/logEvent";
    case 3:
      return core.empty() ? "" : core + "/user/api/iphone/getUid?" + prefix("1.0.0") + "&udid=" + Defaults::get().deviceId();
    // Sends the device model and no hwId, because the reply to this request is what supplies
    // u.hwid.
    case 5:
      return core.empty() ? "" : core + "/product/api/iphone/getHwId?apiVer=1.1.3&appleDeviceString=" + deviceModel();
    case 6:
      return tracking.empty() ? ""
                              : tracking + "/tracking/api/core/getSellIdStatus?" + prefix("1.0.0") +
                                    "&sellId=" + std::to_string(u.appSellId);
    case 8:
      return core.empty() ? ""
                          : core + "/m2u/api/core/getBanner?" + prefix("1.0.1") + "&uid=" + std::to_string(u.vantoUID) +
                                "&sellId=" + std::to_string(u.appSellId) + "&language=" + lang +
                                "&type=" + std::to_string(s.bannerType);
    case 9:
      return core.empty() ? ""
                          : core + "/m2u/api/core/getTickers?" + prefix("1.0.1") + "&uid=" + std::to_string(u.vantoUID) +
                                "&sellId=" + std::to_string(u.appSellId) + "&language=" + lang +
                                "&type=" + std::to_string(s.tickerType) + "&maxTickers=" + std::to_string(s.maxTickers);
    // excludeIds lists the messages that messageFinished() has put aside; ids 12 and "a7" are sent
    // as excludeIds=12,a7.
    case 10:
      return core.empty() ? ""
                          : core + "/m2u/api/core/getMessage?" + prefix("1.0.1") + "&uid=" + std::to_string(u.vantoUID) +
                                "&sellId=" + std::to_string(u.appSellId) + "&language=" + lang +
                                "&type=" + std::to_string(s.messageType) + "&excludeIds=" + joinIds(u.excludedMessageIds);
    default:
      return "";
  }
}

std::string substitutePlaceholders(std::string url) {
  const UserInfo& u = *state().user;
  // The placeholder is replaced only when a positive id is known; otherwise it stays in the
  // address. With uid 42 and hwid 7, "uid=-1&hwId=-1" becomes "uid=42&hwId=7".
  if (u.vantoUID > 0 && url.find("uid=-1") != std::string::npos)
    replaceAll(url, "uid=-1", "uid=" + std::to_string(u.vantoUID));
  if (u.hwid > 0) {
    // One of the two hwId placeholders is replaced per call: "hwId=9879" is looked for only when
    // "hwId=-1" is absent.
    if (url.find("hwId=-1") != std::string::npos)
      replaceAll(url, "hwId=-1", "hwId=" + std::to_string(u.hwid));
    else if (url.find("hwId=9879") != std::string::npos)
      replaceAll(url, "hwId=9879", "hwId=" + std::to_string(u.hwid));
  }
  return url;
}

std::string getEventsData(std::vector<long long>& rows) {
  State& s = state();
  // Must come before the selection below, which can then include events that had not yet reached
  // the database.
  moveEventsToDatabase();
  const UserInfo& u = *s.user;
  json body = {{"uid", std::to_string(u.vantoUID)},
               {"sellId", std::to_string(u.appSellId)},
               {"now_timestamp", utcTimestamp(now())},
               {"timezone", timeZoneAbbreviation()},
               {"networkAccess", s.connectionType},
               {"buildId", u.appVersion},
               {"hwId", std::to_string(u.hwid)},
               {"firmwareVer", systemVersion()}};
  // The rows must belong to the events in this body, so nothing from an earlier call may stay in
  // the list.
  rows.clear();
  std::vector<Event> events = selectEvents(s.eventsToPost, true, &rows);
  // With no events selected the body has no "events" key at all, rather than an empty list.
  if (!events.empty()) {
    json list = json::array();
    for (const Event& e : events) list.push_back(json(e));
    body["events"] = list;
  }
  return body.dump();
}

namespace {

// The message a reply carries: none when it carries no "messageId"; refused
// (false) when the id is neither a string nor an integer in the int range.
bool messageFrom(const json& reply, const UserInfo& u, std::optional<Message>& out) {
  // Three outcomes: false for a refused id, true with out left empty for a reply without a
  // message, and true with out filled.
  auto id = reply.find("messageId");
  if (id == reply.end() || id->is_null()) return true;
  if (!id->is_string() && !(id->is_number() && intFrom(*id))) return false;
  Message m;
  // Kept in the JSON type it came in. The text "12" and the number 12 are different ids when
  // messages are compared later.
  m.id = *id;
  m.title = replyText(reply, "title");
  m.message = replyText(reply, "message");
  m.url = replyText(reply, "url");
  const bool hasLink = !m.url.empty();
  m.but1 = messageButtonLabel(u.langCode, hasLink, 0);
  m.hasBut2 = hasLink;
  if (hasLink) m.but2 = messageButtonLabel(u.langCode, true, 1);
  out = std::move(m);
  return true;
}

}  // namespace

void networkHandlerCallBack(const json& given) {
  State& s = state();
  // A reply that is valid JSON but not an object, such as a list, is read as an empty object and
  // so gets result code 0.
  const json& reply = given.is_object() ? given : json::object();
  const std::optional<int> resultCode = replyInt(reply, "resultCode");
  if (!resultCode) {
    // A reply whose result cannot be read answers nothing: as a failure, it
    // keeps whatever the request carried.
    networkHandlerErrorCallBack();
    return;
  }
  const int code = *resultCode;
  // Error events carry a pointer into this text, which is valid only until the function returns.
  const std::string codeText = std::to_string(code);
  UserInfo& u = *s.user;
  switch (s.networkState) {
    case 1:
      // In every case here a code of 0 or more is success and a negative one is the service's
      // refusal. Posted events leave the database on success alone; after a refusal the row list
      // is emptied but the events stay stored for a later post.
      if (code >= 0) {
        if (s.forcePosting) MTX_Events_Send(MTX_EVENT_POSTING_DONE, nullptr);
        deleteEvents(s.postRows);
      } else if (s.forcePosting) {
        MTX_Events_Send(MTX_EVENT_POSTING_ERROR, const_cast<char*>(codeText.c_str()));
      }
      s.postRows.clear();
      s.forcePosting = false;
      break;
    case 3:
      if (code >= 0) {
        // A refused uid leaves the stored one as it was, and the flow still goes on to the waiting
        // request.
        if (const std::optional<int> uid = replyInt(reply, "uid")) {
          u.vantoUID = *uid;
          saveProductsData();
        }
        const int back = s.controller->returnState;
        // Cleared before addState() so that the waiting request is resumed once. If a banner
        // request had to fetch the uid first, back is 8 and the banner request is queued now.
        s.controller->returnState = 0;
        addState(back);
      } else if (s.controller->returnState == 8) {
        // The banner request waiting behind this one will not be sent, so its own error event is
        // raised here.
        MTX_Events_Send(MTX_EVENT_BANNER_ERROR, const_cast<char*>(codeText.c_str()));
      } else if (s.controller->returnState == 9) {
        MTX_Events_Send(MTX_EVENT_TICKERS_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    case 5:
      if (code >= 0) {
        if (const std::optional<int> hw = replyInt(reply, "hwId")) {
          u.hwid = *hw;
          saveProductsData();
        }
      }
      break;
    case 6:
      if (code >= 0) {
        const std::optional<int> disabled = replyInt(reply, "appDisabled");
        if (!disabled) break;  // the switches stay as they were
        u.appLoggingDisabled = *disabled != 0;
        // The new list replaces the old one: a reply without "eventsDisabled" enables every event
        // type again.
        u.disabledEvents.clear();
        auto list = reply.find("eventsDisabled");
        if (list != reply.end() && list->is_array())
          for (const json& e : *list) {
            if (const std::optional<int> type = intFrom(e)) u.disabledEvents.push_back(*type);
            else logLine("Warning!!!!!! An \"eventsDisabled\" element is not an event type; skipped");
          }
        printLog("Received Sell ID Status; Logging Disabled: %d", u.appLoggingDisabled ? 1 : 0);
        for (int t : u.disabledEvents) printLog("Disabled event: %d", t);
      }
      break;
    case 8: {
      // A negative code and a refused id both end as no value, so they share one error path. In
      // the second case the text sent is the code itself, for example "0".
      const std::optional<int> bannerId = code >= 0 ? replyInt(reply, "bannerId") : std::nullopt;
      if (bannerId) {
        Banner b;
        b.bannerId = *bannerId;
        b.title = replyText(reply, "title");
        b.url = replyText(reply, "url");
        b.type = replyText(reply, "type");
        b.imageData = base64Decode(replyText(reply, "image"));
        // The event passes a pointer to the copy in the state, because b ends with this block.
        s.currBanner = b;
        MTX_Events_Send(MTX_EVENT_BANNER, &*s.currBanner);
      } else {
        MTX_Events_Send(MTX_EVENT_BANNER_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    }
    case 9:
      if (code >= 0) {
        // The old tickers go only when a successful reply arrives; a refusal keeps them. Entries
        // that are not objects or whose id is refused are left out, so the event can carry an
        // empty list.
        s.tickers.clear();
        auto list = reply.find("tickers");
        if (list != reply.end() && list->is_array())
          for (const json& e : *list)
            if (e.is_object())
              if (std::optional<Ticker> t = tickerFrom(e)) s.tickers.push_back(std::move(*t));
        MTX_Events_Send(MTX_EVENT_TICKERS, &s.tickers);
      } else {
        MTX_Events_Send(MTX_EVENT_TICKERS_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    case 10:
      if (code >= 0) {
        std::optional<Message> m;
        if (!messageFrom(reply, u, m)) {
          logLine("Warning!!!!!! The message's \"messageId\" is neither a text nor an integer; the message is refused");
          static char refused[] = "messageId";
          MTX_Events_Send(MTX_EVENT_MESSAGE_ERROR, refused);
        } else {
          // addMessage() ignores a message that is already stored or excluded. The event is sent
          // in either case, and also when the reply held no message.
          if (m) {
            u.addMessage(*m);
            saveProductsData();
          }
          MTX_Events_Send(MTX_EVENT_MESSAGE, nullptr);
        }
      } else {
        MTX_Events_Send(MTX_EVENT_MESSAGE_ERROR, const_cast<char*>(codeText.c_str()));
      }
      // Runs after refusals too, so a message stored earlier and not yet answered gets its alert
      // again.
      showMessages();
      break;
    default:
      break;
  }
  // Cleared last: the events above and addState() run while the request still counts as pending.
  if (s.controller) s.controller->requestPending = false;
}

void networkHandlerErrorCallBack() {
  State& s = state();
  if (!s.controller) return;
  // The uid or hwId request was made on behalf of a banner or ticker request, so whoever waits for
  // that one is told that no reply came. A failed request 8, 9 or 10 sends no event from here.
  if ((s.networkState == 3 || s.networkState == 5) &&
      (s.controller->returnState == 8 || s.controller->returnState == 9))
    MTX_Events_Send(MTX_EVENT_NO_REPLY, nullptr);
  if (s.networkState == 1) {
    s.postRows.clear();  // the events stay in the database for the next post
    if (s.forcePosting) {
      MTX_Events_Send(MTX_EVENT_NO_REPLY, nullptr);
      s.forcePosting = false;
    }
  }
  s.controller->requestPending = false;
}

}  // namespace mtx
