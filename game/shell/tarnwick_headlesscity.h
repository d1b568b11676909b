// A city without a screen: the game root and its city loaded from the game
// data file through the object loader, as a session loads them (the session
// itself needs the application's context and window, which a headless run
// does not have), run day by day at a speed with a fixed seed, traced, and
// saved and loaded through the profile's saved-game writer and reader. The
// tw-sim tool and the shell tests share it.
#pragma once

#include <cstdint>
#include <string>

#include "game/core/tarnwick_citytypes.h"

namespace Tarnwick {

class Game;
class goCity;

class HeadlessCity {
public:
  // Receives each line of the step and event trace.
  typedef void (*TraceFn)(void* user, const char* line);

  HeadlessCity();
  // Shuts the city down and destroys the game.
  ~HeadlessCity();
  HeadlessCity(const HeadlessCity&) = delete;
  HeadlessCity& operator=(const HeadlessCity&) = delete;

  // The game data file a new city comes from (below the bundle root).
  static const char* const s_gameFile;

  // The runtime a tool needs before anything else (type registry, files,
  // data files, the instance-object factory occupants are made through, and
  // the bundle root as the working folder); tests bring their own.
  static bool InitRuntime();
  // Uninstalls and frees the instance-object and data-file factories
  // InitRuntime installed (none that was already there); call once every
  // city is destroyed.
  static void ShutdownRuntime();

  // A new, started city of side cells (32 to 256, a multiple of 32) at a
  // speed, the random state seeded, from the game data file: its game root
  // must hold a city with every member the city registers. False, with
  // error(), when refused; nothing is left behind.
  bool Create(unsigned side, tGameSpeed speed, unsigned seed, const char* gameFile = s_gameFile);
  // The difficulty the next Create founds its city at, as the New City window
  // sets it: its starting funds (borrowed on hard) and, on easy, power
  // reaching every building without power lines. Without it the game data's.
  void SetDifficulty(e_Difficulty difficulty) { m_difficulty = difficulty; }
  // A new city started the way the screens start one: the game root's
  // Start_NewCity, terrain generation polled until ready, Simulation_Begin,
  // with a session whose player has default new-city settings of that side
  // (one of the city sizes). Defined in tarnwick_headlessnewcity.cpp.
  bool CreateThroughStates(unsigned side, tGameSpeed speed, unsigned seed, const char* gameFile = s_gameFile);
  // Runs frames of the speed's day delay until `days` days have passed, the
  // city's and the disaster layer's, as the game runs them (a random disaster
  // is drawn, warned of and started on an ordinary day). False when the city
  // cannot advance (no city, paused or snail speed).
  bool RunDays(unsigned days);
  void SetTrace(TraceFn fn, void* user);

  // Writes the city to a saved-game file (24-byte head, header tree,
  // compressed game tree) through the profile's writer; waits for it. The
  // header carries the city's population and date, as the session's does.
  bool Save(const char* path);
  // Reads a saved game into a new city (replacing any), checks its header
  // and the city's values, and restores it at the speed given. A damaged or
  // implausible save is refused with error() naming why; nothing runs.
  bool Load(const char* path, tGameSpeed speed);

  // The serialised game tree (data-file binary form) for comparisons.
  bool Snapshot(std::string& out) const;

  Game* GetGame() const { return m_game; }
  goCity* GetCity() const;
  const char* error() const { return m_error.c_str(); }
  // The population and date text of the header the last Load read.
  int32_t headerPopulation() const { return m_headerPopulation; }
  const std::string& headerDate() const { return m_headerDate; }

  // Shuts the city down and destroys the game (none afterwards).
  void Destroy();

private:
  // The game root of a game data file, its city complete; null with error().
  Game* _loadGame(const char* gameFile);
  bool _fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Hooks the trace and speed onto the current city.
  void _attach(tGameSpeed speed);

  Game* m_game;
  tGameSpeed m_speed;
  int32_t m_difficulty = -1;  // an e_Difficulty, or -1 for the game data's
  TraceFn m_traceFn;
  void* m_traceUser;
  std::string m_error;
  int32_t m_headerPopulation = 0;
  std::string m_headerDate;
};

}  // namespace Tarnwick
