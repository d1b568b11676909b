// Tree node behaviour: notifications, destruction, names and searches.
#include "platform/object/objNode.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Supplies the default behaviour of a tree node: notifications that run down through the children,
// requests that climb the parent chain, and searches by class, name or dotted path. Adding a child
// is refused at this level. The notification loops read a child's next link after visiting it, so
// a visited child must stay linked until its visit returns.
HX_CLASS_IMPL(objNode, objSerial) {}

void objNode::destroy() {
  // Must come first, while m_parent is still valid; otherwise the parent would keep a pointer to a
  // deleted node.
  _detatchFromParent();
  destroyChildren();
  delete this;
}

// Takes the first child anew each time and so relies on destroy unlinking it; a child that stayed
// linked would be visited again.
void objNode::destroyChildren() {
  while (objNode* child = getChildren()) child->destroy();
}

void objNode::addNamedRoot(const char* name, const objNode* root) {
  if (m_parent) m_parent->addNamedRoot(name, root);
}

void objNode::removeNamedRoot(const char* name, const objNode* root) {
  if (m_parent) m_parent->removeNamedRoot(name, root);
}

objNode* objNode::findNamedRoot(const char* name) const {
  return m_parent ? m_parent->findNamedRoot(name) : nullptr;
}

bool objNode::_addChild(objNode*, objNode*) { return false; }
bool objNode::_addChildBefore(objNode*, objNode*) { return false; }
void objNode::_removeChild(objNode*) {}
void objNode::_moveChild(objNode*, objNode*) {}

// The parent link must already be set, because it is what the whole subtree is told about.
bool objNode::_onNewParent() { return _onNewAncestor(m_parent); }

// Must run while m_parent still names the parent being left.
void objNode::_onLeaveParent() { _onLeaveAncestor(m_parent); }

bool objNode::_onNewAncestor(objNode* ancestor) {
  // The first refusal ends the walk. Siblings visited before it have already accepted and are not
  // told of the refusal here.
  for (objNode* c = getChildren(); c; c = c->m_next)
    if (!c->_onNewAncestor(ancestor)) return false;
  return true;
}

void objNode::_onLeaveAncestor(objNode* ancestor) {
  for (objNode* c = getChildren(); c; c = c->m_next) c->_onLeaveAncestor(ancestor);
}

void objNode::_onNamedRootChanged() {
  for (objNode* c = getChildren(); c; c = c->m_next) c->_onNamedRootChanged();
}

void objNode::_setName(const char*) {}

void objNode::_applyStyle() {
  for (objNode* c = getChildren(); c; c = c->m_next) c->_applyStyle();
}

void objNode::_getStyle(const Class*, const char*, StylePtr&) {}

void objNode::_removeStyle() {
  for (objNode* c = getChildren(); c; c = c->m_next) c->_removeStyle();
}

const objNode::StyleAccess* objNode::s_styleAccess = nullptr;

bool objNode::_findStyle(const Class* cls, const char* name, StylePtr& style) {
  if (!s_styleAccess) return false;
  // Walk up iteratively: each level may only improve the match.
  for (objNode* n = this; n; n = n->m_parent) {
    // The style argument carries the best match so far from level to level, and a held style at
    // distance 0 ends the climb early.
    n->_getStyle(cls, name, style);
    if (s_styleAccess->distance(style) == 0 && s_styleAccess->holds(style)) return true;
  }
  return s_styleAccess->holds(style);
}

namespace {
// A deep copy of a style object: values through _duplicate, then the name and
// the plain children when the copy did not bring them along itself.
objNode* duplicateStyleObject(objNode* node) {
  objSerial* dup = node->_duplicate(node->getClass(), node->getClass(), COPY_CHILDREN);
  if (!dup) return nullptr;
  objNode* copy = static_cast<objNode*>(dup);
  if (!*copy->getName() && *node->getName()) copy->_setName(node->getName());
  if (!copy->getChildren()) {
    for (objNode* c = node->getChildren(); c; c = c->getNext()) {
      // Children of any other kind are left out of the copy.
      if (c->getKind() != NODE_KIND_PLAIN) continue;
      objNode* cc = duplicateStyleObject(c);
      // A copy that cannot be attached has no owner, so it is destroyed, and the remaining
      // children are still tried.
      if (cc && !copy->_addChild(cc, nullptr)) cc->destroy();
    }
  }
  return copy;
}
}  // namespace

void objNode::_copyStyleObjects(objNode* target, const objNode* source, unsigned int kind) {
  if (!target || !source || target == source) return;
  objNode* previous = nullptr;
  for (objNode* c = source->getChildren(); c; c = c->m_next) {
    // A child that the source holds in a container member is merged into the
    // object that the target holds in the same member.
    bool merged = false;
    for (const ContainerMap* m = source->getClass()->getContainerMaps(); m; m = m->next) {
      Base* held = m->get(const_cast<objNode*>(source));
      if (held != static_cast<Base*>(c)) continue;
      if (target->getClass()->isA(source->getClass()) || source->getClass()->isA(target->getClass())) {
        Base* into = m->get(target);
        if (into && into != static_cast<Base*>(target) && hxNodeIsA(into, &objNode::s_typeInfo))
          _copyStyleObjects(static_cast<objNode*>(static_cast<Object*>(into)), c, kind);
      }
      // Set even when the target holds nothing in that member, so a member child is never
      // duplicated as an ordinary one.
      merged = true;
      break;
    }
    if (merged) continue;
    objNode* copy = duplicateStyleObject(c);
    if (!copy) continue;
    // Tags only the top node of the copy; the nodes below it keep the kind they were given when
    // duplicated.
    copy->m_kind = kind;
    // Copies go in front of the target's own children in source order: A and B copied to a target
    // holding X give A, B, X.
    bool added = previous ? target->_addChild(copy, previous) : target->_addChildBefore(copy, target->getChildren());
    if (!added) {
      copy->destroy();
      continue;
    }
    previous = copy;
  }
}

// Takes over the child in every case: after false it has been destroyed and the caller must not
// use it.
bool objNode::_addDisposableChild(objNode* child, objNode* after) {
  if (!child) return false;
  if (_addChild(child, after)) return true;
  child->destroy();
  return false;
}

void objNode::_detatchFromParent() {
  if (m_parent) m_parent->_removeChild(this);
}

bool objNode::ValidateName(const char* name) {
  if (!name || !*name) return false;
  if (!isalpha((unsigned char)name[0]) && name[0] != '_') return false;
  for (const char* p = name + 1; *p; ++p) {
    // The character functions are undefined for negative values, which a plain char may hold,
    // hence the cast.
    unsigned char c = (unsigned char)*p;
    if (isalnum(c) || c == '_') continue;
    // Colons pass only as a pair: "a::b" is accepted, while "a:b" and "a:::b" are refused. The
    // third character is read only once the second is known to be a colon.
    if (c == ':' && p[1] == ':' && p[2] != ':') {
      ++p;
      continue;
    }
    return false;
  }
  return strcasecmp(name, "true") != 0 && strcasecmp(name, "false") != 0;
}

char* objNode::getFullName(char* buffer, unsigned int size, const objNode* root, bool leaveRootOut) const {
  if (!buffer || size == 0) return nullptr;
  buffer[0] = 0;
  // With no root given, the path starts at the nearest node that answers isRoot, or at the top of
  // the tree.
  if (!root) {
    root = this;
    while (!root->isRoot() && root->m_parent) root = root->m_parent;
  }
  // Collect the path from this node up to the root.
  const objNode* chain[256];
  unsigned int depth = 0;
  const objNode* n = this;
  while (n && n != root) {
    if (depth == sizeof(chain) / sizeof(chain[0])) return buffer;  // deeper than any real tree
    chain[depth++] = n;
    n = n->m_parent;
  }
  if (!n) return buffer;  // this node lies outside (above) the given root
  unsigned int len = 0;
  // Unnamed nodes add neither text nor a dot. The last byte is kept for the terminator, so a size
  // of 4 cuts "a.bcd" to "a.b".
  auto append = [&](const char* s) {
    if (!s || !*s) return;
    if (len > 0 && len < size - 1) buffer[len++] = '.';
    while (*s && len < size - 1) buffer[len++] = *s++;
    buffer[len] = 0;
  };
  if (!leaveRootOut) append(root->getName());
  while (depth > 0) append(chain[--depth]->getName());
  return buffer;
}

bool objNode::_nameMatches(const char* component, unsigned int length) const {
  if (!component) return true;
  // The component holds no terminator within its length, so a shorter name
  // differs at its own terminator; an equal run then needs the name to end.
  const char* name = getName();
  // For the path "ab.c" the component is "ab" with length 2: a node named "AB" matches, one named
  // "abc" does not.
  return strncasecmp(name, component, length) == 0 && name[length] == '\0';
}

objNode* objNode::_find(const Class* cls, const objNode* after) const {
  objNode* c = after ? after->m_next : getChildren();
  for (; c; c = c->m_next)
    if (hxNodeIsA(c, cls)) return c;
  return nullptr;
}

objNode* objNode::_find(const Class* cls, const objNode* stop, const objNode* after) const {
  for (objNode* c = after ? after->m_next : getChildren(); c; c = c->m_next) {
    if (hxNodeIsA(c, cls)) return c;
    // Passing the child as its own stop keeps the inner search from climbing back out of that
    // child's subtree.
    if (objNode* r = c->_find(cls, c, nullptr)) return r;
  }
  // This level is exhausted, so the search goes on in the parent with the sibling after this node,
  // until it has finished the level of stop.
  if (this != stop && m_parent) return m_parent->_find(cls, stop, this);
  return nullptr;
}

objNode* objNode::_find(const char* path, const Class* cls, const objNode* stop, const objNode* after,
                        bool deep) const {
  // A leading "..." makes the search look at every depth instead of among the direct children
  // only.
  if (path && strncmp(path, "...", 3) == 0) {
    deep = true;
    path += 3;
  }
  // The first component and the rest.
  const char* comp = path;
  unsigned int compLen = 0;
  const char* rest = nullptr;
  unsigned int index = 0;
  if (path) {
    const char* dot = strchr(path, '.');
    compLen = dot ? (unsigned int)(dot - path) : (unsigned int)strlen(path);
    // Keeps the dots of a deep step: "a...b" splits into "a" and "...b", so the search below "a"
    // turns deep, while "a.b" leaves just "b".
    if (dot) rest = dot[1] == '.' ? dot : dot + 1;
    if (compLen > 0 && comp[compLen - 1] == ']') {
      const char* open = static_cast<const char*>(memchr(comp, '[', compLen));
      if (open) {
        // "item[2]" becomes the name "item" with index 2, which picks the third match; an
        // unreadable number counts as 0.
        if (sscanf(open, "[%u]", &index) != 1) index = 0;
        compLen = (unsigned int)(open - comp);
      }
    }
  }
  unsigned int countdown = index;
  for (objNode* c = after ? after->m_next : getChildren(); c; c = c->m_next) {
    // The class is tested on the last component only; nodes along the way match by name alone.
    if ((rest || hxNodeIsA(c, cls)) && c->_nameMatches(comp, compLen)) {
      if (countdown > 0) {
        --countdown;
      } else if (!rest) {
        return c;
      } else if (objNode* r = c->_find(rest, cls, c, nullptr, false)) {
        return r;
      }
    }
    if (deep && c->getChildren()) {
      // Hands on the component with its index, so each nested search starts a count of its own.
      if (objNode* r = c->_find(path, cls, c, nullptr, true)) return r;
    }
  }
  if (deep && this != stop && m_parent) return m_parent->_find(path, cls, stop, this, true);
  return nullptr;
}

objNode* objNode::_find(const char* path, const Class* cls, const objNode* stop, const objNode* after) const {
  if (path) {
    const char* gt = strchr(path, '>');
    // "name>rest" restarts at the named root and disregards stop and after; "name>" alone answers
    // the root itself if it is of the class.
    if (gt) {
      size_t n = (size_t)(gt - path);
      // The lookup takes a terminated string, so the part before '>' is copied out and released
      // straight after use.
      char* name = static_cast<char*>(MemoryManager::Alloc(MEM_TEMP, n + 1));
      if (!name) return nullptr;
      memcpy(name, path, n);
      name[n] = 0;
      objNode* root = findNamedRoot(name);
      MemoryManager::Free(MEM_TEMP, name);
      if (!root) return nullptr;
      const char* rest = gt + 1;
      if (!*rest) return hxNodeIsA(root, cls) ? root : nullptr;
      return root->_find(rest, cls, root, nullptr, false);
    }
  }
  return _find(path, cls, stop, after, false);
}

objNode* objNode::_findAncestor(const char* name, const Class* cls) const {
  // Starts at the parent, so this node never answers for itself, and the nearest fitting ancestor
  // wins. A null name accepts any name.
  for (objNode* a = m_parent; a; a = a->m_parent) {
    if (!hxNodeIsA(a, cls)) continue;
    if (!name || strcasecmp(a->getName(), name) == 0) return a;
  }
  return nullptr;
}

int objNode::getChildCount(const Class* cls, bool deep) const {
  int count = 0;
  if (!deep) {
    for (objNode* c = _find(cls, nullptr); c; c = _find(cls, c)) ++count;
    return count;
  }
  for (objNode* r = _find(cls, this, nullptr); r; r = r->m_parent->_find(cls, this, r)) ++count;
  return count;
}

bool objNode::loadSettings() {
  const objSerialIO* io = objSerial::getIO();
  // Without an installed handler there is nothing to load, which counts as success.
  return io && io->loadSettings ? io->loadSettings(this) : true;
}

bool objNode::saveSettings() {
  const objSerialIO* io = objSerial::getIO();
  // A missing handler answers true here too, so true does not prove that anything was stored.
  return io && io->saveSettings ? io->saveSettings(this) : true;
}
