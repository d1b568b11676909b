// The system's connections, handed out from blocks of at least 128 and grown
// by whole blocks (at most 128); a freed connection is the next one given out.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class DSPConnectionI;
class MemoryTracker;
class SystemI;

class DSPConnectionPool {
 public:
  static constexpr int kMaxBlocks = 128;

  DSPConnectionPool();
  virtual ~DSPConnectionPool();
  virtual AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);

  // Blocks of ((count + 128) / 128) * 128 connections with `maxoutput` rows
  // and `maxinput` columns; builds the first block.
  AUDX_RESULT init(SystemI* system, int count, int maxoutput, int maxinput);
  // A connection (levels not reset); grows by a block when none is free;
  // AUDX_ERR_INTERNAL when all 128 blocks are in use.
  AUDX_RESULT alloc(DSPConnectionI** connection, bool lock = true);
  // Unlinks the connection from its units and makes it the next one out.
  AUDX_RESULT free(DSPConnectionI* connection, bool lock = true);
  AUDX_RESULT close();
  int perBlock() const { return mPerBlock; }
  int blocksInUse() const;

 private:
  AUDX_RESULT _grow();
  AUDX_RESULT _lock(bool lock);
  void _unlock(bool lock);

  struct Block {
    DSPConnectionI* connections;  // 16-byte aligned
    void* connectionMemory;       // as allocated
    LinkedListNode* nodes;
    float* levelMemory;
  };

  bool mCounted = false;
  SystemI* mSystem = nullptr;
  Block mBlock[kMaxBlocks] = {};
  int mMaxInputLevels = 0;
  int mMaxOutputLevels = 0;
  int mPerBlock = 0;
  LinkedListNode mUsedHead;
  LinkedListNode mFreeHead;
};

}  // namespace AUDX
