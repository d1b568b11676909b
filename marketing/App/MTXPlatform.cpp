// The marketing client's platform services on this host.
#include "App/MTXPlatform.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "App/MTXJson.h"

namespace mtx {

namespace {

// Wall-clock seconds with a fraction; the value can jump when the system time is changed.
double systemNow(void*) {
  return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
void stderrLog(void*, const char* text) { std::fprintf(stderr, "%s\n", text); }
int noAlert(void*, const char*, const char*, const char*, const char*) { return kAlertNotShown; }
bool noBrowser(void*, const char*) { return false; }

Platform& current() {
  static Platform p;
  return p;
}

// Fills only what the host left empty. warn is set after log, so without its own function it
// follows the host's log or the default one. bundleDir is joined as it stands and needs its
// trailing slash: "game/" gives "game/data/info.json".
void fillDefaults(Platform& p) {
  if (!p.now) p.now = systemNow;
  if (!p.log) p.log = stderrLog;
  if (!p.warn) p.warn = p.log;
  if (!p.showAlert) p.showAlert = noAlert;
  if (!p.openURL) p.openURL = noBrowser;
  if (!p.connectionType) p.connectionType = defaultConnectionType;
  if (p.infoPath.empty()) p.infoPath = p.bundleDir + "data/info.json";
}

// When the file cannot be opened, out keeps its old content.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

}  // namespace

// Both stores drop what they hold, so their next use reads from the new platform's folders.
// Nothing is saved here: defaults that lived only in memory are gone.
void setPlatform(const Platform& platform) {
  current() = platform;
  fillDefaults(current());
  Defaults::get().reset();
  Info::get().reset();
}

const Platform& platform() {
  Platform& p = current();
  // fillDefaults always sets now, so a null one means no platform was set yet. This lets logging
  // and the clock work before setPlatform.
  if (!p.now) fillDefaults(p);
  return p;
}

double now() { return platform().now(platform().user); }

namespace {
void writeLine(void (*out)(void*, const char*), const char* format, va_list args) {
  // vsnprintf cuts a longer line to 2047 characters and still ends it with a zero.
  char text[2048];
  std::vsnprintf(text, sizeof text, format, args);
  out(platform().user, text);
}
}  // namespace

void logLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(platform().log, format, args);
  va_end(args);
}

void warnLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeLine(platform().warn, format, args);
  va_end(args);
}

// Answers "W" for any running interface other than loopback, whatever its kind, so this default
// never gives "G". It looks at interface flags only and does not test whether a server can be
// reached.
const char* defaultConnectionType(void*) {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    logLine("Error. Could not recover network reachability flags");
    return "N";
  }
  bool up = false;
  for (ifaddrs* a = list; a && !up; a = a->ifa_next) {
    // getifaddrs may list an interface without an address; such an entry does not count as a
    // connection.
    if (!a->ifa_addr) continue;
    unsigned flags = a->ifa_flags;
    up = (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return up ? "W" : "N";
}

std::string deviceModel() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string systemVersion() {
  utsname u{};
  return uname(&u) == 0 ? std::string(u.release) : std::string();
}

// The zone name is the one in force at now(), so it can change with summer time.
std::string timeZoneAbbreviation() {
  time_t t = static_cast<time_t>(now());
  tm local{};
  localtime_r(&t, &local);
  char zone[32] = "";
  strftime(zone, sizeof zone, "%Z", &local);
  return zone;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  // An empty text is found at every position, so the loop below would not end.
  if (from.empty()) return;
  // The search goes on behind the inserted text, so a replacement that contains `from` is not
  // replaced again: "a" to "aa" turns "aba" into "aabaa".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool isWebAddress(const std::string& address) {
  return address.rfind("http://", 0) == 0 || address.rfind("https://", 0) == 0;
}

// ---------------------------------------------------------------------------

Defaults& Defaults::get() {
  static Defaults d;
  return d;
}

void Defaults::reset() {
  m_loaded = false;
  m_values = nlohmann::json::object();
}

void Defaults::load() {
  if (m_loaded) return;
  // Set before the read, so a missing or unusable file is tried once and not again until reset().
  m_loaded = true;
  m_values = nlohmann::json::object();
  if (platform().documentsDir.empty()) return;  // no documents folder: the defaults live in memory
  const std::string path = platform().documentsDir + "defaults.json";
  std::string text;
  if (!readFile(path, text)) return;
  nlohmann::json parsed;
  if (parseJson(text, parsed) && parsed.is_object()) {
    m_values = std::move(parsed);
    return;
  }
  // Moving the file aside keeps its content from being overwritten by the next save().
  const std::string aside = path + ".bad";
  if (std::rename(path.c_str(), aside.c_str()) == 0)
    logLine("Defaults: '%s' is not a defaults file; kept as '%s', starting afresh", path.c_str(), aside.c_str());
  else
    logLine("Defaults: '%s' is not a defaults file and could not be moved aside; starting afresh", path.c_str());
}

void Defaults::save() {
  // Without a documents folder nothing is written (never into the working folder).
  if (platform().documentsDir.empty()) return;
  const std::string path = platform().documentsDir + "defaults.json";
  // The text goes to a second file that then takes the place of the first, so a write that fails
  // halfway leaves the old defaults whole.
  const std::string temp = path + ".tmp";
  const std::string text = m_values.dump(1);
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) {
    logLine("Defaults: cannot write '%s'", temp.c_str());
    return;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // fclose stands first so that it runs even after a short write. It also flushes the buffer, so a
  // full disk may show only here.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    logLine("Defaults: cannot write '%s'; the old file is kept", path.c_str());
  }
}

// A value of another kind counts as absent, and out is then left alone.
bool Defaults::getText(const char* key, std::string& out) {
  load();
  auto it = m_values.find(key);
  if (it == m_values.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The pointer leads into m_values, so use it before the next setValue, remove or reset.
const nlohmann::json* Defaults::getValue(const char* key) {
  load();
  auto it = m_values.find(key);
  return it == m_values.end() ? nullptr : &*it;
}

void Defaults::setText(const char* key, const std::string& value) { setValue(key, nlohmann::json(value)); }

void Defaults::setValue(const char* key, const nlohmann::json& value) {
  // Without this load, save() would write a file holding only this key and lose the stored ones.
  load();
  m_values[key] = value;
  save();
}

void Defaults::remove(const char* key) {
  load();
  // erase returns the number of keys removed, so an unknown key costs no file write.
  if (m_values.erase(key)) save();
}

// Made once and then read back from the defaults. Without a documents folder it lasts only until
// reset() or the end of the process.
std::string Defaults::deviceId() {
  std::string id;
  if (getText("deviceId", id) && !id.empty()) return id;
  std::random_device rd;
  std::uniform_int_distribution<int> digit(0, 15);
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) {
    // The dashes fall before digits 8, 12, 16 and 20, giving groups of 8, 4, 4, 4 and 12: 36
    // characters in all.
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += kHex[digit(rd)];
  }
  setText("deviceId", id);
  return id;
}

// ---------------------------------------------------------------------------

Info& Info::get() {
  static Info i;
  return i;
}

void Info::reset() {
  m_loaded = false;
  m_values = nlohmann::json::object();
}

void Info::load() {
  if (m_loaded) return;
  // One attempt per reset(), so a missing list is logged once and not at every lookup.
  m_loaded = true;
  std::string text;
  if (!readFile(platform().infoPath, text)) {
    logLine("Info: no property list at '%s'", platform().infoPath.c_str());
    return;
  }
  nlohmann::json parsed;
  if (parseJson(text, parsed) && parsed.is_object())
    m_values = std::move(parsed);
  else
    logLine("Info: '%s' is not a JSON object; ignored", platform().infoPath.c_str());
}

bool Info::has(const char* key) {
  load();
  return m_values.contains(key);
}

// A missing key and a value that is not text both give an empty string; has() tells whether the
// key is there.
std::string Info::text(const char* key) {
  load();
  auto it = m_values.find(key);
  return it != m_values.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts: the text "true" and the number 1 both give false.
bool Info::flag(const char* key) {
  load();
  auto it = m_values.find(key);
  return it != m_values.end() && it->is_boolean() && it->get<bool>();
}

// Walks from "Services" to the environment to the kind. Each level's type is checked before it is
// searched or read, so a gap or a wrong kind at any level gives an empty string.
std::string Info::service(const std::string& environment, const char* kind) {
  load();
  auto services = m_values.find("Services");
  if (services == m_values.end() || !services->is_object()) return {};
  auto env = services->find(environment);
  if (env == services->end() || !env->is_object()) return {};
  auto it = env->find(kind);
  return it != env->end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace mtx
