// Data-file cursor: navigation between groups and the typed value operations
// that read, write or default a caller's variable by the cursor's mode.
#include "platform/gv/gvFileIter.h"

#include <cstring>
#include <type_traits>

#include "platform/gv/gvFileFactory.h"
#include "platform/log/logServer.h"
#include "platform/reflect/ValueConvert.h"

// The document tells its cursors when it resets or goes away.
static const bool s_hooksInstalled = [] {
  // Both hooks are static functions that take the cursor as an argument, so the document can call
  // them without knowing the cursor class. The first drops only the group pointer, the second
  // drops the document pointer as well.
  gvFile::s_iterHooks = {&gvFileIter::_clearGroupHook, &gvFileIter::_detachHook};
  return true;
}();

namespace {

// Compares against the three modes a cursor can work in. GV_FAILED is a result and not a mode, so
// a cursor constructed with it attaches no document.
bool validMode(e_gvUpdateResult mode) { return mode == GV_READ || mode == GV_WRITE || mode == GV_DEFAULT; }

// Width of one stored element of a scalar type.
unsigned elementWidth(e_ValueType t) {
  switch (t) {
    case VAL_BOOL: case VAL_INT8: case VAL_UINT8: return 1;
    case VAL_UINT16: return 2;
    case VAL_INT32: case VAL_UINT32: case VAL_FLOAT32: return 4;
    case VAL_INT64: return 8;
    case VAL_FILE: return sizeof(HX_FILE_REF);
    // Types without a fixed element width give 0. Array reads use this width as their stride, so
    // it has to agree with the number of bytes readElement takes for the same type.
    default: return 0;
  }
}

// Storage of element 0 of a numeric value: single scalars live in the datum
// word, arrays, 64-bit values and file references behind its pointer.
unsigned char* elementBase(Value& v) {
  const e_ValueType t = v.type.type;
  // A count above 1 moves even small types behind the pointer: one VAL_INT32 sits in the datum
  // word itself, three of them sit in a buffer. The result can therefore be null only for
  // out-of-line values, and callers test for that.
  const bool outOfLine = t == VAL_INT64 || t == VAL_FILE || v.type.count > 1;
  return outOfLine ? v.data.data.bytes : reinterpret_cast<unsigned char*>(&v.data.data);
}

// Stored element i converted to T as a C++ assignment would, with the
// defined conversions (no undefined float-to-integer casts).
template <class T>
T readElement(e_ValueType st, const unsigned char* p) {
  switch (st) {
    // Any non-zero byte counts as true and is converted from the int 1, so a stored bool reads as
    // exactly 0 or 1 in a numeric variable.
    case VAL_BOOL: return hxConvert<T>(static_cast<int>(*p != 0));
    // The memcpy into a local avoids unaligned and wrongly typed access to the byte storage; the
    // wider cases below do the same.
    case VAL_INT8: { int8_t x; memcpy(&x, p, 1); return hxConvert<T>(x); }
    case VAL_UINT8: return hxConvert<T>(*p);
    case VAL_UINT16: { uint16_t x; memcpy(&x, p, 2); return hxConvert<T>(x); }
    case VAL_INT32: { int32_t x; memcpy(&x, p, 4); return hxConvert<T>(x); }
    case VAL_UINT32: { uint32_t x; memcpy(&x, p, 4); return hxConvert<T>(x); }
    case VAL_FLOAT32: { float x; memcpy(&x, p, 4); return hxConvert<T>(x); }
    case VAL_INT64: { int64_t x; memcpy(&x, p, 8); return hxConvert<T>(x); }
    default: return T{};
  }
}

// Counterpart of readElement for writing. No conversion happens here: T has to be the C++ type
// whose size matches the stored type. A bool is written as one byte, 0 or 1, to match the width of
// 1 that reads assume.
template <class T>
void storeElement(unsigned char* p, T x) {
  if constexpr (std::is_same_v<T, bool>) {
    *p = x ? 1 : 0;
  } else {
    memcpy(p, &x, sizeof(T));
  }
}

// Length of a NUL-ended text read from a buffer of at most max units.
template <class C>
uint32_t boundedLength(const C* s, uint32_t max) {
  // The bound is tested before s[n] is read, so a buffer without a terminator is not read past its
  // end. In that case the result is max: four units without a NUL and max 4 give 4.
  uint32_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Life cycle

gvFileIter::gvFileIter(e_gvUpdateResult mode) : m_mode(mode) {
  // With an invalid mode the cursor stays without a document, and loading, saving and navigation
  // then report GV_FAILED.
  if (!validMode(mode)) return;
  m_doc = new gvFile;
  if (!m_doc) return;
  // Marks the document as private to this cursor, so _reset destroys it directly. The file
  // constructor leaves this unset and holds its document through m_ref instead.
  m_owned = true;
  m_doc->_addIter(this);
  MutexLock lock(m_doc->getLock());
  m_group = m_doc->getRoot();
}

// Attaches to the document the factory shares for this file. Nothing is parsed here; load() does
// that. Each early return leaves the cursor without a document, including the case where the
// factory does not exist at the moment.
gvFileIter::gvFileIter(HX_FILE_REF file, e_gvUpdateResult mode) : m_mode(mode) {
  if (!validMode(mode) || !File::valid(file) || !g_gvFileFactory) return;
  gvFile::Info* info = new gvFile::Info(file);
  if (!info) return;
  {
    // AssetFactory::create looks a description up and inserts a new node
    // under two separate holds of its lock, so two threads asking for one new
    // file at once could each get a document of their own. Making a document
    // reads nothing, so serialising the requests here costs nothing.
    static Mutex s_createLock;
    MutexLock lock(s_createLock);
    if (!g_gvFileFactory->create(info, &m_ref)) return;
  }
  Asset* asset = m_ref.getAsset();
  if (!asset) {
    m_ref.release();
    return;
  }
  // The cast relies on the factory's assets being gvFile documents. The reference in m_ref is kept
  // for as long as the cursor uses the pointer.
  m_doc = static_cast<gvFile*>(asset);
  m_doc->_addIter(this);
  // Other cursors may be working on the same shared document, so its root is fetched under the
  // document lock.
  MutexLock lock(m_doc->getLock());
  m_group = m_doc->getRoot();
}

gvFileIter::~gvFileIter() { _reset(); }

// Order matters: the cursor leaves the document's list while the document still exists, and only
// then is a private document destroyed or a shared reference released. Releasing first could end
// the document before _removeIter is called on it. The members are cleared on the way, so a second
// call finds nothing left to do.
void gvFileIter::_reset() {
  gvFile* doc = m_doc;
  m_group = nullptr;
  if (doc) {
    doc->_removeIter(this);
    m_doc = nullptr;
    if (m_owned) {
      doc->destroy();
    }
  }
  // A shared document's reference; a document already gone (its factory was
  // destroyed first) leaves an orphan handle that this releases too.
  if (!m_ref.isEmpty()) {
    m_ref.release();
  }
  m_owned = false;
}

// Called when the document's groups go away but the document stays. The cursor keeps m_doc, and
// value and navigation calls fail until a load puts m_group back on the root.
void gvFileIter::_clearGroupHook(gvFileIter* iter) {
  if (iter) iter->m_group = nullptr;
}

// Called when the document itself goes away. Clearing m_doc keeps _reset from touching a dead
// document; the handle in m_ref is left for _reset to release.
void gvFileIter::_detachHook(gvFileIter* iter) {
  if (!iter) return;
  iter->m_group = nullptr;
  iter->m_doc = nullptr;
}

// ---------------------------------------------------------------------------
// Loading and saving

bool gvFileIter::isLoaded() { return m_doc && m_doc->isLoaded(); }

// GV_FAILED means there is no document at all. A document that could not be loaded gives
// GV_DEFAULT, which tells the caller to go on with default values.
e_gvUpdateResult gvFileIter::load() {
  if (!m_doc) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  const bool ok = m_doc->load();
  // Loading can clear m_group through the hook, so the cursor is put back on the root whether or
  // not the load succeeded. Any earlier position is lost.
  m_group = m_doc->getRoot();
  return ok ? GV_READ : GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::load(const uint8_t* data, uint32_t size) {
  if (!m_doc) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  const bool ok = m_doc->load(data, size);
  // As with the file load, the cursor returns to the root on success and on failure.
  m_group = m_doc->getRoot();
  return ok ? GV_READ : GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::save(bool binary) {
  return m_doc && m_doc->save(binary) ? GV_WRITE : GV_FAILED;
}

// On GV_WRITE the caller receives the buffer through data and its length through size. Both
// pointers are required.
e_gvUpdateResult gvFileIter::save(bool binary, unsigned char** data, unsigned long* size, int category) {
  if (!m_doc || !data || !size) return GV_FAILED;
  return m_doc->save(binary, data, size, category) ? GV_WRITE : GV_FAILED;
}

// Adapts the unsigned long overload to a 32-bit size. The caller's outputs are assigned only on
// success and stay untouched on each failure path.
e_gvUpdateResult gvFileIter::save(bool binary, uint8_t** data, uint32_t* size, int category) {
  if (!data || !size) return GV_FAILED;
  unsigned char* out = nullptr;
  unsigned long n = 0;
  if (save(binary, &out, &n, category) != GV_WRITE) return GV_FAILED;
  // unsigned long has 64 bits on some platforms and 32 on others. A length that does not fit is
  // refused instead of being cut off, and the buffer is freed here under the category it was
  // requested with, since the caller will not see it.
  if (n > 0xFFFFFFFFul) {
    MemoryManager::Free(category, out);
    return GV_FAILED;
  }
  *data = out;
  *size = static_cast<uint32_t>(n);
  return GV_WRITE;
}

HX_FILE_REF gvFileIter::getFilename() const { return m_doc ? m_doc->getFilename() : -1; }

// ---------------------------------------------------------------------------
// Navigation

e_gvUpdateResult gvFileIter::_navResult(gvGroup* to) {
  // A missing target leaves the cursor where it is. Walking siblings with getNext until GV_FAILED
  // therefore ends on the last sibling, and one getParent leads back to the group that getChild
  // started from.
  if (!to) return GV_FAILED;
  m_group = to;
  // Success is reported as the cursor's own mode, so one return value tells the caller both that
  // the move worked and whether to read, write or take defaults.
  return m_mode;
}

e_gvUpdateResult gvFileIter::getChild() {
  if (!_ready()) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  return m_group ? _navResult(m_group->firstChild) : GV_FAILED;
}

e_gvUpdateResult gvFileIter::getNext() {
  if (!_ready()) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  return m_group ? _navResult(m_group->next) : GV_FAILED;
}

e_gvUpdateResult gvFileIter::getParent() {
  if (!_ready()) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  return m_group ? _navResult(m_group->parent) : GV_FAILED;
}

// Adds a group under the current one and steps into it. The caller holds the document lock and has
// checked that m_group is set and type is not empty.
e_gvUpdateResult gvFileIter::_addGroup(const char* type, const char* name) {
  gvGroup* g = new gvGroup;
  if (!g) return GV_FAILED;
  gvFile::InsertTypeIdentifier(g->type, type);
  if (name && *name) gvFile::InsertNameIdentifier(g->name, name);
  // The name test comes first, so a group whose requested name could not be interned is not
  // offered to the document. On either failure the node belongs to no list, and its identifiers
  // are released before it is deleted. An absent or empty name is allowed and leaves the group
  // unnamed.
  if ((name && *name && identIsNone(g->name)) || !m_doc->_addGroup(m_group, g)) {
    gvFile::ReleaseIdentifier(g->type);
    gvFile::ReleaseIdentifier(g->name);
    delete g;
    return GV_FAILED;
  }
  m_group = g;
  return m_mode;
}

// Steps into a matching group, and in write mode creates it when the search finds none. In the
// other modes a miss is GV_FAILED and the cursor does not move, so call getParent only after a
// successful begin.
e_gvUpdateResult gvFileIter::beginGroup(const char* type, const char* name) {
  Identifier t, n = kIdentifierNone;
  // The lookup uses GetIdentifier and leaves interning to _addGroup, which runs only when a group
  // is really created.
  gvFile::GetIdentifier(t, type);
  if (name && *name) gvFile::GetIdentifier(n, name);
  if (!_ready()) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  if (!m_group) return GV_FAILED;
  if (!identIsNone(t)) {
    if (gvGroup* g = m_doc->_findGroup(m_group, t, n)) {
      m_group = g;
      return m_mode;
    }
  }
  if (m_mode != GV_WRITE || !type || !*type) return GV_FAILED;
  return _addGroup(type, name);
}

// Adds a group without searching first, so calling it twice with one type and name gives two
// groups. Use beginGroup to reuse an existing one.
e_gvUpdateResult gvFileIter::createGroup(const char* type, const char* name) {
  if (!_ready() || !type || !*type) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  if (!m_group) return GV_FAILED;
  return _addGroup(type, name);
}

e_gvUpdateResult gvFileIter::removeGroup() {
  if (m_mode != GV_WRITE || !_ready()) return GV_FAILED;
  MutexLock lock(m_doc->getLock());
  // The root has no parent and cannot be removed.
  if (!m_group || !m_group->parent) return GV_FAILED;
  gvGroup* old = m_group;
  // The cursor moves to the parent before the group is removed, so m_group does not point at a
  // removed node.
  m_group = old->parent;
  m_doc->_removeGroup(old);
  return GV_WRITE;
}

const char* gvFileIter::getGroupType() const {
  return m_group ? gvFile::GetIdentifierValue(m_group->type) : nullptr;
}

const char* gvFileIter::getGroupName() const {
  return m_group ? gvFile::GetIdentifierValue(m_group->name) : nullptr;
}

ValueType gvFileIter::getValueType(const char* name) {
  Identifier id;
  gvFile::GetIdentifier(id, name);
  if (!_ready() || identIsNone(id)) return ValueType(VAL_UNKNOWN, 0);
  MutexLock lock(m_doc->getLock());
  gvValue* v = m_group ? m_doc->_findValue(m_group, id) : nullptr;
  // The type is returned by value, so the caller may keep it after the lock is dropped.
  // VAL_UNKNOWN with count 0 stands for a missing name, a missing value or a cursor with no group.
  return v ? v->value.type : ValueType(VAL_UNKNOWN, 0);
}

// ---------------------------------------------------------------------------
// Value helpers (document lock held)

gvValue* gvFileIter::_newValue(const char* name) {
  gvValue* v = new gvValue;
  if (!v) return nullptr;
  gvFile::InsertNameIdentifier(v->name, name);
  // When the document does not take the node it is still ours, and _freeValue disposes of it
  // together with its name.
  if (!m_doc->_addValue(m_group, v)) {
    m_doc->_freeValue(v);
    return nullptr;
  }
  return v;
}

// Returns the node a write should fill: a new one when nothing was found, the found one untouched
// when its storage can be reused, or the found one emptied when it must be set up again. After
// null, the found pointer must not be used, since the node may have been freed.
gvValue* gvFileIter::_valueForWrite(const char* name, gvValue* found, bool replace) {
  if (!found) return _newValue(name);
  if (!replace) return found;
  // Release data and name, then take the name again in the caller's spelling.
  m_doc->_resetValue(found);
  gvFile::InsertNameIdentifier(found->name, name);
  if (identIsNone(found->name)) {
    // The name could not be interned: the node cannot stay in the group.
    gvValue* prev = nullptr;
    // The list is singly linked, so the predecessor is tracked on the way. Removing the first node
    // changes firstValue, and removing the last moves lastValue back to prev, which is null when
    // the node was the only one.
    for (gvValue* v = m_group->firstValue; v; prev = v, v = v->next) {
      if (v == found) {
        (prev ? prev->next : m_group->firstValue) = v->next;
        if (m_group->lastValue == v) m_group->lastValue = prev;
        break;
      }
    }
    m_doc->_freeValue(found);
    return nullptr;
  }
  return found;
}

void gvFileIter::_logCountWarning(const char* name, uint32_t stored, uint32_t count) const {
  const HX_FILE_REF ref = getFilename();
  // An invalid file reference, as a cursor without a document returns, leaves this null and the
  // message shows a placeholder.
  const char* file = File::valid(ref) ? File::getFilename(ref) : nullptr;
  TW_LOG_WARNING(stored > count ? "gvFileIter::_updateValue( ^Y%s^^ ): Value '^B%s^^' has more elements than "
                                  "requested (%u of %u), ignoring extras.\f"
                                : "gvFileIter::_updateValue( ^Y%s^^ ): Value '^B%s^^' has fewer elements than "
                                  "requested (%u of %u), using default for extras.\f",
                 file ? file : "<memory>", name, stored, count);
}

// Looks the name up and stands on the current group: the common frame of
// every value operation. Leaves `v` the stored value or null.
#define GV_VALUE_FRAME(NAME, DEST)                       \
  Identifier id_;                                        \
  gvFile::GetIdentifier(id_, NAME);                      \
  if (!_ready() || !(NAME) || !(DEST)) return GV_FAILED; \
  MutexLock lock_(m_doc->getLock());                     \
  if (!m_group) return GV_FAILED;                        \
  gvValue* v = identIsNone(id_) ? nullptr : m_doc->_findValue(m_group, id_)

// ---------------------------------------------------------------------------
// Scalars

template <class T>
e_gvUpdateResult gvFileIter::_updateScalar(const char* name, e_ValueType type, T* variable, T def) {
  // The frame macro can return GV_FAILED from this function. Past it, v is the found value or
  // null, m_group is set, and the document lock is held until the function ends.
  GV_VALUE_FRAME(name, variable);
  if (m_mode == GV_WRITE) {
    // A value that already has this type and a count of 1 is overwritten in place. Anything else,
    // such as an int where a float is written, is emptied and set up again with the new type.
    const bool keep = v && v->value.type.type == type && v->value.type.count == 1;
    v = _valueForWrite(name, v, !keep);
    if (!v) return GV_FAILED;
    if (!keep) {
      ValueType vt(type, 1);
      v->value.setup(&vt, MEM_GVF);
    }
    unsigned char* base = elementBase(v->value);
    if (!base) return GV_FAILED;
    storeElement<T>(base, *variable);
    return GV_WRITE;
  }
  // Only single values of a castable type are read: a stored float 2.5 arrives in an int as 2,
  // while a stored array of three falls through to the default.
  if (m_mode == GV_READ && v && v->value.type.count == 1 &&
      ValueType::compatableTypes_Cast(v->value.type.type, type)) {
    const unsigned char* base = elementBase(v->value);
    if (base) {
      *variable = readElement<T>(v->value.type.type, base);
      return GV_READ;
    }
  }
  *variable = def;
  // Reached in default mode even when the value exists, and in read mode when it is missing or
  // does not fit.
  return GV_DEFAULT;
}

// Each scalar overload pairs its C++ type with the stored type of the same width. storeElement
// copies sizeof(T) bytes, so changing one side alone would make writes and later reads disagree.
e_gvUpdateResult gvFileIter::updateValue(const char* name, bool* variable, bool def) {
  return _updateScalar<bool>(name, VAL_BOOL, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, signed char* variable, signed char def) {
  return _updateScalar<signed char>(name, VAL_INT8, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, unsigned char* variable, unsigned char def) {
  return _updateScalar<unsigned char>(name, VAL_UINT8, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, unsigned short* variable, unsigned short def) {
  return _updateScalar<unsigned short>(name, VAL_UINT16, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, int* variable, int def) {
  return _updateScalar<int>(name, VAL_INT32, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, unsigned int* variable, unsigned int def) {
  return _updateScalar<unsigned int>(name, VAL_UINT32, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, float* variable, float def) {
  return _updateScalar<float>(name, VAL_FLOAT32, variable, def);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, long long* variable, long long def) {
  return _updateScalar<long long>(name, VAL_INT64, variable, def);
}

// ---------------------------------------------------------------------------
// Arrays

template <class T>
e_gvUpdateResult gvFileIter::_updateValue(const char* name, e_ValueType type, uint32_t count, T* values,
                                          const T* defaults) {
  // The array form applies the same frame as the scalars, but is more lenient on reading: a
  // differing element count is adapted instead of rejected.
  GV_VALUE_FRAME(name, values);
  if (m_mode == GV_WRITE) {
    // The storage is reused only when type and count both match; writing four elements over three
    // sets the value up anew.
    const bool keep = v && v->value.type.type == type && v->value.type.count == count;
    v = _valueForWrite(name, v, !keep);
    if (!v) return GV_FAILED;
    if (!keep) {
      ValueType vt(type, count);
      v->value.setup(&vt, MEM_GVF);
    }
    unsigned char* base = elementBase(v->value);
    // A null base is acceptable only for an empty array, because the loop below then writes
    // nothing.
    if (!base && count > 0) return GV_FAILED;
    for (uint32_t i = 0; i < count; ++i) storeElement<T>(base + static_cast<size_t>(i) * sizeof(T), values[i]);
    return GV_WRITE;
  }
  // Fills values from index `from` up to count. Without a defaults array the elements become T{},
  // that is zero or false.
  auto fillDefault = [&](uint32_t from) {
    for (uint32_t i = from; i < count; ++i) values[i] = defaults ? defaults[i] : T{};
  };
  if (m_mode != GV_READ || !v || !ValueType::compatableTypes_Cast(v->value.type.type, type)) {
    fillDefault(0);
    return GV_DEFAULT;
  }
  const e_ValueType st = v->value.type.type;
  const unsigned width = elementWidth(st);
  const unsigned char* base = elementBase(v->value);
  uint32_t stored = v->value.type.count;
  // A value without storage counts as having no elements, so a request for four gets four defaults
  // and a warning, and still returns GV_READ.
  if (!base) stored = 0;
  if (stored == count) {
    // The stride is the stored width, not sizeof(T): reading stored VAL_UINT8 elements into an int
    // array steps one byte in the source and four in the destination. The cast to size_t keeps the
    // product from wrapping in 32 bits where size_t is wider.
    for (uint32_t i = 0; i < count; ++i) values[i] = readElement<T>(st, base + static_cast<size_t>(i) * width);
  } else if (stored == 1) {
    // One stored element is spread over the whole request without a warning: a stored 7 read with
    // count 3 gives 7, 7, 7.
    const T x = readElement<T>(st, base);
    for (uint32_t i = 0; i < count; ++i) values[i] = x;
  } else if (stored > count) {
    for (uint32_t i = 0; i < count; ++i) values[i] = readElement<T>(st, base + static_cast<size_t>(i) * width);
    _logCountWarning(name, stored, count);
  } else {
    // The stored part is read and the rest defaulted: with 3 stored and 5 requested, elements 3
    // and 4 come from defaults.
    for (uint32_t i = 0; i < stored; ++i) values[i] = readElement<T>(st, base + static_cast<size_t>(i) * width);
    fillDefault(stored);
    _logCountWarning(name, stored, count);
  }
  return GV_READ;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, bool* values, const bool* defaults) {
  return _updateValue<bool>(name, VAL_BOOL, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, signed char* values,
                                         const signed char* defaults) {
  return _updateValue<signed char>(name, VAL_INT8, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, unsigned char* values,
                                         const unsigned char* defaults) {
  return _updateValue<unsigned char>(name, VAL_UINT8, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, unsigned short* values,
                                         const unsigned short* defaults) {
  return _updateValue<unsigned short>(name, VAL_UINT16, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, int* values, const int* defaults) {
  return _updateValue<int>(name, VAL_INT32, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, unsigned int* values,
                                         const unsigned int* defaults) {
  return _updateValue<unsigned int>(name, VAL_UINT32, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, float* values, const float* defaults) {
  return _updateValue<float>(name, VAL_FLOAT32, count, values, defaults);
}
e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, long long* values,
                                         const long long* defaults) {
  return _updateValue<long long>(name, VAL_INT64, count, values, defaults);
}

// ---------------------------------------------------------------------------
// File references

e_gvUpdateResult gvFileIter::updateValue(const char* name, uint32_t count, HX_FILE_REF* refs) {
  GV_VALUE_FRAME(name, refs);
  if (m_mode == GV_WRITE) {
    // File lists are replaced on each write, even when type and count already match.
    v = _valueForWrite(name, v, true);
    if (!v) return GV_FAILED;
    ValueType vt(VAL_FILE, count);
    v->value.setup(&vt, MEM_GVF);
    if (!v->value.data.data.file) return GV_FAILED;
    for (uint32_t i = 0; i < count; ++i) v->value.data.data.file[i] = refs[i];
    return GV_WRITE;
  }
  if (m_mode == GV_READ && v && v->value.type.type == VAL_FILE) {
    const HX_FILE_REF* stored = v->value.data.data.file;
    // A count of 0 with storage present is taken as one reference, and missing storage as none.
    const uint32_t sc = stored ? (v->value.type.count ? v->value.type.count : 1) : 0;
    // Entries past the stored ones become -1 with no warning. Two stored references read with
    // count 4 fill the last two with -1; extra stored ones are ignored.
    for (uint32_t i = 0; i < count; ++i) refs[i] = i < sc ? stored[i] : -1;
    return GV_READ;
  }
  for (uint32_t i = 0; i < count; ++i) File::reset(refs[i]);
  return GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, HX_FILE_REF& ref) {
  GV_VALUE_FRAME(name, true);  // a reference is never null
  if (m_mode == GV_WRITE) {
    // An invalid reference is refused before the stored value is touched, so the old value
    // survives. The list form stores its entries without this test.
    if (!File::valid(ref)) return GV_FAILED;
    v = _valueForWrite(name, v, true);
    if (!v) return GV_FAILED;
    ValueType vt(VAL_FILE, 1);
    v->value.setup(&vt, MEM_GVF);
    if (!v->value.data.data.file) return GV_FAILED;
    v->value.data.data.file[0] = ref;
    return GV_WRITE;
  }
  // Unlike the list form, this one reads only a value holding exactly one reference; a longer list
  // resets the variable.
  if (m_mode == GV_READ && v && v->value.type.type == VAL_FILE && v->value.type.count == 1 &&
      v->value.data.data.file) {
    ref = v->value.data.data.file[0];
    return GV_READ;
  }
  File::reset(ref);
  return GV_DEFAULT;
}

// ---------------------------------------------------------------------------
// Raw bytes, whole values, custom values

e_gvUpdateResult gvFileIter::updateValue(const char* name, void* data, uint32_t size) {
  if (size == 0) return GV_FAILED;
  GV_VALUE_FRAME(name, data);
  // Tested ahead of the mode, so an existing value of another type or size fails in each mode and
  // data stays as it was. With 16 bytes stored, asking for or writing 12 gives GV_FAILED; a
  // missing name instead zeroes the buffer and gives GV_DEFAULT.
  if (v && !(v->value.type.type == VAL_BUFFER && v->value.type.count == size)) return GV_FAILED;
  if (m_mode == GV_WRITE) {
    v = _valueForWrite(name, v, true);
    if (!v) return GV_FAILED;
    ValueType vt(VAL_BUFFER, size);
    v->value.setup(&vt, MEM_GVF);
    if (!v->value.data.data.p) return GV_FAILED;
    memcpy(v->value.data.data.p, data, size);
    return GV_WRITE;
  }
  if (m_mode == GV_READ && v && v->value.data.data.p) {
    memcpy(data, v->value.data.data.p, size);
    return GV_READ;
  }
  memset(data, 0, size);
  return GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, Value* value, int category) {
  GV_VALUE_FRAME(name, value);
  if (m_mode == GV_WRITE) {
    // An untyped value has nothing to store, and refusing it here leaves any existing value in
    // place.
    if (value->type.type == VAL_UNKNOWN) return GV_FAILED;
    v = _valueForWrite(name, v, true);
    if (!v) return GV_FAILED;
    // Stored copies use the MEM_GVF category, while reads copy out under the caller's category.
    v->value.copy(value, MEM_GVF);
    return GV_WRITE;
  }
  if (m_mode == GV_READ && v) {
    value->copy(&v->value, category);
    return GV_READ;
  }
  value->reset(category);
  return GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, const CustomValueType* type, void* variable, void* def) {
  if (!type) return GV_FAILED;
  GV_VALUE_FRAME(name, variable);
  if (m_mode == GV_WRITE) {
    v = _valueForWrite(name, v, true);
    if (!v) return GV_FAILED;
    // The value type carries the converter, which marks the content as converted and lets later
    // reads recognise its shape.
    ValueType vt(type);
    v->value.setup(&vt, MEM_GVF);
    if (!v->value.data.data.p) {
      return GV_FAILED;
    }
    type->copy(v->value.data.data.p, variable);
    return GV_WRITE;
  }
  if (m_mode == GV_READ && v && v->value.type.type == VAL_CUSTOM) {
    Value& sv = v->value;
    if (sv.type.converter) {
      // Already converted by an earlier read; only the same converter may
      // copy it out (another one would read storage of another shape).
      if (sv.type.converter == type && sv.data.data.p) {
        type->copy(variable, sv.data.data.p);
        return GV_READ;
      }
    } else {
      // Still the raw text of the reader: convert it once and keep the result.
      void* converted = type->alloc(MEM_GVF);
      const char* text = sv.data.data.str;
      // Conversion goes into fresh storage while the text is still kept. If it fails, the text
      // remains and a later read, perhaps with another converter, can try again.
      if (converted && type->read(converted, reinterpret_cast<const unsigned char*>(text ? text : ""))) {
        MemoryManager::Free(MEM_GVF, sv.data.data.p);
        // Type and pointer change together once the text is freed. From now on the value has a
        // converter, so later reads take the branch above and copy without parsing.
        sv.type = ValueType(type);
        sv.data.data.p = converted;
        type->copy(variable, converted);
        return GV_READ;
      }
      // Storage from the converter's alloc goes back through its own free when the conversion
      // failed.
      if (converted) type->free(MEM_GVF, converted);
    }
  }
  if (variable != def) type->copy(variable, def);
  return GV_DEFAULT;
}

// ---------------------------------------------------------------------------
// Texts

// Stores an owned text (MEM_GVF) as the whole content of the named value,
// replacing what it held; the text is freed when no value can take it.
e_gvUpdateResult gvFileIter::_writeText(const char* name, gvValue* found, e_ValueType type, void* copy) {
  gvValue* v = _valueForWrite(name, found, true);
  if (!v) {
    MemoryManager::Free(MEM_GVF, copy);
    return GV_FAILED;
  }
  // A count of 0 marks a NUL-ended text. The text overloads accept only values with this count, so
  // it must stay 0 whatever the length.
  ValueType vt(type, 0);
  v->value.setup(&vt, MEM_GVF);
  if (type == VAL_UTF16)
    v->value.data.data.utf16 = static_cast<uint16_t*>(copy);
  else
    v->value.data.data.str = static_cast<char*>(copy);
  return GV_WRITE;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, uint16_t* text, uint32_t size, const char* def) {
  if (size == 0) return GV_FAILED;
  GV_VALUE_FRAME(name, text);
  // A value of another type is refused in each mode, so a text write cannot replace, say, a number
  // of the same name.
  if (v && !(v->value.type.type == VAL_UTF16 && v->value.type.count == 0)) return GV_FAILED;
  if (m_mode == GV_WRITE) {
    // An empty buffer is not written and reports failure, leaving the stored text as it was.
    if (text[0] == 0) return GV_FAILED;
    const uint32_t n = boundedLength(text, size);
    // The extra unit is for the terminator, as the buffer may be full without one: size 4 holding
    // four units gives n = 4 and a copy of 10 bytes.
    uint16_t* copy = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_GVF, (static_cast<size_t>(n) + 1) * 2));
    if (!copy) return GV_FAILED;
    memcpy(copy, text, static_cast<size_t>(n) * 2);
    copy[n] = 0;
    return _writeText(name, v, VAL_UTF16, copy);
  }
  uint32_t i = 0;
  if (m_mode == GV_READ && v) {
    const uint16_t* s = v->value.data.data.utf16;
    if (s)
      for (; i + 1 < size && s[i]; ++i) text[i] = s[i];
    // The copy stops one unit short of size, and the remainder is zeroed from where it stopped.
    // The result is thus terminated and holds no stale units: "hello" read with size 4 gives h, e,
    // l, 0.
    for (; i < size; ++i) text[i] = 0;
    return GV_READ;
  }
  // Going through unsigned char widens each byte without sign extension, so byte 0xE9 becomes
  // 0x00E9 and not 0xFFE9.
  const unsigned char* d = reinterpret_cast<const unsigned char*>(def ? def : "");
  for (; i + 1 < size && d[i]; ++i) text[i] = d[i];
  for (; i < size; ++i) text[i] = 0;
  return GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, uint16_t** text, int category, const char* def) {
  GV_VALUE_FRAME(name, text);
  if (v && !(v->value.type.type == VAL_UTF16 && v->value.type.count == 0)) return GV_FAILED;
  if (m_mode == GV_WRITE) {
    // Only a null pointer is refused here; an empty text is stored, unlike in the fixed-buffer
    // form.
    if (!*text) return GV_FAILED;
    const uint32_t n = ValueData::utf16Length(*text);
    uint16_t* copy = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_GVF, (static_cast<size_t>(n) + 1) * 2));
    if (!copy) return GV_FAILED;
    memcpy(copy, *text, (static_cast<size_t>(n) + 1) * 2);
    return _writeText(name, v, VAL_UTF16, copy);
  }
  if (m_mode == GV_READ && v) {
    const uint16_t* s = v->value.data.data.utf16;
    const uint32_t n = ValueData::utf16Length(s);
    uint16_t* copy = static_cast<uint16_t*>(MemoryManager::Alloc(category, (static_cast<size_t>(n) + 1) * 2));
    // On this failure *text is not assigned, so the caller's pointer keeps its old value.
    if (!copy) return GV_FAILED;
    if (n) memcpy(copy, s, static_cast<size_t>(n) * 2);
    copy[n] = 0;
    *text = copy;
    return GV_READ;
  }
  if (!def) {
    *text = nullptr;
    return GV_DEFAULT;
  }
  const size_t n = strlen(def);
  uint16_t* copy = static_cast<uint16_t*>(MemoryManager::Alloc(category, (n + 1) * 2));
  // When the default cannot be allocated the caller gets a null text, with the result still
  // GV_DEFAULT.
  if (copy) {
    for (size_t i = 0; i < n; ++i) copy[i] = static_cast<unsigned char>(def[i]);
    copy[n] = 0;
  }
  *text = copy;
  return GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, char* text, uint32_t size, const char* def) {
  if (size == 0) return GV_FAILED;
  GV_VALUE_FRAME(name, text);
  if (v && !(v->value.type.type == VAL_STRING && v->value.type.count == 0)) return GV_FAILED;
  if (m_mode == GV_WRITE) {
    if (text[0] == 0) return GV_FAILED;
    const uint32_t n = boundedLength(text, size);
    char* copy = static_cast<char*>(MemoryManager::Alloc(MEM_GVF, static_cast<size_t>(n) + 1));
    if (!copy) return GV_FAILED;
    memcpy(copy, text, n);
    copy[n] = 0;
    return _writeText(name, v, VAL_STRING, copy);
  }
  const bool read = m_mode == GV_READ && v;
  const char* s = read ? v->value.data.data.str : def;
  if (!s) s = "";
  // One byte is held back for the terminator, which the memset below supplies along with the zero
  // fill. With size 4, "hello" gives n = 3; with size 1, n is 0 and only the NUL is written.
  const uint32_t n = boundedLength(s, size - 1);
  memcpy(text, s, n);
  memset(text + n, 0, size - n);
  return read ? GV_READ : GV_DEFAULT;
}

e_gvUpdateResult gvFileIter::updateValue(const char* name, char** text, int category, const char* def) {
  GV_VALUE_FRAME(name, text);
  if (v && !(v->value.type.type == VAL_STRING && v->value.type.count == 0)) return GV_FAILED;
  if (m_mode == GV_WRITE) {
    if (!*text) return GV_FAILED;
    char* copy = ValueData::dupString(*text, MEM_GVF);
    if (!copy) return GV_FAILED;
    return _writeText(name, v, VAL_STRING, copy);
  }
  if (m_mode == GV_READ && v) {
    const char* s = v->value.data.data.str;
    // Missing storage reads as an empty text, so after GV_READ the caller holds an allocated
    // string and not null. It was allocated under the caller's category.
    char* copy = ValueData::dupString(s ? s : "", category);
    if (!copy) return GV_FAILED;
    *text = copy;
    return GV_READ;
  }
  *text = def ? ValueData::dupString(def, category) : nullptr;
  return GV_DEFAULT;
}

#undef GV_VALUE_FRAME
