// Fire station query figures: fires, calls by aura, performance by budget,
// spots by land value, and the lines in order.
#include <gtest/gtest.h>

#include "game/building/tarnwick_gofirestation.h"

namespace {

using namespace Tarnwick;

// Tests the station's query figures first as static formulas with chosen numbers, then as the
// lines of a station that stands in no city. The second test follows a funding percentage through
// the budget to the performance text.
TEST(Fire, QueryFigures) {
  // A zero divisor gives 0 fires. In the next check the quotient is 255, and half of it, cut down,
  // is 127.
  EXPECT_EQ(goFireStation::Fires(0, 0), 0);
  EXPECT_EQ(goFireStation::Fires(255 * 1301, 1301), 127);
  struct Calls {
    int32_t fires;
    int8_t aura;
    int32_t calls;
  };
  // Calls rise as the aura falls: 1.2 times the fires at 127 and 1.5 times at -128, so 30 fires
  // give 36 or 45 calls.
  const Calls calls[] = {{30, 127, 36}, {30, -128, 45}, {100, 127, 120}, {100, -128, 150}, {0, 0, 0}};
  for (const Calls& c : calls) {
    SCOPED_TRACE(int(c.aura));
    EXPECT_EQ(goFireStation::Calls(c.fires, c.aura), c.calls);
  }
  struct Perf {
    uint32_t budget;
    const char* text;
  };
  // Against the upkeep of 6: below 0.4 poor, below 0.7 fair, below 1 good.
  const Perf perf[] = {{2, "T( QI_FIRE_POOR )"}, {3, "T( QI_FIRE_FAIR )"}, {4, "T( QI_FIRE_FAIR )"},
                       {5, "T( QI_FIRE_GOOD )"}, {6, "T( QI_FIRE_EXCELLENT )"}, {12, "T( QI_FIRE_EXCELLENT )"}};
  // 2 / 6 = 0.33 is poor, 3 / 6 = 0.5 and 4 / 6 = 0.67 are fair, 5 / 6 = 0.83 is good; twice the
  // upkeep earns nothing above excellent.
  for (const Perf& p : perf) {
    SCOPED_TRACE(p.budget);
    EXPECT_STREQ(goFireStation::PerformanceText(p.budget), p.text);
  }
  // Two thirds of the land value, cut down: 255 gives 170, and 100 gives 66 from 66.67.
  EXPECT_EQ(goFireStation::Spots(0), 0u);
  EXPECT_EQ(goFireStation::Spots(255), 170u);
  EXPECT_EQ(goFireStation::Spots(100), 66u);
}

TEST(Fire, LinesAfterTheBudgetLines) {
  goFireStation station;
  // 60 % of 6 is 3.6, cut to 3, and 3 / 6 = 0.5 leads to the fair text checked below.
  station.SetFundingPercentage(60);  // budget 3 of 6
  List<QueryInfo, 9> lines;
  station.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 7);
  const char* labels[] = {"T( QI_LABEL_POWERED )", "T( QI_LABEL_WATERED )", "T( QI_LABEL_FUNDING )",
                          "T( QI_LABEL_FIRES )",   "T( QI_LABEL_CALLS )",   "T( QI_LABEL_PERFORMANCE )",
                          "T( QI_LABEL_SPOTS )"};
  int i = 0;
  for (auto* n = lines.getFirst(); n; n = n->next, ++i) EXPECT_STREQ(n->value.label, labels[i]);
  EXPECT_STREQ(lines.getFirst()->next->next->next->next->next->value.text, "T( QI_FIRE_FAIR )");
  EXPECT_STREQ(lines.getLast()->value.text, "<Spots>");
  EXPECT_STREQ(lines.getLast()->value.variables[0]->getName(), "Spots");
  QueryInfo::FreeList(lines);
}

}  // namespace
