// The sample-bank reader: "SBK3" and "SBK4" banks of many samples, each a
// sub-sound with its own name, format (8-bit, 16-bit or float PCM, IMA
// ADPCM or MPEG), defaults, 3D distances and sync points. The parsed sample
// headers of version-4 banks are shared between opens of the same bank.
#include <atomic>
#include <cstring>
#include <mutex>

#include "audx_codec_ima.h"
#include "audx_codec_mpeg.h"
#include "audx_codec_sbk.h"
#include "audx_codecs.h"
#include "audx_dspcodec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// Reads banks of many samples and presents each as a sub-sound, decoding ADPCM and MPEG on the way
// or passing them on compressed. An open goes through header, reader, inclusion list, header
// cache, header walk, sample descriptions and decoders, each step using what the last one left in
// SbkOpening and SbkReader. Reads and seeks then work from those per-sample arrays and the file's
// position. The cache list is shared by all openers and guarded by one mutex; an entry's first
// opener parses while later ones wait on its loading flag. Closing must tell arrays the entry owns
// from the reader's own.
constexpr unsigned int kFlagRefused = 0x1, kFlagBasic = 0x2, kFlagBigEndian = 0x8, kFlagDevice = 0x10;
constexpr unsigned int kSample8 = 0x8, kSample16 = 0x10, kSampleFloat = 0x200000, kSampleAdpcm = 0x400000,
                       kSampleMpeg = 0x200, kSampleOther = 0x800000, kSampleNeedsHardware = 0x1000000,
                       kSampleRefused = 0x2000000, kSampleCompressedOnly = 0x8000000, kSampleUnnamedSync = 0x4000,
                       kSampleStereoAdpcm = 0x20000000, kSampleSync = 0x80000000u;
// Channel counts a bank sample may have (the widening buffer's limit).
constexpr int kMaxChannels = 16;
// The size of a full sample header; any extension, such as sync points, starts right after it.
constexpr unsigned int kFullHeader = 80;

// Built byte by byte, so the result depends on neither the machine's byte order nor the pointer's
// alignment.
unsigned int sbkLe16(const unsigned char* p) { return p[0] | p[1] << 8; }
unsigned int sbkLe32(const unsigned char* p) {
  // The top byte is widened to unsigned first, because shifting a value of 128 or more into the
  // sign bit of an int would overflow.
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned int>(p[3]) << 24;
}
float sbkFloat(const unsigned char* p) {
  unsigned int v = sbkLe32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Guards the entry list and the user counts. It is not recursive, so code that holds it must not
// call releaseEntry.
std::mutex& cacheLock() {
  static std::mutex m;
  return m;
}
// Newest entry first; entries are added and unlinked under the lock.
SbkCacheEntry* gCacheHead = nullptr;

// Drops one user of an entry; the last frees it.
void releaseEntry(SbkCacheEntry* e) {
  std::lock_guard<std::mutex> hold(cacheLock());
  // The count covers the users after the first, so three opens leave it at 2: two closes bring it
  // to 0 and the third frees the entry.
  if (e->users > 0) {
    --e->users;
    return;
  }
  for (SbkCacheEntry** p = &gCacheHead; *p; p = &(*p)->next)
    if (*p == e) {
      *p = e->next;
      break;
    }
  if (e->block) AUDX_Memory_Free(e->block);
  if (e->headers) AUDX_Memory_Free(e->headers);
  if (e->offsets) AUDX_Memory_Free(e->offsets);
  // The entry was built by placement new in library memory, so its destructor is called by hand
  // before the memory is freed.
  e->~SbkCacheEntry();
  AUDX_Memory_Free(e);
}

SbkReader* sbkOf(AUDX_CODEC_STATE* s) { return static_cast<SbkReader*>(s->plugindata); }

// Also cleans up after an open that failed halfway: the reader starts zeroed, so steps not reached
// left null pointers that are skipped.
AUDX_RESULT codecSBKClose(AUDX_CODEC_STATE* s) {
  SbkReader* b = sbkOf(s);
  if (!b) return AUDX_OK;
  if (b->entry) {
    // What the entry owns is not the codec's to free.
    if (b->entry->block == b->block) b->block = nullptr;
    // An entry with private arrays, or one that failed before it was published, does not hold
    // these pointers, so they stay with the reader and are freed below.
    if (b->entry->headers == b->headers) b->headers = nullptr;
    if (b->entry->offsets == b->offsets) b->offsets = nullptr;
    releaseEntry(b->entry);
    b->entry = nullptr;
  }
  if (b->block) AUDX_Memory_Free(b->block);
  if (b->headers) AUDX_Memory_Free(b->headers);
  if (b->offsets) AUDX_Memory_Free(b->offsets);
  if (b->waves) AUDX_Memory_Free(b->waves);
  if (b->samples) AUDX_Memory_Free(b->samples);
  if (b->compressed) AUDX_Memory_Free(b->compressed);
  if (b->mpeg) MpegReader_Free(b->mpeg);
  if (s->waveformat == b->waves) s->waveformat = nullptr;
  AUDX_Memory_Free(b);
  s->plugindata = nullptr;
  return AUDX_OK;
}

// The wave-format mode of a sample's placement flags.
unsigned int placementMode(unsigned int flags, unsigned int openMode) {
  // With this mode bit, 0x1000 turns into 0x80000 and 0x100000 into 0x2000 before the choice, so a
  // sample with just 0x1000 yields 40 instead of 48.
  if (openMode & 0x8) {
    if (flags & 0x1000) flags = (flags & ~0x1000u) | 0x80000;
    if (flags & 0x100000) flags = (flags & ~0x100000u) | 0x2000;
  }
  // Tested from the first pair of flags to the second, with both flags of a pair before either
  // one; a sample with none of them gets 64.
  if ((flags & 0x1000) && (flags & 0x80000)) return 56;
  if (flags & 0x1000) return 48;
  if (flags & 0x80000) return 40;
  if ((flags & 0x100000) && (flags & 0x2000)) return 88;
  if (flags & 0x100000) return 80;
  if (flags & 0x2000) return 72;
  return 64;
}

// The sample flags' refusals.
AUDX_RESULT checkSampleFlags(unsigned int flags, unsigned int mode) {
  if (flags & (kSampleOther | kSampleRefused)) return AUDX_ERR_FORMAT;
  // Such a sample passes only when the open mode has bit 0x20.
  if ((flags & kSampleNeedsHardware) && !(mode & 0x20)) return AUDX_ERR_FORMAT;
  if ((flags & kSampleCompressedOnly) && !(flags & (kSampleAdpcm | kSampleMpeg))) return AUDX_ERR_FORMAT;
  return AUDX_OK;
}

// A bank whose data is meant for the device output opens neither as a stream
// nor for software mixing the caller asked for (the mode the system hands
// the reader has the software bit whenever it has no hardware voices, so the
// caller's own mode decides), and only where the output's optional sample
// check answers at most one channel for it.
AUDX_RESULT checkDeviceBank(Codec* c, unsigned int mode) {
  if ((mode & AUDX_CREATESTREAM) || (c->mOriginalMode & AUDX_SOFTWARE)) return AUDX_ERR_FORMAT;
  Output* output = c->mSystem ? c->mSystem->mOutput : nullptr;
  // An output without the optional check accepts the bank.
  if (!output || !output->mDescription.getsamplemaxchannels) return AUDX_OK;
  int channels = 1;
  AUDX_RESULT r = output->mDescription.getsamplemaxchannels(output->state(), mode, AUDX_SOUND_FORMAT_NONE, &channels);
  if (r != AUDX_OK) return r;
  return channels > 1 ? AUDX_ERR_FORMAT : AUDX_OK;
}

// Reads and walks the sample headers into the per-sample arrays.
AUDX_RESULT parseHeaders(SbkReader* b, File* file, const int* include, int includeCount, bool cached) {
  // Walks every header in the bank, included or not, because a sample's data offset is the sum of
  // the sizes before it. Arrays taken from the cache are walked again, as this open's mode can
  // still refuse a sample, but they are not written.
  const unsigned int blockSize = b->blockSize;
  if (!cached) {
    b->block = static_cast<unsigned char*>(AUDX_Memory_Alloc(blockSize ? blockSize : 1));
    if (!b->block) return AUDX_ERR_MEMORY;
    unsigned int got = 0;
    AUDX_RESULT r = file->read(b->block, 1, blockSize, &got);
    // Reaching the end of the file is fine as long as the whole block arrived.
    if ((r != AUDX_OK && r != AUDX_ERR_FILE_EOF) || got < blockSize) return AUDX_ERR_FILE_BAD;
    b->headers = static_cast<unsigned int*>(AUDX_Memory_Calloc(static_cast<unsigned int>(b->count) * 4));
    b->offsets = static_cast<unsigned int*>(AUDX_Memory_Calloc(static_cast<unsigned int>(b->count) * 4));
    if (!b->headers || !b->offsets) return AUDX_ERR_MEMORY;
  } else {
    // The file must end up just past the header block, as it would after a real read.
    AUDX_RESULT r = file->seek(static_cast<int>(blockSize), 1);
    if (r != AUDX_OK) return r;
  }
  const bool basic = b->bankFlags & kFlagBasic;
  unsigned int walk = 0;
  unsigned int data = 0;
  unsigned int previous = 0;
  int included = 0;
  int next = 0;  // index into the inclusion list
  for (int i = 0; i < b->total; ++i) {
    const bool in = includeCount ? (next < includeCount && include[next] == i) : true;
    const unsigned int at = walk;
    // A basic bank has one full header, followed by 8-byte records holding a sample count and a
    // byte count; other banks have a full header per sample.
    if (i == 0 || !basic) {
      if (walk + kFullHeader > blockSize) return AUDX_ERR_FILE_BAD;
      const unsigned char* h = b->block + walk;
      unsigned int size = sbkLe16(h);
      // 0xFFFF marks a header too long for 16 bits, whose size is then at byte 72. A 32-bit size
      // that would have fitted the short field is refused.
      if (size == 0xFFFF) {
        size = sbkLe32(h + 72);
        if (size < 0xFFFF) return AUDX_ERR_UNSUPPORTED;
      }
      // The subtraction cannot wrap, because the test above proved that 80 bytes remain. The lower
      // limit also makes sure the walk moves forward.
      if (size < kFullHeader || size > blockSize - walk) return AUDX_ERR_FILE_BAD;
      const bool named = h[2] != 0;
      if (!named && i == 0) return AUDX_ERR_FILE_BAD;
      const int channels = static_cast<int>(sbkLe16(h + 62));
      // The upper limit matches the one-frame buffer in widen, which holds 16 channels of 4 bytes.
      if (channels == 0 || channels > kMaxChannels) return AUDX_ERR_FILE_BAD;
      const unsigned int flags = sbkLe32(h + 48);
      AUDX_RESULT r = checkSampleFlags(flags, b->mode);
      if (r != AUDX_OK) return r;
      // An unnamed header shares the data of the last named one. With named A of 1000 bytes,
      // unnamed B and named C, the offsets are 0, 0 and 1000.
      const unsigned int offset = named ? data : previous;
      if (named) {
        previous = data;
        data += sbkLe32(h + 36);
      }
      // Other openers may be reading the cached arrays, so they are left alone.
      if (in && !cached) {
        b->headers[included] = at;
        b->offsets[included] = offset;
      }
      walk += size;
    } else {
      if (walk + 8 > blockSize) return AUDX_ERR_FILE_BAD;
      if (in && !cached) {
        b->headers[included] = at;
        b->offsets[included] = data;
      }
      data += sbkLe32(b->block + walk + 4);
      walk += 8;
    }
    // The list cursor moves when its sample is met, which works because the list is strictly
    // ascending.
    if (in) {
      ++included;
      ++next;
    }
  }
  if (includeCount && next < includeCount) return AUDX_ERR_INVALID_PARAM;
  b->dataBytes = data;
  return AUDX_OK;
}

// The wave format and properties of included sample i.
AUDX_RESULT describe(SbkReader* b, int i, unsigned int fileSize) {
  const bool basic = b->bankFlags & kFlagBasic;
  const unsigned char* first = b->block;
  const unsigned char* own = b->block + b->headers[i];
  // Compared by address, not index: with an inclusion list, sample 0 of the list need not be the
  // bank's first sample.
  const bool full = !basic || own == first;
  // A short record has no format fields of its own, so flags, channels, rate and defaults come
  // from the bank's first header.
  const unsigned char* h = full ? own : first;
  AUDX_CODEC_WAVEFORMAT& w = b->waves[i];
  SbkSample& p = b->samples[i];
  const unsigned int flags = sbkLe32(h + 48);
  p.flags = flags;
  p.channels = static_cast<int>(sbkLe16(h + 62));
  p.dataOffset = b->dataStart + b->offsets[i];
  unsigned int bytes = full ? sbkLe32(own + 36) : sbkLe32(own + 4);
  unsigned int samples = full ? sbkLe32(own + 32) : sbkLe32(own);
  // Added in 64 bits, so a huge size in the header cannot wrap past the check.
  if (static_cast<unsigned long long>(p.dataOffset) + bytes > fileSize) return AUDX_ERR_FILE_BAD;
  p.dataBytes = bytes;
  std::memcpy(w.name, h + 2, 30);
  // The name field is 30 bytes and may fill them all, so the end is set here.
  w.name[30] = 0;
  if (!full) w.name[0] = 0;
  // In a stream all sub-sounds report the widest channel count of the included samples, and
  // codecSBKRead widens narrower ones to match.
  w.channels = b->stream ? b->largest : p.channels;
  w.frequency = static_cast<int>(sbkLe32(h + 52));
  w.lengthpcm = samples;
  w.mode = placementMode(flags, b->mode);
  // A short record keeps no loop points; those in h would belong to the first sample.
  if (full) {
    w.loopstart = static_cast<int>(sbkLe32(h + 40));
    w.loopend = static_cast<int>(sbkLe32(h + 44));
    if (flags & 0x2) w.mode |= AUDX_LOOP_NORMAL;
    if (flags & 0x4) w.mode |= AUDX_LOOP_BIDI;
  }
  // The flags are tested in a fixed order and the first match decides; a sample with none of these
  // four is 16-bit.
  if (flags & kSample8) w.format = AUDX_SOUND_FORMAT_PCM8;
  else if (flags & kSampleFloat) w.format = AUDX_SOUND_FORMAT_PCMFLOAT;
  else if (flags & kSampleAdpcm) w.format = b->keepCompressed ? kSoundFormatIMAADPCM : AUDX_SOUND_FORMAT_PCM16;
  else if (flags & kSampleMpeg) {
    // MPEG stays compressed for samples but not for streams, which decode to 16-bit.
    if (b->keepCompressed && !(b->mode & AUDX_CREATESTREAM)) {
      w.format = static_cast<AUDX_SOUND_FORMAT>(10);
      w.mode |= AUDX_CREATECOMPRESSEDSAMPLE;
      // A compressed loop starts on a granule.
      w.loopstart = w.loopstart / 576 * 576;
    } else {
      w.format = AUDX_SOUND_FORMAT_PCM16;
    }
  } else w.format = AUDX_SOUND_FORMAT_PCM16;
  w.lengthbytes = bytes;
  // The smallest unit a read may be cut to: for ADPCM, 36 bytes per channel hold 64 samples, so a
  // stereo block is 72 bytes.
  if (w.format == static_cast<AUDX_SOUND_FORMAT>(10)) w.blockalign = w.channels * 2304;
  else if (w.format == kSoundFormatIMAADPCM) w.blockalign = w.channels * 36;
  else w.blockalign = w.channels * (w.format == AUDX_SOUND_FORMAT_PCM8 ? 1 : w.format == AUDX_SOUND_FORMAT_PCM16 ? 2 : 4);
  w.channelmask = (flags & 0x400) ? 0x10000000u : (flags & 0x800) ? 0x20000000u : (flags & 0x10000) ? 0x40000000u
                  : p.channels == 4 ? 51u : p.channels == 6 ? 63u : 0u;
  // Defaults.
  p.volume = static_cast<float>(sbkLe16(h + 56)) / 255.0f;
  // Read as signed, so a stored 0xFFFF is -1.
  const int pan = static_cast<short>(sbkLe16(h + 58));
  // 0 to 255 maps to -1 to 1, so 64 becomes about -0.5. 128 is set to 0 by hand, as the formula
  // would give about 0.004.
  p.pan = pan == 0 ? -1.0f : pan == 255 ? 1.0f : pan == 128 ? 0.0f : static_cast<float>(pan) / 255.0f * 2.0f - 1.0f;
  p.priority = static_cast<int>(sbkLe16(h + 60));
  p.minDistance = sbkFloat(h + 64);
  p.maxDistance = sbkFloat(h + 68);
  // Equal distances, including two zeros, are replaced by 1 and 10000.
  if (p.minDistance == p.maxDistance) {
    p.minDistance = 1.0f;
    p.maxDistance = 10000.0f;
  }
  // The sync-point block in the header's extension.
  p.syncCount = 0;
  if (!basic && (flags & kSampleSync)) {
    unsigned int size = sbkLe16(own);
    if (size == 0xFFFF) size = sbkLe32(own + 72);
    // parseHeaders has already refused sizes below 80, so this cannot wrap.
    const unsigned int ext = size - kFullHeader;
    if (ext >= 8 && std::memcmp(own + kFullHeader, "SYNC", 4) == 0) {
      const unsigned int count = sbkLe32(own + kFullHeader + 4);
      const unsigned int each = (flags & kSampleUnnamedSync) ? 4 : 260;
      // Dividing the room instead of multiplying the count avoids overflow. An extension of 528
      // bytes has room for (528 - 8) / 260 = 2 named points.
      if (count > (ext - 8) / each) return AUDX_ERR_FILE_BAD;
      p.syncCount = static_cast<int>(count);
      // Kept as an offset into the header block, which codecSBKSoundCreate reads later; the block
      // must therefore live as long as the reader.
      p.syncAt = b->headers[i] + kFullHeader + 8;
    }
  }
  return AUDX_OK;
}

// What the steps of an open hand on: the bank's first bytes and what they
// say, the file's size, the inclusion list and what the samples need.
struct SbkOpening {
  // Holds the larger of the two header sizes and also serves as the base of the cache key.
  unsigned char head[48] = {};
  unsigned int headerBytes = 0;
  unsigned int version = 0;
  unsigned int fileSize = 0;
  // Points at the caller's own list, so it is good just for the duration of the open.
  const int* include = nullptr;
  int includeCount = 0;
  bool cached = false;
  bool anyMpeg = false;
  bool anyAdpcm = false;
};

// Reads the bank's first bytes: "SBK3" (a 24-byte header) or "SBK4" (48
// bytes), version 3.1 or later; the file is left after the header.
AUDX_RESULT readBankHeader(File* file, SbkOpening& o) {
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned int got = 0;
  r = file->read(o.head, 1, 48, &got);
  // 48 bytes are asked for before the kind of bank is known, so hitting the end is accepted once
  // 24 have arrived. The longer header is checked again after the signature.
  if (r != AUDX_OK && !(r == AUDX_ERR_FILE_EOF && got >= 24)) return r == AUDX_OK ? AUDX_ERR_FILE_EOF : r;
  if (std::memcmp(o.head, "SBK3", 4) == 0) o.headerBytes = 24;
  else if (std::memcmp(o.head, "SBK4", 4) == 0) o.headerBytes = 48;
  else return AUDX_ERR_FORMAT;
  if (got < o.headerBytes) return AUDX_ERR_FILE_EOF;
  // The read may have gone 24 bytes past the shorter header, so the position is set again.
  r = file->seek(static_cast<int>(o.headerBytes), 0);
  if (r != AUDX_OK) return r;
  o.version = sbkLe32(o.head + 16);
  return o.version < 0x30001 ? AUDX_ERR_VERSION : AUDX_OK;
}

// The reader for the header's counts and flags (given to `s` at once, so a
// failure later frees it); a bank with no sample, a refused one, or a device
// bank the system cannot play fails. Its header block must fit the file and
// hold a header for every sample.
AUDX_RESULT makeReader(AUDX_CODEC_STATE* s, unsigned int mode, SbkOpening& o, SbkReader*& out) {
  Codec* c = s->codec;
  SbkReader* b = static_cast<SbkReader*>(AUDX_Memory_Calloc(sizeof(SbkReader)));
  if (!b) return AUDX_ERR_MEMORY;
  s->plugindata = out = b;
  b->total = static_cast<int>(sbkLe32(o.head + 4));
  b->blockSize = sbkLe32(o.head + 8);
  b->bankFlags = sbkLe32(o.head + 20);
  b->mode = mode;
  b->stream = (mode & AUDX_CREATESTREAM) != 0;
  b->keepCompressed = (mode & AUDX_CREATECOMPRESSEDSAMPLE) != 0;
  // The total is held as a signed int, so this also refuses counts of 2^31 and above.
  if (b->total < 1) return AUDX_ERR_FILE_BAD;
  if (b->bankFlags & kFlagRefused) return AUDX_ERR_FORMAT;
  if (b->bankFlags & kFlagDevice) {
    AUDX_RESULT r = checkDeviceBank(c, mode);
    if (r != AUDX_OK) return r;
  }
  c->mFile->getSize(&o.fileSize);
  // Worked out in 64 bits: ten samples need 80 + 8 * 9 = 152 bytes in a basic bank and 800
  // otherwise.
  const unsigned long long minimum =
      (b->bankFlags & kFlagBasic) ? kFullHeader + 8ull * static_cast<unsigned int>(b->total - 1)
                                  : kFullHeader * static_cast<unsigned long long>(b->total);
  if (b->blockSize < minimum || o.headerBytes + static_cast<unsigned long long>(b->blockSize) > o.fileSize)
    return AUDX_ERR_FILE_BAD;
  return AUDX_OK;
}

// The samples the caller asked for: the inclusion list when it names as many
// as the subsounds asked for (ascending, each in the bank), else all.
AUDX_RESULT takeInclusionList(SbkReader* b, const AUDX_CREATESOUNDEXINFO* info, SbkOpening& o) {
  // A list whose length differs from numsubsounds is ignored, not refused, and the whole bank
  // opens.
  if (info && info->inclusionlist && info->inclusionlistnum > 0 && info->inclusionlistnum == info->numsubsounds) {
    o.include = info->inclusionlist;
    o.includeCount = info->inclusionlistnum;
    // Strictly ascending also rules out duplicates; parseHeaders needs this, as it passes over the
    // list once alongside the headers.
    for (int i = 0; i < o.includeCount; ++i)
      if (o.include[i] < 0 || o.include[i] >= b->total || (i && o.include[i] <= o.include[i - 1]))
        return AUDX_ERR_INVALID_PARAM;
  }
  b->count = o.includeCount ? o.includeCount : b->total;
  return AUDX_OK;
}

// Version-4 banks share their parsed headers: the first opener of a bank
// (by its header, the count in place of the total) parses them for the
// others, who wait for it and take its arrays.
AUDX_RESULT joinHeaderCache(SbkReader* b, SbkOpening& o) {
  if (o.version < 0x40000) return AUDX_OK;
  // Bytes 4 to 7, the bank's total, are replaced by the number of samples this open takes.
  unsigned char key[48];
  std::memcpy(key, o.head, 48);
  key[4] = static_cast<unsigned char>(b->count);
  key[5] = static_cast<unsigned char>(b->count >> 8);
  key[6] = static_cast<unsigned char>(b->count >> 16);
  key[7] = static_cast<unsigned char>(b->count >> 24);
  SbkCacheEntry* e = nullptr;
  {
    // The lock covers search and insertion together, so two openers of one bank cannot both miss
    // and both add an entry. It ends before the wait, because a failing opener needs it to wake
    // the others.
    std::lock_guard<std::mutex> hold(cacheLock());
    for (SbkCacheEntry* p = gCacheHead; p; p = p->next)
      if (std::memcmp(p->key, key, 48) == 0 && !p->failed && !p->privateArrays && !o.includeCount) {
        e = p;
        break;
      }
    if (e) {
      ++e->users;  // counted before waiting: the entry outlives the wait
    } else {
      void* mem = AUDX_Memory_Calloc(sizeof(SbkCacheEntry));
      if (!mem) return AUDX_ERR_MEMORY;
      e = new (mem) SbkCacheEntry();
      std::memcpy(e->key, key, 48);
      // Set before the entry joins the list, so that no other opener can take its arrays while
      // they are still empty.
      e->loading.store(true);
      // An open with an inclusion list gets an entry of its own that others pass over, since its
      // arrays cover just the chosen samples.
      e->privateArrays = o.includeCount != 0;
      e->next = gCacheHead;
      gCacheHead = e;
      b->ownsLoading = true;
    }
  }
  // Recorded before the wait, so that if the parse fails, closing this reader still gives up its
  // share of the entry.
  b->entry = e;
  if (b->ownsLoading) return AUDX_OK;
  while (e->loading.load()) AUDX_OS_Time_Sleep(5);
  if (e->failed) return e->error;
  // Borrowed from the entry: codecSBKClose recognises them by address and leaves them to
  // releaseEntry.
  b->block = e->block;
  b->headers = e->headers;
  b->offsets = e->offsets;
  o.cached = true;
  return AUDX_OK;
}

// Every sample's description and wave format, and what the samples need (a
// sound reader, the decoder pools); too many channels for the system (with
// mode bit 0x40) or for a compressed multi-stream sample fails.
AUDX_RESULT describeSamples(SbkReader* b, Codec* c, unsigned int mode, const AUDX_CREATESOUNDEXINFO* info,
                            SbkOpening& o) {
  b->samples = static_cast<SbkSample*>(AUDX_Memory_Calloc(static_cast<unsigned int>(b->count) * sizeof(SbkSample)));
  b->waves = static_cast<AUDX_CODEC_WAVEFORMAT*>(
      AUDX_Memory_Calloc(static_cast<unsigned int>(b->count) * sizeof(AUDX_CODEC_WAVEFORMAT)));
  if (!b->samples || !b->waves) return AUDX_ERR_MEMORY;
  // The widest channel count must be known first, because describe uses it for every sample of a
  // stream.
  for (int i = 0; i < b->count; ++i) {
    const unsigned char* h = (b->bankFlags & kFlagBasic) ? b->block : b->block + b->headers[i];
    const int ch = static_cast<int>(sbkLe16(h + 62));
    if (ch > b->largest) b->largest = ch;
  }
  if ((mode & 0x40) && c->mSystem && b->largest > c->mSystem->mMaxInputChannels) return AUDX_ERR_TOOMANYCHANNELS;
  for (int i = 0; i < b->count; ++i) {
    AUDX_RESULT r = describe(b, i, o.fileSize);
    if (r != AUDX_OK) return r;
    // The caller's speaker map overrides the mask describe took from the sample's flags or channel
    // count.
    if (info && info->speakermap >= 1 && info->speakermap <= 3)
      b->waves[i].channelmask = info->speakermap == 1 ? 0x10000000u : info->speakermap == 2 ? 0x20000000u : 0x40000000u;
    const unsigned int flags = b->samples[i].flags;
    o.anyMpeg |= (flags & kSampleMpeg) != 0 && !(flags & (kSampleAdpcm | kSample8 | kSample16 | kSampleFloat));
    o.anyAdpcm |= (flags & kSampleAdpcm) != 0;
    if ((flags & kSampleMpeg) && b->samples[i].channels > 2 && !b->stream && b->keepCompressed)
      return AUDX_ERR_TOOMANYCHANNELS;
  }
  return AUDX_OK;
}

// The cache entry this open parsed is ready for the openers waiting on it.
void publishCacheEntry(SbkReader* b) {
  if (!b->entry || !b->ownsLoading) return;
  // Arrays made for an inclusion list stay with the reader; the entry takes over just the header
  // block.
  if (!b->entry->privateArrays) {
    b->entry->headers = b->headers;
    b->entry->offsets = b->offsets;
  }
  b->entry->block = b->block;
  // Cleared last: a waiter that sees false goes straight on to copy the pointers stored above.
  b->entry->loading.store(false);
  b->ownsLoading = false;
}

// The decoders the samples need: an MPEG reader for the largest sample's
// streams, and either the buffers a decoding read uses or, for samples kept
// compressed, the system's decoder pools.
AUDX_RESULT makeDecoders(SbkReader* b, Codec* c, const SbkOpening& o) {
  const int wide = b->largest > 2 ? b->largest : 2;
  if (o.anyMpeg) {
    int streams = 0;
    // Samples of more than two channels are split into streams of up to two channels, so 5 or 6
    // channels need 3; mono and stereo banks leave the count at 0.
    for (int i = 0; i < b->count; ++i)
      if (b->samples[i].channels > 2) streams = (b->samples[i].channels + 1) / 2 > streams ? (b->samples[i].channels + 1) / 2 : streams;
    b->mpeg = MpegReader_Create(streams);
    if (!b->mpeg) return AUDX_ERR_MEMORY;
    b->mpeg->bankMode = true;
    b->mpeg->bankPad = (b->bankFlags & 0x20) ? 2 : (b->bankFlags & 0x40) ? 4 : 0;
  }
  AUDX_RESULT r = AUDX_OK;
  if (!b->keepCompressed) {
    // Room for one decoded block per channel at 2 bytes a sample: 1152 samples of MPEG or 64 of
    // ADPCM.
    unsigned int block = static_cast<unsigned int>(wide) * (o.anyMpeg ? 2304u : 128u);
    b->compressed = static_cast<unsigned char*>(AUDX_Memory_Alloc(static_cast<unsigned int>(wide) * 36u + 16));
    if (!b->compressed) return AUDX_ERR_MEMORY;
    if (o.anyMpeg || o.anyAdpcm) r = c->allocBlockBuffer(block);
  } else if (c->mSystem) {
    // The pools belong to the system and are shared, so they are set up just when still empty,
    // with 32 or 16 codecs if the system names no number.
    SystemI* sys = c->mSystem;
    if (o.anyAdpcm && sys->mPoolADPCM.count() == 0)
      r = sys->mPoolADPCM.init(sys, AUDX_DSP_CATEGORY_DSPCODECADPCM, 64, sys->mMaxADPCMCodecs ? sys->mMaxADPCMCodecs : 32);
    if (r == AUDX_OK && o.anyMpeg && sys->mPoolMPEG.count() == 0)
      r = sys->mPoolMPEG.init(sys, AUDX_DSP_CATEGORY_DSPCODECMPEG, 1152, sys->mMaxMPEGCodecs ? sys->mMaxMPEGCodecs : 16);
  }
  return r;
}

AUDX_RESULT codecSBKOpenInternal(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_SBK;
  c->mNumSubSounds = 0;
  SbkOpening o;
  SbkReader* b = nullptr;
  AUDX_RESULT r = readBankHeader(file, o);
  if (r == AUDX_OK) r = makeReader(s, *mode, o, b);
  if (r == AUDX_OK) r = takeInclusionList(b, info, o);
  if (r == AUDX_OK) r = joinHeaderCache(b, o);
  if (r == AUDX_OK) r = parseHeaders(b, file, o.include, o.includeCount, o.cached);
  if (r != AUDX_OK) return r;
  // Needed before the samples are described, since each data offset there is counted from it.
  b->dataStart = o.headerBytes + b->blockSize;
  if ((r = describeSamples(b, c, *mode, info, o)) != AUDX_OK) return r;
  // Done before the decoders are made: from here on a failure is this open's alone and does not
  // mark the shared entry as failed.
  publishCacheEntry(b);
  if ((r = makeDecoders(b, c, o)) != AUDX_OK) return r;
  c->mNumSubSounds = b->count;
  s->waveformat = b->waves;
  // The caller's list is cleared once it has been applied.
  if (o.includeCount && info) {
    info->inclusionlist = nullptr;
    info->inclusionlistnum = 0;
  }
  // The 8 bytes per sample are its two entries in the headers and offsets arrays.
  c->mReaderMemory = b->blockSize + static_cast<unsigned int>(b->count) * (8 + sizeof(SbkSample));
  return file->seek(static_cast<int>(b->dataStart + (b->count ? b->offsets[0] : 0)), 0);
}

// Wraps the real open so that each failure, at whatever step, ends in the same clean-up.
AUDX_RESULT codecSBKOpen(AUDX_CODEC_STATE* s, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info) {
  AUDX_RESULT r = codecSBKOpenInternal(s, mode, info);
  if (r != AUDX_OK) {
    SbkReader* b = sbkOf(s);
    if (b && b->entry && b->ownsLoading) {
      // Waiters see the failure instead of waiting for ever.
      std::lock_guard<std::mutex> hold(cacheLock());
      b->entry->failed = true;
      b->entry->error = r;
      b->entry->loading.store(false);
    }
    // The lock above has been released by now, which matters because closing takes it again in
    // releaseEntry.
    codecSBKClose(s);
  }
  return r;
}

// Widens frames of `channels` to `largest` in place, from the end.
void widen(unsigned char* data, unsigned int frames, int channels, int largest, int bytesPerSample) {
  // Going backwards keeps frames not yet widened from being overwritten. From 2 to 6 channels of
  // 16 bits, frame 10 moves from byte 40 to byte 120. The copy in frame covers the first frames,
  // where source and target overlap.
  for (unsigned int f = frames; f-- > 0;) {
    unsigned char* to = data + static_cast<size_t>(f) * static_cast<size_t>(largest) * static_cast<size_t>(bytesPerSample);
    const unsigned char* from = data + static_cast<size_t>(f) * static_cast<size_t>(channels) * static_cast<size_t>(bytesPerSample);
    unsigned char frame[kMaxChannels * 4];
    std::memcpy(frame, from, static_cast<size_t>(channels * bytesPerSample));
    for (int ch = 0; ch < largest; ++ch) {
      unsigned char* dst = to + ch * bytesPerSample;
      // Mono is repeated in every channel; wider sources keep their channels and the added ones
      // are silent.
      if (channels == 1) std::memcpy(dst, frame, static_cast<size_t>(bytesPerSample));
      else if (ch < channels) std::memcpy(dst, frame + ch * bytesPerSample, static_cast<size_t>(bytesPerSample));
      else std::memset(dst, 0, static_cast<size_t>(bytesPerSample));
    }
  }
}

// Reads the current sub-sound from wherever the file stands, up to the end of its data. Each
// branch produces frames with the sample's own channel count at the start of the buffer, and the
// last step widens them, so the amount asked for is scaled down first.
AUDX_RESULT codecSBKRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  *read = 0;
  SbkReader* b = sbkOf(s);
  if (!b) return AUDX_ERR_INVALID_PARAM;
  Codec* c = s->codec;
  File* file = c->mFile;
  const int index = c->mSubSoundIndex;
  if (index < 0 || index >= b->count) return AUDX_ERR_INVALID_PARAM;
  const SbkSample& p = b->samples[index];
  const AUDX_CODEC_WAVEFORMAT& w = b->waves[index];
  const int outChannels = w.channels;
  const int own = p.channels;
  unsigned char* out = static_cast<unsigned char*>(buffer);
  unsigned int at = 0;
  file->tell(&at);
  const unsigned int end = p.dataOffset + p.dataBytes;
  if (at >= end) return AUDX_ERR_FILE_EOF;
  const unsigned int left = end - at;
  AUDX_RESULT r = AUDX_OK;
  unsigned int bytes = 0;
  int sampleBytes = 2;
  if (w.format == kSoundFormatIMAADPCM || w.format == static_cast<AUDX_SOUND_FORMAT>(10)) {
    // Kept compressed: the raw bytes.
    unsigned int want = size < left ? size : left;
    r = file->read(out, 1, want, &bytes);
    *read = bytes;
    return r;
  }
  if ((p.flags & kSampleMpeg) && b->mpeg) {
    // One MPEG reader serves the whole bank, so it is given this sample's layout before every
    // frame.
    b->mpeg->wave.channels = own;
    b->mpeg->streams = own > 2 ? (own + 1) / 2 : 0;
    unsigned int produced = 0;
    // Leaves room for widening: a size of 4608 for a stereo sample shown as 4 channels lets the
    // decoder fill 2304 bytes.
    r = MpegReader_ReadFrame(b->mpeg, file, reinterpret_cast<short*>(out), size * static_cast<unsigned int>(own) /
                                                                             static_cast<unsigned int>(outChannels),
                             &produced);
    unsigned int now = 0;
    file->tell(&now);
    // The decoder may read past this sample into the next one; if it did so without producing
    // anything, the sample is over.
    if (now > end && produced == 0) r = AUDX_ERR_FILE_EOF;
    bytes = produced;
  } else if (p.flags & kSampleAdpcm) {
    const unsigned int block = static_cast<unsigned int>(own) * 36u;
    const unsigned int decoded = static_cast<unsigned int>(own) * 128u;
    // A remainder shorter than a whole block ends the sample.
    if (left < block) return AUDX_ERR_FILE_EOF;
    // One block is decoded per call, so the buffer must hold all 64 samples of it after widening.
    if (size * static_cast<unsigned int>(own) / static_cast<unsigned int>(outChannels) < decoded)
      return AUDX_ERR_INVALID_PARAM;
    unsigned int got = 0;
    r = file->read(b->compressed, 1, block, &got);
    if (got < block) return AUDX_ERR_FILE_EOF;
    short* pcm = reinterpret_cast<short*>(out);
    if (own == 1) {
      r = IMAAdpcm_DecodeM16(b->compressed, pcm, 1, block, 64, 1);
    } else if (own == 2 && (p.flags & kSampleStereoAdpcm)) {
      r = IMAAdpcm_DecodeS16(b->compressed, pcm, 1, block, 64);
    } else {
      r = IMAAdpcm_DecodeInterleaved(b->compressed, pcm, 1, block, 64, own);
    }
    if (r != AUDX_OK) return r;
    bytes = decoded;
  } else {
    sampleBytes = w.format == AUDX_SOUND_FORMAT_PCM8 ? 1 : w.format == AUDX_SOUND_FORMAT_PCM16 ? 2 : 4;
    const unsigned int frame = static_cast<unsigned int>(outChannels * sampleBytes);
    // Whole output frames are counted first, then turned into file bytes: 100 bytes at 6 channels
    // of 16 bits is 8 frames, or 32 bytes of a stereo file.
    unsigned int want = size / frame * static_cast<unsigned int>(own * sampleBytes);
    if (want > left) want = left;
    r = file->read(out, 1, want, &bytes);
    if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
    // Moves 8-bit samples between the unsigned and signed forms: 128 becomes 0.
    if (sampleBytes == 1)
      for (unsigned int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(out[i] - 128);
    // Swapped here, before widening, while the bytes still lie as in the file; an incomplete
    // sample at the end is left as it is.
    if (b->bankFlags & kFlagBigEndian) {
      if (sampleBytes == 2)
        for (unsigned int i = 0; i + 1 < bytes; i += 2) std::swap(out[i], out[i + 1]);
      else if (sampleBytes == 4)
        for (unsigned int i = 0; i + 3 < bytes; i += 4) {
          std::swap(out[i], out[i + 3]);
          std::swap(out[i + 1], out[i + 2]);
        }
    }
  }
  if (outChannels > own && bytes) {
    // An incomplete last frame is dropped, and the reported size becomes that of the widened data.
    const unsigned int frames = bytes / static_cast<unsigned int>(own * sampleBytes);
    widen(out, frames, own, outChannels, sampleBytes);
    bytes = frames * static_cast<unsigned int>(outChannels * sampleBytes);
  }
  *read = bytes;
  return r;
}

// Only a sub-sound of format 6 answers a position in samples: those between
// its data start and the file's position.
AUDX_RESULT codecSBKGetPosition(AUDX_CODEC_STATE* s, unsigned int* position, unsigned int unit) {
  SbkReader* b = sbkOf(s);
  Codec* c = s->codec;
  if (!b || !position || unit != AUDX_TIMEUNIT_PCM || !c->mFile) return AUDX_ERR_INVALID_PARAM;
  const int index = c->mSubSoundIndex;
  if (index < 0 || index >= b->count || static_cast<int>(b->waves[index].format) != 6) return AUDX_ERR_INVALID_PARAM;
  unsigned int at = 0;
  AUDX_RESULT r = c->mFile->tell(&at);
  if (r != AUDX_OK) return r;
  const unsigned int start = b->samples[index].dataOffset;
  // A file position before the sample's data counts as sample 0.
  return SoundI::getSamplesFromBytes(at > start ? at - start : 0, position, b->waves[index].channels,
                                     b->waves[index].format);
}

// The reader's own memory is counted at open; the report adds one entry's
// size for every entry of the whole cache.
AUDX_RESULT codecSBKGetMemoryUsed(AUDX_CODEC_STATE*, MemoryTracker* tracker) {
  // Held over the whole call, as it protects both the list being counted and the static tally mark
  // below.
  std::lock_guard<std::mutex> hold(cacheLock());
  // Counted once per tally, whichever bank is asked first; the reset pass
  // (no tracker) forgets the tally.
  static const MemoryTracker* countedFor = nullptr;
  if (!tracker || tracker == countedFor) {
    countedFor = tracker;
    return AUDX_OK;
  }
  countedFor = tracker;
  unsigned int entries = 0;
  for (SbkCacheEntry* e = gCacheHead; e; e = e->next) ++entries;
  MemoryTracker::add(tracker, 7, entries * static_cast<unsigned int>(sizeof(SbkCacheEntry)));
  return AUDX_OK;
}

AUDX_RESULT codecSBKSetPosition(AUDX_CODEC_STATE* s, int subsound, unsigned int position, unsigned int unit) {
  SbkReader* b = sbkOf(s);
  if (!b) return AUDX_ERR_INVALID_PARAM;
  if (subsound < 0 || subsound >= b->count) return AUDX_ERR_INVALID_POSITION;
  Codec* c = s->codec;
  File* file = c->mFile;
  // On a file that cannot seek this succeeds without doing anything; the current sub-sound stays
  // as it was.
  if (!(file->flags() & File::FLAG_CANSEEK)) return AUDX_OK;
  // Set before the skipping reads below, because codecSBKRead picks its sample by this index.
  c->mSubSoundIndex = subsound;
  const SbkSample& p = b->samples[subsound];
  const AUDX_CODEC_WAVEFORMAT& w = b->waves[subsound];
  if (unit == kTimeUnitRawBytes) return file->seek(static_cast<int>(p.dataOffset + position), 0);
  // Decoded MPEG has no direct jump to a sample here: the decoder is reset, the file goes to the
  // start of the sample, and output is thrown away until the position is reached. A far seek
  // therefore costs a decode of everything before it.
  if ((p.flags & kSampleMpeg) && b->mpeg && w.format == AUDX_SOUND_FORMAT_PCM16) {
    MpegReader* m = b->mpeg;
    m->dataOffset = p.dataOffset;
    m->byteLength = p.dataBytes;
    m->wave = w;
    // The wave format may carry the widened count, while the decoder needs the channels actually
    // stored.
    m->wave.channels = p.channels;
    m->streams = p.channels > 2 ? (p.channels + 1) / 2 : 0;
    m->pcmPerFrame = 0;
    MpegReader_Reset(m);
    AUDX_RESULT r = file->seek(static_cast<int>(p.dataOffset), 0);
    if (r != AUDX_OK || position == 0) return r;
    // Decoded and dropped up to the position.
    unsigned long long skip = static_cast<unsigned long long>(position) * static_cast<unsigned int>(w.channels) * 2;
    unsigned char scratch[4608];
    while (skip) {
      unsigned int want = skip < sizeof scratch ? static_cast<unsigned int>(skip) : sizeof scratch;
      unsigned int got = 0;
      r = c->read(scratch, want, &got);
      // An empty read ends the loop too, so a position past the end cannot loop for ever.
      if (r != AUDX_OK || got == 0) break;
      skip = got >= skip ? 0 : skip - got;
    }
    return r;
  }
  if ((p.flags & kSampleAdpcm) && w.format != kSoundFormatIMAADPCM) {
    // Jumps to the block holding the position, then drops the rest. Position 200 in a stereo
    // sample is block 3, at byte 3 * 36 * 2 = 216, with 8 samples or 32 bytes left to skip.
    const unsigned int blocks = position / 64;
    AUDX_RESULT r = file->seek(static_cast<int>(p.dataOffset + blocks * 36u * static_cast<unsigned int>(p.channels)), 0);
    if (r != AUDX_OK) return r;
    // Counted with the output's channels, because the skipped bytes come from a read that has
    // already widened them.
    unsigned int skip = (position % 64) * static_cast<unsigned int>(w.channels) * 2;
    unsigned char scratch[1000];
    while (skip) {
      unsigned int want = skip < sizeof scratch ? skip : static_cast<unsigned int>(sizeof scratch);
      unsigned int got = 0;
      r = c->read(scratch, want, &got);
      if (r != AUDX_OK || got == 0) break;
      skip -= got < skip ? got : skip;
    }
    return r;
  }
  unsigned int bytes = 0;
  // The sample's own channel count is used, since the file holds the frames before widening.
  AUDX_RESULT r = Codec_SamplesToBytes(position, p.channels, w.format, &bytes);
  if (r != AUDX_OK) return r;
  return file->seek(static_cast<int>(p.dataOffset + bytes), 0);
}

// Gives a new sound the defaults from its sample header and then its sync points, read from the
// header block that the reader still holds.
AUDX_RESULT codecSBKSoundCreate(AUDX_CODEC_STATE* s, int subsound, void* sound) {
  SbkReader* b = sbkOf(s);
  if (!b || subsound < 0 || subsound >= b->count) return AUDX_ERR_INVALID_PARAM;
  SoundI* snd = static_cast<SoundI*>(sound);
  const SbkSample& p = b->samples[subsound];
  snd->setDefaults(static_cast<float>(b->waves[subsound].frequency), p.volume, p.pan, p.priority);
  snd->set3DMinMaxDistance(p.minDistance, p.maxDistance);
  if (!p.syncCount) return AUDX_OK;
  const bool named = !(p.flags & kSampleUnnamedSync);
  // One allocation holds every point, each followed directly by room for its name.
  const unsigned int each = sizeof(AUDX_SYNCPOINT) + SoundI::kNameLength;
  unsigned char* block = static_cast<unsigned char*>(AUDX_Memory_Calloc(static_cast<unsigned int>(p.syncCount) * each));
  if (!block) return AUDX_ERR_MEMORY;
  const unsigned char* entry = b->block + p.syncAt;
  for (int i = 0; i < p.syncCount; ++i) {
    AUDX_SYNCPOINT* sp = reinterpret_cast<AUDX_SYNCPOINT*>(block + static_cast<size_t>(i) * each);
    sp->name = reinterpret_cast<char*>(sp + 1);
    char name[256] = {};
    // A name field is 256 bytes; copying 255 into the zeroed buffer keeps it terminated.
    if (named) std::memcpy(name, entry + 4, 255);
    snd->addSyncPointInternal(sbkLe32(entry), AUDX_TIMEUNIT_PCM, named ? name : nullptr, &sp, 0, false);
    // The step matches the entry size describe used to check the count: a 4-byte position, plus
    // 256 bytes when named.
    entry += named ? 260 : 4;
  }
  snd->syncPointFixIndicies();
  // The block goes to the sound and is not freed here, because the points added above lie inside
  // it.
  snd->setSyncPointBlock(block);
  return AUDX_OK;
}

// The MPEG reader alone keeps state between reads; the other formats follow from the file's
// position.
AUDX_RESULT codecSBKReset(AUDX_CODEC_STATE* s) {
  SbkReader* b = sbkOf(s);
  if (b && b->mpeg) MpegReader_Reset(b->mpeg);
  return AUDX_OK;
}

AUDX_RESULT codecSBKCanPoint(AUDX_CODEC_STATE* s) {
  SbkReader* b = sbkOf(s);
  // The compressed buffer is made for every open that does not keep samples compressed, so plain
  // PCM banks opened that way answer no as well.
  return b && (b->mpeg || b->compressed) ? AUDX_ERR_MEMORY_CANTPOINT : AUDX_OK;
}

}  // namespace

// Counts entries, not users: several opens sharing one bank count once, while each open with an
// inclusion list adds its own.
int SbkCache_Count() {
  std::lock_guard<std::mutex> hold(cacheLock());
  int n = 0;
  for (SbkCacheEntry* p = gCacheHead; p; p = p->next) ++n;
  return n;
}

AUDX_CODEC_DESCRIPTION_EX* CodecSBK::getDescriptionEx() {
  // Built on the first call and static, so the returned pointer stays good and every call gives
  // the same one.
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX SBK Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM | kTimeUnitRawBytes;
    x.open = codecSBKOpen;
    x.close = codecSBKClose;
    x.read = codecSBKRead;
    x.setposition = codecSBKSetPosition;
    x.getposition = codecSBKGetPosition;
    x.getmemoryused = codecSBKGetMemoryUsed;
    x.soundcreate = codecSBKSoundCreate;
    x.reset = codecSBKReset;
    x.canpoint = codecSBKCanPoint;
    x.type = AUDX_SOUND_TYPE_SBK;
    x.size = sizeof(CodecSBK);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
