// The sound library's network file: its reply parsers fed from bytes. The
// first byte picks the parser (status line, header lines, chunk-size line,
// ICY metadata block, URL); the rest is the text it reads, as the socket layer
// would hand it over (lines cut at their bounds, blocks zero-padded).
#include <cstdint>
#include <cstring>
#include <vector>

#include "audx_netfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 5;
  ++data;
  --size;
  // A line as the socket layer delivers it: at most 8,191 characters.
  std::vector<char> line(data, data + (size < AUDX::NetFile::kMaxLine ? size : AUDX::NetFile::kMaxLine));
  line.push_back(0);
  switch (pick) {
    case 0: {
      int version = 0, status = 0;
      AUDX::AUDX_Net_ParseHTTPStatus(line.data(), static_cast<unsigned int>(line.size()), &version, &status);
      break;
    }
    case 1: {
      AUDX::NetFile* f = AUDX_File_Create(AUDX::NetFile);
      if (!f) return 0;
      f->init(nullptr, 0, 0);
      unsigned int sourceSize = 0;
      // Each line of the input is one header line.
      char* p = line.data();
      while (*p) {
        char* end = std::strchr(p, '\n');
        if (end) *end = 0;
        f->applyHeaderLine(p, &sourceSize);
        if (!end) break;
        p = end + 1;
      }
      f->release();
      break;
    }
    case 2: {
      unsigned int chunk = 0;
      line.resize(line.size() < 257 ? line.size() : 257);
      line.back() = 0;
      AUDX::NetFile::parseChunkLine(line.data(), &chunk);
      break;
    }
    case 3: {
      // One metadata block: a length byte and that many 16-byte rows.
      char block[AUDX::NetFile::kMetadataBuffer] = {};
      unsigned int rows = size ? data[0] : 0;
      unsigned int n = rows * 16 < size - (size ? 1 : 0) ? rows * 16 : static_cast<unsigned int>(size ? size - 1 : 0);
      if (n) std::memcpy(block, data + 1, n);
      AUDX::NetFile* f = AUDX_File_Create(AUDX::NetFile);
      if (!f) return 0;
      f->init(nullptr, 0, 0);
      f->applyMetadataBlock(block);
      f->release();
      break;
    }
    default: {
      char host[256], auth[4097], path[256];
      unsigned short port = 0;
      bool mms = false;
      AUDX::NetFile::parseUrl(line.data(), host, sizeof host, auth, sizeof auth, &port, path, sizeof path, &mms);
      break;
    }
  }
  return 0;
}
