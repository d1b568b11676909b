// City change events: what a sender posts, and silence while its flag is clear.
#include <gtest/gtest.h>

#include <vector>

#include "game/core/tarnwick_icitychangesender.h"

namespace {

using namespace Tarnwick;

// Records the events a sender posts by overriding its dispatch hook, so tests can check the class
// and coordinates of each. Posting and dispatch happen within the same call, and the flag decides
// whether the hook is reached.
struct Recorded {
  const Class* cls;
  uint32_t a, b, c, d;
};

class Sender : public ICityChangeSender {
public:
  std::vector<Recorded> events;

protected:
  void _dispatchCityChangeEvent(const geCityChange* e) override {
    // Class and coordinates are copied out, so a record does not rely on the event outliving the
    // call.
    Recorded r{e->getClass(), 0, 0, 0, 0};
    if (auto* one = hxCast<const geCellChanged>(e)) r = {r.cls, one->x, one->z, 0, 0};
    if (auto* rect = hxCast<const geCellsChanged>(e)) r = {r.cls, rect->x0, rect->z0, rect->x1, rect->z1};
    events.push_back(r);
  }
};

TEST(CityChangeSender, PostsOneCellAndRectanglesEvenOfOneCell) {
  Sender s;
  EXPECT_TRUE(s.PostCellChanged(3, 4));
  // A rectangle of one cell stays a rectangle event; it is not reduced to the single-cell class.
  EXPECT_TRUE(s.PostCellChanged(7, 8, 7, 8));
  EXPECT_TRUE(s.PostCellChanged(0, 0, 63, 31));
  ASSERT_EQ(s.events.size(), 3u);
  EXPECT_EQ(s.events[0].cls, &ICityChangeSender::geCellChanged::s_typeInfo);
  EXPECT_EQ(s.events[0].a, 3u);
  EXPECT_EQ(s.events[0].b, 4u);
  EXPECT_EQ(s.events[1].cls, &ICityChangeSender::geCellsChanged::s_typeInfo);
  EXPECT_EQ(s.events[1].c, 7u);
  EXPECT_EQ(s.events[2].c, 63u);
  EXPECT_EQ(s.events[2].d, 31u);
}

TEST(CityChangeSender, ClearedFlagSendsNothingAndStillAnswersTrue) {
  Sender s;
  s.SetSendingCityChanges(false);
  // True does not mean that an event went out.
  EXPECT_TRUE(s.PostCellChanged(1, 1));
  EXPECT_TRUE(s.PostCellChanged(1, 1, 2, 2));
  EXPECT_TRUE(s.events.empty());
  s.SetSendingCityChanges(true);
  s.PostCellChanged(1, 1);
  EXPECT_EQ(s.events.size(), 1u);
}

}  // namespace
