// A driver for the sound module's tests and the tests of what plays sounds
// through it: it keeps groups in a table, makes handles that play in step
// with the updates they are given and records what each handle is told, and
// can be told to fail its start. It is found by the driver manager like any
// driver class.
#pragma once

#include <string>
#include <vector>

#include "snd/sndDriver.h"
#include "snd/sndHandle.h"
#include "snd/sndSound.h"

namespace snd {

class Module;

class Driver_Test : public Driver {
  HX_CLASS(Driver_Test)
public:
  // Whether the next start succeeds, and the steps _execute was given.
  static bool s_initSucceeds;
  static std::vector<float> s_steps;
  static int s_terminations;

  Driver_Test() : Driver("TestDriver") {}
  // Starts the module as its own start does, on this driver instead of the
  // player's choice: g_snd, the driver manager, the four groups and the
  // sound factory. Null (and g_snd cleared) when that fails.
  static Driver_Test* startModule(snd::Module& module);
  bool _doExecute() const override { return true; }
  bool _initialize() override { return s_initSucceeds; }
  bool _execute(float seconds) override {
    s_steps.push_back(seconds);
    return true;
  }
  bool _terminate() override {
    ++s_terminations;
    return true;
  }
  bool hasHardwareAcceleration() const override { return false; }
  Sound* allocSound() override;
  Handle* allocHandle(const AssetPtr<Sound>& sound, int group) override;
  int createListener() override { return -1; }
  void manageListener(int, const Mat4x4f*) override {}
  void updateListener(int, float) override {}
  void releaseListener(int) override {}
  int createHandleGroup(const char* name, int) override {
    m_groups.push_back({name, 1.0f});
    return int(m_groups.size()) - 1;
  }
  int getHandleGroup(const char* path) override {
    for (size_t i = 0; i < m_groups.size(); ++i)
      if (m_groups[i].name == path) return int(i);
    return -1;
  }
  void releaseHandleGroup(int) override {}
  void setHandleGroupVol(int g, float v, float) override {
    if (g >= 0 && g < int(m_groups.size())) m_groups[size_t(g)].volume = v;
  }
  void setHandleGroupMute(int, bool) override {}
  void setHandleGroupFreq(int, float) override {}
  void setHandleGroupPaused(int, bool) override {}
  float getHandleGroupVol(int g) override { return g >= 0 && g < int(m_groups.size()) ? m_groups[size_t(g)].volume : 1.0f; }
  bool getHandleGroupMute(int) override { return false; }
  float getHandleGroupFreq(int) override { return 1.0f; }
  bool getHandleGroupPaused(int) override { return false; }

  struct Group {
    std::string name;
    float volume;
  };
  std::vector<Group> m_groups;
  // One record a handle made, in the order made: the file and group, and
  // the calls it took ("repeat 0.1", "pause", "resume", "loop on",
  // "loop off", "play", "stop"), kept after the handle is gone.
  struct Record {
    HX_FILE_REF file;
    int group;
    std::vector<std::string> calls;
  };
  std::vector<Record> m_handles;
};

// A sound that loads any file that exists, two seconds long.
class Sound_Test : public Sound {
  HX_CLASS(Sound_Test)
public:
  bool __load(Driver*, HX_FILE_REF file) override { return File::exists(file); }
};

// A handle that is done once it has played for its length after play(),
// and that adds each call it takes to its driver's record.
class Handle_Test : public Handle {
  HX_CLASS(Handle_Test)
public:
  Handle_Test(const AssetPtr<Sound>& sound, int group, Driver_Test* driver);
  bool play() override {
    m_playing = true;
    _record("play");
    return true;
  }
  bool stop() override {
    m_playing = false;
    _record("stop");
    return true;
  }
  bool setRepeatDelay(float seconds) override;
  bool setPaused(bool paused) override {
    _record(paused ? "pause" : "resume");
    return Handle::setPaused(paused);
  }
  bool setLoop(bool loop) override {
    _record(loop ? "loop on" : "loop off");
    return Handle::setLoop(loop);
  }
  bool update(const DeltaTime& dt) override {
    Handle::update(dt);
    if (m_playing && !m_paused) m_played += dt.step;
    if (m_playing && !m_loop && m_played >= 2.0f) m_playing = false;
    return true;
  }
  float getDuration() override { return m_frequency == 0.0f ? 0.0f : 2.0f / m_frequency; }
  bool isDone() override { return !m_playing; }
  bool m_playing = false;
  float m_played = 0.0f;

private:
  void _record(std::string call) { m_test->m_handles[m_record].calls.push_back(std::move(call)); }
  Driver_Test* m_test;
  size_t m_record;
};

}  // namespace snd
