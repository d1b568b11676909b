// String tables: the input is written as a table file and loaded; every entry
// is read back (key and text) and looked up by its key.
#include "FuzzSupport.h"
#include "platform/file/File.h"
#include "platform/strings/StrTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  fuzz::writeFile("fuzz.str", data, size);
  StrTable table;
  const HX_FILE_REF file = File::registerFilename("fuzz.str", true);
  if (!table.load(file)) return 0;
  for (int i = 0; i < table.getEntryCount(); ++i) {
    const StrTable::_UniqueString* entry = table.getEntry(i);
    uint16_t* key = nullptr;
    uint16_t* text = nullptr;
    if (table._getValueString(entry, key, MEM_TEMP)) {
      if (table.translate(key, text, MEM_TEMP)) MemoryManager::Free(MEM_TEMP, text);
      MemoryManager::Free(MEM_TEMP, key);
    }
    if (table._getTranslatedString(entry, text, MEM_TEMP)) MemoryManager::Free(MEM_TEMP, text);
  }
  table.removeAll(true);
  return 0;
}
