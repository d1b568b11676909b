// What the windows around the game share: the on/off switch whose two labels
// cross-fade with the slider, the confirmation dialog's message from the
// step's "header", the player's profile data and the session behind a window,
// and the typed session values the new-game windows set.
#pragma once

#include "platform/event/Event.h"
#include "platform/file/File.h"
#include "platform/state/State.h"

class uiSlider;
class uiWindow;
class enSession;
class objNode;
class objVariable;

namespace Tarnwick {

class ProfileData;

namespace Frontend {

// With x the slider's current value (0 off, 1 on), the slider's "...Text_On"
// label gets alpha x and "...Text_Off" alpha 1 - x, each keeping its red,
// green and blue. False (nothing changed) unless the slider holds both.
bool crossFadeSwitch(uiSlider* slider);
// The slider of a control event when it is one, else null.
uiSlider* eventSlider(const Event* ev);

// The confirmation dialog's message: the event's state must be a window
// state with a window (else 0); the step's "header", a single UTF-16 text,
// goes into the dialog's "...MessageText" when both exist. Answers 1.
e_evResult initConfirmHeader(const StateEvent* ev);

// The first variable that is a direct child of `node` (a list row's own
// reference), or null.
objVariable* firstVariable(const objNode* node);

// The city game's profile data of the event's user, or null.
ProfileData* userProfileData(const StateEvent* ev);
// The first session below the window's context, or null.
enSession* windowSession(const objNode* window);

// Session game values; false when the session refuses them.
bool setSessionBool(enSession* session, const char* name, bool value);
bool setSessionInt(enSession* session, const char* name, int value);
bool setSessionFile(enSession* session, const char* name, HX_FILE_REF file);
// A UTF-16 text (null stores an empty text).
bool setSessionText(enSession* session, const char* name, const unsigned short* text);

}  // namespace Frontend
}  // namespace Tarnwick
