// The platform services of the marketing client on this host: the clock,
// the log, alerts, links, the connection type, the folders, the device
// defaults (one JSON file written whole and renamed) and the bundle's
// property list (a JSON file).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace mtx {

// What showAlert answers besides a pressed button's index.
constexpr int kAlertNotShown = -1;  // no alert could be shown (no display): nothing is answered
constexpr int kAlertWaiting = -2;   // the alert is up; MTX_AlertAnswered brings the answer

struct Platform {
  void* user = nullptr;
  // Seconds since the Unix epoch, UTC. Default: the system clock.
  double (*now)(void* user) = nullptr;
  // One line of the client's log. Default: standard error.
  void (*log)(void* user, const char* text) = nullptr;
  // One line of the log at warning level. Default: the log above.
  void (*warn)(void* user, const char* text) = nullptr;
  // Shows an alert with one or two buttons (but2 null for one): the pressed
  // index when the platform asks modally, kAlertWaiting or kAlertNotShown.
  // Default: kAlertNotShown.
  int (*showAlert)(void* user, const char* title, const char* text, const char* but1, const char* but2) = nullptr;
  // Opens a link in the system's browser; false when it could not. Default: refuses.
  bool (*openURL)(void* user, const char* url) = nullptr;
  // "W", "G" or "N". Default: defaultConnectionType().
  const char* (*connectionType)(void* user) = nullptr;
  // Folders, each ending with "/": the documents folder (the defaults file
  // and the event database; empty when there is none: both then stay in
  // memory), the temporary folder (portal images) and the bundle (the
  // folder holding data/).
  std::string documentsDir, temporaryDir, bundleDir;
  // The bundle's property list; empty: bundleDir + "data/info.json".
  std::string infoPath;
};

// Installs the platform (missing services get their defaults) and forgets
// the defaults and property list read so far.
void setPlatform(const Platform& platform);
// The platform in use, with defaults filled in.
const Platform& platform();
double now();
// Writes a line to the platform's log (printf form).
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a line to the platform's log at warning level (printf form).
void warnLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// "W" when a network interface other than loopback is up and running, else "N".
const char* defaultConnectionType(void* user);
// The device model (the machine name of uname) and the system's version text.
std::string deviceModel();
std::string systemVersion();
// The local time zone's abbreviation.
std::string timeZoneAbbreviation();
// Replaces every occurrence of `from` in text by `to`.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
// Whether an address is http or https.
bool isWebAddress(const std::string& address);

// The device defaults: a JSON object in documentsDir + "defaults.json".
// A file that is not a JSON object is moved aside to "defaults.json.bad"
// (logged) and the defaults start empty. Every change writes the whole file
// to a temporary name and renames it over the old one.
class Defaults {
public:
  static Defaults& get();
  // The text stored under a key; empty and false when there is none.
  bool getText(const char* key, std::string& out);
  const nlohmann::json* getValue(const char* key);
  void setText(const char* key, const std::string& value);
  void setValue(const char* key, const nlohmann::json& value);
  void remove(const char* key);
  // The device identifier: 32 random hexadecimal digits in the 8-4-4-4-12
  // form, made once and kept under "deviceId".
  std::string deviceId();
  // Forgets what was read (the next use reads the file again).
  void reset();

private:
  void load();
  void save();
  bool m_loaded = false;
  nlohmann::json m_values = nlohmann::json::object();
};

// The bundle's property list (platform().infoPath), read once per client start.
class Info {
public:
  static Info& get();
  // The text under a key, empty when missing or not a text.
  std::string text(const char* key);
  bool flag(const char* key);
  bool has(const char* key);
  // The service address for an environment ("live", "stage", "int", "dev")
  // and a kind ("core", "tracking"), from "Services"; empty when none.
  std::string service(const std::string& environment, const char* kind);
  void reset();

private:
  void load();
  bool m_loaded = false;
  nlohmann::json m_values = nlohmann::json::object();
};

}  // namespace mtx
