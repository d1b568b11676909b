// Data-file document: identifier wrappers, tree operations, loading and saving,
// and the text form's tokenizer, reader and writer.
#include "platform/gv/gvFile.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/log/logServer.h"

namespace {

// Guarded by identMutex(). It is null before the first insert or Initialize() and again after
// Shutdown(); lookups made in that state answer none or null instead of creating the table.
IdentifierTable<MEM_GVF>* s_idents = nullptr;

// The mutex is a function-local static, so it is constructed on the first call and can be used
// even by code that runs before this unit's own statics are set up.
Mutex& identMutex() {
  static Mutex s_identMutex;
  return s_identMutex;
}

// Creates the process-wide table on first use (identifier lock held).
IdentifierTable<MEM_GVF>* idents() {
  // The object is built by placement new in MemoryManager memory, so it has to be torn down as
  // destructor call plus Free, here and in Shutdown(). If the bucket array is missing the pointer
  // goes back to null, and the next call tries again.
  if (!s_idents) {
    void* mem = MemoryManager::Alloc(MEM_GVF, sizeof(IdentifierTable<MEM_GVF>));
    if (mem) {
      // With 1024 first slots and blocks of 256 after that, the first name gets index 1023, the
      // next 1022 and so on. If no slot has been released when those run out, the next block
      // covers 1024 to 1279 and its first name gets 1279.
      s_idents = new (mem) IdentifierTable<MEM_GVF>(509, 1024, 256);
      if (!s_idents->valid()) {
        s_idents->~IdentifierTable<MEM_GVF>();
        MemoryManager::Free(MEM_GVF, mem);
        s_idents = nullptr;
      }
    }
  }
  return s_idents;
}

// The range from tab to carriage return also takes in line feed, vertical tab and form feed. These
// three tests work on ASCII values alone, so the locale has no influence on parsing.
inline bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Length of the UTF-8 sequence a lead byte begins.
inline uint32_t utf8Length(unsigned char c) {
  // A continuation byte (0x80 to 0xBF) counts as 1, so a scan that steps by this length moves
  // forward even on malformed text. The result can reach past the end of the input; callers clip
  // it.
  return c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : 6;
}

bool endsWithI64(const char* s, size_t n) {
  return n >= 3 && (s[n - 3] == 'i' || s[n - 3] == 'I') && s[n - 2] == '6' && s[n - 1] == '4';
}

enum NumberKind { NUM_FLOAT, NUM_INT64, NUM_INT32, NUM_UINT32 };

// The order of the tests decides the type: a dot wins over the i64 suffix, and the suffix wins
// over the sign. So 1.5f is a float, -5i64 an int64, -5 an int32 and 5 a uint32. The sign test
// last means 3000000000 is accepted while -3000000000 is out of range.
NumberKind numberKind(const char* s, size_t n) {
  if (memchr(s, '.', n)) return NUM_FLOAT;
  if (endsWithI64(s, n)) return NUM_INT64;
  if (n > 0 && s[0] == '-') return NUM_INT32;
  return NUM_UINT32;
}

// Parses the leading number of s[0, n) as the scanf conversions of the text
// form do (trailing characters ignored); false when there is no number or it
// is out of range for T.
template <class T>
bool parseNumber(const char* s, size_t n, T* out) {
  // from_chars stops at the first character that does not fit, which is how 1.5f gives 1.5 and
  // 12i64 gives 12. The fixed format takes no exponent. On failure *out keeps its old value.
  T v{};
  std::from_chars_result r;
  if constexpr (std::is_floating_point_v<T>) {
    r = std::from_chars(s, s + n, v, std::chars_format::fixed);
  } else {
    r = std::from_chars(s, s + n, v, 10);
  }
  if (r.ec != std::errc() || r.ptr == s) {
    return false;
  }
  *out = v;
  return true;
}

const char* kValueNameUnknown = "";

}  // namespace

// name         member   default
HX_CLASS_IMPL(gvFile, Object) {}

// name         member   default
HX_CLASS_IMPL_EX(gvFile::Info, "Info", &gvFile::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

// Both hooks may stay null; each is tested before it is called, so documents work without any
// cursor code installed.
gvFile::IterHooks gvFile::s_iterHooks = {nullptr, nullptr};

// ---------------------------------------------------------------------------
// Identifier table

bool gvFile::Initialize() {
  MutexLock lock(identMutex());
  return idents() != nullptr;
}

// Frees the spellings whatever their reference counts. An identifier kept beyond this point
// resolves to null, and if a later insert creates a new table the same number may stand for
// another text, so holders should be gone first.
void gvFile::Shutdown() {
  MutexLock lock(identMutex());
  if (s_idents) {
    s_idents->~IdentifierTable<MEM_GVF>();
    MemoryManager::Free(MEM_GVF, s_idents);
    s_idents = nullptr;
  }
}

// A pure lookup: it takes no reference and does not create the table, so the result must not be
// passed to ReleaseIdentifier unless a reference was added. An unknown case variant answers with
// the newest spelling of that name.
void gvFile::GetIdentifier(Identifier& out, const char* text) {
  MutexLock lock(identMutex());
  out = s_idents ? s_idents->get(text) : kIdentifierNone;
}

// Takes one reference that the caller owns and gives back through ReleaseIdentifier. The result is
// none for a null or empty text, or when memory runs out.
void gvFile::InsertNameIdentifier(Identifier& out, const char* text) {
  MutexLock lock(identMutex());
  IdentifierTable<MEM_GVF>* t = idents();
  out = t ? t->insert(text) : kIdentifierNone;
}

// Types and names live in the same table, so one text yields one identifier whichever of the two
// roles it plays.
void gvFile::InsertTypeIdentifier(Identifier& out, const char* text) { InsertNameIdentifier(out, text); }

// Ends with id set to none on each path, so releasing the same variable twice drops only one
// reference. A none id returns before the lock is touched.
void gvFile::ReleaseIdentifier(Identifier& id) {
  if (identIsNone(id)) {
    id = kIdentifierNone;
    return;
  }
  MutexLock lock(identMutex());
  if (s_idents) {
    s_idents->remove(id);
  }
  id = kIdentifierNone;
}

// The pointer leads into the table's own record, and the lock is already dropped when the caller
// reads it. It stays good only while a reference to that spelling is held, so the caller must own
// one or keep the owning node alive.
const char* gvFile::GetIdentifierValue(const Identifier& id) {
  if (identIsNone(id)) {
    return nullptr;
  }
  MutexLock lock(identMutex());
  return s_idents ? s_idents->getText(id) : nullptr;
}

bool gvFile::AddIdentifierReference(Identifier id) {
  MutexLock lock(identMutex());
  return s_idents && s_idents->addReference(id);
}

// For callers that already hold the identifier lock, such as a binary read that references a name
// per item; the public variant would take the lock each time.
bool gvFile::_addIdentifierReferenceLocked(Identifier id) { return s_idents && s_idents->addReference(id); }

// Releases a name while the caller holds the identifier lock.
static inline void releaseLocked(Identifier& id) {
  if (!identIsNone(id) && s_idents) s_idents->remove(id);
  id = kIdentifierNone;
}

// Counts spellings, not names: Foo and foo share one node but add two here.
uint32_t gvFile::GetIdentifierSpellingCount() {
  MutexLock lock(identMutex());
  return s_idents ? s_idents->getSpellingCount() : 0;
}

// Interning helpers for token texts (not NUL-ended).
static Identifier internText(const char* text, size_t length) {
  // Works on a piece of the input buffer, so the length has to be passed along. The reference
  // taken belongs to the node that stores the identifier and is released with that node.
  MutexLock lock(identMutex());
  IdentifierTable<MEM_GVF>* t = idents();
  return t ? t->insert(text, length) : kIdentifierNone;
}

// ---------------------------------------------------------------------------
// Life cycle

gvFile::gvFile() { m_root = new gvGroup; }

gvFile::~gvFile() {
  {
    MutexLock lock(m_lock);
    // Detach every cursor; the list is emptied first, so a cursor that
    // removes itself during its detach finds nothing to change.
    gvFileIter** iters = m_iters;
    // The list is moved to locals before any hook runs, because a hook that calls _removeIter
    // would otherwise shift the array this loop walks.
    const uint32_t count = m_iterCount;
    m_iters = nullptr;
    m_iterCount = m_iterCapacity = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (s_iterHooks.detach) {
        s_iterHooks.detach(iters[i]);
      }
    }
    MemoryManager::Free(MEM_GVF, iters);
  }
  // reset() leaves a fresh, empty root behind, which is why the root is freed once more below.
  reset();
  MutexLock lock(m_lock);
  if (m_root) {
    // The whole-tree walk releases names and heap payloads but does not hand pooled nodes back one
    // by one. Their memory goes with m_pool.release(), which therefore has to come after this
    // walk.
    _freeGroupTree(m_root, true);
    m_root = nullptr;
  }
  m_pool.release();
  _releaseTokens();
  // Null unless a cursor was added after the first block above let go of the lock. The output
  // buffer below is freed under MEM_MAIN because _reserveOut allocates it there.
  MemoryManager::Free(MEM_GVF, m_iters);
  m_iters = nullptr;
  MemoryManager::Free(MEM_MAIN, m_out);
  m_out = nullptr;
  m_outSize = m_outCapacity = 0;
}

gvFile::Info::~Info() {}

Asset* gvFile::Info::_allocate() { return new gvFile; }

void gvFile::Info::_release(Asset* asset) {
  if (asset) static_cast<gvFile*>(asset)->destroy();
}

const Class* gvFile::Info::_getAssetClass() const { return &gvFile::s_typeInfo; }

HX_FILE_REF gvFile::getFilename() const {
  const AssetInfo* info = getInfo();
  if (!info) {
    return -1;
  }
  const Class* cls = info->getClass();
  // The class test protects the cast below: an asset info of another class has no m_file to read.
  // Both failures answer -1, the same value an empty path gets.
  if (!cls || !cls->isA(&Info::s_typeInfo)) {
    return -1;
  }
  return static_cast<const Info*>(info)->m_file;
}

// Null when the document has no valid file. Besides messages, _readPath and the path writer use it
// to find the document's own folder, so a change here also alters how relative paths are resolved
// and written.
const char* gvFile::_fileNameForLog() const {
  HX_FILE_REF ref = getFilename();
  return File::valid(ref) ? File::getFilename(ref) : nullptr;
}

void gvFile::_addIter(gvFileIter* iter) {
  MutexLock lock(m_lock);
  // Capacity goes 4, 8, 16 and so on. The old array is freed only after the copy, and the shift by
  // one below relies on the spare place this step guarantees.
  if (m_iterCount == m_iterCapacity) {
    uint32_t cap = m_iterCapacity ? m_iterCapacity * 2 : 4;
    gvFileIter** a = static_cast<gvFileIter**>(MemoryManager::Alloc(MEM_GVF, sizeof(gvFileIter*) * cap));
    if (!a) {
      return;
    }
    if (m_iterCount) {
      memcpy(a, m_iters, sizeof(gvFileIter*) * m_iterCount);
    }
    MemoryManager::Free(MEM_GVF, m_iters);
    m_iters = a;
    m_iterCapacity = cap;
  }
  // Newest first.
  memmove(m_iters + 1, m_iters, sizeof(gvFileIter*) * m_iterCount);
  m_iters[0] = iter;
  ++m_iterCount;
}

void gvFile::_removeIter(gvFileIter* iter) {
  MutexLock lock(m_lock);
  // Closes the gap while keeping the newest-first order. A cursor that is not listed changes
  // nothing, which the destructor depends on when cursors remove themselves during their detach.
  for (uint32_t i = 0; i < m_iterCount; ++i) {
    if (m_iters[i] == iter) {
      memmove(m_iters + i, m_iters + i + 1, sizeof(gvFileIter*) * (m_iterCount - i - 1));
      --m_iterCount;
      return;
    }
  }
}

void gvFile::_clearIterGroups() {
  // Has to run before groups are freed, while a cursor's group still exists; reset() and
  // _replaceRoot() both call it first. It takes no lock itself, so the caller holds m_lock. The
  // cursors stay registered.
  if (s_iterHooks.clearGroup) {
    for (uint32_t i = 0; i < m_iterCount; ++i) {
      s_iterHooks.clearGroup(m_iters[i]);
    }
  }
}

void gvFile::reset() {
  MutexLock lock(m_lock);
  _clearIterGroups();
  // The new root is made before the old tree is freed, so that a failed allocation still leaves a
  // root: in that case the old one is emptied and kept.
  gvGroup* fresh = new gvGroup;
  if (fresh) {
    if (m_root) {
      _freeGroupTree(m_root, true);
    }
    m_root = fresh;
  } else if (m_root) {
    _resetGroup(m_root);
  }
  // No node of the pool is left in the tree.
  m_pool.release();
  // Both load functions set this back to true afterwards, so the flag tells that a load was
  // carried out since the last reset, not that it succeeded.
  m_loaded = false;
}

bool gvFile::isLoaded() {
  MutexLock lock(m_lock);
  return m_loaded;
}

// The order matters: the old tree is walked while its pool memory still exists, then that pool is
// released, and only then does m_pool take over the new nodes. m_nodePool must return to m_pool
// because the pool passed in is a local of _load.
void gvFile::_replaceRoot(gvGroup* root, gvNodePool* pool) {
  _clearIterGroups();
  if (m_root) {
    _freeGroupTree(m_root, true);
  }
  m_root = root;
  m_pool.release();
  m_pool.swap(*pool);
  m_nodePool = &m_pool;
}

// ---------------------------------------------------------------------------
// Nodes

gvGroup* gvFile::_allocGroup() {
  // Memory comes from whichever pool m_nodePool points to, which during a load is the new tree's
  // pool. The pooled mark is what later tells the freeing code to return the node there; roots are
  // made with plain new and go through delete.
  void* mem = m_nodePool->alloc(gvNodePool::sizeClass(sizeof(gvGroup)));
  if (!mem) return nullptr;
  gvGroup* g = new (mem) gvGroup;
  g->pooled = 1;
  return g;
}

gvValue* gvFile::_allocValue() {
  void* mem = m_nodePool->alloc(gvNodePool::sizeClass(sizeof(gvValue)));
  if (!mem) return nullptr;
  gvValue* v = new (mem) gvValue;
  v->pooled = 1;
  return v;
}

// Deals with the node alone. Its name and payload must have been released already, or be empty, as
// for a value whose name could not be interned.
void gvFile::_deleteValueNode(gvValue* value) {
  if (!value) return;
  if (value->pooled) {
    value->~gvValue();
    m_nodePool->free(value, gvNodePool::sizeClass(sizeof(gvValue)));
  } else {
    delete value;
  }
}

void* gvFile::_allocPayload(gvValue* value, size_t size) {
  // Class 0 means that the pool does not serve this size and the payload comes from the heap.
  // payloadClass records the choice, and releasePayload relies on it to give the memory back to
  // the right place.
  const unsigned cls = gvNodePool::sizeClass(size);
  if (cls == 0) {
    value->payloadClass = 0;
    return MemoryManager::Alloc(MEM_GVF, size);
  }
  void* p = m_nodePool->alloc(cls);
  value->payloadClass = p ? static_cast<uint8_t>(cls) : 0;
  return p;
}

// ---------------------------------------------------------------------------
// Tree operations

gvGroup* gvFile::_findGroup(gvGroup* parent, const Identifier& type, const Identifier& name) {
  if (!parent || identIsNone(type)) {
    return nullptr;
  }
  // A none name asks for an unnamed group; it does not mean any name. Looking for type A without a
  // name skips a group written as A B. Only direct children are searched, and the first match in
  // list order wins.
  const bool noName = identIsNone(name);
  for (gvGroup* g = parent->firstChild; g; g = g->next) {
    if (!identSame(g->type, type)) continue;
    if (noName ? identIsNone(g->name) : identSame(g->name, name)) return g;
  }
  return nullptr;
}

gvValue* gvFile::_findValue(gvGroup* group, const Identifier& name) {
  if (!group || identIsNone(name)) {
    return nullptr;
  }
  for (gvValue* v = group->firstValue; v; v = v->next) {
    if (identSame(v->name, name)) return v;
  }
  return nullptr;
}

bool gvFile::_addGroup(gvGroup* parent, gvGroup* group) {
  // Groups with equal type and name are accepted side by side, unlike values. The group must not
  // be linked elsewhere, since its next and parent are overwritten. On false the caller still owns
  // it.
  if (!parent || !group || identIsNone(group->type)) {
    return false;
  }
  group->parent = parent;
  group->next = nullptr;
  if (parent->lastChild) {
    parent->lastChild->next = group;
  } else {
    parent->firstChild = group;
  }
  parent->lastChild = group;
  return true;
}

bool gvFile::_addValue(gvGroup* group, gvValue* value) {
  // A name can occur once per group, so a duplicate is refused and stays with the caller. The
  // check walks the whole value list, which makes each add cost more as the group grows.
  if (!group || !value || identIsNone(value->name) || _findValue(group, value->name)) {
    return false;
  }
  value->next = nullptr;
  if (group->lastValue) {
    group->lastValue->next = value;
  } else {
    group->firstValue = value;
  }
  group->lastValue = value;
  return true;
}

// Releases a value's payload: back to the pool it came from, or the heap.
static inline void releasePayload(gvValue* value, gvNodePool* pool) {
  // A null pool means the whole pool is about to be released, so pooled memory is simply dropped.
  // Word and type are cleared by hand because value.reset() would treat the pool's memory as its
  // own heap block.
  if (value->payloadClass) {
    if (pool) pool->free(value->value.data.data.p, value->payloadClass);
    value->value.data.data.word = 0;
    value->value.type = ValueType();
    value->payloadClass = 0;
  } else {
    value->value.reset(MEM_GVF);
  }
}

// Empties the value but keeps the node. A pooled payload returns to m_nodePool, so the value has
// to belong to the tree that pool currently serves.
void gvFile::_resetValue(gvValue* value) {
  if (!value) return;
  ReleaseIdentifier(value->name);
  releasePayload(value, m_nodePool);
}

// Does not unlink the value. The caller must have taken it off its group's list, or be discarding
// that list.
void gvFile::_freeValue(gvValue* value) {
  _resetValue(value);
  _deleteValueNode(value);
}

// Frees a whole subtree without recursion, so depth costs no stack.
void gvFile::_freeGroupTree(gvGroup* group, bool wholeTree) {
  if (!group) return;
  // With wholeTree set, pooled nodes and payloads are left where they are and the caller must
  // release the pool afterwards. Names and heap payloads still need the walk, since the pool knows
  // nothing of them.
  gvNodePool* pool = wholeTree ? nullptr : m_nodePool;
  // One hold of the identifier lock for every name the subtree releases.
  MutexLock identLock(identMutex());
  gvGroup* g = group;
  g->parent = nullptr;  // the walk ends when it climbs above the subtree's top
  while (g) {
    // Each visit takes one child off the list and descends; a group is freed when no child is
    // left. For A holding B and C the walk goes A, B, A, C, A, and frees B, C, then A. The parent
    // link set here is the way back up.
    if (g->firstChild) {
      gvGroup* c = g->firstChild;
      g->firstChild = c->next;
      c->parent = g;
      g = c;
      continue;
    }
    for (gvValue* v = g->firstValue; v;) {
      // The next pointer is read first because the value may be gone by the end of the body; the
      // parent pointer below is fetched early for the same reason.
      gvValue* n = v->next;
      releaseLocked(v->name);
      releasePayload(v, pool);
      if (!v->pooled) {
        delete v;
      } else if (pool) {
        v->~gvValue();
        pool->free(v, gvNodePool::sizeClass(sizeof(gvValue)));
      }
      v = n;
    }
    releaseLocked(g->type);
    releaseLocked(g->name);
    gvGroup* up = g->parent;
    if (!g->pooled) {
      delete g;
    } else if (pool) {
      g->~gvGroup();
      pool->free(g, gvNodePool::sizeClass(sizeof(gvGroup)));
    }
    g = up;
  }
}

// Empties the group but leaves the node and its place in the parent alone. reset() uses it to keep
// the old root when no new one can be allocated.
void gvFile::_resetGroup(gvGroup* group) {
  if (!group) return;
  ReleaseIdentifier(group->type);
  ReleaseIdentifier(group->name);
  for (gvGroup* c = group->firstChild; c;) {
    gvGroup* n = c->next;
    c->parent = nullptr;
    _freeGroupTree(c);
    c = n;
  }
  group->firstChild = group->lastChild = nullptr;
  for (gvValue* v = group->firstValue; v;) {
    gvValue* n = v->next;
    _freeValue(v);
    v = n;
  }
  group->firstValue = group->lastValue = nullptr;
}

void gvFile::_removeGroup(gvGroup* group) {
  if (!group) return;
  gvGroup* parent = group->parent;
  if (parent) {
    gvGroup* prev = nullptr;
    // The singly linked list gives no way back, so prev trails the walk. When the last child goes,
    // lastChild moves to prev, or to null if it was the only one; otherwise _addGroup would append
    // behind a freed node.
    for (gvGroup* g = parent->firstChild; g; prev = g, g = g->next) {
      if (g == group) {
        (prev ? prev->next : parent->firstChild) = g->next;
        if (parent->lastChild == g) parent->lastChild = prev;
        break;
      }
    }
  }
  // After the root is removed the document has no tree, and both save functions return false until
  // reset() or a successful load installs a new root.
  if (group == m_root) {
    m_root = nullptr;
  }
  group->next = nullptr;
  group->parent = nullptr;
  _freeGroupTree(group);
}

// ---------------------------------------------------------------------------
// Logging

namespace {

// Writes one reader message, naming the document's file and line when known.
void reportGv(bool error, const char* name, unsigned int line, const char* format, va_list args) {
  char message[4096];
  vsnprintf(message, sizeof(message), format, args);
  char where[1024];
  if (name && line != 0) {
    snprintf(where, sizeof(where), " ^Y%s[%u]^^", name, line);
  } else if (name) {
    snprintf(where, sizeof(where), " ^Y%s^^", name);
  } else {
    where[0] = 0;
  }
  if (error) {
    TW_LOG_ERROR("^BGVF^^%s: %s\f", where, message);
  } else {
    TW_LOG_WARNING("^BGVF^^%s: %s\f", where, message);
  }
}

}  // namespace

// Only logs. It changes no state of the document, so each caller still has to return false or
// recover by itself.
void gvFile::_error(unsigned int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportGv(true, _fileNameForLog(), line, format, args);
  va_end(args);
}

void gvFile::_warning(unsigned int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  reportGv(false, _fileNameForLog(), line, format, args);
  va_end(args);
}

// ---------------------------------------------------------------------------
// Loading

bool gvFile::load() {
  HX_FILE_REF ref = getFilename();
  if (!File::valid(ref)) {
    return false;
  }
  MutexLock lock(m_lock);
  bool ok = false;
  HX_FILE* f = File::open(ref, "rb", true);
  // A file that cannot be opened or is empty clears the document, so the content of an earlier
  // load does not survive under the new file.
  if (!f || File::length(f) == 0) {
    reset();
  }
  if (f) {
    const unsigned long length = File::length(f);
    if (length > 0) {
      // Data already in memory is parsed in place without a copy, which is why the file is closed
      // only after _load has returned.
      if ((f->kind == HX_FILE_KIND_BUFFER || f->kind == HX_FILE_KIND_VIEW) && f->buffer && f->buffer->data) {
        ok = _load(f->buffer->data, f->buffer->size);
      } else {
        unsigned char* block = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, length + 1));
        if (block) {
          if (File::read(block, 1, length, f) == length) {
            block[length] = 0;
            ok = _load(block, length);
          }
          MemoryManager::Free(MEM_TEMP, block);
        }
      }
    }
    File::close(f);
  }
  // Set even when parsing failed; the return value carries the outcome. An invalid file reference
  // returns earlier and leaves the flag as it was.
  m_loaded = true;
  _releaseTokens();
  return ok;
}

bool gvFile::load(const unsigned char* data, unsigned long size) {
  MutexLock lock(m_lock);
  bool ok = false;
  if (data && size > 0) {
    ok = _load(data, size);
  } else {
    reset();
  }
  m_loaded = true;
  _releaseTokens();
  return ok;
}

// Exactly 15 characters without a terminating NUL, so it has to be compared by length and not as a
// string.
static const char kBinaryMagic[15] = {'H', 'X', '_', 'G', 'V', 'F', '_', 'B', 'I', 'N', '_', '0', '0', '0', '1'};

// Where both locks are needed, m_lock is taken first and this one second; keeping that order
// avoids deadlock. The mutex must also allow the same thread to take it again, since a binary load
// holds it while _freeGroupTree locks it once more.
Mutex& gvFile::_identLock() { return identMutex(); }

bool gvFile::_load(const unsigned char* data, unsigned long size) {
  if (size >= 15 && memcmp(data, kBinaryMagic, 15) == 0) {
    // The binary reader references a name per item: it holds the identifier
    // lock once for the whole read (inside the document lock).
    MutexLock identLock(identMutex());
    m_input = data;
    m_inputSize = size;
    m_readPos = 15;
    gvGroup* root = new gvGroup;
    if (!root) {
      return false;
    }
    // The new tree is built in a pool of its own; the old tree and pool stay
    // untouched until it is complete.
    // Items of the image become nodes a few times their size.
    gvNodePool fresh;
    fresh.expect(size * 2);
    m_nodePool = &fresh;
    const bool ok = _loadBinary(root);
    // A binary image is taken completely or not at all: on failure the partial tree is dropped and
    // the old document stays. m_nodePool has to leave the local pool before that goes out of
    // scope.
    if (ok) {
      _replaceRoot(root, &fresh);
    } else {
      _freeGroupTree(root, true);
      m_nodePool = &m_pool;
    }
    m_input = nullptr;
    m_inputSize = 0;
    return ok;
  }
  // Text: one terminating NUL may follow the data; any other NUL fails.
  if (data[size - 1] == 0) {
    // The memory form of save() ends its text with a NUL that is included in the size, and this
    // lets such a block be loaded unchanged. Both load functions pass a size above 0, so the index
    // is valid.
    --size;
  }
  if (size == 0 || memchr(data, 0, size)) {
    reset();
    return false;
  }
  m_input = data;
  m_inputSize = size;
  // Decides how far the tokenizer steps inside strings and over unknown characters: by UTF-8
  // sequence when the mark is there, byte by byte when it is not.
  m_utf8 = size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF;
  bool ok = false;
  if (_tokenizeBuffer()) {
    uint32_t first = 0;
    if (m_tokenCount > 0 && m_tokens[0].kind == TOK_BOM) {
      first = 1;
    }
    gvGroup* root = new gvGroup;
    if (root) {
      gvNodePool fresh;
      fresh.expect(size * 2);
      m_nodePool = &fresh;
      // The new tree is installed whatever the result, so statements read before a top-level
      // syntax error remain in the document although the load reports false. This differs from the
      // binary branch.
      ok = _readGroup(root, first, 0);
      _replaceRoot(root, &fresh);
    }
  } else {
    reset();
  }
  m_input = nullptr;
  m_inputSize = 0;
  return ok;
}

// Tokens hold offsets into the input, so they mean nothing once a load is over. The tokenizer also
// allocates m_braceMatch without freeing an earlier one, so this must run between two loads.
void gvFile::_releaseTokens() {
  MemoryManager::Free(MEM_GVF, m_tokens);
  MemoryManager::Free(MEM_GVF, m_braceMatch);
  m_tokens = nullptr;
  m_braceMatch = nullptr;
  m_tokenCount = m_tokenCapacity = 0;
}

// ---------------------------------------------------------------------------
// Tokenizer

bool gvFile::_tokenizeBuffer() {
  const unsigned char* d = m_input;
  const size_t n = m_inputSize;
  if (n > 0xFFFFFFF0u) {
    return false;  // offsets are 32-bit
  }
  // One token per 4 bytes is a generous first guess for real files.
  uint32_t capacity = static_cast<uint32_t>(n / 4 + 64);
  // The estimate gives 164 entries for a 400-byte text (400 / 4 + 64); push doubles the array when
  // it proves too small.
  MemoryManager::Free(MEM_GVF, m_tokens);
  m_tokens = static_cast<token*>(MemoryManager::Alloc(MEM_GVF, sizeof(token) * capacity));
  if (!m_tokens) {
    return false;
  }
  m_tokenCapacity = capacity;
  m_tokenCount = 0;

  size_t pos = 0;
  uint32_t line = 1;
  const bool utf8 = m_utf8;
  auto step = [&](size_t at) -> size_t {
    // Without the mark each byte is its own character. In a single-byte code page 0xE9 is a
    // letter, but read as UTF-8 it would claim three bytes and could swallow the closing quote
    // behind it.
    size_t len = utf8 ? utf8Length(d[at]) : 1;
    return len > n - at ? n - at : len;  // never past the end
  };
  auto push = [&](size_t start, size_t length, uint32_t tokLine, uint8_t kind, uint8_t closed) -> bool {
    if (m_tokenCount == m_tokenCapacity) {
      // Keeps the doubled array below 4 GB, so the size computed for Resize cannot wrap in 32
      // bits.
      if (m_tokenCapacity > 0x7FFFFFFFu / sizeof(token)) return false;
      uint32_t cap = m_tokenCapacity * 2;
      token* t = static_cast<token*>(MemoryManager::Resize(MEM_GVF, m_tokens, sizeof(token) * cap));
      if (!t) return false;
      m_tokens = t;
      m_tokenCapacity = cap;
    }
    token& t = m_tokens[m_tokenCount++];
    t.start = static_cast<uint32_t>(start);
    t.length = static_cast<uint32_t>(length);
    t.line = tokLine;
    t.kind = kind;
    t.closed = closed;
    return true;
  };

  for (;;) {
    while (pos < n && isSpace(d[pos])) {
      if (d[pos] == '\n') ++line;
      ++pos;
    }
    if (pos >= n) break;
    const unsigned char c = d[pos];
    const size_t start = pos;
    // A line comment leaves no token. Its newline is not consumed here, so the white-space loop
    // above counts the line.
    if (c == '/' && pos + 1 < n && d[pos + 1] == '/') {
      while (pos < n && d[pos] != '\n') ++pos;
      continue;
    }
    bool ok;
    if (c == 0xEF && pos + 2 < n && d[pos + 1] == 0xBB && d[pos + 2] == 0xBF) {
      pos += 3;
      ok = push(start, 3, line, TOK_BOM, 0);
    } else if (isAlpha(c) || c == '_') {
      ++pos;
      while (pos < n && (isAlpha(d[pos]) || isDigit(d[pos]) || d[pos] == '_' || d[pos] == ':')) ++pos;
      const size_t len = pos - start;
      uint8_t kind = TOK_IDENT;
      // Matched exactly, so True stays an ordinary identifier. Readers later tell the two words
      // apart by their length alone.
      if ((len == 4 && memcmp(d + start, "true", 4) == 0) || (len == 5 && memcmp(d + start, "false", 5) == 0)) {
        kind = TOK_BOOL;
      }
      ok = push(start, len, line, kind, 0);
    } else if (isDigit(c) || c == '-' || c == '.') {
      // Takes digits and dots, then one suffix: f only after a dot, i64 only without one. So 1.5f
      // and 12i64 are single tokens, while 12f splits into 12 and the identifier f, and 1e5 into 1
      // and e5.
      ++pos;
      bool dotAfterFirst = false;
      while (pos < n && (isDigit(d[pos]) || d[pos] == '.')) {
        if (d[pos] == '.') dotAfterFirst = true;
        ++pos;
      }
      if (dotAfterFirst) {
        if (pos < n && d[pos] == 'f') ++pos;
      } else if (pos + 2 < n && (d[pos] == 'i' || d[pos] == 'I') && d[pos + 1] == '6' && d[pos + 2] == '4') {
        pos += 3;
      }
      ok = push(start, pos - start, line, TOK_NUMBER, 0);
    } else if (c == '~') {
      // White space after the tilde may contain newlines, so the token keeps the line of the tilde
      // itself.
      const uint32_t tokLine = line;
      ++pos;
      while (pos < n && isSpace(d[pos])) {
        if (d[pos] == '\n') ++line;
        ++pos;
      }
      // Blanks are allowed inside a path, so it ends only at a character outside this set, such as
      // a semicolon, comma or newline. The token for "~a b.x ;" is therefore "~a b.x" once the
      // trailing blank has been given back.
      while (pos < n) {
        const unsigned char p = d[pos];
        if (isAlpha(p) || isDigit(p) || p == ' ' || p == '*' || p == '-' || p == '.' || p == '/' || p == ':' ||
            p == '\\' || p == '_') {
          ++pos;
        } else {
          break;
        }
      }
      // Give back white space at the end (only blanks can be there now,
      // unless the tilde was followed by nothing but white space).
      size_t end = pos;
      while (end > start + 1 && isSpace(d[end - 1])) --end;
      // Lines counted inside the given-back white space are counted again later.
      for (size_t i = end; i < pos; ++i) {
        if (d[i] == '\n') --line;
      }
      pos = end;
      ok = push(start, end - start, tokLine, TOK_PATH, 0);
    } else if (c == '\'') {
      // Accepts one character, optionally after a backslash, between two quotes. If the closing
      // quote is not where it must be, only the first quote becomes a token and scanning goes on
      // right behind it.
      size_t p = pos + 1;
      if (p < n && d[p] == '\\') ++p;
      bool closedChar = false;
      if (p < n) {
        p += step(p);
        if (p < n && d[p] == '\'') {
          closedChar = true;
          ++p;
        }
      }
      if (closedChar) {
        for (size_t i = pos; i < p; ++i) {
          if (d[i] == '\n') ++line;
        }
        pos = p;
        ok = push(start, pos - start, line, TOK_CHAR, 0);
      } else {
        ++pos;
        ok = push(start, 1, line, TOK_UNKNOWN, 0);
      }
    } else if (c == '"') {
      const uint32_t tokLine = line;
      ++pos;
      bool closedString = false;
      size_t backslashes = 0;
      while (pos < n) {
        const unsigned char s = d[pos];
        // A quote ends the string only after an even number of backslashes: in \" it is escaped,
        // while in \\" the two backslashes form a pair and the quote closes. Without a closing
        // quote the token runs to the end of the input and is marked as not closed.
        if (s == '"' && (backslashes & 1) == 0) {
          ++pos;
          closedString = true;
          break;
        }
        if (s == '\\') {
          ++backslashes;
        } else {
          backslashes = 0;
        }
        if (s == '\n') ++line;
        pos += step(pos);
      }
      ok = push(start, pos - start, tokLine, TOK_STRING, closedString ? 1 : 0);
    } else if (c == '/' && pos + 1 < n && d[pos + 1] == '*') {
      // Only the marker becomes a token. The text inside a block comment is tokenized like any
      // other, and _readGroup skips it up to the first closing marker.
      pos += 2;
      ok = push(start, 2, line, TOK_COMMENT_OPEN, 0);
    } else if (c == '*' && pos + 1 < n && d[pos + 1] == '/') {
      pos += 2;
      ok = push(start, 2, line, TOK_COMMENT_CLOSE, 0);
    } else {
      uint8_t kind;
      switch (c) {
        case '=': kind = TOK_EQUALS; break;
        case ';': kind = TOK_SEMICOLON; break;
        case ',': kind = TOK_COMMA; break;
        case '(': kind = TOK_PAREN_OPEN; break;
        case ')': kind = TOK_PAREN_CLOSE; break;
        case '[': kind = TOK_BRACKET_OPEN; break;
        case ']': kind = TOK_BRACKET_CLOSE; break;
        case '{': kind = TOK_BRACE_OPEN; break;
        case '}': kind = TOK_BRACE_CLOSE; break;
        default: kind = TOK_UNKNOWN; break;
      }
      pos += kind == TOK_UNKNOWN ? step(pos) : 1;
      ok = push(start, pos - start, line, kind, 0);
    }
    if (!ok) {
      return false;
    }
  }

  // Matching braces, counted over every '{' and '}' token.
  m_braceMatch = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GVF, sizeof(uint32_t) * (m_tokenCount + 1)));
  // One entry more than there are tokens is requested, so an input without tokens does not ask for
  // zero bytes.
  if (!m_braceMatch) {
    return false;
  }
  uint32_t* stack = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_GVF, sizeof(uint32_t) * (m_tokenCount + 1)));
  if (!stack) {
    return false;
  }
  uint32_t depth = 0;
  for (uint32_t i = 0; i < m_tokenCount; ++i) {
    // An opener's entry is filled in later by its closer, so this default survives only for braces
    // without a partner. In A { B { } } the tokens run from 0 to 5; entry 3 becomes 4 and entry 1
    // becomes 5.
    m_braceMatch[i] = UINT32_MAX;
    if (m_tokens[i].kind == TOK_BRACE_OPEN) {
      stack[depth++] = i;
    } else if (m_tokens[i].kind == TOK_BRACE_CLOSE && depth > 0) {
      m_braceMatch[stack[--depth]] = i;
    }
  }
  MemoryManager::Free(MEM_GVF, stack);
  return true;
}

// ---------------------------------------------------------------------------
// Statements

bool gvFile::_readGroup(gvGroup* group, uint32_t t, int depth) {
  // Reading recurses once per level, so the limit protects the stack. Below the top level a false
  // result costs only that group: the parent frees it and continues behind its closing brace.
  if (depth > kMaxDepth) {
    const uint32_t line = t < m_tokenCount ? m_tokens[t].line : (t > 0 ? m_tokens[t - 1].line : 0);
    _error(line, "Syntax error, groups nested deeper than %d levels.", kMaxDepth);
    return false;
  }
  const token* tk = m_tokens;
  const uint32_t count = m_tokenCount;
  const char* in = reinterpret_cast<const char*>(m_input);

  for (;;) {
    // Running out of tokens counts as a normal end even inside a group, so missing closing braces
    // at the end of the text do not discard what was read.
    if (t >= count) return true;
    if (tk[t].kind == TOK_BRACE_CLOSE) {
      if (depth == 0 && t + 1 < count) {
        _warning(tk[t].line, "Stray '}' at the top level, the rest of the file is ignored.");
      }
      return true;
    }
    if (tk[t].kind == TOK_COMMENT_OPEN) {
      // A block comment ends at its first closer, whatever openers it holds.
      uint32_t i = t + 1;
      while (i < count && tk[i].kind != TOK_COMMENT_CLOSE) ++i;
      if (i >= count) return true;
      t = i + 1;
      continue;
    }

    // What follows the run of identifiers tells the statements apart: a = 1; stops at the equals
    // sign and is a value, Type Name { stops at the brace and is a group.
    uint32_t scan = t;
    while (scan < count && tk[scan].kind == TOK_IDENT) ++scan;
    const bool isValue = scan < count && tk[scan].kind == TOK_EQUALS;
    if (!isValue && tk[t].kind != TOK_IDENT) {
      _error(tk[t].line, "Unexpected token found.");
      return false;
    }

    if (isValue) {
      const uint32_t e = scan;
      // Meeting another equals sign or a closing brace before the semicolon means the semicolon
      // was forgotten, and the search must not run on into the next statement.
      uint32_t s = e + 1;
      while (s < count && tk[s].kind != TOK_SEMICOLON && tk[s].kind != TOK_BRACE_CLOSE && tk[s].kind != TOK_EQUALS) ++s;
      if (s >= count || tk[s].kind != TOK_SEMICOLON) {
        _error(tk[t].line, "Syntax error, expected syntax 'ident = value;'.");
        // Recovery: the next statement after the value that lacks its ';'.
        uint32_t r = e + 1;
        while (r < count && tk[r].kind != TOK_EQUALS && tk[r].kind != TOK_BRACE_CLOSE && tk[r].kind != TOK_BRACE_OPEN) ++r;
        if (r >= count) return true;
        uint32_t next;
        // In a = 1 b = 2; the second equals sign is token 4, so reading resumes at token 3, the
        // name b, and only a is lost.
        if (tk[r].kind == TOK_EQUALS) {
          next = r - 1;
          // Never come back to the failed statement itself.
          if (next <= t) next = r;
        } else if (tk[r].kind == TOK_BRACE_CLOSE) {
          next = r;
        } else {
          // Steps back over the header of the group that follows: two tokens if it appears to have
          // a type and a name, one if only a type.
          next = (r >= 2 && tk[r - 2].kind == TOK_IDENT) ? r - 2 : r - 1;
          if (next <= t) {
            // The value itself opens a block: skip the whole block.
            const uint32_t close = m_braceMatch[r];
            if (close == UINT32_MAX) return true;
            next = close + 1;
          }
        }
        t = next;
        continue;
      }
      // Catches an empty value such as a = ; and anything other than exactly one word before the
      // equals sign, such as a b = 1; the semicolon is known here, so reading goes on right behind
      // it.
      if (s == e + 1 || t + 1 != e) {
        _error(tk[t].line, "Syntax error, expected syntax 'ident = value;'.");
        t = s + 1;
        continue;
      }
      gvValue* value = _allocValue();
      if (!value) return false;
      value->name = internText(in + tk[t].start, tk[t].length);
      // A NUL-ended copy for messages, cut at 511 characters; the interned name is not shortened.
      // m_valueName borrows this buffer for the _readValue call below, so it must not be relied on
      // after this block.
      char nameText[512];
      {
        const size_t l = tk[t].length < sizeof(nameText) - 1 ? tk[t].length : sizeof(nameText) - 1;
        memcpy(nameText, in + tk[t].start, l);
        nameText[l] = 0;
      }
      if (identIsNone(value->name)) {
        _error(tk[t].line, "Syntax error, invalid value name '%s'.", nameText);
        // With no name interned and no payload read there is nothing to release but the node
        // itself.
        _deleteValueNode(value);
      } else if (_findValue(group, value->name)) {
        const char* groupName = identIsNone(group->name) ? nullptr : GetIdentifierValue(group->name);
        if (groupName) {
          _error(tk[t].line, "Naming error, value '%s' already exists as a child of group '%s'.", nameText, groupName);
        } else {
          _error(tk[t].line, "Naming error, value '%s' already exists in global space.", nameText);
        }
        // The first value with a name is kept and the later one dropped. Unlike the case above,
        // this one holds a name reference, so it needs the full _freeValue.
        _freeValue(value);
      } else if ((m_valueName = nameText, _readValue(value, e + 1, s - 1))) {
        // Duplicates were ruled out above and the name is valid, so the add succeeds and the group
        // now owns the value.
        _addValue(group, value);
      } else {
        // A value that cannot be read is dropped on its own; the statement's end is known, so the
        // rest of the group is still read.
        _freeValue(value);
      }
      t = s + 1;
      continue;
    }

    // Group statement.
    uint32_t nameTok = UINT32_MAX;
    uint32_t follower = t + 1;
    if (follower < count && tk[follower].kind == TOK_IDENT) {
      nameTok = follower;
      ++follower;
    }
    if (follower >= count || (tk[follower].kind != TOK_BRACE_OPEN && tk[follower].kind != TOK_SEMICOLON)) {
      // Reached when one or two words are followed by neither a brace nor a semicolon. Reading
      // resumes at that token, so A B C { } passes over A and B and yields an unnamed group of
      // type C.
      if (follower >= count) return true;
      t = follower;
      continue;
    }
    gvGroup* child = _allocGroup();
    if (!child) return false;
    bool interned = true;
    child->type = internText(in + tk[t].start, tk[t].length);
    if (identIsNone(child->type)) {
      _error(tk[t].line, "Syntax error, invalid group type '%.*s'.", static_cast<int>(tk[t].length), in + tk[t].start);
      interned = false;
    }
    if (nameTok != UINT32_MAX) {
      child->name = internText(in + tk[nameTok].start, tk[nameTok].length);
      if (identIsNone(child->name)) {
        _error(tk[nameTok].line, "Syntax error, invalid group name '%.*s'.", static_cast<int>(tk[nameTok].length),
               in + tk[nameTok].start);
        interned = false;
      }
    }
    // The short form Type Name; makes a group without content, which is also how _writeGroup saves
    // an empty one.
    if (tk[follower].kind == TOK_SEMICOLON) {
      if (!identIsNone(child->type)) {
        _addGroup(group, child);
      } else {
        _freeGroupTree(child);
      }
      t = follower + 1;
      continue;
    }
    // The child is linked only after its whole body was read, so a group that fails does not
    // appear half filled in the tree.
    if (interned && _readGroup(child, follower + 1, depth + 1)) {
      _addGroup(group, child);
    } else {
      _freeGroupTree(child);
    }
    // Continues behind the matching brace and not where the body stopped, so an error in the
    // middle of a group cannot shift the parent's position. Without a matching brace nothing is
    // left to resume at.
    const uint32_t close = m_braceMatch[follower];
    if (close == UINT32_MAX) return true;
    t = close + 1;
  }
}

// ---------------------------------------------------------------------------
// Values

bool gvFile::_readNumber(gvValue* value, const token& tok, const char* name) {
  const char* s = reinterpret_cast<const char*>(m_input) + tok.start;
  const size_t n = tok.length;
  // The spelling alone fixes the stored type. Each branch parses first and calls setup() only
  // after success, so a rejected number leaves the value without a payload.
  const NumberKind kind = numberKind(s, n);
  Value& v = value->value;
  const bool tooLong = n > kMaxNumberPathLength;
  switch (kind) {
    case NUM_FLOAT: {
      float f = 0.0f;
      if (tooLong || !parseNumber(s, n, &f)) {
        _error(tok.line, "Syntax error, invalid float after value '%s'.", name);
        return false;
      }
      ValueType vt(VAL_FLOAT32, 1);
      v.setup(&vt, MEM_GVF);
      v.data.data.f32 = f;
      return true;
    }
    case NUM_INT64: {
      long long x = 0;
      if (tooLong || !parseNumber(s, n, &x)) {
        _error(tok.line, "Syntax error, invalid int64 after value '%s'.", name);
        return false;
      }
      ValueType vt(VAL_INT64, 1);
      v.setup(&vt, MEM_GVF);
      // An int64 is held through a pointer, not in the value's own word, so setup() has to
      // allocate for it and may fail; the 32-bit kinds are stored inline.
      if (!v.data.data.i64p) return false;
      *v.data.data.i64p = x;
      return true;
    }
    case NUM_INT32: {
      int32_t x = 0;
      if (tooLong || !parseNumber(s, n, &x)) {
        _error(tok.line, "Syntax error, invalid integer after value '%s'.", name);
        return false;
      }
      ValueType vt(VAL_INT32, 1);
      v.setup(&vt, MEM_GVF);
      v.data.data.i32 = x;
      return true;
    }
    case NUM_UINT32:
    default: {
      uint32_t x = 0;
      if (tooLong || !parseNumber(s, n, &x)) {
        _error(tok.line, "Syntax error, invalid unsigned integer after value '%s'.", name);
        return false;
      }
      ValueType vt(VAL_UINT32, 1);
      v.setup(&vt, MEM_GVF);
      v.data.data.u32 = x;
      return true;
    }
  }
}

// Resolves escapes of 8-bit text in place; returns the new length.
static size_t unescape8(char* s, size_t n) {
  // Writing cannot overtake reading, so the work is done in place; the buffer needs room for n + 1
  // characters. A backslash before an unlisted character vanishes and the character stays, while a
  // lone one at the very end is kept.
  size_t w = 0;
  for (size_t r = 0; r < n; ++r) {
    char c = s[r];
    if (c == '\\' && r + 1 < n) {
      char e = s[++r];
      switch (e) {
        case 'a': c = 7; break;
        case 'b': c = 8; break;
        case 'f': c = 12; break;
        case 'n': c = 10; break;
        case 'r': c = 13; break;
        case 't': c = 9; break;
        case 'v': c = 11; break;
        default: c = e; break;  // '"', '\'', '\\' and every other character
      }
    }
    s[w++] = c;
  }
  s[w] = 0;
  return w;
}

bool gvFile::_readValue(gvValue* value, uint32_t first, uint32_t last) {
  const token* tk = m_tokens;
  const char* in = reinterpret_cast<const char*>(m_input);
  const char* name = m_valueName ? m_valueName : kValueNameUnknown;
  Value& v = value->value;

  if (first == last) {
    const token& t = tk[first];
    switch (t.kind) {
      case TOK_NUMBER:
        return _readNumber(value, t, name);
      case TOK_BOOL: {
        ValueType vt(VAL_BOOL, 1);
        v.setup(&vt, MEM_GVF);
        // The bool fills only part of the word, so the rest is cleared to give the value one
        // defined bit pattern.
        v.data.data.word = 0;
        v.data.data.b = t.length == 4;  // "true"
        return true;
      }
      case TOK_STRING: {
        // Drops the opening quote and, if present, the closing one: "abc" has length 5 and gives
        // 3. Escapes can only shorten the text, so the buffer stays large enough.
        size_t len = t.length - 1 - (t.closed ? 1 : 0);
        char* text = static_cast<char*>(MemoryManager::Alloc(MEM_GVF, len + 1));
        if (!text) return false;
        memcpy(text, in + t.start + 1, len);
        unescape8(text, len);
        ValueType vt(VAL_STRING, 0);
        // The value takes over the text. It has to come from MEM_GVF, because payloadClass is 0
        // here and releasePayload frees it with reset(MEM_GVF).
        v.setup(&vt, MEM_GVF);
        v.data.data.str = text;
        return true;
      }
      case TOK_PATH: {
        HX_FILE_REF ref = -1;
        if (!_readPath(t.line, ref, in + t.start + 1, t.length - 1)) {
          _error(t.line, "Syntax error, invalid path after value '%s'.", name);
          return false;
        }
        ValueType vt(VAL_FILE, 1);
        v.setup(&vt, MEM_GVF);
        if (!v.data.data.file) return false;
        v.data.data.file[0] = ref;
        return true;
      }
      default:
        break;
    }
  }
  // Matches four tokens: a word, an opening parenthesis, a string and a closing parenthesis. The
  // word itself is not checked; the writer uses T.
  if (last == first + 3 && tk[first].kind == TOK_IDENT && tk[first + 1].kind == TOK_PAREN_OPEN &&
      tk[first + 2].kind == TOK_STRING && tk[last].kind == TOK_PAREN_CLOSE) {
    const token& t = tk[first + 2];
    const unsigned char* b = m_input + t.start + 1;
    const size_t n = t.length - 1 - (t.closed ? 1 : 0);
    // Units: one per UTF-8 sequence (at most one per byte).
    uint16_t* units = static_cast<uint16_t*>(MemoryManager::Alloc(MEM_GVF, (n + 1) * 2));
    if (!units) return false;
    size_t u = 0;
    for (size_t i = 0; i < n;) {
      const unsigned char c = b[i];
      uint32_t len = utf8Length(c);
      if (len > n - i) len = static_cast<uint32_t>(n - i);
      static const unsigned char kLeadMask[7] = {0, 0xFF, 0x1F, 0x0F, 0x07, 0x03, 0x01};
      // The mask strips the length bits of the lead byte, then each following byte adds six bits.
      // For C3 A9 that is 3, then 3 * 64 + 0x29 = 0xE9.
      uint32_t cp = c & kLeadMask[utf8Length(c)];
      for (uint32_t k = 1; k < len; ++k) cp = (cp << 6) | (b[i + k] & 0x3F);
      units[u++] = static_cast<uint16_t>(cp & 0xFFFF);
      i += len;
    }
    // Escapes on the units.
    size_t w = 0;
    for (size_t r = 0; r < u; ++r) {
      uint16_t c = units[r];
      if (c == '\\' && r + 1 < u) {
        const uint16_t e = units[r + 1];
        uint16_t mapped = 0;
        switch (e) {
          case '"': case '\'': case '\\': mapped = e; break;
          case 'a': mapped = 7; break;
          case 'b': mapped = 8; break;
          case 'f': mapped = 12; break;
          case 'n': mapped = 10; break;
          case 'r': mapped = 13; break;
          case 't': mapped = 9; break;
          case 'v': mapped = 11; break;
          default: mapped = 0; break;
        }
        ++r;
        c = mapped ? mapped : static_cast<uint16_t>('\\');  // unknown escape: backslash, character dropped
      }
      units[w++] = c;
    }
    while (w > 1 && units[w - 1] < 0x80 && isSpace(static_cast<unsigned char>(units[w - 1]))) --w;
    // Trailing white space was cut above, but at least one unit is kept, so a text of blanks does
    // not become empty. There is room for the terminator because no step produces more units than
    // the string has bytes.
    units[w] = 0;
    ValueType vt(VAL_UTF16, 0);
    v.setup(&vt, MEM_GVF);
    v.data.data.utf16 = units;
    return true;
  }
  if (tk[first].kind == TOK_BRACKET_OPEN) {
    return _readList(value, first, last, name);
  }
  // Anything else: the raw text, still waiting for its converter. Line
  // comments between the tokens read as blanks.
  const size_t begin = tk[first].start;
  const size_t end = tk[last].start + tk[last].length;
  char* text = static_cast<char*>(MemoryManager::Alloc(MEM_GVF, end - begin + 1));
  if (!text) return false;
  memcpy(text, in + begin, end - begin);
  text[end - begin] = 0;
  // Looks only at the gaps between tokens, so two slashes inside a string are left alone. Blanks
  // replace the comment one for one, and the newline stays, so the text keeps its length and line
  // structure.
  for (uint32_t i = first; i < last; ++i) {
    for (size_t p = tk[i].start + tk[i].length; p + 1 < tk[i + 1].start; ++p) {
      if (in[p] == '/' && in[p + 1] == '/') {
        for (; p < tk[i + 1].start && in[p] != '\n'; ++p) text[p - begin] = ' ';
      }
    }
  }
  ValueType vt(static_cast<const CustomValueType*>(nullptr));
  v.setup(&vt, MEM_GVF);
  v.data.data.str = text;
  return true;
}

bool gvFile::_readList(gvValue* value, uint32_t first, uint32_t last, const char* name) {
  const token* tk = m_tokens;
  const char* in = reinterpret_cast<const char*>(m_input);
  Value& v = value->value;
  const uint32_t lineOfList = tk[first].line;
  if (last <= first + 1) {
    // Nothing between the brackets: an empty list.
    ValueType vt(VAL_UNKNOWN, 1);
    // The type is assigned directly instead of through setup(), so no payload is allocated and the
    // cleared word leaves nothing to free.
    v.type = vt;
    v.data.data.word = 0;
    return true;
  }
  // Pass 1: count and type.
  uint32_t count = 1;
  e_ValueType type = VAL_UNKNOWN;
  for (uint32_t i = first + 1; i < last; ++i) {
    const token& t = tk[i];
    if (t.kind == TOK_COMMA) {
      const uint8_t prev = tk[i - 1].kind;
      // A comma must directly follow an element, so [1,,2] and [,1] are refused, without a message
      // of their own.
      if (prev != TOK_PATH && prev != TOK_NUMBER && prev != TOK_BOOL) return false;
      ++count;
    } else if (t.kind == TOK_NUMBER) {
      // One type has to hold the whole list. In [1, -2, 3.5] it goes from uint32 to int32 to
      // float, and the second pass then parses all three as floats. Once a float is seen, other
      // numbers do not change the type.
      const NumberKind k = numberKind(in + t.start, t.length);
      if (k == NUM_FLOAT) type = VAL_FLOAT32;
      else if (k == NUM_INT64) { if (type != VAL_FLOAT32) type = VAL_INT64; }
      else if (k == NUM_INT32) { if (type != VAL_FLOAT32) type = VAL_INT32; }
      else if (type == VAL_UNKNOWN) type = VAL_UINT32;
    } else if (t.kind == TOK_BOOL) {
      type = VAL_BOOL;
    } else if (t.kind == TOK_PATH) {
      type = VAL_FILE;
    }
  }
  if (type == VAL_UNKNOWN) {
    // Lists of texts have no text form: typeless, no payload.
    ValueType vt(VAL_UNKNOWN, count);
    v.type = vt;
    v.data.data.word = 0;
    return true;
  }
  ValueType vt(type, count);
  v.setup(&vt, MEM_GVF);
  // A single bool, float or 32-bit integer sits in the value's own word; int64 and file values use
  // the pointer even for one element. _writeValue applies the same rule, so the two must change
  // together.
  const bool single = count == 1 && type != VAL_INT64 && type != VAL_FILE;
  if (!single && !v.data.data.p) return false;
  uint32_t k = 0;
  for (uint32_t i = first + 1; i < last && k < count; ++i) {
    const token& t = tk[i];
    const char* s = in + t.start;
    switch (type) {
      case VAL_BOOL:
        // Commas and other tokens leave through continue, which skips the ++k at the end of the
        // loop, so k counts stored elements and not tokens.
        if (t.kind != TOK_BOOL) continue;
        if (single) v.data.data.b = t.length == 4;
        else v.data.data.bytes[k] = t.length == 4 ? 1 : 0;
        break;
      case VAL_FILE: {
        if (t.kind != TOK_PATH) continue;
        size_t b = 1, e = t.length;
        while (b < e && isSpace(static_cast<unsigned char>(s[b]))) ++b;
        while (e > b && isSpace(static_cast<unsigned char>(s[e - 1]))) --e;
        HX_FILE_REF ref = -1;
        if (!_readPath(t.line, ref, s + b, e - b)) {
          _error(lineOfList, "Syntax error, invalid path after value '%s'.", name);
          // The array is released before the failure is returned, so the caller's _freeValue finds
          // an empty value.
          v.reset(MEM_GVF);
          return false;
        }
        v.data.data.file[k] = ref;
        break;
      }
      default: {
        if (t.kind != TOK_NUMBER) continue;
        const bool tooLong = t.length > kMaxNumberPathLength;
        bool ok = !tooLong;
        const char* msg = nullptr;
        if (type == VAL_FLOAT32) {
          float f = 0.0f;
          ok = ok && parseNumber(s, t.length, &f);
          msg = "Syntax error, invalid float after value '%s'.";
          if (ok) { if (single) v.data.data.f32 = f; else reinterpret_cast<float*>(v.data.data.p)[k] = f; }
        } else if (type == VAL_INT64) {
          long long x = 0;
          ok = ok && parseNumber(s, t.length, &x);
          msg = "Syntax error, invalid int64 after value '%s'.";
          if (ok) v.data.data.i64p[k] = x;
        } else if (type == VAL_INT32) {
          int32_t x = 0;
          ok = ok && parseNumber(s, t.length, &x);
          msg = "Syntax error, invalid integer after value '%s'.";
          if (ok) { if (single) v.data.data.i32 = x; else reinterpret_cast<int32_t*>(v.data.data.p)[k] = x; }
        } else {
          uint32_t x = 0;
          ok = ok && parseNumber(s, t.length, &x);
          msg = "Syntax error, invalid unsigned integer after value '%s'.";
          if (ok) { if (single) v.data.data.u32 = x; else reinterpret_cast<uint32_t*>(v.data.data.p)[k] = x; }
        }
        if (!ok) {
          // Reports the line of the opening bracket, which in a list spread over several lines
          // need not be the line of the faulty element.
          _error(lineOfList, msg, name);
          v.reset(MEM_GVF);
          return false;
        }
        break;
      }
    }
    ++k;
  }
  return true;
}

bool gvFile::_readPath(unsigned int line, HX_FILE_REF& out, const char* text, size_t length) {
  out = -1;
  // A lone tilde is a valid value meaning no file, and the path writer produces the same for an
  // invalid reference.
  if (!text || length == 0) {
    return true;
  }
  // Also protects the name buffer: the branch for other paths copies without a further check, so
  // kMaxNumberPathLength has to stay below the size of that buffer.
  if (length > kMaxNumberPathLength) {
    return false;
  }
  char name[1024];
  if (length >= 2 && text[0] == '.' && (text[1] == '/' || text[1] == '\\')) {
    const char* own = _fileNameForLog();
    // A relative path in a document without a file is reported but does not fail, so the value is
    // kept with the reference -1.
    if (!own) {
      _error(line, "Failed to read relative path [ ^Y%.*s^^ ], current file has no path.", static_cast<int>(length),
             text);
      return true;
    }
    const char* slash = strrchr(own, '/');
    // Keeps the folder with its slash: for a document a/b/c.x the text ./d.y gives the 4
    // characters a/b/ plus d.y, so a/b/d.y. If the document's own name has no slash, the folder
    // part is empty.
    size_t dirLen = slash ? static_cast<size_t>(slash - own + 1) : 0;
    if (dirLen + length - 2 >= sizeof(name)) {
      return false;
    }
    memcpy(name, own, dirLen);
    memcpy(name + dirLen, text + 2, length - 2);
    name[dirLen + length - 2] = 0;
  } else {
    memcpy(name, text, length);
    name[length] = 0;
  }
  out = File::registerFilename(name, true);
  return true;
}

// ---------------------------------------------------------------------------
// Saving

bool gvFile::save(bool binary) {
  HX_FILE_REF ref = getFilename();
  if (!File::valid(ref)) {
    return false;
  }
  MutexLock lock(m_lock);
  if (!m_root) {
    return false;
  }
  m_file = File::open(ref, "wb", false);
  if (!m_file) {
    return false;
  }
  m_outSize = 0;
  // While m_file is set, _writeBytes sends full buffers to the file as it goes; the final _flush
  // writes the remainder. Clearing m_file afterwards switches the writer back to collecting in
  // memory.
  bool ok = _save(binary) && _flush();
  File::close(m_file);
  m_file = nullptr;
  m_outSize = 0;
  return ok;
}

bool gvFile::save(bool binary, unsigned char** out, unsigned long* outSize, int category) {
  if (!out || !outSize) {
    return false;
  }
  MutexLock lock(m_lock);
  *out = nullptr;
  *outSize = 0;
  if (!m_root) {
    return false;
  }
  m_outSize = 0;
  if (!_save(binary)) {
    m_outSize = 0;
    return false;
  }
  // A text gets a closing NUL that is counted in *outSize; a binary image gets none. The block
  // belongs to the caller and must be freed under the category passed in.
  const size_t size = binary ? m_outSize : m_outSize + 1;
  unsigned char* block = static_cast<unsigned char*>(MemoryManager::Alloc(category, size ? size : 1));
  if (!block) {
    m_outSize = 0;
    return false;
  }
  if (m_outSize) memcpy(block, m_out, m_outSize);
  if (!binary) block[m_outSize] = 0;
  *out = block;
  *outSize = size;
  m_outSize = 0;
  return true;
}

bool gvFile::_reserveOut(size_t more) {
  if (m_outSize + more + 1 <= m_outCapacity) {
    return true;
  }
  const size_t step = 65536;
  // Reserves one byte beyond the request for the NUL that _writeBytes adds. With 65000 bytes used
  // and 1000 more wanted, 66001 rounds up to 131072. A doubled capacity is preferred when it is
  // larger, which limits repeated copying.
  size_t cap = step * ((m_outSize + more + 1) / step + 1);
  if (cap < m_outCapacity * 2 && m_outCapacity * 2 >= m_outSize + more + 1) cap = m_outCapacity * 2;
  unsigned char* p = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, cap));
  if (!p) {
    return false;
  }
  if (m_outSize) memcpy(p, m_out, m_outSize);
  MemoryManager::Free(MEM_MAIN, m_out);
  m_out = p;
  m_outCapacity = cap;
  return true;
}

bool gvFile::_flush() {
  // Without a file this succeeds and keeps the bytes, since the memory form of save() still has to
  // copy them.
  if (!m_file || m_outSize == 0) {
    return true;
  }
  const bool ok = File::write(m_out, 1, m_outSize, m_file) == m_outSize;
  m_outSize = 0;
  return ok;
}

bool gvFile::_writeBytes(const void* data, size_t length) {
  if (length == 0) return true;
  if (!_reserveOut(length)) return false;
  memcpy(m_out + m_outSize, data, length);
  m_outSize += length;
  m_out[m_outSize] = 0;
  // Keeps the buffer small when saving to a file; without a file the output simply keeps growing.
  if (m_file && m_outSize >= 65536) return _flush();
  return true;
}

bool gvFile::_write(const char* text) { return text ? _writeBytes(text, strlen(text)) : false; }
bool gvFile::_write(const char* text, size_t length) { return _writeBytes(text, length); }

bool gvFile::_write(long long number) {
  char buf[32];
  std::to_chars_result r = std::to_chars(buf, buf + sizeof(buf), number);
  return _writeBytes(buf, static_cast<size_t>(r.ptr - buf));
}

bool gvFile::_write(const HX_FILE_REF& ref) {
  if (!_writeBytes("~", 1)) return false;
  const char* name = File::valid(ref) ? File::getFilename(ref) : nullptr;
  if (!name || !*name) return true;
  const char* own = _fileNameForLog();
  if (own) {
    const char* slash = strrchr(own, '/');
    if (slash) {
      const size_t dirLen = static_cast<size_t>(slash - own + 1);
      // Mirrors _readPath: for a document a/b/c.x the name A/B/d.y is written as ~./d.y, and files
      // in deeper folders are shortened too. Equality over the folder's full length also proves
      // that the name is at least that long.
      if (strncasecmp(name, own, dirLen) == 0) {
        return _writeBytes("./", 2) && _write(name + dirLen);
      }
    }
  }
  return _write(name);
}

bool gvFile::_save(bool binary) {
  if (binary) {
    MutexLock identLock(identMutex());
    return _saveBinary();
  }
  // The mark makes _load treat the text as UTF-8 when it is read back. The root is written at
  // depth 0 and has no header of its own.
  static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
  return _writeBytes(bom, 3) && _writeGroup(m_root, 0);
}

static bool writeIndent(gvFile* f, int n, bool (gvFile::*write)(const char*, size_t)) {
  static const char blanks[] = "                                                                ";
  // Three blanks per level, written in pieces no longer than the constant, so deep nesting needs
  // no larger buffer. n must not be negative; callers subtract 1 only at depth 1 or more.
  size_t total = static_cast<size_t>(n) * 3;
  while (total > 0) {
    size_t chunk = total < sizeof(blanks) - 1 ? total : sizeof(blanks) - 1;
    if (!(f->*write)(blanks, chunk)) return false;
    total -= chunk;
  }
  return true;
}

bool gvFile::_writeGroup(gvGroup* group, int depth) {
  // The same limit as in _readGroup, so a document nested too deeply to be read back is refused
  // here as well. The recursion costs stack in both directions.
  if (depth > kMaxDepth) {
    _error(0, "gvFile::_writeGroup: groups nested deeper than %d levels.", kMaxDepth);
    return false;
  }
  auto indent = [this](int n) { return writeIndent(this, n, &gvFile::_write); };
  if (depth > 0) {
    const char* type = GetIdentifierValue(group->type);
    if (!type) return false;
    const char* name = identIsNone(group->name) ? nullptr : GetIdentifierValue(group->name);
    if (!indent(depth - 1) || !_write(type)) return false;
    if (name && (!_writeBytes(" ", 1) || !_write(name))) return false;
    if (!group->firstValue && !group->firstChild) {
      return _writeBytes(";\n", 2);
    }
    if (!_writeBytes("\n", 1) || !indent(depth - 1) || !_writeBytes("{\n", 2)) return false;
  }
  // Values come first, then child groups. Each list keeps its own order, but how the two were
  // interleaved in the source is not preserved.
  for (gvValue* v = group->firstValue; v; v = v->next) {
    if (!_writeValue(v, depth)) return false;
  }
  for (gvGroup* c = group->firstChild; c; c = c->next) {
    if ((c != group->firstChild || group->firstValue) && !_writeBytes("\n", 1)) return false;
    if (!_writeGroup(c, depth + 1)) return false;
  }
  if (depth > 0) {
    if (!indent(depth - 1) || !_writeBytes("}\n", 2)) return false;
  }
  return true;
}

// Appends 8-bit text escaped for a string.
static bool writeEscaped8(gvFile* f, bool (gvFile::*write)(const char*, size_t), const char* s) {
  static const char kEsc[] = "abtnvfr";
  const char* run = s;
  for (const char* p = s; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    char esc = 0;
    // The letters stand in the order of the codes 7 to 13, so a newline (10) picks index 3, the n.
    // The table has to agree with the cases in unescape8.
    if (c >= 7 && c <= 13) esc = kEsc[c - 7];
    else if (c == '"' || c == '\\') esc = static_cast<char>(c);
    if (esc) {
      // Plain stretches are written in one piece; only a character that needs a backslash breaks
      // the run, and the next run starts behind it.
      if (p > run && !(f->*write)(run, static_cast<size_t>(p - run))) return false;
      const char pair[2] = {'\\', esc};
      if (!(f->*write)(pair, 2)) return false;
      run = p + 1;
    }
  }
  const char* end = run + strlen(run);
  return end == run || (f->*write)(run, static_cast<size_t>(end - run));
}

static bool writeEscaped16(gvFile* f, bool (gvFile::*write)(const char*, size_t), const uint16_t* s) {
  static const char kEsc[] = "abtnvfr";
  char buf[256];
  size_t n = 0;
  for (const uint16_t* p = s; *p; ++p) {
    // One unit adds at most three bytes, so emptying the buffer once more than 252 are used leaves
    // enough room for the next unit.
    if (n > sizeof(buf) - 4) {
      if (!(f->*write)(buf, n)) return false;
      n = 0;
    }
    const uint16_t c = *p;
    if (c >= 7 && c <= 13) { buf[n++] = '\\'; buf[n++] = kEsc[c - 7]; }
    else if (c == '"' || c == '\\') { buf[n++] = '\\'; buf[n++] = static_cast<char>(c); }
    else if (c < 0x80) buf[n++] = static_cast<char>(c);
    else if (c < 0x800) { buf[n++] = static_cast<char>(0xC0 | (c >> 6)); buf[n++] = static_cast<char>(0x80 | (c & 0x3F)); }
    else {
      buf[n++] = static_cast<char>(0xE0 | (c >> 12));
      buf[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      buf[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return n == 0 || (f->*write)(buf, n);
}

// Text of one scalar element of a numeric, bool or file value.
static size_t formatElement(char* buf, size_t size, e_ValueType type, const void* p) {
  std::to_chars_result r{};
  switch (type) {
    case VAL_BOOL:
      if (*static_cast<const uint8_t*>(p)) { memcpy(buf, "true", 4); return 4; }
      memcpy(buf, "false", 5);
      return 5;
    case VAL_INT8: r = std::to_chars(buf, buf + size, static_cast<int>(*static_cast<const int8_t*>(p))); break;
    case VAL_UINT8: r = std::to_chars(buf, buf + size, static_cast<int>(*static_cast<const uint8_t*>(p))); break;
    case VAL_UINT16: r = std::to_chars(buf, buf + size, static_cast<int>(*static_cast<const uint16_t*>(p))); break;
    case VAL_INT32: r = std::to_chars(buf, buf + size, *static_cast<const int32_t*>(p)); break;
    case VAL_UINT32: r = std::to_chars(buf, buf + size, *static_cast<const uint32_t*>(p)); break;
    case VAL_FLOAT32: {
      const float f = *static_cast<const float*>(p);
      // Six decimals are written even for whole numbers: 1 becomes 1.000000. The dot is what makes
      // the reader choose float again; without it the value would come back as an integer.
      r = std::to_chars(buf, buf + size, static_cast<double>(f), std::chars_format::fixed, 6);
      if (r.ec != std::errc()) return 0;
      break;
    }
    case VAL_INT64: {
      long long x;
      memcpy(&x, p, 8);
      // Three characters are held back for the i64 suffix, without which the reader would pick a
      // 32-bit type. The number is copied out with memcpy, so p needs no alignment.
      r = std::to_chars(buf, buf + size - 3, x);
      memcpy(r.ptr, "i64", 3);
      r.ptr += 3;
      break;
    }
    default:
      return 0;
  }
  return static_cast<size_t>(r.ptr - buf);
}

bool gvFile::_writeValue(gvValue* value, int depth) {
  const char* name = GetIdentifierValue(value->name);
  if (!name) return false;
  const Value& v = value->value;
  const e_ValueType type = v.type.type;
  const unsigned count = v.type.getCount();
  if (!writeIndent(this, depth, &gvFile::_write) || !_write(name) || !_writeBytes(" = ", 3)) return false;
  char buf[400];
  switch (type) {
    case VAL_STRING:
      if (count > 1) return false;
      if (!_writeBytes("\"", 1) || (v.data.data.str && !writeEscaped8(this, &gvFile::_write, v.data.data.str)) ||
          !_writeBytes("\"", 1))
        return false;
      break;
    case VAL_UTF16:
      if (count > 1) return false;
      // Produces the four tokens that _readValue recognises as 16-bit text.
      if (!_writeBytes("T( \"", 4) ||
          (v.data.data.utf16 && !writeEscaped16(this, &gvFile::_write, v.data.data.utf16)) ||
          !_writeBytes("\" )", 3))
        return false;
      break;
    case VAL_CUSTOM: {
      const CustomValueType* cvt = v.type.converter;
      if (cvt) {
        unsigned char* text = nullptr;
        // The converter allocates its text under MEM_TEMP, and it is freed here even when the
        // write fails. Without a converter the raw text kept by _readValue goes out as it stands.
        if (!cvt->write(MEM_TEMP, &text, v.data.data.p) || !text) return false;
        const bool ok = _write(reinterpret_cast<const char*>(text));
        MemoryManager::Free(MEM_TEMP, text);
        if (!ok) return false;
      } else if (v.data.data.str && !_write(v.data.data.str)) {
        return false;
      }
      break;
    }
    case VAL_BOOL: case VAL_INT8: case VAL_UINT8: case VAL_UINT16: case VAL_INT32: case VAL_UINT32:
    case VAL_FLOAT32: case VAL_INT64: case VAL_FILE: {
      const unsigned width = type == VAL_FILE ? sizeof(HX_FILE_REF) : ValueType::elementSize(type);
      if (count == 0 && (type == VAL_INT64 || type == VAL_FILE || v.data.data.word == 0)) {
        // An empty list: written as empty brackets (read back as a typeless
        // empty list, which array reads answer with their defaults).
        if (!_writeBytes("[ ]", 3)) return false;
        break;
      }
      // Tells whether the elements are behind the pointer or in the value's own word, by the same
      // rule _readList uses when storing them.
      const bool outOfLine = type == VAL_INT64 || type == VAL_FILE || count > 1;
      const unsigned char* base = outOfLine ? v.data.data.bytes : reinterpret_cast<const unsigned char*>(&v.data.data);
      if (!base) return false;
      // A count of 0 with a non-zero word is written as one inline element. Brackets appear only
      // above one element, so a list of one comes out as a plain value.
      const unsigned n = count > 1 ? count : 1;
      if (count > 1 && !_writeBytes("[ ", 2)) return false;
      for (unsigned i = 0; i < n; ++i) {
        if (i > 0 && !_writeBytes(", ", 2)) return false;
        const unsigned char* p = base + static_cast<size_t>(i) * width;
        if (type == VAL_FILE) {
          HX_FILE_REF ref;
          memcpy(&ref, p, sizeof(ref));
          if (!_write(ref)) return false;
        } else {
          const size_t len = formatElement(buf, sizeof(buf), type, p);
          // A length of 0 means the element has no text, and the whole save fails rather than
          // leaving a gap in the line.
          if (len == 0 || !_writeBytes(buf, len)) return false;
        }
      }
      if (count > 1 && !_writeBytes(" ]", 2)) return false;
      break;
    }
    default:
      return false;  // VAL_UNKNOWN, VAL_OBJECT, VAL_VALUE, VAL_BUFFER have no text form
  }
  return _writeBytes(";\n", 2);
}
