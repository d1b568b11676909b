// The sound library's public surface: result codes, the C entry points and the
// handle classes through which the game's sound module drives it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Every call answers one of these; 0 is success. The numbers are fixed; 60,
// 67, 70 and 71 are answered by no call.
enum AUDX_RESULT : int {
  AUDX_OK = 0,
  AUDX_ERR_ALREADYLOCKED = 1,
  AUDX_ERR_BADCOMMAND = 2,
  AUDX_ERR_CDDA_DRIVERS = 3,
  AUDX_ERR_CDDA_INIT = 4,
  AUDX_ERR_CDDA_INVALID_DEVICE = 5,
  AUDX_ERR_CDDA_NOAUDIO = 6,
  AUDX_ERR_CDDA_NODEVICES = 7,
  AUDX_ERR_CDDA_NODISC = 8,
  AUDX_ERR_CDDA_READ = 9,
  AUDX_ERR_CHANNEL_ALLOC = 10,
  AUDX_ERR_CHANNEL_STOLEN = 11,
  AUDX_ERR_COM = 12,
  AUDX_ERR_DMA = 13,
  AUDX_ERR_DSP_CONNECTION = 14,
  AUDX_ERR_DSP_FORMAT = 15,
  AUDX_ERR_DSP_NOTFOUND = 16,
  AUDX_ERR_DSP_RUNNING = 17,
  AUDX_ERR_DSP_TOOMANYCONNECTIONS = 18,
  AUDX_ERR_FILE_BAD = 19,
  AUDX_ERR_FILE_COULDNOTSEEK = 20,
  AUDX_ERR_FILE_DISKEJECTED = 21,
  AUDX_ERR_FILE_EOF = 22,
  AUDX_ERR_FILE_NOTFOUND = 23,
  AUDX_ERR_FILE_UNWANTED = 24,
  AUDX_ERR_FORMAT = 25,
  AUDX_ERR_HTTP = 26,
  AUDX_ERR_HTTP_ACCESS = 27,
  AUDX_ERR_HTTP_PROXY_AUTH = 28,
  AUDX_ERR_HTTP_SERVER_ERROR = 29,
  AUDX_ERR_HTTP_TIMEOUT = 30,
  AUDX_ERR_INITIALIZATION = 31,
  AUDX_ERR_INITIALIZED = 32,
  AUDX_ERR_INTERNAL = 33,
  AUDX_ERR_INVALID_ADDRESS = 34,
  AUDX_ERR_INVALID_FLOAT = 35,
  AUDX_ERR_INVALID_HANDLE = 36,
  AUDX_ERR_INVALID_PARAM = 37,
  AUDX_ERR_INVALID_POSITION = 38,  // a position or index past the end (a loop's, a song's, the subsounds')
  AUDX_ERR_INVALID_SPEAKER = 39,
  AUDX_ERR_INVALID_SYNCPOINT = 40,  // a sync point of another sound
  AUDX_ERR_INVALID_VECTOR = 41,
  AUDX_ERR_IRX = 42,
  AUDX_ERR_MAXAUDIBLE = 43,  // the sound group plays as many sounds as it may and refuses one more
  AUDX_ERR_MEMORY = 44,
  AUDX_ERR_MEMORY_CANTPOINT = 45,
  AUDX_ERR_MEMORY_IOP = 46,
  AUDX_ERR_MEMORY_SRAM = 47,
  AUDX_ERR_NEEDS2D = 48,
  AUDX_ERR_NEEDS3D = 49,
  AUDX_ERR_NEEDSHARDWARE = 50,
  AUDX_ERR_NEEDSSOFTWARE = 51,
  AUDX_ERR_NET_CONNECT = 52,
  AUDX_ERR_NET_SOCKET_ERROR = 53,
  AUDX_ERR_NET_URL = 54,
  AUDX_ERR_NET_WOULDBLOCK = 55,  // a non-blocking socket operation that would block
  AUDX_ERR_NOTREADY = 56,
  AUDX_ERR_OUTPUT_ALLOCATED = 57,
  AUDX_ERR_OUTPUT_CREATEBUFFER = 58,
  AUDX_ERR_OUTPUT_DRIVERCALL = 59,
  AUDX_ERR_OUTPUT_FORMAT = 61,
  AUDX_ERR_OUTPUT_INIT = 62,
  AUDX_ERR_OUTPUT_NOHARDWARE = 63,
  AUDX_ERR_OUTPUT_NOSOFTWARE = 64,
  AUDX_ERR_PAN = 65,
  AUDX_ERR_PLUGIN = 66,
  AUDX_ERR_PLUGIN_MISSING = 68,
  AUDX_ERR_PLUGIN_RESOURCE = 69,
  AUDX_ERR_RECORD = 72,
  AUDX_ERR_REVERB_INSTANCE = 73,
  AUDX_ERR_SUBSOUND_ALLOCATED = 74,
  AUDX_ERR_SUBSOUND_SHARED = 75,  // the sound's subsounds are shared: none may be set
  AUDX_ERR_SUBSOUND_KIND = 76,    // a sentence's subsound streams or is compressed where the sound is not
  AUDX_ERR_SUBSOUNDS = 77,
  AUDX_ERR_TAGNOTFOUND = 78,
  AUDX_ERR_TOOMANYCHANNELS = 79,
  AUDX_ERR_UNIMPLEMENTED = 80,
  AUDX_ERR_UNINITIALIZED = 81,
  AUDX_ERR_UNSUPPORTED = 82,
  AUDX_ERR_UPDATE = 83,
  AUDX_ERR_VERSION = 84,
  AUDX_ERR_EVENT_FAILED = 85,
  AUDX_ERR_EVENT_INFOONLY = 86,
  AUDX_ERR_EVENT_INTERNAL = 87,
  AUDX_ERR_EVENT_MAXSTREAMS = 88,
  AUDX_ERR_EVENT_MISMATCH = 89,
  AUDX_ERR_EVENT_NAMECONFLICT = 90,
  AUDX_ERR_EVENT_NOTFOUND = 91,
};

// The library's version, as System::getVersion reports it.
constexpr unsigned int AUDX_VERSION = 0x42809;

// Speaker modes: the output layouts the mixer knows.
enum AUDX_SPEAKERMODE : int {
  AUDX_SPEAKERMODE_RAW = 0,
  AUDX_SPEAKERMODE_MONO = 1,
  AUDX_SPEAKERMODE_STEREO = 2,
  AUDX_SPEAKERMODE_QUAD = 3,
  AUDX_SPEAKERMODE_SURROUND = 4,
  AUDX_SPEAKERMODE_5POINT1 = 5,
  AUDX_SPEAKERMODE_7POINT1 = 6,
  AUDX_SPEAKERMODE_PROLOGIC = 7,
  AUDX_SPEAKERMODE_STEREO_LINEAR = 1000,
};

// How a sound's input channels map to speakers.
enum AUDX_SPEAKERMAPTYPE : int {
  AUDX_SPEAKERMAPTYPE_DEFAULT = 0,
  AUDX_SPEAKERMAPTYPE_ALLMONO = 1,
  AUDX_SPEAKERMAPTYPE_ALLSTEREO = 2,
  AUDX_SPEAKERMAPTYPE_51_PROTOOLS = 3,
};

// Sample formats the converters handle.
enum AUDX_SOUND_FORMAT : int {
  AUDX_SOUND_FORMAT_NONE = 0,
  AUDX_SOUND_FORMAT_PCM8 = 1,
  AUDX_SOUND_FORMAT_PCM16 = 2,
  AUDX_SOUND_FORMAT_PCM24 = 3,
  AUDX_SOUND_FORMAT_PCM32 = 4,
  AUDX_SOUND_FORMAT_PCMFLOAT = 5,
};

// The reader of a sound: each reader's description names it, the codec it
// opens carries it, and a sound answers it from getFormat.
enum AUDX_SOUND_TYPE : int {
  AUDX_SOUND_TYPE_UNKNOWN = 0,
  AUDX_SOUND_TYPE_AIFF = 2,
  AUDX_SOUND_TYPE_DLS = 6,
  AUDX_SOUND_TYPE_FLAC = 7,
  AUDX_SOUND_TYPE_SBK = 8,  // a sound bank
  AUDX_SOUND_TYPE_IT = 10,
  AUDX_SOUND_TYPE_MIDI = 11,
  AUDX_SOUND_TYPE_MOD = 12,
  AUDX_SOUND_TYPE_MPEG = 13,
  AUDX_SOUND_TYPE_OGGVORBIS = 14,
  AUDX_SOUND_TYPE_PLAYLIST = 15,
  AUDX_SOUND_TYPE_RAW = 16,
  AUDX_SOUND_TYPE_S3M = 17,
  AUDX_SOUND_TYPE_USER = 19,
  AUDX_SOUND_TYPE_WAV = 20,
  AUDX_SOUND_TYPE_XM = 21,
  AUDX_SOUND_TYPE_TAG = 1000,  // the tag reader, which steps over a file's tags for the next reader
};

// Tag types and data types of a sound's metadata.
enum AUDX_TAGTYPE : int {
  AUDX_TAGTYPE_UNKNOWN = 0,
  AUDX_TAGTYPE_ID3V1 = 1,
  AUDX_TAGTYPE_ID3V2 = 2,
  AUDX_TAGTYPE_VORBISCOMMENT = 3,
  AUDX_TAGTYPE_SHOUTCAST = 4,
  AUDX_TAGTYPE_ICECAST = 5,
  AUDX_TAGTYPE_ASF = 6,
  AUDX_TAGTYPE_MIDI = 7,
  AUDX_TAGTYPE_PLAYLIST = 8,
  AUDX_TAGTYPE_AUDX = 9,
  AUDX_TAGTYPE_USER = 10,
};

enum AUDX_TAGDATATYPE : int {
  AUDX_TAGDATATYPE_BINARY = 0,
  AUDX_TAGDATATYPE_INT = 1,
  AUDX_TAGDATATYPE_FLOAT = 2,
  AUDX_TAGDATATYPE_STRING = 3,
  AUDX_TAGDATATYPE_STRING_UTF16 = 4,
  AUDX_TAGDATATYPE_STRING_UTF16BE = 5,
  AUDX_TAGDATATYPE_STRING_UTF8 = 6,
  AUDX_TAGDATATYPE_CDTOC = 7,
};

// One tag as Sound::getTag hands it out; name and data stay owned by the tag.
struct AUDX_TAG {
  AUDX_TAGTYPE type;
  AUDX_TAGDATATYPE datatype;
  char* name;
  void* data;
  unsigned int datalen;
  bool updated;
};

// Memory callbacks a host may give the library (AUDX_Memory_Initialize).
typedef void* (*AUDX_MEMORY_ALLOCCALLBACK)(unsigned int size, unsigned int type);
typedef void* (*AUDX_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, unsigned int type);
typedef void (*AUDX_MEMORY_FREECALLBACK)(void* ptr, unsigned int type);

namespace AUDX {

class System;
class Sound;
struct AUDX_CREATESOUNDEXINFO;
class DSPI;

// A point or a direction in the 3D world.
struct AUDX_VECTOR {
  float x, y, z;
};

// Time units.
enum : unsigned int {
  AUDX_TIMEUNIT_MS = 0x1,
  AUDX_TIMEUNIT_PCM = 0x2,
  AUDX_TIMEUNIT_PCMBYTES = 0x4,
  AUDX_TIMEUNIT_SENTENCE_MS = 0x10000,
  AUDX_TIMEUNIT_SENTENCE_PCM = 0x20000,
  AUDX_TIMEUNIT_SENTENCE_PCMBYTES = 0x40000,
  AUDX_TIMEUNIT_SENTENCE_SUBSOUND = 0x100000,
  AUDX_TIMEUNIT_SENTENCE = 0x80000,
};

// The window the spectrum is taken through.
enum AUDX_DSP_FFT_WINDOW : int {
  AUDX_DSP_FFT_WINDOW_RECT = 0,
  AUDX_DSP_FFT_WINDOW_TRIANGLE = 1,
  AUDX_DSP_FFT_WINDOW_HAMMING = 2,
  AUDX_DSP_FFT_WINDOW_HANNING = 3,
  AUDX_DSP_FFT_WINDOW_BLACKMAN = 4,
  AUDX_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
};

// A reader's source position in whole frames as its last writer left it.
// Every writer (the mixer at the end of each block, the setters at each
// change) stores it under the DSP critical section, so a reading without
// that section is always a position the reader really had.
class PublishedPosition {
 public:
  void store(unsigned int frames) { mFrames.store(frames, std::memory_order_release); }
  unsigned int load() const { return mFrames.load(std::memory_order_acquire); }
  // The count itself, for a reader that keeps where to load it from.
  const std::atomic<unsigned int>* counter() const { return &mFrames; }

 private:
  std::atomic<unsigned int> mFrames{0};
};

// What one channel sends to one reverb instance (19 words). Levels in
// millibels: `direct` scales the channel's own sound, `room` its send.
// Bits 0x10 << i of `flags` name the instances a record is for; a non-null
// `connectionPoint` names the unit whose output is sent instead of the
// voice's source.
struct AUDX_REVERB_CHANNELPROPERTIES {
  int direct;
  int directHF;
  int room;
  int roomHF;
  int obstruction;
  float obstructionLFRatio;
  int occlusion;
  float occlusionLFRatio;
  float occlusionRoomRatio;
  float occlusionDirectRatio;
  int exclusion;
  float exclusionLFRatio;
  int outsideVolumeHF;
  float dopplerFactor;
  float rolloffFactor;
  float roomRolloffFactor;
  float airAbsorptionFactor;
  unsigned int flags;
  DSPI* connectionPoint;
};

// A sound handle: the address of the internal sound. The methods check the
// handle and forward to the internal object.
class Sound {
 public:
  AUDX_RESULT release();
  // Both answer AUDX_ERR_NOTREADY unless the sound is ready (or only a set
  // position is pending).
  AUDX_RESULT getLength(unsigned int* length, unsigned int unit);
  AUDX_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
  AUDX_RESULT getMemoryInfo(unsigned int bits, unsigned int eventBits, unsigned int* used, unsigned int* details);

 private:
  Sound() = delete;
};

// The shapes of the caller's four file callbacks (a file's name, 16-bit when
// `unicode`; reads answer AUDX_ERR_FILE_EOF when short; seeks are absolute).
typedef AUDX_RESULT (*AUDX_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle,
                                              void** userdata);
typedef AUDX_RESULT (*AUDX_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef AUDX_RESULT (*AUDX_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes,
                                              unsigned int* bytesread, void* userdata);
typedef AUDX_RESULT (*AUDX_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
class Channel;
class ChannelGroup;
class ChannelReal;
class DSPConnectionI;
typedef AUDX_RESULT (*AUDX_CHANNEL_CALLBACK)(Channel* channel, int type, void* data1, void* data2);

// A system handle: the address of the internal system. The methods check the
// handle and forward to the internal object.
class System {
 public:
  // The library's version (AUDX_VERSION); null out: AUDX_ERR_INVALID_PARAM.
  AUDX_RESULT getVersion(unsigned int* version);
  // The speaker mode; answered here, not by the internal system.
  AUDX_RESULT getSpeakerMode(AUDX_SPEAKERMODE* mode);
  // Life and settings (refused with AUDX_ERR_INITIALIZED after init).
  AUDX_RESULT init(int maxchannels, unsigned int flags, void* driverdata);
  AUDX_RESULT update();
  AUDX_RESULT setOutput(int type);
  AUDX_RESULT setSoftwareFormat(int rate, AUDX_SOUND_FORMAT format, int outputchannels, int maxinputchannels,
                                int resampler);
  AUDX_RESULT setDSPBufferSize(unsigned int length, int count);
  AUDX_RESULT getDSPBufferSize(unsigned int* length, int* count);
  AUDX_RESULT setSpeakerMode(AUDX_SPEAKERMODE mode);
  // Sounds, files and settings usable at any time.
  AUDX_RESULT createSound(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo, Sound** sound);
  AUDX_RESULT setFileSystem(AUDX_FILE_OPENCALLBACK open, AUDX_FILE_CLOSECALLBACK close, AUDX_FILE_READCALLBACK read,
                            AUDX_FILE_SEEKCALLBACK seek, int blocksize);
  AUDX_RESULT set3DSettings(float doppler, float distancefactor, float rolloff);
  AUDX_RESULT getNumDrivers(int* count);
  AUDX_RESULT getDriverInfo(int driver, char* name, int length);
  // The driver's capability bits, frequency range and speaker mode (each
  // out pointer optional).
  AUDX_RESULT getDriverCaps(int driver, unsigned int* caps, int* minfrequency, int* maxfrequency,
                            AUDX_SPEAKERMODE* speakermode);
  AUDX_RESULT getHardwareChannels(int* num2d, int* num3d, int* total);
  AUDX_RESULT setDriver(int driver);
  // Closes the system and frees it; the handle is invalid afterwards.
  AUDX_RESULT release();
  // Channels: index -1 takes a free channel (or steals the least important),
  // -2 reuses the channel *channel names; the new handle goes to *channel.
  AUDX_RESULT playSound(int index, Sound* sound, bool paused, Channel** channel);
  AUDX_RESULT playDSP(int index, DSPI* dsp, bool paused, Channel** channel);
  AUDX_RESULT getChannel(int index, Channel** channel);
  AUDX_RESULT getChannelsPlaying(int* count);
  AUDX_RESULT createChannelGroup(const char* name, ChannelGroup** group);
  AUDX_RESULT getMasterChannelGroup(ChannelGroup** group);
  // Listener 0..3; null vectors are left unchanged.
  AUDX_RESULT set3DListenerAttributes(int listener, const AUDX_VECTOR* pos, const AUDX_VECTOR* vel,
                                      const AUDX_VECTOR* forward, const AUDX_VECTOR* up);
  AUDX_RESULT set3DNumListeners(int count);
  // The CPU use, in percent of wall-clock time, of the mixer (dsp), the
  // streams' refills, the geometry thread and the update (each out
  // optional); total is their sum.
  AUDX_RESULT getCPUUsage(float* dsp, float* stream, float* geometry, float* update, float* total);

 private:
  System() = delete;
};

// A channel handle: system index, channel index and reuse stamp in one word.
class Channel {
 public:
  AUDX_RESULT stop();
  AUDX_RESULT setPaused(bool paused);
  AUDX_RESULT getPaused(bool* paused);
  AUDX_RESULT setVolume(float volume);
  AUDX_RESULT getVolume(float* volume);
  AUDX_RESULT setFrequency(float frequency);
  AUDX_RESULT getFrequency(float* frequency);
  AUDX_RESULT setPan(float pan);
  AUDX_RESULT setMute(bool mute);
  AUDX_RESULT getMute(bool* mute);
  AUDX_RESULT setPriority(int priority);
  AUDX_RESULT getPriority(int* priority);
  AUDX_RESULT setPosition(unsigned int position, unsigned int unit);
  AUDX_RESULT getPosition(unsigned int* position, unsigned int unit);
  // Where the playing voice publishes the PCM position getPosition answers,
  // for a reader that watches it each frame without the handle check: it
  // stays the channel's until AUDX_Channel_GetStateCount moves. Null (and
  // AUDX_OK) when the voice publishes none: a virtual voice, a stream played
  // round its ring.
  AUDX_RESULT getPositionSource(const PublishedPosition** source);
  AUDX_RESULT setLoopCount(int count);
  AUDX_RESULT setMode(unsigned int mode);
  AUDX_RESULT getMode(unsigned int* mode);
  AUDX_RESULT setChannelGroup(ChannelGroup* group);
  AUDX_RESULT getChannelGroup(ChannelGroup** group);
  AUDX_RESULT setCallback(AUDX_CHANNEL_CALLBACK callback);
  AUDX_RESULT set3DAttributes(const AUDX_VECTOR* pos, const AUDX_VECTOR* vel);
  AUDX_RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
  AUDX_RESULT set3DConeSettings(float inside, float outside, float outsideVolume);
  AUDX_RESULT set3DConeOrientation(const AUDX_VECTOR* orientation);
  AUDX_RESULT isPlaying(bool* playing);
  AUDX_RESULT isVirtual(bool* isvirtual);
  AUDX_RESULT getAudibility(float* audibility);
  AUDX_RESULT setUserData(void* data);
  AUDX_RESULT getUserData(void** data);
  AUDX_RESULT getIndex(int* index);
  // The loop from start to end inclusive (units AUDX_TIMEUNIT_MS, _PCM or _PCMBYTES).
  AUDX_RESULT setLoopPoints(unsigned int start, unsigned int startUnit, unsigned int end, unsigned int endUnit);
  // Type 0 the end delay in ms (high word); 1, 2, 3 the mixer clock (high and
  // low words) at which the channel starts, ends or pauses.
  AUDX_RESULT setDelay(int type, unsigned int high, unsigned int low);
  // Puts the unit between the channel's voice and what it plays.
  AUDX_RESULT addDSP(DSPI* dsp, DSPConnectionI** connection);
  // The unit at the head of the channel's voice (AUDX_ERR_NEEDSSOFTWARE, null,
  // for a virtual channel's voice).
  AUDX_RESULT getDSPHead(DSPI** unit);
  // The channel's voices and their count (each optional).
  AUDX_RESULT getRealChannel(ChannelReal** voices, int* count);
  // 0..1: what the voice's low-pass filter lets through (1 open).
  AUDX_RESULT setLowPassGain(float gain);
  AUDX_RESULT getLowPassGain(float* gain);
  // The channel's record in the reverbs: its direct and room levels.
  AUDX_RESULT setReverbProperties(const AUDX_REVERB_CHANNELPROPERTIES* properties);
  AUDX_RESULT getReverbProperties(AUDX_REVERB_CHANNELPROPERTIES* properties);
  // `count` magnitudes (64 to 8,192, a power of two) of the spectrum of one
  // channel of what the voice last played, and its last `count` frames.
  AUDX_RESULT getSpectrum(float* spectrum, int count, int channel, AUDX_DSP_FFT_WINDOW window);
  AUDX_RESULT getWaveData(float* data, int count, int channel);

 private:
  Channel() = delete;
};

// A channel group handle: the address of the internal group.
class ChannelGroup {
 public:
  AUDX_RESULT release();
  AUDX_RESULT addGroup(ChannelGroup* child);
  AUDX_RESULT setVolume(float volume);
  AUDX_RESULT getVolume(float* volume);
  AUDX_RESULT setPitch(float pitch);
  AUDX_RESULT getPitch(float* pitch);
  AUDX_RESULT setPaused(bool paused);
  AUDX_RESULT getPaused(bool* paused);
  AUDX_RESULT setMute(bool mute);
  AUDX_RESULT getMute(bool* mute);
  AUDX_RESULT stop();
  AUDX_RESULT getNumChannels(int* count);
  AUDX_RESULT getNumGroups(int* count);
  AUDX_RESULT getName(char* name, int length);

 private:
  ChannelGroup() = delete;
};

}  // namespace AUDX

// Hands the library its memory before any system exists: a block to manage
// (poolmem, poollen, no callbacks), the host's three callbacks, or nothing
// (the default allocator). Refused once a system exists.
AUDX_RESULT AUDX_Memory_Initialize(void* poolmem, int poollen, AUDX_MEMORY_ALLOCCALLBACK useralloc,
                                   AUDX_MEMORY_REALLOCCALLBACK userrealloc, AUDX_MEMORY_FREECALLBACK userfree,
                                   unsigned int memtypeflags);
// Creates a system with the lowest free index 1..15; *system is null on failure.
AUDX_RESULT AUDX_System_Create(AUDX::System** system);
// A count that moves on whenever a channel of any system starts or stops
// playing, is given user data, moves to other voices, or goes with its
// system's close: while it stays where it was, every channel handle, its
// user data and its position source answer as they did then, so a caller
// watching many channels each frame need not ask again. Inline, on a cache
// line of its own: a frame reads it once per channel it watches.
namespace AUDX {
struct alignas(64) ChannelStateCount {
  std::atomic<unsigned int> value{0};
};
extern ChannelStateCount gChannelStateCount;
}  // namespace AUDX
inline unsigned int AUDX_Channel_GetStateCount() { return AUDX::gChannelStateCount.value.load(); }
// Whether a file name ending (".ogg", case ignored) is one a codec of the
// library plays as music: the extensions of the codec table.
bool AUDX_PlayableExtension(const char* extension);
// Logging is not built into the library: always AUDX_ERR_UNSUPPORTED.
AUDX_RESULT AUDX_Debug_SetLevel(unsigned int level);
