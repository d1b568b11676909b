// The mixing graph's unit: its edits (queued and immediate), tree levels,
// buffers, parameters, release, and the pull every mixing unit shares.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
// Rounds up to the next multiple of 16: 0x1009 + 15 = 0x1018, masked to 0x1010. The result may lie
// up to 15 bytes past the allocation's start, so allocations need that much spare room, and the
// raw pointer, not this one, must be given to the free call.
float* alignUp16(void* mem) {
  return reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mem) + 15) & ~static_cast<uintptr_t>(15));
}
// Works for nodes of input and output lists alike, since both nodes of a connection carry the
// connection itself. It must not be called on a list head, whose data is the unit.
DSPConnectionI* inputConnection(const LinkedListNode& node) { return static_cast<DSPConnectionI*>(node.data); }
void clearFloats(float* p, unsigned int count) {
  if (p && count) std::memset(p, 0, count * sizeof(float));
}
}  // namespace

// The heads carry the unit, unlike the connection nodes linked between them. List walks therefore
// stop at the head before reading its data as a connection.
DSPI::DSPI() {
  mInputHead.data = this;
  mOutputHead.data = this;
}

DSPI::~DSPI() = default;

// Untyped entry that only casts and forwards to the float overload, so a unit kind needs to
// override just that one.
AUDX_RESULT DSPI::execute(void* buffer, void** data, unsigned int* length, int channels, int* outchannels,
                          AUDX_SPEAKERMODE mode, unsigned int tick) {
  return execute(static_cast<float*>(buffer), reinterpret_cast<float**>(data), length, channels, outchannels, mode,
                 tick);
}

// The base unit cannot be pulled; a kind that does not override this reports an internal error to
// its puller.
AUDX_RESULT DSPI::execute(float*, float**, unsigned int*, int, int*, AUDX_SPEAKERMODE, unsigned int) {
  return AUDX_ERR_INTERNAL;
}

// Checks the description, then stores a copy of it. A filter may have 0 channels but not more than
// the system's output. Other categories up to AUDX_DSP_CATEGORY_DSPCODECRAW need a nonzero count,
// and a resampler must have 0. The filter limit is checked only if mSystem is already set.
AUDX_RESULT DSPI::alloc(const AUDX_DSP_DESCRIPTION_EX* description) {
  if (!description || description->channels < 0) return AUDX_ERR_INVALID_PARAM;
  int category = description->category;
  if (category < 0 || category > AUDX_DSP_CATEGORY_RESAMPLER) return AUDX_ERR_INVALID_PARAM;
  if (category == AUDX_DSP_CATEGORY_FILTER) {
    if (mSystem && description->channels > mSystem->mOutputChannels) return AUDX_ERR_TOOMANYCHANNELS;
  } else if (category <= AUDX_DSP_CATEGORY_DSPCODECRAW) {
    if (description->channels == 0) return AUDX_ERR_INVALID_PARAM;
  } else if (category == AUDX_DSP_CATEGORY_RESAMPLER && description->channels != 0) {
    return AUDX_ERR_INVALID_PARAM;
  }
  mDescription = *description;
  mFlags &= ~(kFlagActive | kFlagInChain);
  mLastTick = 0;
  mState.speakermask = 0xFFFF;
  return AUDX_OK;
}

// Enters the connection lock first and the DSP lock second; _unlockGraph leaves them in reverse.
// Code that takes both must keep this order or two threads can block each other. With lock false,
// or no system, both calls do nothing, so a pair must be given the same flag.
AUDX_RESULT DSPI::_lockGraph(bool lock) {
  if (!lock || !mSystem) return AUDX_OK;
  if (mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Enter(mSystem->mConnectionCrit);
  if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Enter(mSystem->mDSPCrit);
  return AUDX_OK;
}

void DSPI::_unlockGraph(bool lock) {
  if (!lock || !mSystem) return;
  if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Leave(mSystem->mDSPCrit);
  if (mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Leave(mSystem->mConnectionCrit);
}

// A private buffer takes precedence. Without one the unit works in the buffer its tree level
// shares, so this must run again whenever the level changes or the private buffer goes.
void DSPI::_refreshBuffer() {
  if (mPrivateBufferMem || !mSystem) return;
  mBuffer = mSystem->levelBuffer(mTreeLevel);
}

// Needs mSystem. An existing allocation is reused, so repeated calls cost nothing; the 16 extra
// bytes leave room for alignUp16. mPrivateBufferMem keeps the raw pointer for freeing while
// mBuffer holds the aligned one.
AUDX_RESULT DSPI::_ensurePrivateBuffer() {
  if (!mPrivateBufferMem) {
    mPrivateBufferMem = AUDX_Memory_CallocType(mSystem->mixBufferFloats() * sizeof(float) + 16, 0x200000);
    if (!mPrivateBufferMem) return AUDX_ERR_MEMORY;
  }
  mBuffer = alignUp16(mPrivateBufferMem);
  return AUDX_OK;
}

// ---- Queued edits ----

AUDX_RESULT DSPI::_queue(int type, DSPI* target, DSPConnectionI* connection, int index) {
  // The type tells which edit to run later: 0 add, 1 add with the circular check, 2 disconnect
  // from a target, 3 cut inputs, 4 cut outputs, 5 cut both, 6 insert, 7 insert below a chain. The
  // request is filled in completely before it is queued.
  DSPConnectionRequest* q = nullptr;
  AUDX_RESULT r = mSystem->takeDSPRequest(&q);
  if (r != AUDX_OK) return r;
  q->type = type;
  q->unit = this;
  q->target = target;
  q->connection = connection;
  q->index = index;
  mSystem->queueDSPRequest(q);
  return AUDX_OK;
}

// Public form of the queued add: the circular check is on and the connection starts from its reset
// state instead of a template.
AUDX_RESULT DSPI::addInput(DSPI* input, DSPConnectionI** connection) {
  if (!mSystem) return AUDX_ERR_UNINITIALIZED;
  return addInputQueued(input, true, nullptr, connection);
}

// Takes the connection from the pool at once and queues only the linking, so the caller can set
// levels on it before the edit has run. Until then the connection is in neither unit's list.
AUDX_RESULT DSPI::addInputQueued(DSPI* input, bool checkCircular, const DSPConnectionI* templ,
                                 DSPConnectionI** connection) {
  if (!input) return AUDX_ERR_INVALID_PARAM;
  // A resampler refuses an input that something else already pulls, and a sound card unit cannot
  // be an input at all. addInputInternal repeats the test, because the output count can change
  // while the request waits.
  if ((mDescription.category == AUDX_DSP_CATEGORY_RESAMPLER && input->mNumOutputs > 0) ||
      input->mDescription.category == AUDX_DSP_CATEGORY_SOUNDCARD)
    return AUDX_ERR_DSP_CONNECTION;
  if (!mSystem || !mSystem->mConnectionCrit) return AUDX_ERR_UNINITIALIZED;
  DSPConnectionI* c = nullptr;
  AUDX_RESULT r = mSystem->mConnectionPool.alloc(&c, true);
  if (r != AUDX_OK) return r;
  if (templ)
    c->copy(templ);
  else
    c->reset();
  r = _queue(checkCircular ? 1 : 0, input, c, 0);
  if (r != AUDX_OK) {
    // Without a queued request nobody would ever link or free the connection, so it goes back to
    // the pool here.
    mSystem->mConnectionPool.free(c, true);
    return r;
  }
  if (connection) *connection = c;
  return AUDX_OK;
}

// The links are cut later, but the pending flag works at once: DSPFilter::execute skips an input
// that carries it. It is set on the target, the unit being pulled, or on this unit if no target is
// given, which asks for all its links to be cut.
AUDX_RESULT DSPI::disconnectFrom(DSPI* target, DSPConnectionI* connection) {
  if (!mSystem) return AUDX_ERR_UNINITIALIZED;
  (target ? target : this)->mFlags |= kFlagDisconnectPending;
  return _queue(2, target, connection, 0);
}

AUDX_RESULT DSPI::disconnectAll(bool inputs, bool outputs) {
  if (!inputs && !outputs) return AUDX_OK;
  if (!mSystem) return AUDX_ERR_UNINITIALIZED;
  // Both sides give 5, inputs alone 3, outputs alone 4.
  int type = inputs && outputs ? 5 : (inputs ? 3 : 4);
  // Only losing its outputs stops this unit from being pulled. With just the inputs cut it goes on
  // producing, so it is not marked.
  if (outputs) mFlags |= kFlagDisconnectPending;
  return _queue(type, nullptr, nullptr, 0);
}

// Queues putting the unit between this one and its input at the given index. As with
// addInputQueued, the connection handed out is the one that will join this unit to the inserted
// unit, and it returns to the pool if queueing fails.
AUDX_RESULT DSPI::insertInputBetween(DSPI* unit, int index, bool searchChain, DSPConnectionI** connection) {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  if (!mSystem || !mSystem->mConnectionCrit) return AUDX_ERR_UNINITIALIZED;
  DSPConnectionI* c = nullptr;
  AUDX_RESULT r = mSystem->mConnectionPool.alloc(&c, true);
  if (r != AUDX_OK) return r;
  c->reset();
  r = _queue(searchChain ? 7 : 6, unit, c, index);
  if (r != AUDX_OK) {
    mSystem->mConnectionPool.free(c, true);
    return r;
  }
  if (connection) *connection = c;
  return AUDX_OK;
}

// ---- Memory report ----

AUDX_RESULT DSPI::getMemoryUsedImpl(MemoryTracker* tracker) {
  MemoryTracker::add(tracker, 14, sizeof(mDescription));
  // Repeats the size _ensurePrivateBuffer allocates, alignment bytes included; the two must change
  // together.
  if (mPrivateBufferMem && mSystem) MemoryTracker::add(tracker, 14, mSystem->mixBufferFloats() * sizeof(float) + 16);
  if (!mDescription.getmemoryused) return AUDX_OK;
  bindState();
  return mDescription.getmemoryused(&mState, tracker);
}

AUDX_RESULT DSPI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// ---- Immediate edits ----

AUDX_RESULT DSPI::doesUnitExist(DSPI* unit, bool flush) {
  // Queued edits are applied first so that the search sees the graph as requested. The recursion
  // passes false, so this happens once per search.
  if (flush && mSystem) mSystem->flushDSPConnectionRequests(true);
  // Searches depth first down the inputs, and a unit counts as part of its own tree. For
  // addInputInternal that also catches a unit being added to itself.
  if (unit == this) return AUDX_OK;
  for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next) {
    DSPI* in = inputConnection(*n)->mInputUnit;
    if (in && in->doesUnitExist(unit, false) == AUDX_OK) return AUDX_OK;
  }
  return AUDX_ERR_INVALID_PARAM;
}

// The level is the distance from the root of the pull. A unit with several outputs keeps its
// deepest level: at level 3, a call with 2 from a shorter path changes nothing, while 4 moves it
// and its whole subtree down.
AUDX_RESULT DSPI::updateTreeLevel(int level) {
  if (mNumOutputs > 1 && level < mTreeLevel) return AUDX_OK;
  if (level > kMaxTreeLevel) {
    if (mSystem && mSystem->mCallback) mSystem->mCallback(mSystem->handle(), 4, this, nullptr);
    return AUDX_ERR_DSP_CONNECTION;
  }
  mTreeLevel = static_cast<short>(level);
  // Level 1 asks for level buffer 0, level 2 for buffer 1; the root at level 0 asks for none. A
  // unit with a private buffer does not need the shared one.
  if (!mPrivateBufferMem && level > 0 && mSystem) {
    AUDX_RESULT r = mSystem->createLevelBuffer(level - 1);
    if (r != AUDX_OK) return r;
  }
  // The first error is kept and the remaining inputs are still visited, so one failing branch does
  // not leave its siblings with old levels.
  AUDX_RESULT result = AUDX_OK;
  for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next) {
    DSPI* in = inputConnection(*n)->mInputUnit;
    AUDX_RESULT r = in ? in->updateTreeLevel(level + 1) : AUDX_OK;
    if (r != AUDX_OK && result == AUDX_OK) result = r;
  }
  // Comes after the creation above, so that the buffer looked up for the new level can exist.
  _refreshBuffer();
  return result;
}

// Marks the whole subtree as already run for this tick. A later pull with the same tick then gets
// the cached block from DSPFilter::execute instead of a new one.
void DSPI::updateDSPTick(unsigned int tick) {
  mLastTick = tick;
  for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next) {
    DSPI* in = inputConnection(*n)->mInputUnit;
    if (in) in->updateDSPTick(tick);
  }
}

// Links at once. A connection prepared by the caller keeps its levels; with none given, one is
// taken from the pool and reset. The lists, both counts and both end pointers change together
// inside the lock.
AUDX_RESULT DSPI::addInputInternal(DSPI* input, bool checkCircular, DSPConnectionI* connection,
                                   DSPConnectionI** connectionOut, bool lock) {
  if (!input) return AUDX_ERR_INVALID_PARAM;
  if ((mDescription.category == AUDX_DSP_CATEGORY_RESAMPLER && input->mNumOutputs > 0) ||
      input->mDescription.category == AUDX_DSP_CATEGORY_SOUNDCARD)
    return AUDX_ERR_DSP_CONNECTION;
  // If this unit is found below the new input, the link would close a loop and the pull would
  // never end. With A pulling B, adding A as an input of B finds B under A and is refused.
  if (checkCircular && input->doesUnitExist(this, false) == AUDX_OK) {
    if (mSystem && mSystem->mCallback) mSystem->mCallback(mSystem->handle(), 3, this, input);
    return AUDX_ERR_DSP_CONNECTION;
  }
  _lockGraph(lock);
  bool taken = false;
  if (!connection) {
    AUDX_RESULT r = mSystem ? mSystem->mConnectionPool.alloc(&connection, false) : AUDX_ERR_UNINITIALIZED;
    if (r != AUDX_OK) {
      _unlockGraph(lock);
      return r;
    }
    taken = true;
  }
  connection->mInputNode.data = connection;
  connection->mOutputNode.data = connection;
  // Inserting before the head of the circular list appends, so inputs keep the order in which they
  // were added; getInput's index and the mixing order follow it.
  connection->mInputNode.addBefore(&mInputHead);
  connection->mOutputNode.addBefore(&input->mOutputHead);
  ++mNumInputs;
  ++input->mNumOutputs;
  connection->mInputUnit = input;
  connection->mOutputUnit = this;
  if (taken) connection->reset();
  AUDX_RESULT result = AUDX_OK;
  // A negative level means this unit is not yet part of a numbered tree. The subtree then gets its
  // levels once this unit itself receives one.
  if (mTreeLevel >= 0) result = input->updateTreeLevel(mTreeLevel + 1);
  _refreshBuffer();
  // The buffer of a tree level is shared by the units on it and may be overwritten before the
  // second output pulls. From two outputs on, the input therefore needs a buffer of its own to
  // hold its block for the rest of the tick.
  if (result == AUDX_OK && input->mNumOutputs > 1) result = input->_ensurePrivateBuffer();
  _unlockGraph(lock);
  if (connectionOut) *connectionOut = connection;
  return result;
}

// Tells whether this unit can be expected to run again, so that a fading tail would be heard. The
// flags are loaded once, so both bits are judged from the same moment.
bool DSPI::_pulledNext() const {
  const unsigned int f = mFlags.load(std::memory_order_relaxed);
  return (f & kFlagActive) && !(f & kFlagDisconnectPending) &&
         (mNumOutputs > 0 || mDescription.category == AUDX_DSP_CATEGORY_SOUNDCARD);
}

// Without a target it cuts every input and then every output, taking the first link each time and
// stopping at the first error. An output link is cut from the consumer's side, because the code
// below counts down this unit's inputs and the target's outputs.
AUDX_RESULT DSPI::disconnectFromInternal(DSPI* target, DSPConnectionI* connection, bool lock) {
  if (!target) {
    AUDX_RESULT r = AUDX_OK;
    while (mNumInputs > 0 && r == AUDX_OK) {
      DSPConnectionI* c = inputConnection(*mInputHead.next);
      r = disconnectFromInternal(c->mInputUnit, c, lock);
    }
    while (mNumOutputs > 0 && r == AUDX_OK) {
      DSPConnectionI* c = inputConnection(*mOutputHead.next);
      r = c->mOutputUnit->disconnectFromInternal(this, c, lock);
    }
    return r;
  }
  _lockGraph(lock);
  // With no connection named, the first link to the target is taken; a second link between the
  // same two units stays.
  if (!connection) {
    for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next)
      if (inputConnection(*n)->mInputUnit == target) {
        connection = inputConnection(*n);
        break;
      }
  }
  if (!connection) {
    _unlockGraph(lock);
    return AUDX_ERR_DSP_NOTFOUND;
  }
  // A connection with neither end set is treated as already unlinked: no count changes and nothing
  // goes back to the pool, yet the call succeeds.
  if (connection->mInputUnit || connection->mOutputUnit) {
    // Hands the last sound to this unit's tail so that it fades instead of clicking off. If the
    // unit will not be pulled again, no tail is given.
    connection->fallSilent(_pulledNext() ? &mTail : nullptr, mLastTick);
    connection->mInputNode.removeNode();
    --mNumInputs;
    connection->mOutputNode.removeNode();
    --target->mNumOutputs;
    // The input keeps its own buffer only while several outputs pull it.
    if (target->mPrivateBufferMem && target->mNumOutputs <= 1) {
      AUDX_Memory_Free(target->mPrivateBufferMem);
      target->mPrivateBufferMem = nullptr;
      // Cleared before the refresh, because _refreshBuffer returns early without a system and
      // would leave mBuffer pointing into freed memory.
      target->mBuffer = nullptr;
      target->_refreshBuffer();
    }
    if (mSystem) mSystem->mConnectionPool.free(connection, false);
  }
  _unlockGraph(lock);
  return AUDX_OK;
}

// The loops run at most as often as there were links at the start, so a cut that fails and leaves
// its link in place cannot spin forever. Unlike the form of disconnectFromInternal without a
// target, it goes on after an error and returns the first one.
AUDX_RESULT DSPI::disconnectAllInternal(bool inputs, bool outputs, bool lock) {
  AUDX_RESULT first = AUDX_OK;
  if (inputs) {
    for (int n = mNumInputs; n > 0 && mNumInputs > 0; --n) {
      DSPConnectionI* c = inputConnection(*mInputHead.next);
      AUDX_RESULT r = disconnectFromInternal(c->mInputUnit, c, lock);
      if (r != AUDX_OK && first == AUDX_OK) first = r;
    }
  }
  if (outputs) {
    for (int n = mNumOutputs; n > 0 && mNumOutputs > 0; --n) {
      DSPConnectionI* c = inputConnection(*mOutputHead.next);
      AUDX_RESULT r = c->mOutputUnit->disconnectFromInternal(this, c, lock);
      if (r != AUDX_OK && first == AUDX_OK) first = r;
    }
  }
  return first;
}

namespace {
// Walks down input 0 while the next unit is part of an inserted chain.
DSPI* chainBottom(DSPI* unit) {
  // Follows only the first input, and returns the starting unit itself if it has no inputs or its
  // first input is outside a chain.
  while (unit->numInputs() > 0) {
    DSPI* next = inputConnection(*unit->mInputHead.next)->mInputUnit;
    if (!next || !(next->flags() & DSPI::kFlagInChain)) break;
    unit = next;
  }
  return unit;
}
}  // namespace

// With this unit pulling A, inserting U at index 0 gives this, U, A. If U heads a chain U, V and
// searchChain is set, the result is this, U, V, A.
AUDX_RESULT DSPI::insertInputBetweenInternal(DSPI* unit, int index, bool searchChain, DSPConnectionI* connection,
                                             bool lock) {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  // For a chain only the outer ends are cut, the head's outputs and the bottom's inputs, so its
  // inner links survive the move. A unit outside a chain loses all its links.
  if (unit->mFlags & kFlagInChain) {
    unit->disconnectAllInternal(false, true, lock);
    chainBottom(unit)->disconnectAllInternal(true, false, lock);
  } else {
    unit->disconnectFromInternal(nullptr, nullptr, lock);
  }
  DSPI* old = nullptr;
  int i = 0;
  // If the index matches no input, old stays null and the unit is simply added. The loop must
  // break after the cut, since the node it stands on has been removed.
  for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next, ++i)
    if (i == index) {
      old = inputConnection(*n)->mInputUnit;
      disconnectFromInternal(old, inputConnection(*n), lock);
      break;
    }
  // The new link is appended, not put at the index: inputs A, B with U inserted at 0 become B, U.
  AUDX_RESULT r = addInputInternal(unit, false, connection, nullptr, lock);
  if (r != AUDX_OK) return r;
  DSPI* attach = searchChain ? chainBottom(unit) : unit;
  if (old) return attach->addInputInternal(old, false, nullptr, nullptr, lock);
  return AUDX_OK;
}

// Takes the unit out of the graph. A chain unit with exactly one input and one output is spliced
// out, so its neighbours are joined directly and the sound path stays whole; other units just lose
// their links.
AUDX_RESULT DSPI::removeInternal(bool lock) {
  if (mFlags & kFlagInChain) {
    if (mNumInputs == 1 && mNumOutputs == 1) {
      // Both neighbours must be read before the cut, which returns the connections to the pool.
      DSPI* in = inputConnection(*mInputHead.next)->mInputUnit;
      DSPI* out = inputConnection(*mOutputHead.next)->mOutputUnit;
      // Cleared before the cut so that _pulledNext is false and no tail is gathered in a unit that
      // is leaving.
      mFlags &= ~kFlagActive;
      AUDX_RESULT r = disconnectFromInternal(nullptr, nullptr, lock);
      if (r == AUDX_OK) r = out->addInputInternal(in, false, nullptr, nullptr, lock);
      mFlags &= ~kFlagInChain;
      return r;
    }
    if (mNumInputs == 0 && mNumOutputs == 0) return AUDX_OK;
    mFlags &= ~kFlagInChain;
  }
  return disconnectFromInternal(nullptr, nullptr, lock);
}

AUDX_RESULT DSPI::remove() { return removeInternal(true); }

// The order matters: stop whatever plays the unit, run the queue so that no waiting request still
// names it, cut the links, free the buffer, and only then call the description's release.
AUDX_RESULT DSPI::release(bool freeThis) {
  if (mSystem) mSystem->stopDSP(this);
  if (mSystem) mSystem->flushDSPConnectionRequests(true);
  AUDX_RESULT r = removeInternal(true);
  if (r != AUDX_OK) {
    // removeInternal can fail after its links are already cut, when joining the neighbours fails.
    // This plain cut then finds nothing left and succeeds, so the release goes on; if links still
    // cannot be cut, the unit is kept.
    r = disconnectFromInternal(nullptr, nullptr, true);
    if (r != AUDX_OK) return r;
  }
  if (mPrivateBufferMem) AUDX_Memory_Free(mPrivateBufferMem);
  mPrivateBufferMem = nullptr;
  mBuffer = nullptr;
  mNode.removeNode();
  mIndex = -1;
  if (mDescription.release) {
    bindState();
    mDescription.release(&mState);
  }
  // The storage goes back through AUDX_Memory_Free, so delete cannot be used and the destructor is
  // called by hand. Nothing may touch the object after this.
  if (freeThis) {
    this->~DSPI();
    AUDX_Memory_Free(this);
  }
  return AUDX_OK;
}

// ---- Queries ----

namespace {
// The index counts from the oldest link. On failure out is not written.
AUDX_RESULT nth(const LinkedListNode& head, int count, int index, DSPConnectionI** out) {
  if (index < 0 || index >= count) return AUDX_ERR_INVALID_PARAM;
  if (head.isEmpty()) return AUDX_ERR_INTERNAL;
  const LinkedListNode* n = head.next;
  for (int i = 0; i < index; ++i) n = n->next;
  *out = inputConnection(*n);
  return AUDX_OK;
}
}  // namespace

// With flush set, queued edits are carried out first and so are part of the count; otherwise it
// shows only the links made so far.
AUDX_RESULT DSPI::getNumInputs(int* count, bool flush) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  if (flush && mSystem) mSystem->flushDSPConnectionRequests(true);
  *count = mNumInputs;
  return AUDX_OK;
}

AUDX_RESULT DSPI::getNumOutputs(int* count, bool flush) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  if (flush && mSystem) mSystem->flushDSPConnectionRequests(true);
  *count = mNumOutputs;
  return AUDX_OK;
}

// The lock covers the walk along the list. Either out pointer may be null, and neither is written
// if the index is out of range.
AUDX_RESULT DSPI::getInput(int index, DSPI** unit, DSPConnectionI** connection, bool flush) {
  if (flush && mSystem) mSystem->flushDSPConnectionRequests(true);
  if (mSystem && mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Enter(mSystem->mConnectionCrit);
  DSPConnectionI* c = nullptr;
  AUDX_RESULT r = nth(mInputHead, mNumInputs, index, &c);
  if (mSystem && mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Leave(mSystem->mConnectionCrit);
  if (r != AUDX_OK) return r;
  if (unit) *unit = c->mInputUnit;
  if (connection) *connection = c;
  return AUDX_OK;
}

// Mirror of getInput: it walks the output list and reports the far end, the unit that pulls this
// one.
AUDX_RESULT DSPI::getOutput(int index, DSPI** unit, DSPConnectionI** connection, bool flush) {
  if (flush && mSystem) mSystem->flushDSPConnectionRequests(true);
  if (mSystem && mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Enter(mSystem->mConnectionCrit);
  DSPConnectionI* c = nullptr;
  AUDX_RESULT r = nth(mOutputHead, mNumOutputs, index, &c);
  if (mSystem && mSystem->mConnectionCrit) AUDX_OS_CriticalSection_Leave(mSystem->mConnectionCrit);
  if (r != AUDX_OK) return r;
  if (unit) *unit = c->mOutputUnit;
  if (connection) *connection = c;
  return AUDX_OK;
}

// ---- Parameters and settings ----

AUDX_RESULT DSPI::setParameter(int index, float value) {
  // A missing callback is reported before the index is looked at, so a unit without parameters
  // answers unsupported for every index.
  if (!mDescription.setparameter) return AUDX_ERR_UNSUPPORTED;
  if (index < 0 || index >= mDescription.numparameters) return AUDX_ERR_INVALID_PARAM;
  // NaN is the one value unequal to itself. It must be refused here because both comparisons of
  // the clamp below are false for it, and it would reach the callback.
  if (value != value) return AUDX_ERR_INVALID_PARAM;
  // With a range of 0 to 1, a value of 1.5 is passed on as 1. Without parameter descriptions the
  // value goes through unchanged.
  if (mDescription.paramdesc) {
    const AUDX_DSP_PARAMETERDESC& p = mDescription.paramdesc[index];
    if (value < p.min) value = p.min;
    if (value > p.max) value = p.max;
  }
  bindState();
  return mDescription.setparameter(&mState, index, value);
}

AUDX_RESULT DSPI::getParameter(int index, float* value, char* text, int textLength) {
  if (!mDescription.getparameter) return AUDX_ERR_UNSUPPORTED;
  if (index < 0 || index >= mDescription.numparameters) return AUDX_ERR_INVALID_PARAM;
  float v = 0.0f;
  char t[32] = {};
  // The mixer may write what the callback reads (under the DSP lock).
  if (mSystem) mSystem->lockDSP();
  bindState();
  AUDX_RESULT r = mDescription.getparameter(&mState, index, &v, t);
  if (mSystem) mSystem->unlockDSP();
  // The callback may fill the local array without a terminator, so one is forced before the text
  // is copied out.
  t[31] = '\0';
  if (value) *value = v;
  if (text && textLength > 0) {
    // The caller gets at most 16 bytes, terminator included: a textLength of 40 gives 15
    // characters, a textLength of 4 gives 3.
    int n = textLength < 16 ? textLength : 16;
    std::memcpy(text, t, static_cast<size_t>(n));
    text[n - 1] = '\0';
  }
  return r;
}

// The name and label buffers carry no length and must hold the full size of the description's
// fields; only the description text is limited by an argument.
AUDX_RESULT DSPI::getParameterInfo(int index, char* name, char* label, char* description, int descriptionLength,
                                   float* min, float* max) const {
  if (index < 0 || index >= mDescription.numparameters || !mDescription.paramdesc) return AUDX_ERR_INVALID_PARAM;
  const AUDX_DSP_PARAMETERDESC& p = mDescription.paramdesc[index];
  if (name) {
    std::memcpy(name, p.name, sizeof(p.name));
    name[sizeof(p.name) - 1] = '\0';
  }
  if (label) {
    std::memcpy(label, p.label, sizeof(p.label));
    label[sizeof(p.label) - 1] = '\0';
  }
  if (description && descriptionLength > 0) {
    const char* d = p.description ? p.description : "";
    // strncpy writes no terminator when the text fills the buffer, so the last byte is set
    // afterwards.
    std::strncpy(description, d, static_cast<size_t>(descriptionLength));
    description[descriptionLength - 1] = '\0';
  }
  if (min) *min = p.min;
  if (max) *max = p.max;
  return AUDX_OK;
}

AUDX_RESULT DSPI::getNumParameters(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mDescription.numparameters;
  return AUDX_OK;
}

AUDX_RESULT DSPI::reset() {
  if (!mDescription.reset) return AUDX_ERR_UNSUPPORTED;
  bindState();
  return mDescription.reset(&mState);
}

// With recurse the inputs are moved before this unit. Their results are dropped, so the value
// returned is this unit's alone, and a unit with no position callback still passes the call down.
AUDX_RESULT DSPI::setPosition(unsigned int position, bool recurse) {
  if (recurse)
    for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next) {
      DSPI* in = inputConnection(*n)->mInputUnit;
      if (in) in->setPosition(position, true);
    }
  if (!mDescription.setposition) return AUDX_OK;
  bindState();
  return mDescription.setposition(&mState, position);
}

// Volume is held to 0..1, pan to -1..1 and priority to 0..256, so a priority of 300 is stored as
// 256. The frequency is stored as given.
AUDX_RESULT DSPI::setDefaults(float frequency, float volume, float pan, int priority) {
  mDefaultFrequency = frequency;
  mDefaultVolume = volume < 0.0f ? 0.0f : (volume > 1.0f ? 1.0f : volume);
  mDefaultPan = pan < -1.0f ? -1.0f : (pan > 1.0f ? 1.0f : pan);
  mDefaultPriority = priority < 0 ? 0 : (priority > 256 ? 256 : priority);
  return AUDX_OK;
}

AUDX_RESULT DSPI::getDefaults(float* frequency, float* volume, float* pan, int* priority) const {
  if (frequency) *frequency = mDefaultFrequency;
  if (volume) *volume = mDefaultVolume;
  if (pan) *pan = mDefaultPan;
  if (priority) *priority = mDefaultPriority;
  return AUDX_OK;
}

AUDX_RESULT DSPI::setUserData(void* data) {
  mDescription.userdata = data;
  return AUDX_OK;
}

AUDX_RESULT DSPI::getType(int* type) const {
  if (!type) return AUDX_ERR_INVALID_PARAM;
  *type = mDescription.type;
  return AUDX_OK;
}

// An inactive unit stays linked, but pullers skip it and treat it as silent.
AUDX_RESULT DSPI::setActive(bool active) {
  if (active)
    mFlags |= kFlagActive;
  else
    mFlags &= ~kFlagActive;
  return AUDX_OK;
}

// ---- The pull ----

AUDX_RESULT DSPFilter::execute(float* buffer, float** data, unsigned int* length, int channels, int* outchannels,
                               AUDX_SPEAKERMODE mode, unsigned int tick) {
  // On return data points at the block, which may be the caller's buffer, this unit's buffer, a
  // scratch block or the input's own block, so callers must read through it and not assume their
  // buffer was filled. The length can shrink here, and the shorter value is what the inputs are
  // asked for.
  SystemI* sys = mSystem;
  if (*length > sys->mDSPBlockSize) *length = sys->mDSPBlockSize;
  *data = buffer;
  *outchannels = channels;
  // Set first and cleared as soon as anything sounds. The puller reads it after the call to tell
  // silence from sound.
  mFlags |= kFlagIdle;
  AUDX_RESULT result = AUDX_OK;
  // A second pull in the same tick gets the kept block and its channel count; running again would
  // advance the inputs twice. The puller stores mLastTick after a pull, not this method.
  if (tick == mLastTick) {
    *data = mBuffer;
    *outchannels = mCachedChannels;
    mFlags &= ~kFlagIdle;
    mLastChannels = static_cast<short>(*outchannels);
    return AUDX_OK;
  }
  float* target = mBuffer ? mBuffer : buffer;
  if (mBuffer) mCachedChannels = channels;
  // The two scratch blocks alternate with depth: a unit using block k sends its inputs to work
  // with 1 - k, so parent and child do not write to the same one.
  int k = sys->mScratchIndex;
  float* scratch = sys->mScratch[k];
  // Asked to add its output straight into the puller's target, a unit that
  // only hands on its one input's mono block asks the same of that input.
  DSPMixRequest* const request = mMixRequest && handsOnMono() ? mMixRequest : nullptr;
  if (mNumInputs == 0) {
    clearFloats(target, *length * static_cast<unsigned int>(channels));
    *data = target;
  }
  // Becomes true once the target holds real sound; from then on a silent input must not clear it.
  bool mixed = false;
  int i = 0;
  for (LinkedListNode* n = mInputHead.next; n != &mInputHead; n = n->next, ++i) {
    DSPConnectionI* c = inputConnection(*n);
    DSPI* input = c->mInputUnit;
    // These inputs are not even called, but they still take the silent path below so that their
    // tail and tick are kept up.
    bool skip = !(input->mFlags & kFlagActive) || (input->mFlags & (kFlagFinished | kFlagDisconnectPending));
    float* indata = nullptr;
    int inch = channels;
    // A mono input mixed into stereo through steady levels adds its block
    // straight into the target where it can (the same sums as the mix below).
    DSPMixRequest own{};
    DSPMixRequest* ask = request;
    if (!skip && !ask && mixesMonoStraight(c, channels)) {
      // Carries the target and the connection's level for each stereo side. The input sets done if
      // it added its block itself; otherwise the usual mix follows.
      own = {target, c->current(0, 0), c->current(1, 0), false};
      ask = &own;
      if (i == 0) clearFloats(target, *length * static_cast<unsigned int>(channels));
    }
    if (!skip) {
      // Set anew before every input, because the units below change the index during their own
      // pull.
      sys->mScratchIndex = 1 - k;
      input->mMixRequest = ask;
      result = input->execute(scratch, &indata, length, channels, &inch, mode, tick);
      // The request can be a local of this loop, so the pointer must not outlive the call.
      input->mMixRequest = nullptr;
      input->mLastTick = tick;
      // Ends the walk over the inputs only. The tail, read and history steps below still run, and
      // the error is returned at the end.
      if (result != AUDX_OK) break;
      skip = (input->mFlags & kFlagIdle) != 0;
    }
    if (skip) {
      // Nothing from this input. Before any mix the target is its silence;
      // after one, the mix and its channel count stand. Had it sounded in
      // the last tick, its last frame goes on falling in the tail.
      c->fallSilent(&mTail, tick - 1);
      // An input that last gave 6 channels into a stereo pull reports 6 here, and the clear covers
      // 6 per frame, so the silence is as wide as the count reported.
      if (!mixed) {
        *outchannels = input->mLastChannels > 0 ? input->mLastChannels : channels;
        if (i == 0) {
          int clearChannels = *outchannels > channels ? *outchannels : channels;
          clearFloats(target, *length * static_cast<unsigned int>(clearChannels));
        }
      }
      *data = target;
      input->mLastTick = tick;
      continue;
    }
    mFlags &= ~kFlagIdle;
    // Gives default levels once, to a connection nobody has set: unity for equal widths at full
    // volume, a centred pan otherwise. Levels set by the user are left alone.
    auto giveLevels = [&] {
      if (c->levelsSet()) return;
      if (channels == inch && c->volume() == 1.0f)
        c->setUnity();
      else
        c->setPan(0.0f, channels, inch, mode);
      c->markLevelsSet();
    };
    // Back after falling silent: rise from 0 instead of jumping in.
    if (c->sounding() == 2) {
      giveLevels();
      c->rampFromSilence();
    }
    // The last two frames feed the tail if this input stops later. With 512 stereo frames, lastIn
    // is at float 1022 and beforeIn at 1020; a block of one frame has no beforeIn.
    const float* lastIn =
        indata && *length ? indata + static_cast<size_t>(*length - 1) * static_cast<size_t>(inch) : nullptr;
    const float* beforeIn = lastIn && *length > 1 ? lastIn - inch : nullptr;
    if (own.done) {
      // The input added its block into the target itself.
      c->noteSounded(lastIn, beforeIn, channels, inch, false, tick);
      *data = target;
      *outchannels = channels;
      mixed = true;
      continue;
    }
    // Having handed the request on, the block is passed as it comes.
    if (pass(c, inch, channels) || (request && request->done)) {
      // The passed block belongs to the input and may be overwritten before another output pulls
      // this unit, so it is copied into mBuffer. The cached count must then be the input's width,
      // not the wanted one.
      if (mNumOutputs > 1 && mDescription.category != AUDX_DSP_CATEGORY_RESAMPLER && mBuffer) {
        unsigned int count = *length * static_cast<unsigned int>(inch);
        if (indata)
          std::memmove(mBuffer, indata, count * sizeof(float));
        else
          clearFloats(mBuffer, count);
        indata = mBuffer;
        mCachedChannels = inch;
      }
      *data = indata;
      *outchannels = inch;
      // A passed block does not go through the levels, so a ramp still running is ended at once.
      if (c->rampCount() != 0) c->snapRamp();
      c->noteSounded(lastIn, beforeIn, inch, inch, true, tick);
      continue;
    }
    giveLevels();
    // The input handed back the very block to be mixed into, and clearing it would wipe the sound.
    // With k = 0 and the target in scratch 1, mixing moves to scratch 0 and later inputs are given
    // scratch 1.
    if (indata == target) {
      target = target == sys->mScratch[0] ? sys->mScratch[1] : sys->mScratch[0];
      scratch = sys->mScratch[1 - k];
    }
    // Cleared for the first input only; the later ones add to what is there.
    if (i == 0) clearFloats(target, *length * static_cast<unsigned int>(channels));
    c->mix(target, indata, channels, inch, *length);
    c->noteSounded(lastIn, beforeIn, channels, inch, false, tick);
    *data = target;
    *outchannels = channels;
    mixed = true;
  }

  if (mTail.active() && *length) {
    // With every input silent the target is cleared to the wanted width.
    if (!mixed && *data == target && *outchannels < channels) *outchannels = channels;
    // The block may still be the input's own, so it is copied before the tail is added; otherwise
    // the tail would also be heard by others that pull that input.
    if (*data != target) {
      const size_t count = static_cast<size_t>(*length) * static_cast<size_t>(*outchannels);
      if (*data)
        std::memmove(target, *data, count * sizeof(float));
      else
        clearFloats(target, static_cast<unsigned int>(count));
      *data = target;
      if (target == mBuffer) mCachedChannels = *outchannels;
    }
    mTail.mix(target, *outchannels, *length);
    mFlags &= ~kFlagIdle;
  }

  // A bypassed unit skips its processing, and the block gathered so far goes on unchanged.
  if (mDescription.read && !(mFlags & kFlagBypass)) {
    float* out = buffer;
    // Chosen so that read does not get the same block as input and output when a second one is at
    // hand.
    if (*data == buffer && buffer != target && mNumInputs > 0) out = target;
    int inch = *outchannels;
    // A fixed channel count sets the output width whatever comes in: with 1 declared and a stereo
    // block, read gets 2 in and 1 out. With 0 the width stays as it is.
    if (mDescription.channels) {
      *outchannels = mDescription.channels;
      clearFloats(out, *length * static_cast<unsigned int>(*outchannels));
    } else if (mNumInputs == 0) {
      clearFloats(*data, *length * static_cast<unsigned int>(inch));
    }
    bindState();
    mDescription.read(&mState, *data, out, *length, inch, *outchannels);
    *data = out;
    mFlags &= ~kFlagIdle;
    // A unit that several outputs pull keeps what it produced, so the later
    // pulls of the tick get the processed block.
    if (mPrivateBufferMem && mBuffer && out != mBuffer) {
      std::memcpy(mBuffer, out, *length * static_cast<unsigned int>(*outchannels) * sizeof(float));
      *data = mBuffer;
      mCachedChannels = *outchannels;
    }
  }

  if (mHistory && mHistoryLength && *data) {
    const int ch = *outchannels;
    unsigned int done = 0;
    while (done < *length) {
      // Ring copy counted in frames. With length 1000, position 900 and 256 new frames, 100 go to
      // the end, the position wraps to 0, and the other 156 go to the start.
      unsigned int n = mHistoryLength - mHistoryPosition;
      if (n > *length - done) n = *length - done;
      std::memcpy(mHistory + static_cast<size_t>(mHistoryPosition) * ch, *data + static_cast<size_t>(done) * ch,
                  static_cast<size_t>(n) * ch * sizeof(float));
      done += n;
      mHistoryPosition += n;
      // Compares the remaining room instead of adding first, so the sum cannot overflow; the count
      // stops at the ring's length.
      mHistoryFilled = mHistoryLength - mHistoryFilled > n ? mHistoryFilled + n : mHistoryLength;
      if (mHistoryPosition >= mHistoryLength) mHistoryPosition = 0;
    }
  }
  // Kept for the puller, which uses it as the width of the silence when this unit is skipped.
  mLastChannels = static_cast<short>(*outchannels);
  return result;
}

// Decides whether the input's block can be handed on untouched: a single input at full volume, any
// given levels being unity, and no read that demands another width. A read fixed at 2 channels
// with a mono input fails the test, so the block is mixed first.
bool DSPFilter::pass(const DSPConnectionI* c, int inch, int channels) const {
  bool pass = mNumInputs <= 1 && c->volume() == 1.0f;
  // A sound card unit must deliver the width asked for, so its connection has to be unity from the
  // input's width to that one as well.
  if (pass && mDescription.category == AUDX_DSP_CATEGORY_SOUNDCARD) pass = c->checkUnity(inch, channels) == AUDX_OK;
  if (pass && c->levelsSet()) pass = c->checkUnity(inch, inch) == AUDX_OK;
  if (pass && mDescription.read && mDescription.channels != 0 && mDescription.channels != inch) pass = false;
  return pass;
}

// True only if this unit would leave the mono block as it is. With a history, for example, the
// request must stop here, since a block added straight into the puller's target would never reach
// the ring.
bool DSPFilter::handsOnMono() const {
  // Only a plain filter: the kinds built on it pull their inputs for other ends.
  if (mDescription.category != AUDX_DSP_CATEGORY_FILTER || mNumInputs != 1 || mNumOutputs != 1 || mDescription.read ||
      mHistory || mTail.active())
    return false;
  const DSPConnectionI* c = inputConnection(*mInputHead.next);
  return c->sounding() != 2 && pass(c, 1, 1);
}

// Two level rows are needed because execute reads one gain for the left and one for the right
// side.
bool DSPFilter::mixesMonoStraight(const DSPConnectionI* c, int channels) const {
  // As the mix would: levels given, no ramp, not silent, not passed whole.
  return channels == 2 && c->rows() >= 2 && c->levelsSet() && c->sounding() != 2 && c->rampCount() == 0 &&
         std::fabs(c->volume()) >= DSPConnectionI::kSilence && !(mNumInputs <= 1 && c->volume() == 1.0f);
}

// The history goes first, since the base release may destroy and free this object.
AUDX_RESULT DSPFilter::release(bool freeThis) {
  stopBuffering();
  return DSPI::release(freeThis);
}

// Starts keeping the last length frames. A running history of the same length is left as it is,
// contents included; another length starts over from an empty ring.
AUDX_RESULT DSPFilter::startBuffering(unsigned int length) {
  if (mHistory && mHistoryLength == length) return AUDX_OK;
  if (!mSystem) return AUDX_ERR_UNINITIALIZED;
  // Each frame has room for the wider of input and output, as the channel count can change from
  // block to block. 1024 frames at 8 channels are 8192 floats, or 32768 bytes.
  int channels = mSystem->mMaxInputChannels > mSystem->mOutputChannels ? mSystem->mMaxInputChannels
                                                                       : mSystem->mOutputChannels;
  unsigned int bytes = 0;
  // The product is formed in 64 bits so that it does not wrap before the size is checked.
  if (!Memory_TableBytes(static_cast<long long>(length) * channels, sizeof(float), &bytes))
    return AUDX_ERR_INVALID_PARAM;
  if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Enter(mSystem->mDSPCrit);
  if (mHistory) AUDX_Memory_Free(mHistory);
  mHistoryPosition = 0;
  mHistoryFilled = 0;
  mHistoryLength = length;
  // If this fails, mHistory is null while the length stays set, which is why execute tests the
  // pointer as well.
  mHistory = static_cast<float*>(AUDX_Memory_Calloc(bytes));
  if (mSystem->mDSPCrit) AUDX_OS_CriticalSection_Leave(mSystem->mDSPCrit);
  return mHistory ? AUDX_OK : AUDX_ERR_MEMORY;
}

// The null pointer is what turns the recording off in execute. Length and position keep their old
// values, so they say nothing about whether a history is running.
AUDX_RESULT DSPFilter::stopBuffering() {
  if (!mHistory) return AUDX_OK;
  if (mSystem && mSystem->mDSPCrit) AUDX_OS_CriticalSection_Enter(mSystem->mDSPCrit);
  AUDX_Memory_Free(mHistory);
  mHistory = nullptr;
  if (mSystem && mSystem->mDSPCrit) AUDX_OS_CriticalSection_Leave(mSystem->mDSPCrit);
  return AUDX_OK;
}

// Hands out the live ring, not a copy: the mixer goes on writing to it, and stopBuffering frees
// it. The position is the next frame to be written, so once the ring is full it is also the oldest
// one.
AUDX_RESULT DSPFilter::getHistoryBuffer(float** buffer, unsigned int* position, unsigned int* length) const {
  if (buffer) *buffer = mHistory;
  if (position) *position = mHistoryPosition;
  if (length) *length = mHistoryLength;
  return AUDX_OK;
}

}  // namespace AUDX
