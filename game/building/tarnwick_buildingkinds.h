// The building kinds the catalogue offers, as the building sets in one
// folder list them: what the data check reads of each kind, the numbers a
// scripted run or a test gives a building it makes of a kind's class with a
// footprint of its own, and the traffic type of a kind's class, which picks
// the weekly trip its buildings run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "game/occupant/tarnwick_gooccupant.h"

class Class;
class objNode;

namespace Tarnwick {
namespace BuildingKinds {

// The folder of the catalogue's building sets.
constexpr const char* kSetsFolder = "data/game/buildings/sets/";

// Loads each ".gvf" file of folder (a path ending in '/') in name order as a
// building set and calls visit(set file, node, its data) for each node in
// child order: data null when the node's occupant file does not load, node
// and data null once for a file that is no building set. False when the
// folder holds no ".gvf" file.
using Visitor = std::function<void(const std::string& set, const objNode* node, const goOccupant::Data* data)>;
bool Visit(const char* folder, const Visitor& visit);

// The numbers of the first kind of class cls in the catalogue's sets that
// carries them all, in the data file's text ("Price = 200; Pollution =
// [50, 50, 10, 5, 30]; ..."); empty when no kind of the class does. The sets
// are read at the first call that finds them.
const std::string& NumbersOf(const Class* cls);
// The "TrafficType" of that kind of class cls into type; false (type
// untouched) when no kind of the class carries every number. The kinds of
// one class share their traffic type (the data generator holds them to it).
bool TrafficTypeOf(const Class* cls, int32_t& type);

}  // namespace BuildingKinds
}  // namespace Tarnwick
