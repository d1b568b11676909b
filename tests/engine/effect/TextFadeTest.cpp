// The sequential fade-in: glyph timing by glyph and by word, the "Show"
// sound spacing the steps, alpha per update, a glyph of its own colour, a
// text that changes under the fade, the restore on stop, and targets that
// are no text.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <cstring>
#include <string>

#include "../ui/TextTestSupport.h"
#include "EffectItemFixture.h"
#include "engine/effect/eiTextEffect.h"
#include "engine/ui/uiText.h"
#include "snd_audx/sndHeadless.h"

namespace {

// A silent RIFF WAVE file of n samples, 8-bit mono at 100 Hz.
std::string wave(int samples) {
  auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  const std::string fmt = u16(1) + u16(1) + u32(100) + u32(100) + u16(1) + u16(8);
  const std::string body =
      "WAVEfmt " + u32(uint32_t(fmt.size())) + fmt + "data" + u32(uint32_t(samples)) + std::string(samples, '\x80');
  return "RIFF" + u32(uint32_t(body.size())) + body;
}

class TextFadeTest : public EffectItemFixture {
protected:
  void SetUp() override {
    EffectItemFixture::SetUp();
    if (HasFatalFailure()) return;
    writeImage("sheet.png", 200, 20);
    font = ref(writeText("test.fnt", uiTextTest::font({" ", "a", "b", "c"}, 0.05, 0.5)));
    writeText("half.wav", wave(50));
    text = new uiText;
    text->_setName("Words");
    ASSERT_TRUE(text->setFont(font));
    ASSERT_TRUE(root->_addChild(text, nullptr));
  }
  void show(const char16_t* s) {
    ASSERT_TRUE(text->_setText(uiTextTest::u(s)));
    text->updateTotalRect();
    ASSERT_NE(text->getTextData(), nullptr);
  }
  static std::string fade(const char* delay, const char* duration, const char* method, const char* sound = "") {
    return std::string("Effect E\n{\n\tteFadeInSequential Fade\n\t{\n\t\tFadeInDelay = ") + delay +
           ";\n\t\tFadeInDuration = " + duration + ";\n\t\tFadeMethod = " + method + ";\n" + sound + "\t}\n}\n";
  }
  static teFadeInSequential::Instance* fadeOf(Effect::Instance* fx) {
    objNode* c = fx ? fx->getChildren() : nullptr;
    return (c && hxNodeIsA(c, &teFadeInSequential::Instance::s_typeInfo)) ? static_cast<teFadeInSequential::Instance*>(c)
                                                                             : nullptr;
  }
  const sg::Text::Char& at(uint32_t i) const { return text->getChars()[i]; }

  HX_FILE_REF font = -1;
  uiText* text = nullptr;
  // The "Show" sound's length spaces the steps: a running module measures it.
  snd::HeadlessSound sound;
};

TEST_F(TextFadeTest, GlyphStepsAndTheirAlpha) {
  show(u"abc");
  ASSERT_EQ(text->getCharCount(), 3u);
  Effect::Instance* fx = play(text, fade("[0.1, 0.1]", "[0.2, 0.2]", "FADE_CHARS"));
  teFadeInSequential::Instance* f = fadeOf(fx);
  ASSERT_NE(f, nullptr);
  const float starts[3] = {0.1f, 0.4f, 0.7f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(f->m_charData[i].start, starts[i]);
    EXPECT_FLOAT_EQ(f->m_charData[i].duration, 0.2f);
  }
  EXPECT_FLOAT_EQ(f->getDuration(), 0.9f);
  // At 0.2 s: the first glyph half in, the others not yet.
  step(0.2f);
  EXPECT_NEAR(at(0).colour.a, 0.5f, 1e-5f);
  EXPECT_EQ(at(1).colour.a, 0.0f);
  EXPECT_TRUE(at(0).flags & uiText::CHAR_OWN_COLOR);
  EXPECT_TRUE(text->getTextData()->rebuild);
  step(0.3f);
  EXPECT_EQ(at(0).colour.a, 1.0f);
  EXPECT_NEAR(at(1).colour.a, 0.5f, 1e-5f);
  ClassPtr<teFadeInSequential::Instance> keep = f;
  step(0.5f);  // past 0.9 s: done, and the text as it was
  EXPECT_TRUE(!keep || keep->isDone());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(at(i).colour.a, 1.0f);
    EXPECT_FALSE(at(i).flags & uiText::CHAR_OWN_COLOR);
  }
}

TEST_F(TextFadeTest, WordsShareTheirStepAndASoundSpacesTheSteps) {
  show(u"ab ab ab");
  const uint32_t n = text->getCharCount();
  ASSERT_GE(n, 6u);
  // The 0.5 s sound outlasts the 0.2 s fade: each step waits 0.3 s more.
  // Every step's sound is made at once, so no repeat delay may refuse one.
  Effect::Instance* fx = play(text, fade("[0.1, 0.1]", "[0.2, 0.2]", "FADE_WORDS",
                                         "\t\teiSound Show { Sound = ~./half.wav; NoDuration = false; RepeatDelay = 0; }\n"));
  teFadeInSequential::Instance* f = fadeOf(fx);
  ASSERT_NE(f, nullptr);
  float expected = 0.0f, cursor = 0.0f;
  int steps = 0;
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(i);
    if (at(i).flags & uiText::CHAR_BREAK_BEFORE) {
      expected = cursor + 0.1f;
      cursor = expected + 0.5f;
      ++steps;
    }
    EXPECT_NEAR(f->m_charData[i].start, expected, 1e-5f);
  }
  EXPECT_GE(steps, 2);
  EXPECT_NEAR(f->getDuration(), cursor, 1e-5f);
  // One sound instance a step, under the fade.
  int sounds = 0;
  for (objNode* c = f->getChildren(); c; c = c->getNext()) ++sounds;
  EXPECT_EQ(sounds, steps);
  // Without the sound the steps follow at once.
  Effect::Instance* plain = play(text, fade("[0.1, 0.1]", "[0.2, 0.2]", "FADE_WORDS"), 1, "plain");
  ASSERT_NE(fadeOf(plain), nullptr);
  EXPECT_NEAR(fadeOf(plain)->getDuration(), 0.3f * float(steps), 1e-5f);
}

TEST_F(TextFadeTest, AGlyphOfItsOwnColourFadesToItsOwnAlpha) {
  show(u"<c=1,0,0,0.5>a</c>bc");
  ASSERT_EQ(text->getCharCount(), 3u);
  ASSERT_TRUE(at(0).flags & uiText::CHAR_OWN_COLOR);
  Effect::Instance* fx = play(text, fade("[0.0, 0.0]", "[1.0, 1.0]", "FADE_CHARS"));
  ASSERT_NE(fadeOf(fx), nullptr);
  step(0.5f);
  EXPECT_NEAR(at(0).colour.a, 0.25f, 1e-5f);
  EXPECT_FLOAT_EQ(at(0).colour.r, 1.0f);
  step(0.6f);
  EXPECT_NEAR(at(0).colour.a, 0.5f, 1e-5f);
  // Stopping mid-fade shows the text as it was.
  fx->destroy();
  Effect::Instance* again = play(text, fade("[0.0, 0.0]", "[1.0, 1.0]", "FADE_CHARS"), 1, "again");
  step(0.5f);
  EXPECT_NEAR(at(1).colour.a, 0.0f, 1e-5f);
  again->destroy();
  EXPECT_FLOAT_EQ(at(0).colour.a, 0.5f);
  EXPECT_TRUE(at(0).flags & uiText::CHAR_OWN_COLOR);
  EXPECT_FLOAT_EQ(at(1).colour.a, 1.0f);
  EXPECT_FALSE(at(1).flags & uiText::CHAR_OWN_COLOR);
}

TEST_F(TextFadeTest, ANewTextEndsTheFadeUntouched) {
  show(u"abc");
  Effect::Instance* fx = play(text, fade("[0.0, 0.0]", "[1.0, 1.0]", "FADE_CHARS"));
  ClassPtr<teFadeInSequential::Instance> f = fadeOf(fx);
  ASSERT_TRUE(f);
  step(0.1f);
  show(u"abcabc");
  ASSERT_EQ(text->getCharCount(), 6u);
  const sg::Text::Char before = at(0);
  step(0.1f);
  EXPECT_TRUE(!f || f->isDone());
  EXPECT_EQ(at(0).colour.a, before.colour.a);
  EXPECT_EQ(at(0).flags, before.flags);
}

TEST_F(TextFadeTest, OnlyATextIsATarget) {
  enSceneXform* target = node("NotText");
  Effect::Instance* fx = play(target, fade("[0.0, 0.0]", "[1.0, 1.0]", "FADE_CHARS"));
  EXPECT_EQ(fadeOf(fx), nullptr);
  step(0.1f);
}

}  // namespace
