// Asset factories: sharing by FILE values, the garbage list, waiting for an
// asset another thread is creating, and destruction with references left.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/asset/AssetFactory.h"
#include "platform/gv/GvTestSupport.h"

using namespace gvtest;

namespace {

// Drives AssetFactory through creation, sharing, release and collection, using small asset and
// description classes that count themselves. The atomics are shared by the whole file:
// TestAssetInfo::_allocate obeys the delay and failure switches, and the tests read the counters
// to see what was built or destroyed. They are atomic because one test runs _allocate on a second
// thread. SetUp resets the two switches but not the live counters, so an asset left alive by one
// test would upset later tests that expect zero.
std::atomic<int> g_liveAssets{0};
std::atomic<int> g_allocations{0};
std::atomic<int> g_liveInfos{0};
std::atomic<bool> g_inAllocate{false};
std::atomic<int> g_allocateDelayMs{0};
// Counts down inside _allocate: with 1, the next allocation returns null and the one after it
// succeeds.
std::atomic<int> g_failNextAllocations{0};

class TestAsset : public Asset {
public:
  TestAsset() { ++g_liveAssets; }
  ~TestAsset() override { --g_liveAssets; }
};

}  // namespace

// Descriptions: one FILE value; derived without and with another FILE value;
// one without any FILE value.
class TestAssetInfo : public AssetInfo {
  HX_CLASS(TestAssetInfo)
public:
  TestAssetInfo() { ++g_liveInfos; }
  explicit TestAssetInfo(HX_FILE_REF f) : m_file(f) { ++g_liveInfos; }
  ~TestAssetInfo() override { --g_liveInfos; }
  // The delay sits between raising and lowering g_inAllocate, so another thread can see that a
  // creation is under way. The call is counted before it can fail, so g_allocations includes
  // failed attempts.
  Asset* _allocate() override {
    ++g_allocations;
    g_inAllocate = true;
    if (g_allocateDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_allocateDelayMs.load()));
    g_inAllocate = false;
    if (g_failNextAllocations > 0) {
      --g_failNextAllocations;
      return nullptr;
    }
    return new TestAsset;
  }
  void _release(Asset* asset) override { delete asset; }
  // Registered below with REG_FILE, which is what makes two descriptions comparable for sharing.
  HX_FILE_REF m_file = -1;
};

// The added member is registered as a plain value, not a FILE value, so this description still
// matches a TestAssetInfo with the same file.
class TestDerivedInfo : public TestAssetInfo {
  HX_CLASS(TestDerivedInfo)
public:
  using TestAssetInfo::TestAssetInfo;
  int m_extra = 0;
};

// Registers a second FILE value, so it differs from a TestAssetInfo with the same m_file even
// while m_other stays at -1.
class TestExtraFileInfo : public TestAssetInfo {
  HX_CLASS(TestExtraFileInfo)
public:
  using TestAssetInfo::TestAssetInfo;
  HX_FILE_REF m_other = -1;
};

// Two of these are never shared, although their m_number values are equal, because only FILE
// values count for a match.
class TestNoFileInfo : public AssetInfo {
  HX_CLASS(TestNoFileInfo)
public:
  Asset* _allocate() override { return new TestAsset; }
  void _release(Asset* asset) override { delete asset; }
  int m_number = 0;
};

class TestDestroyOnReleaseFactory : public AssetFactory {
  HX_CLASS(TestDestroyOnReleaseFactory)
public:
  TestDestroyOnReleaseFactory() : AssetFactory("Immediate", 31) {}

protected:
  // Returning true makes the last release destroy the asset at once instead of putting it on the
  // garbage list.
  bool _destroyOnRelease() override { return true; }
};

// name      member     default
HX_CLASS_IMPL(TestAssetInfo, AssetInfo) { REG_FILE("File", m_file); }
HX_CLASS_IMPL(TestDerivedInfo, TestAssetInfo) { REG_VALUE("Extra", m_extra, 0); }
HX_CLASS_IMPL(TestExtraFileInfo, TestAssetInfo) { REG_FILE("Other", m_other); }
HX_CLASS_IMPL(TestNoFileInfo, AssetInfo) { REG_VALUE("Number", m_number, 0); }
HX_CLASS_IMPL(TestDestroyOnReleaseFactory, AssetFactory) {}

namespace {

class AssetFactoryTest : public GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    g_allocateDelayMs = 0;
    g_failNextAllocations = 0;
    m_a = File::registerFilename("a.png", true);
    m_b = File::registerFilename("b.png", true);
  }
  HX_FILE_REF m_a = -1, m_b = -1;
};

TEST_F(AssetFactoryTest, EqualDescriptionsShareOneAsset) {
  // Measured as a baseline, because the check is on the change in live descriptions, not on a
  // total of zero.
  const int infos = g_liveInfos;
  {
    AssetFactory f("Test", 101);
    AssetRef r1, r2, r3;
    ASSERT_TRUE(f.create(new TestAssetInfo(m_a), &r1));
    ASSERT_TRUE(f.create(new TestAssetInfo(m_a), &r2));
    ASSERT_TRUE(f.create(new TestAssetInfo(m_b), &r3));
    EXPECT_EQ(r1.node, r2.node);
    EXPECT_EQ(r1.node->count, 2);
    EXPECT_NE(r1.node, r3.node);
    // Three descriptions were passed in, but only the ones for m_a and m_b remain. The factory
    // owns what create receives and deletes a duplicate itself, so callers must not keep the
    // pointer.
    EXPECT_EQ(g_liveInfos, infos + 2);  // the second description was destroyed
    EXPECT_EQ(r1.getAsset()->getFactory(), &f);

    AssetRef d, e;
    ASSERT_TRUE(f.create(new TestDerivedInfo(m_a), &d));  // derived, no FILE of its own
    EXPECT_EQ(d.node, r1.node);
    ASSERT_TRUE(f.create(new TestExtraFileInfo(m_a), &e));  // adds a FILE value: never the same
    EXPECT_NE(e.node, r1.node);

    AssetRef n1, n2;
    ASSERT_TRUE(f.create(new TestNoFileInfo, &n1));
    ASSERT_TRUE(f.create(new TestNoFileInfo, &n2));
    EXPECT_NE(n1.node, n2.node);  // no FILE values: every request is new
    // Every reference has to go back before f leaves the scope; otherwise it would be destroyed
    // with references outstanding.
    for (AssetRef* r : {&r1, &r2, &r3, &d, &e, &n1, &n2}) f.release(r);
  }
  EXPECT_EQ(g_liveInfos, infos);
  EXPECT_EQ(g_liveAssets, 0);
}

TEST_F(AssetFactoryTest, GarbageListAndCollection) {
  AssetFactory f("Test", 101);
  AssetRef r;
  ASSERT_TRUE(f.create(new TestAssetInfo(m_a), &r));
  Asset* asset = r.getAsset();
  f.addReference(&r);
  f.addReference(&r);
  EXPECT_EQ(r.count, 3);
  // r holds three counts on its own, one from create and two from addReference, and the node's
  // count is the sum over all references to it.
  EXPECT_EQ(r.node->count, 3);
  // Brings the node's count to 0, which moves it to the garbage list; the asset itself lives on
  // until collection.
  r.release();  // all three at once
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(f.getGarbageCount(), 1);
  EXPECT_EQ(g_liveAssets, 1);

  // Lives on the stack and is used again after the first lookup, so getReference only compares
  // against it and does not take it over as create does.
  TestAssetInfo probe(m_a);
  AssetRef again;
  // Finding the node takes it back off the garbage list, so the count there returns to 0.
  ASSERT_TRUE(f.getReference(&probe, &again, false));  // before collection: the same asset
  EXPECT_EQ(again.getAsset(), asset);
  EXPECT_EQ(f.getGarbageCount(), 0);
  f.removeReference(&again);
  EXPECT_TRUE(again.isEmpty());
  EXPECT_EQ(f.getGarbageCount(), 1);
  f.collectGarbage();
  EXPECT_EQ(g_liveAssets, 0);
  EXPECT_EQ(f.getNodeCount(), 0);
  // Waiting is allowed here, but no creation is under way, so the lookup simply fails.
  EXPECT_FALSE(f.getReference(&probe, &again, true));
}

TEST_F(AssetFactoryTest, DestroyOnReleaseFreesAtOnce) {
  TestDestroyOnReleaseFactory f;
  AssetRef r;
  ASSERT_TRUE(f.create(new TestAssetInfo(m_a), &r));
  f.release(&r);
  EXPECT_EQ(g_liveAssets, 0);
  EXPECT_EQ(f.getNodeCount(), 0);
}

TEST_F(AssetFactoryTest, FailedCreationLeavesNoNode) {
  AssetFactory f("Test", 101);
  g_failNextAllocations = 1;
  AssetRef r;
  EXPECT_FALSE(f.create(new TestAssetInfo(m_a), &r));
  EXPECT_TRUE(r.isEmpty());
  EXPECT_EQ(f.getNodeCount(), 0);
  // The single planned failure is already used up, so this refusal comes from the factory built
  // with 0, not from _allocate.
  AssetFactory none("Empty", 0);
  EXPECT_FALSE(none.create(new TestAssetInfo(m_a), &r));
}

TEST_F(AssetFactoryTest, SecondThreadWaitsForTheFirstCreation) {
  for (bool firstFails : {false, true}) {
    SCOPED_TRACE(firstFails ? "first creation fails" : "first creation succeeds");
    AssetFactory f("Threads", 101);
    // Reset on each pass, since SetUp leaves this counter alone and the checks below need exact
    // totals.
    g_allocations = 0;
    g_allocateDelayMs = 60;
    g_failNextAllocations = firstFails ? 1 : 0;
    AssetRef first, second;
    bool firstOk = false;
    std::thread a([&] { firstOk = f.create(new TestAssetInfo(m_a), &first); });
    while (!g_inAllocate) std::this_thread::yield();
    // While the first is inside its creation, a look without waiting fails.
    TestAssetInfo probe(m_a);
    AssetRef peek;
    EXPECT_FALSE(f.getReference(&probe, &peek, false));
    g_allocateDelayMs = 0;
    // Waits for the first creation to end. If that succeeded, this shares its node and one
    // allocation is counted; if it failed, this call allocates for itself and the count is 2.
    const bool secondOk = f.create(new TestAssetInfo(m_a), &second);
    // firstOk and first are written by the other thread, so they may be read only after this join.
    a.join();
    EXPECT_TRUE(secondOk);
    EXPECT_EQ(firstOk, !firstFails);
    if (!firstFails) {
      EXPECT_EQ(first.node, second.node);
      EXPECT_EQ(g_allocations, 1);
      EXPECT_EQ(second.node->count, 2);
    } else {
      EXPECT_EQ(g_allocations, 2);  // the second made it itself
    }
    f.release(&first);
    f.release(&second);
  }
}

TEST_F(AssetFactoryTest, DestroyedWithOutstandingReferences) {
  LogCapture log;
  AssetRef kept;
  AssetRef alsoKept;
  {
    // Made on the heap so that it can be deleted while kept, with two counts, and alsoKept, with
    // one, are still in scope.
    AssetFactory* f = new AssetFactory("Doomed", 101);
    ASSERT_TRUE(f->create(new TestAssetInfo(m_a), &kept));
    f->addReference(&kept);
    ASSERT_TRUE(f->create(new TestAssetInfo(m_b), &alsoKept));
    delete f;
  }
  EXPECT_TRUE(log.contains("outstanding references")) << log.text();
  EXPECT_TRUE(log.contains("outstanding reference for")) << log.text();
  EXPECT_EQ(g_liveAssets, 0);  // released regardless
  // The reference is not emptied by the factory's end, but it no longer leads to an asset.
  EXPECT_EQ(kept.getAsset(), nullptr);
  // Releasing afterwards touches nothing that was freed (checked by the sanitizer).
  kept.addRef();
  kept.release();
  alsoKept.release();
  EXPECT_TRUE(kept.isEmpty());
  EXPECT_TRUE(alsoKept.isEmpty());
}

TEST_F(AssetFactoryTest, CollectAllFactories) {
  AssetFactory f1("One", 31), f2("Two", 31);
  AssetRef r1, r2;
  ASSERT_TRUE(f1.create(new TestAssetInfo(m_a), &r1));
  ASSERT_TRUE(f2.create(new TestAssetInfo(m_b), &r2));
  f1.release(&r1);
  f2.release(&r2);
  // Both assets are released but still alive, which shows that the static call below does the
  // freeing, and that it reaches both factories.
  EXPECT_EQ(g_liveAssets, 2);
  AssetFactory::s_garbageCollectAllFactories();
  EXPECT_EQ(g_liveAssets, 0);
}

}  // namespace
