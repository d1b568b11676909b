// The IT writer of tw-soundgen: a compiled song (the same instruments and
// score as its XM form) written as an IT module with instruments that fade
// their old notes out in the background, a resonant filter swept by a
// filter envelope, and an echo plug-in on the first instrument.
#pragma once

#include <string>

#include "sgXM.h"

namespace sg {

// The file's bytes.
std::string writeIT(const XMSong& song);

// Writes every song of the rows read as FOLDER/NAME.it (the folder is made
// when missing); false with the reason when one cannot be built or written.
bool writeITSongs(const std::string& folder, std::string& error);

}  // namespace sg
