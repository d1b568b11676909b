// The system object's list membership, index and handle checks, and the C
// entry points that create systems and hand the library its memory.
#include "audx_systemi.h"

#include "audx_channeli.h"

#include <new>

#include "audx_globals.h"
#include "audx_memory.h"

namespace AUDX {

// Creates, numbers and finds system objects and manages the channel array each one owns. The
// constructor stores the object in its list node; AUDX_System_Create then links that node into the
// global list, which validate and getInstance walk. The public System methods use their own this
// merely as a handle and get the real object from validate before reading anything. Memory has to
// be chosen first, since AUDX_Memory_Initialize refuses once a system is listed.
SystemI::SystemI()
    : mIndex(0), mNumChannels(0), mChannel(nullptr), mSpeakerMode(AUDX_SPEAKERMODE_STEREO) {
  mSystemNode.data = this;
  initSpeakers();
}

SystemI::~SystemI() {
  releaseChannels();
  closeMixer();
}

AUDX_RESULT SystemI::allocChannels(int count) {
  if (count < 0 || count > static_cast<int>(ChannelI::kMaxChannels)) return AUDX_ERR_INVALID_PARAM;
  // The old channels go before the new ones are allocated, so a failed allocation leaves the
  // system with none. A count of 0 simply releases them.
  releaseChannels();
  if (count == 0) return AUDX_OK;
  void* mem = AUDX_Memory_Calloc(static_cast<unsigned int>(sizeof(ChannelI) * static_cast<unsigned int>(count)));
  if (!mem) return AUDX_ERR_MEMORY;
  mChannel = static_cast<ChannelI*>(mem);
  for (int i = 0; i < count; ++i) {
    // The allocator returns raw memory, so each channel is constructed in place; releaseChannels
    // runs the matching destructors by hand.
    new (mChannel + i) ChannelI();
    mChannel[i].init(this, i);
  }
  // Set last, once every channel counted has been constructed.
  mNumChannels = count;
  return AUDX_OK;
}

void SystemI::releaseChannels() {
  if (!mChannel) return;
  for (int i = 0; i < mNumChannels; ++i) mChannel[i].~ChannelI();
  AUDX_Memory_Free(mChannel);
  mChannel = nullptr;
  mNumChannels = 0;
  // Counts only real releases; a call without channels returned above.
  gChannelStateCount.value.fetch_add(1);
}

AUDX_RESULT SystemI::validate(System* handle, SystemI** out) {
  if (!handle) return AUDX_ERR_INVALID_HANDLE;
  if (!out) return AUDX_ERR_INVALID_PARAM;
  LinkedListNode* head = &gGlobal->systemHead;
  for (LinkedListNode* n = head->next; n != head; n = n->next) {
    // Compares addresses without reading through the handle, so a pointer that matches no listed
    // system gives an error instead of a bad access.
    if (reinterpret_cast<System*>(n->data) == handle) {
      *out = static_cast<SystemI*>(n->data);
      return AUDX_OK;
    }
  }
  return AUDX_ERR_INVALID_HANDLE;
}

AUDX_RESULT SystemI::getInstance(int index, SystemI** out) {
  // A null out is allowed and turns the call into a test for whether the index is in use.
  if (out) *out = nullptr;
  LinkedListNode* head = &gGlobal->systemHead;
  for (LinkedListNode* n = head->next; n != head; n = n->next) {
    SystemI* s = static_cast<SystemI*>(n->data);
    if (s->mIndex == index) {
      if (out) *out = s;
      return AUDX_OK;
    }
  }
  return AUDX_ERR_INVALID_PARAM;
}

AUDX_RESULT System::getVersion(unsigned int* version) {
  SystemI* s = nullptr;
  AUDX_RESULT r = SystemI::validate(this, &s);
  if (r != AUDX_OK) return r;
  if (!version) return AUDX_ERR_INVALID_PARAM;
  *version = AUDX_VERSION;
  return AUDX_OK;
}

AUDX_RESULT System::getSpeakerMode(AUDX_SPEAKERMODE* mode) {
  SystemI* s = nullptr;
  AUDX_RESULT r = SystemI::validate(this, &s);
  if (r != AUDX_OK) return r;
  if (!mode) return AUDX_ERR_INVALID_PARAM;
  *mode = s->speakerMode();
  return AUDX_OK;
}

}  // namespace AUDX

using namespace AUDX;

AUDX_RESULT AUDX_Memory_Initialize(void* poolmem, int poollen, AUDX_MEMORY_ALLOCCALLBACK useralloc,
                                   AUDX_MEMORY_REALLOCCALLBACK userrealloc, AUDX_MEMORY_FREECALLBACK userfree,
                                   unsigned int memtypeflags) {
  if (!gGlobal->systemHead.isEmpty()) return AUDX_ERR_INITIALIZED;
  // The pool is managed in blocks of 256 bytes, so a length of 1024 passes and 1000 is refused.
  if (poollen < 0 || poollen % 256 != 0) return AUDX_ERR_INVALID_PARAM;
  gGlobal->memoryTypeFlags = memtypeflags | 0x100000u;
  if (poolmem && poollen) {
    // A fixed pool and user callbacks exclude each other.
    if (useralloc || userrealloc || userfree || poollen < 256) return AUDX_ERR_INVALID_PARAM;
    AUDX_RESULT r = gGlobal->memPool->init(poolmem, static_cast<unsigned int>(poollen), 256);
    if (r == AUDX_OK) gGlobal->memPool->setCallbacks(nullptr, nullptr, nullptr);
    return r;
  }
  // Here one of the two is missing: a pool without a length, or a length without a pool.
  if (poolmem || poollen) return AUDX_ERR_INVALID_PARAM;
  // The callbacks are accepted all together or not at all. One or two are refused, and none
  // selects the default functions.
  int given = (useralloc != nullptr) + (userrealloc != nullptr) + (userfree != nullptr);
  if (given == 3) {
    gGlobal->memPool->setCallbacks(useralloc, userrealloc, userfree);
    return AUDX_OK;
  }
  if (given != 0) return AUDX_ERR_INVALID_PARAM;
  gGlobal->memPool->setCallbacks(Memory_DefaultMalloc, Memory_DefaultRealloc, Memory_DefaultFree);
  return AUDX_OK;
}

AUDX_RESULT AUDX_System_Create(AUDX::System** system) {
  if (!system) return AUDX_ERR_INVALID_PARAM;
  *system = nullptr;
  void* mem = AUDX_Memory_Calloc(sizeof(SystemI));
  if (!mem) return AUDX_ERR_MEMORY;
  SystemI* s = new (mem) SystemI();
  // Marks the indices in use so that the lowest free one is taken: with systems 1 and 3 alive, the
  // new one becomes 2.
  bool used[SystemI::kMaxSystems] = {};
  LinkedListNode* head = &gGlobal->systemHead;
  for (LinkedListNode* n = head->next; n != head; n = n->next) {
    int index = static_cast<SystemI*>(n->data)->mIndex;
    if (index >= 1 && index <= SystemI::kMaxSystems) used[index - 1] = true;
  }
  int free = 0;
  while (free < SystemI::kMaxSystems && used[free]) ++free;
  // The object is not in the list yet, so it can be destroyed without unlinking.
  if (free == SystemI::kMaxSystems) {
    // The caller gets no pointer to the object it must not use.
    s->~SystemI();
    AUDX_Memory_Free(mem);
    return AUDX_ERR_MEMORY;
  }
  s->mIndex = free + 1;
  // Linked after its index is set, so a walk over the list does not meet a system still numbered
  // 0.
  s->mSystemNode.addAfter(head);
  *system = s->handle();
  return AUDX_OK;
}

// Ignores the level and reports the call as unsupported.
AUDX_RESULT AUDX_Debug_SetLevel(unsigned int) { return AUDX_ERR_UNSUPPORTED; }
