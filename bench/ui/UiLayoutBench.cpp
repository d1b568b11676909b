// A root resize of 2,000 elements: two half-width panels, one with a centred
// horizontal flow of relative-width items, one with a vertically centred flow
// of relative-height items anchored on their centre. Ours runs the element
// update (rectangles, relative children, layouts, local and world matrices)
// until it settles; the anchor is a plain loop computing the same rectangles
// and left/top edges from the same numbers.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "engine/ui/uiContainer.h"
#include "engine/ui/uiLayout.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

namespace {

constexpr int kItems = 999;  // per panel: 2 panels + 1,998 items = 2,000 elements
constexpr float kHeight = 600.0f;
constexpr float kItemW = 0.0009f, kItemH = 20.0f;    // row items: width relative
constexpr float kColW = 0.8f, kColH = 0.0009f;       // column items: both relative
constexpr float kSpacing = 0.1f;
const float kWidths[2] = {800.0f, 1024.0f};

struct Tree {
  uiFrame* root;
  std::vector<uiElement*> row, column;
};

uiFrame* panel(uiFrame* root, float posX, uiFlowLayout::e_Direction dir) {
  uiFrame* p = new uiFrame;
  p->setWidth(0.5f);
  p->setHeight(1.0f);
  p->setPosition({posX, 0.0f, 0.0f});
  p->setFlag(uiElement::LAYOUT_WIDTH_REL | uiElement::LAYOUT_HEIGHT_REL | uiElement::LAYOUT_POS_X_REL, true);
  root->_addChild(p, nullptr);
  uiFlowLayout* flow = new uiFlowLayout;
  flow->m_direction = dir;
  flow->m_alignH = uiFlowLayout::CENTER;
  flow->m_alignV = uiFlowLayout::MIDDLE;
  flow->setSpacing({kSpacing, kSpacing});
  p->_addChild(flow, nullptr);
  return p;
}

Tree build() {
  Tree t;
  t.root = new uiFrame;
  t.root->setWidth(kWidths[0]);
  t.root->setHeight(kHeight);
  uiFrame* a = panel(t.root, 0.0f, uiFlowLayout::HORIZONTAL);
  uiFrame* b = panel(t.root, 0.5f, uiFlowLayout::VERTICAL);
  for (int i = 0; i < kItems; ++i) {
    uiElement* e = new uiElement;
    e->setWidth(kItemW);
    e->setHeight(kItemH);
    e->setFlag(uiElement::LAYOUT_WIDTH_REL, true);
    a->_addChild(e, nullptr);
    t.row.push_back(e);
    uiElement* c = new uiElement;
    c->setWidth(kColW);
    c->setHeight(kColH);
    c->setAnchorPoint({0.5f, 0.0f});
    c->setFlag(uiElement::LAYOUT_WIDTH_REL | uiElement::LAYOUT_HEIGHT_REL | uiElement::LAYOUT_ANCHOR_X_REL, true);
    c->setPosition({0.0f, 0.0f, 0.0f});
    b->_addChild(c, nullptr);
    t.column.push_back(c);
  }
  return t;
}

// A resize settles in two frames: in the first the relative sizes follow the
// root and the layouts run on the old item sizes, in the second they run again.
constexpr int kFrames = 2;
void settle(uiFrame* root) {
  const DeltaTime dt(1.0f / 30.0f);
  for (int f = 0; f < kFrames; ++f) root->update(dt);
}

struct Plain {
  float x0, y0, x1, y1;  // rectangle
  float left, top;       // edges in the parent
};

// The same rectangles and edges computed directly.
void plainLayout(float width, std::vector<Plain>& row, std::vector<Plain>& column) {
  const float pw = width * 0.5f, ph = kHeight;
  // Row: relative widths, centred along x.
  const float iw = kItemW * pw;
  float total = kItems * iw + (kItems - 1) * kSpacing;
  float cursor = (pw - total) * 0.5f;
  for (int i = 0; i < kItems; ++i) {
    row[i] = {0.0f, 0.0f, iw, kItemH, cursor, 0.0f};
    cursor += iw + kSpacing;
  }
  // Column: relative sizes, anchored on the centre of x, centred along y.
  const float cw = kColW * pw, ch = kColH * ph;
  total = kItems * ch + (kItems - 1) * kSpacing;
  cursor = (ph - total) * 0.5f;
  for (int i = 0; i < kItems; ++i) {
    column[i] = {0.0f, 0.0f, cw, ch, -cw * 0.5f, cursor};
    cursor += ch + kSpacing;
  }
}

void BM_UiResize_Ours(benchmark::State& state) {
  Namespace::initialize();
  Tree t = build();
  settle(t.root);
  settle(t.root);
  int i = 0;
  for (auto _ : state) {
    t.root->setWidth(kWidths[++i & 1]);
    settle(t.root);
    benchmark::DoNotOptimize(t.row.back()->getTotalRect());
  }
  // The two sides must agree on the last item of the row.
  std::vector<Plain> row(kItems), column(kItems);
  plainLayout(kWidths[i & 1], row, column);
  Rectf r;
  t.row.back()->getXformedRect(r);
  Rectf c;
  t.column.back()->getXformedRect(c);
  state.counters["col_last_top"] = c.y0;
  state.counters["plain_col_last_top"] = column.back().top;
  state.counters["row_last_left"] = r.x0;
  state.counters["plain_row_last_left"] = row.back().left;
  t.root->destroy();
}

void BM_UiResize_Anchor(benchmark::State& state) {
  std::vector<Plain> row(kItems), column(kItems);
  int i = 0;
  for (auto _ : state) {
    plainLayout(kWidths[++i & 1], row, column);
    benchmark::DoNotOptimize(row.data());
    benchmark::DoNotOptimize(column.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_UiResize_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiResize_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
