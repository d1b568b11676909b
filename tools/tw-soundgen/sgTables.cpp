/*
 * Turns table text into output jobs. readLines cuts a file into numbered rows of words; planJobs
 * hands each row to the reader its first word selects in soundKinds and gathers the jobs under
 * unique output paths. Planning stops at the first bad row, leaving the jobs of earlier rows in
 * the list.
 */
#include "sgTables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "sgMusic.h"
#include "sgSound.h"

namespace sg {

const std::vector<KindReader>& soundKinds() {
  static const std::vector<KindReader> kinds = {
      {"sound", readSoundRow},
      {"instrument", readInstrumentRow},
      {"song", readSongRow},
      {"use", readScoreRow},
      {"order", readScoreRow},
      {"pattern", readScoreRow},
      {"notes", readScoreRow},
      {"drums", readScoreRow},
      {"fx", readScoreRow},
  };
  return kinds;
}

bool readLines(const std::string& path, const std::string& shown, std::vector<Line>& lines, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the table " + path;
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const size_t hash = text.find('#');
    if (hash != std::string::npos) text.resize(hash);
    std::istringstream words(text);
    Line l;
    l.table = shown;
    l.line = number;
    for (std::string w; words >> w;) l.words.push_back(w);
    // Blank rows are dropped, so planJobs can take words[0] unchecked; they still count in number,
    // which keeps messages on the file's own lines.
    if (!l.words.empty()) lines.push_back(std::move(l));
  }
  return true;
}

bool planJobs(const std::vector<Line>& lines, std::vector<Job>& jobs, std::string& error) {
  std::map<std::string, const Line*> outputs;
  for (const Line& l : lines) {
    const KindReader* kind = nullptr;
    for (const KindReader& k : soundKinds())
      if (l.words[0] == k.word) kind = &k;
    if (!kind) {
      error = l.where() + "unknown kind \"" + l.words[0] + "\"";
      return false;
    }
    std::vector<Job> made;
    std::string reason;
    if (!kind->read(l, made, reason)) {
      error = l.where() + reason;
      return false;
    }
    for (Job& j : made) {
      // emplace keeps the existing entry on a clash, so at->second is the first row to claim the
      // path.
      const auto [at, fresh] = outputs.emplace(j.output, &l);
      if (!fresh) {
        error = l.where() + "duplicate output \"" + j.output + "\" (first at " + at->second->table + ":" +
                std::to_string(at->second->line) + ")";
        return false;
      }
      // Points into the caller's vector: lines must outlive the jobs and not be resized.
      j.from = &l;
      jobs.push_back(std::move(j));
    }
  }
  return true;
}

bool parseNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(word.c_str(), &end);
  // strtod also accepts hex, inf and nan, hence the letter test; end refuses "12ms" and errno
  // 1e999. out is overwritten even on failure.
  return errno == 0 && end == word.c_str() + word.size() && std::isfinite(out) &&
         word.find_first_of("xXnN") == std::string::npos;
}

bool parseWhole(const std::string& word, long long& out) {
  // Twelve digits always fit a long long, so atoll cannot overflow; signs are refused.
  if (word.empty() || word.size() > 12 || word.find_first_not_of("0123456789") != std::string::npos) return false;
  out = std::atoll(word.c_str());
  return true;
}

}  // namespace sg
