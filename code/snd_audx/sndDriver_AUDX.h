// The sound-library driver: routes the library's memory and file access into
// the engine, picks the library's output driver by its capabilities,
// initialises the library system with 200 channels, maps the module's named
// handle groups onto library channel groups with volume fades of its own,
// keeps up to four 3D listeners, and pauses sound when the program leaves
// the foreground.
#pragma once

#include "audx.h"
#include "audx_soundcreate.h"
#include "common/Pool.h"
#include "platform/file/File.h"
#include "snd/sndDriver.h"
#include "snd/sndGroupNode.h"

namespace snd {

class Driver_AUDX : public Driver {
  HX_CLASS(Driver_AUDX)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  struct _HandleGroup : GroupNode<_HandleGroup> {
    AUDX::ChannelGroup* channelGroup = nullptr;
  };
  struct _Listener {
    HX_MEMORY_CATEGORY(MEM_SND)
  public:
    const Mat4x4f* matrix = nullptr;
    float lastPosition[3] = {0.0f, 0.0f, 0.0f};
    int index = -1;
  };
  static constexpr int kChannels = 200;
  // The library output the driver opens: the audio device (chosen through
  // SDL_AUDIODRIVER) unless a headless program picks another before the
  // sound module starts, such as the non-real-time no-sound output whose
  // mixing advances one block a frame, so runs repeat exactly. A WAV
  // writer writes to s_outputFile.
  static int s_outputType;
  static const char* s_outputFile;
  static constexpr int kMaxListeners = 4;

  // Named "AUDX_Core".
  Driver_AUDX();
  ~Driver_AUDX() override;

  bool _isLogging() const override { return true; }
  bool _doExecute() const override { return true; }
  bool _initialize() override;
  // The library's update, then the group fades over the step.
  bool _execute(float seconds) override;
  // Closes and releases the library system (once): its mixer and stream
  // threads end before the engine's memory goes.
  bool _terminate() override;

  void setActive(bool active) override;
  bool hasHardwareAcceleration() const override { return m_hardwareAcceleration; }
  Sound* allocSound() override;
  Handle* allocHandle(const AssetPtr<Sound>& sound, int group) override;
  // The library's channel state count: while it stays, every channel a
  // handle owns is still its own and publishes its position where it did.
  const std::atomic<unsigned int>* getStateCount() const override { return &AUDX::gChannelStateCount.value; }
  int createListener() override;
  void manageListener(int listener, const Mat4x4f* matrix) override;
  void updateListener(int listener, float seconds) override;
  void releaseListener(int listener) override;
  int createHandleGroup(const char* name, int parent) override;
  int getHandleGroup(const char* path) override;
  void releaseHandleGroup(int group) override;
  void setHandleGroupVol(int group, float volume, float fadeSeconds) override;
  void setHandleGroupMute(int group, bool mute) override;
  void setHandleGroupFreq(int group, float frequency) override;
  void setHandleGroupPaused(int group, bool paused) override;
  float getHandleGroupVol(int group) override;
  bool getHandleGroupMute(int group) override;
  float getHandleGroupFreq(int group) override;
  bool getHandleGroupPaused(int group) override;

  // The group's channel group; null for an id that names no group.
  AUDX::ChannelGroup* getChannelGroup(int group);
  AUDX::System* getSystem() const { return m_system; }

  // The capability score of an output driver's bits: hardware 5 or
  // emulated 2 (never both), the formats and reverbs as listed.
  static int s_scoreCaps(unsigned int caps);
  int _getBestDriverId();
  bool _selectDriverId(int id);
  void _reportDriverCaps(int id);
  void _reportSystem();

  // While it lives, the open callback on this thread takes `opened` (the
  // file `ref`, at its start, `length` bytes long) for that file's next open
  // instead of opening it again; what is left untaken is closed when it goes.
  class HandedFile {
  public:
    HandedFile(HX_FILE_REF ref, HX_FILE* opened, unsigned long length);
    ~HandedFile();
    HandedFile(const HandedFile&) = delete;
    HandedFile& operator=(const HandedFile&) = delete;
  };

  // The library's memory and file callbacks.
  static void* s_allocCb(unsigned int size, unsigned int type);
  static void* s_reallocCb(void* pointer, unsigned int size, unsigned int type);
  static void s_freeCb(void* pointer, unsigned int type);
  // The file itself, or for one under the stream size a whole-file buffer
  // of it (the file closed): what the open callback hands the library.
  static HX_FILE* s_wholeFile(HX_FILE* file, unsigned long length);
  static AUDX_RESULT s_fsOpenCb(const char* name, int unicode, unsigned int* size, void** handle, void** user);
  static AUDX_RESULT s_fsCloseCb(void* handle, void* user);
  static AUDX_RESULT s_fsReadCb(void* handle, void* buffer, unsigned int size, unsigned int* read, void* user);
  static AUDX_RESULT s_fsSeekCb(void* handle, unsigned int position, void* user);
  // What every sound is created with: the DLS collection of the game's
  // instruments (kInstrumentsFile, made by tw-soundgen and covering General
  // MIDI), through which a MIDI file plays; the other formats ignore it.
  static AUDX::AUDX_CREATESOUNDEXINFO* s_createInfo();
  static const char* const kInstrumentsFile;
  // The name the library gives, as the engine's file layer takes it: bytes,
  // or 16-bit units narrowed (below 0x800 their low byte, above "?").
  static void s_narrowName(const char* name, int unicode, char (&out)[512]);

  AUDX::System* m_system = nullptr;
  bool m_hardwareAcceleration = false;
  int m_driverId = -1;
  unsigned int m_driverCaps = 0;
  AUDX_SPEAKERMODE m_speakerMode = AUDX_SPEAKERMODE_STEREO;
  Pool<_HandleGroup, MEM_SND> m_groups;
  // Whether a group's volume may still be fading: the frames walk the
  // groups only then.
  bool m_groupFading = false;
  int m_listenerCount = 0;
  _Listener* m_listeners[kMaxListeners] = {};
  bool m_otherAudioPlaying = false;
  // The device output's losses and returns already logged.
  unsigned int m_deviceLosses = 0;
  // The device output's ring growths after gaps, logged as they change.
  unsigned int m_bufferGrowths = 0;
  unsigned int m_deviceReturns = 0;

private:
  _HandleGroup* _group(int id) const;
  void _freeGroup(_HandleGroup* g);
};

}  // namespace snd
