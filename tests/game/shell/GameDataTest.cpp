// The city game's data: the game tree loads through the object loader with
// no message and holds every member of the city, its palettes decode and its
// sounds are named; the city's string tables and the application's keys load
// through the real loaders; a game file that cannot make a city is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "engine/game/enGame.h"
#include "game/city/tarnwick_gocity.h"
#include "game/city/tarnwick_gocitysimulator.h"
#include "game/core/tarnwick_palettetable.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/shell/BundleDataSupport.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/object/objSerial.h"
#include "platform/strings/StrTable.h"

using namespace Tarnwick;

namespace {

class GameDataTest : public shelltest::BundleDataTest {
protected:
  void TearDown() override {
    if (m_game) m_game->destroy();
    m_game = nullptr;
    BundleDataTest::TearDown();
  }
  // The game root of the bundle's game file, loaded as a session loads it.
  Game* loadGame() {
    objSerial* loaded = objSerial::_load(File::registerFilename(HeadlessCity::s_gameFile, true), &enGame::s_typeInfo);
    EXPECT_NE(loaded, nullptr);
    if (!loaded) return nullptr;
    m_game = hxCast<Game>(static_cast<enGame*>(loaded));
    EXPECT_NE(m_game, nullptr) << loaded->getClass()->getScopedName();
    if (!m_game) loaded->destroy();
    return m_game;
  }
  static std::u16string take(uint16_t* text) {
    std::u16string s = text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : u"";
    MemoryManager::Free(MEM_TEMP, text);
    return s;
  }

  Game* m_game = nullptr;
};

TEST_F(GameDataTest, GameTreeLoadsCleanlyWithEveryCityMember) {
  gvtest::LogCapture log;
  ASSERT_NE(loadGame(), nullptr);
  EXPECT_EQ(log.text(), "");  // no error and no warning
  EXPECT_EQ(m_game->m_cityDims[0], 128);
  EXPECT_EQ(m_game->m_cityDims[2], 128);
  EXPECT_EQ(m_game->m_startYear, 1900u);
  EXPECT_EQ(m_game->m_limitFlora[1], 127);
  goCity* city = m_game->GetCity();
  ASSERT_NE(city, nullptr);
  EXPECT_EQ(city->getParent(), m_game);

  // Every child map is filled by a child of its class and name, and nothing
  // else stands under the city.
  unsigned maps = 0;
  for (const ChildMap* m = city->getClass()->getChildMaps(); m; m = m->next, ++maps) {
    const Base* member = m->get(city);
    SCOPED_TRACE(m->name ? m->name : m->childClass->getScopedName());
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->getClass()->isA(m->childClass));
    if (m->name && *m->name) {
      EXPECT_STREQ(static_cast<const objNode*>(member)->getName(), m->name);
    }
  }
  unsigned children = 0;
  for (objNode* c = city->getChildren(); c; c = c->getNext()) ++children;
  EXPECT_EQ(children, maps);
  EXPECT_EQ(maps, 55u);
  // The layers run in registration order: the simulators lead, the terrain layer is the first layer.
  EXPECT_EQ(city->getChildren(), static_cast<objNode*>(city->GetOccupantSim()));
  EXPECT_EQ(city->getChildren()->getNext()->getNext(), static_cast<objNode*>(city->GetTerrainLayer()));

  // The fifteen palettes name existing images that decode; land tables reach below the shore row.
  for (int i = 0; i < goCity::kPaletteCount; ++i) {
    const PaletteTable* p = city->GetPalette(i);
    SCOPED_TRACE(goCity::s_paletteNames[i]);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->getName(), goCity::s_paletteNames[i]);
    ASSERT_TRUE(File::valid(p->getPaletteFile()));
    EXPECT_TRUE(std::filesystem::is_regular_file(File::getFilename(p->getPaletteFile())));
    EXPECT_TRUE(p->isLoaded());
    const std::string name = goCity::s_paletteNames[i];
    if (name.rfind("Altitude", 0) == 0) {
      EXPECT_GE(p->getMaxRow(), 256u);
    }
  }
  EXPECT_GE(city->GetPalette(0)->getMaxRow(), 34u);  // "Basic" holds the zone colours in rows 21 to 34

  // The 92 sounds come from the file (the city's default is none), each its own file.
  for (int i = 0; i < kSoundIdCount; ++i) {
    SCOPED_TRACE(goCity::s_soundNames[i]);
    const HX_FILE_REF f = city->GetSoundFile((e_SoundId)i);
    ASSERT_TRUE(File::valid(f));
    EXPECT_EQ(std::string(File::getFilename(f)).rfind("data/sound/sfx/", 0), 0u);
    for (int j = 0; j < i; ++j) EXPECT_NE(city->GetSoundFile((e_SoundId)j), f) << goCity::s_soundNames[j];
  }
  EXPECT_STREQ(File::getFilename(city->GetSoundFile((e_SoundId)90)), "data/sound/sfx/interface/transition_winter.caf");
}

TEST_F(GameDataTest, CityStringTablesAndApplicationKeysLoad) {
  StrTable table;
  g_strTable = &table;
  ASSERT_TRUE(table.load(File::registerFilename(StrTable::sc_translationsFile, true)));
  {
    gvtest::LogCapture log;
    HeadlessCity sim;
    ASSERT_TRUE(sim.Create(64, kPaused, 1)) << sim.error();  // the city loads its tables at Init
    // Nothing goes wrong while the tables load. Two lines belong to every
    // city start: the transit layer's tileset timer and the crime layer's
    // notice that it rebuilds its modifier map.
    std::string unexpected;
    std::istringstream lines(log.text());
    for (std::string line; std::getline(lines, line);) {
      if (line.empty() || line.find("[TIMER] ") != std::string::npos ||
          line.find("(): Crime layer has to recook its mod map.") != std::string::npos)
        continue;
      unexpected += line + "\n";
    }
    EXPECT_EQ(unexpected, "");
    EXPECT_EQ(table.getVariableFileCount(), 24);
    EXPECT_TRUE(table.variableExists("String_42C1ED2D_000002F9"));  // the paused ticker message
    uint16_t* text = nullptr;
    EXPECT_EQ(take(table.translateVariable("String_42C1ED2D_000002F9", text, MEM_TEMP)), u"The city is paused.");
  }
  // The application's keys that the city game's objects name.
  struct Key {
    const char* key;
    const char16_t* text;
  };
  const Key kKeys[] = {{"SG_DESCRIPTION_TARNWICK", u"Tarnwick city"}, {"QI_LABEL_POWERED", u"Powered"},
                       {"QI_LABEL_WATERED", u"Watered"},          {"QI_LABEL_FUNDING", u"Funding"},
                       {"QI_FUNDING_PER_MONTH", u"$<Funding> per month"}, {"QI_YES", u"Yes"},
                       {"QI_NO_BAD", u"No"}};
  for (const Key& k : kKeys) {
    SCOPED_TRACE(k.key);
    std::u16string key(k.key, k.key + std::strlen(k.key));
    uint16_t* text = nullptr;
    EXPECT_TRUE(table.translate(reinterpret_cast<const uint16_t*>(key.c_str()), text, MEM_TEMP));
    EXPECT_EQ(take(text), k.text);
  }
  g_strTable = nullptr;
}

TEST_F(GameDataTest, GameFilesThatCannotMakeACityAreRefused) {
  struct Case {
    const char* name;
    const char* text;  // null: no file
    const char* why;   // expected in the error
  };
  const Case kCases[] = {
      {"missing.gvf", nullptr, "does not hold the city game"},
      {"palette.gvf", "Tarnwick::PaletteTable Basic { }\n", "does not hold the city game"},
      {"nocity.gvf", "Tarnwick::Game { StartYear = 1950; }\n", "holds no city"},
      {"partial.gvf",
       "Tarnwick::Game { Tarnwick::goCity { Tarnwick::goCitySimulator OccupantSim { } "
       "Tarnwick::goOccupantManager Surface { } } }\n",
       "the city lacks LayerSim, Tarnwick::goTerrainLayer"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.text) writeFile(c.name, c.text);
    gvtest::LogCapture log;  // the loader's own messages are expected here
    HeadlessCity sim;
    EXPECT_FALSE(sim.Create(64, kAfricanSwallow, 1, c.name));
    EXPECT_NE(std::string(sim.error()).find(c.why), std::string::npos) << sim.error();
    EXPECT_NE(std::string(sim.error()).find(c.name), std::string::npos) << sim.error();
    EXPECT_EQ(sim.GetGame(), nullptr);
    EXPECT_EQ(g_game, nullptr);
    EXPECT_EQ(g_city, nullptr);
  }
  HeadlessCity sim;
  EXPECT_FALSE(sim.Create(64, kAfricanSwallow, 1, "partial.gvf"));
  EXPECT_NE(std::string(sim.error()).find("EdgeDark"), std::string::npos) << sim.error();
  EXPECT_EQ(std::string(sim.error()).find("Surface"), std::string::npos) << sim.error();
}

}  // namespace
