// tw-snd play and script: sounds and tones played on channels through the
// system's own calls, with the system updated every 10 ms of audio (on the
// non-real-time outputs) or of wall time (on the others).
#include "play.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "audx.h"
#include "audx_dspi.h"
#include "audx_output.h"
#include "audx_results.h"
#include "audx_soundcreate.h"
#include "audx_soundi.h"
#include "audx_systemi.h"

namespace twsnd {

namespace {

// A sine of its own for "tone": phase counted in frames, so runs repeat.
struct Tone {
  double freq = 440.0;
  // Replaced by the system's output rate in Session::tone, so the default matters only for a Tone
  // made elsewhere.
  int rate = 48000;
  unsigned long long frame = 0;
  static AUDX_RESULT read(AUDX::AUDX_DSP_STATE* state, float*, float* out, unsigned int length, int, int outch) {
    Tone* t = static_cast<Tone*>(static_cast<AUDX::DSPI*>(state->instance)->description().userdata);
    for (unsigned int f = 0; f < length; ++f, ++t->frame) {
      // The amplitude is fixed at 0.5; loudness and pitch changes are made on the channel, not
      // here. At 12000 Hz and a rate of 48000, frame 1 gives sin of a quarter turn, so 0.5.
      const float v = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * t->freq * t->frame / t->rate));
      for (int c = 0; c < outch; ++c) out[f * outch + c] = v;
    }
    return AUDX_OK;
  }
};

// One system with its tones and sounds, released in order at the end.
struct Session {
  AUDX::System* handle = nullptr;
  // Null until open succeeds, and null again after a failed init; the destructor closes the system
  // only when it is set.
  AUDX::SystemI* sys = nullptr;
  // Chooses the clock in nowMs and whether step sleeps.
  bool nonRealTime = false;
  // The three lists own what they hold, and the destructor empties them, so callers of tone and
  // sound must not release what they get.
  std::vector<Tone*> tones;
  std::vector<AUDX::DSPI*> units;
  std::vector<AUDX::SoundI*> sounds;

  // The order matters. The units' callbacks read the Tones, so the Tones are deleted last, after
  // the system is closed and the units are released. Commands rely on this running at whichever
  // return they take.
  ~Session() {
    for (AUDX::SoundI* s : sounds) s->release(true);
    if (sys) sys->closeEx(false);
    for (AUDX::DSPI* u : units) u->release(true);
    for (Tone* t : tones) delete t;
  }
  bool open(const Output& out, const char* who) {
    if (AUDX_System_Create(&handle) != AUDX_OK || AUDX::SystemI::validate(handle, &sys) != AUDX_OK) return false;
    // 480 frames at 48000 Hz are 10 ms, the same length as a step, and eight such blocks make 80
    // ms.
    handle->setDSPBufferSize(480, 8);
    handle->setSoftwareFormat(48000, AUDX_SOUND_FORMAT_PCM16, 0, 0, 1);
    handle->setOutput(out.type);
    nonRealTime = out.type == AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT || out.type == AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT;
    AUDX_RESULT r = handle->init(64, 0, out.file.empty() ? nullptr : const_cast<char*>(out.file.c_str()));
    if (r != AUDX_OK) {
      std::fprintf(stderr, "%s: init failed (%s)\n", who, twsnd::resultText(r).c_str());
      sys->closeEx(false);
      // Cleared so that the destructor does not close the system a second time.
      sys = nullptr;
      return false;
    }
    return true;
  }
  AUDX::DSPI* tone(double freq) {
    Tone* t = new Tone;
    t->freq = freq;
    t->rate = sys->mOutputRate;
    // Stored before the unit is created, so the Tone is freed even when createDSP fails and null
    // is returned.
    tones.push_back(t);
    AUDX::AUDX_DSP_DESCRIPTION_EX d{};
    std::strcpy(d.name, "tw-snd tone");
    d.version = 0x10100;
    d.channels = 1;
    d.read = Tone::read;
    d.userdata = t;
    AUDX::DSPI* unit = nullptr;
    if (sys->createDSP(&d, &unit) != AUDX_OK) return nullptr;
    unit->setActive(true);
    // The default frequency is the output rate, at which the sine keeps the pitch it was computed
    // for. play reads this value back as the base for its pitch factor.
    unit->setDefaults(static_cast<float>(sys->mOutputRate), 1.0f, 0.0f, 128);
    units.push_back(unit);
    return unit;
  }
  // `collection`: the DLS collection a MIDI file plays through (none: empty).
  AUDX_RESULT sound(const std::string& path, bool loop, AUDX::SoundI** out, const std::string& collection = {}) {
    unsigned int mode = AUDX::AUDX_CREATESAMPLE | (loop ? AUDX::AUDX_LOOP_NORMAL : AUDX::AUDX_LOOP_OFF);
    AUDX::AUDX_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.dlsname = collection.c_str();
    // The extra info is passed only when a collection is named; other sounds are opened with null.
    AUDX_RESULT r = sys->createSound(path.c_str(), mode, collection.empty() ? nullptr : &info, out);
    // Only a sound that opened is listed, so the destructor has no unset pointer to release.
    if (r == AUDX_OK) sounds.push_back(*out);
    return r;
  }
  // Milliseconds of the run so far.
  unsigned long long nowMs(std::chrono::steady_clock::time_point start) const {
    // Counts audio instead of wall time and ignores `start`: 480 frames at 48000 Hz give 10 ms,
    // and 479 round down to 9. This makes a script's timing independent of the machine's speed.
    if (nonRealTime) return sys->mDSPClock.load() * 1000ull / static_cast<unsigned int>(sys->mOutputRate);
    return static_cast<unsigned long long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  // One 10 ms step: an update, and on a real-time output a 10 ms sleep.
  AUDX_RESULT step() {
    // The result is handed back after the sleep, and callers stop on an error. A real-time step
    // lasts 10 ms plus the update itself, which is why callers ask nowMs for the time and do not
    // count steps.
    AUDX_RESULT r = handle->update();
    if (!nonRealTime) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return r;
  }
};

bool number(const std::string& s, double lo, double hi, double* out) {
  char* end = nullptr;
  const double v = std::strtod(s.c_str(), &end);
  // An empty string leaves *end at the terminator, so it needs its own test. NaN would pass both
  // range comparisons, hence isfinite. The bounds themselves are allowed, and on failure *out
  // keeps its old value.
  if (s.empty() || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

std::string resultText(int result) {
  const char* name = AUDX::ResultName(result);
  // A code without a name returns here, before its message is looked up.
  if (!name) return "result " + std::to_string(result);
  std::string message = AUDX::ResultMessage(result);
  while (!message.empty() && message.back() == ' ') message.pop_back();
  return std::string(name) + ": " + message;
}

bool parseOutput(const std::string& text, Output* out) {
  // Cleared first, so an Output that is used again keeps no path from before.
  out->file.clear();
  if (text == "sdl") {
    out->type = AUDX::AUDX_OUTPUTTYPE_DEVICE;
  } else if (text == "nosound") {
    out->type = AUDX::AUDX_OUTPUTTYPE_NOSOUND;
  } else if (text == "nrt-nosound") {
    out->type = AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT;
  } else if (text.rfind("wav:", 0) == 0) {
    // rfind with position 0 tests for a prefix only. "wav:a.wav" loses four characters and leaves
    // "a.wav"; "nrt-wav:" does not start with "wav:", so the order of the two tests is free.
    out->type = AUDX::AUDX_OUTPUTTYPE_WAVWRITER;
    out->file = text.substr(4);
  } else if (text.rfind("nrt-wav:", 0) == 0) {
    out->type = AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT;
    out->file = text.substr(8);
  } else {
    return false;
  }
  // A WAV writer with nothing after the colon is refused.
  return !((out->type == AUDX::AUDX_OUTPUTTYPE_WAVWRITER || out->type == AUDX::AUDX_OUTPUTTYPE_WAVWRITER_NRT) &&
           out->file.empty());
}

int play(int argc, char** argv) {
  const char* who = "tw-snd play";
  if (argc < 3) {
    std::fprintf(stderr, "%s: tone or FILE expected\n", who);
    return 2;
  }
  const std::string what = argv[2];
  bool loop = false, positioned = false;
  double volume = 1.0, pan = 0.0, pitch = 1.0, seconds = 2.0, freq = 440.0;
  AUDX::AUDX_VECTOR pos{0, 0, 0};
  Output out;
  std::string outputText, collection;
  for (int i = 3; i < argc; ++i) {
    const std::string k = argv[i];
    // Moves i on to the value it reads, so the loop then continues with the next option. The argc
    // test comes first and stops it from reading past the end.
    auto value = [&](double lo, double hi, double* v) { return i + 1 < argc && number(argv[++i], lo, hi, v); };
    bool ok = true;
    if (k == "--loop") {
      loop = true;
    } else if (k == "--volume") {
      ok = value(0.0, 1.0, &volume);
    } else if (k == "--pan") {
      ok = value(-1.0, 1.0, &pan);
    } else if (k == "--pitch") {
      ok = value(0.01, 16.0, &pitch);
    } else if (k == "--freq") {
      ok = value(1.0, 20000.0, &freq);
    } else if (k == "--seconds") {
      ok = value(0.01, 3600.0, &seconds);
    } else if (k == "--pos") {
      double x = 0, y = 0, z = 0;
      // Takes the three arguments after --pos in turn; && stops at the first one that is missing
      // or bad.
      ok = value(-1e6, 1e6, &x) && value(-1e6, 1e6, &y) && value(-1e6, 1e6, &z);
      pos = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
      positioned = true;
    } else if (k == "--output") {
      // Only the text is kept here. It is parsed after the loop, where a missing --output shows up
      // as an empty text and gets the same message as an unknown one.
      ok = i + 1 < argc;
      if (ok) outputText = argv[++i];
    } else if (k == "--dls") {
      ok = i + 1 < argc;
      if (ok) collection = argv[++i];
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "%s: bad argument '%s'\n", who, k.c_str());
      return 2;
    }
  }
  if (!parseOutput(outputText, &out)) {
    std::fprintf(stderr, "%s: --output sdl|nosound|nrt-nosound|wav:FILE|nrt-wav:FILE expected\n", who);
    return 2;
  }
  // Opened once the arguments have passed, so a bad command line does not start a system.
  Session s;
  if (!s.open(out, who)) return 1;
  AUDX::Channel* channel = nullptr;
  AUDX_RESULT r;
  // The bare word always means the generator; a file of that name can be given as "./tone".
  if (what == "tone") {
    AUDX::DSPI* unit = s.tone(freq);
    // Starts paused, as does the sound below, so that volume, pan, frequency and position are in
    // place before setPaused(false) lets it be heard.
    r = unit ? s.handle->playDSP(-1, unit, true, &channel) : AUDX_ERR_MEMORY;
  } else {
    AUDX::SoundI* sound = nullptr;
    r = s.sound(what, loop, &sound, collection);
    if (r != AUDX_OK) {
      std::fprintf(stderr, "%s: cannot open '%s' (%s)\n", who, what.c_str(), twsnd::resultText(r).c_str());
      return 1;
    }
    r = s.handle->playSound(-1, reinterpret_cast<AUDX::Sound*>(sound), true, &channel);
  }
  if (r != AUDX_OK) {
    std::fprintf(stderr, "%s: play failed (%s)\n", who, twsnd::resultText(r).c_str());
    return 1;
  }
  float base = 0.0f;
  channel->getFrequency(&base);
  channel->setVolume(static_cast<float>(volume));
  channel->setPan(static_cast<float>(pan));
  // The option is a factor on the channel's own frequency: a base of 44100 with 0.5 becomes 22050.
  channel->setFrequency(base * static_cast<float>(pitch));
  if (positioned) {
    // The channel is switched to 3D before it is given a position. Without --pos its mode is left
    // alone.
    channel->setMode(AUDX::AUDX_3D);
    channel->set3DAttributes(&pos, nullptr);
  }
  channel->setPaused(false);
  const auto start = std::chrono::steady_clock::now();
  // A run of 2 seconds ends once nowMs reaches 2000, measured in mixed audio or wall time
  // according to the output.
  while (s.nowMs(start) < static_cast<unsigned long long>(seconds * 1000.0)) {
    if ((r = s.step()) != AUDX_OK) {
      std::fprintf(stderr, "%s: update failed (%s)\n", who, twsnd::resultText(r).c_str());
      return 1;
    }
  }
  bool playing = false;
  channel->isPlaying(&playing);
  std::printf("played %s for %.2f s: %llu frames mixed, still playing: %s\n", what.c_str(), seconds,
              s.sys->mDSPClock.load(), playing ? "yes" : "no");
  return 0;
}

// ---- script ----

namespace {

struct Script {
  // Borrowed; the Session must outlive the Script.
  Session* s;
  std::map<std::string, AUDX::Channel*> channels;
  std::map<std::string, AUDX::ChannelGroup*> groups;
  std::map<std::string, AUDX::SoundI*> sounds;

  AUDX::ChannelGroup* group(const std::string& name) {
    auto it = groups.find(name);
    if (it != groups.end()) return it->second;
    // A group is made the first time a script names it, so its volume can be set before a channel
    // joins. A failed creation is not remembered, so the next mention tries again.
    AUDX::ChannelGroup* g = nullptr;
    if (s->handle->createChannelGroup(name.c_str(), &g) != AUDX_OK) return nullptr;
    groups[name] = g;
    return g;
  }
  AUDX::Channel* channel(const std::string& name) {
    auto it = channels.find(name);
    // Null stands for a name not played yet and also for one whose play failed.
    return it == channels.end() ? nullptr : it->second;
  }
  // Runs one command; false with a message for a line it cannot read.
  bool run(std::istringstream& in, const std::string& verb, std::string* message, AUDX_RESULT* result) {
    std::string name;
    double a = 0, b = 0, c = 0;
    auto num = [&](double lo, double hi, double* v) {
      std::string t;
      return static_cast<bool>(in >> t) && number(t, lo, hi, v);
    };
    // Handled ahead of the name lookup because the listener has no name; the group commands follow
    // for a similar reason, as their name is a group's and not a channel's.
    if (verb == "listener") {
      if (!num(-1e6, 1e6, &a) || !num(-1e6, 1e6, &b) || !num(-1e6, 1e6, &c)) return false;
      AUDX::AUDX_VECTOR p{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
      *result = s->handle->set3DListenerAttributes(0, &p, nullptr, nullptr, nullptr);
      return true;
    }
    if (verb == "groupvolume" || verb == "grouppause" || verb == "groupmute") {
      if (!(in >> name)) return false;
      AUDX::ChannelGroup* g = group(name);
      if (!g || !num(0, 1, &a)) return false;
      *result = verb == "groupvolume" ? g->setVolume(static_cast<float>(a))
                : verb == "grouppause"  ? g->setPaused(a != 0)
                                        : g->setMute(a != 0);
      return true;
    }
    if (!(in >> name)) return false;
    // Comes before the channel lookup, since this command is the one that creates the name.
    if (verb == "play") {
      std::string what;
      if (!(in >> what)) return false;
      AUDX::Channel* ch = nullptr;
      if (what == "tone") {
        if (!num(1, 20000, &a)) return false;
        AUDX::DSPI* unit = s->tone(a);
        *result = unit ? s->handle->playDSP(-1, unit, false, &ch) : AUDX_ERR_MEMORY;
      } else {
        AUDX::SoundI* sound = nullptr;
        *result = s->sound(what, false, &sound);
        if (*result == AUDX_OK) *result = s->handle->playSound(-1, reinterpret_cast<AUDX::Sound*>(sound), false, &ch);
      }
      // Stored even when the play failed and ch is null, so later commands on that name report
      // that there is no such channel. Playing a name again replaces its entry; the earlier
      // channel is not stopped here.
      channels[name] = ch;
      return true;
    }
    AUDX::Channel* ch = channel(name);
    if (!ch) {
      *message = "no channel named '" + name + "'";
      return false;
    }
    if (verb == "stop") {
      *result = ch->stop();
    } else if (verb == "volume") {
      // Wider than the 0 to 1 that play accepts, so values outside that range reach the library
      // and its answer is printed. Pan and pitch below do the same.
      if (!num(-10, 10, &a)) return false;
      *result = ch->setVolume(static_cast<float>(a));
    } else if (verb == "pan") {
      if (!num(-10, 10, &a)) return false;
      *result = ch->setPan(static_cast<float>(a));
    } else if (verb == "pitch") {
      if (!num(-768000, 768000, &a)) return false;
      *result = ch->setFrequency(static_cast<float>(a));
    } else if (verb == "pause") {
      if (!num(0, 1, &a)) return false;
      *result = ch->setPaused(a != 0);
    } else if (verb == "priority") {
      // The cast drops the fraction, so 1.9 sets priority 1.
      if (!num(-1e6, 1e6, &a)) return false;
      *result = ch->setPriority(static_cast<int>(a));
    } else if (verb == "group") {
      std::string g;
      if (!(in >> g)) return false;
      AUDX::ChannelGroup* grp = group(g);
      *result = grp ? ch->setChannelGroup(grp) : AUDX_ERR_MEMORY;
    } else if (verb == "pos") {
      if (!num(-1e6, 1e6, &a) || !num(-1e6, 1e6, &b) || !num(-1e6, 1e6, &c)) return false;
      unsigned int mode = 0;
      ch->getMode(&mode);
      // Sets the mode only when it is not 3D yet, so later moves of the same channel change just
      // the position.
      if (!(mode & AUDX::AUDX_3D)) ch->setMode(AUDX::AUDX_3D);
      AUDX::AUDX_VECTOR p{static_cast<float>(a), static_cast<float>(b), static_cast<float>(c)};
      *result = ch->set3DAttributes(&p, nullptr);
    } else {
      *message = "unknown command '" + verb + "'";
      return false;
    }
    return true;
  }
};

}  // namespace

int script(int argc, char** argv) {
  const char* who = "tw-snd script";
  // This lets four arguments through, which the check further down refuses with a message of its
  // own.
  if (argc < 3 || argc > 5) {
    std::fprintf(stderr, "%s: FILE [--output OUT] expected\n", who);
    return 2;
  }
  Output out;
  out.type = AUDX::AUDX_OUTPUTTYPE_NOSOUND_NRT;
  if (argc == 5 && (std::strcmp(argv[3], "--output") || !parseOutput(argv[4], &out))) {
    std::fprintf(stderr, "%s: bad output\n", who);
    return 2;
  }
  if (argc == 4) {
    std::fprintf(stderr, "%s: --output needs a value\n", who);
    return 2;
  }
  std::ifstream file(argv[2]);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read '%s'\n", who, argv[2]);
    return 1;
  }
  // Read every line first: a bad line stops the run before anything plays.
  struct Line {
    int number;
    unsigned long long at;
    std::string text;
  };
  std::vector<Line> lines;
  // Time of the last line, in milliseconds.
  unsigned long long end = 0;
  std::string text;
  for (int n = 1; std::getline(file, text); ++n) {
    std::istringstream in(text);
    std::string first;
    // Blank lines and comments are skipped but still counted in n, so messages give the line
    // number an editor shows.
    if (!(in >> first) || first[0] == '#') continue;
    double at = 0;
    // The limit of 36e5 ms is one hour. Fractions are accepted and then cut off, so 10.9 becomes
    // 10.
    if (!number(first, 0, 36e5, &at)) {
      std::fprintf(stderr, "%s: line %d: a time in milliseconds expected, not '%s'\n", who, n, first.c_str());
      return 2;
    }
    const unsigned long long ms = static_cast<unsigned long long>(at);
    // Equal times are allowed and run in file order. The loop below looks only at the next line,
    // so it depends on times that do not go back.
    if (!lines.empty() && ms < lines.back().at) {
      std::fprintf(stderr, "%s: line %d: times must not go back\n", who, n);
      return 2;
    }
    std::string rest;
    // The rest keeps the space after the time: "100 stop a" leaves " stop a".
    std::getline(in, rest);
    lines.push_back({n, ms, rest});
    if (ms > end) end = ms;
  }
  Session s;
  if (!s.open(out, who)) return 1;
  Script sc{&s, {}, {}, {}};
  const auto start = std::chrono::steady_clock::now();
  size_t next = 0;
  while (true) {
    // Read once per pass, so the lines due together are judged against the same time. A line at 15
    // ms runs on the first pass that reads 15 or more, which may be 20.
    const unsigned long long now = s.nowMs(start);
    while (next < lines.size() && lines[next].at <= now) {
      std::istringstream in(lines[next].text);
      std::string verb;
      in >> verb;
      // Returns at once, skipping any lines left; the Session's destructor closes everything.
      if (verb == "end") return 0;
      std::string message;
      AUDX_RESULT r = AUDX_OK;
      // False means the line could not be read and ends the run with 2. An error from the library
      // comes back in r instead: it is printed below and the script goes on.
      if (!sc.run(in, verb, &message, &r)) {
        std::fprintf(stderr, "%s: line %d: %s\n", who, lines[next].number,
                     message.empty() ? "cannot read the command" : message.c_str());
        return 2;
      }
      int playing = 0;
      s.handle->getChannelsPlaying(&playing);
      // Prints the time the script asked for, not the time the command ran, and steps over the one
      // leading space of the text.
      std::printf("%6llu ms  %-40s result %d, %d playing\n", static_cast<unsigned long long>(lines[next].at),
                  lines[next].text.c_str() + (lines[next].text[0] == ' '), static_cast<int>(r), playing);
      ++next;
    }
    // The run stops as soon as the last line has been carried out, without waiting for sounds to
    // finish. To hear a sound for 500 ms after a play at 0, the script needs a line at 500, such
    // as "500 end".
    if (next >= lines.size() && now >= end) break;
    AUDX_RESULT r = s.step();
    if (r != AUDX_OK) {
      std::fprintf(stderr, "%s: update failed (%s)\n", who, twsnd::resultText(r).c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace twsnd
