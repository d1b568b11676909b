// Data-file cursor: read, write and default modes, conversions, count rules,
// group lookup, texts, custom values and shared documents.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logClient_Capture.h"

using namespace gvtest;

namespace {

// Exercises the cursor that walks a document's groups and exchanges values with the caller's
// variables. Its mode decides the direction: GV_READ copies out of the document, GV_WRITE stores
// into it, and GV_DEFAULT hands back the caller's defaults; the result tells which of these
// happened, or GV_FAILED. Some tests fill a cursor's own document through parse(), others write
// with one cursor, save to memory and load the image into a second one. The last tests build
// cursors from a file reference, so they share a document held by the factory, across threads and
// past the factory's end.
class gvFileIterTest : public GvTest {
protected:
  // A reading cursor over an owned document parsed from text.
  static void parse(gvFileIter& it, const char* text) {
    // The text is a local that dies on return, so the document has to hold its own copies of names
    // and strings. A failed ASSERT leaves only this helper, and the calling test carries on.
    std::string copy = text;
    ASSERT_EQ(it.load(reinterpret_cast<const uint8_t*>(copy.c_str()), static_cast<uint32_t>(copy.size() + 1)),
              GV_READ)
        << text;
  }
};

TEST_F(gvFileIterTest, PlainNumberReadsIntoEveryNumericTypeButBool) {
  gvFileIter it(GV_READ);
  parse(it, "n = 5; neg = -7; f = 2.75; big = 3000000000; huge = 1e30; b = true;\n");
  int i = 0; unsigned char u8 = 0; float f = 0; long long i64 = 0; bool b = true;
  EXPECT_EQ(it.updateValue("n", &i, 1), GV_READ); EXPECT_EQ(i, 5);
  EXPECT_EQ(it.updateValue("N", &u8, (unsigned char)1), GV_READ); EXPECT_EQ(u8, 5);
  EXPECT_EQ(it.updateValue("n", &f, 1.0f), GV_READ); EXPECT_EQ(f, 5.0f);
  EXPECT_EQ(it.updateValue("n", &i64, 1LL), GV_READ); EXPECT_EQ(i64, 5);
  // A number never becomes a bool: the call answers GV_DEFAULT and writes the default over the
  // true that b held. The refusal also works the other way, for a bool read as float further down.
  EXPECT_EQ(it.updateValue("n", &b, false), GV_DEFAULT); EXPECT_FALSE(b);
  // Floats truncate toward zero; integers cut to the width.
  EXPECT_EQ(it.updateValue("f", &i, 0), GV_READ); EXPECT_EQ(i, 2);
  signed char i8 = 0;
  EXPECT_EQ(it.updateValue("neg", &i8, (signed char)0), GV_READ); EXPECT_EQ(i8, -7);
  unsigned int u32 = 0;
  // 3000000000 is above the signed 32-bit maximum of 2147483647 but fits an unsigned int, so it
  // must not pass through int on the way.
  EXPECT_EQ(it.updateValue("big", &u32, 0u), GV_READ); EXPECT_EQ(u32, 3000000000u);
  EXPECT_EQ(it.updateValue("b", &b, false), GV_READ); EXPECT_TRUE(b);
  EXPECT_EQ(it.updateValue("b", &f, 9.0f), GV_DEFAULT); EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(it.updateValue("missing", &i, 42), GV_DEFAULT); EXPECT_EQ(i, 42);
}

TEST_F(gvFileIterTest, OutOfRangeFloatToIntegerIsDefined) {
  gvFileIter w(GV_WRITE);
  float huge = 1e30f, nan = std::numeric_limits<float>::quiet_NaN(), neg = -1e30f;
  ASSERT_EQ(w.updateValue("huge", &huge, 0.0f), GV_WRITE);
  ASSERT_EQ(w.updateValue("nan", &nan, 0.0f), GV_WRITE);
  ASSERT_EQ(w.updateValue("neg", &neg, 0.0f), GV_WRITE);
  uint8_t* bin = nullptr; uint32_t size = 0;
  // The binary form carries the floats as they are. Text would not do, because exponent notation
  // is read as a raw custom value and not as a float.
  ASSERT_EQ(w.save(true, &bin, &size, MEM_TEMP), GV_WRITE);
  gvFileIter r(GV_READ);
  ASSERT_EQ(r.load(bin, size), GV_READ);
  MemoryManager::Free(MEM_TEMP, bin);
  int i = 0; unsigned char u8 = 0; long long i64 = 0;
  // A plain C++ cast of a float outside the target's range is undefined, so the conversion has to
  // limit the value itself: 1e30 gives the largest int and -1e30 the smallest.
  EXPECT_EQ(r.updateValue("huge", &i, 0), GV_READ); EXPECT_EQ(i, std::numeric_limits<int>::max());
  EXPECT_EQ(r.updateValue("neg", &i, 0), GV_READ); EXPECT_EQ(i, std::numeric_limits<int>::min());
  // NaN becomes 0 and still counts as read, so the default 7 is not used.
  EXPECT_EQ(r.updateValue("nan", &i, 7), GV_READ); EXPECT_EQ(i, 0);
  EXPECT_EQ(r.updateValue("neg", &u8, (unsigned char)3), GV_READ); EXPECT_EQ(u8, 0);
  EXPECT_EQ(r.updateValue("huge", &i64, 0LL), GV_READ); EXPECT_EQ(i64, std::numeric_limits<long long>::max());
}

TEST_F(gvFileIterTest, ArrayCountRules) {
  gvFileIter it(GV_READ);
  parse(it, "a = [1, 2, 3]; one = 4; empty = [ ];\n");
  LogCapture log;
  int scalar = 0;
  // Three stored elements cannot answer a request for one value, so the default 8 comes back and
  // not the first element.
  EXPECT_EQ(it.updateValue("a", &scalar, 8), GV_DEFAULT);
  EXPECT_EQ(scalar, 8);
  int four[4] = {};
  // A single stored value is repeated over the whole request: 4 fills all four elements.
  EXPECT_EQ(it.updateValue("one", 4u, four, static_cast<const int*>(nullptr)), GV_READ);
  for (int x : four) EXPECT_EQ(x, 4);

  int two[2] = {};
  EXPECT_EQ(it.updateValue("a", 2u, two, static_cast<const int*>(nullptr)), GV_READ);
  EXPECT_EQ(two[0], 1); EXPECT_EQ(two[1], 2);
  EXPECT_TRUE(log.contains("has more elements than requested (3 of 2)"));

  log.clear();
  const int nines[5] = {9, 9, 9, 9, 9};
  int five[5] = {};
  // The stored list covers the first three places, and the rest come from the defaults at the same
  // index, giving 1, 2, 3, 9, 9. With no defaults the rest are set to 0; the nines left by this
  // call show that the next one really writes them.
  EXPECT_EQ(it.updateValue("a", 5u, five, nines), GV_READ);
  EXPECT_EQ(std::vector<int>(five, five + 5), (std::vector<int>{1, 2, 3, 9, 9}));
  EXPECT_TRUE(log.contains("has fewer elements than requested (3 of 5)"));
  EXPECT_EQ(it.updateValue("a", 5u, five, static_cast<const int*>(nullptr)), GV_READ);
  EXPECT_EQ(std::vector<int>(five, five + 5), (std::vector<int>{1, 2, 3, 0, 0}));

  // A typeless empty list answers with the defaults.
  float fl[2] = {5, 5};
  const float fdef[2] = {1.5f, 2.5f};
  EXPECT_EQ(it.updateValue("empty", 2u, fl, fdef), GV_DEFAULT);
  EXPECT_EQ(fl[1], 2.5f);
}

TEST_F(gvFileIterTest, WriteModeReplacesAndKeepsSpelling) {
  gvFileIter it(GV_WRITE);
  float f = 1.5f;
  ASSERT_EQ(it.updateValue("Speed", &f, 0.0f), GV_WRITE);
  int i = 3;
  // Another type replaces the value and takes the caller's spelling.
  ASSERT_EQ(it.updateValue("SPEED", &i, 0), GV_WRITE);
  ASSERT_EQ(countValues(it.getGroup()), 1);
  gvValue* v = it.getGroup()->firstValue;
  EXPECT_EQ(v->value.type.type, VAL_INT32);
  EXPECT_EQ(v->value.getCount(), 1u);
  EXPECT_STREQ(text(v->name), "SPEED");
  // The same type is overwritten in place and keeps the stored spelling.
  i = 4;
  ASSERT_EQ(it.updateValue("speed", &i, 0), GV_WRITE);
  EXPECT_STREQ(text(it.getGroup()->firstValue->name), "SPEED");
  EXPECT_EQ(it.getGroup()->firstValue->value.data.data.i32, 4);

  // 2 to the power 40 needs more than 32 bits, so a value cut to int anywhere in the round trip
  // would come back as 0.
  long long big = 1LL << 40;
  int arr[3] = {7, 8, 9};
  ASSERT_EQ(it.updateValue("big", &big, 0LL), GV_WRITE);
  // In write mode the array is the source, so the defaults pointer may be null.
  ASSERT_EQ(it.updateValue("arr", 3u, arr, static_cast<const int*>(nullptr)), GV_WRITE);
  EXPECT_EQ(it.getValueType("arr").type, VAL_INT32);
  EXPECT_EQ(it.getValueType("arr").count, 3u);
  EXPECT_EQ(it.getValueType("nothing").type, VAL_UNKNOWN);

  // Round trip through text.
  uint8_t* out = nullptr; uint32_t size = 0;
  ASSERT_EQ(it.save(false, &out, &size, MEM_TEMP), GV_WRITE);
  gvFileIter r(GV_READ);
  ASSERT_EQ(r.load(out, size), GV_READ);
  MemoryManager::Free(MEM_TEMP, out);
  long long b2 = 0; int a2[3] = {};
  EXPECT_EQ(r.updateValue("big", &b2, 0LL), GV_READ); EXPECT_EQ(b2, 1LL << 40);
  EXPECT_EQ(r.updateValue("arr", 3u, a2, static_cast<const int*>(nullptr)), GV_READ); EXPECT_EQ(a2[2], 9);
}

TEST_F(gvFileIterTest, DefaultModeNeverConsultsTheDocument) {
  gvFileIter it(GV_DEFAULT);
  parse(it, "x = 5;\n");  // load answers GV_READ; the values are still defaulted
  int x = 0;
  EXPECT_EQ(it.updateValue("x", &x, 11), GV_DEFAULT); EXPECT_EQ(x, 11);
  char buf[8] = "zz";
  EXPECT_EQ(it.updateValue("x2", buf, sizeof(buf), "def"), GV_DEFAULT); EXPECT_STREQ(buf, "def");
  // Default mode has no group to enter or remove, yet createGroup() answers GV_DEFAULT, so a
  // caller cannot treat the three calls alike.
  EXPECT_EQ(it.beginGroup("G"), GV_FAILED);
  EXPECT_EQ(it.createGroup("G"), GV_DEFAULT);
  EXPECT_EQ(it.removeGroup(), GV_FAILED);
}

TEST_F(gvFileIterTest, GroupLookupByTypeAndName) {
  gvFileIter it(GV_READ);
  parse(it, "Item Named { a = 1; }\nOther { b = 2; }\n");
  EXPECT_EQ(it.beginGroup("Item"), GV_FAILED);  // a named child never matches without a name
  // Type and name are compared without regard to case, while the getters return the spelling
  // stored in the document.
  EXPECT_EQ(it.beginGroup("ITEM", "nAmEd"), GV_READ);
  EXPECT_STREQ(it.getGroupType(), "Item");
  EXPECT_STREQ(it.getGroupName(), "Named");
  EXPECT_EQ(it.endGroup(), GV_READ);
  EXPECT_EQ(it.endGroup(), GV_FAILED);  // the root has no parent
  // An unknown name means no name: the first unnamed child of the type.
  EXPECT_EQ(it.beginGroup("Other", "NeverSeenAnywhere"), GV_READ);
  EXPECT_EQ(it.getGroupName(), nullptr);
  EXPECT_EQ(it.removeGroup(), GV_FAILED);  // read mode
  EXPECT_EQ(it.getParent(), GV_READ);
  EXPECT_EQ(it.getChild(), GV_READ);
  EXPECT_EQ(it.getNext(), GV_READ);
  // Running out of siblings fails without moving the cursor, which is still on "Other" afterwards.
  EXPECT_EQ(it.getNext(), GV_FAILED);
  EXPECT_STREQ(it.getGroupType(), "Other");
}

TEST_F(gvFileIterTest, WriteModeGroups) {
  gvFileIter it(GV_WRITE);
  ASSERT_EQ(it.beginGroup("G"), GV_WRITE);
  gvGroup* first = it.getGroup();
  ASSERT_EQ(it.endGroup(), GV_WRITE);
  // beginGroup() enters the existing unnamed "G" again instead of adding one, whereas
  // createGroup() adds a sibling each time: one plus two makes the three children counted below.
  ASSERT_EQ(it.beginGroup("G"), GV_WRITE);
  EXPECT_EQ(it.getGroup(), first);
  it.endGroup();
  ASSERT_EQ(it.createGroup("G"), GV_WRITE);
  it.endGroup();
  ASSERT_EQ(it.createGroup("G"), GV_WRITE);
  it.endGroup();
  EXPECT_EQ(countChildren(it.getGroup()), 3);
  // A name unknown to the table creates a named group only when no unnamed one exists.
  ASSERT_EQ(it.beginGroup("H", "BrandNewNameXyz"), GV_WRITE);
  EXPECT_STREQ(it.getGroupName(), "BrandNewNameXyz");
  // Removing the current group puts the cursor back on its parent. That is why the next count sees
  // the three "G" groups, and why a second removal meets the root and fails.
  ASSERT_EQ(it.removeGroup(), GV_WRITE);
  EXPECT_EQ(countChildren(it.getGroup()), 3);
  EXPECT_EQ(it.removeGroup(), GV_FAILED);  // the root stays
  EXPECT_EQ(it.createGroup(""), GV_FAILED);
}

TEST_F(gvFileIterTest, Texts) {
  gvFileIter it(GV_READ);
  parse(it, "s = \"plain\"; w = T( \"0123456789abcdefghijklmnopqrstuvwxyzABCD\" ); n = 3;\n");
  uint16_t buf[16];
  // Filling with 0xEE makes each untouched unit read 0xEEEE, so a failed call that still wrote
  // something would show.
  memset(buf, 0xEE, sizeof(buf));
  // An 8-bit text read as UTF-16 fails and leaves the buffer alone.
  EXPECT_EQ(it.updateValue("s", buf, 16u, ""), GV_FAILED);
  EXPECT_EQ(buf[0], 0xEEEE);
  // The size counts units including the terminator: of the 40 characters, 15 are copied (indexes 0
  // to 14, ending in 'e') and index 15 gets the zero. The 4-byte buffer below keeps "pla" in the
  // same way.
  EXPECT_EQ(it.updateValue("w", buf, 16u, ""), GV_READ);
  EXPECT_EQ(buf[14], 'e');
  EXPECT_EQ(buf[15], 0);
  char c8[4] = "zz";
  EXPECT_EQ(it.updateValue("w", c8, 4u, "x"), GV_FAILED);
  EXPECT_STREQ(c8, "zz");
  EXPECT_EQ(it.updateValue("s", c8, 4u, "x"), GV_READ);
  EXPECT_STREQ(c8, "pla");
  EXPECT_EQ(it.updateValue("missing", buf, 16u, "d\xC3"), GV_DEFAULT);
  EXPECT_EQ(buf[1], 0xC3);  // widened byte by byte
  char* a = nullptr;
  // This form allocates the result from the heap the caller names, and the caller frees it there.
  // For a missing value with a null default the pointer is set to null, leaving nothing to free.
  EXPECT_EQ(it.updateValue("s", &a, MEM_TEMP, "d"), GV_READ);
  EXPECT_STREQ(a, "plain");
  MemoryManager::Free(MEM_TEMP, a);
  EXPECT_EQ(it.updateValue("missing", &a, MEM_TEMP, nullptr), GV_DEFAULT);
  EXPECT_EQ(a, nullptr);
  uint16_t* w = nullptr;
  // A value that exists but is not a text fails, even though a default was given; the default
  // serves only missing names here.
  EXPECT_EQ(it.updateValue("n", &w, MEM_TEMP, "d"), GV_FAILED);

  gvFileIter wr(GV_WRITE);
  char empty[4] = "";
  uint16_t emptyW[4] = {};
  // The fixed-buffer forms refuse to store an empty text, in 8-bit and in UTF-16 alike.
  EXPECT_EQ(wr.updateValue("e", empty, 4u, ""), GV_FAILED);
  EXPECT_EQ(wr.updateValue("e", emptyW, 4u, ""), GV_FAILED);
  uint16_t* ew = emptyW;
  EXPECT_EQ(wr.updateValue("e", &ew, MEM_TEMP, nullptr), GV_WRITE);  // allocated form stores ""
  EXPECT_EQ(wr.getValueType("e").type, VAL_UTF16);
  char* none = nullptr;
  EXPECT_EQ(wr.updateValue("x", &none, MEM_TEMP, nullptr), GV_FAILED);
}

TEST_F(gvFileIterTest, BuffersFilesAndWholeValues) {
  gvFileIter it(GV_WRITE);
  const unsigned char raw[5] = {1, 2, 3, 4, 5};
  unsigned char tmp[5];
  memcpy(tmp, raw, 5);
  // The void pointer with a size stores raw bytes; an unsigned char pointer followed by a number
  // is the form for one small integer and its default.
  ASSERT_EQ(it.updateValue("raw", static_cast<void*>(tmp), 5u), GV_WRITE);
  unsigned char other[3];
  // Unlike a number, which is replaced when its type changes, a stored buffer of 5 bytes refuses a
  // write of 3.
  EXPECT_EQ(it.updateValue("raw", static_cast<void*>(other), 3u), GV_FAILED);  // another size
  HX_FILE_REF none = -1;
  EXPECT_EQ(it.updateValue("file", none), GV_FAILED);
  HX_FILE_REF refs[2] = {File::registerFilename("a.gvf", true), File::registerFilename("b.gvf", true)};
  ASSERT_EQ(it.updateValue("files", 2u, refs), GV_WRITE);
  Value val;
  EXPECT_EQ(it.updateValue("v", &val, MEM_TEMP), GV_FAILED);  // empty
  ValueType vt(VAL_INT32, 2);
  val.setup(&vt, MEM_TEMP);
  static_cast<int*>(val.data.data.p)[1] = 77;
  ASSERT_EQ(it.updateValue("v", &val, MEM_TEMP), GV_WRITE);
  // The array is released before the document is saved, yet 77 is read back below, so the document
  // must have taken its own copy.
  val.reset(MEM_TEMP);

  uint8_t* bin = nullptr; uint32_t size = 0;
  ASSERT_EQ(it.save(true, &bin, &size, MEM_TEMP), GV_WRITE);
  gvFileIter r(GV_READ);
  ASSERT_EQ(r.load(bin, size), GV_READ);
  MemoryManager::Free(MEM_TEMP, bin);
  EXPECT_EQ(r.updateValue("raw", static_cast<void*>(tmp), 5u), GV_READ);
  EXPECT_EQ(memcmp(tmp, raw, 5), 0);
  HX_FILE_REF back[3] = {0, 0, 0};
  // Two references are stored and three asked for: the third place is set to -1, the "no file"
  // reference, and not left at 0.
  EXPECT_EQ(r.updateValue("files", 3u, back), GV_READ);
  EXPECT_EQ(back[1], refs[1]);
  EXPECT_EQ(back[2], -1);
  HX_FILE_REF one = 5;
  EXPECT_EQ(r.updateValue("files", one), GV_DEFAULT);  // count 2 is not one reference
  EXPECT_EQ(one, -1);
  EXPECT_EQ(r.updateValue("v", &val, MEM_TEMP), GV_READ);
  EXPECT_EQ(static_cast<int*>(val.data.data.p)[1], 77);
  // A missing name leaves val empty instead of holding on to the two integers read before.
  EXPECT_EQ(r.updateValue("nothing", &val, MEM_TEMP), GV_DEFAULT);
  EXPECT_EQ(val.getType(), VAL_UNKNOWN);
}

TEST_F(gvFileIterTest, CustomValueConvertedOnceAndKept) {
  // The document keeps a pointer to the converter inside the converted value, so the converter has
  // to outlive the document; a static does.
  static const cvtEnumBase kColour("Colour", 0, {{"Red", 1}, {"Green", 2}});
  gvFileIter it(GV_READ);
  parse(it, "c = Green; bad = Purple;\n");
  int c = 0, def = 9;
  // The first read turns the raw text "Green" into 2 and stores the result with its converter in
  // the document. The second read finds it already converted.
  EXPECT_EQ(it.updateValue("c", &kColour, &c, &def), GV_READ);
  EXPECT_EQ(c, 2);
  gvValue* v = findValue(*it.getDocument(), it.getGroup(), "c");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->value.type.converter, &kColour);
  c = 0;
  EXPECT_EQ(it.updateValue("c", &kColour, &c, &def), GV_READ);
  EXPECT_EQ(c, 2);
  {
    LogCapture quiet;
    // "Purple" matches no entry, so the default 9 is returned and the stored value keeps its raw
    // text and null converter.
    EXPECT_EQ(it.updateValue("bad", &kColour, &c, &def), GV_DEFAULT);
  }
  EXPECT_EQ(c, 9);
  gvValue* bad = findValue(*it.getDocument(), it.getGroup(), "bad");
  EXPECT_EQ(bad->value.type.converter, nullptr);
  EXPECT_STREQ(bad->value.data.data.str, "Purple");
}

TEST_F(gvFileIterTest, WithoutDocumentEverythingFails) {
  gvFileIter it(-1, GV_READ);  // invalid reference
  int x = 3;
  EXPECT_FALSE(it.isLoaded());
  EXPECT_EQ(it.load(), GV_FAILED);
  EXPECT_EQ(it.save(false), GV_FAILED);
  EXPECT_EQ(it.getChild(), GV_FAILED);
  EXPECT_EQ(it.beginGroup("A"), GV_FAILED);
  // A failed update does not touch the output, not even with the default, so callers must
  // initialise their variables themselves.
  EXPECT_EQ(it.updateValue("x", &x, 1), GV_FAILED);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(it.getGroupType(), nullptr);
  EXPECT_EQ(it.getFilename(), -1);
  // A mode that is none of read, write or default is accepted by the constructor, but updates then
  // fail.
  gvFileIter bad(static_cast<e_gvUpdateResult>(3));
  EXPECT_EQ(bad.updateValue("x", &x, 1), GV_FAILED);
}

TEST_F(gvFileIterTest, SharedDocumentThroughTheFactory) {
  // The cursors are given only a file reference and reach the factory through its global, so the
  // factory has to exist before them.
  gvFileFactory factory;
  writeFile("cfg.gvf", "speed = 3;\n");
  const HX_FILE_REF file = File::registerFilename("cfg.gvf", true);
  gvFileIter a(file, GV_READ);
  ASSERT_NE(a.getDocument(), nullptr);
  EXPECT_EQ(a.getFilename(), file);
  EXPECT_FALSE(a.isLoaded());
  ASSERT_EQ(a.load(), GV_READ);
  gvFileIter b(file, GV_READ);
  EXPECT_EQ(b.getDocument(), a.getDocument());
  EXPECT_TRUE(b.isLoaded());
  int s = 0;
  EXPECT_EQ(b.updateValue("speed", &s, 0), GV_READ);
  EXPECT_EQ(s, 3);
  // Reloading through one cursor clears the other's group.
  ASSERT_EQ(a.load(), GV_READ);
  EXPECT_EQ(b.getGroup(), nullptr);
  EXPECT_EQ(b.updateValue("speed", &s, 0), GV_FAILED);

  // A missing file leaves the shared document empty but loaded.
  const HX_FILE_REF missing = File::registerFilename("missing.gvf", true);
  {
    LogCapture quiet;
    gvFileIter m1(missing, GV_READ);
    // A file that cannot be opened answers GV_DEFAULT and not GV_FAILED, and reads from the empty
    // document then yield the defaults.
    EXPECT_EQ(m1.load(), GV_DEFAULT);
    gvFileIter m2(missing, GV_READ);
    EXPECT_TRUE(m2.isLoaded());
    EXPECT_EQ(m2.updateValue("speed", &s, 8), GV_DEFAULT);
  }
}

TEST_F(gvFileIterTest, CursorsOnTwoThreadsShareOneDocument) {
  gvFileFactory factory;
  const HX_FILE_REF file = File::registerFilename("shared.gvf", true);
  gvFile* docs[2] = {};
  // Both threads write into one document, each in a "Worker" group with its own name. docs is
  // captured by reference, so the threads must be joined before it is read or goes out of scope.
  auto work = [file, &docs](const char* group) {
    gvFileIter it(file, GV_WRITE);
    // "A" maps to index 0 and "B" to 1, so the threads never write the same element.
    docs[group[0] - 'A'] = it.getDocument();
    for (int i = 0; i < 300; ++i) {
      if (it.beginGroup("Worker", group) != GV_WRITE) return;
      int v = i;
      it.updateValue("last", &v, 0);
      char name[16];
      // i % 17 gives v0 to v16, so later rounds overwrite earlier ones. With "last" that makes the
      // 18 values counted below, and "last" ends at 299.
      snprintf(name, sizeof(name), "v%d", i % 17);
      it.updateValue(name, &v, 0);
      it.endGroup();
    }
  };
  std::thread a(work, "A"), b(work, "B");
  a.join();
  b.join();
  EXPECT_EQ(docs[0], docs[1]);
  // This test neither saves nor loads the file, so what this cursor reads can only come from the
  // document that the workers left with the factory.
  gvFileIter r(file, GV_READ);
  EXPECT_EQ(r.getDocument(), docs[0]);
  for (const char* g : {"A", "B"}) {
    ASSERT_EQ(r.beginGroup("Worker", g), GV_READ) << g;
    int last = 0;
    EXPECT_EQ(r.updateValue("last", &last, -1), GV_READ);
    EXPECT_EQ(last, 299);
    EXPECT_EQ(countValues(r.getGroup()), 18);
    r.endGroup();
  }
}

TEST_F(gvFileIterTest, FactoryDestroyedWhileCursorHoldsDocument) {
  writeFile("x.gvf", "a = 1;\n");
  const HX_FILE_REF file = File::registerFilename("x.gvf", true);
  // Allocated on the heap so that it can be destroyed while the cursor still holds its document.
  auto* factory = new gvFileFactory;
  gvFileIter it(file, GV_READ);
  ASSERT_EQ(it.load(), GV_READ);
  {
    LogCapture quiet;
    delete factory;  // the document goes; the cursor is detached
  }
  int a = 0;
  EXPECT_EQ(it.getDocument(), nullptr);
  EXPECT_EQ(it.updateValue("a", &a, 5), GV_FAILED);
}  // the cursor's destructor releases its orphaned handle (sanitizers watch)

}  // namespace
