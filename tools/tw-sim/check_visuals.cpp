// The picture checks of tw-sim check-data (no graphics device: sprites are
// measured from their files): every occupant data file's "Visual" (and
// "UnderOneVisual") names a file that loads as a scene whose root is an
// occupant sprite, whose sprite file loads with its materials' images, whose
// "AnimId" is one of the sprite's animations, that animation has one or four
// sub-animations, and every drawn frame's footprint (left edge on the
// anchor, width and bottom edge) matches the occupant's cell bounds; and
// every palette row the city view reads lies inside its palette image; the
// terrain's edge sprite has the animations the terrain view draws.
#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/view/tarnwick_visualoccupant.h"
#include "platform/file/File.h"
#include "platform/gv/gvFileIter.h"
#include "platform/object/objSerial.h"
#include "tw_sim_checks.h"

namespace {

constexpr float kCellWidth = 128.0f;  // sprite units across a cell's diamond

std::string name(HX_FILE_REF ref) {
  const char* n = File::getFilename(ref);
  return n ? n : "(none)";
}

// The width and height a PNG file declares; false when it is not one.
bool pngSize(HX_FILE_REF ref, uint32_t& w, uint32_t& h) {
  HX_FILE* f = File::open(ref, "rb", false);
  if (!f) return false;
  uint8_t head[24] = {};
  const bool read = File::read(head, 1, 24, f) == 24;
  File::close(f);
  static const uint8_t kMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!read || std::memcmp(head, kMagic, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  w = uint32_t(head[16]) << 24 | uint32_t(head[17]) << 16 | uint32_t(head[18]) << 8 | head[19];
  h = uint32_t(head[20]) << 24 | uint32_t(head[21]) << 16 | uint32_t(head[22]) << 8 | head[23];
  return true;
}

// Runs fn on every child group of the cursor's group, the cursor on it;
// the cursor ends where it started.
template <class Fn>
void eachChild(gvFileIter& it, Fn&& fn) {
  if (it.getChild() != GV_READ) return;
  do fn();
  while (it.getNext() == GV_READ);
  it.getParent();
}

bool loaded(gvFileIter& it) { return it.getDocument() && (it.isLoaded() || it.load() == GV_READ); }

// The root object's group of a data file, entered; false when the file does
// not parse or holds no object.
bool enterRoot(gvFileIter& it) { return loaded(it) && it.getChild() == GV_READ; }

struct Material {
  HX_FILE_REF image = -1;
  float width = -1, height = -1;
  uint32_t texW = 0, texH = 0;
};

struct FrameRect {
  float x0, y0, x1, y1;  // around the anchor, in sprite units
};

struct Sprite {
  std::vector<std::vector<std::vector<FrameRect>>> anims;  // anim -> sub -> frames
  std::vector<std::string> names;                          // anim names
};

// Reads a sprite file as the sprite set-up would measure it: each frame's
// size from its "Rect" and its material's texture (or "Width" and "Height").
bool readSprite(HX_FILE_REF file, Sprite& out, std::string& why) {
  gvFileIter it(file, GV_READ);
  if (!enterRoot(it) || std::strcmp(it.getGroupType(), "gfxSprite") != 0) {
    why = "is not a sprite file";
    return false;
  }
  std::map<std::string, Material> materials;
  std::vector<std::string> order;
  bool ok = true;
  eachChild(it, [&] {
    if (!ok || std::strcmp(it.getGroupType(), "gfxSprite::Material") != 0) return;
    Material m;
    it.updateValue("Image", m.image);
    it.updateValue("Width", &m.width, -1.0f);
    it.updateValue("Height", &m.height, -1.0f);
    if (!File::valid(m.image) || !pngSize(m.image, m.texW, m.texH)) {
      why = "material image " + name(m.image) + " does not load";
      ok = false;
      return;
    }
    const char* n = it.getGroupName();
    materials[n ? n : ""] = m;
  });
  eachChild(it, [&] {
    if (!ok || std::strcmp(it.getGroupType(), "gfxSprite::Anim") != 0) return;
    out.names.push_back(it.getGroupName() ? it.getGroupName() : "");
    auto& anim = out.anims.emplace_back();
    eachChild(it, [&] {
      if (!ok || std::strcmp(it.getGroupType(), "gfxSprite::SubAnim") != 0) return;
      auto& frames = anim.emplace_back();
      eachChild(it, [&] {
        if (!ok || std::strcmp(it.getGroupType(), "gfxSprite::Frame") != 0) return;
        char material[128] = "";
        float rect[4] = {0, 0, 1, 1}, anchor[2] = {0, 0};
        static const float kRect[4] = {0, 0, 1, 1}, kAnchor[2] = {0, 0};
        it.updateValue("Material", material, sizeof material, "");
        it.updateValue("Rect", 4, rect, kRect);
        it.updateValue("Anchor", 2, anchor, kAnchor);
        const auto m = materials.find(material);
        if (m == materials.end()) {
          why = std::string("a frame names the missing material \"") + material + "\"";
          ok = false;
          return;
        }
        const float tw = m->second.width != -1 ? std::round(m->second.width) : float(m->second.texW);
        const float th = m->second.height != -1 ? std::round(m->second.height) : float(m->second.texH);
        const float w = (rect[2] - rect[0]) * tw, h = (rect[3] - rect[1]) * th;
        frames.push_back({-anchor[0] * w, -anchor[1] * h, w - anchor[0] * w, h - anchor[1] * h});
      });
    });
  });
  return ok;
}

}  // namespace

bool readSpriteSubAnims(HX_FILE_REF file, std::vector<std::vector<size_t>>& frames, std::string& why) {
  Sprite s;
  if (!readSprite(file, s, why)) return false;
  frames.clear();
  for (const auto& anim : s.anims) {
    auto& subs = frames.emplace_back();
    for (const auto& sub : anim) subs.push_back(sub.size());
  }
  return true;
}

namespace {

// One occupant data file: its picture checks.
void checkOccupant(const std::string& path, const CheckReport& report, std::map<int32_t, Sprite>& sprites) {
  gvFileIter it(File::registerFilename(path.c_str(), true), GV_READ);
  if (!enterRoot(it)) return;
  const std::string type = it.getGroupType() ? it.getGroupType() : "";
  if (type.size() < 6 || type.compare(type.size() - 6, 6, "::Data") != 0) return;
  int boundsX = 1, boundsZ = 1;
  it.updateValue("CellBoundsX", &boundsX, 1);
  it.updateValue("CellBoundsZ", &boundsZ, 1);
  for (const char* key : {"Visual", "UnderOneVisual"}) {
    HX_FILE_REF visual = -1;
    if (it.updateValue(key, visual) != GV_READ || !File::valid(visual)) continue;
    const std::string what = path + ": " + key + " " + name(visual);
    if (HX_FILE* f = File::open(visual, "rb", false)) File::close(f);
    else {
      report("visual", what + " is missing");
      continue;
    }
    gvFileIter v(visual, GV_READ);
    if (!enterRoot(v)) {
      report("visual", what + " does not load");
      continue;
    }
    const std::string root = v.getGroupType();
    if (root != "Tarnwick::OccupantSprite" && root != "Tarnwick::OccupantSpriteAnim") {
      report("visual", what + " holds a " + root + ", not an occupant sprite");
      continue;
    }
    // The view loads the file as a scene and draws an occupant sprite.
    objSerial* scene = objSerial::_load(visual, &enScene::s_typeInfo);
    const Tarnwick::OccupantSprite* node = scene ? hxCast<Tarnwick::OccupantSprite>(static_cast<enScene*>(scene)) : nullptr;
    const int animId = node ? node->getAnimId() : 0;
    if (scene) static_cast<enScene*>(scene)->destroy();
    if (!node) {
      report("visual", what + " does not load as a scene whose root is an occupant sprite");
      continue;
    }
    HX_FILE_REF spriteFile = -1;
    v.updateValue("Sprite", spriteFile);
    if (!File::valid(spriteFile) || !File::hasExt(name(spriteFile).c_str(), ".spr")) {
      report("visual", what + " names no sprite file");
      continue;
    }
    auto found = sprites.find(spriteFile);
    if (found == sprites.end()) {
      Sprite s;
      std::string why;
      if (!readSprite(spriteFile, s, why)) {
        report("visual", what + ": sprite " + name(spriteFile) + " " + why);
        continue;
      }
      found = sprites.emplace(spriteFile, std::move(s)).first;
    }
    const Sprite& s = found->second;
    if (animId < 0 || size_t(animId) >= s.anims.size()) {
      report("visual", what + ": AnimId " + std::to_string(animId) + " is not one of the sprite's " +
                           std::to_string(s.anims.size()) + " animations");
      continue;
    }
    const auto& subs = s.anims[size_t(animId)];
    if (subs.size() != 1 && subs.size() != 4) {
      report("visual", what + ": animation " + std::to_string(animId) + " has " + std::to_string(subs.size()) +
                           " sub-animations (one or four)");
      continue;
    }
    if (subs.size() == 1 && boundsX != boundsZ) {
      report("footprint", what + ": one direction for a footprint of " + std::to_string(boundsX) + " by " +
                              std::to_string(boundsZ) + " cells");
      continue;
    }
    for (size_t d = 0; d < subs.size(); ++d)
      for (const FrameRect& f : subs[d]) {
        // Direction d shows the footprint turned d quarter turns.
        const int z = d % 2 ? boundsX : boundsZ;
        const float width = kCellWidth / 2 * float(boundsX + boundsZ), bottom = kCellWidth / 4 * float(z);
        if (std::fabs(f.x0) > 1 || std::fabs(f.x1 - width) > 1 || std::fabs(f.y1 - bottom) > 1) {
          char text[160];
          std::snprintf(text, sizeof text, ": direction %zu draws (%.1f .. %.1f, bottom %.1f), the cells (0 .. %.1f, bottom %.1f)",
                        d, f.x0 + 0.0f, f.x1, f.y1, width, bottom);
          report("footprint", what + text);
        }
      }
  }
}

void walk(const std::string& folder, std::vector<std::string>& files) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string p = folder + "/" + n;
    if (n.size() > 4 && n.compare(n.size() - 4, 4, ".gvf") == 0) files.push_back(p);
    else if (n.find('.') == std::string::npos) walk(p, files);
  }
}

}  // namespace

void checkOccupantVisuals(const char* root, const CheckReport& report) {
  std::vector<std::string> files;
  walk(root, files);
  std::map<int32_t, Sprite> sprites;
  for (const std::string& f : files) checkOccupant(f, report, sprites);
}

void checkEdgeSprite(const char* gameFile, const CheckReport& report) {
  gvFileIter it(File::registerFilename(gameFile, true), GV_READ);
  if (!loaded(it)) {
    report("edge", std::string(gameFile) + " does not load");
    return;
  }
  HX_FILE_REF edge = -1;
  bool layer = false;
  auto visit = [&](auto& self) -> void {
    eachChild(it, [&] {
      if (it.getGroupType() && std::strcmp(it.getGroupType(), "Tarnwick::goTerrainLayer") == 0)
        layer = true, it.updateValue("EdgeSprite", edge);
      self(self);
    });
  };
  visit(visit);
  if (!layer) return;
  Sprite sprite;
  std::string why;
  if (!File::valid(edge)) why = "names no file";
  else if (readSprite(edge, sprite, why))
    for (const char* anim : {"Light", "Dark"}) {
      const auto at = std::find(sprite.names.begin(), sprite.names.end(), anim);
      if (at == sprite.names.end() || sprite.anims[size_t(at - sprite.names.begin())].empty())
        why += std::string(why.empty() ? "" : "; ") + "has no animation \"" + anim + "\" with frames";
    }
  if (!why.empty()) report("edge", "the terrain's \"EdgeSprite\" " + name(edge) + " " + why);
}

void checkPaletteRows(const char* gameFile, const CheckReport& report) {
  // The rows the city view reads, by palette index: the basic palette's
  // re-zone (8), demolish (10), zone (21 to 36) and plumbing (41 to 50) rows,
  // the data ramps (0 to 31), the land palettes' 256 rows, the underground
  // palette's and the water palettes' depths with the salt rows 32 deeper.
  static const int kRows[] = {51, 32, 32, 32, 256, 256, 256, 256, 256, 288, 288, 288, 288};
  gvFileIter it(File::registerFilename(gameFile, true), GV_READ);
  if (!loaded(it)) {
    report("palette", std::string(gameFile) + " does not load");
    return;
  }
  // The palette tables in file order, wherever they stand in the tree.
  std::vector<std::pair<std::string, HX_FILE_REF>> tables;
  auto visit = [&](auto& self) -> void {
    eachChild(it, [&] {
      if (it.getGroupType() && std::strcmp(it.getGroupType(), "Tarnwick::PaletteTable") == 0) {
        HX_FILE_REF f = -1;
        it.updateValue("PaletteFile", f);
        tables.emplace_back(it.getGroupName() ? it.getGroupName() : "", f);
      }
      self(self);
    });
  };
  visit(visit);
  for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
    if (i >= tables.size()) {
      report("palette", "palette " + std::to_string(i) + " is missing");
      continue;
    }
    uint32_t w = 0, h = 0;
    if (!pngSize(tables[i].second, w, h)) report("palette", tables[i].first + ": " + name(tables[i].second) + " does not load");
    else if (h < uint32_t(kRows[i]))
      report("palette", tables[i].first + ": " + std::to_string(h) + " rows; the view reads " + std::to_string(kRows[i]));
  }
}
