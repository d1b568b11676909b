// Fixture makers and the open-and-read steps of the readers' tests.
#include "audx_codecfixtures.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "audx_codec.h"
#include "audx_codecs.h"
#include "audx_file.h"
#include "audx_metadata.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace audxtest {

// The folder is made on the first call, and later calls share it. mkdtemp writes the final name
// over the X's, so the template has to be a writable array. If it fails, the files go straight
// into /tmp.
std::string FixturePath(const std::string& name) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/audx_codecs_XXXXXX";
    const char* made = mkdtemp(tmpl);
    return std::string(made ? made : "/tmp");
  }();
  return dir + "/" + name;
}

bool RunTool(const std::string& command) {
  // The braces group the whole command, so the redirection silences each part of a list or
  // pipeline and not just the last. Only exit status 0 counts as success.
  return std::system(("{ " + command + " ; } >/dev/null 2>&1").c_str()) == 0;
}

Bytes ReadBytes(const std::string& path) {
  // A file that can't be opened yields an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<float> ReadFloatWav(const std::string& path) {
  const Bytes wav = ReadBytes(path);
  // The size test keeps the unsigned subtraction from wrapping on a short file. Bytes beyond the
  // last whole float are dropped: a file of 78 bytes gives (78 - 68) / 4 = 2 samples.
  std::vector<float> out(wav.size() > 68 ? (wav.size() - 68) / 4 : 0);
  if (!out.empty()) std::memcpy(out.data(), wav.data() + 68, out.size() * 4);
  return out;
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutLE(Bytes& b, uint32_t v, int bytes) {
  // Lowest byte first: 0x1234 in 2 bytes becomes 34 12. The count may be at most 4, since a shift
  // by 32 or more is undefined.
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutBE(Bytes& b, uint32_t v, int bytes) {
  // Highest byte first: 0x1234 in 2 bytes becomes 12 34.
  for (int i = bytes - 1; i >= 0; --i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void PutText(Bytes& b, const char* text) { b.insert(b.end(), text, text + std::strlen(text)); }

void PutChunk(Bytes& b, const char* id, const Bytes& body, bool pad) {
  PutText(b, id);
  // The size field leaves out the pad byte. A body of 5 bytes is stored with size 5 but takes 4 +
  // 4 + 5 + 1 = 14 bytes, which keeps the next chunk on an even offset.
  PutLE(b, static_cast<uint32_t>(body.size()), 4);
  b.insert(b.end(), body.begin(), body.end());
  if (pad && (body.size() & 1)) b.push_back(0);
}

Bytes RiffWave(const Bytes& chunks) {
  Bytes b;
  PutText(b, "RIFF");
  // The RIFF size covers the "WAVE" id as well as the chunks, hence the 4.
  PutLE(b, static_cast<uint32_t>(chunks.size() + 4), 4);
  PutText(b, "WAVE");
  b.insert(b.end(), chunks.begin(), chunks.end());
  return b;
}

Bytes FmtBody(int tag, int channels, int rate, int blockAlign, int bits, bool withExtra) {
  Bytes f;
  PutLE(f, static_cast<uint32_t>(tag), 2);
  PutLE(f, static_cast<uint32_t>(channels), 2);
  PutLE(f, static_cast<uint32_t>(rate), 4);
  PutLE(f, static_cast<uint32_t>(rate * blockAlign), 4);
  PutLE(f, static_cast<uint32_t>(blockAlign), 2);
  PutLE(f, static_cast<uint32_t>(bits), 2);
  if (withExtra) PutLE(f, 0, 2);
  return f;
}

CodecSet::CodecSet() {
  factory = new AUDX::PluginFactory();
  unsigned int a = 0, b = 0, c = 0;
  AUDX::registerCodecsAndEffects(factory, &a, &b, &c);
}
CodecSet::~CodecSet() { delete factory; }

namespace {

// Opens the file, lets the registered codecs probe it, then copies the first wave format. It stops
// at the first step that fails, and the record then holds that step's result with the format
// fields still at their defaults.
Opened probe(CodecSet& set, const char* name, unsigned int length, unsigned int mode, void* info) {
  Opened o;
  AUDX::AUDX_CREATESOUNDEXINFO* ex = static_cast<AUDX::AUDX_CREATESOUNDEXINFO*>(info);
  AUDX::AUDX_CREATESOUNDEXINFO mem{};
  // A memory open needs its length in an info record, so a local one stands in when the caller
  // gave none. A caller's own record gets its length overwritten here.
  if (!ex && (mode & AUDX::AUDX_OPENMEMORY)) {
    mem.cbsize = sizeof mem;
    ex = &mem;
  }
  if (ex && (mode & AUDX::AUDX_OPENMEMORY)) ex->length = length;
  // As the system does: the readers see the normalised mode and keep the
  // caller's own beside it.
  const unsigned int own = mode;
  mode = AUDX::SoundCreate_NormaliseMode(mode, false);
  AUDX::File* f = nullptr;
  o.result = AUDX::SoundCreate_OpenFile(nullptr, AUDX::FileCallbacks{}, 0, name, mode, ex, &f);
  if (o.result != AUDX_OK) return o;
  unsigned int m = mode;
  o.result = AUDX::SoundCreate_ProbeCodecs(set.factory, nullptr, f, &m, own, ex, &o.codec);
  if (o.result != AUDX_OK) return o;
  // Zeroed first, because the fields are copied out whatever currentWaveFormat returns.
  AUDX::AUDX_CODEC_WAVEFORMAT w{};
  o.result = o.codec->currentWaveFormat(0, &w);
  o.type = o.codec->mType;
  o.format = w.format;
  o.channels = w.channels;
  o.frequency = w.frequency;
  o.lengthpcm = w.lengthpcm;
  o.lengthbytes = w.lengthbytes;
  o.loopstart = w.loopstart;
  o.loopend = w.loopend;
  o.mode = w.mode;
  return o;
}

}  // namespace

Opened OpenSound(CodecSet& set, const std::string& path, unsigned int mode, void* info) {
  return probe(set, path.c_str(), 0, mode, info);
}

Opened OpenMemory(CodecSet& set, const Bytes& bytes, unsigned int mode, void* info) {
  // The image goes on the heap under shared ownership, so its address stays the same when the
  // Opened record is copied or returned. The codec reads from these bytes after this function
  // ends.
  auto image = std::make_shared<Bytes>(bytes);
  Opened o = probe(set, reinterpret_cast<const char*>(image->data()), static_cast<unsigned int>(image->size()),
                   mode | AUDX::AUDX_OPENMEMORY, info);
  o.image = image;
  return o;
}

AUDX::SystemI* StartedNoSoundSystem() {
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &sys) != AUDX_OK) return nullptr;
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  if (handle->init(8, 0, nullptr) != AUDX_OK) {
    // A system that failed to init is closed here, as the caller gets only null and could not do
    // it.
    sys->closeEx(false);
    return nullptr;
  }
  return sys;
}

Bytes ReadAll(AUDX::Codec* codec, unsigned int piece, size_t limit) {
  Bytes out;
  std::vector<unsigned char> buf(piece);
  // A reader may deliver nothing on a call (a skipped frame); a few such
  // calls in a row end the loop.
  int idle = 0;
  while (out.size() < limit && idle < 8) {
    unsigned int got = 0;
    size_t room = limit - out.size();
    // The last request is cut to the room left: with pieces of 4096 and a limit of 10000 the
    // requests are 4096, 4096 and 1808, if each is filled.
    unsigned int want = room < piece ? static_cast<unsigned int>(room) : piece;
    AUDX_RESULT r = codec->read(buf.data(), want, &got);
    // The bytes are kept before the result is looked at, so a short last piece that arrives
    // together with an end-of-file result isn't lost.
    out.insert(out.end(), buf.begin(), buf.begin() + got);
    if (r != AUDX_OK) break;
    idle = got ? 0 : idle + 1;
  }
  return out;
}

std::string TagText(AUDX::Codec* codec, const char* name, int index, int* datatype) {
  if (!codec->mMetadata) return {};
  AUDX_TAG tag{};
  if (codec->mMetadata->getTag(name, index, &tag) != AUDX_OK) return {};
  if (datatype) *datatype = tag.datatype;
  if (!tag.data) return {};
  // The text ends at the first zero byte or at datalen, whichever comes first, so a value without
  // a terminator is not read past its end.
  return std::string(static_cast<const char*>(tag.data), strnlen(static_cast<const char*>(tag.data), tag.datalen));
}

}  // namespace audxtest
