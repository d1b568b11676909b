// Health headquarters: the hospital's figures and the health-system lines
// with their grade.
#include <gtest/gtest.h>

#include "game/building/tarnwick_buildingservices.h"
#include "game/building/tarnwick_gohqbuilding.h"

namespace {

using namespace Tarnwick;

// Pins down how a system rating becomes a grade, then reads the lines of a hospital that stands in
// no city, where the system has nothing to count. The second test ends on the grade that the first
// one gives to rating 0.
TEST(Health, GradesOfTheSystemRating) {
  struct Case {
    uint32_t rating;
    const char* grade;
  };
  // Ratings 4 down to 0 run from A to F. A 5 lies outside that range and gives a B, so a higher
  // number does not simply count as an A.
  const Case cases[] = {{4, "T( QI_GRADE_A )"}, {3, "T( QI_GRADE_B )"}, {2, "T( QI_GRADE_C )"},
                        {1, "T( QI_GRADE_D )"}, {0, "T( QI_GRADE_F )"}, {5, "T( QI_GRADE_B )"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    EXPECT_STREQ(bldg::RatingGrade(c.rating), c.grade);
  }
}

TEST(Health, HospitalShowsTheHealthSystem) {
  goHospital hospital;
  List<QueryInfo, 9> lines;
  hospital.GetQueryInfo(lines);
  ASSERT_EQ(lines.getCount(), 7);
  const char* labels[] = {"T( QI_LABEL_POWERED )",          "T( QI_LABEL_WATERED )",
                          "T( QI_LABEL_FUNDING )",          "T( QI_LABEL_SYSTEM_BEDS )",
                          "T( QI_LABEL_SYSTEM_PATIENTS )",  "T( QI_LABEL_SYSTEM_DOCTORS )",
                          "T( QI_LABEL_SYSTEM_GRADE )"};
  // A null entry marks a line whose variables are not checked; the index matches the labels above.
  const char* vars[] = {nullptr, nullptr, "Funding", "Beds", "Patients", "Doctors", nullptr};
  int i = 0;
  for (auto* n = lines.getFirst(); n; n = n->next, ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(n->value.label, labels[i]);
    if (vars[i]) {
      // Asserted first, since the next check reads the first variable.
      ASSERT_EQ(n->value.variableCount, 1u);
      EXPECT_STREQ(n->value.variables[0]->getName(), vars[i]);
    }
  }
  // Without a residential layer the system is empty and rated F.
  EXPECT_STREQ(lines.getLast()->value.text, "T( QI_GRADE_F )");
  QueryInfo::FreeList(lines);
}

}  // namespace
