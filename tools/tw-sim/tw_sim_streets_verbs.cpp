// The verbs of tw-sim streets scripts: one row of kStreetsVerbs and one
// function each.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_netrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/zone/tarnwick_growrun.h"
#include "tw_sim_streets.h"

using namespace Tarnwick;

// Accepts a word only if the whole of it is a decimal number in [lo, hi]. out is overwritten even
// when the word is refused, so callers must not use it after false.
bool StreetsInt(const std::string& word, long lo, long hi, long& out, std::string& error) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a value left by an earlier call would
  // refuse a good word.
  errno = 0;
  out = std::strtol(word.c_str(), &end, 10);
  // A word without digits leaves end at its start, "12a" leaves end at the "a", and a number too
  // big for long sets errno.
  if (end == word.c_str() || *end || errno || out < lo || out > hi) {
    error = "'" + word + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  return true;
}

bool StreetsFloat(const std::string& word, float lo, float hi, float& out, std::string& error) {
  char* end = nullptr;
  errno = 0;
  out = std::strtof(word.c_str(), &end);
  // isfinite is needed beside the range test: "nan" parses, and its comparisons with lo and hi are
  // both false, so the range alone would let it through.
  if (end == word.c_str() || *end || errno || !std::isfinite(out) || out < lo || out > hi) {
    error = "'" + word + "' is not a number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  return true;
}

namespace {

// words[first..first + n - 1] as whole numbers in [lo, hi].
bool ints(const std::vector<std::string>& words, size_t first, size_t n, long lo, long hi, long* out,
          std::string& error) {
  // The size is tested before the word is read, so a list that is too short gives false instead of
  // an access past its end.
  for (size_t i = 0; i < n; ++i)
    if (first + i >= words.size() || !StreetsInt(words[first + i], lo, hi, out[i], error)) return false;
  return true;
}

// A cell rectangle of the map, corners in any order.
bool cellRect(StreetsRun& run, const std::vector<std::string>& words, long* r, std::string& error) {
  // The X count bounds both axes.
  const long last = long(run.city->CellCountX()) - 1;
  if (!ints(words, 1, 4, 0, last, r, error)) return false;
  // Puts each axis in rising order, which the callers' inclusive loops rely on: 9 4 2 6 becomes 2
  // 4 9 6.
  if (r[0] > r[2]) std::swap(r[0], r[2]);
  if (r[1] > r[3]) std::swap(r[1], r[3]);
  return true;
}

// tw-sim grow's verbs, carried out by a growth run of the one line.
bool growVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  // The line starts with the same 0 that RunMoves is given below, and words still holds the verb's
  // name: zone 1 2 2 5 5 becomes "0 zone 1 2 2 5 5".
  std::string line = "0";
  for (const std::string& w : words) line += " " + w;
  GrowRun grow(run.sim);
  // RunMoves runs only if the line loaded, and either failure leaves its message in grow.error().
  if (!grow.Load(line + "\n") || !grow.RunMoves(0)) {
    error = grow.error();
    return false;
  }
  return true;
}

// density D X0 Z0 X1 Z1: the traffic density of the road cells.
bool densityVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long d = 0, r[4];
  if (!StreetsInt(words[1], 0, 255, d, error)) return false;
  // cellRect reads from index 1, past the verb's name. Dropping that name puts D in its place, so
  // the corners land on indexes 1 to 4.
  std::vector<std::string> rect(words.begin() + 1, words.end());
  if (!cellRect(run, rect, r, error)) return false;
  goOccupantManager* surface = run.city->GetOccupantManager(0);
  goTrafficLayer* traffic = run.city->m_trafficLayer;
  if (!surface || !traffic) {
    error = "the city has no traffic layer";
    return false;
  }
  unsigned cells = 0;
  for (long x = r[0]; x <= r[2]; ++x)
    for (long z = r[1]; z <= r[3]; ++z) {
      // Starts null for each cell, so that no occupant found in the cell before can be taken for
      // this one's.
      goOccupant* o = nullptr;
      // Cells without an occupant, or whose occupant lacks the 0x8000 bit in its geometry flags,
      // keep their density and are not counted.
      if (!surface->GetOccupantAtCell(uint32_t(x), uint32_t(z), &o) || !o || !(o->GetGeomFlag() & 0x8000u)) continue;
      // The cast loses nothing, since d was read in the range 0 to 255.
      traffic->mRoadDensity.At(uint32_t(x), uint32_t(z)) = uint8_t(d);
      ++cells;
    }
  run.Note("density " + std::to_string(d) + " on " + std::to_string(cells) + " road cells");
  return true;
}

// days N: the calendar runs N days as the game runs them (the zones grow,
// the layers simulate, the street layer's weekly update applies the
// residents); the population at the end is noted.
bool daysVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long n = 0;
  if (!StreetsInt(words[1], 1, 100000, n, error)) return false;
  if (!run.sim.RunDays(unsigned(n))) {
    error = run.sim.error();
    return false;
  }
  // Read after the days have run, so the note gives the population at the end; a city without a
  // residential layer reports 0.
  const goResidentialLayer* residents = run.city->GetResidentialLayer();
  run.Note("days " + std::to_string(n) + ": population " + std::to_string(residents ? residents->GetPopulation() : 0));
  return true;
}

bool viewVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long c[4];
  // The corners may lie beyond the map's edges, and negative values are allowed.
  if (!ints(words, 1, 4, -256, 512, c, error)) return false;
  // Unlike cellRect, corners in the wrong order are refused rather than swapped; equal corners
  // pass.
  if (c[0] > c[2] || c[1] > c[3]) {
    error = "the view's first corner lies beyond its second";
    return false;
  }
  // Works on a copy of the current view, so the settings not named here keep their values and the
  // change takes effect only through SetView.
  StreetsView v = run.view;
  v.x0 = int32_t(c[0]), v.z0 = int32_t(c[1]), v.x1 = int32_t(c[2]), v.z1 = int32_t(c[3]);
  run.SetView(v);
  return true;
}

// pan DX DZ: the view moves by whole render cells.
bool panVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long d[2];
  if (!ints(words, 1, 2, -256, 256, d, error)) return false;
  StreetsView v = run.view;
  // Both corners move by the same amount, so the view keeps its size: pan 10 -5 turns 0 0 63 63
  // into 10 -5 73 58. The limit of 256 is on one step, not on where the view ends up.
  v.x0 += int32_t(d[0]), v.x1 += int32_t(d[0]), v.z0 += int32_t(d[1]), v.z1 += int32_t(d[1]);
  run.SetView(v);
  return true;
}

bool zoomVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  StreetsView v = run.view;
  // The number is parsed straight into the copy; a refused word returns before SetView and leaves
  // the run's view as it was.
  if (!StreetsFloat(words[1], 0.0f, 16.0f, v.zoom, error)) return false;
  run.SetView(v);
  return true;
}

// A whole-number setting of the view in [lo, hi].
bool viewSetting(StreetsRun& run, const std::string& word, long lo, long hi, int32_t StreetsView::*setting,
                 std::string& error) {
  long n = 0;
  if (!StreetsInt(word, lo, hi, n, error)) return false;
  StreetsView v = run.view;
  // The member pointer picks the field to change, which lets rotate and mode share this function.
  v.*setting = int32_t(n);
  run.SetView(v);
  return true;
}

bool rotateVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  return viewSetting(run, words[1], 0, 3, &StreetsView::rotation, error);
}

// mode M: the view mode (1 the surface, 2 the pipes).
bool modeVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  return viewSetting(run, words[1], 0, 8, &StreetsView::mode, error);
}

// bulldoze X0 Z0 X1 Z1: every network piece in the cells, as the bulldozer.
bool bulldozeVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long r[4];
  if (!cellRect(run, words, r, error)) return false;
  // One NetRun serves all the cells, and Demolish's results are added up for the note.
  NetRun net(run.city);
  unsigned pieces = 0;
  for (long x = r[0]; x <= r[2]; ++x)
    for (long z = r[1]; z <= r[3]; ++z) {
      cTW3CityBounds changed;
      pieces += net.Demolish(int32_t(x), int32_t(z), changed);
    }
  run.Note("bulldozed " + std::to_string(pieces) + " pieces");
  return true;
}

}  // namespace

// The rows that name growVerb share one function because words[0] carries the verb into the line
// it builds, so their names must be ones that tw-sim grow understands. The numbers are the fewest
// and the most arguments after the name.
const StreetsVerb kStreetsVerbs[] = {
    {"zone", 5, 5, growVerb, "TYPE X0 Z0 X1 Z1: zones the cells (tw-sim grow's verb)"},
    {"lay", 5, 5, growVerb, "NETWORK X0 Z0 X1 Z1: lays a network along x, then z (tw-sim grow's verb)"},
    {"place", 5, 5, growVerb, "CLASS X Z W D: an occupied building (tw-sim grow's verb)"},
    {"build", 3, 3, growVerb, "DATAFILE X Z: a building of the game data (tw-sim grow's verb)"},
    {"sea", 1, 1, growVerb, "ALT: the sea level (tw-sim grow's verb)"},
    {"terrain", 5, 5, growVerb, "X0 Z0 X1 Z1 ALT: vertex altitudes (tw-sim grow's verb)"},
    {"pond", 2, 2, growVerb, "X Z: a fresh-water pond (tw-sim grow's verb)"},
    {"days", 1, 1, daysVerb, "N: the city's calendar runs N days (zones grow, layers simulate)"},
    {"density", 5, 5, densityVerb, "D X0 Z0 X1 Z1: traffic density D (0 to 255) on the road cells"},
    {"view", 4, 4, viewVerb, "X0 Z0 X1 Z1: the view shows these render cells"},
    {"pan", 2, 2, panVerb, "DX DZ: the view moves by render cells"},
    {"zoom", 1, 1, zoomVerb, "Z: the view's zoom (vehicles from 6)"},
    {"rotate", 1, 1, rotateVerb, "R: the view's quarter turn, 0 to 3"},
    {"mode", 1, 1, modeVerb, "M: the view mode (1 the surface, 2 the pipes)"},
    {"bulldoze", 4, 4, bulldozeVerb, "X0 Z0 X1 Z1: demolishes the network pieces in the cells"},
};
const size_t kStreetsVerbCount = sizeof kStreetsVerbs / sizeof kStreetsVerbs[0];

// Compares whole names, case included, in this table first and then the craft table, so a name in
// both would resolve to the row here. The result points into a constant table and stays valid; an
// unknown name gives null.
const StreetsVerb* FindStreetsVerb(const std::string& name) {
  for (size_t i = 0; i < kStreetsVerbCount; ++i)
    if (name == kStreetsVerbs[i].name) return &kStreetsVerbs[i];
  for (size_t i = 0; i < kStreetsCraftVerbCount; ++i)
    if (name == kStreetsCraftVerbs[i].name) return &kStreetsCraftVerbs[i];
  return nullptr;
}
