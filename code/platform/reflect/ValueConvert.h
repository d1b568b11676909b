// Defined numeric conversions between value types: every place that turns a
// number of one value type into another goes through these, so no conversion
// is ever undefined (out-of-range float to int, signed overflow).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

// hxConvert<To>(v): the conversion of a C assignment, made defined.
//  - integer to integer: the low bits of v in To's width (two's complement
//    wrap, as C++20 defines it; a signed source is sign-extended first);
//  - float to integer: truncated toward zero, saturated to To's range, NaN 0;
//  - anything to float or double: the nearest representable value;
//  - to bool: v != 0 (NaN gives false).
template <class To, class From>
constexpr To hxConvert(From v) {
  static_assert(std::is_arithmetic_v<To> && std::is_arithmetic_v<From>, "numbers only");
  if constexpr (std::is_same_v<To, bool>) {
    if constexpr (std::is_floating_point_v<From>) return !(v != v) && v != From(0);
    else return v != From(0);
  } else if constexpr (std::is_floating_point_v<To>) {
    return static_cast<To>(v);
  } else if constexpr (std::is_floating_point_v<From>) {
    if (v != v) return To(0);
    // Compare in long double so the bounds themselves are exact.
    const long double x = static_cast<long double>(v);
    constexpr long double lo = static_cast<long double>(std::numeric_limits<To>::min());
    constexpr long double hi = static_cast<long double>(std::numeric_limits<To>::max());
    if (x <= lo) return std::numeric_limits<To>::min();
    if (x >= hi) return std::numeric_limits<To>::max();
    return static_cast<To>(x);
  } else {
    // Integral to integral: modular, fully defined since C++20.
    return static_cast<To>(v);
  }
}

// hxConvertClamp<To>(v): like hxConvert, but an integer that does not fit To
// saturates to To's nearest bound instead of keeping its low bits.
template <class To, class From>
constexpr To hxConvertClamp(From v) {
  if constexpr (std::is_integral_v<To> && !std::is_same_v<To, bool> && std::is_integral_v<From> &&
                !std::is_same_v<From, bool>) {
    if constexpr (std::is_signed_v<From>) {
      if (std::cmp_less(v, std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    }
    if (std::cmp_greater(v, std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
    return static_cast<To>(v);
  } else {
    return hxConvert<To>(v);
  }
}

// Three-way comparison of two numbers of one type: -1, 0 or 1; for floats an
// unordered pair (either side NaN) counts as equal.
template <class T>
constexpr int hxCompare3(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (a != a || b != b) return 0;
  }
  return a < b ? -1 : (b < a ? 1 : 0);
}
