// OpenAL Soft on its wave-writing backend for the whole test program, wave
// files, the rendered mix, and the driver fixture.
#include "OalTestSupport.h"

#include <dirent.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/reflect/Namespace.h"
#include "snd/sndModule.h"
#include "snd_oal/sndHandle_OAL.h"
#include "support/TestEnv.h"

namespace oaltest {

namespace {

// Before any OpenAL call: the library reads its configuration once. A run
// that names other backends (ALSOFT_DRIVERS) keeps them.
class WaveBackend : public ::testing::Environment {
public:
  void SetUp() override {
    const std::string conf = twtest::tempDir() + "/alsoft.conf";
    // Dithering, the limiter and HRTF would each alter the samples, so they are off and the mix
    // follows the gains that the driver sets. The 16-bit format is the one readRendered() accepts.
    std::ofstream(conf) << "[general]\nfrequency = 44100\nchannels = stereo\nsample-type = int16\n"
                           "hrtf = false\ndither = false\noutput-limiter = false\nstereo-mode = speakers\n"
                           "[wave]\nfile = "
                        << mixPath() << "\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    // A last argument of 0 keeps a value already in the environment, which lets the fallback test
    // run with no backend; the configuration path above is replaced regardless.
    setenv("ALSOFT_DRIVERS", "wave", 0);
    setenv("ALSOFT_LOGLEVEL", "0", 0);
  }
};
// Registered during static initialisation, so its SetUp runs before the first test. The test
// framework owns the object and deletes it.
const ::testing::Environment* const s_waveBackend = ::testing::AddGlobalTestEnvironment(new WaveBackend);

void put16(std::string& s, uint32_t v, bool big) {
  if (big) {
    s.push_back(char((v >> 8) & 0xff));
    s.push_back(char(v & 0xff));
  } else {
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
  }
}
// Built from two halves so that both byte orders share put16: the value 16 gives the bytes 10 00
// 00 00 in little-endian order and 00 00 00 10 in big-endian order.
void put32(std::string& s, uint32_t v, bool big) {
  if (big) {
    put16(s, v >> 16, true);
    put16(s, v & 0xffff, true);
  } else {
    put16(s, v & 0xffff, false);
    put16(s, v >> 16, false);
  }
}
// Starts at the highest byte and shifts down to the first: the bytes 44 AC give 0xAC44 = 44100. At
// most four bytes fit the result.
uint32_t le(const unsigned char* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::string mixPath() { return twtest::tempDir() + "/mix.wav"; }

std::string waveFile(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data,
                     bool big, uint32_t dataSize) {
  // The outer size counts everything after itself, including the "WAVE" word, so the body is built
  // first and measured afterwards.
  std::string body = "WAVE";
  body += "fmt ";
  put32(body, 16, big);
  put16(body, tag, big);
  put16(body, channels, big);
  put32(body, rate, big);
  put32(body, rate * channels * bits / 8, big);
  put16(body, uint16_t(channels * bits / 8), big);
  put16(body, bits, big);
  body += "data";
  // An override changes only this header field; the bytes that follow and the outer size keep
  // their true length.
  put32(body, dataSize ? dataSize : uint32_t(data.size()), big);
  // The sample bytes go in as given, even for a big-endian file, so the caller has to supply them
  // in the matching order.
  body += data;
  std::string out = big ? "RIFX" : "RIFF";
  put32(out, uint32_t(body.size()), big);
  return out + body;
}

std::string pcm16(const std::vector<int16_t>& samples) {
  std::string s;
  for (int16_t v : samples) put16(s, uint16_t(v), false);
  return s;
}

std::vector<int16_t> sweep(size_t frames, double rate, double from, double to, double amplitude) {
  std::vector<int16_t> out(frames);
  double phase = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double hz = from + (to - from) * double(i) / double(frames);
    // The phase is accumulated step by step because the frequency changes with every sample; this
    // keeps the wave continuous. From 300 to 600 Hz, the frequency halfway through is 450.
    phase += 6.283185307179586 * hz / rate;
    out[i] = int16_t(amplitude * std::sin(phase));
  }
  return out;
}

HX_FILE_REF writeFile(const std::string& dir, const std::string& name, const std::string& bytes) {
  const std::string path = dir + "/" + name;
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // registered.
  std::ofstream(path, std::ios::binary) << bytes;
  return File::registerFilename(path.c_str(), false);
}

bool runTool(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

bool readRendered(const std::string& path, Rendered& out) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0) return false;
  size_t at = 12;
  unsigned bits = 0;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = le(b + at + 4, 4);
    if (bytes.compare(at, 4, "fmt ") == 0) {
      // Offsets count from the chunk's start: 8 bytes of header, the format tag, then channels at
      // 10, rate at 12 and bits at 22.
      out.channels = le(b + at + 10, 2);
      out.rate = le(b + at + 12, 4);
      bits = le(b + at + 22, 2);
    } else if (bytes.compare(at, 4, "data") == 0) {
      // The format chunk has to come before the data; without it, bits is still 0 and the file is
      // refused.
      if (bits != 16 || out.channels == 0) return false;
      // The writer may not have set the size: the rest of the file.
      const size_t end = size && at + 8 + size <= bytes.size() ? at + 8 + size : bytes.size();
      // One step is a whole frame, 4 bytes in stereo, of which the first two are the left sample.
      // An incomplete last frame is dropped. Samples are appended, so callers pass a fresh
      // Rendered.
      for (size_t p = at + 8; p + 2 * out.channels <= end; p += 2 * out.channels)
        out.left.push_back(float(int16_t(le(b + p, 2))) / 32768.0f);
      return true;
    }
    // Chunks start on even offsets, so an odd size is followed by one padding byte.
    at += 8 + size + (size & 1);
  }
  return false;
}

double bestCorrelation(const std::vector<float>& mix, const std::vector<int16_t>& source) {
  // The source's start: the first loud sample of the mix, searched around.
  size_t onset = 0;
  while (onset < mix.size() && std::fabs(mix[onset]) < 0.01f) ++onset;
  if (onset == mix.size() || source.empty()) return 0.0;
  const size_t n = source.size();
  double best = 0.0;
  // Only the 64 samples on either side of the onset are tried, and a lag at which the source would
  // run past the mix is skipped. Dividing by both energies makes the result independent of volume.
  for (long lag = long(onset) - 64; lag <= long(onset) + 64; ++lag) {
    if (lag < 0 || size_t(lag) + n > mix.size()) continue;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
      const double x = source[i], y = mix[size_t(lag) + i];
      sxy += x * y, sxx += x * x, syy += y * y;
    }
    if (sxx > 0 && syy > 0) best = std::max(best, sxy / std::sqrt(sxx * syy));
  }
  return best;
}

int openFiles() {
  int n = 0;
  // Each count includes the "." and ".." entries and the descriptor that opendir() itself holds,
  // so compare two counts and do not read one alone.
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

e_evResult EventCounter::stopped(const snd::evStop*) {
  ++stops;
  // The flag is only ever added to, so one event on another thread stays recorded whatever arrives
  // later.
  offMainThread |= std::this_thread::get_id() != m_thread;
  return EV_RESULT_HANDLED;
}

e_evResult EventCounter::repeated(const snd::evLoopRepeat*) {
  ++repeats;
  offMainThread |= std::this_thread::get_id() != m_thread;
  return EV_RESULT_HANDLED;
}

void EventCounter::listen(snd::Handle* h) {
  h->addListener<&EventCounter::stopped>(this);
  h->addListener<&EventCounter::repeated>(this);
}

void OalFixture::SetUp() {
  ASSERT_TRUE(Namespace::initialize());
  m_dir = twtest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
  // Made before the driver because startDriver() stores the driver in it.
  m_factory = new snd::SoundFactory;
  startDriver();
}

void OalFixture::startDriver() {
  m_mgr = new snd::DriverMgr;
  ASSERT_TRUE(m_mgr->_initialize());
  snd::Driver* d = m_mgr->createDriver("snd::Driver_OAL");
  ASSERT_NE(d, nullptr);
  // The manager can answer with the sound-library driver when OpenAL fails, so a non-null result
  // is not enough for the cast below.
  ASSERT_TRUE(hxNodeIsA(d, &snd::Driver_OAL::s_typeInfo)) << "the wave-writing backend opens";
  m_driver = static_cast<snd::Driver_OAL*>(d);
  // ALL comes first because the other three take its number as their parent.
  snd::Module::ALL = m_driver->createHandleGroup(snd::Module::ALL_NAME, -1);
  snd::Module::MUSIC = m_driver->createHandleGroup(snd::Module::MUSIC_NAME, snd::Module::ALL);
  snd::Module::EFFECTS = m_driver->createHandleGroup(snd::Module::EFFECTS_NAME, snd::Module::ALL);
  snd::Module::AMBIENT = m_driver->createHandleGroup(snd::Module::AMBIENT_NAME, snd::Module::ALL);
  m_factory->m_driver = m_driver;
}

void OalFixture::playAlone(const std::string& path, float volume, Rendered& mix) {
  if (!m_driver) {
    // A fatal failure in startDriver() returns only from there; this check ends playAlone() as
    // well, before m_driver is used.
    ASSERT_NO_FATAL_FAILURE(startDriver());
  }
  snd::Handle* h = handle(File::registerFilename(path.c_str(), false));
  ASSERT_NE(h, nullptr);
  h->setVolume(volume, 0.0f);
  h->setGlobal(true);
  ASSERT_TRUE(h->play());
  ASSERT_TRUE(runUntil(15.0, [&] { return h->isDone(); }));
  // Handles let go of their sounds before the factory's update, and both come before the driver
  // ends; the mix is read only once the device is closed.
  for (snd::Handle* done : m_handles) release(done);
  m_handles.clear();
  m_factory->update(true);
  stopDriver();
  ASSERT_TRUE(readRendered(mixPath(), mix));
  EXPECT_EQ(mix.rate, 44100u);
}

// Works after a partial SetUp and after a test that stopped the driver itself, since each pointer
// is checked before use.
void OalFixture::TearDown() {
  for (snd::Handle* h : m_handles) release(h);
  m_handles.clear();
  if (m_factory) m_factory->destroy();
  m_factory = nullptr;
  stopDriver();
  snd::Module::ALL = snd::Module::MUSIC = snd::Module::EFFECTS = snd::Module::AMBIENT = -1;
}

void OalFixture::stopDriver() {
  if (!m_mgr) return;
  m_mgr->_terminate();
  m_mgr->destroy();
  m_mgr = nullptr;
  m_driver = nullptr;
}

snd::Handle* OalFixture::handle(HX_FILE_REF file, int group) {
  AssetPtr<snd::Sound> sound;
  if (!m_factory->create(new snd::Sound::Info(file), &sound)) return nullptr;
  // The default of -1 is resolved here because the EFFECTS number exists only once startDriver()
  // has made the group.
  snd::Handle* h = sound.get() ? m_driver->allocHandle(sound, group == -1 ? snd::Module::EFFECTS : group) : nullptr;
  // Drops only the local reference; the handle gives up its own later through releaseSound().
  m_factory->release(&sound);
  if (h) m_handles.push_back(h);
  return h;
}

// The handle stays listed in m_handles, so callers clear the list afterwards, or TearDown would
// release it a second time.
void OalFixture::release(snd::Handle* h) {
  if (!h) return;
  h->stop();
  h->releaseSound(m_factory);
  h->destroy();
}

void OalFixture::frame(float seconds) {
  // Handles go first, so a fade step they take is already in the volume that the driver folds in
  // the same frame.
  for (snd::Handle* h : m_handles) h->update(DeltaTime(seconds, 1.0f));
  if (m_driver) m_driver->_execute(seconds);
}

int OalFixture::sourceState(snd::Handle* h) {
  snd::Sound_OAL::Instance* i = static_cast<snd::Handle_OAL*>(h)->getInstance();
  if (!i || !i->m_source) return 0;
  // The driver's own thread may be using OpenAL at the same time, so the query is made under its
  // lock.
  MutexLock lock(m_driver->lock());
  ALint state = 0;
  alGetSourcei(i->m_source, AL_SOURCE_STATE, &state);
  return state;
}

float OalFixture::sourceGain(snd::Handle* h) {
  snd::Sound_OAL::Instance* i = static_cast<snd::Handle_OAL*>(h)->getInstance();
  if (!i || !i->m_source) return -1.0f;
  MutexLock lock(m_driver->lock());
  // A gain is never negative, so -1 marks a handle without a source or a failed query.
  ALfloat gain = -1.0f;
  alGetSourcef(i->m_source, AL_GAIN, &gain);
  return gain;
}

}  // namespace oaltest
