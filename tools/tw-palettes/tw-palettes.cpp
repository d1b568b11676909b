// Generates the city's palette images: fifteen PNG colour tables (rows down,
// columns across) from fixed gradients, so the same build always writes the
// same bytes. Usage: tw-palettes <folder holding data/>   (e.g. the repo root)
//
// Every table is 128 columns wide (the terrain picks a column from a shade,
// brightest on the right) and 512 rows high: land rows are 256 - (dirt -
// water), so land tables need more than 256 rows; water rows are depths.
// "Basic" rows 21 to 34 hold the zone colours.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "../tool_help.h"

namespace {

constexpr unsigned kWidth = 128;
constexpr unsigned kHeight = 512;

struct RGB {
  double r, g, b;
};

RGB mix(const RGB& a, const RGB& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

unsigned char toByte(double v) {
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<unsigned char>(std::lround(v));
}

// A colour ramp through stops spread evenly over t in [0, 1].
RGB ramp(const std::vector<RGB>& stops, double t) {
  if (t <= 0) return stops.front();
  if (t >= 1) return stops.back();
  const double f = t * (stops.size() - 1);
  const size_t i = static_cast<size_t>(f);
  return mix(stops[i], stops[i + 1], f - i);
}

// Shade by column: 0.45 at column 0 up to 1.0 at the last column.
double shade(unsigned column) { return 0.45 + 0.55 * column / (kWidth - 1); }

struct Table {
  const char* name;  // the city's member name
  const char* path;  // below the data root
  bool alpha;
  std::vector<unsigned char> pixels;
};

void put(Table& t, unsigned row, unsigned col, const RGB& c, double a = 255) {
  const unsigned bpp = t.alpha ? 4 : 3;
  unsigned char* p = &t.pixels[(size_t(row) * kWidth + col) * bpp];
  p[0] = toByte(c.r);
  p[1] = toByte(c.g);
  p[2] = toByte(c.b);
  if (t.alpha) p[3] = toByte(a);
}

// Rows 0..kHeight-1 over a ramp from the bottom row (t = 0) to the top row.
void fillRamp(Table& t, const std::vector<RGB>& stops, bool topIsHigh) {
  for (unsigned row = 0; row < kHeight; ++row) {
    const double pos = double(row) / (kHeight - 1);
    const RGB base = ramp(stops, topIsHigh ? 1.0 - pos : pos);
    for (unsigned col = 0; col < kWidth; ++col) {
      const double s = shade(col);
      put(t, row, col, {base.r * s, base.g * s, base.b * s});
    }
  }
}

// Land by season: row 0 is 256 units above the water (snowy peaks), row 256
// the shore, rows below it lie under water (mud).
void fillLand(Table& t, const RGB& low, const RGB& mid, const RGB& high, const RGB& peak) {
  const RGB mud{92, 78, 52}, sand{196, 180, 128};
  for (unsigned row = 0; row < kHeight; ++row) {
    RGB base;
    if (row >= 256) base = mix(sand, mud, std::min(1.0, (row - 256) / 64.0));
    else {
      const double h = (256.0 - row) / 256.0;  // 0 at the shore, 1 at the top
      if (h < 0.02) base = mix(sand, low, h / 0.02);
      else base = ramp({low, mid, high, peak}, (h - 0.02) / 0.98);
    }
    for (unsigned col = 0; col < kWidth; ++col) {
      const double s = shade(col);
      put(t, row, col, {base.r * s, base.g * s, base.b * s});
    }
  }
}

// Water by depth (row), deeper is darker; the season tints it.
void fillWater(Table& t, const RGB& shallow, const RGB& deep) {
  for (unsigned row = 0; row < kHeight; ++row) {
    const RGB base = mix(shallow, deep, std::min(1.0, row / 255.0));
    for (unsigned col = 0; col < kWidth; ++col) {
      const double s = shade(col);
      put(t, row, col, {base.r * s, base.g * s, base.b * s});
    }
  }
}

// Data overlays: translucent ramps over the codes 0 (the worst: unpowered,
// most crime, most pollution) to 31 (the best); rows below keep code 31's
// colour.
void fillData(Table& t, const std::vector<RGB>& stops) {
  for (unsigned row = 0; row < kHeight; ++row) {
    const double v = std::min(1.0, row / 31.0);
    const RGB base = ramp(stops, v);
    for (unsigned col = 0; col < kWidth; ++col) put(t, row, col, base, 220 - 90 * v * shade(col));
  }
}

void fillRow(Table& t, unsigned row, const RGB& c) {
  for (unsigned col = 0; col < kWidth; ++col) {
    const double s = shade(col);
    put(t, row, col, {c.r * s, c.g * s, c.b * s});
  }
}

// The basic palette: a grey ramp with the tool and overlay rows: re-zone (8),
// demolish (10), the zone colours (21 to 34), valid and invalid placement (35,
// 36) and the plumbing view (41 to 50: pipes, watered and dry buildings,
// watered and dry land, then pipe shades).
void fillBasic(Table& t) {
  fillRamp(t, {{16, 16, 16}, {240, 240, 240}}, false);
  fillRow(t, 8, {240, 150, 40});
  fillRow(t, 10, {220, 40, 30});
  fillRow(t, 35, {60, 220, 80});
  fillRow(t, 36, {230, 50, 40});
  static const RGB kPlumbing[10] = {{60, 170, 230}, {40, 110, 230}, {220, 70, 50},  {120, 190, 240}, {220, 170, 90},
                                    {30, 90, 170},  {80, 140, 200}, {150, 200, 240}, {20, 60, 120},  {200, 220, 240}};
  for (unsigned i = 0; i < 10; ++i) fillRow(t, 41 + i, kPlumbing[i]);
  static const RGB kZones[14] = {
      {214, 190, 40},  // 21 industrial, high
      {196, 174, 56},  // 22 industrial, medium
      {178, 160, 72},  // 23 industrial, low
      {40, 176, 64},   // 24 residential, high
      {72, 192, 88},   // 25 residential, medium
      {112, 208, 120}, // 26 residential, low
      {40, 96, 208},   // 27 commercial, high
      {72, 124, 220},  // 28 commercial, medium
      {112, 156, 232}, // 29 commercial, low
      {150, 150, 160}, // 30 airport
      {40, 150, 160},  // 31 seaport
      {128, 96, 64},   // 32 landfill
      {96, 120, 140},  // 33 military
      {180, 120, 180}, // 34 other zones
  };
  for (unsigned i = 0; i < 14; ++i) fillRow(t, 21 + i, kZones[i]);
}

bool makeDirs(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') {
      const std::string part = path.substr(0, i);
      if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  return true;
}

bool writePng(const std::string& file, const Table& t) {
  if (!makeDirs(file)) return false;
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kWidth, kHeight, 8, t.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  const size_t pitch = size_t(kWidth) * (t.alpha ? 4 : 3);
  std::vector<png_bytep> rows(kHeight);
  for (unsigned y = 0; y < kHeight; ++y) rows[y] = const_cast<png_bytep>(t.pixels.data() + y * pitch);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || twToolAsksForHelp(argc, argv)) {
    std::fprintf(twToolAsksForHelp(argc, argv) ? stdout : stderr,
                 "usage: tw-palettes <folder holding data/>\n"
                 "  writes the palette images under FOLDER/data/game/palettes\n");
    return twToolAsksForHelp(argc, argv) ? 0 : 2;
  }
  const std::string root = std::string(argv[1]) + "/";
  std::vector<Table> tables = {
      {"Basic", "data/game/palettes/palette_basic.png", false, {}},
      {"Data1", "data/game/palettes/palette_data1.png", true, {}},
      {"Data2", "data/game/palettes/palette_data2.png", true, {}},
      {"Data3", "data/game/palettes/palette_data3.png", true, {}},
      {"Altitude", "data/game/palettes/land_palettes/palette_land_spring.png", false, {}},
      {"Altitude_Summer", "data/game/palettes/land_palettes/palette_land_summer.png", false, {}},
      {"Altitude_Fall", "data/game/palettes/land_palettes/palette_land_fall.png", false, {}},
      {"Altitude_Winter", "data/game/palettes/land_palettes/palette_land_winter.png", false, {}},
      {"Underground", "data/game/palettes/palette_underground.png", false, {}},
      {"Water", "data/game/palettes/palette_water_spring.png", false, {}},
      {"Water_Summer", "data/game/palettes/palette_water_summer.png", false, {}},
      {"Water_Fall", "data/game/palettes/palette_water_fall.png", false, {}},
      {"Water_Winter", "data/game/palettes/palette_water_winter.png", false, {}},
      {"EdgeLight", "data/game/palettes/palette_edge_light.png", false, {}},
      {"EdgeDark", "data/game/palettes/palette_edge_dark.png", false, {}},
  };
  for (Table& t : tables) t.pixels.assign(size_t(kWidth) * kHeight * (t.alpha ? 4 : 3), 0);

  fillBasic(tables[0]);
  fillData(tables[1], {{220, 40, 30}, {230, 220, 40}, {40, 200, 40}});   // worst to best: red to green
  fillData(tables[2], {{110, 30, 130}, {200, 110, 50}, {240, 235, 200}});  // pollution: purple to pale
  fillData(tables[3], {{120, 60, 160}, {220, 120, 200}, {255, 230, 120}});
  fillLand(tables[4], {110, 170, 70}, {90, 150, 60}, {130, 120, 90}, {235, 235, 240});   // spring
  fillLand(tables[5], {120, 160, 60}, {140, 150, 70}, {140, 120, 90}, {220, 220, 215});  // summer
  fillLand(tables[6], {170, 140, 60}, {160, 100, 50}, {120, 100, 80}, {225, 225, 230});  // fall
  fillLand(tables[7], {210, 215, 225}, {225, 230, 238}, {235, 238, 245}, {250, 250, 255});  // winter
  fillRamp(tables[8], {{70, 50, 35}, {140, 110, 80}}, true);
  fillWater(tables[9], {90, 170, 200}, {20, 50, 110});
  fillWater(tables[10], {80, 180, 200}, {15, 60, 120});
  fillWater(tables[11], {90, 150, 170}, {25, 45, 90});
  fillWater(tables[12], {150, 180, 200}, {40, 60, 100});
  fillRamp(tables[13], {{200, 190, 160}, {255, 250, 235}}, true);
  fillRamp(tables[14], {{40, 30, 20}, {110, 90, 70}}, true);

  for (const Table& t : tables) {
    if (!writePng(root + t.path, t)) {
      std::fprintf(stderr, "tw-palettes: cannot write %s%s\n", root.c_str(), t.path);
      return 1;
    }
    std::printf("%-16s %s\n", t.name, t.path);
  }
  return 0;
}
