// Sounds of the 3D-audio driver: a sound file opened through the driver's
// audio-file reader, and its playable instances. Every load makes a streaming
// instance that reads the file in 64 KiB pieces into two OpenAL buffers
// queued in turn; the instance made at load waits as the spare for the next
// handle.
#pragma once

#include <AL/al.h>

#include <cstdint>

#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"
#include "snd/sndSound.h"
#include "snd_oal/sndAudioFile_OAL.h"

namespace snd {

class Driver_OAL;
class Handle_OAL;

class Sound_OAL : public Sound {
  HX_CLASS(Sound_OAL)
  HX_MEMORY_CATEGORY(MEM_SND)
public:
  // One playable copy of the sound, bound to an OpenAL source while it
  // plays. Every call that touches the source runs under the driver's lock.
  class Instance : public objNode {
    HX_CLASS(Instance)
    HX_MEMORY_CATEGORY(MEM_SND)
  public:
    Instance() {}
    // Detaches from the driver's source slot first, under the driver's lock,
    // so the update thread never meets a half-destroyed instance.
    void destroy() override;

    virtual bool setInitialState() = 0;
    // Runs on the driver's update thread: false when the source may be
    // reused (the instance has ended or has no source).
    virtual bool update() = 0;
    virtual bool setNewSource(ALuint source) = 0;
    virtual void getSoundDefaults(float& frequency, float& volume);
    virtual bool isDone();
    virtual bool setPaused(bool paused);
    virtual bool setLoop(bool loop);
    // A world-placed source (true), or one relative to the listener.
    virtual bool setGlobal(bool world);
    virtual float getCurrentOffset() = 0;
    virtual void setFrequency(float frequency);
    virtual void setVolume(float volume);
    // The OpenAL call of the state when apply is set, then the record.
    void setState(int state, bool apply);
    bool hasSource() const { return m_source != 0 && alIsSource(m_source); }

    ClassPtr<Driver_OAL> m_driver;
    float m_duration = 0.0f;
    ALuint m_source = 0;
    int m_state = AL_INITIAL;
    Handle_OAL* m_handle = nullptr;
    // Set by the update thread when the instance ended with a handle; the
    // driver's frame on the main thread tells the handle.
    bool m_ended = false;
  };

  // The whole sound in one OpenAL buffer (nothing fills one: loads stream).
  class StaticBuffer : public Instance {
    HX_CLASS(StaticBuffer)
    HX_MEMORY_CATEGORY(MEM_SND)
  public:
    StaticBuffer() {}
    ~StaticBuffer() override;
    void destroy() override;
    bool setInitialState() override { return true; }
    bool update() override;
    bool setNewSource(ALuint source) override;
    void getSoundDefaults(float& frequency, float& volume) override;
    float getCurrentOffset() override;

    ALuint m_buffer = 0;
    void* m_data = nullptr;
  };

  class StreamingBuffer : public Instance {
    HX_CLASS(StreamingBuffer)
    HX_MEMORY_CATEGORY(MEM_SND)
  public:
    // OpenAL puts a mono source before the listener at 0.596 of its level
    // in each of two speakers, where the sound library's centre pan puts
    // 0.707 (half the power): a mono stream plays this much louder so both
    // drivers play it at one level.
    static constexpr float kMonoCentre = 0.7071f / 0.5957f;
    static constexpr int kPieceBytes = 65536;
    enum PieceState { PIECE_FILLED = 1, PIECE_QUEUED = 2, PIECE_FREE = 3 };
    struct Piece {
      int state = PIECE_FREE;
      ALuint buffer = 0;
      int size = 0;
      // The read offset the piece's data starts at.
      unsigned long start = 0;
      alignas(4) unsigned char data[kPieceBytes];
    };

    StreamingBuffer() {}
    ~StreamingBuffer() override;
    void destroy() override;
    // Takes the file (open engine file and reader) and makes both pieces'
    // buffers; false when OpenAL gives no buffer.
    bool init(HX_FILE* file, AudioFile_OAL* reader);

    bool setInitialState() override;
    bool update() override;
    bool setNewSource(ALuint source) override;
    bool isDone() override;
    bool setLoop(bool loop) override;
    float getCurrentOffset() override;
    // A mono stream's volume is kMonoCentre, others' 1.
    void getSoundDefaults(float& frequency, float& volume) override;

    bool _streamIntoNextBuffer();
    // Closes the reader and the file and deletes the pieces' buffers.
    void _release();
    // Rewinds the source, gives back its pieces and fills both from the
    // read offset (a whole frame's).
    bool _fillFrom(unsigned long offset);
    // The read offset of the oldest piece not yet heard: where the stream
    // goes on when its device is opened anew.
    unsigned long _unheardOffset() const;
    // Deletes the pieces' buffers (before their device closes), or makes
    // new ones (on a new device's context): false when OpenAL gives none.
    void _dropBuffers();
    bool _makeBuffers();
    bool _update_AL_PLAYING();
    void _queue();

    HX_FILE* m_file = nullptr;
    AudioFile_OAL* m_reader = nullptr;
    int m_buffersPlayed = 0;
    unsigned long m_readOffset = 0;
    int m_fillIndex = 0, m_queueIndex = 0, m_unqueueIndex = 0;
    bool m_loop = false;
    bool m_wrapped = false;
    bool m_done = false;
    // The data has run out (no loop): the instance ends once the source has
    // played what is queued.
    bool m_drained = false;
    bool m_converting = false;
    Piece m_pieces[2];
    ALenum m_format = AL_FORMAT_MONO16;
    int m_sampleRate = 0;
    int m_framesPerPiece = 0;
    uint64_t m_framePosition = 0;
    unsigned long m_framesRead = 0;
  };

  Sound_OAL() {}
  ~Sound_OAL() override;

  // Opens the file and makes the first instance; false when the reader
  // refuses it (everything opened is closed again).
  bool __load(Driver* driver, HX_FILE_REF file) override;
  // The instance for a new handle: the spare, or a new load; null on failure.
  Instance* createInstance(Driver* driver);
  // Takes back a handle's instance: kept as the spare, or destroyed when a
  // spare is kept already.
  void destroyInstance(Instance* instance);
  void destroy() override;
  // A new streaming instance over the sound's file, or null.
  Instance* __iphone_loadSound();

  bool m_isStreaming = false;
  Instance* m_loaded = nullptr;
  HX_FILE_REF m_fileRef = kNoFile;
  ClassPtr<Driver_OAL> m_driver;
};

}  // namespace snd
