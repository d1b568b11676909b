// The view controller: the one place where the game talks to the marketing
// client. It starts the client at launch with the application's start,
// version and language events, passes the game's usage events, the opt-out,
// the portal and in-app messages on, pauses and resumes it with the
// foreground, and sends the play time and shutdown events at exit. It keeps
// the last language and version in the device defaults. This host has no
// device music player: the music picker never opens.
#pragma once

#include <string>

#include "App/MTXPlatform.h"
#include "platform_linux/iPhoneUsageHooks.h"

class StateMachine;

class HalvexViewController : public iPhoneUsageTarget {
public:
  // The game's ids at the maker's service (ours) and its version as sent.
  static constexpr int kProductId = 7421;
  static constexpr int kSellId = 9042;
  static constexpr const char* kAppVersion = "1.0.0";

  // The host's platform for the client: the documents and temporary
  // folders, the bundle (TARNWICK_INFO names another property list), the
  // engine's log, the game's alert window and the link launcher.
  static mtx::Platform hostPlatform();

  // The screen state the alert window is pushed as, over whatever screen is up.
  static constexpr const char* kAlertState = "VIEW_MESSAGE";
  // The client's alert: shown in the game's alert window as a layer over the
  // screens, the frame going on; the window's button answers through
  // alertAnswered. kAlertWaiting once up (an alert already up takes the new
  // texts), kAlertNotShown while the game has no screens or the layer could
  // not be pushed.
  static int showAlert(void* user, const char* title, const char* text, const char* but1, const char* but2);
  // The same over a given screens' machine (showAlert's is the game's).
  static int showAlertOn(StateMachine* machine, const char* title, const char* text, const char* but1,
                         const char* but2);

  // Installs the platform in the client.
  explicit HalvexViewController(const mtx::Platform& platform = hostPlatform());
  ~HalvexViewController() override;

  // Launch: the client's callback and configuration, then the start,
  // version and language events.
  void SetupVantoEvents();
  // Exit: the play time (whole seconds) and shutdown events, then the client's clean-up.
  void CleanupVantoEvents();
  void pause();
  void resume();
  // Runs the client's due timers and transfers; every frame.
  void tick();

  bool DisplayMusicPicker() { return false; }
  void StopMusicPicker() {}

  // iPhoneUsageTarget.
  void logVantoEvent(int code, int keyType1, const char* text1, int keyType2, const char* text2) override;
  void disableVantoEvents(bool disable) override;
  void showInAppMessage() override;
  void showMoreGames() override;
  void alertAnswered(int button) override;

  std::string loadAppLanguage();
  void saveAppLanguage(const std::string& language);
  std::string loadAppVersion();
  void saveAppVersion(const std::string& version);

  // The first preferred language as the device gives it ("en-GB" from
  // "en_GB.UTF-8"; "en" for the C locale), empty when none is set.
  static std::string preferredLanguage();
  // The language cut to its first two characters.
  static std::string twoLetterLanguage(const std::string& language);
  // A version as a number, every "." read as "0" ("1.0.0" is 10000).
  static long versionNumber(const std::string& version);

private:
  double m_startDate = 0;
  bool m_setUp = false;
};
