// The whole-city soak without a screen: on a new headless city founded from
// the shipped data it lays a fixed plan scaled to the side (roads, every zone
// type with landfill, airport and seaport, power plants and lines, a pump, a
// tower and pipes, police and fire stations), runs every layer month by month
// and checks the city's invariants: population and funds in range, valves
// within their bounds, zone and pollution grids in range, the garbage ledger
// holding. tw-sim's "soak" command and the benchmarks share it.
#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick {

class goCity;
class HeadlessCity;

class SoakRun {
public:
  explicit SoakRun(HeadlessCity& sim) : m_sim(sim) {}

  // Lays the plan on the city (a side of 64 cells or more); false with why
  // naming the step that failed.
  bool Lay(std::string& why);
  static bool LayOn(goCity* city, std::string& why);
  // Whole months.
  bool RunMonths(unsigned months);

  // Checks every invariant now; false with one line per broken invariant
  // appended to why. Remembers the population and funds for the report.
  bool Check(std::string& why);
  static bool CheckCity(goCity* city, std::string& why);

  // "YYYY-MM pop P funds F zoned-buildings B landfill-room R".
  std::string StatusLine() const;
  static uint32_t PopulationOf(goCity* city);
  static int64_t FundsOf(goCity* city);
  // Zone buildings standing now (any state).
  static uint32_t ZoneBuildingsOf(goCity* city);

private:
  HeadlessCity& m_sim;
};

}  // namespace Tarnwick
