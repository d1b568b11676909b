// The verbs of tw-sim streets scripts for aircraft and water craft, and the
// craft lines of a second's log.
#include <cstdio>

#include "game/city/tarnwick_gocity.h"
#include "game/core/cRZDate.h"
#include "game/land/tarnwick_gobuildinglayer.h"
#include "game/land/tarnwick_gozonelayer.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "street_sim/SSAeroplane.h"
#include "street_sim/SSAirTrafficManager.h"
#include "street_sim/SSBoatProducer.h"
#include "street_sim/SSHelicopterProducer.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSShipProducer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "tw_sim_streets.h"

using namespace Tarnwick;

namespace {

// The helicopters dispatched by the script, newest last; each reads null
// once its helicopter is gone.
std::vector<ClassPtr<SSStrtSimOccupant>> sDispatched;

// Fills out[0] to out[n - 1] from words[first] on and stops at the first bad word, so after a
// false return out may be only partly filled. The size of words is not tested here: the caller
// must hold at least first + n words.
bool cells(const std::vector<std::string>& words, size_t first, size_t n, long last, long* out, std::string& error) {
  for (size_t i = 0; i < n; ++i)
    if (!StreetsInt(words[first + i], 0, last, out[i], error)) return false;
  return true;
}

// The game's one-cell port pieces by port type.
const char* portPiece(long type) {
  switch (type) {
    case 1: return "data/game/airport/buildings/airport_runway_ne.gvf";
    case 2: return "data/game/airport/buildings/airport_taxiway_ne.gvf";
    case 8: return "data/game/seaport/buildings/seaport_pier_base_ne.gvf";
    case 9: return "data/game/seaport/buildings/seaport_pier_ne.gvf";
    default: return nullptr;
  }
}

// port TYPE X0 Z0 X1 Z1: one-cell port pieces of the game data on every
// cell, grown as the port rules grow them (so that a saved city keeps them).
bool portVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long type = 0, r[4];
  // Types 3 to 7 pass this range test and are turned away by the null piece below, whose message
  // lists the four types that have one.
  if (!StreetsInt(words[1], 1, 9, type, error)) return false;
  const char* piece = portPiece(type);
  if (!piece) {
    error = "the port type is not 1 (runway), 2 (taxiway), 8 (berth) or 9 (pier)";
    return false;
  }
  // The last cell index, taken from the X count, bounds x and z alike.
  const long last = long(run.city->CellCountX()) - 1;
  if (!cells(words, 2, 4, last, r, error)) return false;
  goZoneLayer* zones = run.city->GetZoneLayer();
  if (!zones) {
    error = "the city has no zone layer";
    return false;
  }
  // Registered once before the loops, since every cell gets the same piece.
  const HX_FILE_REF file = File::registerFilename(piece, true);
  unsigned placed = 0;
  // The corners may come in any order and both ends count: 5 7 3 7 covers x 3 to 5 at z 7, three
  // cells. A cell that PlaceBuilding refuses is passed over without ending the verb, and the
  // note's count shows the shortfall.
  for (long x = std::min(r[0], r[2]); x <= std::max(r[0], r[2]); ++x)
    for (long z = std::min(r[1], r[3]); z <= std::max(r[1], r[3]); ++z)
      if (zones->PlaceBuilding(file, sIGZPointXZUint32{uint32_t(x), uint32_t(z)}, goBuildingLayer::kOccupied, 0, false))
        ++placed;
  run.Note("port " + std::to_string(type) + " on " + std::to_string(placed) + " cells");
  return true;
}

// dispatch FX FZ TX TZ: a helicopter from one cell to circle another.
bool dispatchVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long c[4];
  // Cells off the map are passed on: the layer refuses them.
  for (size_t i = 0; i < 4; ++i)
    if (!StreetsInt(words[1 + i], 0, 4095, c[i], error)) return false;
  SSStrtSimOccupant* h = run.layer->DispatchHelicopter(uint32_t(c[0]), uint32_t(c[1]), uint32_t(c[2]), uint32_t(c[3]));
  // A refused dispatch is stored too, as null, so the numbers in the notes count attempts: sent,
  // refused, sent gives helicopters 1 and 3. revoke prints index + 1 and so names the same
  // helicopter.
  sDispatched.emplace_back(h);
  run.Note(std::string("dispatch ") + (h ? "sent helicopter " + std::to_string(sDispatched.size()) : "refused"));
  return true;
}

// revoke [now]: ends the newest dispatch still flying (with "now" at once).
bool revokeVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  // words[0] is the verb itself, so a second word is the optional argument.
  const bool now = words.size() > 1;
  if (now && words[1] != "now") {
    error = "'" + words[1] + "' is not 'now'";
    return false;
  }
  // Counts down from the newest entry; testing before the decrement keeps the unsigned index from
  // wrapping below 0 and lets an empty list fall straight through.
  for (size_t i = sDispatched.size(); i-- > 0;) {
    SSHelicopter* h = hxCast<SSHelicopter>(sDispatched[i].get());
    // Skips entries that are null, whether refused or gone, and helicopters whose mission is over,
    // so that the next older dispatch is tried.
    if (!h || h->MissionEnded()) continue;
    if (now) run.layer->RemoveDispatchedHelicopter(h);
    else run.layer->RevokeDispatchedHelicopter(h);
    run.Note("revoke helicopter " + std::to_string(i + 1) + (now ? " at once" : ""));
    return true;
  }
  // Having nothing to revoke is not a script error: it is noted and the verb succeeds.
  run.Note("revoke: no helicopter on a mission");
  return true;
}

bool populationVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long p = 0;
  if (!StreetsInt(words[1], 0, 100000000, p, error)) return false;
  run.layer->ApplyPopulation(uint32_t(p));
  // The boats and helicopters in the note are worked out from the number alone, not counted on the
  // map, so they can differ from the craft line of the log.
  run.Note("population " + std::to_string(p) + ": boats " + std::to_string(SSStrtSimLayer::BoatsForPopulation(uint32_t(p))) +
           " helicopters " + std::to_string(SSStrtSimLayer::HelicoptersForPopulation(uint32_t(p))));
  return true;
}

bool yearVerb(StreetsRun& run, const std::vector<std::string>& words, std::string& error) {
  long y = 0;
  if (!StreetsInt(words[1], 1900, 2200, y, error)) return false;
  // Only the date is set here, and no note is written.
  run.city->SetSimDate(cRZDate::DayNumberOf(1, 1, unsigned(y)));
  return true;
}

std::string cellText(uint32_t x, uint32_t z) { return std::to_string(x) + "," + std::to_string(z); }

}  // namespace

// The two numbers of a row are the fewest and the most arguments after the verb's name. The
// functions index words without testing its size, so these numbers must keep step with them:
// port's 5 covers words[1] to words[5].
const StreetsVerb kStreetsCraftVerbs[] = {
    {"port", 5, 5, portVerb, "TYPE X0 Z0 X1 Z1: port pieces (1 runway, 2 taxiway, 8 berth, 9 pier) on the cells"},
    {"dispatch", 4, 4, dispatchVerb, "FX FZ TX TZ: a helicopter from cell F to circle cell T"},
    {"revoke", 0, 1, revokeVerb, "[now]: ends the newest dispatch (now: takes the helicopter off at once)"},
    {"population", 1, 1, populationVerb, "N: the wanted boats and helicopters of N residents"},
    {"year", 1, 1, yearVerb, "Y: the city's date becomes 1 January of Y"},
};
const size_t kStreetsCraftVerbCount = sizeof kStreetsCraftVerbs / sizeof kStreetsCraftVerbs[0];

// Builds one line for each runway, then one craft line with the totals and the details of
// helicopters and ships; planes are detailed by stage on the runway lines, boats are only counted.
std::string StreetsCraftLines(StreetsRun& run) {
  const SSStrtSimLayer::tCraftCount n = run.layer->CountCraft();
  std::string out;
  int r = 0;
  for (const SSAirTrafficManager* m : run.layer->AirTrafficManagers()) {
    const auto& planes = m->Planes();
    std::string line = "  runway " + std::to_string(r++) + " axis " + std::to_string(m->RunwayAxis()) + " begin " +
                       cellText(m->BeginX(), m->BeginZ()) + " end " + cellText(m->EndX(), m->EndZ()) + " side " +
                       std::to_string(m->TaxiwaySide()) + " stages";
    // Turns a plane into its position in Planes(), the same order as the stages, so holder 1 is
    // the plane of the second stage printed. A plane that is not in the list reads "-", while a
    // runway without a holder reads "none".
    auto index = [&](const SSAeroplane* p) {
      for (size_t i = 0; i < planes.size(); ++i)
        if (planes[i] == p) return std::to_string(i);
      return std::string("-");
    };
    for (const SSAeroplane* p : planes) line += " " + std::to_string(p->Stage());
    line += " holder " + (m->RunwayHolder() ? index(m->RunwayHolder()) : std::string("none")) + " taxiway [";
    for (size_t i = 0; i < m->TaxiwayPlanes().size(); ++i) line += (i ? " " : "") + index(m->TaxiwayPlanes()[i]);
    out += line + "]\n";
  }
  // With no craft and no runway the log gets nothing; a runway alone still brings a craft line of
  // zeros.
  if (n.planes + n.helicopters + n.boats + n.ships == 0 && out.empty()) return out;
  std::string heli;
  SSOccupantIterator it;
  run.occupants->GetIterator(it);
  it.Init(nullptr, nullptr);
  std::string ships;
  // One pass over the occupants gathers both texts, kept apart because each must follow its own
  // count in the craft line. Occupants of other kinds are passed over.
  for (SSStrtSimOccupant* o = it.Current(); o; o = it.Next()) {
    if (const SSHelicopter* h = hxCast<SSHelicopter>(o)) {
      unsigned x = 0, z = 0;
      h->GetLocationInCellCoords(x, z);
      heli += " " + std::string(h->Activity()) + "@" + cellText(x, z);
    } else if (const SSShip* s = hxCast<SSShip>(o)) {
      ships += " stage " + std::to_string(s->Stage()) + " index " + std::to_string(s->CurrentIndex()) +
               (s->IsMoving() ? " moving" : " resting");
    }
  }
  out += "  craft planes " + std::to_string(n.planes) + " helicopters " + std::to_string(n.helicopters) + heli +
         " boats " + std::to_string(n.boats) + " ships " + std::to_string(n.ships) + ships + "\n";
  return out;
}
