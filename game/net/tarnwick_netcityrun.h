// The network city scenario without a screen: on a new headless city it lays
// flat land with ponds, power plants and lines, pumps, a tower, pipes, roads,
// rail and zoned blocks, runs it month by month, reports the power and water
// layers (text and PPM maps) and serialises the network layers' saved blocks
// so that a save, load and save again can be compared byte for byte. tw-sim's
// "power", "water" and "netcity" commands and the scenario test share it.
#pragma once

#include <cstdint>
#include <string>

namespace Tarnwick {

class goCity;
class HeadlessCity;

class NetCityRun {
public:
  explicit NetCityRun(HeadlessCity& sim) : m_sim(sim) {}

  // Lays the scenario on the city (a side of at least 128 cells); false with
  // why naming the step that failed.
  bool Lay(std::string& why);
  // Runs whole months (the days until the date has moved on by `months` months).
  bool RunMonths(unsigned months);

  // One line each: capacity, use, spare share, plants and consumers; groups,
  // capacity, water used, buildings watered and not.
  std::string PowerReport() const;
  std::string WaterReport() const;
  // The powered map (powered yellow, conductors unpowered grey) and the wet
  // map (watered blue, pipes white, consumers left dry red) as binary PPM
  // images; false when the file cannot be written.
  bool WritePowerPpm(const char* path) const;
  bool WriteWaterPpm(const char* path) const;

  // The serialised power, plumbing, traffic, port and transit layers (values,
  // maps and children) one after another; false when one cannot be written.
  static bool LayerBlocks(goCity* city, std::string& out);

  // The laying steps, shared with the soak: a building of the game data
  // placed without cost (pumps and towers through the plumbing placement), a
  // network (a transit layer network type) dragged along x then z without
  // cost, and a fresh-water pond of one lowered vertex; false with why.
  static bool PlaceData(goCity* city, const char* file, int32_t x, int32_t z, bool plumbing, std::string& why);
  static bool LayDrag(goCity* city, int type, int32_t x0, int32_t z0, int32_t x1, int32_t z1, std::string& why);
  static void DigPond(goCity* city, int32_t x, int32_t z, uint8_t altitude);
  // Whole months of a headless city (the days until the month has moved on).
  static bool RunMonthsOf(HeadlessCity& sim, unsigned months);

private:
  goCity* _city() const;

  HeadlessCity& m_sim;
};

}  // namespace Tarnwick
