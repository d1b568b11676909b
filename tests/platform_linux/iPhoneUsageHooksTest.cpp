// The dimming setting: kept before the host's video starts, passed to SDL's
// screen saver once it has and on every change after.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform_linux/iPhoneUsageHooks.h"

namespace {

TEST(DimSetting, IsKeptBeforeVideoAndAppliedOnceItStarts) {
  ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  iphone_setDimSetting(false);  // as the profile does while it is made
  EXPECT_FALSE(iphone_getDimSetting());
  iphone_setDimSetting(true);
  EXPECT_TRUE(iphone_getDimSetting());
  iphone_applyDimSetting();  // no video yet: nothing to do

  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no SDL video: " << SDL_GetError();
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());  // SDL keeps the screen lit as its video starts
  iphone_applyDimSetting();
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  for (bool dim : {false, true, false}) {
    iphone_setDimSetting(dim);
    EXPECT_EQ(iphone_getDimSetting(), dim);
    EXPECT_EQ(bool(SDL_IsScreenSaverEnabled()), dim);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
  iphone_setDimSetting(true);
}

}  // namespace
