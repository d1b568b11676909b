/*
 * Turns the text of an art table into checked rows and stops at the first fault, with the table
 * and line at the head of the message. readTable splits each line into words, takes the kind from
 * the first, holds the word count to that kind and fills one Row, whose roof, windows and w fields
 * carry different columns for different kinds. checkRows comes after it and needs the rows of all
 * tables at once, since a clash of outputs shows only between rows. The width helpers supply the
 * texel measures for its label check.
 */
#include "artTables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

namespace art {

namespace {

std::string where(const Row& r) { return r.table + ":" + std::to_string(r.line) + ": "; }

// A whole positive or non-negative number; false for anything else.
bool number(const std::string& word, int& out, int minimum) {
  // Six digits at most, so atoi cannot overflow: the largest word accepted is 999999.
  if (word.empty() || word.size() > 6) return false;
  for (char c : word)
    if (c < '0' || c > '9') return false;
  out = std::atoi(word.c_str());
  // The value is stored even when it is below the minimum, so a caller must not use it after a
  // false.
  return out >= minimum;
}

// Slashes may separate folders but not lead, trail or double. The dot is outside the set, so a
// name carries no extension. Callers that want a plain name test for '/' themselves.
bool nameOk(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '/')) return false;
  return s.front() != '/' && s.back() != '/' && s.find("//") == std::string::npos;
}

// A vehicle row's sprite id, style, colour and length; its sheet becomes
// the sprite file's path below data/game.
bool readVehicle(const std::vector<std::string>& w, Row& r, const std::string& at, std::string& error) {
  if (!nameOk(r.name) || r.name.find('/') != std::string::npos) {
    error = at + "bad name \"" + r.name + "\"";
    return false;
  }
  const std::string& id = w[2];
  // Eight digits keep the value within 32 bits, so the padded form below is exactly eight
  // characters long and the 40-byte buffer holds the whole path.
  if (id.empty() || id.size() > 8 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
    error = at + "the sprite id must be 1 to 8 lower-case hexadecimal digits (\"" + id + "\")";
    return false;
  }
  char sheet[40];
  // Padding brings ids to one spelling: "1a" and "001a" both give vehicles/sprites/0000001a, so
  // checkRows sees them as duplicates.
  std::snprintf(sheet, sizeof sheet, "vehicles/sprites/%08lx", std::strtoul(id.c_str(), nullptr, 16));
  r.sheet = sheet;
  r.family = w[3];
  if (!knownVehicleStyle(r.family)) {
    error = at + "unknown vehicle style \"" + r.family + "\"";
    return false;
  }
  r.roof = w[4];
  if (r.roof.size() != 6 || r.roof.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos) {
    error = at + "the colour must be six hexadecimal digits (\"" + r.roof + "\")";
    return false;
  }
  if (!number(w[5], r.w, 32) || r.w > 240 || r.w % 2) {
    error = at + "the length must be an even number of micro units from 32 to 240 (" + w[5] + ")";
    return false;
  }
  r.label = r.symbol = "-";
  return true;
}

}  // namespace

// Each character takes 4 texels and one more closes the label: "ABC" is 13 wide. The "-" for no
// label counts as 0.
int labelWidth(const std::string& label) { return label == "-" ? 0 : int(label.size()) * 4 + 1; }
int footprintWidth(int w, int d) { return 16 * (w + d); }
int signScale(int w, int d) { return std::min(w, d) >= 2 ? 2 : 1; }

// Rows are appended, so several tables can be read into one vector. After a fault the rows read
// before it stay in the vector.
bool readTable(const std::string& path, std::vector<Row>& rows, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read the table";
    return false;
  }
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    const size_t hash = text.find('#');
    // A line holding only a comment becomes empty here and is skipped below, but it still counts
    // towards the line number.
    if (hash != std::string::npos) text.erase(hash);
    std::istringstream words(text);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    Row r;
    r.table = path;
    r.line = line;
    const std::string at = path + ":" + std::to_string(line) + ": ";
    // The number of words the kind requires, its own first word included.
    size_t want = 0;
    if (w[0] == "building") r.kind = Kind::Building, want = 12;
    else if (w[0] == "flora") r.kind = Kind::Flora, want = 5;
    else if (w[0] == "network") r.kind = Kind::Network, want = 6;
    else if (w[0] == "icon") r.kind = Kind::Icon, want = 5;
    else if (w[0] == "frame") r.kind = Kind::Frame, want = 4;
    else if (w[0] == "picture") r.kind = Kind::Picture, want = 7;
    else if (w[0] == "vehicle") r.kind = Kind::Vehicle, want = 6;
    else {
      error = at + "unknown class \"" + w[0] + "\"";
      return false;
    }
    const bool hasDirs = r.kind == Kind::Building || r.kind == Kind::Network;
    if (w.size() < want) {
      error = at + "missing " + (want - w.size() == 1 && hasDirs ? "direction" : "columns") + " (" +
              std::to_string(w.size()) + " of " + std::to_string(want) + ")";
      return false;
    }
    if (w.size() > want) {
      error = at + "too many columns (" + std::to_string(w.size()) + " of " + std::to_string(want) + ")";
      return false;
    }
    r.name = w[1];
    r.sheet = w[2];
    // Vehicles leave before the general checks because their third word is a hexadecimal id, not a
    // sheet path, and readVehicle replaces r.sheet with the path made from it.
    if (r.kind == Kind::Vehicle) {
      if (!readVehicle(w, r, at, error)) return false;
      rows.push_back(r);
      continue;
    }
    // A frame has only four words: its w[3] is the style, stored in roof further down, so the
    // family is left as "-".
    r.family = r.kind == Kind::Frame ? "-" : w[3];
    if (!nameOk(r.name) || r.name.find('/') != std::string::npos) {
      error = at + "bad name \"" + r.name + "\"";
      return false;
    }
    if (!nameOk(r.sheet)) {
      error = at + "bad sheet \"" + r.sheet + "\"";
      return false;
    }
    if (r.kind == Kind::Picture) {
      if (!knownPictureStyle(r.family)) {
        error = at + "unknown picture style \"" + r.family + "\"";
        return false;
      }
      r.roof = w[4];
      // The two sides are equal in just the two wrong cases: a seasonal style given "-", or a
      // style without seasons given one.
      if (!knownSeason(r.roof) || (r.roof == "-") == seasonalStyle(r.family)) {
        error = at + "the style \"" + r.family + "\" takes " + (seasonalStyle(r.family) ? "a season" : "no season (\"-\")") +
                ", not \"" + r.roof + "\"";
        return false;
      }
      if (!number(w[5], r.w, 1) || !number(w[6], r.h, 1) || r.w > 1024 || r.h > 1024) {
        error = at + "the size must be 1 to 1024 pixels a side (" + w[5] + " by " + w[6] + ")";
        return false;
      }
      r.label = r.symbol = "-";
      rows.push_back(r);
      continue;
    }
    if (r.kind != Kind::Frame && !knownFamily(r.kind, r.family)) {
      error = at + "unknown family \"" + r.family + "\"";
      return false;
    }
    if (r.kind == Kind::Building) {
      if (!number(w[4], r.w, 1) || !number(w[5], r.d, 1)) {
        error = at + "the footprint must be whole cells above zero (" + w[4] + " by " + w[5] + ")";
        return false;
      }
      if (!number(w[6], r.h, 1)) {
        error = at + "the height must be whole cells above zero (" + w[6] + ")";
        return false;
      }
      r.roof = w[7];
      if (!knownRoof(r.kind, r.roof)) {
        error = at + "unknown roof \"" + r.roof + "\"";
        return false;
      }
      if (!number(w[8], r.windows, 0) || r.windows > 4) {
        error = at + "window rows must be 0 to 4 (" + w[8] + ")";
        return false;
      }
      r.label = w[9];
      r.symbol = w[10];
      if (!knownSymbol(r.symbol)) {
        error = at + "unknown symbol \"" + r.symbol + "\"";
        return false;
      }
      for (char c : r.label)
        if (r.label != "-" && !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
          error = at + "a label takes capitals and digits only (\"" + r.label + "\")";
          return false;
        }
    } else if (r.kind == Kind::Flora) {
      // The density shares the windows field, with its own range.
      if (!number(w[4], r.windows, 1) || r.windows > 8) {
        error = at + "the density must be 1 to 8 (" + w[4] + ")";
        return false;
      }
      r.label = r.symbol = "-";
    } else if (r.kind == Kind::Network) {
      r.roof = w[4];
      if (!knownRoof(r.kind, r.roof)) {
        error = at + "unknown shape \"" + r.roof + "\"";
        return false;
      }
      r.label = r.symbol = "-";
    } else if (r.kind == Kind::Icon) {
      r.roof = w[4];
      r.label = r.symbol = "-";
      // "sym:" needs a known symbol other than "-", and "txt:" at least one character. Exactly one
      // of symbol and label is replaced, the other keeps its "-".
      if (r.roof.rfind("sym:", 0) == 0 && knownSymbol(r.roof.substr(4)) && r.roof != "sym:-") r.symbol = r.roof.substr(4);
      else if (r.roof.rfind("txt:", 0) == 0 && r.roof.size() > 4) r.label = r.roof.substr(4);
      else {
        error = at + "unknown icon content \"" + r.roof + "\" (sym:SYMBOL or txt:TEXT)";
        return false;
      }
      for (char c : r.label)
        if (r.label != "-" && !((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
          error = at + "a label takes capitals and digits only (\"" + r.label + "\")";
          return false;
        }
    } else {
      r.roof = w[3];
      if (!knownStyle(r.roof)) {
        error = at + "unknown frame style \"" + r.roof + "\"";
        return false;
      }
      r.label = r.symbol = "-";
    }
    // The count was checked above, so this index exists. It is the direction column only for
    // buildings and networks, hence hasDirs in the tests below.
    const std::string& dirs = w[want - 1];
    if (hasDirs && dirs != "1" && dirs != "4") {
      error = at + "the directions must be 1 or 4 (\"" + dirs + "\")";
      return false;
    }
    r.dirs = hasDirs ? dirs[0] - '0' : 1;
    rows.push_back(r);
  }
  return true;
}

bool checkRows(const std::vector<Row>& rows, std::string& error) {
  // The map points into rows, which must not change while the check runs.
  std::map<std::string, const Row*> visuals;
  for (const Row& r : rows) {
    // Without a '/', rfind gives npos and adding 1 wraps to 0, so the folder is empty. "a/b/c"
    // gives "a/b/".
    const std::string folder = r.sheet.substr(0, r.sheet.rfind('/') + 1);
    const std::string output = r.kind == Kind::Picture || r.kind == Kind::Vehicle ? r.sheet + ".png"
                                                                                 : folder + "visuals/" + r.name;
    // emplace leaves an existing entry alone, so the message can name the row that claimed the
    // output first.
    const auto [it, fresh] = visuals.emplace(output, &r);
    if (!fresh) {
      error = where(r) + "duplicate output \"" + output + "\" (first at " +
              it->second->table + ":" + std::to_string(it->second->line) + ")";
      return false;
    }
    if (r.kind == Kind::Picture || r.kind == Kind::Vehicle) continue;
    // The narrower side decides: a 2 by 3 building has the room of a 2 by 2 one, 64 texels.
    const int room = r.kind == Kind::Icon ? kIconTextRoom : footprintWidth(std::min(r.w, r.d), std::min(r.w, r.d));
    // Two texels are kept free. On a 1 by 1 building 7 characters need 29 + 2 = 31 of 32 texels
    // and pass, while 8 need 35. An icon's text is measured unscaled because its room is already
    // halved: 3 characters need 15 of 16.
    if (labelWidth(r.label) * (r.kind == Kind::Icon ? 1 : signScale(r.w, r.d)) + 2 > room) {
      error = where(r) + "the label \"" + r.label + "\" (" + std::to_string(labelWidth(r.label)) +
              " texels) is wider than its sprite";
      return false;
    }
  }
  return true;
}

}  // namespace art
