// A growth run on a headless city: a script of dated verbs (shape the land,
// zone it, lay networks, build plants and pumps, place buildings), then the
// days; at the end of every development pass one line per zone type with its
// development results, one with the demand and one with the zone buildings
// per class and state; the occupancy can be drawn as a picture. tw-sim's
// "grow" command and the tests share it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/sim/tarnwick_scriptrun.h"

namespace Tarnwick {

class HeadlessCity;
class goCity;

class GrowRun {
public:
  explicit GrowRun(HeadlessCity& sim) : m_sim(sim) {}

  // Reads a script: "D VERB ARGS..." run before day D (0 first); blank and
  // '#' lines skipped. Verbs: "zone TYPE X0 Z0 X1 Z1" (TYPE a developer
  // name "ResLow" .. "IndHigh", or "none"), "lay NET X0 Z0 X1 Z1" (a network
  // of NetRun's names, dragged along x then z, without cost), "place CLASS X
  // Z W D" (an occupied building of a registered class), "build FILE X Z"
  // (a building of the game data, "data/game/buildings/power/...", placed
  // through the building layer without cost), "sea ALT" (the sea level),
  // "terrain X0 Z0 X1 Z1 ALT" (vertex altitudes), "pond X Z" (a vertex 10
  // under the sea, its cells fresh water). False with error().
  bool Load(const std::string& script);
  // Runs the days, appending the lines of every completed pass to out.
  bool Run(unsigned days, std::string& out);
  // Carries out the lines of day D only, without passing a day (a player's
  // moves beside a script that passes the days itself). False with error().
  bool RunMoves(unsigned day);

  // Zone buildings standing now, per class name and state byte (1, 2, 4, ...).
  typedef std::map<std::string, std::map<unsigned, uint32_t>> tCensus;
  // The lines of the last completed pass: results per zone type, the demand
  // (value of maximum per valve), then the census.
  std::string PassLines() const;

  // For any city (the tests' fixture cities too): the census, the results of
  // the last completed pass of a zone type (goZoneLayer's figures), the pass
  // lines, and "pass N YYYY-MM-DD" before them.
  static void CensusOf(goCity* city, tCensus& out);
  static uint32_t ResultOf(goCity* city, uint8_t zone, int32_t result);
  static std::string PassLinesOf(goCity* city);
  static std::string PassReport(goCity* city);

  // RGB bytes, one pixel per cell (row z, column x): zone buildings by kind
  // (homes green, shops blue, industry yellow, farms brown), darker under
  // construction, red abandoned; roads grey; zoned land pale; else black.
  bool Pixels(std::vector<uint8_t>& rgb, uint32_t& side) const;
  bool Map(const char* path);

  const std::string& error() const { return m_error; }

  // "ResLow" .. "IndHigh" to the zone type; 0 and false for another name.
  static bool ZoneOf(const std::string& name, uint8_t& zone);
  static const char* ZoneName(uint8_t zone);

private:
  bool _execute(const ScriptLine& line);
  bool _land(const ScriptLine& line);
  bool _fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  goCity* _city() const;

  HeadlessCity& m_sim;
  std::vector<ScriptLine> m_lines;
  std::string m_error;
  std::string m_dataDir;
};

}  // namespace Tarnwick
