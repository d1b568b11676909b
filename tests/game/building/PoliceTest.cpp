// Police station and jail query figures: crimes, arrests, performance,
// donuts, the diamond sample, jail conditions, and the lines in order.
#include <gtest/gtest.h>

#include "game/building/tarnwick_gopolicestation.h"

namespace {

using namespace Tarnwick;

TEST(Police, QueryFigures) {
  EXPECT_EQ(goPoliceStation::Crimes(0, 0), 0);       // empty sample
  // The remainder of the sum by 13 is added on top, so this gives 100 + 9 = 109.
  EXPECT_EQ(goPoliceStation::Crimes(100, 10), 100 + 100 % 13);
  EXPECT_EQ(goPoliceStation::Performance(0, 0), 0);
  // The sum is 1023, and 1023 / 4 truncates to 255 before scaling: 25500 / 40 = 637. Scaling
  // before taking the mean would give 639, so the order of the divisions is part of the result.
  EXPECT_EQ(goPoliceStation::Performance(255 * 4 + 3, 4), 637);  // mean 255 (division first) x 100 / 40
  EXPECT_EQ(goPoliceStation::Arrests(100, 105), 50);
  EXPECT_EQ(goPoliceStation::Arrests(0, 637), 0);

  struct Text {
    int32_t performance, crimes;
    const char* text;
  };
  // The rows sit on both sides of each limit: 50, 80 and 211 are the first values of the next
  // text.
  const Text texts[] = {{49, 5, "T( QI_POLICE_POOR )"},        {50, 5, "T( QI_POLICE_FAIR )"},
                        {79, 5, "T( QI_POLICE_FAIR )"},        {80, 5, "T( QI_POLICE_GOOD )"},
                        {210, 5, "T( QI_POLICE_GOOD )"},       {211, 5, "T( QI_POLICE_OPPRESSIVE )"},
                        {637, 0, "T( QI_POLICE_GOOD )"}};  // no crime is never oppressive
  for (const Text& t : texts) {
    SCOPED_TRACE(t.performance);
    EXPECT_STREQ(goPoliceStation::PerformanceText(t.performance, t.crimes), t.text);
  }

  struct Donut {
    int32_t crimes;
    uint32_t distance, donuts;
  };
  // Donuts do not simply fall as crime rises: at distance 7, crime figures of 0, 50 and 100 give
  // 70, 6 and 7.
  const Donut donuts[] = {{50, 7, 6}, {0, 7, 70}, {1, 0, 10}, {99, 3, 1}, {100, 7, 7}, {200, 50, 25}};
  for (const Donut& d : donuts) {
    SCOPED_TRACE(d.crimes);
    EXPECT_EQ(goPoliceStation::Donuts(d.crimes, d.distance), d.donuts);
  }
  // Both results fit the larger argument plus half the smaller, truncated: 10 + 4 / 2 = 12 and 9 +
  // 3 / 2 = 10.
  EXPECT_EQ(goPoliceStation::DonutDistance(10, 4), 12u);
  EXPECT_EQ(goPoliceStation::DonutDistance(3, 9), 10u);
}

TEST(Police, DiamondSampleStaysOnTheMap) {
  // Each cell yields 1, so the sum must equal the count of cells visited.
  const auto one = [](uint32_t, uint32_t) { return 1u; };
  // A 1-cell building in the open: a diamond of radius r holds 2r(r+1)+1 cells.
  DiamondSample s = SampleDiamond(sIGZRectUint32(32, 32, 32, 32), 3, 3, 64, 64, one);
  EXPECT_EQ(s.count, 25u);
  EXPECT_EQ(s.sum, 25u);
  // In the corner only the quarter on the map counts.
  s = SampleDiamond(sIGZRectUint32(0, 0, 0, 0), 3, 3, 64, 64, one);
  // With both offsets at least 0 and adding up to at most 3, the rows hold 4 + 3 + 2 + 1 cells.
  EXPECT_EQ(s.count, 10u);
  // The coverage sample reaches one cell past its grown rectangle's diamond.
  s = SampleDiamond(sIGZRectUint32(32, 32, 32, 32), 0, 1, 64, 64, one);
  EXPECT_EQ(s.count, 1u);
  // No map: nothing.
  EXPECT_EQ(SampleDiamond(sIGZRectUint32(0, 0, 0, 0), 30, 30, 0, 0, one).count, 0u);
}

TEST(Police, JailConditionsAndLines) {
  struct Case {
    uint32_t inmates;
    const char* text;
  };
  // Against a capacity of 300 the limits lie at 75% (225) and 90% (270). A jail that is exactly
  // full is still poor; one inmate more makes it overcrowded.
  const Case cases[] = {{0, "T( QI_JAIL_GOOD )"},   {224, "T( QI_JAIL_GOOD )"},  {225, "T( QI_JAIL_FAIR )"},
                        {269, "T( QI_JAIL_FAIR )"}, {270, "T( QI_JAIL_POOR )"},  {300, "T( QI_JAIL_POOR )"},
                        {301, "T( QI_JAIL_OVERCROWDED )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inmates);
    EXPECT_STREQ(goJail::ConditionsText(c.inmates, goJail::kInmateCapacity), c.text);
  }
  goJail jail;
  jail.SetInmateCount(301);
  EXPECT_EQ(jail.GetInmateCapacity(), 300u);
  List<QueryInfo, 9> lines;
  jail.GetQueryInfo(lines);
  // Must stop the test on a mismatch, because the loop below indexes the six labels by line.
  ASSERT_EQ(lines.getCount(), 6);
  const char* labels[] = {"T( QI_LABEL_POWERED )", "T( QI_LABEL_WATERED )", "T( QI_LABEL_FUNDING )",
                          "T( QI_LABEL_INMATES )", "T( QI_LABEL_CELLS )",   "T( QI_LABEL_CONDITIONS )"};
  int i = 0;
  for (auto* n = lines.getFirst(); n; n = n->next, ++i) EXPECT_STREQ(n->value.label, labels[i]);
  unsigned inmates = 0;
  EXPECT_TRUE(lines.getFirst()->next->next->next->value.variables[0]->get(inmates));
  EXPECT_EQ(inmates, 301u);
  EXPECT_STREQ(lines.getLast()->value.text, "T( QI_JAIL_OVERCROWDED )");
  QueryInfo::FreeList(lines);
}

TEST(Police, StationLinesWithoutACityShowNoCrime) {
  goPoliceStation station;
  List<QueryInfo, 9> lines;
  station.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 7);
  auto* n = lines.getFirst()->next->next->next;
  EXPECT_STREQ(n->value.label, "T( QI_LABEL_CRIMES )");
  // Starts at -1 so that a read that stores nothing cannot pass for a crime figure of 0.
  int value = -1;
  EXPECT_TRUE(n->value.variables[0]->get(value));
  EXPECT_EQ(value, 0);
  n = n->next;
  EXPECT_STREQ(n->value.label, "T( QI_LABEL_ARRESTS )");
  EXPECT_TRUE(n->value.variables[0]->get(value));
  EXPECT_EQ(value, 0);
  n = n->next;
  // No crime does not mean a good rating: performance 0 lies below the fair limit of 50.
  EXPECT_STREQ(n->value.text, "T( QI_POLICE_POOR )");
  EXPECT_STREQ(lines.getLast()->value.label, "T( QI_LABEL_DONUTS )");
  QueryInfo::FreeList(lines);
}

}  // namespace
