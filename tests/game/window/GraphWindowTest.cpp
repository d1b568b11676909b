// The graph window on a headless city: rings read oldest to newest, the year
// labels of the first chart only, at most four graphs chosen, the choice kept
// for the next opening, and a history of all zeros drawn at a finite scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/scene/enLineList.h"
#include "engine/ui/uiRadioGroup.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiToggle.h"
#include "gfx/sg/sgLineList.h"
#include "WindowTestSupport.h"
#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/core/tarnwick_gographinfo.h"
#include "game/shell/CityTestSupport.h"
#include "game/window/tarnwick_graphwindow.h"
#include "game/window/tarnwick_uilinechart.h"

using namespace Tarnwick;
using wintest::add;
using wintest::text8;

namespace {

const char* const kToggles[GraphWindow::kGraphs] = {
    "Funds",   "CrimeRate", "LandValue",  "Water",    "Pollution",          "Power",    "Residents",      "Health",
    "Education", "Traffic", "CitySize",   "NationalPopulation", "Commerce", "Industry", "Unemployement", "Approval"};

class GraphWindowTest : public shelltest::CityTest {
protected:
  void SetUp() override {
    CityTest::SetUp();
    for (int& g : GraphWindow::_lastGraphSetting) g = -1;
    root = new uiContainer;
    open();
  }
  void TearDown() override {
    root->destroy();
    CityTest::TearDown();
  }
  // A window with every element, attached to the root.
  void open() {
    if (window) window->destroy();
    window = new GraphWindow;
    span = add<uiRadioGroup>(window, "TimeSpan");
    add<uiFrame>(window, "NoCharts");
    for (int j = 0; j < GraphWindow::kGraphs; ++j) {
      uiLineChart* c = add<uiLineChart>(window, ("LC_" + std::to_string(j + 1)).c_str());
      c->setWidth(110.0f);
      c->setHeight(50.0f);
      add<uiToggle>(window, kToggles[j]);
    }
    for (int s = 1; s <= GraphWindow::kShown; ++s) {
      uiFrame* legend = add<uiFrame>(window, ("Legend_" + std::to_string(s)).c_str());
      add<uiSprite>(legend, "Swatch");
      add<uiText>(legend, "Title");
    }
    ASSERT_TRUE(root->_addChild(window, nullptr));
  }
  void setSpan(int value) {
    Value v;
    ValueType t(VAL_INT32, 1);
    v.setup(&t, MEM_OBJECT);
    v.data.data.i32 = value;
    span->setValue(&v, ~0u);
    v.reset(MEM_OBJECT);
  }
  std::vector<std::string> labels(const uiLineChart* c, std::vector<int>* xs = nullptr) {
    std::vector<std::string> out;
    for (uiText* t = c->findChild<uiText>(); t; t = c->findChild<uiText>(t)) {
      out.push_back(text8(t));
      int x = -1;
      if (xs && t->findChild<objVariable>() && t->findChild<objVariable>()->get(x)) xs->push_back(x);
    }
    return out;
  }

  uiContainer* root = nullptr;
  GraphWindow* window = nullptr;
  uiRadioGroup* span = nullptr;
};

TEST_F(GraphWindowTest, RingsReadOldestFirstAndOnlyTheFirstChartIsLabelled) {
  goCity* city = sim.GetCity();
  goGraphInfo* funds = GraphWindow::History(0);
  ASSERT_NE(funds, nullptr);
  funds->SetMaxValue(100);
  for (uint32_t v = 1; v <= 12; ++v) funds->SetMonthData(v);
  city->SetSimDate(cRZDate(3u, 10u, 1950u).DayNumber());

  setSpan(GraphWindow::kMonths);
  window->getToggle(0)->setToggled(true, nullptr);
  uiLineChart* chart = window->getChart(0);
  ASSERT_EQ(chart->getSampleCount(), 12u);
  EXPECT_EQ(chart->getSample(0).y, 1.0f);
  EXPECT_EQ(chart->getSample(11).y, 12.0f);
  std::vector<int> xs;
  EXPECT_EQ(labels(chart, &xs), std::vector<std::string>{"1950"});
  EXPECT_EQ(xs, std::vector<int>{2});

  // Years: two labels; the second chart shown has none.
  setSpan(GraphWindow::kYears);
  window->getToggle(1)->setToggled(true, nullptr);
  xs.clear();
  EXPECT_EQ(labels(chart, &xs), (std::vector<std::string>{"1940", "1948"}));
  EXPECT_EQ(xs, (std::vector<int>{0, 8}));
  EXPECT_TRUE(labels(window->getChart(1)).empty());
  EXPECT_EQ(GraphWindow::_lastGraphSetting[0], 0);
  EXPECT_EQ(GraphWindow::_lastGraphSetting[1], 1);
  EXPECT_EQ(GraphWindow::_lastGraphSetting[2], -1);
}

TEST_F(GraphWindowTest, FourGraphsDisableTheRestAndTheChoiceComesBack) {
  for (int j : {2, 5, 9, 14}) window->getToggle(j)->setToggled(true, nullptr);
  int enabled = 0;
  for (int j = 0; j < GraphWindow::kGraphs; ++j) enabled += window->getToggle(j)->isEnabled();
  EXPECT_EQ(enabled, 4);
  window->getToggle(9)->setToggled(false, nullptr);
  for (int j = 0; j < GraphWindow::kGraphs; ++j) EXPECT_TRUE(window->getToggle(j)->isEnabled()) << j;

  // Closed and opened again: Refresh turns the last graphs back on.
  open();
  EXPECT_EQ(window->Refresh(nullptr), EV_RESULT_HANDLED);
  for (int j = 0; j < GraphWindow::kGraphs; ++j)
    EXPECT_EQ(window->getToggle(j)->isToggled(), j == 2 || j == 5 || j == 14) << j;
  EXPECT_TRUE(window->getChart(14)->isRenderOn());
  EXPECT_FALSE(window->getChart(9)->isRenderOn());
}

TEST_F(GraphWindowTest, AHistoryOfZerosDrawsAtAFiniteScale) {
  goGraphInfo* crime = GraphWindow::History(1);
  ASSERT_NE(crime, nullptr);
  ASSERT_TRUE(crime->init(0));
  setSpan(GraphWindow::kDecades);
  window->getToggle(1)->setToggled(true, nullptr);
  uiLineChart* chart = window->getChart(1);
  chart->_buildTotalRect();
  ASSERT_FALSE(chart->getTotalRect().isEmpty());
  const Vec2f s = chart->getChartScale();
  EXPECT_TRUE(std::isfinite(s.x) && std::isfinite(s.y));
  ASSERT_NE(chart->getDataLines(), nullptr);
  EXPECT_EQ(chart->getDataLines()->getScale().y, 50.0f);
  EXPECT_EQ(labels(chart).size(), 5u);

  // A chart of one sample has no x extent either.
  uiLineChart* lone = add<uiLineChart>(root, "Lone");
  lone->setWidth(100.0f);
  lone->setHeight(40.0f);
  lone->beginDataSet(Vec2f(1, 1), Vec2f(0, 0), 1, RGBAf::Grey);
  lone->addSample(0, Vec2f(0, 0));
  lone->endDataSet(false);
  lone->_buildTotalRect();
  EXPECT_TRUE(std::isfinite(lone->getChartScale().x));
}

// Values beyond the chart's y range (a month above the history's maximum,
// a negative one) are cut at the chart's edges: no line leaves the chart.
TEST_F(GraphWindowTest, LinesAreClippedToTheirChart) {
  uiLineChart* chart = add<uiLineChart>(root, "Clipped");
  chart->setWidth(120.0f);
  chart->setHeight(50.0f);
  const float values[6] = {5, 15, -5, 20, 25, 8};
  chart->beginDataSet(Vec2f(1, 6), Vec2f(0, 10), 6, RGBAf::Grey);
  for (unsigned i = 0; i < 6; ++i) chart->addSample(i, Vec2f(float(i), values[i]));
  chart->endDataSet(false);
  chart->_buildTotalRect();
  auto* data = static_cast<sg::LineList::Data*>(chart->getDataLines()->getSgData());
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->count, 5);
  struct Case {
    float x0, y0, x1, y1;  // chart units, y drawn upwards (negated)
  };
  const Case kCases[5] = {
      {0.0f, -5.0f, 0.5f, -10.0f},  // leaves through the top
      {1.25f, -10.0f, 1.75f, 0.0f},  // comes back down and leaves through the bottom
      {2.2f, 0.0f, 2.6f, -10.0f},     // up from the bottom and out through the top
      {3.0f, -10.0f, 3.0f, -10.0f}, // wholly above: nothing drawn
      {4.0f + 15.0f / 17.0f, -10.0f, 5.0f, -8.0f},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const sg::Line& l = data->items[i];
    EXPECT_NEAR(l.from.x, kCases[i].x0, 1e-4f);
    EXPECT_NEAR(l.from.y, kCases[i].y0, 1e-4f);
    EXPECT_NEAR(l.to.x, kCases[i].x1, 1e-4f);
    EXPECT_NEAR(l.to.y, kCases[i].y1, 1e-4f);
  }
}

}  // namespace
