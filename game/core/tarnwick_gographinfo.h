// History series of the city for the graphs window: the last 12 monthly, 10
// yearly and 10 decade values of one quantity, the graph's scale and its line
// colour. Series are children of the layers that measure the quantities and
// are saved with the city; each ring saves its slots as a blob.
#pragma once

#include <cstdint>

#include "engine/game/GameObject.h"
#include "game/core/Tarnwick.h"
#include "math/RGBAf.h"
#include "platform/object/objNamedNode.h"

namespace Tarnwick {

// A fixed-size ring of unsigned 32-bit values. Slot i counted from the
// newest is buffer[(HeadIdx + i) mod Size]; a push moves HeadIdx and TailIdx
// one slot back and writes the value at the new head. Saved as the values
// "Size", "HeadIdx", "TailIdx" and the blob "Data" (Size values, little endian).
class deque_uint32 : public objNamedNode {
  HX_CLASS(deque_uint32)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Largest ring a saved game may ask for.
  static constexpr uint32_t kMaxSize = 4096;

  deque_uint32() {}
  explicit deque_uint32(const char* name) : objNamedNode(name) {}
  ~deque_uint32() override;
  deque_uint32(const deque_uint32&) = delete;
  deque_uint32& operator=(const deque_uint32&) = delete;

  // Makes the ring `size` slots (old slots freed), all holding value; head 0,
  // tail size - 1. False (ring unchanged) when the slots cannot be allocated.
  bool Init(uint32_t size, uint32_t value);
  // Pushes a value as the newest; nothing on an unsized ring.
  void Push(uint32_t value);
  // Slot i counted from the newest (0 when the ring is unsized).
  uint32_t Get(uint32_t i) const { return mSize ? mData[(mHeadIdx + i) % mSize] : 0u; }
  void Set(uint32_t i, uint32_t value) {
    if (mSize) mData[(mHeadIdx + i) % mSize] = value;
  }

  uint32_t GetSize() const { return mSize; }
  uint32_t GetHeadIdx() const { return mHeadIdx; }
  uint32_t GetTailIdx() const { return mTailIdx; }

  // Whether the last load met a bad size, index or blob (the ring is then
  // empty); the owning series refuses its load.
  bool LoadFailed() const { return mLoadFailed; }

  int _loadObject(gvFileIter* it, bool settings) override;
  int _saveObject(gvFileIter* it, objSerial* reference, bool settings) override;

  uint32_t mSize = 0;     // "Size"
  uint32_t mHeadIdx = 0;  // "HeadIdx": slot of the newest value
  uint32_t mTailIdx = 0;  // "TailIdx": slot of the oldest value

private:
  uint32_t* mData = nullptr;  // mSize slots
  bool mLoadFailed = false;   // the last load read a bad ring
};

class goGraphInfo : public GameObject {
  HX_CLASS(goGraphInfo)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  static constexpr uint32_t kMonthCount = 12;
  static constexpr uint32_t kYearCount = 10;
  static constexpr uint32_t kDecadeCount = 10;

  goGraphInfo() {}

  // Sizes the rings (12, 10, 10), fills every slot with value, head 0 and
  // tail size - 1, and sets "MaxValue" to value. False when a ring is missing
  // (the series was never attached) or cannot be allocated.
  bool init(uint32_t value);

  virtual RGBAf GetLineColor() const { return mLineColor; }
  virtual uint32_t GetMaxValue() const { return mMaxValue; }
  // The newest value of a ring; true.
  virtual bool GetMonthData(uint32_t& value);
  // The ring's values newest first (12, 10, 10 values).
  virtual void GetMonthDataSet(uint32_t* out) const;
  // Sum of the ring's values / slot count (unsigned, truncating).
  virtual uint32_t GetMonthAverage() const;
  virtual bool GetYearData(uint32_t& value);
  virtual void GetYearDataSet(uint32_t* out) const;
  virtual uint32_t GetYearAverage() const;
  virtual bool GetDecadeData(uint32_t& value);
  virtual void GetDecadeDataSet(uint32_t* out) const;
  virtual uint32_t GetDecadeAverage() const;
  // With "AutoMax": recomputes the scale, true when "MaxValue" stayed the
  // same. Without: lowers every slot above "MaxValue" to it, true when none was.
  virtual bool VerifyData();
  virtual void SetColor(const RGBAf& color) { mLineColor = color; }
  virtual void SetMaxValue(uint32_t value) { mMaxValue = value; }
  virtual void SetAutoMax(bool autoMax) { mAutoMax = autoMax; }
  // Stores minMax and scale (at least 1.0), then recomputes the scale.
  virtual void SetAutoMaxFactors(uint32_t minMax, float scale);
  // Push one value (clamped to "MaxValue" without "AutoMax"); true.
  virtual bool SetMonthData(uint32_t value);
  // Overwrite the ring newest first without moving head or tail; true.
  virtual bool SetMonthDataSet(const uint32_t* values);
  virtual bool SetYearData(uint32_t value);
  virtual bool SetYearDataSet(const uint32_t* values);
  virtual bool SetDecadeData(uint32_t value);
  virtual bool SetDecadeDataSet(const uint32_t* values);

  deque_uint32* GetMonthRing() const { return mMonthDataSet; }
  deque_uint32* GetYearRing() const { return mYearDataSet; }
  deque_uint32* GetDecadeRing() const { return mDecadeDataSet; }

  // Creates the missing rings as named children before the node's own handling.
  bool _onNewParent() override;
  // A loaded series must have sound rings of 12, 10 and 10 slots (or unsized
  // ones); otherwise the load fails (a corrupt save).
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  RGBAf mLineColor = {0.0f, 0.0f, 0.0f, 0.0f};  // not saved; set by the owner
  uint32_t mMaxValue = 0;                       // "MaxValue"
  bool mAutoMax = false;                        // "AutoMax"
  uint32_t mMinMax = 10;                        // "MinMax"
  float mAutoMaxScale = 1.0f;                   // "AutoMaxScale"
  deque_uint32* mMonthDataSet = nullptr;        // "MonthDataSet"
  deque_uint32* mYearDataSet = nullptr;         // "YearDataSet"
  deque_uint32* mDecadeDataSet = nullptr;       // "DecadeDataSet"

private:
  void computeAutoMax();
  // Step 1 of a month or decade push, then the push.
  bool pushClamped(deque_uint32* ring, uint32_t value);
  bool setDataSet(deque_uint32* ring, uint32_t count, const uint32_t* values);
};

}  // namespace Tarnwick
