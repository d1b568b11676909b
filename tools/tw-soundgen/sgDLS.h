// The DLS and MIDI writers of tw-soundgen: the game's instruments as a DLS
// Level 1 collection (looped instruments as melodic programs, one-shot ones
// as the drum kit) and each game tune as a format-1 Standard MIDI File that
// plays through it, written field by field.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sgMusic.h"

namespace sg {

// Where an instrument sits in the collection.
struct CollectionPlace {
  bool drum = false;
  int program = 0;  // melodic programs
  int key = 0;      // the drum kit's key
};

using CollectionMap = std::map<std::string, CollectionPlace>;

// The collection's bytes; `places` gets every instrument's place.
std::string writeCollection(const std::vector<XMInstrument>& instruments, CollectionMap& places);

// A song as MIDI: a tempo track, then one track per pattern channel.
std::string writeMidiSong(const ScoredSong& song, const CollectionMap& places);

}  // namespace sg
