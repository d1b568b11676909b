// Service requests and replies: the service addresses, each request's
// address and body, the request object, and what every reply and failure
// changes.
#include "App/VantoMTX_Network.h"

#include <cmath>
#include <cstdio>

#include "App/MTXInternal.h"

namespace mtx {

using nlohmann::json;

namespace {

// Characters outside printable ASCII, and blanks, percent-escaped.
std::string escapeAddress(const std::string& address) {
  std::string out;
  for (unsigned char c : address) {
    if (c <= 0x20 || c >= 0x7F) {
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
    out += id.is_string() ? id.get<std::string>() : id.dump();
  }
  return out;
}

int replyInt(const json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return 0;
  if (it->is_number()) return static_cast<int>(std::trunc(it->get<double>()));
  if (it->is_string()) return std::atoi(it->get<std::string>().c_str());
  if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
  return 0;
}

std::string replyText(const json& reply, const char* key) {
  auto it = reply.find(key);
  if (it == reply.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number()) return it->dump();
  return {};
}

Ticker tickerFrom(const json& entry) {
  Ticker t;
  t.tickerId = replyInt(entry, "tickerId");
  t.title = replyText(entry, "title");
  t.url = replyText(entry, "url");
  t.type = replyText(entry, "type");
  t.message = replyText(entry, "message");
  return t;
}

}  // namespace

// ---------------------------------------------------------------------------

bool Network::started() {
  State& s = state();
  s.controller->requestStartTime = now();
  s.controller->receivedResponse = false;
  return true;
}

bool Network::urlRequest(const std::string& address) {
  lastRequestURL = address;
  if (!m_transfer.start(escapeAddress(address), nullptr, nullptr, 40, kMaxReply)) return false;
  return started();
}

bool Network::urlPostRequest(const std::string& address, const std::string& body) {
  if (!m_transfer.start(escapeAddress(address), &body, "application/json", 40, kMaxReply)) return false;
  return started();
}

void Network::poll() {
  HttpTransfer::Result r;
  if (!m_transfer.poll(r)) return;
  State& s = state();
  if (s.controller) s.controller->receivedResponse = true;
  if (r.completed) returnContentType = r.contentType;
  // Only a 2xx reply is an answer; an error or proxy page is a failure and
  // keeps whatever the request carried.
  bool ok = r.completed && r.status >= 200 && r.status < 300;
  std::string body;
  if (ok) {
    body = r.body;
    const char* blanks = " \t\r\n";
    body.erase(0, body.find_first_not_of(blanks) == std::string::npos ? body.size() : body.find_first_not_of(blanks));
    body.erase(body.find_last_not_of(blanks) + 1);
    if (!body.empty() && !json::accept(body)) {
      ok = false;
      r.error = "the reply is not JSON";
    }
  } else if (r.completed) {
    r.error = "HTTP status " + std::to_string(r.status);
  }
  if (ok) {
    networkHandlerCallBack(body);
    return;
  }
  logLine("Warning!!!!!!Connection error. Please check network settings and server address. (%s)", r.error.c_str());
  noofAttempts = 0;
  networkHandlerErrorCallBack();
}

// ---------------------------------------------------------------------------

void resolveAddresses() {
  State& s = state();
  if (s.addressesResolved) return;
  s.addressesResolved = true;
  Info& info = Info::get();
  std::string env = info.text("ServerEnvironment");
  if (!info.has("ServerEnvironment"))
    logLine("WARNING: ServerEnvironment is not specified in the info.plist file. SDK is connecting to live server.");
  if (env != "dev" && env != "int" && env != "stage") env = "live";
  s.serverAddr = info.service(env, "core");
  s.trackingAddr = info.service(env, "tracking");
  for (std::string* a : {&s.serverAddr, &s.trackingAddr})
    if (!a->empty() && !isWebAddress(*a)) {
      logLine("Service address '%s' is not http or https; the client stays offline for it", a->c_str());
      a->clear();
    }
  s.debugEnabled = info.flag("DebugEnabled");
  if (s.debugEnabled) logLine("WARNING: Debug is enabled.");
}

std::string requestAddress(int st) {
  State& s = state();
  const UserInfo& u = *s.user;
  char query[128];
  auto prefix = [&](const char* apiVer) {
    std::snprintf(query, sizeof query, "hwId=%d&apiVer=%s", u.hardwareId, apiVer);
    return std::string(query);
  };
  const std::string& core = s.serverAddr;
  const std::string& tracking = s.trackingAddr;
  const std::string lang = u.langCode;
  switch (st) {
    case 1:
      return tracking.empty() ? "" : tracking + "/tracking/api/core/logEvent";
    case 3:
      return core.empty() ? "" : core + "/user/api/iphone/getUid?" + prefix("1.0.0") + "&udid=" + Defaults::get().deviceId();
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
  if (u.vantoUID > 0 && url.find("uid=-1") != std::string::npos)
    replaceAll(url, "uid=-1", "uid=" + std::to_string(u.vantoUID));
  if (u.hwid > 0) {
    if (url.find("hwId=-1") != std::string::npos)
      replaceAll(url, "hwId=-1", "hwId=" + std::to_string(u.hwid));
    else if (url.find("hwId=9879") != std::string::npos)
      replaceAll(url, "hwId=9879", "hwId=" + std::to_string(u.hwid));
  }
  return url;
}

std::string getEventsData() {
  State& s = state();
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
  std::vector<Event> events = selectEvents(s.eventsToPost);
  if (!events.empty()) {
    json list = json::array();
    for (const Event& e : events) list.push_back(json(e));
    body["events"] = list;
    s.eventsToPost = static_cast<int>(events.size());
  }
  return body.dump();
}

void networkHandlerCallBack(const std::string& text) {
  State& s = state();
  json reply = json::parse(text, nullptr, false);
  if (!reply.is_object()) reply = json::object();
  const int code = replyInt(reply, "resultCode");
  const std::string codeText = std::to_string(code);
  UserInfo& u = *s.user;
  switch (s.networkState) {
    case 1:
      if (code >= 0) {
        if (s.forcePosting) MTX_Events_Send(MTX_EVENT_POSTING_DONE, nullptr);
        deleteEvents(s.eventsToPost);
      } else if (s.forcePosting) {
        MTX_Events_Send(MTX_EVENT_POSTING_ERROR, const_cast<char*>(codeText.c_str()));
      }
      s.forcePosting = false;
      break;
    case 3:
      if (code >= 0) {
        u.vantoUID = replyInt(reply, "uid");
        saveProductsData();
        const int back = s.controller->returnState;
        s.controller->returnState = 0;
        addState(back);
      } else if (s.controller->returnState == 8) {
        MTX_Events_Send(MTX_EVENT_BANNER_ERROR, const_cast<char*>(codeText.c_str()));
      } else if (s.controller->returnState == 9) {
        MTX_Events_Send(MTX_EVENT_TICKERS_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    case 5:
      if (code >= 0) {
        u.hwid = replyInt(reply, "hwId");
        saveProductsData();
      }
      break;
    case 6:
      if (code >= 0) {
        u.appLoggingDisabled = replyInt(reply, "appDisabled") != 0;
        u.disabledEvents.clear();
        auto list = reply.find("eventsDisabled");
        if (list != reply.end() && list->is_array())
          for (const json& e : *list) {
            if (e.is_number()) u.disabledEvents.push_back(static_cast<int>(e.get<double>()));
            else if (e.is_string()) u.disabledEvents.push_back(std::atoi(e.get<std::string>().c_str()));
          }
        printLog("Received Sell ID Status; Logging Disabled: %d", u.appLoggingDisabled ? 1 : 0);
        for (int t : u.disabledEvents) printLog("Disabled event: %d", t);
      }
      break;
    case 8:
      if (code >= 0) {
        Banner b;
        b.bannerId = replyInt(reply, "bannerId");
        b.title = replyText(reply, "title");
        b.url = replyText(reply, "url");
        b.type = replyText(reply, "type");
        b.imageData = base64Decode(replyText(reply, "image"));
        s.currBanner = b;
        MTX_Events_Send(MTX_EVENT_BANNER, &*s.currBanner);
      } else {
        MTX_Events_Send(MTX_EVENT_BANNER_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    case 9:
      if (code >= 0) {
        s.tickers.clear();
        auto list = reply.find("tickers");
        if (list != reply.end() && list->is_array())
          for (const json& e : *list)
            if (e.is_object()) s.tickers.push_back(tickerFrom(e));
        MTX_Events_Send(MTX_EVENT_TICKERS, &s.tickers);
      } else {
        MTX_Events_Send(MTX_EVENT_TICKERS_ERROR, const_cast<char*>(codeText.c_str()));
      }
      break;
    case 10:
      if (code >= 0) {
        if (!reply.empty()) {
          Message m;
          if (reply.contains("messageId")) m.id = reply["messageId"];
          m.title = replyText(reply, "title");
          m.message = replyText(reply, "message");
          m.url = replyText(reply, "url");
          const bool hasLink = !m.url.empty();
          m.but1 = messageButtonLabel(u.langCode, hasLink, 0);
          m.hasBut2 = hasLink;
          if (hasLink) m.but2 = messageButtonLabel(u.langCode, true, 1);
          u.addMessage(m);
          saveProductsData();
        }
        MTX_Events_Send(MTX_EVENT_MESSAGE, nullptr);
      } else {
        MTX_Events_Send(MTX_EVENT_MESSAGE_ERROR, const_cast<char*>(codeText.c_str()));
      }
      showMessages();
      break;
    default:
      break;
  }
  if (s.controller) s.controller->requestPending = false;
}

void networkHandlerErrorCallBack() {
  State& s = state();
  if (!s.controller) return;
  if ((s.networkState == 3 || s.networkState == 5) &&
      (s.controller->returnState == 8 || s.controller->returnState == 9))
    MTX_Events_Send(MTX_EVENT_NO_REPLY, nullptr);
  if (s.networkState == 1 && s.forcePosting) {
    MTX_Events_Send(MTX_EVENT_NO_REPLY, nullptr);
    s.forcePosting = false;
  }
  s.controller->requestPending = false;
}

}  // namespace mtx
