// The application outside its frame loop: language codes and switching,
// titles and file names, users, profiles, web interfaces and link opening.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/user/User.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/iPhonePaths.h"
#include "support/TestEnv.h"

namespace {

// An application whose language switch is scripted.
class ScriptedApp : public Application {
public:
  ScriptedApp() : Application("TestApp", MEM_CATEGORY_COUNT) {}
  std::vector<hxLang::e_Id> switches;  // the language at each _onSwitchLanguage
  std::vector<hxLang::e_Id> refused;   // languages whose files "cannot load"
  std::vector<std::string> webCalls;
  bool removeAnswer = true;

  // The new language is already current when this is called, so getLanguage() names the one being
  // tried. Answering false makes the switch fail.
  bool _onSwitchLanguage() override {
    switches.push_back(getLanguage());
    for (hxLang::e_Id id : refused)
      if (id == getLanguage()) return false;
    return true;
  }
  // The web interface overrides only record the call and never touch the pointer, which lets the
  // test below pass one that is not a real interface.
  void _addWebInterface(hxWebInterface*) override { webCalls.push_back("add"); }
  bool _removeWebInterface(hxWebInterface*) override {
    webCalls.push_back("remove");
    return removeAnswer;
  }
  bool _updateSingleThreaded() override { return true; }
  // Leaves out the real update, so a test can drive _execute on an application that was never
  // started.
  bool _update() override { return true; }
};

// Keeps an environment variable for one test.
class EnvScope {
public:
  // A null value unsets the variable. The old text is copied because the pointer from getenv may
  // not survive setenv. The name is kept as a bare pointer, so it must outlive the scope; the
  // callers pass literals.
  EnvScope(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (old) m_old = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    // Tells a variable that was unset from one that was empty, so each comes back as it was.
    if (m_had) setenv(m_name, m_old.c_str(), 1);
    else unsetenv(m_name);
  }

private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

// At file level because the launcher hook is a plain function pointer and cannot carry a test's
// state.
std::vector<std::string> s_launched;
bool recordLaunch(const char* url) {
  s_launched.push_back(url);
  return true;
}

}  // namespace

TEST(Application, DeviceLanguageCodes) {
  struct Case {
    const char* locale;
    hxLang::e_Id id;
  };
  static const Case kCases[] = {
      {"en_US.UTF-8", hxLang::ENGLISH}, {"fr_FR", hxLang::FRENCH},   {"de", hxLang::GERMAN},
      {"zh-Hans", hxLang::SCHINESE},    {"zh-Hant", hxLang::TCHINESE}, {"ja_JP", hxLang::JAPANESE},
      {"pl", hxLang::POLISH},           {"ru_RU", hxLang::RUSSIAN},   {"sv_SE", hxLang::NONE},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(Application::s_languageFromCode(iphone_languageCode(c.locale), hxLang::NONE), c.id);
  }
  // A code that no language has returns the caller's fallback, here ITALIAN, not a fixed default.
  EXPECT_EQ(Application::s_languageFromCode(0x20202020u, hxLang::ITALIAN), hxLang::ITALIAN);
}

TEST(Application, LoadLanguageFollowsDeviceOverrideAndFallsBackToEnglish) {
  // Holds for all the blocks below: the device language is German throughout, so an English result
  // can only come from the fallback.
  EnvScope language("LANGUAGE", "de_DE");
  {
    ScriptedApp* app = new ScriptedApp();
    EXPECT_TRUE(app->_loadLanguage());
    EXPECT_EQ(app->getLanguage(), hxLang::GERMAN);
    app->destroy();
  }
  {
    // An unknown override falls back to English, even with a supported device language.
    ScriptedApp* app = new ScriptedApp();
    app->setLanguageOverride("KLINGON");
    EXPECT_TRUE(app->_loadLanguage());
    EXPECT_EQ(app->getLanguage(), hxLang::ENGLISH);
    app->destroy();
  }
  {
    // A language whose files fail falls back to English; the old one is reloaded first.
    ScriptedApp* app = new ScriptedApp();
    app->setLanguageOverride("spanish");
    app->refused = {hxLang::SPANISH};
    EXPECT_TRUE(app->_loadLanguage());
    EXPECT_EQ(app->getLanguage(), hxLang::ENGLISH);
    // Spanish is tried and refused, the language before it, NONE, is restored with a callback of
    // its own, and only then is English tried.
    EXPECT_EQ(app->switches, (std::vector<hxLang::e_Id>{hxLang::SPANISH, hxLang::NONE, hxLang::ENGLISH}));
    app->destroy();
  }
  {
    ScriptedApp* app = new ScriptedApp();
    // The device language and the English fallback both fail, so nothing is left to try and no
    // language stays set.
    app->refused = {hxLang::GERMAN, hxLang::ENGLISH};
    EXPECT_FALSE(app->_loadLanguage());
    EXPECT_EQ(app->getLanguage(), hxLang::NONE);
    app->destroy();
  }
}

TEST(Application, SwitchingToTheCurrentLanguageDoesNothing) {
  ScriptedApp* app = new ScriptedApp();
  EXPECT_TRUE(app->switchLanguage(hxLang::FRENCH));
  EXPECT_EQ(hxLang::getLanguage(), hxLang::FRENCH);
  EXPECT_TRUE(app->switchLanguage(hxLang::FRENCH));
  // Two requests for French, one callback: the second returned true without reloading anything.
  EXPECT_EQ(app->switches.size(), 1u);
  app->refused = {hxLang::ITALIAN};
  // A refused switch returns false and puts the old language back, calling the hook again, so the
  // recorded order is French, Italian, French.
  EXPECT_FALSE(app->switchLanguage(hxLang::ITALIAN));
  EXPECT_EQ(app->getLanguage(), hxLang::FRENCH);
  EXPECT_EQ(app->switches.back(), hxLang::FRENCH);  // reloaded
  // The language is program-wide and would otherwise leak into later tests.
  hxLang::setLanguage(hxLang::ENGLISH);
  app->destroy();
}

TEST(Application, ConstructionAndTitles) {
  ScriptedApp* app = new ScriptedApp();
  EXPECT_EQ(g_platformApp, app);
  EXPECT_STREQ(app->getModuleName(), "TestApp");
  EXPECT_TRUE(app->getDisableMultipleThreads());
  EXPECT_EQ(app->getConfig(), -1);
  EXPECT_FALSE(app->isPrimaryThread());  // only _initialize marks the thread
  app->setTitlePrefix("Tw");
  // The source is the application's own text, so a setter that cleared or freed the old prefix
  // before copying would lose it.
  app->setTitlePrefix(app->getTitlePrefix());  // its own text
  EXPECT_STREQ(app->getTitlePrefix(), "Tw");
  EXPECT_STREQ(Application::s_concatAppFilename("/docs/", ".html"), "/docs/Tw.html");
  const std::string longPrefix(600, 'p');
  // The 600-character prefix is cut, not overrun: 511 characters and the terminator make 512
  // bytes.
  EXPECT_EQ(std::string(Application::s_concatAppFilename(longPrefix.c_str(), ".html")).size(), 511u);
  EXPECT_STREQ(Application::s_getRootDir(), "");
  EXPECT_EQ(Application::s_getSettingsFile(), nullptr);
  EXPECT_EQ(app->getClass(), &Application::s_typeInfo);
  EXPECT_NE(app->getClass()->getFlags() & CLASS_FLAG_NOT_SAVED, 0);
  app->destroy();
  // The constructor registered the application in this pointer; destroying it must not leave the
  // pointer dangling.
  EXPECT_EQ(g_platformApp, nullptr);
}

TEST(Application, UsersAndProfiles) {
  ScriptedApp* app = new ScriptedApp();
  EXPECT_EQ(app->getUser(0), nullptr);
  User* user = new User(3);
  ASSERT_TRUE(app->addUser(user));
  EXPECT_EQ(app->getUser(3), user);
  // Users are found by the number they were built with, not by their place in the list: the only
  // user is 3, so 0 finds nothing.
  EXPECT_EQ(app->getUser(0), nullptr);
  EXPECT_FALSE(app->addUser(nullptr));
  EXPECT_FALSE(app->setCurrentProfile("Player"));  // no profile list
  app->destroy();
}

TEST(Application, WebInterfacesWaitWhileTheirRemovalIsRefused) {
  ScriptedApp* app = new ScriptedApp();
  hxWebInterface* web = reinterpret_cast<hxWebInterface*>(app);  // only passed through
  app->queueWebInterface(web, true);
  app->queueWebInterface(web, false);
  app->queueWebInterface(web, true);
  app->removeAnswer = false;
  EXPECT_TRUE(app->_execute(0.0f));
  // The refused removal blocks the queue. The second add waits behind it, since running it early
  // would change the order of the requests.
  EXPECT_EQ(app->webCalls, (std::vector<std::string>{"add", "remove"}));
  app->removeAnswer = true;
  EXPECT_TRUE(app->_execute(0.0f));
  // The removal is asked again and accepted, and the waiting add follows in the same call.
  EXPECT_EQ(app->webCalls, (std::vector<std::string>{"add", "remove", "remove", "add"}));
  EXPECT_TRUE(app->_execute(0.0f));
  // The queue is empty by now, so another frame makes no calls.
  EXPECT_EQ(app->webCalls.size(), 4u);
  app->destroy();
}

TEST(Application, OnlyWebLinksAreHandedToTheSystem) {
  s_launched.clear();
  // Replaces the real launcher, so the test starts no process and sees exactly what would have
  // been passed on.
  iphone_setURLLauncher(&recordLaunch);
  struct Case {
    const char* url;
    bool opened;
  };
  // The scheme is matched without regard to case and must be http or https, something must follow
  // it, and blanks or line breaks anywhere refuse the link.
  static const Case kCases[] = {
      {"https://example.org/page?a=1&b=2", true},
      {"HTTP://example.org", true},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"http://example.org/a b", false},
      {"https://example.org/\n--flag", false},
      {"http://example.org/$(reboot)", true},  // one argument, never a shell
      {"", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Application::s_openURL(c.url), c.opened);
  }
  EXPECT_FALSE(Application::s_openURL(nullptr));
  // Also proves that a refused link never reached the launcher, and that accepted ones arrive
  // unchanged.
  EXPECT_EQ(s_launched, (std::vector<std::string>{"https://example.org/page?a=1&b=2", "HTTP://example.org",
                                                  "http://example.org/$(reboot)"}));
  iphone_setURLLauncher(nullptr);
}

TEST(Application, TheLinkReachesTheHandlerAsOneArgument) {
  const std::string dir = twtest::freshDir("url_handler");
  const std::string out = dir + "/opened.txt";
  {
    // The inner block closes the stream, so the script is fully written before anything runs it.
    std::ofstream script(dir + "/xdg-open");
    // Writes the first argument and the argument count to a temporary file and then renames it, so
    // the loop below never reads half a line. PATH will hold only this directory, hence the full
    // path to mv.
    script << "#!/bin/sh\nprintf '%s|%d' \"$1\" \"$#\" > '" << out << ".tmp' && /bin/mv '" << out << ".tmp' '" << out
           << "'\n";
  }
  ASSERT_EQ(chmod((dir + "/xdg-open").c_str(), 0755), 0);
  EnvScope path("PATH", dir.c_str());
  const char* url = "http://example.org/$(touch pwned);x 'y'";
  EXPECT_FALSE(iphone_openURL(url));  // blanks are refused
  // The same link with ${IFS} in place of the blank gets past the blank check; it must arrive with
  // nothing expanded.
  url = "http://example.org/$(touch${IFS}pwned);x'y'";
  ASSERT_TRUE(iphone_openURL(url));
  std::string got;
  // The handler runs as a separate process, so its output is polled for, up to 400 times 5 ms,
  // about two seconds.
  for (int i = 0; i < 400 && got.empty(); ++i) {
    std::ifstream in(out);
    std::getline(in, got);
    if (got.empty()) usleep(5000);
  }
  EXPECT_EQ(got, std::string(url) + "|1");
  EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
}

TEST(Application, WithoutAHandlerOpeningALinkFailsQuietly) {
  // No handler can be found on this path, and the caller must learn that from the return value.
  EnvScope path("PATH", "/nonexistent");
  EXPECT_FALSE(iphone_openURL("https://example.org"));
}
