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
ChannelStateCount gChannelStateCount;

std::mutex& Global_Lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace AUDX
