// The device host's hooks on Linux: links go to xdg-open through fork and
// exec with an argument vector (never a shell); the active input and the
// touch flag are plain globals the host shell fills.
#include "platform_linux/host/iPhoneHooks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/log/logServer.h"

extern char** environ;

iPhoneScreenInfo g_iPhone_ScreenInfo = {480, 320, 0, 0};
uint8_t g_iPhoneHasTouches = 0;

namespace {

wx::InputFrame* s_activeFrame = nullptr;
inpEventMgr* s_activeManager = nullptr;
std::atomic<iPhoneURLLauncher> s_launcher{nullptr};

enum { kMaxURL = 2048, kMaxPath = 1024 };

bool startsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix) {
    char c = *text;
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != *prefix) return false;
  }
  return true;
}

// The first executable "xdg-open" along PATH, into out; false when none.
bool findHandler(char* out, size_t size) {
  const char* path = std::getenv("PATH");
  if (!path || !*path) path = "/usr/local/bin:/usr/bin:/bin";
  const char* p = path;
  while (*p) {
    const char* end = std::strchr(p, ':');
    size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
    static const char kName[] = "/xdg-open";
    if (len > 0 && len + sizeof(kName) <= size) {
      std::memcpy(out, p, len);
      std::memcpy(out + len, kName, sizeof(kName));
      struct stat st;
      if (stat(out, &st) == 0 && S_ISREG(st.st_mode) && access(out, X_OK) == 0) return true;
    }
    if (!end) break;
    p = end + 1;
  }
  return false;
}

// Starts the handler detached: the child forks the handler and exits at once,
// so the handler is adopted by init and never left as a zombie here.
bool systemLauncher(const char* url) {
  char handler[kMaxPath];
  if (!findHandler(handler, sizeof(handler))) {
    TW_LOG_INFO("no link handler (xdg-open) available; not opening [^G%s^^]\f",
                                url);
    return false;
  }
  char* const argv[] = {handler, const_cast<char*>(url), nullptr};
  pid_t child = fork();
  if (child < 0) {
    TW_LOG_ERROR("^Rfork failed: %s^^\f", std::strerror(errno));
    return false;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    pid_t grandchild = fork();
    if (grandchild == 0) {
      int devnull = open("/dev/null", O_RDWR);
      if (devnull >= 0) {
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
      }
      execve(handler, argv, environ);
      _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    TW_LOG_ERROR("^Rcould not start the link handler^^\f");
    return false;
  }
  return true;
}

}  // namespace

bool iphone_isOpenableURL(const char* url) {
  if (!url) return false;
  size_t len = std::strlen(url);
  if (len == 0 || len >= kMaxURL) return false;
  size_t schemeLen;
  if (startsWithNoCase(url, "https://")) schemeLen = 8;
  else if (startsWithNoCase(url, "http://")) schemeLen = 7;
  else return false;
  if (len == schemeLen) return false;  // no host
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    // Control characters and blanks never belong in a link; UTF-8 bytes do.
    if (c <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool iphone_openURL(const char* url) {
  if (!iphone_isOpenableURL(url)) {
    // The refused text is shown cut and with control and escape characters
    // masked, so it cannot end or colour the log line.
    char shown[81];
    size_t n = 0;
    for (const char* p = url ? url : "(null)"; *p && n < sizeof(shown) - 1; ++p) {
      unsigned char c = static_cast<unsigned char>(*p);
      shown[n++] = (c < 0x20 || c == 0x7F || c == '^' || c == '%') ? '?' : static_cast<char>(c);
    }
    shown[n] = 0;
    TW_LOG_WARNING("^Yrefused link [%s]^^: only http and https links open\f", shown);
    return false;
  }
  iPhoneURLLauncher launcher = s_launcher.load();
  return launcher ? launcher(url) : systemLauncher(url);
}

void iphone_setURLLauncher(iPhoneURLLauncher launcher) { s_launcher.store(launcher); }

namespace {
std::atomic<iPhoneVibrator> s_vibrator{nullptr};
std::atomic<unsigned> s_vibrations{0};
}  // namespace

bool iphone_isVibrateSupported() { return s_vibrator.load() != nullptr; }
namespace {
std::atomic<iPhoneMusicTarget*> s_musicTarget{nullptr};
}  // namespace

void iphone_setMusicTarget(iPhoneMusicTarget* target) { s_musicTarget.store(target); }
iPhoneMusicTarget* iphone_getMusicTarget() { return s_musicTarget.load(); }
bool iphone_isSDK3andAbove() { return s_musicTarget.load() != nullptr; }
bool iphone_displayMusicPicker() {
  iPhoneMusicTarget* target = s_musicTarget.load();
  return target && target->displayMusicPicker();
}
void iphone_stopMusicPicker() {
  if (iPhoneMusicTarget* target = s_musicTarget.load()) target->stopMusicPicker();
}
void iphone_musicPicked(const char* const* tracks, int count, int first) {
  if (iPhoneMusicTarget* target = s_musicTarget.load()) target->musicPicked(tracks, count, first);
}
void iphone_musicPickerCancelled() {
  if (iPhoneMusicTarget* target = s_musicTarget.load()) target->musicPickerCancelled();
}
void iphone_setVibrator(iPhoneVibrator vibrator) { s_vibrator.store(vibrator); }
bool iphone_vibrate() {
  s_vibrations.fetch_add(1);
  iPhoneVibrator vibrator = s_vibrator.load();
  return vibrator && vibrator();
}
unsigned iphone_vibrationRequests() { return s_vibrations.load(); }

void iphone_setActiveInput(wx::InputFrame* frame, inpEventMgr* manager) {
  s_activeFrame = frame;
  s_activeManager = manager;
}

wx::InputFrame* iphone_getActiveInputFrame() { return s_activeFrame; }
inpEventMgr* iphone_getActiveInputManager() { return s_activeManager; }
