// The sprite and visual file generator of the city-view tests.
#include "support/OccupantSpriteFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"

namespace twtest {

std::string writeTextFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

namespace {

// The pixel (x, y) of a box frame: the top face, the lit left face, the
// shaded right face, or transparent outside the box.
void boxPixel(const SpriteSheetSpec& spec, unsigned sub, unsigned frame, unsigned x, unsigned y, uint8_t* p) {
  const float w = float(spec.frameW), h = float(spec.frameH);
  const float dx = std::fabs(float(x) + 0.5f - w * 0.5f) / (w * 0.5f);
  const float rise = (1.0f - dx) * w * 0.25f;  // half the diamond's height at this column
  const float bottom = h - w * 0.25f, top = w * 0.25f;  // the footprint's and the roof's centres
  const float py = float(y) + 0.5f;
  if (dx > 1.0f || py < top - rise || py > bottom + rise) {
    p[0] = p[1] = p[2] = p[3] = 0;
    return;
  }
  static const uint8_t kTones[3][3] = {{0, 0, 0}, {128, 128, 124}, {60, 110, 200}};
  uint8_t base[3] = {uint8_t(90 + 50 * sub), uint8_t(200 - 40 * frame % 160), uint8_t(120 + 30 * sub)};
  if (spec.tone > 0 && spec.tone < 3)
    for (int c = 0; c < 3; ++c) base[c] = kTones[spec.tone][c];
  const float shade = py < top + rise ? 1.0f : float(x) + 0.5f < w * 0.5f ? 0.8f : 0.6f;
  const bool edge = std::fabs(py - (top - rise)) < 1.0f || std::fabs(py - (bottom + rise)) < 1.0f ||
                    std::fabs(py - (top + rise)) < 1.0f;
  for (int c = 0; c < 3; ++c) p[c] = uint8_t(edge ? base[c] / 3 : float(base[c]) * shade);
  p[3] = 255;
}

// The encoded image of a sheet, by the sheet description's fields that its
// pixels follow (a start that writes the same sheet again, into another
// folder, copies it).
std::string imageKey(const SpriteSheetSpec& spec) {
  char key[96];
  std::snprintf(key, sizeof key, "%d %d %u %u %d %d %d", spec.subAnims, spec.frames, spec.frameW, spec.frameH,
                int(spec.clearTop), int(spec.box), spec.tone);
  return key;
}

std::mutex s_imagesMutex;
std::map<std::string, std::string> s_images;

// Writes the sheet's image to png: the encoded bytes written before for the
// same pixels, else drawn and encoded (and kept when the file was written).
void writeSheetImage(const std::string& png, const SpriteSheetSpec& spec) {
  const std::string key = imageKey(spec);
  {
    std::lock_guard<std::mutex> lock(s_imagesMutex);
    const auto found = s_images.find(key);
    if (found != s_images.end()) {
      std::ofstream(png, std::ios::binary) << found->second;
      return;
    }
  }
  // One row of frames per direction, one column per frame.
  const unsigned w = spec.frameW * unsigned(spec.frames);
  const unsigned h = spec.frameH * unsigned(spec.subAnims);
  img::Data image;
  image.reserveData(w * h * 4);
  image.setLevel0(w, h, w * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      uint8_t* p = image.data + y * image.pitch + x * 4;
      const unsigned sub = y / spec.frameH, frame = x / spec.frameW;
      const bool edge = x % spec.frameW == 0 || y % spec.frameH == 0 || x % spec.frameW == spec.frameW - 1 ||
                        y % spec.frameH == spec.frameH - 1;
      p[0] = uint8_t(edge ? 20 : 60 + 60 * sub);
      p[1] = uint8_t(edge ? 20 : 200 - 40 * frame % 160);
      p[2] = uint8_t(edge ? 20 : 90 + 30 * frame % 160);
      p[3] = (spec.clearTop && y % spec.frameH < spec.frameH / 2) ? 0 : 255;
      if (spec.box) boxPixel(spec, sub, frame, x % spec.frameW, y % spec.frameH, p);
    }
  img::Encoder* encoder = img::Processor::s_instance()->_guessEncoder(png.c_str());
  if (!encoder || !encoder->encode(&image, png.c_str())) return;
  std::ifstream in(png, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in.bad() && bytes.tellp() > 0) {
    std::lock_guard<std::mutex> lock(s_imagesMutex);
    s_images.emplace(key, bytes.str());
  }
}

}  // namespace

std::string writeSpriteSheet(const std::string& dir, const std::string& name, const SpriteSheetSpec& spec) {
  writeSheetImage(dir + "/" + name + ".png", spec);

  std::ostringstream spr;
  spr << "gfxSprite " << name << "\n{\n\tgfxSprite::Material M\n\t{\n\t\tImage = ~./" << name
      << ".png;\n\t\tFilter = false;\n\t}\n";
  for (int a = 0; a < spec.anims; ++a) {
    spr << "\tgfxSprite::Anim A" << a << "\n\t{\n\t\tFrameRate = " << spec.frameRate << ";\n";
    for (int s = 0; s < spec.subAnims; ++s) {
      spr << "\t\tgfxSprite::SubAnim S" << s << "\n\t\t{\n";
      for (int f = 0; f < spec.frames; ++f) {
        char rect[160];
        std::snprintf(rect, sizeof rect, "[%g, %g, %g, %g]", double(f) / spec.frames, double(s) / spec.subAnims,
                      double(f + 1) / spec.frames, double(s + 1) / spec.subAnims);
        spr << "\t\t\tgfxSprite::Frame { Rect = " << rect << "; Anchor = [0.5, 1.0]; }\n";
      }
      spr << "\t\t}\n";
    }
    spr << "\t}\n";
  }
  spr << "}\n";
  return writeTextFile(dir, name + ".spr", spr.str());
}

std::string visualText(const std::string& spriteName, const std::string& extra, const char* cls) {
  return std::string(cls) + " Visual\n{\n\tSprite = ~./" + spriteName + ";\n" + extra + "}\n";
}

}  // namespace twtest
