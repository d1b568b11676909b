// The sound module records the foreground state the host gives it.
#include <gtest/gtest.h>

#include "platform/reflect/Namespace.h"
#include "snd/sndModule.h"

namespace {

TEST(SoundModule, RecordsWhetherTheProgramIsActive) {
  ASSERT_TRUE(Namespace::initialize());
  auto* sound = new snd::Module;
  ASSERT_EQ(g_snd, sound);
  EXPECT_TRUE(sound->isActive());
  g_snd->setActive(false);  // losing the foreground
  EXPECT_FALSE(sound->isActive());
  g_snd->setActive(false);
  EXPECT_FALSE(sound->isActive());
  g_snd->setActive(true);  // regaining it
  EXPECT_TRUE(sound->isActive());
  sound->destroy();
  EXPECT_EQ(g_snd, nullptr);
}

}  // namespace
