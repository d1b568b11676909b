// Memory-to-memory compression in the engine's one stream form: a zlib
// stream at level 1 that ends with a full flush and is never finished.
// Profiles, saved games, network messages and archive entries all use it.
#pragma once

class Data {
public:
  // Deflates all of source into a new buffer from memory category `category`.
  // On success *output is that buffer (the caller frees it from the same
  // category) and *outputSize the compressed length; the buffer may be larger
  // than *outputSize. On failure *output is null, *outputSize is 0 and nothing
  // stays allocated. A sourceSize of 0 gives a short valid stream.
  static bool Compress(unsigned char* source, unsigned long sourceSize, unsigned char** output,
                       unsigned long* outputSize, int category);

  // Inflates a stream written by Compress into destination. True only when
  // the whole stream yields exactly destinationSize bytes without error and
  // ends where a block ends; false for corrupt data, a cut stream (fewer
  // bytes than asked, or a block left unfinished), a stream that holds more
  // than destinationSize bytes, a finished stream and empty input. The
  // compressed form does not carry its size: the caller passes the size it
  // stored beside the data.
  static bool Decompress(unsigned char* source, unsigned long sourceSize, unsigned char* destination,
                         unsigned long destinationSize);

  Data() = delete;
};
