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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnv.h"
#include "support/audx_modulewriters.h"

extern char** environ;

namespace {

std::string readText(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

#ifdef TW_SND
// Runs tw-snd with `args`, its stdout and stderr into the files named; the
// exit status, or -1 when it did not exit.
int runTwSnd(std::vector<const char*> args, const std::string& out, const std::string& err) {
  args.insert(args.begin(), TW_SND);
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int status = -1;
  const bool started = posix_spawn(&pid, TW_SND, &actions, nullptr, const_cast<char* const*>(args.data()), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  if (!started || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif

TEST(AudxTwSnd, AScriptRepeatsItsLogAndLevels) {
#ifndef TW_SND
  GTEST_SKIP() << "tw-snd is not part of this build";
#else
  const std::string dir = std::filesystem::temp_directory_path() / ("audx_twsnd_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string script = twtest::fixturesDir() + "/audx/tw_snd_script.txt";
  const std::string wav = dir + "/out.wav", log = dir + "/out.log", output = "nrt-wav:" + wav;
  ASSERT_EQ(runTwSnd({"script", script.c_str(), "--output", output.c_str()}, log, dir + "/err.txt"), 0)
      << readText(dir + "/err.txt");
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

// tw-snd's file commands on damaged files: a WAV whose data chunk claims far
// more than the file holds, a cut FLAC, a rate of 0 and a missing file. Each
// is told on stderr, naming the result or the cut, with a non-zero exit;
// a whole file exits 0.
TEST(AudxTwSnd, DamagedFilesAreToldAndFailTheCommand) {
#ifndef TW_SND
  GTEST_SKIP() << "tw-snd is not part of this build";
#else
  const std::string dir = std::filesystem::temp_directory_path() / ("audx_twsnd_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto le = [](std::string& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
  };
  // 16-bit mono at `rate`: a data chunk whose header says `claimed` bytes
  // and the file holds `held` of them.
  auto wav = [&](uint32_t rate, uint32_t claimed, uint32_t held) {
    std::string b = "RIFF";
    le(b, 36 + held, 4);
    b += "WAVEfmt ";
    le(b, 16, 4);
    le(b, 1, 2);
    le(b, 1, 2);
    le(b, rate, 4);
    le(b, rate * 2, 4);
    le(b, 2, 2);
    le(b, 16, 2);
    b += "data";
    le(b, claimed, 4);
    for (uint32_t i = 0; i < held; ++i) b.push_back(static_cast<char>(i * 5));
    return b;
  };
  auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
    return dir + "/" + name;
  };
  // A FLAC of 1 s from the anchor tool, cut to its first half.
  const std::string whole = write("whole.wav", wav(8000, 16000, 16000));
  const std::string flac = dir + "/tone.flac";
  ASSERT_EQ(std::system(("flac -s -f -o " + flac + " " + whole + " 2>/dev/null").c_str()), 0);
  const std::string flacBytes = readText(flac);
  const std::string cutFlac = write("cut.flac", flacBytes.substr(0, flacBytes.size() / 2));
  struct Case {
    const char* command;
    std::string file;
    int exit;
    const char* said;
  };
  const Case cases[] = {
      {"info", whole, 0, ""},
      {"decode", whole, 0, ""},
      {"info", write("claims1g.wav", wav(8000, 1u << 30, 224)), 1, "cut short"},
      {"decode", write("claims1g.wav", wav(8000, 1u << 30, 224)), 1, "cut short"},
      {"info", write("claimsmax.wav", wav(8000, 0xFFFFFFF0u, 224)), 1, "cut short"},
      {"decode", cutFlac, 1, "cut short"},
      {"info", cutFlac, 1, "cut short"},
      {"info", flac, 0, ""},
      {"info", write("zero.wav", wav(0, 224, 224)), 1, "AUDX_ERR_FORMAT: "},
      {"decode", dir + "/missing.wav", 1, "AUDX_ERR_FILE_NOTFOUND: File not found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.file);
    const std::string out = dir + "/out.txt", err = dir + "/err.txt", decoded = dir + "/decoded.wav";
    std::vector<const char*> args = {c.command, c.file.c_str()};
    if (std::string(c.command) == "decode") args.push_back(decoded.c_str());
    EXPECT_EQ(runTwSnd(args, out, err), c.exit);
    const std::string said = readText(err);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    if (c.exit == 0) {
      EXPECT_EQ(said, "");
    }
    EXPECT_EQ(said.find("result "), std::string::npos) << said;
    if (c.file.find("claims1g") != std::string::npos && std::string(c.command) == "info") {
      EXPECT_NE(readText(out).find("112 samples"), std::string::npos) << readText(out);
    }
  }
  std::filesystem::remove_all(dir);
#endif
}

// tw-snd info on a tracker song of three and a half hours (one pattern
// played 16 times by a pattern loop, in five orders, at the slowest speed
// and tempo): its length is scanned and told, in memory that does not grow
// with the song's length (no sample of the whole song is made).
TEST(AudxTwSnd, InfoTellsTheLengthOfASongOfHours) {
#ifndef TW_SND
  GTEST_SKIP() << "tw-snd is not part of this build";
#else
  const std::string dir = std::filesystem::temp_directory_path() / ("audx_twsnd_long_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  audxtest::ModWriter song;
  song.orders.assign(5, 0);
  song.at(0, 0, 0) = {0, 0, 0xF, 0x1F};  // 31 ticks a row
  song.at(0, 0, 1) = {0, 0, 0xF, 0x20};  // at 32 beats a minute: 2.42 s a row
  song.at(0, 0, 2) = {0, 0, 0xE, 0x60};
  song.at(0, 63, 2) = {0, 0, 0xE, 0x6F};  // the pattern 16 times
  const std::string path = dir + "/long.mod";
  const audxtest::ModuleBytes bytes = song.write();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const std::string out = dir + "/out.txt", err = dir + "/err.txt";
  EXPECT_EQ(runTwSnd({"info", path.c_str()}, out, err), 0) << readText(err);
  const std::string said = readText(out);
  unsigned int samples = 0, ms = 0;
  const size_t at = said.find("length: ");
  ASSERT_NE(at, std::string::npos) << said;
  ASSERT_EQ(std::sscanf(said.c_str() + at, "length: %u samples, %u ms", &samples, &ms), 2) << said;
  // 5 orders x 16 passes x 64 rows x 31 ticks of 2.5 / 32 s.
  EXPECT_NEAR(ms, 12400000.0, 1000.0) << said;
  std::filesystem::remove_all(dir);
#endif
}

}  // namespace
