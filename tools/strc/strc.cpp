// strc: compiles UTF-8 source tables (key<TAB>text a line, see
// platform/strings/StrSource.h) into one "hxstr0001" string table, and dumps
// any string table back to source form through the engine's own reader.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/file/File.h"
#include "platform/log/logClient.h"
#include "platform/memory/MemoryManager.h"
#include "platform/strings/StrSource.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

namespace {

void usage(FILE* out = stderr) {
  fprintf(out,
          "usage: strc <source.txt>... <table.str> compile UTF-8 sources into one table\n"
          "       strc -d <table.str> [out.txt]    dump a table (to standard output by default)\n"
          "\n"
          "Source: one entry a line, key<TAB>text, UTF-8. Empty lines and lines starting\n"
          "with '#' are skipped. Escapes: \\t \\n \\r \\\\ \\# \\uXXXX. Duplicate keys are refused,\n"
          "also across sources (the entries are written in the order of the sources).\n");
}

bool readAll(const char* path, std::string& out) {
  FILE* f = fopen(path, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) out.append(buf, n);
  // fread gives 0 both at the end of the file and on an error; ferror tells the two apart and has
  // to be asked before fclose.
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Where each key was first seen: the source's index and the line.
struct DupCheck {
  // The pair is an index into sources and a line number, enough to name the first place of a key
  // in a message.
  std::unordered_map<std::u16string, std::pair<size_t, unsigned>> lines;
  const std::vector<const char*>* sources = nullptr;
  // Set by compile before it parses a source, since the callback is told the line but not which
  // source it is in.
  size_t source = 0;
};

// Called by StrSource::parse with each entry; a false return carries its message in error. The
// text argument is unnamed because only the key decides.
bool checkDuplicate(void* context, const uint16_t* key, const uint16_t*, unsigned line, char* error,
                    unsigned long errorSize) {
  DupCheck* d = static_cast<DupCheck*>(context);
  // Copies the key up to its zero terminator, so the map does not depend on how long the parser
  // keeps its buffer.
  std::u16string k(reinterpret_cast<const char16_t*>(key));
  auto [it, added] = d->lines.emplace(std::move(k), std::make_pair(d->source, line));
  if (!added) {
    if (it->second.first == d->source)
      snprintf(error, errorSize, "line %u: duplicate key (first on line %u)", line, it->second.second);
    else
      snprintf(error, errorSize, "line %u: duplicate key (first in %s, line %u)", line,
               (*d->sources)[it->second.first], it->second.second);
    return false;
  }
  return true;
}

// Opens a table through the virtual file layer, as the engine does.
bool loadTable(StrTable& table, const char* path) {
  const HX_FILE_REF ref = File::registerFilename(path, false);
  if (!File::valid(ref)) return false;
  return table.load(ref);
}

int compile(const std::vector<const char*>& sources, const char* tablePath) {
  StrTableWriter writer;
  // One record for the whole run, outside the loop, which is what finds duplicates across sources.
  DupCheck dups;
  dups.sources = &sources;
  char error[512];
  for (size_t i = 0; i < sources.size(); ++i) {
    std::string source;
    if (!readAll(sources[i], source)) {
      fprintf(stderr, "strc: %s: cannot read the source\n", sources[i]);
      return 1;
    }
    dups.source = i;
    if (!StrSource::parse(reinterpret_cast<const unsigned char*>(source.data()), source.size(), writer, error,
                          sizeof(error), &checkDuplicate, &dups)) {
      fprintf(stderr, "strc: %s: %s\n", sources[i], error);
      return 1;
    }
  }
  if (!writer.save(tablePath)) {
    fprintf(stderr, "strc: %s: cannot write the table\n", tablePath);
    return 1;
  }
  // The table must load through the engine's reader with every entry.
  StrTable check;
  // The entry count is compared too, so a table that loads but has lost entries is also refused.
  if (!loadTable(check, tablePath) || static_cast<uint32_t>(check.getEntryCount()) != writer.getCount()) {
    fprintf(stderr, "strc: %s: the written table does not load back\n", tablePath);
    // Takes the bad table away, so that a later step cannot pick it up.
    File::removeFile(tablePath);
    return 1;
  }
  fprintf(stderr, "strc: %s: %u entries, %lu bytes\n", tablePath, writer.getCount(), writer.getImageSize());
  return 0;
}

int dump(const char* tablePath, const char* outPath) {
  StrTable table;
  if (!loadTable(table, tablePath)) {
    fprintf(stderr, "strc: %s: not a loadable string table\n", tablePath);
    return 1;
  }
  // File order: entries of a loaded table sorted by the offset of their key.
  std::vector<const StrTable::_UniqueString*> entries;
  table.forEachEntry(
      [](const StrTable::_UniqueString* e, void* c) {
        static_cast<std::vector<const StrTable::_UniqueString*>*>(c)->push_back(e);
      },
      &entries);
  // The visiting order of forEachEntry is not relied on. Sorting by key offset makes a dump follow
  // the order in which the keys lie in the table.
  std::sort(entries.begin(), entries.end(),
            [](const StrTable::_UniqueString* a, const StrTable::_UniqueString* b) {
              return a->key.offset < b->key.offset;
            });
  // Messages in this function go to standard error, so a dump sent to standard output holds
  // entries alone.
  FILE* out = outPath ? fopen(outPath, "wb") : stdout;
  if (!out) {
    fprintf(stderr, "strc: %s: cannot create\n", outPath);
    return 1;
  }
  int rc = 0;
  std::string line;
  for (const StrTable::_UniqueString* e : entries) {
    uint16_t* key = nullptr;
    uint16_t* text = nullptr;
    if (!table._getValueString(e, key, MEM_TEMP) || !table._getTranslatedString(e, text, MEM_TEMP)) {
      MemoryManager::Free(MEM_TEMP, key);
      fprintf(stderr, "strc: %s: entry %d cannot be read\n", tablePath, e->number);
      rc = 1;
      break;
    }
    // The first call has no buffer and yields the length n; the second fills a buffer of n + 1.
    // Only n bytes are written below, so the extra byte stays out of the file.
    const unsigned long n = StrSource::format(key, text, nullptr, 0);
    line.resize(n + 1);
    StrSource::format(key, text, line.data(), line.size());
    if (key[0] == 0) fprintf(stderr, "strc: %s: warning: entry %d has an empty key\n", tablePath, e->number);
    MemoryManager::Free(MEM_TEMP, key);
    MemoryManager::Free(MEM_TEMP, text);
    if (fwrite(line.data(), 1, n, out) != n) {
      fprintf(stderr, "strc: write failed\n");
      rc = 1;
      break;
    }
  }
  if (out != stdout) {
    // fclose flushes what is still buffered, so a full disk may show up here for the first time.
    if (fclose(out) != 0) rc = 1;
  } else {
    fflush(stdout);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !strcmp(argv[1], "-h") || !strcmp(argv[1], "--help")) {
    usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  logClient_stderr log;
  if (!File::initialize(false)) {
    fprintf(stderr, "strc: the file layer did not start\n");
    return 1;
  }
  // Kept when the arguments fit neither form, in which case the usage is printed.
  int rc = 2;
  // A dump takes one or two paths. With a wrong count it reaches the usage, because the compile
  // form refuses a leading dash. When compiling, the last argument is the table: of three names
  // after the program, the first two are sources.
  if ((!strcmp(argv[1], "-d") || !strcmp(argv[1], "--dump")) && (argc == 3 || argc == 4))
    rc = dump(argv[2], argc == 4 ? argv[3] : nullptr);
  else if (argc >= 3 && argv[1][0] != '-')
    rc = compile(std::vector<const char*>(argv + 1, argv + argc - 1), argv[argc - 1]);
  else
    usage();
  File::shutdown();
  return rc;
}
