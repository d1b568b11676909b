// The persisted user record, in-app messages with their alerts, and the
// reply records' Base64 images.
#include <cstdlib>

#include "App/MTXInternal.h"
#include "App/MTXJson.h"

namespace mtx {

using nlohmann::json;

namespace {

// Integers and booleans are archived as decimal text.
std::string num(int v) { return std::to_string(v); }
// Reads numbers as well as the decimal text that num() writes. A missing key or a value that
// intFrom() refuses gives 0, so one bad field does not stop the rest of the record from loading.
int recordInt(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  return it->is_string() || it->is_number() ? intFrom(*it).value_or(0) : 0;
}
// A message id as stored: a text or an integer in the int range.
bool isMessageId(const json& id) { return id.is_string() || (id.is_number() && intFrom(id)); }
// Matches num(), which writes true as "1" and false as "0".
bool recordBool(const json& j, const char* key) { return recordInt(j, key) != 0; }
std::string recordText(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}
std::optional<double> recordDate(const json& j, const char* key) {
  auto it = j.find(key);
  // No value is kept apart from 0: toJson() leaves out a date that is not set, and its absence is
  // read back as not set.
  if (it == j.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}
std::map<std::string, std::string> readTextMap(const json& j) {
  std::map<std::string, std::string> out;
  if (!j.is_object()) return out;
  for (auto it = j.begin(); it != j.end(); ++it)
    if (it->is_string()) out[it.key()] = it->get<std::string>();
  return out;
}

}  // namespace

json Message::toJson() const {
  json j = {{"id", id}, {"title", title}, {"message", message}, {"url", url}, {"but1", but1}};
  // The key itself records that the button exists. fromJson() sets hasBut2 from its presence, so a
  // button with an empty label survives saving.
  if (hasBut2) j["but2"] = but2;
  if (hasBut3) j["but3"] = but3;
  return j;
}

Message Message::fromJson(const json& j) {
  Message m;
  if (!j.is_object()) return m;
  // An unusable id leaves the default one. UserInfo::fromJson() filters such records out before it
  // calls this.
  if (j.contains("id") && isMessageId(j["id"])) m.id = j["id"];
  m.title = recordText(j, "title");
  m.message = recordText(j, "message");
  m.url = recordText(j, "url");
  m.but1 = recordText(j, "but1");
  m.hasBut2 = j.contains("but2") && j["but2"].is_string();
  m.but2 = recordText(j, "but2");
  m.hasBut3 = j.contains("but3") && j["but3"].is_string();
  m.but3 = recordText(j, "but3");
  return m;
}

json UserInfo::toJson() const {
  // These keys are the storage format and must match fromJson() letter for letter, including those
  // that differ from the field, such as "passcode", "registered" and "devToken". Renaming one on
  // either side loses the value already stored on devices.
  json j = json::object();
  j["vantouid"] = num(vantoUID);
  j["hwid"] = num(hwid);
  j["appProdId"] = num(appProdId);
  j["appSellId"] = num(appSellId);
  j["hardwareId"] = num(hardwareId);
  j["marketOpt"] = num(marketOpt);
  j["registered"] = num(userRegistered);
  j["email"] = email;
  j["passcode"] = password;
  j["dob"] = dob;
  j["langCode"] = langCode;
  j["appVersion"] = appVersion;
  j["devToken"] = deviceToken;
  if (itemsLastUpdated) j["itemsUpdatedTime"] = *itemsLastUpdated;
  if (listLastUpdated) j["listUpdatedTime"] = *listLastUpdated;
  j["username"] = userName;
  j["country"] = country;
  // The flag keeps an empty map apart from no map: an empty one is written as {} and sets the flag
  // again on loading.
  if (hasTrackingData) {
    json t = json::object();
    for (const auto& [key, e] : trackingData) t[key] = json(e);
    j["trackingData"] = t;
  }
  if (hasEventsCounter) j["eventsCounter"] = json(eventsCounter);
  j["appLoggingDisabled"] = num(appLoggingDisabled);
  j["userLoggingDisabled"] = num(userLoggingDisabled);
  j["disabledEvents"] = disabledEvents;
  json m = json::array();
  for (const Message& msg : messages) m.push_back(msg.toJson());
  j["messages"] = m;
  j["excludedMessages"] = excludedMessageIds;
  return j;
}

UserInfo UserInfo::fromJson(const json& j) {
  // Each field is read on its own and falls back to its default, so a damaged or older record
  // still gives a usable user.
  UserInfo u;
  u.vantoUID = recordInt(j, "vantouid");
  u.hwid = recordInt(j, "hwid");
  u.appProdId = recordInt(j, "appProdId");
  u.appSellId = recordInt(j, "appSellId");
  u.hardwareId = recordInt(j, "hardwareId");
  u.marketOpt = recordBool(j, "marketOpt");
  u.userRegistered = recordBool(j, "registered");
  u.email = recordText(j, "email");
  u.password = recordText(j, "passcode");
  u.dob = recordText(j, "dob");
  u.langCode = recordText(j, "langCode");
  u.appVersion = recordText(j, "appVersion");
  u.deviceToken = recordText(j, "devToken");
  u.itemsLastUpdated = recordDate(j, "itemsUpdatedTime");
  u.listLastUpdated = recordDate(j, "listUpdatedTime");
  u.userName = recordText(j, "username");
  u.country = recordText(j, "country");
  if (j.contains("trackingData") && j["trackingData"].is_object()) {
    u.hasTrackingData = true;
    for (auto it = j["trackingData"].begin(); it != j["trackingData"].end(); ++it)
      u.trackingData[it.key()] = readTextMap(*it);
  }
  if (j.contains("eventsCounter") && j["eventsCounter"].is_object()) {
    u.hasEventsCounter = true;
    u.eventsCounter = readTextMap(j["eventsCounter"]);
  }
  u.appLoggingDisabled = recordBool(j, "appLoggingDisabled");
  u.userLoggingDisabled = recordBool(j, "userLoggingDisabled");
  if (j.contains("disabledEvents") && j["disabledEvents"].is_array())
    for (const json& e : j["disabledEvents"])
      if (e.is_number_integer())
        if (const std::optional<int> type = intFrom(e)) u.disabledEvents.push_back(*type);
  // A message without a usable id is dropped, because addMessage(), messageFinished() and
  // dismissAlert() find messages by id alone.
  if (j.contains("messages") && j["messages"].is_array())
    for (const json& m : j["messages"])
      if (m.is_object() && m.contains("id") && isMessageId(m["id"])) u.messages.push_back(Message::fromJson(m));
  if (j.contains("excludedMessages") && j["excludedMessages"].is_array())
    for (const json& e : j["excludedMessages"])
      if (isMessageId(e)) u.excludedMessageIds.push_back(e);
  return u;
}

void UserInfo::addMessage(const Message& m) {
  // The excluded ids are checked first so that a message the user has finished with does not come
  // back when the service sends it again. The second loop keeps ids unique in the list.
  for (const json& id : excludedMessageIds)
    if (id == m.id) return;
  for (const Message& stored : messages)
    if (stored.id == m.id) return;
  messages.push_back(m);
}

void UserInfo::messageFinished(const json& id, bool keep) {
  // A kept message stays where it is in the list, and nothing is saved.
  if (keep) return;
  for (auto it = messages.begin(); it != messages.end(); ++it)
    if (it->id == id) {
      // erase() invalidates the iterator, so the loop must end here. The id is used again below,
      // so callers must pass their own copy and not a reference into the erased message.
      messages.erase(it);
      break;
    }
  excludedMessageIds.push_back(id);
  saveProductsData();
}

// ---------------------------------------------------------------------------
// Storage: the device defaults' "mtxprods" holds a list whose only element is
// the record.

void loadProductsData() {
  // When nothing usable is stored, the current user is left as it is; this function does not
  // create one.
  const json* stored = Defaults::get().getValue("mtxprods");
  if (!stored) return;
  if (!stored->is_array()) {
    logLine("mtxprods: the stored user record is not a list; a new record is made");
    return;
  }
  if (stored->empty() || !(*stored)[0].is_object()) return;
  state().user = std::make_unique<UserInfo>(UserInfo::fromJson((*stored)[0]));
}

void saveProductsData() {
  State& s = state();
  // After this call a user record exists, so it also serves to create the first one.
  if (!s.user) {
    s.user = std::make_unique<UserInfo>();
  }
  Defaults::get().setValue("mtxprods", json::array({s.user->toJson()}));
}

// ---------------------------------------------------------------------------
// Base64 with the standard alphabet; characters outside it are skipped; a
// final group without "=" padding gives nothing.

std::vector<unsigned char> base64Decode(const std::string& text) {
  // Four characters carry six bits each and make three bytes. "TWFu" has the values 19, 22, 5 and
  // 46, which give 77, 97 and 110, the text "Man".
  std::vector<unsigned char> out;
  int group[4];
  int n = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      // Padding ends the data, and whatever follows the first "=" is ignored. Two characters hold
      // one byte: "TQ==" has 19 and 16 and gives 77. Three hold two bytes: "TWE=" has 19, 22 and 4
      // and gives 77 and 97.
      if (n == 2) out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
      if (n == 3) {
        out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
        out.push_back(static_cast<unsigned char>(((group[1] & 15) << 4) | (group[2] >> 2)));
      }
      return out;
    } else
      continue;
    group[n++] = v;
    if (n == 4) {
      out.push_back(static_cast<unsigned char>((group[0] << 2) | (group[1] >> 4)));
      out.push_back(static_cast<unsigned char>(((group[1] & 15) << 4) | (group[2] >> 2)));
      out.push_back(static_cast<unsigned char>(((group[2] & 3) << 6) | group[3]));
      n = 0;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Messages and their alerts.

std::string messageButtonLabel(const std::string& language, bool hasLink, int button) {
  struct Labels {
    const char* code;
    const char* single;
    const char* no;
    const char* yes;
  };
  // Labels outside ASCII are written as UTF-8 bytes, so they do not depend on the encoding of this
  // source.
  static const Labels kLabels[] = {
      {"fr", "ANNULER", "Non, merci", "Oui"},
      {"it", "ANNULLA", "No, grazie", "S\xC3\xAC"},
      {"de", "ABBRECHEN", "Nein, danke", "Ja"},
      {"es", "CANCELAR", "No, gracias", "S\xC3\xAD"},
      {"ja", "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB", "\xE3\x81\x84\xE3\x81\x84\xE3\x81\x88",
       "\xE3\x81\xAF\xE3\x81\x84"},
      {"zh", "\xE5\x8F\x96\xE6\xB6\x88", "\xE5\x90\xA6,\xE8\xB0\xA2\xE8\xB0\xA2", "\xE6\x98\xAF"},
      {"ko", "\xEC\xB7\xA8\xEC\x86\x8C", "\xEC\x95\x84\xEB\x8B\x88\xEC\x9A\x94", "\xEC\x98\x88"},
  };
  static const Labels kOther = {"", "Cancel", "No, Thanks", "YES"};
  // The code must match in full: "fr" finds its row, while "fr-CA" keeps the English labels.
  const Labels* l = &kOther;
  for (const Labels& c : kLabels)
    if (language == c.code) l = &c;
  // Without a link there is a single button, so a second one has no label. With a link, button 0
  // declines and any other number accepts.
  if (!hasLink) return button == 0 ? l->single : "";
  return button == 0 ? l->no : l->yes;
}

namespace {

void logMessageEvent(int type, const json& id) {
  State& s = state();
  UserInfo& u = *s.user;
  // The event carries the id as an integer; a text id that is not one is logged as 0.
  const std::string text = std::to_string(id.is_number() || id.is_string() ? intFrom(id).value_or(0) : 0);
  MTX_LogVantoServer(u.hardwareId, u.appProdId, u.appSellId, u.appVersion.c_str(), type, 18, text.c_str(), 0,
                     nullptr, now());
}

void showMessage(const Message& m) {
  State& s = state();
  logMessageEvent(30019, m.id);
  // Cleared first so that an alert the platform does not show leaves no trace of an earlier one.
  s.alertShown = false;
  const bool hasLink = !m.url.empty();
  const Platform& p = platform();
  const int answer = p.showAlert(p.user, m.title.c_str(), m.message.c_str(), m.but1.c_str(),
                                 hasLink && m.hasBut2 ? m.but2.c_str() : nullptr);
  if (answer == kAlertNotShown) return;  // stays stored, shown again on the next request
  s.alertShown = true;
  // The id is kept rather than a pointer, because the message list can change before the answer
  // comes; dismissAlert() looks the message up again.
  s.alertMessageId = m.id;
  // An answer of 0 or more is already the button pressed and is handled at once. This must follow
  // the two lines above, as dismissAlert() returns early unless alertShown is set. Another
  // negative value leaves the alert marked as shown for a later dismissAlert() call.
  if (answer >= 0) dismissAlert(answer, false);
}

}  // namespace

void showMessages() {
  State& s = state();
  if (!s.user || s.user->messages.empty()) return;
  // One alert at a time: the next message gets its turn once the first has been removed from the
  // list.
  showMessage(s.user->messages.front());
}

void dismissAlert(int buttonIndex, bool byPause) {
  State& s = state();
  if (!s.alertShown || !s.user) return;
  // Cleared before anything else, so a second report of the same alert does nothing.
  s.alertShown = false;
  // A copy, because messageFinished() erases the stored message and still needs the id afterwards.
  const json id = s.alertMessageId;
  if (byPause || s.requiredToShowAlert) return;  // taken down by a pause: nothing recorded, kept
  const Message* m = nullptr;
  for (const Message& stored : s.user->messages)
    if (stored.id == id) m = &stored;
  if (!m) return;
  const bool hasLink = !m->url.empty();
  const std::string label = buttonIndex == 0 ? m->but1 : (buttonIndex == 1 && hasLink && m->hasBut2 ? m->but2 : "");
  bool keep = false;
  const std::string url = m->url;
  if (m->hasBut2 && hasLink && buttonIndex == 1 && label == m->but2) {
    logMessageEvent(30021, id);
    platform().openURL(platform().user, url.c_str());
  } else if (buttonIndex == 0 && label == m->but1) {
    logMessageEvent(30020, id);
  } else if (m->hasBut3 && label == m->but3) {
    logMessageEvent(30022, id);
    keep = true;
  }
  // An answer that matches none of the branches also ends the message: keep is still false, so it
  // is removed and excluded.
  s.user->messageFinished(id, keep);
}

}  // namespace mtx
