// A line chart element: one data set drawn as a line list from its samples,
// an x axis with its ticks, and axis labels placed along it. The lists are
// built in chart units (values upwards from the axis) and scaled into the
// element's rectangle when it is laid out.
#pragma once

#include "engine/ui/uiContainer.h"
#include "math/RGBAf.h"
#include "math/Vec2f.h"

class enLineList;

namespace Tarnwick {

class uiLineChart : public uiContainer {
  HX_CLASS(uiLineChart)
public:
  uiLineChart();
  ~uiLineChart() override;

  // Starts a data set of `count` zeroed samples over the ranges (each kept as
  // its smaller and larger number) in the colour; the old set is dropped.
  void beginDataSet(const Vec2f& xRange, const Vec2f& yRange, unsigned count, const RGBAf& colour);
  // Stores a sample (ignored outside the set) and widens the sample extent.
  void addSample(unsigned index, const Vec2f& sample);
  // Joins the samples with lines (x mirrored when flipped) and asks for a
  // new layout.
  void endDataSet(bool flip);
  // Starts an axis of `count` ticks; the old axis is dropped.
  void beginXAxis(unsigned count, const RGBAf& colour);
  void addXAxisTick(unsigned index, float x);
  // Draws the ticks downwards from the axis and the axis itself.
  void endXAxis(bool flip);
  // A label text at x along the axis; only on a chart with an axis.
  void addXAxisLabel(int x, const RGBAf& colour, const unsigned short* text);
  // Destroys every axis label.
  void resetLabels();

  void destroy() override;
  void _buildTotalRect() override;

  // Read by tests and tools.
  enLineList* getDataLines() const { return m_dataLines; }
  enLineList* getAxisLines() const { return m_axisLines; }
  unsigned getSampleCount() const { return m_sampleCount; }
  const Vec2f& getSample(unsigned i) const { return m_samples[i]; }
  // The scale the layout gives the lists: rectangle over the sample extent
  // and the y range, each taken as 1 when empty.
  Vec2f getChartScale() const;

private:
  void _freeSamples();
  void _freeTicks();
  void _changed();

  Vec2f m_xRange, m_yRange;         // (min, max)
  Vec2f m_sampleMin, m_sampleMax;   // running extent of the samples
  RGBAf m_dataColour;
  unsigned m_sampleCount;
  Vec2f* m_samples;
  enLineList* m_dataLines;
  RGBAf m_axisColour;
  Vec2f m_tickMin, m_tickMax;
  unsigned m_tickCount;
  float* m_ticks;
  enLineList* m_axisLines;
  bool m_dataChanged;
  bool m_flipped;
  bool m_labelsChanged;
};

}  // namespace Tarnwick
