// MD5 message digests (RFC 1321); the archives check their entry tables and
// entries with them. Plain C interface, the state lives on the caller's stack.
#pragma once

#include <cstdint>

extern "C" {

struct md5_state_t {
  uint32_t count[2];  // message length in bits: low word, high word
  uint32_t abcd[4];   // chaining words A, B, C, D
  uint8_t buf[64];    // partial block not yet processed
};

// Clears the whole state and loads the initial chaining words.
void md5_init(md5_state_t* state);
// Feeds size bytes; a size of 0 or less does nothing.
void md5_append(md5_state_t* state, const void* data, int size);
// Pads, appends the bit count and writes the 16-byte digest.
void md5_finish(md5_state_t* state, unsigned char digest[16]);
// The block function: folds one 64-byte block into the chaining words.
void md5_process(md5_state_t* state, const unsigned char* block);

}
