// Text layout at work: a text element of 10,000 glyphs (the fixture font's
// first animation, words of 3 to 9 letters) in a box 400 pixels wide, with
// word wrap and justification, laid out again each iteration: once plain and
// once with every word inside a colour tag and every fifth inside a second
// colour run, so the layout reads tags as it walks. Each layout places the
// glyphs measured by the one before (the box is laid out again), and the
// Remeasured forms measure them again each time. The anchor wraps the same
// plain text greedily and justifies it over a table of advances taken from the
// same font beforehand: the floor of any layout walking the text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/ui/uiText.h"
#include "gfx/gfxModule.h"
#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/reflect/Namespace.h"
#include "platform/serial/gvObjSerial.h"

namespace {

constexpr int kGlyphs = 10000;
constexpr float kBoxWidth = 400.0f;

// The words of the text, the same for every run.
std::vector<std::string> words() {
  std::vector<std::string> out;
  uint32_t seed = 12345;
  auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  int glyphs = 0;
  while (glyphs < kGlyphs) {
    std::string w(3 + next() % 7, 'a');
    if (glyphs + (int)w.size() > kGlyphs) w.resize(kGlyphs - glyphs);
    for (char& c : w) c = (char)('a' + next() % 26);
    glyphs += (int)w.size();
    out.push_back(w);
  }
  return out;
}

std::vector<unsigned short> units(const std::string& s) {
  std::vector<unsigned short> out(s.begin(), s.end());
  out.push_back(0);
  return out;
}

std::vector<unsigned short> plainText() {
  std::string s;
  for (const std::string& w : words()) s += (s.empty() ? "" : " ") + w;
  return units(s);
}

std::vector<unsigned short> markupText() {
  std::string s;
  int i = 0;
  for (const std::string& w : words()) {
    if (!s.empty()) s += ' ';
    const std::string run = "<c=1,0.5," + std::to_string(i % 10) + ">" + w + "</c>";
    s += (i % 5 == 0) ? "<c=0,0,1,0.5>" + run + "</c>" : run;
    ++i;
  }
  return units(s);
}

// The engine layers a font needs, without a device; made once for the run.
struct Fonts {
  HX_FILE_REF file = -1;
  Fonts() {
    if (!Namespace::initialize() || !File::initialize(false) || !gvFile::Initialize() || !gvObjSerial::install()) return;
    new gvFileFactory();
    auto* module = new gfxModule();
    if (!module->_initialize()) return;
    file = File::registerFilename(TW_FIXTURES_DIR "/gfx/font/dejavu.fnt", false);
  }
};

Fonts& fonts() {
  static Fonts s_fonts;
  return s_fonts;
}

// remeasure: each layout measures the glyphs again, as after a change of
// text, entries, font or scale (otherwise a layout keeps what the previous
// one measured, as when only the box changes).
void layout(benchmark::State& state, const std::vector<unsigned short>& source, bool remeasure = false) {
  uiText* text = new uiText;
  text->_setName("bench");
  if (fonts().file < 0 || !text->setFont(fonts().file) || !text->getFont()) {
    state.SkipWithError("no fixture font");
    text->destroy();
    return;
  }
  text->setWordWrap(true);
  text->setJustify(uiText::JUSTIFY);
  text->setWidth(kBoxWidth);
  text->setHeight(-1.0f);
  text->_setText(source.data());
  text->updateTotalRect();
  if (text->getCharCount() != (uint32_t)kGlyphs) {
    state.SkipWithError("the text does not hold 10,000 glyph entries");
    text->destroy();
    return;
  }
  for (auto _ : state) {
    if (remeasure) text->_forgetLayout();
    text->updateTotalRect();
    benchmark::DoNotOptimize(text->getChars());
  }
  state.counters["lines"] = text->getTextRect().height() / text->getLineHeight();
  state.counters["glyphs/s"] = benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
  text->destroy();
}

void BM_TextLayout10k_Plain(benchmark::State& state) { layout(state, plainText()); }
void BM_TextLayout10k_Markup(benchmark::State& state) { layout(state, markupText()); }
void BM_TextLayout10k_PlainRemeasured(benchmark::State& state) { layout(state, plainText(), true); }
void BM_TextLayout10k_MarkupRemeasured(benchmark::State& state) { layout(state, markupText(), true); }

// Greedy wrap and justification over a precomputed advance table.
void BM_TextLayout10k_Anchor(benchmark::State& state) {
  uiText* probe = new uiText;
  if (fonts().file < 0 || !probe->setFont(fonts().file) || !probe->getFont()) {
    state.SkipWithError("no fixture font");
    probe->destroy();
    return;
  }
  const gfxFont* font = probe->getFont();
  float advance[128] = {}, lead[128] = {}, width[128] = {};
  for (unsigned short c = 32; c < 128; ++c) {
    Vec2f dims{0.0f, 0.0f};
    float p = 0.0f, q = 0.0f;
    font->getCharDims(0, c, 0, dims);
    font->getCharSpacing(0, c, p, q);
    lead[c] = p;
    width[c] = dims.x;
    advance[c] = p + dims.x + q;
  }
  const std::vector<unsigned short> text = plainText();
  std::vector<float> x0(kGlyphs), x1(kGlyphs), y(kGlyphs);
  std::vector<uint8_t> breakBefore(kGlyphs), lineStart(kGlyphs);
  Vec2f space{0.0f, 0.0f};
  font->getCharDims(0, ' ', 0, space);
  const float lineStep = space.y;
  size_t lines = 0;
  for (auto _ : state) {
    // Wrap: place glyphs; past the box, move the current word to a new line.
    float penX = 0.0f, penY = 0.0f;
    int k = 0, wordStart = 0;
    bool pendingBreak = false;
    for (size_t i = 0; text[i]; ++i) {
      const unsigned short c = text[i];
      if (c == ' ') {
        penX += advance[' '];
        pendingBreak = true;
        continue;
      }
      breakBefore[k] = pendingBreak;
      lineStart[k] = k == 0;
      if (pendingBreak) wordStart = k;
      pendingBreak = false;
      x0[k] = penX + lead[c];
      x1[k] = x0[k] + width[c];
      y[k] = penY;
      penX += advance[c];
      if (penX > kBoxWidth && wordStart > 0 && !lineStart[wordStart]) {
        const float dx = x0[wordStart];
        penY += lineStep;
        for (int m = wordStart; m <= k; ++m) {
          x0[m] -= dx;
          x1[m] -= dx;
          y[m] = penY;
        }
        lineStart[wordStart] = 1;
        penX = x1[k] + (advance[c] - lead[c] - width[c]);
      }
      ++k;
    }
    // Justify every line but the last.
    lines = 0;
    for (int start = 0; start < k;) {
      int end = start + 1;
      while (end < k && !lineStart[end]) ++end;
      ++lines;
      if (end < k) {
        int gaps = 0;
        for (int m = start + 1; m < end; ++m) gaps += breakBefore[m];
        if (gaps) {
          const float step = (kBoxWidth - x1[end - 1]) / (float)gaps;
          float offset = 0.0f;
          for (int m = start + 1; m < end; ++m) {
            if (breakBefore[m]) offset += step;
            x0[m] += offset;
            x1[m] += offset;
          }
        }
      }
      start = end;
    }
    benchmark::DoNotOptimize(x0.data());
    benchmark::DoNotOptimize(x1.data());
    benchmark::DoNotOptimize(y.data());
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = (double)lines;
  state.counters["glyphs/s"] = benchmark::Counter(kGlyphs, benchmark::Counter::kIsIterationInvariantRate);
  probe->destroy();
}

BENCHMARK(BM_TextLayout10k_Plain);
BENCHMARK(BM_TextLayout10k_Markup);
BENCHMARK(BM_TextLayout10k_PlainRemeasured);
BENCHMARK(BM_TextLayout10k_MarkupRemeasured);
BENCHMARK(BM_TextLayout10k_Anchor);

}  // namespace
