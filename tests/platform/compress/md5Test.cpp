// MD5 against the RFC 1321 suite, and streaming in pieces of every size.
#include "platform/compress/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the MD5 functions by comparing digests, written as hex text, with known values or with
// each other. A state goes through md5_init, then md5_append as often as needed, then md5_finish;
// md5Hex does this with a single append and serves as the reference for the piecewise test. In
// hex, each snprintf writes two digits and a terminator that the next pair overwrites, so the last
// terminator lands in text[32], the final byte of the buffer.
std::string hex(const unsigned char digest[16]) {
  char text[33];
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return text;
}

std::string md5Hex(const void* data, int size) {
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, data, size);
  unsigned char digest[16];
  md5_finish(&state, digest);
  return hex(digest);
}

}  // namespace

TEST(Md5, Rfc1321Suite) {
  struct Case {
    const char* text;
    const char* digest;
  };
  static const Case kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(md5Hex(c.text, int(std::strlen(c.text))), c.digest);
  }
}

TEST(Md5, InitClearsStateAndSetsChainingWords) {
  md5_state_t state;
  // Filled with a nonzero pattern so that the zeros checked below must come from md5_init, not
  // from memory that happened to be clear.
  std::memset(&state, 0xCD, sizeof(state));
  md5_init(&state);
  EXPECT_EQ(state.count[0], 0u);
  EXPECT_EQ(state.count[1], 0u);
  EXPECT_EQ(state.abcd[0], 0x67452301u);
  EXPECT_EQ(state.abcd[1], 0xefcdab89u);
  EXPECT_EQ(state.abcd[2], 0x98badcfeu);
  EXPECT_EQ(state.abcd[3], 0x10325476u);
  for (unsigned char byte : state.buf) EXPECT_EQ(byte, 0);
}

// The calls with sizes 0 and -5 must leave both buffer and bit count alone, so the result is the
// plain digest of "abc".
TEST(Md5, NonPositiveSizeDoesNothing) {
  md5_state_t state;
  md5_init(&state);
  md5_append(&state, "abc", 0);
  md5_append(&state, "abc", -5);
  md5_append(&state, "abc", 3);
  unsigned char digest[16];
  md5_finish(&state, digest);
  EXPECT_EQ(hex(digest), "900150983cd24fb0d6963f7d28e17f72");
}

// Lengths around the padding boundaries (55, 56, 63, 64, 119, 120...) with
// the data fed in every piece size from 1 to 70: all must agree with one call.
TEST(Md5, PiecewiseEqualsWhole) {
  std::vector<unsigned char> data(300);
  // The cast keeps the value modulo 256, so i = 2 gives 269, stored as 13. Neighbouring bytes
  // differ, which lets a misplaced piece change the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 131 + 7);
  for (int length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 300}) {
    const std::string whole = md5Hex(data.data(), length);
    for (int piece = 1; piece <= 70; ++piece) {
      SCOPED_TRACE(::testing::Message() << "length " << length << " piece " << piece);
      md5_state_t state;
      md5_init(&state);
      // The last piece is cut to what is left: length 57 in pieces of 10 gives five full appends
      // and one of 7. Length 0 makes no append at all.
      for (int at = 0; at < length; at += piece)
        md5_append(&state, data.data() + at, length - at < piece ? length - at : piece);
      unsigned char digest[16];
      md5_finish(&state, digest);
      ASSERT_EQ(hex(digest), whole);
    }
  }
}

// A million 'a' (a long-standing extra check value): exercises the bit count
// across many blocks.
TEST(Md5, MillionA) {
  // This is 15625 whole blocks of 64 bytes, or 8000000 bits, so the padding falls in a block of
  // its own.
  const std::string text(1000000, 'a');
  EXPECT_EQ(md5Hex(text.data(), int(text.size())), "7707d6ae4e027c70eea2a935c2296f21");
}
