// Source tables of the string-table compiler: accepted forms, refused input
// with its line and column, and formatting back to source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/strings/StrSource.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

namespace {

// Parses source and answers the records of the image, or the error text.
struct Parsed {
  // Whether the source was accepted; the rows below are filled in either case.
  bool ok;
  std::string error;
  std::vector<std::pair<std::u16string, std::u16string>> rows;
};

// Runs one source through parser and writer, then reads the image back with its own small decoder,
// so the tests don't depend on StrTable's loader. The image is built even after a refusal, which
// also checks that the writer still works then.
Parsed parse(const std::string& source) {
  StrTableWriter w;
  // A refusal that writes no message would leave "unset" here, and the message checks below would
  // fail on it.
  char error[256] = "unset";
  Parsed p;
  p.ok = StrSource::parse(reinterpret_cast<const unsigned char*>(source.data()), source.size(), w, error,
                          sizeof(error));
  p.error = error;
  unsigned char* image = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(w.build(&image, &size, MEM_TEMP));
  // Decode the records of the image field by field.
  const uint32_t n = image[9] | (image[10] << 8) | (image[11] << 16) | (uint32_t(image[12]) << 24);
  unsigned long at = StrTable::sc_headerSize;
  // Reads one string, low byte first, up to its zero unit, then steps over that unit. If the
  // terminator is missing, the step carries `at` past the end, so the size check below fails.
  auto field = [&](std::u16string& out) {
    for (; at + 1 < size; at += 2) {
      const char16_t c = char16_t(image[at] | (image[at + 1] << 8));
      if (!c) break;
      out.push_back(c);
    }
    at += 2;
  };
  for (uint32_t i = 0; i < n; ++i) {
    std::pair<std::u16string, std::u16string> r;
    field(r.first);
    field(r.second);
    p.rows.push_back(r);
  }
  // The records must fill the image exactly, with no bytes left over.
  EXPECT_EQ(at, size);
  MemoryManager::Free(MEM_TEMP, image);
  return p;
}

// The first tab splits a line and later tabs belong to the text. The byte-order mark, the comment
// and the blank line give no row, so seven rows remain.
TEST(StrSource, AcceptedForms) {
  const Parsed p = parse(
      "\xEF\xBB\xBF"
      "# comment\n"
      "\n"
      "a\tb\n"
      "key with spaces\ttext\twith tab\r\n"
      "\\#hash\t# not a comment\n"
      "esc\t\\t\\n\\r\\\\\\u20AC\\ud800\n"
      "utf8\t\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n"
      "empty\t\n"
      "last\tno newline");
  ASSERT_TRUE(p.ok) << p.error;
  const std::vector<std::pair<std::u16string, std::u16string>> expect = {
      {u"a", u"b"},
      {u"key with spaces", u"text\twith tab"},
      {u"#hash", u"# not a comment"},
      {u"esc", std::u16string(u"\t\n\r\\\u20AC") + char16_t(0xD800)},
      {u"utf8", std::u16string(u"\u00E9\u20AC\xD83D\xDE00")},
      {u"empty", u""},
      {u"last", u"no newline"},
  };
  EXPECT_EQ(p.rows, expect);
}

TEST(StrSource, RefusedInput) {
  // The message need only occur somewhere in the error, so some cases pin the position and others
  // just the reason.
  struct Case {
    const char* what;
    std::string source;
    const char* message;
  };
  // Columns count from 1: in "k, tab, a, b, C3" the cut sequence is at column 5. The NUL case
  // passes its length, 5, since a plain literal would end at the NUL.
  const Case kCases[] = {
      {"truncated sequence", "ok\tx\nk\tab\xC3", "line 2, column 5: invalid UTF-8 in the text"},
      {"lone continuation byte", "k\x80\tx", "line 1, column 2: invalid UTF-8 in the key"},
      {"overlong slash", "k\t\xC0\xAF", "line 1, column 3: invalid UTF-8"},
      {"overlong three bytes", "k\t\xE0\x80\xAF", "invalid UTF-8"},
      {"encoded surrogate", "k\t\xED\xA0\x80", "invalid UTF-8"},
      {"above U+10FFFF", "k\t\xF4\x90\x80\x80", "invalid UTF-8"},
      {"five-byte lead", "k\t\xF8\x88\x80\x80\x80", "invalid UTF-8"},
      {"cut by the line end", "k\t\xE2\x82\nx\ty", "line 1, column 3: invalid UTF-8"},
      {"missing tab", "a\tb\nno tab here\n", "line 2: missing tab"},
      {"empty key", "\ttext", "line 1: empty key"},
      {"unknown escape", "k\ta\\qb", "line 1, column 4: unknown escape '\\q'"},
      {"escape at the end", "k\tab\\", "incomplete escape"},
      {"short \\u", "k\t\\u12", "four hex digits"},
      {"bad hex", "k\t\\u12G4", "four hex digits"},
      {"\\u0000", "k\t\\u0000", "not allowed"},
      {"NUL byte", std::string("k\ta\0b", 5), "NUL byte in the text"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const Parsed p = parse(c.source);
    EXPECT_FALSE(p.ok);
    EXPECT_NE(p.error.find(c.message), std::string::npos) << p.error;
  }
}

TEST(StrSource, FormatRoundTrips) {
  const std::vector<std::pair<std::u16string, std::u16string>> rows = {
      {u"plain", u"text"},
      {u"#starts with hash", u"#text keeps its hash"},
      {u"tab\there", u"line\nbreak\r\\"},
      {u"control\u0001\u007F", u"\u001F"},
      {std::u16string(u"pair \xD83D\xDE00"), std::u16string(u"lone ") + char16_t(0xDC00) + char16_t(0xD800)},
      {u"\u00E9\u65E5\uFFFF", u""},
  };
  std::string source;
  for (const auto& r : rows) {
    const uint16_t* k = reinterpret_cast<const uint16_t*>(r.first.c_str());
    const uint16_t* t = reinterpret_cast<const uint16_t*>(r.second.c_str());
    // The first call has no buffer and just measures. The length leaves out the terminator, hence
    // the extra byte, which is cut off again before the lines are joined.
    const unsigned long n = StrSource::format(k, t, nullptr, 0);
    std::string line(n + 1, '\0');
    EXPECT_EQ(StrSource::format(k, t, line.data(), line.size()), n);
    line.resize(n);
    source += line;
  }
  const Parsed p = parse(source);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.rows, rows);

  // A short buffer is cut and terminated.
  char small[4];
  const uint16_t k[] = {'a', 'b', 'c', 'd', 0};
  // The result is the full length, four letters plus tab and newline, although only three letters
  // and the terminator fit.
  EXPECT_EQ(StrSource::format(k, nullptr, small, sizeof(small)), 6u);
  EXPECT_STREQ(small, "abc");
}

}  // namespace
