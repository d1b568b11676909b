// The line chart's data set, axis, labels and layout.
#include "game/window/tarnwick_uilinechart.h"

#include <cfloat>
#include <cmath>

#include "engine/scene/enLineList.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"

namespace Tarnwick {

// Keeps samples and axis ticks in arrays, turns them into two line lists in chart units, and
// scales those lists into the element's rectangle at layout. Data and axis are each built by a
// begin call, which drops the old set, then add calls, then an end call, which fills the lines.
// The end calls and new labels only set a flag and ask for an update; _buildTotalRect later does
// the placing and clears the flag. The lists and labels are children of the chart, while the
// arrays are its own memory.
HX_CLASS_IMPL_EX(uiLineChart, "uiLineChart", &Tarnwick::s_typeInfo, &uiContainer::s_typeInfo, HX_ALLOC, 0) {}

namespace {

const char kLabelName[] = "LC_XAxisLabel";

Vec2f ordered(const Vec2f& r) { return r.x <= r.y ? r : Vec2f{r.y, r.x}; }

// A span to divide by: 1 when it is empty or not a number.
float unitIfEmpty(float span) { return (std::isfinite(span) && span > 0.0f) ? span : 1.0f; }

// Clips the segment a-b to the box lo-hi (Liang-Barsky); a segment wholly
// outside becomes the point of a on the box, which draws nothing.
void clipToBox(Vec2f& a, Vec2f& b, const Vec2f& lo, const Vec2f& hi) {
  const float dx = b.x - a.x, dy = b.y - a.y;
  float t0 = 0.0f, t1 = 1.0f;
  // Each p, q pair is one box edge: left, right, low y, high y. The part of the segment inside
  // runs from t0 to t1. For (0,0)-(10,20) in a box 0..10 by 0..10, the last edge gives t = 10/20 =
  // 0.5, so b becomes (5,10).
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {a.x - lo.x, hi.x - a.x, a.y - lo.y, hi.y - a.y};
  bool outside = false;
  for (int i = 0; i < 4 && !outside; ++i) {
    // The segment runs parallel to this edge, so there is no crossing to divide for; it is outside
    // only when it starts beyond the edge.
    if (p[i] == 0.0f) {
      outside = q[i] < 0.0f;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f) t0 = std::fmax(t0, t);
    else t1 = std::fmin(t1, t);
    outside = t0 > t1;
  }
  if (outside) {
    a = b = Vec2f{std::fmin(std::fmax(a.x, lo.x), hi.x), std::fmin(std::fmax(a.y, lo.y), hi.y)};
    return;
  }
  // Both ends are measured from the unclipped a, so it is copied before a is overwritten.
  const Vec2f from = a;
  if (t0 > 0.0f) a = Vec2f{from.x + t0 * dx, from.y + t0 * dy};
  if (t1 < 1.0f) b = Vec2f{from.x + t1 * dx, from.y + t1 * dy};
}

// The chart takes the list as a child. A refused list is destroyed here and null returned, which
// the end calls test before drawing.
enLineList* newLineList(uiLineChart* chart, unsigned long lines) {
  enLineList* l = new enLineList;
  if (!chart->_addChild(l, nullptr)) {
    l->destroy();
    return nullptr;
  }
  l->setCount(lines);
  return l;
}

}  // namespace

uiLineChart::uiLineChart()
    : m_xRange{0.0f, 0.0f},
      m_yRange{0.0f, 0.0f},
      m_sampleMin{FLT_MAX, FLT_MAX},
      m_sampleMax{-FLT_MAX, -FLT_MAX},
      m_dataColour{0.0f, 0.0f, 0.0f, 0.0f},
      m_sampleCount(0),
      m_samples(nullptr),
      m_dataLines(nullptr),
      m_axisColour{0.0f, 0.0f, 0.0f, 0.0f},
      m_tickMin{FLT_MAX, FLT_MAX},
      m_tickMax{-FLT_MAX, -FLT_MAX},
      m_tickCount(0),
      m_ticks(nullptr),
      m_axisLines(nullptr),
      m_dataChanged(false),
      m_flipped(false),
      m_labelsChanged(false) {}

uiLineChart::~uiLineChart() {
  _freeSamples();
  _freeTicks();
}

void uiLineChart::destroy() {
  _freeSamples();
  _freeTicks();
  uiContainer::destroy();
}

// Clearing the pointer and count keeps the destructor from freeing the same block again after
// destroy(), and makes addSample ignore samples until a new set begins.
void uiLineChart::_freeSamples() {
  MemoryManager::Free(MEM_OBJECT, m_samples);
  m_samples = nullptr;
  m_sampleCount = 0;
}

void uiLineChart::_freeTicks() {
  MemoryManager::Free(MEM_OBJECT, m_ticks);
  m_ticks = nullptr;
  m_tickCount = 0;
}

void uiLineChart::_changed() {
  _markRectDirty();
  _addToWindowUpdateList();
}

void uiLineChart::beginDataSet(const Vec2f& xRange, const Vec2f& yRange, unsigned count, const RGBAf& colour) {
  _freeSamples();
  if (m_dataLines) {
    m_dataLines->destroy();
    m_dataLines = nullptr;
  }
  m_xRange = ordered(xRange);
  m_yRange = ordered(yRange);
  // An inverted extent, so that the first sample replaces both ends.
  m_sampleMin = Vec2f{FLT_MAX, FLT_MAX};
  m_sampleMax = Vec2f{-FLT_MAX, -FLT_MAX};
  m_dataColour = colour;
  if (!count) return;
  m_samples = static_cast<Vec2f*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(Vec2f) * count));
  if (!m_samples) return;
  for (unsigned i = 0; i < count; ++i) m_samples[i] = Vec2f{0.0f, 0.0f};
  m_sampleCount = count;
  // Joining count samples takes one line fewer; a single sample gives an empty list.
  m_dataLines = newLineList(this, count - 1);
}

void uiLineChart::addSample(unsigned index, const Vec2f& s) {
  if (!m_samples || index >= m_sampleCount) return;
  m_samples[index] = s;
  // The extent only grows: storing a second value at the same index leaves the first one's reach
  // in it.
  m_sampleMin = Vec2f{std::fmin(m_sampleMin.x, s.x), std::fmin(m_sampleMin.y, s.y)};
  m_sampleMax = Vec2f{std::fmax(m_sampleMax.x, s.x), std::fmax(m_sampleMax.y, s.y)};
}

void uiLineChart::endDataSet(bool flip) {
  m_flipped = flip;
  if (m_dataLines) {
    const float span = m_sampleMax.x - m_sampleMin.x;
    // Values are negated because y grows downwards on screen. Flipped, samples spanning 0..10 put
    // x = 3 at 10 - 3 = 7.
    auto at = [&](const Vec2f& s) { return Vec3f{flip ? span - s.x : s.x, -s.y, 0.0f}; };
    // Every line stays inside the chart: a value beyond the y range given
    // (or a sample beyond the x extent) is cut at the chart's edge.
    const Vec2f lo{m_sampleMin.x, m_yRange.x}, hi{m_sampleMax.x, m_yRange.y};
    for (unsigned i = 0; i + 1 < m_sampleCount; ++i) {
      Vec2f a = m_samples[i], b = m_samples[i + 1];
      clipToBox(a, b, lo, hi);
      m_dataLines->setLine(i, at(a), at(b), m_dataColour);
    }
  }
  m_dataChanged = true;
  _changed();
}

void uiLineChart::beginXAxis(unsigned count, const RGBAf& colour) {
  _freeTicks();
  if (m_axisLines) {
    m_axisLines->destroy();
    m_axisLines = nullptr;
  }
  m_axisColour = colour;
  m_tickMin = Vec2f{FLT_MAX, FLT_MAX};
  m_tickMax = Vec2f{-FLT_MAX, -FLT_MAX};
  if (!count) return;
  m_ticks = static_cast<float*>(MemoryManager::Alloc(MEM_OBJECT, sizeof(float) * count));
  if (!m_ticks) return;
  for (unsigned i = 0; i < count; ++i) m_ticks[i] = 0.0f;
  m_tickCount = count;
  // One line for each tick, plus a last one for the axis itself, which endXAxis writes at index
  // m_tickCount.
  m_axisLines = newLineList(this, count + 1);
}

void uiLineChart::addXAxisTick(unsigned index, float x) {
  if (!m_ticks || index >= m_tickCount) return;
  m_ticks[index] = x;
  m_tickMin.x = std::fmin(m_tickMin.x, x);
  m_tickMax.x = std::fmax(m_tickMax.x, x);
  m_tickMin.y = std::fmin(m_tickMin.y, 0.0f);
  m_tickMax.y = std::fmax(m_tickMax.y, 0.0f);
}

void uiLineChart::endXAxis(bool flip) {
  if (m_axisLines && m_ticks) {
    // The tick length follows the axis extent: ticks from 0 to 10 are 10 / 2.5 = 4 chart units
    // long, before the layout scales them.
    const float r = m_tickMax.x - m_tickMin.x;
    for (unsigned i = 0; i < m_tickCount; ++i) {
      const float t = flip ? r - m_ticks[i] : m_ticks[i];
      m_axisLines->setLine(i, Vec3f{t, 0.0f, 0.0f}, Vec3f{t, r / 2.5f, 0.0f}, m_axisColour);
    }
    m_axisLines->setLine(m_tickCount, Vec3f{0.0f, 0.0f, 0.0f}, Vec3f{r, 0.0f, 0.0f}, m_axisColour);
  }
  m_dataChanged = true;
  _changed();
}

void uiLineChart::addXAxisLabel(int x, const RGBAf& colour, const unsigned short* text) {
  if (!m_ticks || !m_axisLines) return;
  uiText* label = new uiText;
  label->_setName(kLabelName);
  if (!_addChild(label, nullptr)) {
    label->destroy();
    return;
  }
  label->setStyle(RuntimeStyle::kAxisLabel);
  label->setColor(colour);
  label->setText(text);
  // The label carries its chart x in an integer variable, because the scale to place it with is
  // only known at layout.
  objVariable* v = new objVariable;
  ValueType t(VAL_INT32, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.i32 = x;
  if (!label->addVariable(v)) v->destroy();
  m_labelsChanged = true;
  _changed();
}

void uiLineChart::resetLabels() {
  // Each search starts again from the chart, since the label just found is destroyed and can't be
  // the point to go on from.
  for (const char* path : {"...LC_XAxisLabel", "...LC_Label"})
    while (objNode* label = _find(path, &uiText::s_typeInfo, this, nullptr)) label->destroy();
}

// A rectangle 200 wide over samples from 0 to 10 gives an x scale of 20. Before any sample the
// inverted extent is no positive finite span, so it counts as 1.
Vec2f uiLineChart::getChartScale() const {
  const Rectf& r = getTotalRect();
  return Vec2f{(r.x1 - r.x0) / unitIfEmpty(m_sampleMax.x - m_sampleMin.x),
               (r.y1 - r.y0) / unitIfEmpty(m_yRange.y - m_yRange.x)};
}

void uiLineChart::_buildTotalRect() {
  uiContainer::_buildTotalRect();
  const Rectf& r = getTotalRect();
  // Returning here leaves the changed flags set, so a later layout with a real rectangle still
  // does the placing.
  if (r.isEmpty()) return;
  if (m_dataChanged && m_dataLines) {
    const Vec2f s = getChartScale();
    // Ticks share the samples' scale, so equal x values line up. The origin sits on the
    // rectangle's bottom edge, with negated values rising from it.
    for (enLineList* l : {m_dataLines, m_axisLines}) {
      if (!l) continue;
      l->setPosition(Vec3f{0.0f, r.y1, 0.0f});
      l->setScale(Vec3f{s.x, s.y, 1.0f});
    }
    m_dataChanged = false;
  }
  if (m_labelsChanged && m_axisLines) {
    const float sx = getChartScale().x;
    for (objNode* n = _find(kLabelName, &uiText::s_typeInfo, this, nullptr); n;
         n = _find(kLabelName, &uiText::s_typeInfo, this, n)) {
      uiText* label = static_cast<uiText*>(n);
      objVariable* v = label->findChild<objVariable>();
      int x = 0;
      if (!v || !v->get(x)) continue;
      const Vec3f& p = label->getPosition();
      // Only x is scaled, so a label at 7 with scale 20 lands at 140; y and z stay as they were.
      label->setPosition(Vec3f{float(x) * sx, p.y, p.z});
    }
    m_labelsChanged = false;
  }
}

}  // namespace Tarnwick
