// The channel record's handle words: a channel handle is a 32-bit value naming
// the system (bits 28..31), the channel's index (16..27) and a reuse stamp
// (0..15; 0 addresses whatever plays in the slot), not an address.
#pragma once

#include <cstdint>

#include "audx.h"

namespace AUDX {

class Channel;
class SystemI;

class ChannelI {
 public:
  static constexpr unsigned int kMaxChannels = 4096;

  // The handle of slot `index` of system `systemIndex` with a stamp.
  static uint32_t makeHandle(int systemIndex, int index, unsigned int stamp) {
    return (static_cast<uint32_t>(systemIndex) << 28) | (static_cast<uint32_t>(index) << 16) | (stamp & 0xFFFFu);
  }
  // The stamp after `stamp`: 1 to 65535, never 0.
  static unsigned int nextStamp(unsigned int stamp) { return stamp >= 0xFFFFu ? 1u : stamp + 1u; }

  ChannelI();
  // Both handle words become the slot's first handle (stamp 1).
  void init(SystemI* system, int index);
  // Starting a play (true) takes the current stamp plus one into both words;
  // a stop (false) takes the last play's stamp plus one into the current word,
  // so the handle the play gave out stops validating.
  void referenceStamp(bool newstamp);
  // The channel a handle names: AUDX_ERR_INVALID_HANDLE for a handle that no
  // longer plays (its channel stopped), AUDX_ERR_CHANNEL_STOLEN once the
  // channel has been played again.
  static AUDX_RESULT validate(Channel* handle, ChannelI** out);

  uint32_t currentHandle() const { return mHandleCurrent; }
  uint32_t issuedHandle() const { return mHandleOriginal; }
  Channel* handle() const { return reinterpret_cast<Channel*>(static_cast<uintptr_t>(mHandleCurrent)); }
  int index() const { return mIndex; }
  SystemI* system() const { return mSystem; }

 private:
  int mIndex;
  SystemI* mSystem;
  uint32_t mHandleOriginal;
  uint32_t mHandleCurrent;
};

}  // namespace AUDX
