// A full-resolution grid of the city: width by height elements in one zeroed
// block, x-major, with a column table so an element is columns[x][z].
#pragma once

#include <cstddef>
#include <cstring>
#include <new>

#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

template <int category, class T>
class CellMap {
public:
  // An empty grid; Create allocates it.
  CellMap() {}
  ~CellMap() { Destroy(); }
  CellMap(const CellMap&) = delete;
  CellMap& operator=(const CellMap&) = delete;

  // Allocates width by height zeroed elements; false (and no grid) when the
  // size is 0 or there is no memory.
  bool Create(unsigned int width, unsigned int height) {
    Destroy();
    if (width == 0 || height == 0) return false;
    const size_t count = size_t(width) * height;
    m_data = static_cast<T*>(MemoryManager::Alloc(category, count * sizeof(T)));
    m_columns = static_cast<T**>(MemoryManager::Alloc(category, width * sizeof(T*)));
    if (!m_data || !m_columns) {
      Destroy();
      return false;
    }
    std::memset(static_cast<void*>(m_data), 0, count * sizeof(T));
    for (unsigned int x = 0; x < width; ++x) m_columns[x] = m_data + size_t(x) * height;
    m_width = width;
    m_height = height;
    return true;
  }
  void Destroy() {
    MemoryManager::Free(category, m_data);
    MemoryManager::Free(category, m_columns);
    m_data = nullptr;
    m_columns = nullptr;
    m_width = m_height = 0;
  }

  bool IsValid() const { return m_data != nullptr; }
  unsigned int Width() const { return m_width; }
  unsigned int Height() const { return m_height; }
  // The element of cell (x, z); the caller keeps x < width and z < height.
  T& At(unsigned int x, unsigned int z) { return m_data[size_t(x) * m_height + z]; }
  const T& At(unsigned int x, unsigned int z) const { return m_data[size_t(x) * m_height + z]; }
  // The column of x (height elements).
  T* Column(unsigned int x) { return m_columns[x]; }
  const T* Column(unsigned int x) const { return m_columns[x]; }
  // The whole block, width * height elements, x-major.
  const T* Data() const { return m_data; }
  size_t ByteSize() const { return size_t(m_width) * m_height * sizeof(T); }

private:
  T* m_data = nullptr;
  T** m_columns = nullptr;
  unsigned int m_width = 0;
  unsigned int m_height = 0;
};

}  // namespace Tarnwick
