// tw-render ui: a hierarchy layout run in the headless UI harness under the
// 480 by 320 view, an input script replayed frame by frame, the screen
// written as an image; --outline draws the elements' outlines with the
// cursor-focus chain (yellow) and the focused control (green) marked, --log
// prints what the recorder saw and the cursor-focus chain; --lang serves the
// layout's files and translations in another language; --city SIDE runs the
// layout over a new city of that side (seeded by --seed, grown --days days at
// top speed before the layout loads, then paused), as the game shows it;
// --script FILE gives that city's game a tutorial or scenario script, which
// the city window takes when it binds the city; --dump-tool prints the city
// window's active tool after the frames: its area, cost and flags, and each
// handle and warning it made with its style and size.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/app/enApplication.h"
#include "engine/scene/enLineList.h"
#include "engine/ui/uiDragButton.h"
#include "engine/ui/uiRenderTargetScene.h"
#include "engine/ui/uiWindow.h"
#include "game/city/tarnwick_gocity.h"
#include "game/shell/tarnwick_game.h"
#include "game/tools/tarnwick_citytool_moveable.h"
#include "game/tools/tarnwick_tutorialscript.h"
#include "game/window/tarnwick_citywindow.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "support/gfx/gfxTestPattern.h"
#include "platform/app/HeadlessApp.h"
#include "platform/asset/AssetFactory.h"
#include "platform/effect/EffectsFactory.h"
#include "platform/style/StyleMapFactory.h"
#include "platform/file/File.h"
#include "platform/state/State.h"
#include "platform/state/StateMachine.h"
#include "platform/strings/StrTable.h"
#include "platform_linux/Platform.h"
#include "platform_linux/iPhoneRandomSeed.h"
#include "support/UiHarness.h"
#include "twRender.h"

namespace {

const int kMaxUiFrames = 10000;
// How long the first frame waits for a window that a state loads on a thread.
const int kLoadWaitMs = 20000;

bool uiUsage() {
  std::fprintf(twRenderUsageStream(),
               "usage: tw-render ui LAYOUT.gvf [--input SCRIPT] [--frames N] [--outline] [--log] [--lang CODE]\n"
               "                    [--city SIDE [--seed S] [--days N] [--script FILE]] [--dump-tool] --out FILE\n"
               "  runs the hierarchy of LAYOUT in the headless harness (480 x 320, frames of\n"
               "  1/30 s): the script's lines (FRAME touch began|moved|ended X Y [taps N],\n"
               "  FRAME axes DEVICE.INPUT X Y, in window pixels; FRAME type \"TEXT\",\n"
               "  FRAME backspace, FRAME return on the device keyboard) at their frames, then N more\n"
               "  frames (1 by default, at most %d); writes the screen to FILE (png);\n"
               "  --outline marks the elements, the cursor-focus chain and the focused\n"
               "  control; --log prints the recorded events, commands and state functions;\n"
               "  --lang CODE (a device code such as fr, ja, cn, or a name such as JAPANESE)\n"
               "  loads the layout in that language: its files from locale/, its texts\n"
               "  translated by data/translations.str; --city SIDE (32 to 256, a multiple\n"
               "  of 32) makes a new city first (seed S, 1 by default), runs it N days\n"
               "  at top speed (0 by default) and pauses it; --script FILE gives its game that\n"
               "  tutorial or scenario script; --dump-tool prints the city window's active tool\n"
               "  (class, area in cells, cost, flags) and the handles and warning it made\n"
               "  (name, style, whether the style resolved, size, shown or hidden)\n",
               kMaxUiFrames);
  return false;
}

struct UiOptions : twRenderArgs {
  const char* input = nullptr;
  const char* script = nullptr;
  bool outline = false;
  bool log = false;
  bool dumpTool = false;
  hxLang::e_Id lang = hxLang::NONE;
  int city = 0;
  int seed = 1;
  int days = 0;
};

// The language of a two-letter device code ("fr", "ja"...) or of an
// identifier name ("FRENCH", any case); NONE for anything else.
hxLang::e_Id languageOf(const char* code) {
  if (std::strlen(code) == 2) {
    auto lower = [](char c) { return uint32_t(uint8_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)); };
    return wx::Application::s_languageFromCode((lower(code[0]) << 24) | (lower(code[1]) << 16) | 0x2020u,
                                               hxLang::NONE);
  }
  return hxLang::GetId(code);
}

// The language a run loads its layout in, as the headless application
// switches: English without language files is the bundle itself; the string
// table is read through the language's files. Restored when it goes.
class Language {
public:
  Language() = default;
  Language(const Language&) = delete;
  Language& operator=(const Language&) = delete;
  ~Language() {
    if (!m_set) return;
    delete m_table;
    File::setLanguage(hxLang::NONE);
    hxLang::setLanguage(hxLang::ENGLISH);
  }

  bool set(hxLang::e_Id id) {
    m_set = true;
    const char* name = hxLang::Info[id].name;
    if (id == hxLang::ENGLISH && !HeadlessApp::s_hasLanguageFiles(id)) {
      File::setLanguage(hxLang::NONE);
    } else if (!File::setLanguage(id)) {
      std::fprintf(stderr, "tw-render: no locale/%s folder or archive for --lang\n", name);
      return false;
    }
    hxLang::setLanguage(id);
    m_table = new StrTable(127);
    g_strTable = m_table;
    if (!m_table->load(File::registerFilename(StrTable::sc_translationsFile, true)))
      std::fprintf(stderr, "tw-render: %s not loaded for %s; texts stay untranslated\n",
                   StrTable::sc_translationsFile, name);
    return true;
  }

private:
  bool m_set = false;
  StrTable* m_table = nullptr;
};

// The spline factory the layout's spline lines load through, as the
// application makes it, when no application has made one; gone after the
// hierarchy that uses it.
// The effects factory for the run, unless one is current: the layouts' effect
// maps ("Pressed", "Toggled", a meter's "Value") load their effects through it.
class Effects {
public:
  Effects() : m_own(EffectsFactory::get() ? nullptr : new EffectsFactory) {}
  Effects(const Effects&) = delete;
  Effects& operator=(const Effects&) = delete;
  ~Effects() {
    if (m_own) m_own->destroy();
  }

private:
  EffectsFactory* m_own;
};

// The style map factory for the run, unless one is current: a window's
// "StyleMap" (the rows a list builds take their elements from it) loads
// through it.
class StyleMaps {
public:
  StyleMaps() : m_own(StyleMapFactory::getCurrent() ? nullptr : new StyleMapFactory) {}
  StyleMaps(const StyleMaps&) = delete;
  StyleMaps& operator=(const StyleMaps&) = delete;
  ~StyleMaps() {
    if (m_own) m_own->destroy();
  }

private:
  StyleMapFactory* m_own;
};

// The city a --city run shows, with the runtime it needs; gone after the
// hierarchy that shows it.
class City {
public:
  City() = default;
  City(const City&) = delete;
  City& operator=(const City&) = delete;
  ~City() {
    if (!m_sim) return;
    m_sim.reset();
    Tarnwick::HeadlessCity::ShutdownRuntime();
  }

  // A new city of the side on generated land, started as the screens start
  // one, grown for days at top speed, then paused.
  bool make(const UiOptions& o) {
    m_sim = std::make_unique<Tarnwick::HeadlessCity>();
    if (!Tarnwick::HeadlessCity::InitRuntime()) {
      std::fprintf(stderr, "tw-render: no data folder for --city (set TARNWICK_DATA)\n");
      return false;
    }
    if (!m_sim->CreateThroughStates(unsigned(o.city), Tarnwick::kAfricanSwallow, unsigned(o.seed)) ||
        !m_sim->RunDays(unsigned(o.days))) {
      std::fprintf(stderr, "tw-render: no city: %s\n", m_sim->error());
      return false;
    }
    m_sim->GetCity()->setSimSpeed(Tarnwick::kPaused);
    if (o.script && !m_sim->GetGame()->LoadTutorialScriptFile(File::registerFilename(o.script, true), true)) {
      std::fprintf(stderr, "tw-render: the script %s cannot be loaded\n", o.script);
      return false;
    }
    return true;
  }

  // A frame of the game's script, as the game's update runs it once the
  // city window has taken it.
  void runScript() {
    Tarnwick::Game* game = m_sim ? m_sim->GetGame() : nullptr;
    Tarnwick::TutorialScript* script = game ? game->GetTutorialScript() : nullptr;
    if (script && script->_getCityWindow()) game->RunTutorialScript(1.0f / 30.0f);
  }

private:
  std::unique_ptr<Tarnwick::HeadlessCity> m_sim;
};

class Splines {
public:
  Splines() {
    if (enApplication::splines) return;
    enApplication::splines = m_own = new AssetFactory("SplineFactory", 31);
  }
  Splines(const Splines&) = delete;
  Splines& operator=(const Splines&) = delete;
  ~Splines() {
    if (!m_own) return;
    m_own->destroy();
    enApplication::splines = nullptr;
  }

private:
  AssetFactory* m_own = nullptr;
};

bool parseUi(int argc, char** argv, UiOptions& o) {
  return twRenderParseArgs(argc, argv, kMaxUiFrames, o, [&](int n, char** arg, int& i) {
           if (std::strcmp(arg[i], "--input") == 0 && i + 1 < n) {
             o.input = arg[++i];
             return true;
           }
           if (std::strcmp(arg[i], "--script") == 0 && i + 1 < n) {
             o.script = arg[++i];
             return true;
           }
           if (std::strcmp(arg[i], "--outline") == 0) return o.outline = true;
           if (std::strcmp(arg[i], "--log") == 0) return o.log = true;
           if (std::strcmp(arg[i], "--dump-tool") == 0) return o.dumpTool = true;
           if (std::strcmp(arg[i], "--city") == 0 && i + 1 < n)
             return twRenderParseInt(arg[++i], 32, 256, o.city) && o.city % 32 == 0;
           if (std::strcmp(arg[i], "--seed") == 0 && i + 1 < n) return twRenderParseInt(arg[++i], 0, 1 << 30, o.seed);
           if (std::strcmp(arg[i], "--days") == 0 && i + 1 < n) return twRenderParseInt(arg[++i], 0, 36500, o.days);
           if (std::strcmp(arg[i], "--lang") == 0 && i + 1 < n) {
             o.lang = languageOf(arg[++i]);
             if (o.lang == hxLang::NONE) std::fprintf(stderr, "tw-render: unknown language '%s'\n", arg[i]);
             return o.lang != hxLang::NONE;
           }
           return false;
         }) ||
         uiUsage();
}

// The element's rectangle, grown by `grow` units, as four lines.
void box(const uiElement* e, float grow, const RGBAf& colour, std::vector<twOutline>& out) {
  const Rectf& r = e->getTotalRect();
  if (r.isEmpty()) return;
  const Mat4x4f& m = e->getWsXform();
  const Vec3f p[4] = {m.transformPoint({r.x0 - grow, r.y0 - grow, 0.0f}), m.transformPoint({r.x1 + grow, r.y0 - grow, 0.0f}),
                      m.transformPoint({r.x1 + grow, r.y1 + grow, 0.0f}), m.transformPoint({r.x0 - grow, r.y1 + grow, 0.0f})};
  for (int i = 0; i < 4; ++i) out.push_back({p[i], p[(i + 1) % 4], colour});
}

void drawMarks(twui::Harness& h, enLineList* lines) {
  static const RGBAf kChain = {1.0f, 0.9f, 0.1f, 1.0f}, kFocused = {0.2f, 1.0f, 0.3f, 1.0f};
  std::vector<twOutline> out;
  twRenderOutlines(h.hierarchy(), out);
  for (const uiElement* e = h.hierarchy()->getCursorFocus(); e && e != h.hierarchy(); e = e->getParentElement())
    box(e, 2.0f, kChain, out);
  if (uiWindow* w = h.hierarchy()->getActiveWindow())
    if (uiControl* c = w->getFocusedControl()) box(c, 4.0f, kFocused, out);
  lines->setCount(out.size());
  for (unsigned long i = 0; i < out.size(); ++i) lines->setLine(i, out[i].a, out[i].b, out[i].colour);
}

// "target PATH W x H made|pending" for each render-target scene below node.
void logTargets(twui::Harness& h, objNode* node) {
  for (objNode* n = node->getChildren(); n; n = n->getNext()) {
    if (hxNodeIsA(n, &uiRenderTargetScene::s_typeInfo)) {
      uiRenderTargetScene* t = static_cast<uiRenderTargetScene*>(n);
      const Rectf v = t->getView() ? t->getView()->getViewport() : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
      std::printf("target %s %g x %g %s\n", h.pathOf(t).c_str(), v.x1 - v.x0, v.y1 - v.y0,
                  t->hasTarget() ? "made" : "pending");
    }
    logTargets(h, n);
  }
}

// One element a tool made: "NAME STYLE styled|unstyled W x H shown|hidden".
void dumpMade(const char* kind, uiElement* e) {
  const Rectf& r = e->getTotalRect();
  std::printf("%s %s %s %s %g x %g %s\n", kind, e->getName(), e->getStyleName() ? e->getStyleName() : "-",
              e->getStyle() ? "styled" : "unstyled", r.isEmpty() ? 0.0f : r.width(), r.isEmpty() ? 0.0f : r.height(),
              e->getRender() ? "shown" : "hidden");
}

// The city window's active tool ("tool none" without one), then the handles
// over its city view and the warning in the window.
void dumpTool(uiHierarchy* root) {
  using namespace Tarnwick;
  auto* window = static_cast<CityWindow*>(root->_find(&CityWindow::s_typeInfo, root, nullptr));
  CityTool* tool = window ? window->getActiveTool() : nullptr;
  if (!tool) {
    std::printf("tool none\n");
    return;
  }
  std::printf("tool %s", tool->getClass()->getName());
  if (auto* moveable = hxCast<CityTool_Moveable>(tool)) {
    const cTW3CityBounds& a = moveable->getPreviewArea();
    if (CityTool_Moveable::IsValidArea(a))
      std::printf(" area %d,%d %d,%d", a.min.x >> 8, a.min.z >> 8, a.max.x >> 8, a.max.z >> 8);
  }
  std::printf(" cost %u%s%s\n", tool->getCost(), tool->isInvalid() ? " invalid" : "", tool->hasNoFunds() ? " nofunds" : "");
  if (objNode* view = tool->getCityView())
    for (objNode* c = view->getChildren(); c; c = c->getNext())
      if (auto* h = hxCast<uiDragButton>(c)) dumpMade("handle", h);
  for (objNode* c = window->getChildren(); c; c = c->getNext())
    if (auto* e = hxCast<uiElement>(c); e && e->getName() && !std::strcmp(e->getName(), "Warning")) dumpMade("warning", e);
}

int runUi(gfxModule* module, gfxInterface* gfx, const UiOptions& o, img::Data& screen) {
  std::vector<twui::ScriptLine> script;
  std::string error;
  if (o.input) {
    std::ifstream in(o.input);
    std::stringstream text;
    text << in.rdbuf();
    if (!in || !twui::parseScript(text.str(), script, error)) {
      std::fprintf(stderr, "tw-render: %s: %s\n", o.input, in ? error.c_str() : "cannot be read");
      return 1;
    }
  }
  Language language;  // outlives the harness's hierarchy
  Splines splines;    // so does the spline factory
  Effects effects;    // and the effects factory
  StyleMaps styles;   // and the style map factory
  City city;          // and the city it shows
  if (o.city != 0 && !city.make(o)) return 1;
  twui::Harness h;
  h.setGfx(gfx);
  // Before the layout loads: its texts translate as they are read. The
  // language's table takes the city's texts too.
  if (o.lang != hxLang::NONE && !language.set(o.lang)) return 1;
  if (o.lang != hxLang::NONE && o.city != 0) Tarnwick::goCity::LoadStringTables();
  if (!h.load(o.file, error)) {
    std::fprintf(stderr, "tw-render: %s\n", error.c_str());
    return 1;
  }
  h.listenToControls();
  uiHierarchy* root = h.hierarchy();
  enViewOrthoUI* view = root->getOrthoView();
  view->m_clearColor = true;
  view->m_clearColorValue = RGBAf{0.15f, 0.15f, 0.15f, 1.0f};
  enLineList* lines = nullptr;
  if (o.outline) {
    lines = new enLineList;
    lines->_setName("Outlines");
    if (!root->_addChild(lines, nullptr)) lines = nullptr;
  }
  if (!root->isRealized() && !root->realize()) {
    std::fprintf(stderr, "tw-render: the hierarchy of %s cannot be realized\n", o.file);
    return 1;
  }
  if (!view->getViewData() && (!view->setRoot(root) || !view->_addViewTo(gfx, nullptr))) {
    std::fprintf(stderr, "tw-render: the view of %s cannot be added\n", o.file);
    return 1;
  }
  // Each frame: the harness's frame, the marks, then the drawing.
  size_t next = 0;
  const int last = (script.empty() ? 0 : script.back().frame) + o.frames;
  int result = 0;
  while (result == 0 && h.getFrame() < last) {
    while (next < script.size() && script[next].frame <= h.getFrame()) {
      if (!h.replay(script[next])) {
        std::fprintf(stderr, "tw-render: %s: frame %d: '%s' cannot be replayed here\n", o.input, script[next].frame,
                     script[next].kind.c_str());
        result = 1;
      }
      ++next;
    }
    city.runScript();
    if (result != 0 || !h.frames(1)) {
      result = 1;
      break;
    }
    // A window that a state loads on a thread is waited for after the first
    // frame, so that every run sees it arrive in the same frame.
    if (StateMachine* machine = h.getFrame() == 1 ? root->getStateMachine() : nullptr)
      for (int waited = 0; !machine->isReady() && waited < kLoadWaitMs; waited += 5) Platform::msSleep(5);
    if (lines) drawMarks(h, lines);
    if (!module->sync() || !module->render()) result = 1;
  }
  if (result == 0 && !gfxReadPrimaryTarget(gfx->getRenderer(), screen)) result = 1;
  if (result == 0 && o.log) {
    for (const std::string& line : h.recorder().lines) std::printf("%s\n", line.c_str());
    std::printf("focus");
    for (const std::string& p : h.focusChain()) std::printf(" %s", p.c_str());
    std::printf("\nactive %s\n", h.pathOf(root->getActiveWindow()).c_str());
    logTargets(h, root);
  }
  if (result == 0 && o.dumpTool) dumpTool(root);
  view->_removeViewFrom(gfx);
  module->sync();
  return result;
}

}  // namespace

int twRenderUi(int argc, char** argv) {
  UiOptions o;
  if (!parseUi(argc, argv, o)) return 2;
  // What the game seeds from the clock (the shore waves) is seeded from S, so
  // every run draws the same picture.
  iphone_setRandomSeed(uint32_t(o.seed));
  // A city works from the data folder: the paths given stay those of the
  // caller's folder.
  std::string file, out, input, script;
  if (o.script && o.city == 0) {
    uiUsage();
    return 2;
  }
  if (o.city != 0) {
    file = std::filesystem::absolute(o.file).string();
    out = std::filesystem::absolute(o.out).string();
    o.file = file.c_str();
    o.out = out.c_str();
    if (o.input) {
      input = std::filesystem::absolute(o.input).string();
      o.input = input.c_str();
    }
    if (o.script) {
      script = std::filesystem::absolute(o.script).string();
      o.script = script.c_str();
    }
  }
  return twRenderToFile("ui", o.out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return runUi(module, gfx, o, screen);
  });
}
