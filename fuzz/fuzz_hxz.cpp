// Archives: the input is written as an archive file and loaded the way the
// game loads one, then every entry it lists is opened (streamed and whole)
// and read to its end; a second pass reads it as a cached archive. A length
// that disagrees with the entry, or a read past it, stops the run.
#include <cstdio>
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/archive/hxzFile.h"
#include "platform/file/File.h"

namespace {

void readThrough(HX_FILE* f, const hxzEntry_t* entry) {
  const unsigned long length = File::length(f);
  if (length != entry->size) std::abort();
  char buffer[4096];
  unsigned long total = 0;
  while (const unsigned long n = File::read(buffer, 1, sizeof(buffer), f)) {
    total += n;
    if (total > length) std::abort();
  }
  File::seek(f, 0, SEEK_SET);
  File::read(buffer, 1, 16, f);
}

void readEntries(hxzFile& archive) {
  for (unsigned i = 0; i < archive.getEntryCount(); ++i) {
    for (bool whole : {false, true}) {
      if (HX_FILE* f = archive.open(archive.getEntry(i), "rb", whole)) {
        readThrough(f, archive.getEntry(i));
        File::close(f);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  fuzz::writeFile("fuzz.hxz", data, size);
  if (File::_loadArchiveFile("fuzz.hxz")) {
    if (hxzFile* archive = File::_findArchive("fuzz.hxz")) readEntries(*archive);
    File::_unloadArchiveFile("fuzz.hxz");
  }
  hxzFile cached;
  if (cached.isValid() && cached.openArchive("fuzz.hxz", true)) {
    readEntries(cached);
    cached.unregThread();
  }
  return 0;
}
