// The view controller: the one place where the game talks to the marketing
// client. It starts the client at launch with the application's start,
// version and language events, passes the game's usage events, the opt-out,
// the portal and in-app messages on, pauses and resumes it with the
// foreground, and sends the play time and shutdown events at exit. It keeps
// the last language and version in the device defaults. It is the device's
// music player too: its picker is the game's own list window over the
// player's music folder, pushed as a layer over whatever screen is up, and
// the chosen tracks play through the sound module while the game's music
// group is paused; the choice is kept in the device defaults and played again
// at the next start.
#pragma once

#include <string>
#include <vector>

#include "App/MTXPlatform.h"
#include "engine/music/UserMusic.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/iPhoneUsageHooks.h"

class StateMachine;

class HalvexViewController : public iPhoneUsageTarget, public iPhoneMusicTarget {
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

  // The screen state the music picker is pushed as, and the command the
  // screen below it hears when it goes.
  static constexpr const char* kMusicPickerState = "VIEW_MUSICPICKER";
  static constexpr const char* kMusicPickerClosed = "MusicPickerClosed";
  // The device default that keeps the chosen tracks, one path a line.
  static constexpr const char* kMusicChoiceKey = "TWMusicChoice";

  // Logs event 50004 and shows the picker over the game's screens (pushed
  // as a layer at the next frame's end whose screen is settled); false while
  // the game has no screens.
  bool DisplayMusicPicker();
  // Stops the chosen music and forgets the choice.
  void StopMusicPicker();
  bool isMusicPickerOpen() const { return m_musicPickerOpen; }
  UserMusic& musicPlayer() { return m_musicPlayer; }

  // iPhoneMusicTarget.
  bool displayMusicPicker() override { return DisplayMusicPicker(); }
  void stopMusicPicker() override { StopMusicPicker(); }
  void musicPicked(const char* const* tracks, int count, int first) override;
  void musicPickerCancelled() override;

  std::vector<std::string> loadMusicChoice();
  void saveMusicChoice(const std::vector<std::string>& tracks);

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
  // Once the sound module runs: a choice kept from an earlier run pauses the
  // game's music group and plays again.
  void _restoreMusicChoice();
  void _pushMusicPicker();

  double m_startDate = 0;
  bool m_setUp = false;
  UserMusic m_musicPlayer;
  bool m_musicPickerOpen = false;
  bool m_musicPickerPending = false;
  bool m_musicRestored = false;
};
