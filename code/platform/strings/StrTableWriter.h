// Writer of "hxstr0001" string files: collects (key, text) records and
// writes the image field by field, little-endian.
#pragma once

#include <cstdint>

#include "platform/memory/MemoryManager.h"

class StrTableWriter {
  HX_MEMORY_CATEGORY(MEM_STRINGS)
public:
  StrTableWriter() {}
  ~StrTableWriter();
  StrTableWriter(const StrTableWriter&) = delete;
  StrTableWriter& operator=(const StrTableWriter&) = delete;

  // Appends one record (units up to each 0 unit; a null text is empty).
  // Records keep their order; duplicate keys are written as given (a reader
  // finds the later one). False for a null key, or when the image would pass
  // 4 GiB or memory is refused; the writer is then unchanged.
  bool add(const uint16_t* key, const uint16_t* text);
  // Forgets every record.
  void clear();

  uint32_t getCount() const { return m_count; }
  // Bytes of the image build() makes.
  unsigned long getImageSize() const;

  // The whole image in a new block of `category` that the caller frees
  // there; false when memory is refused.
  bool build(unsigned char** out, unsigned long* size, int category) const;
  // Writes the image to a file on disk (replacing it); false, with a log
  // line, when it cannot be written completely.
  bool save(const char* path) const;

private:
  bool _reserve(unsigned long more);

  unsigned char* m_records = nullptr;  // records back to back, as in the file
  unsigned long m_size = 0;
  unsigned long m_capacity = 0;
  uint32_t m_count = 0;
};
