// Styles and style configurations: matching, class resolution, loading and
// the unique ids that tag the child objects a style copies into its targets.
#include "platform/style/Style.h"

#include <strings.h>

#include <cstring>

#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"
#include "platform_linux/Mutex.h"

// name        member      default
HX_CLASS_IMPL(Style, objNamedTree) {
  // With preload on, _update loads the object at once. With it off, loading waits for the first
  // reference, and the last removeReference drops the object again.
  REG_VALUE("Preload", m_preload, true);
}

// Adds no values of its own. Since a StyleConfig also passes a type test for Style, code that
// wants plain styles has to exclude it explicitly, as findStyle does.
HX_CLASS_IMPL(StyleConfig, Style) {}

// name        member   set function
HX_CLASS_IMPL_EX(Style::File, "File", &Style::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  // The value is set through setFile, so changing the file also marks the owning style dirty.
  REG_FILE_SET("File", m_file, &Style::File::setFile);
}

namespace {
// The style-id counter and its lock (loader threads create styled objects).
Mutex& idMutex() {
  // A function-local static is built on first use, so a style created during static initialisation
  // already finds a working lock.
  static Mutex s_idMutex;
  return s_idMutex;
}
unsigned int s_currId = 0;

// Skips 0, which StylePtr uses for "no style". The first style gets 1 and leaves the counter at 2;
// when the counter wraps round to 0, the next id is 1 again.
unsigned int takeId() {
  MutexLock lock(idMutex());
  if (s_currId == 0) s_currId = 1;
  return s_currId++;
}

int ptrDistance(const StylePtr& p) { return p.hasStyle() ? p.getDistance() : -1; }
bool ptrHolds(const StylePtr& p) { return p.hasStyle(); }
const objNode::StyleAccess kStyleAccess = {&ptrDistance, &ptrHolds};
// The object tree reads StylePtrs through this (installed with the style code).
struct InstallAccess {
  // Runs during static initialisation, so the object tree gets these functions without an explicit
  // setup call.
  InstallAccess() { objNode::setStyleAccess(&kStyleAccess); }
} s_installAccess;

}  // namespace

// The id that the next style will take, not the last one given; 0 before the first style has been
// made.
unsigned int Style::_getCurrId() {
  MutexLock lock(idMutex());
  return s_currId;
}

// The next style takes exactly this id, or 1 when it is 0. A value at or below an id still in use
// would lead to the same id being given twice.
void Style::_setCurrId(unsigned int id) {
  MutexLock lock(idMutex());
  s_currId = id;
}

// ---------------------------------------------------------------------------
// StylePtr.

void StylePtr::assign(Style* style, int distance) {
  // Assigning null is the same as clearing, so id and distance never describe a style that is not
  // held.
  if (!style) {
    clear();
    return;
  }
  ClassRef::set(style);
  m_id = style->getId();
  m_distance = distance;
}

void StylePtr::clear() {
  ClassRef::set(nullptr);
  m_id = 0;
  m_distance = -1;
}

// ---------------------------------------------------------------------------
// Style::File.

bool Style::File::setFile(HX_FILE_REF file) {
  // Setting the same file again must not mark the style dirty, as that would make the next _update
  // reload it.
  if (file == m_file) return true;
  m_file = file;
  if (hxNodeIsA(getParent(), &Style::s_typeInfo)) static_cast<Style*>(getParent())->markDirty();
  return true;
}

// A file set before it had a style as parent could not mark one dirty, so the mark is made here
// when it is attached.
bool Style::File::_onNewParent() {
  if (!objTree::_onNewParent()) return false;
  if (hxNodeIsA(getParent(), &Style::s_typeInfo)) static_cast<Style*>(getParent())->markDirty();
  return true;
}

// ---------------------------------------------------------------------------
// Style.

Style::Style()
    : m_preload(true),
      m_object(nullptr),
      m_styleClass(nullptr),
      m_setFlags(nullptr),
      m_setCount(0),
      m_id(takeId()),
      m_refCount(0),
      m_flags(0) {}

Style::~Style() { _freeObject(); }

// Object, flags and count go together, after which setsValue answers false for any index. The
// pointers are nulled, so repeated calls do no harm.
void Style::_freeObject() {
  if (m_object) m_object->destroy();
  m_object = nullptr;
  if (m_setFlags) MemoryManager::Free(MEM_MAIN, m_setFlags);
  m_setFlags = nullptr;
  m_setCount = 0;
}

bool Style::_onNewParent() { return objNamedTree::_onNewParent(); }

// Returns how many inheritance steps cls lies below the style's class, or -1 for no match. With C
// derived from B and B from A, a style for A gives 2 for C and 0 for A itself. A null cls matches
// any class at distance 0. Names compare without case, and an unnamed style matches only a request
// without a name.
int Style::isValid(const Class* cls, const char* name) const {
  if (!m_styleClass) return -1;
  if (cls && !cls->isA(m_styleClass)) return -1;
  const char* mine = getName();
  const bool named = mine && *mine;
  const bool asked = name && *name;
  if (named != asked) return -1;
  if (named && strcasecmp(mine, name) != 0) return -1;
  if (!cls) return 0;
  int d = 0;
  for (const Class* c = cls; c && c != m_styleClass; c = c->getParent()) ++d;
  return d;
}

// Keeps the style with the smallest distance in out. An out that already holds a style takes part
// in the contest, so several roots can be searched in turn with the same pointer. The result tells
// whether anything matched, even if out kept its earlier, nearer style.
bool Style::findStyle(objTree* root, const Class* cls, const char* name, StylePtr& out) {
  if (!root) return false;
  if (!out.hasStyle()) out.m_distance = -1;
  bool any = false;
  for (objNode* c = root->getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Style::s_typeInfo) || hxNodeIsA(c, &StyleConfig::s_typeInfo)) continue;
    Style* s = static_cast<Style*>(c);
    int d = s->isValid(cls, name);
    if (d < 0) continue;
    any = true;
    // The strict comparison lets the earlier style win a tie.
    if (!out.hasStyle() || out.m_distance < 0 || d < out.m_distance) out.assign(s, d);
  }
  // A configuration is searched together with the style that owns it. Its own children come first,
  // so they win over equally near ones of the parent.
  if (hxNodeIsA(root, &StyleConfig::s_typeInfo) && hxNodeIsA(root->getParent(), &Style::s_typeInfo))
    any = findStyle(static_cast<objTree*>(root->getParent()), cls, name, out) || any;
  return any;
}

Style* Style::findConfig(const char* name) {
  if (name && *name) {
    for (objNode* c = getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &StyleConfig::s_typeInfo) && strcasecmp(c->getName(), name) == 0)
        return static_cast<Style*>(c);
  }
  // An unknown or empty name falls back to the configuration without a name, when there is one.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &StyleConfig::s_typeInfo) && !*c->getName()) return static_cast<Style*>(c);
  return nullptr;
}

// Finds the most derived root class among the files. Roots A and B, with B derived from A, give B
// in either order; two classes where neither derives from the other fail. The member is set only
// at the end, so a failure leaves it null and isValid then rejects every request.
bool Style::_resolveClass() {
  m_styleClass = nullptr;
  const Class* resolved = nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &File::s_typeInfo)) continue;
    HX_FILE_REF f = static_cast<File*>(c)->getFile();
    if (!::File::valid(f)) continue;
    const Class* root = objSerial::getRootClass(f);
    if (!root) continue;
    if (!resolved || root->isA(resolved)) {
      resolved = root;
    } else if (!resolved->isA(root)) {
      TW_LOG_ERROR("Classes: %s and %s could not be resolved into a single class.\f",
                            resolved->getScopedName(), root->getScopedName());
      return false;
    }
  }
  m_styleClass = resolved;
  return true;
}

// Loads the files in child order into the one existing object, and stops at the first that fails.
// The callers then discard the object.
bool Style::_loadFiles() {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &File::s_typeInfo)) continue;
    HX_FILE_REF f = static_cast<File*>(c)->getFile();
    if (!::File::valid(f)) continue;
    if (!m_object->load(f)) return false;
  }
  return true;
}

// Marks the values in which the loaded object differs from the class defaults. A value that a file
// sets to its default therefore counts as not set.
void Style::_computeSetFlags() {
  const int n = m_styleClass->getValueCount();
  m_setFlags = n > 0 ? static_cast<unsigned char*>(MemoryManager::Alloc(MEM_MAIN, (unsigned long)n)) : nullptr;
  if (!m_setFlags) return;
  memset(m_setFlags, 0, (size_t)n);
  m_setCount = n;
  const ValueTableEntry* table = m_styleClass->getValueTable();
  for (int i = 0; i < n; ++i) {
    const ClassValue* v = table[i].value;
    if (!v) continue;
    // A valid file reference counts as set without a look at the default; an invalid one goes on
    // to the ordinary comparison below.
    if (v->getValueType() == VAL_FILE) {
      HX_FILE_REF* refs = static_cast<HX_FILE_REF*>(v->getMemberAddress(m_object));
      if (refs && ::File::valid(refs[0])) {
        m_setFlags[i] = 1;
        continue;
      }
    }
    if (v->hasDefault() && !v->isDefault(m_object)) m_setFlags[i] = 1;
  }
}

// The first file a style reads (for log lines), or null.
static const char* firstFileName(const objNode* style) {
  for (const objNode* c = style ? style->getChildren() : nullptr; c; c = c->getNext()) {
    if (!hxNodeIsA(c, &Style::File::s_typeInfo)) continue;
    const HX_FILE_REF f = static_cast<const Style::File*>(c)->getFile();
    if (::File::valid(f)) return ::File::getFilename(f);
  }
  return nullptr;
}

// The old object goes first, so a failed load leaves none behind. The flags come last because they
// are read off the members the files have filled in.
bool Style::_loadObject() {
  _freeObject();
  if (!m_styleClass) return false;
  m_object = objSerial::allocateFromData(m_styleClass, firstFileName(this));
  if (!m_object) return false;
  if (!_loadFiles()) {
    _freeObject();
    return false;
  }
  _computeSetFlags();
  return true;
}

bool Style::setsValue(int index) const {
  return m_setFlags && index >= 0 && index < m_setCount && m_setFlags[index] == 1;
}

bool Style::getValue(int index, Value* out, int flags) const {
  (void)flags;
  // The object is tested apart from the flags, because removeReference frees the object but keeps
  // the flags. A set flag also guarantees that the table entry used below is not null.
  if (!out || !m_styleClass || !m_object || !setsValue(index)) return false;
  const ClassValue* v = m_styleClass->getValueTable()[index].value;
  out->reset(MEM_OBJECT);
  out->setup(&v->getType(), MEM_OBJECT);
  v->get(m_object, &out->data, ~0u, MEM_OBJECT);
  return true;
}

void Style::addReference() {
  // The count goes up first in the condition, so it is raised whether or not a load follows. A
  // style without file children has nothing to load on demand.
  if (++m_refCount == 1 && !m_preload && !m_object && _find(&File::s_typeInfo)) _loadObject();
}

void Style::removeReference() {
  // The test for a positive count keeps a surplus call from taking it below zero.
  if (m_refCount > 0 && --m_refCount == 0 && !m_preload && m_object) {
    m_object->destroy();
    m_object = nullptr;
  }
}

// The class must be resolved before loading, since _loadObject gives up without one. The dirty
// flag is cleared even when either step fails, so a broken file is not tried again until something
// marks the style dirty.
void Style::_update() {
  if (!isDirty()) return;
  _resolveClass();
  if (m_preload || m_refCount > 0) _loadObject();
  m_flags &= ~FLAG_DIRTY;
}

// ---------------------------------------------------------------------------
// StyleConfig.

Style* StyleConfig::findConfig(const char* name) {
  objNode* p = getParent();
  return hxNodeIsA(p, &Style::s_typeInfo) ? static_cast<Style*>(p)->findConfig(name) : nullptr;
}

// A configuration takes its class from the parent style instead of deriving it from its files.
// Each valid file with a known root must hold that class or one of its bases; otherwise the class
// stays null and nothing can be loaded.
bool StyleConfig::_resolveClass() {
  m_styleClass = nullptr;
  objNode* p = getParent();
  const Class* cls = hxNodeIsA(p, &Style::s_typeInfo) ? static_cast<Style*>(p)->getStyleClass() : nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (!hxNodeIsA(c, &File::s_typeInfo)) continue;
    HX_FILE_REF f = static_cast<File*>(c)->getFile();
    if (!::File::valid(f)) continue;
    const Class* root = objSerial::getRootClass(f);
    if (root && (!cls || !cls->isA(root))) return false;
  }
  m_styleClass = cls;
  return true;
}

// Builds a separate object from the parent's files first and the configuration's own files after
// them, so the configuration needs to hold only its differences. A failure in either group
// discards the whole object.
bool StyleConfig::_loadObject() {
  _freeObject();
  if (!m_styleClass) return false;
  objNode* p = getParent();
  m_object = objSerial::allocateFromData(m_styleClass, firstFileName(p));
  if (!m_object) return false;
  if (hxNodeIsA(p, &Style::s_typeInfo)) {
    Style* parent = static_cast<Style*>(p);
    for (objNode* c = parent->getChildren(); c; c = c->getNext()) {
      if (!hxNodeIsA(c, &File::s_typeInfo)) continue;
      HX_FILE_REF f = static_cast<File*>(c)->getFile();
      if (::File::valid(f) && !m_object->load(f)) {
        _freeObject();
        return false;
      }
    }
  }
  if (!_loadFiles()) {
    _freeObject();
    return false;
  }
  _computeSetFlags();
  return true;
}

bool StyleConfig::_onNewParent() {
  if (!Style::_onNewParent()) return false;
  // Both class and base values come from the parent, so a new parent style calls for a fresh
  // resolve and load.
  if (hxNodeIsA(getParent(), &Style::s_typeInfo)) markDirty();
  return true;
}
