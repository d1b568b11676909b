// One sound the module plays: its file, whether it loops, and its volume
// with the fade toward the volume last asked for. The module has no driver
// yet, so a handle keeps this state and produces no output; a handle given
// to the module (Module::manageHandle) is updated each frame and released
// when it is done.
#pragma once

#include "platform/file/File.h"
#include "platform/object/Object.h"

namespace snd {

class Handle : public Object {
  HX_CLASS(Handle)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  Handle() : m_file(-1) {}
  Handle(HX_FILE_REF file, bool loop) : m_file(file), m_loop(loop) {}

  void play();
  void stop();
  // Moves the volume (clamped to 0..1) to volume over fadeSeconds; 0 or less
  // sets it at once.
  void setVolume(float volume, float fadeSeconds);
  void setLoop(bool loop) { m_loop = loop; }

  HX_FILE_REF getFile() const { return m_file; }
  bool isPlaying() const { return m_playing; }
  bool isLooping() const { return m_loop; }
  // The volume now, and the one the fade is heading for.
  float getVolume() const { return m_volume; }
  float getTargetVolume() const { return m_target; }
  float getFadeTime() const { return m_fadeLeft; }

  // One frame of the fade. True when the handle is done: stopped, or not
  // looping once its fade is over (without output a one-shot has no length).
  bool _update(float seconds);

private:
  HX_FILE_REF m_file;
  bool m_loop = false;
  bool m_playing = true;
  float m_volume = 1.0f;
  float m_target = 1.0f;
  float m_fadeLeft = 0.0f;
};

}  // namespace snd
