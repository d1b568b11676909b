// Class-value look-up by name: the registry's case-insensitive name index
// against a std::unordered_map keyed by the exact names, 1M look-ups a run.
#include <benchmark/benchmark.h>

#include <string_view>
#include <unordered_map>

#include "platform/object/Object.h"
#include "platform/reflect/ClassValue.h"
#include "platform/reflect/Register.h"

namespace {

class BenchValues : public Object {
  HX_CLASS(BenchValues)
public:
  // All 24 names are registered with the accessor of this one array. The benchmarks look up
  // descriptors and never read a value through them.
  int m_v[24] = {};
};

// The size must agree with the 24 in the registration loop and in the look-ups; a shorter list
// would leave null names at the end.
const char* const kNames[24] = {"Caption",  "MaxLength", "Wrap",      "Position", "Scale",     "Rotation",
                                "Colour",   "Alpha",     "Visible",   "Enabled",  "Style",     "Font",
                                "Layer",    "Priority",  "Tooltip",   "Sound",    "Animation", "Duration",
                                "Delay",    "Target",    "Command",   "Group",    "Index",     "Population"};
// Not a multiple of 24: 1000000 is 24 * 41666 + 16, so the first 16 names are looked up once more
// than the rest in each pass.
constexpr int kLookups = 1000000;

}  // namespace

HX_CLASS_IMPL(BenchValues, Object) {
  // Registered by hand so the names come from the table above.
  for (int i = 0; i < 24; ++i)
    hxReg::addScalar(s_typeInfo, kNames[i], &hxReg::access<BenchValues, &BenchValues::m_v>, VAL_INT32, u_ValueData{});
}

static void BM_ClassValueLookup_Ours(benchmark::State& state) {
  // Called in both benchmarks, so either can be run alone through a filter. The library may also
  // enter a function several times while it settles the iteration count, which repeats this call.
  Namespace::initialize();
  const Class& c = BenchValues::s_typeInfo;
  for (auto _ : state) {
    const ClassValue* last = nullptr;
    for (int i = 0; i < kLookups; ++i) {
      last = c.getValue(kNames[i % 24]);
      benchmark::DoNotOptimize(last);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ClassValueLookup_Ours)->Unit(benchmark::kMillisecond);

static void BM_ClassValueLookup_Anchor(benchmark::State& state) {
  Namespace::initialize();
  const Class& c = BenchValues::s_typeInfo;
  std::unordered_map<std::string_view, const ClassValue*> map;
  // Filled before timing. The keys are views, so the map relies on the registered names staying in
  // place, and emplace keeps the first entry if a name repeats.
  for (int i = 0; i < c.getValueCount(); ++i) map.emplace(c.getValueTable()[i].value->getName(), c.getValueTable()[i].value);
  for (auto _ : state) {
    const ClassValue* last = nullptr;
    for (int i = 0; i < kLookups; ++i) {
      // Building the view measures the name's length on each look-up, and that is timed too. The
      // match is exact, including case.
      auto it = map.find(std::string_view(kNames[i % 24]));
      last = it == map.end() ? nullptr : it->second;
      benchmark::DoNotOptimize(last);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_ClassValueLookup_Anchor)->Unit(benchmark::kMillisecond);
