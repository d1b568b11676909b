// Data-file benchmarks: parsing a generated 5 MB layout-like text file against
// a JSON reader on the equivalent JSON, and writing and reading a
// 200,000-value tree in the binary form against the JSON library's CBOR.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>
#include <string>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/reflect/Namespace.h"

namespace {

// A layout: windows holding panels holding controls, each with a handful of
// typed values, written once as our text form and once as JSON.
struct Layout {
  std::string text;
  std::string json;
};

// Builds both forms on the first call and returns the same object afterwards, with a non-empty
// text as the mark that it is built. The library may call a benchmark function several times while
// it settles the iteration count, so the 5 MB are not generated again. The fixed seed keeps the
// input the same from run to run of one build.
const Layout& layout() {
  static Layout s;
  if (!s.text.empty()) return s;
  std::mt19937 rng(42);
  static const char* kControls[] = {"uiButton", "uiText", "uiSprite", "uiToggle", "uiSlider"};
  static const char* kAligns[] = {"Left", "Center", "Right | Top", "Bottom"};
  int serial = 0;
  // The UTF-8 byte order mark, which only the text form carries; JSON text should not begin with
  // one.
  s.text = "\xEF\xBB\xBF";
  s.json = "{\"children\":[";
  bool firstWindow = true;
  // The size is tested only between windows, so the text ends on a complete window a little past
  // 5,242,880 bytes. The JSON gets the same number of windows, whatever size that comes to.
  while (s.text.size() < 5u * 1024 * 1024) {
    const int w = serial++;
    s.text += "uiWindow Window" + std::to_string(w) + "\n{\n   Width = 480;\n   Height = 320;\n   Modal = false;\n";
    // JSON allows no trailing comma, so the separator goes before each window but the first;
    // panels and controls do the same by testing their index.
    if (!firstWindow) s.json += ",";
    firstWindow = false;
    s.json += "{\"type\":\"uiWindow\",\"name\":\"Window" + std::to_string(w) +
              "\",\"Width\":480,\"Height\":320,\"Modal\":false,\"children\":[";
    for (int p = 0; p < 6; ++p) {
      s.text += "\n   uiPanel Panel" + std::to_string(p) + "\n   {\n      Pos = [ " + std::to_string(rng() % 480) + ", " +
                std::to_string(rng() % 320) + " ];\n      Alpha = 0.750000;\n";
      s.json += std::string(p ? "," : "") + "{\"type\":\"uiPanel\",\"name\":\"Panel" + std::to_string(p) +
                "\",\"Pos\":[" + std::to_string(rng() % 480) + "," + std::to_string(rng() % 320) +
                "],\"Alpha\":0.75,\"children\":[";
      for (int c = 0; c < 8; ++c) {
        const char* type = kControls[rng() % 5];
        // From -20 to 459, so some positions are negative. The cast has to come before the
        // subtraction, since the generator's result is unsigned and would wrap round below zero.
        const int x = static_cast<int>(rng() % 480) - 20;
        // From 0 to 3.996 in steps of 0.004; std::to_string writes six decimals, so 999 gives
        // 3.996000 in both forms.
        const float scale = static_cast<float>(rng() % 1000) / 250.0f;
        const char* align = kAligns[rng() % 4];
        // The alignment stands unquoted and the tip is wrapped in T( ), forms that JSON lacks;
        // there both become plain strings.
        s.text += std::string("\n      ") + type + " Item" + std::to_string(c) + "\n      {\n         X = " +
                  std::to_string(x) + ";\n         Scale = " + std::to_string(scale) + ";\n         Caption = \"Item " +
                  std::to_string(c) + " of panel\";\n         Align = " + align + ";\n         Tip = T( \"Tip " +
                  std::to_string(c) + "\" );\n      }\n";
        s.json += std::string(c ? "," : "") + "{\"type\":\"" + type + "\",\"name\":\"Item" + std::to_string(c) +
                  "\",\"X\":" + std::to_string(x) + ",\"Scale\":" + std::to_string(scale) + ",\"Caption\":\"Item " +
                  std::to_string(c) + " of panel\",\"Align\":\"" + align + "\",\"Tip\":\"Tip " + std::to_string(c) +
                  "\"}";
      }
      s.text += "   }\n";
      s.json += "]}";
    }
    s.text += "}\n\n";
    s.json += "]}";
  }
  // Closes the outermost children array and the root object opened before the loop.
  s.json += "]}";
  return s;
}

void BM_ParseText_Ours(benchmark::State& state) {
  const std::string& text = layout().text;
  for (auto _ : state) {
    // A new document for each pass; its destruction at the end of the body is timed too, as it is
    // for the JSON value in the anchor.
    gvFile doc;
    bool ok = doc.load(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("parse failed");
  }
  // The rate counts this form's own bytes, and the JSON has a different length, so for the same
  // content compare the times rather than the bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseText_Ours)->Unit(benchmark::kMillisecond);

void BM_ParseText_Anchor(benchmark::State& state) {
  const std::string& json = layout().json;
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(json);
    benchmark::DoNotOptimize(j);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(json.size()));
}
BENCHMARK(BM_ParseText_Anchor)->Unit(benchmark::kMillisecond);

// 200,000 values: 2,000 groups of 100 mixed scalars and a few lists.
const std::string& bigTreeText() {
  static std::string s;
  if (!s.empty()) return s;
  for (int g = 0; g < 2000; ++g) {
    s += "Record R" + std::to_string(g) + "\n{\n";
    for (int v = 0; v < 100; ++v) {
      s += "   v" + std::to_string(v) + " = ";
      // Each of the five kinds gets 20 of a group's 100 values. In group 3, v5 is 305, v6 is -6,
      // v7 is 7.5, v8 is "text 8" and v9 is the list. bigJson() repeats this switch, so a change
      // here must be made there as well.
      switch (v % 5) {
        case 0: s += std::to_string(g * 100 + v); break;
        case 1: s.append("-").append(std::to_string(v)); break;
        case 2: s += std::to_string(v) + ".5"; break;
        case 3: s.append("\"text ").append(std::to_string(v)).append("\""); break;
        default: s += "[ 1, 2, 3, 4 ]"; break;
      }
      s += ";\n";
    }
    s += "}\n";
  }
  return s;
}

// Parsed from the text on first use and kept until the process ends; callers share this one
// document and must not delete it.
gvFile& bigTree() {
  static gvFile* doc = nullptr;
  if (!doc) {
    doc = new gvFile;
    const std::string& t = bigTreeText();
    doc->load(reinterpret_cast<const unsigned char*>(t.data()), t.size());
  }
  return *doc;
}

const nlohmann::json& bigJson() {
  static nlohmann::json j;
  // A default-constructed value is null, which marks the tree as not built yet; turning it into an
  // object ends that state.
  if (j.is_null()) {
    j = nlohmann::json::object();
    for (int g = 0; g < 2000; ++g) {
      nlohmann::json rec = nlohmann::json::object();
      for (int v = 0; v < 100; ++v) {
        std::string k = "v";
        k += std::to_string(v);
        switch (v % 5) {
          case 0: rec[k] = g * 100 + v; break;
          case 1: rec[k] = -v; break;
          case 2: rec[k] = v + 0.5f; break;
          case 3: rec[k] = std::string("text ").append(std::to_string(v)); break;
          // A braced list of plain numbers becomes a JSON array; only a list made up entirely of
          // pairs that start with a string would become an object.
          default: rec[k] = {1, 2, 3, 4}; break;
        }
      }
      std::string key = "R";
      key += std::to_string(g);
      j[key] = rec;
    }
  }
  return j;
}

void BM_BinaryWrite_Ours(benchmark::State& state) {
  gvFile& doc = bigTree();
  size_t bytes = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!doc.save(true, &out, &size, MEM_TEMP)) state.SkipWithError("save failed");
    bytes = size;
    // The caller owns the saved block, so it is given back in each pass, inside the timing, under
    // the category passed to save. The anchor's vector is likewise released within its pass.
    MemoryManager::Free(MEM_TEMP, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BinaryWrite_Ours)->Unit(benchmark::kMillisecond);

void BM_BinaryWrite_Anchor(benchmark::State& state) {
  const nlohmann::json& j = bigJson();
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> out = nlohmann::json::to_cbor(j);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_BinaryWrite_Anchor)->Unit(benchmark::kMillisecond);

void BM_BinaryRead_Ours(benchmark::State& state) {
  unsigned char* image = nullptr;
  unsigned long size = 0;
  // Saved once before the loop; all passes read this same image, so it can be freed only after the
  // last of them.
  bigTree().save(true, &image, &size, MEM_TEMP);
  for (auto _ : state) {
    // A read is only useful with a tree to drop afterwards: releasing it is
    // counted, as it is for the anchor.
    gvFile* doc = new gvFile;
    // SkipWithError does not leave the loop body, so the document is still deleted after a failed
    // load.
    if (!doc->load(image, size)) state.SkipWithError("load failed");
    delete doc;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  MemoryManager::Free(MEM_TEMP, image);
}
BENCHMARK(BM_BinaryRead_Ours)->Unit(benchmark::kMillisecond);

void BM_BinaryRead_Anchor(benchmark::State& state) {
  const std::vector<uint8_t> cbor = nlohmann::json::to_cbor(bigJson());
  for (auto _ : state) {
    // Made on the heap and deleted in the pass to match the other reader, so both timings cover
    // building a tree and dropping it.
    nlohmann::json* j = new nlohmann::json(nlohmann::json::from_cbor(cbor));
    benchmark::DoNotOptimize(j);
    delete j;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cbor.size()));
}
BENCHMARK(BM_BinaryRead_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN so that the namespace, file and data-file layers are
// initialized before the first benchmark uses a gvFile.
int main(int argc, char** argv) {
  Namespace::initialize();
  File::initialize(false);
  gvFile::Initialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
