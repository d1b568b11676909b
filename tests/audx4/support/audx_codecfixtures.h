// Sound files for the readers' tests: made at test time by the anchor tools
// (sox, flac, oggenc) or by small writers here, and opened through the
// library's codecs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audx.h"

namespace AUDX {
class Codec;
class PluginFactory;
class SystemI;
}  // namespace AUDX

namespace audxtest {

using Bytes = std::vector<unsigned char>;

// A scratch folder for this test program (made once, relative names in it).
std::string FixturePath(const std::string& name);
// Runs a shell command; false when it fails.
bool RunTool(const std::string& command);
Bytes ReadBytes(const std::string& path);
// The samples of a WAV file the float WAV writer wrote (behind its 68-byte header).
std::vector<float> ReadFloatWav(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& bytes);

// Little- and big-endian writers.
void PutLE(Bytes& b, uint32_t v, int bytes);
void PutBE(Bytes& b, uint32_t v, int bytes);
void PutText(Bytes& b, const char* text);
// A RIFF chunk: id, little-endian size, body and its pad byte.
void PutChunk(Bytes& b, const char* id, const Bytes& body, bool pad = true);
// A RIFF WAVE file of the given chunks' bytes.
Bytes RiffWave(const Bytes& chunks);
// A "fmt " body of 16 bytes (or 18 with cbSize 0).
Bytes FmtBody(int tag, int channels, int rate, int blockAlign, int bits, bool withExtra = false);

// A system-free factory with every reader registered as the library does.
struct CodecSet {
  CodecSet();
  ~CodecSet();
  AUDX::PluginFactory* factory;
};

// The result of opening a file or memory image and reading all of its PCM.
struct Opened {
  AUDX_RESULT result = AUDX_OK;
  AUDX::Codec* codec = nullptr;
  int type = 0;
  int format = 0;
  int channels = 0;
  int frequency = 0;
  unsigned int lengthpcm = 0;
  unsigned int lengthbytes = 0;
  int loopstart = 0;
  int loopend = 0;
  unsigned int mode = 0;
  // The memory image a codec reads in place (kept as long as this record).
  std::shared_ptr<Bytes> image;
};
// Opens by name (a path) or memory image with the given mode bits.
Opened OpenSound(CodecSet& set, const std::string& path, unsigned int mode = 0, void* info = nullptr);
Opened OpenMemory(CodecSet& set, const Bytes& bytes, unsigned int mode = 0, void* info = nullptr);
// Reads PCM through the codec until the end (or `limit` bytes).
Bytes ReadAll(AUDX::Codec* codec, unsigned int piece = 4096, size_t limit = SIZE_MAX);
// A system of 8 channels started on the non-real-time no-sound output (the
// caller closes it), or null when it does not start.
AUDX::SystemI* StartedNoSoundSystem();
// The string value of a tag of the codec (empty when missing).
std::string TagText(AUDX::Codec* codec, const char* name, int index = 0, int* datatype = nullptr);

}  // namespace audxtest
