// Conversion between the text and binary forms and validation of broken files.
#include <gtest/gtest.h>

#include <string>

#include "platform/gv/GvTestSupport.h"
#include "platform/serial/gvConvert.h"

using namespace gvtest;

namespace {

// Checks gvConvert by writing small files through the fixture, converting them and reading back
// the results. A sample goes from text to binary and back, and the trees parsed from each form are
// compared with the original. Other tests read the captured log for warnings about inexact text
// and for errors that name the broken file. The tests share only the sample text, and each one
// writes its input before it converts or validates it.
class gvConvertTest : public GvTest {};

// Starts with a UTF-8 byte order mark and holds 9000000000, too large for 32 bits, so the round
// trip covers both. A hex escape in a literal runs on over hex digits, so the character after one
// must not be such a digit.
const char* kSample =
    "\xEF\xBB\xBF// a layout-like file\n"
    "Window Main\n"
    "{\n"
    "  width = 480; height = -320; scale = 0.333333; big = 9000000000i64;\n"
    "  visible = true; title = \"Main \\\"menu\\\"\"; caption = T( \"Caf\xC3\xA9\" );\n"
    "  offsets = [1.25, -2.5, 3.0]; flags = [true, false]; ids = [1, 2, 3];\n"
    "  icon = ~data/icons/main.png; mode = FLAG_A | FLAG_B;\n"
    "  Button OK { x = 10; Label { text = \"ok\"; } }\n"
    "  Button Cancel { x = 20; }\n"
    "}\n"
    "Empty { }\n";

TEST_F(gvConvertTest, TextToBinaryToTextGivesAnEqualTree) {
  writeFile("a.gvf", kSample);
  ASSERT_TRUE(gvConvert::convert("a.gvf", "a.bin"));
  const std::string bin = readFile("a.bin");
  ASSERT_TRUE(gvConvert::isBinary(reinterpret_cast<const unsigned char*>(bin.data()), bin.size()));
  ASSERT_TRUE(gvConvert::convert("a.bin", "b.gvf"));
  const std::string text = readFile("b.gvf");
  ASSERT_FALSE(gvConvert::isBinary(reinterpret_cast<const unsigned char*>(text.data()), text.size()));

  gvFile original, back, viaBinary;
  ASSERT_TRUE(loadText(original, kSample));
  ASSERT_TRUE(loadText(back, text));
  ASSERT_TRUE(loadBinary(viaBinary, bin));
  std::string why;
  EXPECT_TRUE(treesEqual(original.getRoot(), viaBinary.getRoot(), &why)) << why;
  // The way through text gets a tolerance because decimal digits may not restore a float exactly;
  // the binary comparison above passes none.
  EXPECT_TRUE(treesEqual(original.getRoot(), back.getRoot(), &why, 1e-6f)) << why;

  // Forcing the form: binary to binary is an exact copy of the tree too.
  ASSERT_TRUE(gvConvert::convert("a.bin", "c.bin", gvConvert::FORM_BINARY));
  // Compares bytes, not trees, so writing the same tree again must also give the same layout.
  EXPECT_EQ(readFile("c.bin"), bin);
}

TEST_F(gvConvertTest, WritingTextWarnsWhereItIsNotExact) {
  writeFile("w.gvf", "one = [ 5 ];\nf = 0.1234567;\nok = [ 1, 2 ];\n");
  LogCapture log;
  ASSERT_TRUE(gvConvert::convert("w.gvf", "w.bin"));
  EXPECT_TRUE(log.contains("w.gvf[1]^^: a one-element list reads back as a single value") ||
              log.contains("w.gvf[1]: a one-element list reads back as a single value"))
      << log.text();
  // Drops the messages of the first conversion, so the checks below see only those of writing
  // text.
  log.clear();
  ASSERT_TRUE(gvConvert::convert("w.bin", "w2.gvf"));
  EXPECT_TRUE(log.contains("'f'")) << log.text();
  EXPECT_FALSE(log.contains("'ok'")) << log.text();
}

TEST_F(gvConvertTest, ValidateReportsErrorsWithFileAndLine) {
  struct Case {
    const char* fixture;
    const char* where;  // "name[line]"
  };
  const Case cases[] = {
      {"bad_float.gvf", "bad_float.gvf[1]"},
      {"double_equals.gvf", "double_equals.gvf[1]"},
      {"duplicate_in_group.gvf", "duplicate_in_group.gvf[4]"},
      {"bad_list_integer.gvf", "bad_list_integer.gvf[3]"},
      {"unexpected_token_group.gvf", "unexpected_token_group.gvf[5]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    LogCapture log;
    EXPECT_FALSE(gvConvert::validate(fixture(std::string("gv/errors/") + c.fixture).c_str()));
    EXPECT_TRUE(log.contains(c.where)) << log.text();
    // Nothing is written for a broken input.
    EXPECT_FALSE(gvConvert::convert(fixture(std::string("gv/errors/") + c.fixture).c_str(), "out.bin"));
    // All cases use the same output name, so a file left by one case would also show in the later
    // ones.
    EXPECT_EQ(readFile("out.bin"), "");
  }
  writeFile("good.gvf", kSample);
  EXPECT_TRUE(gvConvert::validate("good.gvf"));

  // A truncated binary image and a missing file fail with a message.
  ASSERT_TRUE(gvConvert::convert("good.gvf", "good.bin"));
  std::string bin = readFile("good.bin");
  writeFile("cut.bin", bin.substr(0, bin.size() / 2));
  LogCapture log;
  EXPECT_FALSE(gvConvert::validate("cut.bin"));
  EXPECT_TRUE(log.contains("cut.bin")) << log.text();
  EXPECT_FALSE(gvConvert::validate("no_such_file.gvf"));
}

}  // namespace
