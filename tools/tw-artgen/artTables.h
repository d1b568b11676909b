// The art tables of tw-artgen: whitespace-separated rows, one thing a row,
// "#" to the end of a line a comment. The first word of a row is its kind.
//
//   building NAME SHEET FAMILY W D H ROOF WINDOWS LABEL SYMBOL DIRS
//   flora    NAME SHEET KIND DENSITY
//   network  NAME SHEET KIND SHAPE DIRS
//   icon     NAME SHEET FAMILY CONTENT      (CONTENT: sym:SYMBOL or txt:TEXT)
//   frame    NAME SHEET STYLE
//   picture  NAME FILE STYLE SEASON WIDTH HEIGHT
//   vehicle  NAME SPRITE STYLE COLOUR LENGTH
//
// NAME is the visual's name (the occupant data's object name); SHEET the
// sprite sheet below data/game that holds it (SHEET.spr and SHEET.png); the
// visual file is written as <folder of SHEET>/visuals/NAME.gvf. LABEL and
// SYMBOL take "-" for none. Icons and frames are interface pictures: an
// animation each in their sheet, without visual files. A picture is one PNG,
// FILE.png below data/game, WIDTH by HEIGHT pixels (1 to 1024), loaded by
// the interface as a sprite of its own; SEASON is "-" for the styles that
// take none. A vehicle is the street simulation's sprite file SPRITE (its id
// in hexadecimal, 1 to 8 digits), written as
// data/game/vehicles/sprites/%08x.spr and .png: a vehicle of STYLE in COLOUR
// (six hexadecimal digits, red first), LENGTH micro units long (256 a cell;
// even, 32 to 240), without a visual file.
#pragma once

#include <string>
#include <vector>

namespace art {

enum class Kind { Building, Flora, Network, Icon, Frame, Picture, Vehicle };

struct Row {
  Kind kind = Kind::Building;
  std::string table;  // file the row came from
  int line = 0;
  std::string name, sheet;
  std::string family;  // building family, flora kind, network kind or picture style
  int w = 1, d = 1, h = 1;  // a picture's size in pixels: w by h; a vehicle's length in w
  std::string roof;    // building roof, network shape, icon content, frame style, picture season or vehicle colour
  int windows = 0;     // building window rows a height cell; flora density
  std::string label, symbol;
  int dirs = 1;
};

// Reads one table file; on a fault, false with "table:line: reason" in error.
bool readTable(const std::string& path, std::vector<Row>& rows, std::string& error);

// Checks the rows of every table together (duplicate outputs, labels wider
// than their sprites); false with "table:line: reason".
bool checkRows(const std::vector<Row>& rows, std::string& error);

// The width of a label in texels in the sign font, and of a frame's footprint.
int labelWidth(const std::string& label);
int footprintWidth(int w, int d);
// Signs on buildings two cells or more across are drawn twice as large.
int signScale(int w, int d);
// Icons are 32 texels square and draw their text twice as large.
constexpr int kIconSize = 32;
constexpr int kIconTextRoom = kIconSize / 2;

// Whether the name is one the drawing knows.
bool knownFamily(Kind kind, const std::string& family);
bool knownRoof(Kind kind, const std::string& roof);
bool knownSymbol(const std::string& symbol);
bool knownVehicleStyle(const std::string& style);
bool knownStyle(const std::string& style);
bool knownPictureStyle(const std::string& style);
bool knownSeason(const std::string& season);  // spring, summer, autumn, winter or "-"
bool seasonalStyle(const std::string& style);  // whether the picture style takes a season

}  // namespace art
