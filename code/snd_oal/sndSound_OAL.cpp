// Sounds of the 3D-audio driver: loading through the driver's reader, the
// spare instance, and the static and streaming instances on their sources.
#include "snd_oal/sndSound_OAL.h"

#include "platform/log/logServer.h"
#include "snd/sndModule.h"
#include "snd_oal/snd_OAL.h"
#include "snd_oal/sndDriver_OAL.h"
#include "snd_oal/sndHandle_OAL.h"

// Loads sounds as streaming instances and feeds their data to OpenAL sources through two pieces
// used in turn. The sound keeps a spare instance, which createInstance() hands out and
// destroyInstance() takes back. setNewSource() rewinds a stream and fills its pieces; update()
// then queues them, takes back the heard ones, refills them from the reader and queues them again.
// A piece thus goes from free to filled to queued and back to free. m_state, set through
// setState(), decides what update() does, and m_ended passes the end of a sound on to the main
// thread.
HX_CLASS_IMPL_EX(snd::Sound_OAL, "Sound_OAL", &snd::s_typeInfo, &snd::Sound::s_typeInfo, HX_ALLOC, 0) {
  REG_FLAGS(0x04);
}
HX_CLASS_IMPL_EX(snd::Sound_OAL::Instance, "Instance", &snd::Sound_OAL::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 2) {
  REG_FLAGS(0x04);
}
HX_CLASS_IMPL_EX(snd::Sound_OAL::StaticBuffer, "StaticBuffer", &snd::Sound_OAL::s_typeInfo,
                 &snd::Sound_OAL::Instance::s_typeInfo, HX_ALLOC, 0) {
  REG_FLAGS(0x04);
}
HX_CLASS_IMPL_EX(snd::Sound_OAL::StreamingBuffer, "StreamingBuffer", &snd::Sound_OAL::s_typeInfo,
                 &snd::Sound_OAL::Instance::s_typeInfo, HX_ALLOC, 0) {
  REG_FLAGS(0x04);
}

namespace snd {

// ---- The sound ----

Sound_OAL::~Sound_OAL() {
  if (m_loaded) m_loaded->destroy();
  m_loaded = nullptr;
}

void Sound_OAL::destroy() {
  if (m_loaded) m_loaded->destroy();
  // Cleared so that the destructor does not destroy the spare instance again.
  m_loaded = nullptr;
  Sound::destroy();
}

bool Sound_OAL::__load(Driver* driver, HX_FILE_REF file) {
  m_driver = driver && hxNodeIsA(driver, &Driver_OAL::s_typeInfo) ? static_cast<Driver_OAL*>(driver) : nullptr;
  m_fileRef = file;
  // The first instance is made at load time, so a file that cannot be opened or played fails here;
  // it then waits as the spare for the first createInstance().
  m_loaded = __iphone_loadSound();
  return m_loaded != nullptr;
}

Sound_OAL::Instance* Sound_OAL::__iphone_loadSound() {
  HX_FILE* file = File::open(m_fileRef, "rb", false);
  const char* name = File::valid(m_fileRef) ? File::getFilename(m_fileRef) : "";
  // A file that cannot be opened is named by the file layer's own line.
  if (!file) return nullptr;
  AudioFile_OAL* reader = new AudioFile_OAL;
  // Until the stream takes over, the reader and the file belong to this function, so a failed open
  // releases both by hand.
  if (!reader->open(file, name ? name : "")) {
    delete reader;
    File::close(file);
    return nullptr;
  }
  m_isStreaming = true;
  StreamingBuffer* stream = new StreamingBuffer;
  stream->m_driver = m_driver.get();
  stream->m_duration = float(reader->m_duration);
  // From here the stream owns the reader and the file.
  if (!stream->init(file, reader)) {
    stream->destroy();
    return nullptr;
  }
  return stream;
}

Sound_OAL::Instance* Sound_OAL::createInstance(Driver*) {
  // A sound that does not stream has a single instance, which every caller shares and
  // destroyInstance() leaves alone.
  if (!m_isStreaming) return m_loaded;
  Instance* instance = m_loaded;
  // The spare now belongs to the caller, so the sound must forget it; a second caller gets a
  // stream with its own reader and file.
  m_loaded = nullptr;
  if (!instance) instance = __iphone_loadSound();
  if (instance) instance->m_handle = nullptr;
  return instance;
}

void Sound_OAL::destroyInstance(Instance* instance) {
  if (!m_isStreaming || !instance) return;
  // Stopped first, so that an instance kept as the spare holds no source. It needs no rewind here,
  // because setNewSource() fills it from the beginning again.
  if (Driver_OAL* d = m_driver.get()) d->stopSoundInstance(instance);
  // One spare is kept, which saves opening the file again for the next handle; with two handles
  // playing, the first instance returned is kept and the second destroyed.
  if (!m_loaded) {
    m_loaded = instance;
    instance->m_handle = nullptr;
  } else {
    instance->destroy();
  }
}

// ---- Instances ----

void Sound_OAL::Instance::destroy() {
  Driver_OAL* d = m_driver.get();
  if (!d) {
    objNode::destroy();
    return;
  }
  // The update thread reads the slot's weak pointer under this lock.
  MutexLock lock(d->lock());
  d->stopSoundInstance(this);
  objNode::destroy();
}

void Sound_OAL::Instance::getSoundDefaults(float& frequency, float& volume) {
  frequency = 1.0f;
  volume = 1.0f;
}

bool Sound_OAL::Instance::isDone() {
  if (!hasSource()) return true;
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  return state == AL_STOPPED;
}

void Sound_OAL::Instance::setState(int state, bool apply) {
  // With apply false only m_state changes, for a source that has already reached the state by
  // itself.
  if (apply && m_source) {
    switch (state) {
      case AL_INITIAL:
        alSourceRewind(m_source);
        ReportError_OAL("Instance", "alSourceRewind");
        break;
      case AL_PLAYING:
        alSourcePlay(m_source);
        ReportError_OAL("Instance", "alSourcePlay");
        break;
      case AL_PAUSED:
        alSourcePause(m_source);
        ReportError_OAL("Instance", "alSourcePause");
        break;
      case AL_STOPPED:
        alSourceStop(m_source);
        ReportError_OAL("Instance", "alSourceStop");
        break;
      default:
        break;
    }
  }
  m_state = state;
}

bool Sound_OAL::Instance::setPaused(bool paused) {
  if (!hasSource()) return false;
  // alSourcePlay on a source that is already playing starts it from the beginning again, so
  // playing is requested only when m_state says otherwise.
  if (paused)
    setState(AL_PAUSED, true);
  else if (m_state != AL_PLAYING)
    setState(AL_PLAYING, true);
  return true;
}

bool Sound_OAL::Instance::setLoop(bool loop) {
  if (!hasSource()) return false;
  alSourcei(m_source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  return true;
}

bool Sound_OAL::Instance::setGlobal(bool world) {
  if (!hasSource()) return false;
  // The argument is the reverse of the handle's setting: a global handle passes false here and
  // gets a source relative to the listener.
  alSourcei(m_source, AL_SOURCE_RELATIVE, world ? AL_FALSE : AL_TRUE);
  return true;
}

void Sound_OAL::Instance::setFrequency(float frequency) {
  if (hasSource()) alSourcef(m_source, AL_PITCH, frequency);
}

void Sound_OAL::Instance::setVolume(float volume) {
  if (hasSource()) alSourcef(m_source, AL_GAIN, volume);
}

// ---- Static buffers ----

Sound_OAL::StaticBuffer::~StaticBuffer() { MemoryManager::Free(MEM_SND, m_data); }

void Sound_OAL::StaticBuffer::destroy() {
  if (m_buffer && alIsBuffer(m_buffer)) {
    // The source has to let go of the buffer first, since OpenAL refuses to delete a buffer that
    // is still attached.
    if (Driver_OAL* d = m_driver.get()) d->stopSoundInstance(this);
    alDeleteBuffers(1, &m_buffer);
    ReportError_OAL("StaticBuffer", "alDeleteBuffers");
  }
  m_buffer = 0;
  MemoryManager::Free(MEM_SND, m_data);
  m_data = nullptr;
  Instance::destroy();
}

bool Sound_OAL::StaticBuffer::update() {
  if (!hasSource()) return true;
  ALint state = AL_STOPPED;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A paused or not yet started source also counts as running; only a stopped one marks the end
  // for the main thread.
  if (state != AL_STOPPED) return true;
  m_ended = true;
  return false;
}

bool Sound_OAL::StaticBuffer::setNewSource(ALuint source) {
  m_source = source;
  return ReportError_OAL("StaticBuffer", "setNewSource");
}

void Sound_OAL::StaticBuffer::getSoundDefaults(float& frequency, float& volume) {
  const bool valid = m_buffer && alIsBuffer(m_buffer);
  // Without a valid buffer both defaults are 0, which brings the handle's volume and frequency
  // products to 0 as well.
  frequency = valid ? 1.0f : 0.0f;
  volume = valid ? 1.0f : 0.0f;
}

float Sound_OAL::StaticBuffer::getCurrentOffset() {
  if (!hasSource()) return 0.0f;
  float seconds = 0.0f;
  alGetSourcef(m_source, AL_SEC_OFFSET, &seconds);
  return seconds;
}

// ---- Streaming buffers ----

namespace {
// The 16-bit OpenAL format of the channel count: mono, stereo, or the
// multichannel formats of the implementation's extension (quad, 5.1, 6.1,
// 7.1); 0 for none.
ALenum format16(int channels) {
  if (channels == 1) return AL_FORMAT_MONO16;
  if (channels == 2) return AL_FORMAT_STEREO16;
  if (!alIsExtensionPresent("AL_EXT_MCFORMATS")) return 0;
  const char* name = channels == 4   ? "AL_FORMAT_QUAD16"
                     : channels == 6 ? "AL_FORMAT_51CHN16"
                     : channels == 7 ? "AL_FORMAT_61CHN16"
                     : channels == 8 ? "AL_FORMAT_71CHN16"
                                     : nullptr;
  const ALenum format = name ? alGetEnumValue(name) : 0;
  // An implementation may answer -1 for a name it does not know; both that and an unsupported
  // count such as 5 become 0, which init() refuses.
  return format == -1 ? 0 : format;
}
}  // namespace

Sound_OAL::StreamingBuffer::~StreamingBuffer() { _release(); }

bool Sound_OAL::StreamingBuffer::init(HX_FILE* file, AudioFile_OAL* reader) {
  // The file and reader are taken over before anything can fail, so after a false answer destroy()
  // releases them.
  m_file = file;
  m_reader = reader;
  m_state = AL_INITIAL;
  m_converting = reader->converting();
  const int channels = int(reader->m_channels);
  if (!m_converting) {
    const int bits = int(reader->m_bitsPerChannel);
    m_format = channels == 1 ? (bits == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                             : (bits == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
    // The size of a frame decides how many fit: 16-bit stereo takes 2 * 16 / 8 = 4 bytes, so a
    // piece holds kPieceBytes / 4 frames. Converted data is 16-bit, hence the 2 in the other
    // branch.
    m_framesPerPiece = kPieceBytes / (channels * bits / 8);
  } else {
    m_format = format16(channels);
    m_framesPerPiece = kPieceBytes / (2 * channels);
  }
  if (!m_format) {
    TW_LOG_ERROR("^ROpenAL plays no %d-channel sound^^\f", channels);
    return false;
  }
  m_sampleRate = int(reader->m_sampleRate);
  for (Piece& p : m_pieces) {
    p.state = PIECE_FREE;
    p.size = 0;
  }
  return _makeBuffers();
}

bool Sound_OAL::StreamingBuffer::_makeBuffers() {
  for (Piece& p : m_pieces) {
    alGenBuffers(1, &p.buffer);
    if (!ReportError_OAL("StreamingBuffer", "alGenBuffers")) return false;
  }
  return true;
}

void Sound_OAL::StreamingBuffer::_dropBuffers() {
  for (Piece& p : m_pieces) {
    // Buffer names belong to a context, so one that the current context does not know is just
    // forgotten.
    if (p.buffer && alIsBuffer(p.buffer)) {
      alDeleteBuffers(1, &p.buffer);
      ReportError_OAL("StreamingBuffer", "alDeleteBuffers");
    }
    p.buffer = 0;
  }
}

unsigned long Sound_OAL::StreamingBuffer::_unheardOffset() const {
  // Looks for the oldest data not yet played to the end: the piece at the head of the queue, then
  // one filled but not queued, then the next data to read. The result counts bytes from the start
  // of the data, as _fillFrom() expects.
  if (m_pieces[m_unqueueIndex].state == PIECE_QUEUED) return m_pieces[m_unqueueIndex].start;
  if (m_pieces[m_queueIndex].state == PIECE_FILLED) return m_pieces[m_queueIndex].start;
  return m_readOffset;
}

void Sound_OAL::StreamingBuffer::_release() {
  // The pieces' sample memory lies in this object and OpenAL reads it in place, so the buffers go
  // before the object does. Everything is cleared afterwards, which makes the destructor's second
  // call do nothing.
  _dropBuffers();
  delete m_reader;
  m_reader = nullptr;
  if (m_file) File::close(m_file);
  m_file = nullptr;
}

void Sound_OAL::StreamingBuffer::destroy() {
  // The source gives the pieces back before their buffers go; once its slot
  // is free the update thread no longer reaches this instance.
  if (Driver_OAL* d = m_driver.get()) d->stopSoundInstance(this);
  _release();
  Instance::destroy();
}

bool Sound_OAL::StreamingBuffer::setNewSource(ALuint source) {
  m_source = source;
  return hasSource() ? setInitialState() : false;
}

void Sound_OAL::StreamingBuffer::getSoundDefaults(float& frequency, float& volume) {
  frequency = 1.0f;
  // The handle multiplies this into its volume, so mono streams play at kMonoCentre times the
  // level of the others.
  volume = m_format == AL_FORMAT_MONO8 || m_format == AL_FORMAT_MONO16 ? kMonoCentre : 1.0f;
}

// The source's own state will not do here: it also stops when it runs dry with data still to come.
bool Sound_OAL::StreamingBuffer::isDone() { return hasSource() ? m_done : true; }

bool Sound_OAL::StreamingBuffer::setLoop(bool loop) {
  // The loop is made by reading from the start again, not with AL_LOOPING, which would repeat the
  // queued pieces and never give them back for refilling. The flag is kept even without a source.
  m_loop = loop;
  return hasSource();
}

bool Sound_OAL::StreamingBuffer::_streamIntoNextBuffer() {
  // Expects the piece at m_fillIndex to be free. On false the piece stays free and neither index
  // nor offset moves, so the caller can set the read position back and try again.
  Piece& p = m_pieces[m_fillIndex];
  if (!m_reader) return false;
  p.size = kPieceBytes;
  if (m_converting) {
    m_framesRead = m_reader->readFrames(m_framePosition, reinterpret_cast<int16_t*>(p.data),
                                        (unsigned long)m_framesPerPiece);
    if (m_framesRead == 0) return false;
    m_framePosition += m_framesRead;
    // The last read may be short: 100 stereo frames give 100 * 2 * 2 = 400 bytes, and only those
    // are handed to OpenAL.
    p.size = int(m_framesRead * m_reader->m_channels * 2);
  } else {
    const unsigned long got = m_reader->readBytes(m_readOffset, p.data, kPieceBytes);
    if (got == 0) return false;
    p.size = int(got);
  }
  m_done = false;
  // Noted before the offset moves on, so _unheardOffset() can find where this piece began.
  p.start = m_readOffset;
  m_readOffset += (unsigned long)p.size;
  // OpenAL plays straight from p.data without copying it, so the memory must not be written again
  // until the piece has been unqueued.
  alBufferDataStatic(p.buffer, m_format, p.data, p.size, m_sampleRate);
  ReportError_OAL("StreamingBuffer", "alBufferData");
  p.state = PIECE_FILLED;
  m_fillIndex ^= 1;
  return true;
}

bool Sound_OAL::StreamingBuffer::setInitialState() { return _fillFrom(0); }

bool Sound_OAL::StreamingBuffer::_fillFrom(unsigned long offset) {
  // Rewinding and detaching gives every queued piece back at once.
  setState(AL_INITIAL, true);
  // OpenAL rejects a buffer change on a playing or paused source, so the rewind has to come first.
  alSourcei(m_source, AL_BUFFER, 0);
  ReportError_OAL("StreamingBuffer", "alSourcei( AL_BUFFER )");
  for (Piece& p : m_pieces) {
    p.state = PIECE_FREE;
    p.size = 0;
  }
  m_done = false;
  m_drained = false;
  m_wrapped = false;
  // The data read so far is 16-bit PCM when converted: the offset counts
  // its bytes.
  const unsigned long frameBytes =
      !m_reader ? 1ul : m_converting ? 2ul * m_reader->m_channels : (unsigned long)m_reader->m_bytesPerFrame;
  const unsigned long pieceBytes = (unsigned long)m_framesPerPiece * frameBytes;
  // Restores the count that getCurrentOffset() builds on, so a stream filled from the middle
  // reports its place in the sound; a part of a piece is rounded down.
  m_buffersPlayed = pieceBytes ? int(offset / pieceBytes) : 0;
  m_readOffset = offset;
  m_fillIndex = m_queueIndex = m_unqueueIndex = 0;
  // Converted data is read by frame and the rest by byte, so both positions are set. With
  // converted stereo, offset 4000 becomes frame 4000 / 4 = 1000.
  m_framePosition = frameBytes ? offset / frameBytes : 0;
  // A sound shorter than a piece leaves the second free: the update finds
  // the end there (and starts a loop again).
  const bool first = _streamIntoNextBuffer();
  const bool second = _streamIntoNextBuffer();
  return first && second;
}

void Sound_OAL::StreamingBuffer::_queue() {
  ALint queued = 0;
  alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
  // Pieces are queued in the order they were filled, because both indices alternate between 0 and
  // 1 from the same start.
  while (queued < 2 && m_pieces[m_queueIndex].state == PIECE_FILLED) {
    alSourceQueueBuffers(m_source, 1, &m_pieces[m_queueIndex].buffer);
    ReportError_OAL("StreamingBuffer", "alSourceQueueBuffers");
    m_pieces[m_queueIndex].state = PIECE_QUEUED;
    m_queueIndex ^= 1;
    ++queued;
  }
}

bool Sound_OAL::StreamingBuffer::update() {
  if (!hasSource()) return false;
  switch (m_state) {
    case AL_INITIAL:
      // Before playback starts only the filled pieces are queued; nothing is read.
      _queue();
      return true;
    case AL_PAUSED:
      return true;
    case AL_PLAYING:
      if (_update_AL_PLAYING()) return true;
      break;
    case AL_STOPPED:
      m_done = true;
      break;
    default:
      break;
  }
  // The main thread ends the handle at its next frame.
  if (m_done) m_ended = true;
  return false;
}

bool Sound_OAL::StreamingBuffer::_update_AL_PLAYING() {
  ALint processed = 0;
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
  // Heard pieces come back in queue order. If both were processed since the last pass,
  // m_unqueueIndex goes from 0 to 1 and back to 0, and m_buffersPlayed grows by 2.
  while (processed > 0 && m_pieces[m_unqueueIndex].state == PIECE_QUEUED) {
    alSourceUnqueueBuffers(m_source, 1, &m_pieces[m_unqueueIndex].buffer);
    ReportError_OAL("StreamingBuffer", "alSourceUnqueueBuffers");
    m_pieces[m_unqueueIndex].state = PIECE_FREE;
    m_pieces[m_unqueueIndex].size = 0;
    m_unqueueIndex ^= 1;
    --processed;
    ++m_buffersPlayed;
  }
  // Refills every free piece, so a looping sound shorter than a piece can start over twice in one
  // pass.
  while (!m_drained && m_pieces[m_fillIndex].state == PIECE_FREE) {
    if (_streamIntoNextBuffer()) continue;
    // The end of the data, or a read error: a loop starts again from the
    // beginning; otherwise what is queued plays out.
    if (m_loop) {
      m_wrapped = true;
      // All positions go back together. The reset of m_buffersPlayed is what makes the reported
      // offset drop, which the handle takes as a repeat.
      m_readOffset = 0;
      m_buffersPlayed = 0;
      m_framePosition = 0;
      if (_streamIntoNextBuffer()) continue;
    }
    // Reached when there is no loop, or when even the start gives no data; this ends the refilling
    // loop and keeps later passes from reading again.
    m_drained = true;
  }
  _queue();
  ALint state = AL_STOPPED, queued = 0;
  alGetSourcei(m_source, AL_SOURCE_STATE, &state);
  // A stopped source alone is not the end: the data must also be used up and every queued piece
  // processed.
  if (state != AL_STOPPED) return true;
  alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
  ALint left = 0;
  alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &left);
  if (m_drained && queued == left) {
    // Every queued piece has been heard.
    m_done = true;
    // The source has stopped by itself, so only m_state is changed; update() then sets m_ended
    // from m_done.
    setState(AL_STOPPED, false);
    return false;
  }
  // The source ran dry before a piece was queued: it starts again.
  if (queued > left) setState(AL_PLAYING, true);
  return true;
}

float Sound_OAL::StreamingBuffer::getCurrentOffset() {
  if (!hasSource() || m_sampleRate <= 0) return 0.0f;
  // A source fed by a queue names no single buffer: pieces still queued
  // tell that it has one playing.
  ALint queued = 0;
  alGetSourcei(m_source, AL_BUFFERS_QUEUED, &queued);
  if (queued > 0) {
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    // AL_SAMPLE_OFFSET counts from the head of the queue, and m_buffersPlayed adds the pieces
    // already taken off it. With 11025 frames to a piece at 44100 Hz, 2 pieces played and an
    // offset of 0 give 0.5 seconds.
    return float(double(offset + m_buffersPlayed * m_framesPerPiece) / m_sampleRate);
  }
  // An empty queue means either that all was heard, answered with the full length, or that nothing
  // was played yet, answered with 0.
  return m_buffersPlayed ? m_duration : 0.0f;
}

}  // namespace snd
