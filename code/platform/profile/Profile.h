// A player's profile: its data child (settings, achievements, first-run
// flags) kept in one compressed file, the owner of the player's saved games
// and the object on which their result events are dispatched.
#pragma once

#include "platform/event/EventHandler.h"
#include "platform/file/File.h"
#include "platform/object/objTree.h"
#include "platform/profile/ProfileUId.h"
#include "platform_linux/Mutex.h"
#include "platform_linux/Thread.h"

class User;
class objNamedTree;

// The custom value type of ProfileUId values ("cvtProfileUId"): 37 bytes from
// the category it is given; reading and writing always fail (profile ids are
// never serialised on this device), copying does nothing.
class cvtProfileUId : public CustomValueType {
public:
  void* alloc(int category) const override;
  bool read(void* data, const unsigned char* text) const override;
  bool write(int category, unsigned char** out, const void* data) const override;
  void copy(void* dst, const void* src) const override;
  int compare(const void* a, const void* b) const override;
  const char* getName() const override { return "cvtProfileUId"; }
};
extern cvtProfileUId cvt_ProfileUId;

// Profile events, dispatched on the profile.
class Event_ProfileReadError : public Event {
  HX_CLASS(Event_ProfileReadError)
public:
  Event_ProfileReadError() {}
};
class Event_ProfileWriteError : public Event {
  HX_CLASS(Event_ProfileWriteError)
public:
  Event_ProfileWriteError() {}
};

// Saved-game events, dispatched on the profile on the main thread.
class Event_SavegameSuccess : public Event {
  HX_CLASS(Event_SavegameSuccess)
public:
  Event_SavegameSuccess() {}
};
class Event_SavegameError : public Event {
  HX_CLASS(Event_SavegameError)
public:
  Event_SavegameError() {}
};
class Event_LoadgameSuccess : public Event {
  HX_CLASS(Event_LoadgameSuccess)
public:
  Event_LoadgameSuccess(objNode* g = nullptr, User* u = nullptr) : game(g), user(u) {}
  objNode* game;  // the object read; the listener takes it over
  User* user;     // the profile's user
};
class Event_LoadgameError : public Event {
  HX_CLASS(Event_LoadgameError)
public:
  Event_LoadgameError(objNode* g = nullptr, User* u = nullptr) : game(g), user(u) {}
  objNode* game;
  User* user;
};

class Profile : public objTree, public EventHandler {
  HX_CLASS(Profile)
public:
  class Data;

  // The head of a saved-game file (24 bytes, little-endian, mode signed).
  enum : unsigned int { SAVEGAME_HEAD_SIZE = 24 };
  struct SavegameData {
    int mode;
    unsigned int version;
    unsigned int headerSize;      // H: header payload bytes (stored raw)
    unsigned int compressedSize;  // C: game payload bytes as stored
    unsigned int dataSize;        // U: game payload bytes before compression
    unsigned int crc;             // CRC-32 of the C stored bytes
    // The whole file image (head, header payload, game payload), category 1.
    unsigned char* image;
    unsigned long imageSize;
  };
  // The save thread's states (s_saveGameState).
  enum e_SaveState { SAVE_READ_FAILED = 0, SAVE_IDLE = 1, SAVE_WRITING = 2, SAVE_DONE = 3, SAVE_READING = 4,
                     SAVE_WRITE_FAILED = -1 };
  // Largest game payload accepted from a file head (raw or compressed).
  static const unsigned long sc_maxPayload;  // 256 MiB
  // What keeps a save from being read.
  enum e_SaveFault {
    SAVE_FAULT_NONE = 0,
    SAVE_FAULT_MISSING,   // no such file, or it cannot be opened
    SAVE_FAULT_EMPTY,     // a file of 0 bytes
    SAVE_FAULT_CUT,       // the file ends before the lengths its head states
    SAVE_FAULT_HEAD,      // the head states lengths no save can have
    SAVE_FAULT_VERSION,   // another saved-game version (or another mode)
    SAVE_FAULT_CHECKSUM,  // the stored game payload fails its checksum
    SAVE_FAULT_PACKING,   // the game payload does not inflate to its length
    SAVE_FAULT_CONTENT,   // a payload holds no object of the kind expected
  };

  Profile();
  // Removes every listener from the profile.
  ~Profile() override;
  // Releases the profile from its user, then destroys it as a node.
  void destroy() override;
  bool _settingsEnabled() const override { return false; }

  // Called by User::setProfile when a user takes (user) or gives up (null)
  // the profile. Taking reads the profile file; giving up clears "FirstRun"
  // and writes the file.
  void setUser(User* user);
  User* getUser() const;
  Data* getData() const { return m_data; }
  const ProfileUId& getUId() const { return m_uid; }
  void setUId(const ProfileUId& uid) { m_uid = uid; }
  bool hasReadFailed() const { return m_readFailed; }
  // Whether the profile's file could not be read and the profile was started
  // afresh since the last call (answered once: the call clears it).
  bool takeResetNotice() {
    const bool reset = m_resetNotice;
    m_resetNotice = false;
    return reset;
  }
  // Whether the storage that holds this profile's files is missing (removed,
  // or no longer writable), so that nothing can be saved there.
  bool isStorageDeviceMissing() const { return _storageDeviceMissing(); }
  bool isWritePending() const { return m_writePending; }

  virtual bool isCheating() const = 0;
  virtual bool isGuest() const { return false; }
  // Once a frame while a user holds the profile: deferred write, saved-game
  // results, settings. Always true.
  virtual bool update(float dt);
  // now: write at once (reporting failures as events); otherwise at the next update.
  virtual void writeProfileData(bool now);
  virtual bool readProfileData(bool reset);
  // Removes the temporary file a profile write stopped by a kill left (the
  // device profile's "<file>.tmp"); the base has none.
  virtual void removeProfileLeftover() {}
  // Sets achievement entry `index` and asks for a deferred write. Always true.
  virtual bool awardAchievement(unsigned int index);
  // Achievement id 1 to 12; false for other ids or without data.
  virtual bool hasAchievement(unsigned int id) const;
  virtual bool privMultiplayerAllowed() const { return true; }
  virtual bool refreshFriendsList() { return true; }
  virtual Object* getFriend(unsigned int) const { return nullptr; }
  virtual unsigned int getFriendsCount() const { return 0; }
  // A new UTF-16 copy of the profile's name (category 0), false when none.
  virtual bool getProfileName(unsigned short** out) const = 0;

  // Marks the settings to be applied on the next update; true.
  bool applyProfileSettings() {
    m_applySettings = true;
    return true;
  }

  // --- saved games ---------------------------------------------------------
  // Starts writing a saved game: the header and game trees are serialised
  // here, on the calling thread; compression, checksum and the file write run
  // on the save thread. False (nothing started) while another save or load
  // runs, or when serialising fails. The result arrives as an event on the
  // profile from a later update (a thread that cannot start reports its
  // error from the next update).
  bool savegameWrite(int mode, objNode* header, objNode* game, const char (&id)[37]);
  // Starts reading the save selected last (savegameExists); false while
  // another save or load runs.
  bool savegameRead();
  // Checks one save, loads its header object into *header (the caller owns
  // it; null when the first object is no node) and selects the save for the
  // next read.
  bool savegameExists(int mode, const char (&id)[37], objNode** header);
  bool savegameExists(HX_FILE_REF file, objNode** header);
  bool savegameLastSavegameExists(int mode, objNode** header);
  // Checks one save and loads its header object as savegameExists does,
  // without selecting it: for walks over many saves (on loader threads)
  // that must not change what the next read loads.
  // *fault (when given) receives what is wrong when the answer is false.
  bool savegameHeader(int mode, const char (&id)[37], objNode** header, int* fault = nullptr);
  bool savegameHeader(HX_FILE_REF file, objNode** header, int* fault = nullptr);
  // What was wrong with the save that savegameExists checked or a read read
  // last (SAVE_FAULT_NONE when it passed), and that file's name without its
  // folder ("" when none was named).
  int getLastSaveFault() const { return m_lastSaveFault; }
  const char* getLastSaveFaultFile() const { return m_lastSaveFaultFile; }
  // Lists the ids of this profile's saves of one mode ("<mode>_<36>.sav").
  // Without an array, with count 0 or a count smaller than the number of
  // saves, only sets count to that number. Always true.
  bool savegameEnumerateUniqueIds(int mode, char (*ids)[37], int& count);
  // Deletes one save file; whether it was removed.
  bool savegameReset(int mode, const char (&id)[37]);
  // Removes the temporary files that writes stopped by a kill or a power
  // loss left in this profile's save folder ("<mode>_<36>.sav.tmp"; nothing
  // else there is touched). Does nothing while a save or load runs. The
  // number removed.
  int savegameRemoveLeftovers();

  // The folder of this profile's saves (created when missing), "" when the
  // documents folder is unknown.
  const char* getSavegamePath() { return _getSavegamePath(); }
  const char* getSavegameFilename(int mode, const char (&id)[37]) { return _getSavegameFilename(mode, id); }

  // Shared state of the one save thread.
  static int s_saveGameMode;
  static objNode* s_saveGame;
  static unsigned int s_saveGameMinTime;  // microseconds
  static int s_saveGameState;
  static Profile* s_saveProfile;
  static Thread s_saveThread;
  static char s_saveGameUniqueId[37];
  static Mutex s_saveGameMutex;
  static HX_FILE_REF s_saveGameFile;
  // Test seam: when set, starting the save thread fails as if the system
  // refused a new thread.
  static bool s_refuseThreadStart;

  // The image a write thread turns into a file (bytes serialised on the
  // calling thread), and the game tree a read thread produced.
  static bool isSaveThreadBusy();

protected:
  virtual bool _writeProfileData(bool) { return true; }
  virtual float _getWriteDelay() const { return 0.0f; }
  virtual bool _storageDeviceMissing() const { return false; }
  virtual const char* _getSavegamePath();
  virtual const char* _getSavegameFilename(int mode, const char (&id)[37]);
  virtual const char* _getSaveProfileName() const = 0;
  virtual bool _savegameWrite(const char (&id)[37], SavegameData* image);
  virtual bool _savegameExists(int mode, const char (&id)[37], objNode** header);
  virtual bool _savegameExists(HX_FILE_REF file, objNode** header);
  // The check and header read behind both: the save's version, and its mode
  // unless mode is negative.
  bool _savegameHeader(HX_FILE_REF file, int mode, objNode** header, int* fault = nullptr);
  // Records the outcome of a check or read for getLastSaveFault.
  void _setLastSaveFault(int fault, HX_FILE_REF file);
  virtual bool _savegameReset(int mode, const char (&id)[37]);
  // Reads the head and the stored game payload of the selected save; the
  // payload (category 1) or null.
  virtual unsigned char* _savegameRead(SavegameData* head);
  virtual bool _applyProfileSettings();

  // Builds the file image from the serialised header and game payloads:
  // compresses the game (stored raw when that does not shrink it) and
  // checksums what is stored. Runs on the save thread.
  bool _prepareSavegame(SavegameData* image, unsigned char* header, unsigned long headerSize,
                        unsigned char* game, unsigned long gameSize);
  // The body of a read: checks, inflates and loads the selected save.
  bool _savegameRead();
  // Delivers a finished thread's result on the main thread.
  void _saveGameResults();

  static int s_savegameWriteThreadCb(void* profile);
  static int s_savegameReadThreadCb(void* profile);
  // Accepts exactly "<mode>_<36 characters>.sav" for the mode being listed.
  static int s_filterSavegameUniqueId(const char* name);

  Data* m_data;
  ClassPtr<User> m_user;  // weak: cleared when the user is destroyed
  ProfileUId m_uid;
  bool m_writePending;
  float m_writeTimer;
  bool m_readFailed;
  bool m_readErrorReported;
  bool m_applySettings;
  bool m_resetNotice = false;  // an unreadable file was replaced by defaults

private:
  // Waits for a save thread this profile started and drops any result
  // addressed to it (the profile is going away).
  void _releaseSaveState();
  // Starts the save thread with a body; on failure records the error result
  // for this profile so that the next update delivers it.
  bool _startSaveThread(Thread::Callback body, int failedState);

  char m_savePath[512];
  char m_saveFile[512];
  int m_lastSaveFault = SAVE_FAULT_NONE;
  char m_lastSaveFaultFile[128] = "";
};

// The profile's serialised data: version, achievements and the first-run and
// shutdown flags; games derive their own data from it.
class Profile::Data : public objTree {
  HX_CLASS(Data)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum : unsigned int { ACHIEVEMENT_COUNT = 12 };

  Data();
  bool _settingsEnabled() const override { return false; }

  virtual bool isCurrentVersion() const { return true; }
  virtual unsigned int getRequiredVersion() const { return 0; }
  virtual const char* getModeName(int mode) const;
  virtual const unsigned short* getSavegameDescription(int mode) const;
  virtual unsigned int getSavegameVersion() const { return 0; }
  // Re-applies every value flagged as a setting through its setter.
  virtual bool applySettings();
  virtual const char* getLastSavegame(int mode) const;
  virtual void setLastSavegame(int mode, const char (&id)[37]);
  virtual bool isLastSavegameAutosave() const { return false; }

  // Reads or writes one named value of the data object, or of its descendant
  // objNamedTree named objectName when that is given and found. False when
  // the target's class has no value of that name. The value read is set up
  // in memory category 1 (the caller resets it with that category).
  bool getProfileDataValue(const char* name, const char* objectName, Value* out);
  bool setProfileDataValue(const char* name, const char* objectName, const Value* value);

  unsigned int m_version;
  bool m_achievements[ACHIEVEMENT_COUNT];
  bool m_everythingUnlocked;
  int m_lastGameMode;
  bool m_firstRun;
  bool m_lastShutdownLowMemory;

private:
  objSerial* _target(const char* objectName);
};

// The zero id of autosaves.
extern const char uuid_zero[37];

struct Timer;
// Started when a saved game begins loading; the game logs it once the loaded
// game is on screen.
extern Timer wholeLoadTimer;
