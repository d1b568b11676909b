// The screens' checks of tw-sim check-data: the screen machine and the layouts
// it names, read as the game reads them.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "engine/ui/uiContainer.h"
#include "engine/ui/uiHierarchy.h"
#include "engine/ui/uiLayout.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "game/core/tarnwick_layouteffects.h"
#include "game/core/tarnwick_runtimestyles.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "game/window/tarnwick_citywindow.h"
#include "platform/effect/EffectTarget.h"
#include "platform/file/File.h"
#include "platform/object/objSerial.h"
#include "platform/object/objVariable.h"
#include "platform/reflect/Class.h"
#include "platform/state/StateMachine.h"
#include "platform/strings/StrTable.h"
#include "platform/style/Style.h"
#include "platform/style/StyleMap.h"
#include "platform/style/StyleRoot.h"
#include "tw_sim_args.h"
#include "tw_sim_checks.h"

namespace {

// Elements a window class looks up by path: a layout of that class without
// one, or with one of another class, silently loses the feature.
const struct {
  const char* window;
  const char* path;
  const char* cls;
} kRequired[] = {
    {"Tarnwick::MainWindow", "...Background", "uiSprite"},
    {"Tarnwick::MessageWindow", "...Header", "uiMultiValueText"},
    {"Tarnwick::MessageWindow", "...Body", "uiMultiValueText"},
    {"Tarnwick::MessageWindow", "...Button1.Label", "uiMultiValueText"},
    {"Tarnwick::MessageWindow", "...Button2.Label", "uiMultiValueText"},
    {"Tarnwick::MessageWindow", "...Only.Label", "uiMultiValueText"},
    {"Tarnwick::CitySettingsWindow", "...EasyText", "uiFrame"},
    {"Tarnwick::CitySettingsWindow", "...MediumText", "uiFrame"},
    {"Tarnwick::CitySettingsWindow", "...HardText", "uiFrame"},
    {"Tarnwick::CitySettingsWindow", "...Slider_Disasters", "uiSlider"},
    {"Tarnwick::CitySettingsWindow", "...Slider_AutoBudget", "uiSlider"},
    {"Tarnwick::CitySettingsWindow", "...Slider_Seasons", "uiSlider"},
    {"Tarnwick::CitySettingsWindow", "...Slider_PowerLine", "uiSlider"},
    {"Tarnwick::CitySettingsWindow", "...CitySize", "uiContainer"},
    {"Tarnwick::CitySettingsWindow", "...RG", "uiRadioGroup"},
    {"Tarnwick::NewGameWindow", "...List", "uiList"},
    {"Tarnwick::NewGameWindow", "...NameEntry", "uiTextEntry"},
    {"Tarnwick::NewGameWindow", "...MyDesc", "uiMultiValueText"},
    {"Tarnwick::NewGameWindow", "...MyGoal", "uiMultiValueText"},
    {"Tarnwick::NewGameWindow", "...Header", "uiMultiValueText"},
    {"Tarnwick::NewScenarioWindow", "...Pages", "uiPageView"},
    {"Tarnwick::NewScenarioWindow", "...SelectArea", "uiContainer"},
    {"Tarnwick::NewScenarioWindow", "...Page1", "uiScrollGroupItem"},
    {"Tarnwick::NewScenarioWindow", "...PageSelection", "uiRadioGroup"},
    {"Tarnwick::NewScenarioWindow", "...page_1", "uiRadioToggle"},
    {"Tarnwick::NewScenarioWindow", "...ScenarioName", "uiMultiValueText"},
    {"Tarnwick::LoadWindow", "...List", "uiList"},
    {"Tarnwick::OptionsWindow", "...Slider_Music", "uiSlider"},
    {"Tarnwick::OptionsWindow", "...Slider_Effects", "uiSlider"},
    {"Tarnwick::OptionsWindow", "...Slider_Dim", "uiSlider"},
    {"Tarnwick::OptionsWindow", "...Vibrate", "uiContainer"},
    {"Tarnwick::OptionsWindow", "...Slider_Vibrate", "uiSlider"},
    {"Tarnwick::AboutLegalWindow", "...Enable_Text", "uiText"},
    {"Tarnwick::AboutLegalWindow", "...Disable_Text", "uiText"},
    {"Vanto::MoreGamesWindow", "...Panels", "uiContainer"},
    {"Tarnwick::CityWindow", "...CityContainer", "Tarnwick::uiCityContainer"},
    {"Tarnwick::CityWindow", "...View", "Tarnwick::voCity"},
};

// Step variables that name a state the machine goes to.
const char* const kStateVariables[] = {"state",          "FirstRunState", "LowMemoryState", "MainMenuState", "ProfileResetState",
                                       "State_TerrainGen", "State_Success", "State_Error"};
// Layers pushed by name: by the city window, and the service's message alert
// and the music picker by the device host.
const char* const kPushedByCode[] = {"VIEW_ADVICE", "VIEW_PETITIONER", "VIEW_MESSAGE", "VIEW_MUSICPICKER"};

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Every .gvf file below dir, in name order.
void gvfFiles(const std::string& dir, std::vector<std::string>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    const std::string path = dir + "/" + n;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) gvfFiles(path, out);
    else if (n.size() > 4 && n.compare(n.size() - 4, 4, ".gvf") == 0) out.push_back(path);
  }
}

std::u16string utf16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

const char* stringVariable(const objNode* step, const char* name) {
  for (objNode* c = const_cast<objNode*>(step)->getChildren(); c; c = c->getNext()) {
    objVariable* v = hxCast<objVariable>(c);
    if (v && v->getName() && std::strcmp(v->getName(), name) == 0 && v->value().getType() == VAL_STRING)
      return v->value().data.data.str;
  }
  return nullptr;
}

// The full dotted name of a state below the machine.
std::string fullName(const State* s, const StateMachine* machine) {
  std::string name = s->getName() ? s->getName() : "";
  for (objNode* p = s->getParent(); p && p != machine; p = p->getParent())
    if (const State* ps = hxCast<State>(p)) name = std::string(ps->getName()) + "." + name;
  return name;
}

struct MachineWalk {
  StateMachine* machine = nullptr;
  std::vector<State*> states;
  std::map<State*, std::set<State*>> edges;  // where each state's steps lead
  std::set<State*> leaves;                   // states whose steps leave them somehow
};

void collectStates(objNode* node, MachineWalk& w) {
  for (objNode* c = node->getChildren(); c; c = c->getNext())
    if (State* s = hxCast<State>(c)) {
      w.states.push_back(s);
      collectStates(s, w);
    }
}

// The state a step's target name means from `from`: a path from the machine,
// else from the state and its ancestors.
State* target(MachineWalk& w, State* from, const char* name) {
  if (State* s = w.machine->findState(name)) return s;
  for (objNode* n = from; n && n != w.machine; n = n->getParent())
    if (State* s = w.machine->findState(name, n)) return s;
  return nullptr;
}

void walkSteps(MachineWalk& w, State* owner, objNode* node, const CheckReport& report) {
  for (objNode* c = node->getChildren(); c; c = c->getNext()) {
    if (hxCast<State>(c)) continue;  // a child state's steps are its own
    if (State::Function::Step* step = hxCast<State::Function::Step>(c)) {
      const EventFunction* fn = step->getFunction();
      if (fn && fn->name && (!std::strcmp(fn->name, "popState") || !std::strcmp(fn->name, "popStateLayer")))
        w.leaves.insert(owner);
      for (const char* var : kStateVariables)
        if (const char* name = stringVariable(step, var)) {
          State* to = target(w, owner, name);
          if (!to) report("unknown state", fullName(owner, w.machine) + " goes to '" + name + "'");
          else {
            w.edges[owner].insert(to);
            if (to != owner) w.leaves.insert(owner);
          }
        }
      continue;
    }
    walkSteps(w, owner, c, report);
  }
}

// The file loaded as its root class T, or null with the finding reported.
template <class T>
T* loadAs(const std::string& file, const char* className, const CheckReport& report) {
  const HX_FILE_REF ref = File::registerFilename(file.c_str(), false);
  objSerial* loaded = File::valid(ref) ? objSerial::_load(ref, &T::s_typeInfo) : nullptr;
  T* typed = hxCast<T>(loaded);
  if (!typed) {
    if (loaded) loaded->destroy();
    report("root class", file + " does not load as a " + className);
  }
  return typed;
}

void checkMachine(const std::string& file, const CheckReport& report) {
  StateMachine* machine = loadAs<StateMachine>(file, "StateMachine", report);
  if (!machine) return;
  MachineWalk w;
  w.machine = machine;
  collectStates(machine, w);
  for (State* s : w.states) walkSteps(w, s, s, report);

  // Reachable from the initial state; a state is entered through its parents,
  // and a parent's commands serve its children.
  std::set<State*> seen;
  std::vector<State*> pending;
  auto visit = [&](State* s) {
    for (State* p = s; p; p = p->getParentState())
      if (seen.insert(p).second) pending.push_back(p);
  };
  if (const char* first = machine->getInitialState())
    if (State* s = machine->findState(first)) visit(s);
  for (const char* name : kPushedByCode)
    if (State* s = machine->findState(name)) visit(s);
  while (!pending.empty()) {
    State* s = pending.back();
    pending.pop_back();
    for (State* to : w.edges[s]) visit(to);
  }
  for (State* s : w.states) {
    if (!seen.count(s)) report("unreachable state", fullName(s, machine) + " in " + file);
    if (!hxCast<WindowState>(s)) continue;
    bool out = false;
    for (State* p = s; p && !out; p = p->getParentState()) out = w.leaves.count(p) != 0;
    if (!out) report("trapped state", fullName(s, machine) + " in " + file + " has no way out");
  }
  machine->destroy();
}

// A flow layout arranges the children of the frame it sits in; anywhere else
// it never runs and its elements pile up at the top.
void checkFlows(const objNode* root, const std::string& file, const CheckReport& report) {
  for (const objNode* n = root->_find(&uiFlowLayout::s_typeInfo, root, nullptr); n;
       n = n->getParent()->_find(&uiFlowLayout::s_typeInfo, root, n))
    if (!hxCast<uiFrame>(n->getParent())) {
      const char* name = n->getParent()->getName();
      report("flow outside a frame", file + ": " + (name ? name : "?") + " is no uiFrame");
    }
}

// A layout a script opens over the city: a user-interface element.
void checkOverlay(const std::string& file, const CheckReport& report) {
  uiElement* overlay = loadAs<uiElement>(file, "uiElement", report);
  if (!overlay) return;
  checkFlows(overlay, file, report);
  overlay->destroy();
}

// A control a tutorial step guides the player to: the script file and the
// step's "Control" path.
struct GuidedControl {
  std::string script;
  std::string path;
};

// The controls the tutorial steps of a script file guide to; nothing from a
// file that is not a script (the scenario lists).
void collectGuidedControls(const std::string& file, std::vector<GuidedControl>& out) {
  const HX_FILE_REF ref = File::registerFilename(file.c_str(), false);
  const Class* root = File::valid(ref) ? objSerial::getRootClass(ref) : nullptr;
  if (!root || !root->isA(&Tarnwick::TutorialScript::s_typeInfo)) return;
  auto* script = hxCast<Tarnwick::TutorialScript>(objSerial::_load(ref, &Tarnwick::TutorialScript::s_typeInfo));
  if (!script) return;  // reported by the loader
  using Step = Tarnwick::TutorialScript::SelectControl;
  for (const objNode* n = script->_find(&Step::s_typeInfo, script, nullptr); n;
       n = n->getParent()->_find(&Step::s_typeInfo, script, n))
    if (const char* path = static_cast<const Step*>(n)->m_control) out.push_back({file, path});
  script->destroy();
}

// The effects the city window plays on its layout by name: each control of
// the layout that the window plays an effect on, and each control of a
// tutorial step's chain, defines the effect; a control missing from the
// layout plays nothing, but a control a tutorial step guides to is there.
void checkCityWindowEffects(uiWindow* window, const std::string& file, const std::vector<GuidedControl>& guided,
                            const CheckReport& report) {
  const auto check = [&](const EffectTarget* target, const std::string& what, const char* effect) {
    if (!target->isEffectMapped(effect))
      report("missing effect", file + ": " + what + " defines no \"" + effect + "\", which the game plays on it");
  };
  for (const Tarnwick::LayoutEffect::Entry& e : Tarnwick::LayoutEffect::kCityWindow) {
    const EffectTarget* target =
        e.control ? hxCast<EffectTarget>(window->_find(e.control, &EffectTarget::s_typeInfo, window, nullptr))
                  : window;
    if (target) check(target, e.control ? e.control : "the window", e.effect);
  }
  for (const GuidedControl& g : guided) {
    const std::vector<uiControl*> chain = Tarnwick::TutorialScript::SelectControl::chainOf(window, g.path.c_str());
    if (chain.empty()) report("missing element", g.script + " guides to " + g.path + ", which " + file + " lacks");
    for (const uiControl* c : chain)
      check(c, std::string(c->getName()) + " (guided to by " + g.script + ")", Tarnwick::LayoutEffect::kFlash);
  }
}

// The window layout: its root class, the elements its class looks up, and
// for the city window the effects it plays.
void checkWindow(const std::string& file, const std::vector<GuidedControl>& guided, const CheckReport& report) {
  uiWindow* window = loadAs<uiWindow>(file, "uiWindow", report);
  if (!window) return;
  checkFlows(window, file, report);
  if (hxCast<Tarnwick::CityWindow>(window)) checkCityWindowEffects(window, file, guided, report);
  for (const auto& r : kRequired) {
    const Class* cls = Class::getClass(r.window);
    if (!cls || !window->getClass()->isA(cls)) continue;
    const Class* want = Class::getClass(r.cls);
    Base* any = window->_find(r.path, &objNode::s_typeInfo, window, nullptr, true);
    if (!any) report("missing element", file + ": " + r.path + " (" + r.cls + ")");
    else if (!want || !window->_find(r.path, want, window, nullptr, true))
      report("wrong class", file + ": " + r.path + " is not a " + r.cls);
  }
  window->destroy();
}

// Every style the game gives to an element it makes at run time resolves in
// the style map of the window the element joins: an unresolved one leaves the
// element without its size and pictures (a handle nobody sees).
void checkRuntimeStyles(const std::string& base, const CheckReport& report) {
  for (const Tarnwick::RuntimeStyle::Entry& e : Tarnwick::RuntimeStyle::kAll) {
    const std::string file = base + e.layout;
    if (!exists(file)) {
      report("missing file", file + " (the window of the style \"" + e.style + "\")");
      continue;
    }
    uiElement* window = loadAs<uiElement>(file, "uiElement", report);
    if (!window) continue;
    // The style map the layout names, read as the window reads it.
    const StyleRoot* root = dynamic_cast<const StyleRoot*>(window);
    StyleMap::Info info(root ? root->getStyleMapFile() : kNoFile);
    Asset* asset = File::valid(info.m_file) ? info._allocate() : nullptr;
    StyleMap* map = dynamic_cast<StyleMap*>(asset);
    StylePtr found;
    if (map) map->findStyle(Class::getClass(e.cls), e.style, found);
    if (!found.get())
      report("style", std::string("\"") + e.style + "\" (" + e.cls + ") is not in the style map of " + e.layout);
    found.clear();
    if (asset) info._release(asset);
    window->destroy();
  }
}

// The names a sprite or font file declares as "::Anim NAME" followed by white
// space.
std::set<std::string> declaredAnims(const std::string& body) {
  std::set<std::string> names;
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  for (size_t at = body.find("::Anim"); at != std::string::npos; at = body.find("::Anim", at + 1)) {
    size_t begin = at + 6;
    if (begin >= body.size() || !space(body[begin])) continue;
    while (begin < body.size() && space(body[begin])) ++begin;
    size_t end = begin;
    while (end < body.size() && !space(body[end])) ++end;
    if (end < body.size() && end > begin) names.insert(body.substr(begin, end - begin));
  }
  return names;
}

}  // namespace

void checkScreens(const char* dataRoot, const CheckReport& report) {
  const std::string root = dataRoot;
  std::vector<std::string> files{root + "/app.gvf"};
  gvfFiles(root + "/ui", files);
  gvfFiles(root + "/scenarios", files);

  StrTable strings;
  const HX_FILE_REF table = File::registerFilename((root + "/translations.str").c_str(), false);
  if (!File::valid(table) || !strings.load(table)) report("strings", root + "/translations.str does not load");

  const std::regex fileRef("~(data/[A-Za-z0-9_./-]+)");
  const std::regex key("T\\(\\s*\"([^\"]*)\"\\s*\\)");
  const std::regex function("Function\\s*=\\s*([A-Za-z_0-9:]+)\\s*;");
  const std::regex window("Window\\s*=\\s*~(data/[A-Za-z0-9_./-]+)\\s*;");
  // A sprite or font and the animation an element plays from it.
  const std::regex anim("(?:Sprite|Font)\\s*=\\s*~(data/[A-Za-z0-9_./-]+\\.(?:spr|fnt))\\s*;\\s*Anim\\s*=\\s*\"([^\"]*)\"");
  // The animations each sprite or font file read so far declares ("::Anim NAME").
  std::map<std::string, std::set<std::string>> sheets;
  const std::string base = root.substr(0, root.rfind('/') == std::string::npos ? 0 : root.rfind('/') + 1);
  const std::regex overlay("Overlay(?:MoreInfo)?UI\\s*=\\s*~(data/[A-Za-z0-9_./-]+)\\s*;");
  std::set<std::string> windows, overlays;
  std::vector<GuidedControl> guided;
  for (const std::string& file : files) {
    std::string text;
    if (!twSimReadFile(file.c_str(), text)) {
      report("missing file", file);
      continue;
    }
    for (std::sregex_iterator m(text.begin(), text.end(), fileRef), end; m != end; ++m)
      if (!exists(base + (*m)[1].str())) report("missing file", file + " names " + (*m)[1].str());
    for (std::sregex_iterator m(text.begin(), text.end(), key), end; m != end; ++m) {
      const std::u16string k = utf16((*m)[1].str());
      if (!strings.find(reinterpret_cast<const uint16_t*>(k.c_str())))
        report("missing string", file + ": T( \"" + (*m)[1].str() + "\" )");
    }
    for (std::sregex_iterator m(text.begin(), text.end(), function), end; m != end; ++m)
      if (!Class::GetEventFunction((*m)[1].str().c_str()))
        report("unresolved state function", file + ": " + (*m)[1].str());
    for (std::sregex_iterator m(text.begin(), text.end(), anim), end; m != end; ++m) {
      const std::string sheet = base + (*m)[1].str();
      auto it = sheets.find(sheet);
      if (it == sheets.end()) {
        std::string body;
        if (!twSimReadFile(sheet.c_str(), body)) continue;  // reported as a missing file
        it = sheets.emplace(sheet, declaredAnims(body)).first;
      }
      if (!it->second.count((*m)[2].str()))
        report("missing animation", file + ": \"" + (*m)[2].str() + "\" in " + (*m)[1].str());
    }
    for (std::sregex_iterator m(text.begin(), text.end(), window), end; m != end; ++m)
      if (exists(base + (*m)[1].str())) windows.insert(base + (*m)[1].str());
    for (std::sregex_iterator m(text.begin(), text.end(), overlay), end; m != end; ++m)
      if (exists(base + (*m)[1].str())) overlays.insert(base + (*m)[1].str());
    if (file.compare(0, root.size() + 11, root + "/scenarios/") == 0) collectGuidedControls(file, guided);
  }
  checkMachine(root + "/ui/screens.gvf", report);
  checkRuntimeStyles(base, report);
  for (const std::string& w : windows) checkWindow(w, guided, report);
  for (const std::string& o : overlays) checkOverlay(o, report);
}
