// The whole-city soak without a screen: on a new headless city founded from
// the shipped data it lays the planned city (the plan below, scaled to the
// side), runs every layer month by month and checks the city's invariants:
// population and funds in range, valves within their bounds, zone and
// pollution grids in range, the garbage ledger holding. It measures what a
// player looks at each year: population, funds, abandoned zone buildings and
// the zoned cells watered, powered and within reach of a road. tw-sim's
// "soak" and "plan" commands and the benchmarks share it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Class;

namespace Tarnwick {

class goCity;
class HeadlessCity;

class SoakRun {
public:
  explicit SoakRun(HeadlessCity& sim) : m_sim(sim) {}

  // One step of the plan: a building of the game data placed at (x0, z0), a
  // network dragged from (x0, z0) to (x1, z1), a zoned rectangle, or a pond
  // (one vertex lowered beside the pumps).
  struct PlanStep {
    enum e_Kind : uint8_t { kBuilding, kPlumbingBuilding, kNetwork, kZone, kPond } kind;
    const char* file;  // kBuilding, kPlumbingBuilding
    int32_t value;     // kNetwork: the transit network type; kZone: the zone type
    int32_t x0, z0, x1, z1;
    int32_t year = 0;  // the year of the city in which the step is laid
    uint32_t upkeep = 0;  // the paid plan: a service's monthly upkeep
  };
  // The planned city on a square side of n cells (64 or more, a multiple of
  // 32), in laying order: a careful player's city. Road rows every 7 cells and
  // road columns every 16, so that every zoned cell lies within its zone's
  // reach of a road; a sea below the last road row with the seaport on its
  // shore; pumps around ponds, gas plants and a power line in the top band;
  // pipes under every road; police, fire, parks and a water tower in each
  // 64 by 64 quarter, a school, a hospital and a college in every fourth
  // and an incinerator (from year 3) in the others, the farther quarters' a
  // year or more later; homes with
  // shops among them, industry, the landfill and the airport in the lower
  // quarter.
  static std::vector<PlanStep> Plan(int32_t n);
  // The last year in which the plan on a side of n cells lays a step.
  static int32_t LastYearOf(int32_t n);

  // Lays the steps of year 0 on the city (a side of 64 cells or more, a
  // multiple of 32) with moderate taxes; false with why naming the step that
  // failed. LayYear lays the steps of a later year (at the start of that
  // year of the city). The steps cost the city nothing.
  bool Lay(std::string& why);
  static bool LayOn(goCity* city, std::string& why);
  bool LayYear(int32_t year, std::string& why);
  static bool LayYearOn(goCity* city, int32_t year, std::string& why);
  // What a player mends after a disaster, free of charge as the plan is laid:
  // the plan's buildings up to `year` that stand no more (struck by
  // lightning, burnt, worn out) cleared and laid again, the roads, pipes and
  // power lines laid again where pieces went, the ponds dug again, and the
  // ruins of zone buildings cleared, and the zone buildings abandoned for
  // lack of demand cleared too (a disaster that empties homes leaves shops
  // and industry without workers and customers: their buildings, abandoned
  // as each is visited, build again once demand returns). Returns the
  // buildings, networks and ruins mended.
  // With `abandonedBefore` (the corners AbandonedOf gave before a disaster)
  // the zone buildings the disaster abandoned are cleared as well, so that
  // the zones build again.
  uint32_t Mend(int32_t year);
  static uint32_t MendOn(goCity* city, int32_t year,
                         const std::vector<std::pair<int32_t, int32_t>>* abandonedBefore = nullptr);
  // The corners of the zone buildings abandoned now, sorted.
  static std::vector<std::pair<int32_t, int32_t>> AbandonedOf(goCity* city);
  // Whole months.
  bool RunMonths(unsigned months);
  // Whole months, the player mending the plan laid up to `year` (Mend) as
  // each disaster ends, clearing the zone buildings it abandoned, and at
  // each month's end while none runs.
  bool RunMonthsMending(unsigned months, int32_t year);

  // The paid plan: a player's first city on a square side of n cells (64 or
  // more, a multiple of 32), in the order a player builds it: the first band
  // of roads and low-density zones, a coal plant, the power line, a landfill,
  // pipes and pumps, the next band, the first quarter's services (police, fire, a
  // school, a hospital, parks), a second coal plant, then band after band
  // (medium density from the third) and the other quarters' services. Every
  // step is laid at the price the tools charge.
  static std::vector<PlanStep> PaidPlan(int32_t n);
  // Shapes the land the paid plan is laid on (flat, a sea along the bottom,
  // the ponds its pumps draw from) and sets moderate taxes; free of charge.
  bool PreparePaid(std::string& why);
  // How far the paid plan is laid.
  struct PaidState {
    size_t next = 0;              // the next step in the plan's order
    std::vector<size_t> services; // services passed over, waiting for a net that carries their upkeep
    std::vector<size_t> laid;     // the steps laid by the last LayPaid
    uint32_t waiting = 0;         // the price the next step waits for; 1 when only services wait; 0: none
    uint32_t skipped = 0;         // steps that could not be laid at all (a blocked site)
    struct Utility {
      size_t step;
      uint32_t price;           // a building's price
      const Class* kind = nullptr;  // a building's class
    };
    std::vector<Utility> utilities;  // the buildings, pipes and power lines laid, with the price paid
    uint32_t replaced = 0;           // buildings and networks laid again after they were lost
    uint32_t cleared = 0;            // zone buildings' ruins cleared (rubble, burnt shells)
    uint32_t bonds = 0;              // bonds issued to mend a lost plant, pump or tower
    size_t denser = 0;               // the next of DenserZones to consider
    uint32_t rezoned = 0;            // rectangles rezoned denser
    size_t landfills = 0;            // the LandfillExtensions zoned or passed over
    uint32_t month = 0;              // the months LayPaid laid (mending only not counted)
    uint32_t landfillMonth = 0;      // the month the last landfill rectangle was zoned
    int64_t net = 0;                 // the net of the month before the last LayPaid that laid steps
    int64_t saved = 0;               // what the player keeps aside from the third year (half of each positive net)
  };
  // Lays the paid plan's steps in order, each at full price, while the funds
  // cover them with $500 to spare; first what a player mends
  // after a disaster: a building of the plan that stands no more (struck by
  // lightning, burnt, worn out) is cleared and laid again, the pipes and
  // power lines are laid again where pieces went and the ruins of zone
  // buildings (rubble, burnt shells) are cleared, at full price, before
  // anything else; stops at the first step they do not, its price in
  // `waiting`. A service is laid only while the month's `net` (less the
  // upkeep of the services laid since) carries its upkeep and keeps the
  // payment of a mending bond over; until then it waits aside and the plan
  // goes on. With `mendOnly` only the utilities are mended. Returns the
  // money spent.
  // Before the plan's next steps a month of LayPaid zones more landfill when
  // its room runs low (ExtendLandfill), and lays nothing new while the funds
  // do not cover it. Once the whole plan is laid, a month that zoned no
  // landfill rezones one of the
  // plan's zones a density higher (Densify), when the city's demand valve of
  // that zone's kind is positive and the funds cover the price with $4,000
  // kept for mending; a lost plant, pump or tower the funds do not cover is
  // paid for with a bond while fewer than three are outstanding and the
  // month's net carries its payment with a second bond's payment over, or,
  // for a plant, when no plant stands (one plant laid again is enough until
  // the funds cover the others). Once a plant or pump stands, the plan's
  // steps keep back the price of the dearest, for mending without a bond.
  // From the third year half of each month's positive net is saved
  // (`saved`): the plan's steps and rezoning keep the savings back as well;
  // mending a utility may draw on them (clearing ruins does not), and
  // nothing new is laid until the funds hold
  // them again. Zone buildings abandoned for lack of demand are bulldozed
  // out of what the funds hold over the savings before anything new.
  int64_t LayPaid(PaidState& state, int64_t net, bool mendOnly = false);
  // The paid plan's home, shop and industry zones rezoned denser, in the
  // order the player does it: every low zone to medium, then every zone to
  // high.
  static std::vector<PlanStep> DenserZones(int32_t n);
  // Rezones the next of DenserZones whose kind is in demand; true when one
  // was rezoned.
  bool Densify(PaidState& state);
  // The landfill zoned on beside the first one, 5 by 6 cells at a time (the
  // last piece of a segment narrower): leftwards along the first band's last
  // segment up to its road column, then the band below.
  static std::vector<PlanStep> LandfillExtensions(int32_t n);
  // When the landfill's room runs low, zones the next of LandfillExtensions
  // (over what stands there, once the plan has zoned its cells) at full
  // price; true when the month's money goes to the landfill (zoned, or
  // waiting for the funds).
  bool ExtendLandfill(PaidState& state);
  // A short name of a step: "coal_power_plant 9,1", "road 1,6-62,6", "zone 1 2,7-15,12".
  static std::string Describe(const PlanStep& s);

  // Checks every invariant now; false with one line per broken invariant
  // appended to why. Remembers the population and funds for the report.
  bool Check(std::string& why);
  static bool CheckCity(goCity* city, std::string& why);

  // What a player looks at. Zoned cells are the home, shop, industry, airport
  // and seaport cells; road reach is the zone's own transport distance.
  struct Figures {
    uint32_t population = 0;
    int64_t funds = 0;
    uint32_t zoneBuildings = 0, abandoned = 0;
    uint32_t zonedCells = 0, watered = 0, powered = 0, nearRoad = 0;
  };
  static Figures Measure(goCity* city);
  // A share in tenths of a percent (1000 when the whole is 0).
  static uint32_t PerMille(uint32_t part, uint32_t whole) {
    return whole ? uint32_t(uint64_t(part) * 1000 / whole) : 1000;
  }

  // "YYYY-MM pop P funds F zone-buildings B abandoned A% watered W% powered
  // P% road R% landfill-room L".
  std::string StatusLine() const;
  static uint32_t PopulationOf(goCity* city);
  static int64_t FundsOf(goCity* city);
  // Zone buildings standing now (any state).
  static uint32_t ZoneBuildingsOf(goCity* city);

private:
  HeadlessCity& m_sim;
  std::vector<std::pair<int32_t, int32_t>> m_abandonedBefore;  // before the disaster running
};

}  // namespace Tarnwick
