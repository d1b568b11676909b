// The grids of the daily grid layers: CellMapSized (one element per square of
// (1 << shift) cells), the save and load form every grid layer shares, the
// changed-area rectangle reported weekly and the patterned sweep that spreads
// a pass over many days.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "game/occupant/CellMap.h"
#include "platform/gv/gvFileIter.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// A grid over width by height cells where one stored element covers a square
// of (1 << shift) cells. The block is x-major: element (i, j) sits at
// i * (height >> shift) + j. Element access does no bounds test; callers clamp.
template <class T>
class CellMapSized {
public:
  // The largest shift a grid accepts (a 16-cell square).
  static constexpr int32_t kMaxShift = 4;

  CellMapSized() {}
  ~CellMapSized() { Destroy(); }
  CellMapSized(const CellMapSized&) = delete;
  CellMapSized& operator=(const CellMapSized&) = delete;

  // Allocates the zeroed grid; false (and no grid) when the shift lies outside
  // 0..kMaxShift, a stored side would be 0, or there is no memory.
  bool Create(uint32_t width, uint32_t height, int32_t shift) {
    Destroy();
    if (shift < 0 || shift > kMaxShift) return false;
    const uint32_t sx = width >> shift, sz = height >> shift;
    if (sx == 0 || sz == 0) return false;
    const size_t count = size_t(sx) * sz;
    m_data = static_cast<T*>(MemoryManager::Alloc(MEM_OBJECT, count * sizeof(T)));
    m_columns = static_cast<T**>(MemoryManager::Alloc(MEM_OBJECT, sx * sizeof(T*)));
    if (!m_data || !m_columns) {
      Destroy();
      return false;
    }
    std::memset(static_cast<void*>(m_data), 0, count * sizeof(T));
    for (uint32_t i = 0; i < sx; ++i) m_columns[i] = m_data + size_t(i) * sz;
    m_width = width;
    m_height = height;
    m_shift = shift;
    return true;
  }
  void Destroy() {
    MemoryManager::Free(MEM_OBJECT, m_data);
    MemoryManager::Free(MEM_OBJECT, m_columns);
    m_data = nullptr;
    m_columns = nullptr;
    m_width = m_height = 0;
    m_shift = 0;
  }

  bool IsValid() const { return m_data != nullptr; }
  uint32_t Width() const { return m_width; }    // cells along x
  uint32_t Height() const { return m_height; }  // cells along z
  int32_t Shift() const { return m_shift; }
  uint32_t StoredWidth() const { return m_width >> m_shift; }
  uint32_t StoredHeight() const { return m_height >> m_shift; }
  size_t Count() const { return size_t(StoredWidth()) * StoredHeight(); }
  size_t ByteSize() const { return Count() * sizeof(T); }

  // The element covering cell (x, z); the caller keeps x < width, z < height.
  T& At(uint32_t x, uint32_t z) { return m_columns[x >> m_shift][z >> m_shift]; }
  const T& At(uint32_t x, uint32_t z) const { return m_columns[x >> m_shift][z >> m_shift]; }
  // The stored element (i, j), i < StoredWidth(), j < StoredHeight().
  T& Element(uint32_t i, uint32_t j) { return m_columns[i][j]; }
  const T& Element(uint32_t i, uint32_t j) const { return m_columns[i][j]; }
  T* Data() { return m_data; }
  const T* Data() const { return m_data; }

  void Clear() {
    if (m_data) std::memset(static_cast<void*>(m_data), 0, ByteSize());
  }
  // Copies another grid of the same form; false (nothing changed) otherwise.
  bool CopyFrom(const CellMapSized& other) {
    if (!other.IsValid() || other.m_width != m_width || other.m_height != m_height || other.m_shift != m_shift)
      return false;
    std::memcpy(static_cast<void*>(m_data), other.m_data, ByteSize());
    return true;
  }

private:
  T* m_data = nullptr;
  T** m_columns = nullptr;
  uint32_t m_width = 0;
  uint32_t m_height = 0;
  int32_t m_shift = 0;
};

// Why a saved grid was not taken.
enum e_GridLoad {
  kGridLoad_Ok = 0,       // loaded
  kGridLoad_Absent,       // no buffer of that name: the layer recreates the grid
  kGridLoad_Corrupt,      // a buffer that does not fit the city: the save is refused
  kGridLoad_Failed        // the read or the allocation failed
};

namespace CellGrid {

// Element bytes in little-endian order, whatever the host.
template <class T>
void SwapToLittle(T* data, size_t count) {
  if constexpr (std::endian::native != std::endian::little && sizeof(T) > 1) {
    for (size_t i = 0; i < count; ++i) {
      unsigned char* b = reinterpret_cast<unsigned char*>(data + i);
      for (size_t k = 0; k < sizeof(T) / 2; ++k) {
        const unsigned char t = b[k];
        b[k] = b[sizeof(T) - 1 - k];
        b[sizeof(T) - 1 - k] = t;
      }
    }
  } else {
    (void)data;
    (void)count;
  }
}

// The shift value's name: the grid's name followed by "_Shift".
bool ShiftName(const char* name, char* out, size_t size);

// Writes the grid's element bytes under name; true when written (or the grid
// is absent: nothing is written for it).
template <class T>
bool WriteBuffer(gvFileIter* it, const char* name, T* data, size_t count) {
  SwapToLittle(data, count);
  const bool ok = it->updateValue(name, static_cast<void*>(data), uint32_t(count * sizeof(T))) == GV_WRITE;
  SwapToLittle(data, count);
  return ok;
}

// Save form of a sized grid: "<name>_Shift" (int32), then the element buffer.
template <class T>
bool Save(gvFileIter* it, const char* name, CellMapSized<T>& grid) {
  if (!grid.IsValid()) return true;
  char shiftName[96];
  if (!ShiftName(name, shiftName, sizeof(shiftName))) return false;
  int shift = grid.Shift();
  if (it->updateValue(shiftName, &shift, 0) != GV_WRITE) return false;
  return WriteBuffer(it, name, grid.Data(), grid.Count());
}

// Save form of a full-resolution grid: the element buffer only.
template <int category, class T>
bool SavePlain(gvFileIter* it, const char* name, CellMap<category, T>& grid) {
  if (!grid.IsValid()) return true;
  return WriteBuffer(it, name, grid.Column(0), size_t(grid.Width()) * grid.Height());
}

// The element count per side of a square buffer of n bytes, or 0 when the
// buffer is not c * c elements.
template <class T>
uint32_t SquareSide(uint32_t n) {
  const uint32_t c = uint32_t(std::sqrt(float(n / sizeof(T))));
  if (uint64_t(c) * c * sizeof(T) != n) return 0;
  return c;
}

// Reads a sized grid saved by Save. The city's side (cells) must match the
// loaded grid: a buffer that is not square, a shift outside 0..kMaxShift or a
// side other than the city's is corrupt and leaves the grid destroyed. A
// missing shift value reads as 0.
template <class T>
e_GridLoad Load(gvFileIter* it, const char* name, CellMapSized<T>& grid, uint32_t citySide) {
  grid.Destroy();
  const ValueType vt = it->getValueType(name);
  if (vt.type != VAL_BUFFER) return kGridLoad_Absent;
  const uint32_t n = vt.getCount();
  const uint32_t c = SquareSide<T>(n);
  if (c == 0) return kGridLoad_Corrupt;
  char shiftName[96];
  if (!ShiftName(name, shiftName, sizeof(shiftName))) return kGridLoad_Failed;
  int shift = 0;
  if (it->updateValue(shiftName, &shift, 0) == GV_FAILED) return kGridLoad_Failed;
  if (shift < 0 || shift > CellMapSized<T>::kMaxShift) return kGridLoad_Corrupt;
  if ((uint64_t(c) << shift) != citySide) return kGridLoad_Corrupt;
  if (!grid.Create(c << shift, c << shift, shift)) return kGridLoad_Failed;
  if (it->updateValue(name, static_cast<void*>(grid.Data()), n) != GV_READ) {
    grid.Destroy();
    return kGridLoad_Failed;
  }
  SwapToLittle(grid.Data(), grid.Count());
  return kGridLoad_Ok;
}

// Reads a full-resolution grid saved by SavePlain, under the same rules.
template <int category, class T>
e_GridLoad LoadPlain(gvFileIter* it, const char* name, CellMap<category, T>& grid, uint32_t citySide) {
  grid.Destroy();
  const ValueType vt = it->getValueType(name);
  if (vt.type != VAL_BUFFER) return kGridLoad_Absent;
  const uint32_t n = vt.getCount();
  const uint32_t c = SquareSide<T>(n);
  if (c == 0 || c != citySide) return kGridLoad_Corrupt;
  if (!grid.Create(c, c)) return kGridLoad_Failed;
  if (it->updateValue(name, static_cast<void*>(grid.Column(0)), n) != GV_READ) {
    grid.Destroy();
    return kGridLoad_Failed;
  }
  SwapToLittle(grid.Column(0), size_t(c) * c);
  return kGridLoad_Ok;
}

// Logs a grid that could not be taken from a save as an error; true when the
// load may go on (loaded, or absent: a data file's layer carries no grids, and
// a loaded city's layer warns through WarnRebuilt when it recreates one).
bool Report(const char* layer, const char* name, e_GridLoad result);

}  // namespace CellGrid

// The cells a layer changed since its last weekly report; the ends are one
// past the last changed cell. Empty when an end is below its minimum.
struct cChangedArea {
  int32_t minX = std::numeric_limits<int32_t>::max();
  int32_t minZ = std::numeric_limits<int32_t>::max();
  int32_t endX = std::numeric_limits<int32_t>::min();
  int32_t endZ = std::numeric_limits<int32_t>::min();

  void Reset() { *this = cChangedArea(); }
  bool IsEmpty() const { return endX < minX || endZ < minZ; }
  void Include(int32_t x, int32_t z) {
    if (x < minX) minX = x;
    if (z < minZ) minZ = z;
    if (x + 1 > endX) endX = x + 1;
    if (z + 1 > endZ) endZ = z + 1;
  }
  void Include(int32_t x0, int32_t z0, int32_t x1, int32_t z1) {  // inclusive corners
    Include(x0, z0);
    Include(x1, z1);
  }
};

// The 16 (x, z) offsets of a sweep's super-block, phases 0 to 15.
struct tSweepOffset {
  uint8_t x, z;
};

// The patterned sweep: phase p visits (px + S i, pz + S j), rows of x first;
// 16 phases visit every offset of the super-block once.
// The saved sweep phase of a save without one: the sweep starts anew.
constexpr uint8_t kSweepUnset = 0xFF;

class cPatternedSweep {
public:
  cPatternedSweep() {}
  cPatternedSweep(const tSweepOffset* pattern, uint32_t step) { Setup(pattern, step); }

  // Rewinds to phase 0 at its first cell.
  void Setup(const tSweepOffset* pattern, uint32_t step) {
    m_pattern = pattern;
    m_step = step;
    Rewind();
  }
  void Rewind() {
    m_phase = 0;
    m_x = m_pattern ? m_pattern[0].x : 0;
    m_z = m_pattern ? m_pattern[0].z : 0;
  }
  uint32_t X() const { return m_x; }
  uint32_t Z() const { return m_z; }
  uint8_t Phase() const { return m_phase; }
  // Restores a position (a loaded layer); a phase above 15 rewinds.
  void SetPosition(uint32_t x, uint32_t z, uint8_t phase) {
    if (phase > 15) return Rewind();
    m_x = x;
    m_z = z;
    m_phase = phase;
  }
  // The place a save keeps, and the sweep resumed there on a width by height
  // grid: a place the sweep never stands on (off the grid, off its phase's
  // pattern, or a phase above 15, as a save without it gives) rewinds.
  void GetPlace(uint32_t& x, uint32_t& z, uint8_t& phase) const {
    x = m_x;
    z = m_z;
    phase = m_phase;
  }
  void Resume(uint32_t x, uint32_t z, uint8_t phase, uint32_t width, uint32_t height) {
    if (!m_pattern || phase > 15 || x >= width || z >= height || x % m_step != m_pattern[phase].x % m_step ||
        z % m_step != m_pattern[phase].z % m_step)
      return Rewind();
    SetPosition(x, z, phase);
  }

  // Moves past the current cell of a width by height grid; true when the
  // move completed a pass (phase 15 wrapped to 0), before the new phase's
  // position is taken: the caller's end-of-pass work sees the old grid.
  template <class EndOfPass>
  void Advance(uint32_t width, uint32_t height, EndOfPass&& endOfPass) {
    m_x += m_step;
    if (m_x < width) return;
    m_z += m_step;
    if (m_z >= height) {
      if (++m_phase > 15) {
        m_phase = 0;
        endOfPass();
      }
      m_z = m_pattern[m_phase].z;
    }
    m_x = m_pattern[m_phase].x;
  }

private:
  const tSweepOffset* m_pattern = nullptr;
  uint32_t m_step = 16;
  uint32_t m_x = 0, m_z = 0;
  uint8_t m_phase = 0;
};

// The sweep tables: police and fire, aura (step 16), land value (step 8).
extern const tSweepOffset kSweepPatternService[16];
extern const tSweepOffset kSweepPatternAura[16];
extern const tSweepOffset kSweepPatternLandValue[16];

// A shuffled order of n squares: the identity, then n / 2 swaps of pairs
// (i, j) with i and j drawn as mt_rand() % n in that order, j = i giving
// j + 1 (mod n). Fills order[0..n).
void ShuffleSquares(uint32_t* order, uint32_t n);

// A pass's square order as a save keeps it: one buffer "SquareOrder" of
// 32-bit words, the count of squares the pass has taken, then the order.
bool SaveSquareOrder(gvFileIter* it, const uint32_t* order, uint32_t count, uint32_t taken);
// Reads it into a new block (MEM_OBJECT) that replaces order; false, nothing
// changed, when the save lacks it or it is not a whole order.
bool LoadSquareOrder(gvFileIter* it, uint32_t*& order, uint32_t& count, uint32_t& taken);
// Whether a loaded order can resume a pass over n squares: n entries, each
// below n, and at least one and at most n taken.
bool CanResumeSquareOrder(const uint32_t* order, uint32_t count, uint32_t taken, uint32_t n);
// At a layer's start: resumes the loaded order of a loaded city where it can
// (the square the pass stood on is taken again) and forgets it was loaded;
// false when the caller starts a pass anew (a new city, a save without one).
bool ResumeSquareOrder(bool newCity, bool& loaded, const uint32_t* order, uint32_t count, uint32_t& taken,
                       uint32_t n);

// The warning of a loaded city's layer that recreates a grid its save lacked.
void WarnRebuilt(const char* layer, const char* name);

}  // namespace Tarnwick
