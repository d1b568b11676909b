// Object serialisation benchmarks: a tree of 10,000 reflected objects saved
// to and loaded from the binary form, against the same data as plain structs
// written to and read from CBOR by a JSON library.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/object/objNamedNode.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"

// Times saving and loading a tree of reflected objects against the same data held as plain structs
// and passed through JSON and CBOR. One benchNode tree, built on first use and kept for the whole
// run, feeds all four benchmarks: the two object ones hand it to objSerial directly, while the two
// anchors first copy it into Plain. The main function sets up reflection, files and the serializer
// before the benchmarks run, because the tree is built and saved inside them.
class benchNode : public objNamedTree {
  HX_CLASS(benchNode)
public:
  ~benchNode() override { MemoryManager::Free(MEM_MAIN, m_title); }
  int m_count = 0;
  float m_scale = 1.0f;
  // Owned copy in MEM_MAIN, the heap the destructor frees it from. It stays null on the root,
  // which fill() never touches.
  char* m_title = nullptr;
  int m_list[3] = {};
  bool m_on = false;
};

// name         member     default
HX_CLASS_IMPL(benchNode, objNamedTree) {
  REG_VALUE("Count", m_count);
  REG_VALUE("Scale", m_scale, 1.0f);
  REG_VALUE("Title", m_title);
  REG_VALUE("List",  m_list);
  REG_VALUE("On",    m_on);
}

namespace {

constexpr int kPanels = 100;
constexpr int kPerPanel = 99;  // 100 + 100 * 99 = 10,000 objects

// Mirrors benchNode's fields plus the node's name. Children are held by value, so deleting the top
// one frees the whole tree.
struct Plain {
  std::string name;
  int count = 0;
  float scale = 1.0f;
  std::string title;
  int list[3] = {};
  bool on = false;
  std::vector<Plain> children;
};

// Derives every field from i, so the tree is the same on each run. For i = 8: count 8, scale 0.5 +
// 1 = 1.5, title "Title 8", list 8, 16, 24, and on false. The scale runs from 0.5 to 6.5 in whole
// steps, so it never equals the registered default of 1.0.
void fill(benchNode* n, int i) {
  n->m_count = i;
  n->m_scale = 0.5f + static_cast<float>(i % 7);
  char title[32];
  snprintf(title, sizeof(title), "Title %d", i);
  n->m_title = ValueData::dupString(title, MEM_MAIN);
  n->m_list[0] = i;
  n->m_list[1] = i * 2;
  n->m_list[2] = i * 3;
  n->m_on = (i & 1) != 0;
}

// Numbers the objects depth first, each panel before its items: Panel0 gets 0, its items 1 to 99,
// and Panel1 gets 100. Item names repeat from panel to panel and differ only among siblings. The
// root is named but not filled, so it keeps its defaults.
benchNode* makeTree() {
  benchNode* root = new benchNode;
  root->_setName("Root");
  int serial = 0;
  for (int p = 0; p < kPanels; ++p) {
    benchNode* panel = new benchNode;
    char name[32];
    snprintf(name, sizeof(name), "Panel%d", p);
    panel->_setName(name);
    fill(panel, serial++);
    for (int c = 0; c < kPerPanel; ++c) {
      benchNode* child = new benchNode;
      snprintf(name, sizeof(name), "Item%d", c);
      child->_setName(name);
      fill(child, serial++);
      panel->_addChild(child, nullptr);
    }
    root->_addChild(panel, nullptr);
  }
  return root;
}

Plain toPlain(benchNode* n) {
  Plain p;
  p.name = n->getName();
  p.count = n->m_count;
  p.scale = n->m_scale;
  // The root's title is null, which a std::string cannot be assigned from.
  p.title = n->m_title ? n->m_title : "";
  memcpy(p.list, n->m_list, sizeof(p.list));
  p.on = n->m_on;
  // The cast holds because makeTree() puts only benchNode objects in the tree.
  for (objNode* c = n->getChildren(); c; c = c->getNext()) p.children.push_back(toPlain(static_cast<benchNode*>(c)));
  return p;
}

nlohmann::json toJson(const Plain& p) {
  nlohmann::json j;
  j["name"] = p.name;
  j["Count"] = p.count;
  j["Scale"] = p.scale;
  j["Title"] = p.title;
  j["List"] = {p.list[0], p.list[1], p.list[2]};
  j["On"] = p.on;
  // Made an array up front, so that a leaf writes an empty list instead of null.
  nlohmann::json kids = nlohmann::json::array();
  for (const Plain& c : p.children) kids.push_back(toJson(c));
  j["children"] = std::move(kids);
  return j;
}

// Reads back what toJson() wrote. Each key must be present, because operator[] on a const json
// does not add a missing one.
void fromJson(const nlohmann::json& j, Plain& p) {
  p.name = j["name"].get<std::string>();
  p.count = j["Count"].get<int>();
  p.scale = j["Scale"].get<float>();
  p.title = j["Title"].get<std::string>();
  for (int i = 0; i < 3; ++i) p.list[i] = j["List"][i].get<int>();
  p.on = j["On"].get<bool>();
  const nlohmann::json& kids = j["children"];
  // Sized before the recursion, so the references passed down stay valid while the children are
  // filled.
  p.children.resize(kids.size());
  for (size_t i = 0; i < kids.size(); ++i) fromJson(kids[i], p.children[i]);
}

benchNode* tree() {
  static benchNode* s = makeTree();
  return s;
}

void BM_SaveObjects_Ours(benchmark::State& state) {
  LinkedList<objSerial*, 0> list;
  list.append(tree());
  unsigned long bytes = 0;
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (!objSerial::save(&list, true, &out, &size, MEM_TEMP)) state.SkipWithError("save failed");
    bytes = size;
    MemoryManager::Free(MEM_TEMP, out);
  }
  // 100 * (99 + 1) panels and items, plus the root: 10,001.
  state.counters["objects"] = kPanels * (kPerPanel + 1) + 1;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveObjects_Ours)->Unit(benchmark::kMillisecond);

void BM_SaveObjects_Anchor(benchmark::State& state) {
  const Plain plain = toPlain(tree());
  size_t bytes = 0;
  for (auto _ : state) {
    // The json tree is built again in each pass, so the time covers conversion as well as
    // encoding; the copy into Plain stays outside.
    std::vector<uint8_t> out = nlohmann::json::to_cbor(toJson(plain));
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveObjects_Anchor)->Unit(benchmark::kMillisecond);

void BM_LoadObjects_Ours(benchmark::State& state) {
  LinkedList<objSerial*, 0> list;
  list.append(tree());
  unsigned char* image = nullptr;
  unsigned long size = 0;
  objSerial::save(&list, true, &image, &size, MEM_TEMP);
  for (auto _ : state) {
    // A fresh list for each pass, so the cleanup below meets only what this load produced.
    LinkedList<objSerial*, 0> out;
    if (!objSerial::load(&out, image, size)) state.SkipWithError("load failed");
    state.PauseTiming();  // destroying the tree is not part of loading it
    for (auto* n = out.getHead(); n; n = n->next()) n->value()->destroy();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  MemoryManager::Free(MEM_TEMP, image);
}
BENCHMARK(BM_LoadObjects_Ours)->Unit(benchmark::kMillisecond);

void BM_LoadObjects_Anchor(benchmark::State& state) {
  const std::vector<uint8_t> cbor = nlohmann::json::to_cbor(toJson(toPlain(tree())));
  for (auto _ : state) {
    // On the heap so that its deletion can fall in the paused stretch. The parsed json is a
    // temporary that dies at the end of the next statement, so its teardown is timed.
    Plain* p = new Plain;
    fromJson(nlohmann::json::from_cbor(cbor), *p);
    benchmark::DoNotOptimize(p);
    state.PauseTiming();
    delete p;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * cbor.size()));
}
BENCHMARK(BM_LoadObjects_Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  Namespace::initialize();
  File::initialize(false);
  gvFile::Initialize();
  gvObjSerial::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
