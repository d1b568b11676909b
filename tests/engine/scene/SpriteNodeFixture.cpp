// The device-less fixture of the drawing nodes.
#include "SpriteNodeFixture.h"

#include "platform/file/File.h"

// Keeps a realized root frame on top of the sprite fixture; frame() runs the queued commands
// before it refreshes the render subtree they change.
void SpriteNodeFixture::SetUp() {
  SpriteTest::SetUp();
  // A fatal assertion only leaves the base SetUp, so it must be checked here.
  if (HasFatalFailure()) return;
  root = new enFrame();
  root->_setName("Root");
  ASSERT_TRUE(root->realize());
}

void SpriteNodeFixture::TearDown() {
  if (root) root->destroy();
  if (module) module->sync();
  SpriteTest::TearDown();
}

HX_FILE_REF SpriteNodeFixture::ref(const std::string& path) { return File::registerFilename(path.c_str(), false); }

void SpriteNodeFixture::frame() {
  ASSERT_TRUE(module->sync());
  sg::Base::Data* d = root ? root->getSgData() : nullptr;
  if (!d || !d->node) return;
  d->_sync();
  d->node->_syncChildren();
}
