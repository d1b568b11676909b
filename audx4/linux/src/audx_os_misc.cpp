// The sound library's platform calls on Linux: the C allocator, stdio files,
// the monotonic clock, pthreads (the sound threads asking real-time
// priority, or else short time slices), recursive mutexes, unnamed
// semaphores and IPv4 sockets.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"

// Turns C library and kernel calls into result codes and opaque handles: a file handle is a FILE
// pointer, a thread handle a pthread_t, a socket its descriptor with -1 for none. Locks and
// semaphores come from the library's memory pool, except the pool's own lock, which sits in static
// storage. AUDX_OS_Net_Init makes the lock that AUDX_OS_Net_Connect holds around name lookups, and
// AUDX_OS_Net_Shutdown frees it, so connects belong between the two. Listening and accepted
// sockets do not block, while connected ones block with a receive timeout; the same read and write
// calls serve both.
struct AUDX_OS_CRITICALSECTION {
  pthread_mutex_t mutex;
};

struct AUDX_OS_SEMAPHORE {
  sem_t sem;
};

const unsigned int gSizeofCriticalSection = sizeof(AUDX_OS_CRITICALSECTION);
const unsigned int gSizeofSemaphore = sizeof(AUDX_OS_SEMAPHORE);
// Milliseconds. AUDX_OS_Net_Connect reads it for the wait to connect and again for the socket's
// receive timeout, so a change affects later connections and not open ones.
unsigned int AUDX_Net_Timeout = 5000;

namespace {

// The one static block that holds the memory pool's own lock.
alignas(AUDX_OS_CRITICALSECTION) unsigned char gMemoryCrit[sizeof(AUDX_OS_CRITICALSECTION)];

// The lock pointer is non-null exactly while initialised is true. Nothing guards these fields
// themselves, so init and shutdown must not overlap each other or a connect.
struct NetState {
  bool initialised = false;
  AUDX_OS_CRITICALSECTION* resolverCrit = nullptr;
};
NetState gNet;

unsigned long long monotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<unsigned long long>(ts.tv_sec) * 1000000000ull + static_cast<unsigned long long>(ts.tv_nsec);
}

// The clocks count from the first reading the library takes.
unsigned long long clockStartNs() {
  // A function-local static is initialised once even when several threads arrive together, so both
  // clocks count from the same start.
  static const unsigned long long start = monotonicNs();
  return start;
}

// Changes the one flag and writes the others back as they were. On false the descriptor is still
// open and the caller's to close.
bool setNonBlocking(int fd, bool on) {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

// A blocking socket whose receive timeout has run out reports EAGAIN too, so a timed-out read
// counts as would-block.
bool wouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace

// malloc(0) may return null; asking for one byte instead keeps null meaning failure alone.
void* AUDX_OS_Memory_Alloc(unsigned int size, unsigned int) { return std::malloc(size ? size : 1); }
// A size of zero could make realloc free the block, hence the one byte. When this returns null the
// old block is still valid and still the caller's.
void* AUDX_OS_Memory_Realloc(void* ptr, unsigned int size, unsigned int) { return std::realloc(ptr, size ? size : 1); }
void AUDX_OS_Memory_Free(void* ptr, unsigned int) { std::free(ptr); }

// Fails on unpaired surrogates and on names that do not fit. After a failure the buffer may hold a
// partial name without a terminator, so it must not be used.
bool AUDX_OS_Utf16ToUtf8(const unsigned short* name, char* out, unsigned int outSize) {
  if (!name || !out || outSize == 0) return false;
  unsigned int n = 0;
  auto put = [&](unsigned int byte) {
    // One byte stays reserved for the terminator: with outSize 4, three bytes fit and the fourth
    // is refused.
    if (n + 1 >= outSize) return false;
    out[n++] = static_cast<char>(byte);
    return true;
  };
  for (unsigned int i = 0;; ++i) {
    // A name longer than the buffer can hold has run out of room before its
    // terminator; reading on would leave the caller's string.
    if (i >= outSize) return false;
    unsigned int u = name[i];
    if (u == 0) break;
    unsigned int cp = u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // Reading one unit ahead stays inside the string, because name[i] was not the terminator. If
      // the next unit is the terminator, it fails the range test below.
      unsigned int lo = name[i + 1];
      if (lo < 0xDC00 || lo > 0xDFFF) return false;
      // For the pair D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which is
      // written below as F0 9F 98 80.
      cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
    // The && chains stop at the first byte that does not fit. As an example of the three-byte
    // case, 0x20AC becomes E2 82 AC.
    bool ok;
    if (cp < 0x80)
      ok = put(cp);
    else if (cp < 0x800)
      ok = put(0xC0 | (cp >> 6)) && put(0x80 | (cp & 0x3F));
    else if (cp < 0x10000)
      ok = put(0xE0 | (cp >> 12)) && put(0x80 | ((cp >> 6) & 0x3F)) && put(0x80 | (cp & 0x3F));
    else
      ok = put(0xF0 | (cp >> 18)) && put(0x80 | ((cp >> 12) & 0x3F)) && put(0x80 | ((cp >> 6) & 0x3F)) &&
           put(0x80 | (cp & 0x3F));
    if (!ok) return false;
  }
  out[n] = 0;
  return true;
}

AUDX_RESULT AUDX_OS_File_Open(const char* name, const char* mode, int unicode, unsigned int* filesize, void** handle) {
  if (!name || !mode || !handle) return AUDX_ERR_INVALID_PARAM;
  *handle = nullptr;
  char utf8[512];
  const char* path = name;
  if (unicode) {
    // The local buffer limits a converted path to 511 bytes; a longer or malformed name is
    // answered as a file not found.
    if (!AUDX_OS_Utf16ToUtf8(reinterpret_cast<const unsigned short*>(name), utf8, sizeof utf8))
      return AUDX_ERR_FILE_NOTFOUND;
    path = utf8;
  }
  FILE* f = std::fopen(path, mode);
  if (!f) return AUDX_ERR_FILE_NOTFOUND;
  // The size is found by seeking to the end and back, so reading begins at the first byte. A
  // stream that cannot tell its position gives size 0.
  if (filesize) {
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    *filesize = size > 0 ? static_cast<unsigned int>(size) : 0;
  }
  *handle = f;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_File_Close(void* handle) {
  if (handle) std::fclose(static_cast<FILE*>(handle));
  return AUDX_OK;
}

// Does nothing: a read already running goes on to its own end.
AUDX_RESULT AUDX_OS_File_Cancel(void*) { return AUDX_OK; }

// The count is stored before the result is chosen, so a short last read delivers data together
// with AUDX_ERR_FILE_EOF. A 10-byte file read in fours gives 4, 4 and then 2 with that code;
// callers must use the count before treating it as the end.
AUDX_RESULT AUDX_OS_File_Read(void* handle, void* buffer, unsigned int size, unsigned int* read) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  FILE* f = static_cast<FILE*>(handle);
  size_t got = std::fread(buffer, 1, size, f);
  if (read) *read = static_cast<unsigned int>(got);
  if (std::feof(f)) return AUDX_ERR_FILE_EOF;
  if (std::ferror(f)) return AUDX_ERR_FILE_BAD;
  return AUDX_OK;
}

// A successful fseek also clears the stream's end-of-file mark, so reads work again after
// AUDX_ERR_FILE_EOF.
AUDX_RESULT AUDX_OS_File_Seek(void* handle, unsigned int position) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  return std::fseek(static_cast<FILE*>(handle), static_cast<long>(position), SEEK_SET) == 0 ? AUDX_OK
                                                                                             : AUDX_ERR_FILE_BAD;
}

// Divides first and then keeps the low 32 bits: 2,500,000 ns at 1,000,000 a unit is 2.
// Milliseconds wrap after about 49.7 days and microseconds after about 71.6 minutes, so compare
// times by unsigned subtraction.
unsigned int AUDX_OS_Time_FromNanoseconds(unsigned long long ns, unsigned long long nsPerUnit) {
  return static_cast<unsigned int>(ns / nsPerUnit);
}

AUDX_RESULT AUDX_OS_Time_GetMs(unsigned int* ms) {
  if (!ms) return AUDX_ERR_INVALID_PARAM;
  // The start is taken in its own statement. Inside the subtraction the order of the two readings
  // would be unspecified, and the first call could subtract a later start from an earlier time and
  // wrap.
  unsigned long long start = clockStartNs();
  *ms = AUDX_OS_Time_FromNanoseconds(monotonicNs() - start, 1000000ull);
  return AUDX_OK;
}

// The result is in microseconds.
AUDX_RESULT AUDX_OS_Time_GetNs(unsigned int* us) {
  if (!us) return AUDX_ERR_INVALID_PARAM;
  unsigned long long start = clockStartNs();
  *us = AUDX_OS_Time_FromNanoseconds(monotonicNs() - start, 1000ull);
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Time_Sleep(unsigned int ms) {
  usleep(static_cast<useconds_t>(ms) * 1000u);
  return AUDX_OK;
}

// This is the same value AUDX_OS_Thread_Create stores as the thread's handle.
AUDX_RESULT AUDX_OS_Thread_GetCurrentID(uintptr_t* id) {
  if (!id) return AUDX_ERR_INVALID_PARAM;
  *id = static_cast<uintptr_t>(pthread_self());
  return AUDX_OK;
}

namespace {

// The kernel's scheduling attributes, as its sched_setattr call takes them
// (the first version's fields).
struct SchedAttr {
  // The kernel reads this record by its layout, so the order and widths of the fields must stay;
  // size tells it how many bytes were passed, 48 here.
  uint32_t size;
  uint32_t policy;
  uint64_t flags;
  int32_t nice;
  uint32_t priority;
  uint64_t runtime;
  uint64_t deadline;
  uint64_t period;
};

// The time slice a sound thread asks when it runs at ordinary priority: a
// fair scheduler that honours it runs such a thread soon after it wakes,
// ahead of busy threads with longer slices, while its share of the
// processor stays an ordinary thread's.
constexpr uint64_t kShortSliceNs = 1000000;

// What a new thread runs first: its own scheduling, then the caller's
// function.
struct ThreadStart {
  AUDX_OS_THREAD_FUNC func;
  void* arg;
  AUDX_THREAD_PRIORITY priority;
};

// The calling thread's scheduling for `priority`: ordinary below high; from
// high up real-time (FIFO at 90, 94 or 99) unless AUDX_NO_REALTIME is 1 or
// the process has no right to it, and then ordinary with a short slice.
// Neither request failing is an error: the thread runs as it is.
void setOwnPriority(AUDX_THREAD_PRIORITY priority) {
  sched_param sp{};
  if (priority < AUDX_THREAD_PRIORITY_HIGH) {
    // A new thread inherits its creator's scheduling by default, so one started from a real-time
    // thread has to be put back to ordinary. Zero is the priority SCHED_OTHER requires.
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &sp);
    return;
  }
  const char* noRealtime = std::getenv("AUDX_NO_REALTIME");
  if (!(noRealtime && std::strcmp(noRealtime, "1") == 0)) {
    sp.sched_priority = priority == AUDX_THREAD_PRIORITY_HIGH       ? 90
                        : priority == AUDX_THREAD_PRIORITY_VERYHIGH ? 94
                                                                    : 99;
    // Without the right to real-time scheduling this returns an error and control falls through to
    // the short slice.
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0) return;
  }
  SchedAttr attr{};
  attr.size = sizeof attr;
  attr.policy = SCHED_OTHER;
  // Under the ordinary policy the runtime field carries the requested slice, here one millisecond.
  attr.runtime = kShortSliceNs;
  // The first 0 names the calling thread. The result is ignored, so a kernel that refuses the
  // request leaves the scheduling unchanged.
  syscall(SYS_sched_setattr, 0, &attr, 0u);
}

void* threadStart(void* p) {
  // Once pthread_create succeeds the record belongs to the new thread. It is copied and freed
  // before the caller's function runs, since that function may run for very long.
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  std::free(p);
  setOwnPriority(start.priority);
  return start.func(start.arg);
}

}  // namespace

// The unnamed parameters are ignored and the thread gets default attributes. The new thread may
// already be running before the handle is stored, so its function must not rely on the handle.
// Each handle is ended once, by join or by destroy.
AUDX_RESULT AUDX_OS_Thread_Create(const char*, AUDX_OS_THREAD_FUNC func, void* arg, AUDX_THREAD_PRIORITY priority, void*,
                                  int, void** handle) {
  if (!handle || !func) return AUDX_ERR_INVALID_PARAM;
  // Outside the library's pool: the record lives only until the thread
  // starts.
  auto* start = static_cast<ThreadStart*>(std::malloc(sizeof(ThreadStart)));
  if (!start) return AUDX_ERR_MEMORY;
  *start = ThreadStart{func, arg, priority};
  pthread_t t;
  if (pthread_create(&t, nullptr, threadStart, start) != 0) {
    // No thread started, so the record is still owned here.
    std::free(start);
    return AUDX_ERR_MEMORY;
  }
  *handle = reinterpret_cast<void*>(t);
  return AUDX_OK;
}

// Detaches without stopping or waiting for the thread; its resources go when it ends by itself.
AUDX_RESULT AUDX_OS_Thread_Destroy(void* handle) {
  if (handle) pthread_detach(reinterpret_cast<pthread_t>(handle));
  return AUDX_OK;
}

// Waits for the thread to return and uses up the handle, so destroy must not follow a successful
// join.
AUDX_RESULT AUDX_OS_Thread_Join(void* handle) {
  if (!handle) return AUDX_ERR_INVALID_PARAM;
  return pthread_join(reinterpret_cast<pthread_t>(handle), nullptr) == 0 ? AUDX_OK : AUDX_ERR_INTERNAL;
}

AUDX_RESULT AUDX_OS_CriticalSection_Create(AUDX_OS_CRITICALSECTION** crit, bool memorycrit) {
  if (!crit) return AUDX_ERR_INVALID_PARAM;
  AUDX_OS_CRITICALSECTION* c;
  if (memorycrit) {
    // The pool cannot allocate the lock that guards it, so this one uses the static block. There
    // is one such block, hence one such lock at a time.
    c = reinterpret_cast<AUDX_OS_CRITICALSECTION*>(gMemoryCrit);
  } else {
    void* mem = AUDX_Memory_Alloc(sizeof(AUDX_OS_CRITICALSECTION));
    if (!mem) return AUDX_ERR_MEMORY;
    c = static_cast<AUDX_OS_CRITICALSECTION*>(mem);
  }
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  // Recursive, so a thread that holds the lock can enter again without deadlock; it must leave as
  // often as it entered.
  ok = ok && pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0;
  ok = ok && pthread_mutex_init(&c->mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  if (!ok) {
    if (!memorycrit) AUDX_Memory_Free(c);
    return AUDX_ERR_MEMORY;
  }
  *crit = c;
  return AUDX_OK;
}

// The flag must match the one given at creation, or static storage would be handed to the pool, or
// a pool block never returned. No thread may still hold the lock.
AUDX_RESULT AUDX_OS_CriticalSection_Free(AUDX_OS_CRITICALSECTION* crit, bool memorycrit) {
  if (!crit) return AUDX_ERR_INVALID_PARAM;
  pthread_mutex_destroy(&crit->mutex);
  if (!memorycrit) AUDX_Memory_Free(crit);
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_CriticalSection_Enter(AUDX_OS_CRITICALSECTION* crit) {
  if (!crit) return AUDX_ERR_INVALID_PARAM;
  return pthread_mutex_lock(&crit->mutex) == 0 ? AUDX_OK : AUDX_ERR_MEMORY;
}

// Must run on the thread that entered: a recursive mutex refuses an unlock from another thread,
// which shows here as an error.
AUDX_RESULT AUDX_OS_CriticalSection_Leave(AUDX_OS_CRITICALSECTION* crit) {
  if (!crit) return AUDX_ERR_INVALID_PARAM;
  return pthread_mutex_unlock(&crit->mutex) == 0 ? AUDX_OK : AUDX_ERR_MEMORY;
}

AUDX_RESULT AUDX_OS_Semaphore_Create(AUDX_OS_SEMAPHORE** sem) {
  if (!sem) return AUDX_ERR_INVALID_PARAM;
  void* mem = AUDX_Memory_Calloc(sizeof(AUDX_OS_SEMAPHORE));
  if (!mem) return AUDX_ERR_MEMORY;
  AUDX_OS_SEMAPHORE* s = static_cast<AUDX_OS_SEMAPHORE*>(mem);
  // Shared among this process's threads only, and starting at zero, so the first wait blocks until
  // a signal.
  if (sem_init(&s->sem, 0, 0) != 0) {
    AUDX_Memory_Free(s);
    return AUDX_ERR_MEMORY;
  }
  *sem = s;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Semaphore_Free(AUDX_OS_SEMAPHORE* sem) {
  if (!sem) return AUDX_ERR_INVALID_PARAM;
  sem_destroy(&sem->sem);
  AUDX_Memory_Free(sem);
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Semaphore_Wait(AUDX_OS_SEMAPHORE* sem) {
  if (!sem) return AUDX_ERR_INVALID_PARAM;
  int r;
  // A signal handler can interrupt the wait without a post having come, so it is started again.
  do {
    r = sem_wait(&sem->sem);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? AUDX_OK : AUDX_ERR_MEMORY;
}

// Signals are counted: one sent before anybody waits is kept, and two let two waits through.
AUDX_RESULT AUDX_OS_Semaphore_Signal(AUDX_OS_SEMAPHORE* sem, bool) {
  if (!sem) return AUDX_ERR_INVALID_PARAM;
  return sem_post(&sem->sem) == 0 ? AUDX_OK : AUDX_ERR_MEMORY;
}

AUDX_RESULT AUDX_OS_Net_Init() {
  // Calls are not counted: after two inits, a single shutdown frees the lock.
  if (gNet.initialised) return AUDX_OK;
  AUDX_RESULT r = AUDX_OS_CriticalSection_Create(&gNet.resolverCrit);
  if (r != AUDX_OK) return r;
  gNet.initialised = true;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_Shutdown() {
  if (!gNet.initialised) return AUDX_OK;
  AUDX_OS_CriticalSection_Free(gNet.resolverCrit);
  gNet.resolverCrit = nullptr;
  gNet.initialised = false;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_Listen(int port, int* sock) {
  if (!sock) return AUDX_ERR_INVALID_PARAM;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return AUDX_ERR_MEMORY;
  int on = 1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // Address reuse must be set before bind; it lets the port be taken again while old connections
  // linger.
  if (!setNonBlocking(fd, true) || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 3) != 0) {
    close(fd);
    return AUDX_ERR_NET_SOCKET_ERROR;
  }
  *sock = fd;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_Accept(int listensock, int* sock) {
  if (listensock == -1) return AUDX_ERR_NET_SOCKET_ERROR;
  if (!sock) return AUDX_ERR_INVALID_PARAM;
  int fd = accept(listensock, nullptr, nullptr);
  // On the non-blocking listener would-block means no client is waiting, and the caller can ask
  // again later.
  if (fd < 0) return wouldBlock(errno) ? AUDX_ERR_NET_WOULDBLOCK : AUDX_ERR_NET_SOCKET_ERROR;
  // On Linux an accepted socket does not inherit the listener's non-blocking flag.
  if (!setNonBlocking(fd, true)) {
    close(fd);
    return AUDX_ERR_NET_SOCKET_ERROR;
  }
  *sock = fd;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_Close(int sock) {
  if (sock != -1) close(sock);
  return AUDX_OK;
}

// Ends traffic both ways, which wakes a thread blocked in a read, but keeps the descriptor open so
// its number cannot be reused under that thread. AUDX_OS_Net_Close is still needed.
AUDX_RESULT AUDX_OS_Net_Cancel(int sock) {
  if (sock != -1) shutdown(sock, SHUT_RDWR);
  return AUDX_OK;
}

// Tries to send everything, and on failure the count tells how much went. If 600 of 1000 bytes go
// before would-block, the caller sends the other 400 next, from data + 600; each call restarts the
// count at 0.
AUDX_RESULT AUDX_OS_Net_Write(int sock, const void* data, unsigned int size, unsigned int* written) {
  if (sock == -1) return AUDX_ERR_NET_SOCKET_ERROR;
  if (size == 0 || !data || !written) return AUDX_ERR_INVALID_PARAM;
  *written = 0;
  const char* p = static_cast<const char*>(data);
  while (*written < size) {
    // A peer that has closed answers a socket error instead of ending the
    // program with a broken-pipe signal.
    ssize_t n = send(sock, p + *written, size - *written, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return wouldBlock(errno) ? AUDX_ERR_NET_WOULDBLOCK : AUDX_ERR_NET_SOCKET_ERROR;
    }
    *written += static_cast<unsigned int>(n);
  }
  return AUDX_OK;
}

// Loops until size bytes have come, since recv may return fewer. On end, error or would-block the
// bytes already counted are in the buffer and gone from the socket, so the caller must keep them.
AUDX_RESULT AUDX_OS_Net_Read(int sock, void* buffer, unsigned int size, unsigned int* read) {
  if (sock == -1) return AUDX_ERR_NET_SOCKET_ERROR;
  if (size == 0 || !buffer || !read) return AUDX_ERR_INVALID_PARAM;
  *read = 0;
  char* p = static_cast<char*>(buffer);
  while (*read < size) {
    ssize_t n = recv(sock, p + *read, size - *read, 0);
    if (n == 0) return AUDX_ERR_FILE_EOF;
    if (n < 0) {
      if (errno == EINTR) continue;
      return wouldBlock(errno) ? AUDX_ERR_NET_WOULDBLOCK : AUDX_ERR_NET_SOCKET_ERROR;
    }
    *read += static_cast<unsigned int>(n);
  }
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_ReadLine(int sock, char* buffer, unsigned int size) {
  if (sock == -1) return AUDX_ERR_NET_SOCKET_ERROR;
  if (size == 0 || !buffer) return AUDX_ERR_INVALID_PARAM;
  unsigned int n = 0;
  for (;;) {
    char c;
    unsigned int got = 0;
    // One byte at a time, so nothing after the newline is taken from the socket and a following
    // read starts at the right place.
    AUDX_RESULT r = AUDX_OS_Net_Read(sock, &c, 1, &got);
    if (r == AUDX_ERR_NET_WOULDBLOCK) {
      // The part of the line read so far is handed back terminated. The next call writes from the
      // buffer's start again, so the caller must save that part first.
      buffer[n] = 0;
      return r;
    }
    if (got == 0 || c == '\n') break;
    if (c == '\r') continue;
    // A line too long is cut but still read to its newline: with size 4, "abcdef" leaves "abc".
    if (n + 1 < size) buffer[n++] = c;
  }
  buffer[n] = 0;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Net_Connect(const char* host, int port, int* sock) {
  if (!host || !sock) return AUDX_ERR_INVALID_PARAM;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return AUDX_ERR_MEMORY;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  // A dotted address is used as it stands; anything else goes to the resolver, which may block for
  // a time the timeout does not limit.
  if (inet_pton(AF_INET, host, &addr.sin_addr) != 1) {
    if (gNet.resolverCrit) {
      AUDX_RESULT r = AUDX_OS_CriticalSection_Enter(gNet.resolverCrit);
      if (r != AUDX_OK) {
        close(fd);
        return r;
      }
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int err = getaddrinfo(host, nullptr, &hints, &found);
    if (err == 0 && found) addr.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    if (found) freeaddrinfo(found);
    if (gNet.resolverCrit) AUDX_OS_CriticalSection_Leave(gNet.resolverCrit);
    if (err != 0) {
      close(fd);
      return AUDX_ERR_NET_URL;
    }
  }
  // Non-blocking just for the connect, so that select can limit the wait; blocking is restored
  // once the connection stands.
  if (!setNonBlocking(fd, true)) {
    close(fd);
    return AUDX_ERR_NET_CONNECT;
  }
  int r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // EINPROGRESS is the normal answer here: the connection is still being made and select waits for
  // its outcome.
  if (r != 0 && errno != EINPROGRESS && errno != EAGAIN) {
    close(fd);
    return AUDX_ERR_NET_CONNECT;
  }
  fd_set wfds;
  FD_ZERO(&wfds);
  FD_SET(fd, &wfds);
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000.
  timeval tv{static_cast<time_t>(AUDX_Net_Timeout / 1000), static_cast<suseconds_t>((AUDX_Net_Timeout % 1000) * 1000)};
  // Linux writes the time left back into tv, so the receive timeout below is built afresh rather
  // than taken from it.
  int ready = select(fd + 1, nullptr, &wfds, nullptr, &tv);
  int soerr = 0;
  socklen_t len = sizeof soerr;
  // A refused connection also shows as writable: the pending error decides.
  if (ready <= 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len) != 0 || soerr != 0 || !setNonBlocking(fd, false)) {
    close(fd);
    return AUDX_ERR_NET_CONNECT;
  }
  // A server that stops sending fails the read after the same wait instead
  // of holding the reader for ever.
  timeval wait{static_cast<time_t>(AUDX_Net_Timeout / 1000), static_cast<suseconds_t>((AUDX_Net_Timeout % 1000) * 1000)};
  // When this time runs out AUDX_OS_Net_Read answers AUDX_ERR_NET_WOULDBLOCK, although the socket
  // is a blocking one.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  *sock = fd;
  return AUDX_OK;
}

AUDX_RESULT AUDX_OS_Output_GetDefault(int* type) {
  if (!type) return AUDX_ERR_INVALID_PARAM;
  *type = 15;
  return AUDX_OK;
}

// Reports success without writing the flag, so the caller's own value stands.
AUDX_RESULT AUDX_OS_CheckDriverList(bool*) { return AUDX_OK; }
