// The city game's profile data: screen and sharing options, the first-city
// flag, and one record per game mode with the next new city's settings and
// the id of that mode's last saved game. It also answers the profile's
// questions about the game (version, save-file prefix, description).
#pragma once

#include "engine/profile/GameProfileData.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_citytypes.h"
#include "game/shell/tarnwick_application.h"
#include "platform/object/objNamedNode.h"
#include "platform/serial/uuid.h"

namespace Tarnwick {

class ProfileData : public GameProfileData {
  HX_CLASS(ProfileData)
public:
  // A game mode's record (abstract; one concrete kind per mode).
  class GameMode : public objNamedTree {
    HX_CLASS(GameMode)
  public:
    GameMode();
    uuid m_lastSaveGameUniqueId;  // "LastSaveGameUniqueId"
  };

  // The record of GM_TARNWICK, always named kRecordName.
  class GameMode_Tarnwick : public GameMode {
    HX_CLASS(GameMode_Tarnwick)
  public:
    static constexpr const char* kRecordName = "GameMode_Tarnwick";
    GameMode_Tarnwick();
    // Frees the two names (category 0).
    ~GameMode_Tarnwick() override;

    unsigned short* m_cityName;   // "NewCity_CityName"
    unsigned short* m_mayorName;  // "NewCity_MayorName"
    e_Difficulty m_difficulty;    // "NewCity_Difficulty"
    e_CitySize m_citySize;        // "NewCity_CitySize"
    int32_t m_startYear;          // "NewCity_StartYear"
    bool m_autoBudget;            // "NewCity_AutoBudget"
    bool m_disasters;             // "NewCity_Disasters"
    bool m_seasons;               // "NewCity_Seasons"
    bool m_powerLine;             // "NewCity_PowerLine"
    uint32_t m_waterStructure;    // "Terrain_WaterStructure"
    int32_t m_mountainLevel;      // "Terrain_MountainLevel"
    int32_t m_waterLevel;         // "Terrain_WaterLevel"
    int32_t m_floraLevel;         // "Terrain_FloraLevel"
  };

  static constexpr unsigned int kRequiredVersion = 0x10000001u;
  static constexpr unsigned int kSavegameVersion = 4;

  // Brightness 1, vibrate, sharing and first city on, dim off; switches the
  // device's dimming off when it is on.
  ProfileData();

  // Set functions of the settings; each answers true.
  bool setBrightness(float v);        // clamped to [0, 1] (not a number gives 0)
  bool setDim(bool v);                // tells the device only when the value changes
  bool setVibrate(bool v);
  bool setUsageSharing(bool v);       // always tells the device (logging off when false)
  bool setNewCityFirstTime(bool v);

  bool isCurrentVersion() const override { return m_version == getRequiredVersion(); }
  unsigned int getRequiredVersion() const override { return kRequiredVersion; }
  const char* getModeName(int mode) const override;
  const unsigned short* getSavegameDescription(int mode) const override;
  unsigned int getSavegameVersion() const override { return kSavegameVersion; }
  const char* getLastSavegame(int mode) const override;
  void setLastSavegame(int mode, const char (&id)[37]) override;
  bool isLastSavegameAutosave() const override;

  // The record of a mode: found, or created (and a profile write scheduled);
  // null for an unknown mode or when the record cannot be added.
  GameMode* getGameMode(e_GameMode mode);

  float m_brightness;       // "Brightness"
  bool m_dim;               // "Dim"
  bool m_vibrate;           // "Vibrate"
  bool m_usageSharing;      // "UsageSharing"
  bool m_newCityFirstTime;  // "NewCityFirstTime"
};

}  // namespace Tarnwick
