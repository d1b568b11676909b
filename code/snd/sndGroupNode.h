// A handle group's place in a driver's tree of named groups: its name, its
// volume fade and mute, and its links. Both sound drivers keep their groups
// as records of type T that derive from GroupNode<T>.
#pragma once

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "snd/sndFade.h"

namespace snd {

template <class T>
struct GroupNode {
  char name[32] = {};
  Fade volume;
  bool muted = false;
  int id = -1;
  T* parent = nullptr;
  T* nextSibling = nullptr;
  T* firstChild = nullptr;

  // Whether a group called `name` may be made below `parent`: a name with no
  // dot, and, unless it is empty (a root, which needs no parent), a parent
  // that has no child of that name (case ignored).
  static bool s_mayCreate(const T* parent, const char* name) {
    if (!name || std::strchr(name, '.')) return false;
    if (!*name) return true;
    if (!parent) return false;
    for (const T* c = parent->firstChild; c; c = c->nextSibling)
      if (strcasecmp(c->name, name) == 0) return false;
    return true;
  }

  // Becomes the first child of `p`, called `childName` (its first 31
  // characters).
  void attach(T* p, const char* childName) {
    parent = p;
    nextSibling = p->firstChild;
    p->firstChild = static_cast<T*>(this);
    std::strncpy(name, childName, sizeof name - 1);
    name[sizeof name - 1] = '\0';
  }

  // Leaves the parent's list and orphans the children, so no walk reaches
  // the record once it is freed.
  void detach() {
    if (parent)
      for (T** link = &parent->firstChild; *link; link = &(*link)->nextSibling)
        if (*link == this) {
          *link = nextSibling;
          break;
        }
    for (T* c = firstChild; c; c = c->nextSibling) c->parent = nullptr;
  }

  // The group a dotted path of names ("sfx.ui") names below this one, each
  // name matched whole with case ignored; null when a name matches none.
  T* find(const char* path) {
    T* at = static_cast<T*>(this);
    const char* segment = path;
    for (;;) {
      const char* dot = std::strchr(segment, '.');
      const size_t length = dot ? size_t(dot - segment) : std::strlen(segment);
      T* found = nullptr;
      for (T* c = at->firstChild; c && !found; c = c->nextSibling)
        if (std::strlen(c->name) == length && strncasecmp(c->name, segment, length) == 0) found = c;
      if (!found) return nullptr;
      at = found;
      if (!dot) return at;
      segment = dot + 1;
    }
  }
};

}  // namespace snd
