// The sprite fixture (a graphics module without a device, images and text
// files in a scratch folder) with a realized root frame, and frames that run
// the scene graph's commands and then bring the root's render subtree up to
// date as a view would.
#pragma once

#include <string>

#include "engine/scene/enSceneFrame.h"
#include "gfx/sprite/SpriteTestSupport.h"

class SpriteNodeFixture : public SpriteTest {
protected:
  void SetUp() override;
  // Destroys the root, then one sync for the queued DestroyData commands.
  void TearDown() override;

  // The file reference of a path.
  static HX_FILE_REF ref(const std::string& path);
  // The scene graph's commands, then the root's render subtree synchronised.
  void frame();
  std::string logText() const { return SpriteTest::logText(); }
  void clearLog() { log.clear(); }

  enFrame* root = nullptr;  // realized as a render root
};
