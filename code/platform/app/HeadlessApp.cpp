// The headless application: start-up data, a frame window that keeps the
// program running, and the per-frame delivery of the event queue.
#include "platform/app/HeadlessApp.h"

#include <cctype>
#include <cstdio>

#include "platform/event/EventQueue.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/strings/StrTable.h"
#include "platform/wx/InputFrame.h"
#include "platform/wx/WindowMgr.h"

// Starts a window application with one frame window and the bundle's start-up data, then delivers
// the queued events once a frame. _initialize runs the base start-up first, because it needs the
// window manager from there, and ends by starting the archive cache, whose end the frame step then
// polls. A data file that cannot be read does not stop start-up; only a failure of the base step
// or of the window does.
const char* const HeadlessApp::sc_translations = "data/translations.str";
const char* const HeadlessApp::sc_appSetup = "data/appsetup.gvf";
const char* const HeadlessApp::sc_appData = "data/app.gvf";

HeadlessApp::HeadlessApp(const char* name, int memoryCategoryCount)
    : wx::Application(name, 0, memoryCategoryCount), m_cacheComplete(false), m_frames(0) {}

bool HeadlessApp::reloadStrings() {
  if (!strTable) return false;
  return strTable->load(File::registerFilename(sc_translations, true));
}

bool HeadlessApp::_onSwitchLanguage() {
  // English is the bundle's own language: without an English archive or
  // folder its files are those of the bundle itself (no language archive).
  if (getLanguage() == hxLang::ENGLISH && !s_hasLanguageFiles(hxLang::ENGLISH)) {
    // Only the file system goes to NONE; getLanguage() still answers ENGLISH.
    File::setLanguage(hxLang::NONE);
  } else if (!wx::Application::_onSwitchLanguage()) {
    return false;
  }
  // At start-up the table does not exist yet; _initialize loads it.
  if (strTable && !reloadStrings())
    TW_LOG_WARNING("^Y%s^^ not loaded; texts stay untranslated\f",
                            sc_translations);
  return true;
}

// Tries the folder with the name as the table spells it, then the archive with the whole path in
// lower case: for a name FRENCH, "locale/FRENCH" and then "locale/french.hxz".
bool HeadlessApp::s_hasLanguageFiles(hxLang::e_Id id) {
  if (id < 0 || id >= hxLang::COUNT) return false;
  char path[File::kMaxPath];
  std::snprintf(path, sizeof(path), "locale/%s", hxLang::Info[id].name);
  if (File::isDirectory(path)) return true;
  std::snprintf(path, sizeof(path), "locale/%s.hxz", hxLang::Info[id].name);
  // tolower is undefined for a negative char, hence the cast to unsigned char.
  for (char* p = path; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  FILE* f = File::_p_fopen(path, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

wx::InputFrame* HeadlessApp::getMainWindow() const {
  return m_windowMgr ? m_windowMgr->findChild<wx::InputFrame>() : nullptr;
}

bool HeadlessApp::_initialize() {
  if (!wx::Application::_initialize()) return false;
  m_cacheComplete = false;
  m_frames = 0;

  // A window that already exists is kept, so running this step again adds no second one.
  if (!getMainWindow()) {
    wx::InputFrame* window = new wx::InputFrame();
    if (!window) return false;
    window->_setName("MainWindow");
    window->setWindowCaption(getFullTitle() ? getFullTitle() : getModuleName());
    if (!m_windowMgr->manage(window, true)) {
      window->destroy();
      TW_LOG_ERROR("the main window could not be managed\f");
      return false;
    }
  }

  _loadAppSetup(File::registerFilename(sc_appSetup, true));
  if (!reloadStrings())
    TW_LOG_WARNING("^Y%s^^ not loaded; texts stay untranslated\f",
                            sc_translations);
  {
    gvFileIter data(File::registerFilename(sc_appData, true), GV_READ);
    if (!data.isLoaded() && data.load() != GV_READ)
      TW_LOG_WARNING("^Y%s^^ could not be read\f", sc_appData);
  }
  setCurrentProfile(getCurrentProfile());

  const int error = File::startCacheArchives();
  if (error != 0) {
    TW_LOG_WARNING("archive cache thread not started (error %d)\f", error);
    // No thread will report the end, so the flag is set here; otherwise code waiting on
    // isArchiveCacheComplete would wait for good.
    m_cacheComplete = true;
  }
  m_startupTimer.log("Application Startup Time");
  return true;
}

bool HeadlessApp::_updateSingleThreaded() {
  ++m_frames;
  if (eventQueue) eventQueue->flushEvents();
  // Once raised the flag stays set, and File is no longer asked.
  if (!m_cacheComplete && File::isCacheArchivesComplete()) m_cacheComplete = true;
  return true;
}
