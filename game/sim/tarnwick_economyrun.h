// An economy run on a headless city: a script of dated verbs (place
// buildings; the budget's verbs set taxes and funding, enact ordinances and
// issue bonds) and one line a month with every valve (value, supply, demand,
// cap), the population, the world population, unemployment and the budget's
// columns. tw-sim's "economy" command and the tests share it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/sim/tarnwick_scriptrun.h"

namespace Tarnwick {

class HeadlessCity;
class goCity;

class EconomyRun {
public:
  explicit EconomyRun(HeadlessCity& sim) : m_sim(sim) {}

  // Reads a script: one verb a line, "M VERB ARGS..." run at the start of
  // month M (0: before the first month); blank lines and '#' lines are
  // skipped. Verbs: "place CLASS X Z W D" (an occupied building of a
  // registered class, W by D cells), "fill CLASS X0 Z0 X1 Z1" (1x1 buildings
  // on every cell of the rectangle), and the budget's verbs. False with
  // error() naming the line; nothing is kept then.
  bool Load(const std::string& script);
  // Runs the months, printing one line a month to out (appended); false
  // with error() when a verb fails.
  bool Run(unsigned months, std::string& out);
  // The line of the month just ended.
  std::string MonthLine() const;

  const std::string& error() const { return m_error; }

private:
  using Line = ScriptLine;
  bool _execute(const Line& line);
  bool _place(const std::string& cls, uint32_t x, uint32_t z, uint32_t w, uint32_t d);
  bool _runMonth();
  bool _fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  goCity* _city() const;

  // The budget's verbs and columns (its developer adds them at the end of
  // tarnwick_economyrun.cpp): false for a verb that is not the budget's.
  bool _budgetVerb(const std::string& verb, const std::string& args, bool& handled);
  void _budgetColumns(std::string& line) const;

  HeadlessCity& m_sim;
  std::vector<Line> m_lines;
  std::string m_error;
  std::string m_dataDir;
};

}  // namespace Tarnwick
