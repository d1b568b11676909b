// Class records: registration of values, maps and functions, the one-time
// set-up (value tables, flag requests, cast maps, inherited maps) and the
// queries the rest of the engine asks, plus the class-reference converter.
#include "platform/reflect/Class.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/memory/MemoryManager.h"
#include "platform/reflect/ClassValue.h"

// Builds the run-time class records and answers questions about them. Constructors number the
// records and collect registrations in linked lists; set-up later turns these into tables, and the
// queries read the tables. The order matters: preSetup sizes the cast maps from the final class
// count, _setup then fills the cast map, value table and name index of a record, and postSetup
// copies inherited maps before it runs the hook on registered objects. Parents are completed
// before their children by recursion, so the order of the records does not matter. The converter
// at the end stores class references as scoped names.
int Class::s_count = 0;
// Length of every cast map in 32-bit words; zero until preSetup has run.
int Class::s_castMapSize = 0;

namespace {
// Constant-initialised, so a hook installed during static initialisation
// survives whatever the order of initialisers.
constinit ManagedObjectSetup s_managedSetup = nullptr;

// The zeroed memory gives a null next pointer, which the appending functions rely on. No
// constructor runs, so T must be a plain struct that std::free can release.
template <class T>
T* newRecord() {
  return static_cast<T*>(std::calloc(1, sizeof(T)));
}

// Reads next before freeing the node and leaves the head null.
template <class T>
void freeList(T*& head) {
  while (head) {
    T* n = head->next;
    std::free(head);
    head = n;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

Class::Class(const char* name, Namespace* outer, Class* parent, Allocator alloc, void (*init)(),
             unsigned short flags, unsigned short typeMarks, const std::type_info* cppType) {
  m_parent = parent;
  m_alloc = alloc;
  m_flags = flags;
  m_typeMarks = typeMarks;
  m_cppType = cppType;
  // Ids are dense and follow construction order; they serve as bit positions in the cast maps and
  // child bitmaps.
  m_id = s_count++;
  // Must come last, because init runs at once and registers on this record.
  _setup_(name, outer, init);
}

Class::~Class() {
  while (m_firstValue) {
    ClassValue* n = m_firstValue->m_next;
    delete m_firstValue;
    m_firstValue = n;
  }
  m_lastValue = nullptr;
  std::free(m_valueTable);
  std::free(m_flag4Table);
  std::free(m_valueIndex);
  std::free(m_childBitmap);
  std::free(m_castMap);
  m_valueTable = m_flag4Table = nullptr;
  m_valueIndex = nullptr;
  m_childBitmap = nullptr;
  m_castMap = nullptr;
  freeList(m_firstRequest);
  freeList(m_childMaps);
  freeList(m_containerMaps);
  freeList(m_childFilters);
  freeList(m_eventFunctions);
  freeList(m_commandFunctions);
  // Frees the list nodes alone; the registered objects are not owned by the class.
  while (m_managedHead) {
    ManagedNode* n = m_managedHead->next;
    std::free(m_managedHead);
    m_managedHead = n;
  }
  m_managedTail = nullptr;
}

// Takes ownership: the destructor deletes the value. Registration order is kept because it decides
// the value's index later.
ClassValue* Class::_addValue(ClassValue* value) {
  if (!value) return nullptr;
  value->m_owner = this;
  value->m_next = nullptr;
  if (m_lastValue) m_lastValue->m_next = value;
  else m_firstValue = value;
  m_lastValue = value;
  ++m_valueCount;
  return value;
}

// Changes the value itself, so it must be called before _enumerateValues copies the flags into the
// table.
void Class::setValueFlag(unsigned short bits) {
  if (m_lastValue) m_lastValue->m_flags |= bits;
}

// Requests wait in a list because an inherited value has no index yet. They are applied in order,
// so a later request wins on the same bits. The name is kept as a pointer and must outlive the
// record.
void Class::setValueFlag(const char* valueName, unsigned short bits, bool set) {
  if (!valueName) return;
  FlagRequest* r = newRecord<FlagRequest>();
  if (!r) return;
  r->name = valueName;
  r->index = -1;
  r->bits = bits;
  r->set = set;
  if (m_lastRequest) m_lastRequest->next = r;
  else m_firstRequest = r;
  m_lastRequest = r;
}

void Class::addChildFilter(const char* className, e_ChildFilter kind) {
  ChildFilter* f = newRecord<ChildFilter>();
  if (!f) return;
  f->className = className;
  f->kind = kind;
  if (m_lastChildFilter) m_lastChildFilter->next = f;
  else m_childFilters = f;
  m_lastChildFilter = f;
}

// The newest map stands first in the list. The set function starts as null and can be filled in
// through the returned pointer.
ChildMap* Class::addChildMap(const char* name, const Class* childClass, Base* (*get)(const Base*),
                             void (*store)(Base*, Base*)) {
  ChildMap* m = newRecord<ChildMap>();
  if (!m) return nullptr;
  m->name = name;
  m->childClass = childClass;
  m->get = get;
  m->store = store;
  m->notify = nullptr;
  m->next = m_childMaps;
  m_childMaps = m;
  return m;
}

void Class::addContainerMap(const Class* cls, Base* (*get)(Base*)) {
  ContainerMap* m = newRecord<ContainerMap>();
  if (!m) return;
  m->cls = cls;
  m->get = get;
  m->next = m_containerMaps;
  m_containerMaps = m;
}

// Later registrations stand first, so they win over earlier ones of the same name. The owner is
// recorded because the thunk may be called only on a receiver of that class.
void Class::_addEventFunction(const char* name, const Class* eventClass, EventThunk fn) {
  EventFunction* f = newRecord<EventFunction>();
  if (!f) return;
  f->name = name;
  f->eventClass = eventClass;
  f->ownerClass = this;
  f->func = fn;
  f->next = m_eventFunctions;
  m_eventFunctions = f;
}

void Class::_addCommandFunction(const char* name, const Class* eventClass, EventThunk fn) {
  CommandFunction* f = newRecord<CommandFunction>();
  if (!f) return;
  f->name = name;
  f->eventClass = eventClass;
  f->ownerClass = this;
  f->func = fn;
  f->next = m_commandFunctions;
  m_commandFunctions = f;
}

// Touches just the head and tail pointers, since the constructor would overwrite other members if
// it runs after this call.
void Class::addManagedObject(Base* object) {
  if (!object) return;
  ManagedNode* n = static_cast<ManagedNode*>(std::malloc(sizeof(ManagedNode)));
  if (!n) return;
  n->object = object;
  n->next = nullptr;
  if (m_managedTail) m_managedTail->next = n;
  else m_managedHead = n;
  m_managedTail = n;
}

void Class::setManagedObjectSetup(ManagedObjectSetup hook) { s_managedSetup = hook; }

// ---------------------------------------------------------------------------
// Set-up

void Class::preSetup() { s_castMapSize = (s_count + 31) / 32; }

void Class::_setup() {
  Namespace::_setup();
  // One bit for each class, rounded up to whole words: 33 classes need 2 words.
  m_castMap = static_cast<unsigned int*>(std::calloc(s_castMapSize ? s_castMapSize : 1, sizeof(unsigned int)));
  // An id of 37 gives word 1 and bit 5 (0x20). isA finds that bit in another class's map with a
  // single AND.
  m_castWord = (unsigned)m_id / 32u;
  m_castBit = 1u << ((unsigned)m_id % 32u);
  _enumerateValues();
  // Marks the class itself and each ancestor. If the allocation failed, isA falls back to walking
  // the parents.
  if (m_castMap)
    for (const Class* c = this; c; c = c->m_parent) m_castMap[(unsigned)c->m_id / 32u] |= 1u << ((unsigned)c->m_id % 32u);
}

// Runs once for each class and completes the parent first, since own indices continue after the
// inherited ones. With 5 inherited and 3 own values, the own ones get 5, 6 and 7 and the count
// becomes 8. An inherited value thus has the same index in every derived class.
void Class::_enumerateValues() {
  if (m_valuesEnumerated) return;
  int base = 0;
  if (m_parent) {
    m_parent->_enumerateValues();
    m_depth = (unsigned short)(m_parent->m_depth + 1);
    base = m_parent->m_valueCount;
  }
  int own = 0;
  for (ClassValue* v = m_firstValue; v; v = v->m_next) v->m_index = base + own++;
  // From here the count covers inherited values too; before, it counted the own ones.
  m_valueCount = base + own;

  if (m_valueCount > 0) {
    // The table holds its own copy of the flags, so a request made by a derived class leaves the
    // parent's table unchanged.
    m_valueTable = static_cast<ValueTableEntry*>(std::calloc((size_t)m_valueCount, sizeof(ValueTableEntry)));
    if (m_valueTable) {
      // Ancestors first, root first, then the own values.
      const Class* chain[256];
      int depth = 0;
      for (const Class* c = this; c && depth < 256; c = c->m_parent) chain[depth++] = c;
      for (int k = depth - 1; k >= 0; --k)
        for (ClassValue* v = chain[k]->m_firstValue; v; v = v->m_next)
          if (v->m_index >= 0 && v->m_index < m_valueCount) m_valueTable[v->m_index] = ValueTableEntry{v, v->m_flags};
    }
  }
  // Must be set before the requests are resolved, because getValue answers null until then.
  m_valuesEnumerated = true;
  _buildValueIndex();

  for (FlagRequest* r = m_firstRequest; r; r = r->next) {
    ClassValue* v = getValue(r->name);
    // An unknown name gets -1 and is skipped when the requests are applied.
    r->index = v ? v->m_index : -1;
  }
  // The table was filled from the values' original flags, not from the parent's table, so the
  // ancestors' requests are applied again here. Going from the root down lets a derived class
  // clear a bit that its parent set.
  if (m_valueTable) {
    const Class* chain[256];
    int depth = 0;
    for (const Class* c = this; c && depth < 256; c = c->m_parent) chain[depth++] = c;
    for (int k = depth - 1; k >= 0; --k)
      for (const FlagRequest* r = chain[k]->m_firstRequest; r; r = r->next) {
        if (r->index < 0 || r->index >= m_valueCount) continue;
        // A request with set = false clears the bits.
        if (r->set) m_valueTable[r->index].flags |= r->bits;
        else m_valueTable[r->index].flags &= (unsigned short)~r->bits;
      }
    // Counted after all requests, so the smaller table reflects the final flags and is allocated
    // at its exact size.
    int n4 = 0;
    for (int i = 0; i < m_valueCount; ++i)
      if (m_valueTable[i].flags & VALUE_FLAG_SYNC_SERVER) ++n4;
    if (n4) {
      m_flag4Table = static_cast<ValueTableEntry*>(std::malloc(sizeof(ValueTableEntry) * (size_t)n4));
      if (m_flag4Table) {
        int j = 0;
        for (int i = 0; i < m_valueCount; ++i)
          if (m_valueTable[i].flags & VALUE_FLAG_SYNC_SERVER) m_flag4Table[j++] = m_valueTable[i];
        // Set only once the table exists, so a failed allocation leaves a count of zero.
        m_flag4Count = n4;
      }
    }
  }
}

// Builds a hash table with linear probing. The size is a power of two and at least twice the value
// count: 5 values give 16 slots. At least half the slots stay empty, which is what ends every
// probe. The count is limited because index + 1 must fit in 16 bits.
void Class::_buildValueIndex() {
  if (!m_valueTable || m_valueCount <= 0 || m_valueCount > 0xFFFE) return;
  unsigned size = 8;
  while (size < (unsigned)m_valueCount * 2) size <<= 1;
  m_valueIndex = static_cast<unsigned short*>(std::calloc(size, sizeof(unsigned short)));
  if (!m_valueIndex) return;
  m_valueIndexMask = size - 1;
  for (int i = 0; i < m_valueCount; ++i) {
    const ClassValue* v = m_valueTable[i].value;
    if (!v) continue;
    unsigned slot = v->m_nameHash & m_valueIndexMask;
    bool dup = false;
    while (m_valueIndex[slot]) {
      const ClassValue* o = m_valueTable[m_valueIndex[slot] - 1].value;
      if (o->m_nameHash == v->m_nameHash && o->m_nameLength == v->m_nameLength &&
          ClassValue::namesEqual(o->m_name, v->m_name, v->m_nameLength)) {
        dup = true;  // the earlier value of that name wins
        break;
      }
      slot = (slot + 1) & m_valueIndexMask;
    }
    // A duplicate keeps its place in the value table but cannot be found by name. Ancestors come
    // first in the table, so their value is the one found.
    if (!dup) m_valueIndex[slot] = (unsigned short)(i + 1);
  }
}

ClassValue* Class::getValue(const char* name) const {
  if (!m_valuesEnumerated || !name || !m_valueIndex) return nullptr;
  unsigned len;
  const unsigned h = ClassValue::hashName(name, &len);
  // Probes in the same sequence as _buildValueIndex, so an empty slot proves that the name is
  // absent. Hash and length are compared first to spare most name comparisons.
  for (unsigned slot = h & m_valueIndexMask;; slot = (slot + 1) & m_valueIndexMask) {
    const unsigned short e = m_valueIndex[slot];
    if (!e) return nullptr;
    ClassValue* v = m_valueTable[e - 1].value;
    if (v->m_nameHash == h && v->m_nameLength == len && ClassValue::namesEqual(v->m_name, name, len)) return v;
  }
}

// A failed object does not stop the loop: the others are still set up and the failure shows in the
// result. The hook can rely on the maps of the object's class and its ancestors, while classes
// later in the list may not have theirs yet.
bool Class::postSetup() {
  bool ok = true;
  for (Namespace* r = s_list; r; r = r->m_nextRecord) {
    Class* c = r->getClass();
    // The list also holds records that are not classes.
    if (!c) continue;
    c->_buildMaps();
    if (s_managedSetup)
      for (ManagedNode* n = c->m_managedHead; n; n = n->next)
        if (!s_managedSetup(n->object)) ok = false;
  }
  return ok;
}

void Class::_buildMaps() {
  if (m_mapsBuilt) return;
  m_mapsBuilt = true;
  // One bit for each class, rounded up to whole bytes: 9 classes need 2 bytes.
  const size_t bytes = (size_t)(s_count + 7) / 8;
  m_childBitmap = static_cast<unsigned char*>(std::malloc(bytes ? bytes : 1));
  if (!m_parent) {
    if (m_childBitmap) memset(m_childBitmap, 0xFF, bytes ? bytes : 1);
    return;
  }
  // The parent's lists must be complete, with its own inherited records, before they are copied.
  m_parent->_buildMaps();
  // Inherited records are pushed ahead of the own ones, so they win on a tie.
  for (const Implementation* i = m_parent->m_implementations; i; i = i->next) {
    Implementation* c = static_cast<Implementation*>(std::malloc(sizeof(Implementation)));
    if (!c) continue;
    *c = *i;
    c->next = m_implementations;
    m_implementations = c;
  }
  if (m_childBitmap) {
    if (m_parent->m_childBitmap) memcpy(m_childBitmap, m_parent->m_childBitmap, bytes ? bytes : 1);
    else memset(m_childBitmap, 0xFF, bytes ? bytes : 1);
  }
  // Each record is copied, so every class frees its own list. Pushing one by one reverses the
  // inherited part: parent maps A, B and own map C end up as B, A, C.
  for (const ChildMap* m = m_parent->m_childMaps; m; m = m->next) {
    ChildMap* c = newRecord<ChildMap>();
    if (!c) continue;
    *c = *m;
    c->next = m_childMaps;
    m_childMaps = c;
  }
  for (const ContainerMap* m = m_parent->m_containerMaps; m; m = m->next) {
    ContainerMap* c = newRecord<ContainerMap>();
    if (!c) continue;
    *c = *m;
    c->next = m_containerMaps;
    m_containerMaps = c;
  }
}

// ---------------------------------------------------------------------------
// Queries

bool Class::_isASlow(const Class* k) const {
  // Needs nothing but the parent links, so it also works before set-up.
  for (const Class* c = this; c; c = c->m_parent)
    if (c == k) return true;
  return false;
}

// An id of 11 is looked up in byte 1, bit 3. Without a bitmap every child is accepted, even null.
bool Class::isValidChild(const Class* child) const {
  if (!m_childBitmap) return true;
  if (!child) return false;
  return (m_childBitmap[child->m_id / 8] >> (child->m_id % 8)) & 1;
}

// A name that belongs to a namespace or interface is found but gives null, because such a record
// has no class.
Class* Class::getClass(const char* scopedName) {
  Namespace* r = Namespace::getType(scopedName);
  return r ? r->getClass() : nullptr;
}

Class* Class::findClass(const char* name, const Namespace* scope) {
  Namespace* r = Namespace::findType(name, scope);
  return r ? r->getClass() : nullptr;
}

const Class* Class::getCommonBase(const Class* a, const Class* b) {
  if (!a || !b) return nullptr;
  // Climbs from a, so the first match is the nearest common ancestor.
  for (const Class* c = a; c; c = c->m_parent)
    if (b->isA(c)) return c;
  return nullptr;
}

// Each level scans the whole record list for direct children and descends right after visiting
// one, so a class is visited before those derived from it.
void Class::getDerivedClasses(void (*visit)(const Class*, void*), void* ctx) const {
  if (!visit) return;
  for (Namespace* r = s_list; r; r = r->m_nextRecord) {
    const Class* c = r->getClass();
    if (c && c->m_parent == this) {
      visit(c, ctx);
      c->getDerivedClasses(visit, ctx);
    }
  }
}

const CommandFunction* Class::findCommandFunction(const char* name) const {
  if (!name) return nullptr;
  // Starts at this class, so a command registered here hides one of the same name in an ancestor.
  for (const Class* c = this; c; c = c->m_parent)
    for (const CommandFunction* f = c->m_commandFunctions; f; f = f->next)
      if (f->name && strcasecmp(f->name, name) == 0) return f;
  return nullptr;
}

const EventFunction* Class::findEventFunction(const char* name) const {
  if (!name) return nullptr;
  for (const EventFunction* f = m_eventFunctions; f; f = f->next)
    if (f->name && strcasecmp(f->name, name) == 0) return f;
  return nullptr;
}

// Splits at the last "::". "Game::Player::onHit" gives the scope "Game::Player" and the function
// "onHit"; text without "::" gives null.
const EventFunction* Class::GetEventFunction(const char* text) {
  if (!text) return nullptr;
  const char* colon = strrchr(text, ':');
  // The test for the first character must come before colon[-1], which would otherwise read ahead
  // of the text.
  if (!colon || colon == text || colon[-1] != ':') return nullptr;
  const size_t scopeLen = (size_t)(colon - 1 - text);
  char* scope = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, scopeLen + 1));
  if (!scope) return nullptr;
  memcpy(scope, text, scopeLen);
  scope[scopeLen] = 0;
  const Class* c = getClass(scope);
  MemoryManager::Free(MEM_TEMP, scope);
  return c ? c->findEventFunction(colon + 1) : nullptr;
}

const char* Class::_getScopedName(const Namespace* relative) const {
  const Class* rc = relative ? const_cast<Namespace*>(relative)->getClass() : nullptr;
  // A relative class that has a parent passes the question on with that parent as the new
  // reference.
  if (rc && rc->m_parent) return getScopedName(rc->m_parent);
  return Namespace::_getScopedName(relative);
}

// ---------------------------------------------------------------------------
// cvtClass

const cvtClass cvt_Class;

void* cvtClass::alloc(int category) const {
  void* p = MemoryManager::Alloc(category, sizeof(const Class*));
  // A zeroed slot means no class.
  if (p) memset(p, 0, sizeof(const Class*));
  return p;
}

bool cvtClass::read(void* data, const unsigned char* text) const {
  const Class* c = Class::getClass(reinterpret_cast<const char*>(text));
  // The slot is written on failure too, so an unknown name leaves null rather than the old class.
  if (data) memcpy(data, &c, sizeof c);
  return c != nullptr;
}

// Treats each byte of the name from 0x80 up as one character and writes it as two UTF-8 bytes:
// 0xE9 becomes C3 A9. The first loop measures, the second writes, and both must use the same rule
// or the buffer would not fit. The caller owns the result.
bool cvtClass::write(int category, unsigned char** out, const void* data) const {
  const Class* c = nullptr;
  if (data) memcpy(&c, data, sizeof c);
  const char* name = c ? c->getScopedName() : "";
  size_t n = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) n += *p >= 0x80 ? 2 : 1;
  unsigned char* t = static_cast<unsigned char*>(MemoryManager::Alloc(category, n + 1));
  if (!t) return false;
  unsigned char* o = t;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    if (*p >= 0x80) {
      *o++ = (unsigned char)(0xC0 | (*p >> 6));
      *o++ = (unsigned char)(0x80 | (*p & 0x3F));
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  *out = t;
  return true;
}

void cvtClass::copy(void* dst, const void* src) const {
  if (!dst) return;
  const Class* c = nullptr;
  if (src) memcpy(&c, src, sizeof c);
  memcpy(dst, &c, sizeof c);
}

// Tests equality alone: different classes give -1 in either order, so the result cannot be used
// for sorting. A null slot equals a slot that holds null.
int cvtClass::compare(const void* a, const void* b) const {
  const Class* x = nullptr;
  const Class* y = nullptr;
  if (a) memcpy(&x, a, sizeof x);
  if (b) memcpy(&y, b, sizeof y);
  return x == y ? 0 : -1;
}
