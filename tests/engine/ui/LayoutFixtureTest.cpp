// The layout fixture as data: loaded from its file it places every element as
// the table beside it says, and mutated copies (numbers out of range,
// negative, huge; files cut short) load or fail cleanly without a non-finite
// number reaching any matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/ui/uiContainer.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/object/objSerial.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace {

// Loads a layout screen from disk through the file, reflection and serial services and checks
// where its elements end up. A test either loads the fixture itself or edits a copy of the text
// read in SetUp, writes it under a name that starts with the scratch prefix, and hands it to the
// same loader. That loader also runs the frames that place the elements, so positions and matrices
// can be read as soon as it returns. SetUp starts the services before it makes the factory, and
// TearDown destroys the factory before it shuts File down.
class LayoutFixture : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Namespace::initialize());
    ASSERT_TRUE(File::initialize(false));
    ASSERT_TRUE(gvFile::Initialize());
    ASSERT_TRUE(gvObjSerial::install());
    files = new gvFileFactory();
    path = std::filesystem::absolute(std::filesystem::path(twtest::fixturesDir()) / "ui/layouts/layouts.gvf").string();
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    text = all.str();
    ASSERT_FALSE(text.empty()) << path;
    // The process id keeps two test processes running at once from overwriting each other's
    // copies.
    scratch = (std::filesystem::temp_directory_path() / ("tw_layout_mutant_" + std::to_string(::getpid()))).string();
  }
  void TearDown() override {
    files->destroy();
    File::shutdown();
  }
  // Loads a file's screen and runs it for two frames; null when it did not load.
  uiElement* load(const std::string& file) {
    // The type passed here is what the static_cast below relies on.
    objSerial* o = objSerial::_load(File::registerFilename(file.c_str(), true), &uiElement::s_typeInfo);
    if (!o) return nullptr;
    uiElement* screen = static_cast<uiElement*>(o);
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(screen->update(DeltaTime(1.0f / 30.0f)));
    return screen;
  }
  static bool finite(const uiElement* e) {
    for (int i = 0; i < 16; ++i)
      if (!std::isfinite(e->getWsXform()[i]) || !std::isfinite(e->getLsXform()[i])) return false;
    // A child that is not an element, such as a layout, is skipped together with whatever lies
    // below it.
    for (objNode* c = e->getChildren(); c; c = c->getNext())
      if (hxNodeIsA(c, &uiElement::s_typeInfo) && !finite(static_cast<uiElement*>(c))) return false;
    return true;
  }

  gvFileFactory* files = nullptr;
  std::string path, text, scratch;
};

// Neighbours in the Centre, Right and Content runs lie 50 apart, those in Sorted 34. Right.A at 60
// is twice as far in as Centre.A at 30, because centring puts only half of the spare room in front
// of the run.
TEST_F(LayoutFixture, PlacesTheExampleRuns) {
  twtest::LogCapture log;
  uiElement* screen = load(path);
  ASSERT_NE(screen, nullptr);
  struct Case {
    const char* path;
    float x;
  };
  // Left edges in the frames' units (the frames sit inside a padding of 10).
  const Case cases[] = {{"Centre.A", 30}, {"Centre.B", 80}, {"Centre.C", 130}, {"Right.A", 60}, {"Right.B", 110},
                        {"Right.C", 160},  {"Content.A", 0}, {"Content.B", 50}, {"Content.C", 100}, {"Sorted.None", 0},
                        {"Sorted.OneA", 34}, {"Sorted.OneB", 68}, {"Sorted.Two", 102}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const uiElement* e = screen->find<uiElement>(c.path);
    ASSERT_NE(e, nullptr);
    Rectf r;
    e->getXformedRect(r);
    EXPECT_FLOAT_EQ(r.x0, c.x);
  }
  // The unedited fixture must load and run without a single logged line.
  EXPECT_EQ(log.text(), "");
  screen->destroy();
}

TEST_F(LayoutFixture, UnknownAlignmentKeepsTheDefault) {
  std::string copy = text;
  const size_t at = copy.find("AlignH = RIGHT");
  ASSERT_NE(at, std::string::npos);
  // 14 is the length of "AlignH = RIGHT". Only the first match is changed, and Right.A then shows
  // the effect: its edge is 0 instead of the 60 expected above.
  copy.replace(at, 14, "AlignH = SIDEWAYS");
  const std::string file = scratch + ".sideways.gvf";
  // The temporary stream closes at the end of this statement, so the text is on disk before load
  // opens the file.
  std::ofstream(file, std::ios::trunc) << copy;
  twtest::LogCapture log;
  uiElement* screen = load(file);
  std::filesystem::remove(file);
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(log.contains("SIDEWAYS"));
  Rectf r;
  screen->find<uiElement>("Right.A")->getXformedRect(r);
  EXPECT_FLOAT_EQ(r.x0, 0.0f) << "LEFT";
  screen->destroy();
}

// A 3 with 38 zeros is 3e38, just below the largest float of about 3.4e38. The number itself
// therefore reads as finite, and infinity could only come from arithmetic on it, such as doubling.
TEST_F(LayoutFixture, HugeValuesAreClampedNamingTheFile) {
  // The data files write a number in full, never with an exponent.
  const std::string huge = "3" + std::string(38, '0') + ".0";
  struct Case {
    std::string from, to;
    const char* logged;
  } cases[] = {
      {"Padding = [10.0, 10.0, 10.0, 10.0]", "Padding = [" + huge + ", 10.0, 10.0, 10.0]", "\"Padding\" = [3"},
      {"Position = [0.0, 40.0, 0.0]", "Position = [0.0, -" + huge + ", 0.0]", "\"Position\" = [0, -3"},
      {"uiElement A { Position = [5.0, 0.0, 0.0];", "uiElement A { Scale = [2000000.0, 1.0, 1.0];",
       "\"Scale\" = [2e+06, 1, 1] clamped"},
      {"Width = 50.0;", "Width = " + huge + ";", "\"Width\" = [3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    std::string copy = text;
    const size_t at = copy.find(c.from);
    ASSERT_NE(at, std::string::npos);
    // Each case starts from a fresh copy and changes the first match only, so one value at a time
    // is out of range.
    copy.replace(at, c.from.size(), c.to);
    const std::string file = scratch + ".huge" + std::to_string(&c - cases) + ".gvf";
    std::ofstream(file, std::ios::trunc) << copy;
    twtest::LogCapture log;
    uiElement* screen = load(file);
    std::filesystem::remove(file);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(finite(screen));
    EXPECT_TRUE(log.contains(std::filesystem::path(file).filename().string())) << log.text();
    EXPECT_TRUE(log.contains(c.logged)) << log.text();
    screen->destroy();
  }
}

// Every third decimal number of the fixture is replaced in turn by each of the eight texts. A
// mutant may fail to load, but one that loads must have finite matrices after two frames.
TEST_F(LayoutFixture, MutatedCopiesNeverPutNonFiniteNumbersInMatrices) {
  static const char* kNumbers[] = {"1e39", "-1e39", "-3.0", "0.0", "1e30", "-1.0",
                                   "300000000000000000000000000000000000000.0", "-300000000000000000000000000000000000000.0"};
  const std::regex number("-?[0-9]+\\.[0-9]+");
  std::vector<std::pair<size_t, size_t>> spots;
  // Only numbers with a decimal point match. The offsets refer to the unedited text and stay valid
  // because each mutant is a new copy of it.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), number); it != std::sregex_iterator(); ++it)
    spots.push_back({(size_t)it->position(), (size_t)it->length()});
  // Guards against a pattern or fixture change that would leave the loops with little to do.
  ASSERT_GT(spots.size(), 50u);
  twtest::LogCapture log;  // refusals are expected
  int loaded = 0, runs = 0;
  for (size_t i = 0; i < spots.size(); i += 3) {
    for (const char* replacement : kNumbers) {
      std::string mutant = text;
      mutant.replace(spots[i].first, spots[i].second, replacement);
      // Every seventh run is also cut: at i = 0 to 1/11 of its length, at i = 9 to 10/11. As 7 and
      // 8 share no factor, the cut falls on a different replacement each time.
      if ((runs++ % 7) == 0) mutant.resize(mutant.size() * (i % 10 + 1) / 11);  // cut short as well
      // A name of its own each time: loaded files may be kept by name.
      const std::string file = scratch + "." + std::to_string(runs) + ".gvf";
      std::ofstream(file, std::ios::trunc) << mutant;
      SCOPED_TRACE(std::to_string(i) + " " + replacement);
      uiElement* screen = load(file);
      std::filesystem::remove(file);
      if (screen) {
        ++loaded;
        EXPECT_TRUE(finite(screen));
        // The result does not matter; the point query only has to return on the mutated geometry.
        screen->trace({100, 100});
        screen->destroy();
      }
    }
  }
  // Without this the test would pass even if every mutant were refused.
  EXPECT_GT(loaded, 0);
}

}  // namespace
