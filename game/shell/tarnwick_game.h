// The game root of the city game: owns the city, keeps the settings of the
// city being started as saved values, loads the session's tutorial script,
// applies the profile's new-city settings, and carries the date and funds
// operations of scripts and cheats and the geometry of the diamond grid.
#pragma once

#include <cstdint>

#include "engine/game/enGame.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"
#include "game/shell/tarnwick_application.h"
#include "math/Vec2f.h"

class StateEvent;

namespace Tarnwick {

class goCity;
class TutorialScript;
class ProfileData;

class Game : public enGame {
  HX_CLASS(Game)
public:
  // Named "TarnwickGame", every value at its default; sets g_game unless
  // another game holds it; initialize() makes it g_game.
  Game();
  // Clears g_game and frees "ActiveScriptStep".
  ~Game() override;

  // The tutorial script, then the city, then the engine game's destroy.
  void destroy() override;
  // Runs and keeps the tutorial script's step, then the engine game's update.
  bool update(const DeltaTime& dt) override;
  // The engine game's initialisation, the city's traffic held until the city
  // view's first picture, the session's tutorial script and, for a new game,
  // the profile's new-city settings.
  bool initialize() override;
  bool canUpdateGameObjects(GameObject*) const override { return isStarted(); }
  bool isStarted() const override { return m_gameStarted; }

  bool setAutoPowerLine(bool on);
  // Both funds figures of the city's budget layer; false without one.
  bool SetFunds(long long funds);
  // A day or month of 0 keeps the city's; a day the month does not have in
  // that year becomes the month's last day. False (nothing changed) without
  // a city or for a year the calendar cannot hold.
  bool ChangeDate(unsigned day, unsigned month, unsigned year);
  // ChangeDate(0, 0, year + years); negative counts go back.
  bool SkipYears(int years);

  // A typed cheat code (UTF-16): converted to UTF-8 and dispatched as one
  // evCheatCode on the game's event handler; nothing for a null or empty text.
  void _processCheatCode(const unsigned short* text);

  // State-event functions of the game's state machine; each answers handled
  // when it acted and not handled when a variable, the window, a control or
  // the profile data it needs is missing (nothing changes then).
  e_evResult Start_NewCity(const StateEvent* ev);
  e_evResult Cheat_Apply(const StateEvent* ev);
  e_evResult LoadTutorialScript(const StateEvent* ev);
  e_evResult Terrain_BeginTerrainGen(const StateEvent* ev);
  e_evResult Terrain_IsTerrainReady(const StateEvent* ev);
  e_evResult Terrain_Edit_SetWaterStructure(const StateEvent* ev);
  e_evResult Terrain_Edit_SetMountainLevel(const StateEvent* ev);
  e_evResult Terrain_Edit_SetWaterLevel(const StateEvent* ev);
  e_evResult Terrain_Edit_SetFloraLevel(const StateEvent* ev);
  e_evResult Simulation_Begin(const StateEvent* ev);
  e_evResult Simulation_Update(const StateEvent* ev);
  e_evResult Simulation_InternalPause(const StateEvent* ev);
  e_evResult Simulation_InternalUnpause(const StateEvent* ev);
  e_evResult Simulation_Settings_Disasters(const StateEvent* ev);
  e_evResult Simulation_Settings_AutoBudget(const StateEvent* ev);
  e_evResult Simulation_Settings_Seasons(const StateEvent* ev);
  e_evResult Simulation_Settings_PowerLine(const StateEvent* ev);
  e_evResult Simulation_Settings_CityName(const StateEvent* ev);
  e_evResult Simulation_Settings_MayorName(const StateEvent* ev);

  // The city child, or null.
  goCity* GetCity() const { return m_city; }
  TutorialScript* GetTutorialScript() const { return m_tutorialScript; }
  // Loads a script file as the game's script (replacing any) and, unless a
  // new game starts a scenario, restores "ActiveScriptStep". A file that
  // does not hold a script is logged and leaves the game without one.
  bool LoadTutorialScriptFile(HX_FILE_REF file, bool newGame);
  // One frame of the script: its update, "ActiveScriptStep" kept, and the
  // script destroyed once it is finished. Nothing without a script.
  void RunTutorialScript(float dt);
  // Empties the session's "TutorialScript", so a saved game does not start
  // the script again.
  void ClearTutorialScriptFile();

  // Geometry of the diamond grid in world-space units.
  static void getVertexCoordinate(float x, float z, float altitude, Vec2f& out);
  static void getZeroAltCellFromWs(const Vec2f& ws, int& x, int& z);
  static int getCellQuadrantFromWs(int cellX, int cellZ, const Vec2f& ws);

  // Registered values, in registration order.
  bool m_gameStarted;          // "Flag_GameStarted"
  e_EditMode m_editMode;       // "EditMode"
  int64_t m_startingFunds;     // "StartingFunds"
  bool m_fundsAreDebt;         // "FundsAreDebt"
  e_CitySize m_citySize;       // "CitySize"
  int32_t m_cityDims[3];       // "CityDims": x, unused, z
  uint32_t m_startYear;        // "StartYear"
  bool m_autoBudget;           // "AutoBudget"
  bool m_disastersEnabled;     // "DisastersEnabled"
  bool m_seasonsEnabled;       // "SeasonsEnabled"
  bool m_autoPowerLine;        // "AutoPowerLine"
  e_Difficulty m_difficulty;   // "Difficulty"
  char* m_activeScriptStep;    // "ActiveScriptStep"
  int32_t m_limitMountain[2];  // "TerrainGen_Limit_Mountain"
  int32_t m_limitWater[2];     // "TerrainGen_Limit_Water"
  int32_t m_limitFlora[2];     // "TerrainGen_Limit_Flora"

  goCity* m_city;  // child map by class

  // The session user's profile data when it is the city game's, else null.
  ProfileData* GetProfileData() const { return _getProfileData(); }

private:
  // The session user's profile data when it is the city game's, else null.
  ProfileData* _getProfileData() const;
  void _applyNewCitySettings(ProfileData* profile, bool fromScenario);
  // "StartingFunds" and "FundsAreDebt" of "Difficulty".
  void _setFundsFromDifficulty();
  // A terrain level slider bound to a new-city value within limits.
  e_evResult _terrainLevel(const StateEvent* ev, const char* name, const int32_t limit[2]);
  // A city setting bound to the step's "Control"; changed tells whether it
  // changed. False when the requirements fail.
  bool _citySetting(const StateEvent* ev, bool& setting, bool& changed);
  // The session's "CityName" or "MayorName" bound to a text entry.
  e_evResult _nameSetting(const StateEvent* ev, const char* name);
  // Navigates the game's machine (flags 0, no user).
  e_evResult _navigate(const StateEvent* ev, const char* state);

  TutorialScript* m_tutorialScript;  // owned; not saved
};

// The one game; null before it is allocated and after it is destroyed.
extern Game* g_game;

}  // namespace Tarnwick
