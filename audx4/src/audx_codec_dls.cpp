// The DLS reader: a RIFF "DLS " collection's instruments, regions and
// articulation, and its wave pool, each wave one subsound.
#include <cstring>

#include "audx_codecs.h"
#include "audx_dls_collection.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"

namespace AUDX {

namespace {

uint32_t dlsLE32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t dlsLE16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool dlsIs(const unsigned char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// Reads exactly `n` bytes; a short read is the file's end.
AUDX_RESULT dlsReadExact(File* file, void* buffer, unsigned int n) {
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  return got == n ? AUDX_OK : AUDX_ERR_FILE_EOF;
}

// Fields beyond the bytes given read as zero, so a chunk of 20 bytes yields its loop count but
// zero for the loop's size, type, start and length.
void dlsSampleFrom(const unsigned char* b, unsigned int got, CodecDLSSample* s) {
  unsigned char full[36] = {};
  std::memcpy(full, b, got < 36 ? got : 36);
  s->size = dlsLE32(full);
  s->unityNote = dlsLE16(full + 4);
  s->fineTune = static_cast<int16_t>(dlsLE16(full + 6));
  s->attenuation = static_cast<int32_t>(dlsLE32(full + 8));
  s->options = dlsLE32(full + 12);
  s->loopCount = dlsLE32(full + 16);
  s->loopSize = dlsLE32(full + 20);
  s->loopType = dlsLE32(full + 24);
  s->loopStart = dlsLE32(full + 28);
  s->loopLength = dlsLE32(full + 32);
}

// The list a chunk sits in decides where "wsmp", "art1" and "INAM" go.
enum class DlsOwner { None, Instrument, Region, Wave };

// Fills the collection while walking the file. The collection's instrument, region and wave
// members are cursors naming the item being filled; chunk moves them on after the matching list
// has been parsed.
struct DlsParser {
  File* file;
  CodecDLSCollection* c;

  // These lookups answer null or -1 once a cursor has passed the allocated count, so lists beyond
  // what the header chunks announced are walked but store nothing.
  CodecDLSInstrument* instrument() const {
    return c->instrument >= 0 && c->instrument < c->numInstruments ? &c->instruments[c->instrument] : nullptr;
  }
  CodecDLSRegion* region() const {
    CodecDLSInstrument* i = instrument();
    return i && c->region >= 0 && static_cast<uint32_t>(c->region) < i->numRegions ? &i->regions[c->region] : nullptr;
  }
  int waveIndex() const { return c->wave >= 0 && c->wave < c->numWaves ? c->wave : -1; }

  // Reads an articulation chunk's connection blocks into a new array. The count and pointer are
  // set only when the whole array has been read, so codecDLSClose finds either a complete array or
  // null. A later chunk for the same owner replaces the earlier array.
  AUDX_RESULT readConnections(unsigned int held, int* count, DLS_CONNECTIONBLOCK** out) {
    unsigned char head[8];
    if (held < 8) return AUDX_OK;
    AUDX_RESULT r = dlsReadExact(file, head, 8);
    if (r != AUDX_OK) return r;
    const uint32_t headerSize = dlsLE32(head);
    uint32_t n = dlsLE32(head + 4);
    // A header may be longer than the 8 bytes read. The position already stands past those, so
    // only the remaining headerSize - 8 are skipped; a header larger than the chunk makes it
    // ignored.
    if (headerSize > 8) {
      if (headerSize > held) return AUDX_OK;
      unsigned int pos = 0;
      if ((r = file->tell(&pos)) != AUDX_OK) return r;
      if ((r = file->seek(static_cast<int>(pos + headerSize - 8), 0)) != AUDX_OK) return r;
    }
    // Each block takes 12 bytes: a chunk holding 56 bytes with an 8-byte header has room for 48 /
    // 12 = 4.
    const uint32_t room = (held - (headerSize > 8 ? headerSize : 8)) / 12;
    if (n > room) n = room;  // a count beyond the chunk is cut to it
    if (*out) AUDX_Memory_Free(*out);
    *out = nullptr;
    *count = 0;
    if (n == 0) return AUDX_OK;
    DLS_CONNECTIONBLOCK* blocks = static_cast<DLS_CONNECTIONBLOCK*>(AUDX_Memory_Calloc(n * sizeof(DLS_CONNECTIONBLOCK)));
    if (!blocks) return AUDX_ERR_MEMORY;
    for (uint32_t k = 0; k < n; ++k) {
      unsigned char b[12];
      // The array is not yet attached to its owner, so it must be freed here.
      if ((r = dlsReadExact(file, b, 12)) != AUDX_OK) {
        AUDX_Memory_Free(blocks);
        return r;
      }
      blocks[k] = {dlsLE16(b), dlsLE16(b + 2), dlsLE16(b + 4), dlsLE16(b + 6), static_cast<int32_t>(dlsLE32(b + 8))};
    }
    *out = blocks;
    *count = static_cast<int>(n);
    return AUDX_OK;
  }

  // Handles one chunk whose body starts at the current position. `size` is what its header
  // declares, `held` the part the file really contains; allocations and copies are bounded by
  // `held` or by the file's size. It may stop reading anywhere in the body, because parse seeks to
  // the next chunk itself.
  AUDX_RESULT chunk(const unsigned char* id, unsigned int size, unsigned int held, DlsOwner owner, int depth) {
    AUDX_RESULT r = AUDX_OK;
    if (dlsIs(id, "colh")) {
      unsigned char b[4];
      if ((r = dlsReadExact(file, b, 4)) != AUDX_OK) return r;
      if (c->instruments) return AUDX_OK;  // the first count holds
      uint32_t n = dlsLE32(b);
      // Each instrument needs at least an "ins " list header in the file.
      unsigned int fileSize = 0;
      file->getSize(&fileSize);
      // A list header takes 12 bytes (id, size and type), so a file of 1200 bytes can allocate at
      // most 100 instruments whatever the count says.
      if (n > fileSize / 12) n = fileSize / 12;
      if (n) {
        c->instruments = static_cast<CodecDLSInstrument*>(AUDX_Memory_Calloc(n * sizeof(CodecDLSInstrument)));
        if (!c->instruments) return AUDX_ERR_MEMORY;
      }
      c->numInstruments = static_cast<int>(n);
    } else if (dlsIs(id, "ptbl")) {
      unsigned char b[8];
      if ((r = dlsReadExact(file, b, 8)) != AUDX_OK) return r;
      if (c->waves) return AUDX_OK;
      uint32_t n = dlsLE32(b + 4);
      // The pool table's own header takes 8 bytes: 48 bytes held leave room for 40 / 4 = 10 waves.
      const uint32_t room = held >= 8 ? (held - 8) / 4 : 0;  // one cue offset per wave
      if (n > room) n = room;
      if (n) {
        c->waves = static_cast<CodecDLSWave*>(AUDX_Memory_Calloc(n * sizeof(CodecDLSWave)));
        c->formats = static_cast<AUDX_CODEC_WAVEFORMAT*>(AUDX_Memory_Calloc(n * sizeof(AUDX_CODEC_WAVEFORMAT)));
        // One array may exist without the other here. The count is still 0, and codecDLSClose
        // frees each by its own pointer.
        if (!c->waves || !c->formats) return AUDX_ERR_MEMORY;
      }
      c->numWaves = static_cast<int>(n);
    } else if (dlsIs(id, "LIST")) {
      unsigned char type[4];
      if ((r = dlsReadExact(file, type, 4)) != AUDX_OK) return r;
      // A list of another type keeps the enclosing owner, so chunks wrapped in a further list
      // inside a region still go to that region.
      DlsOwner inner = owner;
      if (dlsIs(type, "ins ")) inner = DlsOwner::Instrument;
      else if (dlsIs(type, "rgn ") || dlsIs(type, "rgn2")) inner = DlsOwner::Region;
      else if (dlsIs(type, "wave")) inner = DlsOwner::Wave;
      // The depth limit bounds the recursion; lists nested deeper are stepped over unread.
      if (depth < 8 && (r = parse(size, inner, depth + 1)) != AUDX_OK) return r;
      // Cursors advance only after the list's content has been stored, and only on leaving the
      // outermost list of that kind, so a wave list inside another does not count as a second
      // wave.
      if (inner == DlsOwner::Wave && owner != DlsOwner::Wave) ++c->wave;
      if (inner == DlsOwner::Instrument && owner != DlsOwner::Instrument) {
        ++c->instrument;
        // The next instrument's regions are numbered from 0 again.
        c->region = 0;
      }
      if (inner == DlsOwner::Region && owner != DlsOwner::Region) ++c->region;
    } else if (dlsIs(id, "insh")) {
      unsigned char b[12];
      if ((r = dlsReadExact(file, b, 12)) != AUDX_OK) return r;
      CodecDLSInstrument* i = instrument();
      // Needs an instrument slot, and the first header that allocated regions holds: a second one
      // would lose that array and what its regions own.
      if (!i || i->regions) return AUDX_OK;
      uint32_t n = dlsLE32(b);
      unsigned int fileSize = 0;
      file->getSize(&fileSize);
      if (n > fileSize / 12) n = fileSize / 12;  // each region needs its list header
      i->bank = dlsLE32(b + 4);
      i->program = dlsLE32(b + 8);
      if (n) {
        i->regions = static_cast<CodecDLSRegion*>(AUDX_Memory_Calloc(n * sizeof(CodecDLSRegion)));
        if (!i->regions) return AUDX_ERR_MEMORY;
      }
      i->numRegions = n;
      c->region = 0;
    } else if (dlsIs(id, "rgnh")) {
      unsigned char b[12];
      if ((r = dlsReadExact(file, b, 12)) != AUDX_OK) return r;
      // Taken only inside a region's list; elsewhere the cursor would name a region this header
      // does not belong to.
      if (CodecDLSRegion* g = owner == DlsOwner::Region ? region() : nullptr) {
        g->keyLow = dlsLE16(b);
        g->keyHigh = dlsLE16(b + 2);
        g->velocityLow = dlsLE16(b + 4);
        g->velocityHigh = dlsLE16(b + 6);
        g->options = dlsLE16(b + 8);
        g->keyGroup = dlsLE16(b + 10);
      }
    } else if (dlsIs(id, "wsmp")) {
      unsigned char b[36] = {};
      const unsigned int want = held < 36 ? held : 36;
      if ((r = dlsReadExact(file, b, want)) != AUDX_OK) return r;
      if (owner == DlsOwner::Wave && waveIndex() >= 0) {
        CodecDLSSample& s = c->waves[c->wave].sample;
        dlsSampleFrom(b, want, &s);
        AUDX_CODEC_WAVEFORMAT& w = c->formats[c->wave];
        // A loop is set only when the whole 36-byte record is there. The end is the last sample
        // played, not the one after it: start 100 and length 50 give 149.
        if (s.loopCount && want == 36) {
          w.mode = AUDX_LOOP_NORMAL;
          w.loopstart = static_cast<int>(s.loopStart);
          w.loopend = static_cast<int>(s.loopStart + s.loopLength - 1);
        }
      } else if (owner == DlsOwner::Region) {
        if (CodecDLSRegion* g = region()) dlsSampleFrom(b, want, &g->sample);
      }
    } else if (dlsIs(id, "wlnk")) {
      unsigned char b[12];
      if ((r = dlsReadExact(file, b, 12)) != AUDX_OK) return r;
      if (CodecDLSRegion* g = owner == DlsOwner::Region ? region() : nullptr) {
        g->linkOptions = dlsLE16(b);
        g->phaseGroup = dlsLE16(b + 2);
        g->channel = dlsLE32(b + 4);
        g->waveIndex = dlsLE32(b + 8);
      }
    } else if (dlsIs(id, "art1")) {
      CodecDLSInstrument* i = instrument();
      if (!i || owner == DlsOwner::None || owner == DlsOwner::Wave) return AUDX_OK;
      // Inside a region's list, or, once the regions are done, the instrument's.
      if (CodecDLSRegion* g = region()) return readConnections(held, &g->numConnections, &g->connections);
      // After the last region's list the cursor equals the region count (3 after three regions),
      // region() is null, and the articulation belongs to the instrument as a whole.
      if (static_cast<uint32_t>(c->region) >= i->numRegions)
        return readConnections(held, &i->numConnections, &i->connections);
    } else if (dlsIs(id, "fmt ")) {
      unsigned char b[40] = {};
      const unsigned int want = held < 40 ? held : 40;
      if ((r = dlsReadExact(file, b, want)) != AUDX_OK) return r;
      // The fields used reach up to byte 16; a shorter chunk leaves the wave's format unset.
      if (owner != DlsOwner::Wave || waveIndex() < 0 || want < 16) return AUDX_OK;
      AUDX_CODEC_WAVEFORMAT& w = c->formats[c->wave];
      const uint16_t tag = dlsLE16(b);
      const int bits = dlsLE16(b + 14);
      // The width alone decides up to 24 bits; at 32 bits the tag separates integer (1) from float
      // (3). A pairing not listed keeps 0.
      int format = 0;
      if (bits == 8) format = AUDX_SOUND_FORMAT_PCM8;
      else if (bits == 16) format = AUDX_SOUND_FORMAT_PCM16;
      else if (bits == 24) format = AUDX_SOUND_FORMAT_PCM24;
      else if (bits == 32 && tag == 1) format = AUDX_SOUND_FORMAT_PCM32;
      else if (bits == 32 && tag == 3) format = AUDX_SOUND_FORMAT_PCMFLOAT;
      else if (bits == 4 && tag == 0x6666) format = 8;
      else if (bits == 4 && tag == 0x7777) format = 6;
      w.format = static_cast<AUDX_SOUND_FORMAT>(format);
      w.channels = dlsLE16(b + 2);
      w.frequency = static_cast<int>(dlsLE32(b + 4));
      w.blockalign = dlsLE16(b + 12);
    } else if (dlsIs(id, "data")) {
      if (owner != DlsOwner::Wave || waveIndex() < 0) return AUDX_OK;
      AUDX_CODEC_WAVEFORMAT& w = c->formats[c->wave];
      unsigned int pos = 0;
      if ((r = file->tell(&pos)) != AUDX_OK) return r;
      // An absolute file position, which codecDLSSetPosition later adds its byte offset to.
      c->waves[c->wave].dataOffset = pos;
      unsigned int samples = 0;
      // Relies on the wave's format chunk having come first. Using the bytes held rather than the
      // declared size gives a wave cut off by the file's end its real length.
      if (w.channels > 0 && Codec_BytesToSamples(held, w.channels, w.format, &samples) == AUDX_OK) w.lengthpcm = samples;
      // A loop past the wave's end is cut to it.
      if (w.loopend >= static_cast<int>(w.lengthpcm)) w.loopend = w.lengthpcm ? static_cast<int>(w.lengthpcm) - 1 : 0;
      // With 1000 samples, a loop from 900 to 1200 becomes 900 to 999, and one from 1500 to 1600
      // becomes the single sample 999.
      if (w.loopstart > w.loopend) w.loopstart = w.loopend;
    } else if (dlsIs(id, "INAM")) {
      char* name = nullptr;
      if (owner == DlsOwner::Instrument || owner == DlsOwner::Region) {
        if (CodecDLSInstrument* i = instrument()) name = i->name;
      } else if (owner == DlsOwner::Wave && waveIndex() >= 0) {
        name = c->waves[c->wave].name;
      }
      if (!name) return AUDX_OK;
      std::memset(name, 0, 256);
      // One byte of the 256 stays free, so the cleared buffer keeps a terminating zero even when
      // the text is cut.
      const unsigned int want = held < 255 ? held : 255;  // a longer text is cut
      unsigned int got = 0;
      file->read(name, 1, want, &got);
      // The wave's name is copied to its format record too, since that record is what a wave
      // format query returns.
      if (owner == DlsOwner::Wave) std::memcpy(c->formats[c->wave].name, name, 256);
    }
    return AUDX_OK;
  }

  // Walks the chunks from the current position up to `limit` bytes.
  AUDX_RESULT parse(unsigned int limit, DlsOwner owner, int depth) {
    unsigned int pos = 0;
    AUDX_RESULT r = file->tell(&pos);
    if (r != AUDX_OK) return r;
    unsigned int fileSize = 0;
    file->getSize(&fileSize);
    // Starts at 4 because a list's size includes its four-byte type, which the caller has already
    // read.
    unsigned int count = 4;
    while (count < limit) {
      // Each chunk is reached by an absolute seek, so it does not matter how much of the previous
      // one its handler read.
      if ((r = file->seek(static_cast<int>(pos), 0)) != AUDX_OK) break;
      unsigned char header[8];
      if ((r = dlsReadExact(file, header, 8)) != AUDX_OK) break;
      const unsigned int size = dlsLE32(header + 4);
      const unsigned int body = pos + 8;
      const unsigned int avail = fileSize > body ? fileSize - body : 0;
      // A chunk declaring 1000 bytes with 600 left in the file holds 600.
      const unsigned int held = size < avail ? size : avail;
      if ((r = chunk(header, size, held, owner, depth)) != AUDX_OK) break;
      // Chunks are padded to even length: size 19 makes a step of 19 + 8 + 1 = 28.
      const unsigned int step = size + 8 + (size & 1);
      const unsigned int next = count + step;
      // These tests catch 32-bit sums that wrapped: a size of 0xFFFFFFFE gives a step of 6. Going
      // on would lead backwards through the file.
      if (step < 8 || next < count || pos + step < pos) break;
      count = next;
      pos += step;
    }
    // A file that ends inside a chunk is not an error: what was parsed before stays, and the open
    // decides whether it is enough.
    return r == AUDX_ERR_FILE_EOF ? AUDX_OK : r;
  }
};

CodecDLSCollection* dlsOf(AUDX_CODEC_STATE* s) { return static_cast<CodecDLSCollection*>(s->plugindata); }

// Also runs on a half-built collection after a failed open, so each array is tested before use.
// Connections go before the regions and instruments that point to them.
AUDX_RESULT codecDLSClose(AUDX_CODEC_STATE* s) {
  CodecDLSCollection* c = dlsOf(s);
  if (!c) return AUDX_OK;
  for (int i = 0; c->instruments && i < c->numInstruments; ++i) {
    CodecDLSInstrument& in = c->instruments[i];
    for (uint32_t g = 0; in.regions && g < in.numRegions; ++g)
      if (in.regions[g].connections) AUDX_Memory_Free(in.regions[g].connections);
    if (in.regions) AUDX_Memory_Free(in.regions);
    if (in.connections) AUDX_Memory_Free(in.connections);
  }
  if (c->instruments) AUDX_Memory_Free(c->instruments);
  if (c->waves) AUDX_Memory_Free(c->waves);
  if (c->formats) AUDX_Memory_Free(c->formats);
  AUDX_Memory_Free(c);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

AUDX_RESULT codecDLSOpenInternal(AUDX_CODEC_STATE* s) {
  Codec* codec = s->codec;
  File* file = codec->mFile;
  codec->mType = AUDX_SOUND_TYPE_DLS;
  codec->mNumSubSounds = 0;
  codec->mSrcDataOffset = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned char head[12];
  r = dlsReadExact(file, head, 12);
  // A file too short for the header is answered as a wrong format, not as an end of file.
  if (r != AUDX_OK) return r == AUDX_ERR_FILE_EOF ? AUDX_ERR_FORMAT : r;
  if (!dlsIs(head, "RIFF") || !dlsIs(head + 8, "DLS ")) return AUDX_ERR_FORMAT;
  CodecDLSCollection* c = static_cast<CodecDLSCollection*>(AUDX_Memory_Calloc(sizeof(CodecDLSCollection)));
  if (!c) return AUDX_ERR_MEMORY;
  // Stored before parsing, so that codecDLSClose can free whatever a failing parse had already
  // allocated.
  s->plugindata = c;
  DlsParser parser{file, c};
  r = parser.parse(dlsLE32(head + 4), DlsOwner::None, 0);
  if (r != AUDX_OK) return r;
  if (c->numInstruments == 0) return AUDX_ERR_FORMAT;
  // The cursors have served the parser and stand past the last items; they return to the first.
  c->instrument = c->wave = c->region = 0;
  // One record per wave in pool order, so a subsound index is also the index into this array and
  // the wave array.
  s->waveformat = c->formats;
  codec->mNumSubSounds = c->numWaves;
  // A collection with instruments but no waves still opens, as one sound of a single silent mono
  // sample. The subsound count stays 0, so record 0 is the only one asked for.
  if (c->numWaves == 0) {
    std::strncpy(c->silence.name, "silence", sizeof c->silence.name - 1);
    c->silence.format = AUDX_SOUND_FORMAT_PCM16;
    c->silence.channels = 1;
    c->silence.frequency = 44100;
    c->silence.lengthpcm = 1;
    c->silence.blockalign = 2;
    s->waveformat = &c->silence;
  }
  return AUDX_OK;
}

// Every failure of the inner open ends here, where the partly filled collection is freed.
AUDX_RESULT codecDLSOpen(AUDX_CODEC_STATE* s, unsigned int*, AUDX_CREATESOUNDEXINFO*) {
  AUDX_RESULT r = codecDLSOpenInternal(s);
  if (r != AUDX_OK) codecDLSClose(s);
  return r;
}

// Reads from wherever codecDLSSetPosition left the file. The current subsound's format decides
// whether the bytes need changing.
AUDX_RESULT codecDLSRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  *read = 0;
  CodecDLSCollection* c = dlsOf(s);
  Codec* codec = s->codec;
  if (!c || !codec->mFile) return AUDX_ERR_INVALID_PARAM;
  // Without waves there is no data to read, so any request is filled completely with zeros.
  if (c->numWaves == 0) {
    std::memset(buffer, 0, size);
    *read = size;
    return AUDX_OK;
  }
  AUDX_RESULT r = codec->mFile->read(buffer, 1, size, read);
  const int index = codec->mSubSoundIndex;
  if (index >= 0 && index < c->numWaves && c->formats[index].format == AUDX_SOUND_FORMAT_PCM8) {
    unsigned char* b = static_cast<unsigned char*>(buffer);
    // 8-bit wave data is unsigned with its middle at 128; subtracting that makes it signed, so 128
    // becomes 0, 255 becomes 127 and 0 becomes -128.
    for (unsigned int i = 0; i < *read; ++i) b[i] = static_cast<unsigned char>(b[i] - 128);
  }
  return r;
}

// A subsound is chosen by moving the file into that wave's data, since the waves all share one
// file.
AUDX_RESULT codecDLSSetPosition(AUDX_CODEC_STATE* s, int subsound, unsigned int position, unsigned int unit) {
  CodecDLSCollection* c = dlsOf(s);
  if (!c) return AUDX_ERR_INVALID_PARAM;
  if (c->numWaves == 0) return AUDX_OK;
  if (subsound < 0 || subsound >= c->numWaves) return AUDX_ERR_INVALID_POSITION;
  Codec* codec = s->codec;
  File* file = codec->mFile;
  if (!file || !(file->flags() & File::FLAG_CANSEEK)) return AUDX_OK;
  // codecDLSRead looks up the format by this index, so it must name the wave the file is moved to.
  codec->mSubSoundIndex = subsound;
  const AUDX_CODEC_WAVEFORMAT& w = c->formats[subsound];
  unsigned int bytes = position;
  // Sample 500 of a 16-bit mono wave lies 1000 bytes past its data offset. A format without a
  // fixed sample size falls back to the wave's start.
  if (unit != kTimeUnitRawBytes && Codec_SamplesToBytes(position, w.channels, w.format, &bytes) != AUDX_OK) bytes = 0;
  return file->seek(static_cast<int>(c->waves[subsound].dataOffset + bytes), 0);
}

}  // namespace

const CodecDLSCollection* CodecDLS_Collection(const SoundI* sound) {
  // The open callback identifies the reader: only a codec opened by this one keeps a
  // CodecDLSCollection in plugindata, so the cast must not happen without this test. The result
  // belongs to the codec and is gone once that is closed.
  if (!sound || !sound->mCodec || sound->mCodec->mDescription.open != codecDLSOpen) return nullptr;
  return static_cast<const CodecDLSCollection*>(sound->mCodec->mState.plugindata);
}

AUDX_CODEC_DESCRIPTION_EX* CodecDLS::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX DLS Codec";
    x.version = 0x00010100;
    // Samples are the only unit listed, so Codec::setPosition converts milliseconds and PCM bytes
    // before calling the reader.
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecDLSOpen;
    x.close = codecDLSClose;
    x.read = codecDLSRead;
    x.setposition = codecDLSSetPosition;
    x.type = AUDX_SOUND_TYPE_DLS;
    x.size = sizeof(CodecDLS);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
