// The sweep tables, the shuffled square order and the load reports of the grid layers.
#include "game/sim/tarnwick_cellmapsized.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "math/Math.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// Shared support for grid layers that spread a pass over many days: the phase tables a patterned
// sweep walks, and a shuffled square order that can be saved and resumed. LoadSquareOrder checks
// only the buffer's form, so a loaded order must go through ResumeSquareOrder, which tests its
// entries, before they serve as indices. The rest builds the grids' shift names and turns load
// results into log lines and a go-on or stop answer.
const tSweepOffset kSweepPatternService[16] = {{4, 8},  {0, 12}, {12, 0}, {8, 12}, {12, 8}, {12, 12},
                                               {0, 4},  {12, 4}, {4, 12}, {4, 4},  {4, 0},  {8, 8},
                                               {8, 4},  {0, 8},  {8, 0},  {0, 0}};
// Phases 2 and 10, and 5 and 13, are exchanged against the service table, so a saved phase fits
// only its own table.
const tSweepOffset kSweepPatternAura[16] = {{4, 8},  {0, 12}, {4, 0}, {8, 12}, {12, 8}, {0, 8}, {0, 4}, {12, 4},
                                            {4, 12}, {4, 4},  {12, 0}, {8, 8},  {8, 4},  {12, 12}, {8, 0}, {0, 0}};
// With step 8, phase 0 visits x = 4, 12, 20 and so on.
const tSweepOffset kSweepPatternLandValue[16] = {{4, 4}, {0, 6}, {2, 0}, {4, 6}, {6, 4}, {0, 0}, {2, 2}, {6, 2},
                                                 {2, 6}, {0, 2}, {6, 0}, {2, 4}, {4, 2}, {6, 6}, {4, 0}, {0, 4}};

void WarnRebuilt(const char* layer, const char* name) {
  TW_LOG_WARNING("%s: ^Y'%s' was missing from the saved city; it starts again.^^\f", layer, name);
}

void ShuffleSquares(uint32_t* order, uint32_t n) {
  if (n == 0) return;
  for (uint32_t i = 0; i < n; ++i) order[i] = i;
  // The remainder by n through a multiply by its reciprocal: exact for every
  // 32-bit draw, without a division per draw.
  const uint64_t reciprocal = UINT64_MAX / n + 1;
  // The 64-bit product wraps, leaving the fraction of a / n; times n, its high word is the
  // remainder. For n = 10, a = 23 leaves about 0.3, giving 3.
  const auto mod = [&](uint32_t a) { return uint32_t((unsigned __int128)(reciprocal * a) * n >> 64); };
  for (uint32_t k = 0; k < n / 2; ++k) {
    // Two statements fix the draw order: i first, then j, from the shared generator state.
    const uint32_t i = mod(mt_rand(Math::mtState));
    uint32_t j = mod(mt_rand(Math::mtState));
    if (j == i) j = (j + 1) % n;
    const uint32_t t = order[i];
    order[i] = order[j];
    order[j] = t;
  }
}

bool SaveSquareOrder(gvFileIter* it, const uint32_t* order, uint32_t count, uint32_t taken) {
  if (!order || count == 0) return true;
  std::vector<uint32_t> words(size_t(count) + 1);
  words[0] = taken;
  std::memcpy(words.data() + 1, order, size_t(count) * sizeof(uint32_t));
  return CellGrid::WriteBuffer(it, "SquareOrder", words.data(), words.size());
}

bool LoadSquareOrder(gvFileIter* it, uint32_t*& order, uint32_t& count, uint32_t& taken) {
  const ValueType vt = it->getValueType("SquareOrder");
  if (vt.type != VAL_BUFFER) return false;
  const uint32_t bytes = vt.getCount();
  // The least buffer is 8 bytes: the taken count and one square.
  if (bytes % sizeof(uint32_t) != 0 || bytes < 2 * sizeof(uint32_t)) return false;
  std::vector<uint32_t> words(bytes / sizeof(uint32_t));
  if (it->updateValue("SquareOrder", static_cast<void*>(words.data()), bytes) != GV_READ) return false;
  CellGrid::SwapToLittle(words.data(), words.size());
  const uint32_t n = uint32_t(words.size() - 1);
  uint32_t* block = static_cast<uint32_t*>(MemoryManager::Alloc(MEM_OBJECT, size_t(n) * sizeof(uint32_t)));
  if (!block) return false;
  std::memcpy(block, words.data() + 1, size_t(n) * sizeof(uint32_t));
  // The old block is freed only after the read and the allocation succeeded, so a failure leaves
  // the caller's order usable.
  MemoryManager::Free(MEM_OBJECT, order);
  order = block;
  count = n;
  taken = words[0];
  return true;
}

bool CanResumeSquareOrder(const uint32_t* order, uint32_t count, uint32_t taken, uint32_t n) {
  // A taken count of 0 is refused because resuming subtracts one and would wrap.
  if (!order || count != n || taken == 0 || taken > n) return false;
  for (uint32_t i = 0; i < n; ++i)
    if (order[i] >= n) return false;
  return true;
}

bool ResumeSquareOrder(bool newCity, bool& loaded, const uint32_t* order, uint32_t count, uint32_t& taken,
                       uint32_t n) {
  const bool resume = !newCity && loaded && CanResumeSquareOrder(order, count, taken, n);
  // Cleared even when nothing resumes, so a later start cannot reuse the loaded order.
  loaded = false;
  // A count of 5 becomes 4, so the fifth square is taken again.
  if (resume) taken -= 1;
  return resume;
}

namespace CellGrid {

bool ShiftName(const char* name, char* out, size_t size) {
  const int n = std::snprintf(out, size, "%s_Shift", name);
  // snprintf returns the full length wanted, so a cut name fails; 96 bytes hold names up to 89
  // characters.
  return n > 0 && size_t(n) < size;
}

bool Report(const char* layer, const char* name, e_GridLoad result) {
  switch (result) {
    case kGridLoad_Ok:
      return true;
    case kGridLoad_Absent:  // a data file's layer carries none; a loaded city's layer warns when it rebuilds
      return true;
    case kGridLoad_Corrupt:
      TW_LOG_ERROR("%s: ^R'%s' does not fit the city: the save is corrupt.^^\f", layer,
                            name);
      return false;
    case kGridLoad_Failed:
      TW_LOG_ERROR("%s: ^R'%s' could not be read.^^\f", layer, name);
      return false;
  }
  // Reached only by a value outside the enum, which stops the load.
  return false;
}

}  // namespace CellGrid

}  // namespace Tarnwick
