// The visual-element fixture.
#include "VisualTestSupport.h"

#include <filesystem>

#include "platform/reflect/Namespace.h"
#include "support/TestEnv.h"

void VisualTest::SetUp() {
  SpriteTest::SetUp();
  // A fatal assertion in the base set-up only returns from that function, so without this check
  // the fixture would go on building on a failed base.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Namespace::initialize());
  root = new uiFrame;
  root->_setName("root");
}

void VisualTest::TearDown() {
  // Tear-down also runs after a failed set-up, which may have stopped before the root was created.
  if (root) root->destroy();
  if (module) module->sync();
  SpriteTest::TearDown();
}

HX_FILE_REF VisualTest::fixture(const char* name) {
  const std::filesystem::path p = std::filesystem::path(twtest::fixturesDir()) / "ui/visuals" / name;
  return ref(std::filesystem::absolute(p).string());
}
