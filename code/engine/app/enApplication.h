// The engine's application: the one application object. It owns the engine
// modules (graphics, sound, physics, and the core module with its contexts),
// reads the start-up files (translations, application setup, core module),
// runs the update part of each frame with running averages of its phases,
// and tears the modules down at the end. The game's application derives from it.
#pragma once

#include <cstdint>

#include "platform/profile/Profile.h"
#include "platform/wx/Application.h"

class AssetFactory;
class enContext;
class enCoreModule;
class gfxModule;
class inpContext;
struct Timer;

namespace phy {
class Module;
}
namespace snd {
class Module;
}

class enApplication : public wx::Application {
  HX_CLASS(enApplication)
public:
  // The setup file's root object: adds the build configuration's name.
  class AppSetup : public ::Application::AppSetup {
    HX_CLASS(AppSetup)
  public:
    AppSetup() : m_config(nullptr) {}
    ~AppSetup() override;
    const char* getConfig() const { return m_config; }

    char* m_config;  // "Config": a configuration name, none by default
  };

  // The start-up files of the bundle.
  static const char* const sc_translations;  // "data/translations.str"
  static const char* const sc_appSetup;      // "data/appsetup.gvf"
  static const char* const sc_appData;       // "data/app.gvf"

  // The window application named "MainThread", instance 0, eleven memory
  // categories; sets g_app unless another holds it.
  enApplication();
  // Clears g_app when it is this application.
  ~enApplication() override;

  // Installs the profile-data hook, then the window application's start-up,
  // the spline factory, the graphics and sound modules, the frame clock, then
  // the core module and its contexts.
  bool _initialize() override;
  // Destroys the core module, the effects and spline factories and the
  // modules, then the window application's tear-down, and removes the
  // profile-data hook. Safe to run twice.
  bool _terminate() override;

  bool isLocalized() const override { return true; }
  void _initCmdLine() override {}
  // Reloads the translations after the base switch.
  bool _onSwitchLanguage() override;
  // The physics module (execute, then wait) when there is one, then the core
  // module, graphics and sound modules, sync and render, timed; the spline
  // factory's update. False when a step fails.
  bool _updateSingleThreaded() override;
  // The pipelined frame (g_mtEnabled): waits for the physics module; hands
  // the frame to the core module's thread and draws the last frame meanwhile;
  // waits for the core module; then the physics module's step, sync, the
  // graphics and sound modules and the spline factory. A core module that
  // failed stops the physics thread and ends the frame. Keeps no averages.
  bool _updateMultiThreaded() override;
  void _addWebInterface(hxWebInterface* web) override;
  bool _removeWebInterface(hxWebInterface* web) override;

  // A fresh profile's data (a new GameProfileData here; the game's
  // application returns its own class). Profiles ask for it through the hook
  // that start-up installs; null makes the profile's read fail.
  virtual Profile::Data* allocProfileData();
  // Initialises one context and binds "inp_app" to its window.
  virtual bool _initContext(enContext* ctx);

  // (Re)builds the core module from the start-up files and initialises its
  // contexts; false when the core module cannot be loaded or added.
  bool _createCoreModule();

  gfxModule* getGfxModule() const { return m_gfxModule; }
  snd::Module* getSndModule() const { return m_sndModule; }
  phy::Module* getPhyModule() const { return m_phyModule; }
  enCoreModule* getCoreModule() const { return m_coreModule; }
  uint32_t getUpdateTime() const { return m_updateTime; }
  uint32_t getSyncTime() const { return m_syncTime; }
  uint32_t getRenderTime() const { return m_renderTime; }

  // Running average in microseconds: (49 * average + elapsed) / 50 in
  // unsigned 32-bit arithmetic, with the elapsed time's low 32 bits.
  static uint32_t s_average(uint32_t average, int64_t elapsed);

  // "SplineFactory" (31 buckets): the splines of the scene nodes.
  static AssetFactory* splines;
  // "inp_app": bound to every context's window with the application as owner.
  static inpContext inp_app;
  static void s_setupContext_inp_app(inpContext* context);

  // Child-map members (public for the registration).
  gfxModule* m_gfxModule;
  snd::Module* m_sndModule;
  phy::Module* m_phyModule;
  enCoreModule* m_coreModule;
  uint32_t m_updateTime;
  uint32_t m_syncTime;
  uint32_t m_renderTime;

private:
  bool _reloadTranslations();
  // The profile-data hook: the application above the profile allocates.
  static Profile::Data* s_allocProfileDataOf(objNode* application);
};

// The one engine application; null before construction and after destruction.
extern enApplication* g_app;

// The physics switch: off in this build. With it on, start-up creates the
// physics module and each frame steps and waits for it before the core module.
extern bool g_phyEnabled;
