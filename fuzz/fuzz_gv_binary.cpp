// Data files, binary form: the input is read as an image of its exact length
// (as a file is); what loads is written back in both forms and read again.
#include "FuzzSupport.h"
#include "platform/gv/gvFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  gvFile doc;
  if (!doc.load(data, size)) return 0;
  for (bool binary : {true, false}) {
    unsigned char* out = nullptr;
    unsigned long n = 0;
    if (!doc.save(binary, &out, &n, MEM_TEMP)) continue;
    gvFile again;
    again.load(out, n);
    MemoryManager::Free(MEM_TEMP, out);
  }
  return 0;
}
