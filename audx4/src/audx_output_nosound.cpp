// The no-sound and WAV-writer outputs, real-time and non-real-time.
#include "audx_output_nosound.h"

#include <cstring>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {

// Supplies four outputs that need no sound device: two discard the mix and two write it to a WAV
// file. Their callbacks share one DevicelessData record, reached through the state's plugindata.
// The real-time pair reports a play position computed from the clock, so the polled base's mixer
// thread fills blocks at playing speed; the other pair mixes one block per update call. Init must
// come first, since it allocates the buffer that locking and updating use. A WAV file gets its
// header at opening and again at finishing, when the data size is known.
constexpr char kWavDefaultName[] = "audxoutput.wav";
constexpr int kNameLength = 256;

// The own data of every device-less output.
struct DevicelessData {
  // Kept from init because the non-real-time writer opens its file only at start.
  char name[kNameLength];
  unsigned char* buffer;
  // In frames, and set only by the non-real-time inits; bufferBytes is in bytes.
  unsigned int blockLength;
  unsigned int bufferBytes;
  int channels;
  int rate;
  int bits;
  unsigned int dataBytes;
  AUDX_SOUND_FORMAT format;
  FILE* file;
};

DevicelessData* dataOf(AUDX_OUTPUT_STATE* s) { return static_cast<DevicelessData*>(s->plugindata); }

// Writes the low byte first whatever the host's byte order, as WAV files need: 0x1234 becomes 34
// 12.
void put16(unsigned char* p, unsigned int v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, unsigned int v) {
  put16(p, v & 0xFFFFu);
  put16(p + 2, v >> 16);
}

AUDX_RESULT numDrivers(AUDX_OUTPUT_STATE*, int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = 1;
  return AUDX_OK;
}
AUDX_RESULT copyName(char* name, int namelen, const char* text) {
  if (name && namelen > 0) {
    std::strncpy(name, text, static_cast<size_t>(namelen));
    // strncpy adds no zero when the text fills the room: with namelen 8, "NoSound Driver" is cut
    // to "NoSound" and this zero.
    name[namelen - 1] = '\0';
  }
  return AUDX_OK;
}
AUDX_RESULT noSoundName(AUDX_OUTPUT_STATE*, int, char* name, int namelen) {
  return copyName(name, namelen, "NoSound Driver");
}
AUDX_RESULT wavName(AUDX_OUTPUT_STATE*, int, char* name, int namelen) {
  return copyName(name, namelen, kWavDefaultName);
}
AUDX_RESULT caps(AUDX_OUTPUT_STATE*, int, unsigned int* c) {
  if (c) *c |= 0xfcu;
  return AUDX_OK;
}

// Reads the software format into the data and sizes a buffer of `frames`.
AUDX_RESULT readFormat(AUDX_OUTPUT_STATE* s, unsigned int frames) {
  gGlobal = s->output->mGlobal ? s->output->mGlobal : gGlobal;
  DevicelessData* d = dataOf(s);
  AUDX_RESULT r = s->output->mSystem->getSoftwareFormat(&d->rate, &d->format, &d->channels, nullptr, nullptr, &d->bits);
  if (r != AUDX_OK) return r;
  d->bufferBytes = frames * bytesPerFrame(d->format, d->channels);
  // At least one byte is asked for, so an empty size is not mistaken for lack of memory. 4096
  // frames of 16-bit stereo take 16384 bytes.
  d->buffer = static_cast<unsigned char*>(AUDX_Memory_Calloc(d->bufferBytes ? d->bufferBytes : 1));
  return d->buffer ? AUDX_OK : AUDX_ERR_MEMORY;
}

AUDX_RESULT closeBuffer(AUDX_OUTPUT_STATE* s) {
  DevicelessData* d = dataOf(s);
  if (d->buffer) AUDX_Memory_Free(d->buffer);
  d->buffer = nullptr;
  return AUDX_OK;
}

AUDX_RESULT clockPositionOf(AUDX_OUTPUT_STATE* s, unsigned int* pcm) {
  unsigned int ms = 0;
  AUDX_OS_Time_GetMs(&ms);
  *pcm = clockPosition(dataOf(s)->rate, ms);
  return AUDX_OK;
}

AUDX_RESULT lockRing(AUDX_OUTPUT_STATE* s, unsigned int offset, unsigned int length, void** p1, void** p2,
                     unsigned int* l1, unsigned int* l2) {
  DevicelessData* d = dataOf(s);
  if (!d->bufferBytes) return AUDX_ERR_INVALID_PARAM;
  offset %= d->bufferBytes;
  *p1 = d->buffer + offset;
  // A span that passes the end is split: in a ring of 16384 bytes, offset 12288 with length 8192
  // gives 4096 bytes there and 4096 at the start. One that stops exactly at the end stays whole.
  // `length` must not exceed the ring.
  if (offset + length > d->bufferBytes) {
    *l1 = d->bufferBytes - offset;
    *p2 = d->buffer;
    *l2 = length - *l1;
  } else {
    *l1 = length;
    *p2 = nullptr;
    *l2 = 0;
  }
  return AUDX_OK;
}

// ---- No sound ----

AUDX_RESULT noSoundInit(AUDX_OUTPUT_STATE* s, int, unsigned int, int*, int, AUDX_SOUND_FORMAT*, int blocklength,
                        int numblocks, void*) {
  dataOf(s)->rate = s->output->mSystem->mOutputRate;
  return readFormat(s, static_cast<unsigned int>(blocklength) * static_cast<unsigned int>(numblocks));
}

AUDX_RESULT noSoundNRTInit(AUDX_OUTPUT_STATE* s, int, unsigned int, int*, int, AUDX_SOUND_FORMAT*, int blocklength,
                           int, void*) {
  dataOf(s)->blockLength = static_cast<unsigned int>(blocklength);
  return readFormat(s, static_cast<unsigned int>(blocklength));
}

AUDX_RESULT noSoundNRTUpdate(AUDX_OUTPUT_STATE* s) {
  DevicelessData* d = dataOf(s);
  s->readfrommixer(s, d->buffer, d->blockLength);
  return AUDX_OK;
}

// ---- WAV writers ----

AUDX_RESULT writeHeader(DevicelessData* d) {
  if (!d->file) return AUDX_ERR_INVALID_PARAM;
  unsigned char header[kWavHeaderBytes];
  makeWavHeader(header, d->format, d->channels, d->rate, d->bits, d->dataBytes);
  // At opening, the writes below leave the file position at byte 68, where the samples follow; at
  // finishing they replace the first header with the final sizes.
  std::fseek(d->file, 0, SEEK_SET);
  // RIFF block, "WAVE", the format block's head, the format block, the data block's head.
  std::fwrite(header, 1, 8, d->file);
  std::fwrite(header + 8, 1, 4, d->file);
  std::fwrite(header + 12, 1, 8, d->file);
  std::fwrite(header + 20, 1, 40, d->file);
  std::fwrite(header + 60, 1, 8, d->file);
  // The error flag stays set once a write fails, so at finishing this also reports sample writes
  // that failed earlier.
  return std::ferror(d->file) ? AUDX_ERR_FILE_BAD : AUDX_OK;
}

AUDX_RESULT openWav(DevicelessData* d) {
  d->file = std::fopen(d->name, "wb");
  if (!d->file) return AUDX_ERR_FILE_NOTFOUND;
  d->dataBytes = 0;
  AUDX_RESULT r = writeHeader(d);
  if (r != AUDX_OK) {
    std::fclose(d->file);
    d->file = nullptr;
  }
  return r;
}

AUDX_RESULT finishWav(DevicelessData* d) {
  // Having no open file counts as success, which lets close follow a stop that already finished
  // the file.
  if (!d->file) return AUDX_OK;
  AUDX_RESULT r = writeHeader(d);
  std::fclose(d->file);
  d->file = nullptr;
  return r;
}

void appendBlock(DevicelessData* d, void* data, unsigned int bytes) {
  if (!data || !bytes || !d->file) return;
  if (d->format == AUDX_SOUND_FORMAT_PCM8) {
    unsigned char* p = static_cast<unsigned char*>(data);
    // Eight-bit WAV samples are unsigned while the mix is signed: 0 becomes 128, -128 becomes 0
    // and 127 becomes 255. The change is made in place, in a buffer the next mix refills.
    for (unsigned int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(p[i] + 128u);
  }
  // Counts what fwrite took, so the header's size still matches the file after a short write.
  d->dataBytes += static_cast<unsigned int>(std::fwrite(data, 1, bytes, d->file));
}

void nameFrom(DevicelessData* d, void* driverdata) {
  const char* name = driverdata ? static_cast<const char*>(driverdata) : kWavDefaultName;
  std::strncpy(d->name, name, kNameLength - 1);
  d->name[kNameLength - 1] = '\0';
}

AUDX_RESULT wavInit(AUDX_OUTPUT_STATE* s, int, unsigned int, int*, int, AUDX_SOUND_FORMAT*, int blocklength, int,
                    void* driverdata) {
  DevicelessData* d = dataOf(s);
  AUDX_RESULT r = readFormat(s, static_cast<unsigned int>(blocklength));
  if (r != AUDX_OK) return r;
  nameFrom(d, driverdata);
  r = openWav(d);
  if (r != AUDX_OK) closeBuffer(s);
  return r;
}

AUDX_RESULT wavClose(AUDX_OUTPUT_STATE* s) {
  AUDX_RESULT r = finishWav(dataOf(s));
  closeBuffer(s);
  return r;
}

AUDX_RESULT wavLock(AUDX_OUTPUT_STATE* s, unsigned int, unsigned int length, void** p1, void** p2, unsigned int* l1,
                    unsigned int* l2) {
  // The buffer holds one block: every block is mixed at its start.
  return lockRing(s, 0, length, p1, p2, l1, l2);
}

AUDX_RESULT wavUnlock(AUDX_OUTPUT_STATE* s, void* p1, void* p2, unsigned int l1, unsigned int l2) {
  DevicelessData* d = dataOf(s);
  appendBlock(d, p1, l1);
  appendBlock(d, p2, l2);
  return AUDX_OK;
}

AUDX_RESULT wavHandle(AUDX_OUTPUT_STATE* s, void** handle) {
  if (handle) *handle = dataOf(s)->file;
  return AUDX_OK;
}

AUDX_RESULT wavNRTInit(AUDX_OUTPUT_STATE* s, int, unsigned int, int*, int, AUDX_SOUND_FORMAT*, int blocklength, int,
                       void* driverdata) {
  DevicelessData* d = dataOf(s);
  d->blockLength = static_cast<unsigned int>(blocklength);
  nameFrom(d, driverdata);
  return readFormat(s, d->blockLength);
}

AUDX_RESULT wavNRTStart(AUDX_OUTPUT_STATE* s) { return openWav(dataOf(s)); }
AUDX_RESULT wavNRTStop(AUDX_OUTPUT_STATE* s) { return finishWav(dataOf(s)); }

AUDX_RESULT wavNRTClose(AUDX_OUTPUT_STATE* s) {
  // A writer closed without its stop still leaves a whole file.
  finishWav(dataOf(s));
  return closeBuffer(s);
}

AUDX_RESULT wavNRTUpdate(AUDX_OUTPUT_STATE* s) {
  DevicelessData* d = dataOf(s);
  // bufferBytes is exactly one block here, as wavNRTInit sized it; a refused mix adds nothing to
  // the file.
  if (s->readfrommixer(s, d->buffer, d->blockLength) == AUDX_OK) appendBlock(d, d->buffer, d->bufferBytes);
  return AUDX_OK;
}

AUDX_OUTPUT_DESCRIPTION_EX describe(const char* name, int polling, int type) {
  // Zeroed, so callbacks not set later are null, and Output's start, stop, mix and release skip
  // those.
  AUDX_OUTPUT_DESCRIPTION_EX d{};
  d.name = name;
  d.version = 0x10100;
  d.polling = polling;
  d.type = type;
  d.size = sizeof(DevicelessData);
  d.getnumdrivers = numDrivers;
  d.getdrivercaps = caps;
  return d;
}

}  // namespace

void makeWavHeader(unsigned char out[kWavHeaderBytes], AUDX_SOUND_FORMAT format, int channels, int rate, int bits,
                   unsigned int dataBytes) {
  std::memset(out, 0, kWavHeaderBytes);
  const bool isFloat = format == AUDX_SOUND_FORMAT_PCMFLOAT;
  // Tag 1 is integer PCM, 3 is float and 0xFFFE is the extensible form, used here for float with
  // more than two channels: six float channels give 0xFFFE, stereo float gives 3.
  const unsigned int tag = isFloat ? (channels > 2 ? 0xFFFEu : 3u) : 1u;
  const unsigned int ch = static_cast<unsigned int>(channels), b = static_cast<unsigned int>(bits);
  std::memcpy(out, "RIFF", 4);
  // The RIFF size leaves out its own 8-byte head: 68 header bytes less 8 are 60, so 1000 data
  // bytes give 1060.
  put32(out + 4, dataBytes + 60);
  std::memcpy(out + 8, "WAVE", 4);
  std::memcpy(out + 12, "fmt ", 4);
  put32(out + 16, 40);
  put16(out + 20, tag);
  put16(out + 22, ch);
  put32(out + 24, static_cast<unsigned int>(rate));
  put32(out + 28, static_cast<unsigned int>(rate) * ch * b / 8);
  put16(out + 32, ch * b / 8);
  put16(out + 34, b);
  if (tag == 0xFFFEu) {
    // 22 is the size of the extension after this field, bytes 38 to 59. With the other tags the
    // field stays 0, though the format block keeps its 40 bytes.
    put16(out + 36, 22);
    put16(out + 38, b);
    // The IEEE-float sub-format of the extensible wave format.
    static const unsigned char kFloatGuid[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::memcpy(out + 44, kFloatGuid, 16);
  }
  std::memcpy(out + 60, "data", 4);
  put32(out + 64, dataBytes);
}

unsigned int clockPosition(int rate, unsigned int ms) {
  // The product needs 64 bits: at 48000 Hz it would pass 32 bits after about 89 seconds. 1500 ms
  // give 72000 frames.
  return static_cast<unsigned int>(static_cast<unsigned long long>(static_cast<unsigned int>(rate)) * ms / 1000u);
}

// The record is built on the first call and later calls return the same one. It has no start
// callback, so the polled base runs its thread, and no unlock, so mixed blocks are dropped.
AUDX_OUTPUT_DESCRIPTION_EX* OutputNoSound::getDescriptionEx() {
  static AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x = describe("AUDX NoSound Output", 1, AUDX_OUTPUTTYPE_NOSOUND);
    x.getdrivername = noSoundName;
    x.init = noSoundInit;
    x.close = closeBuffer;
    x.getposition = clockPositionOf;
    x.lock = lockRing;
    return x;
  }();
  return &d;
}

AUDX_OUTPUT_DESCRIPTION_EX* OutputNoSound_NRT::getDescriptionEx() {
  static AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x = describe("AUDX NoSound Output - Non real-time", 0, AUDX_OUTPUTTYPE_NOSOUND_NRT);
    x.getdrivername = noSoundName;
    x.init = noSoundNRTInit;
    x.close = closeBuffer;
    x.update = noSoundNRTUpdate;
    return x;
  }();
  return &d;
}

// The file is open from init to close. Setting start or stop here would replace the polled base's
// thread handling.
AUDX_OUTPUT_DESCRIPTION_EX* OutputWavWriter::getDescriptionEx() {
  static AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x = describe("AUDX WavWriter Output", 1, AUDX_OUTPUTTYPE_WAVWRITER);
    x.getdrivername = wavName;
    x.init = wavInit;
    x.close = wavClose;
    x.getposition = clockPositionOf;
    x.lock = wavLock;
    x.unlock = wavUnlock;
    x.gethandle = wavHandle;
    return x;
  }();
  return &d;
}

// Start and stop can carry the file's opening and finishing because polling is 0, so there is no
// mixer thread for them to replace.
AUDX_OUTPUT_DESCRIPTION_EX* OutputWavWriter_NRT::getDescriptionEx() {
  static AUDX_OUTPUT_DESCRIPTION_EX d = [] {
    AUDX_OUTPUT_DESCRIPTION_EX x = describe("AUDX WavWriter Output - Non real-time", 0, AUDX_OUTPUTTYPE_WAVWRITER_NRT);
    x.getdrivername = wavName;
    x.init = wavNRTInit;
    x.close = wavNRTClose;
    x.update = wavNRTUpdate;
    x.gethandle = wavHandle;
    x.start = wavNRTStart;
    x.stop = wavNRTStop;
    return x;
  }();
  return &d;
}

}  // namespace AUDX
