/*
 * Reads a content table of blocks and fields into a Table and checks it, reporting the first fault
 * by table and line. readTable cuts each line into words and '|' texts and hands it to a Reader,
 * which remembers the open block from line to line: an unindented line opens a block, and the
 * indented ones after it fill the newest starter or entry. Faults visible in a single line are
 * caught there. Whatever depends on other lines, such as repeated ids, references to starters,
 * required fields and the order of scenarios, waits for checkTable, which must see the finished
 * table.
 */
#include "contentTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace content {

namespace {

// The script commands and their items; an empty item list takes no "Type".
struct Command {
  const char* name;
  std::vector<const char*> types;
};

// Built on the first call and shared afterwards. _test looks commands and items up here by exact,
// case-sensitive spelling.
const std::vector<Command>& commands() {
  static const std::vector<Command> s = {
      {"FUNDS", {}},
      {"POPULATION", {}},
      {"BUILDINGS",
       {"HOSPITAL_COUNT", "SCHOOL_COUNT", "COLLEGE_COUNT", "STADIUM_COUNT", "ZOO_COUNT", "MARINA_COUNT",
        "WASTEPOWERPLANT_COUNT", "POWERPLANT_COUNT", "INCINERATOR_COUNT", "PLUMBING_COUNT", "RECYCLING_COUNT",
        "WATERTREATMENT_COUNT", "TOXICPLANT_COUNT", "CASINO_COUNT", "BUSSTOP_COUNT", "RAILSTATION_COUNT",
        "BUSSTOP_AND_RAILSTATION_COUNT", "POLICESTATION_COUNT", "FIRESTATION_COUNT", "JAIL_COUNT", "LIBRARY_COUNT"}},
      {"RESIDENTIAL",
       {"WORKER_LIFE_EXP", "WORKER_EQ_LEVEL", "DREARY_RATING", "HOSPITAL_RATING", "SCHOOL_RATING", "COLLEGE_RATING",
        "PATIENT_COUNT", "STUDENT_COUNT", "COED_COUNT", "HEALTH_CAPACITY", "SCHOOL_CAPACITY", "COLLEGE_CAPACITY",
        "LIBRARY_CAPACITY", "MUSEUM_CAPACITY"}},
      {"AURA", {"MAYOR_RATING"}},
      {"POWER",
       {"TOTAL_POWER_PRODUCED", "TOTAL_POWER_USED", "TOTAL_POWER_NEEDED", "NUM_UNPOWERED", "NUM_POWERED",
        "AGING_POWER_PLANTS", "AGING_NUCLEAR_PLANTS"}},
      {"PLUMBING", {"WATER_PERCENT_USED", "TOTAL_WATER_PRODUCED", "TOTAL_WATER_USED", "NUM_UNWATERED", "AGING_PUMPS"}},
      {"POLLUTION",
       {"TOTAL_GARBAGE_PRODUCED_LAST_MONTH", "TOTAL_GARBAGE_IMPORTED_LAST_MONTH", "TOTAL_GARBAGE_RECYCLED_LAST_MONTH",
        "TOTAL_GARBAGE_EXPORTED_LAST_MONTH", "TOTAL_GARBAGE_INCINERATED_LAST_MONTH",
        "TOTAL_GARBAGE_LANDFILLED_LAST_MONTH", "AVAILABLE_LANDFILL_CAPACITY", "TOTAL_LANDFILL_CAPACITY",
        "INCINERATOR_CAPACITY", "AGING_INCINERATORS", "AVERAGE_AIR_POLLUTION", "AVERAGE_WATER_POLLUTION",
        "AVERAGE_GARBAGE_VALUE", "TOTAL_GARBAGE_R_OVER_P_LAST_MONTH_PERCENT", "TOTAL_GARBAGE_UNCOLLECTED",
        "GARBAGE_DISPOSAL_CAPACITY_PERCENT"}},
      {"BUDGET", {"TOTAL_FUNDS", "EXPENSES_LESSTHAN_INCOME_NEXT_MONTH", "BOND_COUNT"}},
      {"TRANSIT", {"NUM_ROADS_USERS", "NUM_HIGHWAY_USERS", "NUM_RAIL_USERS", "ROAD_DAMAGE"}},
      {"TRAFFIC", {"TRIPS_FAILED_PERCENT", "AVG_RAIL_TRAFFIC_USAGE", "AVG_ROAD_TRAFFIC_USAGE"}},
      {"POLICE",
       {"IS_ON_STRIKE", "CHANCE_OF_STIKE", "AVG_COVERAGE", "PERCENT_COVERAGE", "JAIL_CAPACITY", "INMATE_POPULATION",
        "CRIMINALS_AT_LARGE"}},
      {"FIRE", {"IS_ON_STRIKE", "CHANCE_OF_STIKE", "AVG_COVERAGE", "PERCENT_COVERAGE"}},
      {"CRIME", {"AVG_CRIME"}},
      {"ZONE",
       {"COUNT_LOW_RES", "COUNT_MID_RES", "COUNT_HIGH_RES", "COUNT_TOTAL_RES", "COUNT_LOW_COM", "COUNT_MID_COM",
        "COUNT_HIGH_COM", "COUNT_TOTAL_COM", "COUNT_LOW_IND", "COUNT_MID_IND", "COUNT_HIGH_IND", "COUNT_TOTAL_IND",
        "COUNT_TOTAL_RCI", "COUNT_MILITARY", "COUNT_AIRPORT", "COUNT_SEAPORT", "COUNT_SPACEPORT", "COUNT_LANDFILL",
        "COUNT_BUILDINGS", "COUNT_UNDEFINED"}},
  };
  return s;
}

const std::set<std::string> kConds = {"EQ", "NE", "LT", "GT", "LE", "GE"};
const std::set<std::string> kDisplays = {"JUST_SHOW_IT", "COUNTDOWN", "PERCENT", "TONS", "HEADER_ONLY", "AURA"};
// The zone types a tutorial's zone step may name, as its first argument.
const std::set<std::string> kZones = {
    "kLowDensityResidential", "kMedDensityResidential", "kHighDensityResidential", "kLowDensityCommercial",
    "kMedDensityCommercial",  "kHighDensityCommercial", "kLowDensityIndustrial",   "kMedDensityIndustrial",
    "kHighDensityIndustrial"};
const std::set<std::string> kDisasters = {
    "kGZDISASTERID_Fire",        "kGZDISASTERID_Tornado",    "kGZDISASTERID_Earthquake", "kGZDISASTERID_UFO",
    "kGZDISASTERID_Riot",        "kGZDISASTERID_ToxicCloud", "kGZDISASTERID_Whirlpool",  "kGZDISASTERID_Locusts",
    "kGZDISASTERID_SpaceDebris", "kGZDISASTERID_Smite",      "kGZDISASTERID_PlaneCrash", "kGZDISASTERID_Parade",
    "kGZDISASTERID_Meteor",      "kGZDISASTERID_Blizzard",   "kGZDISASTERID_ElectricalStorm",
    "kGZDISASTERID_HeatWave",    "kGZDISASTERID_InsectPlague"};
// The names a "value" field may set.
const std::set<std::string> kScriptValues = {
    "GarbageAbductionEfficiency_Percent",    "IncineratorEfficiency_Percent",
    "WasteToEnergyEfficiency_Percent", "WaterInfrastructureEfficiency_Percent", "WaterInfrastructureHalfLife_Months",
    "StartingGarbage"};
// Step kinds and the number of words after the kind.
const std::vector<std::pair<std::string, size_t>> kStepKinds = {
    {"start", 0},   {"advisor", 0}, {"zone", 6},  {"tool", 5},  {"occupant", 6},
    {"speed", 1},   {"control", 1}, {"view", 3},  {"wait", 4},  {"funds", 1}, {"end", 0}};

// The carriage return is trimmed too: the table is opened in binary, so lines ending in CR LF
// still carry it.
std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string w;
  while (in >> w) out.push_back(w);
  return out;
}

bool isId(const std::string& s) {
  if (s.empty() || s.size() > 31 || !std::isalpha((unsigned char)s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum((unsigned char)c) || c == '_'; });
}

// errno is cleared first because strtoll sets it on overflow but never resets it. The test of *end
// refuses trailing characters, so "12x" fails. out is written even when the range test fails, so
// it counts only after a true.
bool integer(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  errno = 0;
  char* end = nullptr;
  out = std::strtoll(s.c_str(), &end, 10);
  return errno == 0 && end && !*end && out >= lo && out <= hi;
}

// Takes fractions as well as whole numbers, as long as strtod consumes the entire word. The value
// itself is not kept.
bool number(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end && !*end;
}

// One line being read: the words before the first '|' and the texts after.
struct Line {
  Where at;
  std::vector<std::string> w;
  std::vector<std::string> texts;
};

// Takes the lines in file order, since the meaning of a field depends on the block opened before
// it. It writes straight into the caller's table, so a block that fails halfway leaves its part
// there. Each handler returns false with the error set, and reading then ends.
class Reader {
public:
  Reader(Table& t, std::string& error) : m_t(t), m_error(error) {}

  bool line(const Line& l, bool indented) {
    // Set before anything else, because _fail takes the table and line from here.
    m_at = l.at;
    if (!indented) return _block(l);
    // The kind is empty only until the first block line.
    if (m_kind.empty()) return _fail("a field outside any block");
    if (m_kind == "defaults") return _defaults(l);
    if (m_kind == "starter") return _starter(l);
    // _block lets no other kinds through than city, tutorial and scenario, so an entry exists for
    // this field to fill.
    return _entry(l);
  }

private:
  // Returns false so that a check can report and leave in one statement.
  bool _fail(const std::string& why) {
    m_error = m_at.table + ":" + std::to_string(m_at.line) + ": " + why;
    return false;
  }
  // n counts the field name itself, so the message names one fewer: _words(l, 2) asks for one word
  // after the field.
  bool _words(const Line& l, size_t n) {
    if (l.w.size() != n) return _fail("'" + l.w[0] + "' takes " + std::to_string(n - 1) + " words");
    return true;
  }
  // The count must match exactly and no text may be blank, so handlers can index l.texts without
  // further tests.
  bool _texts(const Line& l, size_t n) {
    if (l.texts.size() != n) return _fail("'" + l.w[0] + "' takes " + std::to_string(n) + " texts after '|'");
    for (const std::string& t : l.texts)
      if (t.empty()) return _fail("an empty text");
    return true;
  }
  // The callers pass bounds between 0 and 0x7FFFFFFF, so the conversion to unsigned loses nothing.
  bool _unsigned(const std::string& s, long long lo, long long hi, unsigned& out) {
    long long v = 0;
    if (!integer(s, lo, hi, v))
      return _fail("'" + s + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    out = unsigned(v);
    return true;
  }
  bool _yesNo(const std::string& s, bool& out) {
    if (s != "yes" && s != "no") return _fail("'" + s + "' is neither yes nor no");
    out = s == "yes";
    return true;
  }
  // Fills day, month and year in that order. The year is at least 1900, which lets checkTable read
  // a zero year as a date that was not given.
  bool _date(const Line& l, unsigned (&d)[3]) {
    if (!_words(l, 4) || !_unsigned(l.w[1], 1, 31, d[0]) || !_unsigned(l.w[2], 1, 12, d[1]) ||
        !_unsigned(l.w[3], 1900, 2200, d[2]))
      return false;
    static const unsigned days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month was held to 1 to 12 above, so the index is in range. "31 4 2000" passes the word
    // checks and fails here, as April has 30 days.
    if (d[0] > days[d[1] - 1]) return _fail("no such date");
    return true;
  }
  bool _cell(const std::string& s, unsigned& out) { return _unsigned(s, 0, 255, out); }

  // Opens a block and makes it the target of the indented lines that follow. Only "defaults" may
  // stand without an id.
  bool _block(const Line& l) {
    if (l.w.size() != 2 && !(l.w.size() == 1 && l.w[0] == "defaults"))
      return _fail("a block starts with 'KIND ID'");
    m_kind = l.w[0];
    if (m_kind == "defaults") return true;
    const std::string& id = l.w[1];
    if (!isId(id)) return _fail("'" + id + "' is not an id (a letter, then letters, digits or '_', at most 31)");
    if (m_kind == "starter") {
      // Added before its fields are known: _starter fills the last element, and checkTable later
      // finds a missing script.
      m_t.starters.push_back(Starter());
      m_t.starters.back().at = l.at;
      m_t.starters.back().id = id;
      return true;
    }
    if (m_kind != "city" && m_kind != "tutorial" && m_kind != "scenario")
      return _fail("unknown block kind '" + m_kind + "'");
    // The new entry stays the last one until the next such block, which is how _entry finds it.
    m_t.entries.push_back(Entry());
    Entry& e = m_t.entries.back();
    e.at = l.at;
    e.kind = m_kind;
    e.id = id;
    return true;
  }

  // A repeated field replaces the earlier value, also across several defaults blocks.
  bool _defaults(const Line& l) {
    const std::string& f = l.w[0];
    if (f != "overlay" && f != "moreinfo") return _fail("unknown field '" + f + "' of defaults");
    if (!_words(l, 2)) return false;
    (f == "overlay" ? m_t.overlay : m_t.moreInfo) = l.w[1];
    return true;
  }

  bool _starter(const Line& l) {
    Starter& s = m_t.starters.back();
    const std::string& f = l.w[0];
    if (f == "script") {
      if (!_words(l, 2)) return false;
      s.script = l.w[1];
      return true;
    }
    if (!_words(l, 2)) return false;
    if (f == "size") {
      if (!_unsigned(l.w[1], 32, 256, s.size)) return false;
      // Together with the range this leaves 32, 64, 96 and so on up to 256.
      if (s.size % 32) return _fail("a city side is a multiple of 32");
      return true;
    }
    if (f == "seed") return _unsigned(l.w[1], 0, 0x7FFFFFFF, s.seed);
    if (f == "days") return _unsigned(l.w[1], 0, 3650, s.days);
    return _fail("unknown field '" + f + "' of a starter");
  }

  // Parses the words of a "step" or "then" line: the name is word 1, the kind word 2 and the
  // arguments start at word 3. The arguments are checked here but kept as text.
  bool _step(const Line& l, Step& s) {
    if (l.w.size() < 3) return _fail("a step is 'NAME KIND ARGS'");
    s.at = l.at;
    s.name = l.w[1];
    s.kind = l.w[2];
    s.args.assign(l.w.begin() + 3, l.w.end());
    if (!isId(s.name)) return _fail("'" + s.name + "' is not a step name");
    const auto kind = std::find_if(kStepKinds.begin(), kStepKinds.end(),
                                   [&](const std::pair<std::string, size_t>& k) { return k.first == s.kind; });
    if (kind == kStepKinds.end()) return _fail("unknown step kind '" + s.kind + "'");
    // The exact count is settled here, so the branches below can index the arguments directly.
    if (s.args.size() != kind->second)
      return _fail("a " + s.kind + " step takes " + std::to_string(kind->second) + " words");
    // Only a place for _cell to write; the parsed number is dropped.
    unsigned c = 0;
    if (s.kind == "zone") {
      // A zone step holds its type, four cell coordinates and a control path, in that order.
      if (!kZones.count(s.args[0])) return _fail("unknown zone type '" + s.args[0] + "'");
      for (size_t i = 1; i < 5; ++i)
        if (!_cell(s.args[i], c)) return false;
    } else if (s.kind == "tool" || s.kind == "occupant") {
      // The four coordinates start after the control path of a tool step, and after the class and
      // control path of an occupant step.
      const size_t first = s.kind == "tool" ? 1 : 2;
      for (size_t i = first; i < first + 4; ++i)
        if (!_cell(s.args[i], c)) return false;
      // rfind with position 0 can match only at the start, so this is a prefix test.
      if (s.kind == "occupant" && s.args[0].rfind("Tarnwick::go", 0) != 0)
        return _fail("'" + s.args[0] + "' is not an occupant class (Tarnwick::go...)");
    } else if (s.kind == "view") {
      if (!_cell(s.args[0], c) || !_cell(s.args[1], c)) return false;
      if (!number(s.args[2])) return _fail("'" + s.args[2] + "' is not a zoom");
    } else if (s.kind == "wait") {
      if (!_test(s.args[0], s.args[1], s.args[2], s.args[3])) return false;
    } else if (s.kind == "funds") {
      long long v = 0;
      if (!integer(s.args[0], 0, 100000000, v)) return _fail("'" + s.args[0] + "' is not an amount of funds");
    }
    // Picks the argument that holds the control path, whose place depends on the kind: sixth for a
    // zone, second for an occupant, first for tool, speed and control. The other kinds have none
    // and skip the check.
    const std::string control = s.kind == "zone" ? s.args[5] : s.kind == "occupant" ? s.args[1]
                              : (s.kind == "tool" || s.kind == "speed" || s.kind == "control") ? s.args[0] : "";
    if (!control.empty() && control.rfind("...", 0) != 0) return _fail("a control path starts with '...'");
    return true;
  }

  // Checks a comparison of a game figure with a number, for the "wait" steps of tutorials and the
  // objectives of scenarios alike. "FUNDS - GE 50000" passes, since FUNDS has no items and so
  // demands "-"; "AURA - GE 50" fails, since AURA needs its item MAYOR_RATING.
  bool _test(const std::string& command, const std::string& type, const std::string& cond, const std::string& value) {
    const auto c = std::find_if(commands().begin(), commands().end(),
                                [&](const Command& k) { return command == k.name; });
    if (c == commands().end()) return _fail("unknown command '" + command + "'");
    if (c->types.empty() ? type != "-"
                         : std::find_if(c->types.begin(), c->types.end(), [&](const char* t) { return type == t; }) ==
                               c->types.end())
      return _fail("'" + type + "' is not an item of " + command + (c->types.empty() ? " (which takes '-')" : ""));
    if (!kConds.count(cond)) return _fail("unknown comparison '" + cond + "'");
    long long v = 0;
    if (!integer(value, -1000000000000LL, 1000000000000LL, v)) return _fail("'" + value + "' is not a value");
    return true;
  }

  // Goes from the general to the particular: text fields first, then fields open to every kind of
  // entry, then tutorial steps, and last the fields of scenarios. A field that matches nothing for
  // its kind ends in an "unknown field" message.
  bool _entry(const Line& l) {
    Entry& e = m_t.entries.back();
    const std::string& f = l.w[0];
    const bool text = f == "name" || f == "desc" || f == "goal" || f == "cityname" || f == "header" || f == "text" ||
                      f == "bullet";
    if (text) {
      // Nothing but the field name may stand before the '|', and exactly one text after it.
      if (!_words(l, 1) || !_texts(l, 1)) return false;
      const std::string& t = l.texts[0];
      if (f == "name") e.name = t;
      else if (f == "desc") e.desc = t;
      else if (f == "goal") e.goal = t;
      else if (f == "cityname") e.cityName = t;
      else {
        if (e.steps.empty()) return _fail("'" + f + "' before any step");
        // The text belongs to the step read last: if the newest step already holds "then" steps,
        // it goes to the last of those. An advisor's own header, text and bullets must therefore
        // come before its first "then".
        Step& s = e.steps.back().inner.empty() ? e.steps.back() : e.steps.back().inner.back();
        if (f == "header") s.header = t;
        else if (f == "text") s.text = t;
        else s.bullets.push_back(t);
      }
      return true;
    }
    // Fields without texts refuse them here, so the branches below need not test again. The five
    // exceptions check their own count.
    if (!l.texts.empty() && f != "brief" && f != "objective" && f != "zones" && f != "win" && f != "lose")
      return _fail("'" + f + "' takes no text");
    // The comma expression stores the word and yields true, and runs only if the word count was
    // right.
    if (f == "starter") return _words(l, 2) && (e.starter = l.w[1], true);
    if (f == "seasons") {
      if (!_words(l, 5)) return false;
      for (int i = 0; i < 4; ++i)
        if (!_unsigned(l.w[i + 1], 0, 3, e.seasons[i])) return false;
      return true;
    }
    if (f == "layoutonly") return _words(l, 2) && _yesNo(l.w[1], e.layoutOnly);
    if (f == "landfill") return _words(l, 2) && _yesNo(l.w[1], e.landfill);
    if (f == "bonds") {
      bool on = true;
      if (!_words(l, 2) || !_yesNo(l.w[1], on)) return false;
      // The table states whether bonds are allowed while the entry stores the reverse: "bonds no"
      // sets disableBonds.
      e.disableBonds = !on;
      return true;
    }
    if (f == "funds") {
      if (!_words(l, 2) || !integer(l.w[1], 0, 100000000, e.funds)) return _fail("'funds' takes an amount");
      // Marks the amount as given, so that "funds 0" differs from an entry without the field.
      e.hasFunds = true;
      return true;
    }
    if (f == "date") return _date(l, e.date);
    if (f == "value") {
      if (!_words(l, 3)) return false;
      if (!kScriptValues.count(l.w[1])) return _fail("unknown script value '" + l.w[1] + "'");
      if (!number(l.w[2]) && l.w[2] != "true" && l.w[2] != "false") return _fail("'" + l.w[2] + "' is no value");
      e.values.push_back({l.w[1], l.w[2]});
      return true;
    }
    if (e.kind == "tutorial" && (f == "step" || f == "then")) {
      // Built apart from the entry and copied in only after _step accepts it.
      Step s;
      if (!_step(l, s)) return false;
      if (f == "then") {
        // A "then" step goes inside the advisor step and not into e.steps, so the advisor stays
        // last and more "then" lines can follow it.
        if (e.steps.empty() || e.steps.back().kind != "advisor") return _fail("'then' follows an advisor step");
        e.steps.back().inner.push_back(s);
      } else {
        e.steps.push_back(s);
      }
      return true;
    }
    // Only the fields of scenarios remain, so other kinds stop here.
    if (e.kind != "scenario") return _fail("unknown field '" + f + "' of a " + e.kind);
    if (f == "brief" || f == "win" || f == "lose") {
      if (!_words(l, 1) || !_texts(l, 2)) return false;
      // The field picks one pair of strings, and the two texts fill them as header first, then
      // body.
      std::string& h = f == "brief" ? e.briefHeader : f == "win" ? e.winHeader : e.loseHeader;
      std::string& t = f == "brief" ? e.briefText : f == "win" ? e.winText : e.loseText;
      h = l.texts[0];
      t = l.texts[1];
      return true;
    }
    if (f == "disaster") {
      if (!_words(l, 2)) return false;
      if (!kDisasters.count(l.w[1])) return _fail("unknown disaster '" + l.w[1] + "'");
      e.disaster = l.w[1];
      return true;
    }
    if (f == "deadline") return _date(l, e.deadline);
    if (f == "objective") {
      Objective o;
      o.at = l.at;
      // The counts include the field name: six words, or seven with the closing "immediate".
      if (l.w.size() != 6 && !(l.w.size() == 7 && l.w[6] == "immediate"))
        return _fail("an objective is 'COMMAND TYPE COND VALUE DISPLAY [immediate]'");
      if (!_texts(l, 2) || !_test(l.w[1], l.w[2], l.w[3], l.w[4])) return false;
      if (!kDisplays.count(l.w[5])) return _fail("unknown display '" + l.w[5] + "'");
      o.command = l.w[1];
      // The "-" of a command without items is stored as an empty type.
      o.type = l.w[2] == "-" ? "" : l.w[2];
      o.cond = l.w[3];
      // The result can be ignored because _test has already accepted this word with the same
      // bounds.
      integer(l.w[4], -1000000000000LL, 1000000000000LL, o.value);
      o.display = l.w[5];
      o.immediate = l.w.size() == 7;
      o.header = l.texts[0];
      o.fail = l.texts[1];
      e.objectives.push_back(o);
      return true;
    }
    if (f == "zones") {
      Objective o;
      o.at = l.at;
      // Marks an objective made of zone counts: three base numbers, then three added ones, in
      // place of a command and its comparison. It takes up one of the three objectives that
      // checkTable allows.
      o.zones = true;
      if (!_words(l, 7) || !_texts(l, 2)) return false;
      for (int i = 0; i < 3; ++i)
        if (!_unsigned(l.w[1 + i], 0, 65536, o.base[i]) || !_unsigned(l.w[4 + i], 0, 65536, o.added[i])) return false;
      o.header = l.texts[0];
      o.fail = l.texts[1];
      e.objectives.push_back(o);
      return true;
    }
    return _fail("unknown field '" + f + "' of a scenario");
  }

  // Both references belong to the caller and must outlive the reader.
  Table& m_t;
  std::string& m_error;
  std::string m_kind;
  Where m_at;
};

}  // namespace

bool readTable(const std::string& path, Table& t, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  // Messages name the file without its folders. If the path has no '/', npos + 1 wraps to 0 and
  // the whole path is kept.
  const std::string table = path.substr(path.find_last_of('/') + 1);
  if (!in) {
    error = table + ": cannot be read";
    return false;
  }
  Reader reader(t, error);
  std::string raw;
  int n = 0;
  while (std::getline(in, raw)) {
    ++n;
    const size_t hash = raw.find('#');
    // The cut comes before the split at '|', so a text cannot contain '#'.
    const std::string body = hash == std::string::npos ? raw : raw.substr(0, hash);
    if (trim(body).empty()) continue;
    Line l;
    l.at = {table, n};
    const size_t bar = body.find('|');
    l.w = words(body.substr(0, bar));
    // Without a bar this starts at npos and never runs. "brief | A | B" gives the texts "A" and
    // "B"; a trailing bar gives an empty text, which _texts refuses.
    for (size_t p = bar; p != std::string::npos;) {
      const size_t next = body.find('|', p + 1);
      l.texts.push_back(trim(body.substr(p + 1, next == std::string::npos ? std::string::npos : next - p - 1)));
      p = next;
    }
    if (l.w.empty()) {
      error = table + ":" + std::to_string(n) + ": a text without a field";
      return false;
    }
    for (const std::string& text : l.texts)
      for (unsigned char c : text)
        if (c < 0x20 || c == '"' || c == '\\') {
          error = table + ":" + std::to_string(n) + ": a text holds a control character, '\"' or '\\'";
          return false;
        }
    // The body is not blank here, so its first character exists. One space or tab is enough to
    // count as indented.
    if (!reader.line(l, body[0] == ' ' || body[0] == '\t')) return false;
  }
  return true;
}

bool checkTable(const Table& t, std::string& error) {
  auto fail = [&](const Where& at, const std::string& why) {
    error = at.table + ":" + std::to_string(at.line) + ": " + why;
    return false;
  };
  // Two separate sets, so a starter and an entry may share an id. The starters are gathered first,
  // which lets an entry name one that stands further down the table.
  std::set<std::string> ids, starters;
  for (const Starter& s : t.starters) {
    if (!starters.insert(s.id).second) return fail(s.at, "a second starter '" + s.id + "'");
    if (s.script.empty()) return fail(s.at, "starter '" + s.id + "' has no script");
  }
  for (const Entry& e : t.entries) {
    if (!ids.insert(e.id).second) return fail(e.at, "a second entry '" + e.id + "'");
    if (e.starter.empty() || !starters.count(e.starter))
      return fail(e.at, e.kind + " '" + e.id + "' names no starter of the table");
    if (e.name.empty() || e.desc.empty() || e.goal.empty() || e.cityName.empty())
      return fail(e.at, e.kind + " '" + e.id + "' lacks one of name, desc, goal and cityname");
    if (e.kind == "tutorial") {
      if (e.steps.empty() || e.steps.front().kind != "start" || e.steps.back().kind != "end")
        return fail(e.at, "tutorial '" + e.id + "' does not run from a start step to an end step");
      // Step names are unique within one tutorial, with the "then" steps counted among them.
      // Another tutorial may use the same names.
      std::set<std::string> names;
      for (const Step& s : e.steps) {
        if (!names.insert(s.name).second) return fail(s.at, "a second step '" + s.name + "'");
        if (s.kind == "advisor" && (s.header.empty() || s.text.empty()))
          return fail(s.at, "advisor step '" + s.name + "' lacks its header or text");
        for (const Step& i : s.inner)
          if (!names.insert(i.name).second) return fail(i.at, "a second step '" + i.name + "'");
      }
    }
    if (e.kind == "scenario") {
      if (!e.deadline[2]) return fail(e.at, "scenario '" + e.id + "' has no deadline");
      if (e.objectives.empty()) return fail(e.at, "scenario '" + e.id + "' has no objective");
      // The size is above three, so index 3 exists and the message points at the fourth objective
      // itself.
      if (e.objectives.size() > 3) return fail(e.objectives[3].at, "a fourth objective line (the display shows three)");
      if (e.briefHeader.empty() || e.winHeader.empty() || e.loseHeader.empty())
        return fail(e.at, "scenario '" + e.id + "' lacks its brief, win or lose texts");
      if (e.date[2]) {
        // Turns a date into a number that sorts by time without being a count of days. Month and
        // day add 33 to 415, a spread below the 400 of a year, so the years do not overlap: 31
        // December 1999 gives 800015 and 1 January 2000 gives 800033. An equal deadline is refused
        // as well.
        const long long start = e.date[2] * 400LL + e.date[1] * 32 + e.date[0];
        if (e.deadline[2] * 400LL + e.deadline[1] * 32 + e.deadline[0] <= start)
          return fail(e.at, "scenario '" + e.id + "' ends before it starts");
      }
    }
  }
  // The new-scenario window reports a scenario's start by its page number,
  // which the usage events turn into a name: the pages keep that order.
  static const char* const kUsageNames[7] = {"Olympics Incoming", "Impending Rubbish", "Heat Wave",
                                             "Build in the Blanks", "Fiery Rain", "Police State",
                                             "Illiteracy Ruins"};
  // Counts scenarios only; cities and tutorials between them do not move the page.
  size_t page = 0;
  for (const Entry& e : t.entries) {
    if (e.kind != "scenario") continue;
    // Must come before the comparison below, because index 7 lies past the end of the names. Fewer
    // than seven scenarios pass, as long as they match the list from its start.
    if (page == 7) return fail(e.at, "more than seven scenarios (the usage events name seven)");
    if (e.name != kUsageNames[page])
      return fail(e.at, "scenario '" + e.id + "' is page " + std::to_string(page) + ", which the usage events call '" +
                            kUsageNames[page] + "'");
    ++page;
  }
  return true;
}

}  // namespace content
