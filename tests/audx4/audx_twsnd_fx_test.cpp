// tw-snd fx: a WAV through one effect, written as 32-bit float WAV, and the
// refusals of an unknown effect or parameter.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
// Long cases: shard 1 (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// POSIX leaves this for the program to declare; it hands the child the test's own environment.
extern char** environ;

namespace {

// Returns the tool's exit code, or -1 if it was not built, could not be started or was ended by a
// signal, so -1 never matches an expected code.
int runTwSnd(const std::vector<std::string>& args) {
#ifdef TW_SND
  std::vector<char*> argv;
  std::string tool = TW_SND;
  argv.push_back(tool.data());
  // posix_spawn wants writable char pointers, so the arguments are copied; tool and copy must
  // outlive the call, since argv only points into them.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, TW_SND, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
#else
  (void)args;
  return -1;
#endif
}

// Writes the lowest bytes first, as WAV needs: 48000 in 4 bytes becomes 80 BB 00 00.
void put(std::string& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
}

TEST(AudxTwSndFx, ALowpassRunsOverAFileAndBadNamesAreRefused) {
#ifndef TW_SND
  GTEST_SKIP() << "tw-snd is not part of this build";
#else
  const std::string dir = std::filesystem::temp_directory_path() / ("audx_twsnd_fx_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string in = dir + "/in.wav", out = dir + "/out.wav";
  // One second of 200 Hz and 8 kHz, 16-bit stereo at 48 kHz.
  const unsigned int frames = 48000;
  std::string wav = "RIFF";
  // The 44-byte header less the 8 bytes not counted is 36, plus 4 bytes a frame.
  put(wav, 36 + frames * 4, 4);
  wav += "WAVEfmt ";
  put(wav, 16, 4);
  put(wav, 1, 2);
  put(wav, 2, 2);
  put(wav, 48000, 4);
  put(wav, 48000 * 4, 4);
  put(wav, 4, 2);
  put(wav, 16, 2);
  wav += "data";
  put(wav, frames * 4, 4);
  for (unsigned int n = 0; n < frames; ++n) {
    const double t = n / 48000.0;
    const int16_t v = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 200 * t) + 8000 * std::sin(2 * M_PI * 8000 * t));
    put(wav, static_cast<uint16_t>(v), 2);
    put(wav, static_cast<uint16_t>(v), 2);
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool reads it.
  std::ofstream(in, std::ios::binary) << wav;
  ASSERT_EQ(runTwSnd({"fx", "lowpass", "Cutoff freq=1000", in, out}), 0);
  std::ifstream f(out, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 44u + frames * 8u);
  std::vector<float> x(frames * 2);
  std::memcpy(x.data(), bytes.data() + 44, x.size() * 4);
  // Correlates the left channel with a cosine and a sine, which gives the amplitude whatever the
  // phase. The first half second is skipped to let the filter settle; the 24000 frames left hold
  // 100 whole cycles of 200 Hz and 4000 of 8 kHz, so neither tone leaks into the other's figure.
  auto amplitude = [&](double freq) {
    double re = 0, im = 0;
    for (unsigned int n = 24000; n < 48000; ++n) {
      re += x[n * 2] * std::cos(2 * M_PI * freq * n / 48000);
      im += x[n * 2] * std::sin(2 * M_PI * freq * n / 48000);
    }
    return 2 * std::hypot(re, im) / 24000;
  };
  EXPECT_NEAR(amplitude(200), 8000.0 / 32768, 0.01);
  // The tone went in at about 0.244, so this asks for a cut of roughly 68 dB.
  EXPECT_LT(amplitude(8000), 1e-4);
  // Exit code 2 stands for a bad effect, parameter or value, and 1 for an input file that cannot
  // be read.
  EXPECT_EQ(runTwSnd({"fx", "nosuch", in, out}), 2);
  EXPECT_EQ(runTwSnd({"fx", "echo", "Bogus=1", in, out}), 2);
  EXPECT_EQ(runTwSnd({"fx", "echo", "Delay=abc", in, out}), 2);
  EXPECT_EQ(runTwSnd({"fx", "echo", dir + "/missing.wav", out}), 1);
  std::filesystem::remove_all(dir);
#endif
}

}  // namespace
