// Uploading a 1024 x 1024 RGBA texture through the asset path (dynamic
// texture handed its pixels, converted for the device, resource made and
// its texture created on the main thread, then released) against a raw
// glGenTextures / glTexImage2D / glDeleteTextures loop of the same pixels.
// Decoding is excluded from both. Goal: the asset path within 1.5x.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <vector>

#include "gfx/asset/gfxAssetFactory.h"
#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"
#include "platform/wx/WindowMgr.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

#include "BenchDevice.h"

namespace {

constexpr uint32_t kSide = 1024;

using Device = BenchDevice;

// The device, or null with the benchmark marked skipped.
Device* device(benchmark::State& state) {
  static Device d;
  if (d.gfx) return &d;
  state.SkipWithError("no headless OpenGL ES context");
  return nullptr;
}

void pixels(img::Data& image) {
  image.setLevel0(kSide, kSide, kSide * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  image.reserveData(kSide * kSide * 4);
  for (uint32_t i = 0; i < kSide * kSide * 4; ++i) image.data[i] = uint8_t(i * 2654435761u >> 24);
}

void BM_AssetTextureUpload(benchmark::State& state) {
  Device* d = device(state);
  if (!d) return;
  img::Data image;
  pixels(image);
  gfxAssetFactory* factory = d->module->getAssetFactory();
  for (auto _ : state) {
    auto* info = new gfxAssetTexture2d::DynamicInfo();
    info->m_mipmaps = false;
    AssetRef ref;
    if (!gfxInterface::createAsset(info, &ref)) {
      state.SkipWithError("asset creation failed");
      return;
    }
    auto* texture = dynamic_cast<gfxAssetTexture2d*>(ref.getAsset());
    texture->upload(&image, false);
    if (!gfxInterface::uploadAsset(texture)) {
      state.SkipWithError("upload failed");
      return;
    }
    glFinish();
    factory->release(&ref);
    factory->collectGarbage();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_AssetTextureUpload)->Unit(benchmark::kMillisecond);

void BM_RawTexImage2D(benchmark::State& state) {
  if (!device(state)) return;
  img::Data image;
  pixels(image);
  for (auto _ : state) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kSide, kSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
    glFinish();
    glDeleteTextures(1, &id);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kSide * kSide * 4);
}
BENCHMARK(BM_RawTexImage2D)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
