// The string groups of the game's texts and the one function that names a
// text: every text of the string tables is "String_GGGGGGGG_IIIIIIII", its
// group and its id in upper-case hexadecimal, eight digits each. A group
// used in more than one file is named here; the tables under data/tw3strings
// are written from the same numbers by tools/tw-gamedata/tw-gamedata.py.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarnwick {

namespace StringGroup {

// News ticker lines (the ticker's message table has a block for each).
constexpr uint32_t kCityNews = 0x42C1ED2D;        // the city's news: disasters, the paused line
constexpr uint32_t kDisasterNews = 0x547BA060;    // the disaster layer's disasters and the weather
constexpr uint32_t kGenericNews = 0xC2498F0E;     // the filler lines the ticker draws at random
constexpr uint32_t kAdviceTicker = 0xC25B11C3;    // an advisor's advice line
constexpr uint32_t kPetitionTicker = 0x026DD322;  // a petition's headline
constexpr uint32_t kPetitionAgreed = 0xE27EBF4D;  // the line of a petition the player granted
constexpr uint32_t kPetitionRefused = 0xE27EBF70; // the line of a petition the player refused

// The advice and help windows.
constexpr uint32_t kAdviceTitle = 0x825ADC5A;    // an advice's title (also its header)
constexpr uint32_t kAdviceMessage = 0x225ADC6B;  // an advice's text, and the demand words
constexpr uint32_t kHelpTitle = 0x82B85965;      // a help topic's title (also its header)
constexpr uint32_t kHelpPage = 0xE26EC3B8;       // a help topic's page

// The petitioner window.
constexpr uint32_t kPetitionHeading = 0xC26DD29B;
constexpr uint32_t kPetitionMessage = 0xC26DD2AB;
constexpr uint32_t kPetitionThanks = 0xE26DD2FA;          // the petitioner's answer to a grant
constexpr uint32_t kPetitionDisappointment = 0x226DD30B;  // the petitioner's answer to a refusal

// Names in the simulation texts: the advisors' and the ordinances'.
constexpr uint32_t kSimNames = 0xC29A6083;

}  // namespace StringGroup

// The bytes a name takes with its terminator, and a token.
constexpr size_t kStringNameSize = 26;   // "String_GGGGGGGG_IIIIIIII"
constexpr size_t kStringTokenSize = 30;  // "T( String_GGGGGGGG_IIIIIIII )"

// A text's name as the string table keys it, or the token a text element
// translates ("T( name )").
enum class StringForm { kName, kToken };

// Writes the name (or token) of group and id into out, cut to size and
// always terminated when size is not 0. Returns out.
char* FormatStringName(char* out, size_t size, uint32_t group, uint32_t id, StringForm form = StringForm::kName);
template <size_t N>
char* FormatStringName(char (&out)[N], uint32_t group, uint32_t id, StringForm form = StringForm::kName) {
  return FormatStringName(out, N, group, id, form);
}

// Whether the string table holds the text of group and id.
bool StringExists(uint32_t group, uint32_t id);

}  // namespace Tarnwick
