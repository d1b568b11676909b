// Bounded JSON parsing and checked integers.
#include <gtest/gtest.h>

#include <climits>

#include "App/MTXJson.h"

namespace {

using nlohmann::json;

// Drives mtx::parseJson to and past its depth bound, then checks which JSON values mtx::intFrom
// turns into an int. The parsing calls share one result and one error string, so their order
// matters.
TEST(MTXJsonTest, NestingPastTheBoundIsRefusedWithoutRecursion) {
  // nested(2) gives "[[]]", so the argument is the exact number of open arrays.
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  json out;
  std::string error;
  // The bound is inclusive: kMaxJsonDepth levels parse, one more fails.
  EXPECT_TRUE(mtx::parseJson(nested(mtx::kMaxJsonDepth), out, &error)) << error;
  EXPECT_FALSE(mtx::parseJson(nested(mtx::kMaxJsonDepth + 1), out, &error));
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  // 200,000 levels inside an object: refused, and nothing deep is kept.
  EXPECT_FALSE(mtx::parseJson("{\"resultCode\":0,\"messageId\":" + nested(200000) + "}", out, &error));
  // The first call filled this value, so null shows that a refused parse clears it.
  EXPECT_TRUE(out.is_null());
  EXPECT_FALSE(mtx::parseJson("{\"resultCode\":", out, &error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(mtx::parseJson(" {\"a\":[1,{\"b\":\"c\"}]} ", out));
  EXPECT_EQ(out["a"][1]["b"], "c");
}

TEST(MTXJsonTest, IntegersAreTakenOnlyWhenTheyFitAnInt) {
  struct Case {
    json value;
    std::optional<int> expected;
  };
  // Fractions truncate toward zero (-3.9 gives -3), and a string must be numeric throughout, so
  // "12x" gives nothing. INT_MAX is widened before adding 1, because int addition would overflow.
  const Case cases[] = {
      {json(7), 7},
      {json(-3.9), -3},
      {json(true), 1},
      {json("42"), 42},
      {json(INT_MAX), INT_MAX},
      {json(INT_MIN), INT_MIN},
      {json(static_cast<long long>(INT_MAX) + 1), std::nullopt},
      {json(1e20), std::nullopt},
      {json(-3e9), std::nullopt},
      {json(1e300), std::nullopt},
      {json(18446744073709551615ull), std::nullopt},
      {json("99999999999"), std::nullopt},
      {json("12x"), std::nullopt},
      {json(""), std::nullopt},
      {json::array({1}), std::nullopt},
      {json::object(), std::nullopt},
      {json(nullptr), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(mtx::intFrom(c.value), c.expected);
  }
}

}  // namespace
