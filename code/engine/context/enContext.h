// A context: one running face of the application. It opens a graphics
// window, loads the user-interface hierarchy that runs the screens, owns the
// session that carries the game, its music and notification managers and its
// named roots, and steps them all once a frame. Screens call its state-event
// functions (enContextFunctions.cpp) by name.
#pragma once

#include "platform/app/hxWebInterface.h"
#include "engine/game/enNamedRoots.h"
#include "platform/event/Event.h"
#include "platform/file/File.h"
#include "platform/module/Module.h"
#include "platform_linux/Mutex.h"

class Command;
class Event_ProfileReadError;
class Event_ProfileWriteError;
class MusicMgr;
class NotificationMgr;
class StateEvent;
class User;
class enAutoplay;
class enSession;
class gfxInterface;
class gfxWindow;
class inpContext;
class uiHierarchy;

namespace net {
class TransportAddr;
}

class enContext : public Module, public hxGameInterface {
  HX_CLASS(enContext)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Named "EngineContext"; resets the two season image files.
  enContext();
  // Frees the texts and the transport address; the named roots go with their table.
  ~enContext() override;

  // --- Module life cycle ---------------------------------------------------------
  // Not initialised when it joins the core module: the application does it.
  bool _initOnAdd() const override { return false; }
  bool _doExecute() const override { return true; }
  // Settings, graphics interface and window, input binding, named roots "App"
  // and "Context", then the hierarchy (root "Interface"). False without an
  // interface or when a root is refused.
  bool _initialize() override;
  // Input, session, hierarchy, music, notifications, robot, pending web command.
  // False when a step fails.
  bool _execute(float seconds) override;
  // Unbinds the input, destroys the robot, the children and the interface. True.
  bool _terminate() override;

  // --- Named roots (the context answers for its whole subtree) --------------------
  void addNamedRoot(const char* name, const objNode* object) override;
  void removeNamedRoot(const char* name, const objNode* object) override;
  objNode* findNamedRoot(const char* name) const override;
  // The same with the table's answer: false for an invalid name, a name held
  // by another live object, or (remove) a missing or foreign entry.
  bool _addNamedRoot(const char* name, const objNode* object);
  bool _removeNamedRoot(const char* name, const objNode* object);
  const enNamedRoots& getNamedRoots() const { return m_namedRoots; }

  // --- Session -----------------------------------------------------------------
  // Allocates, adds (first child) and initialises a session; null on failure
  // (the session is destroyed).
  enSession* _createSession(const char* name, const User* user);
  // A new enSession named `name` (the game's context makes its own class).
  virtual enSession* _allocSession(const char* name);

  // --- Hooks ---------------------------------------------------------------------
  // Listener of commands dispatched on the window; answers 0 (not handled).
  virtual e_evResult windowCommand(const Command* command);
  // Nothing here; the game context pauses its game.
  virtual void _pauseGame(bool pause);
  // Fire "ProfileReadError" / "ProfileWriteError" on the hierarchy's machine;
  // false without a hierarchy.
  virtual bool _profileReadError(const Event_ProfileReadError* event);
  virtual bool _profileWriteError(const Event_ProfileWriteError* event);

  // --- Web host ------------------------------------------------------------------
  // Stores the host and, when not null, hands it this context's game interface.
  void setWebInterface(hxWebInterface* web);
  hxWebInterface* getWebInterface() const { return m_web; }
  void GI_UpdateWindowExtents() override;
  void GI_SessionStart() override {}
  void GI_GameStart() override { _pauseGame(false); }
  void GI_GameContinue() override { _pauseGame(false); }
  int GI_GetCurrentScore() override { return 0; }
  void GI_GamePause(bool pause) override { _pauseGame(pause); }
  void GI_GameMute(bool mute) override;
  // Queue "Web_RestartGame" / "Web_MainMenu" (replacing a pending one) for the
  // next frame, with the application's first user. Thread-safe.
  void GI_Restart() override;
  void GI_Menu() override;
  // The pending web command's name, or null.
  const char* getPendingCommand();

  // --- Accessors -------------------------------------------------------------------
  gfxInterface* getGfxInterface() const { return m_gfx; }
  // The graphics interface's window, or null without an interface.
  gfxWindow* getGfxWindow() const;
  uiHierarchy* getHierarchy() const { return m_hierarchy; }
  enSession* getSession() const { return m_session; }
  MusicMgr* getMusicMgr() const { return m_musicMgr; }
  NotificationMgr* getNotificationMgr() const { return m_notificationMgr; }
  // The robot is owned: setting another destroys the previous one.
  void setAutoplay(enAutoplay* robot);
  enAutoplay* getAutoplay() const { return m_autoplay; }
  // Owned; the previous address is destroyed.
  void setTransportAddr(net::TransportAddr* address);
  net::TransportAddr* getTransportAddr() const { return m_transportAddr; }
  int getInvitedUserIndex() const { return m_invitedUser; }
  void setInvitedUserIndex(int index) { m_invitedUser = index; }
  const char* getCaption() const { return m_caption; }
  const char* getGfxDriver() const { return m_gfxDriver; }
  HX_FILE_REF getHierarchyFile() const { return m_hierarchyFile; }

  // The season images that "SetSeasonBackgroundImage" / "SetSeasonLoadingImage" show.
  static void SetSeasonBackgroundImageFile(HX_FILE_REF background, HX_FILE_REF loading);
  static HX_FILE_REF s_seasonBackgroundImage;
  static HX_FILE_REF s_seasonLoadingImage;

  // "inp_context": bound to each context's window with the context as owner.
  static inpContext inp_context;
  static void s_setupContext_inp_context(inpContext* context);

  // --- State-event functions (enContextFunctions.cpp) ------------------------------
  e_evResult sef_PlayMusic(const StateEvent* ev);
  e_evResult sef_StopMusic(const StateEvent* ev);
  e_evResult sef_TestPrivMultiplayer(const StateEvent* ev);
  e_evResult sef_HideScene(const StateEvent* ev);
  e_evResult sef_ShowScene(const StateEvent* ev);
  e_evResult sef_AddEffect(const StateEvent* ev);
  e_evResult sef_RemoveEffect(const StateEvent* ev);
  e_evResult sef_RemoveAllEffects(const StateEvent* ev);
  e_evResult sef_EffectDoesNotExist(const StateEvent* ev);
  e_evResult sef_SetBannerLock(const StateEvent* ev);
  e_evResult sef_SetAutoButtonLock(const StateEvent* ev);
  e_evResult sef_SetSeasonBackgroundImage(const StateEvent* ev);
  e_evResult sef_SetSeasonLoadingImage(const StateEvent* ev);
  e_evResult sef_MusicPicker(const StateEvent* ev);
  e_evResult sef_ShowMoreGames(const StateEvent* ev);
  e_evResult sef_ShowInAppMessage(const StateEvent* ev);
  e_evResult sef_OpenWebBrowser(const StateEvent* ev);
  e_evResult sef_SetTextInputLimit(const StateEvent* ev);
  e_evResult sef_HideUIElement3GS(const StateEvent* ev);
  e_evResult sef_XLive_DetectSignIn(const StateEvent* ev);
  e_evResult sef_Nothing(const StateEvent* ev);
  e_evResult sef_XLive_SelectStorageDevice(const StateEvent* ev);
  e_evResult sef_XLive_StorageDeviceExists(const StateEvent* ev);
  e_evResult sef_XLive_InviteNavigate(const StateEvent* ev);
  e_evResult sef_File_StartCacheArchives(const StateEvent* ev);
  e_evResult sef_File_IsCacheArchivesComplete(const StateEvent* ev);
  e_evResult sef_Web_StartGame(const StateEvent* ev);
  e_evResult sef_Web_IsGameStarted(const StateEvent* ev);
  e_evResult sef_Web_BreakGame(const StateEvent* ev);
  e_evResult sef_Web_ScoreSubmit(const StateEvent* ev);
  e_evResult sef_Web_EndGame(const StateEvent* ev);

  // Registers the functions above on the class (called by the value initialiser).
  static void s_registerEventFunctions();

  // Child-map members (public for the registration).
  MusicMgr* m_musicMgr;
  NotificationMgr* m_notificationMgr;
  enSession* m_session;

  // Registered values.
  char* m_gfxDriver;
  char* m_caption;
  HX_FILE_REF m_hierarchyFile;
  float m_fullscreenDimsNormal[2];
  float m_fullscreenDimsWide[2];
  float m_windowedDims[2];

protected:
  // Fires a user command on the event's machine; the machine's answer.
  static e_evResult _fire(const StateEvent* ev, const char* name);

  Mutex m_lock;
  const char* m_pendingName;
  const User* m_pendingUser;
  gfxInterface* m_gfx;
  uiHierarchy* m_hierarchy;
  enNamedRoots m_namedRoots;
  enAutoplay* m_autoplay;
  net::TransportAddr* m_transportAddr;
  int m_invitedUser;
  hxWebInterface* m_web;
};
