// Tree nodes with a name: a leaf (objNamedNode) and a tree (objNamedTree).
// Names are owned copies in memory category 10.
#pragma once

#include "platform/object/objTree.h"

// Owned copy of a node name (category 10); none stands for the empty name.
class objName {
public:
  objName() : m_text(nullptr) {}
  ~objName() { set(nullptr); }
  objName(const objName&) = delete;
  objName& operator=(const objName&) = delete;
  // Releases the old name and keeps a copy; null or empty leaves no name.
  void set(const char* text);
  const char* get() const { return m_text ? m_text : ""; }

private:
  char* m_text;
};

class objNamedNode : public objNode {
  HX_CLASS(objNamedNode)
public:
  objNamedNode() {}
  explicit objNamedNode(const char* name) { m_name.set(name); }
  const char* getName() const override { return m_name.get(); }
  void _setName(const char* name) override { m_name.set(name); }

private:
  objName m_name;
};

class objNamedTree : public objTree {
  HX_CLASS(objNamedTree)
public:
  objNamedTree() {}
  explicit objNamedTree(const char* name) { m_name.set(name); }
  const char* getName() const override { return m_name.get(); }
  void _setName(const char* name) override { m_name.set(name); }

private:
  objName m_name;
};
