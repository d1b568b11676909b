// Internals of Data::Compress, open to its tests: the compressor with a chosen
// starting output capacity, so the path that grows the buffer can be checked.
#pragma once

namespace DataDetail {

// Same contract as Data::Compress. initialCapacity 0 starts from zlib's bound
// plus the room a full flush needs; any other value starts there and grows.
bool compress(const unsigned char* source, unsigned long sourceSize, unsigned char** output,
              unsigned long* outputSize, int category, unsigned long initialCapacity);

}  // namespace DataDetail
