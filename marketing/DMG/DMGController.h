// The games portal without a web view: opening it records the event and,
// with a portal server configured and the network up, hands the page's
// address to the browser; the link decisions, the page cache's rewrite with
// its MD5 image names, the category bar's state and the image loader are
// plain code; the portal login runs only with a portal server.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "App/MTXHttp.h"

namespace mtx {

// 32 upper-case hexadecimal digits of the MD5 digest of the text's bytes.
std::string dmgMd5(const std::string& text);
// The boolean value of a text as the portal's queries write it ("1", "YES", "true").
bool dmgBoolValue(const std::string& text);
// Runs the portal's due timers and transfers (called by MTX_Poll).
void dmgPoll();

// Downloads the cached page's images one at a time into the temporary
// folder's "images/", ticking every 0.05 s.
class DMGImageLoader {
public:
  void addImage(const std::string& address, const std::string& fileName);
  void run();
  bool imgLoadingFinished() const { return m_finished; }
  bool pending(const std::string& fileName) const { return m_list.count(fileName) != 0; }
  size_t count() const { return m_list.size(); }
  // The address queued under a file name, empty when none.
  std::string address(const std::string& fileName) const {
    auto it = m_list.find(fileName);
    return it == m_list.end() ? std::string() : it->second;
  }

  double lastRun = 0;
  bool timerRunning = false;

private:
  bool downloadImage();
  void finished(const HttpTransfer::Result& r);
  void failed();
  std::map<std::string, std::string> m_list;  // file name -> address
  std::string m_fileName, m_prevFileName, m_imgURL;
  bool m_requestStarted = false;
  int m_noOfAttempts = 0;
  bool m_finished = false;
  HttpTransfer m_transfer;
};

class DMGController {
public:
  DMGController();

  // The portal server's address ("MGServerAddr"), empty when none is configured.
  static std::string serverAddress();
  // Opens the portal; true when it closes again at once (handed to the
  // browser, or the no-network alert shown).
  bool enterDMG();
  void loadJSONFiles();
  // The strings of a language (falling back to "en") from a strings file.
  bool getFileContents(const std::string& path, const char* key, std::map<std::string, std::string>& out);
  std::string getString(const char* key) const;
  // The portal page's address for a category ("" on a large screen).
  std::string pageAddress(const std::string& category) const;
  void openTargetURL();
  void onPostEventsDone() { openTargetURL(); }
  void logServer(int eventType, int keyType1, const std::string& value1, int keyType2, const std::string& value2);
  // Whether the page loads an address it navigates to; a clicked link is
  // recorded, forces an event post and opens in the browser instead.
  bool shouldStartLoad(const std::string& address, int navigationType);
  // The cached page made from a loaded page and its image addresses: every
  // web image is queued for download and referred to by its MD5 name.
  // False (nothing kept) for a page reporting "HTTP ERROR".
  bool cachePage(const std::string& html, const std::vector<std::string>& imageSources);
  void saveImage(std::string address, const std::string& name);
  // A touch at x on the category bar (five buttons across the width).
  void receiveTouchPoint(float x);
  const std::string& category() const { return m_category; }
  const std::string& lastPageAddress() const { return m_lastPage; }
  void pollTimer();

  int mHardwareID = 0, mProductID = 0, mApplicationSellID = 0;
  std::string mLangCode, mApplicationVersion, mContext;
  std::string mTargetURL;
  bool exitedDMG = false;
  int mClientType = 0;  // 1 on a large screen
  int mGameId = 0;
  std::string connectionType = "N";

  // The layout screen in points (a phone held upright).
  static constexpr float kScreenWidth = 320, kScreenHeight = 480;

private:
  bool readConfig(std::string* buildId);
  std::map<std::string, std::string> m_strings;
  std::string m_category = "you";
  std::string m_lastPage;
  double m_targetTimerAt = -1;
};

// The portal login: once per client start, only with a portal server; it
// sends the device identifier and an empty password.
class DMGLogin {
public:
  void sendLoginRequest();
  void poll();
  bool active() const { return m_transfer.active(); }
  static bool loadLoginFlag();
  static void saveLoginFlag();
  bool done = false;

private:
  HttpTransfer m_transfer;
};

}  // namespace mtx
