// Parsing and replay of terrain edit scripts.
#include "game/land/tarnwick_terraineditscript.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "game/core/cTW3CityCoord.h"
#include "game/land/tarnwick_goterrainlayer.h"

namespace Tarnwick {

namespace {

// One row serves both forms of an operation, because Parse strips the "check-" prefix before it
// looks the name up. The limits count the values after the name; a road's gap at five values is
// tested separately in Parse.
struct OpSpec {
  const char* name;
  int minArgs, maxArgs;
};
const OpSpec kOps[] = {{"raise", 4, 5}, {"lower", 4, 5}, {"level", 5, 5}, {"road", 4, 6}};

// Coordinates within a map of at most 256 cells, with room for a drag off its edge.
constexpr long kMinCoord = -1024, kMaxCoord = 1024;

}  // namespace

bool TerrainEditScript::Parse(const std::string& text) {
  // Operations are kept only when the whole text reads: a refused script
  // leaves nothing to run.
  m_ops.clear();
  m_error.clear();
  std::vector<Op> ops;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // The comment is cut off before the line is split into words, so a line holding only a comment
    // reads as empty and is skipped. It has still been counted, which keeps error numbers in step
    // with the text.
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    Op op{number, word, false, {0, 0, 0, 0, 0, 0}, 0};
    // Searching backwards from position 0 can match only at the start, so this is a plain prefix
    // test.
    if (op.name.rfind("check-", 0) == 0) {
      op.check = true;
      op.name = op.name.substr(6);
    }
    const OpSpec* spec = nullptr;
    for (const OpSpec& s : kOps)
      if (op.name == s.name) spec = &s;
    if (!spec) {
      m_error = "line " + std::to_string(number) + ": unknown operation '" + word + "'";
      return false;
    }
    while (words >> word) {
      char* end = nullptr;
      const long value = std::strtol(word.c_str(), &end, 10);
      // The count is still the index of the value being read, so the fifth and sixth values are
      // altitudes: in "road 0 0 5 0 10 20", 10 is read at count 4 and must fit a byte.
      const bool isAltitude = op.count >= 4;
      const long lo = isAltitude ? 0 : kMinCoord, hi = isAltitude ? 255 : kMaxCoord;
      // Refuses a word without digits, one with trailing characters such as "12x", and a seventh
      // value before it could be written past the array. A number too big for strtol comes back as
      // the largest or smallest long and fails the range test.
      if (!end || *end || end == word.c_str() || value < lo || value > hi || op.count >= 6) {
        m_error = "line " + std::to_string(number) + ": bad value '" + word + "'";
        return false;
      }
      op.v[op.count++] = (int)value;
    }
    if (op.count < spec->minArgs || op.count > spec->maxArgs || (op.name == "road" && op.count == 5)) {
      m_error = "line " + std::to_string(number) + ": '" + op.name + "' takes " + std::to_string(spec->minArgs) +
                (spec->maxArgs > spec->minArgs ? " or " + std::to_string(spec->maxArgs) : std::string()) + " values";
      return false;
    }
    ops.push_back(op);
  }
  m_ops = std::move(ops);
  return true;
}

bool TerrainEditScript::Run(goTerrainLayer* terrain, std::vector<std::string>& out) const {
  if (!terrain || !terrain->IsReady()) return false;
  for (const Op& op : m_ops) {
    // City coordinates have 256 units to a cell, so index 4 becomes 1024.
    const cTW3CityBounds b(cTW3CityCoord(op.v[0] * 256, op.v[1] * 256, 0), cTW3CityCoord(op.v[2] * 256, op.v[3] * 256, 0));
    cTW3CityBounds region;
    uint32_t cost = 0;
    bool ok = false;
    if (op.name == "raise") {
      // Without a fifth value the limit is the end of the byte range, which restricts nothing;
      // lowering uses 0 in the same way.
      const uint8_t limit = (uint8_t)(op.count > 4 ? op.v[4] : 255);
      ok = op.check ? terrain->CanRaiseTerrain(b, region, cost) : terrain->RaiseTerrain(b, region, cost, false, limit);
    } else if (op.name == "lower") {
      const uint8_t limit = (uint8_t)(op.count > 4 ? op.v[4] : 0);
      ok = op.check ? terrain->CanLowerTerrain(b, region, cost) : terrain->LowerTerrain(b, region, cost, false, limit);
    } else if (op.name == "level") {
      ok = op.check ? terrain->CanLevelTerrain(b, (uint8_t)op.v[4], region, cost)
                    : terrain->LevelTerrain(b, (uint8_t)op.v[4], region, cost, false);
    } else {
      // The strip's cells from the first to the last (a diagonal is the
      // layer's to refuse: only its two ends are given then).
      std::vector<cTW3CityCoord> cells;
      const int dx = op.v[2] > op.v[0] ? 1 : op.v[2] < op.v[0] ? -1 : 0;
      const int dz = op.v[3] > op.v[1] ? 1 : op.v[3] < op.v[1] ? -1 : 0;
      if (dx != 0 && dz != 0) {
        cells.push_back(cTW3CityCoord::FromCell(op.v[0], op.v[1]));
        cells.push_back(cTW3CityCoord::FromCell(op.v[2], op.v[3]));
      } else {
        // The end is tested after the push, so both ends are included and a strip always has a
        // cell: "road 2 5 4 5" gives x = 2, 3, 4. The size test ends the walk at 601 cells.
        for (int x = op.v[0], z = op.v[1];; x += dx, z += dz) {
          cells.push_back(cTW3CityCoord::FromCell(x, z));
          if ((x == op.v[2] && z == op.v[3]) || cells.size() > 600) break;
        }
      }
      // Only the two end cells get an altitude, in the same 256ths as the coordinates. On a
      // one-cell strip both writes hit that cell and the end altitude stays.
      if (op.count == 6) {
        cells.front().altitude = op.v[4] * 256;
        cells.back().altitude = op.v[5] * 256;
      }
      ok = op.check ? terrain->CanPrepareForRoad(cells.data(), (uint32_t)cells.size(), region, cost)
                    : terrain->PrepareForRoad(cells.data(), (uint32_t)cells.size(), region, cost, false);
    }
    char text[160];
    std::snprintf(text, sizeof text, "%d: %s%s %d %d %d %d %s cost %u region %d %d %d %d", op.line,
                  op.check ? "check-" : "", op.name.c_str(), op.v[0], op.v[1], op.v[2], op.v[3],
                  ok ? "ok" : "refused", cost, region.min.CellX(), region.min.CellZ(), region.max.CellX(),
                  region.max.CellZ());
    out.push_back(text);
  }
  // A refused operation does not stop the run or change this result; it shows only as "refused" in
  // its own output line.
  return true;
}

}  // namespace Tarnwick
