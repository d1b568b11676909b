// The city data of a live city against its reload: both serialised game
// trees read back into data-file documents and walked side by side, every
// group and value matched by type, name and order. A reload must give the
// live city back; the only differences allowed are the ones the city makes
// on purpose when it loads, listed in one table with the reason for each.
#pragma once

#include <string>
#include <vector>

#include "game/core/tarnwick_citytypes.h"

struct gvGroup;

namespace Tarnwick {

class HeadlessCity;

// One difference: where, the two sides as text, and the reason when the
// difference is one a load makes on purpose (null otherwise).
struct CityDifference {
  std::string path;    // "Game/goCity/goPowerLayer/goGraphInfo PowerUsageHistory/..."
  std::string live;    // the live city's side ("missing" when absent)
  std::string reload;  // the reload's side
  const char* allowedBecause = nullptr;
};

// A change a load makes on purpose: the value paths it touches (a glob where
// '*' matches any run of characters), the reload's side it must give (any
// when null), the condition on the live city's group holding the value (any
// when null) and why.
struct CityLoadChange {
  const char* path;
  const char* reload;
  bool (*when)(const gvGroup* live);
  const char* why;
};

// The changes a load makes on purpose.
const std::vector<CityLoadChange>& CityLoadChanges();

// Compares two serialised game trees (HeadlessCity::Snapshot). Every
// difference goes to `out`, allowed or not. False, with `error`, when either
// side does not read as a game tree.
bool CompareCityData(const std::string& live, const std::string& reload, std::vector<CityDifference>& out,
                     std::string& error);

// The differences, one line each (at most `limit` lines, then a count of the
// rest), only those no load change explains when `unexplainedOnly`; empty
// when there are none.
std::string DescribeDifferences(const std::vector<CityDifference>& diffs, bool unexplainedOnly, size_t limit = 40);

// The live city's data, a save to `path`, a load of it into `sim` (which
// then holds the reload, at `speed`) and the reload's data,
// compared. False, with `report` naming every unexplained difference or why
// the save or the load failed.
bool CheckSaveAndReload(HeadlessCity& sim, const char* path, tGameSpeed speed, std::string& report);

// A save to `path`, the live city run on for `days` and its data, the save
// loaded into `sim` (at `speed`), run on for as many days and its data,
// compared: a reload must go on as the live city would have. `sim` then
// holds the save loaded once more (the city as it was saved). False, with
// `report` naming every unexplained difference or why the save, the load or a
// day failed.
bool CheckRunOnAfterReload(HeadlessCity& sim, const char* path, tGameSpeed speed, unsigned days,
                           std::string& report);

}  // namespace Tarnwick
