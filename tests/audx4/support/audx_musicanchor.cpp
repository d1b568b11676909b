// Rendering songs with our players and the anchor, and comparing levels.
#include "audx_musicanchor.h"

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>

#include "audx.h"
#include "audx_codec.h"
#include "audx_file.h"
#include "audx_filekinds.h"
#include "audx_pluginfactory.h"
#include "audx_soundcreate.h"
#include "audx_systemi.h"

// Each module image is rendered whole to stereo floats twice, through an AUDX system and through
// libopenmpt, and both results are reduced to energies per 50 ms window. ExpectMatchesAnchor
// drives the path: RenderOurs, RenderAnchor, then CompareLevels, whose result it checks and
// prints. Both renderers start with ok false and set it once they have read the song, so ok must
// be checked before the frames are used. RunSoundgen stands apart and starts a child process with
// this process's environment.
extern char** environ;

namespace audxtest {

Rendered RenderOurs(const ModuleBytes& module, int rate) {
  Rendered out;
  AUDX::System* handle = nullptr;
  AUDX::SystemI* sys = nullptr;
  if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &sys) != AUDX_OK) return out;
  handle->setSoftwareFormat(rate, AUDX_SOUND_FORMAT_PCMFLOAT, 0, 0, 1);
  handle->setOutput(AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT);
  if (handle->init(8, 0, nullptr) == AUDX_OK) {
    AUDX::AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = static_cast<unsigned int>(module.size());
    const unsigned int mode = AUDX::SoundCreate_NormaliseMode(AUDX::AUDX_OPENMEMORY | AUDX::AUDX_CREATESAMPLE, false);
    AUDX::File* file = nullptr;
    AUDX::Codec* codec = nullptr;
    unsigned int m = mode;
    if (AUDX::SoundCreate_OpenFile(sys, AUDX::FileCallbacks{}, 0, reinterpret_cast<const char*>(module.data()), mode,
                                   &info, &file) == AUDX_OK &&
        AUDX::SoundCreate_ProbeCodecs(sys->mPluginFactory, sys, file, &m, mode, &info, &codec) == AUDX_OK) {
      out.length = codec->mState.waveformat->lengthpcm;
      out.frames.resize(static_cast<size_t>(out.length) * 2);
      unsigned int got = 0;
      // A frame is two 4-byte floats, so 1000 frames ask for 8000 bytes into 2000 floats.
      out.ok = codec->read(out.frames.data(), out.length * 8, &got) == AUDX_OK;
      codec->release();
    }
  }
  // The codec was opened on this system, so it is released above, before the system goes.
  handle->release();
  return out;
}

Rendered RenderAnchor(const ModuleBytes& module, int rate) {
  Rendered out;
  openmpt_module* mod =
      openmpt_module_create_from_memory2(module.data(), module.size(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr);
  if (!mod) return out;
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_STEREOSEPARATION_PERCENT, 100);
  openmpt_module_set_render_param(mod, OPENMPT_MODULE_RENDER_VOLUMERAMPING_STRENGTH, 0);
  // With a repeat count of 0 the reads end by returning 0 frames; -1 would repeat forever and the
  // loop below would never stop.
  openmpt_module_set_repeat_count(mod, 0);
  float block[2048];
  for (;;) {
    const size_t n = openmpt_module_read_interleaved_float_stereo(mod, rate, 1024, block);
    if (n == 0) break;
    out.frames.insert(out.frames.end(), block, block + 2 * n);
  }
  // The length comes from the reported duration, not from the frames collected: 2.5 s at 44100 Hz
  // gives 110250.
  out.length = static_cast<unsigned int>(std::lround(openmpt_module_get_duration_seconds(mod) * rate));
  out.ok = true;
  openmpt_module_destroy(mod);
  return out;
}

LevelComparison CompareLevels(const Rendered& ours, const Rendered& anchor, int rate) {
  LevelComparison c;
  // 2205 frames at 44100 Hz. The rate must be at least 20, or the window is empty and the division
  // below fails. Frames after the last whole window are ignored.
  const size_t window = static_cast<size_t>(rate / 20);
  const size_t frames = std::min(ours.frames.size(), anchor.frames.size()) / 2;
  const size_t count = frames / window;
  std::vector<double> a(count), b(count);
  double sa = 0, sb = 0;
  for (size_t w = 0; w < count; ++w) {
    for (size_t i = w * window * 2; i < (w + 1) * window * 2; ++i) {
      a[w] += static_cast<double>(ours.frames[i]) * ours.frames[i];
      b[w] += static_cast<double>(anchor.frames[i]) * anchor.frames[i];
    }
    sa += a[w];
    sb += b[w];
  }
  // If either side is silent there is no gain to match, so the result keeps 0 windows.
  if (sa <= 0 || sb <= 0) return c;
  // This is a ratio of energies, hence 10 * log10: twice the amplitude gives a gain of 4, about 6
  // dB.
  const double gain = sa / sb;
  c.gainDb = 10 * std::log10(gain);
  // -40 dBFS of a full-scale stereo window: window x 2 channels x 1e-4.
  const double floor = static_cast<double>(window) * 2 * 1e-4;
  for (size_t w = 0; w < count; ++w) {
    const double matched = b[w] * gain;
    if (matched < floor) continue;
    ++c.windows;
    // The small term keeps the logarithm finite when our window is silent: against 0.441, the
    // floor at 44100 Hz, it yields about 116 dB.
    const double db = std::fabs(10 * std::log10((a[w] + 1e-12) / matched));
    if (db > c.worstDb) {
      c.worstDb = db;
      c.worstWindow = static_cast<int>(w);
    }
  }
  return c;
}

void ExpectMatchesAnchor(const std::string& name, const ModuleBytes& module, double worstDb, double lengthSlack,
                         int rate) {
  SCOPED_TRACE(name);
  Rendered ours = RenderOurs(module, rate);
  Rendered anchor = RenderAnchor(module, rate);
  // A failed ASSERT returns from this function, so a failed render is not compared.
  ASSERT_TRUE(ours.ok);
  ASSERT_TRUE(anchor.ok);
  EXPECT_NEAR(static_cast<double>(ours.length), static_cast<double>(anchor.length), lengthSlack);
  LevelComparison l = CompareLevels(ours, anchor, rate);
  // Without this check a comparison that counted no windows would pass with a worst difference of
  // 0.
  EXPECT_GT(l.windows, 20);
  EXPECT_LE(l.worstDb, worstDb) << "window " << l.worstWindow << " of " << l.windows << ", gain " << l.gainDb << " dB";
  std::printf("%s: %d windows, worst %.2f dB (window %d), gain %.2f dB, length %u / %u\n", name.c_str(), l.windows,
              l.worstDb, l.worstWindow, l.gainDb, ours.length, anchor.length);
}

bool RunSoundgen(const std::string& flag, const std::string& folder) {
  std::vector<std::string> args = {TW_SOUNDGEN, flag, folder, TW_SOURCE_ROOT};
  // argv points into the strings of args, so args must stay alive and unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, TW_SOUNDGEN, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace audxtest
