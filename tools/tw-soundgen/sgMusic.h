// The music rows of tw-soundgen: instruments synthesised from voices and
// songs written as score rows, compiled into XM files below
// data/sound/music/ (named NAME.caf, as the game's data names its sounds).
//
//   instrument NAME NOTE LENGTH LOOP SETTING... VOICE...
//     NOTE is the note the voices' pitch stands for (C-4: middle C); LENGTH
//     in seconds (0.05 to 4); LOOP "-" or START:END in seconds (the end is
//     blended into the start so the loop is smooth). Settings before the
//     voices: vol=0..64, pan=0..255, fade=0..4095 (the fade-out after key
//     off), env=T:V,T:V,... (a volume envelope: ticks and levels 0..64),
//     sus=N (its sustain point), seed=N; voices as in sound rows (osc=...).
//   song NAME TEMPO SPEED CHANNELS RESTART
//   use NAME SLOT INSTRUMENT          (instrument numbers 1 and up)
//   order NAME PATTERN...
//   pattern NAME NUMBER ROWS
//   notes NAME PATTERN CHANNEL ROW STEP SLOT VOLUME NOTE...
//     a note every STEP rows from ROW; NOTE is C-4, C#4 ... B-7, "." (none)
//     or "off" (key off); VOLUME 0..64 or "-".
//   drums NAME PATTERN CHANNEL ROW SLOT VOLUME HITS
//     one character a row from ROW: "x" a hit at VOLUME, "o" a softer one,
//     "." none (the drum plays at C-4).
//   fx NAME PATTERN CHANNEL ROW EFFECT   (EFFECT: a letter and two hex digits)
//
// Instruments must be defined before the songs that use them; rows of a
// song follow its song row. A finished song must come to more than 64 KiB,
// so the game streams it.
#pragma once

#include <string>
#include <vector>

#include "sgTables.h"
#include "sgXM.h"

namespace sg {

bool readInstrumentRow(const Line& line, std::vector<Job>& jobs, std::string& reason);
bool readSongRow(const Line& line, std::vector<Job>& jobs, std::string& reason);
bool readScoreRow(const Line& line, std::vector<Job>& jobs, std::string& reason);
// Every song the rows read so far describe, with its instruments rendered,
// in name order; false with the song and the reason when one is incomplete.
bool buildSongs(std::vector<XMSong>& out, std::string& error);

// What the rows read so far hold, for writers of other formats: every
// instrument rendered (in name order), and every song with the instrument
// name of each slot (the song's own instrument list left empty).
struct ScoredSong {
  XMSong song;
  std::vector<std::string> slots;
};
std::vector<XMInstrument> tableInstruments();
std::vector<ScoredSong> tableSongs();

}  // namespace sg
