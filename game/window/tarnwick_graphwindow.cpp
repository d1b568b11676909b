// The graph window: finding its charts, toggles and legends, filling the
// charts from the city's histories and keeping at most four graphs chosen.
#include "game/window/tarnwick_graphwindow.h"

#include <cstdio>

#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiScrollGroup.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiToggle.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/window/tarnwick_gamewindow.h"
#include "game/window/tarnwick_uilinechart.h"

namespace Tarnwick {

// Draws up to four city histories as line charts, picked by toggles and spanning months, years or
// decades. _onNewParent() finds the elements and attaches the listeners; after that both listeners
// and both state functions lead to _refresh(), which reads the toggles and the radio group afresh
// and hands out slots in table order. A graph index addresses the table, toggles and charts alike,
// while a slot index counts only the graphs shown and addresses the legends. _refresh() also
// records the shown graphs in the static _lastGraphSetting, from which Refresh() restores them in
// a later window.
HX_CLASS_IMPL_EX(GraphWindow, "GraphWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC, 0) {
  REG_EVENT_FUNC("Refresh", StateEvent, &GraphWindow::Refresh);
  REG_EVENT_FUNC("Show_ResPopHistory", StateEvent, &GraphWindow::Show_ResPopHistory);
}

// All slots start at -1, so the first Refresh() without a request from the city window switches no
// toggle on.
int GraphWindow::_lastGraphSetting[GraphWindow::kShown] = {-1, -1, -1, -1};

namespace {

// toggle and chart are element paths below the window, layer is a class name resolved at run time,
// history is a path below that layer, and title is a text reference.
struct Graph {
  const char* toggle;
  const char* chart;
  const char* layer;
  const char* history;
  const char* title;
};

// The row number is the graph index used everywhere, so the order also decides who gets the lower
// slot. A wrong toggle or chart path makes _onNewParent() fail, whereas a wrong layer or history
// name only makes History() answer null.
const Graph kGraphTable[GraphWindow::kGraphs] = {
    {"...Funds", "...LC_1", "Tarnwick::goBudgetLayer", "FundsHistory", "T( LC_FUNDS_HISTORY )"},
    {"...CrimeRate", "...LC_2", "Tarnwick::goCrimeLayer", "CrimeHistory", "T( LC_CRIME_HISTORY )"},
    {"...LandValue", "...LC_3", "Tarnwick::goLandValueLayer", "ValueHistory", "T( LC_LAND_VALUE_HISTORY )"},
    {"...Water", "...LC_4", "Tarnwick::goPlumbingLayer", "WaterUsage", "T( LC_WATER_USAGE_HISTORY )"},
    {"...Pollution", "...LC_5", "Tarnwick::goPollutionLayer", "PollutionHistory", "T( LC_POLLUTION_HISTORY )"},
    {"...Power", "...LC_6", "Tarnwick::goPowerLayer", "PowerUsageHistory", "T( LC_POWER_USAGE_HISTORY )"},
    {"...Residents", "...LC_7", "Tarnwick::goResidentialLayer", "PopHistory", "T( LC_RES_POP_HISTORY )"},
    {"...Health", "...LC_8", "Tarnwick::goResidentialLayer", "LEHistory", "T( LC_LIFE_EXP_HISTORY )"},
    {"...Education", "...LC_9", "Tarnwick::goResidentialLayer", "EQHistory", "T( LC_EDU_QUO_HISTORY )"},
    {"...Traffic", "...LC_10", "Tarnwick::goTrafficLayer", "TrafficDensityHistory", "T( LC_TRAFFIC_DENSITY_HISTORY )"},
    {"...CitySize", "...LC_11", "Tarnwick::goWorldLayer", "CitySizeHistory", "T( LC_CITY_SIZE_HISTORY )"},
    {"...NationalPopulation", "...LC_12", "Tarnwick::goWorldLayer", "NationalPopulationHistory",
     "T( LC_NATL_POP_HISTORY )"},
    {"...Commerce", "...LC_13", "Tarnwick::goWorldLayer", "ComSizeHistory", "T( LC_COM_SIZE_HISTORY )"},
    {"...Industry", "...LC_14", "Tarnwick::goWorldLayer", "IndSizeHistory", "T( LC_IND_SIZE_HISTORY )"},
    {"...Unemployement", "...LC_15", "Tarnwick::goWorldLayer", "UnemploymentHistory", "T( LC_UNEMPLOYMENT_HISTORY )"},
    {"...Approval", "...LC_16", "Tarnwick::goAuraLayer", "MayorRatingHistory", "T( LC_MAYOR_RATING_HISTORY )"},
};

// Indexed by slot, not by graph: "...Legend_2" describes the second graph shown, whichever chart
// that is.
const char* const kLegendPaths[GraphWindow::kShown] = {"...Legend_1", "...Legend_2", "...Legend_3", "...Legend_4"};

using GameWindow::show;

// The radio group's value as a number: 8-bit signed, 16-bit unsigned, 32-bit,
// 8-bit unsigned or the first word of a custom value; 0 otherwise.
int timeSpanOf(const Value& v) {
  switch (v.getType()) {
    case VAL_INT8: return v.data.data.i8;
    case VAL_UINT16: return v.data.data.u16;
    case VAL_INT32: return v.data.data.i32;
    case VAL_UINT32: return int(v.data.data.u32);
    case VAL_UINT8: return v.data.data.u8;
    case VAL_CUSTOM: return v.data.data.p ? *static_cast<const int*>(v.data.data.p) : 0;
    // 0 equals kMonths, so a value of another type selects the monthly view.
    default: return 0;
  }
}

}  // namespace

// The pointers stay null when _onNewParent() finds no city, which is why later code tests them.
// The initial time span lasts only until the first _refresh() reads the radio group.
GraphWindow::GraphWindow()
    : m_charts{}, m_toggles{}, m_timeSpanGroup(nullptr), m_noCharts(nullptr), m_legends{}, m_timeSpan(kDecades) {}

// Looks the history up again on each call, first the layer by class and then the history below it,
// and caches neither.
goGraphInfo* GraphWindow::History(int graph) {
  if (graph < 0 || graph >= kGraphs || !g_city) return nullptr;
  const Class* cls = Class::getClass(kGraphTable[graph].layer);
  objNode* layer = cls ? g_city->_find(cls, g_city, nullptr) : nullptr;
  return layer ? static_cast<goGraphInfo*>(layer->_find(kGraphTable[graph].history, &goGraphInfo::s_typeInfo, layer,
                                                         nullptr))
               : nullptr;
}

bool GraphWindow::_onNewParent() {
  if (!uiWindow::_onNewParent()) return false;
  if (!g_city) return true;
  m_timeSpanGroup = GameWindow::find<uiRadioGroup>(this, "...TimeSpan");
  m_noCharts = GameWindow::find<uiFrame>(this, "...NoCharts");
  if (!m_timeSpanGroup || !m_noCharts) return false;
  for (int j = 0; j < kGraphs; ++j)
    if (!(m_charts[j] = GameWindow::find<uiLineChart>(this, kGraphTable[j].chart))) return false;
  for (int j = 0; j < kGraphs; ++j)
    if (!(m_toggles[j] = GameWindow::find<uiToggle>(this, kGraphTable[j].toggle))) return false;
  for (int s = 0; s < kShown; ++s)
    if (!(m_legends[s] = GameWindow::find<uiFrame>(this, kLegendPaths[s]))) return false;
  // Listeners are attached only once every element has been found, so a failed lookup attaches
  // none. listenOnce() keeps a second call from subscribing twice.
  for (uiToggle* t : m_toggles) GameWindow::listenOnce<&GraphWindow::_onToggleChanged>(t, this);
  GameWindow::listenOnce<&GraphWindow::_onTimeSpanChanged>(m_timeSpanGroup, this);
  for (uiFrame* legend : m_legends) show(legend, false, false);
  return true;
}

e_evResult GraphWindow::_onToggleChanged(const ceValueChanged* ev) {
  if (!ev || !hxCast<uiToggle>(ev->source)) return EV_RESULT_HANDLED;
  _refresh();
  int on = 0;
  for (uiToggle* t : m_toggles) on += t && t->isToggled();
  // With four toggles on, the others are disabled and the four stay enabled so that one can be
  // switched off; at three or fewer all are enabled again.
  for (uiToggle* t : m_toggles)
    if (t) t->setEnabled(on < kShown || t->isToggled());
  return EV_RESULT_HANDLED;
}

e_evResult GraphWindow::_onTimeSpanChanged(const ceValueChanged*) {
  _refresh();
  return EV_RESULT_HANDLED;
}

e_evResult GraphWindow::Refresh(const StateEvent*) {
  uiHierarchy* h = getHierarchy();
  CityWindow* city = h ? h->findChild<CityWindow>() : nullptr;
  // The request is used once and then cleared. It adds the residents graph to the toggles already
  // on and skips the restore, and the _refresh() that follows records this set as the new last
  // choice.
  if (city && city->hasGraphRequest()) {
    if (uiToggle* residents = GameWindow::find<uiToggle>(this, "...Residents")) residents->setToggled(true, nullptr);
    city->clearGraphRequest();
    _refresh();
    return EV_RESULT_HANDLED;
  }
  // Works on a copy because a toggle change handled by _onToggleChanged() runs _refresh(), which
  // rewrites the static array. From {2, 6, -1, -1}, switching on 2 would leave {2, -1, -1, -1} and
  // 6 would be lost.
  int chosen[kShown];
  for (int s = 0; s < kShown; ++s) chosen[s] = _lastGraphSetting[s];
  for (int graph : chosen)
    if (graph >= 0 && graph < kGraphs && m_toggles[graph]) m_toggles[graph]->setToggled(true, nullptr);
  _refresh();
  return EV_RESULT_HANDLED;
}

// Leaves the toggles as they are: the graphs drawn are those already on, and only the page
// changes.
e_evResult GraphWindow::Show_ResPopHistory(const StateEvent* ev) {
  _refresh();
  if (uiScrollGroup* pages = static_cast<uiScrollGroup*>(_find(&uiScrollGroup::s_typeInfo, this, nullptr)))
    pages->selectScrollGroupItem("...Page1", ev ? ev->user : nullptr);
  return EV_RESULT_HANDLED;
}

void GraphWindow::_refresh() {
  // Cleared first because only the slots filled below are written again.
  for (int& g : _lastGraphSetting) g = -1;
  m_timeSpan = m_timeSpanGroup ? timeSpanOf(m_timeSpanGroup->getValue()) : 0;
  int s = 0;
  for (int j = 0; j < kGraphs; ++j) {
    // Slots go to toggled graphs in index order: with 1, 4 and 6 on they get slots 0, 1 and 2, and
    // the record becomes {1, 4, 6, -1}. A fifth toggled graph would be hidden like one that is
    // off.
    if (m_toggles[j] && m_toggles[j]->isToggled() && s < kShown) {
      show(m_charts[j], true, true);
      _lastGraphSetting[s] = j;
      const goGraphInfo* history = History(j);
      _refreshLineChart_Generic(s, history, m_charts[j]);
      _setupLegend(j, history, s);
      ++s;
    } else {
      show(m_charts[j], false, true);
    }
  }
  // s is now the number of graphs shown: at 0 the "...NoCharts" frame appears, and the legends
  // from s upward are hidden because an earlier refresh may have used them.
  show(m_noCharts, s == 0, true);
  for (int l = s; l < kShown; ++l) show(m_legends[l], false, false);
  if (g_city && g_city->IsTracing())
    g_city->_trace("day %u graphs span %d shown %d", g_city->GetSimDate().DayNumber(), m_timeSpan, s);
}

int GraphWindow::YearLabels(int timeSpan, unsigned month, unsigned year, int x[5], int labels[5]) {
  const int y = int(year);
  switch (timeSpan) {
    case kMonths:
      x[0] = int(month) - 1;
      labels[0] = y;
      return 1;
    case kYears:
      // Sample x stands for the year y - 10 + x: for 2050 the labels are 2040 at 0 and 2048 at 8.
      x[0] = 0, labels[0] = y - 10;
      x[1] = 8, labels[1] = y - 2;
      return 2;
    case kDecades:
      // Samples are ten years apart and every second one is labelled: for 2050 this gives 1960,
      // 1980, 2000, 2020 and 2040 at x 0, 2, 4, 6 and 8.
      for (int i = 0; i < 5; ++i) x[i] = 2 * i, labels[i] = y - 90 + 20 * i;
      return 5;
    default:
      // The arrays are left unset here, so callers may read only as many entries as the returned
      // count.
      return 0;
  }
}

void GraphWindow::_refreshLineChart_Generic(int slot, const goGraphInfo* history, uiLineChart* chart) {
  if (!history || !chart) return;
  const deque_uint32* ring = nullptr;
  unsigned n = 0;
  switch (m_timeSpan) {
    case kMonths: ring = history->GetMonthRing(), n = goGraphInfo::kMonthCount; break;
    case kYears: ring = history->GetYearRing(), n = goGraphInfo::kYearCount; break;
    case kDecades: ring = history->GetDecadeRing(), n = goGraphInfo::kDecadeCount; break;
    // An unknown time span returns before the chart is touched.
    default: return;
  }
  chart->beginDataSet(Vec2f(1.0f, float(n)), Vec2f(0.0f, float(history->GetMaxValue())), n,
                      history->GetLineColor());
  // The ring is read backwards: with 12 months, sample 0 takes entry 11 and sample 11 takes entry
  // 0. Without a ring the samples are all 0 and the line is flat.
  for (unsigned i = 0; i < n; ++i)
    chart->addSample(i, Vec2f(float(i), ring ? float(ring->Get(n - 1 - i)) : 0.0f));
  chart->endDataSet(false);
  chart->beginXAxis(n, RGBAf::Grey);
  for (unsigned i = 0; i < n; ++i) chart->addXAxisTick(i, float(i));
  chart->endXAxis(false);
  // Must come before the slot test: a chart that held slot 0 earlier would otherwise keep its year
  // labels after another graph takes that slot.
  chart->resetLabels();
  if (slot != 0 || !g_city) return;
  unsigned month = 1, day = 1, year = 0;
  g_city->GetDate(month, day, year);
  int x[5], labels[5];
  const int count = YearLabels(m_timeSpan, month, year, x, labels);
  for (int i = 0; i < count; ++i) {
    char text[16];
    snprintf(text, sizeof text, "%d", labels[i]);
    unsigned short wide[16];
    int k = 0;
    // Digits and the minus sign are ASCII, so each byte is also its UTF-16 unit. Stopping at 15
    // leaves room for the terminator.
    for (; text[k] && k < 15; ++k) wide[k] = (unsigned char)text[k];
    wide[k] = 0;
    chart->addXAxisLabel(x[i], RGBAf::Grey, wide);
  }
}

void GraphWindow::_setupLegend(int graph, const goGraphInfo* history, int slot) {
  if (slot < 0 || slot >= kShown || !m_legends[slot]) return;
  uiFrame* legend = m_legends[slot];
  // Swatch and title are found by class alone, so the legend's own layout decides which elements
  // are used; another element placed ahead of them can change the pick.
  uiElement* swatch = static_cast<uiElement*>(legend->_find(&uiElement::s_typeInfo, legend, nullptr));
  uiText* title = static_cast<uiText*>(legend->_find(&uiText::s_typeInfo, legend, nullptr));
  // An index outside the table empties and hides the legend. _refresh() passes only valid indices
  // and hides spare legends itself.
  if (graph < 0 || graph >= kGraphs) {
    show(legend, false, false);
    if (title) title->setText("");
    return;
  }
  show(legend, true, false);
  // The swatch takes the colour the chart's line is drawn in. Without a history it keeps its old
  // colour, but the title is still set.
  if (swatch && history) swatch->setColor(history->GetLineColor());
  if (title) title->setText(kGraphTable[graph].title);
}

}  // namespace Tarnwick
