// The sprite-line and text scenes: small owners of sg::Text and
// sg::SpriteLine records.
#include "support/gfx/gfxTestSceneText.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "gfx/gfxInterface.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sg/sgText.h"
#include "gfx/sprite/gfxFont.h"
#include "support/gfx/gfxTestScenes.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/log/logServer.h"
#include "platform/serial/gvObjSerial.h"

namespace gfxTestScene {

namespace {

// Holds a sprite or font made from a file for the scene's lifetime.
template <class T>
struct Held {
  // The destructor runs when the scene function returns. An empty ref has nothing to release, so a
  // scene that failed early passes through harmlessly.
  AssetPtr<T> ref;
  ~Held() {
    if (ref.isEmpty()) return;
    if constexpr (std::is_same_v<T, gfxFont>) gfxInterface::releaseFont(&ref);
    else gfxInterface::releaseSprite(&ref);
  }
  // The sprite of a sprite or image file; false, with a log line, without one.
  bool load(const char* file) {
    // Member functions of a template are compiled only when used, so Held<gfxFont> is valid as
    // long as nobody calls load() on it.
    static_assert(std::is_same_v<T, gfxSprite>);
    if (file && gfxInterface::createSprite(gfxSprite::s_createInfo(file, nullptr), &ref) && ref.get()) return true;
    TW_LOG_ERROR("^Rno sprite from %s^^\f", file ? file : "(null)");
    return false;
  }
};

// The origin is at zero, so x1 and y1 also serve as the screen's width and height in the sheet's
// arithmetic.
const Rectf kScreen{0.0f, 0.0f, 480.0f, 320.0f};

// Sprite and font files are data files: their reader linked in, and the
// data-file factory (the application's, or one for the scene's lifetime).
struct DataFiles {
  // Stays null when a global factory already exists, so the destructor leaves that one alone.
  gvFileFactory* own = g_gvFileFactory ? nullptr : new gvFileFactory();
  bool ok = gvObjSerial::install();
  ~DataFiles() {
    if (own) own->destroy();
  }
};

}  // namespace

bool s_drawText(gfxModule* module, gfxInterface* gfx, const char* fontFile, const char* text, img::Data& screen) {
  // Locals die in reverse order: Frames first takes the records down, then the font is released,
  // then the factory goes. Keep the declarations in this order.
  DataFiles files;
  Held<gfxFont> font;
  if (!fontFile || !text ||
      !gfxInterface::createFont(new gfxFont::Info(File::registerFilename(fontFile, false)), &font.ref) ||
      !font.ref.get()) {
    TW_LOG_ERROR("^Rno font from %s^^\f", fontFile ? fontFile : "(null)");
    return false;
  }
  gfxFont* f = font.ref.get();
  // The owner's layout: one line of glyphs at their own widths.
  std::vector<sg::Text::Char> chars;
  float x = 40.0f;
  // A font that reports no positive size counts as 16, which also keeps the division below away
  // from zero. Glyphs come out 48 pixels high: size 16 gives scale 3, size 24 gives scale 2.
  const float top = 60.0f, size = f->getSize(0) > 0.0f ? f->getSize(0) : 16.0f;
  const float scale = 48.0f / size;
  // Read as unsigned, so a byte above 0x7F does not turn into a negative character code.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    Vec2f dims{0.0f, 0.0f};
    float lead = 0.0f, trail = 0.0f;
    f->getCharDims(0, *p, 0, dims);
    f->getCharSpacing(0, *p, lead, trail);
    x += lead * scale;
    // A glyph without a width gets half the line size, 24 pixels. With scale 3, lead 1, width 8
    // and trail 0, the pen goes from 40 to 43, the glyph covers 43 to 67, and the next one starts
    // from 71.
    const float w = dims.x > 0.0f ? dims.x * scale : size * scale * 0.5f;
    chars.push_back({*p, {x, top, x + w, top + (dims.y > 0.0f ? dims.y : size) * scale}, {1, 1, 1, 1}, 0, 0, 0});
    x += w + trail * scale + 4.0f;
  }
  // Every second glyph in its own colour.
  for (size_t i = 1; i < chars.size(); i += 2) {
    chars[i].flags = sg::Text::CHAR_OWN_COLOUR;
    chars[i].colour = {0.4f, 1.0f, 0.4f, 1.0f};
  }
  // The layer entry below gets a bare pointer without a count, so the shadow needs as many glyphs
  // as the text. A full copy ensures that.
  std::vector<sg::Text::Char> shadow = chars;
  for (sg::Text::Char& c : shadow) {
    c.rect = {c.rect.x0 + 4.0f, c.rect.y0 + 4.0f, c.rect.x1 + 4.0f, c.rect.y1 + 4.0f};
    c.flags = sg::Text::CHAR_OWN_COLOUR;
    c.colour = {0.0f, 0.0f, 0.0f, 0.7f};
  }
  const sg::Text::LayerEntry layers[] = {{-1, shadow.data()}};

  ViewOwner view(kScreen, RGBAf{0.2f, 0.3f, 0.45f, 1.0f});
  bool render = true;
  RGBAf colour{1.0f, 0.9f, 0.3f, 1.0f}, white{1.0f, 1.0f, 1.0f, 1.0f}, inherited{1.0f, 1.0f, 1.0f, 1.0f};
  // Element 13 is the y translation, so the system line occupies y 140 to 188, below the bitmap
  // glyphs that start at y 60.
  const Mat4x4f identity = Mat4x4f::Identity, below = [] {
    Mat4x4f m = Mat4x4f::Identity;
    m.m[13] = 140.0f;
    return m;
  }();
  // The records keep pointers to the locals of this function, and chars must not grow after this
  // point, or its data pointer would dangle.
  auto textData = [&](const Mat4x4f* world) {
    auto* d = new sg::Text::Data();
    d->renderSrc = &render;
    d->worldSrc = world;
    d->fontSrc = &font.ref;
    d->colourSrc = &colour;
    d->inheritedSrc = &inherited;
    d->chars = chars.data();
    d->charCount = static_cast<uint32_t>(chars.size());
    return d;
  };
  sg::Text::Data* bitmap = textData(&identity);
  bitmap->layers = layers;
  bitmap->layerCount = 1;
  // The system-font line: the glyphs' white is replaced by the text's colour.
  sg::Text::Data* system = textData(&below);
  // An empty text leaves chars without elements, so the count must drop to 0 with it.
  system->charCount = chars.empty() ? 0 : 1;
  system->colourSrc = &white;
  // A named string rather than a temporary, so that the c_str() pointer stays valid until Frames
  // has removed the record.
  const std::string line = std::string("System: ") + text;
  system->systemString = line.c_str();
  system->systemRect = {0.0f, 0.0f, 400.0f, 48.0f};
  system->systemAlign = 0;
  system->systemColour = {1.0f, 0.55f, 0.1f, 1.0f};
  system->systemBold = true;
  view.root = bitmap;
  Frames frames(module, gfx);
  // Parents are realized before their children, and the view is added once its root exists. If a
  // step before addView() fails, the view still owns its data and frees it.
  return frames.realize(bitmap, nullptr) && frames.realize(system, bitmap) && frames.addView(view, nullptr) &&
         frames.frame() && frames.read(screen);
}

bool s_drawSpriteLine(gfxModule* module, gfxInterface* gfx, const char* spriteFile, img::Data& screen) {
  DataFiles files;
  Held<gfxSprite> sprite;
  if (!sprite.load(spriteFile)) return false;
  ViewOwner view(kScreen, RGBAf{0.1f, 0.1f, 0.1f, 1.0f});
  bool render = true;
  const Mat4x4f identity = Mat4x4f::Identity;
  int32_t anim = 0, start = 1, body = 0, end = 1, frame = 0;
  RGBAf colour{1.0f, 1.0f, 1.0f, 1.0f};
  // The length is the sum of both segments: 340 - 80 = 260 across plus 280 - 80 = 200 down. Move a
  // point and this must follow.
  float thickness = 32.0f, length = 460.0f;
  const sg::SpriteLine::Point points[] = {{{80.0f, 80.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
                                          {{340.0f, 80.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}},
                                          {{340.0f, 280.0f, 0.0f}, {0.6f, 1.0f, 0.6f, 1.0f}}};
  auto* d = new sg::SpriteLine::Data();
  d->renderSrc = &render;
  d->worldSrc = &identity;
  d->spriteSrc = &sprite.ref;
  d->animSrc = &anim;
  d->startSrc = &start;
  d->bodySrc = &body;
  d->endSrc = &end;
  d->frameSrc = &frame;
  d->colourSrc = &colour;
  d->thicknessSrc = &thickness;
  d->lengthSrc = &length;
  // All points lie at z 0, so an up vector along z is perpendicular to both segments.
  d->up = {0.0f, 0.0f, 1.0f};
  d->points = points;
  d->pointCount = 3;
  view.root = d;
  Frames frames(module, gfx);
  return frames.realize(d, nullptr) && frames.addView(view, nullptr) && frames.frame() && frames.read(screen);
}

namespace {

// One cell of the sheet: the frame's indices and its rectangle on screen,
// the values its sprite record points at.
struct SheetCell {
  int32_t anim, sub, frame;
  Rectf rect;
};

}  // namespace

// Works in three passes: collect the frame indices, derive the grid from their number, then fit
// each frame into its cell and build its record.
bool s_drawSpriteSheet(gfxModule* module, gfxInterface* gfx, const char* spriteFile, img::Data& screen) {
  DataFiles files;
  Held<gfxSprite> sprite;
  if (!sprite.load(spriteFile)) return false;
  const gfxSprite* s = sprite.ref.get();
  // Filled completely before the records take addresses of its elements; a later push_back could
  // move them.
  std::vector<SheetCell> cells;
  // Collecting stops at kSheetMaxFrames + 1 cells, just enough for the check below to tell a full
  // sheet from one that is too large.
  for (int a = 0; a < s->getAnimCount(); ++a)
    for (int b = 0; b < s->getSubAnimCount(a); ++b)
      for (int f = 0; f < s->getFrameCount(a, b) && cells.size() <= size_t(kSheetMaxFrames); ++f)
        cells.push_back({a, b, f, {0.0f, 0.0f, 0.0f, 0.0f}});
  if (cells.empty() || cells.size() > size_t(kSheetMaxFrames)) {
    TW_LOG_ERROR("^R%s has %s frames^^ (a sheet holds 1 to %d)\f", spriteFile,
                          cells.empty() ? "no" : "too many", kSheetMaxFrames);
    return false;
  }

  // Square cells in a grid of the screen's proportions, centred on it.
  const int n = static_cast<int>(cells.size());
  // For 10 frames, sqrt(10 * 480 / 320) is 3.87, so 4 columns and 3 rows, with cells of min(120,
  // 106.67) floored to 106 pixels.
  int cols = std::max(1, static_cast<int>(std::ceil(std::sqrt(n * kScreen.x1 / kScreen.y1))));
  // A single frame would otherwise get 2 columns and sit beside an empty one.
  cols = std::min(cols, n);
  const int rows = (n + cols - 1) / cols;
  const float cell = std::floor(std::min(kScreen.x1 / float(cols), kScreen.y1 / float(rows)));
  const float left = std::floor((kScreen.x1 - cell * float(cols)) * 0.5f);
  const float top = std::floor((kScreen.y1 - cell * float(rows)) * 0.5f);
  const float margin = std::floor(cell / 8.0f), arm = std::max(2.0f, std::floor(cell / 16.0f));
  const RGBAf dark{0.16f, 0.16f, 0.18f, 1.0f}, light{0.24f, 0.24f, 0.27f, 1.0f}, mark{1.0f, 0.0f, 1.0f, 1.0f};

  bool render = true;
  const Mat4x4f identity = Mat4x4f::Identity;
  RGBAf white{1.0f, 1.0f, 1.0f, 1.0f};
  auto* grid = new QuadNode::Data();
  auto* crosses = new QuadNode::Data();
  grid->renderSrc = crosses->renderSrc = &render;
  std::vector<sg::Sprite::Data*> records;
  for (int i = 0; i < n; ++i) {
    SheetCell& c = cells[size_t(i)];
    const float x0 = left + cell * float(i % cols), y0 = top + cell * float(i / cols);
    grid->quads.push_back(quad(x0, y0, x0 + cell, y0 + cell, ((i % cols) + (i / cols)) % 2 ? light : dark));
    // The frame's rectangle is measured around its anchor (the origin).
    Rectf r{0.0f, 0.0f, 0.0f, 0.0f};
    s->getFrameRect(c.anim, c.sub, c.frame, r);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0, room = cell - 2.0f * margin;
    // An empty frame takes scale 1 instead of dividing by zero. In a room of 80, a 30 x 20 frame
    // gets 2.67, floored to 2; a 160 x 40 frame keeps 0.5, since flooring would make it vanish.
    float k = w > 0.0f && h > 0.0f ? std::min(room / w, room / h) : 1.0f;
    if (k >= 1.0f) k = std::floor(k);
    // Places the anchor so that the frame's middle, not the anchor, falls on the cell's middle. A
    // frame from -10 to 20 at scale 2 in a 106 pixel cell at x 28 puts the anchor at 71 and the
    // frame at 51 to 111, centred on 81.
    const float ax = std::round(x0 + cell * 0.5f - (r.x0 + r.x1) * 0.5f * k);
    const float ay = std::round(y0 + cell * 0.5f - (r.y0 + r.y1) * 0.5f * k);
    c.rect = {ax + r.x0 * k, ay + r.y0 * k, ax + r.x1 * k, ay + r.y1 * k};
    crosses->quads.push_back(quad(ax - arm * 3.0f, ay - 1.0f, ax + arm * 3.0f, ay + 1.0f, mark));
    crosses->quads.push_back(quad(ax - 1.0f, ay - arm * 3.0f, ax + 1.0f, ay + arm * 3.0f, mark));
    auto* d = new sg::Sprite::Data();
    d->renderSrc = &render;
    d->worldSrc = &identity;
    d->rectSrc = &c.rect;
    d->spriteSrc = &sprite.ref;
    d->animSrc = &c.anim;
    d->subSrc = &c.sub;
    d->frameSrc = &c.frame;
    d->colourSrc = &white;
    records.push_back(d);
  }

  ViewOwner view(kScreen, RGBAf{0.08f, 0.08f, 0.1f, 1.0f});
  view.root = grid;
  Frames frames(module, gfx);
  // The scene owns each record once it is realized; the rest are deleted here.
  bool ok = frames.realize(grid, nullptr);
  size_t next = 0;
  // realize() destroys a record it fails on, and next still advances past it, so the cleanup below
  // starts at the first record never tried.
  for (; ok && next < records.size(); ++next) ok = frames.realize(records[next], grid);
  // On failure realize() has already destroyed crosses, so the delete is only for the case where
  // it was never passed in.
  if (ok) ok = frames.realize(crosses, grid);
  else delete crosses;
  for (size_t i = ok ? records.size() : next; i < records.size(); ++i) delete records[i];
  return ok && frames.addView(view, nullptr) && frames.frame() && frames.read(screen);
}

}  // namespace gfxTestScene
