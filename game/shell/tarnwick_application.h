// The city game's application: the engine application plus the marketing
// client's version, the asset collection at the start of each frame and the
// game's own profile data. Also the game's mode and edit-mode enumerations
// and the global event that moves the city view to a cell.
#pragma once

#include "engine/app/enApplication.h"
#include "game/core/Tarnwick.h"
#include "platform/event/Event.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

// Game mode of a saved game and of the profile's per-mode record.
enum e_GameMode : int32_t { GM_TARNWICK = 0 };
// The game's "EditMode" value.
enum e_EditMode : int32_t { EM_UNKNOWN = 0, EM_TERRAIN_GEN = 1, EM_CITY_EDIT = 2 };

extern const cvtEnum<e_GameMode> s_cvt_e_GameMode_;  // "e_GameMode", default GM_TARNWICK
extern const cvtEnum<e_EditMode> s_cvt_e_EditMode_;  // "e_EditMode", default EM_UNKNOWN

class Application : public enApplication {
  HX_CLASS(Application)
public:
  // The engine application ("MainThread", instance 0, eleven categories); no version.
  Application();
  // Frees the version string when one is still held.
  ~Application() override;

  // Stores an owned copy (category 0) as "VantoVersion"; always true.
  bool setVantoVersion(const char* version);
  const char* getVantoVersion() const { return m_vantoVersion; }

  // Collects the asset factories' garbage, then runs the core frame.
  bool _execute(float seconds) override;
  // Frees the version string, then the engine application's tear-down.
  bool _terminate() override;
  // A new Tarnwick::ProfileData for a profile.
  Profile::Data* allocProfileData() override;

  char* m_vantoVersion;  // "VantoVersion"
};

// Moves the city view to a cell at a zoom level (the city window listens).
class evMoveViewToCell : public GlobalEvent {
  HX_CLASS(evMoveViewToCell)
public:
  evMoveViewToCell();
  int32_t m_cellX;
  int32_t m_cellZ;
  float m_zoom;
};

}  // namespace Tarnwick
