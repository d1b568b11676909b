// Weak references: cleared when their object dies, moved between objects,
// and destroyed before their object.
#include <gtest/gtest.h>

#include "platform/object/objNamedNode.h"

namespace {

// Counts the references in an object's list.
int refCount(const Object* o) {
  int n = 0;
  for (ClassRef* r = o->getFirstRef(); r; r = r->nextRef()) ++n;
  return n;
}

// A reference that records that its object went away (through the virtual set).
class NotifyRef : public ClassRef {
public:
  int* cleared = nullptr;
  void set(Object* o) override {
    if (!o && get() && cleared) ++*cleared;
    ClassRef::set(o);
  }
};

TEST(ClassRef, ThreeReferencesClearedWhenObjectDies) {
  Namespace::initialize();
  objNamedNode* a = new objNamedNode("a");
  objNamedNode* b = new objNamedNode("b");
  ClassPtr<objNamedNode> r1(a), r2(a), r3(a);
  EXPECT_EQ(refCount(a), 3);
  EXPECT_EQ(a->getFirstRef(), &r3);  // most recently set first
  a->destroy();
  EXPECT_EQ(r1.get(), nullptr);
  EXPECT_EQ(r2.get(), nullptr);
  EXPECT_EQ(r3.get(), nullptr);
  r1 = b;
  r2 = b;
  r3.set(b);
  EXPECT_EQ(refCount(b), 3);
  EXPECT_EQ(r1->getName(), std::string("b"));
  b->destroy();
  EXPECT_FALSE(r1 || r2 || r3);
}

TEST(ClassRef, DestroyedBeforeItsObject) {
  objNamedNode* a = new objNamedNode("a");
  ClassRef keep(a);
  {
    ClassRef gone(a);
    ClassRef middle(a);
    EXPECT_EQ(refCount(a), 3);
  }
  EXPECT_EQ(refCount(a), 1);
  EXPECT_EQ(a->getFirstRef(), &keep);
  EXPECT_EQ(keep.prevRef(), nullptr);
  EXPECT_EQ(keep.nextRef(), nullptr);
  a->destroy();
  EXPECT_EQ(keep.get(), nullptr);
}

TEST(ClassRef, MovingBetweenObjectsAndClearing) {
  objNamedNode* a = new objNamedNode("a");
  objNamedNode* b = new objNamedNode("b");
  ClassRef r1(a), r2(a), other(b);
  r1.set(b);
  EXPECT_EQ(refCount(a), 1);
  EXPECT_EQ(a->getFirstRef(), &r2);
  EXPECT_EQ(refCount(b), 2);
  EXPECT_EQ(b->getFirstRef(), &r1);
  // Setting the object already held moves the reference to the head.
  other.set(b);
  EXPECT_EQ(b->getFirstRef(), &other);
  // Setting null takes only that reference out.
  r1.set(nullptr);
  EXPECT_EQ(refCount(b), 1);
  EXPECT_EQ(refCount(a), 1);
  // Copies join the same object.
  ClassRef copy(r2);
  EXPECT_EQ(copy.get(), a);
  EXPECT_EQ(refCount(a), 2);
  a->destroy();
  b->destroy();
  EXPECT_FALSE(r2 || copy || other);
}

TEST(ClassRef, ObjectClearsThroughVirtualSet) {
  objNamedNode* a = new objNamedNode("a");
  int cleared = 0;
  NotifyRef n1, n2;
  n1.cleared = &cleared;
  n2.cleared = &cleared;
  n1.set(a);
  n2.set(a);
  a->destroy();
  EXPECT_EQ(cleared, 2);
  EXPECT_EQ(n1.get(), nullptr);
}

}  // namespace
