// The data checks of tw-sim check-data that read files as written.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/file/File.h"

// Receives one finding: its kind and what was found.
using CheckReport = std::function<void(const char* kind, const std::string& what)>;

// Every occupant data file below root (a folder such as "data/game"): each
// "Visual" and "UnderOneVisual" loads as an occupant sprite whose sprite,
// animation, directions and drawn footprint fit the occupant.
void checkOccupantVisuals(const char* root, const CheckReport& report);

// Every building kind the catalogue sets in setsFolder (such as
// "data/game/buildings/sets/", ending in a slash) list loads as building data carrying each
// number of its row: "Price", "Pollution", "LandValue", "Aura", "WaterUse",
// "Acres".
void checkBuildingKinds(const char* setsFolder, const CheckReport& report);

// The terrain layer's "EdgeSprite" in gameFile loads with the animations
// "Light" and "Dark", each with frames (the map edge is bare without them).
void checkEdgeSprite(const char* gameFile, const CheckReport& report);

// Every palette row the city view reads lies inside its palette image; the
// palettes are the "Tarnwick::PaletteTable" groups of gameFile in order.
void checkPaletteRows(const char* gameFile, const CheckReport& report);

// The advisors' data of a city founded from the game data: every building
// record names a building class, and every record's message, default
// advice, help entry and first advice has its texts.
void checkAdvisorData(const CheckReport& report);

// The city's string tables in folder (such as "data/tw3strings"): every
// "<name>" a text asks for is a value the advisors fill, a ticker line asks
// for no value its advice's or petition's message lacks, and no advice,
// help page, petition text, ticker line or answer repeats its heading or shares a sentence (or
// a ticker line's "Prefix:") with many others.
void checkAdvisorTexts(const char* folder, const CheckReport& report);

// The screens below dataRoot (a folder such as "data"): every file the
// start-up data, the layouts and the scenario lists name exists, every sprite
// or font animation an element plays is in its file, every "T( key )" is in
// the string table, every state function resolves, the screen machine loads,
// each state is reachable from its initial state and each window state has a
// way out, and each window layout loads as a window holding the elements its
// class needs.
void checkScreens(const char* dataRoot, const CheckReport& report);

// Every piece data file below pieces that names a traffic block kind
// ("TW3Id"): the block of each of its four rotations loads through the
// street simulation's readers (with every path it names). The readers log
// the file and line of a fault.
void checkStreetBlocks(const char* pieces, const CheckReport& report);

// A sprite file measured as the sprite set-up reads it: the frame count of
// every sub-animation of every animation; false with why when it does not
// read (not a sprite, a material image that does not load).
bool readSpriteSubAnims(HX_FILE_REF file, std::vector<std::vector<size_t>>& frames, std::string& why);

// The street simulation's vehicles below gameRoot (a folder such as
// "data/game"): every vehicle description (.vcl) loads through the street
// simulation's reader, its sprite has an animation of 48 sub-animations with
// a frame each and its script file exists; the emergency vehicles load;
// every vehicle a road producer (.vat) or the train producer (.trp) names
// loads, every script a script runs exists, and every "VehicleProducerId" of
// the building data names a producer file.
void checkStreetVehicles(const char* gameRoot, const CheckReport& report);

// Every sound file the data below dataRoot names: a row in the tables below
// tableRoot, present, opening through the sound library as the row gives
// (format, rate, length, loop), neither silent nor clipped.
void checkSounds(const char* dataRoot, const char* tableRoot, const CheckReport& report);
