/*
 * Runs a headless city for 40 days, saves it, loads the save into a second city and writes both
 * games out as indented text. The dumps come from the game's own save passes, run into an
 * in-memory document whose tree is then walked. The test asserts that each step succeeds and
 * leaves the two texts to be compared outside it.
 */
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include "../shell/BundleDataSupport.h"
#include "common/LinkedList.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "platform/profile/Profile.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileIter.h"
using namespace Tarnwick;
namespace {
class Fx2Scratch : public shelltest::BundleDataTest {
protected:
  void SetUp() override { BundleDataTest::SetUp(); Profile::s_saveGameMinTime = 0; }
  void TearDown() override { sim.Destroy(); again.Destroy(); BundleDataTest::TearDown(); }
  HeadlessCity sim, again;
};
// Prints a group's own values first, then recurses into its child groups, indenting two spaces per
// level.
void dumpGroup(std::ostream& o, gvGroup* g, int d) {
  std::string ind(d * 2, ' ');
  for (gvValue* v = g->firstValue; v; v = v->next) {
    const char* nm = gvFile::GetIdentifierValue(v->name);
    const Value& val = v->value;
    const e_ValueType t = val.type.type;
    const unsigned c = val.type.getCount();
    o << ind << (nm ? nm : "?") << " t" << (int)t << " n" << c << " = ";
    if (t == VAL_STRING) o << (val.data.data.str ? val.data.data.str : "");
    else if (t == VAL_FILE) { o << "file"; }
    else if (t == VAL_CUSTOM) {
      unsigned char* tx = nullptr;
      // The converter hands back text allocated from MEM_TEMP, so it is freed here once printed;
      // without a converter or on a failed write the stored string is used.
      if (val.type.converter && val.type.converter->write(MEM_TEMP, &tx, val.data.data.p) && tx) { o << (const char*)tx; MemoryManager::Free(MEM_TEMP, tx); }
      else o << (val.data.data.str ? val.data.data.str : "");
    }
    else if (t == VAL_BUFFER || t == VAL_INT64 || c > 1) {
      unsigned w = t == VAL_BUFFER ? 1 : ValueType::elementSize(t);
      if (t == VAL_INT64) w = 8;
      // A count of 0 still means one element: a VAL_INT64 with count 0 dumps 1 * 8 = 8 bytes.
      const size_t n = (size_t)(c ? c : 1) * w;
      const unsigned char* b = val.data.data.bytes;
      char h[4];
      // Starts a new row with its offset every 64 bytes, so 130 bytes give rows @0, @64 and @128;
      // a null pointer prints none.
      for (size_t i = 0; b && i < n; ++i) { if (i % 64 == 0) o << "\n" << ind << "  @" << i << ": "; snprintf(h, 4, "%02x", b[i]); o << h; }
    } else o << std::hex << val.data.data.word << std::dec;
    o << "\n";
  }
  for (gvGroup* c = g->firstChild; c; c = c->next) {
    const char* ty = gvFile::GetIdentifierValue(c->type);
    const char* nm = identIsNone(c->name) ? "" : gvFile::GetIdentifierValue(c->name);
    o << ind << (ty ? ty : "?") << " " << (nm ? nm : "") << " {\n";
    dumpGroup(o, c, d + 1);
    o << ind << "}\n";
  }
}
// A failed ASSERT returns from this helper only, not from the calling test.
void text(Game* g, const char* to) {
  gvFileIter it(GV_WRITE);
  ASSERT_TRUE(g->_preSaveObject(&it, g, false));
  ASSERT_GE(g->_saveObject(&it, g, false), 0);
  ASSERT_TRUE(g->_postSaveObject(&it, g, false));
  std::ofstream o(to);
  dumpGroup(o, it.getDocument()->getRoot(), 0);
}
TEST_F(Fx2Scratch, Dump) {
  const bool states = getenv("FX2_STATES") != nullptr;
  if (states) { ASSERT_TRUE(sim.CreateThroughStates(64, kAfricanSwallow, 7)) << sim.error(); }
  else { ASSERT_TRUE(sim.Create(64, kAfricanSwallow, 7)) << sim.error(); }
  ASSERT_TRUE(sim.RunDays(40));
  const std::string file = (std::filesystem::current_path() / "s.sav").string();
  ASSERT_TRUE(sim.Save(file.c_str())) << sim.error();
  ASSERT_TRUE(again.Load(file.c_str(), kAfricanSwallow)) << again.error();
  text(sim.GetGame(), "/tmp/fx2_tmp/a.txt");
  text(again.GetGame(), "/tmp/fx2_tmp/b.txt");
  // Ten more days on both cities show whether the loaded one develops like the one that was saved.
  if (getenv("FX2_RUN")) {
    ASSERT_TRUE(sim.RunDays(10)); ASSERT_TRUE(again.RunDays(10));
    text(sim.GetGame(), "/tmp/fx2_tmp/a2.txt");
    text(again.GetGame(), "/tmp/fx2_tmp/b2.txt");
  }
}
}
