// A graphics module without a device for sprite and font tests: data files
// and PNG images written into a scratch folder, sprites and fonts made
// through the "SpriteFactory" and released at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sprite/gfxFont.h"
#include "platform/log/logClient_Capture.h"

class SpriteTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A w x h RGBA image at dir/name: opaque where opaque(x, y), else clear.
  std::string writeImage(const std::string& name, unsigned w, unsigned h, bool (*opaque)(unsigned, unsigned) = nullptr);
  // A text file at dir/name.
  std::string writeText(const std::string& name, const std::string& text);
  // The sprite or font of a file, or null; kept until tear-down.
  gfxSprite* sprite(const std::string& path);
  gfxFont* font(const std::string& path);
  // The log text captured since set-up.
  std::string logText() const;

  logClient_Capture log;
  int oldLevel = 0;
  gfxModule* module = nullptr;
  AssetFactory* files = nullptr;  // the data files
  std::string dir;
  std::vector<AssetPtr<gfxSprite>> sprites;
  std::vector<AssetPtr<gfxFont>> fonts;
};
