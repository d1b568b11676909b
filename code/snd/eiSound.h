// The sound effect item: plays a sound file as part of an effect. Each
// playing effect runs one instance per item; the instance creates a handle
// through the sound module, draws its volume and rate within the item's
// ranges, follows its target's "SoundVol", pauses with the game, and
// finishes when the sound ends, when its effect stops, or at once for a
// fire-and-forget sound that the module then plays to its end.
#pragma once

#include "platform/asset/Asset.h"
#include "platform/effect/eiTargeted.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "snd/sndSound.h"

namespace snd {
class Handle;
}

class eiSound : public eiTargeted {
  HX_CLASS(eiSound)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance() {}

    // Creates the handle (paused) with its drawn factors; without one the
    // instance runs silently and finishes at its first update.
    bool _setup() override;
    // Starts the handle paused; a non-looping item that takes no time
    // outside a looping effect is handed to the module and finishes at once.
    void start() override;
    void _update(const DeltaTime& dt) override;
    // 0 with "NoDuration"; -1 with "Loop"; else the sound's length at the
    // drawn rate.
    float getDuration() const override;
    void finish(float time) override;
    void stop() override;
    void destroy() override;
    e_evResult _snd_evLoopRepeat(const snd::evLoopRepeat* event);

    void _setupFrequency();
    void _setupVolume();
    // The target's "SoundVol" when its class has one.
    bool _targetVolume(float& volume) const;

    ClassPtr<snd::Handle> m_handle;
    float m_elapsed = 0.0f;    // effect time since set-up, times the frequency factor
    float m_frequency = 1.0f;  // drawn from "FrequencyRange", times the target's "SoundFreq"
    float m_volume = 1.0f;     // drawn from "VolumeRange"
    float m_duration = 0.0f;   // the handle's length at set-up or the last loop repeat
    bool m_fading = false;
    bool m_musicGroup = false;
    bool m_noDuration = true;
  };

  eiSound();
  ~eiSound() override;

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The set function of "Sound": the same file again changes nothing; a new
  // one gives back the cached sound and, with "CacheSound", caches the new.
  bool setSound(HX_FILE_REF file);
  // The set function of "HandleGroup"; a null or empty name is refused.
  bool setHandleGroup(const char* name);

  bool m_cacheSound;          // "CacheSound"
  HX_FILE_REF m_sound;        // "Sound"
  bool m_loop;                // "Loop"
  bool m_randomizeOnLoop;     // "RandomizeOnLoop"
  bool m_fadeOutOnStop;       // "FadeOutOnStop"
  float m_frequencyRange[2];  // "FrequencyRange"
  float m_volumeRange[2];     // "VolumeRange"
  bool m_global;              // "Global"
  bool m_noDuration;          // "NoDuration"
  char* m_handleGroup;        // "HandleGroup"; owned
  float m_repeatDelay;        // "RepeatDelay"
  AssetPtr<snd::Sound> m_cached;  // keeps the sound loaded with "CacheSound"
};
