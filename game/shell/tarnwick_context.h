// The city game's context: the game context that owns the user interface and
// the session, allocates the city game's session and carries the state-event
// functions of the front-end screens (start-up screen, loading a city from a
// file, options, new-city settings, the first-city flag, achievements).
// Also the control helpers that the context and the game root share.
#pragma once

#include <cstdint>

#include "engine/game_context/GameContext.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_application.h"

class NotifyEvent;
class enSession;
class StateEvent;
class Value;
class uiValueControl;
class uiWindow;

namespace Tarnwick {

class ProfileData;

// The longest city or mayor name kept, in UTF-16 units; longer typed names
// are cut to this before they are stored.
constexpr unsigned kMaxNameLength = 32;

// The window of the event's state when that state is a window state with a
// uiWindow, else null.
uiWindow* StateWindow(const StateEvent* ev);
// The control of that name and class anywhere below the window, or null.
Base* FindControl(uiWindow* window, const char* name, const Class* cls);
template <class T>
T* FindControl(uiWindow* window, const char* name) {
  return static_cast<T*>(FindControl(window, name, &T::s_typeInfo));
}
// The value control named by the step's "Control" in the event's window,
// when it holds a value; else null.
uiValueControl* StateValueControl(const StateEvent* ev);
// A single number of any numeric type (bool as 0 or 1) as a float.
bool ValueAsFloat(const Value& value, float& out);
// Sets a control's whole value to one float.
bool SetControlFloat(uiValueControl* control, float x);
// The on/off setting pattern of option controls: with "Setup" true the
// control shows the setting (1.0 on, 0.0 off) and the answer is false;
// otherwise `setting` becomes (control value = 1.0) and the answer is true.
bool BindOnOffControl(const StateEvent* ev, uiValueControl* control, bool& setting);
// A zero-terminated UTF-16 copy (memory category 0) of at most kMaxNameLength
// units of a text; an empty text for none. Null without memory.
unsigned short* CopyName(const unsigned short* text);
// The session's game value of that name becomes a copy of `text`, capped
// at kMaxNameLength; false (nothing kept) when the session refuses it.
bool SetSessionName(::Session* session, const char* name, const unsigned short* text);
// Writes a new-city value into the profile's "GameMode_Tarnwick" record;
// false for a null profile or a refused value.
bool SetNewCityValue(ProfileData* profile, const char* name, e_ValueType type, u_ValueData data);
bool SetNewCityBool(ProfileData* profile, const char* name, bool value);
// The string key that tells the player what is wrong with a save
// (Profile::e_SaveFault): a sentence for a message, or a few words for a
// row of the saved-city list. Null for SAVE_FAULT_NONE.
const char* SaveFaultKey(int fault, bool row);

class Context : public GameContext {
  HX_CLASS(Context)
public:
  Context() {}

  // A Tarnwick::Session named `name`.
  enSession* _allocSession(const char* name) override;
  int _getGameMode(const char*) const override { return GM_TARNWICK; }
  int GI_GetCurrentScore() override { return 0; }

  e_evResult NewAchievement_Init(const NotifyEvent* ev);
  e_evResult Check_Startup_Messages(const StateEvent* ev);
  e_evResult Init_ProfileData(const StateEvent* ev);
  e_evResult Options_SetDim(const StateEvent* ev);
  e_evResult Options_SetVibrate(const StateEvent* ev);
  e_evResult City_Settings_Disasters(const StateEvent* ev);
  e_evResult City_Settings_AutoBudget(const StateEvent* ev);
  e_evResult City_Settings_Seasons(const StateEvent* ev);
  e_evResult City_Settings_PowerLine(const StateEvent* ev);
  e_evResult LoadCity(const StateEvent* ev);
  // Fills a save's error message ("...MessageText", "...FileName") with what
  // the user's profile found wrong with the save it checked or read last.
  e_evResult LoadError_Init(const StateEvent* ev);
  e_evResult Game_TestNewCityFirstTime(const StateEvent* ev);
  e_evResult Game_SetNewCityFirstTime(const StateEvent* ev);

  // The profile data of the user's profile when it is the city game's.
  static ProfileData* s_profileData(const User* user);

private:
  typedef bool (ProfileData::*OptionSetter)(bool);
  // A profile option bound to the step's "Control".
  static e_evResult _option(const StateEvent* ev, bool ProfileData::*member, OptionSetter setter);
  // A new-city setting of the "GameMode_Tarnwick" record bound to "Control".
  static e_evResult _newCitySetting(const StateEvent* ev, const char* name);
};

}  // namespace Tarnwick
