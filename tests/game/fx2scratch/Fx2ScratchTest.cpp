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
using namespace Tarnwick;
namespace {
class Fx2Scratch : public shelltest::BundleDataTest {
protected:
  void SetUp() override { BundleDataTest::SetUp(); Profile::s_saveGameMinTime = 0; }
  void TearDown() override { sim.Destroy(); again.Destroy(); BundleDataTest::TearDown(); }
  HeadlessCity sim, again;
};
void text(Game* g, const char* to) {
  LinkedList<objSerial*, 0> list; list.append(g);
  unsigned char* b = nullptr; unsigned long n = 0;
  ASSERT_TRUE(objSerial::save(&list, false, &b, &n, MEM_TEMP));
  std::ofstream(to, std::ios::binary).write((const char*)b, n);
  MemoryManager::Free(MEM_TEMP, b);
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
  if (getenv("FX2_RUN")) {
    ASSERT_TRUE(sim.RunDays(10)); ASSERT_TRUE(again.RunDays(10));
    text(sim.GetGame(), "/tmp/fx2_tmp/a2.txt");
    text(again.GetGame(), "/tmp/fx2_tmp/b2.txt");
  }
}
}
