// The ids of the news ticker's lines: the named ranges that every line the
// game defines falls in (one purpose a range, no two ranges overlapping) and
// the lines the game posts by name. A new kind of line takes a range here,
// rows in the message table (tarnwick_ticker.cpp) and its texts in the string
// tables: docs/recipes/ticker-message.md.
#pragma once

#include <cstdint>

#include "game/core/tarnwick_stringgroups.h"

namespace Tarnwick {

namespace TickerId {
constexpr uint32_t kPaused = 761;  // StringGroup::kCityNews: shown while the city is paused
}  // namespace TickerId

// The ids first to last of one string group, named for what their lines tell.
struct TickerRange {
  uint32_t key;
  uint32_t first;
  uint32_t last;
  const char* name;
};

// clang-format off
inline constexpr TickerRange kTickerRanges[] = {
    // key                                first last  name
    {StringGroup::kCityNews,              100,  114, "standing city warnings"},
    {StringGroup::kCityNews,              500,  548, "city news"},
    {StringGroup::kCityNews,              549,  574, "alien visit"},
    {StringGroup::kCityNews,              575,  589, "earthquake"},
    {StringGroup::kCityNews,              590,  610, "tornado"},
    {StringGroup::kCityNews,              611,  619, "false alarm"},
    {StringGroup::kCityNews,              620,  635, "riot"},
    {StringGroup::kCityNews,              636,  648, "fire"},
    {StringGroup::kCityNews,              655,  733, "city reports"},
    {StringGroup::kCityNews,              748,  760, "city alerts"},
    {StringGroup::kCityNews,              761,  761, "the city is paused"},
    {StringGroup::kCityNews,              762,  833, "standing city alerts"},
    {StringGroup::kDisasterNews,          100,  114, "toxic cloud"},
    {StringGroup::kDisasterNews,          115,  125, "whirlpool"},
    {StringGroup::kDisasterNews,          126,  140, "locusts"},
    {StringGroup::kDisasterNews,          141,  146, "space debris"},
    {StringGroup::kDisasterNews,          200,  201, "toxic cloud cleared"},
    {StringGroup::kDisasterNews,          202,  215, "meteor shower"},
    {StringGroup::kDisasterNews,          216,  229, "blizzard"},
    {StringGroup::kDisasterNews,          230,  243, "heat wave"},
    {StringGroup::kDisasterNews,          244,  257, "electrical storm"},
    {StringGroup::kDisasterNews,          258,  271, "insect plague"},
    {StringGroup::kGenericNews,            34,  282, "filler lines"},
    {StringGroup::kAdviceTicker,            1,  314, "advice"},
    {StringGroup::kAdviceTicker,          401,  413, "advice texts"},
    {StringGroup::kAdviceTitle,           401,  413, "advice texts"},
    {StringGroup::kAdviceMessage,         401,  413, "advice texts"},
    {StringGroup::kPetitionTicker,          1,  249, "petition headlines"},
    {StringGroup::kPetitionAgreed,         16,  248, "petitions granted"},
    {StringGroup::kPetitionRefused,        16,  248, "petitions refused"},
};
// clang-format on

// The range holding the line (key, id); null when none does.
constexpr const TickerRange* FindTickerRange(uint32_t key, uint32_t id) {
  for (const TickerRange& r : kTickerRanges)
    if (r.key == key && id >= r.first && id <= r.last) return &r;
  return nullptr;
}

}  // namespace Tarnwick
