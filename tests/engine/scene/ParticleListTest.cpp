// The particle list node: sprite set-up and its three logged refusals, the
// record arrays handed to the render data, and the extent of no particles.
#include <string>

#include "SpriteNodeFixture.h"
#include "engine/scene/enParticleList2d.h"
#include "platform/file/File.h"

namespace {

class ParticleListTest : public SpriteNodeFixture {
protected:
  void SetUp() override {
    SpriteNodeFixture::SetUp();
    if (HasFatalFailure()) return;
    writeImage("dot.png", 8, 8);
    writeText("two.SPR",
              "gfxSprite Two\n{\n\tgfxSprite::Material M { Image = ~./dot.png; }\n"
              "\tgfxSprite::Anim Good { gfxSprite::SubAnim A { gfxSprite::Frame { Material = \"M\"; } } }\n"
              "\tgfxSprite::Anim Hollow { gfxSprite::SubAnim A { gfxSprite::Frame { Material = \"M\"; } }"
              " gfxSprite::SubAnim B { } }\n}\n");
    list = new enParticleList2d;
    list->_setName("Sparks");
    ASSERT_TRUE(root->_addChild(list, nullptr));
  }
  enParticleList2d* list = nullptr;
};

TEST_F(ParticleListTest, SpriteSetUp) {
  const HX_FILE_REF spr = ref(dir + "/two.SPR");
  struct Case {
    const char* anim;
    bool ok;
    const char* log;
  } cases[] = {
      {"Good", true, ""},
      {"Missing", false, "has no sub anims for object [ enParticleList2d:Sparks ]"},
      {"Hollow", false, "subAnim[ 1] has no frames for object [ enParticleList2d:Sparks ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anim);
    clearLog();
    EXPECT_EQ(list->setupSprite(spr, kNoFile, c.anim), c.ok);
    // The sprite file (capital extension) stays loaded either way.
    EXPECT_NE(list->getSprite(), nullptr);
    if (*c.log) {
      EXPECT_NE(logText().find(c.log), std::string::npos) << logText();
    }
  }
  // A plain image with no alpha file is a one-frame sprite; no name: false.
  EXPECT_TRUE(list->setupSprite(ref(dir + "/dot.png"), kNoFile, nullptr));
  EXPECT_FALSE(list->setupSprite(kNoFile, kNoFile, nullptr));
}

TEST_F(ParticleListTest, RecordsReachTheRenderData) {
  ASSERT_TRUE(list->setupSprite(ref(dir + "/dot.png"), kNoFile, nullptr));
  ASSERT_TRUE(list->initParticleData(33));
  EXPECT_FALSE(list->initParticleData(33));  // sized once
  const sg::ParticleList2d::Data* d = list->getParticleData();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->particles, list->getRecords());
  EXPECT_EQ(d->liveBits, list->getAliveSet()->words);
  EXPECT_EQ(*d->slotCount, 33);
  // Record 32 lives in the second word.
  list->getAliveSet()->set(32);
  EXPECT_EQ(list->getAliveSet()->words[1], 1u);
  list->getAliveSet()->clear(32);
  Rectf r{1.0f, 2.0f, 3.0f, 4.0f};
  list->getTotalRect(r);
  EXPECT_EQ(r, (Rectf{1.0f, 2.0f, 3.0f, 4.0f}));
  frame();
}

}  // namespace
