// tw-sim traffic: the network scenario's traffic after N months (trips and
// failed share of the last month, averages, strike state, efficiencies) and
// its surface density map as a PPM image. tw-sim trip: one uncounted trip on
// the scenario city, printing each position and mode from start to arrival.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/net/tarnwick_netcityrun.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Both commands go through start, which lays the network scenario on a new headless city and
// prints the reason when a step fails. cmdTraffic lays it with no months run, then advances one
// month at a time and reads the same traffic layer after each. cmdTrip runs its months first, then
// collects one trip through an observer and prints it. Exit code 2 means bad arguments, 1 a failed
// run or image, and 3 a trip that did not arrive.
const char* modeName(uint8_t mode) {
  switch (mode) {
    case goTrafficLayer::kModeStart: return "start";
    case goTrafficLayer::kModeRoad: return "road";
    case goTrafficLayer::kModeHighway: return "highway";
    case goTrafficLayer::kModeSwitch: return "switch";
    case goTrafficLayer::kModeRail: return "rail";
    case goTrafficLayer::kModeSubway: return "subway";
    case goTrafficLayer::kModeRailStation: return "rail-station";
    case goTrafficLayer::kModeSubwayStation: return "subway-station";
    case goTrafficLayer::kModeBusRoad: return "bus";
    case goTrafficLayer::kModeBusHighway: return "bus-highway";
    case goTrafficLayer::kModeBusSwitch: return "bus-switch";
    case goTrafficLayer::kModeBusStop: return "bus-stop";
    default: return "?";
  }
}

const char* strikeName(uint16_t s) {
  return s == goTrafficLayer::kStrikeBeginning ? "beginning" : s == goTrafficLayer::kStrikeOn ? "on strike" : "none";
}

// Surface density as grey levels; cells without a network stay black, road
// cells without traffic dark blue.
bool writeDensityPpm(const goTrafficLayer* t, const char* path) {
  const uint32_t w = t->mWidth, h = t->mHeight;
  // Tested before the file is opened, so a layer lacking either map leaves no file behind.
  if (!t->mRoadDensity.IsValid() || !t->mNetworkFlags.IsValid()) return false;
  std::vector<unsigned char> rgb(size_t(w) * h * 3, 0);
  for (uint32_t z = 0; z < h; ++z)
    for (uint32_t x = 0; x < w; ++x) {
      // Three bytes a cell, row by row from z = 0, which is the top line of the image: at width
      // 128, cell 2,1 starts at byte (128 + 2) * 3 = 390.
      unsigned char* p = &rgb[(size_t(z) * w + x) * 3];
      const uint8_t d = t->mRoadDensity.At(x, z);
      // Density wins over the flags. Without density only the low eight flag bits count, so a cell
      // with just higher bits set stays black.
      if (d) p[0] = p[1] = p[2] = d;
      else if (t->mNetworkFlags.At(x, z) & 0xFF) p[2] = 96;
    }
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  // The flush comes before the test so that a late write error counts too; a file that did not
  // open also ends up false here.
  return bool(out.flush());
}

// Splits at the first comma: "12,34" gives 12 and 34, while "1,2,3" fails because "2,3" is not a
// whole number. The limit of 255 fits the largest city; cmdTrip checks against the actual size.
bool parseCell(const char* text, long& x, long& z) {
  if (!text) return false;
  const char* comma = std::strchr(text, ',');
  if (!comma) return false;
  const std::string a(text, comma);
  return twSimNumber(a.c_str(), 0, 255, x) && twSimNumber(comma + 1, 0, 255, z);
}

// A name gives its place in the list, so "ind" and "2" both mean kind 2.
bool parseKind(const char* text, long& kind) {
  static const char* const names[] = {"res", "com", "ind", "any"};
  for (long k = 0; k < 4; ++k)
    if (text && !std::strcmp(text, names[k])) return kind = k, true;
  return twSimNumber(text, 0, 3, kind);
}

// A new city with the network scenario laid, run for `months`.
bool start(HeadlessCity& sim, NetCityRun& run, long size, long seed, long months) {
  // An empty text is what counts as success, so a failing step has to leave its reason here. The
  // chain stops at the first failure, and Lay fills the text itself, hence its empty branch.
  std::string why;
  if (!HeadlessCity::InitRuntime()) why = "cannot start the file layer or find the data folder (set TARNWICK_DATA)";
  else if (!sim.Create(unsigned(size), kAfricanSwallow, unsigned(seed))) why = sim.error();
  else if (!run.Lay(why)) {
  } else if (!run.RunMonths(unsigned(months))) {
    why = sim.error();
  }
  // The callers use the layer without testing it. The city is looked at only when every step
  // before succeeded.
  if (why.empty() && !sim.GetCity()->m_trafficLayer) why = "the city has no traffic layer";
  if (!why.empty()) std::fprintf(stderr, "tw-sim: %s\n", why.c_str());
  return why.empty();
}

}  // namespace

int cmdTraffic(int argc, char** argv) {
  TwSimCityArgs args;
  for (int i = 1; i < argc; ++i) {
    bool ok = true;
    // The return value tells whether the option is known, and ok whether its value is good; either
    // fault ends in the usage.
    if (!twSimCityOption(argc, argv, i, args, ok)) ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: tw-sim traffic [--size N] [--months N] [--seed S] [--ppm FILE]\n"
                           "  lays the network scenario on a new city (128 to 256 cells a side), runs N months\n"
                           "  and reports the traffic layer each month; --ppm writes the density map\n");
      return 2;
    }
  }
  const long size = args.size, months = args.months, seed = args.seed;
  const char* ppm = args.ppm;
  HeadlessCity sim;
  NetCityRun run(sim);
  // Zero months here leaves the running to the loop below, which needs a stop after each month to
  // read its figures.
  if (!start(sim, run, size, seed, 0)) return 1;
  const goTrafficLayer* t = sim.GetCity()->m_trafficLayer;
  for (long m = 1; m <= months; ++m) {
    if (!run.RunMonths(1)) {
      std::fprintf(stderr, "tw-sim: %s\n", sim.error());
      return 1;
    }
    // With 40 trips and 3 failed the share is 7.5 %; a month without trips prints 0.0 instead of
    // dividing by zero.
    const uint32_t trips = t->GetLastMonthTrips(), failed = t->GetLastMonthTripsFailed();
    std::printf("month %ld trips %u failed %u (%.1f %%) road density %u transit density %u strike %s (%u months) "
                "road efficiency %.4f transit efficiency %.4f fares %.2f\n",
                m, trips, failed, trips ? 100.0 * failed / trips : 0.0, t->mAverageRoadHighwayTrafficDensity,
                t->mAverageMassTransitDensity, strikeName(t->mTransitStrikeQuery), t->mTransitStrikeLength,
                double(t->mRoadEfficiency), double(t->mTransitEfficiency), double(t->mpLastMonthlyIncomeTransit));
  }
  // The image shows the state after the last month only. The report is already printed if writing
  // fails.
  if (ppm && !writeDensityPpm(t, twSimUserPath(ppm).c_str())) {
    std::fprintf(stderr, "tw-sim: '%s' could not be written\n", ppm);
    return 1;
  }
  return 0;
}

int cmdTrip(int argc, char** argv) {
  long x = 0, z = 0, kind = 0;
  TwSimCityArgs args;
  args.months = 1;
  bool rail = false, bus = false, subway = false;
  // The count is tested first, so a call with only "--help" after the name fails here without
  // reading argv[2].
  bool ok = argc >= 3 && parseCell(argv[1], x, z) && parseKind(argv[2], kind);
  for (int i = 3; ok && i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rail")) rail = true;
    else if (!std::strcmp(argv[i], "--bus")) bus = true;
    else if (!std::strcmp(argv[i], "--subway")) subway = true;
    else if (!twSimCityOption(argc, argv, i, args, ok, true, false)) ok = false;
  }
  const long size = args.size, months = args.months, seed = args.seed;
  // Checked after the options because --size may follow the cell: 200,5 parses, but is refused in
  // a city of 128.
  if (!ok || x >= size || z >= size) {
    std::fprintf(stderr, "usage: tw-sim trip X,Z KIND [--rail] [--bus] [--subway] [--size N] [--months N] [--seed S]\n"
                         "  one uncounted trip from cell X,Z towards KIND (res, com, ind, any or 0-3) on the network\n"
                         "  scenario after N months (1), printing each position and mode\n");
    return 2;
  }
  HeadlessCity sim;
  NetCityRun run(sim);
  if (!start(sim, run, size, seed, months)) return 1;
  goTrafficLayer* t = sim.GetCity()->m_trafficLayer;
  std::vector<goTrafficLayer::cTripData> path;
  // The lambda captures nothing, so the vector reaches it through the user pointer and must be
  // cast back to the very type passed below.
  t->SetTripObserver([](void* user, const goTrafficLayer::cTripData& at) {
    static_cast<std::vector<goTrafficLayer::cTripData>*>(user)->push_back(at);
  }, &path);
  const bool arrived = t->TrafficTrip(uint32_t(x), uint32_t(z), int(kind), t->GetDefaultTripLength(), false, rail, bus,
                                      subway);
  // path is destroyed before sim, so the layer must not keep a pointer to it.
  t->SetTripObserver(nullptr, nullptr);
  // Printed in reverse of the order in which the observer received them, to read from the start
  // onwards.
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    std::printf("%u,%u-%u,%u %s cost %u\n", it->x0, it->z0, it->x1, it->z1, modeName(it->mode), it->cost);
  std::printf("%s after %zu positions\n", arrived ? "arrived" : "failed", path.size());
  return arrived ? 0 : 3;
}
