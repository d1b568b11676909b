// Source tables saved by the fuzz harness's round trip (parse, format, parse):
// each parses, and its entries formatted back to source give the same table.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/strings/StrSource.h"
#include "platform/strings/StrTableWriter.h"
#include "support/TestEnv.h"

namespace {

// The table image built from a source; empty (with a failure) when refused.
std::string build(const std::string& source) {
  StrTableWriter w;
  char error[256];
  if (!StrSource::parse(reinterpret_cast<const unsigned char*>(source.data()), source.size(), w, error,
                        sizeof(error))) {
    ADD_FAILURE() << error;
    return std::string();
  }
  unsigned char* image = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(w.build(&image, &size, MEM_TEMP));
  std::string out(reinterpret_cast<const char*>(image), size);
  MemoryManager::Free(MEM_TEMP, image);
  return out;
}

std::string formatLine(const std::u16string& key, const std::u16string& text) {
  const auto* k = reinterpret_cast<const uint16_t*>(key.c_str());
  const auto* t = reinterpret_cast<const uint16_t*>(text.c_str());
  std::string line(StrSource::format(k, t, nullptr, 0) + 1, '\0');
  StrSource::format(k, t, line.data(), line.size());
  line.pop_back();
  return line;
}

TEST(StrSourceFuzzRegression, LeadingByteOrderMarkInAKeySurvivesTheRoundTrip) {
  std::ifstream in(twtest::fixturesDir() + "/fuzz/strsource-roundtrip-leading-feff-key.txt", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string first = build(bytes.str());
  ASSERT_FALSE(first.empty());

  // The fixture's one entry, formatted back: U+FEFF opening a key stays an
  // escape, since raw at the start of a file it reads as a byte-order mark.
  const std::string line = formatLine(u"\uFEFFk", u"x");
  EXPECT_EQ(line, "\\uFEFFk\tx\n");
  EXPECT_EQ(build(line), first);

  // Elsewhere it is an ordinary character and stays raw.
  EXPECT_EQ(formatLine(u"k\uFEFF", u"\uFEFFx"), "k\xEF\xBB\xBF\t\xEF\xBB\xBFx\n");
}

}  // namespace
