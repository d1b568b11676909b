// The window application run without a display, which starts the program
// until the engine application exists: one frame window under the window
// manager, the start-up data of the bundle, the archive cache, and the event
// queue delivered once a frame.
#pragma once

#include "platform/wx/Application.h"

namespace wx {
class InputFrame;
}

class HeadlessApp : public wx::Application {
public:
  // The start-up files of the bundle.
  static const char* const sc_translations;  // "data/translations.str"
  static const char* const sc_appSetup;      // "data/appsetup.gvf"
  static const char* const sc_appData;       // "data/app.gvf"

  HeadlessApp(const char* name, int memoryCategoryCount);

  bool isLocalized() const override { return true; }
  // Switches the files, then reloads the string table of the new language.
  // English needs no language archive: the bundle's own files are English.
  bool _onSwitchLanguage() override;
  // The window application's start-up, then the frame window, the setup,
  // the string table, the check of the application data and the archive cache.
  bool _initialize() override;
  // Delivers the queued events and notes when the archive cache is complete.
  bool _updateSingleThreaded() override;

  // Whether the bundle has the language's archive ("locale/<name>.hxz") or
  // folder ("locale/<NAME>").
  static bool s_hasLanguageFiles(hxLang::e_Id id);
  // Loads "data/translations.str" into the string table; false when it cannot.
  bool reloadStrings();
  wx::InputFrame* getMainWindow() const;
  // True once the archive-cache thread has ended (or could not start).
  bool isArchiveCacheComplete() const { return m_cacheComplete; }
  // Running frames so far.
  unsigned int getFrameCount() const { return m_frames; }

private:
  bool m_cacheComplete;
  unsigned int m_frames;
};
