// History series: rings, pushes with and without the followed scale, and a
// saved series that reloads equal or is refused when damaged.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/core/tarnwick_gographinfo.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"

namespace {

using namespace Tarnwick;

// Drives one history series that hangs below a named tree, because adding it to a parent is what
// creates its rings. Tests fill the rings with init, push values and read them back, while the
// maximum is either set by hand or followed from the stored values. For saving, the parent goes
// through the binary serializer, and the loaded series is compared with the original or expected
// to be refused.
class GraphInfo : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    m_parent = new objNamedTree("Layer");
    m_graph = new goGraphInfo;
    m_graph->_setName("Series");
    ASSERT_TRUE(m_parent->_addChild(m_graph, nullptr));  // creates the rings
    ASSERT_NE(m_graph->GetMonthRing(), nullptr);
  }
  // Only the parent is destroyed here; the series was handed to it as a child.
  void TearDown() override {
    m_parent->destroy();
    GvTest::TearDown();
  }

  // Saves the parent tree in the binary form of saved games (ring blobs have
  // no text form) and loads it back; null when refused.
  objNamedTree* roundTrip() {
    LinkedList<objSerial*, 0> list;
    list.append(m_parent);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    gvtest::LogCapture log;
    EXPECT_TRUE(objSerial::save(&list, true, &data, &size, MEM_TEMP)) << log.text();
    // The list only lends m_parent to the save, so it is emptied without destroying the tree,
    // which the tests still use.
    list.reset();
    // The bytes are copied first, so the buffer can go back to the heap it came from before the
    // load starts.
    std::string saved(reinterpret_cast<char*>(data), size);
    MemoryManager::Free(MEM_TEMP, data);
    return load(saved);
  }
  static objNamedTree* load(std::string text) {
    LinkedList<objSerial*, 0> back;
    const bool ok = objSerial::load(&back, reinterpret_cast<unsigned char*>(text.data()), text.size());
    objSerial* first = back.getHead() ? back.getHead()->value() : nullptr;
    if (!ok) {
      // A refused load can leave objects in the list, and they are the caller's to destroy.
      for (auto* n = back.getHead(); n; n = n->next()) n->value()->destroy();
      return nullptr;
    }
    return hxCast<objNamedTree>(static_cast<Object*>(first));
  }

  objNamedTree* m_parent = nullptr;
  goGraphInfo* m_graph = nullptr;
};

TEST_F(GraphInfo, InitFillsTheRings) {
  ASSERT_TRUE(m_graph->init(5));
  EXPECT_EQ(m_graph->GetMonthAverage(), 5u);
  EXPECT_EQ(m_graph->GetDecadeAverage(), 5u);
  EXPECT_EQ(m_graph->GetMaxValue(), 5u);
  EXPECT_EQ(m_graph->GetMonthRing()->GetSize(), 12u);
  EXPECT_EQ(m_graph->GetYearRing()->GetTailIdx(), 9u);
}

TEST_F(GraphInfo, PushesGoNewestFirstAndWrapTheHead) {
  m_graph->init(0);
  m_graph->SetMaxValue(1000);
  const uint32_t head = m_graph->GetMonthRing()->GetHeadIdx();
  for (uint32_t v = 1; v <= 12; ++v) m_graph->SetMonthData(v);
  // Twelve pushes into twelve slots bring the head round to the index where it began.
  EXPECT_EQ(m_graph->GetMonthRing()->GetHeadIdx(), head);
  uint32_t set[12];
  m_graph->GetMonthDataSet(set);
  EXPECT_EQ(set[0], 12u);
  EXPECT_EQ(set[11], 1u);
  uint32_t latest = 0;
  EXPECT_TRUE(m_graph->GetMonthData(latest));
  EXPECT_EQ(latest, 12u);
  // The values 1 to 12 add up to 78, and the average is a whole number, 6.
  EXPECT_EQ(m_graph->GetMonthAverage(), 78u / 12u);
}

TEST_F(GraphInfo, FixedScaleClampsAndFollowedScaleRecomputesBeforeThePush) {
  m_graph->init(0);
  m_graph->SetMaxValue(100);
  m_graph->SetMonthData(150);
  uint32_t v = 0;
  m_graph->GetMonthData(v);
  EXPECT_EQ(v, 100u);

  m_graph->init(60);
  m_graph->SetMaxValue(100);
  m_graph->SetAutoMax(true);
  m_graph->SetAutoMaxFactors(10, 1.5f);  // recomputes: 60 * 1.5
  EXPECT_EQ(m_graph->GetMaxValue(), 90u);
  m_graph->SetMaxValue(100);
  // The limit is 100 / 1.5, about 66.7, so 90 sets off the recomputation. It sees only the old
  // values of 60, and the new maximum of 90 just lets the pushed 90 through unclamped.
  m_graph->SetMonthData(90);  // 90 > 100 / 1.5: recompute first (max 60 gives 90)
  m_graph->GetMonthData(v);
  EXPECT_EQ(v, 90u);
  EXPECT_EQ(m_graph->GetMaxValue(), 90u);
  // The stored 90 counts from here on, so the maximum becomes 90 * 1.5 = 135; false reports that
  // something was changed.
  EXPECT_FALSE(m_graph->VerifyData());  // now 135
  EXPECT_EQ(m_graph->GetMaxValue(), 135u);
}

// A followed scale of 2^32 and above saturates, in the recomputation and in
// the push's test alike.
TEST_F(GraphInfo, AScaleFromTwoToThe32Saturates) {
  // Each product reaches 2^32 or more as a float: 0xFFFFFFFF itself rounds up to 2^32, and
  // 0x80000000 * 2 is exactly that. Converting such a float to uint32_t is undefined in C++, so
  // the limit has to apply before the conversion.
  struct Case {
    uint32_t value;
    float scale;
  } cases[] = {{0xFFFFFFFFu, 1.0f}, {0x80000000u, 2.0f}, {0x7FFFFFFFu, 3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    m_graph->init(c.value);
    m_graph->SetAutoMax(true);
    m_graph->SetAutoMaxFactors(10, c.scale);
    EXPECT_EQ(m_graph->GetMaxValue(), 0xFFFFFFFFu);
    m_graph->SetMonthData(5);
    uint32_t v = 0;
    m_graph->GetMonthData(v);
    EXPECT_EQ(v, 5u);
    // One push replaces one of twelve months; the large values left in the rings keep the maximum
    // saturated.
    EXPECT_EQ(m_graph->GetMaxValue(), 0xFFFFFFFFu);
  }
}

TEST_F(GraphInfo, ScaleFactorsAndVerify) {
  m_graph->init(3);
  // A factor below 1 is raised to 1, as otherwise the maximum could fall below the stored values.
  // Then 3 * 1 is under the floor of 10, so 10 wins.
  m_graph->SetAutoMaxFactors(10, 0.25f);
  EXPECT_EQ(m_graph->mAutoMaxScale, 1.0f);
  EXPECT_EQ(m_graph->GetMaxValue(), 10u);  // "MinMax" floor
  m_graph->SetAutoMax(false);
  m_graph->SetMaxValue(2);
  EXPECT_FALSE(m_graph->VerifyData());  // every 3 lowered to 2
  EXPECT_EQ(m_graph->GetYearAverage(), 2u);
  EXPECT_TRUE(m_graph->VerifyData());
  const uint32_t years[10] = {9, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The maximum is still 2, so the 9 is lowered to 2 and the ones pass unchanged.
  m_graph->SetYearDataSet(years);  // clamped through VerifyData
  uint32_t out[10];
  m_graph->GetYearDataSet(out);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], 1u);
}

TEST_F(GraphInfo, SavedSeriesReloadsEqual) {
  m_graph->init(7);
  m_graph->SetMaxValue(500000);
  for (uint32_t v : {10u, 4000u, 0xFFFFu, 3u}) m_graph->SetMonthData(v);
  m_graph->SetYearData(77);
  m_graph->SetDecadeData(123456);
  objNamedTree* back = roundTrip();
  ASSERT_NE(back, nullptr);
  goGraphInfo* g = back->findChild<goGraphInfo>();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetMaxValue(), 500000u);
  uint32_t a[12], b[12];
  m_graph->GetMonthDataSet(a);
  g->GetMonthDataSet(b);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
  // The head index must match as well as the values: four pushes have moved it, and equal data
  // sets alone would not show a ring stored from another starting slot.
  EXPECT_EQ(g->GetMonthRing()->GetHeadIdx(), m_graph->GetMonthRing()->GetHeadIdx());
  uint32_t v = 0;
  g->GetDecadeData(v);
  EXPECT_EQ(v, 123456u);
  back->destroy();
}

// A series whose rings fail their checks fails its parent's load.
TEST_F(GraphInfo, DamagedRingsAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(goGraphInfo*);
  };
  // Both indices are the first invalid ones: 12 for the twelve months and 10 for the ten years.
  // The last case changes the size of the ring itself.
  static const Case kCases[] = {
      {"head past the end", [](goGraphInfo* g) { g->GetMonthRing()->mHeadIdx = 12; }},
      {"tail past the end", [](goGraphInfo* g) { g->GetYearRing()->mTailIdx = 10; }},
      {"wrong ring size", [](goGraphInfo* g) { g->GetDecadeRing()->Init(11, 0); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(m_graph->init(1));
    c.damage(m_graph);
    gvtest::LogCapture log;
    objNamedTree* back = roundTrip();
    EXPECT_EQ(back, nullptr);
    // Either the ring or the series that holds it may report the refusal, so the log may name
    // either class.
    EXPECT_TRUE(log.contains("deque_uint32") || log.contains("goGraphInfo")) << log.text();
    if (back) back->destroy();
  }
}

}  // namespace
