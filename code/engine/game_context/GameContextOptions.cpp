// The game context's option, profile and achievement functions: the help
// flag, full screen, volumes, profile values bound to controls, reading,
// writing and applying the profile, and achievement marks.
#include "engine/game_context/GameContext.h"
#include "gfx/gfxWindow.h"
#include "engine/profile/GameProfileData.h"
#include "snd/sndModule.h"
#include "engine/ui/uiListItem.h"
#include "engine/ui/uiToggle.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/reflect/ValueConvert.h"
#include "platform/state/StateMachine.h"
#include "platform/user/User.h"

namespace {
using evListener::kDone;
using evListener::kFail;

// Folds a missing profile, missing data and data of another class into one null, so callers need a
// single test before using game-specific fields.
GameProfileData* gameDataOf(Profile* profile) {
  Profile::Data* data = profile ? profile->getData() : nullptr;
  return hxNodeIsA(data, &GameProfileData::s_typeInfo) ? static_cast<GameProfileData*>(data) : nullptr;
}

// The control of that name and class anywhere below the window, or null.
template <class T>
T* findControl(uiWindow* window, const char* name) {
  if (!window || !name) return nullptr;
  // The class passed to the search is what makes the static_cast valid, so the two must name the
  // same type.
  return static_cast<T*>(window->_find(name, &T::s_typeInfo, window, nullptr, true));
}

// A single number of any numeric type as a 32-bit float; false otherwise.
bool valueAsFloat(const Value& v, float& out) {
  // A caller must not use `out` after a false answer, as it is left unset. Arrays are turned down,
  // and so is every type without a case below, such as text. A bool gives 1 or 0, so a switch can
  // serve as a volume control.
  if (v.getCount() != 1) return false;
  const u_ValueData& d = v.data.data;
  switch (v.getType()) {
    case VAL_FLOAT32: out = d.f32; return true;
    case VAL_INT8: out = hxConvert<float>(d.i8); return true;
    case VAL_UINT8: out = hxConvert<float>(d.u8); return true;
    case VAL_UINT16: out = hxConvert<float>(d.u16); return true;
    case VAL_INT32: out = hxConvert<float>(d.i32); return true;
    case VAL_UINT32: out = hxConvert<float>(d.u32); return true;
    case VAL_BOOL: out = d.b ? 1.0f : 0.0f; return true;
    default: return false;
  }
}

// A single integer of any integer type; false otherwise.
bool variableAsInt(const objVariable* var, long long& out) {
  // Null is accepted so that a caller can pass on the result of a parameter lookup unchecked. All
  // results are widened to 64 bits, which keeps a large UINT32 such as 4294967295 positive.
  if (!var || var->value().getCount() != 1) return false;
  const u_ValueData& d = var->value().data.data;
  switch (var->value().getType()) {
    case VAL_INT8: out = d.i8; return true;
    case VAL_UINT8: out = d.u8; return true;
    case VAL_UINT16: out = d.u16; return true;
    case VAL_INT32: out = d.i32; return true;
    case VAL_UINT32: out = d.u32; return true;
    // A 64-bit value is held through a pointer, unlike the smaller ones, and an absent one reads
    // as 0.
    case VAL_INT64: out = d.i64p ? *d.i64p : 0; return true;
    default: return false;
  }
}

// The volume setter of a handle group.
typedef bool (GameProfileData::*VolumeSetter)(float);
}  // namespace

// ---------------------------------------------------------------------------
// Help flag.

e_evResult GameContext::Options_TestForDontShowHelp(const StateEvent* ev) {
  GameProfileData* data = gameDataOf(_profileOf(ev->user));
  if (!data) return kFail;
  // Passing kDone for an absent name lets a step give just one of the two commands: the other case
  // then fires nothing and still succeeds.
  return _fireCommand(ev, ev->getString(data->m_dontShowHelp ? "Command_DontShow" : "Command_Show"), ev->user, kDone);
}

e_evResult GameContext::Options_SetDontShowHelp(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  GameProfileData* data = gameDataOf(profile);
  bool dontShow = false;
  // "DontShow" is required here; without it the stored flag is left as it was.
  if (!data || !ev->getBool("DontShow", dontShow)) return kFail;
  data->setDontShowHelp(dontShow);
  // Setting the flag changes only the data in memory, so the profile is written right away, with
  // the argument that Profile_Write takes from "Force" left false.
  profile->writeProfileData(false);
  return kDone;
}

e_evResult GameContext::Options_ToggleDontShowHelp(const StateEvent* ev) {
  uiWindow* window = _callingWindow(ev);
  Profile* profile = _profileOf(ev->user);
  GameProfileData* data = gameDataOf(profile);
  uiToggle* toggle = findControl<uiToggle>(window, ev->getString("Toggle"));
  if (!data || !toggle) return kFail;
  // The flag is copied from the control, not inverted: a control that is toggled stores true
  // however often this runs. The control must therefore have changed state before the call.
  data->setDontShowHelp(toggle->isToggled());
  profile->writeProfileData(false);
  return kDone;
}

// ---------------------------------------------------------------------------
// Full screen, mute and volumes.

e_evResult GameContext::Options_ToggleFullscreen(const StateEvent* ev) {
  const char* controlName = ev->getString("Control");
  // The control is optional: when none is named or found, the window still switches and only the
  // display of the state is skipped.
  uiValueControl* control = controlName ? findControl<uiValueControl>(_callingWindow(ev), controlName) : nullptr;
  wx::TopLevel* top = getGfxWindow();  // the drawing window is the top-level frame
  if (!top) return kFail;
  if (top->isFullscreen()) top->restore();
  else top->fullscreen();
  if (control) {
    Value v;
    ValueType t(VAL_BOOL, 1);
    v.setup(&t, MEM_OBJECT);
    // The state is read back from the window after the switch, so the control shows what the
    // window did and not what was asked for.
    v.data.data.b = top->isFullscreen();
    control->setValue(&v, (unsigned int)-1);
    v.reset(MEM_OBJECT);
  }
  return kDone;
}

e_evResult GameContext::Options_SetFullscreen(const StateEvent*) { return kDone; }

e_evResult GameContext::Options_ToggleMute(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  return _callingWindow(ev) && profile && profile->getData() ? kDone : kFail;
}

namespace {
// Works in two directions. With "Setup" the control is filled from the sound group's current
// volume; otherwise the control's value goes through `setter` into the profile data. A control
// holding the float 0.5 thus calls the setter with 0.5.
e_evResult setVolume(const StateEvent* ev, uiWindow* window, GameProfileData* data, int group, VolumeSetter setter) {
  uiValueControl* control = findControl<uiValueControl>(window, ev->getString("Control"));
  // These conditions hold for both directions, so even "Setup" fails without game profile data or
  // when the control has no typed value yet.
  if (!control || control->getValue().getType() == VAL_UNKNOWN || !data) return kFail;
  bool setup = false;
  ev->getBool("Setup", setup);
  if (setup) {
    // Without a sound module the control keeps its value and the setup still succeeds, so a screen
    // can open without sound.
    if (g_snd) {
      Value v;
      ValueType t(VAL_FLOAT32, 1);
      v.setup(&t, MEM_OBJECT);
      v.data.data.f32 = g_snd->getHandleGroupVol(group);
      control->setValue(&v, (unsigned int)-1);
      v.reset(MEM_OBJECT);
    }
    return kDone;
  }
  float volume = 0.0f;
  // A control whose value is no single number fails the step and leaves the volume alone, instead
  // of setting it to 0.
  if (!valueAsFloat(control->getValue(), volume)) return kFail;
  (data->*setter)(volume);  // clamps, stores and sets the group's volume
  return kDone;
}
}  // namespace

e_evResult GameContext::Options_SetMusicVolume(const StateEvent* ev) {
  // The group is what "Setup" reads and the setter is what a change writes, so both arguments must
  // stand for the same kind of sound. The same holds for the two functions below.
  return setVolume(ev, _callingWindow(ev), gameDataOf(_profileOf(ev->user)), snd::Module::MUSIC,
                   &GameProfileData::setMusicVolume);
}

e_evResult GameContext::Options_SetEffectsVolume(const StateEvent* ev) {
  return setVolume(ev, _callingWindow(ev), gameDataOf(_profileOf(ev->user)), snd::Module::EFFECTS,
                   &GameProfileData::setEffectsVolume);
}

e_evResult GameContext::Options_SetAmbientVolume(const StateEvent* ev) {
  return setVolume(ev, _callingWindow(ev), gameDataOf(_profileOf(ev->user)), snd::Module::AMBIENT,
                   &GameProfileData::setAmbientVolume);
}

// ---------------------------------------------------------------------------
// Profile values bound to controls.

e_evResult GameContext::Profile_SetValueFromValueControl(const StateEvent* ev) {
  const char* valueName = ev->getString("ProfileValue");
  Profile* profile = _profileOf(ev->user);
  uiValueControl* control = findControl<uiValueControl>(_callingWindow(ev), ev->getString("Control"));
  if (!valueName || !control || !profile || !profile->getData()) return kFail;
  // The control's value is handed over as it is; whether its type suits the named value is left to
  // setProfileDataValue, whose refusal fails the step. "ProfileObject" is optional and is passed
  // as null when absent.
  const bool ok = profile->getData()->setProfileDataValue(valueName, ev->getString("ProfileObject"), &control->getValue());
  return ok ? kDone : kFail;
}

e_evResult GameContext::Profile_SetValueControlFromValue(const StateEvent* ev) {
  const char* valueName = ev->getString("ProfileValue");
  Profile* profile = _profileOf(ev->user);
  uiValueControl* control = findControl<uiValueControl>(_callingWindow(ev), ev->getString("Control"));
  // Everything is checked before the value is read, so these failures have nothing to release.
  if (!valueName || !control || !profile || !profile->getData()) return kFail;
  Value v;
  if (!profile->getData()->getProfileDataValue(valueName, ev->getString("ProfileObject"), &v)) return kFail;
  bool checkNull = false;
  ev->getBool("CheckNull", checkNull);
  e_evResult result = kFail;
  // "CheckNull" sorts out values with nothing to show: an untyped one fails the step, an empty
  // text succeeds without touching the control. Without the flag both go to setValue, which
  // decides.
  if (checkNull && v.getType() == VAL_UNKNOWN) {
    result = kFail;
  } else if (checkNull && v.getType() == VAL_STRING && v.getCount() == 0 && (!v.data.data.str || !*v.data.data.str)) {
    result = kDone;  // an empty text leaves the control alone
  } else {
    result = control->setValue(&v, (unsigned int)-1) ? kDone : kFail;
  }
  // The copy read from the profile is released here for all three outcomes, which is why they set
  // `result` instead of returning.
  v.reset(MEM_TEMP);
  return result;
}

// ---------------------------------------------------------------------------
// The profile.

e_evResult GameContext::Profile_Read(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  if (!profile) return kFail;
  bool reset = false;
  ev->getBool("Reset", reset);
  // The answer says only that the read was requested; a read error reaches the context through its
  // profile listener. "Reset" counts as false when absent.
  profile->readProfileData(reset);
  return kDone;
}

e_evResult GameContext::Profile_Write(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  if (!profile) return kFail;
  bool force = false;
  ev->getBool("Force", force);
  // As with reading, kDone does not vouch for the outcome, since write errors arrive through the
  // listener.
  profile->writeProfileData(force);
  return kDone;
}

e_evResult GameContext::Profile_ApplySettings(const StateEvent* ev) {
  Profile* profile = _profileOf(ev->user);
  if (!profile) return kFail;
  profile->applyProfileSettings();
  return kDone;
}

e_evResult GameContext::Profile_IsLastSavegameAutosave(const StateEvent* ev) {
  // The application's first user stands in only for finding the profile; the command is still
  // fired for the event's own user, even when that is null.
  const User* user = ev->user ? ev->user : _appUser();
  Profile* profile = _profileOf(user);
  if (!profile || !profile->getData()) return kFail;
  const bool autosave = profile->getData()->isLastSavegameAutosave();
  return _fireCommand(ev, autosave ? "LastSavegameIsAutosave" : "LastSavegameIsNotAutosave", ev->user);
}

// ---------------------------------------------------------------------------
// Achievements.

e_evResult GameContext::Ach_UpdateAchievement(const StateEvent* ev) {
  long long id = 0;
  const char* effect = ev->getString("LockedEffect");
  uiListItem* item = findControl<uiListItem>(_callingWindow(ev), ev->getString("ListItem"));
  Profile* profile = _profileOf(ev->user);
  // All parameters are checked before the item is touched, so an incomplete step leaves its
  // effects unchanged.
  if (!variableAsInt(ev->step ? ev->step->getVariable("Id") : nullptr, id) || !effect || !item || !profile) return kFail;
  // The effect marks a locked achievement, so it goes once the profile has it and is added
  // otherwise. The range test comes before the cast because -1 would turn into 4294967295 and ask
  // about another id; an id out of range counts as locked.
  if (id >= 0 && id <= 0xFFFFFFFFll && profile->hasAchievement((unsigned int)id)) item->removeEffect(effect);
  else item->addEffect(effect);
  return kDone;
}
