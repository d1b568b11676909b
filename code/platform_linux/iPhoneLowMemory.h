// Whether the device is short of memory, so that screens can leave out
// their heavier elements (the first-generation handhelds did the same).
//
// On Linux the answer comes from the kernel's estimate of the memory that
// can be taken without swapping: the "MemAvailable" line of /proc/meminfo.
// The device counts as low on memory while that is below
// IPHONE_LOW_MEMORY_KIB, 256 MiB: twice the whole memory of a
// first-generation handheld, room for the game's textures, sounds and city
// with some to spare. A file that cannot be read or holds no such line
// answers "not low": the full screens are the normal case.
//
// The environment variable TARNWICK_LOW_MEMORY set to "1" or "0" answers
// "low" or "not low" instead, whatever the memory; any other non-empty value
// is ignored (logged once).
#pragma once

#include <cstdint>

enum : uint64_t { IPHONE_LOW_MEMORY_KIB = 256u * 1024u };

// True while the available memory is below IPHONE_LOW_MEMORY_KIB, or as
// TARNWICK_LOW_MEMORY says.
bool iphone_isLowMemory();

// The "MemAvailable" value (KiB) of a meminfo text; false when the line is
// missing, has no digits or its number does not fit.
bool iphone_parseMemAvailable(const char* text, uint64_t* kib);

// Reads another file in place of /proc/meminfo (a host without it, tests);
// null or empty goes back to /proc/meminfo, and so does a path of 512 bytes
// or more (then false). Not for use while another thread asks
// iphone_isLowMemory.
bool iphone_setMemInfoPath(const char* path);
