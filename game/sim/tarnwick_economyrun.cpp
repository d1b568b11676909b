// The economy run: script parsing, the place verbs, the month loop and the
// month line.
#include "game/sim/tarnwick_economyrun.h"

#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "game/sim/tarnwick_goresidentiallayer.h"
#include "game/sim/tarnwick_govalvelayer.h"
#include "game/sim/tarnwick_goworldlayer.h"
#include "game/sim/tarnwick_scriptrun.h"

namespace Tarnwick {

namespace {

// Replays a parsed script on a headless city, month by month. Run executes the lines due in the
// month, _runMonth then advances the city day by day until the calendar turns, and MonthLine reads
// the city's layers into one line of text. Verbs and the month loop report trouble through _fail,
// which leaves its text in m_error and returns false, so a caller can return its result directly.
struct ValveColumn {
  e_ValveId id;
  const char* label;
};

constexpr ValveColumn kValveColumns[] = {
    {kValveResidential, "res"},  {kValveRecreation, "fun"},   {kValveCommercial, "com"},
    {kValveComConnection, "cc"}, {kValveWorkforce, "wf"},     {kValveIndustrial, "ind"},
    {kValveIndConnection, "ic"},
};

}  // namespace

bool EconomyRun::_fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  ScriptFailV(m_error, format, args);
  va_end(args);
  return false;
}

goCity* EconomyRun::_city() const { return m_sim.GetCity(); }

bool EconomyRun::Load(const std::string& script) { return ReadScriptLines(script, "MONTH", m_lines, m_error); }

bool EconomyRun::_place(const std::string& cls, uint32_t x, uint32_t z, uint32_t w, uint32_t d) {
  return PlaceScriptBuilding(_city(), m_dataDir, "tw-economy-", cls, x, z, w, d, m_error);
}

bool EconomyRun::_execute(const Line& line) {
  std::istringstream in(line.text);
  std::string verb;
  in >> verb;
  std::string args;
  std::getline(in >> std::ws, args);
  std::istringstream a(args);
  bool ok = true;
  if (verb == "place") {
    std::string cls;
    uint32_t x, z, w, d;
    if (!(a >> cls >> x >> z >> w >> d)) return _fail("line %d: usage: place CLASS X Z W D", line.number);
    ok = _place(cls, x, z, w, d);
  } else if (verb == "fill") {
    std::string cls;
    uint32_t x0, z0, x1, z1;
    if (!(a >> cls >> x0 >> z0 >> x1 >> z1) || x1 < x0 || z1 < z0)
      return _fail("line %d: usage: fill CLASS X0 Z0 X1 Z1", line.number);
    // Column by column: corners 2 3 and 3 4 place (2,3), (2,4), (3,3), (3,4). The first cell that
    // fails ends both loops through ok, and the cells placed before it stay.
    for (uint32_t x = x0; ok && x <= x1; ++x)
      for (uint32_t z = z0; ok && z <= z1; ++z) ok = _place(cls, x, z, 1, 1);
  } else {
    bool handled = false;
    ok = _budgetVerb(verb, args, handled);
    // A budget verb that failed still comes back as handled, so it gets past this test and its own
    // message is reported below with the line number.
    if (!handled) return _fail("line %d: unknown verb '%s'", line.number, verb.c_str());
  }
  if (!ok) return _fail("line %d: %s", line.number, m_error.c_str());
  return true;
}

bool EconomyRun::_runMonth() {
  goCity* city = _city();
  if (!city) return _fail("no city");
  unsigned month = 0, day = 0, year = 0, next = 0;
  city->GetDate(month, day, year);
  // Forty single days outlast the longest month, so a calendar that stands still ends in an error
  // and not in an endless loop.
  for (int i = 0; i < 40; ++i) {
    if (!m_sim.RunDays(1)) return _fail("the city cannot advance");
    city->GetDate(next, day, year);
    if (next != month && day == 1) return true;
  }
  return _fail("the month did not end");
}

std::string EconomyRun::MonthLine() const {
  goCity* city = _city();
  if (!city) return std::string();
  char buf[160];
  unsigned month = 0, day = 0, year = 0;
  city->GetDate(month, day, year);
  // The month that just ended.
  const unsigned m = month == 1 ? 12 : month - 1, y = month == 1 ? year - 1 : year;
  // On 1 January 1901 the line is headed 1900-12.
  snprintf(buf, sizeof buf, "%04u-%02u", y, m);
  std::string line = buf;
  goValveLayer* valves = city->m_valveLayer;
  for (const ValveColumn& c : kValveColumns) {
    // A valve that cannot be fetched prints its label and a dash, which keeps the later columns in
    // place.
    goValve* v = nullptr;
    if (valves && valves->GetValvePointer(c.id, &v))
      snprintf(buf, sizeof buf, " %s %d/%d/%d/%u", c.label, v->QueryValveValue(), v->GetTotalSupply(),
               v->GetTotalDemand(), (unsigned)v->GetDemandCap());
    else
      snprintf(buf, sizeof buf, " %s -", c.label);
    line += buf;
  }
  const goResidentialLayer* res = city->GetResidentialLayer();
  const goWorldLayer* world = city->m_worldLayer;
  snprintf(buf, sizeof buf, " pop %u world %u unemp %u", res ? res->GetPopulation() : 0u,
           world ? world->GetWorldPopulation() : 0u, world ? world->GetUnemployment() : 0u);
  line += buf;
  _budgetColumns(line);
  return line;
}

bool EconomyRun::Run(unsigned months, std::string& out) {
  // The count starts at 0 on each call, so a second Run executes the script's month 0 lines again.
  // Lines dated at or past months do not run, and out keeps the finished months when a later one
  // fails.
  for (unsigned m = 0; m < months; ++m) {
    for (const Line& l : m_lines)
      if (l.when == m && !_execute(l)) return false;
    if (!_runMonth()) return false;
    out += MonthLine();
    out += '\n';
  }
  return true;
}

// The budget's verbs and columns (taxes, funding, ordinances, bonds) are in
// tarnwick_economyrun_budget.cpp.

}  // namespace Tarnwick
