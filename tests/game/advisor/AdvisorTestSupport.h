// Shared set-up of the ticker and advisor tests: the city fixture with a
// string table holding the texts a test names, and a global event that
// counts how many of its kind are alive.
#pragma once

#include <string>
#include <vector>

#include "game/advisor/tarnwick_ticker.h"
#include "game/city/CityTestSupport.h"
#include "platform/event/Event.h"
#include "platform/strings/StrTable.h"

namespace advtest {

using namespace Tarnwick;

// A tap event that counts its living instances.
class CountedEvent : public GlobalEvent {
public:
  CountedEvent() { ++s_alive; }
  ~CountedEvent() override { --s_alive; }
  static inline int s_alive = 0;
};

class AdvisorTest : public citytest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    g_strTable = &m_table;
  }
  void TearDown() override {
    CityTest::TearDown();
    Ticker::Shutdown();
    g_strTable = nullptr;
  }
  // Loads "String_GGGGGGGG_IIIIIIII" texts for each (group, id).
  void strings(const std::vector<std::pair<uint32_t, uint32_t>>& names) {
    std::string text;
    char line[80];
    for (const auto& [g, id] : names) {
      snprintf(line, sizeof line, "String_%08X_%08X = T(\"x\");\n", g, id);
      text += line;
    }
    const std::string name = "strings_" + std::to_string(++m_files) + ".gvf";
    writeFile(name, text);
    ASSERT_TRUE(m_table.loadVariableFile(File::registerFilename(name.c_str(), true)));
  }

  StrTable m_table;
  int m_files = 0;
};

}  // namespace advtest
