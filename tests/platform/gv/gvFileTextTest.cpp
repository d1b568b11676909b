// Text form: how each shape of value reads, the error table (one fixture per
// message, checking what survives), the writer's layout and text round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"

using namespace gvtest;

namespace {

// Fixes the text form of a document: what each shape of input is read as, what survives an error,
// and how the tree is written back. Tests load a short text, look into the tree with findValue()
// and findGroup(), and compare saveText() with the exact text, which starts with the UTF-8
// byte-order mark. A bad statement is normally logged and skipped while reading goes on, so a true
// result from load() does not mean that the input was free of errors. Tests that need a folder or
// a file name in the messages go through a gvFileFactory, because a plain gvFile has neither.
class gvFileText : public GvTest {};

// For VAL_CUSTOM, expect is also the stored raw text and count is not compared. For strings the
// count is compared and must be 0.
struct ValueCase {
  const char* text;  // right-hand side of "a = ...;"
  e_ValueType type;
  unsigned count;
  const char* expect;  // scalar or element texts as written back, or the raw text
};

// How a value's tokens decide its type, and what the writer makes of it.
TEST_F(gvFileText, ValueShapes) {
  // A minus sign selects the signed type, so 5 is unsigned and -5 signed. A list takes one type
  // for all its elements: a negative makes [1, -2] signed, and a decimal makes [1, 2.5] float.
  // What fits no form, such as 1e5 or +5, is kept as raw text for a later converter. Floats are
  // written with six decimals, so 0.0000001 comes back as zero.
  static const ValueCase kCases[] = {
      {"5", VAL_UINT32, 1, "5"},
      {"-5", VAL_INT32, 1, "-5"},
      {"5i64", VAL_INT64, 1, "5i64"},
      {"-5I64", VAL_INT64, 1, "-5i64"},
      {"1.5", VAL_FLOAT32, 1, "1.500000"},
      {"1.5f", VAL_FLOAT32, 1, "1.500000"},
      {"-.5", VAL_FLOAT32, 1, "-0.500000"},
      {"0.0000001", VAL_FLOAT32, 1, "0.000000"},
      {"true", VAL_BOOL, 1, "true"},
      {"false", VAL_BOOL, 1, "false"},
      {".5f", VAL_CUSTOM, 0, ".5f"},
      {"1e5", VAL_CUSTOM, 0, "1e5"},
      {"0x10", VAL_CUSTOM, 0, "0x10"},
      {"+5", VAL_CUSTOM, 0, "+5"},
      {"5f", VAL_CUSTOM, 0, "5f"},
      {"Left", VAL_CUSTOM, 0, "Left"},
      {"A | B", VAL_CUSTOM, 0, "A | B"},
      {"'x'", VAL_CUSTOM, 0, "'x'"},
      {"[ 1, 2, 3 ]", VAL_UINT32, 3, "[ 1, 2, 3 ]"},
      {"[1, -2]", VAL_INT32, 2, "[ 1, -2 ]"},
      {"[1, 2.5]", VAL_FLOAT32, 2, "[ 1.000000, 2.500000 ]"},
      {"[-1i64, -2i64]", VAL_INT64, 2, "[ -1i64, -2i64 ]"},
      {"[true, false]", VAL_BOOL, 2, "[ true, false ]"},
      {"[ 7 ]", VAL_UINT32, 1, "7"},  // a one-element list comes back as a scalar
      {"\"a\\qb\"", VAL_STRING, 0, "\"aqb\""},
      {"\"ab  \"", VAL_STRING, 0, "\"ab  \""},
      {"\"tab\\there\"", VAL_STRING, 0, "\"tab\\there\""},
  };
  for (const ValueCase& c : kCases) {
    SCOPED_TRACE(c.text);
    gvFile doc;
    ASSERT_TRUE(loadText(doc, std::string("a = ") + c.text + ";\n"));
    gvValue* v = findValue(doc, doc.getRoot(), "a");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value.type.type, c.type);
    if (c.type == VAL_CUSTOM) {
      // A null converter marks text that has not been converted yet.
      EXPECT_EQ(v->value.type.converter, nullptr);
      EXPECT_STREQ(v->value.data.data.str, c.expect);
    } else {
      EXPECT_EQ(v->value.getCount(), c.count);
    }
    const std::string written = saveText(doc);
    EXPECT_EQ(written, std::string("\xEF\xBB\xBF") + "a = " + c.expect + ";\n");
  }
}

TEST_F(gvFileText, ScalarAndListPayloads) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "u = 5; i = -5; f = -.5; l = [1, 2.5]; e = [ ]; g = [\"a\"]; h = [\"a\", \"b\"];\n"));
  gvGroup* r = doc.getRoot();
  EXPECT_EQ(findValue(doc, r, "u")->value.data.data.u32, 5u);
  EXPECT_EQ(findValue(doc, r, "i")->value.data.data.i32, -5);
  EXPECT_FLOAT_EQ(findValue(doc, r, "f")->value.data.data.f32, -0.5f);
  const float* l = static_cast<const float*>(findValue(doc, r, "l")->value.data.data.p);
  EXPECT_FLOAT_EQ(l[0], 1.0f);
  EXPECT_FLOAT_EQ(l[1], 2.5f);
  // An empty list has no element to take a type from. It is stored with VAL_UNKNOWN, a count of 1
  // and a null payload, so the count alone does not show that there is data.
  gvValue* e = findValue(doc, r, "e");
  EXPECT_EQ(e->value.type.type, VAL_UNKNOWN);
  EXPECT_EQ(e->value.type.count, 1u);
  EXPECT_EQ(e->value.data.data.p, nullptr);
  gvValue* g = findValue(doc, r, "g");  // lists of texts have no text form
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->value.type.type, VAL_UNKNOWN);
  EXPECT_EQ(g->value.data.data.p, nullptr);
  EXPECT_EQ(findValue(doc, r, "h"), nullptr);  // a ',' after a text fails the value
  bool ok = true;
  saveText(doc, &ok);
  EXPECT_FALSE(ok);  // typeless values cannot be written
}

TEST_F(gvFileText, Utf16Strings) {
  struct Case {
    const char* text;
    std::u16string expect;
  };
  // These rules differ from those for 8-bit strings. Trailing spaces are trimmed here but kept
  // there, and the unknown escape \q leaves a backslash here, where an 8-bit string keeps the q.
  const Case kCases[] = {
      {"T(\"x\")", u"x"},
      {"X ( \"x\" )", u"x"},
      {"T( \"ab  \" )", u"ab"},
      {"T(\"a\\qb\")", u"a\\b"},
      {"T(\"\xC3\xA9\xE2\x82\xAC\")", u"\u00E9\u20AC"},
      {"T(\"  \")", u" "},  // the first unit is never trimmed
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    gvFile doc;
    ASSERT_TRUE(loadText(doc, std::string("a = ") + c.text + ";"));
    gvValue* v = findValue(doc, doc.getRoot(), "a");
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->value.type.type, VAL_UTF16);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(v->value.data.data.utf16)), c.expect);
  }
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "a = T(\"\xC3\xA9 \\\"q\\\"\");"));
  // The literal is split after the byte-order mark because a hex escape takes in each hex digit
  // that follows, and the 'a' would become part of it.
  EXPECT_EQ(saveText(doc), "\xEF\xBB\xBF" "a = T( \"\xC3\xA9 \\\"q\\\"\" );\n");
}

TEST_F(gvFileText, GroupsAndTheirLayout) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc,
                       "// comment at the top\n"
                       "Empty;\n"
                       "Named N;\n"
                       "G Main { a = 1; b = \"x\"; C one { } C two { d = 2; } }\n"
                       "Last { v = 1; } // comment at the end"));
  gvGroup* r = doc.getRoot();
  EXPECT_EQ(countChildren(r), 4);
  EXPECT_NE(findGroup(doc, r, "Empty"), nullptr);
  EXPECT_EQ(findGroup(doc, r, "Named"), nullptr);  // named groups need their name
  EXPECT_NE(findGroup(doc, r, "named", "N"), nullptr);
  gvGroup* g = findGroup(doc, r, "g", "MAIN");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(countValues(g), 2);
  EXPECT_EQ(countChildren(g), 2);
  // Values come before child groups, with a blank line between blocks and three spaces for each
  // level. A group without contents is written with ';', so "C one { }" becomes "C one;", and
  // comments are not kept.
  EXPECT_EQ(saveText(doc),
            "\xEF\xBB\xBF"
            "Empty;\n"
            "\n"
            "Named N;\n"
            "\n"
            "G Main\n"
            "{\n"
            "   a = 1;\n"
            "   b = \"x\";\n"
            "\n"
            "   C one;\n"
            "\n"
            "   C two\n"
            "   {\n"
            "      d = 2;\n"
            "   }\n"
            "}\n"
            "\n"
            "Last\n"
            "{\n"
            "   v = 1;\n"
            "}\n");
}

TEST_F(gvFileText, EmptyAndSpecialInputs) {
  {
    gvFile doc;
    EXPECT_TRUE(loadText(doc, "\xEF\xBB\xBF"));  // only the byte-order mark
    EXPECT_EQ(countChildren(doc.getRoot()) + countValues(doc.getRoot()), 0);
    EXPECT_EQ(saveText(doc), "\xEF\xBB\xBF");
  }
  {
    gvFile doc;
    const unsigned char nul[1] = {0};
    // A single zero byte counts as empty text: the load fails, yet the document is marked as
    // loaded, while a lone byte-order mark above succeeds.
    EXPECT_FALSE(doc.load(nul, 1));  // empty text
    EXPECT_TRUE(doc.isLoaded());
  }
  {
    gvFile doc;
    // The explicit length of 13 (6 + 1 + 6) is needed, since the string would otherwise end at the
    // embedded zero. Such a zero rejects the whole input, including the complete statement before
    // it.
    const std::string withNul("a = 1;\0b = 2;", 13);
    EXPECT_FALSE(loadText(doc, withNul));
    EXPECT_EQ(countValues(doc.getRoot()), 0);
  }
  {
    // A UTF-8 lead byte at the very end, with and without the UTF-8 flag.
    gvFile doc;
    EXPECT_FALSE(loadText(doc, "\xEF\xBB\xBF" "a = \"x\";\n\xF4"));  // a stray byte fails the root
    EXPECT_NE(findValue(doc, doc.getRoot(), "a"), nullptr);             // after what was read
    // 0xF0 announces a four-byte character but is the last byte, so a reader relying on the
    // announced length would run past the buffer. The unfinished statement is dropped and the load
    // still succeeds.
    EXPECT_TRUE(loadText(doc, "\xEF\xBB\xBF" "a = '\xF0"));
    EXPECT_EQ(findValue(doc, doc.getRoot(), "a"), nullptr);
    EXPECT_TRUE(loadText(doc, "a = \"\xFC"));
    gvValue* v = findValue(doc, doc.getRoot(), "a");
    EXPECT_EQ(v, nullptr);  // the string ran to the end: no ';'
  }
  {
    // The in-memory text image has exactly one terminator.
    gvFile doc;
    ASSERT_TRUE(loadText(doc, "a = 1;"));
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_TRUE(doc.save(false, &out, &size, MEM_TEMP));
    EXPECT_EQ(size, strlen(reinterpret_cast<char*>(out)) + 1);
    gvFile back;
    EXPECT_TRUE(back.load(out, size));
    EXPECT_TRUE(back.load(out, size - 1));  // without the terminator too
    MemoryManager::Free(MEM_TEMP, out);
  }
}

TEST_F(gvFileText, DuplicateNamesKeepTheFirstSpelling) {
  gvFile doc;
  // Names differing only in case are the same name. The second statement is dropped, so the value
  // stays 1 and the load still returns true.
  ASSERT_TRUE(loadText(doc, "Width = 1;\nwidth = 2;\n"));
  EXPECT_EQ(countValues(doc.getRoot()), 1);
  EXPECT_EQ(saveText(doc), "\xEF\xBB\xBF" "Width = 1;\n");
}

TEST_F(gvFileText, TextsThatCannotBeWritten) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "a = 1;"));
  gvValue* v = findValue(doc, doc.getRoot(), "a");
  // The payload is exchanged behind the document's back, so it is released and set up again with
  // MEM_GVF, the heap that the document's values live in.
  v->value.reset(MEM_GVF);
  // A raw buffer has no text form, so the save has to report failure through ok.
  ValueType buffer(VAL_BUFFER, 10);
  v->value.setup(&buffer, MEM_GVF);
  memset(v->value.data.data.p, 7, 10);
  bool ok = true;
  saveText(doc, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(gvFileText, EscapesRoundTrip) {
  gvFile doc;
  // The first value ends in an escaped backslash right before the closing quote. Reading that pair
  // as an escaped quote would run the string on into the next statement.
  ASSERT_TRUE(loadText(doc, "a = \"end\\\\\"; b = \"q\\\"\\a\\n\";"));
  EXPECT_STREQ(findValue(doc, doc.getRoot(), "a")->value.data.data.str, "end\\");
  const std::string text = saveText(doc);
  EXPECT_NE(text.find("a = \"end\\\\\";"), std::string::npos);
  gvFile back;
  ASSERT_TRUE(loadText(back, text));
  std::string why;
  EXPECT_TRUE(treesEqual(doc.getRoot(), back.getRoot(), &why)) << why;
}

TEST_F(gvFileText, NumbersAreReadWithoutTheLocale) {
  // Whatever the process locale, the point is the decimal separator.
  gvFile doc;
  // Under a locale with a decimal comma, the C library's number parsing would stop at the point
  // and give 1234.
  ASSERT_TRUE(loadText(doc, "a = 1234.25; b = [0.5, 2.75];"));
  EXPECT_FLOAT_EQ(findValue(doc, doc.getRoot(), "a")->value.data.data.f32, 1234.25f);
  EXPECT_NE(saveText(doc).find("a = 1234.250000;"), std::string::npos);
}

TEST_F(gvFileText, RelativePaths) {
  // A path starting with "./" is resolved against the folder of the document, here data/ui; other
  // paths are taken as they stand. A space after '~' belongs to a plain path, as in " a b.png",
  // but is dropped before "./", as the second list element shows.
  writeFile("data/ui/main.gvf", "icon = ~./art/icon.png;\nabs = ~data/other.png;\nsp = ~ a b.png;\n"
                                "list = [ ~./x.png, ~ ./y.png ];\nodd = ~art/x(1).png;\n");
  gvFileFactory factory;
  AssetRef ref;
  ASSERT_TRUE(factory.create(new gvFile::Info(File::registerFilename("data/ui/main.gvf", true)), &ref));
  gvFile* doc = static_cast<gvFile*>(ref.getAsset());
  ASSERT_TRUE(doc->load());
  gvGroup* r = doc->getRoot();
  EXPECT_STREQ(File::getFilename(*findValue(*doc, r, "icon")->value.data.data.file), "data/ui/art/icon.png");
  EXPECT_STREQ(File::getFilename(*findValue(*doc, r, "abs")->value.data.data.file), "data/other.png");
  EXPECT_STREQ(File::getFilename(*findValue(*doc, r, "sp")->value.data.data.file), " a b.png");
  gvValue* list = findValue(*doc, r, "list");
  ASSERT_EQ(list->value.getCount(), 2u);
  EXPECT_STREQ(File::getFilename(list->value.data.data.file[1]), "data/ui/y.png");
  EXPECT_EQ(findValue(*doc, r, "odd")->value.type.type, VAL_CUSTOM);  // '(' ends the path token
  // Writing reverses the resolution: data/ui/art/icon.png lies below the document's folder and
  // becomes "./art/icon.png" again, while data/other.png keeps its full path.
  const std::string text = saveText(*doc);
  EXPECT_NE(text.find("icon = ~./art/icon.png;"), std::string::npos);
  EXPECT_NE(text.find("abs = ~data/other.png;"), std::string::npos);
  factory.release(&ref);

  // A document in memory has no folder to resolve against.
  LogCapture log;
  gvFile mem;
  ASSERT_TRUE(loadText(mem, "p = ~./x.png;"));
  EXPECT_TRUE(log.contains("Failed to read relative path"));
  // The value stays in the tree with the reference -1, so users of a path have to check for it
  // even after a successful load.
  EXPECT_EQ(*findValue(mem, mem.getRoot(), "p")->value.data.data.file, -1);
}

TEST_F(gvFileText, OverlongTokensAreRefused) {
  LogCapture log;
  gvFile doc;
  // 600 characters are more than the reader accepts in one token. It has to refuse the token,
  // because a shortened number would be a valid but wrong value. Each bad statement is skipped up
  // to its ';', which lets "ok" through.
  const std::string digits(600, '7');
  const std::string path(600, 'p');
  ASSERT_TRUE(loadText(doc, "a = " + digits + ";\nb = 1." + digits + ";\nc = ~" + path + ";\nd = [" + digits +
                                ", 1];\nok = 1;\n"));
  gvGroup* r = doc.getRoot();
  EXPECT_EQ(findValue(doc, r, "a"), nullptr);
  EXPECT_EQ(findValue(doc, r, "b"), nullptr);
  EXPECT_EQ(findValue(doc, r, "c"), nullptr);
  EXPECT_EQ(findValue(doc, r, "d"), nullptr);
  EXPECT_NE(findValue(doc, r, "ok"), nullptr);
  EXPECT_TRUE(log.contains("invalid unsigned integer after value 'a'"));
  EXPECT_TRUE(log.contains("invalid float after value 'b'"));
  EXPECT_TRUE(log.contains("invalid path after value 'c'"));
}

TEST_F(gvFileText, DepthIsLimited) {
  LogCapture log;
  std::string text;
  // The 400 levels exceed gvFile::kMaxDepth. Groups beyond the limit are dropped, but their
  // closing braces must still be matched; otherwise "after" would not land in the root.
  for (int i = 0; i < 400; ++i) text += "G {\n";
  text += "v = 1;\n";
  for (int i = 0; i < 400; ++i) text += "}\n";
  text += "after = 1;\n";
  gvFile doc;
  EXPECT_TRUE(loadText(doc, text));
  EXPECT_TRUE(log.contains("nested deeper"));
  EXPECT_NE(findValue(doc, doc.getRoot(), "after"), nullptr);
  int depth = 0;
  // Each level has a single child, so following firstChild alone measures the depth, which has to
  // equal the limit exactly.
  for (gvGroup* g = doc.getRoot()->firstChild; g; g = g->firstChild) ++depth;
  EXPECT_EQ(depth, gvFile::kMaxDepth);
  bool ok = false;
  const std::string back = saveText(doc, &ok);
  EXPECT_TRUE(ok);
}

// --- Error messages, one fixture each -------------------------------------

struct ErrorCase {
  const char* fixture;
  const char* message;  // expected in the log ("" for none)
  unsigned line;        // line in the message, 0 for none
  bool loads;
  std::vector<const char*> present;  // root values or groups ("Type/Name") that survive
  std::vector<const char*> absent;
};

TEST_F(gvFileText, ErrorTable) {
  // Where the error occurs decides what is lost. A stray token inside a group drops that group and
  // reading continues, but in the root it ends the load with false, keeping what came before. A
  // stray '}' also ends the reading, though the load returns true. For duplicates the first value
  // stays.
  const ErrorCase kCases[] = {
      {"unexpected_token_root", "Unexpected token found.", 2, false, {"a"}, {"b"}},
      {"unexpected_token_group", "Unexpected token found.", 5, true, {"a", "b"}, {"G"}},
      {"missing_semicolon", "Syntax error, expected syntax 'ident = value;'.", 1, true, {"b"}, {"a"}},
      {"double_equals", "Syntax error, expected syntax 'ident = value;'.", 1, true, {"b"}, {"a"}},
      {"value_opens_block", "Syntax error, expected syntax 'ident = value;'.", 1, true, {"b"}, {"a", "x"}},
      {"two_word_name", "Syntax error, expected syntax 'ident = value;'.", 1, true, {"b"}, {"x", "y"}},
      {"duplicate_global", "Naming error, value 'width' already exists in global space.", 2, true, {"Width"}, {}},
      {"duplicate_in_group", "Naming error, value 'A' already exists as a child of group 'N'.", 4, true, {"G/N"}, {}},
      {"bad_integer", "Syntax error, invalid integer after value 'a'.", 1, true, {"b"}, {"a"}},
      {"bad_unsigned", "Syntax error, invalid unsigned integer after value 'a'.", 1, true, {"b"}, {"a"}},
      {"bad_float", "Syntax error, invalid float after value 'a'.", 1, true, {"b"}, {"a"}},
      {"bad_int64", "Syntax error, invalid int64 after value 'a'.", 1, true, {"b"}, {"a"}},
      {"bad_list_integer", "Syntax error, invalid integer after value 'c'.", 3, true, {"b"}, {"c"}},
      {"stray_brace", "Stray '}'", 2, true, {"a"}, {"b"}},
      {"block_comment", "", 0, true, {"a", "d"}, {"b", "c"}},
      {"three_words", "", 0, true, {"a", "extra", "H"}, {"G"}},
  };
  gvFileFactory factory;
  for (const ErrorCase& c : kCases) {
    SCOPED_TRACE(c.fixture);
    const std::string path = fixture(std::string("gv/errors/") + c.fixture + ".gvf");
    const HX_FILE_REF file = File::registerFilename(path.c_str(), false);
    AssetRef ref;
    ASSERT_TRUE(factory.create(new gvFile::Info(file), &ref));
    gvFile* doc = static_cast<gvFile*>(ref.getAsset());
    // Created after the document, so the captured log holds only what load() writes; rows without
    // a message require it to be empty.
    LogCapture log;
    EXPECT_EQ(doc->load(), c.loads);
    if (*c.message) {
      EXPECT_TRUE(log.contains(c.message)) << log.text();
      // The message names the file and the line.
      const std::string where = std::string(c.fixture) + ".gvf[" + std::to_string(c.line) + "]";
      EXPECT_TRUE(log.contains(where)) << log.text();
    } else {
      EXPECT_EQ(log.text(), "");
    }
    for (const char* name : c.present) {
      const char* slash = strchr(name, '/');  // "Type/Name" for a named group
      const std::string type = slash ? std::string(name, slash) : std::string(name);
      // A plain name may be a value or an unnamed group, so both are tried. "G/N" is split into
      // type "G" and name "N", because a named group is not found by its type alone.
      EXPECT_TRUE(findValue(*doc, doc->getRoot(), name) ||
                  findGroup(*doc, doc->getRoot(), type.c_str(), slash ? slash + 1 : nullptr))
          << name;
    }
    for (const char* name : c.absent)
      EXPECT_FALSE(findValue(*doc, doc->getRoot(), name) || findGroup(*doc, doc->getRoot(), name)) << name;
    factory.release(&ref);
  }
}

TEST_F(gvFileText, RecoveryAlwaysMakesProgress) {
  // Statements that lead the recovery back to themselves.
  const char* kTexts[] = {"a = = b;", "= = =", "a = {", "a = { b = { c = 1; } }", "a = = = = ;", "x = [ = ] ;",
                          "a b = = { } = c;", "{ = }", "= ; = ; }"};
  for (const char* t : kTexts) {
    SCOPED_TRACE(t);
    gvFile doc;
    // The result is ignored: the test passes when each load returns at all. The added statement
    // gives the recovery further input to run into.
    loadText(doc, std::string(t) + "\nafter = 1;");
  }
}

}  // namespace

namespace {

TEST_F(gvFileText, EmptyListsAreWrittenAsEmptyBrackets) {
  gvFile doc;
  // Built by hand because the text "[ ]" yields a typeless value, which cannot be written. Here
  // the type is known and the count is 0, and that combination is written as empty brackets.
  gvValue* zero = new gvValue;
  gvFile::InsertNameIdentifier(zero->name, "z");
  zero->value.type = ValueType(VAL_INT32, 0);
  // Once added, the value belongs to the document and is not deleted here.
  ASSERT_TRUE(doc._addValue(doc.getRoot(), zero));
  EXPECT_EQ(saveText(doc), "\xEF\xBB\xBF" "z = [ ];\n");
}

}  // namespace
