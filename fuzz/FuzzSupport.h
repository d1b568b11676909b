// Shared start-up of the fuzz harnesses: a private scratch folder as working
// directory, the class registry, the file layer and the data-file layer up
// once per process; files written there for readers that take a file; and
// the user, profile list and profile the profile and saved-game readers need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Profile_iPhone;
class objNode;
class objTree;

namespace fuzz {

// Starts the engine layers once (later calls do nothing); aborts when a layer
// refuses to start, since no input could be judged then.
void start();

// Writes the bytes to a file of the scratch folder (relative name) and
// answers its path; aborts when the file cannot be written.
std::string writeFile(const char* name, const uint8_t* data, size_t size);

// An application-like root holding one user with the default profile, whose
// documents folder lies in the scratch folder. Made once, kept for the
// process (the profile's save thread and its state are process-wide).
struct ProfileWorld {
  objTree* app = nullptr;
  Profile_iPhone* profile = nullptr;
  std::string documents;  // ends with '/'
  objNode* loaded = nullptr;  // the game tree the last read delivered, if any
  bool loadError = false;
};
ProfileWorld& profileWorld();
// Runs frames until the profile delivers a saved-game result (a few seconds
// at most); true when one arrived.
bool pumpProfile();

}  // namespace fuzz
