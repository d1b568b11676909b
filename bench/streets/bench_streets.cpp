// The street simulation's occupant manager and attribute readers beside
// their anchors, in one run:
// - BM_OccupantPass_Ours: 200 occupants inserted, one frame pass ticking
//   each, all removed; BM_OccupantPass_Anchor: the same 200 pointers
//   inserted into a std::unordered_set, each ticked while iterating, all
//   erased. Goal: within 1.5 times the anchor.
// - BM_LoadBlocks_Ours: every .trb of the bundle (with every .vpt its graphs
//   name) loaded through fresh factories; BM_LoadBlocks_Anchor: the same
//   files' bytes read through the file layer and every number converted
//   with strtol. Goal: within 2 times the anchor.
// - BM_TrafficFrame_Ours: a generated 128 x 128 city (roads every 8 cells
//   both ways, five rails from edge to edge crossing them) under a view of
//   it all at zoom 6, with 200 road vehicles and five trains of ten: the
//   layer's animation tick and the occupant manager's frame pass, 3,000
//   frames of 1/30 s timed one by one (p50 and p99 in microseconds); once
//   a game second, untimed, a rail whose train has left at the east edge
//   gets another train of ten, so that the five trains run throughout;
//   BM_TrafficFrame_Anchor: a plain loop moving a point for each of the
//   same vehicles (as the timed frames start) along its polyline at its
//   speed, turning toward each segment; a train car not yet on a path
//   takes its leader's.
//   Goals: p99 under 1 ms; within 3 times the anchor.
// - BM_PutVehiclesInRect_Ours: the road producer filling 40 x 30 cells of
//   that city (its vehicles removed between runs, untimed);
//   BM_PutVehiclesInRect_Anchor: the same cells' GetOccupantAtCell and
//   GetTrafficDensity calls in a plain loop. Goal: within 2 times.
//   BM_PutVehiclesInRect_OursAtTarget: the same call with the producer at
//   its target, which scans the cells and places nothing.
// - BM_CraftFrame_Ours: the whole street-simulation frame on a generated
//   256 x 256 city under a view of it all at zoom 8.5: about 200 road
//   vehicles, trains from the west end caps, two runways with their planes,
//   5 dispatched helicopters circling, 15 boats from three marinas and 3
//   ships sailing to two piers; 3,000 frames of 1/30 s timed one by one
//   (p50 and p99 in microseconds); BM_CraftFrame_Anchor: a plain loop
//   moving as many points along the same vehicles' polylines at their
//   speeds (a craft off any polyline on a circle at its speed). Goals: p99
//   under 1.5 ms; within 3 times the anchor.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <set>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/zone/tarnwick_growrun.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSHelicopterProducer.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSTrainProducer.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleProducer.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "support/StreetOccupantStandIns.h"

namespace {

constexpr int kOccupants = 200;

struct Occupants {
  Occupants() {
    for (int i = 0; i < kOccupants; ++i) all.push_back(new twtest::StreetOccupant());
  }
  ~Occupants() {
    for (twtest::StreetOccupant* o : all) o->destroy();
  }
  std::vector<twtest::StreetOccupant*> all;
};

void BM_OccupantPass_Ours(benchmark::State& state) {
  Occupants o;
  SSOccupantManager manager;
  for (auto _ : state) {
    for (twtest::StreetOccupant* v : o.all) manager.InsertOccupant(v);
    manager.FramePass(33333);
    for (twtest::StreetOccupant* v : o.all) manager.RemoveOccupant(v);
  }
  benchmark::DoNotOptimize(o.all[0]->ticks);
}
BENCHMARK(BM_OccupantPass_Ours);

void BM_OccupantPass_Anchor(benchmark::State& state) {
  Occupants o;
  std::unordered_set<SSStrtSimOccupant*> set;
  for (auto _ : state) {
    for (twtest::StreetOccupant* v : o.all) {
      v->SetIsInCityFlag(1);
      set.insert(v);
    }
    for (SSStrtSimOccupant* v : set) v->Tick(33333);
    for (twtest::StreetOccupant* v : o.all) {
      set.erase(v);
      v->ClearIsInCityFlag(1);
    }
  }
  benchmark::DoNotOptimize(o.all[0]->ticks);
}
BENCHMARK(BM_OccupantPass_Anchor);

struct Bundle {
  Bundle() {
    ok = Tarnwick::HeadlessCity::InitRuntime();
    for (const char* folder : {"data/game/occupants/network/sstrblk", "data/game/vehicles/paths"})
      for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().generic_string());
    std::sort(files.begin(), files.end());
    for (const std::string& f : files)
      if (f.size() > 4 && f.compare(f.size() - 4, 4, ".trb") == 0)
        blocks.push_back(SSStrtSimLayer::MakeSSTrBlockAttribPath(uint32_t(
            std::strtoul(std::filesystem::path(f).stem().c_str(), nullptr, 16))));
  }
  bool ok = false;
  std::vector<std::string> files;
  std::vector<HX_FILE_REF> blocks;
};

Bundle& bundle() {
  static Bundle b;
  return b;
}

void BM_LoadBlocks_Ours(benchmark::State& state) {
  Bundle& b = bundle();
  if (!b.ok || b.blocks.empty()) {
    state.SkipWithError("no bundle data");
    return;
  }
  for (auto _ : state) {
    SSStrtSimLayer::InitResources();
    for (const HX_FILE_REF& f : b.blocks) {
      AssetPtr<SSStrtSimTrBlockAttrib> a;
      if (!SSStrtSimLayer::GetSSTrBlockAttrib(f, a)) state.SkipWithError("a block does not load");
      a.release();
    }
    SSStrtSimLayer::ShutdownResources();
  }
  state.counters["files"] = double(b.files.size());
}
BENCHMARK(BM_LoadBlocks_Ours)->Unit(benchmark::kMicrosecond);

void BM_LoadBlocks_Anchor(benchmark::State& state) {
  Bundle& b = bundle();
  std::vector<HX_FILE_REF> refs;
  for (const std::string& f : b.files) refs.push_back(File::registerFilename(f.c_str(), true));
  long long sum = 0;
  std::vector<char> text;
  for (auto _ : state) {
    for (const HX_FILE_REF& r : refs) {
      HX_FILE* f = File::open(r, "rb", true);
      if (!f) continue;
      text.resize(File::length(f) + 1);
      text.resize(File::read(text.data(), 1, text.size() - 1, f) + 1);
      text.back() = 0;
      File::close(f);
      for (char* p = text.data(); *p;) {
        char* end = nullptr;
        sum += std::strtol(p, &end, 10);
        p = end == p ? p + 1 : end;
      }
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["files"] = double(b.files.size());
}
BENCHMARK(BM_LoadBlocks_Anchor)->Unit(benchmark::kMicrosecond);

// A point moving along a polyline at a speed, turning toward its segment.
struct Mover {
  std::vector<int> points;  // x, y, z triples
  size_t segment = 0;
  float along = 0.0f, speed = 0.0f, heading = 0.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A mover along each vehicle's current path; with circles, a vehicle off
// any path goes round a 16-sided circle of 1,000 about where it is.
std::vector<Mover> moversOf(const std::vector<SSVehicle*>& vehicles, bool circles) {
  std::vector<Mover> movers;
  for (SSVehicle* v : vehicles) {
    Mover m;
    // A train car not yet on its leader's first path follows the leader's
    // polyline.
    SSVehiclePath* p = v->Path(0);
    for (SSVehicle* leader = v->Leader(); !p && leader; leader = leader->Leader()) p = leader->Path(0);
    SSVehiclePath* copy = p ? p->GetCopy() : nullptr;
    if (copy) {
      copy->Rewind();
      int x = 0, y = 0, z = 0;
      while (copy->GetNextPoint(x, y, z)) m.points.insert(m.points.end(), {x, y, z});
      copy->destroy();
    }
    if (m.points.size() < 6 && circles) {
      m.points.clear();
      cTW3CityCoord c;
      v->GetLocation(c);
      for (int k = 0; k <= 16; ++k) {
        const double a = k * 3.14159265358979 / 8;
        m.points.insert(m.points.end(), {c.x + int(1000 * std::cos(a)), c.altitude, c.z + int(1000 * std::sin(a))});
      }
    }
    if (m.points.size() < 6) continue;
    m.speed = p && p->Speed() > 0.0f ? p->Speed() : 0.0003f;
    movers.push_back(std::move(m));
  }
  return movers;
}

// A headless city with its street simulation: its vehicles and one frame
// of 1/30 s.
struct StreetCity {
  std::vector<SSVehicle*> vehicles() const {
    std::vector<SSVehicle*> out;
    SSOccupantIterator it;
    occupants->GetIterator(it);
    it.Init(nullptr, nullptr);
    for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next())
      if (SSVehicle* v = hxCast<SSVehicle>(o)) out.push_back(v);
    return out;
  }
  void frame() {
    layer->DoAnimationTick(33333);
    occupants->FramePass(33333);
  }
  Tarnwick::HeadlessCity sim;
  Tarnwick::goCity* city = nullptr;
  SSStrtSimLayer* layer = nullptr;
  SSOccupantManager* occupants = nullptr;
  bool ok = false;
};

// The traffic city (see the head of the file), made once for the run.
struct TrafficCity : StreetCity {
  TrafficCity() {
    if (!bundle().ok || !sim.Create(128, Tarnwick::kAfricanSwallow, 1)) return;
    city = sim.GetCity();
    std::string script = "0 sea 20\n0 terrain 0 0 128 128 30\n";
    for (int i = 4; i < 128; i += 8) {
      const std::string at = std::to_string(i);
      script += "0 lay road 4 " + at + " 124 " + at + "\n0 lay road " + at + " 4 " + at + " 124\n";
    }
    for (int z = 10; z < 128; z += 24) script += "0 lay rail 0 " + std::to_string(z) + " 127 " + std::to_string(z) + "\n";
    Tarnwick::GrowRun grow(sim);
    if (!grow.Load(script) || !grow.RunMoves(0)) return;
    Tarnwick::goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < 128; ++x)
      for (uint32_t z = 0; z < 128; ++z) {
        Tarnwick::goOccupant* o = nullptr;
        if (surface->GetOccupantAtCell(x, z, &o) && o && (o->GetGeomFlag() & 0x8000u))
          city->m_trafficLayer->mRoadDensity.At(x, z) = 255;
      }
    layer = city->GetStreetSimLayer();
    occupants = city->GetSSOccupantManager();
    if (!layer || !occupants) return;
    const Recti all{0, 0, 128, 128};
    city->updateView(all, 6.0f, 1, all);
    // Five trains of ten from the west end caps.
    for (const auto& [cap, producer] : layer->TrainProducers()) producer->SetVehicleProduceState(false);
    for (const auto& [cap, producer] : layer->TrainProducers()) {
      uint32_t x = 0, z = 0;
      cap->GetLocationInCellCoords(x, z);
      if (x != 0) continue;
      westCaps.emplace_back(producer, z);
      if (!trainOfTen(producer)) return;
    }
    for (int f = 0; f < 60; ++f) frame();
    startMovers = moversOf(vehicles(), false);
    ok = westCaps.size() == 5;
  }
  // Makes a train of ten at a producer, taking shorter draws away.
  bool trainOfTen(SSTrainProducer* producer) {
    producer->SetVehicleProduceState(true);
    bool made = false;
    for (int attempt = 0; attempt < 400 && !made; ++attempt) {
      const std::set<SSVehicle*> before = rail();
      producer->CreateATrain();
      made = producer->LastTrainLength() == 10;
      if (!made)
        for (SSVehicle* v : rail())
          if (!before.count(v)) occupants->RemoveOccupantAndDestroy(v);
    }
    producer->SetVehicleProduceState(false);
    return made;
  }
  // Sends a new train of ten down each rail whose train has left the map
  // at its east end, so that five trains run through every timed frame.
  void keepTrains() {
    std::vector<int> onRow(westCaps.size(), 0);
    for (SSVehicle* v : rail()) {
      uint32_t x = 0, z = 0;
      v->GetLocationInCellCoords(x, z);
      for (size_t k = 0; k < westCaps.size(); ++k)
        if (westCaps[k].second == z) ++onRow[k];
    }
    for (size_t k = 0; k < westCaps.size(); ++k)
      if (onRow[k] == 0) {
        trainOfTen(westCaps[k].first);
      }
  }
  std::vector<std::pair<SSTrainProducer*, uint32_t>> westCaps;
  // The anchor's movers: the vehicles as the timed frames start.
  std::vector<Mover> startMovers;
  std::set<SSVehicle*> rail() const {
    std::set<SSVehicle*> out;
    for (SSVehicle* v : vehicles())
      if (v->NetworkKind() == 1) out.insert(v);
    return out;
  }
};

TrafficCity& trafficCity() {
  static TrafficCity c;
  return c;
}

constexpr int kTimedFrames = 3000;

// Runs step kTimedFrames times per iteration, each timed, with between
// untimed after each, and reports the p50 and p99 frame times in
// microseconds.
template <class Step, class Between>
void timeFrames(benchmark::State& state, Step step, Between between) {
  std::vector<double> micros;
  for (auto _ : state) {
    for (int f = 0; f < kTimedFrames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      step();
      micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
      between(f);
    }
  }
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_TrafficFrame_Ours(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  int road = 0, rail = 0;
  for (SSVehicle* v : c.vehicles()) (v->NetworkKind() == 1 ? rail : road)++;
  // Once a game second, untimed, a rail whose train has left gets another.
  timeFrames(state, [&] { c.frame(); }, [&](int f) {
    if (f % 30 == 29) c.keepTrains();
  });
  state.counters["road"] = road;
  state.counters["rail"] = rail;
}
BENCHMARK(BM_TrafficFrame_Ours)->Iterations(1)->Unit(benchmark::kMillisecond);

// Moves every mover one frame of 1/30 s.
void moveAll(std::vector<Mover>& movers) {
  for (Mover& m : movers) {
    m.along += 33333.0f * m.speed;
    const size_t segments = m.points.size() / 3 - 1;
    for (;;) {
      const int* a = &m.points[m.segment * 3];
      const float dx = float(a[3] - a[0]), dy = float(a[4] - a[1]), dz = float(a[5] - a[2]);
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (m.along <= length || length <= 0.0f) {
        const float t = length > 0.0f ? m.along / length : 0.0f;
        m.x = float(a[0]) + t * dx, m.y = float(a[1]) + t * dy, m.z = float(a[2]) + t * dz;
        m.heading += (std::atan2(dz, dx) + 3.1415927f - m.heading) * 0.1f;
        break;
      }
      m.along -= length;
      m.segment = (m.segment + 1) % segments;
    }
  }
}

float sumOf(const std::vector<Mover>& movers) {
  float sum = 0.0f;
  for (const Mover& m : movers) sum += m.x + m.z + m.heading;
  return sum;
}

void BM_TrafficFrame_Anchor(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  std::vector<Mover> movers = c.startMovers;
  timeFrames(state, [&] { moveAll(movers); }, [](int) {});
  benchmark::DoNotOptimize(sumOf(movers));
  state.counters["movers"] = double(movers.size());
}
BENCHMARK(BM_TrafficFrame_Anchor)->Iterations(1)->Unit(benchmark::kMillisecond);

// Our frame and the anchor's step taken in turn, each timed, so that both
// meet the same clock speeds of a shared machine; reports both p50s and
// their ratio.
void BM_TrafficFrame_Paired(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  std::vector<Mover> movers = c.startMovers;
  std::vector<double> ours, anchor;
  for (auto _ : state) {
    for (int f = 0; f < kTimedFrames; ++f) {
      const auto t0 = std::chrono::steady_clock::now();
      c.frame();
      const auto t1 = std::chrono::steady_clock::now();
      moveAll(movers);
      const auto t2 = std::chrono::steady_clock::now();
      ours.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
      anchor.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
      if (f % 30 == 29) c.keepTrains();
    }
  }
  benchmark::DoNotOptimize(sumOf(movers));
  std::sort(ours.begin(), ours.end());
  std::sort(anchor.begin(), anchor.end());
  state.counters["ours_p50_us"] = ours[ours.size() / 2];
  state.counters["anchor_p50_us"] = anchor[anchor.size() / 2];
  state.counters["ratio_p50"] = ours[ours.size() / 2] / anchor[anchor.size() / 2];
}
BENCHMARK(BM_TrafficFrame_Paired)->Iterations(1)->Unit(benchmark::kMillisecond);

const sIGZRectUint32 kFillRect(40, 40, 79, 69);  // 40 x 30 cells

void BM_PutVehiclesInRect_Ours(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  SSVehicleProducer* producer = c.layer->RoadVehicleProducer();
  const auto clear = [&] {
    for (SSVehicle* v : c.vehicles()) c.occupants->RemoveOccupantAndDestroy(v);
    c.occupants->DoDeferredAdditionsAndRemovals();
  };
  size_t put = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear();
    state.ResumeTiming();
    producer->PutVehiclesInRect(kFillRect);
    put += producer->LiveCount();
  }
  clear();
  state.counters["vehicles"] = double(put) / double(state.iterations());
}
BENCHMARK(BM_PutVehiclesInRect_Ours)->Unit(benchmark::kMicrosecond);

// The same call with the producer at its target: the scan of the cells
// alone, which places nothing.
void BM_PutVehiclesInRect_OursAtTarget(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  SSVehicleProducer* producer = c.layer->RoadVehicleProducer();
  producer->PutVehiclesInRect(kFillRect);
  const uint32_t live = producer->LiveCount();
  for (auto _ : state) producer->PutVehiclesInRect(kFillRect);
  state.counters["vehicles"] = double(live);
  if (producer->LiveCount() != live) state.SkipWithError("vehicles were placed at the target");
}
BENCHMARK(BM_PutVehiclesInRect_OursAtTarget)->Unit(benchmark::kMicrosecond);

void BM_PutVehiclesInRect_Anchor(benchmark::State& state) {
  TrafficCity& c = trafficCity();
  if (!c.ok) {
    state.SkipWithError("no traffic city");
    return;
  }
  Tarnwick::goOccupantManager* surface = c.city->GetOccupantManager(0);
  Tarnwick::goTrafficLayer* traffic = c.city->m_trafficLayer;
  uint32_t sum = 0;
  for (auto _ : state) {
    for (uint32_t z = kFillRect.z0; z <= kFillRect.z1; ++z)
      for (uint32_t x = kFillRect.x0; x <= kFillRect.x1; ++x) {
        Tarnwick::goOccupant* o = nullptr;
        uint8_t d = 0;
        if (surface->GetOccupantAtCell(x, z, &o) && o) traffic->GetTrafficDensity(x, z, d, 3);
        sum += d;
      }
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_PutVehiclesInRect_Anchor)->Unit(benchmark::kMicrosecond);

// The craft city (see the head of the file), made once for the run.
struct CraftCity : StreetCity {
  CraftCity() {
    if (!bundle().ok || !sim.Create(256, Tarnwick::kAfricanSwallow, 1)) return;
    city = sim.GetCity();
    // Land at 30, a strait of sea from z 200 to 239 open to the west edge
    // (the last vertex row is out of the script's reach); roads every 8 cells west of
    // x 90; rails from the west edge to x 90; marinas two cells off the
    // shore.
    std::string script = "0 sea 20\n0 terrain 0 0 255 255 30\n0 terrain 0 200 255 240 10\n";
    for (int i = 4; i < 90; i += 8) {
      const std::string at = std::to_string(i);
      script += "0 lay road 4 " + at + " 84 " + at + "\n0 lay road " + at + " 4 " + at + " 180\n";
    }
    for (int z = 10; z < 180; z += 24) script += "0 lay rail 0 " + std::to_string(z) + " 90 " + std::to_string(z) + "\n";
    for (int x : {40, 120, 200})
      script += "0 build data/game/buildings/parks/marina.gvf " + std::to_string(x) + " 195\n";
    Tarnwick::GrowRun grow(sim);
    if (!grow.Load(script) || !grow.RunMoves(0)) return;
    Tarnwick::goOccupantManager* surface = city->GetOccupantManager(0);
    for (uint32_t x = 0; x < 256; ++x)
      for (uint32_t z = 0; z < 256; ++z) {
        Tarnwick::goOccupant* o = nullptr;
        if (surface->GetOccupantAtCell(x, z, &o) && o && (o->GetGeomFlag() & 0x8000u))
          city->m_trafficLayer->mRoadDensity.At(x, z) = 40;
      }
    // Two runways with their taxiways, two piers on the shore.
    Tarnwick::goZoneLayer* zones = city->GetZoneLayer();
    const auto piece = [&](const char* file, uint32_t x, uint32_t z) {
      return zones->PlaceBuilding(File::registerFilename(file, true), Tarnwick::sIGZPointXZUint32{x, z},
                                  Tarnwick::goBuildingLayer::kOccupied, 0, false);
    };
    for (uint32_t z : {60u, 140u})
      for (uint32_t x = 120; x <= 131; ++x)
        if (!piece("data/game/airport/buildings/airport_runway_ne.gvf", x, z) ||
            !piece("data/game/airport/buildings/airport_taxiway_ne.gvf", x, z + 2))
          return;
    for (uint32_t x : {100u, 160u}) {
      if (!piece("data/game/seaport/buildings/seaport_pier_base_ne.gvf", x, 199)) return;
      for (uint32_t k = 1; k <= 3; ++k)
        if (!piece("data/game/seaport/buildings/seaport_pier_ne.gvf", x + k, 199)) return;
    }
    layer = city->GetStreetSimLayer();
    occupants = city->GetSSOccupantManager();
    if (!layer || !occupants || layer->AirTrafficManagers().size() != 2 || layer->ShipProducers().size() != 2) return;
    city->SetSimDate(cRZDate::DayNumberOf(1, 1, 1990));
    const Recti all{0, 0, 256, 256};
    city->updateView(all, 8.5f, 1, all);
    for (SSAirTrafficManager* m : layer->AirTrafficManagers()) m->PlaceInitialPlanes();
    int ships = 0;
    for (const auto& [tile, producer] : layer->ShipProducers()) {
      producer->InitPathRelatedInfo();

      for (int k = 0; k < 2 && ships < 3; ++k)
        if (SSShip* ship = producer->CreateAShip()) {
          if (ship->MakeArrivingShip(producer->Path(), producer->PathLength())) ++ships;
          else {
            ship->Shutdown();
            ship->destroy();
          }
        }
    }
    if (SSBoatProducer* boats = layer->BoatProducer()) boats->SetNumberOfBoatsToProduce(15);
    if (SSHelicopterProducer* h = layer->HelicopterProducer()) h->SetWantedHelicopterCount(0);
    for (uint32_t k = 0; k < 5; ++k) layer->DispatchHelicopter(40, 40, 60 + 30 * k, 100);
    for (int f = 0; f < 300; ++f) frame();
    ok = true;
  }
};

CraftCity& craftCity() {
  static CraftCity c;
  return c;
}

void BM_CraftFrame_Ours(benchmark::State& state) {
  CraftCity& c = craftCity();
  if (!c.ok) {
    state.SkipWithError("no craft city");
    return;
  }
  int road = 0, rail = 0;
  for (SSVehicle* v : c.vehicles()) (v->NetworkKind() == 1 ? rail : road)++;
  const SSStrtSimLayer::tCraftCount craft = c.layer->CountCraft();
  timeFrames(state, [&] { c.frame(); }, [](int) {});
  state.counters["road"] = road - craft.planes - craft.helicopters - craft.boats - craft.ships;
  state.counters["rail"] = rail;
  state.counters["planes"] = craft.planes;
  state.counters["helicopters"] = craft.helicopters;
  state.counters["boats"] = craft.boats;
  state.counters["ships"] = craft.ships;
}
BENCHMARK(BM_CraftFrame_Ours)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CraftFrame_Anchor(benchmark::State& state) {
  CraftCity& c = craftCity();
  if (!c.ok) {
    state.SkipWithError("no craft city");
    return;
  }
  std::vector<Mover> movers = moversOf(c.vehicles(), true);
  timeFrames(state, [&] { moveAll(movers); }, [](int) {});
  benchmark::DoNotOptimize(sumOf(movers));
  state.counters["movers"] = double(movers.size());
}
BENCHMARK(BM_CraftFrame_Anchor)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
