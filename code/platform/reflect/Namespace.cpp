// Namespace and interface records, the one-time set-up of the registry and
// the global name table with its scoped and relative lookups.
#include "platform/reflect/Namespace.h"

#include <cstdlib>
#include <cstring>

#include "platform/reflect/Class.h"

// Collects type records during static initialisation and later turns them into a tree that can be
// searched by name. Constructors only push records on s_list; initialize then links each one under
// its outer scope or on s_global, and walks that tree to build the scoped names and fill the hash
// table. getType needs the table, while findType tries the tree around a scope before falling back
// to it. Interface adds a list of locators, which find an interface part inside an object.
Namespace* Namespace::s_list = nullptr;
Namespace* Namespace::s_global = nullptr;
Namespace* Namespace::s_globalLast = nullptr;

namespace {

// The global name table: 257 buckets of (scoped name, record), pushed at the
// head of their bucket. Lives for the whole program once built.
constexpr unsigned kBuckets = 257;
constexpr size_t kMaxName = 511;

// The name is borrowed from the record's m_scopedName, not copied.
struct TypeNode {
  const char* name;
  Namespace* record;
  TypeNode* next;
};

// Stays null until initialize allocates it, which is how getType tells that there is nothing to
// search yet.
TypeNode** s_buckets = nullptr;
bool s_initialized = false;
bool s_initResult = false;

inline unsigned char foldChar(unsigned char c) { return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + 32) : c; }

// Letters are folded so that names differing only in case share a bucket: "Ab" and "ab" both give
// 5863208, bucket 10. The limit of 511 characters lies within the 512 that sameName compares, so
// names it calls equal also hash equally.
unsigned hashName(const char* s) {
  unsigned h = 5381;
  for (size_t i = 0; s[i] && i < kMaxName; ++i) {
    // The explicit signed char gives bytes above 0x7F the same hash whether or not plain char is
    // signed.
    signed char c = (signed char)foldChar((unsigned char)s[i]);
    h = h * 33u + (unsigned)(int)c;
  }
  return h;
}

// Case-insensitive equality over at most 512 characters.
bool sameName(const char* a, const char* b) { return strncasecmp(a, b, kMaxName + 1) == 0; }

// Case-insensitive equality of [a, a+len) with the whole of b.
bool sameComponent(const char* a, size_t len, const char* b) {
  // Without the length test "go" would match the start of "goCity".
  return strlen(b) == len && strncasecmp(a, b, len) == 0;
}

// If two records have the same scoped name, the one inserted later is found first. When malloc
// fails the record is simply absent from the table.
void insertName(const char* name, Namespace* record) {
  TypeNode* n = static_cast<TypeNode*>(std::malloc(sizeof(TypeNode)));
  if (!n) return;
  n->name = name;
  n->record = record;
  unsigned b = hashName(name) % kBuckets;
  n->next = s_buckets[b];
  s_buckets[b] = n;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registration

Namespace::Namespace(const char* name, Namespace* outer, void (*init)()) { _setup_(name, outer, init); }

Namespace::~Namespace() {
  std::free(m_scopedName);
  m_scopedName = nullptr;
}

// Constructors run in no fixed order across source files, so outer is stored but not followed: it
// may not be constructed yet. s_list is null before any of them runs, being constant-initialised.
// The initialiser comes last and sees the record already named and listed.
void Namespace::_setup_(const char* name, Namespace* outer, void (*init)()) {
  m_name = name ? name : "";
  m_outer = outer;
  m_nextRecord = s_list;
  s_list = this;
  if (init) init();
}

// For records registered as A, B, C, s_list reads C, B, A; pushing in that order gives A, B, C
// again.
void Namespace::_setup() {
  // s_list runs newest first, so pushing at the head leaves both lists in
  // registration order.
  if (m_outer) {
    m_nextSibling = m_outer->m_firstInner;
    m_outer->m_firstInner = this;
  } else {
    m_nextSibling = s_global;
    s_global = this;
  }
}

// Must run on the outer record first, because the name is built from the outer's finished one. For
// "T" inside "ns", o is 4 and n is 1, so 6 bytes hold "ns::T" and its terminator.
void Namespace::_buildScopedName() {
  if (!m_scopedName) {
    const char* outerName = m_outer ? m_outer->m_scopedName : nullptr;
    size_t n = strlen(m_name);
    size_t o = outerName ? strlen(outerName) + 2 : 0;
    m_scopedName = static_cast<char*>(std::malloc(o + n + 1));
    // Returning here also skips the inner records, which would otherwise get names lacking this
    // scope.
    if (!m_scopedName) return;
    if (outerName) {
      memcpy(m_scopedName, outerName, o - 2);
      memcpy(m_scopedName + o - 2, "::", 2);
    }
    memcpy(m_scopedName + o, m_name, n + 1);
    insertName(m_scopedName, this);
  }
  for (Namespace* in = m_firstInner; in; in = in->m_nextSibling) in->_buildScopedName();
}

bool Namespace::initialize() {
  if (s_initialized) return s_initResult;
  // Set before the work starts, so a nested call returns at once, with false, instead of running
  // the set-up again.
  s_initialized = true;
  Class::preSetup();
  // All records must be linked before names are built, since that walk reaches them only through
  // s_global and the inner lists.
  for (Namespace* r = s_list; r; r = r->m_nextRecord) r->_setup();
  s_buckets = static_cast<TypeNode**>(std::calloc(kBuckets, sizeof(TypeNode*)));
  if (s_buckets)
    for (Namespace* r = s_global; r; r = r->m_nextSibling) r->_buildScopedName();
  s_initResult = Class::postSetup();
  return s_initResult;
}

// ---------------------------------------------------------------------------
// Lookups

Namespace* Namespace::getType(const char* scopedName) {
  if (!scopedName || !*scopedName || !s_buckets) return nullptr;
  for (TypeNode* n = s_buckets[hashName(scopedName) % kBuckets]; n; n = n->next)
    if (sameName(n->name, scopedName)) return n->record;
  return nullptr;
}

// Splits at the first "::" and recurses: "A::B::C" looks for "A" here and then "B::C" inside it.
// If that fails, later siblings of the same name are still tried.
Namespace* Namespace::_findInnerType(const char* name) const {
  const char* sep = strstr(name, "::");
  if (!sep) {
    for (Namespace* in = m_firstInner; in; in = in->m_nextSibling)
      if (strcasecmp(in->m_name, name) == 0) return in;
    return nullptr;
  }
  const size_t len = (size_t)(sep - name);
  for (Namespace* in = m_firstInner; in; in = in->m_nextSibling) {
    if (sameComponent(name, len, in->m_name)) {
      if (Namespace* r = in->_findInnerType(sep + 2)) return r;
    }
  }
  return nullptr;
}

Namespace* Namespace::findType(const char* name, const Namespace* scope) {
  if (!name || !*name) return nullptr;
  if (!scope) return getType(name);
  if (Namespace* r = scope->_findInnerType(name)) return r;
  const Class* cls = const_cast<Namespace*>(scope)->getClass();
  if (cls && cls->getParent()) {
    Namespace* r = findType(name, cls->getParent());
    // The search from the parent class can end in the global table. A record without an outer
    // scope is refused here so that it does not hide a match in this scope's own outer scopes.
    if (r && r->m_outer) return r;
  }
  return findType(name, scope->m_outer);
}

// ---------------------------------------------------------------------------
// Scoped names

const char* Namespace::getScopedName(const Namespace* relative) const {
  // Before the scoped name is built, the short name stands in for it.
  const char* full = m_scopedName ? m_scopedName : m_name;
  if (!relative) return full;
  if (relative == this) return m_name;
  if (!strchr(full, ':')) return full;
  const char* other = relative->m_scopedName ? relative->m_scopedName : relative->m_name;
  size_t i = 0;
  while (full[i] && other[i] && full[i] == other[i]) ++i;
  // relative is a whole prefix: "A::B::C" seen from "A::B" gives "C".
  if (!other[i] && full[i] == ':') {
    while (full[i] == ':') ++i;
    return full + i;
  }
  // The names part inside a component, so go back to its start: "ns::goCity" seen from "ns::goCar"
  // differs at the "i" and gives "goCity". A start of 0 means that no scope is shared.
  if (full[i] && other[i]) {
    size_t start = i;
    while (start > 0 && full[start - 1] != ':') --start;
    if (start > 0) return full + start;
  }
  // Retries from the scope around relative. "A::B" seen from its own inner "A::B::C" comes back to
  // this record and gives "B".
  const char* r = _getScopedName(relative);
  return r ? r : full;
}

const char* Namespace::_getScopedName(const Namespace* relative) const {
  if (relative && relative->m_outer) return getScopedName(relative->m_outer);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Interface

Interface::Interface(const char* name, Namespace* outer, void (*init)()) { _setup_(name, outer, init); }

Interface::~Interface() {
  while (m_implementations) {
    // next is read before the node is freed.
    Implementation* n = m_implementations->next;
    std::free(m_implementations);
    m_implementations = n;
  }
}

// Pushed at the head, so for a repeated key the record added last is the one getInterface uses.
void Interface::addImplementation(const Interface* key, Locator locate) {
  if (!key || !locate) return;
  Implementation* r = static_cast<Implementation*>(std::malloc(sizeof(Implementation)));
  if (!r) return;
  r->key = key;
  r->locate = locate;
  r->next = m_implementations;
  m_implementations = r;
}

// Keys match by address, not by name. The locators made by hxReg::locate use static_cast, so
// object must really be of the class that registered them.
void* Interface::getInterface(const Interface* key, Base* object) const {
  if (!object) return nullptr;
  for (const Implementation* r = m_implementations; r; r = r->next)
    if (r->key == key) return r->locate(object);
  return nullptr;
}

bool Interface::implements(const Interface* key) const {
  for (const Implementation* r = m_implementations; r; r = r->next)
    if (r->key == key) return true;
  return false;
}
