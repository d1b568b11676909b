// Saved games: the input is written as a saved game of the default profile
// (mode 0); its checksum is recomputed when the stated sizes fit the input,
// so damage reaches the payloads. The save is checked (its header object
// loaded) and, when it passes, read on the save thread as the game does.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "platform/profile/Profile_iPhone.h"
#include "platform/profile/ProfileIO.h"

namespace {

const char kId[37] = "0f0f0f0f-1111-2222-3333-444444444444";

void resealCrc(std::string& s) {
  if (s.size() < Profile::SAVEGAME_HEAD_SIZE) return;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const uint64_t h = ProfileIO::getU32LE(p + 8), c = ProfileIO::getU32LE(p + 12);
  if (Profile::SAVEGAME_HEAD_SIZE + h + c > s.size()) return;
  const uLong crc = crc32(0L, p + Profile::SAVEGAME_HEAD_SIZE + h, uInt(c));
  ProfileIO::putU32LE(reinterpret_cast<unsigned char*>(s.data()) + 20, uint32_t(crc));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProfileWorld& world = fuzz::profileWorld();
  std::string file(reinterpret_cast<const char*>(data), size);
  resealCrc(file);
  const std::string path = world.profile->getSavegameFilename(0, kId);
  if (path.empty()) std::abort();
  fuzz::writeFile("save.tmp", reinterpret_cast<const uint8_t*>(file.data()), file.size());
  if (std::rename("save.tmp", path.c_str()) != 0) std::abort();
  // As the game does: only a save whose check passed is read.
  objNode* header = nullptr;
  const bool exists = world.profile->savegameExists(0, kId, &header);
  if (header) header->destroy();
  if (!exists) return 0;
  if (!world.profile->savegameRead() || !fuzz::pumpProfile()) std::abort();
  if (world.loaded) world.loaded->destroy();
  world.loaded = nullptr;
  return 0;
}
