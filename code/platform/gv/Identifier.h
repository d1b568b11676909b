// Identifier: a data-file name as one 32-bit word (24-bit name index, 8-bit spelling tag).
#pragma once

#include <cstdint>

// Bits 0..23: index of a case-insensitive name in an identifier table;
// bits 24..31: tag of one spelling of it. Index 0xFFFFFF (tag 0) is none.
typedef uint32_t Identifier;

static constexpr Identifier kIdentifierNone = 0x00FFFFFFu;
static constexpr uint32_t kIdentifierIndexMask = 0x00FFFFFFu;

inline uint32_t identIndex(Identifier id) { return id & kIdentifierIndexMask; }
inline uint32_t identTag(Identifier id) { return id >> 24; }
inline bool identIsNone(Identifier id) { return (id & kIdentifierIndexMask) == kIdentifierNone; }
inline Identifier identMake(uint32_t index, uint32_t tag) { return (index & kIdentifierIndexMask) | (tag << 24); }
// Two identifiers name the same thing when their indices are equal.
inline bool identSame(Identifier a, Identifier b) { return ((a ^ b) & kIdentifierIndexMask) == 0; }
