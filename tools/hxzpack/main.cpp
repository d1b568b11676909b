// hxzpack: packs a folder into a ".hxz" archive through the engine's writer
// (optionally with one deliberate fault, for test fixtures), and lists, checks
// and extracts any archive through the engine's own reader.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/archive/hxzFile.h"
#include "platform/archive/hxzWriter.h"
#include "platform/file/File.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "../tool_help.h"

namespace fs = std::filesystem;

namespace {

void usage(FILE* out = stderr) {
  fprintf(out,
          "usage:\n"
          "  hxzpack pack <folder> <archive.hxz> [--store | --zlib | --auto] [--damage=<kind>]\n"
          "      every file under folder becomes an entry named by its path relative to it\n"
          "      (\"/\" separators); --auto (default) compresses an entry when that makes it smaller\n"
          "  hxzpack list <archive.hxz>       entries, their storage, sizes and MD5 check\n"
          "  hxzpack extract <archive.hxz> <folder>\n"
          "  hxzpack damages                  the kinds --damage accepts\n");
}

// Copies the raw bytes up to the end of the file. An empty file gives an empty string and true, so
// pack can store it as an entry of size 0.
bool readWhole(const fs::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Returns 2 for a wrong command line and 1 when the folder, a file or the archive fails. Entries
// are gathered in the writer first and the archive is written in one call at the end, so an
// unreadable source file leaves no new archive.
int pack(int argc, char** argv) {
  if (argc < 4) {
    usage();
    return 2;
  }
  const fs::path folder = argv[2];
  const char* archive = argv[3];
  hxzWriter::e_Storage storage = hxzWriter::STORE_AUTO;
  hxzWriter::e_Damage damage = hxzWriter::DAMAGE_NONE;
  for (int i = 4; i < argc; ++i) {
    if (!strcmp(argv[i], "--store")) storage = hxzWriter::STORE_PLAIN;
    else if (!strcmp(argv[i], "--zlib")) storage = hxzWriter::STORE_ZLIB;
    else if (!strcmp(argv[i], "--auto")) storage = hxzWriter::STORE_AUTO;
    else if (!strncmp(argv[i], "--damage=", 9)) {
      // The 9 is the length of "--damage=", so "--damage=abc" looks up "abc".
      if (!hxzWriter::damageFromName(argv[i] + 9, &damage)) {
        fprintf(stderr, "hxzpack: unknown damage '%s' (see 'hxzpack damages')\n", argv[i] + 9);
        return 2;
      }
    } else {
      fprintf(stderr, "hxzpack: unknown switch '%s'\n", argv[i]);
      return 2;
    }
  }
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fprintf(stderr, "hxzpack: '%s' is not a folder\n", folder.c_str());
    return 1;
  }
  std::vector<std::string> names;
  // Walks with error codes instead of exceptions: a step that fails sets ec and ends the loop, and
  // the test below reports it. Names are made relative to folder with "/" separators, so they do
  // not depend on where the folder lies.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) names.push_back(fs::relative(it->path(), folder, ec).generic_string());
  if (ec) {
    fprintf(stderr, "hxzpack: cannot list '%s': %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  // A directory walk has no defined order; sorting makes the entry order depend on the names
  // alone.
  std::sort(names.begin(), names.end());
  const fs::path out = fs::absolute(archive, ec);
  hxzWriter writer;
  for (const std::string& name : names) {
    const fs::path p = folder / name;
    // The comparison is by file, not by spelling, so "./a.hxz" and "a.hxz" match. When the archive
    // does not exist yet the call fails through ec and gives false, which lets the file be packed.
    if (fs::equivalent(p, out, ec)) continue;  // never pack the archive into itself
    // The longest accepted name has kMaxName - 1 characters; one of exactly kMaxName is refused.
    if (name.size() >= hxz::kMaxName) {
      fprintf(stderr, "hxzpack: name longer than %u characters: %s\n", hxz::kMaxName - 1, name.c_str());
      return 1;
    }
    std::string bytes;
    if (!readWhole(p, bytes) || !writer.addEntry(name.c_str(), bytes.data(), bytes.size(), storage)) {
      fprintf(stderr, "hxzpack: cannot read '%s'\n", p.c_str());
      return 1;
    }
  }
  // An empty folder is let through for DAMAGE_NO_ENTRIES, the one fault that is about having no
  // entries.
  if (writer.getEntryCount() == 0 && damage != hxzWriter::DAMAGE_NO_ENTRIES) {
    fprintf(stderr, "hxzpack: '%s' holds no file (an archive needs at least one entry)\n", folder.c_str());
    return 1;
  }
  if (!writer.write(out.c_str(), damage)) {
    fprintf(stderr, "hxzpack: cannot write '%s'\n", archive);
    return 1;
  }
  printf("%s: %u entries%s%s\n", archive, writer.getEntryCount(), damage ? ", damaged: " : "",
         damage ? hxzWriter::damageName(damage) : "");
  return 0;
}

// Loads the archive through the engine and caches it, so every entry is
// checked against its MD5 word when opened.
hxzFile* load(const char* path) {
  fs::path abs = fs::absolute(path);
  if (!File::_loadArchiveFile(abs.c_str())) {
    fprintf(stderr, "hxzpack: '%s' is not a loadable archive (see the errors above)\n", path);
    return nullptr;
  }
  // A return of 0 is taken as a started job, which is then polled once a millisecond. Waiting here
  // lets list and extract open entries with the caching finished.
  if (File::startCacheArchives() == 0)
    while (!File::isCacheArchivesComplete()) usleep(1000);
  // Looks the archive up by the same absolute path it was loaded with.
  return File::_findArchive(abs.c_str());
}

// An entry name that stays inside the extraction folder.
bool safeName(const char* name) {
  // Refuses null, empty and absolute names, and a backslash or colon anywhere, since those can act
  // as a separator or drive mark on some systems.
  if (!name || !name[0] || name[0] == '/' || strchr(name, '\\') || strchr(name, ':')) return false;
  // Checks the name segment by segment. "a/../b" is refused at its second segment and "a//b" at
  // the empty one, while "a..b" passes because it is one segment of four characters.
  for (const char* p = name; *p;) {
    const char* slash = strchr(p, '/');
    size_t n = slash ? size_t(slash - p) : strlen(p);
    if (n == 0 || (n == 2 && p[0] == '.' && p[1] == '.') || (n == 1 && p[0] == '.')) return false;
    p += n + (slash ? 1 : 0);
  }
  return true;
}

int list(int argc, char** argv) {
  if (argc != 3) {
    usage();
    return 2;
  }
  hxzFile* archive = load(argv[2]);
  if (!archive) return 1;
  int bad = 0;
  printf("%-6s %10s %10s  %-7s %s\n", "kind", "stored", "size", "check", "name");
  for (unsigned i = 0; i < archive->getEntryCount(); ++i) {
    const hxzEntry_t* e = archive->getEntry(i);
    HX_FILE* f = archive->open(e, "rb", true);
    // An entry is good when it opens and its opened length equals the size the archive records; a
    // bad one is counted and the listing goes on.
    const bool ok = f && File::length(f) == e->size;
    File::close(f);
    if (!ok) ++bad;
    printf("%-6s %10u %10u  %-7s %s\n", e->isCompressed() ? "zlib" : "plain", e->storedSize, e->size,
           ok ? "ok" : "CORRUPT", File::getFilename(archive->getEntryRef(i)));
  }
  printf("%u entries, %d corrupt\n", archive->getEntryCount(), bad);
  return bad ? 1 : 0;
}

int extract(int argc, char** argv) {
  if (argc != 4) {
    usage();
    return 2;
  }
  hxzFile* archive = load(argv[2]);
  if (!archive) return 1;
  const fs::path folder = argv[3];
  int bad = 0;
  for (unsigned i = 0; i < archive->getEntryCount(); ++i) {
    const char* name = File::getFilename(archive->getEntryRef(i));
    if (!safeName(name)) {
      fprintf(stderr, "hxzpack: skipped unsafe entry name '%s'\n", name ? name : "");
      ++bad;
      continue;
    }
    HX_FILE* f = archive->open(archive->getEntry(i), "rb", true);
    // A failed open gives an empty buffer here, and the test of f on the next line keeps that from
    // counting as an empty entry. A real entry of size 0 skips the read and still creates its
    // file.
    std::string bytes(f ? File::length(f) : 0, '\0');
    bool ok = f && (bytes.empty() || File::read(bytes.data(), 1, bytes.size(), f) == bytes.size());
    File::close(f);
    std::error_code ec;
    const fs::path out = folder / name;
    // The error code is not looked at: if the folder could not be made, the stream below fails to
    // open and ok turns false.
    fs::create_directories(out.parent_path(), ec);
    if (ok) {
      std::ofstream o(out, std::ios::binary);
      o.write(bytes.data(), std::streamsize(bytes.size()));
      ok = bool(o);
    }
    if (!ok) {
      fprintf(stderr, "hxzpack: cannot extract '%s'\n", name);
      ++bad;
    }
  }
  // bad counts skipped names as well as failed reads and writes, so both numbers add up to the
  // entry count.
  printf("%u entries extracted to %s, %d failed\n", archive->getEntryCount() - unsigned(bad), folder.c_str(), bad);
  return bad ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  if (argc < 2) {
    usage();
    return 2;
  }
  logClient_stderr log;
  logServer::s_setLogLevel(logServer::LEVEL_ERROR);
  if (!File::initialize(false)) return 1;
  // Stays 2 when the command matches none of the names below, which also prints the usage.
  int rc = 2;
  if (!strcmp(argv[1], "pack")) rc = pack(argc, argv);
  else if (!strcmp(argv[1], "list")) rc = list(argc, argv);
  else if (!strcmp(argv[1], "extract")) rc = extract(argc, argv);
  else if (!strcmp(argv[1], "damages")) {
    // Starts at 1 to leave out the value that stands for no damage.
    for (int i = 1; i < hxzWriter::DAMAGE_COUNT; ++i)
      printf("%-18s %s\n", hxzWriter::damageName(hxzWriter::e_Damage(i)),
             hxzWriter::refusedAtLoad(hxzWriter::e_Damage(i)) ? "refused at load" : "first entry fails to open");
    rc = 0;
  } else {
    usage();
  }
  File::shutdown();
  return rc;
}
