// A playback handle of the sound-library driver: plays its sound on one
// library channel inside its group's channel group, applies the handle's
// settings to the channel, follows the game's time scale, and raises
// snd::evStop when the sound ends and snd::evLoopRepeat when a loop starts
// over.
#pragma once

#include "audx.h"
#include "snd/sndHandle.h"

namespace snd {

class Handle_AUDX : public Handle {
  HX_CLASS(Handle_AUDX)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  Handle_AUDX(const AssetPtr<Sound>& sound, int group, Driver* driver);
  ~Handle_AUDX() override;

  bool play() override;
  // Stops without an evStop.
  bool stop() override;
  bool update(const DeltaTime& dt) override;
  // 0 without a sound or at a frequency of 0.
  float getDuration() override;
  bool setFrequency(float frequency) override;
  bool setVolume(float volume, float fadeSeconds) override;
  bool setDistances(float minimum, float maximum) override;
  bool setSoundCone(float insideAngle, float outsideAngle, float outsideVolume) override;
  bool setPaused(bool paused) override;
  bool setLoop(bool loop) override;
  bool setGlobal(bool global) override;
  bool setPriority(int priority) override;
  // True once the handle owns no channel.
  bool isDone() override;
  // update, then isDone; a managed handle found quiet (no fade, no moving
  // source, not paused, the frequency as set, the channel its own and,
  // looping, the place its position is published known) marks its module
  // record quiet, watching that position, at the state count read.
  bool updateDone(const DeltaTime& dt) override;
  void releaseSound(SoundFactory* factory) override;

  // The library's end-of-sound callback.
  static AUDX_RESULT s_end(AUDX::Channel* channel, int type, void* data1, void* data2);

  AUDX::Channel* getChannel() const { return m_channel; }
  AUDX::Sound* getInstance() const { return m_instance; }

private:
  bool _soundValid() const;
  // Whether update, at that step's time scale, would only age the handle
  // and watch its position.
  bool _isQuiet(const DeltaTime& dt) const;
  bool _applyVolume();
  // Sets the channel's frequency when it differs from the last one set.
  bool _applyFrequency(float frequency) { return frequency == m_appliedFrequency || _setChannelFrequency(frequency); }
  bool _setChannelFrequency(float frequency);
  bool _setMode(unsigned int set, unsigned int clear);
  // The channel's PCM position as Channel::getPosition answers it: read
  // straight from where its voice publishes it while the library's channel
  // state count stays where it was when that place was learnt.
  unsigned int _readPosition();
  // The same asked of the channel, learning the place afresh when the count
  // (read by the caller) moved.
  unsigned int _askPosition(unsigned int count);

  // Where the channel's position is published (null: asked of the
  // channel), learnt at the state count given.
  const AUDX::PublishedPosition* m_pcmSource = nullptr;
  AUDX::Channel* m_channel = nullptr;
  AUDX::Sound* m_instance = nullptr;
  unsigned int m_sourceAtCount = 0;
  // The library's channel state count when the channel was last seen to be
  // this handle's (isDone), and whether it was.
  unsigned int m_ownedAtCount = 0;
  // The frequency last given to the channel (-1 before any), and the playing
  // instance's default frequency and volume.
  float m_appliedFrequency = -1.0f;
  float m_baseFrequency = 0.0f, m_defaultVolume = 1.0f;
  bool m_ownedSeen = false;
  bool m_sourceKnown = false;
};

}  // namespace snd
