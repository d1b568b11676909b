// The sound library's platform layer: threads, locks, semaphores, clocks,
// files and sockets.
// Thread-checked: a case here starts a thread (see tw_test in cmake/Tarnwick.cmake).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "audx_os.h"
#include "audx_thread.h"
#include "support/TestEnv.h"

namespace {

struct Counter {
  std::atomic<int> turns{0};
};

AUDX_RESULT countTurn(void* data) {
  static_cast<Counter*>(data)->turns.fetch_add(1);
  return AUDX_OK;
}

TEST(AudxThread, StartsWakesAndClosesAThreadAndRefusesPriorityFour) {
  Counter c;
  AUDX::Thread t;
  ASSERT_EQ(t.initThread("woken", countTurn, &c, AUDX_THREAD_PRIORITY_HIGH, nullptr, 0, true, 0, nullptr), AUDX_OK);
  EXPECT_TRUE(t.isRunning());  // running before initThread returned
  EXPECT_EQ(c.turns.load(), 0);  // waits for its wake-up
  for (int i = 0; i < 3; ++i) ASSERT_EQ(t.wakeupThread(), AUDX_OK);
  for (int i = 0; i < 2000 && c.turns.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(c.turns.load(), 3);
  EXPECT_EQ(t.closeThread(), AUDX_OK);
  EXPECT_FALSE(t.isRunning());
  EXPECT_EQ(c.turns.load(), 3);  // the wake-up of the close runs no turn

  AUDX::Thread bad;
  EXPECT_EQ(bad.initThread("bad", countTurn, &c, static_cast<AUDX_THREAD_PRIORITY>(4), nullptr, 0, false, 1, nullptr),
            AUDX_ERR_INVALID_PARAM);
  EXPECT_FALSE(bad.isRunning());
  EXPECT_EQ(bad.closeThread(), AUDX_OK);
}

// The scheduler's time slice of the calling thread (ns), as the kernel
// shows it; -1 when it shows none (a kernel before slices could be asked).
long long ownSlice() {
  FILE* f = std::fopen("/proc/thread-self/sched", "r");
  if (!f) return -1;
  char line[256];
  long long slice = -1;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "se.slice : %lld", &slice) == 1) break;
  std::fclose(f);
  return slice;
}

std::atomic<long long> gSlice{0};
AUDX_RESULT readSlice(void*) {
  gSlice = ownSlice();
  return AUDX_OK;
}

// At ordinary scheduling (as every test runs: no real-time priority), the
// sound library's high-priority threads ask a short time slice, which a fair
// scheduler lets preempt busy threads soon after a wake; the others keep
// the default.
TEST(AudxThread, HighPriorityThreadsAtOrdinarySchedulingAskAShortSlice) {
  if (ownSlice() < 0) GTEST_SKIP() << "this kernel shows no time slices";
  struct Case {
    AUDX_THREAD_PRIORITY priority;
    bool shortSlice;
  };
  const Case cases[] = {{AUDX_THREAD_PRIORITY_NORMAL, false}, {AUDX_THREAD_PRIORITY_LOW, false},
                        {AUDX_THREAD_PRIORITY_HIGH, true}, {AUDX_THREAD_PRIORITY_CRITICAL, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.priority);
    gSlice = 0;
    AUDX::Thread t;
    ASSERT_EQ(t.initThread("slice", readSlice, nullptr, c.priority, nullptr, 0, true, 0, nullptr), AUDX_OK);
    ASSERT_EQ(t.wakeupThread(), AUDX_OK);
    for (int i = 0; i < 2000 && gSlice.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(t.closeThread(), AUDX_OK);
    if (c.shortSlice)
      EXPECT_EQ(gSlice.load(), 1000000);
    else
      EXPECT_NE(gSlice.load(), 1000000);
  }
}

// A thread with neither callback nor override runs the base's empty turn at
// its sleep period until closed.
TEST(AudxThread, APlainThreadSleepsBetweenEmptyTurnsUntilClosed) {
  AUDX::Thread t;
  ASSERT_EQ(t.initThread(nullptr, nullptr, nullptr, AUDX_THREAD_PRIORITY_NORMAL, nullptr, 0, false, 2, nullptr), AUDX_OK);
  EXPECT_STREQ(t.name(), "?????");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(t.closeThread(), AUDX_OK);
}

TEST(AudxOs, CriticalSectionsAreRecursiveAndSemaphoresCrossThreads) {
  AUDX_OS_CRITICALSECTION* crit = nullptr;
  ASSERT_EQ(AUDX_OS_CriticalSection_Create(&crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Enter(crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Enter(crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Leave(crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Leave(crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Free(crit), AUDX_OK);
  EXPECT_EQ(AUDX_OS_CriticalSection_Create(nullptr), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(AUDX_OS_CriticalSection_Enter(nullptr), AUDX_ERR_INVALID_PARAM);

  AUDX_OS_SEMAPHORE* ping = nullptr;
  AUDX_OS_SEMAPHORE* pong = nullptr;
  ASSERT_EQ(AUDX_OS_Semaphore_Create(&ping), AUDX_OK);
  ASSERT_EQ(AUDX_OS_Semaphore_Create(&pong), AUDX_OK);
  int shared = 0;
  std::thread other([&] {
    for (int i = 0; i < 100; ++i) {
      AUDX_OS_Semaphore_Wait(ping);
      ++shared;
      AUDX_OS_Semaphore_Signal(pong);
    }
  });
  for (int i = 0; i < 100; ++i) {
    AUDX_OS_Semaphore_Signal(ping);
    AUDX_OS_Semaphore_Wait(pong);
  }
  other.join();
  EXPECT_EQ(shared, 100);
  EXPECT_EQ(AUDX_OS_Semaphore_Free(ping), AUDX_OK);
  EXPECT_EQ(AUDX_OS_Semaphore_Free(pong), AUDX_OK);
  EXPECT_EQ(AUDX_OS_Semaphore_Create(nullptr), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(AUDX_OS_Semaphore_Wait(nullptr), AUDX_ERR_INVALID_PARAM);
}

// The clocks count from the process's first reading in whole units, wrap at
// 2^32, and every step is an unsigned difference: a machine up for weeks
// steps by 1 ms as on its first day.
TEST(AudxOs, ClocksWrapAtTwoToThe32AndStepByUnsignedDifferences) {
  struct Case {
    unsigned long long ns;
    unsigned long long unit;
    unsigned int expected;
  };
  const Case cases[] = {
      {0, 1000000, 0},
      {4294967295ull * 1000000ull, 1000000, 4294967295u},
      {4294967296ull * 1000000ull, 1000000, 0},
      {(4294967296ull + 5) * 1000000ull + 999999, 1000000, 5},
      {4294967296ull * 1000ull + 1999, 1000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ns);
    EXPECT_EQ(AUDX_OS_Time_FromNanoseconds(c.ns, c.unit), c.expected);
  }
  unsigned long long weeks = 21ull * 24 * 3600 * 1000000000ull;  // three weeks in ns
  unsigned int a = AUDX_OS_Time_FromNanoseconds(weeks, 1000000);
  unsigned int b = AUDX_OS_Time_FromNanoseconds(weeks + 1000000, 1000000);
  EXPECT_EQ(b - a, 1u);
  unsigned int beforeWrap = AUDX_OS_Time_FromNanoseconds(4294967295ull * 1000, 1000);
  unsigned int afterWrap = AUDX_OS_Time_FromNanoseconds(4294967297ull * 1000, 1000);
  EXPECT_EQ(afterWrap - beforeWrap, 2u);

  unsigned int ms0 = 0, ms1 = 0;
  ASSERT_EQ(AUDX_OS_Time_GetMs(&ms0), AUDX_OK);
  AUDX_OS_Time_Sleep(5);
  ASSERT_EQ(AUDX_OS_Time_GetMs(&ms1), AUDX_OK);
  EXPECT_GE(ms1 - ms0, 5u);
  EXPECT_LT(ms1 - ms0, 5000u);
  EXPECT_EQ(AUDX_OS_Time_GetNs(nullptr), AUDX_ERR_INVALID_PARAM);
}

TEST(AudxOs, AFileReadReachingTheEndDeliversItsBytesAndSaysEof) {
  std::string path = twtest::freshDir("audx_read") + "/data.bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("0123456789", f);
  std::fclose(f);

  void* h = nullptr;
  unsigned int size = 0;
  ASSERT_EQ(AUDX_OS_File_Open(path.c_str(), "rb", 0, &size, &h), AUDX_OK);
  EXPECT_EQ(size, 10u);
  char buf[16] = {};
  unsigned int got = 0;
  EXPECT_EQ(AUDX_OS_File_Read(h, buf, 4, &got), AUDX_OK);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(AUDX_OS_File_Read(h, buf, 16, &got), AUDX_ERR_FILE_EOF);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(buf, 6), "456789");
  EXPECT_EQ(AUDX_OS_File_Seek(h, 8), AUDX_OK);
  EXPECT_EQ(AUDX_OS_File_Read(h, buf, 2, &got), AUDX_OK);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(AUDX_OS_File_Close(h), AUDX_OK);
  EXPECT_EQ(AUDX_OS_File_Read(nullptr, buf, 1, &got), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(AUDX_OS_File_Open((path + ".missing").c_str(), "rb", 0, nullptr, &h), AUDX_ERR_FILE_NOTFOUND);
  EXPECT_EQ(h, nullptr);

  // The same file named in 16-bit units opens; bad 16-bit names do not.
  std::u16string wide(path.begin(), path.end());
  ASSERT_EQ(AUDX_OS_File_Open(reinterpret_cast<const char*>(wide.c_str()), "rb", 1, &size, &h), AUDX_OK);
  AUDX_OS_File_Close(h);
  std::u16string lone = wide;
  lone[1] = 0xD800;
  std::u16string long_(600, u'a');
  const char16_t unterminated[4] = {u'a', u'b', u'c', u'd'};
  EXPECT_EQ(AUDX_OS_File_Open(reinterpret_cast<const char*>(lone.c_str()), "rb", 1, nullptr, &h), AUDX_ERR_FILE_NOTFOUND);
  EXPECT_EQ(AUDX_OS_File_Open(reinterpret_cast<const char*>(long_.c_str()), "rb", 1, nullptr, &h), AUDX_ERR_FILE_NOTFOUND);
  char out[4];
  EXPECT_FALSE(AUDX_OS_Utf16ToUtf8(reinterpret_cast<const unsigned short*>(unterminated), out, sizeof out));
}

TEST(AudxOs, SixteenBitNamesBecomeUtf8WithSurrogatePairs) {
  const char16_t name[] = {u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
  char out[32];
  ASSERT_TRUE(AUDX_OS_Utf16ToUtf8(reinterpret_cast<const unsigned short*>(name), out, sizeof out));
  EXPECT_STREQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  const char16_t lowFirst[] = {0xDE00, u'a', 0};
  EXPECT_FALSE(AUDX_OS_Utf16ToUtf8(reinterpret_cast<const unsigned short*>(lowFirst), out, sizeof out));
}

// A pair of connected loopback sockets.
struct SocketPair {
  int listen = -1, client = -1, server = -1;
  SocketPair() {
    EXPECT_EQ(AUDX_OS_Net_Listen(0, &listen), AUDX_OK);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(listen, reinterpret_cast<sockaddr*>(&addr), &len);
    int port = ntohs(addr.sin_port);
    EXPECT_EQ(AUDX_OS_Net_Connect("127.0.0.1", port, &client), AUDX_OK);
    for (int i = 0; i < 1000; ++i) {
      if (AUDX_OS_Net_Accept(listen, &server) == AUDX_OK) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_NE(server, -1);
  }
  ~SocketPair() {
    AUDX_OS_Net_Close(client);
    AUDX_OS_Net_Close(server);
    AUDX_OS_Net_Close(listen);
  }
};

TEST(AudxNet, AcceptWithNothingPendingWouldBlockAndLinesLoseTheirCarriageReturn) {
  ASSERT_EQ(AUDX_OS_Net_Init(), AUDX_OK);
  SocketPair p;
  int none = 1234;
  EXPECT_EQ(AUDX_OS_Net_Accept(p.listen, &none), AUDX_ERR_NET_WOULDBLOCK);
  EXPECT_EQ(none, 1234);
  EXPECT_EQ(AUDX_OS_Net_Accept(-1, &none), AUDX_ERR_NET_SOCKET_ERROR);

  struct Case {
    unsigned int size;
    const char* line;
  };
  const Case cases[] = {{16, "abc"}, {3, "ab"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    unsigned int sent = 0;
    ASSERT_EQ(AUDX_OS_Net_Write(p.client, "abc\r\n", 5, &sent), AUDX_OK);
    EXPECT_EQ(sent, 5u);
    // The accepted socket is non-blocking: wait for the bytes to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    char buf[16];
    EXPECT_EQ(AUDX_OS_Net_ReadLine(p.server, buf, c.size), AUDX_OK);
    EXPECT_STREQ(buf, c.line);
  }
  char buf[4];
  EXPECT_EQ(AUDX_OS_Net_ReadLine(p.server, buf, sizeof buf), AUDX_ERR_NET_WOULDBLOCK);
  EXPECT_EQ(AUDX_OS_Net_ReadLine(p.server, nullptr, 4), AUDX_ERR_INVALID_PARAM);
  EXPECT_EQ(AUDX_OS_Net_Shutdown(), AUDX_OK);
}

TEST(AudxNet, AConnectToAClosedPortFailsInTimeAndASendToAClosedPeerKeepsTheProcess) {
  int port = 0;
  {
    int probe = -1;
    ASSERT_EQ(AUDX_OS_Net_Listen(0, &probe), AUDX_OK);
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    AUDX_OS_Net_Close(probe);
  }
  int sock = -1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(AUDX_OS_Net_Connect("127.0.0.1", port, &sock), AUDX_ERR_NET_CONNECT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_EQ(sock, -1);
  EXPECT_EQ(AUDX_OS_Net_Connect("no-such-host.invalid", port, &sock), AUDX_ERR_NET_URL);

  SocketPair p;
  AUDX_OS_Net_Close(p.server);
  p.server = -1;
  std::string chunk(65536, 'x');
  AUDX_RESULT r = AUDX_OK;
  unsigned int sent = 0;
  // The first sends may land in the socket's buffer; a later one meets the
  // closed peer and answers an error instead of a signal.
  for (int i = 0; i < 64 && r == AUDX_OK; ++i) r = AUDX_OS_Net_Write(p.client, chunk.data(), chunk.size(), &sent);
  EXPECT_EQ(r, AUDX_ERR_NET_SOCKET_ERROR);
  EXPECT_EQ(AUDX_OS_Net_Write(-1, "x", 1, &sent), AUDX_ERR_NET_SOCKET_ERROR);
  EXPECT_EQ(AUDX_OS_Net_Write(p.client, "x", 0, &sent), AUDX_ERR_INVALID_PARAM);
}

TEST(AudxTimeStamp, BusyTimeOverThePeriodSmoothedAndAStampOutAloneDecays) {
  AUDX::TimeStamp ts;
  float cpu = -1;
  // Busy 250 us of every 1,000 us: the smoothed figure settles at 25 %.
  unsigned int now = 4294967295u - 20000;  // across the clock's wrap
  for (int i = 0; i < 400; ++i) {
    ts.stampInAt(now);
    ts.stampOutAt(now + 250, 95);
    now += 1000;
  }
  ASSERT_EQ(ts.getCPUUsage(&cpu), AUDX_OK);
  EXPECT_NEAR(cpu, 25.0f, 0.5f);
  float before = cpu;
  ts.stampOutAt(now, 95);
  ts.getCPUUsage(&cpu);
  EXPECT_NEAR(cpu, before * 0.95f, 0.01f);
  ts.stampOutAt(now + 1000, 95);
  ts.getCPUUsage(&cpu);
  EXPECT_NEAR(cpu, before * 0.95f * 0.95f, 0.01f);
  EXPECT_EQ(ts.getCPUUsage(nullptr), AUDX_ERR_INVALID_PARAM);

  // Paused time does not count as busy.
  AUDX::TimeStamp paused;
  for (int i = 0; i < 400; ++i) {
    paused.stampInAt(now);
    paused.setPausedAt(true, now + 100);
    paused.setPausedAt(false, now + 600);
    paused.stampOutAt(now + 700, 95);
    now += 1000;
  }
  paused.getCPUUsage(&cpu);
  EXPECT_NEAR(cpu, 20.0f, 0.5f);
}

}  // namespace
