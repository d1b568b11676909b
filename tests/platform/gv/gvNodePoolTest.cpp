// Node pool of a document: block reuse and release, and trees read into the
// pool edited through the tree operations and the cursor (mixed with nodes
// made with new), replaced by later reads and refused reads.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "GvTestSupport.h"
#include "platform/gv/gvFileIter.h"
#include "platform/gv/gvNodePool.h"

using namespace gvtest;

namespace {

TEST(gvNodePool, BlocksAreReusedPerClassAndReleasedTogether) {
  EXPECT_EQ(gvNodePool::sizeClass(0), 0u);
  EXPECT_EQ(gvNodePool::sizeClass(1), 1u);
  EXPECT_EQ(gvNodePool::sizeClass(8), 1u);
  EXPECT_EQ(gvNodePool::sizeClass(9), 2u);
  EXPECT_EQ(gvNodePool::sizeClass(gvNodePool::kMaxSize), gvNodePool::kClassCount);
  EXPECT_EQ(gvNodePool::sizeClass(gvNodePool::kMaxSize + 1), 0u);

  gvNodePool pool;
  // Enough blocks of every class to span several chunks; none overlap.
  std::set<unsigned char*> seen;
  for (unsigned cls = 1; cls <= gvNodePool::kClassCount; ++cls) {
    for (int i = 0; i < 200; ++i) {
      unsigned char* p = static_cast<unsigned char*>(pool.alloc(cls));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      memset(p, 0xA5, cls * gvNodePool::kGranule);
      auto next = seen.upper_bound(p);
      if (next != seen.end()) {
        EXPECT_GE(*next, p + cls * gvNodePool::kGranule);
      }
      EXPECT_TRUE(seen.insert(p).second);
    }
  }
  const size_t reserved = pool.bytesReserved();
  EXPECT_GT(reserved, 0u);
  // A freed block is the next one of its class; other classes do not see it.
  void* a = pool.alloc(5);
  pool.free(a, 5);
  void* b = pool.alloc(6);
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.alloc(5), a);
  EXPECT_EQ(pool.bytesReserved(), reserved);

  gvNodePool other;
  pool.swap(other);
  EXPECT_EQ(pool.bytesReserved(), 0u);
  EXPECT_EQ(other.bytesReserved(), reserved);
  other.release();
  EXPECT_EQ(other.bytesReserved(), 0u);
  EXPECT_NE(other.alloc(3), nullptr);  // usable again after a release
}

class gvNodePoolDoc : public GvTest {
protected:
  static std::string sourceText() {
    return "s = \"short text\";\nl = [ 1, 2, 3, 4 ];\nf = [ 1.5, 2.5 ];\nu = T( \"wide\" );\n"
           "big = \"" + std::string(600, 'x') + "\";\n"
           "G A { x = 1; t = \"in A\"; H { y = [ 7, 8 ]; } }\nG B { x = 2; t = \"in B\"; }\n";
  }
  // A binary image holding every payload kind the reader pools.
  static std::string image() {
    gvFile src;
    EXPECT_TRUE(loadText(src, sourceText()));
    return saveBinary(src);
  }

  // Replaced texts, a list written in place and one retyped, new values and a
  // new group made with new beside pooled ones, a removed group with pooled
  // children and a removed value.
  static void edit(gvFileIter& it) {
    gvFile& doc = *it.getDocument();
    char* s = const_cast<char*>("replaced, and longer than before");
    ASSERT_EQ(it.updateValue("s", &s, MEM_TEMP, nullptr), GV_WRITE);
    unsigned int list[4] = {9, 8, 7, 6};
    ASSERT_EQ(it.updateValue("l", 4, list, nullptr), GV_WRITE);
    int three[3] = {1, 2, 3};
    ASSERT_EQ(it.updateValue("f", 3, three, nullptr), GV_WRITE);
    char* big = const_cast<char*>("small now");
    ASSERT_EQ(it.updateValue("big", &big, MEM_TEMP, nullptr), GV_WRITE);
    int fresh = 5;
    ASSERT_EQ(it.updateValue("fresh", &fresh, 0), GV_WRITE);
    ASSERT_EQ(it.createGroup("N", "made"), GV_WRITE);
    ASSERT_EQ(it.updateValue("z", &fresh, 0), GV_WRITE);
    ASSERT_EQ(it.getParent(), GV_WRITE);
    ASSERT_EQ(it.beginGroup("G", "A"), GV_WRITE);
    ASSERT_EQ(it.removeGroup(), GV_WRITE);
    {
      MutexLock lock(doc.getLock());
      gvGroup* root = doc.getRoot();
      gvValue* u = findValue(doc, root, "u");
      ASSERT_NE(u, nullptr);
      gvValue* prev = nullptr;
      for (gvValue* v = root->firstValue; v != u; v = v->next) prev = v;
      (prev ? prev->next : root->firstValue) = u->next;
      if (root->lastValue == u) root->lastValue = prev;
      doc._freeValue(u);
    }
    int again[2] = {4, 4};
    ASSERT_EQ(it.updateValue("again", 2, again, nullptr), GV_WRITE);
  }
};

TEST_F(gvNodePoolDoc, PooledTreeEditedThroughTheTreeOperations) {
  const std::string bin = image();
  gvFileIter it(GV_WRITE);
  ASSERT_EQ(it.load(reinterpret_cast<const uint8_t*>(bin.data()), static_cast<uint32_t>(bin.size())), GV_READ);
  ASSERT_NO_FATAL_FAILURE(edit(it));
  gvFile& doc = *it.getDocument();

  // The same edits on the text reader's tree (payloads on the heap) give the
  // same tree.
  gvFileIter viaText(GV_WRITE);
  const std::string text = sourceText();
  ASSERT_EQ(viaText.load(reinterpret_cast<const uint8_t*>(text.c_str()), static_cast<uint32_t>(text.size() + 1)),
            GV_READ);
  ASSERT_NO_FATAL_FAILURE(edit(viaText));
  std::string why;
  EXPECT_TRUE(treesEqual(doc.getRoot(), viaText.getDocument()->getRoot(), &why)) << why;
  gvGroup* root = doc.getRoot();
  EXPECT_STREQ(findValue(doc, root, "s")->value.data.data.str, "replaced, and longer than before");
  const gvValue* l = findValue(doc, root, "l");
  ASSERT_EQ(l->value.type.count, 4u);
  const unsigned int* stored = static_cast<const unsigned int*>(l->value.data.data.p);
  EXPECT_EQ(stored[0], 9u);
  EXPECT_EQ(stored[3], 6u);
  EXPECT_EQ(findValue(doc, root, "u"), nullptr);
  EXPECT_EQ(findGroup(doc, root, "G", "A"), nullptr);
  EXPECT_NE(findGroup(doc, root, "N", "made"), nullptr);

  // The edited tree survives its own binary round trip, then a reload
  // replaces it (tree and pool) and a reset empties it.
  gvFile back;
  ASSERT_TRUE(loadBinary(back, saveBinary(doc)));
  EXPECT_TRUE(treesEqual(back.getRoot(), doc.getRoot(), &why)) << why;
  ASSERT_EQ(it.load(reinterpret_cast<const uint8_t*>(bin.data()), static_cast<uint32_t>(bin.size())), GV_READ);
  EXPECT_NE(findGroup(doc, doc.getRoot(), "G", "A"), nullptr);
  doc.reset();
  EXPECT_EQ(countValues(doc.getRoot()) + countChildren(doc.getRoot()), 0);
}

TEST_F(gvNodePoolDoc, RefusedReadKeepsThePooledTree) {
  const std::string bin = image();
  gvFile doc;
  ASSERT_TRUE(loadBinary(doc, bin));
  gvFile copy;
  ASSERT_TRUE(loadBinary(copy, bin));
  // A cut inside an item fails without touching the tree read before (a cut
  // between items reads the items before it); the text reader's partial
  // trees replace it and go cleanly.
  LogCapture quiet;
  int refused = 0;
  for (size_t cut = 20; cut < bin.size(); ++cut) {
    SCOPED_TRACE(cut);
    if (loadBinary(doc, bin.substr(0, cut))) {
      ASSERT_TRUE(loadBinary(doc, bin));
      continue;
    }
    ++refused;
    std::string why;
    ASSERT_TRUE(treesEqual(doc.getRoot(), copy.getRoot(), &why)) << why;
  }
  EXPECT_GT(refused, 0);
  // Statements the text reader drops (a duplicate, a broken list, a group
  // with a broken value) free their nodes back into the pool being read.
  loadText(doc, "a = 1; a = 2; b = [1, 2; G { c = \"x\"; e = = 1; } d = = 3; f = 4;");
  EXPECT_NE(findValue(doc, doc.getRoot(), "a"), nullptr);
  EXPECT_NE(findValue(doc, doc.getRoot(), "f"), nullptr);
  ASSERT_TRUE(loadBinary(doc, bin));
  std::string why;
  EXPECT_TRUE(treesEqual(doc.getRoot(), copy.getRoot(), &why)) << why;
}

}  // namespace
