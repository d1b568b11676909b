// The AIFF reader: uncompressed AIFF and AIFC ("NONE" big-endian, "sowt"
// little-endian) samples of 8 to 32 bits, brought to little-endian order.
#include <cmath>
#include <cstring>

#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_soundi.h"

namespace AUDX {

// The standard conversion of an 80-bit IEEE extended number.
double ConvertFromIeeeExtended(const unsigned char* bytes) {
  // The top bit of the first byte is the sign; the remaining 15 bits are the exponent.
  int expon = ((bytes[0] & 0x7F) << 8) | bytes[1];
  unsigned int hi = (static_cast<unsigned int>(bytes[2]) << 24) | (bytes[3] << 16) | (bytes[4] << 8) | bytes[5];
  unsigned int lo = (static_cast<unsigned int>(bytes[6]) << 24) | (bytes[7] << 16) | (bytes[8] << 8) | bytes[9];
  double f;
  if (expon == 0 && hi == 0 && lo == 0) {
    f = 0;
  } else if (expon == 0x7FFF) {
    f = HUGE_VAL;
  } else {
    // The bias is removed and the 64-bit mantissa added as two halves, each scaled to its place.
    // For 44100 the exponent field 0x400E gives 15 and the high half is 0xAC440000; scaled by 2 to
    // the power 15 - 31 = -16 that is 0xAC44, or 44100.
    expon -= 16383;
    f = std::ldexp(static_cast<double>(hi), expon - 31);
    f += std::ldexp(static_cast<double>(lo), expon - 63);
  }
  return (bytes[0] & 0x80) ? -f : f;
}

namespace {

unsigned int aiffBe32(const unsigned char* p) {
  return (static_cast<unsigned int>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
unsigned int aiffBe16(const unsigned char* p) { return (p[0] << 8) | p[1]; }

// The reader's data, held in plugindata. The state's waveformat points into it, so both pointers
// must go together.
struct AiffReader {
  AUDX_CODEC_WAVEFORMAT wave;
  bool aifc;
  bool littleEndian;
  unsigned int bits;
};

// Runs after a failed open as well as at release. Clearing the pointers makes a second call free
// nothing.
AUDX_RESULT codecAIFFClose(AUDX_CODEC_STATE* s) {
  if (s->plugindata) AUDX_Memory_Free(s->plugindata);
  s->plugindata = nullptr;
  s->waveformat = nullptr;
  return AUDX_OK;
}

// Reaching the end of the file is not an error here; callers must compare the returned count with
// what they asked for.
AUDX_RESULT aiffReadExact(File* file, void* buffer, unsigned int n, unsigned int* got) {
  *got = 0;
  AUDX_RESULT r = file->read(buffer, 1, n, got);
  return r == AUDX_ERR_FILE_EOF ? AUDX_OK : r;
}

// Walks the chunks by absolute position, taking the format from COMM and the data's place from
// SSND, then checks both against the file. It returns early on errors without freeing anything;
// codecAIFFOpen does that.
AUDX_RESULT codecAIFFOpenInternal(AUDX_CODEC_STATE* s) {
  Codec* c = s->codec;
  File* file = c->mFile;
  c->mType = AUDX_SOUND_TYPE_AIFF;
  c->mNumSubSounds = 0;
  AUDX_RESULT r = file->seek(0, 0);
  if (r != AUDX_OK) return r;
  unsigned char head[12];
  unsigned int got = 0;
  r = aiffReadExact(file, head, 12, &got);
  if (r != AUDX_OK) return r;
  if (got < 12 || std::memcmp(head, "FORM", 4) != 0) return AUDX_ERR_FORMAT;
  unsigned int formSize = aiffBe32(head + 4);
  bool aifc = std::memcmp(head + 8, "AIFC", 4) == 0;
  if (!aifc && std::memcmp(head + 8, "AIFF", 4) != 0) return AUDX_ERR_FORMAT;
  AiffReader* a = static_cast<AiffReader*>(AUDX_Memory_Calloc(sizeof(AiffReader)));
  if (!a) return AUDX_ERR_MEMORY;
  s->plugindata = a;
  a->aifc = aifc;
  c->mFile->getSize(&a->wave.lengthbytes);
  bool haveComm = false;
  bool haveData = false;
  unsigned int dataOffset = 0;
  unsigned int pos = 12;
  const bool canSeek = file->flags() & File::FLAG_CANSEEK;
  for (;;) {
    r = file->seek(static_cast<int>(pos), 0);
    if (r != AUDX_OK) return r;
    unsigned char ch[8];
    r = aiffReadExact(file, ch, 8, &got);
    if (r != AUDX_OK) return r;
    if (got < 8) break;
    unsigned int size = aiffBe32(ch + 4);
    // A size with its top bit set ends the walk, and whatever was found so far is judged below.
    if (static_cast<int>(size) < 0) break;
    bool stop = false;
    if (std::memcmp(ch, "COMM", 4) == 0) {
      unsigned char comm[279] = {};
      unsigned int want = aifc ? 279 : 18;
      if (want > size) want = size;
      r = aiffReadExact(file, comm, want, &got);
      if (r != AUDX_OK) return r;
      // AIFC needs four bytes more than the 18 of plain AIFF, since its compression id sits at
      // offset 18.
      if (got < (aifc ? 22u : 18u)) return AUDX_ERR_FORMAT;
      if (aifc) {
        if (std::memcmp(comm + 18, "sowt", 4) == 0)
          a->littleEndian = true;
        else if (std::memcmp(comm + 18, "NONE", 4) != 0)
          return AUDX_ERR_FORMAT;
      }
      a->wave.channels = static_cast<int>(aiffBe16(comm));
      a->bits = aiffBe16(comm + 6);
      double rate = ConvertFromIeeeExtended(comm + 8);
      // The range is checked before the cast because converting a double that does not fit an int
      // is undefined; infinity and negative rates become 0, which is refused after the walk.
      a->wave.frequency = rate > 0 && rate < 2147483647.0 ? static_cast<int>(rate) : 0;
      if (a->bits != 8 && a->bits != 16 && a->bits != 24 && a->bits != 32) return AUDX_ERR_FORMAT;
      // The cast relies on the PCM formats being numbered by bytes per sample: 24 bits become 3.
      a->wave.format = static_cast<AUDX_SOUND_FORMAT>(a->bits / 8);
      haveComm = true;
    } else if (std::memcmp(ch, "SSND", 4) == 0) {
      unsigned char prefix[8];
      r = aiffReadExact(file, prefix, 8, &got);
      if (r != AUDX_OK) return r;
      // Only the first SSND counts. Its eight bytes of prefix are not sound: a chunk at 38 with
      // size 1008 holds 1000 bytes of samples from 38 + 16 = 54.
      if (!haveData && got == 8 && size >= 8) {
        haveData = true;
        a->wave.lengthbytes = size - 8;
        dataOffset = pos + 16;
      }
      // Without seeking the walk cannot return to the data, so it ends here, and COMM must have
      // come earlier.
      if (!canSeek) stop = true;
    } else if (std::memcmp(ch, "INST", 4) == 0) {
      unsigned char inst[20];
      r = aiffReadExact(file, inst, 20, &got);
      if (r != AUDX_OK) return r;
    }
    // Chunks are padded to even length: one at 12 with size 19 is followed by one at 12 + 8 + 19 +
    // 1 = 40. The sum is 64 bits wide so that a huge size cannot wrap round.
    unsigned long long next = static_cast<unsigned long long>(pos) + 8 + size + (size & 1);
    if (stop || next == 0 || next >= formSize || next > 0xFFFFFFFFull) break;
    pos = static_cast<unsigned int>(next);
  }
  if (!haveData) return AUDX_ERR_FILE_BAD;
  // COMM missing or naming no channels or no rate cannot describe the samples.
  if (!haveComm || a->wave.channels <= 0 || a->wave.frequency <= 0) return AUDX_ERR_FORMAT;
  unsigned int fileSize = 0;
  file->getSize(&fileSize);
  // This must precede the subtraction below, which is unsigned and would wrap.
  if (dataOffset > fileSize) return AUDX_ERR_FILE_BAD;
  // A header promising 1000 bytes from offset 54 in a file of 554 is cut to 500, and the codec is
  // marked truncated.
  if (a->wave.lengthbytes > fileSize - dataOffset) {
    a->wave.lengthbytes = fileSize - dataOffset;
    c->mTruncated = true;
  }
  r = Codec_BytesToSamples(a->wave.lengthbytes, a->wave.channels, a->wave.format, &a->wave.lengthpcm);
  if (r != AUDX_OK) return r;
  a->wave.blockalign = static_cast<int>(a->bits) * a->wave.channels / 8;
  c->mSrcDataOffset = dataOffset;
  s->waveformat = &a->wave;
  return file->seek(static_cast<int>(dataOffset), 0);
}

// The one place that cleans up, whichever step of the open failed.
AUDX_RESULT codecAIFFOpen(AUDX_CODEC_STATE* s, unsigned int*, AUDX_CREATESOUNDEXINFO*) {
  AUDX_RESULT r = codecAIFFOpenInternal(s);
  if (r != AUDX_OK) codecAIFFClose(s);
  return r;
}

AUDX_RESULT codecAIFFRead(AUDX_CODEC_STATE* s, void* buffer, unsigned int size, unsigned int* read) {
  AiffReader* a = static_cast<AiffReader*>(s->plugindata);
  *read = 0;
  // Reads end on whole samples, so that each one is swapped in one piece.
  unsigned int width = a->bits / 8;
  // A 24-bit sound asked for 4096 bytes reads 4095. A request smaller than one sample is left as
  // it is, since rounding would make it 0.
  if (width > 1 && size >= width) size -= size % width;
  File* file = s->codec->mFile;
  // Reads stop at the end of the sound data.
  unsigned int at = 0;
  file->tell(&at);
  unsigned long long end = static_cast<unsigned long long>(s->codec->mSrcDataOffset) + a->wave.lengthbytes;
  if (at >= end) return AUDX_ERR_FILE_EOF;
  unsigned int want = end - at < size ? static_cast<unsigned int>(end - at) : size;
  unsigned int got = 0;
  AUDX_RESULT r = file->read(buffer, 1, want, &got);
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
  // A request cut at the end of the data returns its bytes together with the end-of-file result.
  if (want < size) r = AUDX_ERR_FILE_EOF;
  if (!a->littleEndian) {
    unsigned char* p = static_cast<unsigned char*>(buffer);
    if (width > 1) {
      // Swaps the outer bytes inwards: 12 34 56 becomes 56 34 12, the middle one staying put. An
      // incomplete sample at the end is left unswapped.
      for (unsigned int i = 0; i + width <= got; i += width)
        for (unsigned int k = 0; k < width / 2; ++k) {
          unsigned char t = p[i + k];
          p[i + k] = p[i + width - 1 - k];
          p[i + width - 1 - k] = t;
        }
    }
  }
  *read = got;
  return r;
}

// The unit is ignored because the description lists samples only and Codec::setPosition converts
// to them first. Sample 1000 of 16-bit stereo lies 4000 bytes past the data offset.
AUDX_RESULT codecAIFFSetPosition(AUDX_CODEC_STATE* s, int, unsigned int position, unsigned int) {
  AiffReader* a = static_cast<AiffReader*>(s->plugindata);
  unsigned int bytes = 0;
  AUDX_RESULT r = Codec_SamplesToBytes(position, a->wave.channels, a->wave.format, &bytes);
  if (r != AUDX_OK) return r;
  return s->codec->mFile->seek(static_cast<int>(s->codec->mSrcDataOffset + bytes), 0);
}

}  // namespace

// The record is built on the first call, and later calls return the same pointer.
AUDX_CODEC_DESCRIPTION_EX* CodecAIFF::getDescriptionEx() {
  static AUDX_CODEC_DESCRIPTION_EX d = [] {
    AUDX_CODEC_DESCRIPTION_EX x{};
    x.name = "AUDX AIFF Codec";
    x.version = 0x00010100;
    x.timeunits = AUDX_TIMEUNIT_PCM;
    x.open = codecAIFFOpen;
    x.close = codecAIFFClose;
    x.read = codecAIFFRead;
    x.setposition = codecAIFFSetPosition;
    x.type = AUDX_SOUND_TYPE_AIFF;
    x.size = sizeof(CodecAIFF);
    return x;
  }();
  return &d;
}

}  // namespace AUDX
