// A root resize of 2,000 elements: two half-width panels, one with a centred
// horizontal flow of relative-width items, one with a vertically centred flow
// of relative-height items anchored on their centre. Ours runs the element
// update (rectangles, relative children, layouts, local and world matrices)
// until it settles; the anchor is a plain loop computing the same rectangles,
// left/top edges and world translations from each element's own values with
// the same rules (relative sizes, anchors, centred flows).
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

// The plain side: each element's own values (as the element stores them)
// and its results.
struct PlainSpec {
  unsigned flags;
  float width, height, anchorX, anchorY;
};
struct Plain {
  float x0, y0, x1, y1;  // rectangle
  float left, top;       // edges in the parent
  float worldX, worldY;  // world translation of the rectangle's origin
};

std::vector<PlainSpec> plainSpecs(bool row) {
  const unsigned rel = uiElement::LAYOUT_WIDTH_REL | (row ? 0u : uiElement::LAYOUT_HEIGHT_REL | uiElement::LAYOUT_ANCHOR_X_REL);
  return std::vector<PlainSpec>(kItems, row ? PlainSpec{rel, kItemW, kItemH, 0.0f, 0.0f}
                                            : PlainSpec{rel, kColW, kColH, 0.5f, 0.0f});
}

// One panel's items with the element rules, read per element: relative or
// set sizes against the panel, the anchor offset (relative or absolute), then
// a flow centred along its axis with spacing, and the world translation.
void plainPanel(const std::vector<PlainSpec>& specs, float pw, float ph, float panelX, bool horizontal,
                std::vector<Plain>& out) {
  const int n = static_cast<int>(specs.size());
  float total = 0.0f;
  for (int i = 0; i < n; ++i) {
    const PlainSpec& s = specs[i];
    const float w = (s.flags & uiElement::LAYOUT_WIDTH_REL) ? s.width * pw : s.width;
    const float h = (s.flags & uiElement::LAYOUT_HEIGHT_REL) ? s.height * ph : s.height;
    const float ax = (s.flags & uiElement::LAYOUT_ANCHOR_X_REL) ? s.anchorX * w : s.anchorX;
    const float ay = (s.flags & uiElement::LAYOUT_ANCHOR_Y_REL) ? s.anchorY * h : s.anchorY;
    out[i] = {0.0f, 0.0f, w, h, -ax, -ay, 0.0f, 0.0f};
    total += (horizontal ? w : h) + (i != n - 1 ? kSpacing : 0.0f);
  }
  float cursor = ((horizontal ? pw : ph) - total) * 0.5f;
  for (int i = 0; i < n; ++i) {
    Plain& p = out[i];
    if (horizontal) p.left = cursor;
    else p.top = cursor;
    cursor += (horizontal ? p.x1 - p.x0 : p.y1 - p.y0) + kSpacing;
    p.worldX = panelX + p.left;
    p.worldY = p.top;
  }
}

void plainLayout(float width, const std::vector<PlainSpec>& rowSpecs, const std::vector<PlainSpec>& colSpecs,
                 std::vector<Plain>& row, std::vector<Plain>& column) {
  const float pw = width * 0.5f, ph = kHeight;
  plainPanel(rowSpecs, pw, ph, 0.0f, true, row);
  plainPanel(colSpecs, pw, ph, 0.5f * width, false, column);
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
  plainLayout(kWidths[i & 1], plainSpecs(true), plainSpecs(false), row, column);
  Rectf r;
  t.row.back()->getXformedRect(r);
  Rectf c;
  t.column.back()->getXformedRect(c);
  state.counters["col_last_top"] = c.y0;
  state.counters["plain_col_last_top"] = column.back().top;
  state.counters["row_last_left"] = r.x0;
  state.counters["plain_row_last_left"] = row.back().left;
  // World x of the column's last rectangle origin: panel, anchor offset.
  state.counters["col_last_world_x"] = t.column.back()->getWsXform()[12];
  state.counters["plain_col_last_world_x"] = column.back().worldX;
  t.root->destroy();
}

// The floor of ours: the same two frames with nothing changed; the passes
// skip the settled subtrees, so only the root is visited.
void BM_UiSettled_Ours(benchmark::State& state) {
  Namespace::initialize();
  Tree t = build();
  settle(t.root);
  settle(t.root);
  for (auto _ : state) {
    settle(t.root);
    benchmark::DoNotOptimize(t.row.back()->getTotalRect());
  }
  t.root->destroy();
}

void BM_UiResize_Anchor(benchmark::State& state) {
  std::vector<Plain> row(kItems), column(kItems);
  std::vector<PlainSpec> rowSpecs = plainSpecs(true), colSpecs = plainSpecs(false);
  int i = 0;
  for (auto _ : state) {
    // The values are opaque to the compiler: every element is computed.
    benchmark::DoNotOptimize(rowSpecs.data());
    benchmark::DoNotOptimize(colSpecs.data());
    plainLayout(kWidths[++i & 1], rowSpecs, colSpecs, row, column);
    benchmark::DoNotOptimize(row.data());
    benchmark::DoNotOptimize(column.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_UiResize_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiSettled_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UiResize_Anchor)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
