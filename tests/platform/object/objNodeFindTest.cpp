// Node searches by class and path, named roots, full names and name validation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <strings.h>

#include "platform/object/objNamedNode.h"

// A top node that keeps named roots.
class ttRootNode : public objNamedTree {
  HX_CLASS(ttRootNode)
public:
  // Both pointers are stored as given, so the name and the node must outlive every lookup. There
  // is room for four entries; the fixture below adds one.
  void addNamedRoot(const char* name, const objNode* root) override {
    m_names[m_count] = name;
    m_roots[m_count++] = root;
  }
  // Scans the entries in the order they were added and ignores case, so "cursor" finds the root
  // added as "Cursor". An unknown name gives null, which is how a path such as "Nowhere>Arrow"
  // ends without a result.
  objNode* findNamedRoot(const char* name) const override {
    for (int i = 0; i < m_count; ++i)
      if (strcasecmp(m_names[i], name) == 0) return const_cast<objNode*>(m_roots[i]);
    return nullptr;
  }
  const char* m_names[4] = {};
  const objNode* m_roots[4] = {};
  int m_count = 0;
};
HX_CLASS_IMPL(ttRootNode, objNamedTree) {}

class ttFindLeaf : public objNamedNode {
  HX_CLASS(ttFindLeaf)
public:
  ttFindLeaf() {}
};
HX_CLASS_IMPL(ttFindLeaf, objNamedNode) {}

namespace {

// Builds one tree for all searches: Top holds Game, three leaves called Item, and CursorNode. Game
// holds Population, Other and Tutorial, in that order. The expected results depend on this order,
// because searches return the first match.
class ObjFind : public ::testing::Test {
protected:
  // A null second argument to _addChild appends, so siblings stand in the order of creation. With
  // a null parent the node stays detached and the caller must destroy it.
  objNamedTree* tree(objNode* parent, const char* name) {
    objNamedTree* t = new objNamedTree(name);
    if (parent) parent->_addChild(t, nullptr);
    return t;
  }
  ttFindLeaf* leaf(objNode* parent, const char* name) {
    ttFindLeaf* l = new ttFindLeaf;
    l->_setName(name);
    parent->_addChild(l, nullptr);
    return l;
  }
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    root = new ttRootNode;
    root->_setName("Top");
    game = tree(root, "Game");
    objNamedTree* pop = tree(game, "Population");
    popValue = leaf(pop, "Value");
    objNamedTree* other = tree(game, "Other");
    leaf(other, "Value");
    objNamedTree* tut = tree(game, "Tutorial");
    objNamedTree* steps = tree(tut, "Steps");
    header = leaf(steps, "Header");
    // The three leaves share one name, so a path can tell them apart by index alone.
    for (int i = 0; i < 3; ++i) items[i] = leaf(root, "Item");
    cursor = tree(root, "CursorNode");
    cursorChild = leaf(cursor, "Arrow");
    // The registered name differs from the node's own name, CursorNode. A hit through "Cursor>"
    // therefore comes from the table of named roots and not from a match on a child's name.
    root->addNamedRoot("Cursor", cursor);
  }
  // Destroying the top takes the whole tree with it, so the other pointers need no cleanup.
  void TearDown() override { root->destroy(); }

  ttRootNode* root;
  objNamedTree* game;
  ttFindLeaf* popValue;
  ttFindLeaf* header;
  ttFindLeaf* items[3];
  objNamedTree* cursor;
  ttFindLeaf* cursorChild;
};

TEST_F(ObjFind, Paths) {
  objNode* got;
  EXPECT_EQ(root->_find("...Population.Value", &ttFindLeaf::s_typeInfo, root, nullptr), popValue);
  // A null class accepts a node of any class, and path names ignore case.
  EXPECT_EQ(root->_find("...population.VALUE", nullptr, root, nullptr), popValue);
  EXPECT_EQ(root->_find("...Tutorial...Header", &ttFindLeaf::s_typeInfo, root, nullptr), header);
  EXPECT_EQ(root->_find("Game.Tutorial.Steps.Header", &ttFindLeaf::s_typeInfo, root, nullptr), header);
  // A single dot steps to a direct child. Header lies under Steps, not directly under Tutorial, so
  // this fails where "...Tutorial...Header" succeeds.
  EXPECT_EQ(root->_find("Game.Tutorial.Header", &ttFindLeaf::s_typeInfo, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("...Header", &objNamedTree::s_typeInfo, root, nullptr), nullptr);  // wrong class
  EXPECT_EQ(root->_find("Item", &ttFindLeaf::s_typeInfo, root, nullptr), items[0]);
  // Indices count from zero among children of the same name: Item[0] is the plain "Item", and
  // Item[3] is past the last of three.
  EXPECT_EQ(root->_find("Item[1]", &ttFindLeaf::s_typeInfo, root, nullptr), items[1]);
  EXPECT_EQ(root->_find("Item[2]", &ttFindLeaf::s_typeInfo, root, nullptr), items[2]);
  EXPECT_EQ(root->_find("Item[3]", &ttFindLeaf::s_typeInfo, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("Item[x]", &ttFindLeaf::s_typeInfo, root, nullptr), items[0]);  // unreadable: 0
  // With nothing after the ">" the named root itself is the result, and the class is still
  // checked: the next line asks for a leaf and gets null.
  EXPECT_EQ(root->_find("Cursor>", &objNamedTree::s_typeInfo, root, nullptr), cursor);
  EXPECT_EQ(root->_find("Cursor>", &ttFindLeaf::s_typeInfo, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("cursor>Arrow", &ttFindLeaf::s_typeInfo, root, nullptr), cursorChild);
  // Named roots are kept on the top node, yet a search started at a leaf deep in the tree reaches
  // them too.
  EXPECT_EQ(popValue->_find("Cursor>Arrow", &ttFindLeaf::s_typeInfo, popValue, nullptr), cursorChild);
  EXPECT_EQ(root->_find("Nowhere>Arrow", nullptr, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("Missing", nullptr, root, nullptr), nullptr);
  // A name matches whole: neither a prefix of it nor a longer one does.
  EXPECT_EQ(root->_find("...Populat.Value", nullptr, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("...Population.ValueX", nullptr, root, nullptr), nullptr);
  EXPECT_EQ(root->_find("Game.Population.Valu", nullptr, root, nullptr), nullptr);
  // Continuing a deep search after a result finds the next match.
  got = root->_find("...Value", &ttFindLeaf::s_typeInfo, root, nullptr);
  ASSERT_EQ(got, popValue);
  // The search resumes from Population, the parent of the last hit, with that hit as the last
  // argument. Population has no further match, so the result comes from the next branch, Other.
  got = got->getParent()->_find("...Value", &ttFindLeaf::s_typeInfo, root, got);
  ASSERT_NE(got, nullptr);
  EXPECT_STREQ(got->getParent()->getName(), "Other");
  EXPECT_EQ(root->find<ttFindLeaf>("Game.Population.Value"), popValue);
}

TEST_F(ObjFind, ClassSearchesAncestorsAndCounts) {
  // The form without a path looks at direct children: it skips the leaves inside Game and returns
  // the first Item. Passing a previous result continues with the next sibling.
  EXPECT_EQ(root->_find(&ttFindLeaf::s_typeInfo, nullptr), items[0]);
  EXPECT_EQ(root->_find(&ttFindLeaf::s_typeInfo, items[0]), items[1]);
  EXPECT_EQ(root->_find(&ttFindLeaf::s_typeInfo, root, nullptr), popValue);  // depth first
  EXPECT_EQ(root->getChildCount(&ttFindLeaf::s_typeInfo, false), 3);
  // Seven leaves in the whole tree: two called Value, Header, three Items and Arrow. The count
  // without recursion above sees just the Items.
  EXPECT_EQ(root->getChildCount(&ttFindLeaf::s_typeInfo, true), 7);
  EXPECT_EQ(root->getChildCount(&objNamedTree::s_typeInfo, false), 2);
  EXPECT_EQ(header->_findAncestor(nullptr, &objNamedTree::s_typeInfo)->getName(), std::string("Steps"));
  // Steps and Tutorial have the right class too, but the name makes the search climb past them to
  // Game.
  EXPECT_EQ(header->_findAncestor("GAME", &objNamedTree::s_typeInfo), game);
  EXPECT_EQ(header->_findAncestor("Top", &ttRootNode::s_typeInfo), root);
  EXPECT_EQ(header->_findAncestor("Game", &ttRootNode::s_typeInfo), nullptr);  // name match, other class
}

TEST_F(ObjFind, FullNames) {
  char buf[64];
  EXPECT_STREQ(header->getFullName(buf, sizeof buf), "Top.Game.Tutorial.Steps.Header");
  EXPECT_STREQ(header->getFullName(buf, sizeof buf, nullptr, true), "Game.Tutorial.Steps.Header");
  EXPECT_STREQ(header->getFullName(buf, sizeof buf, game), "Game.Tutorial.Steps.Header");
  // The third argument names the ancestor where the name starts, and true leaves that ancestor's
  // own name out.
  EXPECT_STREQ(header->getFullName(buf, sizeof buf, game, true), "Tutorial.Steps.Header");
  EXPECT_STREQ(game->getFullName(buf, sizeof buf, game), "Game");
  EXPECT_STREQ(game->getFullName(buf, sizeof buf, game, true), "");
  EXPECT_STREQ(game->getFullName(buf, sizeof buf, header), "");  // above the root
  // Nine bytes hold eight characters and the terminator, so the name is cut after "Top.Game".
  EXPECT_STREQ(header->getFullName(buf, 9), "Top.Game");
  EXPECT_EQ(header->getFullName(nullptr, 10), nullptr);
  EXPECT_EQ(header->getFullName(buf, 0), nullptr);
  objNamedTree* unnamed = new objNamedTree;
  game->_addChild(unnamed, nullptr);
  ttFindLeaf* under = leaf(unnamed, "Under");
  // A node without a name adds no segment, so no double dot appears.
  EXPECT_STREQ(under->getFullName(buf, sizeof buf), "Top.Game.Under");
}

TEST(ObjNodeNames, ValidateName) {
  struct Case {
    const char* name;
    bool ok;
  };
  // A name starts with a letter or underscore. Colons pass as a pair after the start, so "ab::" is
  // accepted, while one or three in a row are refused. TRUE and False are refused whatever their
  // case, but "truex" is a name.
  static const Case kCases[] = {
      {"_a1", true},     {"ab::cd", true}, {"ab::", true},    {"Name_2", true},   {"1abc", false},
      {"a:b", false},    {"a:::b", false}, {"TRUE", false},   {"False", false},   {"", false},
      {"a b", false},    {"a.b", false},   {"truex", true},   {"::a", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(objNode::ValidateName(c.name), c.ok);
  }
  EXPECT_FALSE(objNode::ValidateName(nullptr));
  objNamedNode n;
  n._setName("abc");
  EXPECT_STREQ(n.getName(), "abc");
  n._setName("");
  EXPECT_STREQ(n.getName(), "");
}

}  // namespace
