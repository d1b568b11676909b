// History series: the rings, their blob, the push and scale rules.
#include "game/core/tarnwick_gographinfo.h"

#include <algorithm>

#include "platform/archive/hxzFormat.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// name          member      default
HX_CLASS_IMPL_EX(deque_uint32, "deque_uint32", &Tarnwick::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 4) {
  // Only the size and the two indices are registered values. The slots travel separately as the
  // "Data" blob, which _loadObject and _saveObject handle after the base class has dealt with
  // these three.
  REG_VALUE("Size",    mSize,    0u);
  REG_VALUE("HeadIdx", mHeadIdx, 0u);
  REG_VALUE("TailIdx", mTailIdx, 0u);
}

// name               member          default
HX_CLASS_IMPL_EX(goGraphInfo, "goGraphInfo", &Tarnwick::s_typeInfo, &GameObject::s_typeInfo, HX_ALLOC, 4) {
  REG_VALUE("MaxValue",     mMaxValue,     0u);
  REG_VALUE("AutoMax",      mAutoMax,      false);
  REG_VALUE("MinMax",       mMinMax,       10u);
  REG_VALUE("AutoMaxScale", mAutoMaxScale, 1.0f);
  // The three map names must match those in _onNewParent, which adds the rings by name and does
  // not assign the members itself.
  REG_CHILD_MAP("MonthDataSet",  mMonthDataSet);
  REG_CHILD_MAP("YearDataSet",   mYearDataSet);
  REG_CHILD_MAP("DecadeDataSet", mDecadeDataSet);
  REG_CHILD_FILTER("Tarnwick::deque_uint32", CHILD_FILTER_ALLOW);
}

// ---------------------------------------------------------------------------
// deque_uint32

deque_uint32::~deque_uint32() { MemoryManager::Free(MEM_OBJECT, mData); }

// The new slots are allocated and filled before the old ones are freed, so a failed allocation
// returns with the ring untouched. Size 0 frees the slots and leaves a null buffer.
bool deque_uint32::Init(uint32_t size, uint32_t value) {
  uint32_t* data = nullptr;
  if (size) {
    data = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, size * sizeof(uint32_t)));
    if (!data) return false;
    std::fill(data, data + size, value);
  }
  MemoryManager::Free(MEM_OBJECT, mData);
  mData = data;
  mSize = size;
  mHeadIdx = 0;
  // With 12 slots the newest is index 0 and the oldest index 11, since age grows with the index.
  mTailIdx = size ? size - 1 : 0;
  return true;
}

// The ring is full from Init on, so a push overwrites the oldest value and needs no count. From
// head 0 and tail 11 of 12 slots, the value goes to slot 11 and the tail becomes 10. The wrap is
// tested explicitly because an unsigned 0 - 1 taken mod 12 would give 3, not 11.
void deque_uint32::Push(uint32_t value) {
  if (!mSize) return;
  mHeadIdx = mHeadIdx ? mHeadIdx - 1 : mSize - 1;
  mData[mHeadIdx] = value;
  mTailIdx = mTailIdx ? mTailIdx - 1 : mSize - 1;
}

// A bad ring is reported through mLoadFailed, not through the return value;
// goGraphInfo::_postLoadObject reads the flag and refuses the series. A settings-only load returns
// before the ring is looked at.
int deque_uint32::_loadObject(gvFileIter* it, bool settings) {
  mLoadFailed = false;
  const int count = objNamedNode::_loadObject(it, settings);
  if (count < 0 || settings) return count;
  // The ring comes from a saved game: check it before sizing anything.
  const uint32_t size = mSize, head = mHeadIdx, tail = mTailIdx;
  // Both indices must lie inside the ring, and an unsized ring must have both at 0. The size limit
  // also keeps size * 4 below at most 16384 bytes.
  if (size > kMaxSize || (size && (head >= size || tail >= size)) || (!size && (head || tail))) {
    TW_LOG_ERROR("^RBad ring '^Y%s^^': size %u, head %u, tail %u.^^\f",
                          getName(), size, head, tail);
    mLoadFailed = true;
    // With size 0, Get returns 0 and Push and Set do nothing, so the rejected indices are never
    // used.
    mSize = mHeadIdx = mTailIdx = 0;
    return count;
  }
  if (!Init(size, 0)) {
    TW_LOG_ERROR("^RNo memory for ring '^Y%s^^'.^^\f", getName());
    mLoadFailed = true;
    return count;
  }
  // Init has just reset the indices to 0 and size - 1, so the saved ones are put back after it.
  mHeadIdx = head;
  mTailIdx = tail;
  // _saveObject writes no blob for an unsized ring, so none is expected here.
  if (!size) return count;
  unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, size * 4u));
  // If the blob cannot be read in full, the slots keep the zeros from Init and the flag is set.
  if (!bytes || it->updateValue("Data", static_cast<void*>(bytes), size * 4u) != GV_READ) {
    TW_LOG_ERROR("^RRing '^Y%s^^' has no data of %u values.^^\f", getName(),
                          size);
    mLoadFailed = true;
  } else {
    for (uint32_t i = 0; i < size; ++i) mData[i] = hxz::readU32LE(bytes + 4u * i);
  }
  MemoryManager::Free(MEM_TEMP, bytes);
  // The extra one stands for the blob.
  return count + 1;
}

// Mirrors _loadObject: the base values first, then the slots in buffer order, not by age, since
// the saved head index gives the order back. Returns -1 when the blob cannot be built or written.
int deque_uint32::_saveObject(gvFileIter* it, objSerial* reference, bool settings) {
  const int count = objNamedNode::_saveObject(it, reference, settings);
  if (count < 0 || settings || !mSize) return count;
  if (!mData) return -1;
  unsigned char* bytes = static_cast<unsigned char*>(MemoryManager::Alloc(MEM_TEMP, mSize * 4u));
  if (!bytes) return -1;
  for (uint32_t i = 0; i < mSize; ++i) hxz::writeU32LE(bytes + 4u * i, mData[i]);
  // The same updateValue call serves both directions; GV_WRITE confirms that this iterator wrote
  // the blob.
  const bool ok = it->updateValue("Data", static_cast<void*>(bytes), mSize * 4u) == GV_WRITE;
  MemoryManager::Free(MEM_TEMP, bytes);
  return ok ? count + 1 : -1;
}

// ---------------------------------------------------------------------------
// goGraphInfo

namespace {
// A real number as a u32, truncated: 4294967295 from 2^32 on, 0 below 0 and
// for NaN.
uint32_t saturatedU32(float v) {
  // The range is tested before the cast because converting an out-of-range float to an integer is
  // undefined in C++. NaN fails both comparisons and ends as 0.
  if (v >= 4294967296.0f) return 4294967295u;
  return v > 0.0f ? static_cast<uint32_t>(v) : 0u;
}

uint32_t ringLatest(const deque_uint32* ring) { return ring ? ring->Get(0) : 0u; }

// Always fills count entries, with 0 for a missing ring or slots past its size. The size test
// matters because Get wraps around and would repeat newer values.
void ringValues(const deque_uint32* ring, uint32_t count, uint32_t* out) {
  for (uint32_t i = 0; i < count; ++i) out[i] = ring && i < ring->GetSize() ? ring->Get(i) : 0u;
}

uint32_t ringAverage(const deque_uint32* ring, uint32_t count) {
  // Sized for the largest of the three counts, 12, so count must not exceed that; it must also be
  // above 0 for the division.
  uint32_t values[goGraphInfo::kMonthCount];
  ringValues(ring, count, values);
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) sum += values[i];
  return sum / count;
}

uint32_t ringMax(const deque_uint32* ring, uint32_t count) {
  uint32_t values[goGraphInfo::kMonthCount];
  ringValues(ring, count, values);
  // Needs count above 0, as the result is dereferenced. A missing or unsized ring gives 0.
  return *std::max_element(values, values + count);
}

// Lowers the slots above limit; true when none was.
bool ringClamp(deque_uint32* ring, uint32_t count, uint32_t limit) {
  bool none = true;
  // A missing ring skips the loop and counts as having nothing to lower.
  for (uint32_t i = 0; ring && i < count && i < ring->GetSize(); ++i) {
    if (ring->Get(i) > limit) {
      ring->Set(i, limit);
      none = false;
    }
  }
  return none;
}

// A loaded ring must have passed its own checks and be unsized or hold
// exactly its slot count.
bool ringSizeOk(const deque_uint32* ring, uint32_t count) {
  return !ring || (!ring->LoadFailed() && (ring->GetSize() == 0 || ring->GetSize() == count));
}
}  // namespace

bool goGraphInfo::init(uint32_t value) {
  if (!mMonthDataSet || !mYearDataSet || !mDecadeDataSet) return false;
  // Stops at the first ring that fails; rings before it are already refilled, while mMaxValue
  // keeps its old value.
  if (!mMonthDataSet->Init(kMonthCount, value) || !mYearDataSet->Init(kYearCount, value) ||
      !mDecadeDataSet->Init(kDecadeCount, value))
    return false;
  mMaxValue = value;
  return true;
}

bool goGraphInfo::GetMonthData(uint32_t& value) {
  value = ringLatest(mMonthDataSet);
  return true;
}
void goGraphInfo::GetMonthDataSet(uint32_t* out) const { ringValues(mMonthDataSet, kMonthCount, out); }
uint32_t goGraphInfo::GetMonthAverage() const { return ringAverage(mMonthDataSet, kMonthCount); }

bool goGraphInfo::GetYearData(uint32_t& value) {
  value = ringLatest(mYearDataSet);
  return true;
}
void goGraphInfo::GetYearDataSet(uint32_t* out) const { ringValues(mYearDataSet, kYearCount, out); }
uint32_t goGraphInfo::GetYearAverage() const { return ringAverage(mYearDataSet, kYearCount); }

bool goGraphInfo::GetDecadeData(uint32_t& value) {
  value = ringLatest(mDecadeDataSet);
  return true;
}
void goGraphInfo::GetDecadeDataSet(uint32_t* out) const { ringValues(mDecadeDataSet, kDecadeCount, out); }
uint32_t goGraphInfo::GetDecadeAverage() const { return ringAverage(mDecadeDataSet, kDecadeCount); }

// Takes the largest value of all three rings, so the graphs share one scale, then multiplies it
// and applies the floor mMinMax. With scale 1.25 and floor 10, a largest value of 100 gives 125,
// and 4 gives 5, raised to 10.
void goGraphInfo::computeAutoMax() {
  const uint32_t m = std::max({ringMax(mMonthDataSet, kMonthCount), ringMax(mYearDataSet, kYearCount),
                               ringMax(mDecadeDataSet, kDecadeCount)});
  const float p = static_cast<float>(m) * mAutoMaxScale;
  // Saturation matters even at scale 1.0: 4294967295 rounds up to 2^32 as a float.
  mMaxValue = saturatedU32(p);
  if (mMinMax > mMaxValue) mMaxValue = mMinMax;
}

bool goGraphInfo::VerifyData() {
  if (mAutoMax) {
    const uint32_t before = mMaxValue;
    computeAutoMax();
    return mMaxValue == before;
  }
  bool none = ringClamp(mMonthDataSet, kMonthCount, mMaxValue);
  // The clamp stands left of && so that it runs even when an earlier ring had values lowered.
  none = ringClamp(mYearDataSet, kYearCount, mMaxValue) && none;
  none = ringClamp(mDecadeDataSet, kDecadeCount, mMaxValue) && none;
  return none;
}

// Recomputes at once, even while mAutoMax is off. The lower bound of 1.0 also keeps a zero set
// here from reaching the division in pushClamped.
void goGraphInfo::SetAutoMaxFactors(uint32_t minMax, float scale) {
  mMinMax = minMax;
  mAutoMaxScale = scale >= 1.0f ? scale : 1.0f;  // NaN also becomes 1.0
  computeAutoMax();
}

bool goGraphInfo::pushClamped(deque_uint32* ring, uint32_t value) {
  if (mAutoMax) {
    // Undoes the scale to find the largest value the graph was sized for: 125 / 1.25 is 100, so
    // 101 triggers a recomputation. That uses the rings as they stand before this push. Values are
    // not clamped in this mode.
    if (value > saturatedU32(static_cast<float>(mMaxValue) / mAutoMaxScale)) computeAutoMax();
  } else if (value > mMaxValue) {
    value = mMaxValue;
  }
  if (ring) ring->Push(value);
  return true;
}

bool goGraphInfo::SetMonthData(uint32_t value) { return pushClamped(mMonthDataSet, value); }
bool goGraphInfo::SetDecadeData(uint32_t value) { return pushClamped(mDecadeDataSet, value); }

bool goGraphInfo::SetYearData(uint32_t value) {
  // The year ring recomputes the scale before every push.
  if (mAutoMax) computeAutoMax();
  else if (value > mMaxValue) value = mMaxValue;
  if (mYearDataSet) mYearDataSet->Push(value);
  return true;
}

// Set counts from the head, so values[0] replaces the newest slot. Without mAutoMax, VerifyData
// then lowers excess values in all three rings, not just this one.
bool goGraphInfo::setDataSet(deque_uint32* ring, uint32_t count, const uint32_t* values) {
  for (uint32_t i = 0; ring && i < count && i < ring->GetSize(); ++i) ring->Set(i, values[i]);
  if (mAutoMax) computeAutoMax();
  else VerifyData();
  return true;
}

bool goGraphInfo::SetMonthDataSet(const uint32_t* values) { return setDataSet(mMonthDataSet, kMonthCount, values); }
bool goGraphInfo::SetYearDataSet(const uint32_t* values) { return setDataSet(mYearDataSet, kYearCount, values); }
bool goGraphInfo::SetDecadeDataSet(const uint32_t* values) {
  return setDataSet(mDecadeDataSet, kDecadeCount, values);
}

bool goGraphInfo::_onNewParent() {
  static const char* const kNames[3] = {"MonthDataSet", "YearDataSet", "DecadeDataSet"};
  deque_uint32* const rings[3] = {mMonthDataSet, mYearDataSet, mDecadeDataSet};
  for (int i = 0; i < 3; ++i) {
    // Rings that already exist are kept, so attaching the series again does not lose its history.
    if (rings[i]) continue;
    deque_uint32* ring = new deque_uint32(kNames[i]);
    if (!ring || !_addDisposableChild(ring, getLastChild())) {
      TW_LOG_ERROR("^RCould not add ring '^Y%s^^'.^^\f", kNames[i]);
      return false;
    }
  }
  return GameObject::_onNewParent();
}

bool goGraphInfo::_postLoadObject(gvFileIter* it, bool settings) {
  // Skipped for a settings-only load, in which the rings do not read their slots. One bad ring
  // fails the whole series before the base class runs.
  if (!settings && (!ringSizeOk(mMonthDataSet, kMonthCount) || !ringSizeOk(mYearDataSet, kYearCount) ||
                    !ringSizeOk(mDecadeDataSet, kDecadeCount))) {
    TW_LOG_ERROR("^RSeries '^Y%s^^' has a damaged ring or one of the wrong size.^^\f",
                          getName());
    return false;
  }
  return GameObject::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
