// The root module of the running program: the one object the host creates and
// drives frame by frame; it starts every core service in a fixed order, keeps
// the per-frame housekeeping, the settings, titles, users and language, and
// shuts everything down again in the reverse order.
#pragma once

#include <cstdint>

#include "config/hxLang.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/module/ThreadModule.h"
#include "platform/module/sysModule.h"
#include "platform/system/CmdLine.h"
#include "platform/system/Timer.h"
#include "platform_linux/Mutex.h"

class AssetFactory;
class EventQueue;
class StrTable;
class StyleMapFactory;
class User;
class gvFileFactory;
class hxWebInterface;

class Application : public sysModule {
  HX_CLASS(Application)
public:
  enum { kPathSize = 512 };

  // Root object of the application setup file ("data/appsetup.gvf"); its
  // children are whatever that file holds.
  class AppSetup : public objTree {
    HX_CLASS(AppSetup)
  public:
    AppSetup() {}
    bool requiresDefaultProfile() const { return m_requireDefaultProfile; }
    void setRequireDefaultProfile(bool require) { m_requireDefaultProfile = require; }

  private:
    bool m_requireDefaultProfile = false;
  };

  // Names the node (the host passes "MainThread"), builds the memory manager
  // for memoryCategoryCount categories, creates the primary-thread key, sets
  // g_platformApp (unless another application holds it) and finalises the type registry: every class must be
  // registered before the application is constructed.
  Application(const char* name, int memoryCategoryCount);
  // Frees the owned texts, deletes the primary-thread key; clears
  // g_platformApp when it is this application.
  ~Application() override;

  // Titles: each frees the stored copy and keeps a fresh copy (category 0).
  void setFullTitle(const char* text);
  void setTitle(const char* text);
  void setTitlePath(const char* text);
  void setTitlePrefix(const char* text);
  void setVersion(const char* text);
  const char* getFullTitle() const { return m_fullTitle; }
  const char* getTitle() const { return m_title; }
  const char* getTitlePath() const { return m_titlePath; }
  const char* getTitlePrefix() const { return m_titlePrefix; }
  const char* getVersion() const { return m_version; }
  unsigned int getTitleId() const { return m_titleId; }

  // Settings (normally set by the settings pass; this device has no settings file).
  const char* getCurrentProfile() const { return m_currentProfile; }
  const char* getLanguageOverride() const { return m_languageOverride; }
  void setLanguageOverride(const char* text);
  bool getDisableMultipleThreads() const { return m_disableMultipleThreads; }
  void setDisableMultipleThreads(bool disable) { m_disableMultipleThreads = disable; }

  // Builds the memory categories from the table (MemoryManager::initMemoryBlocks).
  bool initMemory(MemoryBlockData* blocks, int count);
  // _initCmdLine, then parses the command line into s_cmdLine (the vector is kept).
  void initCmdLine(int argc, const char** argv);

  // The first User child whose user index equals index; null when none.
  User* getUser(int index) const;
  // Adds the user as the last child; false when the tree refuses it.
  bool addUser(User* user);
  // Selects a profile through the ProfileList child and stores its name as
  // CurrentProfile; false only when there is no profile list.
  bool setCurrentProfile(const char* name);
  // Switches files and formatting to the language; on failure the previous
  // language is loaded again and false is answered. The current language: true.
  bool switchLanguage(hxLang::e_Id id);
  hxLang::e_Id getLanguage() const { return m_language; }
  int getConfig() const { return m_config; }
  void setConfig(int config) { m_config = config; }
  AppSetup* getAppSetup() const { return m_appSetup; }
  gvFileFactory* getFileFactory() const { return m_fileFactory; }
  Timer& getStartupTimer() { return m_startupTimer; }

  // Collects unreferenced assets of every factory (after every host tick).
  void garbageCollect();
  // Writes the memory statistics; false when a final report found memory in use.
  bool reportMemory(bool final);
  // True on the thread that ran _initialize.
  bool isPrimaryThread() const;

  // Releases the calling thread's log buffer and file state; every background
  // thread calls it as its last step.
  static void unregThread();
  // prefix + TitlePrefix + suffix in one static buffer of 512 bytes (cut at
  // 511 characters), valid until the next call. Main thread only.
  static const char* s_concatAppFilename(const char* prefix, const char* suffix);
  // False for a null or empty text, else the host's link opening.
  static bool s_openURL(const char* url);
  // The empty string: paths are relative to the bundle (the working directory).
  static const char* s_getRootDir();
  // Null: this device has no settings file.
  static const char* s_getSettingsFile();

  // Queues a web interface to be added (add) or removed on the next frame.
  void queueWebInterface(hxWebInterface* web, bool add);

  // --- Hooks ------------------------------------------------------------------
  // The last step, after the last termination: MemoryManager::shutdown (false
  // when the final report found memory still in use).
  virtual bool shutdownMemory();
  virtual bool isEditor() const { return false; }
  // Whether _initialize loads the language.
  virtual bool isLocalized() const { return false; }
  // Right before the command line is parsed.
  virtual void _initCmdLine() {}
  // Creates the users (User::CreateUsers) unless _requireUsers is false.
  virtual bool _initUsers();
  // Writes the settings (objNode::saveSettings); after a failed frame.
  virtual bool _saveSettings();
  // Switches the file system to the current language (File::setLanguage).
  virtual bool _onSwitchLanguage();
  virtual bool _syncronize() { return true; }
  virtual bool _updateSingleThreaded() { return true; }
  virtual bool _updateMultiThreaded() { return true; }
  // Files, the data-file factory and the three asset factories.
  virtual bool _update();
  virtual bool _requireUsers() const { return true; }
  virtual bool _loadArchives() const { return true; }
  virtual bool _enableNetworking() const { return true; }
  // Replaces the application setup child by the file's AppSetup, or by an
  // empty one when the file cannot be loaded; answers the addition's result.
  virtual bool _loadAppSetup(HX_FILE_REF const& file);
  virtual void _addWebInterface(hxWebInterface*) {}
  virtual bool _removeWebInterface(hxWebInterface*) { return true; }

  // The frame machine's steps: start-up, one running frame, shut-down (safe
  // to run again: every step tests what it releases).
  bool _initialize() override;
  bool _execute(float seconds) override;
  bool _terminate() override;

  // Picks the device's language (or LanguageOverride) and switches to it,
  // falling back to English; false only when English cannot be loaded.
  bool _loadLanguage();
  // Platform start-up from the logger set-up: working directory, user
  // folders, and (once per process) the HTML and standard-error log clients.
  bool _ps_initialize(bool unused);
  // The language of a device language code ("fr  ", "zh  "...), or `fallback`
  // when the code is not one of the twelve.
  static hxLang::e_Id s_languageFromCode(uint32_t code, hxLang::e_Id fallback);
  // Path of the HTML log file created by the first _ps_initialize (empty before).
  static const char* s_getLogFilePath();

  // --- Application-wide services ------------------------------------------------
  // The event queue slot (EventQueue::s_appQueue).
  static EventQueue*& eventQueue;
  // The application-wide string table; g_strTable is the same object.
  static StrTable* strTable;
  // "EffectsFactory" (491 buckets).
  static AssetFactory* ffx;
  // "StyleMapFactory" (163 buckets).
  static StyleMapFactory* styleMaps;
  // "InstanceObjects" (101 buckets).
  static AssetFactory* instanceObjects;
  static CmdLine s_cmdLine;
  static char s_userDocsDir[kPathSize];
  static char s_userDataDir[kPathSize];
  static char s_commonDataDir[kPathSize];
  static char s_commonDocsDir[kPathSize];
  static char s_cacheDir[kPathSize];

protected:
  // Frees *slot (category 0) and stores a copy of text there (null stays null).
  static void _replaceText(char*& slot, const char* text);

  Timer m_startupTimer;
  MemoryManager m_memoryManager;
  gvFileFactory* m_fileFactory;
  hxLang::e_Id m_language;
  int m_config;
  AppSetup* m_appSetup;
  bool m_disableMultipleThreads;
  char* m_currentProfile;
  char* m_languageOverride;
  char* m_fullTitle;
  char* m_titlePrefix;
  char* m_title;
  char* m_titlePath;
  char* m_version;
  unsigned int m_titleId;
  ThreadLocalStorage m_primaryThreadKey;

private:
  struct WebRecord;
  WebRecord* m_webHead;
  WebRecord* m_webTail;
  Mutex m_webMutex;
};

// The one application object; null before it is constructed.
extern Application* g_platformApp;
