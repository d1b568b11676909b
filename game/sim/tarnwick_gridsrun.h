// A grid run on a headless city: a script of dated verbs (place buildings,
// mark radioactive or littered cells), one line a month with the grid
// layers' averages, the garbage figures and the mayor's rating, and a dump of
// one layer's grid as a picture. tw-sim's "grids" command and the tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/tarnwick_scriptrun.h"

namespace Tarnwick {

class HeadlessCity;
class goCity;

class GridsRun {
public:
  explicit GridsRun(HeadlessCity& sim) : m_sim(sim) {}

  // Reads a script: one verb a line, "D VERB ARGS..." run before day D
  // (0: before the first day); blank lines and '#' lines are skipped. Verbs:
  // "place CLASS X Z W D" (an occupied building of a registered class, W by
  // D cells), "radioactive X Z" (the square of the cell), "litter X Z N"
  // (garbage N on the cell). False with error() naming the line; nothing is
  // kept then.
  bool Load(const std::string& script);
  // Runs the days, appending one line each time a month starts to out;
  // false with error() when a verb fails or the city cannot advance.
  bool Run(unsigned days, std::string& out);
  // The line of the month just ended.
  std::string MonthLine() const;

  // The layers a dump can draw, separated by '|'.
  static const char* LayerNames();
  // RGB bytes, one pixel per cell (row z, column x), of a layer's grid:
  // "air", "water", "garbage" (black to red by amount), "landvalue" (grey by
  // value), "radioactive" (yellow marks), "crime" (black to blue). False with
  // error() for an unknown name or a city without that grid.
  bool Pixels(const std::string& layer, std::vector<uint8_t>& rgb, uint32_t& side);
  // Writes Pixels as a PNG; false with error().
  bool Dump(const std::string& layer, const char* path);

  const std::string& error() const { return m_error; }

private:
  using Line = ScriptLine;
  bool _execute(const Line& line);
  bool _place(const std::string& cls, uint32_t x, uint32_t z, uint32_t w, uint32_t d);
  bool _fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  goCity* _city() const;

  HeadlessCity& m_sim;
  std::vector<Line> m_lines;
  std::string m_error;
  std::string m_dataDir;
};

}  // namespace Tarnwick
