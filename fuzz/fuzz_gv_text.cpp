// Data files, text form: the input is read as a text document; what loads is
// written back as text and as binary, and both read again.
#include <string>

#include "FuzzSupport.h"
#include "platform/gv/gvFile.h"

namespace {

void reload(gvFile& doc, bool binary) {
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!doc.save(binary, &out, &size, MEM_TEMP)) return;
  gvFile again;
  again.load(out, size);
  MemoryManager::Free(MEM_TEMP, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  // A text reader sees its text with the terminator the file layer adds.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.push_back('\0');
  gvFile doc;
  if (doc.load(reinterpret_cast<const unsigned char*>(text.data()), text.size())) {
    reload(doc, false);
    reload(doc, true);
  }
  return 0;
}
