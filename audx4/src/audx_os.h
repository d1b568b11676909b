// The platform calls of the sound library: memory, files, clocks, threads,
// locks, semaphores and sockets. Every platform call the library makes goes
// through these; the device-specific source implements them.
#pragma once

#include "audx.h"

struct AUDX_OS_CRITICALSECTION;
struct AUDX_OS_SEMAPHORE;

namespace AUDX {
class PluginFactory;
}

// Thread priorities, lowest to highest; 1 to 3 ask real-time scheduling unless
// the environment sets AUDX_NO_REALTIME=1.
enum AUDX_THREAD_PRIORITY : int {
  AUDX_THREAD_PRIORITY_VERYLOW = -2,
  AUDX_THREAD_PRIORITY_LOW = -1,
  AUDX_THREAD_PRIORITY_NORMAL = 0,
  AUDX_THREAD_PRIORITY_HIGH = 1,
  AUDX_THREAD_PRIORITY_VERYHIGH = 2,
  AUDX_THREAD_PRIORITY_CRITICAL = 3,
};

typedef void* (*AUDX_OS_THREAD_FUNC)(void* arg);

// Sizes the memory tallies count for one lock and one semaphore.
extern const unsigned int gSizeofCriticalSection;
extern const unsigned int gSizeofSemaphore;
// Milliseconds a connect may wait before it fails.
extern unsigned int AUDX_Net_Timeout;

void* AUDX_OS_Memory_Alloc(unsigned int size, unsigned int type);
void* AUDX_OS_Memory_Realloc(void* ptr, unsigned int size, unsigned int type);
void AUDX_OS_Memory_Free(void* ptr, unsigned int type);

// Files. With `unicode` the name is a zero-terminated 16-bit string, turned
// into UTF-8 first: a lone surrogate, no terminator within reach or more than
// 511 bytes of UTF-8 answer AUDX_ERR_FILE_NOTFOUND.
AUDX_RESULT AUDX_OS_File_Open(const char* name, const char* mode, int unicode, unsigned int* filesize, void** handle);
AUDX_RESULT AUDX_OS_File_Close(void* handle);
AUDX_RESULT AUDX_OS_File_Cancel(void* handle);
// A read reaching the end delivers its bytes and answers AUDX_ERR_FILE_EOF.
AUDX_RESULT AUDX_OS_File_Read(void* handle, void* buffer, unsigned int size, unsigned int* read);
AUDX_RESULT AUDX_OS_File_Seek(void* handle, unsigned int position);
// Converts a zero-terminated 16-bit name to UTF-8 in `out` (room for `outSize`
// bytes with the zero); false for lone surrogates, no terminator or no room.
bool AUDX_OS_Utf16ToUtf8(const unsigned short* name, char* out, unsigned int outSize);

// Clocks: milliseconds and microseconds since the library first read the clock,
// wrapping at 2^32; callers subtract readings as unsigned values.
AUDX_RESULT AUDX_OS_Time_GetMs(unsigned int* ms);
AUDX_RESULT AUDX_OS_Time_GetNs(unsigned int* us);
AUDX_RESULT AUDX_OS_Time_Sleep(unsigned int ms);
// The conversion behind both clocks: nanoseconds since the start in `unit`s,
// wrapped to 32 bits.
unsigned int AUDX_OS_Time_FromNanoseconds(unsigned long long ns, unsigned long long nsPerUnit);

AUDX_RESULT AUDX_OS_Thread_GetCurrentID(uintptr_t* id);
AUDX_RESULT AUDX_OS_Thread_Create(const char* name, AUDX_OS_THREAD_FUNC func, void* arg, AUDX_THREAD_PRIORITY priority,
                                  void* stack, int stacksize, void** handle);
AUDX_RESULT AUDX_OS_Thread_Destroy(void* handle);
// Waits for a thread to end and frees its platform resources (the library's
// own threads post their done semaphore last, so the wait is short).
AUDX_RESULT AUDX_OS_Thread_Join(void* handle);

// Recursive locks. With `memorycrit` the one static block reserved for the
// memory pool's own lock holds it.
AUDX_RESULT AUDX_OS_CriticalSection_Create(AUDX_OS_CRITICALSECTION** crit, bool memorycrit = false);
AUDX_RESULT AUDX_OS_CriticalSection_Free(AUDX_OS_CRITICALSECTION* crit, bool memorycrit = false);
AUDX_RESULT AUDX_OS_CriticalSection_Enter(AUDX_OS_CRITICALSECTION* crit);
AUDX_RESULT AUDX_OS_CriticalSection_Leave(AUDX_OS_CRITICALSECTION* crit);

// Counting semaphores starting at 0 (unnamed; a failure answers AUDX_ERR_MEMORY).
AUDX_RESULT AUDX_OS_Semaphore_Create(AUDX_OS_SEMAPHORE** sem);
AUDX_RESULT AUDX_OS_Semaphore_Free(AUDX_OS_SEMAPHORE* sem);
AUDX_RESULT AUDX_OS_Semaphore_Wait(AUDX_OS_SEMAPHORE* sem);
AUDX_RESULT AUDX_OS_Semaphore_Signal(AUDX_OS_SEMAPHORE* sem, bool flag = false);

// TCP over IPv4. Socket handles are file descriptors, -1 for none. A
// non-blocking operation that would block answers AUDX_ERR_NET_WOULDBLOCK.
AUDX_RESULT AUDX_OS_Net_Init();
AUDX_RESULT AUDX_OS_Net_Shutdown();
AUDX_RESULT AUDX_OS_Net_Listen(int port, int* sock);
AUDX_RESULT AUDX_OS_Net_Accept(int listensock, int* sock);
AUDX_RESULT AUDX_OS_Net_Close(int sock);
// Ends the reads and writes under way on the socket, and those to come, at
// once (a blocked read answers end of file); the handle stays open until
// AUDX_OS_Net_Close.
AUDX_RESULT AUDX_OS_Net_Cancel(int sock);
AUDX_RESULT AUDX_OS_Net_Write(int sock, const void* data, unsigned int size, unsigned int* written);
AUDX_RESULT AUDX_OS_Net_Read(int sock, void* buffer, unsigned int size, unsigned int* read);
AUDX_RESULT AUDX_OS_Net_ReadLine(int sock, char* buffer, unsigned int size);
AUDX_RESULT AUDX_OS_Net_Connect(const char* host, int port, int* sock);

// The platform's default output type, and the driver-list check (the list
// never changes here).
AUDX_RESULT AUDX_OS_Output_GetDefault(int* type);
// Registers the platform's device output with the factory.
AUDX_RESULT AUDX_OS_Output_Register(AUDX::PluginFactory* factory);
AUDX_RESULT AUDX_OS_CheckDriverList(bool* changed);
