// Geometry lists against the real render side: the buffer a subclass
// describes and its queue (dropped by setupBuffer, also when that fails),
// ranges past the buffer refused, the sprite file pair and its animation
// checks (the record keeps its sprite on failure), and locking.
#include <cstdint>

#include "SpriteNodeFixture.h"
#include "engine/scene/enGeometryList.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/sg/sgGeometryList.h"

namespace {

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A subclass with position, colour and texture coordinate; no buffer of
// `refuse` vertices.
class StripList : public enGeometryList {
  HX_CLASS(StripList)
public:
  gfxAsset::Info* _createAssetInfo(unsigned long count) override {
    if (count == refuse) return nullptr;
    auto* info = new gfxAssetBufferVertex::Info();
    info->setElemCount(3);
    info->setElement(0, gfx::ELEM_FLOAT3, gfx::USAGE_POSITION, 0);
    info->setElement(1, gfx::ELEM_COLOR, gfx::USAGE_COLOR, 0);
    info->setElement(2, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
    info->setCount(count);
    return info;
  }
  unsigned long refuse = 0;
};

}  // namespace

HX_CLASS_IMPL(StripList, enGeometryList) {}

namespace {

class GeometryListTest : public SpriteNodeFixture {
protected:
  void SetUp() override {
    SpriteNodeFixture::SetUp();
    if (HasFatalFailure()) return;
    list = new StripList();
    list->_setName("Strip");
    ASSERT_TRUE(root->addChild(list, nullptr));
  }
  sg::GeometryList::Data* data() const { return static_cast<sg::GeometryList::Data*>(list->getSgData()); }
  static int queued(const sg::GeometryList::DrawCmd* c) {
    int n = 0;
    for (; c; c = c->next) ++n;
    return n;
  }
  StripList* list = nullptr;
};

TEST_F(GeometryListTest, CommandsStayInsideTheBufferAndSetupBufferDropsThem) {
  clearLog();
  EXPECT_FALSE(list->submitCommand(gfx::PRIM_TRIANGLE_STRIP, 0, 1));  // no buffer yet
  ASSERT_TRUE(list->setupBuffer(8));
  EXPECT_EQ(list->getVertexCount(), 8u);
  struct Case {
    unsigned short first;
    unsigned long count;
    bool queued;
  };
  const Case cases[] = {
      {0, 8, true}, {4, 4, true}, {7, 1, true},  // up to the last vertex
      {4, 5, false}, {8, 1, false}, {0, 9, false}, {65535, 1, false},
      {0, 0, false},  // the record refuses an empty draw
  };
  int expected = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
    clearLog();
    EXPECT_EQ(list->submitCommand(gfx::PRIM_TRIANGLE_STRIP, c.first, c.count), c.queued);
    expected += c.queued;
    EXPECT_EQ(queued(data()->firstCmd()), expected);
    const bool logged = logText().find("pass the buffer's 8 for object [ StripList:Strip ]") != std::string::npos;
    EXPECT_EQ(logged, !c.queued && c.count > 0) << logText();
  }
  frame();
  auto* node = hxCast<sg::GeometryList>(list->getSgData()->node);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(queued(node->firstCachedCmd()), 3);
  EXPECT_NE(node->m_vertexBuffer.get(), nullptr);

  // setupBuffer drops the queue, also when it then fails.
  list->refuse = 4;
  EXPECT_FALSE(list->setupBuffer(4));
  EXPECT_EQ(data()->firstCmd(), nullptr);
  EXPECT_EQ(list->getVertexCount(), 0u);
  EXPECT_TRUE(data()->vertexBuffer.isEmpty());
  ASSERT_TRUE(list->setupBuffer(16));
  ASSERT_TRUE(list->submitCommand(gfx::PRIM_TRIANGLE_LIST, 10, 6));
  ASSERT_TRUE(list->clearCommandQueue());
  EXPECT_EQ(data()->firstCmd(), nullptr);
}

TEST_F(GeometryListTest, LockingWritesTheBuffer) {
  EXPECT_FALSE(list->lockBuffer());  // no buffer
  EXPECT_FALSE(list->unlockBuffer());
  ASSERT_TRUE(list->setupBuffer(4));
  auto* buffer = dynamic_cast<gfxAssetBuffer*>(data()->vertexBuffer.getAsset());
  ASSERT_NE(buffer, nullptr);
  EXPECT_FALSE(list->unlockBuffer());  // without a lock: nothing
  EXPECT_FALSE(buffer->isMapped());
  ASSERT_TRUE(list->lockBuffer());
  EXPECT_TRUE(buffer->isMapped());
  static_cast<Vertex*>(list->getLockedData())[3] = Vertex{1, 2, 3, 0xFFFFFFFFu, 0.5f, 1};
  EXPECT_FALSE(list->unlockBuffer());
  EXPECT_EQ(list->getLockedData(), nullptr);
  EXPECT_FALSE(buffer->isMapped());
  EXPECT_EQ(reinterpret_cast<const Vertex*>(buffer->getMemory())[3].z, 3.0f);
}

TEST_F(GeometryListTest, SpriteFilePairAndAnimationChecks) {
  writeImage("strip.png", 16, 16);
  const std::string body =
      "{\n  gfxSprite::Material M { Image = ~./strip.png; }\n"
      "  gfxSprite::Anim Road { gfxSprite::SubAnim A { gfxSprite::Frame { } } }\n"
      "  gfxSprite::Anim Broken\n  {\n    gfxSprite::SubAnim A { gfxSprite::Frame { } }\n"
      "    gfxSprite::SubAnim B { }\n  }\n"
      "  gfxSprite::Anim Bare { }\n}\n";
  const std::string spr = writeText("road.SPR", "gfxSprite Road\n" + body);
  writeText("road", "gfxSprite Road\n" + body);  // no extension: read as an image
  const std::string png = dir + "/strip.png";

  ASSERT_TRUE(list->setupSprite(ref(spr), -1, "Road")) << logText();
  gfxSprite* road = list->getSprite();
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(data()->sprite.getAsset(), static_cast<Asset*>(road));
  EXPECT_EQ(data()->animation, 0);
  frame();
  auto* node = hxCast<sg::GeometryList>(list->getSgData()->node);
  ASSERT_NE(node, nullptr);
  EXPECT_NE(node->m_texture.get(), nullptr);

  struct Case {
    std::string file;
    const char* anim;
    const char* log;
  };
  const Case refused[] = {
      {spr, "Broken", "road.SPR] anim [Broken] subAnim[ 1] has no frames for object [ StripList:Strip ]"},
      {spr, "Bare", "road.SPR] anim [Bare] has no sub anims for object [ StripList:Strip ]"},
      {spr, "Absent", "anim [Absent] has no sub anims"},
      {dir + "/road", "Road", ""},  // not an image
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.anim);
    clearLog();
    EXPECT_FALSE(list->setupSprite(ref(c.file), -1, c.anim));
    std::string text = logText();
    for (size_t at; (at = text.find('^')) != std::string::npos;) text.erase(at, 2);
    if (*c.log) {
      EXPECT_NE(text.find(c.log), std::string::npos) << text;
    }
    EXPECT_EQ(list->getSprite(), road);  // the record keeps the sprite it had
    EXPECT_EQ(data()->animation, 0);
  }
  // A plain image (any extension but .spr) is one animation of one frame.
  ASSERT_TRUE(list->setupSprite(ref(png), -1, nullptr)) << logText();
  EXPECT_NE(list->getSprite(), road);
  EXPECT_FALSE(list->setupSprite(-1, -1, "Road"));
}

}  // namespace
