// The scripted runs' shared pieces: error text, script lines, the place verb,
// the picture.
#include "game/sim/tarnwick_scriptrun.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "game/building/tarnwick_buildingkinds.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "gfx/img/imgData.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"

namespace Tarnwick {

// Gives the scripted runs their common steps: turning a script into dated lines, placing a
// building through a data file generated for it, and saving a square picture. Failures are
// reported through ScriptFail, which fills the error text and returns false, so that a caller can
// fail and report in one return statement. PlaceScriptBuilding keeps its scratch folder in the
// caller's dataDir, so the same string has to be passed throughout a run.
bool ScriptFailV(std::string& error, const char* format, va_list args) {
  char buf[256];
  vsnprintf(buf, sizeof buf, format, args);
  error = buf;
  return false;
}

bool ScriptFail(std::string& error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptFailV(error, format, args);
  va_end(args);
  return false;
}

bool ReadScriptLines(const std::string& script, const char* unit, std::vector<ScriptLine>& lines,
                     std::string& error) {
  // Lines are gathered here and swapped in only after the last one has parsed, so a bad line
  // leaves the caller's list untouched.
  std::vector<ScriptLine> read;
  std::istringstream in(script);
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const size_t start = text.find_first_not_of(" \t\r");
    if (start == std::string::npos || text[start] == '#') continue;
    std::istringstream words(text);
    // Read as a signed number so that a negative date is refused instead of wrapping to a large
    // one.
    long when = -1;
    std::string rest;
    // For "3 place Foo" the date is 3 and the rest "place Foo". A line with only a date fails
    // here, since nothing is left to read after the blanks.
    if (!(words >> when) || when < 0 || !std::getline(words >> std::ws, rest) || rest.empty())
      return ScriptFail(error, "line %d: expected '%s VERB ARGS', got '%s'", number, unit, text.c_str());
    read.push_back(ScriptLine{unsigned(when), rest, number});
  }
  lines.swap(read);
  return true;
}

bool PlaceScriptBuilding(goCity* city, std::string& dataDir, const char* prefix, const std::string& cls,
                         uint32_t x, uint32_t z, uint32_t w, uint32_t d, std::string& error) {
  goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
  if (!zones) return ScriptFail(error, "no city");
  // The script gives the bare class name; the namespace is put in front here.
  const Class* occupant = Class::getClass(("Tarnwick::" + cls).c_str());
  if (!occupant || !occupant->isA(&goBuilding::s_typeInfo))
    return ScriptFail(error, "'%s' is not a registered building class", cls.c_str());
  if (w == 0 || d == 0 || w > 16 || d > 16) return ScriptFail(error, "a footprint of %u by %u cells", w, d);
  // A data file of the class and footprint, written once per run.
  if (dataDir.empty()) {
    std::error_code ec;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path(ec) / (prefix + std::to_string((unsigned long)::getpid()));
    std::filesystem::create_directories(dir, ec);
    if (ec) return ScriptFail(error, "cannot make a scratch folder");
    // Set only once the folder exists, so a failed attempt is made again on the next call.
    dataDir = dir.string();
  }
  // The name carries the class and footprint, so Foo at 2 by 3 becomes Foo_2x3.gvf and later
  // placements of the same kind reuse the file.
  const std::string path = dataDir + "/" + cls + "_" + std::to_string(w) + "x" + std::to_string(d) + ".gvf";
  if (!std::filesystem::exists(path)) {
    // The stream closes at the end of this block, so the file is complete before it is registered
    // below.
    std::ofstream f(path, std::ios::binary);
    // With the numbers of the class's catalogue kind, when it has one.
    const std::string& numbers = BuildingKinds::NumbersOf(occupant);
    f << "Tarnwick::" << cls << "::Data Kind { CellBoundsX = " << w << "; CellBoundsZ = " << d
      << "; CellHeight = 2;" << (numbers.empty() ? "" : " ") << numbers << " }\n";
    if (!f) return ScriptFail(error, "cannot write '%s'", path.c_str());
  }
  if (!zones->PlaceBuilding(File::registerFilename(path.c_str(), true), sIGZPointXZUint32{x, z},
                            goBuildingLayer::kOccupied, 0, false))
    return ScriptFail(error, "cannot place %s at (%u, %u)", cls.c_str(), x, z);
  return true;
}

bool WriteScriptPicture(const std::vector<uint8_t>& rgb, uint32_t side, const char* path, std::string& error) {
  // Computed in size_t so that a large side cannot wrap: a side of 64 needs 12288 bytes.
  if (side == 0 || rgb.size() != size_t(side) * side * 3) return ScriptFail(error, "no picture to write");
  img::Processor* proc = img::Processor::s_instance();
  if (!proc) return ScriptFail(error, "no image processor");
  img::Encoder* encoder = proc->_guessEncoder(path);
  bool ok = false;
  img::Data image;
  if (!encoder) {
    // From here on errors are recorded without returning, so that each path reaches
    // proc->destroy() below.
    ScriptFail(error, "no image encoder for '%s'", path);
  } else if (image.reserveData(uint32_t(rgb.size()))) {
    image.setLevel0(side, side, side * 3, img::FMT_R8G8B8, img::FMT_NONE);
    std::memcpy(image.data, rgb.data(), rgb.size());
    ok = encoder->encode(&image, path);
    if (!ok) ScriptFail(error, "cannot write '%s'", path);
  } else {
    ScriptFail(error, "no memory for the picture");
  }
  proc->destroy();
  return ok;
}

}  // namespace Tarnwick
