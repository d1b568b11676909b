// The city game's session and its game data: the small object that describes
// the running city to the menus and is the header of every saved game.
#pragma once

#include "engine/game/GameData.h"
#include "engine/game/enSession.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_application.h"
#include "platform/file/File.h"

namespace Tarnwick {

class Session : public enSession {
  HX_CLASS(Session)
public:
  // The saved-game header.
  class GameData : public ::GameData {
    HX_CLASS(GameData)
  public:
    static constexpr int kSeasonOrderCount = 4;

    // "NewGame" true, no names, no script, the season order unset (-1).
    GameData();
    // Frees "CityName", "MayorName" and "DateString" (category 0).
    ~GameData() override;

    int getGameMode() const override { return m_gameMode; }

    // Whether a header read from a file can describe a city of this game:
    // its mode is GM_TARNWICK, its population not negative, and its season
    // order unset or four distinct seasons. On failure `why` names the value.
    bool CheckLoadedValues(char* why, unsigned long size) const;

    e_GameMode m_gameMode;          // "GameMode"
    bool m_newGame;                 // "NewGame"
    unsigned short* m_cityName;     // "CityName"
    unsigned short* m_mayorName;    // "MayorName"
    char* m_dateString;             // "DateString"
    int32_t m_population;           // "Population"
    HX_FILE_REF m_tutorialScript;   // "TutorialScript"
    int32_t m_seasonOrder1;         // "SeasonOrder_1"
    int32_t m_seasonOrder2;         // "SeasonOrder_2"
    int32_t m_seasonOrder3;         // "SeasonOrder_3"
    int32_t m_seasonOrder4;         // "SeasonOrder_4"

    // Season-order entry 0 to 3.
    int32_t GetSeasonOrder(int i) const {
      return i == 0 ? m_seasonOrder1 : i == 1 ? m_seasonOrder2 : i == 2 ? m_seasonOrder3 : m_seasonOrder4;
    }
  };

  Session() {}
};

}  // namespace Tarnwick
