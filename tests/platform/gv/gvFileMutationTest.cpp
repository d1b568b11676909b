// Mutation smoke test: thousands of mutated text and binary images, made from
// a seed, go through both readers without a crash, a hang or a leak; what
// loads also saves and reloads.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "GvTestSupport.h"

using namespace gvtest;

namespace {

class gvFileMutation : public GvTest {};

const char* kSeedText =
    "\xEF\xBB\xBF// layout\n"
    "uiWindow Main\n"
    "{\n"
    "   Width = 480; Height = -320; Scale = 1.5f; Id = 7i64; Visible = true;\n"
    "   Title = \"Main \\\"menu\\\"\"; Caption = T( \"Caf\xC3\xA9\" ); Align = Left | Top;\n"
    "   Icon = ~./art/icon.png; Pos = [ 1, -2, 3 ]; Tint = [ 0.5, 1.0 ];\n"
    "   /* a block comment */\n"
    "   uiButton Ok { Text = \"OK\"; Char = 'x'; }\n"
    "   uiButton;\n"
    "}\n";

std::string mutate(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  static const char kBytes[] = "{}[]();=,~\"'/*\\-.0123456789abcxyzTi \n\t\x00\x01\x02\x03\x04\xFF\xEF\xBB\xBF\xC3";
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits; ++e) {
    if (s.empty()) s.push_back('a');
    const size_t at = rng() % s.size();
    switch (rng() % 6) {
      case 0: s[at] = kBytes[rng() % (sizeof(kBytes) - 1)]; break;                // replace with a syntax byte
      case 1: s[at] = static_cast<char>(rng()); break;                           // random byte
      case 2: s.insert(at, 1, kBytes[rng() % (sizeof(kBytes) - 1)]); break;      // insert
      case 3: s.erase(at, 1 + rng() % 4); break;                                 // delete
      case 4: s.resize(at); break;                                               // truncate
      case 5: s.insert(at, s.substr(rng() % s.size(), rng() % 16)); break;       // duplicate a run
    }
  }
  return s;
}

void exercise(const std::string& input) {
  gvFile doc;
  const bool ok = doc.load(reinterpret_cast<const unsigned char*>(input.data()), input.size());
  (void)ok;
  bool saved = false;
  const std::string image = saveBinary(doc, &saved);
  if (saved) {
    gvFile back;
    EXPECT_TRUE(loadBinary(back, image));
  }
  saveText(doc);
}

TEST_F(gvFileMutation, MutatedInputsThroughBothReaders) {
  gvFile seedDoc;
  ASSERT_TRUE(loadText(seedDoc, kSeedText));
  const std::string seedImage = saveBinary(seedDoc);
  ASSERT_FALSE(seedImage.empty());
  const uint32_t spellings = gvFile::GetIdentifierSpellingCount();

  std::mt19937 rng(20261212u);
  for (int i = 0; i < 2500; ++i) {
    exercise(mutate(kSeedText, rng));
    exercise(mutate(seedImage, rng));
  }
  // Random bytes behind a valid magic.
  for (int i = 0; i < 500; ++i) {
    std::string junk = "HX_GVF_BIN_0001";
    const size_t n = rng() % 64;
    for (size_t k = 0; k < n; ++k) junk.push_back(static_cast<char>(rng()));
    exercise(junk);
  }
  // Every name interned by the readers was released with its documents.
  EXPECT_EQ(gvFile::GetIdentifierSpellingCount(), spellings);
}

}  // namespace
