// Effect files that put objects of the wrong class where an effect keeps
// objects of one class (inputs saved by the fuzz harnesses): each loads
// through the real effect-file path with a clear error, and whatever loads
// plays, stops and goes away without a crash, a leak or undefined behaviour.
#include <gtest/gtest.h>

#include <string>

#include "EffectTestSupport.h"
#include "fxTestTarget.h"
#include "platform/gv/GvTestSupport.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/serial/gvObjSerial.h"

using namespace fxtest;

namespace {

struct Case {
  const char* name;
  const char* fixture;  // a file under tests/fixtures/fuzz, or null
  const char* text;     // the effect file itself when there is no fixture
  const char* error;    // part of the error logged, or null
};

const Case kCases[] = {
    {"KeyframeUnderInstance", "fuzz/obj_serial-ub-effect-instance-child-downcast.gvf", nullptr,
     "is not an effect instance"},
    {"StyleUnderInstance", "fuzz/obj_serial-segv-effect-instance-style-child.gvf", nullptr,
     "is not an effect instance"},
    {"ItemInstanceUnderInstance", nullptr,
     "Effect E { Loop = true; Instance { eiKeyframe::Instance { eiValueAnim { } } } eiValueAnim { } }\n",
     "is not an effect instance"},
    // Not an error: an effect inside an effect is simply not one of its items.
    {"EffectUnderEffect", nullptr,
     "Effect E { Loop = true; Effect F { eiValueAnim { Value = \"Alpha\"; } } eiValueAnim { } }\n", nullptr},
};

class EffectFuzzRegression : public gvtest::GvTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EffectFuzzRegression, LoadsWithAnErrorAndPlaysSafely) {
  const Case& c = GetParam();
  const std::string bytes = c.fixture ? readFile(fixture(c.fixture)) : std::string(c.text);
  ASSERT_FALSE(bytes.empty());
  writeFile("fx/case.gvf", bytes);
  gvtest::LogCapture log;
  gvObjSerial::install();
  mt_srand(7u, Effect::randomState());
  gvFileFactory* documents = new gvFileFactory;  // serves the data files by name

  // The effect asset's own loader, then a play on a target to its end.
  Effect::Info info(File::registerFilename("fx/case.gvf", true));
  Asset* asset = info._allocate();
  if (c.error) {
    EXPECT_TRUE(log.contains(c.error)) << log.text();
  }
  if (Effect* effect = static_cast<Effect*>(asset)) {
    fxTestTarget* target = new fxTestTarget;
    // Weak: the instance goes away by itself once it finished.
    ClassPtr<Effect::Instance> inst(effect->createInstance(target, nullptr, "case", 1u));
    for (int i = 0; i < 4 && inst; ++i) frame(target, 0.5f);
    if (inst) inst->stop();
    frame(target, 0.5f);
    target->destroy();
    info._release(effect);
  }

  // The same bytes as a list of root objects from a buffer.
  LinkedList<objSerial*, 0> list;
  std::string copy = bytes;
  if (objSerial::load(&list, reinterpret_cast<unsigned char*>(copy.data()), copy.size() + 1)) {
    for (auto* n = list.getHead(); n; n = n->next()) n->value()->destroy();
    list.reset();
  }
  documents->destroy();
}

INSTANTIATE_TEST_SUITE_P(Inputs, EffectFuzzRegression, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
