// The background sprite loader: requests merged by file, withdrawals before
// and after loading, requests that arrive while the loader is ending, and
// files that make no sprite. These tests start the loader thread.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include "view_sprite_fixture.h"

#include <thread>

#include "game/view/tarnwick_bgspriteloader.h"

using namespace Tarnwick;

namespace {

class BgSpriteLoaderTest : public ViewSpriteFixture {
protected:
  void TearDown() override {
    BgSpriteLoader::shutdown();
    ViewSpriteFixture::TearDown();
  }
  gfxSprite::SpriteInfo* info(HX_FILE_REF file) {
    auto* i = new gfxSprite::SpriteInfo();
    i->m_sprite = file;
    return i;
  }
  // Collects every finished entry, serving `serve` waiting sprites of each;
  // answers the entries seen.
  std::vector<BgSpriteLoader::BGNode> collectAll(int serve) {
    std::vector<BgSpriteLoader::BGNode> seen;
    BgSpriteLoader::collect([&](const BgSpriteLoader::BGNode& e) {
      seen.push_back(e);
      return std::min(serve, e.waiting);
    });
    return seen;
  }
};

TEST_F(BgSpriteLoaderTest, RequestsForOneFileShareOneEntryAndOneSprite) {
  const HX_FILE_REF car = fileOf(sheet("car", {.subAnims = 4}));
  for (int i = 0; i < 3; ++i) BgSpriteLoader::request(info(car));
  EXPECT_EQ(BgSpriteLoader::entryCount(), 1);
  EXPECT_EQ(BgSpriteLoader::waitingFor(car), 3);
  BgSpriteLoader::waitIdle();
  EXPECT_FALSE(BgSpriteLoader::isBusy());
  // Loaded, the entry waits for its three sprites.
  EXPECT_EQ(BgSpriteLoader::waitingFor(car), 3);
  const auto seen = collectAll(3);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_FALSE(seen[0].failed);
  ASSERT_NE(seen[0].sprite.get(), nullptr);
  EXPECT_EQ(seen[0].sprite->getSubAnimCount(0), 4);
  EXPECT_EQ(BgSpriteLoader::entryCount(), 0);
}

TEST_F(BgSpriteLoaderTest, AWithdrawnRequestFreesItsEntryBeforeOrAfterLoading) {
  const HX_FILE_REF bus = fileOf(sheet("bus", {}));
  const HX_FILE_REF van = fileOf(sheet("van", {}));
  // Withdrawn at once (loaded or not yet): the loader's clean-up or the
  // withdrawal frees it.
  BgSpriteLoader::request(info(bus));
  BgSpriteLoader::withdraw(bus);
  // Withdrawn after loading: freed by the withdrawal.
  BgSpriteLoader::request(info(van));
  BgSpriteLoader::request(info(van));
  BgSpriteLoader::waitIdle();
  EXPECT_EQ(BgSpriteLoader::waitingFor(bus), -1);
  BgSpriteLoader::withdraw(van);
  EXPECT_EQ(BgSpriteLoader::waitingFor(van), 1);
  BgSpriteLoader::withdraw(van);
  EXPECT_EQ(BgSpriteLoader::entryCount(), 0);
}

TEST_F(BgSpriteLoaderTest, RequestsWhileTheLoaderEndsAreStillLoaded) {
  std::vector<HX_FILE_REF> files;
  for (int i = 0; i < 40; ++i) files.push_back(fileOf(sheet("f" + std::to_string(i), {.frameW = 4, .frameH = 4})));
  // Requests spaced so that many land while the loader finishes its pass.
  for (size_t i = 0; i < files.size(); ++i) {
    BgSpriteLoader::request(info(files[i]));
    std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 7)));
  }
  // No further request: whatever was queued is loaded by the loader at work.
  BgSpriteLoader::waitIdle();
  const auto seen = collectAll(1);
  EXPECT_EQ(seen.size(), files.size());
  for (const auto& e : seen) EXPECT_NE(e.sprite.get(), nullptr);
  EXPECT_EQ(BgSpriteLoader::entryCount(), 0);
}

TEST_F(BgSpriteLoaderTest, AFileThatMakesNoSpriteIsHandedOutAsFailed) {
  const HX_FILE_REF absent = fileOf("absent.spr");
  const HX_FILE_REF tree = fileOf(sheet("tree", {}));
  BgSpriteLoader::request(info(absent));
  BgSpriteLoader::request(info(tree));
  BgSpriteLoader::waitIdle();
  // A request after the failure is a new attempt, never the failed entry
  // (whether a request joins a pending one depends on the loader's pace, so
  // the loader is idle before the second request).
  BgSpriteLoader::request(info(absent));
  BgSpriteLoader::waitIdle();
  const auto seen = collectAll(1);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].failed);
  EXPECT_EQ(seen[0].sprite.get(), nullptr);
  EXPECT_FALSE(seen[1].failed);
  EXPECT_NE(seen[1].sprite.get(), nullptr);
  EXPECT_TRUE(seen[2].failed);
  EXPECT_EQ(BgSpriteLoader::entryCount(), 0);
}

}  // namespace
