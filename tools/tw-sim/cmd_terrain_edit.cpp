// tw-sim terrain edit: replays a script of raise, lower, level and road
// operations on a new city's terrain and prints what each cost.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/land/tarnwick_terraineditscript.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"

using namespace Tarnwick;

namespace {

// Applies a script of terrain operations to a new city and prints the lines the script run
// returns. The arguments and the whole script are checked first, so a mistake there ends the
// command with 2 before a city is made. Then the runtime is started, a paused city is created, its
// land is levelled if asked, and the edits run on its terrain layer. Nothing is saved.
void editUsage() {
  std::fprintf(stderr,
               "usage: tw-sim terrain edit --script FILE [--size N] [--seed S] [--land H]\n"
               "  --script  one operation a line (# comments):\n"
               "              raise X1 Z1 X2 Z2 [MAX]   lower X1 Z1 X2 Z2 [MIN]\n"
               "              level X1 Z1 X2 Z2 LEVEL   road X1 Z1 X2 Z2 [START END]\n"
               "            rectangles in vertices, roads in cells; prefix check- to only check\n"
               "  --size    city side in cells, 32 to 256 in steps of 32 (64)\n"
               "  --seed    random seed (1)\n"
               "  --land    height of the land before the script, 0..255 (the new city's 127)\n");
}

// Accepts text only if all of it is a decimal number in lo..hi: "64" passes, "64x" and an empty
// text do not. out is written even when the result is false, so callers must not use it then.
bool editNumber(const char* text, long lo, long hi, long& out) {
  if (!text) return false;
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end && end != text && !*end && out >= lo && out <= hi;
}

}  // namespace

int cmdTerrainEdit(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  // A land of -1 means the option was not given and the new city's heights stay; the parser lets
  // in only 0..255.
  long size = 64, seed = 1, land = -1;
  const char* script = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    if (!std::strcmp(a, "--size")) ok = editNumber(v, 32, 256, size), ++i;
    else if (!std::strcmp(a, "--seed")) ok = editNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(a, "--land")) ok = editNumber(v, 0, 255, land), ++i;
    else if (!std::strcmp(a, "--script")) ok = v != nullptr, script = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim terrain edit: bad argument '%s'\n", a);
      editUsage();
      return 2;
    }
  }
  if (!script) {
    editUsage();
    return 2;
  }
  std::ifstream file(script, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "tw-sim terrain edit: cannot read '%s'\n", script);
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  // Parsed before the runtime starts, so a script error does not cost the making of a city.
  TerrainEditScript edits;
  if (!edits.Parse(text.str())) {
    std::fprintf(stderr, "tw-sim terrain edit: %s: %s\n", script, edits.error().c_str());
    return 2;
  }
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  HeadlessCity sim;
  if (!sim.Create((unsigned)size, kPaused, (unsigned)seed)) {
    std::fprintf(stderr, "tw-sim terrain edit: %s\n", sim.error());
    return 1;
  }
  goTerrainLayer* terrain = sim.GetCity()->GetTerrainLayer();
  // The far corner is the last vertex, one less than the count, so the whole land is set. This has
  // to come before the edits, whose costs depend on the heights they find.
  if (land >= 0 && terrain && terrain->IsReady())
    terrain->SetVertexAltitude(0, 0, terrain->VertexCountX() - 1, terrain->VertexCountZ() - 1, (uint8_t)land);
  std::vector<std::string> lines;
  if (!edits.Run(terrain, lines)) {
    std::fprintf(stderr, "tw-sim terrain edit: the city has no terrain\n");
    return 1;
  }
  // The lines are printed only once the run has succeeded; a failure gives the error alone.
  for (const std::string& l : lines) std::printf("%s\n", l.c_str());
  return 0;
}
