// Binary form: byte-exact images, what the reader refuses (leaving the tree
// as it was), and text <-> binary round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/ClassValue.h"

using namespace gvtest;

namespace {

// Pins down the binary form from both sides: images assembled by hand are compared with what the
// writer emits or are fed to the reader. An image is the magic text, a zero word, the name count,
// the name entries and then the items, each opened by a token byte. Token 3 is a single value, 4 a
// value with a count, and 0 a group with a type but no name. The refusal tests start from a valid
// document and check both the result and the logged message.
class gvFileBinary : public GvTest {};

// Low byte first, whatever the machine's own order: 1023 becomes FF 03 00 00.
std::string u32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string u16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string byte(int b) { return std::string(1, static_cast<char>(b)); }
const std::string kMagic = "HX_GVF_BIN_0001";
// The magic contributes 15 bytes without a terminator, so a header is 15 + 4 + 4 = 23 bytes.
std::string header(uint32_t names) { return kMagic + u32(0) + u32(names); }
// The text follows its 16-bit length and has no terminator: the entry for "a" takes 4 + 2 + 1 = 7
// bytes.
std::string entry(uint32_t id, const std::string& text) { return u32(id) + u16(static_cast<uint16_t>(text.size())) + text; }

TEST_F(gvFileBinary, EmptyDocumentGolden) {
  gvFile doc;
  const std::string image = saveBinary(doc);
  EXPECT_EQ(image.size(), 23u);
  EXPECT_EQ(image, header(0));
  gvFile back;
  EXPECT_TRUE(loadBinary(back, image));
  EXPECT_EQ(countValues(back.getRoot()) + countChildren(back.getRoot()), 0);
}

// Identifier 1023 is the last slot of a fresh block of 1024, which is handed out first, so the
// expected bytes hold only while "a" is the first name interned. The image is 23 + 7 + 10 = 40
// bytes.
TEST_F(gvFileBinary, SingleValueGolden) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "a = 5;"));
  const std::string expect = header(1) + entry(1023, "a") + byte(3) + u32(1023) + byte(VAL_UINT32) + u32(5);
  EXPECT_EQ(saveBinary(doc), expect);
}

TEST_F(gvFileBinary, ListsBuffersAndSpellings) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "l = [1, -2, 3];\nG { Width = 1; }\nH { width = T( \"ab  \" ); }\n"));
  // A list of count 0 and a buffer of 10 bytes.
  gvValue* zero = new gvValue;
  gvFile::InsertNameIdentifier(zero->name, "z");
  zero->value.type = ValueType(VAL_INT32, 0);
  ASSERT_TRUE(doc._addValue(doc.getRoot(), zero));
  gvValue* buf = new gvValue;
  gvFile::InsertNameIdentifier(buf->name, "buf");
  ValueType bt(VAL_BUFFER, 10);
  // This must come before the loop below, which writes through the storage that it provides.
  buf->value.setup(&bt, MEM_GVF);
  // The bytes run 0, 7, 14 up to 63. The leading zero would end the data at once if it were
  // handled as text.
  for (int i = 0; i < 10; ++i) buf->value.data.data.bytes[i] = static_cast<unsigned char>(i * 7);
  ASSERT_TRUE(doc._addValue(doc.getRoot(), buf));

  const std::string image = saveBinary(doc);
  // The list: token 4, name, type 4, count 3, 12 bytes.
  const std::string list = byte(4) + u32(1023) + byte(VAL_INT32) + u32(3) + u32(1) + u32(static_cast<uint32_t>(-2)) + u32(3);
  EXPECT_NE(image.find(list), std::string::npos);
  // An empty list still uses the counted form. The token 4 right after its count belongs to the
  // buffer, whose count is 10.
  EXPECT_NE(image.find(byte(VAL_INT32) + u32(0) + byte(4)), std::string::npos);  // count 0, then the next item

  gvFile back;
  ASSERT_TRUE(loadBinary(back, image));
  std::string why;
  EXPECT_TRUE(treesEqual(doc.getRoot(), back.getRoot(), &why)) << why;
  // Width and width share an index with different tags; both spellings come back.
  gvValue* w1 = findValue(back, findGroup(back, back.getRoot(), "G"), "width");
  gvValue* w2 = findValue(back, findGroup(back, back.getRoot(), "H"), "width");
  // Both lookups ask for "width", so finding the value in G shows that the search goes by index
  // and ignores the tag.
  EXPECT_EQ(identIndex(w1->name), identIndex(w2->name));
  EXPECT_STREQ(text(w1->name), "Width");
  EXPECT_STREQ(text(w2->name), "width");
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(w2->value.data.data.utf16)), u"ab");
}

// The image declares four units but the loaded text has two, so the count in an image is not the
// final length.
TEST_F(gvFileBinary, Utf16TrailingBlanksAreDropped) {
  const std::string image = header(1) + entry(5, "t") + byte(3) + u32(5) + byte(VAL_UTF16) + u32(4) + u16('a') +
                            u16('b') + u16(' ') + u16('\t');
  gvFile doc;
  ASSERT_TRUE(loadBinary(doc, image));
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(findValue(doc, doc.getRoot(), "t")->value.data.data.utf16)),
            u"ab");
}

TEST_F(gvFileBinary, DataCutAfterAnItemLoadsAndTheWholeImageIsRead) {
  gvFile doc;
  ASSERT_TRUE(loadText(doc, "a = 1; b = 2; G { c = 3; }"));
  const std::string image = saveBinary(doc);
  gvFile back;
  // The full image, including the group's end token.
  ASSERT_TRUE(loadBinary(back, image));
  EXPECT_NE(findGroup(back, back.getRoot(), "G"), nullptr);
  // Cut after the second value: "a" and "b" only.
  // The image ends with the group: header (5), its value (10) and its end token.
  const size_t cut = image.size() - 16;
  // Confirms that the 16 bytes were counted right: the cut falls exactly on the token that opens
  // G. Data ending between two items is accepted, while data ending inside one is refused in the
  // cases further down.
  ASSERT_EQ(image[cut], '\0');
  gvFile part;
  EXPECT_TRUE(loadBinary(part, image.substr(0, cut)));
  EXPECT_EQ(countValues(part.getRoot()), 2);
  EXPECT_EQ(countChildren(part.getRoot()), 0);
}

// The image is a std::string because it contains zero bytes, and the message is only a part of the
// expected log text.
struct Refusal {
  const char* what;
  std::string image;
  const char* message;
};

TEST_F(gvFileBinary, RefusedImagesLeaveTheTreeAsItWas) {
  const std::string good = header(1) + entry(7, "v") + byte(3) + u32(7) + byte(VAL_UINT32) + u32(9);
  std::string deep = header(1) + entry(3, "G");
  // No group is closed, so each one nests in the one before. The exact limit is not pinned here;
  // 300 only has to exceed it.
  for (int i = 0; i < 300; ++i) deep += byte(0) + u32(3);
  // Some counts are chosen to wrap a byte size kept in 32 bits: 0x40000000 integers of 4 bytes and
  // 0x80000000 units of 2 bytes both come to 2^32, which is 0. The unknown token follows a
  // complete value, so that refusal comes after an item has already been read.
  const Refusal kCases[] = {
      {"only the magic", kMagic + "\x01\x02", "ends after the magic"},
      {"name count past the end", header(1000), "runs past the end"},
      {"name text truncated", header(1) + u32(7) + u16(40) + "short", "truncated"},
      {"same identifier twice", header(2) + entry(7, "v") + entry(7, "w"), "Failed to add identifier"},
      {"same text under two indices", header(2) + entry(7, "v") + entry(8, "V"), "Failed to add identifier"},
      {"same text twice for one index", header(2) + entry(7, "v") + entry(identMake(7, 1), "v"), "Failed to add identifier"},
      {"huge identifier index", header(1) + entry(0x00FFFFFE, "v"), "out of range"},
      {"empty name", header(1) + entry(7, ""), "Failed to add identifier"},
      {"unknown token", good + byte(9), "unknown binary token"},
      {"unknown type", header(1) + entry(7, "v") + byte(3) + u32(7) + byte(16) + u32(0), "Unsupported value type"},
      {"object type", header(1) + entry(7, "v") + byte(3) + u32(7) + byte(VAL_OBJECT) + u32(0), "Unsupported value type"},
      {"unknown name", header(1) + entry(7, "v") + byte(3) + u32(8) + byte(VAL_UINT32) + u32(0), "Failed to insert value name"},
      {"value cut in its payload", header(1) + entry(7, "v") + byte(3) + u32(7) + byte(VAL_UINT32) + "\x01\x02", "malformed"},
      {"count past the end", header(1) + entry(7, "v") + byte(4) + u32(7) + byte(VAL_INT32) + u32(0x40000000) + u32(1), "malformed"},
      {"huge count of files", header(1) + entry(7, "v") + byte(4) + u32(7) + byte(VAL_FILE) + u32(0xFFFFFFFF), "malformed"},
      {"string length past the end", header(1) + entry(7, "v") + byte(3) + u32(7) + byte(VAL_STRING) + u32(0xFFFFFFF0), "malformed"},
      {"utf16 length past the end", header(1) + entry(7, "v") + byte(3) + u32(7) + byte(VAL_UTF16) + u32(0x80000000) + "ab", "malformed"},
      {"group header cut", header(1) + entry(7, "v") + byte(1) + u32(7), "truncated"},
      {"groups nested too deep", deep, "nested deeper"},
  };
  gvFileFactory factory;
  for (const Refusal& c : kCases) {
    SCOPED_TRACE(c.what);
    writeFile("bad.bin", c.image);
    AssetRef ref;
    // Going through the factory gives the document a file name, which load() without arguments
    // reads from and the log message must mention.
    ASSERT_TRUE(factory.create(new gvFile::Info(File::registerFilename("bad.bin", true)), &ref));
    gvFile* doc = static_cast<gvFile*>(ref.getAsset());
    ASSERT_TRUE(loadBinary(*doc, good));
    // Capturing starts after the good image is loaded, so only messages of the refused load are
    // searched.
    LogCapture log;
    EXPECT_FALSE(doc->load());
    EXPECT_TRUE(log.contains(c.message)) << log.text();
    EXPECT_TRUE(log.contains("bad.bin")) << log.text();
    // The tree of the earlier load is untouched.
    gvValue* v = findValue(*doc, doc->getRoot(), "v");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->value.data.data.u32, 9u);
    // A total of 1 also shows that values read before the refusal were not added to the old tree.
    EXPECT_EQ(countValues(doc->getRoot()) + countChildren(doc->getRoot()), 1);
    // doc was obtained from this reference and must not be used after the release.
    factory.release(&ref);
    factory.collectGarbage();
  }
  // Every name the refused reads interned was released again.
  gvFile probe;
  ASSERT_TRUE(loadText(probe, "x = 1;"));
}

TEST_F(gvFileBinary, TextBinaryRoundTrip) {
  writeFile("data/sample.gvf", "");
  // The floats are all exact in binary (0.125, 0.5, 1.5, -2.25), so they can survive being printed
  // as text and still match without a tolerance.
  const char* kText =
      "// every type that the text form holds\n"
      "Flag = true;\n"
      "Count = 42;\n"
      "Offset = -17;\n"
      "Scale = 0.125;\n"
      "Big = -9000000000i64;\n"
      "Title = \"Tarn \\\"wick\\\"\\n\";\n"
      "Caption = T( \"Caf\xC3\xA9 \\t\" );\n"
      "Align = Left | Top;\n"
      "Icon = ~data/art/icon.png;\n"
      "Ints = [ 1, -2, 3 ];\n"
      "Floats = [ 0.5, 1.5, -2.25 ];\n"
      "Bools = [ true, false, true ];\n"
      "Wide = [ 1i64, -2i64 ];\n"
      "Files = [ ~a.png, ~b/c.png ];\n"
      "uiWindow Main\n"
      "{\n"
      "   Width = 480;\n"
      "   uiButton Ok { Text = \"OK\"; }\n"
      "   uiButton;\n"
      "   Empty { }\n"
      "}\n";
  gvFile text;
  ASSERT_TRUE(loadText(text, kText));
  const std::string image = saveBinary(text);
  gvFile fromBinary;
  ASSERT_TRUE(loadBinary(fromBinary, image));
  std::string why;
  EXPECT_TRUE(treesEqual(text.getRoot(), fromBinary.getRoot(), &why)) << why;
  gvFile again;
  ASSERT_TRUE(loadText(again, saveText(fromBinary)));
  EXPECT_TRUE(treesEqual(text.getRoot(), again.getRoot(), &why)) << why;
  // Stricter than treesEqual, which compares names by their text: here the name entries and
  // identifier numbers must match as well.
  EXPECT_EQ(saveBinary(again), image);
}

}  // namespace

namespace {

// Each case loads a valid document and then damages it in memory, so that the writer meets the
// state and not the text reader.
TEST_F(gvFileBinary, WriterRefusals) {
  struct Case {
    const char* what;
    void (*spoil)(gvFile& doc);
    const char* message;
  };
  const Case kCases[] = {
      {"typeless value",
       [](gvFile& doc) { findValue(doc, doc.getRoot(), "a")->value.reset(MEM_GVF); },
       "Unsupported value type in use."},
      {"named group without type",
       [](gvFile& doc) { gvFile::ReleaseIdentifier(findGroup(doc, doc.getRoot(), "G", "N")->type); },
       "has a name, but no type"},
      {"group without type or name",
       [](gvFile& doc) {
         // The group is looked up once and kept, because the search needs the type and name that
         // the next two lines release.
         gvGroup* g = findGroup(doc, doc.getRoot(), "G", "N");
         gvFile::ReleaseIdentifier(g->type);
         gvFile::ReleaseIdentifier(g->name);
       },
       "nameless, typeless group"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    gvFile doc;
    ASSERT_TRUE(loadText(doc, "a = 1; G N { b = 2; }"));
    c.spoil(doc);
    LogCapture log;
    // Starts as true so that the check below proves the save itself reported the failure.
    bool ok = true;
    EXPECT_EQ(saveBinary(doc, &ok), "");
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(c.message)) << log.text();
  }
}

// The lookup uses the qualified name, so a registration under plain "Info" would fail at the first
// assertion. It relies on the fixture having run Namespace::initialize.
TEST_F(gvFileBinary, InfoIsRegisteredInsideItsDocumentClass) {
  const Class* info = Class::getClass("gvFile::Info");
  ASSERT_NE(info, nullptr);
  EXPECT_TRUE(info->isA(&AssetInfo::s_typeInfo));
  const ClassValue* file = info->getValue("file");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->getValueType(), VAL_FILE);
}

}  // namespace
