// The 3D-audio driver's audio-file reader: wave headers, IMA ADPCM blocks and
// Ogg Vorbis through vorbisfile, all over the engine's file callbacks.
#include "snd_oal/sndAudioFile_OAL.h"

#include <vorbis/vorbisfile.h>

#include <cstring>

#include "audx_codec_ima.h"
#include "audx_output.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/Mutex.h"
#include "snd_audx/sndDriver_AUDX.h"

namespace snd {

namespace {

// Turns audio files into PCM for the driver. open picks a path by the first four bytes: the wave
// parser, vorbisfile, or the sound library, to which the wave parser also passes layouts it does
// not decode. The chosen path sets m_kind and the format fields; readBytes then serves plain PCM
// and readFrames the other kinds as interleaved 16-bit samples. Reads in sequence avoid repeated
// seeks or block decodes by remembering where the last one ended. Library readers share one
// counted system behind a mutex. The file is borrowed: close forgets it without closing it.
constexpr unsigned kTagPcm = 0x0001, kTagFloat = 0x0003, kTagImaAdpcm = 0x0011, kTagExtensible = 0xFFFE;

// Built byte by byte, so the result does not depend on the machine's own order: 10 00 00 00 in hex
// reads as 16 little-endian and as 0x10000000 big-endian.
uint32_t get32(const unsigned char* p, bool big) {
  return big ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
             : (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}
uint16_t get16(const unsigned char* p, bool big) { return big ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]); }

// A short read counts as failure, so callers never parse a partly filled buffer. The file position
// is left after the bytes read.
bool readAt(HX_FILE* f, unsigned long offset, void* out, unsigned long size) {
  return File::seek(f, offset, 0) == 0 && File::read(out, 1, size, f) == size;
}

// One channel's IMA ADPCM state: the last sample and the step index.
struct ImaChannel {
  int predictor;
  int index;
  // Each sample starts from the one before, and the decoder moves the step index along, so nibbles
  // must be fed in stream order from the block's header on.
  int16_t next(unsigned nibble) {
    predictor = AUDX::IMAAdpcm_DecodeSample(int(nibble), predictor, &index);
    return int16_t(predictor);
  }
};

// vorbisfile's reads go through the engine's file.
size_t vorbisRead(void* out, size_t size, size_t count, void* file) {
  return File::read(out, size, count, static_cast<HX_FILE*>(file));
}
int vorbisSeek(void* file, ogg_int64_t offset, int whence) {
  HX_FILE* f = static_cast<HX_FILE*>(file);
  // A negative offset from the start would turn into a huge unsigned one in the cast below.
  if (offset < 0 && whence == 0) return -1;
  return File::seek(f, (unsigned long)offset, whence);
}
long vorbisTell(void* file) { return long(File::tell(static_cast<HX_FILE*>(file))); }

// The silent library system the readers decode through: made for the first
// reader that needs it, closed with the last (so no reader outlives it),
// its memory in the sound category and its files read through the engine.
struct LibrarySystem {
  Mutex mutex;
  AUDX::System* handle = nullptr;
  AUDX::SystemI* system = nullptr;
  int users = 0;
};
LibrarySystem& library() {
  static LibrarySystem s;
  return s;
}

AUDX::SystemI* acquireLibrary() {
  LibrarySystem& l = library();
  // Held through the whole creation, so two readers opening at once on different threads cannot
  // make two systems.
  MutexLock lock(l.mutex);
  if (!l.system) {
    // Refused, harmlessly, while the sound-library driver's system lives:
    // it gave the same callbacks.
    AUDX_Memory_Initialize(nullptr, 0, Driver_AUDX::s_allocCb, Driver_AUDX::s_reallocCb, Driver_AUDX::s_freeCb,
                           0xFFFFFFFFu);
    AUDX::System* handle = nullptr;
    if (AUDX_System_Create(&handle) != AUDX_OK) return nullptr;
    AUDX::SystemI* system = nullptr;
    // Output and file callbacks are set before init, so the system starts silent and on the
    // engine's files. If any step fails the handle is released and l.system stays null, so a later
    // reader tries afresh.
    if (AUDX::SystemI::validate(handle, &system) != AUDX_OK ||
        handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT) != AUDX_OK ||
        handle->setFileSystem(Driver_AUDX::s_fsOpenCb, Driver_AUDX::s_fsCloseCb, Driver_AUDX::s_fsReadCb,
                              Driver_AUDX::s_fsSeekCb, 0) != AUDX_OK ||
        handle->init(0, 0, nullptr) != AUDX_OK) {
      handle->release();
      return nullptr;
    }
    l.handle = handle;
    l.system = system;
  }
  // Counted on success alone: a non-null result must be matched by one releaseLibrary, a null one
  // by none.
  ++l.users;
  return l.system;
}

void releaseLibrary() {
  LibrarySystem& l = library();
  // The same lock as in acquireLibrary: a reader opening during the last release finds either the
  // living system or none, not one half closed.
  MutexLock lock(l.mutex);
  if (--l.users > 0 || !l.handle) return;
  l.handle->release();
  l.handle = nullptr;
  l.system = nullptr;
}

// The size of one readData request: 4096 frames of 16-bit stereo.
constexpr unsigned kLibraryPieceBytes = 16384;

}  // namespace

AudioFile_OAL::~AudioFile_OAL() { close(); }

void AudioFile_OAL::close() {
  if (m_library) {
    // The sound goes first, because releaseLibrary may close the system it belongs to. m_library
    // is set only while a reference is held, which keeps the count matched.
    static_cast<AUDX::SoundI*>(m_library)->release(true);
    m_library = nullptr;
    releaseLibrary();
  }
  MemoryManager::Free(MEM_SND, m_libraryPiece);
  m_libraryPiece = nullptr;
  if (m_vorbis) {
    ov_clear(static_cast<OggVorbis_File*>(m_vorbis));
    MemoryManager::Free(MEM_SND, m_vorbis);
    m_vorbis = nullptr;
  }
  MemoryManager::Free(MEM_SND, m_blockPcm);
  MemoryManager::Free(MEM_SND, m_blockBytes);
  m_blockPcm = nullptr;
  m_blockBytes = nullptr;
  // No block has the number -1, so the next _decodeBlock reads the file rather than relying on the
  // freed buffers.
  m_decodedBlock = -1;
  m_file = nullptr;
}

// Ends any earlier use of the reader first. The file must stay open for as long as frames are read
// from it, and the name serves the log and the library's own opening.
bool AudioFile_OAL::open(HX_FILE* file, const char* name) {
  close();
  m_file = file;
  unsigned char magic[4] = {};
  if (!file || !readAt(file, 0, magic, 4)) {
    TW_LOG_ERROR("'%s' is too short for an audio file\f", name);
    close();
    return false;
  }
  bool ok = false;
  if (std::memcmp(magic, "RIFF", 4) == 0 || std::memcmp(magic, "RIFX", 4) == 0)
    ok = _openWave(name, magic[3] == 'X');
  else if (std::memcmp(magic, "OggS", 4) == 0)
    ok = _openVorbis(name);
  else
    ok = _openLibrary(name);
  // The openers may return false with buffers or decoders already stored in members; this one call
  // gives them back.
  if (!ok) close();
  return ok;
}

bool AudioFile_OAL::_openWave(const char* name, bool big) {
  auto refuse = [name](const char* why) {
    TW_LOG_ERROR("'%s': %s\f", name, why);
    return false;
  };
  const unsigned long length = File::length(m_file);
  unsigned char head[12];
  if (!readAt(m_file, 0, head, 12) || std::memcmp(head + 8, "WAVE", 4) != 0) return refuse("not a wave file");
  unsigned long at = 12;
  unsigned char fmt[20] = {};
  bool haveFmt = false;
  unsigned fmtSize = 0;
  while (at + 8 <= length) {
    unsigned char chunk[8];
    if (!readAt(m_file, at, chunk, 8)) break;
    const uint32_t size = get32(chunk + 4, big);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return refuse("its format chunk is too short");
      // A longer format chunk is cut to the buffer, and a shorter one leaves the remaining bytes
      // zero.
      fmtSize = size < sizeof fmt ? size : sizeof fmt;
      if (!readAt(m_file, at + 8, fmt, fmtSize)) return refuse("its format chunk runs past the file");
      haveFmt = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The walk stops at the data chunk, so a format chunk behind it would not be reached.
      if (!haveFmt) return refuse("its data comes before its format");
      // Summed in 64 bits, so a chunk size near 4 GiB cannot wrap round and pass the test.
      if (uint64_t(at) + 8 + size > length) return refuse("its data chunk runs past the end of the file");
      m_dataOffset = at + 8;
      m_byteCount = size;
      break;
    }
    // Chunks are padded to an even length: one of 5 bytes at offset 12 puts the next at 12 + 8 + 5
    // + 1 = 26.
    at += 8 + size + (size & 1);
  }
  if (!haveFmt || m_dataOffset == 0) return refuse("it has no format or no data chunk");
  const unsigned tag = get16(fmt, big);
  m_channels = get16(fmt + 2, big);
  m_sampleRate = get32(fmt + 4, big);
  m_blockAlign = get16(fmt + 12, big);
  const unsigned bits = get16(fmt + 14, big);
  if (m_channels == 0 || m_sampleRate == 0) return refuse("it has no channels or no sample rate");
  // Waves of more than two channels, PCM wider than 16 bits, floats and
  // extensible layouts are the sound library's to decode.
  if (!big && (m_channels > 2 || tag == kTagFloat || tag == kTagExtensible || (tag == kTagPcm && bits != 8 && bits != 16)))
    return _openLibrary(name);
  // Only big-endian files get here with more than two channels. The limit also covers
  // _decodeBlock, which keeps state for two.
  if (m_channels > 2) return refuse("it has more than two channels");
  if (tag == kTagPcm) {
    if (bits != 8 && bits != 16) return refuse("only 8- and 16-bit PCM is read");
    if (big && bits > 8) return refuse("big-endian PCM above 8 bits is not read");
    m_kind = KIND_PCM;
    m_bitsPerChannel = bits;
    m_bytesPerFrame = m_channels * bits / 8;
    // Wave PCM of 8 bits is unsigned, so the signed flag is set only above that.
    m_formatFlags = (bits > 8 ? kFlagSigned : 0) | kFlagPacked | (big ? kFlagBigEndian : 0);
    m_frameCount = m_byteCount / m_bytesPerFrame;
  } else if (tag == kTagImaAdpcm) {
    // A block must hold a 4-byte header and at least one 4-byte group per channel, with no odd
    // bytes over. This also keeps the divisions by m_blockAlign and m_framesPerBlock away from
    // zero.
    if (bits != 4 || m_blockAlign < 4 * m_channels + 4 * m_channels || m_blockAlign % (4 * m_channels) != 0)
      return refuse("its IMA ADPCM blocks are malformed");
    m_kind = KIND_IMA_ADPCM;
    m_bitsPerChannel = 0;
    m_bytesPerFrame = 0;
    // Two samples per byte, plus the one in the header: a stereo block of 2048 bytes gives (2048 -
    // 8) * 2 / 2 + 1 = 2041 frames.
    m_framesPerBlock = (m_blockAlign - 4 * m_channels) * 2 / m_channels + 1;
    const uint64_t blocks = m_byteCount / m_blockAlign;
    m_frameCount = blocks * m_framesPerBlock;
    // A last, short block holds what its bytes give.
    const unsigned rest = unsigned(m_byteCount % m_blockAlign);
    // A mono remainder of 12 bytes adds (12 - 4) * 2 + 1 = 17 frames; a remainder with nothing
    // past its headers adds none.
    if (rest > 4 * m_channels) m_frameCount += (rest - 4 * m_channels) * 2 / m_channels + 1;
    m_blockPcm = static_cast<int16_t*>(MemoryManager::Alloc(MEM_SND, m_framesPerBlock * m_channels * 2));
    m_blockBytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_SND, m_blockAlign));
    if (!m_blockPcm || !m_blockBytes) return refuse("no memory for its blocks");
  } else {
    return refuse("its compression is not one this driver reads");
  }
  m_duration = double(m_frameCount) / m_sampleRate;
  return true;
}

bool AudioFile_OAL::_openVorbis(const char* name) {
  OggVorbis_File* vf = static_cast<OggVorbis_File*>(MemoryManager::Alloc(MEM_SND, sizeof(OggVorbis_File)));
  if (!vf) return false;
  // With no close callback, ov_clear leaves the caller's file open.
  const ov_callbacks callbacks = {vorbisRead, vorbisSeek, nullptr, vorbisTell};
  if (File::seek(m_file, 0, 0) != 0 || ov_open_callbacks(m_file, vf, nullptr, 0, callbacks) != 0) {
    MemoryManager::Free(MEM_SND, vf);
    TW_LOG_ERROR("'%s' is not a whole Ogg Vorbis stream\f", name);
    return false;
  }
  // Stored before the checks below, so when they refuse the file, close in open clears the
  // decoder.
  m_vorbis = vf;
  const vorbis_info* info = ov_info(vf, -1);
  const ogg_int64_t frames = ov_pcm_total(vf, -1);
  if (!info || info->channels < 1 || info->channels > 2 || info->rate <= 0 || frames < 0) {
    TW_LOG_ERROR("'%s' has a channel count or length this driver cannot play\f", name);
    return false;
  }
  m_kind = KIND_VORBIS;
  m_channels = unsigned(info->channels);
  m_sampleRate = unsigned(info->rate);
  m_bitsPerChannel = 0;
  m_bytesPerFrame = 0;
  m_frameCount = uint64_t(frames);
  const ogg_int64_t raw = ov_raw_total(vf, -1);
  m_byteCount = raw > 0 ? uint64_t(raw) : 0;
  m_duration = double(m_frameCount) / m_sampleRate;
  return true;
}

bool AudioFile_OAL::_openLibrary(const char* name) {
  AUDX::SystemI* system = acquireLibrary();
  if (!system) {
    TW_LOG_ERROR("'%s' is in no format this driver reads, and the sound library "
                          "could not start to read it\f", name);
    return false;
  }
  AUDX::SoundI* sound = nullptr;
  const unsigned int mode = AUDX::AUDX_CREATESTREAM | AUDX::AUDX_SOFTWARE | AUDX::AUDX_2D | AUDX::AUDX_OPENONLY;
  // The library opens the file by name through the driver's callbacks; m_file is not handed to it.
  if (system->createSound(name, mode, Driver_AUDX::s_createInfo(), &sound) != AUDX_OK || !sound) {
    // m_library is not set yet, so close would not give this reference back.
    releaseLibrary();
    TW_LOG_ERROR("'%s' is in no format this driver or the sound library reads\f",
                          name);
    return false;
  }
  m_library = sound;
  int type = 0, channels = 0, bits = 0;
  AUDX_SOUND_FORMAT format = AUDX_SOUND_FORMAT_NONE;
  unsigned int frames = 0;
  sound->getFormat(&type, &format, &channels, &bits);
  sound->getLength(&frames, AUDX::AUDX_TIMEUNIT_PCM);
  const float rate = sound->mDefaultFrequency;
  // The rate test is written as a negated range so that NaN, which fails every comparison, is
  // refused too.
  if (channels < 1 || channels > int(kMaxChannels) || !(rate >= 1.0f && rate <= 384000.0f) ||
      format < AUDX_SOUND_FORMAT_PCM8 || format > AUDX_SOUND_FORMAT_PCMFLOAT ||
      sound->seek(0, 0) != AUDX_OK) {
    TW_LOG_ERROR("'%s' has a channel count, rate or sample format this driver cannot "
                          "play\f", name);
    return false;
  }
  m_libraryPiece = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_SND, kLibraryPieceBytes));
  if (!m_libraryPiece) return false;
  m_kind = KIND_LIBRARY;
  m_libraryFormat = int(format);
  m_libraryFrame = 0;
  m_channels = unsigned(channels);
  m_sampleRate = unsigned(rate + 0.5f);
  m_bitsPerChannel = 0;
  m_bytesPerFrame = 0;
  // A reader that cannot tell its length plays until its data ends.
  m_frameCount = frames ? frames : UINT64_MAX;
  m_byteCount = 0;
  m_duration = frames ? double(frames) / m_sampleRate : 0.0;
  return true;
}

unsigned long AudioFile_OAL::_readLibrary(uint64_t frame, int16_t* out, unsigned long frames) {
  AUDX::SoundI* sound = static_cast<AUDX::SoundI*>(m_library);
  // A seek is made only when the caller jumps; reading on from the last frame goes straight to
  // readData.
  if (frame != m_libraryFrame) {
    if (frame > 0xFFFFFFFFu || sound->seek(0, unsigned(frame)) != AUDX_OK) return 0;
    m_libraryFrame = frame;
  }
  const unsigned sampleBytes = m_libraryFormat == AUDX_SOUND_FORMAT_PCM8    ? 1
                               : m_libraryFormat == AUDX_SOUND_FORMAT_PCM16 ? 2
                               : m_libraryFormat == AUDX_SOUND_FORMAT_PCM24 ? 3
                                                                             : 4;
  const unsigned frameBytes = sampleBytes * m_channels;
  unsigned long done = 0;
  while (done < frames) {
    unsigned long want = frames - done;
    // Pieces are whole frames: 24-bit stereo takes 6 bytes a frame, so 16384 / 6 = 2730 frames are
    // asked for at most.
    if (want > kLibraryPieceBytes / frameBytes) want = kLibraryPieceBytes / frameBytes;
    unsigned int got = 0;
    const AUDX_RESULT r = sound->readData(m_libraryPiece, unsigned(want * frameBytes), &got);
    const unsigned long n = got / frameBytes;
    int16_t* to = out + done * m_channels;
    for (unsigned long i = 0; i < n * m_channels; ++i) {
      const unsigned char* from = m_libraryPiece + sampleBytes * i;
      if (m_libraryFormat == AUDX_SOUND_FORMAT_PCM16) {
        std::memcpy(&to[i], from, 2);
      } else if (m_libraryFormat == AUDX_SOUND_FORMAT_PCM8) {
        // Signed 8-bit samples are widened by 256: -128 becomes -32768 and 127 becomes 32512.
        to[i] = int16_t(int8_t(from[0]) * 256);
      } else if (m_libraryFormat == AUDX_SOUND_FORMAT_PCM24 || m_libraryFormat == AUDX_SOUND_FORMAT_PCM32) {
        // The top 16 bits of the little-endian sample.
        to[i] = int16_t(uint16_t(from[sampleBytes - 2] | (from[sampleBytes - 1] << 8)));
      } else {
        float f = 0.0f;
        std::memcpy(&f, from, 4);
        // NaN becomes silence and the rest is clamped to -1..1, since converting a float outside
        // the range of int16_t is undefined.
        f = f != f ? 0.0f : (f > 1.0f ? 1.0f : (f < -1.0f ? -1.0f : f));
        to[i] = int16_t(f * 32767.0f);
      }
    }
    done += n;
    m_libraryFrame += n;
    // Tested after the conversion, so frames that arrive together with an end or error result
    // still count. An empty read ends the loop, which would otherwise not advance.
    if (r != AUDX_OK || n == 0) break;
  }
  return done;
}

unsigned long AudioFile_OAL::readBytes(unsigned long offset, void* out, unsigned long size) {
  if (!m_file || m_kind != KIND_PCM || offset >= m_byteCount) return 0;
  if (size > m_byteCount - offset) size = (unsigned long)(m_byteCount - offset);
  // Only whole frames are read: with 4-byte frames a request for 4099 bytes becomes 4096. The
  // offset, counted from the start of the data, is not rounded, so the caller keeps it on a frame.
  size -= size % m_bytesPerFrame;
  if (size == 0 || File::seek(m_file, m_dataOffset + offset, 0) != 0) return 0;
  const unsigned long got = File::read(out, 1, size, m_file);
  return got - got % m_bytesPerFrame;
}

bool AudioFile_OAL::_decodeBlock(uint64_t block) {
  if (int64_t(block) == m_decodedBlock) return true;
  // The buffers are about to be overwritten, so no block counts as decoded until this one is
  // complete; a failure on the way leaves the mark at -1.
  m_decodedBlock = -1;
  const uint64_t start = uint64_t(block) * m_blockAlign;
  if (start >= m_byteCount) return false;
  const unsigned long want = (unsigned long)(m_byteCount - start < m_blockAlign ? m_byteCount - start : m_blockAlign);
  if (File::seek(m_file, (unsigned long)(m_dataOffset + start), 0) != 0) return false;
  const unsigned long got = File::read(m_blockBytes, 1, want, m_file);
  const unsigned ch = m_channels;
  if (got <= 4 * ch) return false;
  ImaChannel state[2] = {};
  for (unsigned c = 0; c < ch; ++c) {
    const unsigned char* h = m_blockBytes + 4 * c;
    state[c].predictor = int16_t(get16(h, false));
    // The IMA step table ends at index 88, so a damaged header cannot start beyond it.
    state[c].index = h[2] > 88 ? 88 : h[2];
    // The header's predictor is itself the block's first frame.
    m_blockPcm[c] = int16_t(state[c].predictor);
  }
  // After the headers: per channel in turn, 4 bytes (8 samples, low nibble first).
  const unsigned groups = unsigned(got - 4 * ch) / (4 * ch);
  for (unsigned g = 0; g < groups; ++g)
    for (unsigned c = 0; c < ch; ++c) {
      const unsigned char* bytes = m_blockBytes + 4 * ch + (g * ch + c) * 4;
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned nibble = (bytes[i / 2] >> ((i & 1) * 4)) & 15;
        // Groups take turns by channel in the file but the output is interleaved. In stereo, group
        // 1, channel 1, sample 2 comes from the low nibble of byte 8 + 3 * 4 + 1 = 21 and lands at
        // (1 + 8 + 2) * 2 + 1 = 23.
        m_blockPcm[(1 + g * 8 + i) * ch + c] = state[c].next(nibble);
      }
    }
  // Fewer than m_framesPerBlock for a short block, which is why readFrames goes by this number.
  m_decodedFrames = 1 + groups * 8;
  m_decodedBlock = int64_t(block);
  return true;
}

unsigned long AudioFile_OAL::readFrames(uint64_t frame, int16_t* out, unsigned long frames) {
  // PCM files get 0 from this method and are read through readBytes. The buffer must hold frames
  // times m_channels samples.
  if (!m_file || frame >= m_frameCount) return 0;
  unsigned long done = 0;
  if (m_kind == KIND_IMA_ADPCM) {
    while (done < frames && frame < m_frameCount) {
      const uint64_t block = frame / m_framesPerBlock;
      // With 2041 frames a block, frame 5000 is in block 2, 918 frames in, and at most 1123 are
      // copied before the next block is decoded.
      const unsigned skip = unsigned(frame % m_framesPerBlock);
      if (!_decodeBlock(block) || skip >= m_decodedFrames) break;
      unsigned long n = m_decodedFrames - skip;
      if (n > frames - done) n = frames - done;
      std::memcpy(out + done * m_channels, m_blockPcm + skip * m_channels, n * m_channels * 2);
      done += n;
      frame += n;
    }
    return done;
  }
  if (m_kind == KIND_LIBRARY) return m_library ? _readLibrary(frame, out, frames) : 0;
  if (m_kind != KIND_VORBIS || !m_vorbis) return 0;
  OggVorbis_File* vf = static_cast<OggVorbis_File*>(m_vorbis);
  // vorbisfile keeps its own position, so a seek is needed only when the caller jumps.
  if (ov_pcm_tell(vf) != ogg_int64_t(frame) && ov_pcm_seek(vf, ogg_int64_t(frame)) != 0) return 0;
  while (done < frames) {
    int section = 0;
    const long bytes = ov_read(vf, reinterpret_cast<char*>(out + done * m_channels),
                               int((frames - done) * m_channels * 2), 0, 2, 1, &section);
    // ov_read may return less than asked, hence the loop. Zero is the end of the stream and a
    // negative value an error; both end the call with the frames gathered so far.
    if (bytes <= 0) break;
    done += (unsigned long)bytes / (m_channels * 2);
  }
  return done;
}

}  // namespace snd
