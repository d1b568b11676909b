// A tree of 1,000 items (10 expanded branches of 99 items each under their
// top-level item), selected whole by "SelectAll" and by a range from the
// first branch's first item to the last item, each cleared again. Ours: the
// tree's selection with its selected effects, scrolling into view and the
// expansion check of every selected item's ancestors. The anchors are plain
// loops that walk the same items the same way (the whole tree in tree order;
// the visible order through the item links, once to find the end and once to
// select), set each item's selected bit and keep the items in a list.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/ui/uiToggle.h"
#include "engine/ui/uiTree.h"
#include "engine/ui/uiTreeItem.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/event/Event.h"
#include "platform/reflect/Namespace.h"

namespace {

constexpr int kBranches = 10, kLeaves = 99;

struct TreeFixture {
  uiFrame* root = nullptr;
  uiTree* tree = nullptr;
  std::vector<uiTreeItem*> items;  // tree order

  TreeFixture() {
    Namespace::initialize();
    root = new uiFrame;
    uiWindow* window = new uiWindow;
    window->_setName("bench");
    window->setWidth(480.0f);
    window->setHeight(320.0f);
    root->_addChild(window, nullptr);
    tree = new uiTree;
    tree->setMinSelection(0);
    tree->setMaxSelection(-1);
    window->_addChild(tree, nullptr);
    for (int b = 0; b < kBranches; ++b) {
      uiTreeItem* branch = new uiTreeItem;
      uiToggle* expand = new uiToggle;
      expand->_setName("Expand");
      expand->setWidth(12.0f);
      expand->setHeight(12.0f);
      tree->_addChild(branch, nullptr);
      branch->_addChild(expand, nullptr);
      branch->setExpanded(true, nullptr);
      items.push_back(branch);
      for (int l = 0; l < kLeaves; ++l) {
        uiTreeItem* leaf = new uiTreeItem;
        leaf->getItem()->setWidth(100.0f);
        leaf->getItem()->setHeight(16.0f);
        branch->_addChild(leaf, nullptr);
        items.push_back(leaf);
      }
    }
    for (int i = 0; i < 3; ++i) window->update(DeltaTime(1.0f / 30.0f));
  }
  ~TreeFixture() { root->destroy(); }
};

// One tree for every benchmark of the run.
TreeFixture& fixture() {
  static TreeFixture* f = new TreeFixture;
  return *f;
}

// The anchors' selection: the items marked by their selected bit, and kept
// in order.
struct PlainSelection {
  std::vector<uiSelectItem*> list;
  void add(uiSelectItem* item) {
    item->_setItemFlag(uiSelectItem::ITEM_SELECTED, true);
    list.push_back(item);
  }
  void clear() {
    for (uiSelectItem* item : list) item->_setItemFlag(uiSelectItem::ITEM_SELECTED, false);
    list.clear();
  }
};

void BM_TreeSelectAll1000_Ours(benchmark::State& state) {
  TreeFixture& f = fixture();
  Command all("SelectAll");
  int count = 0;
  for (auto _ : state) {
    f.tree->_selectAll(&all);
    count = f.tree->getSelectionCount();
    f.tree->clearSelection();
  }
  benchmark::DoNotOptimize(count);
  state.counters["selected"] = count;
}

// The whole tree in tree order, every select item below it taken.
void BM_TreeSelectAll1000_Anchor(benchmark::State& state) {
  TreeFixture& f = fixture();
  PlainSelection s;
  int count = 0;
  for (auto _ : state) {
    for (objNode* n = uiWindow::_nextOfClass(f.tree, nullptr, &uiSelectItem::s_typeInfo); n;
         n = uiWindow::_nextOfClass(f.tree, n, &uiSelectItem::s_typeInfo))
      s.add(static_cast<uiSelectItem*>(n));
    count = (int)s.list.size();
    s.clear();
  }
  benchmark::DoNotOptimize(count);
  state.counters["selected"] = count;
}

void BM_TreeRange1000_Ours(benchmark::State& state) {
  TreeFixture& f = fixture();
  uiTreeItem* first = f.items[1];  // the first branch's first leaf
  uiTreeItem* last = f.items.back();
  // The tree's listener is called as the item's dispatch would call it; the
  // dispatch's own work (the window selecting the item) is the window's.
  ceSelectRange range;
  range.source = last->getItem();
  int count = 0;
  for (auto _ : state) {
    f.tree->_addSelection(first->getItem());
    f.tree->_itemSelectRange(&range);
    count = f.tree->getSelectionCount();
    f.tree->clearSelection();
  }
  benchmark::DoNotOptimize(count);
  state.counters["selected"] = count;
}

// The visible order through the item links: once to find the end, once to
// take every item up to it.
void BM_TreeRange1000_Anchor(benchmark::State& state) {
  TreeFixture& f = fixture();
  const uiTreeItem* first = f.items[1];
  const uiTreeItem* last = f.items.back();
  PlainSelection s;
  int count = 0;
  for (auto _ : state) {
    const uiTreeItem* t = first;
    while (t && t != last) t = uiTree::_next(t);
    for (t = first; t; t = t == last ? nullptr : uiTree::_next(t)) s.add(t->getItem());
    count = (int)s.list.size();
    s.clear();
  }
  benchmark::DoNotOptimize(count);
  state.counters["selected"] = count;
}

BENCHMARK(BM_TreeSelectAll1000_Ours);
BENCHMARK(BM_TreeSelectAll1000_Anchor);
BENCHMARK(BM_TreeRange1000_Ours);
BENCHMARK(BM_TreeRange1000_Anchor);

}  // namespace
