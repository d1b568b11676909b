// Data files saved by the fuzz harnesses that named the program's services
// (the data-file factory, the graphics module) or a child its parent refuses:
// each is read as a spline file and as a list of root objects; the services
// stay as they were, the refused objects are freed, and a good spline still
// loads afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/scene/enSpline.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "gfx/sprite/SpriteTestSupport.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/input/inpModule.h"
#include "platform/object/objSerial.h"
#include "platform/style/StyleMapFactory.h"
#include "support/TestEnv.h"

namespace {

std::string readFixture(const char* name) {
  std::ifstream in(std::string(twtest::fixturesDir()) + "/fuzz/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Case {
  const char* fixture;  // under tests/fixtures/fuzz
  const char* logged;   // part of the log
};

const Case kCases[] = {
    {"obj_serial-gvfilefactory-in-spline.spl", "Class gvFileFactory is a service"},
    {"obj_serial-gvfilefactory-in-data-file.gvf", "Class gvFileFactory is a service"},
    {"obj_serial-gfxmodule-in-data-file.gvf", "Class gfxModule is a service"},
    // The point refuses the dialog: the dialog, which never started, is freed.
    {"obj_serial-leak-dialog-under-spline-point.spl", "refused a child of class 'wx::DialogModeless'"},
};

class SplineFuzzRegression : public SpriteTest, public ::testing::WithParamInterface<Case> {
protected:
  Spline* loadSpline(const std::string& path) {
    Spline::Info info;
    info.m_file = File::registerFilename(std::filesystem::absolute(path).string().c_str(), false);
    return dynamic_cast<Spline*>(info._allocate());
  }
};

TEST_P(SplineFuzzRegression, ServicesStayAndRefusedObjectsAreFreed) {
  const Case& c = GetParam();
  const std::string bytes = readFixture(c.fixture);
  ASSERT_FALSE(bytes.empty()) << c.fixture;
  gvFileFactory* const fileFactory = g_gvFileFactory;
  ASSERT_EQ(fileFactory, files);

  // As a spline file: refused or loaded without what was refused.
  if (Spline* s = loadSpline(writeText("case.spl", bytes))) s->destroy();

  // As root objects from a buffer, as the saved games are read.
  LinkedList<objSerial*, 0> list;
  std::string copy = bytes;
  objSerial::load(&list, reinterpret_cast<unsigned char*>(copy.data()), copy.size() + 1);
  for (auto* n = list.getHead(); n; n = n->next()) n->value()->destroy();
  list.reset();
  EXPECT_NE(logText().find(c.logged), std::string::npos) << logText();

  EXPECT_EQ(g_gvFileFactory, fileFactory);
  EXPECT_EQ(gfxInterface::s_module, module);
  Spline* good = loadSpline(std::string(twtest::fixturesDir()) + "/ui/visuals/track.spl");
  EXPECT_NE(good, nullptr) << logText();
  if (good) good->destroy();
}

INSTANTIATE_TEST_SUITE_P(Inputs, SplineFuzzRegression, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name;
                           for (const char* p = info.param.fixture; *p && *p != '.'; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A service made while another holds its global leaves the global alone,
// before and after it goes.
class ServiceGlobals : public SpriteTest {};

TEST_F(ServiceGlobals, AServiceDoesNotSeizeAHeldGlobal) {
  AssetFactory* effects = new EffectsFactory();
  StyleMapFactory* styles = new StyleMapFactory();
  inpModule* input = new inpModule();
  auto expectHeld = [&] {
    EXPECT_EQ(g_gvFileFactory, files);
    EXPECT_EQ(gfxInterface::s_module, module);
    EXPECT_EQ(EffectsFactory::get(), effects);
    EXPECT_EQ(StyleMapFactory::getCurrent(), styles);
    EXPECT_EQ(g_inp, input);
  };
  expectHeld();
  objNode* others[] = {new gvFileFactory(), new gfxModule(), new EffectsFactory(), new StyleMapFactory(),
                       new inpModule()};
  expectHeld();
  for (objNode* o : others) o->destroy();
  expectHeld();
  for (objNode* o : {static_cast<objNode*>(effects), static_cast<objNode*>(styles), static_cast<objNode*>(input)})
    o->destroy();
}

}  // namespace
