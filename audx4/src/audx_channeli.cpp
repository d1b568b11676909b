// Channel handle words and the handle check.
#include "audx_channeli.h"

#include "audx_globals.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
void channelStateChanged() { gChannelStateCount.value.fetch_add(1); }
}  // namespace

void ChannelI::noteVoicesMoved() { channelStateChanged(); }

ChannelI::ChannelI() : mIndex(0), mSystem(nullptr), mHandleOriginal(0), mHandleCurrent(0) {}

void ChannelI::init(SystemI* system, int index) {
  mSystem = system;
  mIndex = index;
  mHandleOriginal = mHandleCurrent = makeHandle(system ? system->index() : 0, index, 1);
  channelStateChanged();
}

AUDX_RESULT ChannelI::setUserData(void* data) {
  mUserData = data;
  channelStateChanged();
  return AUDX_OK;
}

void ChannelI::referenceStamp(bool newstamp) {
  uint32_t base = mHandleCurrent & 0xFFFF0000u;
  if (newstamp) {
    mHandleCurrent = base | nextStamp(mHandleCurrent & 0xFFFFu);
    mHandleOriginal = mHandleCurrent;
  } else {
    mHandleCurrent = base | nextStamp(mHandleOriginal & 0xFFFFu);
  }
  channelStateChanged();
}

AUDX_RESULT ChannelI::validate(Channel* handle, ChannelI** out) {
  uint32_t h = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
  int systemIndex = static_cast<int>(h >> 28);
  unsigned int index = (h >> 16) & 0xFFFu;
  unsigned int stamp = h & 0xFFFFu;
  if (!out) return AUDX_ERR_INVALID_PARAM;
  *out = nullptr;
  SystemI* system = nullptr;
  if (SystemI::getInstance(systemIndex, &system) != AUDX_OK) return AUDX_ERR_INVALID_HANDLE;
  if (!system->channel(0) || system->numChannels() <= 0) return AUDX_ERR_UNINITIALIZED;
  if (index >= static_cast<unsigned int>(system->numChannels())) return AUDX_ERR_INVALID_HANDLE;
  ChannelI* c = system->channel(static_cast<int>(index));
  if (stamp == 0 || h == c->mHandleCurrent) {
    *out = c;
    return AUDX_OK;
  }
  // Stamps run 1 to 65535 and skip 0, so how far the channel's stamp is ahead
  // is counted around that cycle: 65535 then 1 is one step, not a wrap to a
  // far-off value.
  unsigned int current = c->mHandleCurrent & 0xFFFFu;
  unsigned int behind = (current + 0xFFFFu - stamp) % 0xFFFFu;
  return behind > 1 ? AUDX_ERR_CHANNEL_STOLEN : AUDX_ERR_INVALID_HANDLE;
}

}  // namespace AUDX
