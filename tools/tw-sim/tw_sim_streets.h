// tw-sim streets --script: a headless city built from tw-sim grow's verbs
// runs the street simulation in fixed 1/30 s frames under a view that the
// script moves, zooms, turns and switches; every game second gives a line of
// vehicles by kind, insertions, removals and gaps, every view change a line
// of what the layer made of it, and the run checks as it goes that vehicles
// keep to the rules of the road (see StreetsRun::Frame).
//
// A script line is "FRAME VERB ARGS...", carried out before that frame (0
// first). A verb is one row of kStreetsVerbs (tw_sim_streets_verbs.cpp): its
// name, its argument counts, the function that carries it out and its usage.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/shell/tarnwick_headlesscity.h"

class SSStrtSimLayer;
class SSOccupantManager;
class SSVehicle;
class SSVehiclePath;
struct tVPathGraphEdge;

namespace Tarnwick {
class goCity;
}

// What the view shows: render cells x0..x1, z0..z1 (inclusive), the zoom,
// the quarter turn and the view mode (1 the surface, 2 the pipes, ...).
struct StreetsView {
  int32_t x0 = 0, z0 = 0, x1 = 31, z1 = 31;
  float zoom = 6.0f;
  int32_t rotation = 0;
  int32_t mode = 1;
};

class StreetsRun {
public:
  explicit StreetsRun(Tarnwick::HeadlessCity& sim);

  // Reads the script's lines and checks each verb and its argument count.
  bool Load(const std::string& script);
  // Runs frames 0 .. frames - 1, each frame's lines first, appending the
  // log to out. False with error() when a line fails.
  bool Run(unsigned frames, std::string& out);
  // Posts view to the city as the screen's view would, and logs what the
  // street layer made of it (and whether it keeps to the view). During
  // frame 0's lines it only records the view, posted after them.
  void SetView(const StreetsView& view);
  // Draws the network and the vehicles' trails (one pixel a frame), the
  // vehicles where they stand at the end brighter.
  bool Map(const char* path);

  // Violations found so far by the run's checks.
  unsigned Violations() const { return m_violations; }
  const std::string& error() const { return m_error; }

  // For the verbs.
  Tarnwick::HeadlessCity& sim;
  Tarnwick::goCity* city = nullptr;
  SSStrtSimLayer* layer = nullptr;
  SSOccupantManager* occupants = nullptr;
  StreetsView view;
  unsigned frame = 0;
  std::string log;  // lines of the run so far
  // A line "frame F TEXT" in the log.
  void Note(const std::string& text);
  // A failed check: logged as "frame F check failed: TEXT" and counted.
  void Violation(const std::string& text);

private:
  // A vehicle as the last frame left it. A path is told by its memory and
  // its edge together: a vehicle's next path may take the memory of the
  // one it left.
  struct Seen {
    SSVehicle* vehicle = nullptr;
    int32_t x = 0, z = 0;  // micro units
    std::set<std::pair<const SSVehiclePath*, const tVPathGraphEdge*>> paths;
  };
  void Frame();
  void Check();
  void Second();
  std::vector<SSVehicle*> Vehicles() const;

  std::vector<std::pair<unsigned, std::vector<std::string>>> m_lines;  // (frame, words) in script order
  std::map<uint64_t, Seen> m_seen;  // by the vehicles' serials
  std::vector<uint8_t> m_trail;  // 8 x 8 pixels a cell, row z: 0 none, 1 road, 2 rail vehicle passed
  uint32_t m_side = 0;           // cells along each edge
  unsigned m_inserted = 0, m_removed = 0, m_close = 0, m_crossingFrames = 0, m_waiting = 0;
  unsigned m_violations = 0;
  bool m_posting = false;
  std::string m_error;
};

// A script verb: words[0] is the verb, words[1..] its arguments. False with
// error when the arguments are bad or the action fails.
typedef bool (*StreetsVerbFn)(StreetsRun& run, const std::vector<std::string>& words, std::string& error);

struct StreetsVerb {
  const char* name;
  int minArgs, maxArgs;  // argument counts accepted
  StreetsVerbFn fn;
  const char* usage;     // "VERB ARGS: what it does"
};

extern const StreetsVerb kStreetsVerbs[];
extern const size_t kStreetsVerbCount;
const StreetsVerb* FindStreetsVerb(const std::string& name);
// The verbs of aircraft and water craft (tw_sim_streets_craft.cpp).
extern const StreetsVerb kStreetsCraftVerbs[];
extern const size_t kStreetsCraftVerbCount;
// The craft part of a second's log: planes by runway with their stages,
// the runway holder and the taxiway list, helicopters, boats and ships.
std::string StreetsCraftLines(StreetsRun& run);

// Argument readers for the verbs: a whole number in [lo, hi], a number in
// [lo, hi]; false with error naming the argument.
bool StreetsInt(const std::string& word, long lo, long hi, long& out, std::string& error);
bool StreetsFloat(const std::string& word, float lo, float hi, float& out, std::string& error);
