// Value texts at work: 200 value texts in a window, each bound to an integer
// of its own source object, all of which change every frame; each frame the
// window's update polls every value, formats it with the language's digit
// groups and places it in its template. The anchor formats the same 200
// numbers with hxLang::number alone.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "config/hxLang.h"
#include "engine/ui/uiValueText.h"
#include "engine/ui/uiWindow.h"
#include "platform/effect/DeltaTime.h"
#include "platform/reflect/Namespace.h"

// A source object with one integer.
class BenchCounter : public objNamedNode {
  HX_CLASS(BenchCounter)
public:
  int m_count = 0;
};

HX_CLASS_IMPL(BenchCounter, objNamedNode) { REG_VALUE("Count", m_count); }

namespace {

constexpr int kTexts = 200;

// Wraps around like two's complement once the frames run long (no signed overflow).
int valueOf(int i, int frame) { return int(1000u * unsigned(i) + unsigned(frame) * 7919u); }

void BM_ValueTexts200_Ours(benchmark::State& state) {
  Namespace::initialize();
  hxLang::setLanguage(hxLang::GERMAN);
  uiFrame* root = new uiFrame;
  uiWindow* window = new uiWindow;
  window->_setName("bench");
  root->_addChild(window, nullptr);
  BenchCounter* counters[kTexts];
  const unsigned short templ[] = {'P', 'o', 'p', ' ', '<', 'v', 'a', 'l', 'u', 'e', '>', 0};
  for (int i = 0; i < kTexts; ++i) {
    char name[32], path[48];
    snprintf(name, sizeof name, "C%d", i);
    snprintf(path, sizeof path, "Window>C%d", i);
    counters[i] = new BenchCounter;
    counters[i]->_setName(name);
    window->_addChild(counters[i], nullptr);
    uiValueText* text = new uiValueText;
    text->setText(templ);
    text->setSource(path);
    text->setValue("Count");
    window->_addChild(text, nullptr);
  }
  for (int i = 0; i < 3; ++i) window->update(DeltaTime(1.0f / 30.0f));
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kTexts; ++i) counters[i]->m_count = valueOf(i, frame);
    window->update(DeltaTime(1.0f / 30.0f));
  }
  state.counters["texts"] = kTexts;
  root->destroy();
  hxLang::setLanguage(hxLang::ENGLISH);
}

void BM_ValueTexts200_Anchor(benchmark::State& state) {
  hxLang::setLanguage(hxLang::GERMAN);
  char buffer[512];
  int frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < kTexts; ++i) {
      hxLang::number(valueOf(i, frame), buffer, sizeof buffer);
      benchmark::DoNotOptimize(buffer);
    }
  }
  state.counters["texts"] = kTexts;
  hxLang::setLanguage(hxLang::ENGLISH);
}

BENCHMARK(BM_ValueTexts200_Ours);
BENCHMARK(BM_ValueTexts200_Anchor);

}  // namespace
