// The names of the values the advisors attach to their advice and petitions:
// a text asks for one as "<X>". The string tables ask for no other name.
#pragma once

#include <cstring>

namespace Tarnwick {

// A disaster's advice: the buildings it damaged. A business deal's petition:
// the deal's monthly income.
inline constexpr char kTokenCount[] = "X";
// A disaster's advice: what it cost the city.
inline constexpr char kTokenCost[] = "Y";
// The demand advice: the residential, commercial and industrial demand words.
inline constexpr char kTokenResidential[] = "R";
inline constexpr char kTokenCommercial[] = "C";
inline constexpr char kTokenIndustrial[] = "I";

inline constexpr const char* kAdviceTokens[] = {kTokenCount, kTokenCost, kTokenResidential, kTokenCommercial,
                                                kTokenIndustrial};

// Whether a text's "<name>" names a value the game fills.
inline bool IsAdviceToken(const char* name) {
  for (const char* t : kAdviceTokens)
    if (std::strcmp(t, name) == 0) return true;
  return false;
}

}  // namespace Tarnwick
