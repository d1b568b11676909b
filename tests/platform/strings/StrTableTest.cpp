// String tables: loading string files (and refusing damaged ones), lookups,
// run-time entries and string-variable files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "math/Math.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/strings/StrSource.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

using namespace gvtest;

namespace {

// Copies the text and frees the table's buffer, so callers needn't release it. A null pointer
// reads as "<null>", which keeps it apart from an empty text.
std::u16string take(uint16_t* p) {
  std::u16string s = p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : std::u16string(u"<null>");
  MemoryManager::Free(MEM_TEMP, p);
  return s;
}

// A string-file image built by hand, field by field.
struct Image {
  // Nine magic bytes, then four count bytes that stay zero until finish() fills them in.
  std::string bytes = std::string("hxstr0001") + std::string(4, '\0');
  uint32_t count = 0;
  // Appends the units low byte first. Without the terminator the string runs into whatever
  // follows, or into the end of the file. It leaves `count` alone, so images built from bare units
  // must pass their count to finish().
  Image& units(const std::u16string& s, bool terminate = true) {
    for (char16_t c : s) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    if (terminate) bytes.append(2, '\0');
    return *this;
  }
  Image& record(const std::u16string& key, const std::u16string& text) {
    ++count;
    return units(key).units(text);
  }
  // Writes the count, low byte first, at offsets 9 to 12. A negative override means the number of
  // records added; the 64-bit type leaves room for that marker beside each 32-bit count, so a test
  // can claim more records than there are.
  std::string finish(int64_t countOverride = -1) {
    const uint32_t n = countOverride >= 0 ? static_cast<uint32_t>(countOverride) : count;
    for (int i = 0; i < 4; ++i) bytes[9 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    return bytes;
  }
};

class StrTableTest : public GvTest {
protected:
  // Writes the file into the test folder and registers it under the same relative name, which
  // gives the reference that load() takes.
  HX_FILE_REF put(const std::string& rel, const std::string& bytes) {
    writeFile(rel, bytes);
    return File::registerFilename(rel.c_str(), true);
  }
  // Writes a table through the shared writer (as the compiler does).
  HX_FILE_REF putTable(const std::string& rel, const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    StrTableWriter w;
    for (const auto& r : rows) EXPECT_TRUE(w.add(units16(r.first), units16(r.second)));
    unsigned char* image = nullptr;
    unsigned long size = 0;
    EXPECT_TRUE(w.build(&image, &size, MEM_TEMP));
    std::string bytes(reinterpret_cast<char*>(image), size);
    MemoryManager::Free(MEM_TEMP, image);
    return put(rel, bytes);
  }
  // Answers "<miss>" when the key isn't found, so a failed lookup can't be mistaken for an empty
  // text.
  std::u16string lookup(StrTable& t, const std::u16string& key) {
    uint16_t* text = nullptr;
    if (!t.translate(units16(key), text, MEM_TEMP)) return u"<miss>";
    return take(text);
  }
};

// Mixes ordinary keys with an empty key, non-Latin units and a long text, then adds enough short
// keys that buckets must hold several entries.
TEST_F(StrTableTest, LoadsAndLooksUpFileEntries) {
  std::vector<std::pair<std::u16string, std::u16string>> rows = {
      {u"New Game", u"Nouvelle partie"}, {u"Quit", u"Quitter"}, {u"", u"empty key"},
      {u"\u65E5\u672C", u"Japon \u00E9"}, {u"Long", std::u16string(300, u'x')}};
  // The letter repeats every 26 rows but the last unit differs for each i, so no two keys are
  // equal and the entry count must match the row count.
  for (int i = 0; i < 200; ++i) rows.push_back({u"key" + std::u16string(1, char16_t(u'A' + i % 26)) + char16_t(0x100 + i), u"t"});
  StrTable t;
  ASSERT_TRUE(t.load(putTable("data/translations.str", rows)));
  EXPECT_TRUE(t.isOpen());
  EXPECT_EQ(t.getEntryCount(), static_cast<int>(rows.size()));
  // With 205 rows the table asks for the prime nearest to 68, about three entries a bucket.
  EXPECT_EQ(t.getBucketCount(), static_cast<int>(Math::getNearestPrime(static_cast<unsigned>(rows.size()) / 3)));
  for (const auto& r : rows) {
    // Narrowing the units mangles non-Latin keys, which is fine for a trace label.
    SCOPED_TRACE(std::string(r.first.begin(), r.first.end()));
    const StrTable::_UniqueString* e = t.find(units16(r.first));
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(e->inMemory());
    EXPECT_EQ(lookup(t, r.first), r.second);
    // Reading the key back shows that the entry found is the right one and not merely one with the
    // same text.
    uint16_t* key = nullptr;
    ASSERT_TRUE(t._getValueString(e, key, MEM_TEMP));
    EXPECT_EQ(take(key), r.first);
  }
  // Misses: unknown keys, prefixes and extensions of known ones, case.
  for (const char16_t* miss : {u"Missing", u"New Gam", u"New Game!", u"quit", u"Quit "})
    EXPECT_EQ(t.find(reinterpret_cast<const uint16_t*>(miss)), nullptr);
  EXPECT_EQ(t.find(nullptr), nullptr);
  // The pointer starts as a non-null dummy, so the check below proves that the failed call reset
  // it.
  uint16_t* text = reinterpret_cast<uint16_t*>(1);
  EXPECT_FALSE(t._getTranslatedString(nullptr, text, MEM_TEMP));
  EXPECT_EQ(text, nullptr);
}

TEST_F(StrTableTest, FirstKeyAtTheOddOffsetAndTrailingBytes) {
  Image img;
  img.record(u"A", u"B");
  std::string bytes = img.finish() + "\x01";  // bytes after the last record are ignored
  StrTable t;
  ASSERT_TRUE(t.load(put("t.str", bytes)));
  const StrTable::_UniqueString* e = t.find(units16(u"A"));
  ASSERT_NE(e, nullptr);
  // The header takes 13 bytes, so the strings start at an odd offset and their units aren't
  // aligned to two bytes. "A" and its terminator take four bytes, which puts the text at 17.
  EXPECT_EQ(e->key.offset, 13u);
  EXPECT_EQ(e->text.offset, 17u);
  EXPECT_EQ(lookup(t, u"A"), u"B");
}

TEST_F(StrTableTest, DamagedFilesAreRefusedAndLeaveTheTableEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  Image ok;
  ok.record(u"a", u"b").record(u"c", u"d");
  const std::string good = ok.finish();
  std::string bigCount = good;
  // Sets the count to 0xFFFFFFFF, far more than the 29 bytes of the file could hold.
  bigCount[9] = bigCount[10] = bigCount[11] = bigCount[12] = '\xFF';
  // Images with NUL bytes in the header are given by length or appended as strings, since a plain
  // literal would be cut at the first NUL.
  const Case kCases[] = {
      {"empty file", ""},
      {"short magic", "hxstr"},
      {"wrong magic", "hxstr0002" + std::string(4, '\0')},
      {"12 bytes", std::string("hxstr0001\0\0\0", 12)},
      {"count beyond the records", Image().record(u"a", u"b").finish(2)},
      {"count far beyond the file", bigCount},
      {"unterminated key", Image().units(u"abc", false).finish(1)},
      {"unterminated text", Image().units(u"abc").units(u"de", false).finish(1)},
      {"odd byte instead of a terminator", Image().units(u"ab").finish(1) + "\x00"},
      {"cut inside the second record", good.substr(0, good.size() - 3)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    StrTable t;
    // A table with content first: a failed load must leave it empty.
    ASSERT_TRUE(t.load(put("good.str", good)));
    // Adds a run-time entry beside the file's, so the failed load has both kinds to clear.
    ASSERT_GE(t.insert(units16(u"runtime"), nullptr), 0);
    // Capture starts after the good load, so the message looked for below comes from the refused
    // one.
    LogCapture log;
    EXPECT_FALSE(t.load(put("bad.str", c.bytes)));
    EXPECT_TRUE(log.contains("StrTable::_fail(): ")) << log.text();
    EXPECT_EQ(t.getEntryCount(), 0);
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.find(units16(u"a")), nullptr);
    EXPECT_EQ(t.find(units16(u"runtime")), nullptr);
    // The table stays usable.
    EXPECT_GE(t.insert(units16(u"after"), units16(u"x")), 0);
    EXPECT_EQ(lookup(t, u"after"), u"x");
  }
  // Every cut of a valid image is refused.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    StrTable t;
    LogCapture log;
    // The image has 29 bytes: a 13-byte header and two records of eight. A cut at 21 ends cleanly
    // after the first record, yet is refused because the count still says two.
    EXPECT_FALSE(t.load(put("cut.str", good.substr(0, cut))));
    EXPECT_EQ(t.getEntryCount(), 0);
  }

  StrTable t;
  LogCapture log;
  EXPECT_FALSE(t.load(File::registerFilename("missing.str", true)));
  // -1 isn't a registered file; it must fail like a missing one and leave the table closed.
  EXPECT_FALSE(t.load(-1));
  EXPECT_FALSE(t.isOpen());
}

TEST_F(StrTableTest, EmptyTableAndDuplicateKeys) {
  StrTable t;
  ASSERT_TRUE(t.load(put("empty.str", Image().finish())));  // 13 bytes, count 0
  EXPECT_EQ(t.getEntryCount(), 0);
  EXPECT_TRUE(t.isOpen());
  EXPECT_EQ(t.find(units16(u"x")), nullptr);

  // Both rows with the key "k" keep their own entries, so the count is three, but a lookup answers
  // the later one.
  ASSERT_TRUE(t.load(putTable("dup.str", {{u"k", u"first"}, {u"other", u"o"}, {u"k", u"second"}})));
  EXPECT_EQ(t.getEntryCount(), 3);
  EXPECT_EQ(lookup(t, u"k"), u"second");
}

TEST_F(StrTableTest, RunTimeInsert) {
  StrTable t;
  ASSERT_TRUE(t.load(putTable("t.str", {{u"Play", u"Jouer"}})));
  // The number identifies the entry, and inserting the same key again must answer it.
  const int play = t.find(units16(u"Play"))->number;

  // A key of the file answers its entry; the file's text stays.
  EXPECT_EQ(t.insert(units16(u"Play"), units16(u"Other")), play);
  EXPECT_EQ(lookup(t, u"Play"), u"Jouer");

  // A new key without text is its own translation.
  const int self = t.insert(units16(u"Untranslated"), nullptr);
  ASSERT_GE(self, 0);
  EXPECT_NE(self, play);
  EXPECT_TRUE(t.find(units16(u"Untranslated"))->inMemory());
  EXPECT_EQ(lookup(t, u"Untranslated"), u"Untranslated");
  // The key exists by now, so insert() answers the old number and ignores the new text, just as it
  // does for a key of the file.
  EXPECT_EQ(t.insert(units16(u"Untranslated"), units16(u"later")), self);
  EXPECT_EQ(lookup(t, u"Untranslated"), u"Untranslated");

  // Keys of one, two and three UTF-8 bytes a unit (surrogates included) are
  // stored as UTF-8 and found again with the same units.
  const std::u16string keys[] = {u"abc", u"\u00E9\u07FF", u"\u0800\u65E5\uFFFF",
                                 std::u16string(u"\xD83D\xDE00"), u"", u"mixed a\u00E9\u65E5"};
  // Each text is the key with a "T" in front, so an entry that answered with its key or with
  // another key's text would show up. The empty key gets the text "T".
  for (const std::u16string& k : keys) {
    SCOPED_TRACE(static_cast<int>(k.size()));
    const int n = t.insert(units16(k), units16(u"T" + k));
    ASSERT_GE(n, 0);
    const StrTable::_UniqueString* e = t.find(units16(k));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->number, n);
    // The number that insert() returned also leads back to the same entry.
    EXPECT_EQ(t.getEntry(n), e);
    uint16_t* key = nullptr;
    ASSERT_TRUE(t._getValueString(e, key, MEM_TEMP));
    // The key is turned back into 16-bit units here; a unit lost or changed in storage would make
    // this differ.
    EXPECT_EQ(take(key), k);
    EXPECT_EQ(lookup(t, k), u"T" + k);
  }
  // The empty key equals only the empty key.
  EXPECT_EQ(lookup(t, u""), u"T");
  // A null key is refused and adds nothing, unlike the empty key, which is a valid one.
  EXPECT_EQ(t.insert(nullptr, units16(u"x")), -1);
  // One entry from the file, "Untranslated", and the six keys of the loop. The repeated inserts
  // added none.
  EXPECT_EQ(t.getEntryCount(), 1 + 1 + 6);

  // A reload drops the run-time entries and their memory.
  ASSERT_TRUE(t.load(putTable("t2.str", {{u"Play", u"Spielen"}})));
  // The new file doesn't list this key, so finding it would mean that the old run-time entry had
  // outlived the reload.
  EXPECT_EQ(t.find(units16(u"Untranslated")), nullptr);
  EXPECT_EQ(lookup(t, u"Play"), u"Spielen");
  EXPECT_EQ(t.getEntryCount(), 1);
}

// "Ab" and "BA" have the same hash and length: keys must still be compared.
TEST_F(StrTableTest, CollidingKeysAreTold) {
  // The test rests on this collision. Should the hash change, it stops here instead of passing
  // without having compared colliding keys.
  ASSERT_EQ(StrTable::hash(units16(u"Ab")), StrTable::hash(units16(u"BA")));
  StrTable t;
  ASSERT_TRUE(t.load(putTable("c.str", {{u"Ab", u"file"}})));
  // The file's "Ab" has the same hash and length, so just a comparison of the units can tell that
  // "BA" is missing.
  EXPECT_EQ(t.find(units16(u"BA")), nullptr);
  ASSERT_GE(t.insert(units16(u"BA"), units16(u"memory")), 0);
  ASSERT_EQ(StrTable::hash(units16(u"C ")), StrTable::hash(units16(u"BA")));
  ASSERT_GE(t.insert(units16(u"C "), nullptr), 0);  // collides in memory as well
  EXPECT_EQ(lookup(t, u"Ab"), u"file");
  EXPECT_EQ(lookup(t, u"BA"), u"memory");
  EXPECT_EQ(lookup(t, u"C "), u"C ");
  // Had a colliding key been taken for an existing one, insert() would have answered the old entry
  // and the count would be below three.
  EXPECT_EQ(t.getEntryCount(), 3);
}

TEST_F(StrTableTest, ManyEntriesGrowThePoolAndStayFindable) {
  std::vector<std::pair<std::u16string, std::u16string>> rows;
  for (int i = 0; i < 5000; ++i) {
    // The digits and letters are plain ASCII, so copying them char by char into 16-bit units gives
    // the same text.
    std::string s = "entry " + std::to_string(i);
    rows.push_back({std::u16string(s.begin(), s.end()), u"v" + std::u16string(s.begin(), s.end())});
  }
  StrTable t;
  ASSERT_TRUE(t.load(putTable("big.str", rows)));
  for (int i = 0; i < 5000; i += 7) EXPECT_EQ(lookup(t, rows[i].first), rows[i].second);
  // Run-time keys go on top of a full file table, each with a different last unit and no text, so
  // each is its own translation. U+4E05, checked below, is the one added at i = 5.
  for (int i = 0; i < 300; ++i) ASSERT_GE(t.insert(units16(u"rt" + std::u16string(1, char16_t(0x4E00 + i))), nullptr), 0);
  EXPECT_EQ(t.getEntryCount(), 5300);
  EXPECT_EQ(lookup(t, u"rt\u4E05"), u"rt\u4E05");
  // Emptying must drop file and run-time entries alike, and the lookup afterwards must miss
  // cleanly.
  t.removeAll(true);
  EXPECT_EQ(t.getEntryCount(), 0);
  EXPECT_EQ(t.find(units16(rows[0].first)), nullptr);
}

// Follows a text from source to lookup: parsed, saved by the writer, loaded from disk by the
// table. The comment and the blank line give no entry, so four remain.
TEST_F(StrTableTest, CompiledSourceLoads) {
  const std::string source =
      "\xEF\xBB\xBF# menu texts\r\n"
      "New Game\tNouvelle partie\r\n"
      "\n"
      "\\#1\tnum\\u00E9ro \\\\ un\n"
      "Emoji\t\xF0\x9F\x98\x80\n"
      "Empty\t";
  StrTableWriter w;
  char error[256];
  ASSERT_TRUE(StrSource::parse(reinterpret_cast<const unsigned char*>(source.data()), source.size(), w, error,
                               sizeof(error)))
      << error;
  // Saves by full path into the test folder; the load below finds the same file by its relative
  // name.
  ASSERT_TRUE(w.save((m_dir + "/compiled.str").c_str()));
  StrTable t;
  ASSERT_TRUE(t.load(File::registerFilename("compiled.str", true)));
  EXPECT_EQ(t.getEntryCount(), 4);
  EXPECT_EQ(lookup(t, u"New Game"), u"Nouvelle partie");
  // C++ halves the backslashes first, so the parser sees \#1 as the key and two backslashes in the
  // text, which it turns into one.
  EXPECT_EQ(lookup(t, u"#1"), u"num\u00E9ro \\ un");
  EXPECT_EQ(lookup(t, u"Emoji"), std::u16string(u"\xD83D\xDE00"));
  EXPECT_EQ(lookup(t, u"Empty"), u"");
}

// A language switch empties the table and loads the same path again, which
// the language folder now resolves to that language's file.
TEST_F(StrTableTest, LanguageSwitchReloadsTheSamePath) {
  // The same relative path exists twice, once plain and once below the language folder, with
  // different texts for one key.
  putTable("data/translations.str", {{u"Play", u"Play"}});
  putTable("locale/french/data/translations.str", {{u"Play", u"Jouer"}});
  // Registered once, before the switch. Both loads use this reference, so the path must be
  // resolved anew when the file is opened.
  const HX_FILE_REF file = File::registerFilename(StrTable::sc_translationsFile, true);
  StrTable t;
  ASSERT_TRUE(t.load(file));
  EXPECT_EQ(lookup(t, u"Play"), u"Play");
  // This entry stands for a text met at run time in the old language; it must be gone after the
  // switch.
  ASSERT_GE(t.insert(units16(u"Seen"), nullptr), 0);
  ASSERT_TRUE(t.loadVariableFile(put("v.gvf", "a = T(\"Play\");\n")));

  File::_setLanguagePath("locale/french");
  // Variables go with the entries, so their file has to be loaded again after the string file.
  t.removeAll(true);
  EXPECT_FALSE(t.variableExists("a"));
  ASSERT_TRUE(t.load(file));
  // The language path is shared by all of File, so it is reset at once and later files and tests
  // resolve plainly again.
  File::_setLanguagePath(nullptr);
  EXPECT_EQ(lookup(t, u"Play"), u"Jouer");
  EXPECT_EQ(t.find(units16(u"Seen")), nullptr);
  ASSERT_TRUE(t.loadVariableFile(File::registerFilename("v.gvf", true)));
  uint16_t* text = nullptr;
  // The variable holds the key "Play" and not a finished text, so it now answers in the new
  // language.
  EXPECT_EQ(take(t.translateVariable("a", text, MEM_TEMP)), u"Jouer");
}

TEST_F(StrTableTest, AlphabetCollectsNewTextsOnlyWhenSwitchedOn) {
  StrTable t;
  EXPECT_FALSE(t.getCollectAlphabet());
  // Collecting is off by default, so this text leaves the alphabet empty, and switching it on
  // later doesn't bring it in.
  t.insert(units16(u"quiet"), nullptr);
  EXPECT_EQ(t.getAlphabet().getCount(), 0);

  t.setCollectAlphabet(true);
  t.insert(units16(u"key"), units16(u"b\u00E9a\t\n\r\u00A0\u65E5\u0080b"));
  t.insert(units16(u"key"), units16(u"zzz"));  // existing key: no new text
  t.insert(units16(u"k2"), nullptr);      // the key is the text
  // Sorted by unit value, each character once. Tab, line breaks and U+00A0 are left out, but
  // U+0080 is kept. The "k" comes from "k2", which is its own text; "key" has a text, so its "e"
  // and "y" don't appear.
  const std::u16string expect = u"2abk\u0080\u00E9\u65E5";
  ASSERT_EQ(t.getAlphabet().getCount(), static_cast<int>(expect.size()));
  uint16_t chars[16];
  ASSERT_EQ(t.getAlphabet().getCharacters(chars, 16), static_cast<int>(expect.size()));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(chars), expect.size()), expect);
  EXPECT_FALSE(t.getAlphabet().contains(u'z'));
  EXPECT_FALSE(t.getAlphabet().contains(0xA0));
  // With room for two characters it writes two and answers that number, not the full count.
  EXPECT_EQ(t.getAlphabet().getCharacters(chars, 2), 2);
}

// --- String-variable files ------------------------------------------------------

class StrVariableTest : public StrTableTest {
protected:
  // translateVariable() hands its result back twice, as return value and through `text`. Both must
  // be the same buffer, which take() then frees once.
  std::u16string variable(StrTable& t, const char* name) {
    uint16_t* text = nullptr;
    uint16_t* answer = t.translateVariable(name, text, MEM_TEMP);
    EXPECT_EQ(answer, text);
    return take(text);
  }
  // The same checks run with and without a factory. It isn't passed to the table, which has to
  // cope with both cases by itself.
  void run(bool withFactory) {
    gvFileFactory* factory = withFactory ? new gvFileFactory() : nullptr;
    {
      StrTable t;
      ASSERT_TRUE(t.load(putTable("data/translations.str", {{u"Mayor", u"Maire"}})));
      // Covers the kinds of value a variable file can hold. Just T("...") values at the root count
      // as string variables; the number, the plain string and the nested value don't.
      const HX_FILE_REF vars = put("data/tw3strings/names.gvf",
                                   "title = T(\"Mayor\");\n"
                                   "own = T(\"Unknown text\");\n"
                                   "number = 5;\n"
                                   "plain = \"eight bit\";\n"
                                   "accent = T(\"\xC3\xA9t\xC3\xA9\");\n"
                                   "group { inner = T(\"Mayor\"); }\n");
      ASSERT_TRUE(t.loadVariableFile(vars));
      EXPECT_TRUE(t.loadVariableFile(vars));  // registered once
      // Loading the same file again succeeds without adding it a second time.
      EXPECT_EQ(t.getVariableFileCount(), 1);

      EXPECT_TRUE(t.variableExists("title"));
      EXPECT_FALSE(t.variableExists("Title"));  // exact names
      EXPECT_FALSE(t.variableExists("number"));
      EXPECT_FALSE(t.variableExists("plain"));
      EXPECT_FALSE(t.variableExists("inner"));  // root values only
      EXPECT_FALSE(t.variableExists(""));
      EXPECT_FALSE(t.variableExists(nullptr));

      EXPECT_EQ(variable(t, "title"), u"Maire");  // the text is a key: its translation
      // No translation exists for this text, so the variable answers the key itself.
      EXPECT_EQ(variable(t, "own"), u"Unknown text");
      EXPECT_EQ(variable(t, "accent"), u"\u00E9t\u00E9");
      // An unknown name gives an empty string that must still be freed, while a null or empty name
      // gives a null pointer, as checked next.
      EXPECT_EQ(variable(t, "unknown"), u"");
      uint16_t* text = reinterpret_cast<uint16_t*>(1);
      EXPECT_EQ(t.translateVariable(nullptr, text, MEM_TEMP), nullptr);
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(t.translateVariable("", text, MEM_TEMP), nullptr);

      // A newer file wins for a name both map.
      ASSERT_TRUE(t.loadVariableFile(put("more.gvf", "title = T(\"Newer\"); own = T(\"y\");\n")));
      EXPECT_EQ(variable(t, "title"), u"Newer");
      EXPECT_EQ(variable(t, "own"), u"y");
      // The newer file doesn't map this name, so the older one still answers.
      EXPECT_EQ(variable(t, "accent"), u"\u00E9t\u00E9");

      LogCapture log;
      EXPECT_FALSE(t.loadVariableFile(File::registerFilename("missing.gvf", true)));
      EXPECT_TRUE(log.contains("StrTable::loadVariableFile(): ")) << log.text();
      EXPECT_TRUE(log.contains("File not found.")) << log.text();
      // The missing file isn't counted, and the two loaded before it stay.
      EXPECT_EQ(t.getVariableFileCount(), 2);

      // Emptying the table drops the variables; they must be loaded again.
      t.removeAll(true);
      EXPECT_FALSE(t.variableExists("title"));
      EXPECT_EQ(variable(t, "title"), u"");
      ASSERT_TRUE(t.loadVariableFile(vars));
      // The variable is back but the string file isn't, so "Mayor" has no translation and answers
      // as itself.
      EXPECT_EQ(variable(t, "title"), u"Mayor");  // no string file loaded now
    }
    if (factory) {
      // The table ended with the block above, so the factory is collected and deleted after its
      // last user.
      factory->collectGarbage();
      delete factory;
    }
  }
};

TEST_F(StrVariableTest, ThroughTheDataFileFactory) { run(true); }
TEST_F(StrVariableTest, WithoutAFactory) { run(false); }

}  // namespace
