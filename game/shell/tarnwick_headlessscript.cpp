// The headless script runner: frames of the game's script beside the city's
// days, the stand-in for the player's presses, and the script trace.
#include "game/shell/tarnwick_headlessscript.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cTW3CityCoord.h"
#include "game/core/tarnwick_constants.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_game.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/tools/tarnwick_tutorialconditions.h"
#include "game/tools/tarnwick_tutorialsteps.h"
#include "platform/file/File.h"

namespace Tarnwick {

namespace {

// Frames without a new day after which a run gives up (the game is paused
// and no step of the script will change that).
constexpr unsigned kIdleFrames = 300;
// While disasters run a day lasts 1440 s of frames: those frames are the
// disaster's, not idle, up to this many (a disaster that never ends).
constexpr unsigned kDisasterFrames = 20000;

// Converts null-terminated UTF-16 text to UTF-8 for the trace lines and the stored fail texts. A
// null pointer and an empty text both give an empty string.
std::string utf8(const unsigned short* text) {
  std::string out;
  for (; text && *text; ++text) {
    unsigned c = *text;
    // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. Looking at text[1] stays inside the string, as the current unit is not the
    // terminator. The extra step skips the second half; a half without its partner falls through
    // to the three-byte form.
    if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
      ++text;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      // Two bytes carry 5 + 6 bits: 0xE9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: 0x20AC becomes E2 82 AC.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// The city is held by reference and must outlive the runner. Nothing is looked up in it yet, so a
// runner may be made before the city has a game.
HeadlessScript::HeadlessScript(HeadlessCity& city)
    : m_city(city),
      m_traceFn(nullptr),
      m_traceUser(nullptr),
      m_lastStep(nullptr),
      m_fingerStep(nullptr),
      m_verdict(kNone),
      m_failCount(0),
      m_areasApplied(0) {}

// Asks the game afresh on each call rather than keeping a pointer, because the game can let go of
// the script between two frames. Null means no game or no script, which is also what ends the loop
// in Run.
TutorialScript* HeadlessScript::_script() const {
  return m_city.GetGame() ? m_city.GetGame()->GetTutorialScript() : nullptr;
}

Game* HeadlessScript::game() const { return m_city.GetGame(); }

bool HeadlessScript::IsRunning() const { return _script() != nullptr; }

// Formats the message and puts the simulation date in front when there is a city, then hands it to
// the trace function. A message is cut at 511 characters; the date and its space take 11 more,
// which the 600-byte buffer holds.
void HeadlessScript::_trace(const char* format, ...) {
  if (!m_traceFn) return;
  char line[512];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const goCity* city = m_city.GetCity();
  char dated[600];
  if (city) {
    const cRZDate d = city->GetSimDate();
    snprintf(dated, sizeof dated, "%04u-%02u-%02u %s", d.Year(), d.Month(), d.DayOfMonth(), line);
  } else {
    snprintf(dated, sizeof dated, "%s", line);
  }
  m_traceFn(m_traceUser, dated);
}

// Needs a city with a game already loaded. Each failure leaves its reason in m_error and returns
// false before the script is attached.
bool HeadlessScript::Load(const char* path, bool newGame) {
  Game* game = m_city.GetGame();
  if (!game || !m_city.GetCity()) {
    m_error = "no city";
    return false;
  }
  if (!path || !*path) {
    m_error = "no script file";
    return false;
  }
  if (!game->LoadTutorialScriptFile(File::registerFilename(path, false), newGame)) {
    m_error = std::string("'") + path + "' holds no tutorial script";
    return false;
  }
  TutorialScript* script = game->GetTutorialScript();
  // Without a city window the steps still learn their root, as attaching does.
  script->initializeBase(script);
  const char* active = script->getActiveStepName();
  _trace("script '%s' (%s)%s%s", path, script->IsScenario() ? "scenario" : "tutorial", active ? " from step " : "",
         active ? active : "");
  return true;
}

unsigned HeadlessScript::Run(unsigned days, const char* stopAt) {
  goCity* city = m_city.GetCity();
  if (!city) return 0;
  unsigned idle = 0, passed = 0, disasterFrames = 0;
  while (passed < days && IsRunning() && idle < kIdleFrames && disasterFrames < kDisasterFrames) {
    const unsigned before = city->GetSimDate().DayNumber();
    _frame();
    // Read after _frame, since _act may just have changed the speed.
    const tGameSpeed speed = city->GetSimSpeed();
    // One frame of the speed's day delay passes one day; a paused city gets
    // frames of a thirtieth of a second.
    const float dt = speed > kSnail ? Constants::fSimIntervalDelay[speed] : 1.0f / 30.0f;
    city->_updateHost(DeltaTime(dt));
    // The disasters a script starts run in the layer's own frames.
    if (goDisasterLayer* disasters = city->GetDisasterLayer()) disasters->_updateHost(DeltaTime(dt));
    // Reports only the change. The flag is a member, so a second Run during the same disaster does
    // not announce it again.
    if (city->AreDisastersRunning() != m_disastersRunning) {
      m_disastersRunning = city->AreDisastersRunning();
      _trace(m_disastersRunning ? "disasters strike" : "disasters over");
    }
    // Days are counted as they pass; a script's date step does not count.
    if (city->GetSimDate().DayNumber() != before) {
      // Both limits measure frames since the last new day, not totals over the run. With the speed
      // paused, 300 idle frames of 1/30 s are 10 seconds of game time.
      idle = disasterFrames = 0;
      ++passed;
    } else if (city->AreDisastersRunning() && speed != kPaused) {
      // A disaster in a paused city counts as idle instead, so the shorter limit applies there.
      ++disasterFrames;
    } else {
      ++idle;
    }
    // Checked at the end of a pass, so the day that reached the step is included in the result.
    // Case is ignored, and even a run that begins at stopAt makes one pass.
    if (stopAt && game()->m_activeScriptStep && strcasecmp(game()->m_activeScriptStep, stopAt) == 0) break;
  }
  // Reaching the day count or stopAt leaves no closing line; these lines tell the other endings
  // apart.
  if (IsRunning() && idle >= kIdleFrames) _trace("no day passes: the game stays paused");
  if (IsRunning() && disasterFrames >= kDisasterFrames) _trace("no day passes: a disaster never ends");
  if (!IsRunning()) _trace("script ended");
  return passed;
}

// Advances the script by one frame, then reports and plays the step it has arrived at.
void HeadlessScript::_frame() {
  Game* game = m_city.GetGame();
  TutorialScript* script = _script();
  if (!game || !script) return;
  game->RunTutorialScript(1.0f / 30.0f);
  // Running the script can end it, so the earlier pointer must not be used past this point.
  script = _script();
  if (!script) return;
  TutorialBase* step = script->getInnermostStep();
  // A step is logged when it differs from the last one seen. Going from A to B and back to A
  // therefore gives "A B A", while staying on A for many frames gives one entry.
  if (step && step != m_lastStep) {
    m_lastStep = step;
    if (!m_steps.empty()) m_steps += ' ';
    m_steps += step->getName();
    _trace("step %s (%s)", step->getName(), step->getClass()->getName());
  }
  if (!step) return;
  _traceConditions(step);
  _traceObjectives(step);
  _act(step);
}

void HeadlessScript::_traceConditions(TutorialBase* step) {
  for (const auto* c = step->findChild<TutorialScript::TestValue>(); c;
       c = step->findChild<TutorialScript::TestValue>(c)) {
    // Value objectives are test values too, but _traceObjectives prints those with their header
    // text.
    if (!c->valueWasRead() || hxIsA<TutorialScript::ValueObjective>(c)) continue;
    _trace("ask %s: %s %s %s %lld, value %lld -> %s", c->getName(), c->m_command ? c->m_command : "FUNDS",
           c->m_type ? c->m_type : "", c->m_cond ? c->m_cond : "EQ", (long long)c->m_value,
           (long long)c->lastValue(), c->lastAnswer() ? "true" : "false");
  }
}

// Traces the objective lines of a SetObjectives step and settles the verdict; other steps return
// at once.
void HeadlessScript::_traceObjectives(TutorialBase* step) {
  auto* objectives = hxCast<TutorialScript::SetObjectives>(step);
  if (!objectives) return;
  for (const auto* v = step->findChild<TutorialScript::ValueObjective>(); v;
       v = step->findChild<TutorialScript::ValueObjective>(v))
    if (v->valueWasRead())
      _trace("objective %s: %s %s -> %s", v->getName(), utf8(v->m_headerText).c_str(), v->valueText(),
             v->lastAnswer() ? "met" : "not met");
  // The verdict is taken once in the life of the runner, when the started step has left tracking.
  // Later frames and later objective steps leave it as it is.
  if (m_verdict != kNone || !objectives->isStarted() || objectives->getState() == TutorialScript::FinishStep::kTracking)
    return;
  char zones[48];
  for (const auto* r = step->findChild<TutorialScript::RCIZoneObjective>(); r;
       r = step->findChild<TutorialScript::RCIZoneObjective>(r)) {
    r->FormatValue(zones, sizeof zones);
    _trace("objective %s: %s %s", r->getName(), utf8(r->m_headerText).c_str(), zones);
  }
  m_verdict = objectives->allMet() ? kWin : kLose;
  _trace("verdict: %s - %s", m_verdict == kWin ? "win" : "lose", utf8(objectives->getHeader()).c_str());
  m_failCount = 0;
  for (int i = 0; i < 3; ++i)
    if (const unsigned short* fail = objectives->getFailText(i)) {
      // Packs the texts without gaps: if only texts 0 and 2 exist, they are stored at 0 and 1 and
      // m_failCount is 2.
      m_failTexts[m_failCount++] = utf8(fail);
      _trace("fail: %s", utf8(fail).c_str());
    }
}

// Chooses the player's response by the class of the step. It is called every frame, so each branch
// has its own guard against repeating a press or a placement.
void HeadlessScript::_act(TutorialBase* step) {
  TutorialScript* script = _script();
  goCity* city = m_city.GetCity();
  if (auto* advisor = hxCast<TutorialScript::AdvisorStep>(step)) {
    if (advisor->isStarted() && !advisor->m_finished && !advisor->m_continued) {
      _trace("press Continue");
      script->_onContinue();
    }
  } else if (auto* finish = hxCast<TutorialScript::FinishStep>(step)) {
    // Continue is pressed only while the dialog is shown; during tracking the city just runs on.
    if (finish->getState() == TutorialScript::FinishStep::kShown) {
      _trace("press Continue");
      script->_onContinue();
    }
  } else if (hxIsA<TutorialScript::SelectGameSpeed>(step)) {
    if (city && city->GetSimSpeed() != kLlama) {
      _trace("select speed kLlama");
      city->setSimSpeed(kLlama);
    }
  } else if (auto* zone = hxCast<TutorialScript::SelectZoneTool>(step)) {
    goZoneLayer* zones = city ? city->GetZoneLayer() : nullptr;
    // One attempt a started step: a refused area leaves the step waiting.
    if (!zones || !zone->isStarted() || zone->isFinished() || m_fingerStep == step) return;
    // Marked before the areas are tried, so a refusal is not retried on the next frame.
    m_fingerStep = step;
    for (auto* apply = zone->findChild<TutorialScript::ApplyTool>(); apply;
         apply = zone->findChild<TutorialScript::ApplyTool>(apply)) {
      if (apply->isFinished()) continue;
      const Recti a = apply->getArea();
      // The area excludes x1 and y1 while the bounds include their last cell: 10,10 to 20,20
      // becomes cells 10,10 to 19,19. An empty area is skipped, as subtracting one would turn its
      // corners round.
      if (a.x1 <= a.x0 || a.y1 <= a.y0) continue;
      uint32_t cost = 0;
      const cTW3CityBounds bounds(cTW3CityCoord::FromCell(a.x0, a.y0), cTW3CityCoord::FromCell(a.x1 - 1, a.y1 - 1));
      const bool placed = zones->PlaceZone(uint8_t(zone->m_zoneType), bounds, cost);
      // Counts attempts, refused ones included.
      ++m_areasApplied;
      _trace("apply %s: zone %d over %d,%d..%d,%d%s", apply->getName(), zone->m_zoneType, a.x0, a.y0, a.x1 - 1,
             a.y1 - 1, placed ? "" : " refused");
    }
    // The steps whose area is now in place count as done, as on attaching.
    zone->initializeBase(script);
  } else if (hxIsA<TutorialScript::SelectTool>(step) && !step->isFinished() && m_fingerStep != step) {
    // Other tools are not played. The step is named once and the script waits, until one of Run's
    // limits ends the run.
    m_fingerStep = step;
    _trace("waits for a finger: %s", step->getName());
  }
}

}  // namespace Tarnwick
