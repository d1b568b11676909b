// The city game's context: registration, its state-event functions, and the
// control helpers shared with the game root.
#include "game/shell/tarnwick_context.h"

#include <cstdio>
#include <cstring>

#include "engine/game/GameData.h"
#include "engine/notify/Notification.h"
#include "engine/ui/uiSprite.h"
#include "engine/ui/uiText.h"
#include "engine/ui/uiValueControl.h"
#include "engine/ui/uiWindow.h"
#include "engine/window/WindowState.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/shell/tarnwick_session.h"
#include "platform/file/File.h"
#include "platform/memory/MemoryManager.h"
#include "platform/object/objVariable.h"
#include "platform/profile/Profile.h"
#include "platform/state/StateMachine.h"
#include "platform/strings/StrTable.h"
#include "platform/user/User.h"

namespace Tarnwick {

namespace {
using evListener::answer;
using evListener::kDone;
using evListener::kFail;


// A new-city bool of the record, else of the profile data itself; false when
// neither holds the value.
// The value a new-city switch starts at: its registered default.
bool newCityDefault(const char* name) {
  // Asks the class registration and not a profile, so a choice made for an earlier city has no
  // effect here. An unregistered name, or one without a default, gives false. The datum is read as
  // a bool, so the name must belong to a bool value.
  const ClassValue* value = ProfileData::GameMode_Tarnwick::s_typeInfo.getValue(name);
  if (!value || !value->hasDefault()) return false;
  ValueData datum;
  value->getDefault(&datum, ~0u, MEM_TEMP);
  return datum.data.b;
}

// Navigates the calling machine with flags 0 for the user.
e_evResult navigate(const StateEvent* ev, const char* state, const User* user) {
  // A missing machine or state name becomes a failed result instead of a call through null.
  return answer(ev->machine && state && ev->machine->navigate(state, 0, user));
}
}  // namespace

// ---------------------------------------------------------------------------
// Control helpers.

uiWindow* StateWindow(const StateEvent* ev) {
  // Both casts are guarded by a type check, so an event from some other kind of state gives null
  // and not a wrongly typed window.
  if (!ev || !hxNodeIsA(ev->state, &WindowState::s_typeInfo)) return nullptr;
  uiWindow* window = static_cast<WindowState*>(ev->state)->getWindow();
  return hxNodeIsA(window, &uiWindow::s_typeInfo) ? window : nullptr;
}

Base* FindControl(uiWindow* window, const char* name, const Class* cls) {
  // Accepting a null window or name lets callers pass the results of StateWindow and getString
  // straight in and test only the final control.
  if (!window || !name) return nullptr;
  return window->_find(name, cls, window, nullptr, true);
}

uiValueControl* StateValueControl(const StateEvent* ev) {
  // The event names its control in the "Control" string, which lets one handler serve whichever
  // control the event's data points to.
  uiValueControl* control = FindControl<uiValueControl>(StateWindow(ev), ev ? ev->getString("Control") : nullptr);
  // A control whose value has no type yet counts as absent, since there would be nothing to read
  // or set.
  return control && control->getValue().getType() != VAL_UNKNOWN ? control : nullptr;
}

bool ValueAsFloat(const Value& v, float& out) {
  // Only single values convert. An empty value, an array or a type not listed below returns false
  // and leaves the output untouched.
  if (v.getCount() != 1) return false;
  const u_ValueData& d = v.data.data;
  switch (v.getType()) {
    case VAL_FLOAT32: out = d.f32; return true;
    case VAL_INT8: out = (float)d.i8; return true;
    case VAL_UINT8: out = (float)d.u8; return true;
    case VAL_UINT16: out = (float)d.u16; return true;
    // A float holds whole numbers exactly only up to 16777216, so 16777217 would come out as
    // 16777216. Small settings and switch positions are unaffected.
    case VAL_INT32: out = (float)d.i32; return true;
    case VAL_UINT32: out = (float)d.u32; return true;
    case VAL_BOOL: out = d.b ? 1.0f : 0.0f; return true;
    default: return false;
  }
}

bool SetControlFloat(uiValueControl* control, float x) {
  if (!control) return false;
  Value v;
  ValueType t(VAL_FLOAT32, 1);
  // The value must be set up with its type before the number is written into it, and it is reset
  // with the same memory tag after the control has been given it.
  v.setup(&t, MEM_OBJECT);
  v.data.data.f32 = x;
  const bool ok = control->setValue(&v, (unsigned int)-1);
  v.reset(MEM_OBJECT);
  return ok;
}

// Serves both directions of a switch. During setup it shows the setting on the control and returns
// false, so the caller stores nothing; otherwise it reads the control into the setting and returns
// true, telling the caller to store it. The control must not be null.
bool BindOnOffControl(const StateEvent* ev, uiValueControl* control, bool& setting) {
  bool setup = false;
  // The flag starts as false, so an event that carries no "Setup" is taken as a change by the
  // player.
  ev->getBool("Setup", setup);
  if (setup) {
    SetControlFloat(control, setting ? 1.0f : 0.0f);
    return false;
  }
  float x = 0.0f;
  // Only exactly 1 means on. A value of 0.5, or one that does not convert, turns the setting off.
  setting = ValueAsFloat(control->getValue(), x) && x == 1.0f;
  return true;
}

unsigned short* CopyName(const unsigned short* text) {
  // Lengths count 16-bit units, not characters, and null text gives an empty name. If the limit
  // were 10 and unit 9 the first half of a pair whose second half is unit 10, the length drops
  // from 10 to 9 and the pair is left out whole.
  unsigned n = 0;
  while (text && text[n] && n < kMaxNameLength) ++n;
  // Never end on the first half of a surrogate pair.
  if (n == kMaxNameLength && text[n] && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  // One unit more than the text, for the closing zero. The caller owns the result and must free it
  // with the same MEM_MAIN tag.
  unsigned short* out = static_cast<unsigned short*>(MemoryManager::Alloc(MEM_MAIN, (n + 1) * sizeof(unsigned short)));
  if (!out) return nullptr;
  if (n) std::memcpy(out, text, n * sizeof(unsigned short));
  out[n] = 0;
  return out;
}

bool SetSessionName(::Session* session, const char* name, const unsigned short* text) {
  if (!session) return false;
  Value v;
  v.type = ValueType(VAL_UTF16, 0);
  unsigned short* copy = CopyName(text);
  if (!copy) return false;
  // The value merely points at the copy, so the copy has to stay allocated until setGameValueData
  // has returned.
  v.data.data.utf16 = copy;
  const bool ok = session->setGameValueData(name, &v);
  MemoryManager::Free(MEM_MAIN, copy);  // the session keeps its own copy
  return ok;
}

// The type must name the union member the caller filled in, because the data is copied over as it
// stands. The result is written to the new-city record of the profile, where the settings handlers
// below leave the player's choices.
bool SetNewCityValue(ProfileData* profile, const char* name, e_ValueType type, u_ValueData data) {
  if (!profile) return false;
  Value v;
  ValueType t(type, 1);
  v.setup(&t, MEM_OBJECT);
  v.data.data = data;
  const bool ok = profile->setProfileDataValue(name, ProfileData::GameMode_Tarnwick::kRecordName, &v);
  v.reset(MEM_OBJECT);
  return ok;
}

bool SetNewCityBool(ProfileData* profile, const char* name, bool value) {
  // Clearing the union first leaves no stray bytes beside the single bool.
  u_ValueData data{};
  data.b = value;
  return SetNewCityValue(profile, name, VAL_BOOL, data);
}

// ---------------------------------------------------------------------------
// Registration.

HX_CLASS_IMPL_EX(Context, "Context", &Tarnwick::s_typeInfo, &GameContext::s_typeInfo, HX_ALLOC, 0) {
  // The text is the name each handler is registered under, separate from the C++ method's name, so
  // renaming a method alone does not change it. The event type given must match the method's
  // parameter: this one takes a NotifyEvent, the rest a StateEvent.
  REG_EVENT_FUNC("NewAchievement_Init",       NotifyEvent, &Context::NewAchievement_Init);
  REG_EVENT_FUNC("Check_Startup_Messages",    StateEvent,  &Context::Check_Startup_Messages);
  REG_EVENT_FUNC("Init_ProfileData",          StateEvent,  &Context::Init_ProfileData);
  REG_EVENT_FUNC("Options_SetDim",            StateEvent,  &Context::Options_SetDim);
  REG_EVENT_FUNC("Options_SetVibrate",        StateEvent,  &Context::Options_SetVibrate);
  REG_EVENT_FUNC("City_Settings_Disasters",   StateEvent,  &Context::City_Settings_Disasters);
  REG_EVENT_FUNC("City_Settings_AutoBudget",  StateEvent,  &Context::City_Settings_AutoBudget);
  REG_EVENT_FUNC("City_Settings_Seasons",     StateEvent,  &Context::City_Settings_Seasons);
  REG_EVENT_FUNC("City_Settings_PowerLine",   StateEvent,  &Context::City_Settings_PowerLine);
  REG_EVENT_FUNC("LoadCity",                  StateEvent,  &Context::LoadCity);
  REG_EVENT_FUNC("LoadError_Init",            StateEvent,  &Context::LoadError_Init);
  REG_EVENT_FUNC("Game_TestNewCityFirstTime", StateEvent,  &Context::Game_TestNewCityFirstTime);
  REG_EVENT_FUNC("Game_SetNewCityFirstTime",  StateEvent,  &Context::Game_SetNewCityFirstTime);
}

enSession* Context::_allocSession(const char* name) {
  Session* session = new Session;
  if (session) session->_setName(name);
  return session;
}

ProfileData* Context::s_profileData(const User* user) {
  Profile* profile = _profileOf(user);
  // The cast gives null when the profile holds data of another class, so callers have one null
  // test for no profile, no data and the wrong data.
  return profile ? hxCast<ProfileData>(profile->getData()) : nullptr;
}

// ---------------------------------------------------------------------------
// Start-up screen, profile record, first city.

e_evResult Context::Check_Startup_Messages(const StateEvent* ev) {
  // Picks one screen per call, in the order reset notice, first run, low memory, main menu. Each
  // notice clears its flag and writes the profile before navigating, so it is not shown again at
  // the next start.
  const char* firstRun = ev->getString("FirstRunState");
  const char* lowMemory = ev->getString("LowMemoryState");
  const char* mainMenu = ev->getString("MainMenuState");
  if (!firstRun || !lowMemory || !mainMenu) return kFail;
  // The application's user stands in only for finding the profile; the navigation calls below
  // still pass on the event's own user.
  const User* user = ev->user ? ev->user : _appUser();
  if (!user) return kDone;
  Profile* profile = _profileOf(user);
  if (!profile) return kDone;
  Profile::Data* data = profile->getData();
  if (!data) return kFail;
  // A profile whose file could not be read starts afresh: the player is told
  // once, and that notice leads on to the first-run one of the new profile.
  const char* profileReset = ev->getString("ProfileResetState");
  // The state name is tested first, so without a state to show it the notice is not taken and
  // stays for later. The first-run flag is cleared as well, because the reset screen leads to that
  // notice itself.
  if (profileReset && profile->takeResetNotice()) {
    data->m_firstRun = false;
    profile->writeProfileData(true);
    return navigate(ev, profileReset, ev->user);
  }
  // In Japanese both notices are skipped and their flags stay set.
  if (File::getLanguage() != hxLang::JAPANESE) {
    // With both flags set, the first-run notice wins and the low-memory flag is left alone, so
    // that notice comes up on a later call.
    if (data->m_firstRun) {
      data->m_firstRun = false;
      profile->writeProfileData(true);
      return navigate(ev, firstRun, ev->user);
    }
    if (data->m_lastShutdownLowMemory) {
      data->m_lastShutdownLowMemory = false;
      profile->writeProfileData(true);
      return navigate(ev, lowMemory, ev->user);
    }
  }
  return navigate(ev, mainMenu, ev->user);
}

e_evResult Context::Init_ProfileData(const StateEvent* ev) {
  ProfileData* data = s_profileData(ev->user);
  // Succeeds only when the profile data can give this game's mode record, which the new-city
  // settings are stored in.
  return answer(data && data->getGameMode(GM_TARNWICK));
}

e_evResult Context::Game_TestNewCityFirstTime(const StateEvent* ev) {
  ProfileData* data = s_profileData(ev->user);
  if (!data) return kFail;
  // The answer is a command, not a value, so the state's own data decides what follows each of the
  // two cases.
  return _fireCommand(ev, data->m_newCityFirstTime ? "NewCity_FirstTime" : "NewCity_NotFirstTime", ev->user);
}

e_evResult Context::Game_SetNewCityFirstTime(const StateEvent* ev) {
  ProfileData* data = s_profileData(ev->user);
  if (!data) return kFail;
  bool setup = false;
  // Here "Setup" carries the new value itself, unlike in BindOnOffControl where it selects the
  // direction. Without it the stored flag stays as it was and the event still succeeds.
  if (ev->getBool("Setup", setup)) data->setNewCityFirstTime(setup);
  return kDone;
}

// ---------------------------------------------------------------------------
// Options and new-city settings.

e_evResult Context::_option(const StateEvent* ev, bool ProfileData::*member, OptionSetter setter) {
  uiValueControl* control = StateValueControl(ev);
  ProfileData* data = s_profileData(ev->user);
  if (!control || !data) return kFail;
  // The field is read directly but changed only through its setter. The local copy keeps the
  // profile untouched during setup, when BindOnOffControl returns false.
  bool setting = data->*member;
  if (BindOnOffControl(ev, control, setting)) (data->*setter)(setting);
  return kDone;
}

e_evResult Context::_newCitySetting(const StateEvent* ev, const char* name) {
  uiValueControl* control = StateValueControl(ev);
  ProfileData* data = s_profileData(ev->user);
  if (!control || !data) return kFail;
  // Every visit of the New City window starts the switches at their
  // defaults; the profile only carries the player's choice to the city.
  bool setting = newCityDefault(name);
  if (BindOnOffControl(ev, control, setting)) SetNewCityBool(data, name, setting);
  return kDone;
}

e_evResult Context::Options_SetDim(const StateEvent* ev) { return _option(ev, &ProfileData::m_dim, &ProfileData::setDim); }
e_evResult Context::Options_SetVibrate(const StateEvent* ev) {
  return _option(ev, &ProfileData::m_vibrate, &ProfileData::setVibrate);
}
// The name passed by each of these handlers is used twice, to look up the registered default and
// to store the choice. A name that is not registered would start its switch at off.
e_evResult Context::City_Settings_Disasters(const StateEvent* ev) { return _newCitySetting(ev, "NewCity_Disasters"); }
e_evResult Context::City_Settings_AutoBudget(const StateEvent* ev) { return _newCitySetting(ev, "NewCity_AutoBudget"); }
e_evResult Context::City_Settings_Seasons(const StateEvent* ev) { return _newCitySetting(ev, "NewCity_Seasons"); }
e_evResult Context::City_Settings_PowerLine(const StateEvent* ev) { return _newCitySetting(ev, "NewCity_PowerLine"); }

// ---------------------------------------------------------------------------
// Loading a city from a file.

e_evResult Context::LoadCity(const StateEvent* ev) {
  // Two kinds of failure are kept apart: a missing variable, file, session or profile fails the
  // event, while a problem with the save itself fires a command that the state can answer with a
  // screen.
  objVariable* var = ev->step ? ev->step->getVariable("file") : nullptr;
  HX_FILE_REF file = -1;
  if (!var || !var->getFile(file) || !File::valid(file)) return kFail;
  ::Session* session = _findAnySession();
  Profile* profile = _profileOf(ev->user);
  if (!session || !profile) return kFail;
  objNode* header = nullptr;
  if (!profile->savegameExists(file, &header)) {
    // A header can be handed back even when no usable save is reported, and it is destroyed here
    // since nobody else has taken it.
    if (header) header->destroy();
    return _fireCommand(ev, "NoSavegameExists", ev->user);
  }
  ::GameData* data = hxNodeIsA(header, &::GameData::s_typeInfo) ? static_cast<::GameData*>(header) : nullptr;
  // Until the session accepts the data the header belongs to this function, which destroys it on
  // refusal. After success it must not be destroyed here, as the session is using it.
  if (!data || !session->setGameData(data, true)) {
    if (header) header->destroy();
    return _fireCommand(ev, "SavegameCorrupt", ev->user);
  }
  // Done only after the session has accepted the data, so a refused save never gets a new id.
  data->regenUniqueGameId();
  return _fireCommand(ev, "SavegameExists", ev->user);
}

// Each fault has two texts, a full message and a shorter key for a list row. A fault not in the
// table, SAVE_FAULT_NONE included, gives null, and the caller must supply its own text.
const char* SaveFaultKey(int fault, bool row) {
  struct FaultKeys { int fault; const char* message; const char* row; };
  static const FaultKeys kKeys[] = {
      {Profile::SAVE_FAULT_MISSING, "LOAD_FAULT_MISSING", "LOAD_ROW_MISSING"},
      {Profile::SAVE_FAULT_EMPTY, "LOAD_FAULT_EMPTY", "LOAD_ROW_EMPTY"},
      {Profile::SAVE_FAULT_CUT, "LOAD_FAULT_CUT", "LOAD_ROW_CUT"},
      {Profile::SAVE_FAULT_HEAD, "LOAD_FAULT_HEAD", "LOAD_ROW_HEAD"},
      {Profile::SAVE_FAULT_VERSION, "LOAD_FAULT_VERSION", "LOAD_ROW_VERSION"},
      {Profile::SAVE_FAULT_CHECKSUM, "LOAD_FAULT_CHECKSUM", "LOAD_ROW_CHECKSUM"},
      {Profile::SAVE_FAULT_PACKING, "LOAD_FAULT_PACKING", "LOAD_ROW_PACKING"},
      {Profile::SAVE_FAULT_CONTENT, "LOAD_FAULT_CONTENT", "LOAD_ROW_CONTENT"},
  };
  for (const FaultKeys& k : kKeys)
    if (k.fault == fault) return row ? k.row : k.message;
  return nullptr;
}

e_evResult Context::LoadError_Init(const StateEvent* ev) {
  uiWindow* window = StateWindow(ev);
  uiText* message = FindControl<uiText>(window, "...MessageText");
  uiText* fileName = FindControl<uiText>(window, "...FileName");
  if (!message || !fileName) return kFail;
  const Profile* profile = _profileOf(ev->user);
  // Without a profile the name is an empty text and not null, so the test of its first character
  // below is valid.
  const char* file = profile ? profile->getLastSaveFaultFile() : "";
  // A save that was read whole but holds nothing to play is damaged too.
  int fault = profile ? profile->getLastSaveFault() : Profile::SAVE_FAULT_NONE;
  // No recorded fault together with a file name is shown as a content fault. With neither, the key
  // is null and the general "LOAD_ERROR" text appears.
  if (fault == Profile::SAVE_FAULT_NONE && *file) fault = Profile::SAVE_FAULT_CONTENT;
  const char* key = SaveFaultKey(fault, false);
  message->setText(key ? key : "LOAD_ERROR");  // the string table's key, translated at the next update
  // The name goes through "%s" so that a percent sign in it is printed as it is and not read as a
  // format.
  fileName->print("%s", file);
  return kDone;
}

// ---------------------------------------------------------------------------
// Achievement notification.

e_evResult Context::NewAchievement_Init(const NotifyEvent* ev) {
  Notification* note = ev ? ev->m_notification : nullptr;
  // The type check guards the cast. Any other notification, or one without an element, ends in
  // failure before a control is touched.
  NotifyAchievement* achievement = hxNodeIsA(note, &NotifyAchievement::s_typeInfo) ? static_cast<NotifyAchievement*>(note) : nullptr;
  uiElement* element = achievement ? achievement->getElement() : nullptr;
  if (!element) return kFail;
  const int n = achievement->m_achievement;
  char name[32];
  // The search is limited to uiText, which makes the cast valid. The text and the icon are each
  // optional: a layout lacking one still shows the other and succeeds.
  if (uiText* text = static_cast<uiText*>(element->_find("...Name", &uiText::s_typeInfo, element, nullptr))) {
    // The number is padded to two digits to form the key, so achievement 7 looks up
    // "Achievement_07" and 12 looks up "Achievement_12".
    std::snprintf(name, sizeof name, "Achievement_%02d", n);
    uint16_t* translated = nullptr;
    if (g_strTable) g_strTable->translateVariable(name, translated, MEM_TEMP);
    text->setText(translated);
    // The translated text was allocated for this call with MEM_TEMP, so it is freed with that tag
    // once the control has been given it.
    MemoryManager::Free(MEM_TEMP, translated);
  }
  if (uiSprite* icon = static_cast<uiSprite*>(element->_find("...Icon", &uiSprite::s_typeInfo, element, nullptr))) {
    // The same buffer is used again, now for the animation's name: achievement 7 shows "Badge_07".
    std::snprintf(name, sizeof name, "Badge_%02d", n);
    icon->setAnim(name);
  }
  return kDone;
}

}  // namespace Tarnwick
