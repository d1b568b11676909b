// tw-snd's script command on the non-real-time WAV writer: its log matches
// the golden one line for line, and the levels it wrote follow the calls
// (two tones, a group at half volume, pans, a 3D move, a paused group, a
// stop and a volume change).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"

extern char** environ;

namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(AudxTwSnd, AScriptRepeatsItsLogAndLevels) {
#ifndef TW_SND
  GTEST_SKIP() << "tw-snd is not part of this build";
#else
  const std::string dir = std::filesystem::temp_directory_path() / ("audx_twsnd_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = twtest::fixturesDir() + "/audx/tw_snd_script.txt";
  const std::string wav = dir + "/out.wav", log = dir + "/out.log", output = "nrt-wav:" + wav;
  const char* argv[] = {TW_SND, "script", script.c_str(), "--output", output.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int status = -1;
  ASSERT_EQ(posix_spawn(&pid, TW_SND, &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readText(log), readText(twtest::fixturesDir() + "/audx/tw_snd_script.log"));
  const std::string bytes = readText(wav);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(bytes.size(), 68u + 57600u * 4u);  // 1.2 s of 16-bit stereo at 48 kHz
  std::vector<int16_t> pcm((bytes.size() - 68) / 2);
  std::memcpy(pcm.data(), bytes.data() + 68, pcm.size() * 2);
  // RMS of each channel over a 100 ms window starting at `ms` (+10 ms, past
  // the change).
  auto rms = [&](int ms, int ch) {
    double sum = 0;
    const int first = (ms + 10) * 48, count = 80 * 48;
    for (int n = first; n < first + count; ++n) sum += std::pow(pcm[n * 2 + ch] / 32768.0, 2);
    return std::sqrt(sum / count);
  };
  const double a = 0.5 * std::sqrt(0.5) / std::sqrt(2.0);  // 440 Hz, centre
  const double b = 0.5 * 0.5 * std::sqrt(0.5) / std::sqrt(2.0);  // 660 Hz in the group at 0.5
  const double full = 0.5 / std::sqrt(2.0), far = 0.5 * 0.5 * 0.2 / std::sqrt(2.0);  // 3D at 5 units
  struct Window {
    int ms;
    double left, right;
  };
  const Window windows[] = {
      {0, std::hypot(a, b), std::hypot(a, b)},   {200, std::hypot(full, b), b},  {400, b, std::hypot(full, b)},
      {600, 0.0, std::hypot(full, far)},         {700, far, full},               {800, 0.0, full},
      {900, far, full},                          {1000, far, 0.0},               {1100, far / 4, 0.0},
  };
  for (const Window& w : windows) {
    EXPECT_NEAR(rms(w.ms, 0), w.left, 0.004) << w.ms << " ms left";
    EXPECT_NEAR(rms(w.ms, 1), w.right, 0.004) << w.ms << " ms right";
  }
#endif
}

}  // namespace
