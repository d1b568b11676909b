// The RIFF chunk parser of the wave reader, which the sound-bank and other
// RIFF-based readers use as well.
#include <cstring>

#include "audx_codec_wav.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

unsigned int le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned int>(p[3]) << 24);
}

// Reads exactly `n` bytes; a short read is the file's end.
AUDX_RESULT readExact(File* file, void* buffer, unsigned int n) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return got == n ? AUDX_OK : AUDX_ERR_FILE_EOF;
}

}  // namespace

void WavChunks::release() {
  if (fmt) AUDX_Memory_Free(fmt);
  if (cues) AUDX_Memory_Free(cues);
  fmt = nullptr;
  cues = nullptr;
  fmtSize = 0;
  numCues = 0;
}

AUDX_RESULT WavChunks::parseChunk(unsigned int limit, int depth) {
  unsigned int start = 0;
  AUDX_RESULT r = file->tell(&start);
  if (r != AUDX_OK) return r;
  unsigned int fileSize = 0;
  file->getSize(&fileSize);
  // Positions and the count are kept wide: a chunk's declared size never
  // wraps them back onto chunks already walked.
  unsigned long long pos = start;
  unsigned long long count = 4;
  while (count < limit) {
    // A chunk header beyond the file's end, or beyond where a seek reaches,
    // ends the walk: each chunk lies past the one before, so the walk reads
    // at most one header per 8 bytes of the file.
    if (pos + 8 > fileSize || pos > 0x7FFFFFFFull) break;
    r = file->seek(static_cast<int>(pos), 0);
    if (r != AUDX_OK) break;
    unsigned char header[8];
    r = readExact(file, header, 8);
    if (r != AUDX_OK) break;
    unsigned int size = le32(header + 4);
    unsigned int body = static_cast<unsigned int>(pos) + 8;
    // What the file still holds of the chunk (sizes beyond it are cut).
    unsigned int avail = fileSize > body ? fileSize - body : 0;
    unsigned int held = size < avail ? size : avail;
    bool stop = false;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      unsigned int alloc = held > 40 ? held : 40;
      unsigned char* copy = static_cast<unsigned char*>(AUDX_Memory_Calloc(alloc));
      if (!copy) return AUDX_ERR_MEMORY;
      unsigned int got = 0;
      r = file->read(copy, 1, held, &got);
      if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
        AUDX_Memory_Free(copy);
        return r;
      }
      if (fmt) AUDX_Memory_Free(fmt);
      fmt = copy;
      fmtSize = got;
    } else if (std::memcmp(header, "cue ", 4) == 0) {
      unsigned char word[4];
      r = readExact(file, word, 4);
      if (r != AUDX_OK) break;
      unsigned int n = le32(word);
      // The count is capped by the entries the chunk can hold.
      unsigned int room = held >= 4 ? (held - 4) / 24 : 0;
      if (n > room) n = room;
      if (cues) AUDX_Memory_Free(cues);
      cues = nullptr;
      numCues = 0;
      if (n) {
        cues = static_cast<WavCuePoint*>(AUDX_Memory_Calloc(n * static_cast<unsigned int>(sizeof(WavCuePoint))));
        if (!cues) return AUDX_ERR_MEMORY;
        for (unsigned int i = 0; i < n; ++i) {
          unsigned char entry[24];
          r = readExact(file, entry, 24);
          if (r != AUDX_OK) break;
          cues[i].id = le32(entry) & 0xFFFF;
          cues[i].offset = le32(entry + 20);
          numCues = static_cast<int>(i + 1);
        }
        if (r != AUDX_OK) break;
      }
    } else if (std::memcmp(header, "fact", 4) == 0) {
      unsigned char word[4];
      if (readExact(file, word, 4) == AUDX_OK) factSamples = le32(word);
    } else if (std::memcmp(header, "LIST", 4) == 0) {
      unsigned char type[4];
      r = readExact(file, type, 4);
      if (r != AUDX_OK) break;
      if (depth < 8) {
        r = parseChunk(size, depth + 1);
        if (r != AUDX_OK) return r;
      }
    } else if (std::memcmp(header, "labl", 4) == 0) {
      if (numCues && held >= 4) {
        unsigned char word[4];
        r = readExact(file, word, 4);
        if (r != AUDX_OK) break;
        unsigned int id = le32(word);
        for (int i = 0; i < numCues; ++i) {
          if (cues[i].id != id) continue;
          // A label longer than the name buffer is cut.
          unsigned int n = held - 4 < 255 ? held - 4 : 255;
          unsigned int got = 0;
          std::memset(cues[i].name, 0, sizeof cues[i].name);
          file->read(cues[i].name, 1, n, &got);
          break;
        }
      }
    } else if (std::memcmp(header, "smpl", 4) == 0) {
      unsigned char smpl[60];
      unsigned int got = 0;
      file->read(smpl, 1, 60, &got);
      if (got == 60 && le32(smpl + 28) != 0) {
        haveLoop = true;
        loopStart = le32(smpl + 44);
        loopEnd = le32(smpl + 48);
      }
    } else if (std::memcmp(header, "data", 4) == 0) {
      if (!haveData) {
        haveData = true;
        // A file whose size is known caps the chunk by what it holds.
        dataLength = fileSize ? held : size;
        dataCut = dataLength < size;
        dataOffset = body;
      }
      if (!(file->flags() & File::FLAG_CANSEEK)) stop = true;
    }
    if (stop) break;
    const unsigned long long step = 8ull + size + (size & 1);
    count += step;
    pos += step;
  }
  return r == AUDX_ERR_FILE_EOF ? AUDX_OK : r;
}

AUDX_RESULT WavCues_AddSyncPoints(const WavCuePoint* cues, int count, SoundI* snd) {
  const unsigned int each = sizeof(AUDX_SYNCPOINT) + SoundI::kNameLength;
  unsigned char* block = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(count) * each));
  if (!block) return AUDX_ERR_MEMORY;
  for (int i = 0; i < count; ++i) {
    AUDX_SYNCPOINT* p = reinterpret_cast<AUDX_SYNCPOINT*>(block + static_cast<size_t>(i) * each);
    p->name = reinterpret_cast<char*>(p + 1);
    snd->addSyncPointInternal(cues[i].offset, AUDX_TIMEUNIT_PCM, cues[i].name, &p, 0, false);
  }
  snd->syncPointFixIndicies();
  snd->setSyncPointBlock(block);
  return AUDX_OK;
}

}  // namespace AUDX
