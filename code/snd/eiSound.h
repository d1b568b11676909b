// The sound effect item: plays a sound file as part of an effect. This build
// has no sound handles yet: an instance takes the sound's length from the
// file's wave header and plays nothing, so effects that wait for a sound
// ("NoDuration" false) are timed as they will be once sound plays.
#pragma once

#include "platform/effect/eiTargeted.h"
#include "platform/file/File.h"

class eiSound : public eiTargeted {
  HX_CLASS(eiSound)
public:
  class Instance : public eiTargeted::Instance {
    HX_CLASS(Instance)
  public:
    Instance()
        : m_elapsed(0.0f), m_frequency(1.0f), m_volume(1.0f), m_duration(0.0f), m_passEnd(-1.0f),
          m_hasSound(false), m_noDuration(true) {}

    // Length of the sound (0 when the file cannot be read) and the drawn
    // frequency and volume factors.
    bool _setup() override;
    // A sound that takes no time in a non-looping effect finishes at once.
    void start() override;
    // Runs the silent sound's clock; finishes when it has played through, when
    // the effect stops (at once with "FadeOutOnStop", else at the end of the
    // current pass), or at the first update without a sound.
    void _update(const DeltaTime& dt) override;
    // 0 with "NoDuration"; -1 with "Loop"; else the length times the
    // frequency factor.
    float getDuration() const override;

    float m_elapsed;    // effect time since set-up, times the frequency factor
    float m_frequency;  // drawn from "FrequencyRange", times the target's "SoundFreq"
    float m_volume;     // drawn from "VolumeRange"
    float m_duration;   // seconds of the sound
    float m_passEnd;    // after a stop of a looping sound: where its pass ends
    bool m_hasSound;
    bool m_noDuration;
  };

  eiSound();
  ~eiSound() override;

  EffectObject::Instance* _allocateInstance() const override { return new Instance; }
  // The set function of "Sound"; the same file again changes nothing. True.
  bool setSound(HX_FILE_REF file);
  // The set function of "HandleGroup"; a null or empty name is refused.
  bool setHandleGroup(const char* name);

  // Seconds of sound in a RIFF WAVE file (data bytes over bytes a second);
  // 0 when the file is missing or no wave file with a format and data chunk.
  static float s_readWaveDuration(HX_FILE_REF file);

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
};
