// Mutation smoke test of the string-table reader: thousands of damaged copies
// of a valid string file, made from a seed (bit flips, byte and unit changes,
// cuts, insertions, the count set to extremes), are loaded into fresh and
// reused tables. A table that loads answers every key it lists with that
// key's own text; one that refuses is left empty; nothing crashes, hangs,
// leaks or reads outside the file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/gv/GvTestSupport.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

using namespace gvtest;

namespace {

std::u16string take(uint16_t* p, int category) {
  std::u16string s = p ? std::u16string(reinterpret_cast<const char16_t*>(p)) : std::u16string();
  MemoryManager::Free(category, p);
  return s;
}

const std::vector<std::pair<std::u16string, std::u16string>>& seedRows() {
  static const std::vector<std::pair<std::u16string, std::u16string>> kRows = [] {
    std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"New Game", u"Nouvelle partie"}, {u"Quit", u"Quitter"},   {u"", u"empty key"},
        {u"\u65E5\u672C", u"Japon \u00E9"}, {u"Long", std::u16string(150, u'x')},
        {u"Empty text", u""},               {u"Quit", u"Later duplicate"}};
    for (int i = 0; i < 24; ++i) rows.push_back({u"key" + std::u16string(1, char16_t(0x100 + i)), u"t"});
    return rows;
  }();
  return kRows;
}

std::string seedImage() {
  StrTableWriter w;
  for (const auto& r : seedRows()) EXPECT_TRUE(w.add(units16(r.first), units16(r.second)));
  unsigned char* image = nullptr;
  unsigned long size = 0;
  EXPECT_TRUE(w.build(&image, &size, MEM_TEMP));
  std::string bytes(reinterpret_cast<char*>(image), size);
  MemoryManager::Free(MEM_TEMP, image);
  return bytes;
}

void putCount(std::string& s, uint32_t n) {
  if (s.size() < StrTable::sc_headerSize) return;
  for (int i = 0; i < 4; ++i) s[StrTable::sc_magicLength + i] = char((n >> (8 * i)) & 0xFF);
}

std::string mutateTable(const std::string& in, std::mt19937& rng) {
  std::string s = in;
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    if (s.empty()) s.push_back('h');
    const size_t at = rng() % s.size();
    switch (rng() % 9) {
      case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;  // bit flip
      case 1: s[at] = char(rng()); break;                      // random byte
      case 2: s.insert(at, 1 + rng() % 3, char(rng() % 2 ? 0 : rng())); break;  // insertion (odd lengths too)
      case 3: s.erase(at, 1 + rng() % 5); break;               // deletion
      case 4: s.resize(at); break;                             // truncation
      case 5: {                                                // the count set to an extreme
        const uint32_t size = uint32_t(s.size());
        const uint32_t kValues[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, size, size / 4, size / 4 + 1,
                                    uint32_t(seedRows().size()) + 1, uint32_t(rng())};
        putCount(s, kValues[rng() % (sizeof(kValues) / sizeof(kValues[0]))]);
        break;
      }
      case 6: {                                                // a unit terminator removed or added
        const size_t unit = StrTable::sc_headerSize + 2 * (rng() % ((s.size() + 1) / 2));
        if (unit + 2 <= s.size()) {
          const bool zero = s[unit] == 0 && s[unit + 1] == 0;
          s[unit] = zero ? 'z' : 0;
          s[unit + 1] = 0;
        }
        break;
      }
      case 7: s.insert(at, s.substr(rng() % s.size(), rng() % 32)); break;  // a run duplicated
      case 8: s.append(std::string(1 + rng() % 4, '\0')); break;            // trailing bytes
    }
  }
  return s;
}

// Checks a loaded table entry by entry: every listed key is found (the entry
// found holds the same key) and its text reads to its stated length.
struct Visit {
  const StrTable* table;
  int count = 0;
};
void visitEntry(const StrTable::_UniqueString* e, void* context) {
  Visit* v = static_cast<Visit*>(context);
  ++v->count;
  uint16_t* key = nullptr;
  ASSERT_TRUE(v->table->_getValueString(e, key, MEM_TEMP));
  const StrTable::_UniqueString* found = v->table->find(key);
  ASSERT_NE(found, nullptr);
  uint16_t* foundKey = nullptr;
  ASSERT_TRUE(v->table->_getValueString(found, foundKey, MEM_TEMP));
  EXPECT_EQ(take(foundKey, MEM_TEMP), std::u16string(reinterpret_cast<const char16_t*>(key)));
  uint16_t* text = nullptr;
  ASSERT_TRUE(v->table->_getTranslatedString(e, text, MEM_TEMP));
  EXPECT_EQ(take(text, MEM_TEMP).size(), e->textLength);
  EXPECT_EQ(take(key, MEM_TEMP).size(), e->keyLength);
}

class StrTableMutation : public GvTest {
protected:
  // Loads the image into `table`; checks what it holds either way. True when it loaded.
  bool exercise(StrTable& table, const std::string& image) {
    writeFile("mut.str", image);
    const HX_FILE_REF ref = File::registerFilename("mut.str", true);
    if (!table.load(ref)) {
      EXPECT_FALSE(table.isOpen());
      EXPECT_EQ(table.getEntryCount(), 0);
      return false;
    }
    EXPECT_TRUE(table.isOpen());
    Visit v{&table};
    table.forEachEntry(&visitEntry, &v);
    EXPECT_EQ(v.count, table.getEntryCount());
    // The seed's keys: found or not, a lookup never reads outside the file.
    for (const auto& r : seedRows()) {
      uint16_t* text = nullptr;
      if (table.translate(units16(r.first), text, MEM_TEMP)) take(text, MEM_TEMP);
    }
    // A run-time entry beside the file's.
    const int number = table.insert(units16(u"run-time key"), units16(u"run-time text"));
    EXPECT_GE(number, 0);
    uint16_t* text = nullptr;
    EXPECT_TRUE(table.translate(units16(u"run-time key"), text, MEM_TEMP));
    EXPECT_EQ(take(text, MEM_TEMP), u"run-time text");
    return true;
  }
};

TEST_F(StrTableMutation, MutatedFilesThroughTheReader) {
  LogCapture log;
  const std::string seed = seedImage();
  {
    StrTable t;
    ASSERT_TRUE(exercise(t, seed));
    EXPECT_EQ(t.getEntryCount(), int(seedRows().size()) + 1);
  }
  StrTable reused;  // every load replaces what the last one left
  std::mt19937 rng(20261212u);
  int loaded = 0;
  const int kMutations = 2000;
  for (int i = 0; i < kMutations; ++i) {
    const std::string image = mutateTable(seed, rng);
    if (i % 2) {
      if (exercise(reused, image)) ++loaded;
    } else {
      StrTable fresh(1 + int(rng() % 7));
      if (exercise(fresh, image)) ++loaded;
    }
    if (i % 256 == 0) log.clear();
  }
  // Random units behind a valid magic and count.
  for (int i = 0; i < 300; ++i) {
    std::string junk = "hxstr0001";
    const size_t n = 4 + rng() % 80;
    for (size_t k = 0; k < n; ++k) junk.push_back(char(rng() % 3 ? rng() % 4 : rng()));
    exercise(reused, junk);
  }
  EXPECT_GT(loaded, 0);
  EXPECT_LT(loaded, kMutations);
}

}  // namespace
