// The sound module of a headless program: started on the library's
// non-real-time no-sound output, whose mixing advances one block a frame, so
// a run with sound repeats exactly. The module runs (as g_snd) while the
// object lives; without a driver g_snd stays null and the run is silent.
#pragma once

#include "snd/sndModule.h"

namespace snd {

class HeadlessSound {
public:
  HeadlessSound();
  ~HeadlessSound();
  HeadlessSound(const HeadlessSound&) = delete;
  HeadlessSound& operator=(const HeadlessSound&) = delete;

  Module* get() const { return m_module; }
  Module* operator->() const { return m_module; }
  bool running() const { return m_running; }

private:
  Module* m_module;
  bool m_running = false;
  int m_previousOutput;
};

}  // namespace snd
