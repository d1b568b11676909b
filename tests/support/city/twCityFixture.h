// The hill-and-lake fixture city that `tw-render city` and the view
// benchmarks draw: ground at 140 with a stepped hill and a lake, and
// occupants (buildings of several footprints and heights, road pieces on the
// surface, pipe pieces below) whose sprite and visual files are generated
// into a scratch folder.
#pragma once

#include <map>
#include <string>

#include "platform/file/File.h"

namespace Tarnwick {
class goCity;
class goTerrainLayer;
}  // namespace Tarnwick

namespace twcity {

// The generated files of one run, written into dir as they are first asked for.
class FixtureFiles {
public:
  explicit FixtureFiles(const std::string& dir) : m_dir(dir) {}
  // The data file of a w by d building of h cells on its own sprite sheet,
  // or of a ground piece (road, pipe) when ground is true.
  HX_FILE_REF building(unsigned w, unsigned d, unsigned h);
  HX_FILE_REF ground(bool pipe);
  HX_FILE_REF statusSprite();
  // How many visual files were written (one per kind of occupant).
  size_t visualCount() const { return m_files.size(); }

private:
  HX_FILE_REF _file(const std::string& key, const std::string& text);
  std::string m_dir;
  std::map<std::string, HX_FILE_REF> m_files;
};

// The terrain of the fixture on a layer of any size: everything at 140, a
// stepped hill (up to 160) in the upper left and a lake (ground 120 under
// water at 130) in the lower right, at the proportions of a 64 city.
void shapeHillAndLake(Tarnwick::goTerrainLayer* layer);

// Places up to `count` occupants on the fixture's flat ground, the same ones
// for a seed: a road grid with pipes below it, and buildings of 1 to 3 cells
// in the blocks between. The number placed, or -1 (said) when one is refused.
int placeOccupants(Tarnwick::goCity* city, FixtureFiles& files, int count, unsigned seed);

// Inserts a side by side building of `storeys` cells on cell (x, z), as
// placeOccupants does; false (said) when it is refused.
bool addBuilding(Tarnwick::goCity* city, FixtureFiles& files, int x, int z, unsigned side, unsigned storeys);

}  // namespace twcity
