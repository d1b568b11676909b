// The profiler server: a non-blocking TCP server (init flag 0x20 only) that
// a profiling tool subscribes to by data type and interval, and the modules
// that make its packets (CPU use, the DSP graph, voice counts, decoder
// pools), all run on
// the thread that calls the system update. Packets start with a 12-byte
// little-endian header: length, time stamp, type, subtype, version, 0.
#pragma once

#include <cstdint>
#include <vector>

#include "audx.h"

namespace AUDX {

class MemoryTracker;

class SystemI;

class ProfileClient {
 public:
  static constexpr int kSlots = 32;
  static constexpr unsigned int kRequestBytes = 16384;
  struct Slot {
    uint8_t type = 255;
    uint8_t subtype = 0;
    uint32_t interval = 0;
    uint32_t last = 0;
  };

  explicit ProfileClient(int socket) : mSocket(socket) {}
  // Reads the tool's requests, then sends what is queued; a client that
  // vanished or sent a malformed header is marked closed.
  AUDX_RESULT update();
  AUDX_RESULT readData();
  AUDX_RESULT sendData();
  AUDX_RESULT requestDataType(uint8_t type, uint8_t subtype, uint32_t interval);
  // Queues a packet for a subscribed slot whose interval has passed.
  AUDX_RESULT addPacket(const std::vector<uint8_t>& packet, uint32_t stamp);
  void close();

  int mSocket;
  bool mClosed = false;
  std::vector<uint8_t> mSend;
  size_t mSendAt = 0;
  Slot mSlot[kSlots];
};

class Profile {
 public:
  static constexpr int kDefaultPort = 9264;
  ~Profile();
  // Listens on `port` (9264 for 0).
  AUDX_RESULT init(int port);
  // A pass every 50 ms: accept one connection, run the modules, update the
  // clients and drop the closed ones.
  AUDX_RESULT update(SystemI* system, int elapsedMs);
  // Stamps the packet and queues it for every client subscribed to it.
  AUDX_RESULT addPacket(std::vector<uint8_t>& packet);
  // The DSP graph packet (type 1): the mixer's CPU use, then one 49-byte
  // entry per unit in a depth-first walk from the root, a unit reached on
  // several paths listed on each but its inputs walked only the first time.
  static AUDX_RESULT graphPacket(SystemI* system, std::vector<uint8_t>& packet);
  // The decoder pools packet (type 5): units in use and pool sizes.
  static std::vector<uint8_t> decoderPacket(SystemI* system);
  // The header of a packet of `length` bytes.
  static std::vector<uint8_t> packet(uint8_t type, uint8_t version, uint32_t length);
  static void put32(std::vector<uint8_t>& p, size_t at, uint32_t v);
  static void putFloat(std::vector<uint8_t>& p, size_t at, float v);

  int mListen = -1;
  std::vector<ProfileClient*> mClients;
  int mAccumulated = 50;
  // Milliseconds since the server started, by the system update's clock
  // (the audio mixed on the non-real-time outputs), which stamps packets.
  uint32_t mClock = 0;

  // Memory report (category 16): the server's record, once per tally (its
  // clients are not counted).
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  bool mMemoryCounted = false;
};

}  // namespace AUDX
