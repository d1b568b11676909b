// The library-wide record and the memory pool it points at, both static
// storage set up before the program's main code runs.
#include "audx_globals.h"

#include "audx_memory.h"

namespace AUDX {

namespace {
MemPool sMemPool;
Global sGlobal{.systemHead = {}, .memPool = &sMemPool};
}  // namespace

Global* gGlobal = &sGlobal;
// Moves on with every change of a channel's handle word or user data and
// every close of a system's channels (AUDX_Channel_GetStateCount).
ChannelStateCount gChannelStateCount;

std::mutex& Global_Lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace AUDX
