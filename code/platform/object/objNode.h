// A node of the object tree: parent and siblings, notifications, named roots,
// style hooks, names and the class and path searches every subsystem uses.
#pragma once

#include "platform/object/objSerial.h"

class Style;
class StylePtr;
class objVariable;

// Kinds of node: 0 made by the tree or a loader; 1 never copied; 2 and above
// are style copies, kept at the front of their parent's children.
enum e_NodeKind : unsigned int { NODE_KIND_PLAIN = 0, NODE_KIND_TRANSIENT = 1, NODE_KIND_STYLE = 2 };

class objNode : public objSerial {
  HX_CLASS(objNode)
public:
  objNode() : m_kind(0), m_parent(nullptr), m_next(nullptr), m_prev(nullptr) {}
  // Plain destruction never touches the tree: use destroy.
  ~objNode() override {}

  // Detaches from the parent, destroys the subtree depth first, deletes the node.
  void destroy() override;
  bool isRoot() const override { return m_parent == nullptr; }

  // Named roots: a subtree registers a node under a name with an ancestor
  // that keeps them; the base passes each request to the parent.
  virtual void addNamedRoot(const char* name, const objNode* root);
  virtual void removeNamedRoot(const char* name, const objNode* root);
  virtual objNode* findNamedRoot(const char* name) const;
  virtual Style* getStyle() const { return nullptr; }
  // The node's name; never null (the empty text when it has none).
  virtual const char* getName() const { return ""; }
  virtual objNode* getChildren() const { return nullptr; }
  virtual objNode* getLastChild() const { return nullptr; }
  virtual bool _settingsEnabled() const { return true; }
  // Tree operations: leaf nodes refuse or do nothing (see objTree).
  virtual bool _addChild(objNode* child, objNode* after);
  virtual bool _addChildBefore(objNode* child, objNode* before);
  virtual void _removeChild(objNode* child);
  virtual void _moveChild(objNode* child, objNode* after);
  // Called after the node was linked under a parent; false refuses the addition.
  virtual bool _onNewParent();
  // Called before the node is unlinked from its parent (the parent is still set).
  virtual void _onLeaveParent();
  virtual bool _onNewAncestor(objNode* ancestor);
  virtual void _onLeaveAncestor(objNode* ancestor);
  virtual void _onNamedRootChanged();
  virtual void _setName(const char* name);
  virtual void _applyStyle();
  virtual bool _canApplyStyle() const { return true; }
  virtual void _getStyle(const Class* cls, const char* name, StylePtr& style);
  virtual void _removeStyle();
  virtual void _updateStyle() {}
  virtual void _updateStyleMap() {}
  // The style search: this node's _getStyle, then (unless that found an exact
  // match) the same search on the nearest ancestor into the same StylePtr,
  // which keeps the closest match. True when the StylePtr holds a style.
  bool _findStyle(const Class* cls, const char* name, StylePtr& style);
  // Copies every child of source into target ahead of target's own children,
  // in source order, each copy tagged with `kind` (the style's id); children
  // held in container maps of the source's class are merged into the objects
  // that target holds in the same members, recursively.
  static void _copyStyleObjects(objNode* target, const objNode* source, unsigned int kind);

  // The style library (above this one) tells the tree how to read a StylePtr.
  struct StyleAccess {
    int (*distance)(const StylePtr& style);  // -1 when it holds no style
    bool (*holds)(const StylePtr& style);
  };
  static void setStyleAccess(const StyleAccess* access) { s_styleAccess = access; }

  objNode* getParent() const { return m_parent; }
  objNode* getNext() const { return m_next; }
  objNode* getPrev() const { return m_prev; }
  unsigned int getKind() const { return m_kind; }
  void setKind(unsigned int kind) { m_kind = kind; }

  // _addChild; when refused the child is destroyed. False for a null child.
  bool _addDisposableChild(objNode* child, objNode* after);
  // Removes this node from its parent, when it has one.
  void _detatchFromParent();
  // Destroys every child (each detaches itself first).
  void destroyChildren();

  // A name made of letters, digits, "_" and "::" pairs, not starting with a
  // digit, and not "true" or "false" (any case).
  static bool ValidateName(const char* name);
  // The names from root (null: the topmost node) down to this node joined by
  // "."; nodes with an empty name add nothing. Null for a null buffer or size 0.
  char* getFullName(char* buffer, unsigned int size, const objNode* root = nullptr, bool leaveRootOut = false) const;

  // First direct child after `after` (from the first when null) of the class.
  objNode* _find(const Class* cls, const objNode* after = nullptr) const;
  // Depth-first pre-order search for the class; the continuation after a
  // result R is R's parent's search with R as `after` and the same stop node.
  objNode* _find(const Class* cls, const objNode* stop, const objNode* after) const;
  // Path search: "a.b.c", "name[n]" (the n-th match among one node's
  // children), "...x" (anywhere below), "root>rest" (a named root).
  objNode* _find(const char* path, const Class* cls, const objNode* stop, const objNode* after) const;
  objNode* _find(const char* path, const Class* cls, const objNode* stop, const objNode* after, bool deep) const;
  // The first ancestor of the class (with a name: whose name also matches).
  objNode* _findAncestor(const char* name, const Class* cls) const;
  // Matches of the class among the children (deep: the whole search below).
  int getChildCount(const Class* cls, bool deep) const;

  template <class T>
  T* find(const char* path) const {
    return static_cast<T*>(_find(path, &T::s_typeInfo, this, nullptr));
  }
  template <class T>
  T* findChild(const objNode* after = nullptr) const {
    return static_cast<T*>(_find(&T::s_typeInfo, after));
  }
  template <class T>
  T* findAncestor(const char* name = nullptr) const {
    return static_cast<T*>(_findAncestor(name, &T::s_typeInfo));
  }

  // The settings pass of this node and its subtree; true when there is no
  // settings file.
  bool loadSettings();
  bool saveSettings();

protected:
  static const StyleAccess* s_styleAccess;
  bool _nameMatches(const char* component, unsigned int length) const;

  unsigned int m_kind;
  objNode* m_parent;
  objNode* m_next;
  objNode* m_prev;

  friend class objTree;
};

// The is-a test on a node (null gives false).
inline bool hxNodeIsA(const Base* object, const Class* cls) {
  return object && (!cls || object->getClass()->isA(cls));
}
