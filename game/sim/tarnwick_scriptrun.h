// What the scripted headless runs (the economy run, the grid run, the growth
// run) share: their error text, the dated script lines, the place verb and
// the picture they draw.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace Tarnwick {

class goCity;

// A script line: the verb and its arguments, the date it runs at (a month
// or a day, as the run counts) and its line number in the script.
struct ScriptLine {
  unsigned when;
  std::string text;
  int number;
};

// Formats an error into error (at most 255 characters); always false.
bool ScriptFailV(std::string& error, const char* format, va_list args);
bool ScriptFail(std::string& error, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads "WHEN VERB ARGS..." lines; blank lines and '#' lines are skipped.
// unit names the date in the error ("MONTH", "DAY"). False with error naming
// the line; lines is left as it was then.
bool ReadScriptLines(const std::string& script, const char* unit, std::vector<ScriptLine>& lines,
                     std::string& error);

// Places an occupied building of a registered class, w by d cells, at (x, z),
// with the numbers (price, pollution ...) of the class's catalogue kind when
// it has one. The class's data files go to a scratch folder made on first use
// (dataDir, named prefix + the process id). False with error.
bool PlaceScriptBuilding(goCity* city, std::string& dataDir, const char* prefix, const std::string& cls,
                         uint32_t x, uint32_t z, uint32_t w, uint32_t d, std::string& error);

// Writes side by side RGB bytes (row by row) as a picture of the kind the
// path's ending names (".png"). False with error when there is no encoder
// for it, no memory or the file cannot be written.
bool WriteScriptPicture(const std::vector<uint8_t>& rgb, uint32_t side, const char* path, std::string& error);

}  // namespace Tarnwick
