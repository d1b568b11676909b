// The sound tables of tw-soundgen: whitespace-separated rows, "#" to the end
// of a line a comment. The first word of a row is its kind; each kind has a
// reader (a row to the jobs that write its outputs), registered in
// soundKinds(). Outputs are paths below ROOT; two rows never write one path.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace sg {

// One row of a table, split into words.
struct Line {
  std::string table;  // the table's path as reported, e.g. tools/sound/ui.tab
  int line = 0;
  std::vector<std::string> words;
  std::string where() const { return table + ":" + std::to_string(line) + ": "; }
};

// One output file: its path below ROOT and how its bytes are made.
struct Job {
  std::string output;
  const Line* from = nullptr;
  std::function<bool(std::string& bytes, std::string& error)> make;
};

// A kind of row: its first word and its reader, which appends the row's jobs
// or answers false with the reason (without the table and line).
struct KindReader {
  const char* word;
  std::function<bool(const Line& line, std::vector<Job>& jobs, std::string& reason)> read;
};
const std::vector<KindReader>& soundKinds();

// Reads one table file into lines; false with the reason when it cannot be
// read. `shown` is the table's name in messages.
bool readLines(const std::string& path, const std::string& shown, std::vector<Line>& lines, std::string& error);

// The jobs of every line, in table order; false with "table:line: reason"
// on an unknown kind, a row its reader refuses or a duplicate output.
bool planJobs(const std::vector<Line>& lines, std::vector<Job>& jobs, std::string& error);

// Numbers in table words: decimal, finite, the whole word; false otherwise.
bool parseNumber(const std::string& word, double& out);
bool parseWhole(const std::string& word, long long& out);

}  // namespace sg
