// The generated-terrain picture and its PNG through the image processor.
#include "game/land/tarnwick_terrainpreview.h"

#include <algorithm>
#include <cstring>

#include "game/land/tarnwick_terraingenerator.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Turns a generated terrain into an RGB picture and writes it to a file. Each vertex becomes one
// pixel, tested for water first, then forest, then bare land. The pixel function returns an empty
// vector when the maps are not valid, which the writer takes as failure. Otherwise the writer gets
// an encoder for the path, copies the pixels into an image and returns the encoder's result.
std::vector<uint8_t> TerrainPreviewPixels(const TerrainGenerator& g) {
  std::vector<uint8_t> rgb;
  if (!g.DirtMap().IsValid()) return rgb;
  const uint32_t w = g.VertexCountX(), h = g.VertexCountZ();
  const int32_t W = g.GetWaterLevel();
  rgb.resize(size_t(w) * h * 3);
  for (uint32_t z = 0; z < h; ++z)
    for (uint32_t x = 0; x < w; ++x) {
      const int32_t dirt = std::min<int32_t>(g.DirtMap().At(x, z), W + 2);
      const int32_t water = g.WaterMap().At(x, z);
      const bool salt = g.SaltMap().At(x, z);
      const uint8_t flora = g.FloraMap().At(x, z);
      uint8_t* p = &rgb[(size_t(z) * w + x) * 3];
      if (water >= dirt) {
        // Depth stops at 40 so that no byte drops below 0: fresh water ends at green 70 - 40 = 30
        // and blue 230 - 120 = 110.
        const int32_t depth = std::min(water - dirt, 40);
        p[0] = 20;
        p[1] = uint8_t((salt ? 120 : 70) - depth);
        p[2] = uint8_t(230 - depth * 3);
      } else if (flora >= 32) {
        p[0] = 10;
        // The level is the top three bits: flora 32 is level 1 with green 132, flora 224 is level
        // 7 with green 60.
        p[1] = uint8_t(60 + (7 - ((flora >> 5) & 7)) * 12);
        p[2] = 20;
      } else {
        const int32_t above = std::min(dirt - W, 8);  // 1 or 2 on nearly all land
        p[0] = uint8_t(150 + above * 10);
        p[1] = uint8_t(190 - above * 8);
        p[2] = uint8_t(90 + (salt ? 40 : 0));
      }
    }
  return rgb;
}

bool WriteTerrainPreview(const TerrainGenerator& g, const char* path) {
  const std::vector<uint8_t> rgb = TerrainPreviewPixels(g);
  if (rgb.empty()) return false;
  img::Processor* proc = img::Processor::s_instance();
  if (!proc) return false;
  bool ok = false;
  img::Encoder* encoder = proc->_guessEncoder(path);
  img::Data image;
  const uint32_t w = g.VertexCountX(), h = g.VertexCountZ();
  if (!encoder) {
    TW_LOG_ERROR("^RNo image encoder for '^Y%s^R'.^^\f", path);
  } else if (image.reserveData(uint32_t(rgb.size()))) {
    image.setLevel0(w, h, w * 3, img::FMT_R8G8B8, img::FMT_NONE);
    std::memcpy(image.data, rgb.data(), rgb.size());
    ok = encoder->encode(&image, path);
  }
  // Reached with or without an encoder, which is why failure does not return early above.
  proc->destroy();
  return ok;
}

}  // namespace Tarnwick
