// Object tree: insertion positions, moves, notifications, child maps and destroy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/object/objVariable.h"

// Test classes (global: registered classes live at namespace scope).
class ttTreeNode : public objNamedTree {
  HX_CLASS(ttTreeNode)
public:
  ttTreeNode() {}
  // A null log turns recording off. A log that is given must outlive the node, because the
  // destructor still writes to it.
  explicit ttTreeNode(const char* name, unsigned kind = 0, std::vector<std::string>* log = nullptr)
      : objNamedTree(name), m_log(log) {
    setKind(kind);
  }
  ~ttTreeNode() override {
    if (m_log) m_log->push_back(std::string("~") + getName());
  }
  // The parent link is already set when this runs, as the entry reads the parent's name. The entry
  // is written before the refusal, so a refused add is logged as well.
  bool _onNewParent() override {
    if (m_log) m_log->push_back(std::string("new:") + getName() + ">" + getParent()->getName());
    if (m_refuse) return false;
    return objNamedTree::_onNewParent();
  }
  // Runs while the node is still linked to the old parent; the entry needs that parent's name.
  void _onLeaveParent() override {
    if (m_log) m_log->push_back(std::string("leave:") + getName() + "<" + getParent()->getName());
    objNamedTree::_onLeaveParent();
  }
  bool _onNewAncestor(objNode* a) override {
    if (m_log) m_log->push_back(std::string("anc:") + getName());
    return objNamedTree::_onNewAncestor(a);
  }
  std::vector<std::string>* m_log = nullptr;
  bool m_refuse = false;
};
HX_CLASS_IMPL(ttTreeNode, objNamedTree) {}

class ttLeaf : public objNamedNode {
  HX_CLASS(ttLeaf)
public:
  ttLeaf() {}
  explicit ttLeaf(const char* name) : objNamedNode(name) {}
};
HX_CLASS_IMPL(ttLeaf, objNamedNode) {}

class ttHolder : public objNamedTree {
  HX_CLASS(ttHolder)
public:
  // Mapped without a name, so a ttLeaf of any name fills it.
  ttLeaf* m_any = nullptr;
  ttLeaf* m_special = nullptr;
  // Each call of the set function adds an entry, including the null passed when the child leaves.
  std::vector<ttLeaf*> m_seen;
  void onSpecial(ttLeaf* leaf) { m_seen.push_back(leaf); }
};
// The two maps are independent: a leaf named "Special" fills both members, and the second map also
// calls onSpecial. The class must fit as well as the name.
HX_CLASS_IMPL(ttHolder, objNamedTree) {
  REG_CHILD_MAP(nullptr, m_any);
  REG_CHILD_MAP_SET("Special", m_special, &ttHolder::onSpecial);
}

namespace {

// Answers the names in order, joined by commas, and checks on the way that walking back from the
// last child gives the same list. A broken prev link thus fails any test that compares child
// names.
std::string childNames(const objNode* tree) {
  std::string s;
  for (objNode* c = tree->getChildren(); c; c = c->getNext()) {
    if (!s.empty()) s += ",";
    s += c->getName();
  }
  // The backward links must tell the same story.
  std::string back;
  for (objNode* c = tree->getLastChild(); c; c = c->getPrev()) back = std::string(c->getName()) + (back.empty() ? "" : ",") + back;
  EXPECT_EQ(s, back);
  return s;
}

class ObjTree : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(Namespace::initialize()); }
};

TEST_F(ObjTree, InsertionPositions) {
  struct Case {
    const char* name;
    unsigned kinds[3];  // kinds of the existing children a, b, c
    int after;          // -1 null, 0..2 a child, 3 the tree itself, 4 a foreign node
    const char* expected;
  };
  // Passing the tree itself asks for the first place, but a leading run of children of kind 2 or 3
  // stays in front. Kinds {2, 2, 0} give "a,b,x,c". With {1, 2, 0} the run ends at once at a, so x
  // goes first although b has kind 2.
  static const Case kCases[] = {
      {"last by null", {0, 0, 0}, -1, "a,b,c,x"},
      {"after first", {0, 0, 0}, 0, "a,x,b,c"},
      {"after last", {0, 0, 0}, 2, "a,b,c,x"},
      {"first", {0, 0, 0}, 3, "x,a,b,c"},
      {"first behind two style copies", {2, 2, 0}, 3, "a,b,x,c"},
      {"first behind kind 3 and 2", {3, 2, 2}, 3, "a,b,c,x"},
      {"kind 1 is not kept in front", {1, 2, 0}, 3, "x,a,b,c"},
      {"foreign node means last", {0, 0, 0}, 4, "a,b,c,x"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ttTreeNode* tree = new ttTreeNode("t");
    ttTreeNode* kids[3] = {new ttTreeNode("a", c.kinds[0]), new ttTreeNode("b", c.kinds[1]),
                           new ttTreeNode("c", c.kinds[2])};
    for (ttTreeNode* k : kids) ASSERT_TRUE(tree->_addChild(k, nullptr));
    ttTreeNode* foreign = new ttTreeNode("f");
    objNode* after = c.after < 0 ? nullptr : c.after < 3 ? kids[c.after] : c.after == 3 ? tree : foreign;
    EXPECT_TRUE(tree->_addChild(new ttTreeNode("x"), after));
    EXPECT_EQ(childNames(tree), c.expected);
    tree->destroy();
    // The foreign node never joined the tree, so destroying the tree does not reach it.
    foreign->destroy();
  }
}

TEST_F(ObjTree, AddBeforeAndMove) {
  ttTreeNode* tree = new ttTreeNode("t");
  ttTreeNode* a = new ttTreeNode("a", 2);
  ttTreeNode* b = new ttTreeNode("b");
  tree->_addChild(a, nullptr);
  tree->_addChild(b, nullptr);
  tree->_addChildBefore(new ttTreeNode("x"), b);
  EXPECT_EQ(childNames(tree), "a,x,b");
  tree->_addChildBefore(new ttTreeNode("y"), a);  // before the first: first behind the style run
  EXPECT_EQ(childNames(tree), "a,y,x,b");
  tree->_addChildBefore(new ttTreeNode("z"), nullptr);
  EXPECT_EQ(childNames(tree), "a,y,x,b,z");
  tree->_moveChild(b, tree);  // first of all, ahead of the style copy
  EXPECT_EQ(childNames(tree), "b,a,y,x,z");
  tree->_moveChild(b, b);
  EXPECT_EQ(childNames(tree), "b,a,y,x,z");
  tree->_moveChild(b, nullptr);
  EXPECT_EQ(childNames(tree), "a,y,x,z,b");
  // The order is a,y,x,z,b, so the node before the last is z, and a lands between z and b.
  tree->_moveChild(a, tree->getLastChild()->getPrev());
  EXPECT_EQ(childNames(tree), "y,x,z,a,b");
  tree->destroy();
}

TEST_F(ObjTree, RefusalsAndReparenting) {
  std::vector<std::string> log;
  ttTreeNode* p1 = new ttTreeNode("p1", 0, &log);
  ttTreeNode* p2 = new ttTreeNode("p2", 0, &log);
  ttTreeNode* c = new ttTreeNode("c", 0, &log);
  ttTreeNode* g = new ttTreeNode("g", 0, &log);
  EXPECT_FALSE(p1->_addChild(nullptr, nullptr));
  EXPECT_FALSE(p1->_addChild(p1, nullptr));
  ASSERT_TRUE(p1->_addChild(c, nullptr));
  ASSERT_TRUE(c->_addChild(g, nullptr));
  // p1 is the grandparent of g through c. The refusal leaves p1 without a parent and the existing
  // links as they were.
  EXPECT_FALSE(g->_addChild(p1, nullptr));  // a cycle is refused
  EXPECT_EQ(p1->getParent(), nullptr);
  log.clear();
  // Moving to another parent: the old parent's removal notification comes first.
  ASSERT_TRUE(p2->_addChild(c, nullptr));
  // The ancestor notice reaches the moved node and then its child g, although g keeps its direct
  // parent.
  std::vector<std::string> expected = {"leave:c<p1", "new:c>p2", "anc:c", "anc:g"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(p1->getChildren(), nullptr);
  EXPECT_EQ(c->getParent(), p2);
  // A child whose _onNewParent fails is removed again; disposable children are destroyed.
  ttTreeNode* r = new ttTreeNode("r", 0, &log);
  r->m_refuse = true;
  // A failed _addChild leaves r alive and detached, still the caller's to use or destroy, so it
  // can be offered again below.
  EXPECT_FALSE(p1->_addChild(r, nullptr));
  EXPECT_EQ(r->getParent(), nullptr);
  EXPECT_EQ(p1->getChildren(), nullptr);
  log.clear();
  // After the disposable add fails, r points at a destroyed node; the reference turns null and can
  // be asked instead.
  ClassRef watch(r);
  EXPECT_FALSE(p1->_addDisposableChild(r, nullptr));
  EXPECT_EQ(watch.get(), nullptr);
  // Leaves refuse children.
  ttLeaf* leaf = new ttLeaf("leaf");
  ttLeaf* other = new ttLeaf("other");
  EXPECT_FALSE(leaf->_addChild(other, nullptr));
  leaf->destroy();
  other->destroy();
  p1->destroy();
  p2->destroy();
}

TEST_F(ObjTree, DestroyTakesTheSubtree) {
  std::vector<std::string> log;
  ttTreeNode* root = new ttTreeNode("root", 0, &log);
  ttTreeNode* a = new ttTreeNode("a", 0, &log);
  ttTreeNode* b = new ttTreeNode("b", 0, &log);
  ttTreeNode* a1 = new ttTreeNode("a1", 0, &log);
  root->_addChild(a, nullptr);
  root->_addChild(b, nullptr);
  a->_addChild(a1, nullptr);
  ClassPtr<ttTreeNode> ra(a), ra1(a1), rb(b);
  log.clear();
  a->destroy();
  // The node leaves its own parent first, then its child leaves it, and the child is deleted
  // before the parent.
  std::vector<std::string> expected = {"leave:a<root", "leave:a1<a", "~a1", "~a"};
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(ra || ra1);
  EXPECT_EQ(childNames(root), "b");
  root->destroyChildren();
  EXPECT_FALSE(rb);
  EXPECT_EQ(root->getChildren(), nullptr);
  root->destroy();
}

TEST_F(ObjTree, ChildMaps) {
  ttHolder* h = new ttHolder;
  ttLeaf* one = new ttLeaf("one");
  ttLeaf* two = new ttLeaf("two");
  ttLeaf* special = new ttLeaf("SPECIAL");
  ttTreeNode* notLeaf = new ttTreeNode("special");
  EXPECT_TRUE(h->_isMappedChild(one));
  // The name fits the "Special" map when case is ignored, but the class is not ttLeaf. Such a node
  // can still be added as an ordinary child; it just sets no member.
  EXPECT_FALSE(h->_isMappedChild(notLeaf));
  h->_addChild(notLeaf, nullptr);
  EXPECT_EQ(h->m_any, nullptr);
  EXPECT_EQ(h->m_special, nullptr);
  h->_addChild(one, nullptr);
  EXPECT_EQ(h->m_any, one);
  h->_addChild(two, nullptr);  // a second match replaces the member
  EXPECT_EQ(h->m_any, two);
  h->_addChild(special, nullptr);  // names compare case-insensitively
  EXPECT_EQ(h->m_special, special);
  EXPECT_EQ(h->m_any, special);
  ASSERT_EQ(h->m_seen.size(), 1u);
  EXPECT_EQ(h->m_seen[0], special);
  // Removing a mapped child clears the member and tells the set function.
  h->_removeChild(special);
  EXPECT_EQ(h->m_special, nullptr);
  // The member becomes null and does not fall back to one or two, though both are still children.
  EXPECT_EQ(h->m_any, nullptr);
  ASSERT_EQ(h->m_seen.size(), 2u);
  EXPECT_EQ(h->m_seen[1], nullptr);
  // A removed child no longer belongs to the holder, so it is destroyed here by hand.
  special->destroy();
  two->destroy();  // destroying detaches and clears as well
  EXPECT_EQ(h->m_any, nullptr);
  h->destroy();
}

TEST_F(ObjTree, VariablesReadOnlyWhatFits) {
  objTree* tree = new objTree;
  objVariable* v = new objVariable;
  EXPECT_TRUE(tree->addVariable(v));
  EXPECT_EQ(tree->getLastChild(), v);
  ValueType t(VAL_INT32, 1);
  v->value().setup(&t, MEM_OBJECT);
  unsigned u = 7;
  int i = 0;
  float f = 0;
  EXPECT_FALSE(v->get(u));  // 0 is not a valid unsigned
  // A failed read leaves the caller's variable untouched.
  EXPECT_EQ(u, 7u);
  v->value().data.data.i32 = 5;
  EXPECT_TRUE(v->get(u));
  EXPECT_EQ(u, 5u);
  EXPECT_TRUE(v->get(i));
  // The stored value is an integer, and it is not converted to float.
  EXPECT_FALSE(v->get(f));
  ValueType rgb(VAL_FLOAT32, 3);
  v->value().setup(&rgb, MEM_OBJECT);
  float col[4] = {0, 0, 0, 0};
  EXPECT_TRUE(v->getColour(col));
  // Three floats are stored and the array started at zero, so the 1 in the fourth place was filled
  // in by getColour.
  EXPECT_EQ(col[3], 1.0f);
  tree->destroy();
}

}  // namespace
