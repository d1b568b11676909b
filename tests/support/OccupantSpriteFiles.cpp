// The sprite and visual file generator of the city-view tests.
#include "support/OccupantSpriteFiles.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"

namespace twtest {

std::string writeTextFile(const std::string& dir, const std::string& name, const std::string& text) {
  const std::string path = dir + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string writeSpriteSheet(const std::string& dir, const std::string& name, const SpriteSheetSpec& spec) {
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
    }
  const std::string png = dir + "/" + name + ".png";
  if (img::Encoder* encoder = img::Processor::s_instance()->_guessEncoder(png.c_str())) encoder->encode(&image, png.c_str());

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
