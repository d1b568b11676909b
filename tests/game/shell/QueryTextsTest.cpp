// The application's string table holds an English text for every query-panel
// key the game's code names ("T( QI_... )") and for the saved-game
// description, and the value texts name the variables their lines carry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "BundleDataSupport.h"
#include "platform/strings/StrTable.h"
#include "platform_linux/iPhonePaths.h"

namespace {

namespace fs = std::filesystem;

// Each case loads the application's translations file into a new string table and looks up keys in
// it. One case scans the game's sources for key references and wants a non-empty text for every
// distinct key found, while the other wants given placeholders inside given texts. Both use the
// same look-up helper, which turns a failed look-up into a marker string, so a missing key fails a
// comparison and the remaining keys are still checked.
class QueryTextsTest : public shelltest::BundleDataTest {
protected:
  void SetUp() override {
    BundleDataTest::SetUp();
    ASSERT_TRUE(m_table.load(File::registerFilename(StrTable::sc_translationsFile, true)));
  }
  // The text of key, or "<miss>".
  std::string text(const std::string& key) {
    // Each char becomes one 16-bit unit, which is right for the plain ASCII keys used here.
    std::u16string wide(key.begin(), key.end());
    uint16_t* out = nullptr;
    if (!m_table.translate(reinterpret_cast<const uint16_t*>(wide.c_str()), out, MEM_TEMP)) return "<miss>";
    std::string narrow;
    // Units outside ASCII become '?', so accented text cannot disturb the searches for '<' and the
    // variable names.
    for (const uint16_t* p = out; *p; ++p) narrow += *p < 0x80 ? char(*p) : '?';
    MemoryManager::Free(MEM_TEMP, out);
    return narrow;
  }
  StrTable m_table;
};

TEST_F(QueryTextsTest, EveryKeyTheGameNamesHasAText) {
  const fs::path game = fs::path(iphone_sourceBundlePath()) / "game";
  // The pattern wants exactly one space inside each parenthesis. Group 1 is the whole key and
  // group 2 only its prefix.
  const std::regex ref(R"(T\( ((QI|SG)_[A-Z0-9_]+) \))");
  std::set<std::string> keys;
  for (const auto& e : fs::recursive_directory_iterator(game)) {
    if (e.path().extension() != ".cpp" && e.path().extension() != ".h") continue;
    std::ifstream in(e.path());
    std::stringstream all;
    all << in.rdbuf();
    // The regex iterators point into this string, so it has to outlive the loop; a temporary would
    // leave them dangling.
    const std::string src = all.str();
    for (std::sregex_iterator it(src.begin(), src.end(), ref), end; it != end; ++it) keys.insert((*it)[1]);
  }
  // Without this floor, a scan that matched nothing would pass the loop below with no key checked.
  ASSERT_GT(keys.size(), 100u);
  EXPECT_TRUE(keys.count("SG_DESCRIPTION_TARNWICK"));
  for (const std::string& k : keys) {
    const std::string t = text(k);
    EXPECT_NE(t, "<miss>") << k;
    EXPECT_FALSE(t.empty()) << k;
  }
}

TEST_F(QueryTextsTest, ValueTextsNameTheirLinesVariables) {
  const struct {
    const char* key;
    const char* vars[2];
  } rows[] = {
      {"QI_VALUE_PER_MONTH", {"<Value>"}}, {"QI_VALUE_PER_DAY", {"<Value>"}},
      {"QI_POWER_PER_MONTH", {"<Power>"}}, {"QI_TONS_PER_MONTH", {"<Tons>"}},
      {"QI_MORTAL_AGE", {"<Age>", "<Max>"}}, {"QI_FUNDING_PER_MONTH", {"<Funding>"}},
  };
  for (const auto& r : rows) {
    const std::string t = text(r.key);
    // Rows with one variable leave the second pointer null, which the loop skips.
    for (const char* v : r.vars)
      if (v) {
        EXPECT_NE(t.find(v), std::string::npos) << r.key << ": " << t;
      }
  }
  // Labels carry no fields.
  EXPECT_EQ(text("QI_LABEL_POWERED").find('<'), std::string::npos);
}

}  // namespace
