// The content table of tw-content: the tutorial, the scenarios and the
// starter cities of the game, one block each.
//
// A block starts at a line without indentation, "KIND ID", and its fields are
// the indented lines below it, "FIELD ARGS". Texts follow a '|'; several texts
// are separated by further '|'. '#' to the end of a line is a comment. Kinds:
//
//   defaults            overlay FILE | moreinfo FILE   (the dialogs every script names)
//   starter ID          size N | seed N | days N | script FILE   (a city built by tw-sim grow)
//   city ID             a starter-list entry without a script
//   tutorial ID         a starter-list entry with a tutorial script
//   scenario ID         a scenario-list entry with a scenario script
//
// Fields of city, tutorial and scenario: starter ID, seasons A B C D,
// layoutonly yes|no, landfill yes|no, bonds yes|no, funds N, date D M Y,
// value NAME NUMBER (a script value), and the texts name | desc | goal |
// cityname. A tutorial adds steps: "step NAME KIND ARGS" at the top level,
// "then NAME KIND ARGS" inside the last advisor step, each followed by its
// "header", "text" and "bullet" texts. A scenario adds "brief | HEADER |
// TEXT", "disaster NAME", "deadline D M Y", "objective COMMAND TYPE COND
// VALUE DISPLAY [immediate] | HEADER | FAIL", "zones BR BC BI NR NC NI |
// HEADER | FAIL", "win | HEADER | TEXT" and "lose | HEADER | TEXT".
#pragma once

#include <string>
#include <vector>

namespace content {

// Where a row came from, for messages "table:line: reason".
struct Where {
  std::string table;
  int line = 0;
};

struct Step {
  Where at;
  std::string name, kind;
  std::vector<std::string> args;
  std::string header, text;
  std::vector<std::string> bullets;
  std::vector<Step> inner;  // an advisor step's sub-steps
};

struct Objective {
  Where at;
  bool zones = false;
  std::string command, type, cond, display;
  long long value = 0;
  bool immediate = false;
  unsigned base[3] = {0, 0, 0}, added[3] = {0, 0, 0};
  std::string header, fail;
};

struct Value {
  std::string name, number;
};

struct Entry {
  Where at;
  std::string kind, id;
  std::string starter;
  unsigned seasons[4] = {3, 0, 1, 2};
  bool layoutOnly = false, landfill = true, disableBonds = false;
  bool hasFunds = false;
  long long funds = 0;
  unsigned date[3] = {0, 0, 0};  // day, month, year; year 0 for none
  unsigned deadline[3] = {0, 0, 0};
  std::vector<Value> values;
  std::string name, desc, goal, cityName;
  std::string briefHeader, briefText, winHeader, winText, loseHeader, loseText;
  std::string disaster;
  std::vector<Step> steps;
  std::vector<Objective> objectives;
};

struct Starter {
  Where at;
  std::string id, script;
  unsigned size = 64, seed = 1, days = 0;
};

struct Table {
  std::string overlay, moreInfo;
  std::vector<Starter> starters;
  std::vector<Entry> entries;
};

// Reads the table file into t; on a fault, false with "table:line: reason".
bool readTable(const std::string& path, Table& t, std::string& error);
// Checks the blocks together (every starter named exists, ids are unique, a
// scenario has a deadline and an objective); false with "table:line: reason".
bool checkTable(const Table& t, std::string& error);

}  // namespace content
