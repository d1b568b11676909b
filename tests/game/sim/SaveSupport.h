// Saving one layer of the fixture city to a file and loading it back, and
// comparing objects value by value.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/memory/MemoryManager.h"
#include "platform/object/objSerial.h"
#include "platform/profile/ProfileIO.h"
#include "platform/reflect/Class.h"
#include "platform/reflect/ClassValue.h"

namespace simtest {

// The object saved as a binary data file at path, then read back from that
// file and loaded as a new object; null when saving or loading fails. The
// caller destroys the result.
inline objSerial* reloadThroughFile(objSerial* object, const std::string& path) {
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  if (!ProfileIO::serialiseObject(object, &bytes, &size, MEM_TEMP)) return nullptr;
  {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes), std::streamsize(size));
  }
  MemoryManager::Free(MEM_TEMP, bytes);
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> buffer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (buffer.size() != size) return nullptr;
  objSerial* loaded = nullptr;
  return ProfileIO::deserialiseOne(buffer.data(), buffer.size(), &loaded) ? loaded : nullptr;
}

// Every registered value of a and b (objects of one class) compares equal.
inline void expectSameValues(const Base* a, const Base* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  const Class* cls = a->getClass();
  ASSERT_EQ(cls, b->getClass());
  const ValueTableEntry* table = cls->getValueTable();
  for (int i = 0; i < cls->getValueCount(); ++i) {
    const ClassValue* v = table[i].value;
    const unsigned n = v->getCount() ? v->getCount() : 1u;
    for (unsigned k = 0; k < n; ++k)
      EXPECT_EQ(v->compare(a, b, k), 0) << cls->getName() << " \"" << v->getName() << "\"[" << k << "]";
  }
}

}  // namespace simtest
