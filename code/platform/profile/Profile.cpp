// Profiles: the user hand-over, the per-frame update with its deferred write,
// achievements, settings and the profile data with its named values.
#include "platform/profile/Profile.h"

#include <strings.h>

#include <cstring>

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objNamedNode.h"
#include "platform/user/User.h"

// Ties a profile to its user and moves its data between file, memory and settings. Taking a user
// reads the data, with a reset read when that fails or the version differs. Later requests mostly
// leave a flag (m_writePending, m_applySettings) that the next suitable update acts on, and the
// same update delivers saved-game results. Profile::Data holds the values; access by name and the
// re-applying of settings both go through the ClassValue entries of its class.
const char uuid_zero[37] = "00000000-0000-0000-0000-000000000000";

// ---------------------------------------------------------------------------
// cvtProfileUId

cvtProfileUId cvt_ProfileUId;

// Zeroing gives a new id a defined content; a failed allocation is passed on as null.
void* cvtProfileUId::alloc(int category) const {
  void* p = MemoryManager::Alloc(category, sizeof(ProfileUId));
  if (p) std::memset(p, 0, sizeof(ProfileUId));
  return p;
}
bool cvtProfileUId::read(void*, const unsigned char*) const { return false; }
bool cvtProfileUId::write(int, unsigned char** out, const void*) const {
  if (out) *out = nullptr;
  return false;
}
void cvtProfileUId::copy(void*, const void*) const {}
// Every pair counts as equal, so a comparison through this type cannot detect a changed id.
int cvtProfileUId::compare(const void*, const void*) const { return 0; }

// ---------------------------------------------------------------------------
// Registration

HX_CLASS_IMPL(Event_ProfileReadError, Event) {}
HX_CLASS_IMPL(Event_ProfileWriteError, Event) {}
HX_CLASS_IMPL(Event_SavegameSuccess, Event) {}
HX_CLASS_IMPL(Event_SavegameError, Event) {}
HX_CLASS_IMPL(Event_LoadgameSuccess, Event) {}
HX_CLASS_IMPL(Event_LoadgameError, Event) {}

// HX_NO_ALLOC matches a class that cannot be instantiated: isCheating and others are pure virtual,
// so only derived profiles exist as objects.
HX_CLASS_IMPL_EX(Profile, "Profile", nullptr, &objTree::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_MAP(nullptr, m_data);
  REG_CHILD_FILTER("Profile::Data", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_EX(Profile::Data, "Data", &Profile::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  // name                      member                    default
  REG_VALUE("Version",               m_version,               0u);
  // No default is given for the array here; the Data constructor clears its entries.
  REG_VALUE("Achievements",          m_achievements);
  REG_VALUE("EverythingUnlocked",    m_everythingUnlocked,    false);
  REG_VALUE("LastGameMode",          m_lastGameMode,          0);
  REG_VALUE("FirstRun",              m_firstRun,              true);
  REG_VALUE("LastShutdownLowMemory", m_lastShutdownLowMemory, false);
}

// ---------------------------------------------------------------------------
// Profile

Profile::Profile()
    : EventHandler(this),
      m_data(nullptr),
      m_writePending(false),
      m_writeTimer(0.0f),
      m_readFailed(false),
      m_readErrorReported(false),
      m_applySettings(true) {
  m_savePath[0] = 0;
  m_saveFile[0] = 0;
}

// The save thread's callbacks receive a profile pointer, so the save state has to be released
// while the members still exist.
Profile::~Profile() { _releaseSaveState(); }

User* Profile::getUser() const { return m_user.get(); }

// The user lets go first, while the node is still whole, because giving up the profile runs
// setUser(nullptr), which may still write m_data to the file.
void Profile::destroy() {
  if (User* user = m_user.get()) user->setProfile(nullptr);
  objTree::destroy();
}

void Profile::setUser(User* user) {
  m_user = user;
  if (user) {
    // Writes that a kill stopped left their temporaries; the profile's
    // files are only written while a user holds it.
    removeProfileLeftover();
    savegameRemoveLeftovers();
    // Listeners hear of the failed read before the reset read replaces the data. A file that reads
    // well but has another version is reset with a log line only, without an event.
    if (!readProfileData(false)) {
      Event_ProfileReadError ev;
      _dispatchEvent(&ev);
      readProfileData(true);
    } else if (m_data && !m_data->isCurrentVersion()) {
      TW_LOG_WARNING(
          "^GVersion mismatch for profile data. Resetting: %08x != %08x^^\f",
          m_data->m_version, m_data->getRequiredVersion());
      readProfileData(true);
    }
    return;
  }
  // Reached only when the profile is given up. The flag goes through its ClassValue when the class
  // has one, and is assigned directly otherwise.
  if (m_data && m_data->m_firstRun) {
    const ClassValue* cv = m_data->getClass()->getValue("FirstRun");
    u_ValueData d;
    d.word = 0;
    d.b = false;
    if (cv) cv->set(m_data, d);
    else m_data->m_firstRun = false;
    // Written at once: update runs only while a user holds the profile, so a deferred write could
    // stay pending.
    writeProfileData(true);
  }
}

// The timer counts from the last write attempt, not from the request. With a delay of 5 seconds
// and an attempt 2 seconds ago, a request waits 3 more; after a long quiet spell it goes out on
// the next update. Requests made meanwhile merge into one write.
bool Profile::update(float dt) {
  m_writeTimer += dt;
  if (m_writePending && m_writeTimer >= _getWriteDelay()) writeProfileData(true);
  _saveGameResults();
  if (m_applySettings) _applyProfileSettings();
  return true;
}

void Profile::writeProfileData(bool now) {
  if (!now) {
    m_writePending = true;
    return;
  }
  if (!_writeProfileData(true)) {
    // A failed write is reported as a read error when an earlier read had failed. Clearing
    // m_readFailed makes that happen once; the next failure is reported as a write error.
    if (m_readFailed) {
      Event_ProfileReadError ev;
      _dispatchEvent(&ev);
      m_readFailed = false;
      m_readErrorReported = true;
    } else {
      Event_ProfileWriteError ev;
      _dispatchEvent(&ev);
    }
  }
  // Cleared after a failure too, so a failed write is not retried until someone asks again.
  m_writePending = false;
  m_writeTimer = 0.0f;
}

bool Profile::readProfileData(bool) { return true; }

// The index counts from 0 while hasAchievement takes ids from 1: awarding index 0 makes
// hasAchievement(1) true, and index 11 answers to id 12. An index out of range changes nothing but
// still asks for a write.
bool Profile::awardAchievement(unsigned int index) {
  if (m_data && index < Data::ACHIEVEMENT_COUNT) m_data->m_achievements[index] = true;
  writeProfileData(false);
  return true;
}

bool Profile::hasAchievement(unsigned int id) const {
  if (!m_data || id < 1 || id > Data::ACHIEVEMENT_COUNT) return false;
  return m_data->m_achievements[id - 1];
}

// Visits the whole subtree, since Data nodes may sit below other nodes. A failure is remembered
// but does not stop the walk, so the remaining settings still get applied.
static bool applyDataTree(objNode* node) {
  bool ok = true;
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxIsA<Profile::Data>(c) && !static_cast<Profile::Data*>(c)->applySettings()) ok = false;
    if (!applyDataTree(c)) ok = false;
  }
  return ok;
}

bool Profile::_applyProfileSettings() {
  const bool ok = applyDataTree(this);
  // Cleared whatever the outcome: each request gets one attempt, not one per frame.
  m_applySettings = false;
  return ok;
}

// ---------------------------------------------------------------------------
// Profile::Data

Profile::Data::Data()
    : m_version(0),
      m_everythingUnlocked(false),
      m_lastGameMode(0),
      m_firstRun(true),
      m_lastShutdownLowMemory(false) {
  for (bool& a : m_achievements) a = false;
}

const char* Profile::Data::getModeName(int) const { return "any"; }
const unsigned short* Profile::Data::getSavegameDescription(int) const { return nullptr; }
const char* Profile::Data::getLastSavegame(int) const { return uuid_zero; }
void Profile::Data::setLastSavegame(int mode, const char (&)[37]) { m_lastGameMode = mode; }

// Entries without VALUE_FLAG_SETTING are skipped, and a setter that refuses its value turns the
// answer false without keeping later ones from running.
bool Profile::Data::applySettings() {
  const Class* cls = getClass();
  const ValueTableEntry* table = cls->getValueTable();
  bool ok = true;
  for (int i = 0; table && i < cls->getValueCount(); ++i) {
    if (!(table[i].flags & VALUE_FLAG_SETTING)) continue;
    // Stored value back through the class value, so its setter runs.
    const ClassValue* cv = table[i].value;
    ValueData stored;
    cv->get(this, &stored, (unsigned int)-1, MEM_TEMP);
    if (!cv->set(this, stored.data)) ok = false;
    // Released with the same type and category that get was given.
    stored.reset(&cv->getType(), MEM_TEMP);
  }
  return ok;
}

// Depth first, ignoring case: a match inside an earlier child wins over a later sibling. The
// starting node itself is not tested.
static objNode* findNamedDescendant(objNode* node, const char* name) {
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxIsA<objNamedTree>(c) && strcasecmp(c->getName(), name) == 0) return c;
    if (objNode* r = findNamedDescendant(c, name)) return r;
  }
  return nullptr;
}

// An empty, null or unknown object name falls back to the data object, so callers never receive
// null.
objSerial* Profile::Data::_target(const char* objectName) {
  if (objectName && *objectName) {
    if (objNode* n = findNamedDescendant(this, objectName)) return n;
  }
  return this;
}

// The value passes through a temporary, and out is touched only once the name has been found; on
// false it keeps its former content.
bool Profile::Data::getProfileDataValue(const char* name, const char* objectName, Value* out) {
  if (!name || !out) return false;
  objSerial* target = _target(objectName);
  const ClassValue* cv = target->getClass()->getValue(name);
  if (!cv) return false;
  ValueData tmp;
  cv->get(target, &tmp, (unsigned int)-1, MEM_TEMP);
  out->setup(&cv->getType(), MEM_TEMP);
  out->data.copy(&cv->getType(), &tmp, MEM_TEMP);
  tmp.reset(&cv->getType(), MEM_TEMP);
  return true;
}

bool Profile::Data::setProfileDataValue(const char* name, const char* objectName, const Value* value) {
  if (!name || !value) return false;
  objSerial* target = _target(objectName);
  const ClassValue* cv = target->getClass()->getValue(name);
  if (!cv) return false;
  return cv->set(target, value);
}
