// A script of terrain edits replayed on a terrain layer, one operation a
// line, each printing its cost and region; tw-sim's "terrain edit" and the
// tests run it. Lines ('#' starts a comment; coordinates are vertex indices
// for rectangles and cell indices for roads):
//   raise X1 Z1 X2 Z2 [MAX]      lower X1 Z1 X2 Z2 [MIN]
//   level X1 Z1 X2 Z2 LEVEL      road  X1 Z1 X2 Z2 [START END]
//   check-raise / check-lower / check-level / check-road: the same, checked only
#pragma once

#include <string>
#include <vector>

namespace Tarnwick {

class goTerrainLayer;

class TerrainEditScript {
public:
  // Parses the whole text first; false with error() naming the first bad line
  // (nothing is run then).
  bool Parse(const std::string& text);
  // Runs the parsed operations in order, appending one line per operation
  // to out ("3: raise 1 1 4 4 ok cost 0 region 0 0 4 4"). False without a
  // ready terrain layer.
  bool Run(goTerrainLayer* terrain, std::vector<std::string>& out) const;
  const std::string& error() const { return m_error; }
  size_t Count() const { return m_ops.size(); }

private:
  struct Op {
    int line;
    std::string name;
    bool check;
    int v[6];
    int count;
  };
  std::vector<Op> m_ops;
  std::string m_error;
};

}  // namespace Tarnwick
