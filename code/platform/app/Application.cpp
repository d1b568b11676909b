// The application's start-up, frame and shut-down order, its settings and
// titles, the language switch and the platform start-up of paths and logs.
#include "platform/app/Application.h"

#include <cstdio>
#include <cstring>

#include "math/Math.h"
#include "math/RandomState.h"
#include "platform/asset/AssetFactory.h"
#include "platform/effect/Effect.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/event/EventQueue.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform/net/NetProtocol.h"
#include "platform/profile/ProfileList.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/serial/gvObjSerial.h"
#include "platform/strings/StrTable.h"
#include "platform/style/StyleMapFactory.h"
#include "platform/system/TimeFrame.h"
#include "platform/user/User.h"
#include "platform_linux/Platform.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "platform_linux/iPhonePaths.h"
#include "platform_linux/iPhoneRandomSeed.h"

// Carries the program from start-up through its frames to shut-down. The constructor installs the
// callbacks that lower layers use to reach the application, and _initialize then builds the
// services in order of need: files, events, settings, language, string table, asset factories and
// users. Each _execute call handles queued web interface requests, runs the derived application's
// update and then updates the file layer and the factories. _terminate takes the services down,
// children first and the file layer near the end. The factories and the string table are static
// members, shared by the whole program rather than held per instance.
Application* g_platformApp = nullptr;

// A reference to the event queue's own static pointer, not a second one: setting it here in
// _initialize or _terminate changes what EventQueue itself sees.
EventQueue*& Application::eventQueue = EventQueue::s_appQueue;
StrTable* Application::strTable = nullptr;
AssetFactory* Application::ffx = nullptr;
StyleMapFactory* Application::styleMaps = nullptr;
AssetFactory* Application::instanceObjects = nullptr;
CmdLine Application::s_cmdLine;
char Application::s_userDocsDir[kPathSize];
char Application::s_userDataDir[kPathSize];
char Application::s_commonDataDir[kPathSize];
char Application::s_commonDocsDir[kPathSize];
char Application::s_cacheDir[kPathSize];

// A web interface waiting to be added or removed on the next frame.
struct Application::WebRecord {
  hxWebInterface* web;
  bool add;
  WebRecord* next;
};

// Applications are services (each becomes g_platformApp, and g_app for the
// engine's): never made from data.
HX_CLASS_IMPL_EX(Application, "Application", nullptr, &sysModule::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED | CLASS_FLAG_SERVICE) {
  // name                        member                    default
  REG_VALUE("DisableMultipleThreads", m_disableMultipleThreads, true); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("CurrentProfile",   m_currentProfile);                   REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("LanguageOverride", m_languageOverride);                 REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("FullTitle",        m_fullTitle);                        REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("TitlePrefix",      m_titlePrefix);                      REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("Title",            m_title);                            REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("Version",          m_version);                          REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("TitleId",          m_titleId,                0u);       REG_FLAGS(VALUE_FLAG_RECORDED);
  // Ties m_appSetup to the child node, which is why _loadAppSetup only adds the new setup as a
  // child and doesn't store the pointer itself.
  REG_CHILD_MAP(nullptr, m_appSetup);
  REG_CHILD_FILTER("User", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Application::AppSetup", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(Application::AppSetup, "AppSetup", &Application::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("RequireDefaultProfile", m_requireDefaultProfile, false);
}

namespace {

// What the user layer needs of the application (it sits below this library).
bool hookAddUser(Application* app, User* user) { return app && app->addUser(user); }
inpModule* hookNoInputModule(Application*) { return nullptr; }
const User::AppHooks s_userHooks = {&hookAddUser, &hookNoInputModule};

logClient_HTML* s_htmlLog = nullptr;
logClient_stderr* s_stderrLog = nullptr;
char s_htmlLogPath[Application::kPathSize];

// Answers -1, the same value the constructor gives m_config, while no application exists.
int currentConfiguration() { return g_platformApp ? g_platformApp->getConfig() : -1; }

// A null path becomes an empty string, which _ps_initialize later tests to see whether there is a
// documents folder. Longer paths are cut to kPathSize - 1 characters.
void copyPath(char* out, const char* in) {
  std::snprintf(out, Application::kPathSize, "%s", in ? in : "");
  out[Application::kPathSize - 1] = 0;
}

}  // namespace

Application::Application(const char* name, int memoryCategoryCount)
    : sysModule(name),
      m_memoryManager(memoryCategoryCount > 0 ? static_cast<unsigned>(memoryCategoryCount) : 0u),
      m_fileFactory(nullptr),
      m_language(hxLang::NONE),
      m_config(-1),
      m_appSetup(nullptr),
      m_disableMultipleThreads(true),
      m_currentProfile(nullptr),
      m_languageOverride(nullptr),
      m_fullTitle(nullptr),
      m_titlePrefix(nullptr),
      m_title(nullptr),
      m_titlePath(nullptr),
      m_version(nullptr),
      m_titleId(0),
      m_webHead(nullptr),
      m_webTail(nullptr) {
  // The first application constructed keeps the global; a later one leaves it alone, and the
  // destructor clears it only if it still points to the object being destroyed.
  if (!g_platformApp) g_platformApp = this;
  if (!User::getAppHooks()) User::setAppHooks(&s_userHooks);
  // File names in values compare through the file layer.
  ValueData::setFileNameFunc(&File::getFilename);
  // These callbacks are static functions without an instance, so they stay callable after this
  // object is gone; currentConfiguration checks the global for that reason.
  gvObjSerial::install();
  gvObjSerial::setConfigurationFunc(&currentConfiguration);
  gvObjSerial::setSettingsFileFunc(&Application::s_getSettingsFile);
  Namespace::initialize();
}

Application::~Application() {
  _replaceText(m_fullTitle, nullptr);
  _replaceText(m_titlePrefix, nullptr);
  _replaceText(m_title, nullptr);
  _replaceText(m_titlePath, nullptr);
  _replaceText(m_version, nullptr);
  _replaceText(m_currentProfile, nullptr);
  _replaceText(m_languageOverride, nullptr);
  // Frees the requests no frame got round to. Only the records are released; the web interfaces
  // they point to are not touched.
  while (m_webHead) {
    WebRecord* r = m_webHead;
    m_webHead = r->next;
    MemoryManager::Free(MEM_SYSTEM, r);
  }
  if (g_platformApp == this) g_platformApp = nullptr;
}

void Application::_replaceText(char*& slot, const char* text) {
  // The copy is made before the old text goes: text may be the old text.
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text) + 1;
    copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
    if (copy) std::memcpy(copy, text, n);
  }
  // Runs even when the copy could not be allocated, so the slot then ends up null rather than
  // keeping the old text. Slots must hold null or a block from MEM_MAIN, since that is the
  // category freed here.
  MemoryManager::Free(MEM_MAIN, slot);
  slot = copy;
}

void Application::setFullTitle(const char* text) { _replaceText(m_fullTitle, text); }
void Application::setTitle(const char* text) { _replaceText(m_title, text); }
void Application::setTitlePath(const char* text) { _replaceText(m_titlePath, text); }
void Application::setTitlePrefix(const char* text) { _replaceText(m_titlePrefix, text); }
void Application::setVersion(const char* text) { _replaceText(m_version, text); }
void Application::setLanguageOverride(const char* text) { _replaceText(m_languageOverride, text); }

bool Application::initMemory(MemoryBlockData* blocks, int count) {
  return MemoryManager::initMemoryBlocks(blocks, count);
}

void Application::initCmdLine(int argc, const char** argv) {
  _initCmdLine();
  s_cmdLine.init(argc, argv);
}

User* Application::getUser(int index) const {
  // Passing the last user found continues the search after it, so the loop visits the User
  // children in turn and ends with null when no index matches.
  for (User* u = findChild<User>(); u; u = findChild<User>(u))
    if (u->getIndex() == index) return u;
  return nullptr;
}

bool Application::addUser(User* user) { return user && _addChild(user, nullptr); }

bool Application::setCurrentProfile(const char* name) {
  const bool requireDefault = m_appSetup && m_appSetup->requiresDefaultProfile();
  ProfileList* list = findChild<ProfileList>();
  if (!list) return false;
  // The default profile steps in only when the list refuses the name and the setup asks for a
  // default. Without a loaded setup, requireDefault is false and the name is kept as given.
  if (!list->setProfile(name) && requireDefault) name = list->setDefaultProfile();
  if (!name) name = "";
  // Null and empty both mean no profile: with m_currentProfile null and name "", the else branch
  // returns without allocating a copy. An unchanged name returns early as well.
  if (m_currentProfile && *m_currentProfile) {
    if (std::strcmp(m_currentProfile, name) == 0) return true;
  } else if (!*name) {
    return true;
  }
  _replaceText(m_currentProfile, name);
  return true;
}

bool Application::switchLanguage(hxLang::e_Id id) {
  if (id == m_language) return true;
  const hxLang::e_Id old = m_language;
  // Stored before the switch because _onSwitchLanguage takes the language from m_language. If that
  // fails, the old value is put back and the call repeated, so that the file layer is asked for
  // the former language again; hxLang learns of the new language only after success.
  m_language = id;
  if (!_onSwitchLanguage()) {
    m_language = old;
    _onSwitchLanguage();
    return false;
  }
  hxLang::setLanguage(id);
  return true;
}

bool Application::_onSwitchLanguage() { return File::setLanguage(m_language); }

// Turns a packed four-character code into a language id. For "en" the code is 0x656E2020: the low
// half is the two blanks, 0x65 gives 'e' and 0x6E gives 'n'. The match is exact, so capitals or an
// unlisted pair give the fallback, and "zh" selects traditional Chinese while "cn" selects
// simplified.
hxLang::e_Id Application::s_languageFromCode(uint32_t code, hxLang::e_Id fallback) {
  struct Pair {
    char code[3];
    hxLang::e_Id id;
  };
  static const Pair kCodes[] = {
      {"en", hxLang::ENGLISH},  {"fr", hxLang::FRENCH},     {"it", hxLang::ITALIAN},
      {"de", hxLang::GERMAN},   {"es", hxLang::SPANISH},    {"ja", hxLang::JAPANESE},
      {"ko", hxLang::KOREAN},   {"zh", hxLang::TCHINESE},   {"pt", hxLang::PORTUGUESE},
      {"cn", hxLang::SCHINESE}, {"pl", hxLang::POLISH},     {"ru", hxLang::RUSSIAN},
  };
  // Two letters and two blanks, the first letter in the highest byte.
  if ((code & 0xFFFFu) != 0x2020u) return fallback;
  const char a = static_cast<char>(code >> 24), b = static_cast<char>((code >> 16) & 0xFF);
  for (const Pair& p : kCodes)
    if (p.code[0] == a && p.code[1] == b) return p.id;
  return fallback;
}

bool Application::_loadLanguage() {
  // The current language is the fallback for an unknown system code; it is NONE until a first
  // switch succeeds, and NONE goes straight to English below.
  hxLang::e_Id id = s_languageFromCode(iphone_getCurrentLanguage(), m_language);
  // An override replaces the system language even when its own id comes out as NONE, in which case
  // English is tried next, not the system language.
  if (m_languageOverride && *m_languageOverride) id = hxLang::GetId(m_languageOverride);
  if (id != hxLang::NONE) {
    if (switchLanguage(id)) {
      TW_LOG_INFO("LANGUAGE: ^G%s^^\f", hxLang::Info[id].displayName);
      return true;
    }
    TW_LOG_WARNING("Failed to load language ^G%s^^.\f",
                            hxLang::Info[id].displayName);
  }
  if (switchLanguage(hxLang::ENGLISH)) {
    TW_LOG_INFO("LANGUAGE: ^G%s^^\f", hxLang::Info[hxLang::ENGLISH].displayName);
    return true;
  }
  TW_LOG_ERROR("Failed to load language ^G%s^^.\f",
                        hxLang::Info[hxLang::ENGLISH].displayName);
  return false;
}

void Application::garbageCollect() { AssetFactory::s_garbageCollectAllFactories(); }

bool Application::reportMemory(bool final) { return MemoryManager::reportMemory(final); }

// Depends on _initialize storing this in the key on the thread that runs it and on _terminate
// storing null there, so start-up code running before _initialize gets false.
bool Application::isPrimaryThread() const {
  return m_primaryThreadKey.valid() && m_primaryThreadKey.get() != nullptr;
}

void Application::unregThread() {
  logServer::s_unregThread();
  File::unregThread();
}

// Builds prefix, title prefix and suffix into one string: "docs/", "Game" and ".html" give
// "docs/Game.html", and without an application or title prefix the middle part is empty. The
// result lives in a single static buffer that the next call overwrites, so a caller that keeps it
// must copy it, as _ps_initialize does.
const char* Application::s_concatAppFilename(const char* prefix, const char* suffix) {
  static char s_buffer[kPathSize];
  const char* titlePrefix = g_platformApp ? g_platformApp->getTitlePrefix() : nullptr;
  // Longer results are cut (the length snprintf answers is not needed).
  const int length = std::snprintf(s_buffer, sizeof(s_buffer), "%s%s%s", prefix ? prefix : "",
                                   titlePrefix ? titlePrefix : "", suffix ? suffix : "");
  if (length < 0) s_buffer[0] = 0;
  s_buffer[kPathSize - 1] = 0;
  return s_buffer;
}

bool Application::s_openURL(const char* url) {
  if (!url || !*url) return false;
  return iphone_openURL(url);
}

const char* Application::s_getRootDir() { return ""; }
const char* Application::s_getSettingsFile() { return nullptr; }
const char* Application::s_getLogFilePath() { return s_htmlLogPath; }

// Leaves the request for _execute to carry out, in the order queued. The record is allocated and
// filled before the lock is taken, which keeps the lock short; if the allocation fails, the
// request is dropped.
void Application::queueWebInterface(hxWebInterface* web, bool add) {
  WebRecord* r = static_cast<WebRecord*>(MemoryManager::Alloc(MEM_SYSTEM, sizeof(WebRecord)));
  if (!r) return;
  r->web = web;
  r->add = add;
  r->next = nullptr;
  MutexLock lock(m_webMutex);
  if (m_webTail) m_webTail->next = r;
  else m_webHead = r;
  m_webTail = r;
}

bool Application::shutdownMemory() { return MemoryManager::shutdown(); }

bool Application::_initUsers() {
  if (!_requireUsers()) return true;
  if (!User::CreateUsers(this)) {
    TW_LOG_ERROR("Failed to create our users.\f");
    return false;
  }
  return true;
}

bool Application::_saveSettings() { return saveSettings(); }

// A false from any of the three asset factories is passed on as the result of _execute and skips
// the factories after it. The data-file factory's answer has no influence.
bool Application::_update() {
  File::update();
  if (m_fileFactory) m_fileFactory->update(false);
  if (ffx && !ffx->update(true)) return false;
  if (styleMaps && !styleMaps->update(true)) return false;
  if (instanceObjects && !instanceObjects->update(true)) return false;
  return true;
}

bool Application::_loadAppSetup(HX_FILE_REF const& file) {
  if (m_appSetup) {
    m_appSetup->destroy();  // the child map clears m_appSetup
    m_appSetup = nullptr;
  }
  AppSetup* setup = static_cast<AppSetup*>(objSerial::_load(file, &AppSetup::s_typeInfo));
  if (!setup) {
    TW_LOG_WARNING("^Y%s^^ could not be loaded; using an empty setup\f",
                            File::getFilename(file) ? File::getFilename(file) : "(none)");
    // A missing or unreadable setup doesn't stop the start: the empty one has
    // RequireDefaultProfile false, so setCurrentProfile won't fall back to a default.
    setup = new AppSetup();
    if (!setup) return false;
  }
  return _addChild(setup, nullptr);
}

bool Application::_initialize() {
  // Marks the calling thread as the primary one, so _initialize must run on the thread that
  // isPrimaryThread should recognise.
  if (m_primaryThreadKey.valid()) m_primaryThreadKey.set(this);
  if (!Platform::Initialize()) return false;
  m_startupTimer.begin("Application Startup Time");
  // The clock's reading, or the program's seed when it was given one: the
  // simulation and the effects draw from streams seeded with it, so a
  // seeded run repeats itself.
  mt_srand(iphone_randomSeed(), Math::mtState);
  Effect::seedRandom(Math::mtState);
  if (!File::initialize(_loadArchives())) return false;
  if (!eventQueue) eventQueue = new EventQueue();
  if (!eventQueue) {
    TW_LOG_ERROR("Failed to create the event queue.\f");
    return false;
  }
  if (!GlobalEventManager::Initialize()) return false;
  gvFile::Initialize();
  if (!m_fileFactory) m_fileFactory = new gvFileFactory();
  if (!m_fileFactory) {
    TW_LOG_ERROR("Failed to create the data-file factory.\f");
    return false;
  }
  // Must come before the next two steps: DisableMultipleThreads and LanguageOverride are both
  // settings, and they are read right below.
  loadSettings();
  // Can only switch threading off. The member starts as true, so threading goes off unless the
  // settings say otherwise; a false value leaves g_mtEnabled as it was.
  if (m_disableMultipleThreads) g_mtEnabled = false;
  if (isLocalized()) _loadLanguage();
  // Here and below, an object that already exists is kept, so one put in place before this call is
  // used instead of a new one.
  if (!strTable) {
    strTable = new StrTable(127);
    g_strTable = strTable;
  }
  if (!ffx) ffx = new EffectsFactory();
  if (!styleMaps) styleMaps = new StyleMapFactory();
  if (!instanceObjects) {
    instanceObjects = new AssetFactory("InstanceObjects", 101);
    IInstanceObject::SetFactory(instanceObjects);
  }
  if (!_initUsers()) return false;
  if (_enableNetworking()) net::Protocol::registerNetEvents();
  return true;
}

bool Application::_execute(float) {
  MemoryManager::update();
  g_systemFrame.mark(0, false);
  {
    MutexLock lock(m_webMutex);
    while (WebRecord* r = m_webHead) {
      // Requests are taken strictly from the head. If removing A is refused and adding B is queued
      // behind it, B waits too, so a later request can't overtake an earlier one for the same
      // interface.
      if (r->add) {
        m_webHead = r->next;
        _addWebInterface(r->web);
        MemoryManager::Free(MEM_SYSTEM, r);
      } else if (_removeWebInterface(r->web)) {
        m_webHead = r->next;
        MemoryManager::Free(MEM_SYSTEM, r);
      } else {
        break;  // stays at the head until a later frame
      }
      // The record just freed may have been the tail; a stale m_webTail would make
      // queueWebInterface link the next request to freed memory and leave m_webHead null.
      if (!m_webHead) m_webTail = nullptr;
    }
  }
  const bool updated = g_mtEnabled ? _updateMultiThreaded() : _updateSingleThreaded();
  if (!updated) {
    _saveSettings();
    return false;
  }
  return _update();
}

bool Application::_terminate() {
  // The children (users, the application setup, the modules of derived
  // applications) may still hold assets and texts of the factories and the
  // string table, so they go first.
  destroyChildren();
  if (instanceObjects) {
    // Detached before the factory is destroyed, so that IInstanceObject isn't left with a pointer
    // to a dead object.
    IInstanceObject::SetFactory(nullptr);
    instanceObjects->destroy();
    instanceObjects = nullptr;
  }
  if (styleMaps) {
    styleMaps->destroy();
    styleMaps = nullptr;
  }
  if (ffx) {
    ffx->destroy();
    ffx = nullptr;
  }
  if (strTable) {
    // The global is cleared only if it refers to this table; a different table installed there
    // stays in place.
    if (g_strTable == strTable) g_strTable = nullptr;
    delete strTable;
    strTable = nullptr;
  }
  if (m_fileFactory) {
    m_fileFactory->destroy();
    m_fileFactory = nullptr;
  }
  gvFile::Shutdown();
  GlobalEventManager::Shutdown();
  if (eventQueue) {
    // Because eventQueue is the event queue's own static pointer, it is nulled before the delete:
    // code that runs during the destructor then finds no queue instead of a half-destroyed one.
    EventQueue* queue = eventQueue;
    eventQueue = nullptr;
    delete queue;
  }
  File::shutdown();
  Platform::Shutdown();
  if (m_primaryThreadKey.valid()) m_primaryThreadKey.set(nullptr);
  return true;
}

// Neither path failure ends the start-up; each is logged, and the function returns true in every
// case.
bool Application::_ps_initialize(bool) {
  if (!iphone_fixWorkingDir())
    TW_LOG_WARNING("^Yno bundle found; the working directory stays^^\f");
  if (!iphone_setupUserDirectories())
    TW_LOG_ERROR("cannot set up the documents and cache folders\f");
  // All four documents and data folders share the one documents path; only the cache goes to the
  // temporary folder.
  copyPath(s_userDocsDir, g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
  copyPath(s_commonDocsDir, g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
  copyPath(s_userDataDir, g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
  copyPath(s_commonDataDir, g_iPhone_Paths[IPHONE_PATH_DOCUMENTS]);
  copyPath(s_cacheDir, g_iPhone_Paths[IPHONE_PATH_TEMPORARY]);
  // Guards both clients, so a repeated call refreshes the paths above but doesn't create a second
  // pair of logs.
  if (!s_stderrLog) {
    // Both clients live until the program ends (they are never deleted, so
    // no static destructor can run while another thread still logs). The
    // page is written only into the documents folder: without one, the log
    // goes to standard error alone, never into the working directory.
    s_stderrLog = new logClient_stderr();
    if (s_userDocsDir[0]) {
      // Without a documents folder this is skipped and s_getLogFilePath answers an empty string.
      copyPath(s_htmlLogPath, s_concatAppFilename(s_userDocsDir, ".html"));
      s_htmlLog = new logClient_HTML(s_htmlLogPath);
    } else {
      TW_LOG_WARNING("^Yno documents folder: no log page is written^^\f");
    }
  }
  return true;
}
