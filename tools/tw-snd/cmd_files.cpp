// tw-snd info FILE, tw-snd decode FILE OUT.wav and tw-snd fx TYPE ... IN.wav
// OUT.wav: the file opened by the sound library (no output device: the silent
// non-real-time output) as a decoded sample, written back, or run through one
// effect.
#include "cmd_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audx.h"
#include "audx_codec.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_metadata.h"
#include "audx_output.h"
#include "audx_sample.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "play.h"

namespace {

// Indexed by the numeric value of AUDX_SOUND_FORMAT, so the order must follow that enumeration.
// info tests for 0 to 10 before it looks up a name; decode relies on readPcm having let only the
// PCM formats through.
const char* const kFormatNames[] = {"none", "pcm8", "pcm16", "pcm24", "pcm32", "float", "gcadpcm", "imaadpcm",
                                    "vag", "xma", "mpeg"};

// Owns what openFile makes and gives it back on every way out of a command. The sound goes before
// the system it belongs to; handle and sys are the same system, so only sys is closed.
struct Opened {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  AUDX::SoundI* sound = nullptr;
  ~Opened() {
    if (sound) sound->release(true);
    if (sys) sys->closeEx(false);
  }
};

// A system on the silent output and the file opened with its exact length
// (a reader's estimate may run past the file's samples): as a decoded sample,
// or (`describeOnly`) as a stream that is never filled, whose memory does not
// grow with the sound's length.
AUDX_RESULT openFile(const char* path, bool describeOnly, Opened* o) {
  if (AUDX_System_Create(&o->handle) != AUDX_OK || AUDX::SystemI::validate(o->handle, &o->sys) != AUDX_OK)
    return AUDX_ERR_INTERNAL;
  // The output type is chosen before init, so that the system starts on the silent output and
  // needs no sound device.
  o->handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  AUDX_RESULT r = o->handle->init(0, 0, nullptr);
  if (r != AUDX_OK) return r;
  unsigned int mode = AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D | AUDX::AUDX_ACCURATETIME;
  mode |= describeOnly ? AUDX::AUDX_CREATESTREAM | AUDX::AUDX_OPENONLY : AUDX::AUDX_CREATESAMPLE;
  // On failure the caller's Opened still holds the system, and its destructor closes it.
  return o->sys->createSound(path, mode, nullptr, &o->sound);
}

// Whether the opened file is cut short, said on stderr when it is.
bool reportCut(const char* cmd, const char* path, const AUDX::SoundI* s) {
  // Only the library's truncation flag decides; the file is not measured again.
  if (!(s->mFlags & AUDX::SoundI::FLAG_TRUNCATED)) return false;
  std::fprintf(stderr, "tw-snd %s: '%s' is cut short: it ends before the data its header promises\n", cmd, path);
  return true;
}

// Appends the low bytes of v, lowest first whatever the host's byte order: 0x1234 in 2 bytes
// becomes 34 12.
void putLE(std::vector<unsigned char>& b, unsigned int v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

}  // namespace

// Returns 2 for wrong usage, 1 when the file cannot be opened or is cut short, and 0 otherwise.
int twSndInfo(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "tw-snd info: one FILE\n");
    return 2;
  }
  Opened o;
  // Opened for description only: the queries below need the header and the codec, not decoded
  // samples.
  AUDX_RESULT r = openFile(argv[2], true, &o);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd info: cannot open '%s' (%s)\n", argv[2], twsnd::resultText(r).c_str());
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
  // The size of the stored data comes from the codec, not from the sound's PCM length, and stays 0
  // without a codec.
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
    // The point's details are asked for only once the point itself was found; one that fails
    // either call is left out and the loop goes on.
    if (s->getSyncPoint(i, &p) == AUDX_OK && s->getSyncPointInfo(p, name, sizeof name, &offset, AUDX::AUDX_TIMEUNIT_PCM) == AUDX_OK)
      std::printf("sync point %d: %u \"%s\"\n", i, offset, name);
  }
  AUDX::Metadata* tags = codec ? codec->mMetadata : nullptr;
  // Tags are fetched by index until getTag fails, so no count is needed. Without a metadata object
  // the loop does not start.
  for (int i = 0; tags; ++i) {
    AUDX_TAG t{};
    if (tags->getTag(nullptr, i, &t) != AUDX_OK) break;
    // The text is printed with its stated length as the limit, so it needs no terminating zero,
    // and null data prints as nothing.
    if (t.datatype == AUDX_TAGDATATYPE_STRING || t.datatype == AUDX_TAGDATATYPE_STRING_UTF8)
      std::printf("tag %s: %.*s\n", t.name, static_cast<int>(t.datalen), t.data ? static_cast<const char*>(t.data) : "");
    else if (t.datatype == AUDX_TAGDATATYPE_INT && t.datalen == 4)
      std::printf("tag %s: %d\n", t.name, *static_cast<const int*>(t.data));
    else
      std::printf("tag %s: %u bytes (type %d)\n", t.name, t.datalen, static_cast<int>(t.datatype));
  }
  // The cut is reported last, so the whole description is printed even for a file that then gives
  // exit code 1.
  return reportCut("info", argv[2], s) ? 1 : 0;
}

namespace {

// A file's decoded PCM as the library holds it.
struct Pcm {
  // The format together with bits says how bytes is to be read; 8-bit samples are signed here, and
  // writeWav shifts them.
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  int channels = 0, bits = 0;
  unsigned int rate = 0;
  std::vector<unsigned char> bytes;
};

// Opens `path` as a decoded sample and copies its PCM; messages name `cmd`.
bool readPcm(const char* cmd, const char* path, Pcm* pcm) {
  // Released on every return, which is why the samples are copied out into pcm.
  Opened o;
  AUDX_RESULT r = openFile(path, false, &o);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd %s: cannot open '%s' (%s)\n", cmd, path, twsnd::resultText(r).c_str());
    return false;
  }
  AUDX::SoundI* s = o.sound;
  int type = 0;
  s->getFormat(&type, &pcm->format, &pcm->channels, &pcm->bits);
  // Lets through only the formats from PCM8 to PCMFLOAT and at least one channel; the frame
  // arithmetic of the callers builds on this.
  if (pcm->format < AUDX_SOUND_FORMAT_PCM8 || pcm->format > AUDX_SOUND_FORMAT_PCMFLOAT || pcm->channels <= 0) {
    std::fprintf(stderr, "tw-snd %s: '%s' holds no PCM to write\n", cmd, path);
    return false;
  }
  pcm->rate = static_cast<unsigned int>(s->mDefaultFrequency);
  unsigned int length = 0;
  s->getLength(&length, AUDX::AUDX_TIMEUNIT_PCMBYTES);
  // A sound without samples is no error: bytes stays empty, and decode then writes a WAV file with
  // a header only.
  if (length) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    // A split sample locks at most 16 KiB at a time.
    for (unsigned int at = 0; at < length; at += l1 + l2) {
      // Asks for all that is left but may get less, in up to two pieces. The loop moves on by what
      // was handed out: 40000 bytes at 16384 a time come as 16384, 16384 and 7232.
      r = static_cast<AUDX::Sample*>(s)->lock(at, length - at, &p1, &p2, &l1, &l2);
      // A lock that yields nothing must end the loop, since at would no longer move.
      if (r != AUDX_OK || l1 + l2 == 0) break;
      pcm->bytes.insert(pcm->bytes.end(), static_cast<unsigned char*>(p1), static_cast<unsigned char*>(p1) + l1);
      if (p2) pcm->bytes.insert(pcm->bytes.end(), static_cast<unsigned char*>(p2), static_cast<unsigned char*>(p2) + l2);
      static_cast<AUDX::Sample*>(s)->unlock(p1, p2, l1, l2);
    }
    if (r != AUDX_OK) {
      std::fprintf(stderr, "tw-snd %s: cannot read the samples (%s)\n", cmd, twsnd::resultText(r).c_str());
      return false;
    }
  }
  // A file cut short counts as failed although its samples were copied, so the callers write no
  // output from it.
  return !reportCut(cmd, path, s);
}

// Writes the PCM as a WAV file (8-bit samples stored unsigned).
bool writeWav(const char* cmd, const char* path, const Pcm& pcm) {
  std::vector<unsigned char> data = pcm.bytes;
  // Adding 128 turns signed bytes into the unsigned ones that 8-bit WAV uses: -128 becomes 0, 0
  // becomes 128 and 127 becomes 255. This is done on a copy, as pcm is the caller's.
  if (pcm.format == AUDX_SOUND_FORMAT_PCM8)
    for (unsigned char& b : data) b = static_cast<unsigned char>(b + 128);
  std::vector<unsigned char> out;
  // Bytes in one frame, all channels together: 2 channels of 16 bits give 4.
  const unsigned int frame = static_cast<unsigned int>(pcm.channels * pcm.bits / 8);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size leaves out its own 8-byte header. The 36 are 4 for "WAVE", 24 for the fmt chunk
  // with its header and 8 for the data chunk's header, so 100 bytes of samples give 136.
  putLE(out, static_cast<unsigned int>(36 + data.size()), 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  putLE(out, 16, 4);
  // WAV format tag 3 means floating-point samples, 1 means integer PCM.
  putLE(out, pcm.format == AUDX_SOUND_FORMAT_PCMFLOAT ? 3 : 1, 2);
  putLE(out, static_cast<unsigned int>(pcm.channels), 2);
  putLE(out, pcm.rate, 4);
  // Bytes per second: 44100 Hz with 4-byte frames gives 176400.
  putLE(out, pcm.rate * frame, 4);
  putLE(out, frame, 2);
  putLE(out, static_cast<unsigned int>(pcm.bits), 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  putLE(out, static_cast<unsigned int>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
  FILE* f = std::fopen(path, "wb");
  bool ok = f && std::fwrite(out.data(), 1, out.size(), f) == out.size();
  // Buffered bytes may reach the disk only on closing, so a failed fclose counts as a failed
  // write.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "tw-snd %s: cannot write '%s'\n", cmd, path);
  return ok;
}

}  // namespace

int twSndDecode(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "tw-snd decode: FILE OUT.wav\n");
    return 2;
  }
  Pcm pcm;
  // The output file is not touched unless the input was read in full. Both functions print their
  // own message, so only the exit code is left to set.
  if (!readPcm("decode", argv[2], &pcm) || !writeWav("decode", argv[3], pcm)) return 1;
  const unsigned int frame = static_cast<unsigned int>(pcm.channels * pcm.bits / 8);
  // The test of frame guards the division when a sample takes less than one byte.
  std::printf("wrote %zu frames of %s to %s\n", frame ? pcm.bytes.size() / frame : 0, kFormatNames[pcm.format], argv[3]);
  return 0;
}

namespace {

struct FxType {
  const char* name;
  int type;
};
// Looked up by sameName, so the command line may vary case and spacing. The names are also
// printed, in this order, when the effect is unknown.
const FxType kFxTypes[] = {
    {"oscillator", AUDX::AUDX_DSP_TYPE_OSCILLATOR}, {"lowpass", AUDX::AUDX_DSP_TYPE_LOWPASS},
    {"itlowpass", AUDX::AUDX_DSP_TYPE_ITLOWPASS},   {"lowpasssimple", AUDX::AUDX_DSP_TYPE_LOWPASS_SIMPLE},
    {"highpass", AUDX::AUDX_DSP_TYPE_HIGHPASS},     {"echo", AUDX::AUDX_DSP_TYPE_ECHO},
    {"delay", AUDX::AUDX_DSP_TYPE_DELAY},           {"flange", AUDX::AUDX_DSP_TYPE_FLANGE},
    {"tremolo", AUDX::AUDX_DSP_TYPE_TREMOLO},       {"distortion", AUDX::AUDX_DSP_TYPE_DISTORTION},
    {"normalize", AUDX::AUDX_DSP_TYPE_NORMALIZE},   {"parameq", AUDX::AUDX_DSP_TYPE_PARAMEQ},
    {"pitchshift", AUDX::AUDX_DSP_TYPE_PITCHSHIFT}, {"chorus", AUDX::AUDX_DSP_TYPE_CHORUS},
    {"reverb", AUDX::AUDX_DSP_TYPE_REVERB},         {"itecho", AUDX::AUDX_DSP_TYPE_ITECHO},
    {"compressor", AUDX::AUDX_DSP_TYPE_COMPRESSOR}, {"sfxreverb", AUDX::AUDX_DSP_TYPE_SFXREVERB},
};

// A parameter by its name, case and spaces ignored ("Cutoff freq" or "cutofffreq").
bool sameName(const char* a, const char* b) {
  for (;;) {
    while (*a == ' ') ++a;
    while (*b == ' ') ++b;
    // Tested after spaces are skipped on both sides, so trailing spaces do not matter. The names
    // match only if both end together: "echo" does not match "echoes".
    if (!*a || !*b) return !*a && !*b;
    // The casts are needed because tolower is undefined for negative values, which a plain char
    // can hold.
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    ++a;
    ++b;
  }
}

// Float samples of any PCM format.
std::vector<float> toFloat(const Pcm& pcm) {
  // Counts single samples over all channels, not frames: 400 bytes of 16-bit sound are 200
  // samples, whatever the channel count. The channels stay interleaved in the result.
  const unsigned int samples = static_cast<unsigned int>(pcm.bytes.size() / static_cast<size_t>(pcm.bits / 8));
  std::vector<float> f(samples);
  AUDX::DSPI::convert(f.data(), pcm.bytes.data(), AUDX_SOUND_FORMAT_PCMFLOAT, pcm.format, samples, 1, 1, 1.0f);
  return f;
}

}  // namespace

// Reads the whole input, sets up one effect, feeds it block by block and writes the result.
// Returns 2 for bad usage or parameters and 1 when reading, the effect or writing fails.
int twSndFx(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "tw-snd fx: TYPE [NAME=VALUE ...] IN.wav OUT.wav\n");
    return 2;
  }
  int type = -1;
  for (const FxType& t : kFxTypes)
    if (sameName(t.name, argv[2])) type = t.type;
  if (type < 0) {
    std::fprintf(stderr, "tw-snd fx: unknown effect '%s'; one of:", argv[2]);
    for (const FxType& t : kFxTypes) std::fprintf(stderr, " %s", t.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  // The last two words are the files, so the parameters are the words from index 3 up to argc - 3,
  // possibly none.
  const char* inPath = argv[argc - 2];
  const char* outPath = argv[argc - 1];
  Pcm pcm;
  if (!readPcm("fx", inPath, &pcm)) return 1;
  // Tested before a system is made, because rate and channel count become that system's own format
  // below.
  if (pcm.channels > 16 || pcm.rate < 8000 || pcm.rate > 192000) {
    std::fprintf(stderr, "tw-snd fx: '%s' has %d channels at %u Hz (1 to 16 channels, 8000 to 192000 Hz)\n", inPath,
                 pcm.channels, pcm.rate);
    return 1;
  }
  // The effect runs on a silent non-real-time system at the file's rate and
  // channel count, block by block of the system's DSP length.
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &sys) != AUDX_OK) return 1;
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  // Set before init, like the output type, so that the system starts with the file's rate and
  // channels.
  handle->setSoftwareFormat(static_cast<int>(pcm.rate), AUDX_SOUND_FORMAT_PCM16, pcm.channels, pcm.channels,
                            1 /* linear */);
  int code = 0;
  AUDX::DSPI* unit = nullptr;
  AUDX_RESULT r = handle->init(0, 0, nullptr);
  if (r == AUDX_OK) r = sys->createDSPByType(type, &unit);
  if (r != AUDX_OK) {
    std::fprintf(stderr, "tw-snd fx: cannot make the effect (%s)\n", twsnd::resultText(r).c_str());
    code = 1;
  }
  // Stops at the first bad parameter. The test of code also keeps the loop from using unit when
  // the effect could not be made.
  for (int i = 3; code == 0 && i < argc - 2; ++i) {
    const char* eq = std::strchr(argv[i], '=');
    char* end = nullptr;
    const float value = eq ? std::strtof(eq + 1, &end) : 0.0f;
    int index = -1, count = 0;
    unit->getNumParameters(&count);
    const std::string name = eq ? std::string(argv[i], static_cast<size_t>(eq - argv[i])) : std::string();
    for (int k = 0; k < count; ++k) {
      char pname[16] = {};
      unit->getParameterInfo(k, pname, nullptr, nullptr, 0, nullptr, nullptr);
      // Matching ignores case and spaces, so a name with a space can be given as one shell word.
      if (sameName(pname, name.c_str())) index = k;
    }
    // Refuses a word without "=", an unknown name, a missing number as in "x=" and trailing text
    // as in "x=5k". The order matters: end is null when there is no "=", and is read only after
    // that case is ruled out.
    if (!eq || index < 0 || end == eq + 1 || *end) {
      std::fprintf(stderr, "tw-snd fx: '%s' is not NAME=VALUE for a parameter of %s; its parameters:", argv[i],
                   unit->description().name);
      for (int k = 0; k < count; ++k) {
        char pname[16] = {};
        unit->getParameterInfo(k, pname, nullptr, nullptr, 0, nullptr, nullptr);
        std::fprintf(stderr, " \"%s\"", pname);
      }
      std::fprintf(stderr, "\n");
      code = 2;
    } else if ((r = unit->setParameter(index, value)) != AUDX_OK) {
      std::fprintf(stderr, "tw-snd fx: %s refused (%s)\n", argv[i], twsnd::resultText(r).c_str());
      code = 2;
    }
  }
  Pcm out;
  if (code == 0) {
    sys->flushDSPConnectionRequests(true);
    const std::vector<float> in = toFloat(pcm);
    const int inch = pcm.channels;
    // An effect that states no channel count of its own gives as many channels as it gets.
    const int outch = unit->description().channels ? unit->description().channels : inch;
    const unsigned int frames = static_cast<unsigned int>(in.size() / static_cast<size_t>(inch));
    // As many frames as the input holds, so whatever an echo or reverb would still sound after the
    // input's end is not written.
    std::vector<float> result(static_cast<size_t>(frames) * static_cast<size_t>(outch), 0.0f);
    const unsigned int block = sys->mDSPBlockSize;
    std::vector<float> bin(static_cast<size_t>(block) * inch), bout(static_cast<size_t>(block) * outch);
    for (unsigned int f = 0; f < frames && code == 0; f += block) {
      // The last block may be shorter: 2500 frames in blocks of 1024 run as 1024, 1024 and 452.
      const unsigned int n = frames - f < block ? frames - f : block;
      // f and n count frames, so both are multiplied by the channels to give positions in the
      // interleaved samples.
      std::copy(in.begin() + static_cast<long>(f) * inch, in.begin() + static_cast<long>(f + n) * inch, bin.begin());
      // Cleared for each block, so samples the effect leaves unwritten are silent instead of
      // repeating the block before.
      std::fill(bout.begin(), bout.end(), 0.0f);
      // The effect's read function is called directly here, not by the system's own mixing, so the
      // DSP lock is held around the call.
      sys->lockDSP();
      unit->mState.instance = unit;
      r = unit->description().read(&unit->mState, bin.data(), bout.data(), n, inch, outch);
      sys->unlockDSP();
      if (r != AUDX_OK) {
        std::fprintf(stderr, "tw-snd fx: the effect failed (%s)\n", twsnd::resultText(r).c_str());
        code = 1;
      }
      // Also runs after a failed read, but the nonzero code then ends the loop and keeps the
      // result from being written.
      std::copy(bout.begin(), bout.begin() + static_cast<long>(n) * outch, result.begin() + static_cast<long>(f) * outch);
    }
    out.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    out.channels = outch;
    out.bits = 32;
    out.rate = pcm.rate;
    out.bytes.resize(result.size() * sizeof(float));
    // Skipped when there are no frames, as the data pointer of an empty vector may be null.
    if (!result.empty()) std::memcpy(out.bytes.data(), result.data(), out.bytes.size());
  }
  // Reached with and without errors, so the effect and then its system are released before any
  // exit code is returned; a failed creation leaves unit null.
  if (unit) unit->release(true);
  handle->release();
  if (code != 0) return code;
  if (!writeWav("fx", outPath, out)) return 1;
  // Each sample is a 4-byte float, so 4 times the channel count is one frame.
  std::printf("wrote %zu frames through %s to %s\n", out.bytes.size() / (4u * static_cast<unsigned int>(out.channels)),
              argv[2], outPath);
  return 0;
}
