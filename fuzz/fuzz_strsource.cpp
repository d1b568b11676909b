// String-table sources (the compiler's parser): the input is parsed; what
// parses is formatted back to source entry by entry and parsed again, and the
// two tables must be byte for byte the same.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/strings/StrSource.h"
#include "platform/strings/StrTable.h"
#include "platform/strings/StrTableWriter.h"

namespace {

// The built table of a source, or false when the source is refused.
bool build(const std::string& source, std::string& image) {
  StrTableWriter writer;
  char error[256];
  if (!StrSource::parse(reinterpret_cast<const unsigned char*>(source.data()), source.size(), writer, error,
                        sizeof(error)))
    return false;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (!writer.build(&out, &size, MEM_TEMP)) std::abort();
  image.assign(reinterpret_cast<const char*>(out), size);
  MemoryManager::Free(MEM_TEMP, out);
  return true;
}

// One terminated UTF-16LE field of the image at `at`, moved past it.
std::u16string field(const std::string& image, size_t& at) {
  std::u16string s;
  for (; at + 1 < image.size(); at += 2) {
    const char16_t c = char16_t(uint8_t(image[at]) | (uint8_t(image[at + 1]) << 8));
    if (!c) break;
    s.push_back(c);
  }
  at += 2;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start();
  std::string first;
  if (!build(std::string(reinterpret_cast<const char*>(data), size), first)) return 0;
  // The records follow the header back to back, key then text.
  std::string source;
  for (size_t at = StrTable::sc_headerSize; at < first.size();) {
    const std::u16string key = field(first, at);
    const std::u16string text = field(first, at);
    const auto* k = reinterpret_cast<const uint16_t*>(key.c_str());
    const auto* t = reinterpret_cast<const uint16_t*>(text.c_str());
    std::string line(StrSource::format(k, t, nullptr, 0) + 1, '\0');
    StrSource::format(k, t, line.data(), line.size());
    line.pop_back();
    source += line;
  }
  std::string second;
  if (!build(source, second) || second != first) std::abort();
  return 0;
}
