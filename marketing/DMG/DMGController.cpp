// The games portal: its entry points, the portal controller, the image
// loader and the login.
#include "DMG/DMGController.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "App/MTXInternal.h"
#include "App/MTXJson.h"

namespace mtx {

using nlohmann::json;

namespace {

const char kMissingSettings[] = "Error!!!!!!Portal settings (dmgconfig) missing or incomplete";

// The parts are joined without a separator, so bundleDir must end with its own slash.
std::string bundleFile(const char* name) { return platform().bundleDir + "data/marketing/" + name; }

bool readBundleText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file still counts as read and gives an empty text; callers then reject it because it
  // is not a JSON object.
  s << in.rdbuf();
  out = s.str();
  return true;
}

std::string ampersands(std::string text) {
  replaceAll(text, "&", "&amp;");
  return text;
}

// Takes the digits at the start: "12abc" gives 12, while "abc" and an empty text give 0.
int leadingInt(const std::string& text) { return std::atoi(text.c_str()); }

}  // namespace

std::string dmgMd5(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The result names an image's file: the same address gives the same 32 digits each time, which
  // is how saveImage() recognises a picture it already has. A failed digest gives an empty text.
  if (!EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr)) return {};
  std::string out;
  char hex[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", digest[i]);
    out += hex;
  }
  return out;
}

bool dmgBoolValue(const std::string& text) {
  // Blanks, one sign and leading zeros are skipped, and the next character decides. " +007" is
  // true through its 7, "0y" is true, "no" is false, and "000" or an empty text is false because
  // nothing is left.
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  while (i < text.size() && text[i] == '0') ++i;
  if (i >= text.size()) return false;
  const char c = text[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// ---------------------------------------------------------------------------
// Image loader.

void DMGImageLoader::addImage(const std::string& address, const std::string& fileName) {
  printLog("Adding Image: %s: %s", address.c_str(), fileName.c_str());
  // The first image starts the clock that dmgPoll() checks, so the first run() comes at least 0.05
  // seconds later.
  if (!timerRunning) {
    timerRunning = true;
    lastRun = now();
  }
  m_finished = false;
  // Keyed by file name, so an image used several times on a page is downloaded once; a later
  // address for the same name replaces the earlier one.
  m_list[fileName] = address;
}

void DMGImageLoader::run() {
  HttpTransfer::Result r;
  // One download runs at a time. When it ends, finished() or failed() clears m_requestStarted, and
  // the same call goes on to start the next image.
  if (m_requestStarted && m_transfer.poll(r)) {
    if (r.completed && r.status >= 200 && r.status < 300)
      finished(r);
    else
      failed();
  }
  if (m_requestStarted) return;
  // An entry stays in the list until it is handled or given up, so an empty list means that the
  // work is done.
  if (m_list.empty()) {
    m_finished = true;
    return;
  }
  // failed() compares the two names to tell a repeated attempt from the first attempt at another
  // image.
  m_prevFileName = m_fileName;
  m_fileName = m_list.begin()->first;
  m_imgURL = m_list.begin()->second;
  printLog("Downloading Image: %s", m_imgURL.c_str());
  downloadImage();
}

bool DMGImageLoader::downloadImage() {
  // Set before the start because failed() clears it again; the other order would leave the loader
  // waiting for a transfer that never began.
  m_requestStarted = true;
  if (m_transfer.start(m_imgURL, nullptr, nullptr, 120, 16u << 20)) return true;
  failed();  // a download that cannot start fails at once, so the loader goes on
  return false;
}

void DMGImageLoader::finished(const HttpTransfer::Result& r) {
  printLog("Downloaded Data:imgURL: %s:::Size: %d", m_imgURL.c_str(), static_cast<int>(r.body.size()));
  if (!r.body.empty() && !platform().temporaryDir.empty()) {
    const std::string folder = platform().temporaryDir + "images";
    // The call fails when the folder already exists, which is the usual case. If the folder is
    // missing for another reason, fopen() below fails.
    if (::mkdir(folder.c_str(), 0755) == 0) printLog("Images Directory created");
    const std::string path = folder + "/" + m_fileName;
    FILE* f = std::fopen(path.c_str(), "wb");
    // The file counts as saved only when every byte was written and the close succeeded, since
    // buffered data can still fail at that point. An incomplete file is removed, because
    // saveImage() takes the mere presence of a file as proof that it is saved.
    bool ok = f && std::fwrite(r.body.data(), 1, r.body.size(), f) == r.body.size();
    if (f) ok = (std::fclose(f) == 0) && ok;
    if (ok)
      printLog("File Saved");
    else
      std::remove(path.c_str());
  }
  // Removed even when the file could not be written, so the loader does not fetch the same image
  // again and again.
  m_list.erase(m_fileName);
  m_requestStarted = false;
}

void DMGImageLoader::failed() {
  // The first failure of an image sets the count to 0, and the second to seventh in a row raise it
  // to 6. The eighth finds 6 > 5 and drops the image, so one bad address cannot hold up the rest.
  if (m_fileName == m_prevFileName) {
    if (m_noOfAttempts > 5) m_list.erase(m_fileName);
    ++m_noOfAttempts;
  } else {
    m_noOfAttempts = 0;
  }
  m_requestStarted = false;
  m_transfer.cancel();
}

// ---------------------------------------------------------------------------
// Portal controller.

DMGController::DMGController() {
  // Both sides of the screen must be over 512 for type 1. Type 0 adds the category to the page
  // address and logs the bar's category instead of the one in a link.
  mClientType = (kScreenWidth > 512 && kScreenHeight > 512) ? 1 : 0;
  if (!readConfig(nullptr)) logLine("%s", kMissingSettings);
}

bool DMGController::readConfig(std::string* buildId) {
  std::string text;
  if (!readBundleText(bundleFile("dmgconfig.json"), text)) return false;
  json config = parseJson(text);
  if (!config.is_object()) return false;
  // GameId is required and is checked before anything is stored. A missing BuildId is no failure:
  // the caller's text simply keeps its value.
  auto id = config.find("GameId");
  if (id == config.end() || !id->is_number_integer() || !intFrom(*id)) return false;
  mGameId = id->get<int>();
  if (buildId) {
    auto b = config.find("BuildId");
    if (b != config.end() && b->is_string()) *buildId = b->get<std::string>();
  }
  return true;
}

std::string DMGController::serverAddress() {
  std::string address = Info::get().text("MGServerAddr");
  // An empty result means offline, and both enterDMG() and sendLoginRequest() test for it before
  // they connect.
  if (!address.empty() && !isWebAddress(address)) {
    logLine("Portal server address '%s' is not http or https; the portal stays offline", address.c_str());
    return {};
  }
  return address;
}

void DMGController::loadJSONFiles() {
  std::string text;
  if (!readBundleText(bundleFile("dmgconfig.json"), text)) {
    logLine("%s", kMissingSettings);
    return;
  }
  json config = parseJson(text);
  std::string file;
  if (config.is_object() && config.contains("StringsFile") && config["StringsFile"].is_string())
    file = config["StringsFile"].get<std::string>();
  // An empty name is caught first, as it would address the folder itself. On failure the strings
  // stay as they were, and getString() returns an empty text for what is missing.
  if (file.empty() || !getFileContents(bundleFile(file.c_str()), "strings", m_strings))
    logLine("Error!!!!!!Error messages file or targeted language not found: %s", file.c_str());
}

bool DMGController::getFileContents(const std::string& path, const char* key, std::map<std::string, std::string>& out) {
  std::string text;
  if (!readBundleText(path, text)) return false;
  json file = parseJson(text);
  // The expected shape is {"strings": [{"en": [{"AlertTitleStr": "..."}]}]}: a list of languages,
  // each holding a list whose first element has the texts.
  if (!file.is_object() || !file.contains(key) || !(*file.find(key)).is_array()) return false;
  const json& list = file[key];
  // Returns a pointer into the parsed file, so it is good only while that object lives. Malformed
  // elements are skipped and the search goes on.
  auto pick = [&](const std::string& language) -> const json* {
    for (const json& element : list) {
      if (!element.is_object()) continue;
      auto it = element.find(language);
      if (it == element.end() || !it->is_array() || it->empty() || !(*it)[0].is_object()) continue;
      return &(*it)[0];
    }
    return nullptr;
  };
  const json* strings = pick(mLangCode);
  // Languages are matched in full, so "fr-CA" does not find "fr" and falls back to English.
  if (!strings) strings = pick("en");
  if (!strings) return false;
  // Cleared only once a language has been found, so a failed load keeps the earlier texts.
  out.clear();
  for (auto it = strings->begin(); it != strings->end(); ++it)
    if (it->is_string()) out[it.key()] = it->get<std::string>();
  return true;
}

std::string DMGController::getString(const char* key) const {
  auto it = m_strings.find(key);
  return it == m_strings.end() ? std::string() : it->second;
}

std::string DMGController::pageAddress(const std::string& category) const {
  char text[1024];
  std::string country;
  // The country is what follows the first dash: "en-US" gives "US", and "fr" gives an empty
  // country.
  const size_t dash = mLangCode.find('-');
  if (dash != std::string::npos) country = mLangCode.substr(dash + 1);
  std::snprintf(text, sizeof text,
                "%s/quintor-iphone-gameframe/moregames.jsp?gameid=%d&gamelocale=%s&country=%s&udid=%s&sellid=%d"
                "&width=%.0f&height=%.0f&deviceId=%d",
                serverAddress().c_str(), mGameId, mLangCode.c_str(), country.c_str(),
                Defaults::get().deviceId().c_str(), mApplicationSellID, kScreenWidth, kScreenHeight, mHardwareID);
  std::string address = text;
  if (mClientType == 0) address += "&cat=" + category;
  return address;
}

bool DMGController::enterDMG() {
  // Must come first, because the offline alert below takes its texts from these files.
  loadJSONFiles();
  logServer(30001, 4, mContext, 0, "");
  // With the WiFiOffHack flag set the portal behaves as if there were no connection. The result is
  // kept, and later clicks and cachePage() use it without asking again.
  connectionType = Info::get().flag("WiFiOffHack") ? "N" : MTX_GetNetworkConnectionType();
  const std::string server = serverAddress();
  if (server.empty() || connectionType == "N") {
    const Platform& p = platform();
    p.showAlert(p.user, getString("AlertTitleStr").c_str(), getString("AlertMsgStr").c_str(),
                getString("AlertButStr").c_str(), nullptr);
    // True tells MTXDMG_EnterMoreGames() to close the portal straight away. Both paths return it,
    // since the page itself is opened through the platform.
    return true;
  }
  m_lastPage = pageAddress(m_category);
  logLine("Load Web: URL: %s", m_lastPage.c_str());
  platform().openURL(platform().user, m_lastPage.c_str());
  return true;
}

void DMGController::openTargetURL() {
  if (mTargetURL.empty()) return;
  platform().openURL(platform().user, mTargetURL.c_str());
  // Emptied after use so that a second call, from the timer or elsewhere, does not open the page
  // twice. A timer value of -1 means that none is set.
  mTargetURL.clear();
  m_targetTimerAt = -1;
}

void DMGController::pollTimer() {
  if (m_targetTimerAt >= 0 && now() >= m_targetTimerAt) {
    m_targetTimerAt = -1;
    openTargetURL();
  }
}

void DMGController::logServer(int eventType, int keyType1, const std::string& value1, int keyType2,
                              const std::string& value2) {
  // The ids and the version come from the fields that MTXDMG_EnterMoreGames() fills, so those must
  // be set before the first event.
  MTX_LogVantoServer(mHardwareID, mProductID, mApplicationSellID, mApplicationVersion.c_str(), eventType, keyType1,
                     value1.c_str(), keyType2, value2.c_str(), now());
}

bool DMGController::shouldStartLoad(const std::string& address, int navigationType) {
  logLine("Load URL: %s", address.c_str());
  if (navigationType == 0) {
    if (address.find("back()") != std::string::npos) {
      // Leaving releases the portal controller held in the state, which can be this very object,
      // so no member may be touched after the call.
      MTXDMG_ExitMoreGames();
      return false;
    }
    std::string product, category;
    bool featured = false;
    int sidebar = 0;
    // Only the text between "?" and "#" is split. "?p=123&ft=1&cat=hot#top" gives product "123",
    // featured true and category "hot". Values are not percent-decoded, and unknown names are
    // ignored.
    const size_t q = address.find('?');
    std::string query = q == std::string::npos ? std::string() : address.substr(q + 1);
    const size_t hash = query.find('#');
    if (hash != std::string::npos) query.erase(hash);
    std::stringstream parts(query);
    std::string part;
    while (std::getline(parts, part, '&')) {
      const size_t eq = part.find('=');
      if (eq == std::string::npos || part.find('=', eq + 1) != std::string::npos) continue;  // exactly two pieces
      const std::string name = part.substr(0, eq), value = part.substr(eq + 1);
      if (name == "p") product = value;
      else if (name == "ft") featured = dmgBoolValue(value);
      else if (name == "cat") category = value;
      else if (name == "sb") sidebar = leadingInt(value);
    }
    // For type 0 the category chosen in the bar overrides the one in the link.
    if (mClientType == 0) category = m_category;
    // One event is logged per click, and featured wins over a sidebar position when a link has
    // both.
    if (featured)
      logServer(30017, 12, product, 13, category);
    else if (sidebar > 0)
      logServer(30018, 12, product, 15, std::to_string(sidebar));
    else
      logServer(30002, 12, product, 13, category);
    MTX_PostEventsData();
    if (connectionType == "N") {
      const Platform& p = platform();
      p.showAlert(p.user, getString("AlertTitleStr").c_str(), getString("AlertMsgStr").c_str(),
                  getString("AlertButStr").c_str(), nullptr);
    } else {
      // The address is held for three seconds, so the post started above has time to run before
      // the app is left. Another click in that time replaces the address and starts the wait
      // again.
      mTargetURL = address;
      m_targetTimerAt = now() + 3.0;
    }
    return false;
  }
  if (navigationType == 5) {
    const size_t hash = address.find('#');
    const std::string fragment = hash == std::string::npos ? std::string() : address.substr(hash + 1);
    // Only a fragment that starts with a positive number is logged: "#12" is, "#top" is not. The
    // page loads in either case.
    if (leadingInt(fragment) > 0) logServer(30004, 12, fragment, 13, mClientType == 1 ? "" : m_category);
  }
  return true;
}

bool DMGController::cachePage(const std::string& page, const std::vector<std::string>& imageSources) {
  // False leaves the page cached earlier in place.
  if (connectionType == "N") return false;
  if (page.find("HTTP ERROR") != std::string::npos) {
    const Platform& p = platform();
    p.showAlert(p.user, getString("AlertTitleStr").c_str(), getString("ServerErrMsg").c_str(),
                getString("AlertButStr").c_str(), nullptr);
    return false;
  }
  // The search runs over the untouched page while the changes go into the copy, so the positions
  // found stay valid although replacements change the length.
  std::string html = page;
  const std::string marker = "background-image:url(";
  size_t at = page.find(marker);
  while (at != std::string::npos) {
    const size_t start = at + marker.size();
    const size_t next = page.find(marker, start);
    const std::string piece = page.substr(start, (next == std::string::npos ? page.size() : next) - start);
    // Each piece ends at the next marker, and the address is what stands before its first ")".
    // Without one, the whole piece is taken.
    const std::string address = piece.substr(0, piece.find(')'));
    if (address.find("http") != std::string::npos) {
      // The text is as the page's HTML writes it: replaced as found, and
      // downloaded with its "&amp;" read back as "&".
      const std::string name = dmgMd5(address);
      std::string download = address;
      replaceAll(download, "&amp;", "&");
      saveImage(download, name);
      // The address found may include the quotes the page wrote, and these are replaced with it,
      // so the new name brings its own.
      replaceAll(html, address, "'images/" + name + "'");
    }
    at = next;
  }
  for (const std::string& address : imageSources) {
    if (address.empty()) continue;
    const std::string name = dmgMd5(address);
    saveImage(address, name);
    // The sources come with a plain "&" while the page writes "&amp;", so the address is escaped
    // before it is searched for. The file name is made from the plain form.
    replaceAll(html, ampersands(address), "images/" + name);
  }
  state().cachedHTMLData = html;
  return true;
}

void DMGController::saveImage(std::string address, const std::string& name) {
  if (address.find("http") == std::string::npos || platform().temporaryDir.empty()) return;
  const std::string path = platform().temporaryDir + "images/" + name;
  struct stat st{};
  // A file that is present is taken as complete, which holds because finished() removes partial
  // ones.
  if (::stat(path.c_str(), &st) == 0) {
    printLog("File is already saved");
    return;
  }
  // Each end is tested separately, so a quote on one side alone is removed too. The name was made
  // before this and does not change.
  if (!address.empty() && (address.front() == '\'' || address.front() == '"')) address.erase(0, 1);
  if (!address.empty() && (address.back() == '\'' || address.back() == '"')) address.pop_back();
  State& s = state();
  // Created on demand, because MTXDMG_CleanUp() releases the loader.
  if (!s.imageLoader) s.imageLoader = std::make_unique<DMGImageLoader>();
  s.imageLoader->addImage(address, name);
}

void DMGController::receiveTouchPoint(float x) {
  static const char* const kCodes[] = {"you", "new", "hot", "all", "soon"};
  const float width = kScreenWidth / 5;
  // The bar has five equal parts: at a width of 320 each is 64, so x = 200 gives 3, "all", and x =
  // 320 gives 5 and is ignored. Negative positions are tested first because the cast rounds
  // towards zero, and -10 would otherwise select the first part.
  const int i = x < 0 ? -1 : static_cast<int>(x / width);
  if (i < 0 || i > 4) return;  // only redraws the bar
  const std::string code = kCodes[i];
  if (code == m_category) return;
  logServer(30005, 13, code, 4, mContext);
  m_category = code;
  m_lastPage = pageAddress(code);  // the page reloads for that category
}

// ---------------------------------------------------------------------------
// Login.

bool DMGLogin::loadLoginFlag() {
  std::string flag;
  return Defaults::get().getText("loggedIn", flag) && flag == "1";
}

void DMGLogin::saveLoginFlag() { Defaults::get().setText("loggedIn", "1"); }

void DMGLogin::sendLoginRequest() {
  const std::string server = DMGController::serverAddress();
  // With the flag already saved or no server, the login ends at once, without a request.
  if (loadLoginFlag() || server.empty()) {
    MTXDMG_LoginDone();
    return;
  }
  int gameId = 0;
  // Stays in use unless the settings hold a valid GameId as well as a BuildId. Without a GameId
  // the request is still sent, with game 0.
  std::string buildId = "US_CDN";
  std::string text;
  json config = readBundleText(bundleFile("dmgconfig.json"), text) ? parseJson(text) : json();
  if (config.is_object() && config.contains("GameId") && config["GameId"].is_number_integer() &&
      intFrom(config["GameId"])) {
    gameId = *intFrom(config["GameId"]);
    if (config.contains("BuildId") && config["BuildId"].is_string()) buildId = config["BuildId"].get<std::string>();
  } else {
    logLine("%s", kMissingSettings);
  }
  // The password is empty: nothing of the device's hardware is read.
  const std::string body = "socialid=" + Defaults::get().deviceId() +
                           "&password=&networkname=apple&screenname=guest&gameid=" + std::to_string(gameId) +
                           "&buildid=" + buildId + "&clienttype=iphone";
  if (!m_transfer.start(server + "/quintor-rest/auth/login", &body, "application/x-www-form-urlencoded", 120, 1 << 20))
    MTXDMG_LoginDone();
}

void DMGLogin::poll() {
  HttpTransfer::Result r;
  if (!m_transfer.poll(r)) return;
  // Exactly 200 is needed to store the flag. After another status or a lost connection the login
  // still ends, and the next MTXDMG_SendLogin() tries again.
  if (r.completed && r.status == 200) saveLoginFlag();
  MTXDMG_LoginDone();
}

void dmgPoll() {
  State& s = state();
  if (s.dmgLogin) {
    s.dmgLogin->poll();
    // Released here, after poll() has returned, because MTXDMG_LoginDone() runs inside that call
    // and may only mark the object.
    if (s.dmgLogin->done) s.dmgLogin.reset();
  }
  if (s.imageLoader && s.imageLoader->timerRunning && now() - s.imageLoader->lastRun >= 0.05) {
    // The time is taken before the step, so steps start at least 0.05 seconds apart however long
    // one lasts.
    s.imageLoader->lastRun = now();
    s.imageLoader->run();
  }
  if (s.dmgController) s.dmgController->pollTimer();
}

}  // namespace mtx

using namespace mtx;

int MTXDMG_RegisterHandler(MTXDMG_Callback callback) {
  state().dmgCallback = callback;
  return 1;
}

namespace {
void dmgMtxEventHandler(MTX_EventID id, void*) {
  State& s = state();
  // A refused post ends the wait just as a successful one does. Other events, MTX_EVENT_NO_REPLY
  // among them, are ignored here, and the three-second timer then opens the page.
  if ((id == MTX_EVENT_POSTING_DONE || id == MTX_EVENT_POSTING_ERROR) && s.dmgController)
    s.dmgController->onPostEventsDone();
}
}  // namespace

int MTXDMG_EnterMoreGames(int hwId, int prodId, int sellId, const char* language, const char* version,
                          const char* context) {
  State& s = state();
  s.showingMoreGames = true;
  MTX_RegisterHandler(dmgMtxEventHandler);
  if (!s.imageLoader) s.imageLoader = std::make_unique<DMGImageLoader>();
  // Replaces a controller left from an earlier entry. The fields below must be filled before
  // enterDMG(), which logs an event and builds the page address from them.
  s.dmgController = std::make_unique<DMGController>();
  DMGController& c = *s.dmgController;
  c.mHardwareID = hwId;
  c.mProductID = prodId;
  c.mApplicationSellID = sellId;
  // A std::string must not be made from a null pointer, so a missing text becomes an empty one.
  c.mLangCode = language ? language : "";
  c.mApplicationVersion = version ? version : "";
  c.mContext = context ? context : "";
  if (c.enterDMG()) MTXDMG_ExitMoreGames();
  return 1;
}

int MTXDMG_ExitMoreGames() {
  State& s = state();
  s.showingMoreGames = false;
  // Unregisters only a handler that is in the list, so leaving works even when the portal was not
  // entered or was already left; such a call returns 0 below and skips the callback.
  if (s.hasRegistry && std::find(s.callbacks.begin(), s.callbacks.end(), dmgMtxEventHandler) != s.callbacks.end())
    MTX_UnregisterHandler(dmgMtxEventHandler);
  if (!s.dmgController) return 0;
  s.dmgController->exitedDMG = true;
  // Released before the callback runs, so the callback finds the portal closed and may enter it
  // again.
  s.dmgController.reset();
  if (s.dmgCallback) s.dmgCallback(MTX_EVENT_PORTAL_CLOSED, nullptr);
  return 1;
}

void MTXDMG_PauseMoreGames() {}

void MTXDMG_ResumeMoreGames() {}

void MTXDMG_StartUp() {
  std::string page;
  if (Defaults::get().getText("cachedPage", page)) state().cachedHTMLData = page;
}

void MTXDMG_CleanUp() {
  State& s = state();
  // The page refers to its images by file name, so it is stored only once none are waiting for
  // download. Otherwise the page stored earlier stays.
  const bool finished = !s.imageLoader || s.imageLoader->imgLoadingFinished() || s.imageLoader->count() == 0;
  if (finished && !s.cachedHTMLData.empty()) {
    Defaults::get().setText("cachedPage", s.cachedHTMLData);
    s.cachedHTMLData.clear();
  }
  s.imageLoader.reset();
  s.dmgLogin.reset();
}

void MTXDMG_SendLogin() {
  State& s = state();
  // The object must be in the state before the request is made: MTXDMG_LoginDone() finds it there,
  // and sendLoginRequest() may call that at once. In that case the object is released two lines
  // below instead of in dmgPoll().
  s.dmgLogin = std::make_unique<DMGLogin>();
  s.dmgLogin->sendLoginRequest();
  if (s.dmgLogin->done) s.dmgLogin.reset();
}

void MTXDMG_LoginDone() {
  // The login object may be inside its own call: it is released once that returns.
  State& s = state();
  if (s.dmgLogin) s.dmgLogin->done = true;
}
