// tw-soundgen: synthesises the game's sounds from the tables under
// tools/sound/ (every *.tab below it, in path order) and writes them below
// data/sound/. The same tables always give the same bytes: fixed seeds, no
// clock, table order.
//
// Usage: tw-soundgen [--check] [--tables FOLDER] [--it FOLDER] [--midi FOLDER] ROOT
//   ROOT holds data/; the tables are ROOT/tools/sound unless --tables names
//   another folder. --midi writes the music's instruments as a DLS
//   collection (FOLDER/instruments.dls) and each song as FOLDER/NAME.mid
//   instead of the game's data (which holds the same collection as
//   data/sound/music/instruments.dls). Every file that differs from what is on disk is listed;
//   --check writes nothing and exits 1 when anything differs. Files below
//   data/sound/ that no row writes are stale: listed, and removed on a write.
//   --it FOLDER also writes each song as FOLDER/NAME.it (an IT module of the
//   same instruments and score).
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "../tool_files.h"
#include "../tool_help.h"
#include "sgIT.h"
#include "sgDLS.h"
#include "sgTables.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tw-soundgen [--check] [--tables FOLDER] [--it FOLDER] [--midi FOLDER] ROOT\n"
               "  synthesises the sounds the tables describe (every *.tab below\n"
               "  ROOT/tools/sound by default) and writes them below ROOT/data/sound/;\n"
               "  every file that differs from the one on disk is listed. With --check\n"
               "  nothing is written and the exit code is 1 when a file differs.\n"
               "  --it FOLDER also writes every song as FOLDER/NAME.it, an IT module of the\n"
               "  same instruments and score. With --midi the music's instruments are\n"
               "  written as the DLS collection FOLDER/instruments.dls and each song as\n"
               "  FOLDER/NAME.mid instead of the game's data.\n");
}

bool isFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every file below `folder` whose name ends in one of `endings`, as paths
// relative to it, sorted.
void listFiles(const std::string& folder, const std::string& prefix, const std::vector<std::string>& endings,
               std::vector<std::string>& out) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) names.push_back(e->d_name);
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    if (n == "." || n == "..") continue;
    if (isFolder(folder + "/" + n)) {
      listFiles(folder + "/" + n, prefix + n + "/", endings, out);
      continue;
    }
    for (const std::string& e : endings)
      if (n.size() > e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0) out.push_back(prefix + n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  bool check = false;
  std::string tables, root, itFolder, midi;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--check")) check = true;
    else if (!std::strcmp(argv[i], "--tables") && i + 1 < argc) tables = argv[++i];
    else if (!std::strcmp(argv[i], "--it") && i + 1 < argc) itFolder = argv[++i];
    else if (!std::strcmp(argv[i], "--midi") && i + 1 < argc) midi = argv[++i];
    else if (root.empty() && argv[i][0] != '-') root = argv[i];
    else {
      usage(stderr);
      return 2;
    }
  }
  if (root.empty()) {
    usage(stderr);
    return 2;
  }
  const bool ownTables = tables.empty();
  if (ownTables) tables = root + "/tools/sound";
  if (!isFolder(tables)) {
    std::fprintf(stderr, "tw-soundgen: cannot read the table folder %s\n", tables.c_str());
    return 1;
  }
  std::vector<std::string> names;
  listFiles(tables, "", {".tab"}, names);
  std::vector<sg::Line> lines;
  std::string error;
  for (const std::string& n : names)
    if (!sg::readLines(tables + "/" + n, (ownTables ? "tools/sound/" : tables + "/") + n, lines, error)) {
      std::fprintf(stderr, "tw-soundgen: %s\n", error.c_str());
      return 1;
    }
  std::vector<sg::Job> jobs;
  if (!sg::planJobs(lines, jobs, error)) {
    std::fprintf(stderr, "tw-soundgen: %s\n", error.c_str());
    return 1;
  }
  // The music's instruments as the DLS collection MIDI files play through
  // (any player's MIDI file too: it covers General MIDI).
  if (!sg::tableInstruments().empty())
    jobs.push_back({"data/sound/music/instruments.dls", nullptr, [](std::string& bytes, std::string&) {
                      sg::CollectionMap places;
                      bytes = sg::writeCollection(sg::tableInstruments(), places);
                      return true;
                    }});
  if (!midi.empty()) {
    sg::CollectionMap places;
    std::vector<std::pair<std::string, std::string>> files = {
        {midi + "/instruments.dls", sg::writeCollection(sg::tableInstruments(), places)}};
    for (const sg::ScoredSong& song : sg::tableSongs())
      files.push_back({midi + "/" + song.song.title + ".mid", sg::writeMidiSong(song, places)});
    for (const auto& [path, bytes] : files) {
      twToolMakeFolders(path);
      std::ofstream f(path, std::ios::binary | std::ios::trunc);
      if (!f.write(bytes.data(), std::streamsize(bytes.size()))) {
        std::fprintf(stderr, "tw-soundgen: cannot write %s\n", path.c_str());
        return 1;
      }
      std::printf("wrote %s\n", path.c_str());
    }
    return 0;
  }
  // Everything is made before anything is written, so a failing row leaves
  // the data as it was.
  std::vector<std::string> made(jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i)
    if (!jobs[i].make(made[i], error)) {
      std::fprintf(stderr, "tw-soundgen: %s%s\n", jobs[i].from ? jobs[i].from->where().c_str() : "", error.c_str());
      return 1;
    }
  if (!itFolder.empty() && !sg::writeITSongs(itFolder, error)) {
    std::fprintf(stderr, "tw-soundgen: %s\n", error.c_str());
    return 1;
  }
  int differing = 0;
  std::set<std::string> outputs;
  for (size_t i = 0; i < jobs.size(); ++i) {
    const std::string& path = jobs[i].output;
    outputs.insert(path);
    const std::string full = root + "/" + path;
    std::string old;
    const bool had = twToolReadFile(full, old);
    if (had && old == made[i]) continue;
    ++differing;
    std::printf("%s %s\n", had ? "differs:" : "missing:", path.c_str());
    if (check) continue;
    twToolMakeFolders(full);
    std::ofstream f(full, std::ios::binary | std::ios::trunc);
    if (!f.write(made[i].data(), std::streamsize(made[i].size()))) {
      std::fprintf(stderr, "tw-soundgen: cannot write %s\n", full.c_str());
      return 1;
    }
  }
  std::vector<std::string> present;
  listFiles(root + "/data/sound", "data/sound/", {".caf", ".wav", ".xm", ".dls"}, present);
  for (const std::string& path : present) {
    if (outputs.count(path)) continue;
    ++differing;
    std::printf("stale: %s\n", path.c_str());
    if (!check && std::remove((root + "/" + path).c_str()) != 0) {
      std::fprintf(stderr, "tw-soundgen: cannot remove %s\n", path.c_str());
      return 1;
    }
  }
  std::printf("%zu files, %d %s\n", jobs.size(), differing, check ? "differ" : "written");
  return check && differing ? 1 : 0;
}
