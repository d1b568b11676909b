// tw-fontgen: draws the characters of a TrueType font at each size with
// FreeType, packs the glyphs into one atlas image (rows of glyphs, one texel
// apart, power-of-two sides) and writes NAME.png and the font file NAME.fnt:
// the atlas as material, one gfxFont::Anim per size ("Size<N>") with one
// gfxFont::Char per character ("Value" written as a quoted character, the
// spaces from the glyph metrics) holding a frame with "Rect" and "Anchor".
// A glyph's cell is the line box of its size: from the highest point of any
// glyph (at least the face's ascender) down to the lowest (at least its
// descender), so ascenders, accents and descenders all stay whole.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/img/imgData.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sprite/gfxFont.h"
#include "platform/file/File.h"
#include "platform/reflect/Namespace.h"
#include "../tool_help.h"

namespace {

void usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: tw-fontgen --ttf FONT.ttf --sizes N[,N...] --chars TEXT --out DIR/NAME\n"
               "                  [--default-font FILE] [--unknown-char FILE] [--extra FILE]\n"
               "  draws each character of TEXT (UTF-8, up to U+FFFF) at each pixel size (4 to 256)\n"
               "  and writes the atlas DIR/NAME.png and the font file DIR/NAME.fnt; the text of\n"
               "  --extra (further materials and sprite animations) goes in after the animations\n");
}

struct Glyph {
  int size;
  unsigned short code;
  unsigned w = 0, h = 0;
  int left = 0, top = 0, advance = 0;
  std::vector<uint8_t> coverage;
  unsigned x = 0, y = 0;  // place in the atlas
};

// The code points of a UTF-8 text; false for malformed text or code points above U+FFFF.
bool decodeChars(const char* text, std::vector<unsigned short>& out) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    const unsigned char lead = *p++;
    int n = lead < 0x80 ? 0 : lead >= 0xC0 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : -1;
    if (n < 0) return false;
    unsigned code = n == 0 ? lead : lead & (0x3F >> n);
    for (int i = 0; i < n; ++i) {
      if ((*p & 0xC0) != 0x80) return false;
      code = (code << 6) | (*p++ & 0x3F);
    }
    bool seen = false;
    for (unsigned short c : out) seen = seen || c == code;
    if (!seen) out.push_back((unsigned short)code);
  }
  return !out.empty();
}

bool parseSizes(const char* text, std::vector<int>& out) {
  const char* p = text;
  while (*p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p || v < 4 || v > 256) return false;
    out.push_back(int(v));
    p = end;
    if (*p == ',') ++p;
    else if (*p) return false;
  }
  return !out.empty();
}

bool readText(const char* path, std::string& out) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

// The line box of one size: rows above and below the baseline.
struct LineBox {
  int size;
  int above, below;
  int height() const { return above + below; }
};

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  const char *ttf = nullptr, *sizesText = nullptr, *chars = nullptr, *out = nullptr;
  const char *defaultFont = nullptr, *unknownChar = nullptr, *extraFile = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* v = argv[i + 1];
    if (!std::strcmp(argv[i], "--ttf")) ttf = v;
    else if (!std::strcmp(argv[i], "--sizes")) sizesText = v;
    else if (!std::strcmp(argv[i], "--chars")) chars = v;
    else if (!std::strcmp(argv[i], "--out")) out = v;
    else if (!std::strcmp(argv[i], "--default-font")) defaultFont = v;
    else if (!std::strcmp(argv[i], "--unknown-char")) unknownChar = v;
    else if (!std::strcmp(argv[i], "--extra")) extraFile = v;
    else out = nullptr, i = argc;
  }
  std::vector<int> sizes;
  std::vector<unsigned short> codes;
  if (argc % 2 == 0 || !ttf || !out || !*out || !sizesText || !parseSizes(sizesText, sizes) || !chars ||
      !decodeChars(chars, codes)) {
    usage();
    return 2;
  }
  std::string extra;
  if (extraFile && !readText(extraFile, extra)) {
    std::fprintf(stderr, "tw-fontgen: cannot read %s\n", extraFile);
    return 1;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, ttf, 0, &face) != 0) {
    std::fprintf(stderr, "tw-fontgen: cannot open the font %s\n", ttf);
    if (library) FT_Done_FreeType(library);
    return 1;
  }

  // Draw every glyph, then pack them in rows of an atlas 256 texels wide
  // (wider when one glyph needs it).
  std::vector<Glyph> glyphs;
  std::vector<LineBox> boxes;
  unsigned atlasW = 256;
  for (int size : sizes) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(size));
    // The face's ascender and descender in whole pixels, widened below by
    // any glyph reaching further.
    LineBox box{size, int((face->size->metrics.ascender + 63) >> 6), int((-face->size->metrics.descender + 63) >> 6)};
    for (unsigned short code : codes) {
      Glyph g;
      g.size = size;
      g.code = code;
      if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
      const FT_GlyphSlot slot = face->glyph;
      g.w = slot->bitmap.width;
      g.h = slot->bitmap.rows;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.advance = int(slot->advance.x >> 6);
      g.coverage.resize(size_t(g.w) * g.h);
      for (unsigned y = 0; y < g.h; ++y)
        for (unsigned x = 0; x < g.w; ++x)
          g.coverage[y * g.w + x] = slot->bitmap.buffer[y * unsigned(std::abs(slot->bitmap.pitch)) + x];
      while (atlasW < g.w + 2) atlasW *= 2;
      box.above = std::max(box.above, g.top);
      box.below = std::max(box.below, int(g.h) - g.top);
      glyphs.push_back(std::move(g));
    }
    boxes.push_back(box);
  }
  auto lineBox = [&boxes](int size) {
    for (const LineBox& b : boxes)
      if (b.size == size) return b;
    return boxes.front();
  };
  unsigned penX = 1, penY = 1, rowH = 0;
  for (Glyph& g : glyphs) {
    const unsigned cellH = unsigned(lineBox(g.size).height()) + 1;
    if (penX + g.advance + 1 > atlasW && penX > 1) {
      penX = 1;
      penY += rowH + 1;
      rowH = 0;
    }
    g.x = penX;
    g.y = penY;
    penX += std::max<unsigned>(unsigned(std::max(g.advance, 0)), g.w + unsigned(std::max(g.left, 0))) + 2;
    rowH = std::max(rowH, cellH);
  }
  unsigned atlasH = 1;
  while (atlasH < penY + rowH + 1) atlasH *= 2;

  // Each glyph's cell is the whole line box of its size (the baseline
  // 'above' rows down), so every character of a size measures the same
  // height and the anchor sits on the cell's top-left.
  img::Data atlas;
  if (!atlas.reserveData(atlasW * atlasH * 4)) return 1;
  atlas.setLevel0(atlasW, atlasH, atlasW * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  std::memset(atlas.data, 0, size_t(atlasW) * atlasH * 4);
  std::vector<unsigned> cellW(glyphs.size());
  for (size_t i = 0; i < glyphs.size(); ++i) {
    Glyph& g = glyphs[i];
    const LineBox box = lineBox(g.size);
    cellW[i] = std::max<unsigned>(unsigned(std::max(g.advance, 1)), g.w + unsigned(std::max(g.left, 0)));
    for (unsigned y = 0; y < g.h; ++y)
      for (unsigned x = 0; x < g.w; ++x) {
        const int ax = int(g.x) + std::max(g.left, 0) + int(x);
        const int ay = int(g.y) + box.above - g.top + int(y);
        if (ax < 0 || ay < int(g.y) || ax >= int(atlasW) || ay >= int(g.y) + box.height()) continue;
        uint8_t* p = atlas.data + size_t(ay) * atlas.pitch + size_t(ax) * 4;
        p[0] = p[1] = p[2] = 255;
        p[3] = g.coverage[y * g.w + x];
      }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);

  if (!Namespace::initialize() || !File::initialize(false)) return 1;
  const std::string png = std::string(out) + ".png";
  img::Processor* proc = img::Processor::s_instance();
  img::Encoder* encoder = proc ? proc->_guessEncoder(png.c_str()) : nullptr;
  const bool written = encoder && encoder->encode(&atlas, png.c_str());
  if (proc) proc->destroy();
  File::shutdown();
  if (!written) {
    std::fprintf(stderr, "tw-fontgen: cannot write %s\n", png.c_str());
    return 1;
  }

  std::string text = "// Made by tw-fontgen from " + baseName(ttf) + ".\ngfxFont " + baseName(out) + "\n{\n";
  if (defaultFont) text += std::string("\tDefaultFont = ~") + defaultFont + ";\n";
  if (unknownChar) text += std::string("\tUnknownChar = ~") + unknownChar + ";\n";
  text += "\tgfxSprite::Material Atlas\n\t{\n\t\tImage = ~./" + baseName(png) + ";\n\t\tMipMaps = false;\n\t}\n";
  char line[512];
  int current = -1;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Glyph& g = glyphs[i];
    if (g.size != current) {
      if (current >= 0) text += "\t}\n";
      std::snprintf(line, sizeof(line), "\tgfxFont::Anim Size%d\n\t{\n", g.size);
      text += line;
      current = g.size;
    }
    unsigned char quoted[16];
    cvtChar::s_format(g.code, quoted);
    const float u0 = float(g.x) / float(atlasW), v0 = float(g.y) / float(atlasH);
    const float u1 = float(g.x + cellW[i]) / float(atlasW);
    const float v1 = float(g.y + unsigned(lineBox(g.size).height())) / float(atlasH);
    const float trailing = float(g.advance) - float(cellW[i]);
    std::snprintf(line, sizeof(line),
                  "\t\tgfxFont::Char { Value = %s; LeadingSpace = 0.0; TrailingSpace = %.1f;\n"
                  "\t\t\tgfxSprite::Frame { Material = \"Atlas\"; Rect = [%.6f, %.6f, %.6f, %.6f]; "
                  "Anchor = [0.0, 0.0]; } }\n",
                  reinterpret_cast<const char*>(quoted), trailing, u0, v0, u1, v1);
    text += line;
  }
  if (current >= 0) text += "\t}\n";
  text += extra;
  if (!extra.empty() && extra.back() != '\n') text += "\n";
  text += "}\n";
  const std::string fnt = std::string(out) + ".fnt";
  const std::string tmp = fnt + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  const bool ok = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (f && std::fclose(f) != 0) return 1;
  if (!ok || std::rename(tmp.c_str(), fnt.c_str()) != 0) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "tw-fontgen: cannot write %s\n", fnt.c_str());
    return 1;
  }
  std::printf("tw-fontgen: wrote %s (%u x %u) and %s (%zu glyphs)\n", png.c_str(), atlasW, atlasH, fnt.c_str(),
              glyphs.size());
  return 0;
}
