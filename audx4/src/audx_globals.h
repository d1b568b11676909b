// The library-wide record: the list of systems, the memory pool, the memory
// type flags, the global system callback and the shared counters.
#pragma once

#include <atomic>
#include <mutex>

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class MemPool;

// Called as (system, type, two data words): type 1 when an allocation failed
// (the text "file (line)" and the size), type 2 when a thread was created
// (its handle and name).
typedef AUDX_RESULT (*SystemCallback)(System* system, int type, void* data1, void* data2);

struct Global {
  // Heads the list of all systems (front: the newest).
  LinkedListNode systemHead;
  MemPool* memPool = nullptr;
  // Systems initialised and not closed.
  int initialisedSystems = 0;
  // Mixed time in milliseconds as 32.32 fixed point, and the millisecond clock
  // read after the last mix (written by the mixer, read by the caller).
  std::atomic<unsigned long long> mixedTime{0};
  std::atomic<unsigned int> lastMixTime{0};
  std::atomic<bool> diskBusy{false};
  SystemCallback systemCallback = nullptr;
  // Masks every memory type before it reaches a callback.
  unsigned int memoryTypeFlags = 0xFFFFFFFFu;
  // Shared by channel variations and the tracker players' random waveforms.
  unsigned int randomSeed = 0;
};

extern Global* gGlobal;

// The library-wide lock for lists shared by every system (the MIDI
// readers' open collections); held only briefly, never across a mix.
std::mutex& Global_Lock();

}  // namespace AUDX
