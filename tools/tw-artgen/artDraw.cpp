/*
 * Paints RGBA pictures from table rows. Buildings, plants, network pieces and vehicles are
 * modelled from polygons on a Canvas, which turns and projects them and settles overlap with a
 * depth buffer; drawRow and drawVehicle then trim the image and move the anchor along. Icons,
 * interface frames, textures, skylines and effects are painted straight into pixels, where the
 * order of calls decides what covers what. Colours stay RGB doubles until pack turns them into
 * bytes. Scattered detail comes from generators seeded by strings, so adding or reordering a draw
 * changes what follows it.
 */
#include "artDraw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace art {

namespace {

// Channels run from 0 to 255 but are not limited to it: shading may push them past the end, and
// pack clamps them when the colour becomes bytes.
struct RGB {
  double r, g, b;
};
RGB operator*(const RGB& c, double f) { return {c.r * f, c.g * f, c.b * f}; }
RGB operator+(const RGB& a, const RGB& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// Moves from a at t = 0 to b at t = 1: 100 and 200 at 0.25 give 125. t is not clamped, so callers
// keep it between 0 and 1.
RGB mixc(const RGB& a, const RGB& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// Takes 0xRRGGBB, the opposite byte order to pack. 0xE8D8B0 becomes red 232, green 216 and blue
// 176, and pack writes that as 0xFFB0D8E8; the two kinds of word must not be mixed.
RGB hex(uint32_t v) { return {double(v >> 16 & 255), double(v >> 8 & 255), double(v & 255)}; }

// Rounds first and clamps after, so 254.6 gives 255, 300 gives 255 and -5 gives 0.
uint8_t byteOf(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
// Red goes in the lowest byte and alpha in the highest, the layout that blend, over and resample
// take apart again. Alpha is not clamped as the channels are, so a caller has to pass 0 to 255.
uint32_t pack(const RGB& c, int a = 255) {
  return uint32_t(byteOf(c.r)) | uint32_t(byteOf(c.g)) << 8 | uint32_t(byteOf(c.b)) << 16 | uint32_t(a) << 24;
}

// Families: walls, roof, accent (signs, trims).
struct Family {
  const char* name;
  // Written as 0xRRGGBB for hex, not as packed pixels.
  uint32_t wall, roof, accent;
};
// The first entry doubles as the fallback of family(), so moving it changes how a row with an
// unlisted family looks.
const Family kFamilies[] = {
    {"res", 0xE8D8B0, 0xB0493A, 0x3E8E3E},       {"res2", 0xD8B890, 0x8A8A90, 0x3E8E3E},
    {"com", 0x8FB4D8, 0x5A6878, 0x2F5FB0},       {"com2", 0xB8C8D8, 0x4A5868, 0x2F5FB0},
    {"ind", 0xC8A060, 0x7A6A58, 0xD8B020},       {"ind2", 0x9A8878, 0x5E5048, 0xD8B020},
    {"agr", 0xC07848, 0x8A3A2A, 0x9AB040},       {"fire", 0xC8483A, 0x6A3A34, 0xE04020},
    {"police", 0x6A84B8, 0x3A4868, 0x2040A0},    {"health", 0xF0F0EC, 0x8A9AA8, 0xD02020},
    {"edu", 0xD8B478, 0x8A4A3A, 0x4060B0},       {"power", 0x9AA0A8, 0x5A6068, 0xF0D020},
    {"water", 0x7AA8C8, 0x4A6A88, 0x2080D0},     {"waste", 0x8A9468, 0x5A6048, 0x40A040},
    {"park", 0x7AB85A, 0x5A9A48, 0x3A7A2A},      {"landmark", 0xD8CCB0, 0x8A7A68, 0xC8A020},
    {"reward", 0xE0D0A0, 0x6A7A9A, 0xC8A020},    {"deal", 0x8A6A9A, 0x4A3A5A, 0xC040C0},
    {"transit", 0xB0A898, 0x6A5A48, 0x3060C0},   {"airport", 0xC8C8C0, 0x70747A, 0x2060C0},
    {"seaport", 0xA89880, 0x6A6058, 0x2070A0},   {"landfill", 0x8A7A5A, 0x6A5A3A, 0x5A4A2A},
    {"abandoned", 0x8A8884, 0x5A5854, 0x3A3834}, {"construction", 0xC8B080, 0xE0A020, 0x505050},
    {"rubble", 0x8A8278, 0x6A6258, 0x4A4238},    {"burnt", 0x4A4440, 0x2A2624, 0x8A3A20},
};
const char* const kFloraKinds[] = {"deciduous", "pine", "palm", "wetlands"};
const char* const kNetKinds[] = {"road",       "rail",       "pipe",       "power",  "road_rail",
                                 "power_road", "power_rail", "highway", "subway"};
// The names knownRoof accepts for rows other than networks. drawBuilding compares against the same
// spellings, and a name it has no branch for ends as a plain box with windows, as "flat" does.
const char* const kRoofs[] = {"flat",  "pitched", "stack", "tank",  "dome",  "spire",  "tower",  "lawn", "pond",
                              "field", "runway",  "apron", "mound", "pile",  "rubble", "frame",  "broken", "burnt",
                              "sail",  "solar",   "dock",  "crane", "arch",  "hangar", "stadium", "church",
                              "crater", "lot"};
// The names knownRoof accepts for networks. drawNetwork reads the digit in "slope0" to "slope7"
// and "damaged1" to "damaged3" by its position, so the text before the digit must keep its length.
const char* const kShapes[] = {"isolated", "end",  "straight", "corner", "tee",    "cross", "slope0", "slope1",
                               "slope2",   "slope3", "slope4", "slope5", "slope6", "slope7", "ramp",   "extension",
                               "span",     "tower", "tower_slope", "damaged1", "damaged2", "damaged3", "pillar"};
// "-" stands for no symbol. The other names need an entry in symbolRows, because drawIcon indexes
// the rows it gets back without testing for null.
const char* const kSymbols[] = {"-",     "cross", "flame", "badge", "book",  "drop", "bolt",  "leaf",
                                "plane", "anchor", "star", "dollar", "bus",  "train", "tree",  "up",
                                "down",  "query", "pause", "play",  "cloud", "bin",  "house", "grid", "dozer"};

template <size_t N>
bool in(const char* const (&list)[N], const std::string& s) {
  for (const char* n : list)
    if (s == n) return true;
  return false;
}

// An unlisted name gives the first family instead of an error; knownFamily is the check that tells
// the two cases apart.
const Family& family(const std::string& name) {
  for (const Family& f : kFamilies)
    if (name == f.name) return f;
  return kFamilies[0];
}

// A small deterministic generator, seeded by name. Each draw is a statement
// or declarator of its own: the order of a call's arguments (and of the
// operands of +) is left to the compiler, so two draws in one would give
// other pictures with another compiler.
struct Rng {
  // The seed text is folded in character by character in unsigned arithmetic, where overflow wraps
  // by definition, so a name starts the same sequence on every platform.
  uint32_t s;
  explicit Rng(const std::string& seed) : s(2166136261u) {
    for (char c : seed) s = (s ^ uint8_t(c)) * 16777619u;
  }
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    // The low bits of a generator of this form, with a power-of-two modulus, repeat after short
    // cycles, so the lowest eight are dropped.
    return s >> 8;
  }
  // Uses 16 bits, so the result runs from 0 to 65535/65536 and does not reach 1. Code that scales
  // it by a width therefore stays below that width.
  double unit() { return (next() & 0xFFFF) / 65536.0; }
};

struct V3 {
  double x, y, z;
};

// ---------------------------------------------------------------------------
// The canvas: a model in its own cells (x along W, z along D, y in height
// cells) turned by dir quarter turns and drawn with a depth buffer.

class Canvas {
public:
  // A quarter turn swaps the footprint's sides, and the image is sized for the turned one. A
  // building of 2 by 1 cells with dir 1 and 26 rows of headroom has m_rw 1 and m_rd 2: the image
  // is 48 wide, m_top is 8 + 26 = 34 and the height is 34 + 16 = 50.
  Canvas(int w, int d, int dir, int topTexels) : m_w(w), m_d(d), m_dir(dir) {
    m_rw = (dir & 1) ? d : w;
    m_rd = (dir & 1) ? w : d;
    img.w = 16 * (m_rw + m_rd);
    m_top = 8 * m_rw + topTexels;
    img.h = m_top + 8 * m_rd;
    img.px.assign(size_t(img.w) * img.h, 0);
    // Larger depth means nearer to the viewer, so the buffer starts far below anything a model can
    // reach.
    m_depth.assign(img.px.size(), -1e30);
  }
  Image img;
  // The row of the footprint's left corner: the view point (m_rw, 0, 0) projects to column 0 and
  // row m_top, which is why drawRow pairs this with an anchorX of 0.
  int anchorY() const { return m_top; }

  // The model point turned into view cells.
  V3 turn(const V3& p) const {
    // Applies one quarter turn at a time and swaps the extents after it, because the next turn
    // pivots on the turned footprint. With a 2 by 1 footprint and dir 1, the corner (2, 0) goes to
    // x = 1 - 0 = 1 and z = 2.
    double x = p.x, z = p.z, wd = m_w, dd = m_d;
    for (int i = 0; i < m_dir; ++i) {
      const double nx = dd - z, nz = x;
      x = nx, z = nz;
      std::swap(wd, dd);
    }
    return {x, p.y, z};
  }
  // One cell along x goes 16 pixels left and 8 down, one along z 16 right and 8 down, and one
  // height cell 16 up. poly inverts these formulas for its depth, so the two have to change
  // together.
  void screen(const V3& v, double& sx, double& sy) const {
    sx = (v.z - v.x + m_rw) * 16.0;
    sy = (v.x + v.z - m_rw) * 8.0 - v.y * 16.0 + m_top;
  }

  // A planar convex polygon in model space, lit by its normal.
  void poly(const std::vector<V3>& pts, const RGB& c, int alpha = 255, bool lit = true) {
    std::vector<V3> v;
    for (const V3& p : pts) v.push_back(turn(p));
    // Sums one term per edge (Newell's method), which gives the normal without picking three good
    // corners. Repeated corners add nothing, so a quad with two equal points works as a triangle.
    V3 n{0, 0, 0};
    for (size_t i = 0; i < v.size(); ++i) {
      const V3& a = v[i];
      const V3& b = v[(i + 1) % v.size()];
      n.x += (a.y - b.y) * (a.z + b.z);
      n.y += (a.z - b.z) * (a.x + b.x);
      n.z += (a.x - b.x) * (a.y + b.y);
    }
    const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // A polygon without area has no normal to divide by, so it is dropped here.
    if (len < 1e-12) return;
    n = {n.x / len, n.y / len, n.z / len};
    // The dot product with (1, 1, 1), the direction toward the viewer. Near zero means the polygon
    // is seen edge on and covers no area; leaving here also keeps the division by nf below away
    // from zero.
    const double facing = n.x + n.y + n.z;
    if (std::fabs(facing) < 1e-6) return;
    // Turns the normal toward the viewer, so the corners may be given in either winding. Faces
    // pointing away are still drawn and lose to nearer ones by depth.
    if (facing < 0) n = {-n.x, -n.y, -n.z};
    const double nf = n.x + n.y + n.z;
    const double planeC = n.x * v[0].x + n.y * v[0].y + n.z * v[0].z;
    // Light from above and the left: the top lit, the left (+x) face mid,
    // the right (+z) face shaded.
    const double light = std::clamp(0.58 + 0.42 * n.y + 0.22 * n.x, 0.45, 1.0);
    // A flat top has n.y = 1 and gets the full 1.0, a +x face 0.58 + 0.22 = 0.80 and a +z face
    // 0.58. With lit off the colour is used as it is, as the ground shadows do.
    const uint32_t colour = pack(lit ? c * light : c, alpha);
    std::vector<double> sx(v.size()), sy(v.size());
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (size_t i = 0; i < v.size(); ++i) {
      screen(v[i], sx[i], sy[i]);
      x0 = std::min(x0, sx[i]), x1 = std::max(x1, sx[i]), y0 = std::min(y0, sy[i]), y1 = std::max(y1, sy[i]);
    }
    // The bounding box is cut to the image, so the loops below index both buffers without a test
    // per pixel, and geometry outside the canvas is clipped.
    const int ix0 = std::max(0, int(std::floor(x0))), ix1 = std::min(img.w - 1, int(std::ceil(x1)));
    const int iy0 = std::max(0, int(std::floor(y0))), iy1 = std::min(img.h - 1, int(std::ceil(y1)));
    for (int py = iy0; py <= iy1; ++py)
      for (int px = ix0; px <= ix1; ++px) {
        const double cx = px + 0.5, cy = py + 0.5;
        // A pixel centre is outside when it lies to the left of one edge and to the right of
        // another. This needs no fixed winding, but it does need a convex outline. A centre within
        // 1e-9 of an edge counts as inside, so polygons sharing an edge leave no gap.
        bool pos = false, neg = false;
        for (size_t i = 0; i < v.size(); ++i) {
          const size_t j = (i + 1) % v.size();
          const double cr = (sx[j] - sx[i]) * (cy - sy[i]) - (sy[j] - sy[i]) * (cx - sx[i]);
          if (cr > 1e-9) pos = true;
          if (cr < -1e-9) neg = true;
        }
        if (pos && neg) continue;
        // The view ray through the pixel: (x0, 0, z0) + t (1, 1, 1).
        const double a = cx / 16.0 - m_rw, b = (cy - m_top) / 8.0 + m_rw;
        // a is z - x and b is x + z for the ground point under the pixel, so half their difference
        // is x and half their sum is z. Moving along (1, 1, 1) keeps the pixel: the two ground
        // axes push 16 pixels down per step and the height pulls 16 up.
        const double rx = (b - a) / 2, rz = (b + a) / 2;
        // Solves for the place where the view ray meets the polygon's plane. The depth is x + y +
        // z there, and each step of t adds 3 to it.
        const double t = (planeC - n.x * rx - n.z * rz) / nf;
        const double depth = rx + rz + 3 * t;
        double& zb = m_depth[size_t(py) * img.w + px];
        // The small margin lets a later polygon replace an earlier one in the same plane. Details
        // meant to lie on a surface are either drawn after it or lifted by a few thousandths of a
        // cell.
        if (depth < zb - 1e-4) continue;
        zb = depth;
        uint32_t& out = img.px[size_t(py) * img.w + px];
        // A translucent colour keeps its own alpha on an empty pixel, so a shadow outside the
        // footprint stays see-through; on a painted pixel it is mixed in. It has already written
        // its depth, so something farther away drawn later will not show through.
        if (alpha == 255 || (out >> 24) == 0) out = colour;
        else out = blend(out, colour);
      }
  }
  // Mixes the three colour channels by the upper alpha and keeps the lower pixel's alpha. With an
  // upper alpha of 51, a fifth, 200 under 100 gives 180.
  static uint32_t blend(uint32_t under, uint32_t over) {
    const double a = (over >> 24) / 255.0;
    uint32_t r = 0;
    for (int s = 0; s < 24; s += 8) r |= uint32_t(byteOf(((under >> s) & 255) * (1 - a) + ((over >> s) & 255) * a)) << s;
    return r | (under & 0xFF000000u);
  }
  void quad(V3 a, V3 b, V3 c, V3 d, const RGB& col, int alpha = 255) { poly({a, b, c, d}, col, alpha); }

  // An axis-aligned box; the top in its own colour.
  void box(double x0, double z0, double y0, double x1, double z1, double y1, const RGB& wall, const RGB& top) {
    // Draws the top and the four walls but no underside, which a viewer above cannot see. The two
    // walls facing away are drawn as well, since which ones those are depends on dir, and the
    // depth buffer hides them.
    quad({x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}, top);
    quad({x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}, wall);
    quad({x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}, wall);
    quad({x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}, wall);
    quad({x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, wall);
  }
  // An upright prism of n sides around (cx, cz).
  void cylinder(double cx, double cz, double r, double y0, double y1, const RGB& wall, const RGB& top, int n = 10) {
    std::vector<V3> cap;
    // Lays one wall panel for each side and collects the upper corner of its start, so after the
    // loop cap holds the n corners in order for one convex lid.
    for (int i = 0; i < n; ++i) {
      const double a0 = 2 * M_PI * i / n, a1 = 2 * M_PI * (i + 1) / n;
      quad({cx + r * std::cos(a0), y0, cz + r * std::sin(a0)}, {cx + r * std::cos(a1), y0, cz + r * std::sin(a1)},
           {cx + r * std::cos(a1), y1, cz + r * std::sin(a1)}, {cx + r * std::cos(a0), y1, cz + r * std::sin(a0)}, wall);
      cap.push_back({cx + r * std::cos(a0), y1, cz + r * std::sin(a0)});
    }
    poly(cap, top);
  }
  // A rectangle on the face of a box side: side 0 is x = at (facing -x), 1
  // x = at (+x), 2 z = at (-z), 3 z = at (+z); u runs along the side.
  void onSide(int side, double at, double u0, double u1, double y0, double y1, const RGB& c) {
    // Moves the rectangle 0.01 cells out of the wall. That is a hundred times the depth margin in
    // poly, so it shows on whichever walls face the viewer after the turn, whether it is drawn
    // before or after the wall.
    const double o = (side == 0 || side == 2) ? -0.01 : 0.01;
    if (side < 2) quad({at + o, y0, u0}, {at + o, y0, u1}, {at + o, y1, u1}, {at + o, y1, u0}, c);
    else quad({u0, y0, at + o}, {u1, y0, at + o}, {u1, y1, at + o}, {u0, y1, at + o}, c);
  }
  void ground(double x0, double z0, double x1, double z1, const RGB& c, double y = 0.0) {
    quad({x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}, c);
  }
  // A round crown in screen space around a model point, lit from the left.
  void blob(const V3& centre, double r, const RGB& c) {
    const V3 v = turn(centre);
    double sx, sy;
    screen(v, sx, sy);
    // The whole disc has one depth: the centre's own plus its radius in cells, 16 pixels counting
    // as one. The crown so stands in front of the trunk it sits on.
    const double depth = v.x + v.y + v.z + r / 16.0;
    for (int py = std::max(0, int(sy - r - 1)); py <= std::min(img.h - 1, int(sy + r + 1)); ++py)
      for (int px = std::max(0, int(sx - r - 1)); px <= std::min(img.w - 1, int(sx + r + 1)); ++px) {
        const double dx = (px + 0.5 - sx) / r, dy = (py + 0.5 - sy) / r;
        if (dx * dx + dy * dy > 1) continue;
        double& zb = m_depth[size_t(py) * img.w + px];
        if (depth < zb - 1e-4) continue;
        zb = depth;
        // The centre gets 0.75, the upper left more and the lower right less. At dx = dy = -0.6
        // the sum is 1.32, which the clamp holds at 1.15; pack then limits channels that pass 255.
        const double lit = std::clamp(0.75 - 0.45 * dx - 0.5 * dy, 0.45, 1.15);
        img.px[size_t(py) * img.w + px] = pack(c * lit);
      }
  }
  // Screen-space pixels above everything at a model point (signs, symbols).
  void stamp(const V3& at, int ox, int oy, int w, int h, const uint32_t* pixels) {
    // Neither tests nor writes depth, so a polygon drawn later could cover the stamp; drawBuilding
    // therefore does this as its last step. Pixels with zero alpha are left out, and parts beyond
    // the image are clipped.
    double sx, sy;
    screen(turn(at), sx, sy);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int px = int(sx) + ox + x, py = int(sy) + oy + y;
        if (px < 0 || py < 0 || px >= img.w || py >= img.h || !(pixels[y * w + x] >> 24)) continue;
        img.px[size_t(py) * img.w + px] = pixels[y * w + x];
      }
  }
  int rw() const { return m_rw; }

private:
  // m_w and m_d are the model's own footprint, m_rw and m_rd the footprint after the turn, and
  // m_top the row that anchorY returns.
  int m_w, m_d, m_dir, m_rw, m_rd, m_top;
  // One value per pixel of img, in the same order, holding the depth of what was last painted
  // there.
  std::vector<double> m_depth;
};

// ---------------------------------------------------------------------------
// Sign font (3 by 5) and symbols (7 by 7).

const char* glyph(char c) {
  // Fifteen characters a glyph, three to a row from the top, with '1' for ink: 'A' reads 010, 101,
  // 111, 101, 101.
  static const struct {
    char c;
    const char* rows;
  } kGlyphs[] = {
      {'A', "010101111101101"}, {'B', "110101110101110"}, {'C', "011100100100011"}, {'D', "110101101101110"},
      {'E', "111100110100111"}, {'F', "111100110100100"}, {'G', "011100101101011"}, {'H', "101101111101101"},
      {'I', "111010010010111"}, {'J', "001001001101010"}, {'K', "101101110101101"}, {'L', "100100100100111"},
      {'M', "101111111101101"}, {'N', "110101101101101"}, {'O', "010101101101010"}, {'P', "110101110100100"},
      {'Q', "010101101110011"}, {'R', "110101110101101"}, {'S', "011100010001110"}, {'T', "111010010010010"},
      {'U', "101101101101111"}, {'V', "101101101101010"}, {'W', "101101111111101"}, {'X', "101101010101101"},
      {'Y', "101101010010010"}, {'Z', "111001010100111"}, {'0', "111101101101111"}, {'1', "010110010010111"},
      {'2', "110001010100111"}, {'3', "110001010001110"}, {'4', "101101111001001"}, {'5', "111100110001110"},
      {'6', "011100111101111"}, {'7', "111001010010010"}, {'8', "111101111101111"}, {'9', "111101111001110"},
  };
  for (const auto& g : kGlyphs)
    if (g.c == c) return g.rows;
  // Lower-case letters, spaces and signs have no entry and come out blank, with the full fifteen
  // characters so that callers can index the result.
  return "000000000000000";
}

// Returns 49 characters, seven to a row, or null for a name without an entry. "-" has none, and
// signPixels uses that null to leave the symbol out.
const char* symbolRows(const std::string& s) {
  static const struct {
    const char* name;
    const char* rows;  // 7 rows of 7: '.' clear, 'a' accent, 'w' white, 'k' dark, 'y' yellow
  } kSym[] = {
      {"cross", "wwwwwww" "wwaaaww" "wwaaaww" "waaaaaw" "wwaaaww" "wwaaaww" "wwwwwww"},
      {"flame", "...y..." "..yy..." "..yay.." ".yaaay." ".yaaay." "yaaaaay" ".yaaay."},
      {"badge", "...y..." "..yyy.." "yyyyyyy" ".yyayy." "..yyy.." ".yy.yy." "yy...yy"},
      {"book", "......." "aaa.aaa" "awa.awa" "awa.awa" "awa.awa" "aaaaaaa" "......."},
      {"drop", "...a..." "..aaa.." "..aaa.." ".aawaa." ".aawaa." ".aaaaa." "..aaa.."},
      {"bolt", "....yy." "...yy.." "..yy..." ".yyyyy." "...yy.." "..yy..." ".yy...."},
      {"leaf", "...a..." "..aaa.." ".aaaaa." "aaaaaaa" ".aaaaa." "...k..." "...k..."},
      {"plane", "...a..." "...a..." ".aaaaa." "aaaaaaa" "...a..." "..aaa.." "......."},
      {"anchor", "...k..." "..kkk.." "...k..." "...k..." "k..k..k" ".kkkkk." "......."},
      {"star", "...y..." "...y..." "yyyyyyy" ".yyyyy." "..yyy.." ".yy.yy." "y.....y"},
      {"dollar", "...y..." ".yyyyy." "yy.y..." ".yyyyy." "...y.yy" ".yyyyy." "...y..."},
      {"bus", ".aaaaa." "awwwwwa" "awwwwwa" "aaaaaaa" "aaaaaaa" ".k...k." "......."},
      {"train", "..aaa.." ".awwwa." ".awwwa." ".aaaaa." ".aaaaa." "k.k.k.k" "kkkkkkk"},
      {"tree", "..aaa.." ".aaaaa." "aaaaaaa" "aaaaaaa" ".aaaaa." "...k..." "..kkk.."},
      {"up", "...w..." "..www.." ".wwwww." "wwwwwww" "..www.." "..www.." "..www.."},
      {"down", "..www.." "..www.." "..www.." "wwwwwww" ".wwwww." "..www.." "...w..."},
      {"query", ".kkk..." "kwwwk.." "kwwwk.." "kwwwk.." ".kkkk.." "....kk." ".....kk"},
      {"pause", "......." ".ww.ww." ".ww.ww." ".ww.ww." ".ww.ww." ".ww.ww." "......."},
      {"play", ".w....." ".www..." ".wwwww." ".wwwwww" ".wwwww." ".www..." ".w....."},
      {"cloud", "......." "..kk..." ".kkkk.." "kkkkkkk" "kkkkkkk" "......." "k.k.k.."},
      {"bin", "..kkk.." "kkkkkkk" ".wkwkw." ".wkwkw." ".wkwkw." ".wkwkw." ".kkkkk."},
      {"house", "...y..." "..yyy.." ".yyyyy." "yyyyyyy" ".ww.ww." ".ww.kk." ".ww.kk."},
      {"grid", "aa.ww.y" "aa.ww.y" "......." "yy.aa.w" "yy.aa.w" "......." "ww.yy.a"},
      {"dozer", "......." "..kkk.." "..kwk.." "yyyyyy." "yyyyyyk" "kkkkk.k" "k.k.k.."},
  };
  for (const auto& g : kSym)
    if (s == g.name) return g.rows;
  return nullptr;
}

// A sign: the label in dark letters on a pale board, or the symbol alone.
std::vector<uint32_t> signPixels(const std::string& label, const std::string& symbol, const RGB& accent, int& w, int& h) {
  const bool hasLabel = label != "-";
  const char* sym = symbolRows(symbol);
  const int lw = hasLabel ? labelWidth(label) : 0;
  // The frame takes 2 columns and a symbol 8, seven plus a gap. A symbol alone gives a board of 10
  // by 9, and a label alone is two wider than its text and 7 high.
  w = std::max(lw, 0) + (sym ? 8 : 0) + 2;
  h = sym ? 9 : 7;
  std::vector<uint32_t> px(size_t(w) * h, pack(hex(0xF4F0E0)));
  for (int x = 0; x < w; ++x) px[x] = px[size_t(h - 1) * w + x] = pack(hex(0x303030));
  for (int y = 0; y < h; ++y) px[size_t(y) * w] = px[size_t(y) * w + w - 1] = pack(hex(0x303030));
  int x = 1;
  if (sym) {
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 7; ++c) {
        const char k = sym[r * 7 + c];
        const RGB col = k == 'a' ? accent : k == 'w' ? hex(0xFFFFFF) : k == 'y' ? hex(0xF0B020) : hex(0x202020);
        if (k != '.') px[size_t(r + 1) * w + x + c] = pack(col);
      }
    x += 8;
  }
  if (hasLabel) {
    // Centres the five text rows: they start at row 2 on a board 9 high and at row 1 on one 7
    // high, clear of the frame either way.
    const int y0 = (h - 5) / 2;
    for (char ch : label) {
      const char* g = glyph(ch);
      for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 3; ++c)
          if (g[r * 3 + c] == '1') px[size_t(y0 + r) * w + x + 1 + c] = pack(hex(0x202020));
      // Three columns of letter and one of space; a character without a glyph still takes its
      // place.
      x += 4;
    }
  }
  return px;
}

// ---------------------------------------------------------------------------
// Buildings.

void tree(Canvas& cv, double x, double z, double size, const RGB& crown, bool pine = false) {
  // Shadow to the lower right, trunk, crown.
  const double s = 0.12 * size;
  // The shadow lies 0.004 cells above the ground, enough to win over it by depth. It is unlit and
  // has alpha 70, so the ground's colour shows through.
  cv.poly({{x - s, 0.004, z}, {x, 0.004, z + s * 2.2}, {x + s, 0.004, z + s * 2.2}, {x + s * 0.6, 0.004, z - s * 0.4}},
          hex(0x000000), 70, false);
  cv.box(x - 0.02, z - 0.02, 0, x + 0.02, z + 0.02, 0.35 * size, hex(0x6A4A2A), hex(0x6A4A2A));
  if (pine) {
    // Three discs stacked into a cone: at size 1 they sit at heights 0.35, 0.57 and 0.79 with
    // radii of 5.5, 4 and 2.5 pixels, each a little darker than the one below.
    for (int i = 0; i < 3; ++i)
      cv.blob({x, (0.35 + 0.22 * i) * size, z}, (5.5 - 1.5 * i) * size, crown * (1.0 - 0.05 * i));
  } else {
    cv.blob({x, 0.55 * size, z}, 7.0 * size, crown);
  }
}

// Spreads panes evenly over the four walls from the ground up to y1. It draws the panes alone, so
// the caller puts up the box with the same bounds.
void windowsOn(Canvas& cv, double x0, double z0, double x1, double z1, double y1, int rowsPerCell,
               const RGB& glass, bool front, const RGB& door) {
  if (rowsPerCell <= 0) return;
  // Whole rows share the height: 2 cells at 2 rows a cell give 4 bands of 0.5. The small addition
  // keeps a product that lands just under a whole number from losing a row, and a low wall still
  // gets one.
  const int rows = std::max(1, int(std::floor(y1 * rowsPerCell + 1e-6)));
  const double band = y1 / rows;
  for (int side = 0; side < 4; ++side) {
    const double len = side < 2 ? z1 - z0 : x1 - x0;
    const double u0 = side < 2 ? z0 : x0;
    const double at = side == 0 ? x0 : side == 1 ? x1 : side == 2 ? z0 : z1;
    // About one column for each 0.22 cells, and at least one. A wall 0.84 long gets 3 columns 0.28
    // apart; a pane fills the middle half of its column and 35 to 80 percent of its band.
    const int cols = std::max(1, int(len / 0.22));
    const double step = len / cols;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        const double wy0 = r * band + band * 0.35, wy1 = r * band + band * 0.8;
        // Leaves out the ground-floor pane at the middle of the +x wall, where the door goes.
        if (front && side == 1 && r == 0 && c == cols / 2) continue;
        cv.onSide(side, at, u0 + c * step + step * 0.25, u0 + c * step + step * 0.75, wy0, wy1, glass);
      }
  }
  if (front) {
    // The front door, on the +x side: it shows which way the building faces.
    const double mid = (z0 + z1) / 2, h = std::min(0.45, y1 * 0.5);
    cv.onSide(1, x1, mid - 0.09, mid + 0.09, 0, h, door);
  }
}

void gable(Canvas& cv, double x0, double z0, double x1, double z1, double y0, double y1, const RGB& roof,
           const RGB& wall) {
  // The ridge follows the longer side, and x when both are equal. y0 is the height of the eaves
  // and y1 that of the ridge. The slopes reach 0.04 past the walls, while the end triangles stay
  // flush with them.
  const bool alongX = (x1 - x0) >= (z1 - z0);
  const double o = 0.04;
  if (alongX) {
    const double m = (z0 + z1) / 2;
    cv.quad({x0 - o, y0, z0 - o}, {x1 + o, y0, z0 - o}, {x1 + o, y1, m}, {x0 - o, y1, m}, roof);
    cv.quad({x0 - o, y0, z1 + o}, {x1 + o, y0, z1 + o}, {x1 + o, y1, m}, {x0 - o, y1, m}, roof);
    cv.poly({{x0, y0, z0}, {x0, y0, z1}, {x0, y1, m}}, wall);
    cv.poly({{x1, y0, z0}, {x1, y0, z1}, {x1, y1, m}}, wall);
  } else {
    const double m = (x0 + x1) / 2;
    cv.quad({x0 - o, y0, z0 - o}, {x0 - o, y0, z1 + o}, {m, y1, z1 + o}, {m, y1, z0 - o}, roof);
    cv.quad({x1 + o, y0, z0 - o}, {x1 + o, y0, z1 + o}, {m, y1, z1 + o}, {m, y1, z0 - o}, roof);
    cv.poly({{x0, y0, z0}, {x1, y0, z0}, {m, y1, z0}}, wall);
    cv.poly({{x0, y0, z1}, {x1, y0, z1}, {m, y1, z1}}, wall);
  }
}

// Zone buildings show no door: square ones then look alike in opposite
// directions and share their frames.
bool zoneFamily(const std::string& f) {
  return f == "res" || f == "res2" || f == "com" || f == "com2" || f == "ind" || f == "ind2" || f == "agr";
}

// Pixels of headroom above the 16 per storey that drawRow allows. A stack on a building of height
// 2 gets 24 + 16 = 40. Too little would clip the chimney or spire at the image's upper edge; too
// much costs nothing, since drawRow cuts empty rows.
int extraTop(const Row& r) {
  if (r.roof == "stack" || r.roof == "spire" || r.roof == "sail" || r.roof == "crane" || r.roof == "church")
    return 24 + 8 * r.h;
  if (r.roof == "dome" || r.roof == "tower") return 20;
  return 10;
}

// The roof name picks the whole construction: flat grounds first, then heaps and bare lots, then
// houses, which share a wall box and add their roof afterwards. Random detail is seeded by the
// row's name, so renaming a row rearranges it. The sign comes last, on top of everything.
void drawBuilding(Canvas& cv, const Row& r) {
  const Family& f = family(r.family);
  Rng rng(r.name);
  const RGB wall = hex(f.wall), roof = hex(f.roof), accent = hex(f.accent);
  const RGB glass = r.family == "abandoned" || r.family == "burnt" ? hex(0x202020) : hex(0x3A5A7A);
  const RGB pale = mixc(glass, hex(0xF0E8B0), 0.35);
  const double W = r.w, D = r.d, H = r.h;
  // The strip of lot left free round the walls: 0.08 on a single cell, 0.12 when the shorter side
  // is 2 and 0.3 from 3 cells up.
  const double m = std::min(W, D) >= 3 ? 0.3 : std::min(0.12, 0.08 * std::min(W, D));
  const std::string& k = r.roof;
  const RGB lot = (r.family == "res" || r.family == "res2" || r.family == "park" || r.family == "landmark" ||
                   r.family == "reward" || r.family == "edu")
                      ? hex(0x6FA84A)
                      : hex(0xA8A49A);
  if (k == "lawn" || k == "pond" || k == "field") {
    cv.ground(0, 0, W, D, k == "field" ? hex(0x8A6A3A) : hex(0x6FA84A));
    if (k == "field") {
      // Six furrows a cell, so 12 on a field two cells wide, lifted by 0.005 to lie over the soil.
      for (int i = 0; i < int(W * 6); ++i)
        cv.ground(i / 6.0 + 0.03, 0.05, i / 6.0 + 0.11, D - 0.05, hex(0x9AB040), 0.005);
      cv.box(0.1, 0.1, 0, 0.1 + 0.3 * std::min(W, D), 0.1 + 0.25 * std::min(W, D), 0.4, wall, roof);
    } else {
      if (k == "pond") cv.poly({{W * 0.2, 0.005, D * 0.3}, {W * 0.5, 0.005, D * 0.15}, {W * 0.85, 0.005, D * 0.45},
                                {W * 0.7, 0.005, D * 0.85}, {W * 0.3, 0.005, D * 0.8}},
                               hex(0x3A7AC0));
      cv.ground(W * 0.45, 0, W * 0.55, D, hex(0xC8B890), 0.004);
      // Two trees for each cell of area: a 2 by 2 lawn tries 8. On a pond the number is an upper
      // bound, as some places are skipped.
      const int trees = int(W * D * 2);
      for (int i = 0; i < trees; ++i) {
        const double x = 0.15 + rng.unit() * (W - 0.3), z = 0.15 + rng.unit() * (D - 0.3);
        // Tests the box round the pond, not its outline. A skipped tree has used its two position
        // draws but not the size draw, which would shift the places after it if the order changed.
        if (k == "pond" && x > W * 0.2 && x < W * 0.85 && z > D * 0.15 && z < D * 0.85) continue;
        tree(cv, x, z, 0.9 + 0.3 * rng.unit(), hex(0x3E8A34));
      }
      if (H > 1) cv.box(W * 0.4, D * 0.4, 0, W * 0.6, D * 0.6, H * 0.5, wall, roof);
    }
  } else if (k == "runway" || k == "apron" || k == "dock") {
    const RGB base = k == "runway" ? hex(0x4A4C50) : k == "apron" ? hex(0x9A9C9A) : hex(0x8A7A62);
    if (k == "dock") cv.box(0, 0, -0.2, W, D, 0.1, hex(0x5A4A3A), base);
    else cv.ground(0, 0, W, D, base);
    if (k == "runway")
      for (int i = 0; i < int(W * 3); ++i) cv.ground(i / 3.0 + 0.05, D / 2 - 0.03, i / 3.0 + 0.2, D / 2 + 0.03, hex(0xF0F0F0), 0.005);
    if (k == "dock")
      for (int i = 0; i < int(W * 2); ++i) cv.cylinder(i / 2.0 + 0.25, 0.1, 0.04, 0.1, 0.25, hex(0x303030), hex(0x303030), 6);
  } else if (k == "mound" || k == "pile") {
    const double top = k == "mound" ? 0.5 : 0.25;
    cv.ground(0, 0, W, D, hex(0x7A6A4A));
    // Four slopes rise from near the edge to a flat top over the middle 40 percent of each side.
    // Every slope has two parallel edges, so its four corners lie in one plane, as poly needs.
    cv.quad({0.05, 0.01, 0.05}, {W - 0.05, 0.01, 0.05}, {W * 0.7, top, D * 0.3}, {W * 0.3, top, D * 0.3}, wall);
    cv.quad({W - 0.05, 0.01, 0.05}, {W - 0.05, 0.01, D - 0.05}, {W * 0.7, top, D * 0.7}, {W * 0.7, top, D * 0.3}, wall);
    cv.quad({0.05, 0.01, D - 0.05}, {W - 0.05, 0.01, D - 0.05}, {W * 0.7, top, D * 0.7}, {W * 0.3, top, D * 0.7}, wall);
    cv.quad({0.05, 0.01, 0.05}, {0.05, 0.01, D - 0.05}, {W * 0.3, top, D * 0.7}, {W * 0.3, top, D * 0.3}, wall);
    cv.ground(W * 0.3, D * 0.3, W * 0.7, D * 0.7, roof, top);
  } else if (k == "crater") {
    // Scorched ground, a raised rim round a bowl and its glowing floor, rocks
    // thrown onto the rim.
    const double cx = W / 2, cz = D / 2, R = std::min(W, D) * 0.47;
    // Gives a 16-sided ring round the centre at one height. Sixteen even steps keep it convex, so
    // it can go to poly as a filled disc.
    const auto ring = [&](double rad, double y) {
      std::vector<V3> p;
      for (int i = 0; i < 16; ++i) {
        const double a = 2 * M_PI * i / 16;
        p.push_back({cx + rad * std::cos(a), y, cz + rad * std::sin(a)});
      }
      return p;
    };
    cv.ground(0, 0, W, D, mixc(wall, hex(0x6A5A48), 0.5));
    // Three filled discs, each smaller and 0.005 higher than the last, so the inner ones win by
    // depth and what remains of the outer ones reads as rim and bowl.
    cv.poly(ring(R, 0.05), wall);
    cv.poly(ring(R * 0.8, 0.055), roof);
    cv.poly(ring(R * 0.4, 0.06), accent);
    // Three rocks a cell, thrown 0.8 to 1.15 radii from the centre, so they straddle the rim and
    // leave the floor free.
    for (int i = 0; i < int(W * D * 3); ++i) {
      const double a = 2 * M_PI * rng.unit(), d = R * (0.8 + 0.35 * rng.unit()), s = 0.05 + 0.08 * rng.unit();
      const double x = cx + d * std::cos(a), z = cz + d * std::sin(a);
      const double tone = rng.unit(), h = 0.06 + 0.06 * rng.unit();
      cv.box(x, z, 0, x + s, z + s * 0.8, h, mixc(wall, roof, tone), wall);
    }
  } else if (k == "lot") {
    // A cleared lot: bare ground in the family's colour, patches and bits on it.
    cv.ground(0, 0, W, D, wall);
    // Six patches a cell, taking the roof and accent colours in turn. They share one height, so
    // where two overlap the later one shows.
    for (int i = 0; i < int(W * D * 6); ++i) {
      const double x = 0.05 + rng.unit() * (W - 0.2), z = 0.05 + rng.unit() * (D - 0.2), s = 0.05 + 0.1 * rng.unit();
      cv.ground(x, z, x + s, z + s * 0.7, i & 1 ? roof : accent, 0.004);
    }
  } else if (k == "rubble") {
    cv.ground(0, 0, W, D, hex(0x8A8478));
    for (int i = 0; i < int(W * D * 7); ++i) {
      const double x = 0.1 + rng.unit() * (W - 0.3), z = 0.1 + rng.unit() * (D - 0.3), s = 0.06 + 0.1 * rng.unit();
      const double tone = rng.unit(), h = 0.05 + 0.08 * rng.unit();
      cv.box(x, z, 0, x + s, z + s * 0.8, h, mixc(wall, accent, tone), wall);
    }
  } else {
    cv.ground(0, 0, W, D, lot);
    double bx0 = m, bz0 = m, bx1 = W - m, bz1 = D - m;
    double top = H;
    // A pitched house of height 1 has walls of 0.55 and one of height 2 walls of 1.55; the gable
    // added further down fills the rest up to H.
    if (k == "pitched") top = std::max(0.55, H - 0.45);
    if (k == "stack" || k == "tank" || k == "hangar") top = std::max(0.6, H * 0.6);
    if (k == "tower") bx0 = W * 0.3, bz0 = D * 0.3, bx1 = W * 0.7, bz1 = D * 0.7;
    if (k == "frame") {
      // Bare floor slabs every half cell, four of them at height 2, between corner posts and with
      // a crane standing inside.
      for (double y = 0; y < H; y += 0.5) cv.box(bx0, bz0, y, bx1, bz1, y + 0.06, hex(0x909090), hex(0xB0B0B0));
      for (int i = 0; i < 4; ++i) {
        const double x = i & 1 ? bx1 - 0.06 : bx0, z = i & 2 ? bz1 - 0.06 : bz0;
        cv.box(x, z, 0, x + 0.06, z + 0.06, H, hex(0xE0A020), hex(0xE0A020));
      }
      cv.box(bx0 + 0.1, bz0 + 0.1, 0, bx0 + 0.16, bz0 + 0.16, H + 0.8, hex(0xE0B020), hex(0xE0B020));
      cv.box(bx0 + 0.1, bz0 + 0.1, H + 0.7, bx1, bz0 + 0.16, H + 0.76, hex(0xE0B020), hex(0xE0B020));
      // Leaves before the roof and sign code, so a building frame carries no label or symbol.
      return;
    }
    // Lowers the walls to 40 percent of the height, but not under 0.3. The body is then drawn by
    // the common branch below and gets its black floor and one standing wall afterwards.
    if (k == "burnt") top = std::max(0.3, H * 0.4);
    if (k == "arch") {
      // Two piers under an attic, the passage between them along x, with
      // cornices and dark inset panels.
      const double pier = (bz1 - bz0) * 0.3, spring = H * 0.62;
      // At height 2 the piers end at 1.24, a cornice reaches 1.32, the attic goes on to 1.9 and a
      // second cornice closes at 2. The cornices stick out 0.04 and 0.05 beyond the walls.
      cv.box(bx0, bz0, 0, bx1, bz0 + pier, spring, wall, roof);
      cv.box(bx0, bz1 - pier, 0, bx1, bz1, spring, wall, roof);
      cv.box(bx0 - 0.04, bz0 - 0.04, spring, bx1 + 0.04, bz1 + 0.04, spring + 0.08, roof, roof);
      cv.box(bx0, bz0, spring + 0.08, bx1, bz1, H - 0.1, wall, wall);
      cv.box(bx0 - 0.05, bz0 - 0.05, H - 0.1, bx1 + 0.05, bz1 + 0.05, H, roof, roof);
      for (double z : {bz0 + pier * 0.2, bz1 - pier * 0.8})
        cv.onSide(1, bx1, z, z + pier * 0.6, spring * 0.2, spring * 0.8, wall * 0.7);
      cv.onSide(1, bx1, bz0 + (bz1 - bz0) * 0.3, bz1 - (bz1 - bz0) * 0.3, spring + 0.2, H - 0.25, accent);
      cv.ground(bx0 - 0.1, bz0 + pier, bx1 + 0.1, bz1 - pier, hex(0xB8B0A0), 0.006);
    } else if (k == "church") {
      // A nave with a pitched roof and a tower with a spire at its front (+x).
      const double zc = (bz0 + bz1) / 2, nave = (bz1 - bz0) * 0.32, tw = (bz1 - bz0) * 0.22;
      // At height 3 the eaves are at 0.96, the ridge at 1.5 and the tower ends at 2.16. The spire
      // goes to H + 1.2 = 4.2, which is why extraTop gives a church the larger headroom.
      const double eaves = H * 0.32, ridge = H * 0.5, towerTop = H * 0.72;
      cv.box(bx0, zc - nave, 0, bx1 - 2 * tw, zc + nave, eaves, wall, wall);
      windowsOn(cv, bx0, zc - nave, bx1 - 2 * tw, zc + nave, eaves, 1, hex(0x5A4A8A), false, wall);
      gable(cv, bx0, zc - nave, bx1 - 2 * tw, zc + nave, eaves, ridge, roof, wall);
      cv.box(bx1 - 2 * tw, zc - tw, 0, bx1, zc + tw, towerTop, wall, roof);
      cv.onSide(1, bx1, zc - tw * 0.45, zc + tw * 0.45, towerTop * 0.55, towerTop * 0.75, hex(0x5A4A8A));
      cv.onSide(1, bx1, zc - tw * 0.3, zc + tw * 0.3, 0, towerTop * 0.22, hex(0x4A3A2A));
      const double cx = bx1 - tw;
      cv.poly({{cx - tw, towerTop, zc - tw}, {cx + tw, towerTop, zc - tw}, {cx, H + 1.2, zc}}, roof);
      cv.poly({{cx + tw, towerTop, zc - tw}, {cx + tw, towerTop, zc + tw}, {cx, H + 1.2, zc}}, roof);
      cv.poly({{cx - tw, towerTop, zc + tw}, {cx + tw, towerTop, zc + tw}, {cx, H + 1.2, zc}}, roof);
      cv.poly({{cx - tw, towerTop, zc - tw}, {cx - tw, towerTop, zc + tw}, {cx, H + 1.2, zc}}, roof);
    } else if (k == "sail" && r.family != "power") {
      // A windmill: a tapering round body, a cap, four sails on its front.
      const double cx = W / 2, cz = D / 2, top = H * 0.6;
      // Four stacked drums, each a quarter of the body's height, with radii of 0.34, 0.29, 0.24
      // and 0.19, make the taper.
      for (int i = 0; i < 4; ++i)
        cv.cylinder(cx, cz, 0.34 - 0.05 * i, top * i / 4, top * (i + 1) / 4, wall, wall, 10);
      for (int i = 0; i < 3; ++i) cv.cylinder(cx, cz, 0.2 * (1 - i / 3.0), top + 0.15 * i, top + 0.15 * (i + 1), roof, roof, 10);
      const double hub = top - 0.1, fx = cx + 0.36;
      for (int a = 0; a < 4; ++a) {
        // The sails stand at 45 degrees and then every quarter turn. px and py are the offset
        // square to the sail, so adding and subtracting them gives its two long edges.
        const double ang = M_PI / 4 + a * M_PI / 2, ca = std::cos(ang), sa = std::sin(ang), len = 0.9;
        const double px = -sa * 0.09, py = ca * 0.09;
        cv.quad({fx, hub + sa * 0.1 + px, cz + ca * 0.1 + py}, {fx, hub + sa * len + px, cz + ca * len + py},
                {fx, hub + sa * len - px, cz + ca * len - py}, {fx, hub + sa * 0.1 - px, cz + ca * 0.1 - py},
                hex(0xE8E0D0));
        // The dark spar is a fifth as wide as the sail and 0.01 further out, so it wins by depth
        // and the pale cloth shows on both sides.
        cv.quad({fx + 0.01, hub + sa * 0.05 + px * 0.2, cz + ca * 0.05 + py * 0.2}, {fx + 0.01, hub + sa * len + px * 0.2, cz + ca * len + py * 0.2},
                {fx + 0.01, hub + sa * len - px * 0.2, cz + ca * len - py * 0.2}, {fx + 0.01, hub + sa * 0.05 - px * 0.2, cz + ca * 0.05 - py * 0.2},
                hex(0x5A4030));
      }
      cv.onSide(1, cx + 0.33, cz - 0.08, cz + 0.08, 0, 0.35, hex(0x4A3A2A));
    } else if (k == "sail" || k == "solar") {
      for (int i = 0; i < int(W * D * (k == "solar" ? 6 : 1)); ++i) {
        const double x = k == "sail" ? W / 2 : 0.15 + (i % int(W * 2)) * 0.5, z = k == "sail" ? D / 2 : 0.15 + (i / int(W * 2)) * 0.5;
        if (k == "solar") cv.quad({x, 0.05, z}, {x + 0.35, 0.05, z}, {x + 0.35, 0.2, z + 0.3}, {x, 0.2, z + 0.3}, hex(0x2A4A8A));
        else {
          // A white mast, a nacelle and three broad blades facing +x.
          cv.cylinder(x, z, 0.06, 0, H + 1, hex(0xE8E8E8), hex(0xE8E8E8), 6);
          cv.box(x - 0.12, z - 0.06, H + 0.95, x + 0.1, z + 0.06, H + 1.1, hex(0xE0E0E0), hex(0xF0F0F0));
          for (int b = 0; b < 3; ++b) {
            // One blade points straight up and the others follow at thirds of a turn. The two
            // outer corners coincide, so the quad narrows to a point at the tip.
            const double ang = M_PI / 2 + b * 2 * M_PI / 3, ca = std::cos(ang), sa = std::sin(ang), len = 1.0;
            const double hy = H + 1.02, px = -sa * 0.07, py = ca * 0.07;
            cv.quad({x + 0.11, hy + sa * 0.05 + px, z + ca * 0.05 + py}, {x + 0.11, hy + sa * len, z + ca * len},
                    {x + 0.11, hy + sa * len, z + ca * len}, {x + 0.11, hy + sa * 0.05 - px, z + ca * 0.05 - py},
                    hex(0xF4F4F4));
          }
        }
      }
      if (k == "solar") cv.box(W - 0.4, D - 0.4, 0, W - 0.1, D - 0.1, 0.4, wall, roof);
    } else if (k == "stadium") {
      cv.box(bx0, bz0, 0, bx1, bz1, H * 0.5, wall, roof);
      cv.ground(bx0 + 0.3, bz0 + 0.3, bx1 - 0.3, bz1 - 0.3, hex(0x4FA83A), H * 0.5 + 0.01);
    } else {
      const RGB body = k == "broken" ? mixc(wall, hex(0x808080), 0.5) : wall;
      // One random bit decides between dark panes and panes tinted by light. A broken building
      // takes no draw for this, since its panes are near black anyway.
      const RGB panes = k == "broken" ? hex(0x1A1A1A) : (rng.next() & 1 ? glass : pale);
      // Zone towers of four cells and more step back above a cornice (by
      // shape alone: zone buildings drawn alike share their frames).
      const bool setback = zoneFamily(r.family) && k == "flat" && H >= 4;
      // A tower of 4 cells steps back at round(2.8) = 3 and one of 6 at round(4.2) = 4. The upper
      // part is drawn in by 14 percent of the shorter side.
      const double base = setback ? std::round(top * 0.7) : top, in = std::min(bx1 - bx0, bz1 - bz0) * 0.14;
      cv.box(bx0, bz0, 0, bx1, bz1, base, body, k == "pitched" ? body : roof);
      // A door is asked for when the row has four directions and is not a zone building. Otherwise
      // the middle pane stays.
      windowsOn(cv, bx0, bz0, bx1, bz1, base, r.windows, panes, r.dirs == 4 && !zoneFamily(r.family), hex(0x4A3A2A));
      if (setback) {
        cv.box(bx0 - 0.03, bz0 - 0.03, base - 0.06, bx1 + 0.03, bz1 + 0.03, base, body * 0.82, roof);
        cv.box(bx0 + in, bz0 + in, base, bx1 - in, bz1 - in, top, body, roof);
        // Rows are counted from the ground again, not from the step. Those below the step lie
        // inside the lower block and are hidden by depth.
        windowsOn(cv, bx0 + in, bz0 + in, bx1 - in, bz1 - in, top, r.windows, panes, false, hex(0x4A3A2A));
      }
      if (k == "broken") {
        cv.ground(bx0 + (bx1 - bx0) * 0.3, bz0 + 0.1, bx0 + (bx1 - bx0) * 0.7, bz0 + (bz1 - bz0) * 0.5, hex(0x151515), top + 0.01);
        cv.box(bx1 - 0.1, bz1 + 0.05, 0, bx1 + 0.05, bz1 + 0.25, 0.1, hex(0x6A6058), hex(0x6A6058));
      }
    }
    if (k == "burnt") {
      cv.ground(bx0 + 0.05, bz0 + 0.05, bx1 - 0.05, bz1 - 0.05, hex(0x101010), top + 0.01);
      cv.box(bx0, bz0, top, bx0 + 0.12, bz1, top + 0.35, wall, wall);
    }
    if (k == "pitched") gable(cv, bx0, bz0, bx1, bz1, top, H, roof, wall);
    if (k == "flat" && W * D >= 4) cv.box(bx0 + 0.3, bz0 + 0.3, top, bx0 + 0.6, bz0 + 0.55, top + 0.15, hex(0xA0A0A0), hex(0xC0C0C0));
    if (k == "stack") {
      // As many chimneys as the building is wide, three at the most, 0.45 apart.
      const int n = std::min(3, r.w);
      for (int i = 0; i < n; ++i) {
        const double x = bx0 + 0.2 + i * 0.45, z = bz0 + 0.25;
        cv.cylinder(x, z, 0.1, top, H + 1.2, hex(0xA05A40), hex(0x302A28), 8);
        // The pale band has a radius of 0.105 against the chimney's 0.1, so it stands just proud
        // of it and shows.
        cv.cylinder(x, z, 0.105, H + 0.9, H + 1.0, hex(0xE8E8E8), hex(0xE8E8E8), 8);
      }
    }
    if (k == "tank") {
      // One tank fewer than the width in cells, and at least one. They stand on the ground and
      // rise half a cell over the walls.
      const int n = std::max(1, r.w - 1);
      for (int i = 0; i < n; ++i) cv.cylinder(bx1 - 0.35 - i * 0.7, bz1 - 0.35, 0.3, 0, top + 0.5, hex(0xD8D4C8), hex(0xB8B4A8), 12);
    }
    if (k == "hangar") {
      // Seven strips follow a half circle: at angle 0 the edge sits on one wall, at the last angle
      // on the other, and the crown is up to 0.6 above the walls.
      for (int i = 0; i <= 6; ++i) {
        const double a0 = M_PI * i / 7, a1 = M_PI * (i + 1) / 7, zc = (bz0 + bz1) / 2, rz = (bz1 - bz0) / 2;
        cv.quad({bx0, top + std::sin(a0) * 0.6, zc - rz * std::cos(a0)}, {bx1, top + std::sin(a0) * 0.6, zc - rz * std::cos(a0)},
                {bx1, top + std::sin(a1) * 0.6, zc - rz * std::cos(a1)}, {bx0, top + std::sin(a1) * 0.6, zc - rz * std::cos(a1)}, roof);
      }
    }
    if (k == "dome") {
      const double cx = (bx0 + bx1) / 2, cz = (bz0 + bz1) / 2, rad = std::min(bx1 - bx0, bz1 - bz0) * 0.35;
      // Four drums of shrinking radius approximate the curve. Their edges lie at 0, 0.57, 1.06,
      // 1.39 and 1.5 times rad above the walls, each drum using the radius at its lower edge.
      for (int i = 0; i < 4; ++i) {
        const double a = M_PI / 2 * i / 4;
        cv.cylinder(cx, cz, rad * std::cos(a), top + rad * 1.5 * std::sin(a), top + rad * 1.5 * std::sin(M_PI / 2 * (i + 1) / 4),
                    roof, roof, 12);
      }
    }
    if (k == "spire" || k == "tower") {
      // s is half the width of the pyramid's base. For a tower whose shaft is 0.4 W wide it comes
      // to 0.24 W, so the cabin of 0.48 W overhangs the shaft.
      const double cx = (bx0 + bx1) / 2, cz = (bz0 + bz1) / 2, s = k == "tower" ? (bx1 - bx0) * 0.6 : 0.2;
      const double y1 = top + (k == "tower" ? 0.4 : 1.2 + 0.3 * H);
      if (k == "tower") cv.box(cx - s, cz - s, top, cx + s, cz + s, top + 0.25, hex(0x5A8AB0), roof);
      const double y0 = k == "tower" ? top + 0.25 : top;
      cv.poly({{cx - s, y0, cz - s}, {cx + s, y0, cz - s}, {cx, y1, cz}}, roof);
      cv.poly({{cx + s, y0, cz - s}, {cx + s, y0, cz + s}, {cx, y1, cz}}, roof);
      cv.poly({{cx - s, y0, cz + s}, {cx + s, y0, cz + s}, {cx, y1, cz}}, roof);
      cv.poly({{cx - s, y0, cz - s}, {cx - s, y0, cz + s}, {cx, y1, cz}}, roof);
    }
    if (k == "crane") {
      cv.box(W / 2 - 0.05, D / 2 - 0.05, top, W / 2 + 0.05, D / 2 + 0.05, top + 1.5, accent, accent);
      cv.box(W / 2 - 0.05, 0.0, top + 1.4, W / 2 + 0.05, D, top + 1.5, accent, accent);
    }
    if (r.family == "res" && k == "pitched" && r.w == 1)
      cv.box(bx0 + 0.15, bz0 + 0.2, top, bx0 + 0.25, bz0 + 0.3, H + 0.05, hex(0x8A4A3A), hex(0x3A3A3A));
    // Garden trees beside small houses.
    if ((r.family == "res" || r.family == "res2") && W * D >= 4 && H <= 2)
      tree(cv, W - 0.2, D - 0.2, 0.8, hex(0x4A9A3A));
  }
  if (r.label != "-" || r.symbol != "-") {
    int w = 0, h = 0;
    std::vector<uint32_t> sign = signPixels(r.label, r.symbol, accent, w, h);
    const int scale = signScale(r.w, r.d);
    if (scale > 1) {
      // Enlarges by whole steps, repeating pixels: at scale 2 the columns 0 and 1 both read column
      // 0, so the small letters stay sharp.
      std::vector<uint32_t> big(size_t(w * scale) * (h * scale));
      for (int y = 0; y < h * scale; ++y)
        for (int x = 0; x < w * scale; ++x) big[size_t(y) * w * scale + x] = sign[size_t(y / scale) * w + x / scale];
      sign.swap(big);
      w *= scale, h *= scale;
    }
    // Over the middle of the building's front top edge.
    double top = H;
    // Repeats the wall heights chosen above for pitched, stack and tank roofs. If one of them
    // changes there it has to change here too, or the sign leaves the eaves.
    if (k == "pitched") top = std::max(0.55, H - 0.45);
    if (k == "stack" || k == "tank") top = std::max(0.6, H * 0.6);
    if (k == "lawn" || k == "pond" || k == "field" || k == "runway" || k == "apron" || k == "dock") top = 0.2;
    // Centres the sign on the point and puts its last row just above it. The middle of the
    // footprint is used, so the place is the same in the four directions.
    cv.stamp({W * 0.5, top, D * 0.5}, -w / 2, -h - 1, w, h, sign.data());
  }
}

// ---------------------------------------------------------------------------
// Flora.

void drawFlora(Canvas& cv, const Row& r) {
  Rng rng(r.name);
  // For plants the windows column carries the density. 8 is a marker for burnt ground, not a
  // count, and stands for 3 trees.
  const int density = r.windows;
  const bool burnt = density == 8;
  const int n = burnt ? 3 : density;
  struct T {
    double x, z, s;
  };
  std::vector<T> trees;
  // Braces are evaluated from left to right by the language, unlike the arguments of a call, so
  // three draws in one list still give x, z and size in a fixed order.
  for (int i = 0; i < n; ++i) trees.push_back({0.15 + 0.7 * rng.unit(), 0.15 + 0.7 * rng.unit(), 0.75 + 0.35 * rng.unit()});
  if (r.family == "wetlands") {
    cv.poly({{0.2, 0.004, 0.3}, {0.6, 0.004, 0.15}, {0.85, 0.004, 0.5}, {0.55, 0.004, 0.85}, {0.2, 0.004, 0.7}},
            burnt ? hex(0x3A3A30) : hex(0x4A7A8A), 200, false);
    // Three reeds to a plant, 0.05 apart and 0.25, 0.35 and 0.45 high, with brown tops while they
    // are alive.
    for (const T& t : trees)
      for (int j = 0; j < 3; ++j)
        cv.box(t.x + j * 0.05, t.z, 0, t.x + j * 0.05 + 0.02, t.z + 0.02, 0.25 + 0.1 * j,
               burnt ? hex(0x2A2420) : hex(0x6A8A3A), burnt ? hex(0x2A2420) : hex(0xA09040));
    return;
  }
  for (const T& t : trees) {
    if (burnt) {
      cv.box(t.x - 0.025, t.z - 0.025, 0, t.x + 0.025, t.z + 0.025, 0.5 * t.s, hex(0x2A2220), hex(0x2A2220));
      cv.box(t.x - 0.15, t.z - 0.01, 0.3 * t.s, t.x + 0.15, t.z + 0.01, 0.33 * t.s, hex(0x2A2220), hex(0x2A2220));
      continue;
    }
    if (r.family == "pine") tree(cv, t.x, t.z, t.s, hex(0x2E6A3A), true);
    else if (r.family == "palm") {
      // The shadow is drawn here because a palm does not go through tree(). The crown below is
      // four small discs at quarter turns, 1.57 being close to half of pi.
      cv.poly({{t.x - 0.1, 0.004, t.z}, {t.x, 0.004, t.z + 0.25}, {t.x + 0.1, 0.004, t.z + 0.2}}, hex(0), 70, false);
      cv.box(t.x - 0.02, t.z - 0.02, 0, t.x + 0.02, t.z + 0.02, 0.7 * t.s, hex(0x8A6A4A), hex(0x8A6A4A));
      for (int j = 0; j < 4; ++j)
        cv.blob({t.x + 0.08 * std::cos(j * 1.57), 0.72 * t.s, t.z + 0.08 * std::sin(j * 1.57)}, 3.0 * t.s, hex(0x4A9A3A));
    } else tree(cv, t.x, t.z, t.s, hex(0x4A8A2E));
  }
}

// ---------------------------------------------------------------------------
// Networks: pieces on one cell; side 0 is x = 0, 1 z = 0, 2 x = 1, 3 z = 1.

struct Net {
  std::string kind;
  std::vector<int> sides;
  double rise0 = 0, rise1 = 0;  // ground height at x = 0 and x = 1
};

// The ground is a plane that tilts along x alone, so z is not asked for. With rise1 = 0.25 the
// middle of the cell lies at 0.125.
double groundAt(const Net& n, double x) { return n.rise0 + (n.rise1 - n.rise0) * x; }

// A strip from the centre to a side (or a centre pad), lifted by y.
void strip(Canvas& cv, const Net& n, int side, double half, double y, const RGB& c) {
  // With half = 0.42 the pad spans 0.08 to 0.92. A side number pulls that one edge out to the
  // cell's border, so the strip meets the neighbour's; -1 matches no side and leaves the pad
  // alone.
  double x0 = 0.5 - half, x1 = 0.5 + half, z0 = 0.5 - half, z1 = 0.5 + half;
  if (side == 0) x0 = 0;
  if (side == 1) z0 = 0;
  if (side == 2) x1 = 1;
  if (side == 3) z1 = 1;
  cv.quad({x0, groundAt(n, x0) + y, z0}, {x1, groundAt(n, x1) + y, z0}, {x1, groundAt(n, x1) + y, z1},
          {x0, groundAt(n, x0) + y, z1}, c);
}

// Builds the road in layers: verge at 0.006, tarmac at 0.008, paint at 0.010 and cracks at 0.012.
// The steps of 0.002 are well above the depth margin, so the heights alone settle what lies on
// top.
void drawRoad(Canvas& cv, const Net& n, bool damaged, Rng& rng) {
  strip(cv, n, -1, 0.42, 0.006, hex(0x9A9890));
  for (int s : n.sides) strip(cv, n, s, 0.42, 0.006, hex(0x9A9890));
  strip(cv, n, -1, 0.36, 0.008, hex(0x4A4A4E));
  for (int s : n.sides) strip(cv, n, s, 0.36, 0.008, hex(0x4A4A4E));
  // Lane marks stop at tees and crossings, where three or more sides meet.
  if (n.sides.size() <= 2)
    for (int s : n.sides) {
      const bool alongX = s == 0 || s == 2;
      // Two dashes of 0.1 on each arm: at 0.05 and 0.27 toward the low border, at 0.60 and 0.82
      // toward the high one. The middle stays free, so a corner has no marks running into each
      // other.
      for (double t = (s == 0 || s == 1) ? 0.05 : 0.6; t < ((s == 0 || s == 1) ? 0.45 : 0.98); t += 0.22) {
        const double a = t, b = t + 0.1;
        if (alongX) cv.quad({a, groundAt(n, a) + 0.01, 0.48}, {b, groundAt(n, b) + 0.01, 0.48}, {b, groundAt(n, b) + 0.01, 0.52}, {a, groundAt(n, a) + 0.01, 0.52}, hex(0xE8D060));
        else cv.quad({0.48, groundAt(n, 0.48) + 0.01, a}, {0.52, groundAt(n, 0.52) + 0.01, a}, {0.52, groundAt(n, 0.52) + 0.01, b}, {0.48, groundAt(n, 0.48) + 0.01, b}, hex(0xE8D060));
      }
    }
  if (damaged)
    for (int i = 0; i < 5; ++i) {
      const double x = 0.3 + 0.4 * rng.unit(), z = 0.3 + 0.4 * rng.unit();
      cv.quad({x, groundAt(n, x) + 0.012, z}, {x + 0.08, groundAt(n, x) + 0.012, z + 0.02}, {x + 0.06, groundAt(n, x) + 0.012, z + 0.09},
              {x - 0.01, groundAt(n, x) + 0.012, z + 0.06}, hex(0x1E1C1A));
    }
}

void drawRail(Canvas& cv, const Net& n) {
  strip(cv, n, -1, 0.22, 0.006, hex(0x8A7E6E));
  for (int s : n.sides) strip(cv, n, s, 0.22, 0.006, hex(0x8A7E6E));
  for (int s : n.sides) {
    const bool alongX = s == 0 || s == 2;
    const double a = (s == 0 || s == 1) ? 0 : 0.5, b = a + 0.5;
    // Five sleepers on each half cell, for example at 0.04, 0.14, 0.24, 0.34 and 0.44. The pitch
    // divides the half evenly, so the spacing carries on into the next cell.
    for (double t = a + 0.04; t < b; t += 0.1) {
      if (alongX) cv.quad({t, groundAt(n, t) + 0.009, 0.34}, {t + 0.04, groundAt(n, t) + 0.009, 0.34}, {t + 0.04, groundAt(n, t) + 0.009, 0.66}, {t, groundAt(n, t) + 0.009, 0.66}, hex(0x5A3E2A));
      else cv.quad({0.34, groundAt(n, 0.34) + 0.009, t}, {0.66, groundAt(n, 0.66) + 0.009, t}, {0.66, groundAt(n, 0.66) + 0.009, t + 0.04}, {0.34, groundAt(n, 0.34) + 0.009, t + 0.04}, hex(0x5A3E2A));
    }
    // Rails lie at 0.012, over the sleepers at 0.009 and the ballast at 0.006. They run from the
    // middle to the border, so opposite arms join up.
    for (double off : {0.4, 0.6}) {
      if (alongX) cv.quad({a, groundAt(n, a) + 0.012, off - 0.015}, {b, groundAt(n, b) + 0.012, off - 0.015}, {b, groundAt(n, b) + 0.012, off + 0.015}, {a, groundAt(n, a) + 0.012, off + 0.015}, hex(0xC8C8D0));
      else cv.quad({off - 0.015, groundAt(n, off) + 0.012, a}, {off + 0.015, groundAt(n, off) + 0.012, a}, {off + 0.015, groundAt(n, off) + 0.012, b}, {off - 0.015, groundAt(n, off) + 0.012, b}, hex(0xC8C8D0));
    }
  }
}

void drawPipe(Canvas& cv, const Net& n) {
  for (int s : n.sides) {
    double x0 = 0.42, x1 = 0.58, z0 = 0.42, z1 = 0.58;
    if (s == 0) x0 = 0;
    if (s == 1) z0 = 0;
    if (s == 2) x1 = 1;
    if (s == 3) z1 = 1;
    // Boxes cannot tilt, so the whole arm takes the ground height at the middle of the cell.
    cv.box(x0, z0, groundAt(n, 0.5), x1, z1, groundAt(n, 0.5) + 0.12, hex(0x4A88C8), hex(0x7AB0E0));
  }
  // The joint is wider and 0.04 higher than the arms, so it covers the place where they meet.
  cv.box(0.38, 0.38, groundAt(n, 0.5), 0.62, 0.62, groundAt(n, 0.5) + 0.16, hex(0x3A6AA0), hex(0x8AC0F0));
}

// A highway cell is one half of a carriageway two cells wide: concrete edge to
// edge, a barrier along every side without a neighbour, and dashed lane lines
// along the run when it goes straight through.
void drawHighway(Canvas& cv, const Net& n) {
  auto has = [&n](int side) { return std::find(n.sides.begin(), n.sides.end(), side) != n.sides.end(); };
  strip(cv, n, -1, 0.5, 0.006, hex(0x8E8C88));
  strip(cv, n, -1, 0.44, 0.008, hex(0x3C3C42));
  for (int s : n.sides) strip(cv, n, s, 0.44, 0.008, hex(0x3C3C42));
  for (int s = 0; s < 4; ++s) {
    if (has(s)) continue;
    // The barrier is 0.06 wide and lies just inside the border: from 0 for the low sides and from
    // 0.94 for the high ones.
    const double a = (s == 0 || s == 1) ? 0.0 : 0.94, b = a + 0.06;
    if (s == 0 || s == 2) cv.box(a, 0.0, groundAt(n, a), b, 1.0, groundAt(n, a) + 0.07, hex(0xB8B4AC), hex(0xD8D4CC));
    else cv.box(0.0, a, groundAt(n, 0.5), 1.0, b, groundAt(n, 0.5) + 0.07, hex(0xB8B4AC), hex(0xD8D4CC));
  }
  const RGB paint = hex(0xF0F0E8);
  // Four dashes of 0.12 start at 0.04, 0.29, 0.54 and 0.79. A pitch of a quarter cell makes the
  // pattern carry on across cells.
  if (has(0) && has(2))
    for (double t = 0.04; t < 1.0; t += 0.25)
      cv.quad({t, groundAt(n, t) + 0.01, 0.48}, {t + 0.12, groundAt(n, t + 0.12) + 0.01, 0.48},
              {t + 0.12, groundAt(n, t + 0.12) + 0.01, 0.52}, {t, groundAt(n, t) + 0.01, 0.52}, paint);
  if (has(1) && has(3))
    for (double t = 0.04; t < 1.0; t += 0.25)
      cv.quad({0.48, groundAt(n, 0.48) + 0.01, t}, {0.52, groundAt(n, 0.52) + 0.01, t},
              {0.52, groundAt(n, 0.52) + 0.01, t + 0.12}, {0.48, groundAt(n, 0.48) + 0.01, t + 0.12}, paint);
}

// A subway tunnel as the underground view shows it: a brick tube from the
// centre to each joined side with a track on its floor.
void drawSubway(Canvas& cv, const Net& n) {
  const double base = groundAt(n, 0.5);
  cv.box(0.22, 0.22, base, 0.78, 0.78, base + 0.16, hex(0xB0623A), hex(0xE8A06A));
  for (int s : n.sides) {
    double x0 = 0.22, x1 = 0.78, z0 = 0.22, z1 = 0.78;
    if (s == 0) x0 = 0;
    if (s == 1) z0 = 0;
    if (s == 2) x1 = 1;
    if (s == 3) z1 = 1;
    cv.box(x0, z0, base, x1, z1, base + 0.16, hex(0xB0623A), hex(0xE8A06A));
    const bool alongX = s == 0 || s == 2;
    for (double off : {0.4, 0.6}) {
      // The rails sit 0.002 over the tube's lid at 0.16. They are flat quads on top, which is how
      // the track stays visible from above.
      const double y = base + 0.162;
      if (alongX) cv.quad({x0, y, off - 0.02}, {x1, y, off - 0.02}, {x1, y, off + 0.02}, {x0, y, off + 0.02}, hex(0x3A3A44));
      else cv.quad({off - 0.02, y, z0}, {off + 0.02, y, z0}, {off + 0.02, y, z1}, {off - 0.02, y, z1}, hex(0x3A3A44));
    }
  }
}

void drawPower(Canvas& cv, const Net& n, double poleHeight) {
  const double base = groundAt(n, 0.5);
  cv.box(0.47, 0.47, base, 0.53, 0.53, base + poleHeight, hex(0x7A5A3A), hex(0x7A5A3A));
  cv.box(0.4, 0.48, base + poleHeight - 0.1, 0.6, 0.52, base + poleHeight - 0.05, hex(0x5A4A3A), hex(0x5A4A3A));
  for (int s : n.sides) {
    // The wire's far end: the middle of the side it leads to. Sides 0 and 2 change x, sides 1 and
    // 3 change z.
    const double ex = s == 0 ? 0 : s == 2 ? 1 : 0.5, ez = s == 1 ? 0 : s == 3 ? 1 : 0.5;
    for (double o : {-0.08, 0.08}) {
      const double ox = (s == 1 || s == 3) ? o : 0, oz = (s == 0 || s == 2) ? o : 0;
      // The wire leaves the pole 0.08 under its tip and reaches the border 0.15 under it, so it
      // sags between poles. The end uses the ground height at the border, which lets wires of
      // equal poles meet there on a slope.
      const double y0 = base + poleHeight - 0.08, y1 = groundAt(n, ex) + poleHeight - 0.15;
      cv.quad({0.5 + ox, y0, 0.5 + oz}, {ex + ox, y1, ez + oz}, {ex + ox, y1 - 0.02, ez + oz}, {0.5 + ox, y0 - 0.02, 0.5 + oz}, hex(0x202020));
    }
  }
}

// Turns the shape name into joined sides and end heights first, then draws the bridge structure if
// there is one, and then the surface or wires of each kind the cell carries. Shapes that name no
// sides, such as "isolated", leave the list empty and get the centre piece.
void drawNetwork(Canvas& cv, const Row& r) {
  Net n;
  const std::string& s = r.roof;
  const std::string kind = r.family;
  Rng rng(r.name);
  if (s == "end") n.sides = {0};
  if (s == "straight" || s.rfind("slope", 0) == 0 || s == "ramp" || s == "extension" || s == "span" || s == "pillar" ||
      s.rfind("damaged", 0) == 0)
    n.sides = {0, 2};
  if (s == "corner") n.sides = {0, 1};
  if (s == "tee") n.sides = {0, 1, 2};
  if (s == "cross") n.sides = {0, 1, 2, 3};
  if (s.rfind("slope", 0) == 0) {
    // The digit packs two choices: 4 and up rise by 0.5 instead of 0.25, and the second bit says
    // which end is high. slope1 has rise1 = 0.25, slope2 rise0 = 0.25 and slope6 rise0 = 0.5; the
    // lowest bit makes no difference here.
    const int i = s[5] - '0';
    const double rise = i >= 4 ? 0.5 : 0.25;
    (i / 2) % 2 ? n.rise0 = rise : n.rise1 = rise;
  }
  const bool bridge = s == "ramp" || s == "extension" || s == "span" || s == "pillar";
  if (bridge) {
    // Bridge decks lie at 0.6. A ramp climbs from 0 to 0.6 along x, so its high end meets a span,
    // whose two ends are both at deck height.
    const double deck = s == "ramp" ? 0.0 : 0.6;
    if (s == "ramp") n.rise1 = 0.6;
    else n.rise0 = n.rise1 = deck;
    const RGB steel = r.name.find("golden") != std::string::npos ? hex(0xC0402A)
                      : r.name.find("brooklyn") != std::string::npos ? hex(0x9A8A70)
                                                                       : hex(0x7A8088);
    // Deck and its sides.
    cv.quad({0, n.rise0, 0.15}, {1, n.rise1, 0.15}, {1, n.rise1 - 0.12, 0.15}, {0, n.rise0 - 0.12, 0.15}, steel);
    cv.quad({0, n.rise0, 0.85}, {1, n.rise1, 0.85}, {1, n.rise1 - 0.12, 0.85}, {0, n.rise0 - 0.12, 0.85}, steel);
    cv.quad({0, n.rise0 - 0.12, 0.15}, {1, n.rise1 - 0.12, 0.15}, {1, n.rise1 - 0.12, 0.85}, {0, n.rise0 - 0.12, 0.85}, steel);
    // Piers under pillars and extensions; railings along every deck; the
    // suspension bridges' spans carry their towers and cables.
    const bool suspension = r.name.find("golden") != std::string::npos || r.name.find("brooklyn") != std::string::npos;
    if (s == "pillar" || s == "extension" || (suspension && s == "span"))
      cv.box(0.38, 0.3, -0.6, 0.62, 0.7, deck - 0.12, hex(0x9A948A), hex(0x9A948A));
    for (double z : {0.13, 0.83}) {
      cv.quad({0, n.rise0 + 0.1, z + 0.02}, {1, n.rise1 + 0.1, z + 0.02}, {1, n.rise1 + 0.07, z + 0.02}, {0, n.rise0 + 0.07, z + 0.02}, steel);
      for (double x = 0.1; x < 1; x += 0.2)
        cv.box(x, z, groundAt(n, x), x + 0.03, z + 0.04, groundAt(n, x) + 0.1, steel, steel);
    }
    // Towers, cross beams and cables are kept to the span piece of the two bridges recognised by
    // their names.
    if (suspension && s == "span") {
      for (double z : {0.1, 0.84}) cv.box(0.44, z, deck - 0.1, 0.56, z + 0.06, deck + 1.5, steel, steel);
      cv.box(0.44, 0.1, deck + 1.3, 0.56, 0.9, deck + 1.38, steel, steel);
      cv.box(0.44, 0.1, deck + 0.9, 0.56, 0.9, deck + 0.96, steel, steel);
      for (double z : {0.12, 0.86})
        for (int side = 0; side < 2; ++side) {
          const double x0 = side ? 0.56 : 0.44, x1 = side ? 1.0 : 0.0;
          // The cable falls from 1.45 over the deck at the tower to 0.6 over it at the cell's
          // border, and is drawn a fifth darker than the steel.
          cv.quad({x0, deck + 1.45, z}, {x1, deck + 0.6, z}, {x1, deck + 0.56, z}, {x0, deck + 1.41, z}, steel * 0.8);
        }
    }
  }
  if (kind == "road" || kind == "road_rail" || kind == "power_road") {
    const bool damaged = s.rfind("damaged", 0) == 0;
    drawRoad(cv, n, damaged, rng);
    // The digit after "damaged" sets the size of the dark patch: half a side is 0.15 for damaged2
    // and 0.2 for damaged3. damaged1 has cracks alone.
    if (damaged && s != "damaged1") strip(cv, n, -1, 0.1 + 0.05 * (s[7] - '1'), 0.014, hex(0x2A2620));
  }
  if (kind == "rail") drawRail(cv, n);
  // The road keeps the sides from the shape, while the rails cross it along z. Drawn second and a
  // little higher, they lie on the tarmac.
  if (kind == "road_rail") {
    Net c = n;
    c.sides = {1, 3};
    drawRail(cv, c);
  }
  if (kind == "power_rail") {
    Net c = n;
    drawRail(cv, c);
  }
  if (kind == "pipe") drawPipe(cv, n);
  if (kind == "highway") drawHighway(cv, n);
  if (kind == "subway") drawSubway(cv, n);
  if (kind == "power" || kind == "power_road" || kind == "power_rail") {
    Net c = n;
    // Where wires share a cell with a road or track, they run along z whatever the shape says, so
    // they cross it.
    if (kind != "power") c.sides = {1, 3};
    if (s == "tower" || s == "tower_slope") {
      const double b = 0.0;
      for (int i = 0; i < 4; ++i) {
        // The bits of i pick the four feet at 0.3 and 0.7. The upper ends keep a fifth of the
        // distance to the middle, so a leg from x = 0.3 ends at 0.46 and the tower tapers.
        const double x = i & 1 ? 0.7 : 0.3, z = i & 2 ? 0.7 : 0.3;
        cv.quad({x - 0.02, b, z}, {x + 0.02, b, z}, {0.5 + (x - 0.5) * 0.2 + 0.02, 1.6, 0.5 + (z - 0.5) * 0.2},
                {0.5 + (x - 0.5) * 0.2 - 0.02, 1.6, 0.5 + (z - 0.5) * 0.2}, hex(0x6A6E74));
      }
      cv.box(0.5 - 0.3, 0.47, 1.5, 0.8, 0.53, 1.56, hex(0x6A6E74), hex(0x6A6E74));
    } else drawPower(cv, c, bridge ? 1.8 : 1.0);
  }
}

}  // namespace

// The check to run on a row before it is drawn: family() would take the first entry for an unknown
// name, and drawNetwork would leave out the surface.
bool knownFamily(Kind kind, const std::string& f) {
  if (kind == Kind::Flora) return in(kFloraKinds, f);
  if (kind == Kind::Network) return in(kNetKinds, f);
  for (const Family& x : kFamilies)
    if (f == x.name) return true;
  return false;
}
bool knownRoof(Kind kind, const std::string& roof) { return kind == Kind::Network ? in(kShapes, roof) : in(kRoofs, roof); }
bool knownSymbol(const std::string& symbol) { return in(kSymbols, symbol); }

namespace {
const char* const kNineParts[] = {"panel", "dialog", "button", "pressed", "disabled", "row", "bar"};
const char* const kSingles[] = {"knob",       "toggle_on", "toggle_off", "arrow_up", "arrow_down",
                                "arrow_left", "arrow_right", "warning", "compass", "dot"};

// x1 and y1 are exclusive, and the rectangle is cut to the image, so parts outside it do no harm.
// The pixels are replaced, not mixed.
void fillRect(Image& im, int x0, int y0, int x1, int y1, uint32_t c) {
  for (int y = std::max(0, y0); y < std::min(im.h, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(im.w, x1); ++x) im.px[size_t(y) * im.w + x] = c;
}

// A bevelled tile: light top-left edge, dark bottom-right edge, rounded corners.
void tile(Image& im, const RGB& c, int radius) {
  for (int y = 0; y < im.h; ++y)
    for (int x = 0; x < im.w; ++x) {
      // dx and dy tell how far the pixel reaches into a corner zone and are 0 elsewhere. With
      // radius 6 the pixel (0, 0) has 6 and 6, and 72 is more than 36, so it stays clear and the
      // corner comes out round.
      const int dx = std::max({radius - x, x - (im.w - 1 - radius), 0});
      const int dy = std::max({radius - y, y - (im.h - 1 - radius), 0});
      if (dx * dx + dy * dy > radius * radius) continue;
      const bool edgeLight = x < 2 || y < 2, edgeDark = x >= im.w - 2 || y >= im.h - 2;
      // The dark edge is tested first, so it wins at the two corners where both edges meet.
      // Inside, the colour falls from 1.0 at the top to about 0.85 at the bottom.
      const double f = edgeDark ? 0.6 : edgeLight ? 1.25 : 1.0 - 0.15 * y / im.h;
      im.px[size_t(y) * im.w + x] = pack(c * f);
    }
}

// A triangle arrow pointing dir (0 up, 1 right, 2 down, 3 left).
void arrow(Image& im, int dir, const RGB& c) {
  // One size serves both axes, so the image has to be square.
  const int n = im.w;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int u = x, v = y;  // in the "up" frame
      // Each direction is mapped back to the arrow pointing up, so the shape is described once.
      // For "right", v falls as x grows, which puts the tip at the right.
      if (dir == 1) u = y, v = n - 1 - x;
      if (dir == 2) u = x, v = n - 1 - y;
      if (dir == 3) u = y, v = x;
      // On 24 pixels the arrow fills rows 6 to 17. The half width goes from 1 at the tip to 6 at
      // the base, which makes it 1 pixel wide at the top and 11 at the bottom.
      const int depth = v - n / 4, half = depth / 2 + 1;
      if (depth >= 0 && v < n * 3 / 4 && std::abs(u - n / 2) < half) im.px[size_t(y) * n + x] = pack(c);
    }
}
}  // namespace

bool knownStyle(const std::string& style) { return in(kNineParts, style) || in(kSingles, style); }
bool ninePart(const std::string& style) { return in(kNineParts, style); }

Image drawIcon(const Row& r) {
  Image im;
  im.w = im.h = kIconSize;
  im.px.assign(size_t(kIconSize) * kIconSize, 0);
  const Family& f = family(r.family);
  tile(im, hex(f.accent), 5);
  if (r.symbol != "-") {
    const char* rows = symbolRows(r.symbol);
    // A dark copy one texel down and right keeps the symbol readable on a
    // tile of its own colour.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x)
        if (rows[y * 7 + x] != '.') fillRect(im, 6 + x * 3, 6 + y * 3, 9 + x * 3, 9 + y * 3, pack(hex(0x202020)));
    // Each symbol pixel becomes a 3 by 3 block, so the symbol is 21 pixels wide and starts at 5.
    // It is a second pass over the whole symbol, so a shadow cannot fall on a block painted before
    // it.
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const char k = rows[y * 7 + x];
        if (k == '.') continue;
        // 'a' takes the family's wall colour here, not the accent as on signs, because the tile
        // under it is already the accent.
        const RGB c = k == 'a' ? hex(f.wall) : k == 'w' ? hex(0xFFFFFF) : k == 'y' ? hex(0xF8D030) : hex(0x202020);
        fillRect(im, 5 + x * 3, 5 + y * 3, 8 + x * 3, 8 + y * 3, pack(c));
      }
  } else {
    // Letters are drawn at twice their size, which makes them 10 rows high and 8 columns apart.
    const int w = labelWidth(r.label) * 2, x0 = (kIconSize - w) / 2 + 2, y0 = (kIconSize - 10) / 2;
    for (size_t i = 0; i < r.label.size(); ++i) {
      const char* g = glyph(r.label[i]);
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
          if (g[y * 3 + x] == '1') {
            // Shadow and ink can share one pass: the shadow falls right and down, and pixels are
            // visited in that same direction, so it does not darken ink already there, while ink
            // that follows covers it.
            fillRect(im, x0 + int(i) * 8 + x * 2 + 1, y0 + y * 2 + 1, x0 + int(i) * 8 + x * 2 + 3, y0 + y * 2 + 3, pack(hex(0x202020)));
            fillRect(im, x0 + int(i) * 8 + x * 2, y0 + y * 2, x0 + int(i) * 8 + x * 2 + 2, y0 + y * 2 + 2, pack(hex(0xFFFFFF)));
          }
    }
  }
  return im;
}

// Paints one 24 by 24 piece chosen by the roof column. A style without a branch leaves the image
// fully clear, so knownStyle is the check for a misspelt name.
Image drawUiFrame(const Row& r) {
  Image im;
  im.w = im.h = 24;
  im.px.assign(24 * 24, 0);
  const std::string& s = r.roof;
  if (s == "panel") tile(im, hex(0x3A4A62), 6);
  else if (s == "dialog") {
    // The title line runs along the top edge inside the frame's own bevel:
    // the top rows stay opaque, so nothing drawn under a dialog shows
    // through above its line.
    tile(im, hex(0xE8E0C8), 6);
    for (int x = 3; x < 21; ++x) im.px[size_t(1) * 24 + x] = pack(hex(0x3A4A62));
  } else if (s == "button") tile(im, hex(0x4A7AC0), 5);
  else if (s == "pressed") tile(im, hex(0x2A5AA0) * 0.85, 5);
  else if (s == "disabled") tile(im, hex(0x8A8A90), 5);
  else if (s == "row") {
    fillRect(im, 0, 0, 24, 24, pack(hex(0x2A3448)));
    fillRect(im, 0, 22, 24, 24, pack(hex(0x5A6478)));
  } else if (s == "bar") {
    fillRect(im, 0, 9, 24, 15, pack(hex(0x1A2030)));
    fillRect(im, 1, 10, 23, 14, pack(hex(0x4A7AC0)));
  } else if (s == "knob") {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double dx = x + 0.5 - 12, dy = y + 0.5 - 12, d = std::sqrt(dx * dx + dy * dy);
        // A dark ring from 8.5 to 10 pixels round a pale face that gets slightly darker toward the
        // lower right, to look lit from the upper left.
        if (d <= 10) im.px[size_t(y) * 24 + x] = pack(d > 8.5 ? hex(0x303848) : hex(0xE8ECF4) * (1.05 - 0.02 * (dx + dy) / 2));
      }
  } else if (s == "toggle_on" || s == "toggle_off") {
    const bool on = s == "toggle_on";
    Image track;
    track.w = 24, track.h = 12;
    track.px.assign(24 * 12, 0);
    tile(track, on ? hex(0x3EA84E) : hex(0x7A7A80), 5);
    // Copies the 12 track rows into rows 6 to 17. Whole rows can be copied because both images are
    // 24 pixels wide; the thumb is painted over it afterwards.
    for (int y = 0; y < 12; ++y) std::memcpy(&im.px[size_t(y + 6) * 24], &track.px[size_t(y) * 24], 24 * 4);
    const int cx = on ? 17 : 6;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double dx = x + 0.5 - cx, dy = y + 0.5 - 12;
        if (dx * dx + dy * dy <= 36) im.px[size_t(y) * 24 + x] = pack(hex(0xF4F4F4));
      }
  } else if (s.rfind("arrow_", 0) == 0) {
    tile(im, hex(0x4A7AC0), 5);
    arrow(im, s == "arrow_up" ? 0 : s == "arrow_right" ? 1 : s == "arrow_down" ? 2 : 3, hex(0xFFFFFF));
  } else if (s == "warning") {
    // The triangle widens by one unit a row. Row 2 is still empty, row 3 has the two middle pixels
    // and row 21 has 20.
    for (int y = 2; y < 22; ++y)
      for (int x = 0; x < 24; ++x)
        if (std::abs(x * 2 + 1 - 24) <= (y - 2)) im.px[size_t(y) * 24 + x] = pack(hex(0xF0C020));
    fillRect(im, 11, 9, 13, 16, pack(hex(0x202020)));
    fillRect(im, 11, 18, 13, 20, pack(hex(0x202020)));
  } else if (s == "dot") {
    // A page dot: white inside a dark ring, tinted by its chosen effect.
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double dx = x + 0.5 - 12, dy = y + 0.5 - 12, d = std::sqrt(dx * dx + dy * dy);
        if (d <= 7) im.px[size_t(y) * 24 + x] = pack(d > 5.5 ? hex(0x3A4A62) : hex(0xFFFFFF));
      }
  } else if (s == "compass") {
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 24; ++x) {
        const double dx = x + 0.5 - 12, dy = y + 0.5 - 12;
        if (dx * dx + dy * dy <= 121) im.px[size_t(y) * 24 + x] = pack(hex(0xE8E0C8));
        // The needle is a thin diamond: about 2.6 pixels to each side at the middle and nothing at
        // 11 rows from it. The upper half is red and the lower half grey.
        if (std::fabs(dx) * 4 < (11 - std::fabs(dy)) && dx * dx + dy * dy <= 100)
          im.px[size_t(y) * 24 + x] = pack(dy < 0 ? hex(0xD03020) : hex(0x404040));
      }
  }
  return im;
}

// Picks the painter by kind, then trims. The anchor is the left corner of the footprint, so it
// stays on the map whatever the height of the drawing or the direction.
Frame drawRow(const Row& row, int dir) {
  // The headroom in pixels above the footprint: storeys plus roof for buildings, and fixed amounts
  // for plants and networks.
  const int top = row.kind == Kind::Building ? 16 * row.h + extraTop(row) : row.kind == Kind::Flora ? 24 : 40;
  Canvas cv(row.w, row.d, dir, top);
  if (row.kind == Kind::Building) drawBuilding(cv, row);
  else if (row.kind == Kind::Flora) drawFlora(cv, row);
  else drawNetwork(cv, row);
  Frame f;
  f.anchorX = 0;
  f.anchorY = cv.anchorY();
  f.image = std::move(cv.img);
  // Empty rows above the drawing are cut so the frame stays small.
  int cut = 0;
  // The limit is the row of the footprint's upper corner, which equals the headroom given to
  // Canvas. Trimming so cannot eat into the ground even when the picture is empty.
  while (cut < f.anchorY - 8 * cv.rw()) {
    bool empty = true;
    for (int x = 0; x < f.image.w && empty; ++x) empty = !(f.image.at(x, cut) >> 24);
    if (!empty) break;
    ++cut;
  }
  if (cut > 0) {
    // Pixels are stored row by row, so erasing from the front removes whole rows. The anchor goes
    // up by the same number: with 10 rows cut, an anchor at 34 becomes 24 and the picture stays
    // where it was on the map.
    f.image.px.erase(f.image.px.begin(), f.image.px.begin() + size_t(cut) * f.image.w);
    f.image.h -= cut;
    f.anchorY -= cut;
  }
  return f;
}

// ---------------------------------------------------------------------------
// Vehicles: a body of boxes and tubes in the vehicle's own frame (u back
// from the front point, v across, h up, all in micro units: 256 a cell),
// turned to the sub-animation's heading and pitch and drawn at four times
// the buildings' texel density. The front point on the road is the frame's
// anchor (the street simulation places a vehicle by its front).

namespace {

const char* const kVehicleStyles[] = {"car",  "police", "van",   "ambulance", "truck",  "tanker", "dump",   "fire",
                                      "bus",  "loco",   "coach", "boxcar",    "tankcar", "hopper", "caboose",
                                      "plane", "heli",  "boat",  "ship"};

// Model units (the canvas's cells) per cell, and height cells per cell of
// height: the view shows a vertical cell's length 1.22 times a height cell.
constexpr double kVehicleModel = double(kVehicleTexelsPerCell) / kTexelsPerCell;
constexpr double kVehicleRise = 1.22;
// Height cells a vehicle rises per cell on the gentle and the steep slopes
// (one and two altitude steps of a quarter height cell).
constexpr double kGentleClimb = 0.25, kSteepClimb = 0.5;

const RGB kGlass = hex(0x3E4E60), kFrame = hex(0x2C2C2E), kTyre = hex(0x202022), kSilver = hex(0xB8BCC2);
const RGB kWhite = hex(0xF2F2EE), kLightRed = hex(0xE02828), kLightBlue = hex(0x2850E0), kAmber = hex(0xE8B020);

// Places boxes and tubes given in the vehicle's frame onto the canvas. It holds a reference, so
// the canvas has to outlive it, and the heading is applied here, which is why drawVehicle leaves
// the canvas itself unturned.
struct VehiclePen {
  Canvas& cv;
  double c, s, climb;  // heading's cosine and sine; height cells risen per cell toward the front
  // Two city cells a side, in canvas cells. With the front point in the middle there is one city
  // cell of room in each direction, whichever way the vehicle points.
  static constexpr int kSide = 2 * int(kVehicleModel);  // the canvas: two cells of the city a side
  static constexpr double kMid = kSide / 2.0;          // the front point in its middle
  // u grows from the front toward the back. At heading 0 a point with u = 256 lies one cell toward
  // +x, so the vehicle travels toward -x. With a climb of 0.5 that point is half a height cell
  // lower, which raises the nose.
  V3 at(double u, double v, double h) const {
    const double x = (u * c - v * s) / 256.0, z = (u * s + v * c) / 256.0;
    const double y = h / 256.0 * kVehicleRise - u / 256.0 * climb;
    return {kMid + x * kVehicleModel, y * kVehicleModel, kMid + z * kVehicleModel};
  }
  // A box of the body; its front face (toward the front point) and back
  // face may differ from its sides.
  void box(double u0, double u1, double v0, double v1, double h0, double h1, const RGB& side, const RGB& top,
           const RGB& front, const RGB& back) {
    // Small letters are the lower corners and capitals the upper ones, in the same order round the
    // box. Every corner goes through at(), so the box turns and pitches as a whole and its faces
    // stay flat.
    const V3 a = at(u0, v0, h0), b = at(u1, v0, h0), c2 = at(u1, v1, h0), d = at(u0, v1, h0);
    const V3 A = at(u0, v0, h1), B = at(u1, v0, h1), C = at(u1, v1, h1), D = at(u0, v1, h1);
    cv.quad(A, B, C, D, top);
    cv.quad(a, b, B, A, side);
    cv.quad(d, c2, C, D, side);
    cv.quad(a, d, D, A, front);
    cv.quad(b, c2, C, B, back);
    cv.quad(a, b, c2, d, side * 0.6);
  }
  void box(double u0, double u1, double v0, double v1, double h0, double h1, const RGB& colour) {
    box(u0, u1, v0, v1, h0, h1, colour, colour, colour, colour);
  }
  // A tube along the body (tanks), eight sides round the axis (v = 0, h).
  void tube(double u0, double u1, double h, double r, const RGB& colour) {
    // Starting at an eighth of pi puts a flat face on top instead of an edge. The last panel ends
    // at 17 eighths of pi, the same place as the first one starts, which closes the tube.
    for (int i = 0; i < 8; ++i) {
      const double a0 = M_PI * (2 * i + 1) / 8, a1 = M_PI * (2 * i + 3) / 8;
      const double v0 = r * std::cos(a0), h0 = h + r * std::sin(a0), v1 = r * std::cos(a1), h1 = h + r * std::sin(a1);
      cv.quad(at(u0, v0, h0), at(u1, v0, h0), at(u1, v1, h1), at(u0, v1, h1), colour);
    }
    std::vector<V3> front, back;
    for (int i = 0; i < 8; ++i) {
      const double a = M_PI * (2 * i + 1) / 8;
      front.push_back(at(u0, r * std::cos(a), h + r * std::sin(a)));
      back.push_back(at(u1, r * std::cos(a), h + r * std::sin(a)));
    }
    cv.poly(front, colour * 0.9);
    cv.poly(back, colour * 0.9);
  }
};

// In units of 256 to a cell, so a car is 40 / 256, about 0.16 of a cell, wide. Styles without a
// line of their own fall through to the rail width.
int vehicleWidth(const std::string& style) {
  if (style == "car" || style == "police") return 40;
  if (style == "van" || style == "ambulance") return 44;
  if (style == "bus" || style == "fire" || style == "truck" || style == "tanker" || style == "dump") return 48;
  if (style == "plane" || style == "heli") return 28;  // the fuselage
  if (style == "boat") return 44;
  if (style == "ship") return 84;
  return 60;  // rail vehicles
}

// Wheels under a road vehicle: a dark strip under each axle.
void axles(VehiclePen& p, double w, std::initializer_list<double> at) {
  // Wheels are one box per axle, 14 units long and drawn in 2 units from each side, so the body
  // above hides the rest.
  for (double u : at) p.box(u - 7, u + 7, -w / 2 + 2, w / 2 - 2, 0, 7, kTyre);
}

// Lengths are shares of L, while heights and widths are fixed units, so a longer row stretches the
// vehicle without making it taller. A style with no branch of its own is drawn as rail stock, and
// one missing there too as a caboose.
void drawVehicleBody(VehiclePen& p, const std::string& style, const RGB& col, double L) {
  const double w = vehicleWidth(style), hw = w / 2;
  const RGB lamp = mixc(col, kWhite, 0.5);
  if (style == "car" || style == "police") {
    axles(p, w, {0.2 * L, 0.78 * L});
    const RGB lower = style == "police" ? hex(0x24305A) : col;
    p.box(0, L, -hw, hw, 5, 16, lower, col, lamp, col * 0.8);
    // The cabin is glass on its four sides with a painted roof, and 3 units narrower on each side
    // than the body below.
    p.box(0.3 * L, 0.8 * L, -hw + 3, hw - 3, 16, 28, kGlass, col, kGlass, kGlass);
    if (style == "police") {
      p.box(0.5 * L, 0.6 * L, -hw + 5, 0, 28, 32, kLightRed);
      p.box(0.5 * L, 0.6 * L, 0, hw - 5, 28, 32, kLightBlue);
    }
  } else if (style == "van" || style == "ambulance") {
    axles(p, w, {0.18 * L, 0.8 * L});
    p.box(0, 0.16 * L, -hw, hw, 5, 18, col, col, lamp, col);
    p.box(0.16 * L, L, -hw, hw, 5, 42, col, col * 1.04, kGlass, col * 0.85);
    // Half a unit wider than the body on both sides, so the glass stands in front of the walls and
    // shows. The other window bands and stripes use the same trick.
    p.box(0.17 * L, 0.32 * L, -hw - 0.5, hw + 0.5, 26, 38, kGlass);
    if (style == "ambulance") {
      p.box(0.34 * L, L, -hw - 0.5, hw + 0.5, 18, 23, kLightRed);
      p.box(0.2 * L, 0.3 * L, -hw + 4, hw - 4, 42, 46, kLightRed);
    }
  } else if (style == "truck" || style == "tanker" || style == "dump" || style == "fire") {
    // The cab ends at this share of the length, and the load starts right behind it, or 3 units
    // later where a gap belongs between them.
    const double cab = style == "fire" ? 0.26 * L : 0.3 * L;
    axles(p, w, {0.16 * L, 0.66 * L, 0.86 * L});
    p.box(0, L, -hw + 4, hw - 4, 4, 10, kFrame);
    p.box(0, cab, -hw, hw, 8, 24, col, col, lamp, col * 0.8);
    p.box(0.02 * L, cab, -hw, hw, 24, 40, kGlass, col, kGlass, col * 0.8);
    if (style == "truck") p.box(cab + 3, L, -hw, hw, 10, 50, hex(0xDCD6C8));
    else if (style == "tanker") p.tube(cab + 3, L - 1, 30, hw - 2, kSilver);
    else if (style == "dump") p.box(cab + 3, L, -hw, hw, 10, 32, col * 0.9, hex(0x7A6A58), col * 0.9, col * 0.9);
    else {
      p.box(cab, L, -hw, hw, 8, 36, col, col, col * 0.9, col * 0.8);
      p.box(0.2 * L, 0.96 * L, -hw / 2, hw / 2, 36, 41, kSilver);
      p.box(0.08 * L, 0.2 * L, -hw + 4, hw - 4, 40, 44, kLightBlue);
    }
  } else if (style == "plane") {
    // Fuselage, wings across its middle, tailplane and fin at the back.
    p.tube(0.04 * L, L, 14, hw, col);
    p.box(0, 0.04 * L, -hw / 2, hw / 2, 8, 20, kGlass);
    // The wings span 1.1 times the length, half of it to each side. This is far wider than the
    // fuselage width returned by vehicleWidth.
    p.box(0.36 * L, 0.56 * L, -1.1 * L / 2, 1.1 * L / 2, 10, 14, col * 0.92, col, col * 0.8, col * 0.8);
    p.box(0.86 * L, L, -0.42 * L / 2, 0.42 * L / 2, 14, 17, col * 0.92);
    p.box(0.82 * L, L, -2, 2, 17, 44, col * 0.85, col, col * 0.85, col * 0.85);
    p.box(0.1 * L, 0.8 * L, -hw - 0.5, hw + 0.5, 16, 19, kGlass);
  } else if (style == "heli") {
    // Cabin, tail boom, and the rotor as a thin cross above.
    p.box(0, 0.45 * L, -hw, hw, 6, 34, col, col * 1.04, kGlass, col * 0.85);
    p.box(0.02 * L, 0.22 * L, -hw - 0.5, hw + 0.5, 16, 30, kGlass);
    p.box(0.45 * L, L, -4, 4, 20, 28, col * 0.9);
    p.box(0.92 * L, L, -2, 2, 28, 42, col * 0.8);
    p.box(0.05 * L, 0.4 * L, -hw / 2, hw / 2, 0, 6, kFrame);
    // The rotor reaches a quarter of the length ahead of the front point. The anchor stays at the
    // front point all the same, since it comes from at(0, 0, 0) and not from the bounds.
    p.box(-0.25 * L, 0.95 * L, -3, 3, 38, 40, kFrame);
    p.box(0.2 * L, 0.3 * L, -0.6 * L, 0.6 * L, 38, 40, kFrame);
  } else if (style == "boat") {
    // A white hull with a coloured stripe and a small cabin.
    p.box(0.08 * L, L, -hw, hw, 0, 12, kWhite, kWhite * 0.94, kWhite, kWhite * 0.9);
    p.box(0, 0.08 * L, -hw / 2, hw / 2, 2, 12, kWhite);
    p.box(0.06 * L, L, -hw - 0.5, hw + 0.5, 6, 9, col);
    p.box(0.4 * L, 0.75 * L, -hw + 6, hw - 6, 12, 28, col, kWhite, kGlass, col * 0.9);
  } else if (style == "ship") {
    // A cargo hull, containers forward and the bridge aft.
    p.box(0.06 * L, L, -hw, hw, 0, 24, col, hex(0x7A6A58), col, col * 0.8);
    p.box(0, 0.06 * L, -hw / 2, hw / 2, 4, 24, col);
    static const RGB kBoxes[3] = {hex(0xB4322A), hex(0x2C6C9C), hex(0xD8A030)};
    // Three blocks of 0.16 L with gaps of 0.02 L: from 0.14 to 0.30, 0.32 to 0.48 and 0.50 to 0.66
    // of the length, clear of the bridge at 0.76.
    for (int i = 0; i < 3; ++i)
      p.box((0.14 + 0.18 * i) * L, (0.3 + 0.18 * i) * L, -hw + 6, hw - 6, 24, 44, kBoxes[i], kBoxes[i] * 1.1,
            kBoxes[i] * 0.9, kBoxes[i] * 0.9);
    p.box(0.76 * L, 0.94 * L, -hw + 4, hw - 4, 24, 64, kWhite, kWhite * 0.94, kWhite * 0.9, kWhite * 0.9);
    p.box(0.77 * L, 0.93 * L, -hw + 3.5, hw - 3.5, 50, 58, kGlass);
    p.box(0.88 * L, 0.92 * L, -6, 6, 64, 80, kFrame);
  } else if (style == "bus") {
    axles(p, w, {0.18 * L, 0.78 * L});
    p.box(0, L, -hw, hw, 5, 48, col, kWhite * 0.94, col, col * 0.85);
    p.box(0.03 * L, 0.97 * L, -hw - 0.5, hw + 0.5, 26, 42, kGlass);
    p.box(-0.5, 0.03 * L, -hw + 3, hw - 3, 20, 44, kGlass);
  } else {
    // Rail: a dark frame on two bogies, then the body.
    p.box(0.12 * L, 0.24 * L, -hw + 8, hw - 8, 0, 8, kTyre);
    // The second bogie mirrors the first. Both are 8 units high and the frame starts at 8, so it
    // rests on them.
    p.box(0.76 * L, 0.88 * L, -hw + 8, hw - 8, 0, 8, kTyre);
    p.box(0.01 * L, 0.99 * L, -hw + 2, hw - 2, 8, 14, kFrame);
    if (style == "loco") {
      p.box(0, 0.06 * L, -hw + 4, hw - 4, 14, 34, kAmber);
      p.box(0.06 * L, 0.28 * L, -hw, hw, 14, 62, col, col * 0.9, col, col);
      p.box(0.07 * L, 0.27 * L, -hw - 0.5, hw + 0.5, 44, 56, kGlass);
      p.box(0.28 * L, 0.98 * L, -hw + 5, hw - 5, 14, 48, col, col * 0.75, col, col * 0.9);
      p.box(0.45 * L, 0.85 * L, -hw / 3, hw / 3, 48, 52, kFrame);
    } else if (style == "coach") {
      p.box(0.02 * L, 0.98 * L, -hw, hw, 14, 54, col, kSilver, col * 0.9, col * 0.9);
      p.box(0.06 * L, 0.94 * L, -hw - 0.5, hw + 0.5, 32, 46, kGlass);
    } else if (style == "boxcar") {
      p.box(0.02 * L, 0.98 * L, -hw, hw, 14, 56, col, col * 0.8, col * 0.9, col * 0.9);
      p.box(0.4 * L, 0.6 * L, -hw - 0.5, hw + 0.5, 16, 52, col * 0.7);
    } else if (style == "tankcar") {
      p.tube(0.04 * L, 0.96 * L, 34, hw - 4, col);
      p.box(0.46 * L, 0.54 * L, -6, 6, 50, 56, col * 0.8);
    } else if (style == "hopper") {
      p.box(0.03 * L, 0.97 * L, -hw, hw, 14, 50, col, hex(0x2A2A2C), col * 0.9, col * 0.9);
    } else {  // caboose
      p.box(0.04 * L, 0.96 * L, -hw, hw, 14, 50, col, col * 0.8, col * 0.9, col * 0.9);
      p.box(0.36 * L, 0.64 * L, -hw + 8, hw - 8, 50, 64, col, col * 0.8, col, col);
      p.box(0.38 * L, 0.62 * L, -hw + 7.5, hw - 7.5, 54, 61, kGlass);
    }
  }
}

}  // namespace

bool knownVehicleStyle(const std::string& style) { return in(kVehicleStyles, style); }

// Draws one view of a vehicle and crops it to its pixels. The anchor is worked out before cropping
// and then shifted, so views of different size still place the front point on the same spot of the
// road.
Frame drawVehicle(const Row& row, int sub) {
  // Sub-animations 0 to 31 are level, travelling toward -(cos, sin)(k pi / 16)
  // in (x, z); 32 to 47 are four pitched rows (steep climb, steep descent,
  // climb, descent) of the four quarter headings.
  double heading = 0, climb = 0;
  if (sub < 32) {
    heading = sub * M_PI / 16;
  } else {
    static const double kRowClimb[4] = {kSteepClimb, -kSteepClimb, kGentleClimb, -kGentleClimb};
    // sub 37 gives (37 - 32) / 4 = 1, the steep descent, and (37 - 32) % 4 = 1, a heading of a
    // quarter turn.
    climb = kRowClimb[(sub - 32) / 4];
    heading = ((sub - 32) % 4) * M_PI / 2;
  }
  Canvas cv(VehiclePen::kSide, VehiclePen::kSide, 0, 12 * VehiclePen::kSide);
  VehiclePen pen{cv, std::cos(heading), std::sin(heading), climb};
  // For vehicles the roof column holds the body colour as hexadecimal text and w the length in
  // micro units. Text that does not start with a hexadecimal digit gives 0, which is black.
  drawVehicleBody(pen, row.family, hex(uint32_t(std::strtoul(row.roof.c_str(), nullptr, 16))), row.w);
  // The front point on the road, then the drawing cut to its bounds.
  double ax = 0, ay = 0;
  cv.screen(pen.at(0, 0, 0), ax, ay);
  // The bounds start inside out, so the first painted pixel sets all four. If none is painted, x1
  // stays -1 and the next step makes a clear image of one pixel instead of one with a negative
  // size.
  int x0 = cv.img.w, y0 = cv.img.h, x1 = -1, y1 = -1;
  for (int y = 0; y < cv.img.h; ++y)
    for (int x = 0; x < cv.img.w; ++x)
      if (cv.img.at(x, y) >> 24) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  Frame f;
  if (x1 < 0) x0 = y0 = x1 = y1 = 0;
  f.image.w = x1 - x0 + 1;
  f.image.h = y1 - y0 + 1;
  f.image.px.resize(size_t(f.image.w) * f.image.h);
  for (int y = 0; y < f.image.h; ++y)
    for (int x = 0; x < f.image.w; ++x) f.image.px[size_t(y) * f.image.w + x] = cv.img.at(x0 + x, y0 + y);
  // Rounds the projected front point to a pixel and subtracts the part cropped away at the left
  // and top.
  f.anchorX = int(std::lround(ax)) - x0;
  f.anchorY = int(std::lround(ay)) - y0;
  return f;
}

// ---------------------------------------------------------------------------
// Terrain and status pictures.

Image drawNoise() {
  Image im;
  im.w = im.h = 128;
  im.px.resize(128 * 128);
  // Sums of whole-period sines: tileable on both axes.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      // u and v make one full turn over 128 pixels, and the factors in front of them are whole
      // numbers, so each wave closes exactly at the border. A fractional factor would show as a
      // seam.
      const double u = 2 * M_PI * x / 128, v = 2 * M_PI * y / 128;
      double n = 0.5 * std::sin(3 * u + 1.3) * std::cos(2 * v) + 0.3 * std::sin(7 * u + 5 * v + 0.7) +
                 0.2 * std::cos(11 * u - 13 * v + 2.1) + 0.15 * std::sin(23 * u + 17 * v);
      // A hash of the position adds grain between -0.125 and 0.125. The arithmetic is unsigned, so
      // it wraps the same way everywhere, and no state is carried from pixel to pixel.
      uint32_t h = uint32_t(x * 73856093u ^ y * 19349663u);
      h = (h ^ (h >> 13)) * 1274126177u;
      n += ((h >> 8) & 255) / 255.0 * 0.25 - 0.125;
      // The waves and the grain add up to at most 1.275 in size, so the grey stays between 149 and
      // 251 and the clamp is not reached with these weights.
      const double g = std::clamp(200 + 40 * n, 0.0, 255.0);
      im.px[size_t(y) * 128 + x] = pack({g, g, g});
    }
  return im;
}

Image drawWave() {
  Image im;
  im.w = 32, im.h = 32;
  im.px.resize(32 * 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const double t = y / 31.0;
      // The sine over t is zero at the first and last row, so the strip fades out above and below.
      // Along x there are two whole waves in 32 pixels, which tile; in the middle rows alpha goes
      // from about 132 to 220.
      const double a = std::sin(M_PI * t) * (0.8 + 0.2 * std::sin(2 * M_PI * x / 32 * 2));
      im.px[size_t(y) * 32 + x] = pack({255, 255, 255}, int(std::lround(std::clamp(a, 0.0, 1.0) * 220)));
    }
  return im;
}

Image drawEdge() {
  Image im;
  im.w = 16, im.h = 128;
  im.px.resize(16 * 128);
  // Strata down the map's edge: soil, clay, rock; left half lit, right shaded.
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 16; ++x) {
      // The bands change at rows 11, 45 and 77: row 10 is still under 0.08, row 44 under 0.35 and
      // row 76 under 0.6.
      const double t = y / 127.0;
      RGB c = t < 0.08 ? hex(0x6A8A3A) : t < 0.35 ? hex(0x8A6A48) : t < 0.6 ? hex(0x9A7A58) : hex(0x7A726A);
      // Darkens one texel in eleven along a slanted pattern: in column 0 these are rows 0, 11, 22
      // and so on.
      if ((y * 7 + x * 3) % 11 == 0) c = c * 0.9;
      im.px[size_t(y) * 16 + x] = pack(x < 8 ? c : c * 0.7);
    }
  return im;
}

Image drawStatus() {
  // Four icons of 16 texels: no power (bolt), no water (drop), litter,
  // radiation; a round badge with a red rim each.
  Image im;
  im.w = 64, im.h = 16;
  im.px.assign(64 * 16, 0);
  // The first two symbols are shared with the signs. The last two are set just below from local
  // pictures, before the loop reads them.
  const char* rows[4] = {symbolRows("bolt"), symbolRows("drop"), nullptr, nullptr};
  static const char litter[] = "..kk..." ".kwwk.." "kwwwwk." ".kwwkkk" "..kkwwk" "...kwwk" "....kk.";
  static const char rad[] = "yykkkyy" "yyykyyy" "kyyyyyk" "kkykykk" "kyyyyyk" "yyykyyy" "yykkkyy";
  rows[2] = litter;
  rows[3] = rad;
  for (int i = 0; i < 4; ++i) {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // Distance from the middle of a 16 pixel icon: beyond 7.8 stays clear, from there to 6.3
        // is the rim, and the rest is the face.
        const double dx = x + 0.5 - 8, dy = y + 0.5 - 8, r = std::sqrt(dx * dx + dy * dy);
        if (r > 7.8) continue;
        im.px[size_t(y) * 64 + i * 16 + x] = r > 6.3 ? pack(hex(0xD02020)) : pack(hex(0xF8F4E8));
      }
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 7; ++x) {
        const char k = rows[i][y * 7 + x];
        if (k == '.') continue;
        // Yellow differs for the fourth icon, and 'w' is grey here instead of white, as white
        // would vanish on the pale badge.
        const RGB c = k == 'y' ? hex(i == 3 ? 0xE0C020 : 0xF0B020) : k == 'a' ? hex(0x2080E0) : k == 'w' ? hex(0x9A9A8A) : hex(0x202020);
        for (int sy = 0; sy < 1; ++sy) im.px[size_t(y + 4 + sy) * 64 + i * 16 + x + 4] = pack(c);
      }
  }
  return im;
}

Image drawDispatchMarker(bool fire) {
  // A pennant on a post, 16 by 24 texels: red with a white flame for the
  // fire department, blue with a white star for the police.
  Image im;
  im.w = 16, im.h = 24;
  im.px.assign(16 * 24, 0);
  const RGB post = hex(0x303030), cloth = hex(fire ? 0xD03020 : 0x2050C0), mark = hex(0xF8F4E8);
  for (int y = 2; y < 24; ++y) im.px[size_t(y) * 16 + 7] = im.px[size_t(y) * 16 + 8] = pack(post);
  // The cloth grows two pixels a row down to the middle and shrinks again: 2 wide at row 2 and 6
  // at row 4. Around the middle rows the image's right edge cuts it to 7.
  for (int y = 2; y < 13; ++y)
    for (int x = 9; x < 16; ++x)
      if (x - 9 <= (y < 8 ? y - 2 : 12 - y) * 2 + 1) im.px[size_t(y) * 16 + x] = pack(cloth);
  static const char flame[] = "..w.." ".ww.." ".www." "wwwww" ".www.";
  static const char star[] = "..w.." "wwwww" ".www." ".w.w." ".....";
  const char* m = fire ? flame : star;
  // The emblem fills rows 5 to 9 and columns 9 to 13, next to the post where the cloth is widest.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      if (m[y * 5 + x] == 'w') im.px[size_t(y + 5) * 16 + x + 9] = pack(mark);
  return im;
}

// ---------------------------------------------------------------------------
// Screen pictures: the menu's seasonal city skyline (day for the menu, dusk
// for the loading screens), the game's sign, the season overlay's
// decorations and the weather layers. Painted flat, in screen pixels.

namespace {

// Sky, light, land and trees of a season.
struct Season {
  const char* name;
  // Colours as 0xRRGGBB. crown and crown2 are the two leaf colours a tree chooses between; in
  // winter sideTree uses crown2 for the snow.
  uint32_t skyTop, skyLow, sun, hill, ground, crown, crown2;
};
const Season kSeasons[] = {
    {"spring", 0x6CB4EC, 0xF4DCE8, 0xFFF4C8, 0x6EA85A, 0x7CC05A, 0xF2A6C8, 0xFCE4EE},
    {"summer", 0x2E86DC, 0xBEE6FA, 0xFFF0A0, 0x4E9A44, 0x5AA83A, 0x3E8E34, 0x5AAA40},
    {"autumn", 0xD8784A, 0xF8DCA0, 0xFFD070, 0x9A7A3A, 0xA8883A, 0xD8782A, 0xE8B040},
    {"winter", 0x7E98B8, 0xE4ECF4, 0xF4F4F0, 0xB8C4D0, 0xF0F4FA, 0x6A5A4A, 0xF8FCFF},
};
const char* const kPictureStyles[] = {"skyline", "loading", "sign",  "decoration", "fog",
                                      "swarm",   "cloud",   "fire",  "tornado",    "meteor",    "impact",
                                      "saucer",  "beam",    "explosion", "lightning", "white"};
// Also listed among the picture styles above. This shorter list decides which of them drawPicture
// hands to drawEffect, so a new effect goes into both and into effectAnims.
const char* const kEffectStyles[] = {"cloud", "fire", "tornado", "meteor", "impact", "saucer", "beam", "explosion", "lightning"};

// Null for an unlisted name, "-" included. drawPicture dereferences the result for the styles that
// seasonalStyle names, so their rows need a real season.
const Season* seasonOf(const std::string& name) {
  for (const Season& s : kSeasons)
    if (name == s.name) return &s;
  return nullptr;
}

// Undoes hex: packs a colour as 0xRRGGBB so it can be stored in a Season again.
uint32_t hexOf(const RGB& c) { return uint32_t(byteOf(c.r)) << 16 | uint32_t(byteOf(c.g)) << 8 | byteOf(c.b); }

Image blank(int w, int h) {
  Image im;
  im.w = w, im.h = h;
  im.px.assign(size_t(w) * h, 0);
  return im;
}

// Paints c with coverage a over the pixel (straight alpha).
void over(Image& im, int x, int y, const RGB& c, double a) {
  // Checking the bounds here lets callers paint shapes that hang over the edge without clipping
  // them first.
  if (x < 0 || y < 0 || x >= im.w || y >= im.h || a <= 0) return;
  a = std::min(a, 1.0);
  uint32_t& p = im.px[size_t(y) * im.w + x];
  // The result's alpha is the new coverage plus what the old pixel adds through the rest, and the
  // colour is the average weighted by those shares. 100 at 0.25 over an opaque 200 gives 25 + 150
  // = 175; half coverage over half coverage gives an alpha of 0.75.
  const double da = (p >> 24) / 255.0, oa = a + da * (1 - a);
  const RGB under{double(p & 255), double(p >> 8 & 255), double(p >> 16 & 255)};
  const RGB mixed = oa > 0 ? (c * a + under * (da * (1 - a))) * (1 / oa) : c;
  p = pack(mixed, int(std::lround(oa * 255)));
}
void rect(Image& im, double x0, double y0, double x1, double y1, const RGB& c, double a = 1) {
  // Widens to whole pixels, without partial coverage: from 3.2 to 5.1 paints the columns 3, 4 and
  // 5 in full. Thin lines so keep at least one pixel.
  for (int y = std::max(0, int(std::floor(y0))); y < std::min(im.h, int(std::ceil(y1))); ++y)
    for (int x = std::max(0, int(std::floor(x0))); x < std::min(im.w, int(std::ceil(x1))); ++x) over(im, x, y, c, a);
}
// A disc with a soft edge of `soft` pixels.
void disc(Image& im, double cx, double cy, double r, const RGB& c, double a = 1, double soft = 1) {
  for (int y = std::max(0, int(cy - r - soft)); y <= std::min(im.h - 1, int(cy + r + soft)); ++y)
    for (int x = std::max(0, int(cx - r - soft)); x <= std::min(im.w - 1, int(cx + r + soft)); ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
      // Coverage falls in a straight line across the edge, centred on the radius: with r = 10 and
      // soft = 2 it is full up to 9, half at 10 and zero at 11.
      over(im, x, y, c, a * std::clamp((r + soft * 0.5 - d) / soft, 0.0, 1.0));
    }
}
// A filled triangle.
void tri(Image& im, double ax, double ay, double bx, double by, double cx, double cy, const RGB& c, double a = 1) {
  const int x0 = std::max(0, int(std::min({ax, bx, cx}))), x1 = std::min(im.w - 1, int(std::max({ax, bx, cx})));
  const int y0 = std::max(0, int(std::min({ay, by, cy}))), y1 = std::min(im.h - 1, int(std::max({ay, by, cy})));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double px = x + 0.5, py = y + 0.5;
      const double d0 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
      const double d1 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
      const double d2 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
      // Inside means on the same side of the three edges, so the corners may be given in either
      // winding. Edges count as inside and are not softened.
      if ((d0 >= 0 && d1 >= 0 && d2 >= 0) || (d0 <= 0 && d1 <= 0 && d2 <= 0)) over(im, x, y, c, a);
    }
}

// A tree seen from the side: trunk, a round crown lit from the left; in
// winter bare branches carrying snow.
void sideTree(Image& im, double x, double base, double size, const Season& s, Rng& rng) {
  const bool winter = std::string(s.name) == "winter";
  rect(im, x - size * 0.08, base - size * 0.9, x + size * 0.08, base, hex(0x5A4030));
  if (winter) {
    for (int i = 0; i < 4; ++i) {
      // Branches alternate left and right, get shorter higher up, and are drawn as twelve small
      // squares rising outward, with a spot of snow at the tip.
      const double y = base - size * (0.7 + 0.18 * i), dx = size * (0.45 - 0.08 * i) * (i % 2 ? 1 : -1);
      for (int t = 0; t < 12; ++t) rect(im, x + dx * t / 12.0 - 1, y - t * 0.6 - 1, x + dx * t / 12.0 + 1, y - t * 0.6 + 1, hex(0x5A4030));
      disc(im, x + dx, y - 7, 2.2, hex(s.crown2));
    }
    disc(im, x, base - size * 1.45, size * 0.16, hex(s.crown2));
    return;
  }
  // One draw picks the crown colour. The winter path above returns without it, so trees after the
  // first one differ between winter and the other seasons.
  const RGB crown = hex(rng.next() & 1 ? s.crown : s.crown2);
  const double cy = base - size * 1.2, r = size * 0.55;
  // Three discs, from back to front: a dark one shifted down and right, the crown itself, and a
  // smaller light one toward the upper left.
  disc(im, x + 2, cy + 2, r, crown * 0.55);
  disc(im, x, cy, r, crown * 0.85);
  disc(im, x - r * 0.25, cy - r * 0.25, r * 0.6, crown * 1.05);
}

// The skyline: two rows of buildings under a seasonal sky. Dusk darkens the
// sky, lights the windows and the stars, for the loading screens.
Image drawSkyline(const Season& s, int W, int H, bool dusk) {
  // Paints from back to front: sky, sun or moon, clouds, hills, two rows of houses, ground, trees,
  // street, and then what falls. Each layer covers the last, so their order is the depth of the
  // scene.
  Image im = blank(W, H);
  const RGB night = hex(0x1A2448);
  const double horizon = H * 0.78;
  for (int y = 0; y < H; ++y) {
    RGB c = mixc(hex(s.skyTop), hex(s.skyLow), std::clamp(y / horizon, 0.0, 1.0));
    // At dusk the sky is pulled 70 percent toward night blue, which warms to orange from 60
    // percent of the way down to the horizon.
    if (dusk) c = mixc(c, y < horizon * 0.6 ? night : mixc(night, hex(0xE07A40), (y / horizon - 0.6) / 0.4), 0.7);
    for (int x = 0; x < W; ++x) over(im, x, y, c, 1);
  }
  // The season is not part of the seed, and nothing before the trees draws by season, so the four
  // daytime pictures of one size show the same houses. Dusk has a sequence of its own.
  Rng rng(std::string("skyline") + (dusk ? "dusk" : ""));
  if (dusk)
    for (int i = 0; i < 90; ++i) {
      const double x = rng.unit() * W, y = rng.unit() * horizon * 0.6;
      over(im, int(x), int(y), hex(0xFFFFFF), 0.4 + 0.6 * rng.unit());
    }
  // Sun (or moon at dusk) with a glow.
  const bool winter = std::string(s.name) == "winter";
  const double sunX = dusk ? W * 0.8 : W * (std::string(s.name) == "autumn" ? 0.22 : 0.78);
  const double sunY = dusk ? H * 0.16 : H * (std::string(s.name) == "autumn" ? 0.5 : std::string(s.name) == "summer" ? 0.15 : 0.24);
  // Six faint discs from radius 72 down to 27. They overlap toward the middle, so their coverage
  // adds up and the glow brightens inward.
  if (!dusk)
    for (int g = 6; g > 0; --g) disc(im, sunX, sunY, 18 + g * 9, hex(s.sun), winter ? 0.05 : 0.08, 6);
  disc(im, sunX, sunY, dusk ? 13 : 20, dusk ? hex(0xF4F0DC) : hex(s.sun), 1, 2);
  // A disc in about the colour of the dusk sky covers part of the moon and leaves a crescent.
  if (dusk) disc(im, sunX + 6, sunY - 4, 11, mixc(hex(s.skyTop), night, 0.7), 1, 2);
  // Clouds.
  for (int i = 0; i < 5; ++i) {
    const double cx = W * (0.1 + 0.2 * i) + 30 * rng.unit(), cy = H * (0.12 + 0.18 * rng.unit());
    const RGB c = dusk ? hex(0x6A6488) : hex(0xFFFFFF);
    // Five discs 11 pixels apart with the middle one higher and larger, then a flat bar that gives
    // the cloud a level underside.
    for (int j = 0; j < 5; ++j) disc(im, cx + (j - 2) * 11, cy - (j == 2 ? 6 : j % 2 ? 3 : 0), 9 + (j == 2) * 4, c, 0.8, 3);
    rect(im, cx - 26, cy, cx + 26, cy + 7, c, 0.8);
  }
  // Far hills.
  const RGB hill = dusk ? mixc(hex(s.hill), night, 0.6) : mixc(hex(s.hill), hex(s.skyLow), 0.45);
  for (int x = 0; x < W; ++x) {
    // Two sine waves of different length make the outline. The hill is painted one column at a
    // time from there to the image's bottom, and the ground later covers the foot.
    const double top = horizon - 26 - 16 * std::sin(x * 0.013 + 1.0) - 9 * std::sin(x * 0.041);
    rect(im, x, top, x + 1, H, hill);
  }
  // Far and near buildings; the near row carries windows and roofs.
  for (int row = 0; row < 2; ++row) {
    const double base = row == 0 ? horizon - 4 : horizon + 6;
    const RGB haze = dusk ? mixc(night, hex(0x3A3A5A), 0.5) : hex(s.skyLow);
    // Walks along the street with a running x: the loop has no step of its own, the width and gap
    // are added at the end of the body. It starts up to 10 pixels to either side of the edge, so
    // the first house may be cut off.
    for (double x = -10 + 20 * rng.unit(); x < W;) {
      const double bw = row == 0 ? 16 + 22 * rng.unit() : 24 + 34 * rng.unit();
      // In the near row two draws are multiplied, which favours low houses and leaves a few tall
      // ones.
      double bh = row == 0 ? 40 + 90 * rng.unit() : 30 + 110 * rng.unit() * rng.unit();
      if (row == 1 && std::fabs(x + bw / 2 - W * 0.5) < 70) bh *= 0.55;  // room for the sign
      static const uint32_t kFacades[] = {0xC8B89A, 0x9AB4D0, 0xD8C8B0, 0xA8A0B8, 0xC0A080, 0xB8C4C8, 0xD0B090};
      RGB face = hex(kFacades[rng.next() % 7]);
      // The far row is mixed toward the haze to look distant. By day the near row keeps its plain
      // colour, and at dusk it is darkened.
      face = row == 0 ? mixc(face, haze, dusk ? 0.7 : 0.55) : dusk ? mixc(face, night, 0.55) : face;
      const double top = base - bh;
      rect(im, x, top, x + bw, base, face);
      if (row == 1) rect(im, x + bw * 0.7, top, x + bw, base, face * 0.8);  // the shaded side
      const int kind = int(rng.next() % 5);
      if (kind == 0 && row == 1) tri(im, x - 2, top, x + bw + 2, top, x + bw / 2, top - bw * 0.45, hex(winter ? 0xF4F8FC : 0xA04A3A) * (dusk ? 0.5 : 1));
      if (kind == 1) rect(im, x + bw / 2 - 1, top - 18, x + bw / 2 + 1, top, face * 0.7);  // a mast
      if (kind == 2 && row == 1) {
        rect(im, x + bw * 0.2, top - 8, x + bw * 0.8, top, face * 0.9);
        disc(im, x + bw / 2, top - 8, bw * 0.3, face * 0.95);
      }
      if (winter && kind != 0) rect(im, x, top - 2, x + bw, top + 1, hex(0xF8FCFF), row == 0 ? 0.6 : 1);
      if (row == 1)
        for (double wy = top + 6; wy < base - 8; wy += 9)
          for (double wx = x + 4; wx < x + bw - 5; wx += 7) {
            // By night a little over half of the windows are lit, with one draw each. By day none
            // is taken, because the condition is tested first.
            const bool lit = dusk ? rng.unit() < 0.55 : false;
            rect(im, wx, wy, wx + 3.5, wy + 5, lit ? hex(0xFFD870) : dusk ? hex(0x2A3050) : mixc(hex(0x3A5A7A), hex(s.skyLow), 0.3));
          }
      x += bw + (row == 0 ? 2 : 3 + 6 * rng.unit());
    }
  }
  // The ground and its trees.
  const RGB ground = dusk ? mixc(hex(s.ground), night, 0.55) : hex(s.ground);
  rect(im, 0, horizon + 6, W, H, ground);
  rect(im, 0, horizon + 6, W, horizon + 9, ground * 0.85);
  Season treeSeason = s;
  // sideTree reads its colours from a Season, so the darkened ones go into a copy, turned back
  // into hexadecimal words by hexOf.
  if (dusk) treeSeason.crown = hexOf(mixc(hex(s.crown), night, 0.5)), treeSeason.crown2 = hexOf(mixc(hex(s.crown2), night, 0.5));
  for (double x = 8; x < W; x += 26 + 30 * rng.unit()) {
    const double size = 18 + 8 * rng.unit(), base = horizon + 14 + 8 * rng.unit();
    sideTree(im, x, base, size, treeSeason, rng);
  }
  // A street along the front with a few cars.
  const double street = horizon + 34;
  rect(im, 0, street, W, street + 16, hex(winter ? 0x9AA0A8 : 0x6A6A70) * (dusk ? 0.5 : 1));
  for (double x = 4; x < W; x += 24) rect(im, x, street + 7.5, x + 12, street + 8.5, hex(0xF0E8C0) * (dusk ? 0.6 : 1));
  static const uint32_t kCars[] = {0xD03A30, 0x3A6AC0, 0xF0C030, 0xE8E8E8, 0x4A9A4A};
  for (int i = 0; i < 6; ++i) {
    // Cars go by turns into the upper and the lower lane, and stop 40 pixels short of the right
    // edge, which is enough for their length of 18.
    const double cx = 20 + rng.unit() * (W - 60), cy = street + (i % 2 ? 9 : 1);
    const RGB body = hex(kCars[rng.next() % 5]) * (dusk ? 0.6 : 1);
    rect(im, cx, cy + 2, cx + 18, cy + 6, body);
    rect(im, cx + 4, cy, cx + 13, cy + 3, body * 0.85);
    if (dusk) rect(im, cx + 17, cy + 3, cx + 19, cy + 5, hex(0xFFF0A0));
  }
  // What the season lets fall.
  const std::string name = s.name;
  // Nothing falls at dusk. Of the 60 rounds spring and winter use all, autumn the first 35 and
  // summer the first 5, for birds.
  for (int i = 0; i < 60 && !dusk; ++i) {
    const double x = rng.unit() * W, y = rng.unit() * H;
    if (name == "spring") disc(im, x, y, 1.6, hex(0xF8B8D0), 0.9, 1);
    if (name == "autumn" && i < 35) tri(im, x, y, x + 5, y + 2, x + 1, y + 5, hex(rng.next() & 1 ? 0xD0602A : 0xE8A830));
    if (name == "winter") disc(im, x, y, 1 + rng.unit() * 1.5, hex(0xFFFFFF), 0.9, 1);
    if (name == "summer" && i < 5) {
      const double bx = W * 0.3 + rng.unit() * W * 0.4, by = H * 0.1 + rng.unit() * H * 0.2;
      // A bird is nine pixels wide, a shallow inverted V with its middle 2 pixels above the ends.
      for (int t = -4; t <= 4; ++t) over(im, int(bx + t), int(by - 2 + std::abs(t) * 0.5), hex(0x303838), 1);
    }
  }
  if (dusk) rect(im, 0, H - 28, W, H, hex(0x000000), 0.35);  // a calm band for the loading text
  return im;
}

// Capitals of 5 by 7 for the game's sign.
const char* bigGlyph(char c) {
  // Thirty-five characters a letter, five to a row, with '#' for ink. The table is indexed by
  // distance from 'A', so it has to keep alphabetical order.
  static const char* const kCaps[26] = {
      ".###.#...##...#######...##...##...#", "####.#...#####.#...##...##...#####.", ".#####....#....#....#....#.....####",
      "####.#...##...##...##...##...#####.", "######....####.#....#....#....#####", "######....####.#....#....#....#....",
      ".#####....#....#.###...##...#.####.", "#...##...#######...##...##...##...#", "#####..#....#....#....#....#..#####",
      "..###...#....#....#....##...#.###..", "#...##..#.###..#.#..#..#.#...##...#", "#....#....#....#....#....#....#####",
      "#...###.###.#.##...##...##...##...#", "#...###..##.#.##..###...##...##...#", ".###.#...##...##...##...##...#.###.",
      "####.#...##...#####.#....#....#....", ".###.#...##...##...##.#.##..#..##.#", "####.#...##...#####.#.#..#..#.#...#",
      ".#####....#.....###.....#....#####.", "#####..#....#....#....#....#....#..", "#...##...##...##...##...##...#.###.",
      "#...##...##...##...#.#.#..#.#...#..", "#...##...##...##.#.##.#.##.#.#.#.#.", "#...##...#.#.#...#...#.#.#...##...#",
      "#...##...#.#.#...#....#....#....#..", "#####....#...#...#...#...#....#####"};
  return c >= 'A' && c <= 'Z' ? kCaps[c - 'A'] : "...................................";
}

// The game's name in large block letters, gold over a dark outline.
Image drawSign(int W, int H) {
  Image im = blank(W, H);
  const std::string text = "TARNWICK";
  // Eight letters of 5 columns with a gap between them take 8 x 6 - 1 = 47 columns. For 400 by 80
  // pixels the width allows 384 / 47 = 8 and the height 68 / 7 = 9, so the scale is 8. The 16 and
  // 12 taken off leave room for outline and shadow.
  const int scale = std::max(1, std::min((W - 16) / (int(text.size()) * 6 - 1), (H - 12) / 7));
  const int tw = (int(text.size()) * 6 - 1) * scale, x0 = (W - tw) / 2, y0 = (H - 7 * scale) / 2;
  // Paints the whole text once, moved by dx and dy and with its blocks widened by grow. A null
  // flat selects the gold gradient, which runs over the height of the text and not of a single
  // block.
  const auto letters = [&](int dx, int dy, int grow, const RGB* flat, double a) {
    for (size_t i = 0; i < text.size(); ++i) {
      const char* g = bigGlyph(text[i]);
      for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 5; ++c) {
          if (g[r * 5 + c] != '#') continue;
          const int px = x0 + int(i) * 6 * scale + c * scale + dx, py = y0 + r * scale + dy;
          for (int y = py - grow; y < py + scale + grow; ++y)
            for (int x = px - grow; x < px + scale + grow; ++x) {
              const RGB gold = mixc(hex(0xFFE890), hex(0xD88A20), double(y - y0) / (7 * scale));
              over(im, x, y, flat ? *flat : gold, a);
            }
        }
    }
  };
  const RGB shadow = hex(0x000000), outline = hex(0x3A2410);
  // Order matters: the shadow goes lowest, the outline, grown by 3 pixels, covers part of it, and
  // the gold letters at their own size leave the outline showing round them.
  letters(3, 4, 3, &shadow, 0.45);
  letters(0, 0, 3, &outline, 1);
  letters(0, 0, 0, nullptr, 1);
  return im;
}

// A five-petal blossom, a leaf, a snowflake.
void blossom(Image& im, double x, double y, double r, const RGB& c) {
  // Five petals, 1.2566 being a fifth of a full turn, with the yellow middle painted last to cover
  // where they meet.
  for (int i = 0; i < 5; ++i) disc(im, x + r * std::cos(i * 1.2566), y + r * std::sin(i * 1.2566), r * 0.75, c);
  disc(im, x, y, r * 0.45, hex(0xF8D040));
}
void leaf(Image& im, double x, double y, double r, double angle, const RGB& c) {
  const double ca = std::cos(angle), sa = std::sin(angle);
  // Seven discs along the axis form the blade, widest in the middle and thin at both ends; the
  // darker line after it is the midrib and goes slightly past the tips.
  for (int i = -3; i <= 3; ++i) disc(im, x + ca * i * r * 0.3, y + sa * i * r * 0.3, r * (0.55 - 0.14 * std::abs(i)) + 0.6, c);
  for (int i = -4; i <= 4; ++i) over(im, int(x + ca * i * r * 0.3), int(y + sa * i * r * 0.3), c * 0.6, 1);
}
void flake(Image& im, double x, double y, double r) {
  // Six arms 60 degrees apart, stepped by half a pixel so that slanted arms have no holes.
  for (int a = 0; a < 6; ++a)
    for (double t = 0; t <= r; t += 0.5) over(im, int(x + t * std::cos(a * M_PI / 3)), int(y + t * std::sin(a * M_PI / 3)), hex(0xFFFFFF), 0.95);
  disc(im, x, y, 1.2, hex(0xFFFFFF));
}

// The season overlay's decoration: a garland along the top edge.
Image drawDecoration(const Season& s, int W, int H) {
  Image im = blank(W, H);
  Rng rng(std::string("decoration") + s.name);
  const std::string name = s.name;
  // The garland's height at x: 10 at both ends, about 15 a fifth of the way in and 0 in the
  // middle, since the second sine fades the wave out toward the ends.
  const auto curve = [&](double x) { return 10 + 10 * std::sin(x / W * M_PI * 3) * std::sin(x / W * M_PI); };
  if (name == "spring") {
    for (int x = 0; x < W; ++x) disc(im, x, curve(x), 2.2, hex(0x6A4A34));
    for (double x = 10; x < W; x += 18 + 10 * rng.unit()) {
      const double y = curve(x);
      leaf(im, x + 6, y + 7, 6, 1.0, hex(0x5AA83A));
      const RGB petal = hex(rng.next() & 1 ? 0xF4A8C8 : 0xFCE0EC);
      const double r = 5 + 2 * rng.unit();
      blossom(im, x, y + 2, r, petal);
    }
    for (int i = 0; i < 14; ++i) {
      // Two separate declarators, so y is drawn before x on every compiler. Swapping them would
      // move the petals.
      const double y = 26 + rng.unit() * (H - 30), x = rng.unit() * W;
      disc(im, x, y, 2, hex(0xF4A8C8), 0.9);
    }
  } else if (name == "summer") {
    // Bunting only: the sky under the overlay (the menu's skyline) has the sun.
    for (int x = 0; x < W; ++x) over(im, x, int(curve(x)), hex(0x404040), 1);
    static const uint32_t kFlags[] = {0xE04040, 0xF0C020, 0x40A040, 0x3070D0, 0xF08030};
    int i = 0;
    // Flags are 14 wide and 22 apart, hung from the cord's height at both of their corners. The
    // loop stops before a flag would be cut by the right edge.
    for (double x = 8; x + 14 < W; x += 22, ++i) {
      const double y0 = curve(x), y1 = curve(x + 14);
      tri(im, x, y0, x + 14, y1, x + 7, (y0 + y1) / 2 + 16, hex(kFlags[i % 5]));
    }
  } else if (name == "autumn") {
    for (int x = 0; x < W; ++x) over(im, x, int(curve(x)), hex(0x5A4030), 1);
    static const uint32_t kLeaves[] = {0xD8602A, 0xE8A030, 0xB83A20, 0xC8802A};
    for (double x = 6; x < W; x += 14 + 6 * rng.unit()) {
      const RGB c = hex(kLeaves[rng.next() % 4]);
      const double angle = 1.2 + rng.unit();
      leaf(im, x, curve(x) + 7, 7, angle, c);
    }
    for (int i = 0; i < 12; ++i) {
      const RGB c = hex(kLeaves[rng.next() % 4]);
      const double angle = rng.unit() * 3, y = 30 + rng.unit() * (H - 36), x = rng.unit() * W;
      leaf(im, x, y, 5, angle, c);
    }
  } else {
    rect(im, 0, 0, W, 6, hex(0xF4F8FC));
    for (double x = 2; x < W; x += 7 + 6 * rng.unit()) {
      // Multiplying two draws makes short icicles common and long ones rare; the lengths go from 8
      // up to 30 pixels.
      const double len = 8 + 22 * rng.unit() * rng.unit();
      tri(im, x, 5, x + 5, 5, x + 2.5, 5 + len, hex(0xD8ECF8));
      rect(im, x + 1, 5, x + 2, 5 + len * 0.6, hex(0xFFFFFF), 0.8);
    }
    for (int i = 0; i < 16; ++i) {
      const double r = 3 + 3 * rng.unit(), y = 34 + rng.unit() * (H - 40), x = rng.unit() * W;
      flake(im, x, y, r);
    }
  }
  return im;
}

// A tileable soft layer: fog (white, alpha by cloudy noise, crossed by
// streaks falling aslant, each an opaque line with a clear edge beside it:
// tinted white they are a blizzard's driving snow, tinted dark grey a
// storm's rain, the clear edge keeping them seen on either) or a swarm
// (insects on clear). Features wrap at the edges.
Image drawWeather(const std::string& style, int W, int H) {
  Image im = blank(W, H);
  Rng rng(style);
  if (style == "fog") {
    std::vector<double> alpha(size_t(W) * H);
    auto at = [&](int x, int y) -> double& {
      // Wraps both ways, including negative positions, for which % gives a negative remainder:
      // with W = 64 the column -3 becomes (-3 + 64) % 64 = 61.
      return alpha[size_t((y % H + H) % H) * W + size_t((x % W + W) % W)];
    };
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double u = 2 * M_PI * x / W, v = 2 * M_PI * y / H;
        // Whole multiples of u and v, so the clouds close at the borders. The weights add up to 1,
        // which keeps the base alpha between 0.37 and 0.73.
        const double n = 0.5 * std::sin(u + 0.4) * std::cos(v + 1.0) + 0.3 * std::sin(2 * u + v + 1.1) +
                         0.2 * std::cos(u - 2 * v + 2.0) * std::sin(3 * u + 0.5);
        at(x, y) = std::clamp(0.55 + 0.18 * n, 0.0, 1.0);
      }
    struct Streak {
      double x, y, len;
    };
    // The number grows with the area, so the density is the same at every size: 256 by 256 pixels
    // get 252 streaks.
    std::vector<Streak> streaks(size_t(W * H / 260));
    // A braced list is evaluated from left to right, so x, y and length come from the draws in
    // that order.
    for (Streak& st : streaks) st = {rng.unit() * W, rng.unit() * H, 5 + 6 * rng.unit()};
    // The clear edges go in first for the whole set and the lines after them; in a single pass the
    // edge of one streak would cut into a line already drawn.
    for (int pass = 0; pass < 2; ++pass)
      for (const Streak& st : streaks)
        for (int k = 0; k < int(st.len); ++k) {
          const int x = int(std::floor(st.x - 0.45 * k)), y = int(std::floor(st.y + k));
          // Half a sine wave along the streak: weak at both ends and full in the middle, so it has
          // no hard tips.
          const double w = std::sin(M_PI * (k + 0.5) / st.len);
          if (pass == 0) at(x + 1, y) *= 1 - 0.75 * w;
          else at(x, y) = std::max(at(x, y), 0.95 * w);
        }
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) im.px[size_t(y) * W + x] = pack(hex(0xFFFFFF), int(std::lround(at(x, y) * 255)));
    return im;
  }
  // Each insect is painted nine times, shifted by a whole width and height. The copies outside the
  // image are clipped, and one lying on a border appears on the opposite side too, which makes the
  // picture tile.
  for (int i = 0; i < 26; ++i) {
    const double x = rng.unit() * W, y = rng.unit() * H;
    for (int dx : {-W, 0, W})
      for (int dy : {-H, 0, H}) {
        disc(im, x + dx - 2, y + dy - 1.5, 1.6, hex(0xE8F0F8), 0.7, 1);
        disc(im, x + dx + 2, y + dy - 1.5, 1.6, hex(0xE8F0F8), 0.7, 1);
        disc(im, x + dx, y + dy, 1.6, hex(0x202018), 1, 1);
      }
  }
  return im;
}

// A disaster's cloud seen from the city's camera: a heap of soft puffs,
// sickly yellow-green above and darker below, on clear; raining, streaks of
// acid rain fall from its base, moved down by the frame (of `frames`).
Image drawCloud(int W, int H, bool rain, int frame, int frames) {
  Image im = blank(W, H);
  // The seed leaves out the frame and the rain, and the rain's draws come last, so the cloud is
  // the same in the dry picture and in the four rainy ones.
  Rng rng("cloud");
  const double base = H * 0.62;
  for (int i = 0; i < 14; ++i) {
    const double t = (i + 0.5) / 14, x = W * (0.14 + 0.72 * t) + (rng.unit() - 0.5) * W * 0.06;
    const double r = H * (0.16 + 0.12 * std::sin(M_PI * t)) * (0.8 + 0.4 * rng.unit());
    disc(im, x, base - r * 0.35, r, hex(0x5E6A2C), 0.9, 3);
  }
  for (int i = 0; i < 12; ++i) {
    const double t = (i + 0.5) / 12, x = W * (0.18 + 0.64 * t) + (rng.unit() - 0.5) * W * 0.05;
    const double r = H * (0.12 + 0.12 * std::sin(M_PI * t)) * (0.8 + 0.4 * rng.unit());
    disc(im, x, base - r * 0.9 - H * 0.08 * std::sin(M_PI * t), r, hex(0xA6B83C), 0.9, 3);
  }
  for (int i = 0; i < 8; ++i) {
    const double x = W * (0.25 + 0.5 * rng.unit()), r = H * (0.05 + 0.05 * rng.unit());
    disc(im, x, base - H * (0.25 + 0.15 * rng.unit()), r, hex(0xD4E070), 0.7, 2);
  }
  if (!rain) return im;
  // Drops in columns under the cloud: each column's dashes repeat over the
  // fall height and move down by a share of it each frame.
  const double top = base + H * 0.02, fall = H - 1 - top, shift = fall * frame / frames;
  // The draws are the same in each frame; shift alone moves the drops. With 4 frames it is 0, a
  // quarter, a half and three quarters of the fall, so the fifth step would be the first again.
  for (int i = 0; i < 30; ++i) {
    const double x = W * (0.18 + 0.64 * rng.unit()), start = fall * rng.unit(), len = 4 + 4 * rng.unit();
    for (int rep = 0; rep < 2; ++rep) {
      // Two dashes a column, half the fall apart. The remainder brings a dash that has left the
      // bottom in again at the top.
      const double y0 = std::fmod(start + shift + rep * fall * 0.5, fall);
      for (int k = 0; k < int(len); ++k) {
        const double y = y0 + k;
        if (y >= fall) break;
        // Slants to the left by 0.12 pixels a row and thins out on the way, from a coverage of 0.8
        // to about 0.32.
        over(im, int(x - y * 0.12), int(top + y), hex(0xB8D040), 0.8 * (1 - y / fall * 0.6));
      }
    }
  }
  return im;
}

// An ellipse with a soft edge of about a pixel.
void ellipse(Image& im, double cx, double cy, double rx, double ry, const RGB& c, double a = 1) {
  if (rx <= 0 || ry <= 0) return;
  for (int y = std::max(0, int(cy - ry - 1)); y <= std::min(im.h - 1, int(cy + ry + 1)); ++y)
    for (int x = std::max(0, int(cx - rx - 1)); x <= std::min(im.w - 1, int(cx + rx + 1)); ++x) {
      // d is 1 on the outline. Multiplying 1 - d by the smaller radius turns it into roughly
      // pixels, which gives the edge its softness; the error is largest along the longer axis.
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry, d = std::sqrt(u * u + v * v);
      over(im, x, y, c, a * std::clamp((1 - d) * std::min(rx, ry) + 0.5, 0.0, 1.0));
    }
}

// One flame tongue standing on (x, base): stacked discs narrowing upwards,
// red-orange outside, yellow inside, a pale core; swaying by the phase.
void tongue(Image& im, double x, double base, double h, double r, double phase) {
  // Below these sizes nothing visible is left, and h is a divisor in the step of the loop.
  if (h < 2 || r < 0.5) return;
  static const uint32_t kLayers[] = {0xD8401A, 0xF89028, 0xFFD848, 0xFFF4C0};
  static const double kShare[] = {1.0, 0.72, 0.48, 0.24};
  for (int layer = 0; layer < 4; ++layer)
    for (double s = 0; s <= 1; s += 0.5 / h) {
      // The radius shrinks toward the tip, and the inner layers shrink faster, so the pale core
      // stays inside the red one. Discs thinner than 0.35 are left out.
      const double rr = r * kShare[layer] * std::pow(1 - s, 0.7) * (1 - 0.15 * layer * s);
      if (rr < 0.35) continue;
      // The sway is multiplied by s, so the foot of the tongue stays in place and the tip moves
      // the farthest.
      const double cx = x + std::sin(phase + s * 4.0) * r * 0.5 * s;
      disc(im, cx, base - r * 0.6 - s * h * (1 - 0.12 * layer), rr, hex(kLayers[layer]), layer == 0 ? 0.85 : 1, 1);
    }
}

// A fireball and its smoke at time t from 0 (flash) to 1 (gone): used by
// the explosion and the meteor's impact.
void blast(Image& im, double cx, double cy, double size, double t, Rng& rng) {
  // The fireball is full grown at a third of the time. fade stays 1 until t = 0.375 and then falls
  // to 0 at the end, so the last frame is empty of smoke and debris.
  const double grow = std::min(1.0, t * 3.0), fade = std::clamp((1 - t) * 1.6, 0.0, 1.0);
  // Smoke rising and spreading behind the fire.
  for (int i = 0; i < 9; ++i) {
    const double a = i * 0.7 + rng.unit(), d = size * (0.25 + 0.5 * t) * rng.unit();
    disc(im, cx + std::cos(a) * d, cy - size * 0.2 - t * size * 0.5 * rng.unit() - d * 0.4, size * (0.18 + 0.3 * t),
         hex(0x4A4440), 0.75 * fade * std::min(1.0, t * 4), 3);
  }
  // Fire: orange shell, yellow core, white flash at the start.
  const double fire = std::clamp((0.75 - t) * 1.8, 0.0, 1.0), r = size * (0.2 + 0.3 * grow);
  // fire is 1 until t is about 0.19 and 0 from 0.75 on, so the flames are gone while smoke still
  // hangs. They are painted after the smoke and so lie in front of it.
  for (int i = 0; i < 7; ++i) {
    const double a = i * 0.9 + rng.unit() * 0.5;
    disc(im, cx + std::cos(a) * r * 0.5, cy - r * 0.3 + std::sin(a) * r * 0.3, r * 0.6, hex(0xF07020), fire, 2);
  }
  disc(im, cx, cy - r * 0.35, r * 0.6, hex(0xFFC040), fire, 2);
  disc(im, cx, cy - r * 0.35, r * 0.3 * (1 - t), hex(0xFFFCE0), fire, 2);
  // Debris flung out.
  for (int i = 0; i < 10; ++i) {
    // The angle lies in the upper half, where the sine is negative and y points up. The term with
    // t squared then pulls the pieces down again like a falling throw.
    const double a = -M_PI * rng.unit(), d = size * 0.6 * grow * (0.5 + 0.5 * rng.unit());
    disc(im, cx + std::cos(a) * d, cy + std::sin(a) * d * 0.7 + t * t * size * 0.3, 1.1, hex(0x2A2420), fade, 1);
  }
}

// The counts have to agree with the divisors in the painters: 15 frames in drawFire, 8 and 11 in
// drawTornado, 3 in drawLightning and 4 for the rain. The last two numbers match the point each
// picture is built on, as a share of its size: the fire stands at 0.92 of the height.
const EffectAnim kFireAnims[] = {{"Fire", {{"Ignite", 15}, {"Level0", 15}, {"Level1", 15}, {"Level2", 15}}, 0.5, 0.92}};
// The positions in these lists are the anim and sub numbers drawTornado tests: anim 1 is the
// ground picture, and sub 0 to 3 are touching down, lifting off, spinning and spinning wide.
const EffectAnim kTornadoAnims[] = {
    {"Funnel", {{"TouchDown", 8}, {"LiftOff", 8}, {"Spin", 8}, {"SpinWide", 8}}, 0.5, 0.95},
    {"Ground", {{"Dust", 11}, {"Spray", 11}}, 0.5, 0.95}};
const EffectAnim kMeteorAnims[] = {{"Meteor", {{"Fall", 4}}, 0.3, 0.7}};
const EffectAnim kImpactAnims[] = {{"Impact", {{"Blast", 11}}, 0.5, 0.75}};
const EffectAnim kExplosionAnims[] = {{"Explosion", {{"Blast", 11}}, 0.5, 0.8}};
const EffectAnim kSaucerAnims[] = {{"Saucer", {{"Fly", 5}}, 0.5, 0.5}};
const EffectAnim kBeamAnims[] = {{"Beam", {{"Shine", 1}}, 0.5, 0.0}};
const EffectAnim kLightningAnims[] = {{"Lightning", {{"Strike", 3}}, 0.5, 0.97}};
const EffectAnim kCloudAnims[] = {{"Cloud", {{"Idle", 1}, {"Rain", 4}}, 0.5, 0.5}};

Image drawFire(int W, int H, int sub, int frame) {
  Image im = blank(W, H);
  // Runs from 0 to 14/15, so the step after the last frame is a full period and the swaying starts
  // over without a jump.
  const double t = frame / 15.0, base = H * 0.92;
  // The ignition grows from a flicker; the levels burn ever higher.
  const double size = sub == 0 ? 0.15 + 0.45 * frame / 14.0 : (sub == 1 ? 0.55 : sub == 2 ? 0.78 : 1.0);
  // The level is in the seed and the frame is not, so the same puffs and embers move on from frame
  // to frame instead of jumping about.
  Rng rng("fire" + std::to_string(sub));
  if (sub >= 2)
    for (int i = 0; i < 5 * (sub - 1); ++i) {
      // A puff's place in its rise is its random start plus the time, taken modulo 1: it climbs,
      // fades and starts again from below. Level 1 gets 5 puffs and level 2 gets 10.
      const double s = std::fmod(rng.unit() + t, 1.0);
      disc(im, W * (0.35 + 0.3 * rng.unit()) + s * W * 0.15, base - H * size * (0.55 + 0.45 * s), W * (0.08 + 0.12 * s),
           hex(0x3A3634), 0.55 * (1 - s), 2);
    }
  const int tongues = 3 + sub;
  for (int k = 0; k < tongues; ++k) {
    // Each tongue lags the one before it by 0.37 of a turn, so they do not sway together.
    const double u = (k + 0.5) / tongues, phase = 2 * M_PI * (t + k * 0.37);
    // The middle tongues are the tallest, and the last term lets the height flicker by 15 percent
    // to either side.
    const double h = H * 0.8 * size * (0.55 + 0.3 * std::sin(M_PI * u) + 0.15 * std::sin(phase));
    tongue(im, W * (0.5 + (u - 0.5) * (0.35 + 0.45 * size)), base, h, W * 0.09 * (0.6 + 0.4 * size) * (1 + 0.3 * std::sin(M_PI * u)),
           phase);
  }
  // Embers.
  for (int i = 0; i < 3 + 3 * sub; ++i) {
    const double start = rng.unit(), speed = 1 + rng.unit();
    const double s = std::fmod(start + t * speed, 1.0);
    over(im, int(W * (0.3 + 0.4 * rng.unit()) + std::sin(s * 6 + i) * 3), int(base - H * size * (0.3 + 0.7 * s)),
         hex(0xFFD060), 1 - s);
  }
  return im;
}

// The funnel: rows of a twisted cone, narrow at the ground and wide under
// a dark cloud base; lit from the left, its bands turning with the frame.
// Touching down it reaches lower frame by frame, lifting off it draws up.
Image drawTornado(int W, int H, int anim, int sub, int frame) {
  Image im = blank(W, H);
  const double base = H * 0.95, t = frame / 8.0;
  if (anim == 1) {
    Rng rng(sub ? "spray" : "dust");
    const double ft = frame / 11.0;
    for (int i = 0; i < 16; ++i) {
      // The time is added to the random angle as a share of a turn, so in 11 frames the dust goes
      // round once and meets its start. Distance and lift stay the same for each speck.
      const double a = 2 * M_PI * (rng.unit() + ft), d = W * (0.18 + 0.22 * rng.unit()), lift = H * 0.1 * rng.unit();
      const double x = W * 0.5 + std::cos(a) * d, y = base - 2 + std::sin(a) * d * 0.35 - lift * (0.5 + 0.5 * std::sin(a));
      if (sub) disc(im, x, y, 1.2 + rng.unit(), hex(0xE8F4FF), 0.85, 1);
      else disc(im, x, y, 2.5 + 2.5 * rng.unit(), hex(0xA08058), 0.6, 2);
    }
    return im;
  }
  // Touching down goes from 1/8 in frame 0 to the full length in frame 7; lifting off starts at
  // full length and ends at 1/8. The spinning ones stay at 1.
  const double reach = sub == 0 ? (frame + 1) / 8.0 : sub == 1 ? 1 - frame / 8.0 : 1.0;
  const double wide = sub == 3 ? 1.2 : 1.0, top = H * 0.1, height = base - top;
  const double low = top + height * reach;  // the funnel's lowest row this frame
  for (int y = int(top); y <= int(base); ++y) {
    const double s = (base - y) / height;  // 0 at the ground, 1 at the top
    if (y > low) continue;
    // The power keeps the funnel thin for much of its height and flares it near the top; 1.5
    // pixels is half its width at the ground.
    const double rx = (1.5 + W * 0.36 * wide * std::pow(s, 1.7));
    // The sideways bend fades to nothing at the top, where the funnel hangs from the cloud, and
    // moves through one turn in 8 frames.
    const double cx = W * 0.5 + std::sin(s * 5 + t * 2 * M_PI) * W * 0.06 * (1 - s);
    for (int x = int(cx - rx - 1); x <= int(cx + rx + 1); ++x) {
      const double u = (x + 0.5 - cx) / rx;
      if (std::fabs(u) > 1.05) continue;
      const double lit = 0.8 - 0.25 * u;
      // asin turns the place across the row into an angle round the cone, so the bands crowd
      // together toward the edges as on a round body. The time term is two whole turns in 8
      // frames, which closes the loop.
      const double band = 0.5 + 0.5 * std::sin(7 * std::asin(std::clamp(u, -1.0, 1.0)) + t * 2 * M_PI * 2 + s * 14);
      const RGB c = mixc(hex(0x9A9088), hex(0x5E5650), band * 0.6) * lit;
      // The last factor lets the tip dissolve: at the lowest row it is 0.3, and it reaches 1 about
      // two pixels above.
      over(im, x, y, c, 0.92 * std::clamp((1.05 - std::fabs(u)) * rx, 0.0, 1.0) * std::clamp((low - y) / 3 + 0.3, 0.0, 1.0));
    }
  }
  // The cloud base it hangs from.
  Rng rng("tornado");
  // Painted after the funnel to hide its upper end, from a seed without the frame, so the cloud
  // holds still while the funnel turns.
  for (int i = 0; i < 7; ++i) {
    const double y = top + H * 0.02 * rng.unit(), x = W * (0.1 + 0.8 * rng.unit());
    disc(im, x, y, W * 0.16, hex(0x4E4C50), 0.9, 3);
  }
  return im;
}

// A glowing rock at the frame's anchor with its burning trail behind it,
// up and to the right, flickering by the frame.
Image drawMeteor(int W, int H, int frame) {
  Image im = blank(W, H);
  const double x0 = W * 0.3, y0 = H * 0.7;
  // Here the frame is part of the seed, which shakes the trail anew each time and makes it
  // flicker.
  Rng rng("meteor" + std::to_string(frame));
  // Goes from the far end of the trail to the rock, so the brighter and larger discs near the rock
  // cover the dim ones.
  for (int i = 40; i >= 0; --i) {
    const double s = i / 40.0, wob = (rng.unit() - 0.5) * 2.5 * s;
    const double x = x0 + s * W * 0.62 + wob, y = y0 - s * H * 0.62 - wob;
    const RGB c = s < 0.15 ? hex(0xFFF0B0) : s < 0.45 ? hex(0xFFA030) : hex(0xC04020);
    disc(im, x, y, (1 - s) * W * 0.12 + 1, c, (1 - s) * 0.9, 2);
  }
  disc(im, x0, y0, W * 0.12, hex(0x5A3A2A), 1, 1);
  disc(im, x0 - 1.5, y0 - 1.5, W * 0.06, hex(0xE87030), 1, 1);
  disc(im, x0, y0, W * 0.16, hex(0xFFB040), 0.25 + 0.1 * (frame & 1), 3);
  return im;
}

// The saucer: a silver disc with a glass dome, its rim lights running round
// one place a frame.
Image drawSaucer(int W, int H, int frame) {
  Image im = blank(W, H);
  const double cx = W * 0.5, cy = H * 0.58;
  // The dome is painted before the hull, which covers its lower part and makes it look set in.
  ellipse(im, cx, cy - H * 0.2, W * 0.2, H * 0.26, hex(0x90E0E8), 0.95);
  disc(im, cx - W * 0.07, cy - H * 0.3, W * 0.05, hex(0xE8FCFF), 0.8, 1);
  ellipse(im, cx, cy + H * 0.06, W * 0.48, H * 0.2, hex(0x5A6068));
  ellipse(im, cx, cy, W * 0.48, H * 0.2, hex(0xB8C0C8));
  ellipse(im, cx - W * 0.06, cy - H * 0.04, W * 0.3, H * 0.08, hex(0xE4E8EC));
  for (int i = 0; i < 5; ++i) {
    // Five lamps from 18 to 162 degrees along the front rim, from left to right. The one whose
    // number equals the frame is larger and bright.
    const double a = M_PI * (0.1 + 0.8 * i / 4.0);
    const bool on = i == frame % 5;
    disc(im, cx - std::cos(a) * W * 0.4, cy + std::sin(a) * H * 0.12, on ? 2.2 : 1.5, hex(on ? 0xFFF060 : 0xC05030), 1, 1);
  }
  return im;
}

// The beam: a cone of pale green light widening down from the saucer.
Image drawBeam(int W, int H) {
  Image im = blank(W, H);
  for (int y = 0; y < H; ++y) {
    // Half the cone's width: 2 pixels at the top, growing in a straight line to nearly half the
    // image at the bottom.
    const double s = double(y) / H, half = 2 + (W * 0.5 - 2) * s;
    for (int x = 0; x < W; ++x) {
      const double u = std::fabs(x + 0.5 - W * 0.5) / half;
      if (u > 1) continue;
      // Fades downward and toward the sides. The comparison counts as 1 or 0 and adds a brighter
      // core to the inner 30 percent: 0.85 in the middle at the top, falling toward 0.5 at the
      // bottom.
      over(im, x, y, mixc(hex(0xF0FFF0), hex(0x80F080), u), (0.75 - 0.35 * s) * (1 - u * u) + 0.1 * (u < 0.3));
    }
  }
  return im;
}

// A jagged bolt from the top down to the anchor: the first frames show it
// reaching down, the last the whole bolt in its glow.
Image drawLightning(int W, int H, int frame) {
  Image im = blank(W, H);
  // The same seed in each frame gives the same bolt, so the frames show one path getting longer.
  Rng rng("lightning");
  const double bottom = H * 0.97, reach = (frame + 1) / 3.0;
  std::vector<std::pair<double, double>> pts{{W * 0.5 + W * 0.2 * (rng.unit() - 0.5), 0}};
  // Twelve pieces of equal height with a random sideways step. The last point takes no step and
  // lands in the middle, which is where the anchor lies.
  for (int i = 1; i <= 12; ++i) pts.push_back({W * 0.5 + (i < 12 ? W * 0.35 * (rng.unit() - 0.5) : 0), bottom * i / 12});
  for (size_t i = 1; i < pts.size(); ++i) {
    // Stops at the first piece that begins below the reach, so the first two frames show about a
    // third and two thirds of the bolt, ending at a whole piece.
    if (pts[i - 1].second > bottom * reach) break;
    const double steps = std::hypot(pts[i].first - pts[i - 1].first, pts[i].second - pts[i - 1].second) * 2;
    for (int k = 0; k <= int(steps); ++k) {
      // steps is twice the length in pixels, so the discs lie half a pixel apart. It is not zero,
      // since every piece goes down by a twelfth of the height.
      const double f = k / steps, x = pts[i - 1].first + (pts[i].first - pts[i - 1].first) * f;
      const double y = pts[i - 1].second + (pts[i].second - pts[i - 1].second) * f;
      disc(im, x, y, 3.5, hex(0xA8C8FF), frame == 2 ? 0.12 : 0.06, 2);
      disc(im, x, y, 1.1, hex(0xFFFFFF), 1, 1);
    }
  }
  if (frame == 2) disc(im, pts.back().first, bottom, W * 0.25, hex(0xE0ECFF), 0.5, 4);
  return im;
}

}  // namespace

bool knownPictureStyle(const std::string& style) { return in(kPictureStyles, style); }
bool knownSeason(const std::string& season) { return season == "-" || seasonOf(season); }
bool seasonalStyle(const std::string& style) { return style == "skyline" || style == "loading" || style == "decoration"; }

// Chooses the painter by the family column; the roof column holds the season, and w and h are the
// size in pixels. What matches none of the tests is taken as a weather layer.
Image drawPicture(const Row& r) {
  const std::string& style = r.family;
  const Season* s = seasonOf(r.roof);
  if (style == "skyline" || style == "loading") return drawSkyline(*s, r.w, r.h, style == "loading");
  if (style == "decoration") return drawDecoration(*s, r.w, r.h);
  if (style == "sign") return drawSign(r.w, r.h);
  // Plain opaque white, for lines and fills that the interface colours.
  if (style == "white") {
    Image im = blank(r.w, r.h);
    std::fill(im.px.begin(), im.px.end(), pack(hex(0xFFFFFF)));
    return im;
  }
  // An effect asked for as a still picture is its first animation's first frame.
  if (effectStyle(style)) return drawEffect(r, 0, 0, 0);
  return drawWeather(style, r.w, r.h);
}

bool effectStyle(const std::string& style) { return in(kEffectStyles, style); }

// Gives the animations in the order whose positions drawEffect expects as anim and sub. A style
// that is not an effect gives an empty list.
std::vector<EffectAnim> effectAnims(const std::string& style) {
  const auto list = [](const auto& a) { return std::vector<EffectAnim>(std::begin(a), std::end(a)); };
  if (style == "fire") return list(kFireAnims);
  if (style == "tornado") return list(kTornadoAnims);
  if (style == "meteor") return list(kMeteorAnims);
  if (style == "impact") return list(kImpactAnims);
  if (style == "explosion") return list(kExplosionAnims);
  if (style == "saucer") return list(kSaucerAnims);
  if (style == "beam") return list(kBeamAnims);
  if (style == "lightning") return list(kLightningAnims);
  if (style == "cloud") return list(kCloudAnims);
  return {};
}

// Sends each style the numbers it needs; a frame beyond the counts in effectAnims is not checked
// for. Explosion and impact share the code below, as both are one blast with different size and
// place.
Image drawEffect(const Row& r, int anim, int sub, int frame) {
  const std::string& style = r.family;
  const int W = r.w, H = r.h;
  if (style == "fire") return drawFire(W, H, sub, frame);
  if (style == "tornado") return drawTornado(W, H, anim, sub, frame);
  if (style == "meteor") return drawMeteor(W, H, frame);
  if (style == "saucer") return drawSaucer(W, H, frame);
  if (style == "beam") return drawBeam(W, H);
  if (style == "lightning") return drawLightning(W, H, frame);
  if (style == "cloud") return drawCloud(W, H, sub == 1, frame, 4);
  // The explosion and the impact: a blast at the anchor over 11 frames, the
  // impact wider and flatter, with a ring of dust.
  Image im = blank(W, H);
  // Style and frame are both in the seed, so smoke and debris are scattered anew in each frame.
  Rng rng(style + std::to_string(frame));
  const bool impact = style == "impact";
  const double t = frame / 10.0, cx = W * 0.5, cy = H * (impact ? 0.75 : 0.8);
  if (impact) {
    const double ring = std::min(1.0, t * 1.5);
    ellipse(im, cx, cy, W * 0.48 * ring, H * 0.14 * ring, hex(0x8A7A60), 0.7 * (1 - t));
  }
  blast(im, cx, cy, std::min(W, H) * (impact ? 0.75 : 0.6), t, rng);
  return im;
}

// Area sampling: each target pixel averages the source area it covers,
// weighting colour by alpha.
Image resample(const Image& src, int w, int h) {
  // sx and sy are source pixels per target pixel: above 1 when shrinking, below 1 when enlarging.
  // The same loop handles both.
  Image out = blank(w, h);
  const double sx = double(src.w) / w, sy = double(src.h) / h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
      double acc[4] = {0, 0, 0, 0}, area = 0;
      // Visits the source pixels the target pixel touches and weighs them by the overlap. From 3
      // pixels to 2, sx is 1.5: the first target pixel takes all of source pixel 0 and half of
      // source pixel 1.
      for (int v = int(y0); v < std::min(src.h, int(std::ceil(y1))); ++v)
        for (int u = int(x0); u < std::min(src.w, int(std::ceil(x1))); ++u) {
          const double wgt = (std::min(x1, u + 1.0) - std::max(x0, double(u))) * (std::min(y1, v + 1.0) - std::max(y0, double(v)));
          if (wgt <= 0) continue;
          const uint32_t p = src.at(u, v);
          const double a = (p >> 24) / 255.0;
          // Colour counts by its alpha, so the black behind clear pixels does not darken the
          // outline of the shape.
          for (int c = 0; c < 3; ++c) acc[c] += ((p >> (8 * c)) & 255) * a * wgt;
          acc[3] += a * wgt;
          area += wgt;
        }
      // Nothing visible under this pixel: it stays clear, and the division by the summed alpha is
      // avoided. Further on, colour is divided by that alpha but alpha by the whole area, so
      // partly covered edges stay soft.
      if (acc[3] <= 0) continue;
      out.px[size_t(y) * w + x] = pack({acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3]}, int(std::lround(acc[3] / area * 255)));
    }
  return out;
}

Image drawPreview(const Row& r) {
  const Frame f = drawRow(r, 0);
  Image im = blank(kPreviewSize, kPreviewSize);
  const int room = kPreviewSize - 8;
  // Whole enlargements keep small buildings crisp; large ones shrink to fit.
  const double fit = std::min(double(room) / f.image.w, double(room) / f.image.h);
  // A fit of 2.7 becomes 2, so each source pixel turns into a whole block; a fit of 0.6 is used as
  // it is. Rounding down keeps the result inside the room, on which the copy below relies because
  // it does not test bounds.
  const double scale = fit >= 1 ? std::floor(fit) : fit;
  const int w = std::max(1, int(std::lround(f.image.w * scale))), h = std::max(1, int(std::lround(f.image.h * scale)));
  const Image s = resample(f.image, w, h);
  // Centred across, and standing 4 pixels above the lower edge, so previews of different height
  // share one ground line.
  const int x0 = (kPreviewSize - w) / 2, y0 = kPreviewSize - 4 - h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) im.px[size_t(y0 + y) * kPreviewSize + x0 + x] = s.px[size_t(y) * w + x];
  return im;
}

}  // namespace art
