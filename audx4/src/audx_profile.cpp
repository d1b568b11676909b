// The profiler server, its clients and its CPU, graph, voice and decoder modules.
#include "audx_profile.h"

#include <algorithm>
#include <cstring>

#include "audx_dspcodec.h"
#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// Writes the value least significant byte first whatever the host's byte order, so 163 (0xA3) goes
// out as A3 00 00 00. The four bytes must already exist, since nothing here grows the vector.
void Profile::put32(std::vector<uint8_t>& p, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Profile::putFloat(std::vector<uint8_t>& p, size_t at, float v) {
  // The float travels as its bit pattern, copied without conversion: 1.0f is 0x3F800000 and goes
  // out as 00 00 80 3F.
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  put32(p, at, bits);
}
// The packet starts zero-filled, so a field its module leaves unwritten is sent as 0. The time
// stamp at 4 stays 0 until addPacket fills it, and a module that grows the packet must rewrite the
// length at 0.
std::vector<uint8_t> Profile::packet(uint8_t type, uint8_t version, uint32_t length) {
  std::vector<uint8_t> p(length, 0);
  put32(p, 0, length);
  p[8] = type;
  p[9] = 0;
  p[10] = version;
  return p;
}

AUDX_RESULT Profile::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 16, sizeof(Profile));
  return AUDX_OK;
}

AUDX_RESULT Profile::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mMemoryCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// ProfileClient has no destructor that closes its socket, so close() has to come before the
// delete.
Profile::~Profile() {
  for (ProfileClient* c : mClients) {
    c->close();
    delete c;
  }
  if (mListen != -1) AUDX_OS_Net_Close(mListen);
}

AUDX_RESULT Profile::init(int port) {
  AUDX_RESULT r = AUDX_OS_Net_Init();
  if (r != AUDX_OK) return r;
  return AUDX_OS_Net_Listen(port ? port : kDefaultPort, &mListen);
}

// The clock moves only in update, so the packets of one pass carry the same stamp. A client that
// would block does not keep the packet from the clients after it.
AUDX_RESULT Profile::addPacket(std::vector<uint8_t>& p) {
  const uint32_t stamp = mClock;
  put32(p, 4, stamp);
  for (ProfileClient* c : mClients) {
    AUDX_RESULT r = c->addPacket(p, stamp);
    if (r != AUDX_OK && r != AUDX_ERR_NET_WOULDBLOCK) return r;
  }
  return AUDX_OK;
}

// The clock advances on each call, passes or not, so stamps stay true between passes. The
// accumulator starts at 50, which makes the first call run a pass; with calls 20 ms apart the next
// one comes at 60, and the surplus 10 is dropped.
AUDX_RESULT Profile::update(SystemI* s, int elapsedMs) {
  mClock += static_cast<uint32_t>(elapsedMs);
  mAccumulated += elapsedMs;
  if (mAccumulated <= 49) return AUDX_OK;
  mAccumulated = 0;
  int sock = -1;
  // A new client has no subscriptions yet: its requests are first read in the client update below,
  // so its data starts with a later pass.
  if (AUDX_OS_Net_Accept(mListen, &sock) == AUDX_OK) mClients.push_back(new ProfileClient(sock));
  // CPU: mixer, stream thread, update, geometry thread.
  std::vector<uint8_t> cpu = packet(3, 1, 28);
  float mixer = 0, update = 0;
  s->mMixerTimeStamp.getCPUUsage(&mixer);
  s->mUpdateTimeStamp.getCPUUsage(&update);
  // The floats at 16 and 24 keep the zeros they were made with.
  putFloat(cpu, 12, mixer);
  putFloat(cpu, 20, update);
  AUDX_RESULT r = addPacket(cpu);
  // Voices: device (none of its own), software, emulated, channels.
  std::vector<uint8_t> voices = packet(4, 0, 36);
  if (s->mSoftwarePool) {
    put32(voices, 20, static_cast<uint32_t>(s->mSoftwarePool->mChannelsUsed));
    put32(voices, 24, static_cast<uint32_t>(s->mSoftwarePool->mNumChannels));
  }
  if (s->mEmulatedPool) put32(voices, 28, static_cast<uint32_t>(s->mEmulatedPool->mChannelsUsed));
  put32(voices, 32, static_cast<uint32_t>(s->numChannels()));
  if (r == AUDX_OK) r = addPacket(voices);
  std::vector<uint8_t> decoders = decoderPacket(s);
  if (r == AUDX_OK) r = addPacket(decoders);
  std::vector<uint8_t> graph;
  if (r == AUDX_OK) r = graphPacket(s, graph);
  if (r == AUDX_OK) r = addPacket(graph);
  if (r != AUDX_OK) return r;
  // Clients run after the modules, so what this pass queued can also leave in this pass.
  for (ProfileClient* c : mClients) c->update();
  // Erasing moves the next client into slot i, so the index advances only past a client that is
  // kept.
  for (size_t i = 0; i < mClients.size();) {
    if (mClients[i]->mClosed) {
      mClients[i]->close();
      delete mClients[i];
      mClients.erase(mClients.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  return AUDX_OK;
}

namespace {
// A unit's identity in graph entries: fixed for its lifetime (its address,
// folded into 32 bits).
uint32_t unitIdentity(const DSPI* unit) {
  // Widening to 64 bits first keeps the shift by 36 defined where pointers have 32. Address
  // 0x7F1234567890 gives 0x23456789 ^ 0x7F1 = 0x23456078.
  const uint64_t a = reinterpret_cast<uintptr_t>(unit);
  return static_cast<uint32_t>(a >> 4) ^ static_cast<uint32_t>(a >> 36);
}

// In use: the pool's units less those neither claimed nor still playing.
uint32_t codecsInUse(const DSPCodecPool& pool) {
  // Idle needs three things at once: unclaimed, a unit present, and that unit finished. A released
  // unit still sounding therefore counts as in use.
  uint32_t idle = 0;
  for (int i = 0; i < pool.mNumUnits; ++i)
    if (!pool.mInUse[i] && pool.mUnit[i] && (pool.mUnit[i]->flags() & DSPI::kFlagFinished)) ++idle;
  return static_cast<uint32_t>(pool.mNumUnits) - idle;
}
}  // namespace

std::vector<uint8_t> Profile::decoderPacket(SystemI* s) {
  std::vector<uint8_t> p = packet(5, 0, 44);
  put32(p, 12, codecsInUse(s->mPoolMPEG));
  put32(p, 16, static_cast<uint32_t>(s->mPoolMPEG.mNumUnits));
  put32(p, 20, codecsInUse(s->mPoolADPCM));
  put32(p, 24, static_cast<uint32_t>(s->mPoolADPCM.mNumUnits));
  return p;
}

// Without a sound card the packet is just the 16 bytes of header and mixer use, whose length is
// already right.
AUDX_RESULT Profile::graphPacket(SystemI* s, std::vector<uint8_t>& p) {
  constexpr size_t kEntry = 49;
  p = packet(1, 1, 16);
  float mixer = 0;
  s->mMixerTimeStamp.getCPUUsage(&mixer);
  putFloat(p, 12, mixer / 100.0f);
  if (!s->mSoundCard) return AUDX_OK;
  // The graph is read with edits and the mixer kept out (the connection
  // section before the DSP one, as everywhere).
  if (s->mConnectionCrit) AUDX_OS_CriticalSection_Enter(s->mConnectionCrit);
  s->lockDSP();
  std::vector<DSPI*> stack{s->mSoundCard};
  std::vector<uint32_t> listed;
  while (!stack.empty()) {
    DSPI* u = stack.back();
    stack.pop_back();
    const uint32_t id = unitIdentity(u);
    // Entry layout: identity at 0, name at 4, input count at 36, active flag at 40, tree level at
    // 41, CPU use at 45. The odd offsets are no problem because put32 stores single bytes.
    const size_t at = p.size();
    p.resize(at + kEntry, 0);
    put32(p, at, id);
    std::memcpy(&p[at + 4], u->mDescription.name, 32);
    put32(p, at + 36, static_cast<uint32_t>(u->mNumInputs));
    const bool active = (u->flags() & DSPI::kFlagActive) != 0;
    p[at + 40] = active ? 1 : 0;
    // Going through int32_t keeps the sign, so a level of -1 is sent as FF FF FF FF.
    put32(p, at + 41, static_cast<uint32_t>(static_cast<int32_t>(u->mTreeLevel)));
    put32(p, at + 45, active ? u->mCPUUsage : 0u);
    // The entry is already written when the check is made; a repeat only skips the inputs, which
    // also keeps shared branches from being walked again.
    bool seen = false;
    for (uint32_t other : listed) seen = seen || other == id;
    listed.push_back(id);
    if (seen) continue;
    // Inputs pushed last to first, so the first is walked next.
    const size_t mark = stack.size();
    // The list is circular with its head as end mark, so a unit without inputs pushes nothing.
    // Inputs A, B, C are reversed to C, B, A above the mark, and A is popped first.
    for (LinkedListNode* n = u->mInputHead.next; n != &u->mInputHead; n = n->next)
      stack.push_back(static_cast<DSPConnectionI*>(n->data)->mInputUnit);
    std::reverse(stack.begin() + static_cast<long>(mark), stack.end());
  }
  s->unlockDSP();
  if (s->mConnectionCrit) AUDX_OS_CriticalSection_Leave(s->mConnectionCrit);
  // The entries were appended after the header was made, so the length is set again: three units
  // give 16 + 3 * 49 = 163.
  put32(p, 0, static_cast<uint32_t>(p.size()));
  return AUDX_OK;
}

// Can be called repeatedly: the socket is closed once and then forgotten.
void ProfileClient::close() {
  if (mSocket != -1) AUDX_OS_Net_Close(mSocket);
  mSocket = -1;
  mClosed = true;
}

// Type 255 marks a free slot. A repeated request changes the interval of its slot, interval 0
// frees it, and a new subscription with no slot free is dropped while still returning AUDX_OK.
AUDX_RESULT ProfileClient::requestDataType(uint8_t type, uint8_t subtype, uint32_t interval) {
  for (Slot& s : mSlot)
    if (s.type == type && s.subtype == subtype) {
      s.interval = interval;
      if (interval == 0) s.type = 255;
      return AUDX_OK;
    }
  if (interval == 0) return AUDX_OK;
  for (Slot& s : mSlot)
    if (s.type == 255) {
      s = Slot{type, subtype, interval, 0};
      return AUDX_OK;
    }
  return AUDX_OK;
}

AUDX_RESULT ProfileClient::addPacket(const std::vector<uint8_t>& p, uint32_t stamp) {
  if (mClosed) return AUDX_OK;
  for (Slot& s : mSlot) {
    if (s.type != p[8] || s.subtype != p[9]) continue;
    // Unsigned subtraction stays right when the clock wraps. With interval 100 and last 1000,
    // stamp 1100 is held back and 1101 is queued.
    if (stamp - s.last <= s.interval) return AUDX_OK;
    s.last = stamp;
    mSend.insert(mSend.end(), p.begin(), p.end());
    return AUDX_OK;
  }
  return AUDX_OK;
}

// Sends in pieces of at most 16384 bytes, so 40000 go as 16384, 16384 and 7232. If the socket
// blocks, mSendAt keeps the place for the next pass, and new packets join behind the unsent rest.
AUDX_RESULT ProfileClient::sendData() {
  while (!mClosed && mSendAt < mSend.size()) {
    unsigned int piece = static_cast<unsigned int>(std::min<size_t>(mSend.size() - mSendAt, 16384));
    unsigned int written = 0;
    AUDX_RESULT r = AUDX_OS_Net_Write(mSocket, mSend.data() + mSendAt, piece, &written);
    mSendAt += written;
    if (r != AUDX_OK) return r;
  }
  mSend.clear();
  mSendAt = 0;
  return AUDX_OK;
}

AUDX_RESULT ProfileClient::readData() {
  while (!mClosed) {
    uint8_t header[12];
    unsigned int got = 0;
    AUDX_RESULT r = AUDX_OS_Net_Read(mSocket, header, 12, &got);
    // Nothing waiting is the normal way out of the loop; a header that arrives only in part closes
    // the client.
    if (r == AUDX_ERR_NET_WOULDBLOCK && got == 0) return AUDX_OK;
    if (r != AUDX_OK || got < 12) {
      mClosed = true;
      return AUDX_OK;
    }
    const uint32_t length = header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    // The limits keep the body between 1 and 16372 bytes, so the subtraction below cannot wrap and
    // a client cannot ask for a huge buffer.
    if (length < 13 || length > kRequestBytes) {
      mClosed = true;
      return AUDX_OK;
    }
    std::vector<uint8_t> body(length - 12);
    size_t have = 0;
    // The body may trail its header, so it is read in up to 1000 tries with a 1 ms sleep when none
    // is there.
    for (int tries = 0; have < body.size() && tries < 1000; ++tries) {
      unsigned int n = 0;
      r = AUDX_OS_Net_Read(mSocket, body.data() + have, static_cast<unsigned int>(body.size() - have), &n);
      have += n;
      if (r == AUDX_ERR_NET_WOULDBLOCK) {
        AUDX_OS_Time_Sleep(1);
        continue;
      }
      if (r != AUDX_OK) break;
    }
    if (have < body.size()) {
      mClosed = true;
      return AUDX_OK;
    }
    // A request names its type, subtype and a 4-byte interval: one shorter
    // than 18 bytes lacks them and is ignored, never read past its end.
    if (header[8] == 0 && header[9] == 0 && length >= 18)
      requestDataType(body[0], body[1],
                      body[2] | (body[3] << 8) | (body[4] << 16) | (static_cast<uint32_t>(body[5]) << 24));
  }
  return AUDX_OK;
}

// A read failure shows up as mClosed, which stops sendData; a full socket leaves the client open
// to go on next pass.
AUDX_RESULT ProfileClient::update() {
  if (mClosed) return AUDX_OK;
  readData();
  AUDX_RESULT r = sendData();
  if (r != AUDX_OK && r != AUDX_ERR_NET_WOULDBLOCK) mClosed = true;
  return AUDX_OK;
}

}  // namespace AUDX
