// Textures and vertex buffers as assets on the headless renderer: padding,
// levels and booked memory of a file texture drawn through its resource and
// a client-memory vertex buffer; creation on a loader thread; dynamic
// uploads in place and with a new size; a release on another thread
// carried out on the primary one; a renderer that joins later; the
// render-target ring; an expanded PVR file; refusals.
#include <GLES/gl.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "GLFixture.h"
#include "gfx/asset/gfxAssetBufferVertex.h"
#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderTarget.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgPVRTC.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceBufferVertex_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"
#include "support/gfx/gfxTestPattern.h"
#include "support/TestEnv.h"

namespace {

// A picture whose every pixel tells where it is: red from x, green from y,
// blue from both, so a flipped, shifted or seamed draw shows.
void makePicture(img::Data& image, uint32_t w, uint32_t h, uint8_t salt = 0) {
  image.setLevel0(w, h, w * 3, img::FMT_R8G8B8, img::FMT_NONE);
  ASSERT_TRUE(image.reserveData(w * h * 3));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = image.data + y * image.pitch + 3 * x;
      p[0] = uint8_t(x * 255 / (w - 1));
      p[1] = uint8_t(y * 255 / (h - 1));
      p[2] = uint8_t(((x / 10 + y / 10) & 1) ? 200 : 40) ^ salt;
    }
}

struct Vertex {
  float x, y, u, v;
};

class AssetGL : public GLFixture {
protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    factory = module->getAssetFactory();
    mgr = renderer()->getResourceMgr();
    ASSERT_NE(factory, nullptr);
    ASSERT_NE(mgr, nullptr);
    baseMemory = renderer()->getTextureMemoryInUse();
  }
  void TearDown() override {
    if (factory) {
      factory->release(&quadRef);
      factory->collectGarbage();
    }
    GLFixture::TearDown();
  }

  // Writes the picture as a PNG file and answers its reference.
  HX_FILE_REF writePng(const img::Data& image, const char* name) {
    const std::string path = twtest::freshDir(name) + "/" + name + ".png";
    img::Processor* proc = img::Processor::s_instance();
    img::Encoder* png = proc ? proc->_guessEncoder(path.c_str()) : nullptr;
    const bool ok = png && png->encode(const_cast<img::Data*>(&image), path.c_str());
    if (proc) proc->destroy();
    return ok ? File::registerFilename(path.c_str(), true) : -1;
  }

  gfxAssetTexture2d* createTexture(gfxAssetTexture2d::BaseInfo* info, AssetRef& ref) {
    if (!gfxInterface::createAsset(info, &ref)) return nullptr;
    return dynamic_cast<gfxAssetTexture2d*>(ref.getAsset());
  }

  template <class T>
  T* resourceOf(const gfxAsset* asset) {
    MutexLock lock(mgr->getPoolMutex());
    return dynamic_cast<T*>(mgr->lookup(asset->getSlotIndex()));
  }

  // A client-memory quad buffer (position, texture coordinate) as a strip.
  gfxResourceBufferVertex_OGL_ES* quad(float x0, float y0, float x1, float y1) {
    if (quadRef.isEmpty()) {
      auto* info = new gfxAssetBufferVertex::Info();
      info->setElemCount(2);
      info->setElement(0, gfx::ELEM_FLOAT2, gfx::USAGE_POSITION, 0);
      info->setElement(1, gfx::ELEM_FLOAT2, gfx::USAGE_TEXCOORD, 0);
      info->setCount(4);
      info->m_clientMemory = true;
      if (!gfxInterface::createAsset(info, &quadRef)) return nullptr;
    }
    auto* buffer = dynamic_cast<gfxAssetBufferVertex*>(quadRef.getAsset());
    auto* v = static_cast<Vertex*>(buffer->map(false));
    const Vertex strip[4] = {{x0, y1, 0, 1}, {x0, y0, 0, 0}, {x1, y1, 1, 1}, {x1, y0, 1, 0}};
    for (int i = 0; i < 4; ++i) v[i] = strip[i];
    if (!buffer->unmap()) return nullptr;
    mgr->execute(0.0f);  // the upload re-points the arrays at the copy
    return resourceOf<gfxResourceBufferVertex_OGL_ES>(buffer);
  }

  // Clears, draws the texture over (x0, y0)-(x1, y1) and reads the screen.
  void draw(gfxResourceTexture2d* texture, float x0, float y0, float x1, float y1, img::Data& screen) {
    beginPrimary();
    gfxRenderState_OGL_ES* rs = state();
    const Rectf all{0, 0, 480, 320};
    rs->viewport(&all);
    Mat4x4f projection = Mat4x4f::Identity;
    projection.m[0] = 2.0f / 480;
    projection.m[5] = -2.0f / 320;
    projection.m[12] = -1.0f;
    projection.m[13] = 1.0f;
    rs->setProjectionAndView(projection, Mat4x4f::Identity);
    const RGBAf black{0, 0, 0, 1};
    rs->clear(true, &black, true, 1.0f, false, 0);
    rs->blendMode(gfx::BLEND_ONE, gfx::BLEND_ZERO);
    gfxResourceBufferVertex_OGL_ES* buffer = quad(x0, y0, x1, y1);
    ASSERT_NE(buffer, nullptr);
    glEnable(GL_TEXTURE_2D);
    gfx::TextureParams params;
    params.wrapU = params.wrapV = 1;
    ASSERT_TRUE(texture->bind(0, &params));
    buffer->bind(0);
    gfx::CmdStreamDyn strip{gfx::PRIM_TRIANGLE_STRIP, 0, 4};
    rs->drawCmd(&strip);
    ASSERT_TRUE(gfxReadPrimaryTarget(gfx->getRenderer(), screen)) << log.text();
  }

  // Channel differences above 2 between the screen at (ox, oy) and the picture.
  int mismatches(const img::Data& screen, const img::Data& picture, uint32_t ox, uint32_t oy) {
    int bad = 0;
    const uint32_t sb = screen.getBytesPerPixel(), pb = picture.getBytesPerPixel();
    for (uint32_t y = 0; y < picture.height; ++y)
      for (uint32_t x = 0; x < picture.width; ++x) {
        const uint8_t* s = screen.data + (oy + y) * screen.pitch + (ox + x) * sb;
        const uint8_t* p = picture.data + y * picture.pitch + x * pb;
        for (int c = 0; c < 3; ++c)
          if (std::abs(s[c] - p[c]) > 2) {
            ++bad;
            break;
          }
      }
    return bad;
  }

  gfxAssetFactory* factory = nullptr;
  gfxResourceMgr* mgr = nullptr;
  unsigned baseMemory = 0;
  AssetRef quadRef;
};

TEST_F(AssetGL, FileTextureIsPaddedMipmappedBookedAndDrawnRightWayUp) {
  img::Data picture;
  makePicture(picture, 300, 200);
  auto* info = new gfxAssetTexture2d::Info();
  info->m_image = writePng(picture, "tex300");
  ASSERT_NE(info->m_image, -1);
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(info, ref);
  ASSERT_NE(texture, nullptr) << log.text();
  auto* resource = resourceOf<gfxResourceTexture2d_OGL_ES>(texture);
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->isCreated());  // made on the main thread: at once
  auto* desc = static_cast<gfxResourceTexture2d_OGL_ES::Desc*>(resource->getDesc());
  EXPECT_EQ(desc->width, 512u);
  EXPECT_EQ(desc->height, 256u);
  EXPECT_EQ(desc->levelCount, 10u);
  EXPECT_FLOAT_EQ(desc->textureMatrix.m[0], 300.0f / 512.0f);
  EXPECT_FLOAT_EQ(desc->textureMatrix.m[5], 200.0f / 256.0f);
  EXPECT_EQ(desc->images, nullptr);  // the pixels went to the GPU
  unsigned long expected = 0;
  for (int i = 0; i < 10; ++i) expected += uint64_t(std::max(512 >> i, 1)) * std::max(256 >> i, 1) * 3;
  EXPECT_EQ(resource->getBookedMemory(), expected);
  EXPECT_EQ(renderer()->getTextureMemoryInUse() - baseMemory, expected);

  img::Data screen;
  draw(resource, 40, 50, 340, 250, screen);
  if (HasFatalFailure()) return;
  EXPECT_EQ(mismatches(screen, picture, 40, 50), 0);

  // Released: slot and memory back, nothing pending.
  const int slot = texture->getSlotIndex();
  factory->release(&ref);
  factory->collectGarbage();
  {
    MutexLock lock(mgr->getPoolMutex());
    EXPECT_EQ(mgr->lookup(slot), nullptr);
  }
  EXPECT_EQ(renderer()->getTextureMemoryInUse(), baseMemory);
}

// A texture made on a loader thread gets its texture name at the next
// execute; let go on another thread than the primary one (the pipelined
// frame's core thread, which has no graphics context), it keeps its name
// and booked memory until the next execute, which deletes them on the
// primary thread; its slot is free at once.
TEST_F(AssetGL, ATextureMadeOrLetGoOffThePrimaryThreadWaitsForTheNextExecute) {
  img::Data picture;
  makePicture(picture, 64, 32);
  auto* info = new gfxAssetTexture2d::Info();
  info->m_image = writePng(picture, "loader");
  AssetRef ref;
  gfxAssetTexture2d* texture = nullptr;
  std::thread loader([&] { texture = createTexture(info, ref); });
  loader.join();
  ASSERT_NE(texture, nullptr) << log.text();
  auto* resource = resourceOf<gfxResourceTexture2d_OGL_ES>(texture);
  ASSERT_NE(resource, nullptr);
  EXPECT_FALSE(resource->isCreated());
  EXPECT_FALSE(resource->bind(0, nullptr));  // no texture name yet
  EXPECT_EQ(mgr->getPendingCreations(), 1u);
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_TRUE(resource->isCreated());
  EXPECT_EQ(mgr->getPendingCreations(), 0u);

  const GLuint name = resource->getTextureId();
  ASSERT_TRUE(glIsTexture(name));
  const int slot = texture->getSlotIndex();
  std::thread core([&] {
    factory->release(&ref);
    factory->collectGarbage();
  });
  core.join();
  {
    MutexLock lock(mgr->getPoolMutex());
    EXPECT_EQ(mgr->lookup(slot), nullptr);
  }
  EXPECT_EQ(mgr->getPendingReleases(), 1u);
  EXPECT_TRUE(glIsTexture(name)) << "deleted off the primary thread";
  EXPECT_GT(renderer()->getTextureMemoryInUse(), baseMemory);
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_EQ(mgr->getPendingReleases(), 0u);
  EXPECT_FALSE(glIsTexture(name)) << "the texture name is left behind";
  EXPECT_EQ(renderer()->getTextureMemoryInUse(), baseMemory);
}

TEST_F(AssetGL, DynamicUploadsShowTheLatestPicture) {
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(new gfxAssetTexture2d::DynamicInfo(), ref);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(resourceOf<gfxResourceTexture2d>(texture), nullptr);  // no picture, no resource
  img::Data a, b, c;
  makePicture(a, 100, 60);
  makePicture(b, 100, 60, 0xFF);
  makePicture(c, 50, 30, 0x55);
  ASSERT_TRUE(texture->upload(&a, true));
  ASSERT_TRUE(gfxInterface::uploadAsset(texture));
  auto* resource = resourceOf<gfxResourceTexture2d_OGL_ES>(texture);
  ASSERT_NE(resource, nullptr);
  img::Data screen;
  draw(resource, 0, 0, 100, 60, screen);
  if (HasFatalFailure()) return;
  EXPECT_EQ(mismatches(screen, a, 0, 0), 0);

  // Same size: rows re-uploaded in place at the next execute.
  ASSERT_TRUE(texture->upload(&b, true));
  ASSERT_TRUE(gfxInterface::uploadAsset(texture));
  EXPECT_EQ(mgr->getPendingModifications(), 1u);
  const unsigned id = resource->getTextureId();
  mgr->execute(0.0f);
  EXPECT_EQ(resource->getTextureId(), id);
  draw(resource, 0, 0, 100, 60, screen);
  if (HasFatalFailure()) return;
  EXPECT_EQ(mismatches(screen, b, 0, 0), 0);

  // A new size: a new texture, memory booked anew.
  ASSERT_TRUE(texture->upload(&c, true));
  ASSERT_TRUE(gfxInterface::uploadAsset(texture));
  mgr->execute(0.0f);
  draw(resource, 0, 0, 50, 30, screen);
  if (HasFatalFailure()) return;
  EXPECT_EQ(mismatches(screen, c, 0, 0), 0);
  EXPECT_EQ(renderer()->getTextureMemoryInUse() - baseMemory, resource->getBookedMemory());

  // A pending modification of a released texture is dropped.
  ASSERT_TRUE(texture->upload(&a, true));
  ASSERT_TRUE(gfxInterface::uploadAsset(texture));
  EXPECT_EQ(mgr->getPendingModifications(), 1u);
  factory->release(&ref);
  factory->collectGarbage();
  EXPECT_EQ(mgr->getPendingModifications(), 0u);
  EXPECT_TRUE(mgr->execute(0.0f));
  EXPECT_EQ(renderer()->getTextureMemoryInUse(), baseMemory);
}

// A bind sends only the sampler settings the texture lacks: each texture
// keeps its own, and a texture made anew (a new size) gets them again.
TEST_F(AssetGL, BindsSendTheSamplerSettingsEachTextureLacks) {
  AssetRef refA, refB;
  gfxAssetTexture2d* a = createTexture(new gfxAssetTexture2d::DynamicInfo(), refA);
  gfxAssetTexture2d* b = createTexture(new gfxAssetTexture2d::DynamicInfo(), refB);
  ASSERT_TRUE(a && b);
  img::Data picture, smaller;
  makePicture(picture, 64, 32);
  makePicture(smaller, 32, 16);
  for (gfxAssetTexture2d* t : {a, b}) {
    ASSERT_TRUE(t->upload(&picture, true));
    ASSERT_TRUE(gfxInterface::uploadAsset(t));
  }
  auto* ra = resourceOf<gfxResourceTexture2d_OGL_ES>(a);
  auto* rb = resourceOf<gfxResourceTexture2d_OGL_ES>(b);
  ASSERT_TRUE(ra && rb);
  const auto wrapS = [](gfxResourceTexture2d_OGL_ES* r) {
    glBindTexture(GL_TEXTURE_2D, r->getTextureId());
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    return v;
  };
  gfx::TextureParams clamp, repeat;
  clamp.wrapU = clamp.wrapV = 1;
  repeat.wrapU = repeat.wrapV = 0;
  ASSERT_TRUE(ra->bind(0, &clamp));
  ASSERT_TRUE(rb->bind(0, &repeat));
  EXPECT_EQ(wrapS(ra), GL_CLAMP_TO_EDGE);
  EXPECT_EQ(wrapS(rb), GL_REPEAT);
  ASSERT_TRUE(rb->bind(0, &clamp));
  ASSERT_TRUE(ra->bind(0, &clamp));
  EXPECT_EQ(wrapS(rb), GL_CLAMP_TO_EDGE);
  ASSERT_TRUE(ra->bind(0, &repeat));
  EXPECT_EQ(wrapS(ra), GL_REPEAT);
  // A new size: a new texture, whatever its name.
  ASSERT_TRUE(ra->bind(0, &clamp));
  ASSERT_TRUE(a->upload(&smaller, true));
  ASSERT_TRUE(gfxInterface::uploadAsset(a));
  mgr->execute(0.0f);
  ASSERT_TRUE(ra->bind(0, &clamp));
  EXPECT_EQ(wrapS(ra), GL_CLAMP_TO_EDGE);
  factory->release(&refA);
  factory->release(&refB);
  factory->collectGarbage();
}

TEST_F(AssetGL, ARendererThatJoinsLaterReceivesEveryLiveAsset) {
  gfxRenderer* r = gfx->getRenderer();
  ASSERT_TRUE(factory->removeRenderer(r));
  EXPECT_FALSE(factory->removeRenderer(r));  // not there: nothing changes
  img::Data picture;
  makePicture(picture, 16, 16);
  auto* info = new gfxAssetTexture2d::Info();
  info->m_image = writePng(picture, "late");
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(info, ref);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(resourceOf<gfxResourceTexture2d>(texture), nullptr);
  EXPECT_TRUE(factory->addRenderer(r));
  auto* resource = resourceOf<gfxResourceTexture2d>(texture);
  ASSERT_NE(resource, nullptr);
  EXPECT_TRUE(resource->isCreated());  // executed per bucket on the main thread
  factory->release(&ref);
  factory->collectGarbage();
}

TEST_F(AssetGL, RenderTargetRingDrawsIntoOneImageAndSamplesThePrevious) {
  auto* info = new gfxAssetTexture2d::RenderTarget();
  info->m_image = File::registerFilename("ring", true);
  info->m_width = 64;
  info->m_height = 64;
  info->m_format = img::FMT_R8G8B8A8;
  info->m_extraBuffers = 2;
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(info, ref);
  ASSERT_NE(texture, nullptr) << log.text();
  auto* ring = resourceOf<gfxResourceTexture2d_RT_OGL_ES>(texture);
  ASSERT_NE(ring, nullptr);
  ASSERT_EQ(ring->getCount(), 3);
  EXPECT_NE(ring->getId(0), ring->getId(1));
  EXPECT_NE(ring->getRenderTarget(), nullptr);
  EXPECT_EQ(ring->getBookedMemory(), 3u * 64 * 64 * 4);
  ring->setActiveTextureId(1);
  EXPECT_EQ(ring->getTextureId(), ring->getId(1));
  EXPECT_EQ(ring->getBoundId(), ring->getId(0));
  factory->release(&ref);
  factory->collectGarbage();
  EXPECT_EQ(renderer()->getTextureMemoryInUse(), baseMemory);

  // Too large for the device: refused with nothing left.
  auto* huge = new gfxAssetTexture2d::RenderTarget();
  huge->m_image = File::registerFilename("huge", true);
  huge->m_width = static_cast<uint32_t>(renderer()->getRenderSettings()->m_maxWidth) * 2;
  huge->m_height = 4;
  huge->m_format = img::FMT_R8G8B8A8;
  const int slots = factory->getSlotCount();
  EXPECT_EQ(createTexture(huge, ref), nullptr);
  EXPECT_EQ(factory->getSlotCount(), slots);
}

// A moved picture: the kept pixels land moved, the uncovered strip keeps its
// stale pixels for the pass to draw over, and the scratch image the move
// goes through is booked against the budget until the target goes.
TEST_F(AssetGL, AMovedPictureLandsMovedAndItsScratchImageIsBooked) {
  auto* info = new gfxAssetTexture2d::RenderTarget();
  info->m_image = File::registerFilename("moved", true);
  info->m_width = 32;
  info->m_height = 16;
  info->m_format = img::FMT_R8G8B8A8;
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(info, ref);
  ASSERT_NE(texture, nullptr) << log.text();
  auto* ring = resourceOf<gfxResourceTexture2d_RT_OGL_ES>(texture);
  ASSERT_NE(ring, nullptr);
  auto* target = hxCast<gfxRenderTarget_OGL_ES>(ring->getRenderTarget());
  ASSERT_NE(target, nullptr);
  const unsigned booked = renderer()->getTextureMemoryInUse();
  ASSERT_TRUE(target->isReady());
  // Red in columns 0-9, blue beyond.
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, 0, 10, 16);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  ASSERT_TRUE(target->shiftPicture(4, 0));
  EXPECT_EQ(renderer()->getTextureMemoryInUse() - booked, 32u * 16u * 4u);
  std::vector<uint8_t> row(32 * 4);
  ASSERT_TRUE(target->isReady());
  glReadPixels(0, 8, 32, 1, GL_RGBA, GL_UNSIGNED_BYTE, row.data());
  for (int x = 0; x < 32; ++x) {
    const bool red = x < 14;  // 0-3 stale, 4-13 moved
    EXPECT_EQ(row[size_t(x) * 4], red ? 255 : 0) << "column " << x;
    EXPECT_EQ(row[size_t(x) * 4 + 2], red ? 0 : 255) << "column " << x;
  }
  factory->release(&ref);
  factory->collectGarbage();
  EXPECT_EQ(renderer()->getTextureMemoryInUse(), baseMemory);
}

// A PVR file (legacy 52-byte header) of 4-bit RGB PVRTC data.
std::string pvrFile(uint32_t w, uint32_t h, size_t bytes) {
  std::string s(52, '\0');
  auto put = [&s](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) s[at + k] = char(v >> (8 * k));
  };
  put(0, 52);
  put(4, h);
  put(8, w);
  put(12, 0);
  put(16, 0x19);
  s.replace(44, 4, "PVR!");
  for (size_t i = 0; i < bytes; ++i) s.push_back(char((i * 37) ^ (i >> 3)));
  return s;
}

TEST_F(AssetGL, APVRFileWithoutDeviceSupportIsExpandedAndDrawn) {
  if (renderer()->getPVRTCFormats() & 1) GTEST_SKIP() << "this device takes PVRTC as it is";
  const std::string path = twtest::freshDir("pvr") + "/tex.pvr";
  const std::string bytes = pvrFile(32, 32, 32 * 32 / 2);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  img::Data expanded;
  expanded.setLevel0(32, 32, 96, img::FMT_R8G8B8, img::FMT_NONE);
  ASSERT_TRUE(expanded.reserveData(32 * 32 * 3));
  ASSERT_TRUE(img::decompressPVRTC(reinterpret_cast<const uint8_t*>(bytes.data()) + 52, 32 * 32 / 2, false, false,
                                   32, 32, expanded.data));
  auto* info = new gfxAssetTexture2d::Info();
  info->m_image = File::registerFilename(path.c_str(), true);
  info->m_mipmaps = false;
  AssetRef ref;
  gfxAssetTexture2d* texture = createTexture(info, ref);
  ASSERT_NE(texture, nullptr) << log.text();
  auto* resource = resourceOf<gfxResourceTexture2d_OGL_ES>(texture);
  ASSERT_NE(resource, nullptr);
  auto* desc = static_cast<gfxResourceTexture2d_OGL_ES::Desc*>(resource->getDesc());
  EXPECT_FALSE(desc->compressed);
  EXPECT_FLOAT_EQ(desc->textureMatrix.m[5], 1.0f);  // expanded data is not flipped
  img::Data screen;
  draw(resource, 100, 100, 132, 132, screen);
  if (HasFatalFailure()) return;
  EXPECT_EQ(mismatches(screen, expanded, 100, 100), 0);
  factory->release(&ref);
  factory->collectGarbage();
}

}  // namespace
