// The building-kind check of tw-sim check-data: every kind a catalogue set
// lists loads as building data carrying every number of its row in the data
// generator's table ("Price", "Pollution", "LandValue", "Aura", "WaterUse",
// "Acres", "Crime", "TrafficType"); the layers would otherwise take a lacking
// one as free, clean, dry, crimeless or making no trips.
#include <string>

#include "game/building/tarnwick_buildingkinds.h"
#include "game/building/tarnwick_gobuilding.h"
#include "game/occupant/tarnwick_occupantset.h"
#include "tw_sim_checks.h"

using namespace Tarnwick;

void checkBuildingKinds(const char* setsFolder, const CheckReport& report) {
  const bool any = BuildingKinds::Visit(setsFolder, [&](const std::string& set, const objNode* n,
                                                         const goOccupant::Data* data) {
    if (!n) {
      report("building kind", set + " does not load as a building set");
      return;
    }
    const char* file = File::getFilename(static_cast<const BuildingSet::Node*>(n)->m_file);
    const std::string kind = std::string(n->getName() ? n->getName() : "?") + " (" + (file ? file : "no file") + ")";
    if (!data) report("building kind", kind + " in " + set + ": its data does not load");
    else if (!hxIsA<goBuilding::Data>(data)) report("building kind", kind + " in " + set + ": its data is no building's");
    else if (const std::string missing = static_cast<const goBuilding::Data*>(data)->MissingNumbers(); !missing.empty())
      report("building kind", kind + " lacks " + missing + " (or holds it out of range)");
  });
  if (!any) report("building kind", std::string("no building set in ") + setsFolder);
}
