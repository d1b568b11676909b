// Object serialisation over data files: one group per object (type = full
// class name, name = object name), its values by name, its children as child
// groups; the settings pass; loading from files and buffers, saving to buffers.
#include "platform/serial/gvObjSerial.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objNamedNode.h"
#include "platform/object/objNode.h"

namespace {

// Moves objects between memory and data-file groups in one recursive walk, the iterator's mode
// choosing the direction. The object layer reaches it through this table. Loading reads an
// object's values in _loadObject, then creates, loads and attaches its children. Saving opens a
// group in _preSaveObject, fills it in _saveObject and closes it in _postSaveObject, in that
// order. The position of the iterator is the state the steps share, so a level must step back out
// of the child groups it enters. The settings pass reuses the same steps, touches only values
// flagged as settings and creates no objects.
const objSerialIO kTable = {
    &gvObjSerial::_loadObject,   &gvObjSerial::_postLoadObject, &gvObjSerial::_preSaveObject,
    &gvObjSerial::_saveObject,   &gvObjSerial::_postSaveObject, &gvObjSerial::loadSettings,
    &gvObjSerial::saveSettings,  &gvObjSerial::getRootClass,    &gvObjSerial::loadFile,
    &gvObjSerial::loadClass,     &gvObjSerial::loadList,        &gvObjSerial::saveList,
};

gvObjSerial::ConfigurationFunc s_configFunc = nullptr;
gvObjSerial::SettingsFileFunc s_settingsFunc = nullptr;

// Installed while the library's objects are initialised, so any program
// linking the data-file layer loads and saves objects without further set-up.
const bool s_installed = gvObjSerial::install();

// readValue and writeValue return this in the same int as the e_gvUpdateResult values, so it must
// differ from all of them. _updateValues tests for it before it looks at the other results.
constexpr int kUnsupported = -1;
constexpr unsigned kAll = ~0u;

const char* fileNameOf(const gvFileIter* it) {
  // Never answers null, so the result can go straight into a log format. An iterator without a
  // valid file, such as one filled from a buffer, gives "<memory>".
  const HX_FILE_REF ref = it ? it->getFilename() : -1;
  const char* name = File::valid(ref) ? File::getFilename(ref) : nullptr;
  return name ? name : "<memory>";
}

const char* className(const Base* object) { return object->getClass()->getScopedName(); }

// Null for an object that is not a node. Callers then treat it as having values but no name and no
// children.
objNode* asNode(objSerial* self) { return hxCast<objNode>(static_cast<Object*>(self)); }

bool isNamed(const objSerial* self) { return hxIsA<objNamedNode>(self) || hxIsA<objNamedTree>(self); }

// The group name for an object: null when it has none.
const char* groupNameOf(objSerial* self) {
  objNode* node = asNode(self);
  const char* name = node ? node->getName() : nullptr;
  return name && *name ? name : nullptr;
}

template <class T>
T defaultScalar(const ClassValue* cv) {
  const u_ValueData& d = cv->getDefaultData();
  T x{};
  // An 8-byte default lies behind a pointer in the union, and a null pointer there means zero.
  // Smaller types lie in the union itself, so a float default is the first 4 bytes of d.
  if constexpr (sizeof(T) == 8) {
    if (d.i64p) memcpy(&x, d.i64p, 8);
  } else {
    memcpy(&x, &d, sizeof(T));
  }
  return x;
}

// Reads one scalar into a temporary and stores it through the class value
// (which applies a set function when there is one).
template <class T>
int readScalar(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  T x{};
  const e_gvUpdateResult r = it->updateValue(cv->getName(), &x, defaultScalar<T>(cv));
  u_ValueData d;
  // Clears the whole word first, because a bool, char or short fills only its first bytes and the
  // rest would otherwise be indeterminate.
  d.word = 0;
  if constexpr (sizeof(T) == 8) {
    // Points at the local x, so the pointer is good only until this function returns; a set
    // function must take the number, not the address.
    d.i64p = reinterpret_cast<long long*>(&x);
  } else {
    memcpy(&d, &x, sizeof(T));
  }
  cv->set(self, d);
  return r;
}

// Reads an array in place in the member, then tells a set function.
template <class T>
int readArray(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  // Unlike a scalar, the array is already changed in the member when set is called, and d.p is the
  // member's own address. A set function therefore cannot compare the new elements with the old
  // ones.
  void* mem = cv->getMemberAddress(self);
  const e_gvUpdateResult r = it->updateValue(cv->getName(), cv->getCount(), static_cast<T*>(mem),
                                             static_cast<const T*>(cv->getDefaultData().p));
  u_ValueData d;
  d.p = mem;
  cv->set(self, d);
  return r;
}

int readValue(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  const char* name = cv->getName();
  const e_ValueType t = cv->getValueType();
  const unsigned n = cv->getCount();
  void* mem = cv->getMemberAddress(self);
  u_ValueData d;
  d.word = 0;
  // The count n means different things by type. For numbers and bools, 0 or 1 is a single value
  // and more is an array. For texts, 0 is one owned pointer and anything above is a buffer of n
  // characters inside the member, so n = 1 is a scalar int but a one-character text buffer.
  switch (t) {
    case VAL_BOOL:
      if (n > 1) return readArray<bool>(self, cv, it);
      {
        bool b = false;
        // Bool does not go through readScalar: its default is tested as a byte against 0, and the
        // result is stored as exactly 0 or 1.
        const e_gvUpdateResult r = it->updateValue(name, &b, cv->getDefaultData().u8 != 0);
        d.u8 = b ? 1 : 0;
        cv->set(self, d);
        return r;
      }
    case VAL_INT8: return n > 1 ? readArray<signed char>(self, cv, it) : readScalar<signed char>(self, cv, it);
    case VAL_UINT8: return n > 1 ? readArray<unsigned char>(self, cv, it) : readScalar<unsigned char>(self, cv, it);
    case VAL_UINT16:
      return n > 1 ? readArray<unsigned short>(self, cv, it) : readScalar<unsigned short>(self, cv, it);
    case VAL_INT32: return n > 1 ? readArray<int>(self, cv, it) : readScalar<int>(self, cv, it);
    case VAL_UINT32: return n > 1 ? readArray<unsigned int>(self, cv, it) : readScalar<unsigned int>(self, cv, it);
    case VAL_FLOAT32: return n > 1 ? readArray<float>(self, cv, it) : readScalar<float>(self, cv, it);
    case VAL_INT64: return n > 1 ? readArray<long long>(self, cv, it) : readScalar<long long>(self, cv, it);
    case VAL_STRING:
    case VAL_UTF16: {
      e_gvUpdateResult r;
      if (n > 0) {
        // A fixed buffer in the member.
        r = t == VAL_STRING ? it->updateValue(name, static_cast<char*>(mem), n, "")
                            : it->updateValue(name, static_cast<uint16_t*>(mem), n, "");
        // The buffer was offered an empty default, so after anything but a real read the class
        // value's own default is put back before the set function is told.
        if (r != GV_READ) self->_resetValue(cv, kAll);
        d.p = mem;
        cv->set(self, d);
        return r;
      }
      // One owned text: read into a temporary, stored as a copy by the class value.
      if (t == VAL_STRING) {
        char* text = nullptr;
        // The class default goes in as the fallback, so any result short of GV_FAILED leaves a
        // text that can be stored.
        r = it->updateValue(name, &text, MEM_TEMP, cv->getDefaultData().str);
        if (r == GV_FAILED) {
          self->_resetValue(cv, kAll);
          return r;
        }
        d.str = text;
        cv->set(self, d);
        MemoryManager::Free(MEM_TEMP, text);
        return r;
      }
      uint16_t* text = nullptr;
      // No default is passed here, in contrast to VAL_STRING. Any result other than GV_READ is
      // therefore settled by _resetValue, and the temporary is released unused.
      r = it->updateValue(name, &text, MEM_TEMP, nullptr);
      if (r != GV_READ) {
        MemoryManager::Free(MEM_TEMP, text);
        self->_resetValue(cv, kAll);
        return r;
      }
      d.utf16 = text;
      cv->set(self, d);
      MemoryManager::Free(MEM_TEMP, text);
      return r;
    }
    case VAL_FILE: {
      if (n <= 1) {
        HX_FILE_REF ref = -1;
        const e_gvUpdateResult r = it->updateValue(name, ref);
        d.file = &ref;
        cv->set(self, d);
        return r;
      }
      // The references are read aside and handed to the class value to store. The array lasts only
      // until the Free below, so a set function must not keep the pointer.
      HX_FILE_REF* refs = static_cast<HX_FILE_REF*>(MemoryManager::Alloc(MEM_TEMP, sizeof(HX_FILE_REF) * n));
      if (!refs) return GV_FAILED;
      const e_gvUpdateResult r = it->updateValue(name, n, refs);
      d.file = refs;
      cv->set(self, d);
      MemoryManager::Free(MEM_TEMP, refs);
      return r;
    }
    case VAL_CUSTOM: {
      const e_gvUpdateResult r =
          it->updateValue(name, cv->getConverter(), mem, const_cast<void*>(cv->getDefaultData().p));
      d.p = mem;
      cv->set(self, d);
      return r;
    }
    case VAL_VALUE: {
      // Without a set function the value is read straight into the member, with its memory from
      // MEM_OBJECT. With one, it is read into a temporary, and tmp must be reset with the same
      // MEM_TEMP category it was filled from.
      if (!cv->hasSetFunc()) return it->updateValue(name, static_cast<Value*>(mem), MEM_OBJECT);
      Value tmp;
      const e_gvUpdateResult r = it->updateValue(name, &tmp, MEM_TEMP);
      d.value = &tmp;
      cv->set(self, d);
      tmp.reset(MEM_TEMP);
      return r;
    }
    default:
      return kUnsupported;
  }
}

template <class T>
int writeScalar(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  T x;
  // Copies the bytes out, so x can be both the value and its own default in the call, and the
  // member is not touched by the write.
  memcpy(&x, cv->getMemberAddress(self), sizeof(T));
  return it->updateValue(cv->getName(), &x, x);
}

template <class T>
int writeArray(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  return it->updateValue(cv->getName(), cv->getCount(), static_cast<T*>(cv->getMemberAddress(self)),
                         static_cast<const T*>(nullptr));
}

int writeValue(objSerial* self, const ClassValue* cv, gvFileIter* it) {
  const char* name = cv->getName();
  const e_ValueType t = cv->getValueType();
  const unsigned n = cv->getCount();
  void* mem = cv->getMemberAddress(self);
  // Mirrors the cases and the meaning of n in readValue; a type added to one needs its counterpart
  // in the other, or it can be saved and not loaded. Most cases hand over the member's own memory,
  // and no set function is involved.
  switch (t) {
    case VAL_BOOL:
      if (n > 1) return writeArray<bool>(self, cv, it);
      {
        bool b = self->getValue<bool>(cv);
        return it->updateValue(name, &b, b);
      }
    case VAL_INT8: return n > 1 ? writeArray<signed char>(self, cv, it) : writeScalar<signed char>(self, cv, it);
    case VAL_UINT8: return n > 1 ? writeArray<unsigned char>(self, cv, it) : writeScalar<unsigned char>(self, cv, it);
    case VAL_UINT16:
      return n > 1 ? writeArray<unsigned short>(self, cv, it) : writeScalar<unsigned short>(self, cv, it);
    case VAL_INT32: return n > 1 ? writeArray<int>(self, cv, it) : writeScalar<int>(self, cv, it);
    case VAL_UINT32: return n > 1 ? writeArray<unsigned int>(self, cv, it) : writeScalar<unsigned int>(self, cv, it);
    case VAL_FLOAT32: return n > 1 ? writeArray<float>(self, cv, it) : writeScalar<float>(self, cv, it);
    case VAL_INT64: return n > 1 ? writeArray<long long>(self, cv, it) : writeScalar<long long>(self, cv, it);
    case VAL_STRING:
      if (n > 0) return it->updateValue(name, static_cast<char*>(mem), n, "");
      return it->updateValue(name, static_cast<char**>(mem), MEM_TEMP, nullptr);
    case VAL_UTF16:
      if (n > 0) return it->updateValue(name, static_cast<uint16_t*>(mem), n, "");
      return it->updateValue(name, static_cast<uint16_t**>(mem), MEM_TEMP, nullptr);
    case VAL_FILE:
      if (n <= 1) return it->updateValue(name, *static_cast<HX_FILE_REF*>(mem));
      return it->updateValue(name, n, static_cast<HX_FILE_REF*>(mem));
    case VAL_CUSTOM: return it->updateValue(name, cv->getConverter(), mem, mem);
    case VAL_VALUE: return it->updateValue(name, static_cast<Value*>(mem), MEM_OBJECT);
    default: return kUnsupported;
  }
}

// The class found for a group type: globally first, then relative to the
// loading object's class.
Class* childClassOf(const char* type, const objSerial* parent) {
  if (!type) return nullptr;
  // The global search comes first, so a global class wins over one of the same name in the
  // parent's scope. A class found only relative to the parent is still used, after a warning. Root
  // groups get no such second search: they are looked up globally only.
  Class* cls = Class::findClass(type, nullptr);
  if (cls) return cls;
  cls = Class::findClass(type, parent->getClass());
  if (cls) {
    TW_LOG_WARNING("^Y%s^^: Class '^T%s^^' is not globally scoped!\f",
                            className(parent), type);
  }
  return cls;
}


// Loads the children of a node from the child groups of its group.
int loadChildren(objNode* node, gvFileIter* it) {
  const e_gvUpdateResult mode = it->getMode();
  // A successful move answers the iterator's own mode, hence the comparison. Without a child group
  // nothing is entered, so there is no getParent to make up for.
  if (it->getChild() != mode) return 0;
  int count = 0;
  bool failed = false;
  const bool canHold = hxIsA<objTree>(node);
  do {
    // Each continue in this loop jumps to the getNext condition at the bottom, so a skipped group
    // still advances the iterator and cannot repeat.
    const char* type = it->getGroupType();
    // A leaf cannot hold its configuration group: it was read, not kept.
    if (!canHold && type && strcasecmp(type, "CONFIG_META") == 0) continue;
    Class* cls = childClassOf(type, node);
    // A class that exists but has no allocator cannot be created from data and is skipped like an
    // unknown one; the siblings after it still load.
    if (!cls || !cls->getAllocator()) {
      TW_LOG_WARNING("^Y%s^^: Unknown class '^T%s^^' skipped.\f",
                              fileNameOf(it), type ? type : "");
      continue;
    }
    objSerial* obj = objSerial::allocateFromData(cls, fileNameOf(it));
    objNode* child = obj ? asNode(obj) : nullptr;
    if (!child) {
      if (obj) obj->destroy();
      continue;
    }
    // The child loads its whole subtree before it is attached, so its parent is not yet set at
    // this point. _postLoadObject runs after _addChild and is the step that can rely on the
    // parent.
    const int c = child->_loadObject(it, false);
    // A negative result drops just this child. It covers a child excluded by its configuration
    // group as well as a failure deeper down, and neither makes the parent fail.
    if (c < 0) {
      child->destroy();
      continue;
    }
    if (!node->_addChild(child, nullptr)) {
      TW_LOG_ERROR("^Y%s^^: '^B%s^^' refused a child of class '^T%s^^'.\f",
                            fileNameOf(it), node->getName(), type ? type : "");
      child->destroy();
      failed = true;
      break;
    }
    // The child already belongs to the node here, so unlike in the branches above it is not
    // destroyed on failure.
    if (!child->_postLoadObject(it, false)) {
      failed = true;
      break;
    }
    count += c;
  } while (it->getNext() == mode);
  // Also reached by the breaks above. The caller goes on with getNext at its own level, so the
  // iterator has to be back on the node's group whatever happened.
  it->getParent();
  return failed ? -1 : count;
}

// Settings of the existing children, each from its own group when present.
int loadChildSettings(objNode* node, gvFileIter* it) {
  int count = 0;
  bool failed = false;
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    const char* name = c->getName();
    // Runs over the children that exist, not over the groups in the file, so groups without a
    // matching child are ignored. A child without a group keeps its present values.
    if (it->beginGroup(className(c), *name ? name : nullptr) != GV_READ) continue;
    const int r = c->_loadObject(it, true);
    if (r < 0 || !c->_postLoadObject(it, true)) failed = true;
    else count += r;
    it->endGroup();
  }
  return failed ? -1 : count;
}

// Ancestors of node from the top down (excluding node); count in *n.
int collectAncestors(objNode* node, objNode** out, int max) {
  int n = 0;
  // Walks upwards, so when max is reached the nearest ancestors are kept and the topmost are left
  // out. For a node below C, below B, below A, this gives C, B, A, and the swap of the first and
  // last turns it into A, B, C.
  for (objNode* a = node->getParent(); a && n < max; a = a->getParent()) out[n++] = a;
  // Reverse to top-down order.
  for (int i = 0; i < n / 2; ++i) {
    objNode* x = out[i];
    out[i] = out[n - 1 - i];
    out[n - 1 - i] = x;
  }
  return n;
}

bool fileExists(const char* path) {
  char abs[File::kMaxPath * 2];
  if (!File::_absolutePath(path, abs, sizeof(abs))) return false;
  struct stat st;
  return stat(abs, &st) == 0;
}

constexpr int kMaxAncestors = 256;

}  // namespace

// ---------------------------------------------------------------------------
// Set-up

bool gvObjSerial::install() {
  objSerial::setIO(&kTable);
  return true;
}

// Both hooks are plain pointers asked again on each use, so a configuration or settings path that
// changes while the program runs takes effect at the next load or save.
void gvObjSerial::setConfigurationFunc(ConfigurationFunc fn) { s_configFunc = fn; }
int gvObjSerial::getConfiguration() { return s_configFunc ? s_configFunc() : -1; }
void gvObjSerial::setSettingsFileFunc(SettingsFileFunc fn) { s_settingsFunc = fn; }
const char* gvObjSerial::getSettingsFile() { return s_settingsFunc ? s_settingsFunc() : nullptr; }

// ---------------------------------------------------------------------------
// Values

int gvObjSerial::_updateValues(objSerial* self, gvFileIter* it, bool settings) {
  (void)s_installed;
  if (!self || !it) return -1;
  const Class* cls = self->getClass();
  const ValueTableEntry* table = cls->getValueTable();
  const int entries = cls->getValueCount();
  if (!table) return 0;
  const bool reading = (it->getMode() & 1) != 0;
  int count = 0;
  for (int i = 0; i < entries; ++i) {
    const ClassValue* cv = table[i].value;
    if (!cv) continue;
    const bool isSetting = (table[i].flags & VALUE_FLAG_SETTING) != 0;
    if (settings && !isSetting) continue;
    if (reading) {
      // A value missing from the group is left as it is in the object; no default is applied. This
      // lets a settings pass overlay an object that is already set up.
      if (it->getValueType(cv->getName()).type == VAL_UNKNOWN) continue;
      const int r = readValue(self, cv, it);
      if (r == kUnsupported) {
        TW_LOG_ERROR("^Y%s^^: Unsupported value type.\f", fileNameOf(it));
      } else if (r == GV_READ) {
        // Only a real read counts and reaches onValueRead. A mismatch of type or count is logged
        // and the loop goes on, so one bad value does not stop the others.
        ++count;
        self->onValueRead(cv);
      } else {
        TW_LOG_WARNING("^Y%s^^: Value '^B%s^^' type / count are incompatible.\f",
                                fileNameOf(it), cv->getName());
      }
    } else {
      // A full save leaves out values at their default. A settings save writes them, because it
      // updates a file that was loaded first: skipping a setting that went back to its default
      // would leave the old value there.
      if (!settings && self->_isDefault(cv, kAll)) continue;
      const int r = writeValue(self, cv, it);
      if (r == kUnsupported) {
        TW_LOG_ERROR("^Y%s^^: Unsupported value type.\f", fileNameOf(it));
      } else if (r == GV_WRITE) {
        ++count;
      }
    }
  }
  return count;
}

// ---------------------------------------------------------------------------
// Loading

int gvObjSerial::_loadObject(objSerial* self, gvFileIter* it, bool settings) {
  if (!self || !it) return -1;
  objNode* node = asNode(self);
  if (node && !settings) {
    // The name has to be taken before beginGroup moves the iterator into the configuration group.
    if (isNamed(self)) node->_setName(it->getGroupName());
    if (it->beginGroup("CONFIG_META") == GV_READ) {
      bool drop = false;
      const int config = getConfiguration();
      if (config != -1) {
        bool configs[6] = {};
        it->updateValue("Configs", 6, configs, static_cast<const bool*>(nullptr));
        // Drops the object when the flag of the current configuration is off: with configuration 2
        // and flags 1,1,0,0,0,0 it returns -1, with configuration 1 it loads. A number outside 0
        // to 5 excludes nothing.
        drop = config >= 0 && config < 6 && !configs[config];
      }
      it->endGroup();
      if (drop) return -1;
    }
  }
  int count = _updateValues(self, it, settings);
  if (count < 0 || !node) return count;
  const int more = settings ? loadChildSettings(node, it) : loadChildren(node, it);
  // The count covers the whole subtree: an object with 1 value whose child has 3 values and a
  // grandchild with 2 answers 1 + 5 = 6.
  return more < 0 ? -1 : count + more;
}

bool gvObjSerial::_postLoadObject(objSerial*, gvFileIter*, bool) { return true; }

// ---------------------------------------------------------------------------
// Saving

bool gvObjSerial::_preSaveObject(objSerial* self, gvFileIter* it, objSerial*, bool settings) {
  if (!self || !it) return false;
  const char* type = className(self);
  const char* name = groupNameOf(self);
  // Settings enter the group by class and name with beginGroup, the same lookup loadSettings uses
  // to find it again. On success the iterator stands inside the group, and _postSaveObject has to
  // close it.
  const e_gvUpdateResult r = settings ? it->beginGroup(type, name) : it->createGroup(type, name);
  return r != GV_FAILED;
}

int gvObjSerial::_saveObject(objSerial* self, gvFileIter* it, objSerial* reference, bool settings) {
  if (!self || !it) return -1;
  int count = _updateValues(self, it, settings);
  objNode* node = asNode(self);
  if (count < 0 || !node) return count;
  bool failed = false;
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    // A child passed over here takes its whole subtree with it, since the recursion goes through
    // the child.
    if (c->getKind() != NODE_KIND_PLAIN) continue;
    if (c->getClass()->getFlags() & CLASS_FLAG_NOT_SAVED) continue;
    if (settings && !c->_settingsEnabled()) continue;
    // A failing child does not stop the loop: its siblings are still written, but the result
    // becomes -1 for every level above.
    if (!c->_preSaveObject(it, reference, settings)) {
      failed = true;
      continue;
    }
    const int n = c->_saveObject(it, reference, settings);
    if (n < 0) {
      c->_postSaveObject(it, reference, settings);
      failed = true;
      continue;
    }
    // When a settings save wrote nothing, _saveObject has already left or removed the child's
    // group, so _postSaveObject would close the parent's group instead. After a failure the group
    // is still open, which is why the branch above does close it.
    if (!(settings && n == 0) && !c->_postSaveObject(it, reference, settings)) failed = true;
    count += n;
  }
  if (settings && count == 0 && !failed) {
    // Keep only groups that hold settings.
    const e_gvUpdateResult mode = it->getMode();
    // An object without settings of its own keeps its group if that group has children. The first
    // getParent leaves the child just entered, the second leaves the object's own group.
    if (it->getChild() == mode) {
      it->getParent();
      it->getParent();
    } else {
      it->removeGroup();
    }
  }
  return failed ? -1 : count;
}

bool gvObjSerial::_postSaveObject(objSerial*, gvFileIter* it, objSerial*, bool) {
  if (it) it->endGroup();
  return true;
}

// ---------------------------------------------------------------------------
// The settings file

bool gvObjSerial::loadSettings(objSerial* self) {
  objNode* node = asNode(self);
  const char* path = getSettingsFile();
  // Having no settings file, or not being a node, counts as success. False means the file could
  // not be loaded or a needed group was missing.
  if (!path || !node) return true;
  const HX_FILE_REF file = File::registerFilename(path, true);
  gvFileIter it(file, GV_READ);
  if (!it.getDocument() || (!it.isLoaded() && it.load() != GV_READ)) {
    TW_LOG_ERROR("^Y%s^^: Failed to load file.\f", path);
    return false;
  }
  objNode* ancestors[kMaxAncestors];
  const int n = collectAncestors(node, ancestors, kMaxAncestors);
  bool entered = false;
  for (int i = 0; i < n; ++i) {
    objNode* a = ancestors[i];
    if (!a->_settingsEnabled()) continue;
    const char* name = a->getName();
    const bool found = it.beginGroup(className(a), *name ? name : nullptr) == GV_READ;
    if (found) entered = true;
    else if (entered) return false;
  }
  const char* name = node->getName();
  if (it.beginGroup(className(node), *name ? name : nullptr) != GV_READ) return false;
  if (node->_loadObject(&it, true) < 0) return false;
  if (!node->_postLoadObject(&it, true)) return false;
  it.endGroup();
  return true;
}

bool gvObjSerial::saveSettings(objSerial* self) {
  objNode* node = asNode(self);
  const char* path = getSettingsFile();
  if (!path || !node || !node->_settingsEnabled()) return true;
  const HX_FILE_REF file = File::registerFilename(path, true);
  gvFileIter it(file, GV_WRITE);
  // A settings file that does not exist yet starts empty; one that exists
  // but cannot be read, or reads with errors, is never overwritten.
  bool unreadable = !it.getDocument();
  if (!unreadable && !it.isLoaded() && fileExists(path)) {
    // load can answer GV_READ and still have logged errors on the way, so the error count is
    // compared too: 4 before and 5 after means the file is refused.
    const int errors = logServer::s_logCount(logServer::LOG_ERROR);
    unreadable = it.load() != GV_READ || logServer::s_logCount(logServer::LOG_ERROR) != errors;
    // Not left flagged loaded, so a later save reads (and refuses) it again.
    if (unreadable) it.getDocument()->reset();
  }
  if (unreadable) {
    TW_LOG_ERROR("^Y%s^^: Failed to load file.\f", path);
    return false;
  }
  if (!it.getGroup()) return false;
  objNode* ancestors[kMaxAncestors];
  const int n = collectAncestors(node, ancestors, kMaxAncestors);
  objSerial* reference = node;
  for (int i = 0; i < n; ++i) {
    objNode* a = ancestors[i];
    if (!a->_settingsEnabled()) continue;
    // The topmost ancestor with settings enabled becomes the reference for the whole save; without
    // one it stays the node itself.
    if (reference == node) reference = a;
    const char* name = a->getName();
    if (it.beginGroup(className(a), *name ? name : nullptr) == GV_FAILED) return false;
  }
  if (!node->_preSaveObject(&it, reference, true)) return false;
  if (node->_saveObject(&it, reference, true) < 0) return false;
  if (!node->_postSaveObject(&it, reference, true)) return false;
  return it.save(false) == GV_WRITE;
}

// ---------------------------------------------------------------------------
// Files and buffers

// Opens a reading iterator on file and stands on its first root group.
// Answers 0 when it stands there, 1 when the file could not be opened, 2
// when it holds no object.
static int openRoot(gvFileIter& it) {
  if (!it.getDocument()) return 1;
  if (!it.isLoaded() && it.load() != GV_READ) return 1;
  // The result is not looked at, since the getChild below decides whether there is an object to
  // stand on.
  if (!it.getGroup()) it.load();
  if (it.getChild() != GV_READ) return 2;
  return 0;
}

Class* gvObjSerial::getRootClass(HX_FILE_REF file) {
  const char* path = File::valid(file) ? File::getFilename(file) : nullptr;
  if (!path) path = "";
  gvFileIter it(file, GV_READ);
  const int r = openRoot(it);
  if (r == 1) {
    TW_LOG_ERROR("^Y%s^^: Failed to open file.\f", path);
    return nullptr;
  }
  if (r == 2) {
    TW_LOG_ERROR("^Y%s^^: File contains no objects.\f", path);
    return nullptr;
  }
  const char* type = it.getGroupType();
  Class* cls = Class::findClass(type, nullptr);
  if (!cls) {
    TW_LOG_ERROR("^Y%s^^: File contains object of unknown class ^Y%s^^.\f", path,
                          type ? type : "");
  }
  return cls;
}

// The common opening of objSerial::load and objSerial::_load: the class of
// the first root group, checked against `expected` (which must derive from
// it for load, be derived from for _load); logs under `who`.
static Class* openRootClass(gvFileIter& it, HX_FILE_REF file, const char* who, const Class* expected, bool fileIsBase) {
  const char* path = File::valid(file) ? File::getFilename(file) : nullptr;
  if (!path) path = "";
  const int r = openRoot(it);
  if (r == 1) {
    TW_LOG_ERROR("objSerial::%s( ^Y%s^^ ): Failed to open file.\f", who, path);
    return nullptr;
  }
  if (r == 2) {
    TW_LOG_ERROR("objSerial::%s( ^Y%s^^ ): File contains no objects.\f", who, path);
    return nullptr;
  }
  const char* type = it.getGroupType();
  Class* cls = Class::findClass(type, nullptr);
  if (!cls) {
    TW_LOG_ERROR("objSerial::%s( ^Y%s^^ ): File contains object of unknown class ^Y%s^^.\f", who, path,
                          type ? type : "");
    return nullptr;
  }
  // With class B derived from A: load lets a B object read a file whose root is an A, while _load
  // asked for an A accepts a file whose root is a B. A null expected class accepts any.
  const bool ok = !expected || (fileIsBase ? expected->isA(cls) : cls->isA(expected));
  if (!ok) {
    TW_LOG_ERROR("objSerial::%s( ^Y%s^^ ): File contains object of class ^Y%s^^, expected class ^Y%s^^.\f",
                          who, path, cls->getScopedName(), expected->getScopedName());
    return nullptr;
  }
  return cls;
}

bool gvObjSerial::loadFile(objSerial* self, HX_FILE_REF file) {
  if (!self) return false;
  gvFileIter it(file, GV_READ);
  if (!openRootClass(it, file, "load", self->getClass(), true)) return false;
  // Loads into the existing object and reads only the first root group. Values read before a
  // failure stay in the object.
  if (self->_loadObject(&it, false) < 0) return false;
  return self->_postLoadObject(&it, false);
}

objSerial* gvObjSerial::loadClass(HX_FILE_REF file, const Class* cls) {
  gvFileIter it(file, GV_READ);
  Class* fileClass = openRootClass(it, file, "_load", cls, false);
  if (!fileClass) return nullptr;
  // The object gets the class named in the file, which may be more derived than cls. It goes to
  // the caller on success and is destroyed on failure.
  objSerial* obj = objSerial::allocateFromData(fileClass, fileNameOf(&it));
  if (!obj) return nullptr;
  if (obj->_loadObject(&it, false) < 0 || !obj->_postLoadObject(&it, false)) {
    obj->destroy();
    return nullptr;
  }
  return obj;
}

bool gvObjSerial::loadList(LinkedList<objSerial*, 0>* out, unsigned char* data, unsigned long size) {
  gvFileIter it(GV_READ);
  // The size limit guards the cast to 32 bits, which would otherwise cut a larger size short
  // without notice.
  if (!out || !data || size == 0 || size > 0xFFFFFFFFul || it.load(data, static_cast<uint32_t>(size)) != GV_READ) {
    TW_LOG_ERROR("Failed to load from buffer.\f");
    return false;
  }
  if (it.getChild() != GV_READ) {
    TW_LOG_ERROR("gvFile contains no objects.\f");
    return false;
  }
  do {
    const char* type = it.getGroupType();
    Class* cls = Class::findClass(type, nullptr);
    if (!cls) {
      TW_LOG_ERROR("gvFile contains object of unknown class ^Y%s^^.\f", type ? type : "");
      return false;
    }
    objSerial* obj = objSerial::allocateFromData(cls, fileNameOf(&it));
    if (!obj) return false;
    // Appending comes last, so a list never receives an object that failed to load. Unlike for
    // children, any negative result ends the load, an exclusion by configuration included. Objects
    // appended earlier stay in the list for the caller to deal with.
    if (obj->_loadObject(&it, false) < 0 || !obj->_postLoadObject(&it, false) || !out->append(obj)) {
      obj->destroy();
      return false;
    }
  } while (it.getNext() == GV_READ);
  return true;
}

bool gvObjSerial::saveList(LinkedList<objSerial*, 0>* objects, bool binary, unsigned char** out,
                           unsigned long* outSize, int category) {
  if (!objects || !out || !outSize) return false;
  gvFileIter it(GV_WRITE);
  for (LinkedList<objSerial*, 0>::Node* n = objects->getHead(); n; n = n->next()) {
    // Each object is its own reference, and a null entry makes the whole save fail before anything
    // is handed out.
    objSerial* obj = n->value();
    if (!obj || !obj->_preSaveObject(&it, obj, false)) return false;
    if (obj->_saveObject(&it, obj, false) < 0) {
      obj->_postSaveObject(&it, obj, false);
      return false;
    }
    if (!obj->_postSaveObject(&it, obj, false)) return false;
  }
  return it.save(binary, out, outSize, category) == GV_WRITE;
}
