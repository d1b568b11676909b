// Object serialisation: the input is a data file (text, or binary when it
// starts like one) read as a list of root objects of any registered class;
// what loads is saved back, then destroyed.
#include <string>

#include "FuzzSupport.h"
#include "platform/object/objSerial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bytes.push_back('\0');
  LinkedList<objSerial*, 0> list;
  objSerial::load(&list, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
  if (list.getHead()) {
    unsigned char* out = nullptr;
    unsigned long n = 0;
    if (objSerial::save(&list, true, &out, &n, MEM_TEMP)) MemoryManager::Free(MEM_TEMP, out);
  }
  for (auto* node = list.getHead(); node; node = node->next()) node->value()->destroy();
  list.reset();
  return 0;
}
