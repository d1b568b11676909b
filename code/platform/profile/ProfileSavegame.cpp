// Saved games: "savegames/<profile>/<mode>_<id>.sav" files with a 24-byte
// head, a raw header payload and a checksummed (usually compressed) game
// payload, written and read on the one save thread; results are delivered on
// the main thread by the profile's update.
#include <pthread.h>
#include <sched.h>
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <zlib.h>

#include "platform/compress/Data.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/profile/Profile.h"
#include "platform/profile/ProfileIO.h"
#include "platform/system/Timer.h"
#include "platform/user/User.h"
#include "platform_linux/Platform.h"
#include "platform_linux/SystemClock.h"
#include "platform_linux/iPhonePaths.h"

// Runs one save or load at a time and hands the outcome back as an event. savegameWrite and
// savegameRead claim the static state, which must be idle, fill the shared job record on the
// calling thread and start a thread body. That body does the file work and posts a final state
// with its profile under the mutex. _saveGameResults collects it, returns the state to idle, joins
// the thread and frees the buffers, so a new job is refused until the last one is collected.
// Existence checks run on the caller's thread and choose what the next load reads.
int Profile::s_saveGameMode = -1;
objNode* Profile::s_saveGame = nullptr;
// Shortest run of a job, in the units of SystemClock. Both thread bodies wait before they post
// their state, so failures take this long too.
unsigned int Profile::s_saveGameMinTime = 1000000;
// Goes from idle to writing or reading, then to done or one of the failed states, and back to idle
// in _saveGameResults or _releaseSaveState.
int Profile::s_saveGameState = Profile::SAVE_IDLE;
// Set together with the final state; it names the profile whose _saveGameResults may collect the
// result.
Profile* Profile::s_saveProfile = nullptr;
Thread Profile::s_saveThread;
char Profile::s_saveGameUniqueId[37] = "";
Mutex Profile::s_saveGameMutex;
// When valid, this file is what the next savegameRead loads, ahead of mode and id.
HX_FILE_REF Profile::s_saveGameFile = -1;
// 268435456 bytes. The writer refuses larger payloads and the reader refuses heads that state
// more, so both sides must keep the same limit.
const unsigned long Profile::sc_maxPayload = 256ul * 1024ul * 1024ul;
// When true, _startSaveThread behaves as if the thread could not be started, which takes the
// failure path without a real failure.
bool Profile::s_refuseThreadStart = false;

Timer wholeLoadTimer;

namespace {

// The job of the running thread, prepared on the main thread before it starts
// and read only by the thread until it ends.
struct SaveJob {
  Profile* profile;            // profile that started the job
  int mode;
  char id[37];
  unsigned int version;        // saved-game version of the profile data
  unsigned char* header;       // serialised header payload (category 1)
  unsigned long headerSize;
  unsigned char* game;         // serialised game payload (category 1)
  unsigned long gameSize;
  char path[512];              // file to write (writes)
  HX_FILE_REF file;            // file to read (reads)
  int fault;                   // what kept a read from finishing (Profile::e_SaveFault)
};
// Not covered by s_saveGameMutex: the claimed state keeps a second job from overwriting it, and
// the join makes the thread's fault value visible to the main thread.
SaveJob s_job;

void releaseJobBuffers() {
  MemoryManager::Free(MEM_TEMP, s_job.header);
  MemoryManager::Free(MEM_TEMP, s_job.game);
  // Cleared because this runs before a job as well as after its delivery; a stale pointer would be
  // freed twice.
  s_job.header = s_job.game = nullptr;
  s_job.headerSize = s_job.gameSize = 0;
}

// Scheduling priorities cannot be raised for ordinary threads on this
// platform: the request is clamped to the policy's range and errors ignored.
void setPriorityBestEffort(int priority) {
  int policy = 0;
  sched_param param;
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return;
  const int lo = sched_get_priority_min(policy);
  const int hi = sched_get_priority_max(policy);
  if (lo < 0 || hi < 0) return;
  // Under the default Linux policy the range is 0 to 0, so a request for 31 ends as 0.
  param.sched_priority = priority < lo ? lo : (priority > hi ? hi : priority);
  (void)pthread_setschedparam(pthread_self(), policy, &param);
}

// Sleeps what is left of the thread's minimum run.
void waitMinimumTime(unsigned long long start) {
  const unsigned long long minimum = Profile::s_saveGameMinTime;
  const unsigned long long now = SystemClock::Current();
  // A clock that stepped back counts as no time elapsed; the unsigned subtraction would otherwise
  // wrap to a huge value and skip the wait. With a minimum of 1000000, a start of 5000000 and a
  // now of 5300000, 700000 remain to sleep.
  const unsigned long long elapsed = now > start ? now - start : 0;
  if (elapsed < minimum) Platform::usSleep(minimum - elapsed);
}

// Last step of both thread bodies. The result is already posted by then, but the join in
// _saveGameResults still waits for these calls.
void endThread() {
  File::unregThread();
  logServer::s_unregThread();
}

// The six 4-byte fields that make up the 24 bytes at the start of a save. Equal compressedSize and
// dataSize mark a payload stored raw, and crc covers the payload as stored, not as unpacked.
struct Head {
  int mode;
  unsigned int version, headerSize, compressedSize, dataSize, crc;
};

// Fields are written one by one at fixed offsets in little-endian order, so the file does not
// depend on the struct's layout or the machine's byte order. decodeHead must mirror each offset.
void encodeHead(unsigned char* p, const Head& h) {
  ProfileIO::putU32LE(p + 0, (uint32_t)h.mode);
  ProfileIO::putU32LE(p + 4, h.version);
  ProfileIO::putU32LE(p + 8, h.headerSize);
  ProfileIO::putU32LE(p + 12, h.compressedSize);
  ProfileIO::putU32LE(p + 16, h.dataSize);
  ProfileIO::putU32LE(p + 20, h.crc);
}

Head decodeHead(const unsigned char* p) {
  Head h;
  h.mode = (int)ProfileIO::getU32LE(p + 0);
  h.version = ProfileIO::getU32LE(p + 4);
  h.headerSize = ProfileIO::getU32LE(p + 8);
  h.compressedSize = ProfileIO::getU32LE(p + 12);
  h.dataSize = ProfileIO::getU32LE(p + 16);
  h.crc = ProfileIO::getU32LE(p + 20);
  return h;
}

// Opens a save and reads its head, checking the stated lengths against the
// file size. Null (nothing left open, *fault set) when missing, short or
// inconsistent.
HX_FILE* openSave(HX_FILE_REF ref, Head* head, int* fault) {
  *fault = Profile::SAVE_FAULT_MISSING;
  if (!File::valid(ref)) return nullptr;
  HX_FILE* f = File::open(ref, "rb", false);
  if (!f) return nullptr;
  unsigned char bytes[Profile::SAVEGAME_HEAD_SIZE];
  const unsigned long long size = File::length(f);
  if (size < Profile::SAVEGAME_HEAD_SIZE || File::read(bytes, 1, sizeof(bytes), f) != sizeof(bytes)) {
    *fault = size == 0 ? Profile::SAVE_FAULT_EMPTY : Profile::SAVE_FAULT_CUT;
    TW_LOG_ERROR("^R'%s': %s^^\f", File::getFilename(ref),
                          size == 0 ? "the file is empty" : "the file ends inside its head");
    File::close(f);
    return nullptr;
  }
  *head = decodeHead(bytes);
  // Cannot wrap, since files shorter than the head were turned away above.
  const unsigned long long body = size - Profile::SAVEGAME_HEAD_SIZE;
  // A compressed payload (C differs from U) cannot inflate past the deflate
  // ratio: a larger U is damage, refused before it sizes the read's buffer.
  const bool impossible = head->dataSize > Profile::sc_maxPayload || head->compressedSize > Profile::sc_maxPayload ||
                          (head->compressedSize != head->dataSize &&
                           head->dataSize > (unsigned long long)head->compressedSize * ProfileIO::kMaxInflateRatio);
  // The sum is made in 64 bits, because two 32-bit lengths could wrap and seem to fit. For a file
  // of 1000 bytes the body is 976: a header of 100 with a payload of 876 fits, one of 877 counts
  // as cut. Extra bytes at the end are accepted.
  if (impossible || (unsigned long long)head->headerSize + head->compressedSize > body) {
    *fault = impossible ? Profile::SAVE_FAULT_HEAD : Profile::SAVE_FAULT_CUT;
    TW_LOG_ERROR("^R'%s': lengths do not fit the file^^\f", File::getFilename(ref));
    File::close(f);
    return nullptr;
  }
  *fault = Profile::SAVE_FAULT_NONE;
  // The file is left positioned just behind the head, at the header payload. Both readers rely on
  // that, and the caller must close it.
  return f;
}

// Loads the one object of a payload: *node is that object when it is a node
// (the caller owns it), null otherwise (the object destroyed). False when
// loading fails or the payload does not hold exactly one object.
bool loadOneNode(unsigned char* bytes, unsigned long size, objNode** node) {
  *node = nullptr;
  objSerial* object = nullptr;
  if (!ProfileIO::deserialiseOne(bytes, size, &object)) return false;
  // An object that is not a node still counts as loaded. _savegameRead turns the null node into a
  // content fault, while readHeaderObject accepts it.
  if (hxNodeIsA(object, &objNode::s_typeInfo)) *node = static_cast<objNode*>(object);
  else object->destroy();
  return true;
}

}  // namespace

// Stays true after the thread has ended, until the result is collected, because the done and
// failed states are not idle either.
bool Profile::isSaveThreadBusy() {
  MutexLock lock(s_saveGameMutex);
  return s_saveGameState != SAVE_IDLE;
}

// ---------------------------------------------------------------------------
// File names

static bool formatSavePath(char* out, unsigned long size, const char* profileName) {
  const char* docs = g_iPhone_Paths[IPHONE_PATH_DOCUMENTS];
  if (!docs[0] || !profileName || !*profileName) {
    out[0] = 0;
    return false;
  }
  // The documents path is joined without a separator, so it must end in one: "/d/" and "Bob" give
  // "/d/savegames/Bob/".
  const int n = std::snprintf(out, size, "%ssavegames/%s/", docs, profileName);
  // snprintf returns the length it needed, so a value of size or more means a shortened path. It
  // is emptied, since a shortened path would name a different folder.
  if (n <= 0 || (unsigned long)n >= size) {
    out[0] = 0;
    return false;
  }
  // Done on each successful call, so even a mere lookup or listing creates the folder.
  File::createDirectory(out);
  return true;
}

// The result points into a member that the next call overwrites; it is empty, not null, when no
// path can be built.
const char* Profile::_getSavegamePath() {
  formatSavePath(m_savePath, sizeof(m_savePath), _getSaveProfileName());
  return m_savePath;
}

// Answers "" on failure, which callers test with *name. The text lives in m_saveFile until the
// next call, so savegameWrite copies it into the job instead of letting the thread read the
// member.
const char* Profile::_getSavegameFilename(int mode, const char (&id)[37]) {
  char folder[512];
  m_saveFile[0] = 0;
  if (!formatSavePath(folder, sizeof(folder), _getSaveProfileName())) return m_saveFile;
  const char* modeName = m_data ? m_data->getModeName(mode) : "any";
  // With the folder "/d/savegames/Bob/" and a mode named "story" this gives
  // "/d/savegames/Bob/story_<id>.sav", the shape matchSaveName takes apart again.
  const int n = std::snprintf(m_saveFile, sizeof(m_saveFile), "%s%s_%.36s.sav", folder, modeName, id);
  if (n <= 0 || n >= (int)sizeof(m_saveFile)) m_saveFile[0] = 0;
  return m_saveFile;
}

// ---------------------------------------------------------------------------
// Building and writing (save thread)

bool Profile::_prepareSavegame(SavegameData* image, unsigned char* header, unsigned long headerSize,
                               unsigned char* game, unsigned long gameSize) {
  // Cleared before the first way out, because the thread body frees image->image whether or not
  // this succeeds.
  image->image = nullptr;
  image->imageSize = 0;
  if (gameSize > sc_maxPayload || headerSize > sc_maxPayload) {
    TW_LOG_ERROR("^RFailed to serialize game data!^^\f");
    return false;
  }
  unsigned char* packed = nullptr;
  unsigned long packedSize = 0;
  if (!::Data::Compress(game, gameSize, &packed, &packedSize, MEM_TEMP)) {
    TW_LOG_ERROR("^RFailed to compress data!^^\f");
    return false;
  }
  // A payload that does not shrink is stored raw (C = U), which the reader
  // takes as stored.
  const unsigned char* stored = packed;
  unsigned long storedSize = packedSize;
  // Equal sizes must go raw as well, since the reader knows a raw payload only by C = U. 1000
  // bytes packed to 400 are stored as C = 400, U = 1000; packed to 1010 they are stored raw with
  // both at 1000.
  if (packedSize >= gameSize) {
    stored = game;
    storedSize = gameSize;
  }
  const unsigned long total = SAVEGAME_HEAD_SIZE + headerSize + storedSize;
  unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, total));
  if (!bytes) {
    MemoryManager::Free(MEM_TEMP, packed);
    TW_LOG_ERROR("^ROut of memory!^^\f");
    return false;
  }
  image->mode = s_job.mode;
  image->version = s_job.version;
  image->headerSize = (unsigned int)headerSize;
  image->compressedSize = (unsigned int)storedSize;
  image->dataSize = (unsigned int)gameSize;
  // Taken over the stored bytes, so the reader can reject damage before it decompresses anything.
  image->crc = (unsigned int)crc32_z(0L, stored ? stored : reinterpret_cast<const Bytef*>(""), storedSize);
  Head h{image->mode, image->version, image->headerSize, image->compressedSize, image->dataSize, image->crc};
  encodeHead(bytes, h);
  if (headerSize) std::memcpy(bytes + SAVEGAME_HEAD_SIZE, header, headerSize);
  if (storedSize) std::memcpy(bytes + SAVEGAME_HEAD_SIZE + headerSize, stored, storedSize);
  MemoryManager::Free(MEM_TEMP, packed);
  image->image = bytes;
  image->imageSize = total;
  return true;
}

bool Profile::_savegameWrite(const char (&)[37], SavegameData* image) {
  // The path was resolved on the main thread when the job started.
  const unsigned char* parts[1] = {image->image};
  const unsigned long sizes[1] = {image->imageSize};
  return ProfileIO::writeFileAtomic(s_job.path, parts, sizes, 1);
}

int Profile::s_savegameWriteThreadCb(void* arg) {
  Thread::setName("SaveThread");
  Profile* profile = static_cast<Profile*>(arg);
  setPriorityBestEffort(31);
  const unsigned long long start = SystemClock::Current();
  SavegameData image;
  std::memset(&image, 0, sizeof(image));
  const bool ok = profile->_prepareSavegame(&image, s_job.header, s_job.headerSize, s_job.game, s_job.gameSize) &&
                  profile->_savegameWrite(s_job.id, &image);
  MemoryManager::Free(MEM_TEMP, image.image);
  waitMinimumTime(start);
  {
    MutexLock lock(s_saveGameMutex);
    // The tree belongs to the caller of savegameWrite. Clearing it keeps _releaseSaveState from
    // destroying it and lets _saveGameResults recognise a finished write.
    s_saveGame = nullptr;
    s_saveGameState = ok ? SAVE_DONE : SAVE_WRITE_FAILED;
    s_saveProfile = profile;
  }
  endThread();
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Reading (save thread)

unsigned char* Profile::_savegameRead(SavegameData* head) {
  // Returns the payload as stored, still packed if it was packed, in a buffer the caller must
  // free. Null means failure, with the reason in s_job.fault.
  Head h;
  HX_FILE* f = openSave(s_job.file, &h, &s_job.fault);
  if (!f) return nullptr;
  // Only an exact match is read; older and newer versions are both refused.
  if (h.version != s_job.version) {
    s_job.fault = SAVE_FAULT_VERSION;
    File::close(f);
    return nullptr;
  }
  // At least one byte is requested, so an empty payload does not depend on what a request for zero
  // bytes returns; null is taken as failure.
  unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, h.compressedSize ? h.compressedSize : 1));
  if (!bytes || (h.headerSize && File::seek(f, h.headerSize, SEEK_CUR) != 0) ||
      File::read(bytes, 1, h.compressedSize, f) != h.compressedSize) {
    s_job.fault = bytes ? SAVE_FAULT_CUT : SAVE_FAULT_PACKING;
    MemoryManager::Free(MEM_TEMP, bytes);
    File::close(f);
    return nullptr;
  }
  File::close(f);
  head->mode = h.mode;
  head->version = h.version;
  head->headerSize = h.headerSize;
  head->compressedSize = h.compressedSize;
  head->dataSize = h.dataSize;
  head->crc = h.crc;
  head->image = nullptr;
  head->imageSize = 0;
  return bytes;
}

// Works in a fixed order: read, compare the checksum, unpack if needed, build the object, publish
// it. The decompressor therefore sees only bytes whose checksum matched.
bool Profile::_savegameRead() {
  wholeLoadTimer.begin("Whole Load Timer");
  SavegameData head;
  s_job.fault = SAVE_FAULT_NONE;
  unsigned char* stored = _savegameRead(&head);
  if (!stored) {
    if (s_job.fault == SAVE_FAULT_NONE) s_job.fault = SAVE_FAULT_CUT;
    return false;
  }
  if ((unsigned int)crc32_z(0L, stored, head.compressedSize) != head.crc) {
    s_job.fault = SAVE_FAULT_CHECKSUM;
    TW_LOG_ERROR("^Rchecksum mismatch^^\f");
    MemoryManager::Free(MEM_TEMP, stored);
    return false;
  }
  unsigned char* payload = stored;
  // For a raw payload both pointers name the same buffer, which is why the release further down
  // first compares them.
  if (head.compressedSize != head.dataSize) {
    payload = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, head.dataSize ? head.dataSize : 1));
    if (!payload || !::Data::Decompress(stored, head.compressedSize, payload, head.dataSize)) {
      s_job.fault = SAVE_FAULT_PACKING;
      TW_LOG_ERROR("^RFailed to decompress data!^^\f");
      MemoryManager::Free(MEM_TEMP, payload);
      MemoryManager::Free(MEM_TEMP, stored);
      return false;
    }
  }
  objNode* game = nullptr;
  const bool loaded = loadOneNode(payload, head.dataSize, &game);
  if (payload != stored) MemoryManager::Free(MEM_TEMP, payload);
  MemoryManager::Free(MEM_TEMP, stored);
  if (!loaded || !game) {
    s_job.fault = SAVE_FAULT_CONTENT;
    if (game) game->destroy();
    return false;
  }
  MutexLock lock(s_saveGameMutex);
  // Published while the state is still reading, so nobody collects it yet; the thread body posts
  // the final state after the minimum wait.
  s_saveGame = game;
  return true;
}

int Profile::s_savegameReadThreadCb(void* arg) {
  Thread::setName("SaveThread");
  Profile* profile = static_cast<Profile*>(arg);
  setPriorityBestEffort(31);
  const unsigned long long start = SystemClock::Current();
  const bool ok = profile->_savegameRead();
  waitMinimumTime(start);
  {
    MutexLock lock(s_saveGameMutex);
    s_saveProfile = profile;
    s_saveGameState = ok ? SAVE_DONE : SAVE_READ_FAILED;
  }
  endThread();
  return ok ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Starting and delivering (main thread)

bool Profile::_startSaveThread(Thread::Callback body, int failedState) {
  // Set before the start, so that _releaseSaveState knows to wait for a thread still using this
  // profile.
  s_job.profile = this;
  const int rc = s_refuseThreadStart ? -1 : s_saveThread.start(body, this);
  if (rc != 0) {
    TW_LOG_ERROR("^RCannot start the save thread (%d)^^\f", rc);
    releaseJobBuffers();
    MutexLock lock(s_saveGameMutex);
    s_saveGame = nullptr;
    s_saveGameState = failedState;
    s_saveProfile = this;
    // True although nothing runs: the failure is posted like that of a finished job and reaches
    // the caller as an error event.
    return true;
  }
  // The calling thread asks for a low priority while the job runs; _saveGameResults asks for 31
  // again.
  setPriorityBestEffort(0);
  return true;
}

bool Profile::savegameWrite(int mode, objNode* header, objNode* game, const char (&id)[37]) {
  {
    MutexLock lock(s_saveGameMutex);
    if (s_saveGameState != SAVE_IDLE) {
      TW_LOG_WARNING("^Ga save or load is running^^\f");
      return false;
    }
    // From here on each way out has to lead to a posted final state and profile, or the state
    // would never return to idle and all later jobs would be refused.
    s_saveGameState = SAVE_WRITING;
  }
  // The trees are serialised here, on the calling thread, while they are still.
  releaseJobBuffers();
  s_saveGameMode = mode;
  s_saveGame = game;
  // Mode and id are kept as the selection too, so a savegameRead with no file chosen loads the
  // save written here.
  std::snprintf(s_saveGameUniqueId, sizeof(s_saveGameUniqueId), "%.36s", id);
  s_job.mode = mode;
  std::snprintf(s_job.id, sizeof(s_job.id), "%.36s", id);
  s_job.version = m_data ? m_data->getSavegameVersion() : 0;
  std::snprintf(s_job.path, sizeof(s_job.path), "%s", _getSavegameFilename(mode, id));
  bool ok = s_job.path[0] != 0;
  // A null header is no error; its payload just stays empty with size 0.
  if (ok && header && !ProfileIO::serialiseObject(header, &s_job.header, &s_job.headerSize, MEM_TEMP)) {
    TW_LOG_ERROR("^RFailed to serialize header!^^\f");
    ok = false;
  }
  if (ok && game && !ProfileIO::serialiseObject(game, &s_job.game, &s_job.gameSize, MEM_TEMP)) {
    TW_LOG_ERROR("^RFailed to serialize game data!^^\f");
    ok = false;
  }
  if (!ok) {
    // Reported like a failed write, by the next update.
    releaseJobBuffers();
    MutexLock lock(s_saveGameMutex);
    s_saveGame = nullptr;
    s_saveGameState = SAVE_WRITE_FAILED;
    s_saveProfile = this;
    return true;
  }
  return _startSaveThread(&s_savegameWriteThreadCb, SAVE_WRITE_FAILED);
}

bool Profile::savegameRead() {
  {
    MutexLock lock(s_saveGameMutex);
    if (s_saveGameState != SAVE_IDLE) {
      TW_LOG_WARNING("^Ga save or load is running^^\f");
      return false;
    }
    s_saveGameState = SAVE_READING;
    s_saveGame = nullptr;
  }
  releaseJobBuffers();
  s_job.fault = SAVE_FAULT_NONE;
  s_job.version = m_data ? m_data->getSavegameVersion() : 0;
  // A file chosen by reference wins over mode and id, and is used for one read only.
  if (File::valid(s_saveGameFile)) {
    s_job.file = s_saveGameFile;
  } else {
    const char* name = _getSavegameFilename(s_saveGameMode, s_saveGameUniqueId);
    s_job.file = *name ? File::registerFilename(name, false) : -1;
  }
  // The next read goes by mode and id again.
  File::reset(s_saveGameFile);
  return _startSaveThread(&s_savegameReadThreadCb, SAVE_READ_FAILED);
}

// False alarms are cheap: it returns at once unless this profile has a final state waiting, so it
// can be called at each update.
void Profile::_saveGameResults() {
  int state;
  objNode* game = nullptr;
  {
    MutexLock lock(s_saveGameMutex);
    if (s_saveProfile != this) return;
    state = s_saveGameState;
    if (state != SAVE_WRITE_FAILED && state != SAVE_READ_FAILED && state != SAVE_DONE) return;
    game = s_saveGame;
    s_saveGame = nullptr;
    // Idle before any event goes out, so a handler may start the next job. That job overwrites
    // s_job, so its fields have to be read before the dispatch, never after it.
    s_saveGameState = SAVE_IDLE;
    s_saveProfile = nullptr;
  }
  // Joined outside the lock; the thread has posted its state already and has only its closing
  // steps left.
  s_saveThread.join();
  releaseJobBuffers();
  setPriorityBestEffort(31);
  if (state == SAVE_WRITE_FAILED) {
    Event_SavegameError ev;
    _dispatchEvent(&ev);
  } else if (state == SAVE_READ_FAILED) {
    // A thread that never started found no fault: the file is not blamed.
    _setLastSaveFault(s_job.fault, s_job.file);
    Event_LoadgameError ev(nullptr, getUser());
    _dispatchEvent(&ev);
  } else if (game) {
    // A finished job with a game can only be a load: the write thread clears s_saveGame, and a
    // load that gives no node is posted as failed.
    _setLastSaveFault(SAVE_FAULT_NONE, s_job.file);
    Event_LoadgameSuccess ev(game, getUser());
    _dispatchEvent(&ev);
  } else {
    // A write: remember it and store the profile, here on the main thread.
    if (m_data) m_data->setLastSavegame(s_job.mode, s_job.id);
    writeProfileData(true);
    Event_SavegameSuccess ev;
    _dispatchEvent(&ev);
  }
}

// ---------------------------------------------------------------------------
// Checking, listing, deleting (local state; the selection is stored last)

void Profile::_setLastSaveFault(int fault, HX_FILE_REF file) {
  m_lastSaveFault = fault;
  const char* path = File::valid(file) ? File::getFilename(file) : nullptr;
  const char* base = path ? std::strrchr(path, '/') : nullptr;
  // Keeps the bare file name: "/d/savegames/Bob/a.sav" becomes "a.sav", a path without a slash
  // stays whole, and an invalid reference gives an empty text.
  std::snprintf(m_lastSaveFaultFile, sizeof(m_lastSaveFaultFile), "%s", base ? base + 1 : (path ? path : ""));
}

static bool readHeaderObject(HX_FILE* f, const Head& h, objNode** header) {
  if (header) *header = nullptr;
  unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, h.headerSize ? h.headerSize : 1));
  if (!bytes) return false;
  if (File::read(bytes, 1, h.headerSize, f) != h.headerSize) {
    MemoryManager::Free(MEM_TEMP, bytes);
    return false;
  }
  objNode* first = nullptr;
  const bool ok = loadOneNode(bytes, h.headerSize, &first);
  MemoryManager::Free(MEM_TEMP, bytes);
  if (!ok) return false;
  // With no place to put the header the payload is still loaded as a check, and the object is
  // destroyed here.
  if (header) *header = first;
  else if (first) first->destroy();
  return true;
}

// Checks one save and reads its header object; touches no shared state, so
// list walks on loader threads may call it while a load is being chosen.
bool Profile::_savegameHeader(HX_FILE_REF file, int mode, objNode** header, int* fault) {
  if (header) *header = nullptr;
  int found = SAVE_FAULT_NONE;
  // Points at a local when the caller wants no reason, so the code below can write through it
  // without testing.
  if (!fault) fault = &found;
  Head h;
  HX_FILE* f = openSave(file, &h, fault);
  if (!f) return false;
  const unsigned int version = m_data ? m_data->getSavegameVersion() : 0;
  // A negative mode accepts a save of any mode; the overloads that take a file reference pass -1.
  if (h.version != version || (mode >= 0 && h.mode != mode)) {
    *fault = SAVE_FAULT_VERSION;
    File::close(f);
    return false;
  }
  // Looks at the header payload only. The game payload's checksum is first tested by
  // _savegameRead, so success here does not promise that the load will succeed.
  const bool ok = readHeaderObject(f, h, header);
  File::close(f);
  *fault = ok ? SAVE_FAULT_NONE : SAVE_FAULT_CONTENT;
  return ok;
}

bool Profile::_savegameExists(int mode, const char (&id)[37], objNode** header) {
  if (header) *header = nullptr;
  const char* name = _getSavegameFilename(mode, id);
  const HX_FILE_REF file = *name ? File::registerFilename(name, false) : -1;
  int fault = SAVE_FAULT_MISSING;
  const bool ok = *name && _savegameHeader(file, mode, header, &fault);
  _setLastSaveFault(ok ? SAVE_FAULT_NONE : fault, file);
  if (!ok) return false;
  MutexLock lock(s_saveGameMutex);
  // While a job is in progress the answer is still true, but the selection stays as it was, so a
  // later savegameRead may load another save.
  if (s_saveGameState == SAVE_IDLE) {
    s_saveGameMode = mode;
    // Without this an earlier choice by file reference would win over the mode and id stored here.
    File::reset(s_saveGameFile);
    std::snprintf(s_saveGameUniqueId, sizeof(s_saveGameUniqueId), "%.36s", id);
  }
  return true;
}

bool Profile::_savegameExists(HX_FILE_REF file, objNode** header) {
  int fault = SAVE_FAULT_MISSING;
  const bool ok = _savegameHeader(file, -1, header, &fault);
  _setLastSaveFault(ok ? SAVE_FAULT_NONE : fault, file);
  if (!ok) return false;
  MutexLock lock(s_saveGameMutex);
  // Mode and id are left alone; they count again once a read has used up this reference.
  if (s_saveGameState == SAVE_IDLE) s_saveGameFile = file;
  return true;
}

bool Profile::_savegameReset(int mode, const char (&id)[37]) {
  const char* name = _getSavegameFilename(mode, id);
  return *name && File::removeFile(name);
}

bool Profile::savegameExists(int mode, const char (&id)[37], objNode** header) {
  return _savegameExists(mode, id, header);
}
bool Profile::savegameExists(HX_FILE_REF file, objNode** header) { return _savegameExists(file, header); }
// Unlike savegameExists, this changes neither the selection nor the recorded last fault, so it
// suits walks over many saves.
bool Profile::savegameHeader(int mode, const char (&id)[37], objNode** header, int* fault) {
  if (header) *header = nullptr;
  if (fault) *fault = SAVE_FAULT_MISSING;
  const char* name = _getSavegameFilename(mode, id);
  return *name && _savegameHeader(File::registerFilename(name, false), mode, header, fault);
}
bool Profile::savegameHeader(HX_FILE_REF file, objNode** header, int* fault) {
  return _savegameHeader(file, -1, header, fault);
}

bool Profile::savegameLastSavegameExists(int mode, objNode** header) {
  if (!m_data) return false;
  char id[37];
  // Copied because _savegameExists takes an array of exactly 37 characters by reference; 36
  // characters leave room for the terminator. If the save is found it also becomes the selection
  // for the next read.
  std::snprintf(id, sizeof(id), "%.36s", m_data->getLastSavegame(mode));
  return _savegameExists(mode, id, header);
}

bool Profile::savegameReset(int mode, const char (&id)[37]) { return _savegameReset(mode, id); }

int Profile::s_filterSavegameUniqueId(const char* name) {
  // Drops only the two directory entries; the mode is not known in this callback, so matchSaveName
  // does the real test on the results.
  return name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// The id of "<modeName>_<36 characters>.sav", or null when the name is not
// exactly that.
static const char* matchSaveName(const char* path, const char* modeName, unsigned long modeLength) {
  const char* base = std::strrchr(path, '/');
  base = base ? base + 1 : path;
  const unsigned long length = std::strlen(base);
  // For a mode named "story" this is 5 + 1 + 36 + 4 = 46 characters. The exact length makes the
  // fixed offsets below valid.
  if (length != modeLength + 1 + 36 + 4) return nullptr;
  if (strncasecmp(base, modeName, modeLength) != 0 || base[modeLength] != '_') return nullptr;
  if (strcasecmp(base + modeLength + 37, ".sav") != 0) return nullptr;
  const char* id = base + modeLength + 1;
  for (int i = 0; i < 36; ++i) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
    // as control characters.
    if (id[i] == '/' || id[i] == '.' || (unsigned char)id[i] < 0x20) return nullptr;
  }
  // Points into the given path and is followed by ".sav", not by a terminator, so callers must
  // copy exactly 36 characters.
  return id;
}

bool Profile::savegameEnumerateUniqueIds(int mode, char (*ids)[37], int& count) {
  const char* modeName = m_data ? m_data->getModeName(mode) : "any";
  const unsigned long modeLength = std::strlen(modeName);
  char folder[512];
  int found = 0;
  char (*names)[File::kMaxPath] = nullptr;
  const int listed = formatSavePath(folder, sizeof(folder), _getSaveProfileName())
                         ? File::scanDir(folder, &names, &s_filterSavegameUniqueId, nullptr)
                         : 0;
  for (int i = 0; i < listed; ++i) {
    if (matchSaveName(names[i], modeName, modeLength)) ++found;
  }
  // A null or too small array gets nothing copied, only the number needed: with 5 saves and room
  // for 3, count becomes 5 and ids stays untouched. Callers can thus ask for the count first, and
  // should compare it with their room before using the ids.
  if (!ids || count <= 0 || found > count) {
    count = found;
  } else {
    int n = 0;
    for (int i = 0; i < listed && n < found; ++i) {
      const char* id = matchSaveName(names[i], modeName, modeLength);
      if (!id) continue;
      std::memcpy(ids[n], id, 36);
      ids[n][36] = 0;
      ++n;
    }
    count = found;
  }
  if (listed > 0) File::scanDirFree(names);
  return true;
}

// Whether a folder entry is a save write's temporary: "<mode>_<36>.sav.tmp".
static int s_filterSaveTemporary(const char* name) {
  static const char kSuffix[] = ".sav.tmp";
  const unsigned long suffix = sizeof(kSuffix) - 1;
  const unsigned long length = name ? std::strlen(name) : 0;
  // 38 is one mode character, the underscore and 36 id characters, so with the 8 of the suffix the
  // shortest match has 46. This also keeps id[-1] inside the name.
  if (length < suffix + 38 || std::strcmp(name + length - suffix, kSuffix) != 0) return 0;
  const char* id = name + length - suffix - 36;
  if (id[-1] != '_') return 0;
  for (int i = 0; i < 36; ++i)
    if (id[i] == '/' || id[i] == '.' || (unsigned char)id[i] < 0x20) return 0;
  for (const char* c = name; c < id - 1; ++c)
    if (*c == '/' || *c == '.' || (unsigned char)*c < 0x20) return 0;
  return 1;
}

int Profile::savegameRemoveLeftovers() {
  // A temporary may belong to a write in progress, so nothing is removed until the state is idle.
  if (isSaveThreadBusy()) return 0;
  char folder[512];
  if (!formatSavePath(folder, sizeof(folder), _getSaveProfileName())) return 0;
  char (*names)[File::kMaxPath] = nullptr;
  const int listed = File::scanDir(folder, &names, &s_filterSaveTemporary, nullptr);
  int removed = 0;
  for (int i = 0; i < listed; ++i) {
    if (ProfileIO::fileSize(names[i]) < 0) continue;  // only regular files
    if (std::remove(names[i]) == 0) {
      ++removed;
      TW_LOG_INFO("^Gremoved the leftover '%s'^^\f", names[i]);
    } else {
      TW_LOG_WARNING("^Ycannot remove the leftover '%s'^^\f", names[i]);
    }
  }
  if (listed > 0) File::scanDirFree(names);
  return removed;
}

void Profile::_releaseSaveState() {
  if (s_job.profile == this) {
    // Must come before the lock is taken: the thread needs the same mutex to post its state, and
    // joining while holding it would deadlock.
    s_saveThread.join();
    s_job.profile = nullptr;
  }
  MutexLock lock(s_saveGameMutex);
  if (s_saveProfile == this) {
    // A loaded game that was never collected has no other owner; after a write the pointer is
    // already null.
    if (s_saveGame) s_saveGame->destroy();
    s_saveGame = nullptr;
    s_saveProfile = nullptr;
    s_saveGameState = SAVE_IDLE;
  }
}
