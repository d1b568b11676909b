// The settings and options windows.
#include "game/window/tarnwick_settingswindow.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/ui/uiButton.h"
#include "engine/ui/uiContainer.h"
#include "engine/ui/uiSlider.h"
#include "engine/ui/uiText.h"
#include "game/core/Tarnwick.h"
#include "game/shell/tarnwick_profiledata.h"
#include "game/window/tarnwick_frontend.h"
#include "game/window/tarnwick_gamewindow.h"
#include "platform/object/objVariable.h"
#include "platform_linux/host/iPhoneHooks.h"
#include "snd/sndModule.h"

namespace Tarnwick {

// Runs the settings and options windows on a shared base. Each Init attaches listeners to the
// sliders; from then on slider events set the sound group volumes, publish percentages and
// cross-fade the switches. Whether the player's own music is in use is not stored in the windows:
// the paused state of the music group stands for it, and MusicConfirm flips that state.
// SettingsWindow also keeps a saved flag, which GameSaved sets and TestGameSaved turns into an
// outcome. OptionsWindow remembers the last vibration state, so that it vibrates only on a change
// to on.
HX_CLASS_IMPL_EX(SettingsWindow, "SettingsWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_EVENT_FUNC("Init", StateEvent, &SettingsWindow::Init);
  REG_EVENT_FUNC("InitConfirm", StateEvent, &SettingsWindow::InitConfirm);
  REG_EVENT_FUNC("InitMusicConfirm", StateEvent, &SettingsWindow::InitMusicConfirm);
  REG_EVENT_FUNC("MusicConfirm", StateEvent, &SettingsWindow::MusicConfirm);
  REG_EVENT_FUNC("MusicCancel", StateEvent, &SettingsWindow::MusicCancel);
  REG_EVENT_FUNC("GameSaved", StateEvent, &SettingsWindow::GameSaved);
  REG_EVENT_FUNC("TestGameSaved", StateEvent, &SettingsWindow::TestGameSaved);
}

// The three music events are registered here as well as in SettingsWindow, because the shared base
// is not a registered class and passes no event names on. A new shared event needs an entry in
// both tables.
HX_CLASS_IMPL_EX(OptionsWindow, "OptionsWindow", &Tarnwick::s_typeInfo, &uiWindow::s_typeInfo, HX_ALLOC,
                 0) {
  REG_EVENT_FUNC("Init", StateEvent, &OptionsWindow::Init);
  REG_EVENT_FUNC("InitMusicConfirm", StateEvent, &OptionsWindow::InitMusicConfirm);
  REG_EVENT_FUNC("MusicConfirm", StateEvent, &OptionsWindow::MusicConfirm);
  REG_EVENT_FUNC("MusicCancel", StateEvent, &OptionsWindow::MusicCancel);
}

namespace {

// SettingsWindow::Init gives each of these only the cross-fade listener; their values are not read
// here.
const char* const kCitySwitches[] = {"...Slider_Disasters", "...Slider_AutoBudget", "...Slider_Seasons",
                                     "...Slider_PowerLine"};


// A paused music group means the player's own music is in use. Without a sound module the answer
// is false, so the windows act as if the game's music played.
bool ownMusic() { return g_snd && g_snd->getHandleGroupPaused(snd::Module::MUSIC); }

}  // namespace

int SettingsWindowBase::s_volumePercent(float value) {
  const float scaled = value * 100.0f;
  // Written as a negated comparison because every comparison with NaN is false; a plain scaled <=
  // 0 would let NaN through to the cast.
  if (!(scaled > 0.0f)) return 0;  // also a value that is not a number
  // Clamping before the cast also keeps huge values from overflowing the int. For example, 0.557
  // gives 55, 1.7 gives 100 and -0.2 gives 0.
  if (scaled >= 100.0f) return 100;
  return static_cast<int>(scaled);
}

void SettingsWindowBase::_initVolumes() {
  // Hidden by default and shown again below only for the player's own music, in place of the
  // slider.
  GameWindow::show(GameWindow::find<uiText>(this, "...GameMusic"), false, false);
  if (uiSlider* music = GameWindow::find<uiSlider>(this, "...Slider_Music")) {
    if (ownMusic()) {
      GameWindow::show(GameWindow::find<uiText>(this, "...GameMusic"), true, false);
      GameWindow::show(music, false, false);
    }
    // The listener is attached even to a hidden slider, because MusicConfirm can show it again
    // later without another Init.
    GameWindow::listenOnce<&SettingsWindowBase::_onSliderChanged>(music, this);
  }
  GameWindow::listenOnce<&SettingsWindowBase::_onSliderChanged>(GameWindow::find<uiSlider>(this, "...Slider_Effects"),
                                                                this);
}

void SettingsWindowBase::_initMusicPicker() {
  if (!iphone_isSDK3andAbove()) GameWindow::show(GameWindow::find<uiButton>(this, "...MusicPicker"), false, false);
}

e_evResult SettingsWindowBase::_onSliderChanged(const ceValueChanged* ev) {
  uiSlider* slider = Frontend::eventSlider(ev);
  if (!slider) return EV_RESULT_HANDLED;
  // Heard while the knob moves: the group follows the slider at once ("Back"
  // stores the volume in the profile).
  const char* name = slider->getName();
  // Names are compared without regard to case. Any other slider gets -1: no group volume changes,
  // but its percentage is still published.
  const int group = !name ? -1
                    : strcasecmp(name, "Slider_Music") == 0   ? snd::Module::MUSIC
                    : strcasecmp(name, "Slider_Effects") == 0 ? snd::Module::EFFECTS
                                                               : -1;
  const float volume = slider->getCurrentValue().x;
  // The clamp maps NaN and negative values to 0 and caps the rest at 1, in step with
  // s_volumePercent.
  if (g_snd && group >= 0) g_snd->setHandleGroupVol(group, !(volume > 0.0f) ? 0.0f : std::min(volume, 1.0f), 0.0f);
  objVariable* value = GameWindow::find<objVariable>(slider, "...Value");
  if (!value) return EV_RESULT_HANDLED;
  // The variable is rebuilt as a single int32 before the write, whatever type it held before. A
  // slider at 0.25 leaves 25 in it.
  value->value().reset(MEM_OBJECT);
  ValueType t(VAL_INT32, 1);
  value->value().setup(&t, MEM_OBJECT);
  value->value().data.data.i32 = s_volumePercent(volume);
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindowBase::_onSliderToggleChanged(const ceValueChanged* ev) {
  Frontend::crossFadeSwitch(Frontend::eventSlider(ev));
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindowBase::InitMusicConfirm(const StateEvent* ev) {
  // The texts belong to the dialog the event opened, not to this window, so the search starts
  // there.
  uiWindow* dialog = GameWindow::stateWindow<uiWindow>(ev);
  if (!dialog) return EV_RESULT_NONE;
  uiText* user = GameWindow::find<uiText>(dialog, "...UserText");
  uiText* game = GameWindow::find<uiText>(dialog, "...GameText");
  if (user && game && g_snd) {
    // The user text shows while the game's music plays and the game text while the player's own
    // does, matching the direction MusicConfirm would switch.
    const bool own = ownMusic();
    GameWindow::show(user, !own, false);
    GameWindow::show(game, own, false);
  }
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindowBase::MusicConfirm(const StateEvent*) {
  if (!g_snd) return EV_RESULT_HANDLED;
  uiText* gameMusic = GameWindow::find<uiText>(this, "...GameMusic");
  uiSlider* slider = GameWindow::find<uiSlider>(this, "...Slider_Music");
  // The state before the change picks the branch, and changing the pause flips what ownMusic
  // reports from then on. The label and the slider must change along with it, or the window would
  // disagree with what _initVolumes shows on the next Init.
  if (!ownMusic()) {
    g_snd->setHandleGroupPaused(snd::Module::MUSIC, true);
    iphone_displayMusicPicker();
    GameWindow::show(gameMusic, true, false);
    GameWindow::show(slider, false, false);
  } else {
    g_snd->setHandleGroupPaused(snd::Module::MUSIC, false);
    iphone_stopMusicPicker();
    GameWindow::show(gameMusic, false, false);
    GameWindow::show(slider, true, false);
  }
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindowBase::MusicCancel(const StateEvent*) {
  // Cancelling while the player's own music is in use opens the picker again and leaves the music
  // group paused. With the game's music nothing happens.
  if (ownMusic()) iphone_displayMusicPicker();
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindow::Init(const StateEvent*) {
  _initVolumes();
  // The music slider starts at the music group's volume (the options fill
  // theirs through the game context's state function).
  if (uiSlider* music = GameWindow::find<uiSlider>(this, "...Slider_Music"); music && g_snd)
    music->setCurrentValue({g_snd->getHandleGroupVol(snd::Module::MUSIC), 0.0f});
  for (const char* path : kCitySwitches)
    GameWindow::listenOnce<&SettingsWindowBase::_onSliderToggleChanged>(GameWindow::find<uiSlider>(this, path), this);
  _initMusicPicker();
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindow::InitConfirm(const StateEvent* ev) { return Frontend::initConfirmHeader(ev); }

e_evResult SettingsWindow::GameSaved(const StateEvent*) {
  // None of the window's methods sets this back, so one save counts for as long as the window
  // object lives.
  m_gameSaved = true;
  return EV_RESULT_HANDLED;
}

e_evResult SettingsWindow::TestGameSaved(const StateEvent* ev) {
  // A missing or mistyped command name fires nothing and fails the step.
  return GameWindow::fireNamedOutcome(ev, m_gameSaved ? "GameSaved" : "GameNotSaved");
}

e_evResult OptionsWindow::Init(const StateEvent* ev) {
  _initVolumes();
  GameWindow::listenOnce<&SettingsWindowBase::_onSliderToggleChanged>(GameWindow::find<uiSlider>(this, "...Slider_Dim"),
                                                                      this);
  // On a device that cannot vibrate the whole container is hidden, and its switch gets no
  // listener.
  if (uiContainer* vibrate = GameWindow::find<uiContainer>(this, "...Vibrate")) {
    if (!iphone_isVibrateSupported())
      GameWindow::show(vibrate, false, false);
    else
      GameWindow::listenOnce<&OptionsWindow::_onVibrateToggleChanged>(
          GameWindow::find<uiSlider>(this, "...Slider_Vibrate"), this);
  }
  const ProfileData* profile = Frontend::userProfileData(ev);
  // Starts from the stored setting, so a switch that merely reports its initial on position does
  // not vibrate. Without profile data it counts as on.
  m_vibrationOn = profile ? profile->m_vibrate : true;
  _initMusicPicker();
  return EV_RESULT_HANDLED;
}

e_evResult OptionsWindow::_onVibrateToggleChanged(const ceValueChanged* ev) {
  uiSlider* slider = Frontend::eventSlider(ev);
  if (!slider) return EV_RESULT_HANDLED;
  Frontend::crossFadeSwitch(slider);
  const float p = slider->getCurrentValue().x;
  // Only the exact end positions count; anything between leaves the state alone. Moving 0, 0.5, 1
  // vibrates once on arrival, while 1, 0.6, 1 does not, because the switch never reached 0.
  // Further events at 1 stay silent too.
  if (p == 1.0f && !m_vibrationOn) {
    iphone_vibrate();
    m_vibrationOn = true;
  } else if (p == 0.0f && m_vibrationOn) {
    m_vibrationOn = false;
  }
  return EV_RESULT_HANDLED;
}

}  // namespace Tarnwick
