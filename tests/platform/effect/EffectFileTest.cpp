// Effects loaded from data files through their maps: shared assets, values
// of every item kind, and files that are missing or of another class.
#include <gtest/gtest.h>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"

using namespace fxtest;

namespace {

// Plays an effect read from a data file through the maps of test targets, and checks that absent
// or unsuitable files give no effect. The text below is written to disk by a test, fileMap points
// a map at it, and addEffect then starts it by the map's name. The fixture's two factories must
// exist before a map asks for its effect and must outlive the targets.
const char kFade[] =
    "Effect Fade\n"
    "{\n"
    "  Timescale = [2.0, 2.0];\n"
    "  eiValueAnim\n"
    "  {\n"
    "    Value = \"Alpha\";\n"
    "    eiKeyframe\n"
    "    {\n"
    "      DurationIn = [1.0, 1.0]; Duration = [1.0, 1.0]; DurationOut = [1.0, 1.0];\n"
    "      eiKeyframe::TargetValue { Value = 1.0; }\n"
    "    }\n"
    "  }\n"
    "  eiValueAnim\n"
    "  {\n"
    "    Value = \"Colour\";\n"
    "    eiValueAnim::ValueIndex { Index = 3; }\n"
    "    eiKeyframe\n"
    "    {\n"
    "      Mode = MULTIPLY; Duration = [3.0, 3.0];\n"
    "      eiKeyframe::TargetValue { Value = [0.5, 0.5, 0.5, 0.5]; }\n"
    "    }\n"
    "  }\n"
    "}\n";

class EffectFileTest : public gvtest::GvTest {
protected:
  void SetUp() override {
    GvTest::SetUp();
    gvObjSerial::install();
    // A fixed seed makes any random draw by the effects repeatable.
    mt_srand(99u, Effect::randomState());
    m_files = new gvFileFactory;
    m_effects = new EffectsFactory;
  }
  // Takes things down in the reverse order of SetUp, with the effects going before the file
  // factory.
  void TearDown() override {
    m_effects->destroy();
    m_files->destroy();
    GvTest::TearDown();
  }
  EffectMap* fileMap(EffectTarget* target, const char* name, const char* path) {
    EffectMap* m = new EffectMap;
    m->_setName(name);
    EXPECT_TRUE(target->addEffectMap(m));
    // As loading a map's "File" value does.
    HX_FILE_REF file = File::registerFilename(path, true);
    // The setter receives the value through a pointer, so file must stay alive until set returns.
    u_ValueData d;
    d.word = 0;
    d.file = &file;
    EXPECT_TRUE(EffectMap::s_typeInfo.getValue("File")->set(m, d));
    return m;
  }
  gvFileFactory* m_files = nullptr;
  EffectsFactory* m_effects = nullptr;
};

TEST_F(EffectFileTest, MapsShareTheLoadedEffectAndPlayIt) {
  writeFile("fx/fade.gvf", kFade);
  fxTestTarget* a = new fxTestTarget;
  fxTestTarget* b = new fxTestTarget;
  EffectMap* ma = fileMap(a, "Fade", "fx/fade.gvf");
  EffectMap* mb = fileMap(b, "Fade", "fx/fade.gvf");
  ASSERT_NE(ma->getEffect(), nullptr);
  // Two maps on different targets name the same path, so they get one Effect, and the factory
  // holds a single node.
  EXPECT_EQ(ma->getEffect(), mb->getEffect());
  EXPECT_STREQ(ma->getEffect()->getName(), "Fade");
  EXPECT_EQ(m_effects->getNodeCount(), 1);

  Effect::Instance* inst = a->addEffect("Fade");
  ASSERT_NE(inst, nullptr);
  EXPECT_FLOAT_EQ(inst->getTimeScale(), 2.0f);
  // Not divided by the time scale: Alpha's keyframe lasts 1 + 1 + 1 seconds and Colour's lasts 3.
  EXPECT_FLOAT_EQ(inst->getComputedDuration(), 3.0f);
  frame(a, 0.25f);  // 0.5 s of the effect's clock
  // Half of the 1 second DurationIn has passed, so Alpha is halfway to its target of 1.0.
  EXPECT_FLOAT_EQ(a->m_alpha, 0.5f);
  EXPECT_FLOAT_EQ(a->m_colour[0], 1.0f);
  EXPECT_FLOAT_EQ(a->m_colour[3], 0.5f);  // 1 x 0.5, only the fourth element
  a->destroy();
  b->destroy();
}

TEST_F(EffectFileTest, MissingOrForeignFilesPlayNothing) {
  // A file that exists and holds an object, but of a class other than Effect.
  writeFile("fx/tree.gvf", "objNamedTree NotAnEffect { }\n");
  fxTestTarget* t = new fxTestTarget;
  EffectMap* missing = fileMap(t, "Missing", "fx/absent.gvf");
  EffectMap* foreign = fileMap(t, "Foreign", "fx/tree.gvf");
  EXPECT_EQ(missing->getEffect(), nullptr);
  EXPECT_EQ(foreign->getEffect(), nullptr);
  EXPECT_EQ(t->addEffect("Missing"), nullptr);
  EXPECT_EQ(t->addEffect("Foreign"), nullptr);
  // The refused calls must not leave a half-made instance attached to the target.
  EXPECT_EQ(t->getFirstEffect(), nullptr);
  t->destroy();
}

}  // namespace
