// System-font texts (Japanese, Korean, Simplified Chinese): the box is
// measured through the host's metrics in the face the text is drawn in, so
// a bold text gets the bold measure.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "VisualTestSupport.h"
#include "engine/ui/uiText.h"
#include "gfx/gfxOSFontMetrics.h"
#include "gfx/sg/sgText.h"
#include "platform/file/File.h"
#include "support/TestEnv.h"

namespace {

// Every character 10 pixels wide (15 in bold), lines 20 (30 in bold) high.
int fakeWidth(const char* utf8, bool bold) { return int(std::strlen(utf8)) * (bold ? 15 : 10); }
int fakeHeight(const char*, int, bool bold) { return bold ? 30 : 20; }
const gfxOSFontMetrics kFake{&fakeWidth, &fakeHeight};

class TextSystemFontTest : public VisualTest {
protected:
  void SetUp() override {
    VisualTest::SetUp();
    if (HasFatalFailure()) return;
    font = ref(std::filesystem::absolute(std::filesystem::path(twtest::fixturesDir()) / "gfx/font/dejavu.fnt").string());
    // The language needs its folder: locale/<name> under the working folder.
    oldDir = std::filesystem::current_path();
    std::filesystem::create_directories(std::filesystem::path(dir) / "locale" / hxLang::Info[hxLang::JAPANESE].name);
    std::filesystem::current_path(dir);
    old = File::getLanguage();
    ASSERT_TRUE(File::setLanguage(hxLang::JAPANESE)) << logText();
    gfxOSFont_setMetrics(&kFake);
  }
  void TearDown() override {
    gfxOSFont_setMetrics(nullptr);  // the engine tests run without a host
    File::setLanguage(old);
    std::filesystem::current_path(oldDir);
    VisualTest::TearDown();
  }
  hxLang::e_Id old = hxLang::NONE;
  std::filesystem::path oldDir;
  HX_FILE_REF font = -1;
};

TEST_F(TextSystemFontTest, TheBoxIsMeasuredInTheFaceTheTextIsDrawnIn) {
  struct Case {
    bool bold;
    float width;  // -1: measured across; else wrapped and measured down
    float boxW, boxH;
  };
  const Case kCases[] = {
      {false, -1.0f, 40.0f, 0.0f},
      {true, -1.0f, 60.0f, 0.0f},
      {false, 100.0f, 0.0f, 20.0f},
      {true, 100.0f, 0.0f, 30.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << (c.bold ? "bold" : "regular") << " at width " << c.width);
    auto* t = add<uiText>(c.width, -1.0f);
    ASSERT_TRUE(t->setFont(font)) << logText();
    t->setBoldFont(c.bold);
    t->print("abcd");
    step(0.0f);
    const sg::Text::Data* d = t->getTextData();
    ASSERT_NE(d, nullptr);
    ASSERT_NE(d->systemString, nullptr);
    EXPECT_EQ(d->systemBold, c.bold);
    if (c.boxW > 0.0f) {
      EXPECT_GE(t->getTextRect().width(), c.boxW);
      EXPECT_EQ(t->getTextWidth(), int(c.boxW));
    }
    if (c.boxH > 0.0f) {
      EXPECT_GE(t->getTextRect().height(), c.boxH);
    }
    t->destroy();
  }
}

}  // namespace
