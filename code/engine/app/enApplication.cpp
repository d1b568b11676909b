// The engine application's start-up order, frame, averages and tear-down.
#include "engine/app/enApplication.h"

#include <strings.h>

#include "config/hxConfig.h"
#include "engine/app/enCoreModule.h"
#include "engine/context/enContext.h"
#include "engine/profile/GameProfileData.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/gfxWindow.h"
#include "phy/phyModule.h"
#include "platform/module/ThreadModule.h"
#include "snd/sndModule.h"
#include "platform/app/HeadlessApp.h"
#include "platform/asset/AssetFactory.h"
#include "platform/input/inpContext.h"
#include "platform/log/logServer.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/strings/StrTable.h"
#include "platform/system/TimeFrame.h"
#include "platform/system/Timer.h"
#include "platform_linux/SystemClock.h"

// Registers the three timing values and ties each module child to its member. The code below adds
// modules with _addDisposableChild and never stores them in these members itself, so the child
// maps are what make the later null tests work.
HX_CLASS_IMPL_EX(enApplication, "enApplication", nullptr, &wx::Application::s_typeInfo, HX_ALLOC, 0) {
  // name          member          default
  REG_VALUE("UpdateTime", m_updateTime, 0u); REG_FLAGS(VALUE_FLAG_RECORDED);
  // The single-threaded frame is the one that refreshes these three averages; the multithreaded
  // frame leaves them as they are.
  REG_VALUE("SyncTime",   m_syncTime,   0u); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_VALUE("RenderTime", m_renderTime, 0u); REG_FLAGS(VALUE_FLAG_RECORDED);
  REG_CHILD_MAP(nullptr, m_gfxModule);
  REG_CHILD_MAP(nullptr, m_sndModule);
  REG_CHILD_MAP(nullptr, m_phyModule);
  REG_CHILD_MAP(nullptr, m_coreModule);
  REG_CHILD_FILTER("gfxModule", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("snd::Module", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("phy::Module", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enCoreModule", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(enApplication::AppSetup, "AppSetup", &enApplication::s_typeInfo,
                 &::Application::AppSetup::s_typeInfo, HX_ALLOC, 4) {
  REG_VALUE("Config", m_config);
}

enApplication* g_app = nullptr;
// Read by _initialize when it decides whether to make the physics module, so it has to be set
// before start-up.
bool g_phyEnabled = false;

const char* const enApplication::sc_translations = "data/translations.str";
const char* const enApplication::sc_appSetup = "data/appsetup.gvf";
const char* const enApplication::sc_appData = "data/app.gvf";

// Made by _initialize, updated as the last step of each frame and destroyed by _terminate. The
// frame functions accept null here.
AssetFactory* enApplication::splines = nullptr;
// _initContext looks this context up by the name "inp_app", so the two strings must stay equal or
// windows get no application input.
inpContext enApplication::inp_app("inp_app", "NULL", &enApplication::s_typeInfo, &enApplication::s_setupContext_inp_app);

void enApplication::s_setupContext_inp_app(inpContext*) {}

// m_config is released to MEM_MAIN, so a string stored there must have been allocated from that
// category.
enApplication::AppSetup::~AppSetup() {
  MemoryManager::Free(MEM_MAIN, m_config);
  m_config = nullptr;
}

enApplication::enApplication()
    : wx::Application("MainThread", 0, MEM_CATEGORY_COUNT),
      m_gfxModule(nullptr),
      m_sndModule(nullptr),
      m_phyModule(nullptr),
      m_coreModule(nullptr),
      m_updateTime(0),
      m_syncTime(0),
      m_renderTime(0) {
  // The first instance alive keeps g_app; a second one does not replace it, and the destructor
  // clears the pointer only for the instance that holds it.
  if (!g_app) g_app = this;
}

enApplication::~enApplication() {
  if (g_app == this) g_app = nullptr;
}

Profile::Data* enApplication::allocProfileData() { return new GameProfileData; }

// Static so that it can be installed as a plain function pointer; it forwards to the
// allocProfileData of the application it is given.
Profile::Data* enApplication::s_allocProfileDataOf(objNode* application) {
  // Another kind of application above the profile gives the base data.
  enApplication* app = hxCast<enApplication>(application);
  return app ? app->allocProfileData() : new Profile::Data;
}

// Running average that gives the new sample a weight of 1/50. From an average of 1000, a sample of
// 2000 gives (49000 + 2000) / 50 = 1020. The division truncates, so a sample of 1049 leaves 1000
// unchanged. Only the low 32 bits of elapsed count.
uint32_t enApplication::s_average(uint32_t average, int64_t elapsed) {
  return (49u * average + static_cast<uint32_t>(static_cast<uint64_t>(elapsed) & 0xFFFFFFFFu)) / 50u;
}

// Empties the string table before loading, so a failed load does not bring the old texts back.
// False means no table or no file; both callers ignore it, which keeps a missing translation file
// from stopping start-up or a language switch.
bool enApplication::_reloadTranslations() {
  if (!strTable) return false;
  strTable->removeAll(true);
  if (!strTable->load(File::registerFilename(sc_translations, true))) {
    TW_LOG_WARNING("^Y%s^^ not loaded; texts stay untranslated\f", sc_translations);
    return false;
  }
  return true;
}

// Makes the modules in dependency order and the core module last, since its contexts are
// initialised as part of its creation. Each module is made only while its member is null.
bool enApplication::_initialize() {
  // Before the window application's start-up: its profile list may read
  // (and so create) profiles.
  Profile_iPhone::setAllocProfileData(&enApplication::s_allocProfileDataOf);
  if (!wx::Application::_initialize()) return false;

  if (!splines) splines = new AssetFactory("SplineFactory", 31);

  if (!m_gfxModule) {
    gfxModule* gfx = new gfxModule();
    if (!_addDisposableChild(gfx, nullptr)) {
      TW_LOG_ERROR("Failed to add the graphics module.\f");
      return false;
    }
  }
  if (g_phyEnabled && !m_phyModule) {
    phy::Module* physics = new phy::Module();
    if (!_addDisposableChild(physics, nullptr)) {
      TW_LOG_ERROR("Failed to add the physics module.\f");
      return false;
    }
    // Pipelined, its first step runs beside the start-up.
    if (g_mtEnabled && !physics->_startFrame(0.0f)) return false;
  }
  // Unlike graphics and physics, a refused sound module does not end start-up; later uses test
  // m_sndModule for null.
  if (!m_sndModule) {
    snd::Module* sound = new snd::Module();
    _addDisposableChild(sound, nullptr);
  }
  g_systemFrame.prime();
  return _createCoreModule();
}

bool enApplication::_createCoreModule() {
  if (m_coreModule) {
    // A physics step may still be running on its worker; it has to end before the old core module
    // is destroyed.
    if (m_phyModule) m_phyModule->_waitFinished();
    enCoreModule* old = m_coreModule;
    old->destroy();
    m_coreModule = nullptr;
  }

  _reloadTranslations();
  _loadAppSetup(File::registerFilename(sc_appSetup, true));

  // IPHONE applies only when the setup names no configuration. A name that is not in the table
  // gives hxConfig::NONE, not this default.
  int config = hxConfig::GetId("IPHONE");
  if (AppSetup* setup = hxCast<AppSetup>(getAppSetup())) {
    if (setup->m_config) config = hxConfig::GetId(setup->m_config);
  }
  setConfig(config);

  const HX_FILE_REF file = File::registerFilename(sc_appData, true);
  enCoreModule* core = static_cast<enCoreModule*>(objSerial::_load(file, &enCoreModule::s_typeInfo));
  if (!core) {
    TW_LOG_ERROR("Failed to load core module from file '^Y%s^^'.\f", sc_appData);
    TW_LOG_INFO("\f");
    return false;
  }

  setCurrentProfile(getCurrentProfile());

  if (!_addDisposableChild(core, nullptr)) {
    TW_LOG_ERROR("the core module was refused\f");
    return false;
  }

  // Find the next context before initialising one: a failed context is destroyed.
  enContext* ctx = static_cast<enContext*>(core->_find(&enContext::s_typeInfo, core, nullptr));
  while (ctx) {
    enContext* next = static_cast<enContext*>(core->_find(&enContext::s_typeInfo, core, ctx));
    // A context that fails is dropped and the loop goes on, so start-up can succeed with fewer
    // contexts than the file holds.
    if (!_initContext(ctx)) ctx->destroy();
    ctx = next;
  }

  m_startupTimer.log("Application Startup Time");
  return true;
}

// On failure the context is left alive; both callers destroy it themselves.
bool enApplication::_initContext(enContext* ctx) {
  if (!ctx) return false;
  // Read once, so that the log push and pop stay paired even if initialising the context changes
  // the setting.
  const bool logging = ctx->_isLogging();
  if (logging) {
    TW_LOG_INFO("\n^WInitializing[ ^B%s^^ ]...^^\f", ctx->getModuleName());
    logServer::s_logPush();
  }
  const bool ok = ctx->_initialize();
  if (logging) {
    logServer::s_logPop();
    if (ok) TW_LOG_INFO("^WInitialization[ ^B%s^^ ]: ^GSuccess^^^^\n\f", ctx->getModuleName());
    else TW_LOG_INFO("^WInitialization[ ^B%s^^ ]: ^RFailed!^^^^\n\f", ctx->getModuleName());
  }
  if (!ok) return false;
  // Input is bound only after a successful initialisation. A context without a window, or a
  // missing "inp_app", still counts as success.
  if (gfxWindow* window = ctx->getGfxWindow()) {
    const inpContext* input = static_cast<const inpContext*>(Object::_findContext(this, "inp_app"));
    if (input) window->bindContext(input, this, nullptr, 0, false);
  }
  return true;
}

// Runs the frame strictly in sequence: physics, core, graphics and sound execution, graphics sync,
// then render. Physics and core are waited for right after they start, so sync sees finished
// results. Any failure returns at once, leaving the remaining steps and averages untouched.
bool enApplication::_updateSingleThreaded() {
  const float step = g_systemFrame.frameTime;
  Timer timer;

  timer.begin();
  if (m_phyModule && (!m_phyModule->_startFrame(step) || !m_phyModule->_waitFinished())) return false;
  if (m_coreModule) {
    if (!m_coreModule->_startFrame(step)) return false;
    m_coreModule->_waitFinished();
  }
  timer.end();
  m_updateTime = s_average(m_updateTime, timer.m_elapsed);

  // _doExecute only decides whether _execute runs; sync and render below happen either way.
  if (m_gfxModule && m_gfxModule->_doExecute() && !m_gfxModule->_execute(step)) return false;
  if (m_sndModule && m_sndModule->_doExecute() && !m_sndModule->_execute(step)) return false;

  timer.begin();
  if (m_gfxModule && !m_gfxModule->sync()) return false;
  timer.end();
  m_syncTime = s_average(m_syncTime, timer.m_elapsed);

  timer.begin();
  if (m_gfxModule && !m_gfxModule->render()) return false;
  timer.end();
  m_renderTime = s_average(m_renderTime, timer.m_elapsed);

  return splines ? splines->update(true) : true;
}

// Overlaps work across frames. The physics step started in the previous frame, or during start-up,
// is collected first; then the core update runs beside the render. Once both have ended, the next
// physics step starts and sync prepares what the next frame will draw.
bool enApplication::_updateMultiThreaded() {
  const float step = g_systemFrame.frameTime;
  if (m_phyModule) m_phyModule->_waitFinished();
  // The core module updates this frame on its thread while the graphics
  // module draws the last one, synced at the end of the last frame.
  if (m_coreModule && !m_coreModule->_startFrame(step)) {
    if (m_phyModule) m_phyModule->_stopWorker();
    return false;
  }
  // The result is kept instead of returned here, because leaving now would let the core update run
  // on after this function.
  const bool rendered = !m_gfxModule || m_gfxModule->render();
  // Nothing past this point runs beside the update, failed render or not.
  if (m_coreModule) m_coreModule->_waitFinished();
  if (!rendered) return false;
  // Started only after the core module has finished, and not waited for until the top of the next
  // frame.
  if (m_phyModule && !m_phyModule->_startFrame(step)) return false;
  if (m_gfxModule && !m_gfxModule->sync()) return false;
  if (m_gfxModule && m_gfxModule->_doExecute() && !m_gfxModule->_execute(step)) return false;
  if (m_sndModule && m_sndModule->_doExecute() && !m_sndModule->_execute(step)) return false;
  return splines ? splines->update(true) : true;
}

// Waits for physics, then destroys the core module before the modules it works with. Each module
// member is set to null before its object is destroyed, so code reached during the destruction
// does not find a half-destroyed module through it.
bool enApplication::_terminate() {
  if (m_phyModule) m_phyModule->_waitFinished();
  if (m_coreModule) {
    enCoreModule* core = m_coreModule;
    m_coreModule = nullptr;
    core->destroy();
  }
  if (ffx) {
    ffx->destroy();
    ffx = nullptr;
  }
  if (splines) {
    splines->destroy();
    splines = nullptr;
  }
  if (m_phyModule) {
    phy::Module* physics = m_phyModule;
    m_phyModule = nullptr;
    physics->destroy();
  }
  if (m_sndModule) {
    snd::Module* sound = m_sndModule;
    m_sndModule = nullptr;
    sound->destroy();
  }
  if (m_gfxModule) {
    gfxModule* gfx = m_gfxModule;
    m_gfxModule = nullptr;
    gfx->destroy();
  }
  const bool ok = wx::Application::_terminate();
  // Removed after the base tear-down, so a profile created during that still gets its data from
  // the hook.
  Profile_iPhone::setAllocProfileData(nullptr);
  return ok;
}

bool enApplication::_onSwitchLanguage() {
  // English is the bundle's own language: without an English archive or
  // folder its files are those of the bundle itself.
  if (getLanguage() == hxLang::ENGLISH && !HeadlessApp::s_hasLanguageFiles(hxLang::ENGLISH)) {
    File::setLanguage(hxLang::NONE);
  } else if (!wx::Application::_onSwitchLanguage()) {
    return false;
  }
  // Without a string table there are no texts to reload, and the switch has already succeeded.
  if (!strTable) return true;
  _reloadTranslations();
  return true;
}

// Finds the core module's "ContextFile" variable, ignoring case, loads a context from the file it
// names and gives that context the web interface. Every failure ends quietly or with a log entry,
// as there is no result to return.
void enApplication::_addWebInterface(hxWebInterface* web) {
  if (!m_coreModule || !web) return;
  objVariable* variable = m_coreModule->findChild<objVariable>();
  while (variable && strcasecmp(variable->getName(), "ContextFile") != 0)
    variable = m_coreModule->findChild<objVariable>(variable);
  HX_FILE_REF file = -1;
  if (!variable || !variable->getFile(file)) return;
  enContext* ctx = static_cast<enContext*>(objSerial::_load(file, &enContext::s_typeInfo));
  if (!ctx) {
    const char* name = File::getFilename(file);
    TW_LOG_ERROR("Failed to load context from file '^Y%s^^'.\f", name ? name : "");
    return;
  }
  // Set before the context is added and initialised, so its start-up can already use the
  // interface.
  ctx->setWebInterface(web);
  // A refused context is never initialised; refused or failed, it is destroyed here.
  if (!m_coreModule->_addChild(ctx, nullptr) || !_initContext(ctx)) ctx->destroy();
}

// Returns false when no context holds this interface, leaving everything unchanged.
bool enApplication::_removeWebInterface(hxWebInterface* web) {
  enContext* ctx = m_coreModule ? m_coreModule->findChild<enContext>() : nullptr;
  while (ctx && ctx->getWebInterface() != web) ctx = m_coreModule->findChild<enContext>(ctx);
  if (!ctx) {
    TW_LOG_INFO("Pending removal waiting on initialization\f");
    return false;
  }
  Timer timer;
  timer.begin(ctx->getModuleName());
  TW_LOG_INFO("\n^WTerminating[ ^B%s^^ ]...^^\f", ctx->getModuleName());
  logServer::s_logPush();
  // The result only selects the log message: the context is destroyed and the base class drops the
  // interface even when termination fails.
  const bool ok = ctx->_terminate();
  logServer::s_logPop();
  if (ok) TW_LOG_INFO("^WTerminating[ ^B%s^^ ]: ^GSuccess^^^^\n\f", ctx->getModuleName());
  else TW_LOG_INFO("^WTerminating[ ^B%s^^ ]: ^RFailed!^^^^\n\f", ctx->getModuleName());
  timer.log();
  ctx->destroy();
  return wx::Application::_removeWebInterface(web);
}
