// Education buildings: what each serves, museum and library figures and
// grades, and the school's lines.
#include <gtest/gtest.h>

#include "game/building/tarnwick_goeqbuilding.h"

namespace {

using namespace Tarnwick;

// Tests the education figures without a city: buildings are plain local objects, and the formulas
// are static functions fed with chosen numbers. The first test compares the four buildings through
// their common base, the next two pin down rounding, caps and grade limits, and the last reads the
// finished query lines. Those lines show what the figures fall back to when there are no
// inhabitants.
TEST(Education, WhatEachBuildingServes) {
  goSchool school;
  goCollege college;
  goMuseum museum;
  goLibrary library;
  struct Case {
    const goEQBuilding* b;
    uint32_t system, served, educators;
    uint8_t minAge, maxAge;
    float eq;
  };
  // The system numbers do not follow the order of the rows: the library is 2 and the museum 3.
  const Case cases[] = {{&school, 0, 3000, 100, 6, 18, 0.105f},
                        {&college, 1, 7500, 150, 19, 24, 0.25f},
                        {&museum, 3, 83000, 0, 25, 100, 0.07f},
                        {&library, 2, 41000, 0, 25, 100, 0.09f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.system);
    EXPECT_EQ(c.b->SystemMembership(), c.system);
    EXPECT_EQ(c.b->NumberOfSimsServed(), c.served);
    EXPECT_EQ(c.b->NumberOfEducators(), c.educators);
    EXPECT_EQ(c.b->MinAgeServed(), c.minAge);
    EXPECT_EQ(c.b->MaxAgeServed(), c.maxAge);
    EXPECT_FLOAT_EQ(c.b->EQEffect(), c.eq);
  }
  // Museums and libraries keep their figures whatever the funding.
  museum.SetFundingPercentage(0);
  // A school set to 0 % has an effect of 0, while the museum keeps its full 0.07.
  EXPECT_FLOAT_EQ(museum.EQEffect(), 0.07f);
}

TEST(Education, MuseumFigures) {
  struct Att {
    uint32_t p, c;
    int64_t attendance;
  };
  // The result stops at 83000 even for 200000, and a zero second number gives 0. In the last row
  // 4000000000 x 83000 is far beyond 32 bits; the exact quotient lies just under 83000 and is cut
  // to 82999.
  const Att att[] = {{0, 0, 0}, {0, 83000, 0}, {50, 83000, 49}, {83000, 83000, 83000},
                     {200000, 83000, 83000}, {4000000000u, 4000000001u, 82999}};  // no overflow
  for (const Att& a : att) {
    SCOPED_TRACE(a.p);
    EXPECT_EQ(goMuseum::Attendance(a.p, a.c), a.attendance);
  }
  // With zero as the second number there is nobody to cover, which counts as full coverage and not
  // as a division by zero. Above that the result is capped at 100.
  EXPECT_EQ(goEQBuilding::Coverage(0, 0), 100u);
  EXPECT_EQ(goEQBuilding::Coverage(50, 100), 50u);
  EXPECT_EQ(goEQBuilding::Coverage(500, 100), 100u);
  struct Grade {
    uint64_t score;
    const char* museum;
    const char* library;
  };
  // The library is graded more strictly: 84, 66, 52 and 46 each earn it one grade less than the
  // museum. At 48 both get a D, at 39 both an F.
  const Grade grades[] = {{100, "T( QI_GRADE_A )", "T( QI_GRADE_A )"}, {84, "T( QI_GRADE_A )", "T( QI_GRADE_B )"},
                          {66, "T( QI_GRADE_B )", "T( QI_GRADE_C )"},  {52, "T( QI_GRADE_C )", "T( QI_GRADE_D )"},
                          {48, "T( QI_GRADE_D )", "T( QI_GRADE_D )"},  {46, "T( QI_GRADE_D )", "T( QI_GRADE_F )"},
                          {39, "T( QI_GRADE_F )", "T( QI_GRADE_F )"}};
  for (const Grade& g : grades) {
    SCOPED_TRACE(g.score);
    EXPECT_STREQ(goMuseum::Grade(g.score), g.museum);
    EXPECT_STREQ(goLibrary::Grade(g.score), g.library);
  }
  // 2000 % 3 is 2, and taking that from an unsigned 0 would wrap to a huge count; the result has
  // to stay 0.
  EXPECT_EQ(goMuseum::Bones(0, 2000), 0u);
  EXPECT_EQ(goMuseum::Bones(53 + 10, 2000), 8u);  // 10 - 2000 % 3
  EXPECT_EQ(goMuseum::Bones(1, 2000), 1u);        // the year's remainder is not below 1
}

TEST(Education, LibraryFigures) {
  // With full coverage the score is ten times the budget (upkeep 10).
  struct Case {
    uint32_t budget;
    const char* grade;
  };
  // A budget of 5 scores 50 and just earns a D, while 4 scores 40 and gets an F.
  const Case cases[] = {{10, "T( QI_GRADE_A )"}, {4, "T( QI_GRADE_F )"}, {5, "T( QI_GRADE_D )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    EXPECT_STREQ(goLibrary::Grade(goEQBuilding::Score(c.budget, 100, goLibrary::kMonthlyUpkeep)), c.grade);
  }
  EXPECT_EQ(goLibrary::Books(100, 200, 4, 2017), 1000u + 11 + 3800);  // 2017 % 17 = 11
  EXPECT_EQ(goLibrary::Books(0, 0, 0, 2000), uint32_t(2000 % 17) - 52u);  // unsigned arithmetic
  EXPECT_EQ(goLibrary::Circulating(3030, 100, 20, 100000), 1000 + 3);
  // The same input gives 1003 above; here the last argument is lower and caps the result at 500.
  EXPECT_EQ(goLibrary::Circulating(3030, 100, 20, 500), 500);
}

TEST(Education, SchoolLinesWithTheSystemGrade) {
  goSchool school;
  List<QueryInfo, 9> lines;
  school.GetQueryInfo(lines);
  // Asserted before the loop, because the loop indexes the seven labels by position.
  ASSERT_EQ(lines.getCount(), 7);
  const char* labels[] = {"T( QI_LABEL_POWERED )",         "T( QI_LABEL_WATERED )",
                          "T( QI_LABEL_FUNDING )",         "T( QI_LABEL_SYSTEM_CAPACTITY )",
                          "T( QI_LABEL_SYSTEM_STUDENTS )", "T( QI_LABEL_SYSTEM_TEACHERS )",
                          "T( QI_LABEL_SYSTEM_GRADE )"};
  int i = 0;
  for (auto* n = lines.getFirst(); n; n = n->next, ++i) EXPECT_STREQ(n->value.label, labels[i]);
  // The same list is filled again for the museum. Without emptying it here the next count would be
  // 12, not 5.
  QueryInfo::FreeList(lines);
  goMuseum museum;
  museum.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 5);  // no world layer: no bones line
  long long attendance = -1;
  // The first three lines are power, water and funding, so three steps lead to the attendance
  // line.
  const objVariable* v = lines.getFirst()->next->next->next->value.variables[0];
  EXPECT_STREQ(v->getName(), "Attendance");
  // The value is read through the 64-bit pointer below, which is right only for this type.
  EXPECT_EQ(v->value().type.type, VAL_INT64);
  attendance = *v->value().data.data.i64p;
  EXPECT_EQ(attendance, 0);
  EXPECT_STREQ(lines.getLast()->value.text, "T( QI_GRADE_A )");  // no inhabitants: full coverage
  QueryInfo::FreeList(lines);
}

}  // namespace
