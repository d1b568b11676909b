// tw-snd info FILE and tw-snd decode FILE OUT.wav: the file opened by the
// sound library (no output device: the silent non-real-time output) as a
// decoded sample.
#include "cmd_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_metadata.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace {

const char* const kFormatNames[] = {"none", "pcm8", "pcm16", "pcm24", "pcm32", "float", "gcadpcm", "imaadpcm",
                                    "vag", "xma", "mpeg"};

struct Opened {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  AUDX::SoundI* sound = nullptr;
  ~Opened() {
    if (sound) sound->release(true);
    if (sys) sys->closeEx(false);
  }
};

// A system on the silent output and the file opened as a sample (`openOnly`:
// described, not decoded).
AUDX_RESULT openFile(const char* path, bool openOnly, Opened* o) {
  if (AUDX_System_Create(&o->handle) != AUDX_OK || AUDX::SystemI::validate(o->handle, &o->sys) != AUDX_OK)
    return AUDX_ERR_INTERNAL;
  o->handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  AUDX_RESULT r = o->handle->init(0, 0, nullptr);
  if (r != AUDX_OK) return r;
  unsigned int mode = AUDX::AUDX_CREATESAMPLE | AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D;
  if (openOnly) mode |= AUDX::AUDX_OPENONLY;
  return o->sys->createSound(path, mode, nullptr, &o->sound);
}

void putLE(std::vector<unsigned char>& b, unsigned int v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

int twSndInfo(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "tw-snd info: one FILE\n");
    return 2;
  }
  Opened o;
  AUDX_RESULT r = openFile(argv[2], true, &o);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd info: cannot open '%s' (result %d)\n", argv[2], static_cast<int>(r));
    return 1;
  }
  AUDX::SoundI* s = o.sound;
  AUDX::Codec* codec = s->mCodec;
  int type = 0, channels = 0, bits = 0;
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  s->getFormat(&type, &format, &channels, &bits);
  unsigned int samples = 0, ms = 0, bytes = 0;
  s->getLength(&samples, AUDX::AUDX_TIMEUNIT_PCM);
  s->getLength(&ms, AUDX::AUDX_TIMEUNIT_MS);
  if (codec) codec->getLength(&bytes, AUDX::kTimeUnitRawBytes);
  std::printf("reader: %s\n", codec ? codec->mDescription.name : "?");
  int f = static_cast<int>(format);
  std::printf("format: %s, %d channels, %d bits, %.0f Hz\n", f >= 0 && f <= 10 ? kFormatNames[f] : "?", channels, bits,
              static_cast<double>(s->mDefaultFrequency));
  std::printf("length: %u samples, %u ms, %u bytes of data\n", samples, ms, bytes);
  unsigned int loopStart = 0, loopEnd = 0;
  s->getLoopPoints(&loopStart, AUDX::AUDX_TIMEUNIT_PCM, &loopEnd, AUDX::AUDX_TIMEUNIT_PCM);
  std::printf("loop: %s, %u to %u\n", (s->mMode & AUDX::AUDX_LOOP_NORMAL) ? "normal" : "off", loopStart, loopEnd);
  int points = 0;
  s->getNumSyncPoints(&points);
  for (int i = 0; i < points; ++i) {
    AUDX::AUDX_SYNCPOINT* p = nullptr;
    char name[256] = {};
    unsigned int offset = 0;
    if (s->getSyncPoint(i, &p) == AUDX_OK && s->getSyncPointInfo(p, name, sizeof name, &offset, AUDX::AUDX_TIMEUNIT_PCM) == AUDX_OK)
      std::printf("sync point %d: %u \"%s\"\n", i, offset, name);
  }
  AUDX::Metadata* tags = codec ? codec->mMetadata : nullptr;
  for (int i = 0; tags; ++i) {
    AUDX_TAG t{};
    if (tags->getTag(nullptr, i, &t) != AUDX_OK) break;
    if (t.datatype == AUDX_TAGDATATYPE_STRING || t.datatype == AUDX_TAGDATATYPE_STRING_UTF8)
      std::printf("tag %s: %.*s\n", t.name, static_cast<int>(t.datalen), t.data ? static_cast<const char*>(t.data) : "");
    else if (t.datatype == AUDX_TAGDATATYPE_INT && t.datalen == 4)
      std::printf("tag %s: %d\n", t.name, *static_cast<const int*>(t.data));
    else
      std::printf("tag %s: %u bytes (type %d)\n", t.name, t.datalen, static_cast<int>(t.datatype));
  }
  return 0;
}

int twSndDecode(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "tw-snd decode: FILE OUT.wav\n");
    return 2;
  }
  Opened o;
  AUDX_RESULT r = openFile(argv[2], false, &o);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd decode: cannot open '%s' (result %d)\n", argv[2], static_cast<int>(r));
    return 1;
  }
  AUDX::SoundI* s = o.sound;
  int type = 0, channels = 0, bits = 0;
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  s->getFormat(&type, &format, &channels, &bits);
  if (format < AUDX_SOUND_FORMAT_PCM8 || format > AUDX_SOUND_FORMAT_PCMFLOAT || channels <= 0) {
    std::fprintf(stderr, "tw-snd decode: '%s' holds no PCM to write\n", argv[2]);
    return 1;
  }
  unsigned int length = 0;
  s->getLength(&length, AUDX::AUDX_TIMEUNIT_PCMBYTES);
  std::vector<unsigned char> pcm;
  if (length) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    // A split sample locks at most 16 KiB at a time.
    for (unsigned int at = 0; at < length; at += l1 + l2) {
      r = static_cast<AUDX::Sample*>(s)->lock(at, length - at, &p1, &p2, &l1, &l2);
      if (r != AUDX_OK || l1 + l2 == 0) break;
      pcm.insert(pcm.end(), static_cast<unsigned char*>(p1), static_cast<unsigned char*>(p1) + l1);
      if (p2) pcm.insert(pcm.end(), static_cast<unsigned char*>(p2), static_cast<unsigned char*>(p2) + l2);
      static_cast<AUDX::Sample*>(s)->unlock(p1, p2, l1, l2);
    }
    if (r != AUDX_OK) {
      std::fprintf(stderr, "tw-snd decode: cannot read the samples (result %d)\n", static_cast<int>(r));
      return 1;
    }
  }
  // WAV holds 8-bit samples unsigned.
  if (format == AUDX_SOUND_FORMAT_PCM8)
    for (unsigned char& b : pcm) b = static_cast<unsigned char>(b + 128);
  std::vector<unsigned char> out;
  const unsigned int frame = static_cast<unsigned int>(channels * bits / 8);
  const unsigned int rate = static_cast<unsigned int>(s->mDefaultFrequency);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  putLE(out, static_cast<unsigned int>(36 + pcm.size()), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLE(out, 16, 4);
  putLE(out, format == AUDX_SOUND_FORMAT_PCMFLOAT ? 3 : 1, 2);
  putLE(out, static_cast<unsigned int>(channels), 2);
  putLE(out, rate, 4);
  putLE(out, rate * frame, 4);
  putLE(out, frame, 2);
  putLE(out, static_cast<unsigned int>(bits), 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putLE(out, static_cast<unsigned int>(pcm.size()), 4);
  out.insert(out.end(), pcm.begin(), pcm.end());
  FILE* f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(out.data(), 1, out.size(), f) != out.size()) {
    if (f) std::fclose(f);
    std::fprintf(stderr, "tw-snd decode: cannot write '%s'\n", argv[3]);
    return 1;
  }
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "tw-snd decode: cannot write '%s'\n", argv[3]);
    return 1;
  }
  std::printf("wrote %zu frames of %s to %s\n", frame ? pcm.size() / frame : 0, kFormatNames[format], argv[3]);
  return 0;
}
