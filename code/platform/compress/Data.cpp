// Level-1 zlib compression that ends every stream with a full flush and never
// finishes it, and the matching decompressor that refuses any other form.
#include "platform/compress/Data.h"
#include "platform/compress/DataDetail.h"

#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

#include <climits>
#include <cstring>
#include <zlib.h>

namespace {

// zlib's avail_in/avail_out are 32-bit: longer buffers go in slices.
constexpr unsigned long kMaxSlice = UINT_MAX;

inline uInt slice(unsigned long n) { return n > kMaxSlice ? uInt(kMaxSlice) : uInt(n); }

// Bytes beyond deflateBound: the bound covers a finished stream, a full flush
// adds an empty stored block (up to 5 bytes plus the bits pending before it).
inline unsigned long flushMargin(unsigned long sourceSize) { return 64 + (sourceSize >> 12); }

}  // namespace

bool DataDetail::compress(const unsigned char* source, unsigned long sourceSize, unsigned char** output,
                          unsigned long* outputSize, int category, unsigned long initialCapacity) {
  if (output) *output = nullptr;
  if (outputSize) *outputSize = 0;
  if (!output || !outputSize || (!source && sourceSize)) {
    TW_LOG_ERROR("^Rinvalid arguments^^\f");
    return false;
  }

  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  if (deflateInit(&zs, 1) != Z_OK) {
    TW_LOG_ERROR("^Rzlib could not be initialised^^\f");
    return false;
  }

  unsigned long capacity =
      initialCapacity ? initialCapacity : deflateBound(&zs, sourceSize) + flushMargin(sourceSize);
  unsigned char* buffer = static_cast<unsigned char*>(MemoryManager::Alloc(category, capacity));
  if (!buffer) {
    deflateEnd(&zs);
    TW_LOG_ERROR("^Rout of memory for %lu bytes (category %d)^^\f", capacity,
                          category);
    return false;
  }

  // zlib's own counters are uLong, but avail_* are 32-bit: track positions here.
  unsigned long inDone = 0;   // bytes handed to zlib
  unsigned long outDone = 0;  // bytes zlib has written
  zs.next_out = buffer;
  zs.avail_out = slice(capacity);
  const char* failure = nullptr;

  for (;;) {
    if (zs.avail_in == 0 && inDone < sourceSize) {
      zs.next_in = const_cast<unsigned char*>(source) + inDone;
      zs.avail_in = slice(sourceSize - inDone);
      inDone += zs.avail_in;
    }
    const bool last = inDone == sourceSize;
    const uInt outBefore = zs.avail_out;
    const int ret = deflate(&zs, last ? Z_FULL_FLUSH : Z_NO_FLUSH);
    outDone += outBefore - zs.avail_out;
    if (ret != Z_OK && ret != Z_BUF_ERROR) {
      failure = "deflate reported an error";
      break;
    }
    // The flush is complete only when all input is in and output room is left.
    if (last && zs.avail_in == 0 && zs.avail_out > 0) break;
    if (zs.avail_out > 0) {
      if (!last && zs.avail_in == 0) continue;  // hand over the next input slice
      failure = "deflate stopped with input left";
      break;
    }
    // Output slice is full: open the next slice or grow the buffer.
    if (capacity - outDone == 0) {
      const unsigned long grown = capacity + capacity / 2 + 64;
      unsigned char* bigger = static_cast<unsigned char*>(MemoryManager::Alloc(category, grown));
      if (!bigger) {
        failure = "out of memory while growing the output";
        break;
      }
      std::memcpy(bigger, buffer, outDone);
      MemoryManager::Free(category, buffer);
      buffer = bigger;
      capacity = grown;
    }
    zs.next_out = buffer + outDone;
    zs.avail_out = slice(capacity - outDone);
  }
  deflateEnd(&zs);

  if (failure) {
    MemoryManager::Free(category, buffer);
    TW_LOG_ERROR("^R%s (%lu bytes in)^^\f", failure, sourceSize);
    return false;
  }
  *output = buffer;
  *outputSize = outDone;
  return true;
}

bool Data::Compress(unsigned char* source, unsigned long sourceSize, unsigned char** output,
                    unsigned long* outputSize, int category) {
  return DataDetail::compress(source, sourceSize, output, outputSize, category, 0);
}

bool Data::Decompress(unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                      unsigned long destinationSize) {
  if (!source || sourceSize == 0) return false;
  if (!destination && destinationSize) return false;

  z_stream zs;
  std::memset(&zs, 0, sizeof(zs));
  if (inflateInit(&zs) != Z_OK) {
    TW_LOG_ERROR("^Rzlib could not be initialised^^\f");
    return false;
  }

  // inflate refuses a null output pointer even with no room: give it a byte.
  // Once the destination is full the rest of the stream inflates into this
  // one byte: any byte that lands there means the stream holds more than the
  // size the caller stored.
  unsigned char spare = 0;
  unsigned long inDone = 0, outDone = 0;
  zs.next_out = destination ? destination : &spare;
  zs.avail_out = 0;
  int ret = Z_OK;
  bool overflow = false;

  for (;;) {
    if (zs.avail_in == 0 && inDone < sourceSize) {
      zs.next_in = source + inDone;
      zs.avail_in = slice(sourceSize - inDone);
      inDone += zs.avail_in;
    }
    const bool full = outDone == destinationSize;
    if (full) {
      zs.next_out = &spare;
      zs.avail_out = 1;
    } else if (zs.avail_out == 0) {
      zs.next_out = destination + outDone;
      zs.avail_out = slice(destinationSize - outDone);
    }
    const uInt inBefore = zs.avail_in, outBefore = zs.avail_out;
    ret = inflate(&zs, Z_SYNC_FLUSH);
    if (full) {
      if (zs.avail_out == 0) {
        overflow = true;
        break;
      }
    } else {
      outDone += outBefore - zs.avail_out;
    }
    if (ret != Z_OK) break;
    if (zs.avail_in == 0 && inDone == sourceSize) break;  // all input taken
    if (zs.avail_in == inBefore && zs.avail_out == outBefore) break;  // no progress
  }
  // The stream must stop where a block ends (as a full flush leaves it), not
  // inside a block whose remaining bytes are missing.
  const bool atBlockEnd = (zs.data_type & 128) != 0;
  const bool allTaken = zs.avail_in == 0 && inDone == sourceSize;
  inflateEnd(&zs);

  // Z_STREAM_END (a finished stream), errors and Z_BUF_ERROR all refuse; so
  // does a stream that ends before the stored size (cut) or goes on past it
  // (the stored size is smaller than the data).
  return !overflow && ret == Z_OK && outDone == destinationSize && allTaken && atBlockEnd;
}
