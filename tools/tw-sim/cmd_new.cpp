// tw-sim new: starts a new city the way the new-city screens do (settings,
// terrain generation polled until ready, simulation start), runs it for a
// number of years at the fastest speed and saves it.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/shell/tarnwick_headlesscity.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "tw_sim_args.h"

using namespace Tarnwick;

namespace {

// Checks the options, starts the city through CreateThroughStates, turns the years into days and
// runs them in one call. The day count needs the city's own start date, so it can only be worked
// out once the city exists. The save comes last and is tried only if the run succeeded. Bad
// options or a runtime that does not start return 2, a failure of the city returns 1.
void newUsage() {
  std::fprintf(stderr,
               "usage: tw-sim new [--size N] [--years Y] [--seed S] [--save FILE]\n"
               "  --size   city side in cells: 32, 64, 96, 128, 192 or 256 (64)\n"
               "  --years  years to run at the fastest speed (1)\n"
               "  --seed   random seed of the city and its terrain (1)\n"
               "  --save   write the city to FILE at the end\n");
}

// Days from the city's date to the same date `years` later (28 February for
// 29 February into a common year).
unsigned daysForYears(const cRZDate& now, unsigned years) {
  // The target day must exist in the target year: 29 February 2000 plus one year becomes 28
  // February 2001, which is 365 days later.
  const unsigned year = now.Year() + years;
  unsigned day = now.DayOfMonth();
  if (now.Month() == 2 && day == 29 && !cRZDate::IsLeapYear(year)) day = 28;
  // Subtracting day numbers counts the leap days on the way, which years times 365 would miss: 1
  // January 2000 to 1 January 2001 is 366 days. Zero years give 0.
  return cRZDate::DayNumberOf(now.Month(), day, year) - now.DayNumber();
}

}  // namespace

int cmdNew(int argc, char** argv) {
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  long size = 64, years = 1, seed = 1;
  const char* save = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = true;
    // ++i steps over the value whether or not it was valid. The error message uses a, taken before
    // the step, and so names the option.
    if (!std::strcmp(a, "--size")) ok = twSimNumber(v, 32, 256, size), ++i;
    else if (!std::strcmp(a, "--years")) ok = twSimNumber(v, 0, 1000, years), ++i;
    else if (!std::strcmp(a, "--seed")) ok = twSimNumber(v, 0, 0xFFFFFFFFL, seed), ++i;
    else if (!std::strcmp(a, "--save")) ok = v != nullptr, save = v, ++i;
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "tw-sim new: bad argument '%s'\n", a);
      newUsage();
      return 2;
    }
  }
  std::error_code ec;
  const std::string savePath = save ? std::filesystem::absolute(save, ec).string() : std::string();
  if (!HeadlessCity::InitRuntime()) {
    std::fprintf(stderr, "tw-sim: cannot start the file layer or find the data folder (set TARNWICK_DATA)\n");
    return 2;
  }
  HeadlessCity sim;
  if (!sim.CreateThroughStates((unsigned)size, kAfricanSwallow, (unsigned)seed)) {
    std::fprintf(stderr, "tw-sim new: %s\n", sim.error());
    return 1;
  }
  const unsigned days = daysForYears(sim.GetCity()->GetSimDate(), (unsigned)years);
  // The || chain keeps the order: a failed run skips the save, and without --save only the run is
  // tested.
  if (!sim.RunDays(days) || (save && !sim.Save(savePath.c_str()))) {
    std::fprintf(stderr, "tw-sim new: %s\n", sim.error());
    return 1;
  }
  // Read back from the city after the run, so the line shows the date really reached.
  unsigned month = 0, day = 0, year = 0;
  sim.GetCity()->GetDate(month, day, year);
  std::printf("new city %ldx%ld, %u days run, date %04u-%02u-%02u%s%s\n", size, size, days, year, month, day,
              save ? ", saved to " : "", save ? savePath.c_str() : "");
  return 0;
}
