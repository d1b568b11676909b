// String-variable files: the input is written as a variable file (a data file
// whose root values name texts) and registered on a table holding a few
// entries; the names it may define are then looked up.
#include <cstring>

#include "FuzzSupport.h"
#include "platform/file/File.h"
#include "platform/strings/StrTable.h"

namespace {

const char16_t* const kKeys[] = {u"Title", u"Quit", u"A"};
const char* const kNames[] = {"Title", "Name", "A", "Var", "x", "CityName"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  fuzz::writeFile("fuzz.gvf", data, size);
  StrTable table;
  for (const char16_t* key : kKeys) table.insert(reinterpret_cast<const uint16_t*>(key), nullptr);
  const HX_FILE_REF file = File::registerFilename("fuzz.gvf", true);
  if (table.loadVariableFile(file)) {
    for (const char* name : kNames) {
      uint16_t* text = nullptr;
      table.variableExists(name);
      MemoryManager::Free(MEM_TEMP, table.translateVariable(name, text, MEM_TEMP));
    }
  }
  table.removeAll(true);
  return 0;
}
