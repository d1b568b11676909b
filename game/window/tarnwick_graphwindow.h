// The graph window: up to four of the city's sixteen histories drawn as line
// charts over the last 12 months, 10 years or 10 decades, chosen by toggles,
// each with its legend. The choice carries over to the next opening.
#pragma once

#include "engine/ui/uiWindow.h"
#include "platform/state/State.h"

class ceValueChanged;
class uiFrame;
class uiRadioGroup;
class uiToggle;

namespace Tarnwick {

class goGraphInfo;
class uiLineChart;

class GraphWindow : public uiWindow {
  HX_CLASS(GraphWindow)
public:
  static constexpr int kGraphs = 16;
  static constexpr int kShown = 4;
  enum e_TimeSpan { kMonths = 0, kYears = 1, kDecades = 2 };

  GraphWindow();

  // The graphs shown at the last refresh, in order; -1 for none.
  static int _lastGraphSetting[kShown];

  // Shows the population graph when the city window asked for it, else the
  // graphs last chosen. 1.
  e_evResult Refresh(const StateEvent* ev);
  // Refreshes and pages to "...Page1". 1.
  e_evResult Show_ResPopHistory(const StateEvent* ev);

  e_evResult _onToggleChanged(const ceValueChanged* ev);
  // Another time span chosen: the charts are drawn again over it. Answers 1.
  e_evResult _onTimeSpanChanged(const ceValueChanged* ev);
  // Finds the elements (the first missing one fails) and hooks the toggles;
  // without a city it finds nothing and succeeds.
  bool _onNewParent() override;

  void _refresh();
  // Fills the chart from the history's ring of the current time span; the
  // chart in slot 0 also gets the year labels.
  void _refreshLineChart_Generic(int slot, const goGraphInfo* history, uiLineChart* chart);
  void _setupLegend(int graph, const goGraphInfo* history, int slot);

  // The history of graph j in the city (null without a city or history).
  static goGraphInfo* History(int graph);
  // The year labels of slot 0 for a date: (x, year) pairs; the count.
  static int YearLabels(int timeSpan, unsigned month, unsigned year, int x[5], int labels[5]);

  int getTimeSpan() const { return m_timeSpan; }
  uiLineChart* getChart(int j) const { return (j >= 0 && j < kGraphs) ? m_charts[j] : nullptr; }
  uiToggle* getToggle(int j) const { return (j >= 0 && j < kGraphs) ? m_toggles[j] : nullptr; }

private:
  uiLineChart* m_charts[kGraphs];
  uiToggle* m_toggles[kGraphs];
  uiRadioGroup* m_timeSpanGroup;
  uiFrame* m_noCharts;
  uiFrame* m_legends[kShown];
  int m_timeSpan;
};

}  // namespace Tarnwick
