// The 3D-audio driver's audio-file reader over the engine's files: RIFF (or
// big-endian RIFX) WAVE with 8- or 16-bit PCM of one or two channels read
// byte for byte, and IMA ADPCM waves and Ogg Vorbis streams decoded to 16-bit
// PCM. Every other file (tracker modules, MIDI, FLAC, MP3, AIFF, waves of
// wider or float samples, extensible layouts or more channels) is decoded to 16-bit
// PCM by the sound library's readers, on a silent library system shared by
// all such readers; a file neither reads is refused at open.
#pragma once

#include <cstdint>

#include "platform/file/File.h"

namespace snd {

class AudioFile_OAL {
public:
  enum Kind { KIND_PCM, KIND_IMA_ADPCM, KIND_VORBIS, KIND_LIBRARY };
  // The most channels a file may have (the library's decoded output).
  static constexpr unsigned kMaxChannels = 8;
  // Format flags as reported: signed integer, big-endian, packed.
  static constexpr unsigned kFlagSigned = 0x4, kFlagBigEndian = 0x2, kFlagPacked = 0x8;

  AudioFile_OAL() {}
  ~AudioFile_OAL();
  AudioFile_OAL(const AudioFile_OAL&) = delete;
  AudioFile_OAL& operator=(const AudioFile_OAL&) = delete;

  // Reads the file's header through the open engine file (which stays the
  // caller's). False, after one log line naming the file and the reason,
  // for anything refused: the reader is then closed.
  bool open(HX_FILE* file, const char* name);
  void close();

  // Direct reading (PCM): up to size bytes of the audio data from offset,
  // whole frames only. The bytes read; 0 at the end of the data or when the
  // file is shorter than its header said.
  unsigned long readBytes(unsigned long offset, void* out, unsigned long size);
  // Converting reading (IMA ADPCM, Vorbis, the library): up to `frames` frames of
  // interleaved 16-bit PCM starting at `frame`. The frames read; 0 at the
  // end or on a read error.
  unsigned long readFrames(uint64_t frame, int16_t* out, unsigned long frames);

  // True when the data is read through readFrames.
  bool converting() const { return m_kind != KIND_PCM; }

  Kind m_kind = KIND_PCM;
  unsigned m_sampleRate = 0;
  unsigned m_channels = 0;
  unsigned m_bitsPerChannel = 0;  // 0 for a compressed format
  unsigned m_formatFlags = 0;
  unsigned m_bytesPerFrame = 0;   // 0 for a compressed format
  uint64_t m_byteCount = 0;       // bytes of audio data in the file
  uint64_t m_frameCount = 0;
  double m_duration = 0.0;        // estimated seconds

private:
  bool _openWave(const char* name, bool bigEndian);
  bool _openVorbis(const char* name);
  // The sound library's reader for the file (by its name, through the
  // engine's files); false, with one log line, when it has none.
  bool _openLibrary(const char* name);
  unsigned long _readLibrary(uint64_t frame, int16_t* out, unsigned long frames);
  bool _decodeBlock(uint64_t block);

  HX_FILE* m_file = nullptr;
  unsigned long m_dataOffset = 0;
  // IMA ADPCM: block size, frames a block holds, and the block decoded last.
  unsigned m_blockAlign = 0;
  unsigned m_framesPerBlock = 0;
  int64_t m_decodedBlock = -1;
  unsigned m_decodedFrames = 0;
  int16_t* m_blockPcm = nullptr;
  unsigned char* m_blockBytes = nullptr;
  // Vorbis: the decoder's state (an OggVorbis_File).
  void* m_vorbis = nullptr;
  // The library: its sound (an AUDX::SoundI, opened only), the format it
  // decodes to, the frame it reads next, and a piece of its output.
  void* m_library = nullptr;
  int m_libraryFormat = 0;
  uint64_t m_libraryFrame = 0;
  unsigned char* m_libraryPiece = nullptr;
};

}  // namespace snd
