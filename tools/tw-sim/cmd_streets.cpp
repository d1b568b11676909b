// tw-sim streets: "blocks" draws the traffic blocks of the data (see
// check_streets.cpp); "--script" runs the street simulation on a city the
// script builds, under a view the script moves (see tw_sim_streets.h).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_netrun.h"
#include "game/sim/tarnwick_scriptrun.h"
#include "gfx/sg/sgGridSorter.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"
#include "tw_sim_args.h"
#include "tw_sim_script.h"
#include "tw_sim_streets.h"

using namespace Tarnwick;

// Runs the street simulation frame by frame on a city that a script builds, and checks the
// vehicles after each frame. cmdStreets reads the arguments, Load parses the script, Run plays it
// against the frame counter, and Map can draw the result. Each Frame steps the layer and the
// occupants, then Check compares the live vehicles with m_seen, the picture kept from the frame
// before, and every 30th frame Second writes the counters and clears them. SetView posts a view to
// the city and checks what the layer did with it. Failed checks go into the log and into
// m_violations, which decides the exit code.
int cmdStreetsBlocks(int argc, char** argv);

namespace {

// Thirty such frames make 999990 microseconds, so a logged second is 10 microseconds short of a
// real one.
constexpr unsigned kFrameMicros = 33333;  // 1/30 s
constexpr unsigned kFramesASecond = 30;
constexpr int kTrailScale = 8;            // trail pixels a cell

// The vehicle categories of line 2 of a .vcl.
const char* const kKinds[] = {"other", "car", "van", "truck", "bus", "emergency", "locomotive", "rail car"};
constexpr int kKindCount = int(sizeof kKinds / sizeof kKinds[0]);

// A missing attribute or a number outside 1..7 falls back to 0, "other", so the result can index
// kKinds and the counts in Second without a further check.
int kindOf(const SSVehicle* v) {
  const int k = v->Attrib().get() ? v->Attrib()->Numbers()[0] : 0;
  return k > 0 && k < kKindCount ? k : 0;
}

// Both corners belong to the rectangle, as in inRect: 4,4..4,4 is one cell.
std::string rectText(const sIGZRectUint32& r) {
  return std::to_string(r.x0) + "," + std::to_string(r.z0) + ".." + std::to_string(r.x1) + "," + std::to_string(r.z1);
}

bool inRect(const sIGZRectUint32& r, uint32_t x, uint32_t z) { return x >= r.x0 && x <= r.x1 && z >= r.z0 && z <= r.z1; }

// Rounds to one decimal, so a zoom of 5.96 is logged as 6.0.
std::string zoomText(float zoom) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(zoom));
  return text;
}

// The same train: v and w are coupled through their leaders.
bool sameTrain(const SSVehicle* v, const SSVehicle* w) {
  // Walks up the leaders to the front of the train; a vehicle without one is its own head. The
  // limit of 64 steps ends the walk even if the leaders formed a ring.
  const auto head = [](const SSVehicle* x) {
    for (int i = 0; x && x->Leader() && i < 64; ++i) x = x->Leader();
    return x;
  };
  return head(v) == head(w);
}

// A block of a road crossing a rail: its graph has nodes of both.
bool levelCrossing(const SSStrtSimTrBlock* block) {
  // Without an attribute the graph stays null, the loop does not run and the block is no crossing.
  // A nonzero node kind counts as rail, zero as road.
  const SSVPathGraphAttrib* g = block->Attrib().get() ? block->Attrib()->VehicleGraph() : nullptr;
  bool road = false, rail = false;
  for (int i = 0; g && i < g->NodeCount(); ++i) (g->Node(i).kind ? rail : road) = true;
  return road && rail;
}

}  // namespace

// The city is taken from the simulation here, so it must exist before this object is made. Without
// one the pointers stay null and Run refuses to start.
StreetsRun::StreetsRun(HeadlessCity& s) : sim(s), city(s.GetCity()) {
  layer = city ? city->GetStreetSimLayer() : nullptr;
  occupants = city ? city->GetSSOccupantManager() : nullptr;
  m_side = city ? uint32_t(city->CellCountX()) : 0;
  // One byte a trail pixel, 8 by 8 pixels a cell: a city of 32 cells gives 256 by 256, or 65536
  // bytes.
  m_trail.assign(size_t(m_side) * kTrailScale * m_side * kTrailScale, 0);
}

// Checks verbs and argument counts of the whole script before anything runs, and stops at the
// first bad line with its number in m_error. The values of the arguments are left to the verb's
// own function, which sees them when Run reaches the line.
bool StreetsRun::Load(const std::string& script) {
  std::vector<ScriptLine> lines;
  if (!ReadScriptLines(script, "FRAME", lines, m_error)) return false;
  for (const ScriptLine& line : lines) {
    std::istringstream in(line.text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    const StreetsVerb* verb = words.empty() ? nullptr : FindStreetsVerb(words[0]);
    if (!verb) return ScriptFail(m_error, "line %d: unknown verb '%s'", line.number, line.text.c_str());
    // The first word is the verb itself and is not counted as an argument.
    const int args = int(words.size()) - 1;
    if (args < verb->minArgs || args > verb->maxArgs)
      return ScriptFail(m_error, "line %d: '%s' takes %s", line.number, verb->name, verb->usage);
    m_lines.emplace_back(line.when, std::move(words));
  }
  // Run reads the lines in one forward pass, so they must ascend by frame. The sort has to be
  // stable: lines of the same frame keep their script order, and a later one may build on an
  // earlier one.
  std::stable_sort(m_lines.begin(), m_lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return true;
}

void StreetsRun::Note(const std::string& text) { log += "frame " + std::to_string(frame) + " " + text + "\n"; }

// A failed check does not stop the run; it is logged with its frame and counted for the exit code.
void StreetsRun::Violation(const std::string& text) {
  ++m_violations;
  Note("check failed: " + text);
}

// Plays the script lines and frames in turn. A line with number f runs before the step that takes
// the counter from f to f + 1, so with 30 frames the last lines to run are those of frame 29. The
// log is appended to out even if a line fails, so the caller can show what happened up to there.
bool StreetsRun::Run(unsigned frames, std::string& out) {
  if (!layer || !occupants) return ScriptFail(m_error, "the city has no street simulation");
  size_t next = 0;
  // The index next lives outside the lambda, so each line runs once and a call goes on where the
  // last one stopped. A verb that fails ends the run with the frame and its reason.
  const auto linesOf = [&](unsigned f) {
    for (; next < m_lines.size() && m_lines[next].first <= f; ++next) {
      const std::vector<std::string>& words = m_lines[next].second;
      std::string why;
      if (!FindStreetsVerb(words[0])->fn(*this, words, why))
        return ScriptFail(m_error, "frame %u: %s: %s", f, words[0].c_str(), why.c_str());
    }
    return true;
  };
  // Frame 0's lines build the city and set the view; the view is posted
  // after them, so that the first fill finds the network.
  bool ok = linesOf(0);
  // Until this is set, SetView only stores the view, so frame 0 lines may change it any number of
  // times without posting it.
  m_posting = true;
  if (ok) SetView(view);
  for (; ok && frame < frames;) {
    // Frame 0 is left out because its lines already ran before the view was posted.
    if (frame > 0 && !linesOf(frame)) {
      ok = false;
      break;
    }
    Frame();
  }
  if (ok) {
    log += "end after " + std::to_string(frame) + " frames: " + std::to_string(m_violations) + " checks failed\n";
  }
  out += log;
  log.clear();
  return ok;
}

// Collects the vehicles among all occupants the iterator gives; the cast yields null for the
// others. The pointers are borrowed, so a list should not be kept over a simulation step that may
// remove vehicles.
std::vector<SSVehicle*> StreetsRun::Vehicles() const {
  std::vector<SSVehicle*> out;
  SSOccupantIterator it;
  occupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next())
    if (SSVehicle* v = hxCast<SSVehicle>(o)) out.push_back(v);
  return out;
}

// The counter is raised before the checks, so a message bears the number of frames completed.
// Check must come before Second, which counts the vehicles Check has just stored in m_seen. A last
// part of a second gets no line: 45 frames give one.
void StreetsRun::Frame() {
  layer->DoAnimationTick(kFrameMicros);
  occupants->FramePass(kFrameMicros);
  ++frame;
  Check();
  if (frame % kFramesASecond == 0) Second();
}

// After every frame: insertions and removals against the last frame; no
// vehicle other than a coupled car enters a path while a path crossing it is
// held by a vehicle of another train or car; no road vehicle stands nearer
// than the gap behind the one ahead; links to the vehicle ahead and the one
// following are two-sided; while a train is on a level crossing, the road
// vehicles waiting for a path to clear are counted.
void StreetsRun::Check() {
  std::map<uint64_t, Seen> now;
  std::set<const SSVehicle*> live;
  bool trainOnCrossing = false;
  unsigned waiting = 0;
  for (SSVehicle* v : Vehicles()) {
    // Keyed by serial and not by address, so a new vehicle at the address of a removed one is not
    // taken for the old.
    Seen& s = now[v->Serial()];
    live.insert(v);
    s.vehicle = v;
    cTW3CityCoord at;
    v->GetLocation(at);
    s.x = at.x;
    s.z = at.z;
    const auto old = m_seen.find(v->Serial());
    const bool known = old != m_seen.end();
    if (!known) ++m_inserted;
    for (int i = 0; i <= v->PathTop(); ++i) {
      SSVehiclePath* p = v->Path(i);
      if (!p) continue;
      const tVPathGraphEdge* edge = p->GetEdge();
      // The path is stored together with its edge: the same path object with another edge counts
      // as newly entered.
      s.paths.emplace(p, edge);
      SSStrtSimTrBlock* block = p->GetStrtSimTrBlock();
      if (!edge || !block) continue;
      // This stands before the skip below, because a train must count in each frame it is on the
      // crossing, not just in the one in which it enters.
      if (v->NetworkKind() == 1 && !edge->crossingSlots.empty() && levelCrossing(block)) trainOnCrossing = true;
      // Only the frame of entry is checked. Vehicles with a leader are left out, since a coupled
      // car has to follow its train wherever it goes.
      if ((known && old->second.paths.count({p, edge})) || v->Leader()) continue;
      // For each slot whose path crosses this one, the block's last vehicle is looked up. None,
      // the vehicle itself or one of the same train is no conflict.
      for (int8_t slot : edge->crossingSlots) {
        const SSVehicle* w = block->LastVehicle(slot);
        if (w && w != v && !sameTrain(v, w))
          Violation(std::string(v->NetworkKind() == 1 ? "a train" : "a road vehicle") + " entered a path at cell " +
                    std::to_string(at.x >> 8) + "," + std::to_string(at.z >> 8) + " whose crossing path holds " +
                    (w->NetworkKind() == 1 ? "a train" : "a road vehicle"));
      }
    }
    if (v->NetworkKind() == 0) {
      // A top index below 0 means there is no update function to compare. Road vehicles waiting
      // anywhere in the city count, not just those at the crossing.
      if (v->UpdateFnTop() >= 0 && v->UpdateFnAt(v->UpdateFnTop()) == SSVehicle::kWaitForPathClearance) ++waiting;
      SSVehicle* ahead = v->VehicleAhead();
      if (ahead && v->Path(0)) {
        const int gap = ahead->DistanceToBack(v->DistanceToPathEnd(), v->Path(0));
        // Gaps from 0 to kGap - 1 fail; kGap itself is enough and a negative result is passed
        // over. A pair that stays too close for ten frames is counted ten times.
        if (gap >= 0 && gap < SSVehicle::kGap) {
          ++m_close;
          Violation("a road vehicle at cell " + std::to_string(at.x >> 8) + "," + std::to_string(at.z >> 8) + " is " +
                    std::to_string(gap) + " behind the one ahead");
        }
      }
    }
    // Negative positions must be dropped before the casts below, which would turn them into huge
    // unsigned numbers.
    if (v->IsVisible() && at.x >= 0 && at.z >= 0) {
      // A cell is 256 units wide, so a trail pixel covers 32: x = 1300 gives pixel 40, the first
      // one of cell 5. Each pixel keeps the kind of the last vehicle seen there, 2 for rail and 1
      // for the rest.
      const size_t px = size_t(at.x) * kTrailScale / 256, pz = size_t(at.z) * kTrailScale / 256;
      const size_t side = size_t(m_side) * kTrailScale;
      if (px < side && pz < side) m_trail[pz * side + px] = uint8_t(v->NetworkKind() == 1 ? 2 : 1);
    }
  }
  for (const auto& [serial, s] : m_seen)
    if (!now.count(serial)) ++m_removed;
  // Links between a vehicle and the one following it are two-sided, and
  // lead to live vehicles only.
  for (const SSVehicle* v : live) {
    // This needs the full live set, hence a second loop. Each link is looked up in the set before
    // it is followed, as a pointer to a removed vehicle must not be read.
    SSVehicle* f = v->FollowingVehicle();
    SSVehicle* a = v->VehicleAhead();
    if (f && (!live.count(f) || f->VehicleAhead() != v))
      Violation("a vehicle keeps a following vehicle that does not follow it");
    if (a && (!live.count(a) || a->FollowingVehicle() != v)) Violation("a vehicle keeps a vehicle ahead that does not lead it");
  }
  if (trainOnCrossing) {
    ++m_crossingFrames;
    // Keeps the highest count of a single frame, not a sum over the frames.
    m_waiting = std::max(m_waiting, waiting);
  }
  // Makes this frame the reference for the next one; the older state goes away with now.
  m_seen.swap(now);
}

// A line a game second: the live vehicles by kind (the game trace's road,
// trains and rail cars first), insertions and removals, gaps under 28,
// frames with a train on a level crossing and the most road vehicles
// waiting for a path to clear in one of them.
void StreetsRun::Second() {
  int road = 0, trains = 0, cars = 0;
  layer->CountVehicles(road, trains, cars);
  int kinds[kKindCount] = {};
  // The vehicle pointers in m_seen are still good here, because Check stored them in this same
  // frame and no step has run since.
  for (const auto& [serial, s] : m_seen) ++kinds[kindOf(s.vehicle)];
  std::string line = "second " + std::to_string(frame / kFramesASecond) + " road " + std::to_string(road) + " trains " +
                     std::to_string(trains) + " cars " + std::to_string(cars) + " (";
  bool first = true;
  for (int k = 0; k < kKindCount; ++k) {
    if (!kinds[k]) continue;
    line += std::string(first ? "" : " ") + kKinds[k] + " " + std::to_string(kinds[k]);
    first = false;
  }
  line += ") in " + std::to_string(m_inserted) + " out " + std::to_string(m_removed) + " close " +
          std::to_string(m_close) + " crossing " + std::to_string(m_crossingFrames) + " waiting " +
          std::to_string(m_waiting);
  log += line + "\n" + StreetsCraftLines(*this);
  // Each line covers its own second, so these start again from zero. m_violations is kept, as it
  // counts for the whole run.
  m_inserted = m_removed = m_close = m_crossingFrames = m_waiting = 0;
}

// Posts the view and compares the vehicles before and after, so each difference logged here comes
// from the view change and not from a simulated frame.
void StreetsRun::SetView(const StreetsView& v) {
  view = v;
  if (!m_posting) return;
  sg::SetRotationGridSize(m_side, m_side);
  // The mask keeps the quarter turn in 0..3, so 5 becomes 1. Grid size and rotation are shared
  // state that RenderTileToSimTile below depends on too.
  sg::mCurrentRotation = sg::e_rotation(v.rotation & 3);
  // The serials must be gathered before updateView; a vehicle missing from this set afterwards is
  // one the view change created.
  std::set<uint64_t> before;
  int railBefore = 0;
  for (SSVehicle* x : Vehicles()) {
    before.insert(x->Serial());
    railBefore += x->NetworkKind() == 1;
  }
  // The view's far corner is inclusive, so one is added: cells 0..31 are passed as 0 to 32.
  const Recti cells{v.x0, v.z0, v.x1 + 1, v.z1 + 1};
  city->updateView(cells, v.zoom, v.mode, cells);
  // What the layer made of it.
  std::string line = "view " + std::to_string(v.x0) + " " + std::to_string(v.z0) + " " + std::to_string(v.x1) + " " +
                     std::to_string(v.z1) + " zoom " + zoomText(v.zoom) + " rotation " + std::to_string(v.rotation) +
                     " mode " + std::to_string(v.mode) + ": cells " + rectText(layer->ViewRect()) + " road " +
                     (layer->RoadVehiclesOn() ? "on" : "off") + " trains " + (layer->TrainsOn() ? "on" : "off");
  if (layer->RoadVehiclesOn()) line += " vehicles " + rectText(layer->VehicleRect());
  for (const sIGZRectUint32& r : layer->LastFilledPieces()) line += " filled " + rectText(r);
  for (const sIGZRectUint32& r : layer->LastRemovedPieces()) line += " emptied " + rectText(r);
  int road = 0, rail = 0, added = 0;
  const std::vector<SSVehicle*> after = Vehicles();
  for (SSVehicle* x : after) {
    (x->NetworkKind() == 1 ? rail : road)++;
    added += !before.count(x->Serial());
  }
  line += " road vehicles " + std::to_string(road) + " (" + std::to_string(added) + " new) rail " + std::to_string(rail);
  Note(line);
  // The cells shown, turned back with the view's own mapping, within a cell
  // of the layer's (a pan of one cell keeps the old).
  int ax = 0, az = 0, bx = 0, bz = 0;
  sg::RenderTileToSimTile(v.x0, v.z0, ax, az);
  sg::RenderTileToSimTile(v.x1, v.z1, bx, bz);
  // A view may reach past the city, so cells are clamped to it: with 32 cells a side, -5 becomes 0
  // and 40 becomes 31.
  const auto clampCell = [&](int c) { return uint32_t(std::clamp(c, 0, int(m_side) - 1)); };
  // A rotation can swap the corners, so the smaller and larger of each pair are sorted out first.
  const sIGZRectUint32 shown(clampCell(std::min(ax, bx)), clampCell(std::min(az, bz)), clampCell(std::max(ax, bx)),
                             clampCell(std::max(az, bz)));
  const sIGZRectUint32& got = layer->ViewRect();
  // Subtracts the smaller from the larger, because an unsigned difference below zero would wrap
  // round.
  const auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 1; };
  if (!near(got.x0, shown.x0) || !near(got.z0, shown.z0) || !near(got.x1, shown.x1) || !near(got.z1, shown.z1))
    Violation("the layer follows cells " + rectText(got) + " where the view shows " + rectText(shown));
  // Road vehicles need both the surface mode and a close zoom; trains depend on the zoom alone.
  const bool surface = v.mode == SSStrtSimLayer::kSurfaceView, close = v.zoom >= SSVehicle::sBirthZoomLevel;
  if (layer->RoadVehiclesOn() != (surface && close)) Violation("road vehicles are not on exactly at zoom 6 on the surface");
  if (layer->TrainsOn() != close) Violation("trains are not on exactly at zoom 6");
  if (!(surface && close) && road != 0) Violation("road vehicles left where none are shown");
  if (!close && rail != 0) Violation("trains left zoomed out");
  if (close && rail != railBefore) Violation("the view change moved trains");
  // New road vehicles lie in the pieces filled; none lie outside the
  // vehicles' rectangle. A path starts on its tile's edge: the cell of its
  // first point may be the next one.
  const auto widened = [](const sIGZRectUint32& r) {
    // Zero stays zero, since one less would wrap to the largest unsigned value: 0,4..7,9 widens to
    // 0,3..8,10.
    return sIGZRectUint32(r.x0 ? r.x0 - 1 : 0, r.z0 ? r.z0 - 1 : 0, r.x1 + 1, r.z1 + 1);
  };
  for (SSVehicle* x : after) {
    if (x->NetworkKind() != 0) continue;
    uint32_t cx = 0, cz = 0;
    x->GetLocationInCellCoords(cx, cz);
    if (!inRect(widened(layer->VehicleRect()), cx, cz))
      Violation("a road vehicle at " + std::to_string(cx) + "," + std::to_string(cz) + " outside the vehicles' cells");
    // Vehicles that were there before the change only have to lie in the vehicles' rectangle; the
    // filled pieces bind the new ones.
    if (before.count(x->Serial())) continue;
    bool filled = false;
    for (const sIGZRectUint32& r : layer->LastFilledPieces()) filled = filled || inRect(widened(r), cx, cz);
    if (!filled)
      Violation("a road vehicle was put at " + std::to_string(cx) + "," + std::to_string(cz) +
                " outside the pieces filled");
  }
}

// Paints in three layers, each over the last: road and rail cells, the trails of the whole run,
// then the vehicles as they stand now. It reads the city without a null check, so it belongs after
// a Run that succeeded.
bool StreetsRun::Map(const char* path) {
  const uint32_t side = m_side * kTrailScale;
  std::vector<uint8_t> rgb(size_t(side) * side * 3, 0);
  const auto put = [&](size_t x, size_t z, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &rgb[(z * side + x) * 3];
    p[0] = r, p[1] = g, p[2] = b;
  };
  goOccupantManager* surface = city->GetOccupantManager(0);
  for (uint32_t z = 0; z < m_side; ++z)
    for (uint32_t x = 0; x < m_side; ++x) {
      goOccupant* o = nullptr;
      if (!surface || !surface->GetOccupantAtCell(x, z, &o) || !o) continue;
      const std::string shape = NetRun::ShapeOf(o);
      const bool rail = shape.find("rail") != std::string::npos, road = shape.find("road") != std::string::npos;
      if (!rail && !road) continue;
      // The outer ring of pixels is left black, so 6 by 6 of the 8 by 8 are filled and
      // neighbouring cells stay apart.
      for (int j = 1; j < kTrailScale - 1; ++j)
        for (int i = 1; i < kTrailScale - 1; ++i) {
          const size_t px = size_t(x) * kTrailScale + size_t(i), pz = size_t(z) * kTrailScale + size_t(j);
          if (road && rail) put(px, pz, 110, 90, 70);
          else if (rail) put(px, pz, 90, 60, 30);
          else put(px, pz, 70, 70, 70);
        }
    }
  // The trail has the same side as the picture, so the index splits into column and row: with a
  // side of 256, i = 600 is column 88, row 2.
  for (size_t i = 0; i < m_trail.size(); ++i) {
    if (!m_trail[i]) continue;
    if (m_trail[i] == 1) put(i % side, i / side, 200, 190, 60);
    else put(i % side, i / side, 230, 60, 50);
  }
  for (SSVehicle* v : Vehicles()) {
    cTW3CityCoord at;
    v->GetLocation(at);
    const int px = at.x * kTrailScale / 256, pz = at.z * kTrailScale / 256;
    // A white dot of 3 by 3 pixels; each pixel is tested by itself, so a vehicle at the city's
    // edge gets a partial dot.
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i)
        if (px + i >= 0 && pz + j >= 0 && px + i < int(side) && pz + j < int(side))
          put(size_t(px + i), size_t(pz + j), 255, 255, 255);
  }
  return WriteScriptPicture(rgb, side, path, m_error);
}

namespace {

void streetsUsage(FILE* out) {
  std::fprintf(out,
               "usage: tw-sim streets --script FILE --view X0 Z0 X1 Z1 --zoom Z [--rotation R] [--mode M]\n"
               "                      --frames N [--seed S] [--size N] [--map FILE.png] [--save FILE]\n"
               "       tw-sim streets blocks --map FILE.png\n"
               "  runs the street simulation in 1/30 s frames on a new city (32 cells unless --size) that\n"
               "  the script builds, under the view of render cells X0..X1, Z0..Z1; a line a second\n"
               "  (vehicles by kind, in, out, gaps under 28, crossings), a line a view change; checks\n"
               "  that fail are logged and make the exit code 1; --save writes the city at the end.\n"
               "  Script lines 'FRAME VERB ARGS', before\n"
               "  that frame (the view is first posted after frame 0's lines):\n");
  // The verbs are printed from the same kind of tables that hold their names and usage, so a new
  // table entry shows up in the help.
  for (size_t i = 0; i < kStreetsVerbCount; ++i) std::fprintf(out, "    %s %s\n", kStreetsVerbs[i].name, kStreetsVerbs[i].usage);
  for (size_t i = 0; i < kStreetsCraftVerbCount; ++i)
    std::fprintf(out, "    %s %s\n", kStreetsCraftVerbs[i].name, kStreetsCraftVerbs[i].usage);
}

}  // namespace

// Returns 2 for bad arguments or a script that does not parse, and 1 when the run, the picture or
// the save fails or a check did.
int cmdStreets(int argc, char** argv) {
  if (argc >= 2 && !std::strcmp(argv[1], "blocks")) return cmdStreetsBlocks(argc, argv);
  const char* scriptFile = nullptr;
  const char* mapFile = nullptr;
  const char* saveFile = nullptr;
  // A negative frame count marks the option as not given; the number parser accepts nothing below
  // 0.
  long frames = -1, seed = 1, size = 32;
  StreetsView view;
  bool haveView = false, haveZoom = false;
  for (int i = 1; i < argc; ++i) {
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    std::string why;
    bool ok = true;
    // Takes the parsed long for options whose field in the view is an int32_t.
    long n = 0;
    if (!std::strcmp(argv[i], "--help")) {
      streetsUsage(stdout);
      return 0;
    } else if (!std::strcmp(argv[i], "--script")) ok = v != nullptr, scriptFile = v, ++i;
    else if (!std::strcmp(argv[i], "--map")) ok = v != nullptr, mapFile = v, ++i;
    else if (!std::strcmp(argv[i], "--save")) ok = v != nullptr, saveFile = v, ++i;
    else if (!std::strcmp(argv[i], "--frames")) ok = twSimNumber(v, 0, 10000000, frames), ++i;
    else if (!std::strcmp(argv[i], "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(argv[i], "--size")) ok = twSimNumber(v, 32, 256, size) && size % 32 == 0, ++i;
    else if (!std::strcmp(argv[i], "--rotation")) ok = twSimNumber(v, 0, 3, n), view.rotation = int32_t(n), ++i;
    else if (!std::strcmp(argv[i], "--mode")) ok = twSimNumber(v, 0, 8, n), view.mode = int32_t(n), ++i;
    else if (!std::strcmp(argv[i], "--zoom"))
      ok = v && StreetsFloat(v, 0.0f, 16.0f, view.zoom, why), haveZoom = true, ++i;
    else if (!std::strcmp(argv[i], "--view") && i + 4 < argc) {
      long c[4];
      for (int k = 0; k < 4 && ok; ++k) ok = twSimNumber(argv[i + 1 + k], -256, 512, c[k]);
      view.x0 = int32_t(c[0]), view.z0 = int32_t(c[1]), view.x1 = int32_t(c[2]), view.z1 = int32_t(c[3]);
      // Equal corners are allowed and give a view one cell wide.
      ok = ok && view.x0 <= view.x1 && view.z0 <= view.z1;
      haveView = true;
      i += 4;
    } else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim streets: bad argument '%s'\n", argv[i]);
      streetsUsage(stderr);
      return 2;
    }
  }
  if (!scriptFile || frames < 0 || !haveView || !haveZoom) {
    streetsUsage(stderr);
    return 2;
  }
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  std::string script;
  HeadlessCity sim;
  if (const int rc = twSimScriptCity("streets", scriptFile, size, seed, script, sim)) return rc;
  StreetsRun run(sim);
  // Set directly, not through SetView: nothing is posted yet, and frame 0 lines can still replace
  // it.
  run.view = view;
  if (!run.Load(script)) {
    std::fprintf(stderr, "tw-sim streets: %s\n", run.error().c_str());
    return 2;
  }
  std::string out;
  const bool ran = run.Run(unsigned(frames), out);
  // Printed before the result is looked at, so the log of a failed run comes out ahead of its
  // error.
  std::fputs(out.c_str(), stdout);
  if (!ran) {
    std::fprintf(stderr, "tw-sim streets: %s\n", run.error().c_str());
    return 1;
  }
  if (mapFile && !run.Map(twSimUserPath(mapFile).c_str())) {
    std::fprintf(stderr, "tw-sim streets: %s\n", run.error().c_str());
    return 1;
  }
  if (saveFile && !sim.Save(twSimUserPath(saveFile).c_str())) {
    std::fprintf(stderr, "tw-sim streets: %s\n", sim.error());
    return 1;
  }
  // Picture and save are written even if checks failed; the exit code reports those last.
  return run.Violations() ? 1 : 0;
}
