// The street simulation's data in tw-sim: check-data loads the traffic block
// of every piece that names one, in its four rotations, through the real
// readers (a block loads every path it names), and "streets blocks" draws
// every block kind of the bundle in its four rotations: lanes (roads grey,
// rails brown, lighter as they climb) over the node-to-node chords (dim
// blue), in nodes (white), out nodes with their exits (cyan arrows) and the
// crossing pairs (red marks where two edges' chords cross).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/sim/tarnwick_scriptrun.h"
#include "platform/gv/gvFileIter.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimScript.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSVehicleProducer.h"
#include "tw_sim_args.h"
#include "tw_sim_checks.h"

namespace {

std::vector<std::string> filesBelow(const char* folder, const char* extension) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == extension) out.push_back(it->path().generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// A whole-number value of a data file's root object; 0 when the file does
// not load or the object has no such value.
unsigned int rootValue(const std::string& path, const char* key) {
  gvFileIter it(File::registerFilename(path.c_str(), true), GV_READ);
  if (!it.getDocument() || (!it.isLoaded() && it.load() != GV_READ) || it.getChild() != GV_READ) return 0;
  unsigned int value = 0;
  return it.updateValue(key, &value, 0u) == GV_READ ? value : 0;
}

// RGB canvas.
struct Canvas {
  uint32_t side;
  std::vector<uint8_t> rgb;
  explicit Canvas(uint32_t s) : side(s), rgb(size_t(s) * s * 3, 0) {}
  void put(int x, int y, const uint8_t* c) {
    if (x < 0 || y < 0 || x >= int(side) || y >= int(side)) return;
    std::memcpy(&rgb[(size_t(y) * side + size_t(x)) * 3], c, 3);
  }
  void line(int x0, int y0, int x1, int y1, const uint8_t* c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (int err = dx + dy;;) {
      put(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void box(int x, int y, int r, const uint8_t* c) {
    for (int j = -r; j <= r; ++j)
      for (int i = -r; i <= r; ++i) put(x + i, y + j, c);
  }
};

constexpr int kCell = 96;      // pixels per drawn tile slot
constexpr int kMargin = 12;    // around the tile inside its slot
constexpr int kColumns = 8;    // two kinds of four rotations per row

// Tile micro units to pixels of a slot: x down the picture, z across it.
struct Slot {
  int left, top;
  int px(int z) const { return left + kMargin + z * (kCell - 2 * kMargin) / 256; }
  int py(int x) const { return top + kMargin + x * (kCell - 2 * kMargin) / 256; }
};

void drawBlock(Canvas& c, const Slot& s, const SSStrtSimTrBlockAttrib& attrib) {
  static const uint8_t kTile[3] = {40, 48, 40}, kBorder[3] = {90, 100, 90}, kIn[3] = {255, 255, 255},
                       kExit[3] = {0, 220, 230}, kCross[3] = {255, 40, 40};
  for (int y = s.py(0); y <= s.py(256); ++y)
    for (int x = s.px(0); x <= s.px(256); ++x) c.put(x, y, kTile);
  c.line(s.px(0), s.py(0), s.px(256), s.py(0), kBorder);
  c.line(s.px(0), s.py(256), s.px(256), s.py(256), kBorder);
  c.line(s.px(0), s.py(0), s.px(0), s.py(256), kBorder);
  c.line(s.px(256), s.py(0), s.px(256), s.py(256), kBorder);
  SSVPathGraphAttrib* g = attrib.VehicleGraph();
  if (!g) return;
  // The chords from node to node, on which crossings are judged, dim below the lanes.
  static const uint8_t kChord[3] = {70, 80, 110};
  for (int i = 0; i < g->NodeCount(); ++i)
    for (const tVPathGraphEdge& e : g->Node(i).edges)
      if (e.target) c.line(s.px(g->Node(i).z), s.py(g->Node(i).x), s.px(e.target->z), s.py(e.target->x), kChord);
  for (int i = 0; i < g->NodeCount(); ++i) {
    const tVPathGraphNode& n = g->Node(i);
    for (const tVPathGraphEdge& e : n.edges) {
      const SSVehiclePathAttrib* p = e.path.get();
      if (!e.target || !p) continue;
      for (int k = 1; k < p->PointCount(); ++k) {
        const int lift = std::clamp(p->Y(k) / 8, 0, 100);
        const uint8_t lane[3] = {uint8_t(n.kind ? 150 + lift : 140 + lift), uint8_t(n.kind ? 90 + lift : 140 + lift),
                                 uint8_t(n.kind ? 40 + lift : 140 + lift)};
        c.line(s.px(p->Z(k - 1)), s.py(p->X(k - 1)), s.px(p->Z(k)), s.py(p->X(k)), lane);
      }
    }
  }
  for (int i = 0; i < g->NodeCount(); ++i) {
    const tVPathGraphNode& n = g->Node(i);
    bool exits = false;
    for (const tVPathGraphEdge& e : n.edges) {
      if (e.target) continue;
      exits = true;
      // An arrow of 20 micro units in the exit's direction.
      const double a = e.endOrientation * 0.19634954631328583 - 3.1415927410125732;
      const int tx = n.x + int(std::lround(std::cos(a) * 28)), tz = n.z + int(std::lround(std::sin(a) * 28));
      c.line(s.px(n.z), s.py(n.x), s.px(tz), s.py(tx), kExit);
      c.box(s.px(tz), s.py(tx), 1, kExit);
    }
    if (!exits) c.box(s.px(n.z), s.py(n.x), 1, kIn);
  }
  // Crossing pairs: where the segments of an edge and a crossing edge meet.
  for (int i = 0; i < g->NodeCount(); ++i)
    for (const tVPathGraphEdge& e : g->Node(i).edges) {
      if (!e.target) continue;
      for (int8_t slot : e.crossingSlots) {
        for (int j = 0; j < g->NodeCount(); ++j)
          for (const tVPathGraphEdge& f : g->Node(j).edges) {
            if (f.slot != slot || !f.target) continue;
            const tVPathGraphNode &a0 = g->Node(i), &b0 = g->Node(j);
            const double ax = e.target->x - a0.x, az = e.target->z - a0.z, bx = f.target->x - b0.x,
                         bz = f.target->z - b0.z, d = ax * bz - az * bx;
            if (d == 0) continue;
            const double t = ((b0.x - a0.x) * bz - (b0.z - a0.z) * bx) / d;
            c.box(s.px(int(a0.z + t * az)), s.py(int(a0.x + t * ax)), 1, kCross);
          }
      }
    }
}

}  // namespace

void checkStreetBlocks(const char* pieces, const CheckReport& report) {
  // Without a city (or after another city ended) the resources are the check's own.
  const bool own = !SSStrtSimLayer::ResourcesReady();
  if (own) SSStrtSimLayer::InitResources();
  std::set<HX_FILE_REF> checked;
  for (const std::string& path : filesBelow(pieces, ".gvf")) {
    const unsigned int kind = rootValue(path, "TW3Id");
    if (kind == 0) continue;
    for (uint32_t r = 0; r < 4; ++r) {
      const HX_FILE_REF file = SSStrtSimLayer::MakeSSTrBlockAttribPath((kind << 8) | r);
      if (!checked.insert(file).second) continue;
      AssetPtr<SSStrtSimTrBlockAttrib> block;
      if (!SSStrtSimLayer::GetSSTrBlockAttrib(file, block))
        report("street block", path + ": \"TW3Id\" " + std::to_string(kind) + " rotation " + std::to_string(r) + ": " +
                                   File::getFilename(file) + " gives no block");
      block.release();
    }
  }
  if (own) SSStrtSimLayer::ShutdownResources();
}

namespace {

// Reads a producer or script file with the street simulation's own reader
// (which logs the file and line of a fault).
template <class T>
bool readWith(HX_FILE_REF ref, T& asset) {
  HX_FILE* file = File::open(ref, "rb", true);
  if (!file) return false;
  const bool ok = asset.SerialRead(file, ref);
  File::close(file);
  return ok;
}

// A road producer (.vat): the vehicle of each entry.
bool vatVehicles(HX_FILE_REF ref, std::vector<int>& out) {
  SSVehicleProducerAttrib vat;
  if (!readWith(ref, vat)) return false;
  for (int i = 0; i < vat.EntryCount(); ++i) out.push_back(int(vat.Entry(i).vehicleId));
  return true;
}

// Air traffic (.atm): its vehicles.
bool atmVehicles(HX_FILE_REF ref, std::vector<HX_FILE_REF>& out) {
  SSAirTrafficManagerAttrib atm;
  if (!readWith(ref, atm)) return false;
  for (int i = 0; i < atm.VehicleCount(); ++i) out.push_back(atm.Vehicle(i));
  return true;
}

// The train producer (.trp): the lead vehicle and the cars of every type.
bool trpVehicles(HX_FILE_REF ref, std::vector<int>& out) {
  SSTrainProducerAttrib trp;
  if (!readWith(ref, trp)) return false;
  for (const SSTrainProducerAttrib::tTrainType& t : trp.Types()) {
    out.push_back(t.leadVehicleId);
    for (const std::vector<int32_t>* list : {&t.frontCarIds, &t.longGroupIds, &t.shortGroupIds, &t.rearCarIds})
      out.insert(out.end(), list->begin(), list->end());
  }
  return true;
}

// A script (.psc): the scripts its "run a script" instructions (the script
// in argument 2) run, and the "move stages" instructions whose drawn count
// (argument 0, spread argument 1) can be 0 or less: on a vehicle whose path
// has run they finish at once, and a repeated script of them does no work.
bool pscScripts(HX_FILE_REF ref, std::vector<int>& out, std::vector<int>& noStages) {
  SSStrtSimScript script;
  if (!readWith(ref, script)) return false;
  for (int i = 0; i < script.InstructionCount(); ++i) {
    const SSStrtSimScript::tInstruction* ins = script.Instruction(i);
    if (ins->function == SSStrtSimScript::kExecuteScript && ins->args.size() > 2) out.push_back(ins->args[2]);
    if (ins->function == SSStrtSimScript::kMoveNStages && ins->args.size() > 1) {
      const int64_t count = ins->args[0], spread = ins->args[1];
      if (count - (spread < 0 ? -spread : spread) < 1) noStages.push_back(i + 1);
    }
  }
  return true;
}

bool fileOpens(HX_FILE_REF ref) {
  HX_FILE* f = File::valid(ref) ? File::open(ref, "rb", false) : nullptr;
  if (f) File::close(f);
  return f != nullptr;
}

std::string fileName(HX_FILE_REF ref) {
  const char* n = File::valid(ref) ? File::getFilename(ref) : nullptr;
  return n ? n : "(none)";
}

}  // namespace

void checkStreetVehicles(const char* gameRoot, const CheckReport& report) {
  const bool own = !SSStrtSimLayer::ResourcesReady();
  if (own) SSStrtSimLayer::InitResources();
  const std::string root = gameRoot;
  // Every description, its sprite and its script; then the scripts those run.
  std::map<HX_FILE_REF, bool> vehicles;  // description -> loads
  std::set<HX_FILE_REF> scripts;
  for (const std::string& path : filesBelow((root + "/vehicles").c_str(), ".vcl")) {
    const HX_FILE_REF file = File::registerFilename(path.c_str(), true);
    AssetPtr<SSVehicleAttrib> vehicle;
    const bool ok = SSStrtSimLayer::GetVehicleAttrib(file, vehicle);
    vehicles[file] = ok;
    if (!ok) {
      report("vehicle", path + " gives no vehicle description");
      continue;
    }
    std::vector<std::vector<size_t>> anims;
    std::string why;
    if (!readSpriteSubAnims(vehicle->SpriteFile(), anims, why))
      report("vehicle", path + ": sprite " + fileName(vehicle->SpriteFile()) + " " + why);
    else if (anims.empty() || anims[0].size() != 48 || std::count(anims[0].begin(), anims[0].end(), size_t(0)))
      report("vehicle", path + ": sprite " + fileName(vehicle->SpriteFile()) +
                            " has no first animation of 48 sub-animations with frames");
    // Aircraft and water craft run no script (script 0).
    if (vehicle->ScriptFile() == SSStrtSimLayer::MakeScriptPath(0)) {
    } else if (!fileOpens(vehicle->ScriptFile()))
      report("vehicle", path + ": script " + fileName(vehicle->ScriptFile()) + " is missing");
    else scripts.insert(vehicle->ScriptFile());
    vehicle.release();
  }
  std::vector<HX_FILE_REF> pending(scripts.begin(), scripts.end());
  while (!pending.empty()) {
    const HX_FILE_REF script = pending.back();
    pending.pop_back();
    std::vector<int> runs, noStages;
    if (!pscScripts(script, runs, noStages)) report("script", fileName(script) + " does not read");
    for (int instruction : noStages)
      report("script", fileName(script) + ": instruction " + std::to_string(instruction) +
                           " can move no stages (a count of 0 or less)");
    for (int id : runs) {
      const HX_FILE_REF called = SSStrtSimLayer::MakeScriptPath(uint32_t(id));
      if (!fileOpens(called)) report("script", fileName(script) + " runs the missing " + fileName(called));
      else if (scripts.insert(called).second) pending.push_back(called);
    }
  }
  // Vehicles named elsewhere load.
  const auto named = [&](const std::string& by, HX_FILE_REF file) {
    const auto v = vehicles.find(file);
    if (v == vehicles.end()) report("vehicle", by + " names the missing " + fileName(file));
    else if (!v->second) report("vehicle", by + " names " + fileName(file) + ", which gives no description");
  };
  if (const HX_FILE_REF* emergency = SSStrtSimLayer::EmergencyVehicles())
    for (int i = 0; i < SSStrtSimLayer::kEmergencyVehicleCount; ++i) named("the emergency list", emergency[i]);
  std::vector<std::string> producers = filesBelow((root + "/vehicles/producers").c_str(), ".vat");
  for (const std::string& path : filesBelow((root + "/vehicles/producers").c_str(), ".trp")) producers.push_back(path);
  for (const std::string& path : producers) {
    std::vector<int> ids;
    const HX_FILE_REF file = File::registerFilename(path.c_str(), true);
    if (!(File::hasExt(path.c_str(), ".vat") ? vatVehicles(file, ids) : trpVehicles(file, ids)))
      report("vehicle producer", path + " does not read");
    for (int id : ids) named(path, SSStrtSimLayer::MakeVehicleAttribPath(uint32_t(id)));
  }
  for (const std::string& path : filesBelow((root + "/vehicles/producers").c_str(), ".atm")) {
    std::vector<HX_FILE_REF> files;
    if (!atmVehicles(File::registerFilename(path.c_str(), true), files)) report("air traffic", path + " does not read");
    for (HX_FILE_REF file : files) named(path, file);
  }
  // The city-wide producers the layer loads, and those buildings name.
  for (const HX_FILE_REF file :
       {SSStrtSimLayer::MakeVehicleProducerAttribPath(1),
        File::registerFilename((root + "/vehicles/producers/train/00000001.trp").c_str(), true),
        SSStrtSimLayer::MakeAirProducerAttribPath(1), SSStrtSimLayer::MakeAirProducerAttribPath(2),
        SSStrtSimLayer::MakeVehicleProducerAttribPath(1020), SSStrtSimLayer::MakeVehicleProducerAttribPath(1024),
        SSStrtSimLayer::MakeVehicleProducerAttribPath(1025)})
    if (!fileOpens(file)) report("vehicle producer", fileName(file) + " is missing");
  // The aeroplanes' taxi paths.
  for (uint32_t id : SSAeroplane::kStraightPathIds)
    if (!SSAeroplane::PathLoads(id)) report("aeroplane path", fileName(SSStrtSimLayer::MakeVehiclePathAttribPath(id)) + " does not load");
  for (uint32_t id : SSAeroplane::kTurnPathIds)
    if (!SSAeroplane::PathLoads(id)) report("aeroplane path", fileName(SSStrtSimLayer::MakeVehiclePathAttribPath(id)) + " does not load");
  for (const char* folder : {"/buildings", "/zone"})
    for (const std::string& path : filesBelow((root + folder).c_str(), ".gvf")) {
      const unsigned int id = rootValue(path, "VehicleProducerId");
      if (id == 0) continue;
      const HX_FILE_REF file = SSStrtSimLayer::MakeVehicleProducerAttribPath(id);
      if (!fileOpens(file))
        report("vehicle producer",
               path + ": \"VehicleProducerId\" " + std::to_string(id) + " names the missing " + fileName(file));
    }
  if (own) SSStrtSimLayer::ShutdownResources();
}

int cmdStreetsBlocks(int argc, char** argv) {
  const char* map = nullptr;
  bool ok = argc >= 2 && !std::strcmp(argv[1], "blocks");
  for (int i = 2; ok && i < argc; ++i) {
    if (!std::strcmp(argv[i], "--map") && i + 1 < argc) map = argv[++i];
    else ok = false;
  }
  if (!ok || !map) {
    std::fprintf(stderr, "usage: tw-sim streets blocks --map FILE.png\n"
                         "  draws every traffic block kind of the data in its four rotations (a row holds\n"
                         "  two kinds): lanes (roads grey, rails brown, lighter as they climb) over their\n"
                         "  chords (dim blue), in nodes white, exits cyan, crossing pairs red where two\n"
                         "  chords cross; lists the kinds drawn\n");
    return 2;
  }
  TwSimRuntime runtime;
  if (!runtime.ok) return 2;
  SSStrtSimLayer::InitResources();
  const std::vector<std::string> files = filesBelow("data/game/occupants/network/sstrblk", ".trb");
  const int rows = int(files.size() + kColumns - 1) / kColumns;
  Canvas canvas(uint32_t(std::max(rows, kColumns) * kCell));
  int failed = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = std::filesystem::path(files[i]).stem().string();
    const uint32_t id = uint32_t(std::strtoul(name.c_str(), nullptr, 16));
    AssetPtr<SSStrtSimTrBlockAttrib> block;
    if (!SSStrtSimLayer::GetSSTrBlockAttrib(SSStrtSimLayer::MakeSSTrBlockAttribPath(id), block)) {
      std::fprintf(stderr, "tw-sim streets: %s gives no block\n", files[i].c_str());
      ++failed;
      continue;
    }
    const Slot slot{int(i % kColumns) * kCell, int(i / kColumns) * kCell};
    drawBlock(canvas, slot, *block.get());
    if ((id & 3u) == 0)
      std::printf("kind %02x: %d paths, altitude offsets %d %d %d %d\n", id >> 8,
                  block->VehicleGraph()->PathCount(), block->AltitudeOffset(0), block->AltitudeOffset(1),
                  block->AltitudeOffset(2), block->AltitudeOffset(3));
    block.release();
  }
  SSStrtSimLayer::ShutdownResources();
  std::string error;
  if (!Tarnwick::WriteScriptPicture(canvas.rgb, canvas.side, twSimUserPath(map).c_str(), error)) {
    std::fprintf(stderr, "tw-sim streets: %s\n", error.c_str());
    return 1;
  }
  return failed ? 1 : 0;
}
