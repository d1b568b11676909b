// The codec object every opened sound holds, made by the plug-in factory from
// a codec's description, and the description and wave-format records.
#pragma once

#include "audx.h"
#include "audx_plugin.h"

namespace AUDX {

class File;
struct AUDX_CODEC_STATE;
struct AUDX_CODEC_WAVEFORMAT;
struct AUDX_CREATESOUNDEXINFO;

typedef AUDX_RESULT (*AUDX_CODEC_OPENCALLBACK)(AUDX_CODEC_STATE* state, unsigned int* mode, AUDX_CREATESOUNDEXINFO* info);
typedef AUDX_RESULT (*AUDX_CODEC_CLOSECALLBACK)(AUDX_CODEC_STATE* state);
typedef AUDX_RESULT (*AUDX_CODEC_READCALLBACK)(AUDX_CODEC_STATE* state, void* buffer, unsigned int size,
                                               unsigned int* read);
typedef AUDX_RESULT (*AUDX_CODEC_GETLENGTHCALLBACK)(AUDX_CODEC_STATE* state, unsigned int* length, unsigned int timeunit);
typedef AUDX_RESULT (*AUDX_CODEC_SETPOSITIONCALLBACK)(AUDX_CODEC_STATE* state, int subsound, unsigned int position,
                                                      unsigned int timeunit);
typedef AUDX_RESULT (*AUDX_CODEC_GETPOSITIONCALLBACK)(AUDX_CODEC_STATE* state, unsigned int* position,
                                                      unsigned int timeunit);
typedef AUDX_RESULT (*AUDX_CODEC_SOUNDCREATECALLBACK)(AUDX_CODEC_STATE* state, int subsound, void* sound);
typedef AUDX_RESULT (*AUDX_CODEC_GETWAVEFORMATCALLBACK)(AUDX_CODEC_STATE* state, int index,
                                                        AUDX_CODEC_WAVEFORMAT* waveformat);
typedef AUDX_RESULT (*AUDX_CODEC_RESETCALLBACK)(AUDX_CODEC_STATE* state);
typedef AUDX_RESULT (*AUDX_CODEC_CANPOINTCALLBACK)(AUDX_CODEC_STATE* state);

// A codec's description as registered with a priority.
struct AUDX_CODEC_DESCRIPTION_EX {
  const char* name;
  unsigned int version;
  int defaultasstream;
  unsigned int timeunits;
  AUDX_CODEC_OPENCALLBACK open;
  AUDX_CODEC_CLOSECALLBACK close;
  AUDX_CODEC_READCALLBACK read;
  AUDX_CODEC_GETLENGTHCALLBACK getlength;
  AUDX_CODEC_SETPOSITIONCALLBACK setposition;
  AUDX_CODEC_GETPOSITIONCALLBACK getposition;
  AUDX_CODEC_SOUNDCREATECALLBACK soundcreate;
  AUDX_CODEC_GETWAVEFORMATCALLBACK getwaveformat;
  AUDX_SOUND_TYPE type;
  int size;
  AUDX_CODEC_RESETCALLBACK reset;
  AUDX_CODEC_CANPOINTCALLBACK canpoint;
  unsigned int handle;
  // Tracker readers only: the pattern channel count, a pattern channel's
  // host volume, the channel standing for the whole song, and one update of
  // the song driven by that channel.
  AUDX_RESULT (*getmusicnumchannels)(AUDX_CODEC_STATE* state, int* count);
  AUDX_RESULT (*setmusicchannelvolume)(AUDX_CODEC_STATE* state, int index, float volume);
  AUDX_RESULT (*getmusicchannelvolume)(AUDX_CODEC_STATE* state, int index, float* volume);
  AUDX_RESULT (*gethardwaremusicchannel)(AUDX_CODEC_STATE* state, class ChannelReal** channel);
  AUDX_RESULT (*update)(AUDX_CODEC_STATE* state);
  // Memory the reader holds beyond what it declared at open (optional).
  AUDX_RESULT (*getmemoryused)(AUDX_CODEC_STATE* state, class MemoryTracker* tracker);
};

// What a codec reports of one subsound.
struct AUDX_CODEC_WAVEFORMAT {
  char name[256];
  AUDX_SOUND_FORMAT format;
  int channels;
  int frequency;
  unsigned int lengthbytes;
  unsigned int lengthpcm;
  int blockalign;
  int loopstart;
  int loopend;
  unsigned int mode;
  unsigned int channelmask;
  // A decode that holds more than its source (an MPEG file whose Xing frame
  // gives the encoder's delay and padding): the decoded samples per channel
  // before the source's first, and the whole decode's samples per channel.
  // Both 0 when the decode is the source. A reader kept compressed and
  // decoded later drops what lies outside [pcmskip, pcmskip + lengthpcm).
  unsigned int pcmskip;
  unsigned int pcmdecoded;
};

// The record passed first to every codec callback.
struct AUDX_CODEC_STATE {
  void* plugindata;
  AUDX_CODEC_WAVEFORMAT* waveformat;
  // The codec the record belongs to (its file, its subsound count).
  class Codec* codec;
};

class Metadata;
class MemoryTracker;

// Bytes of `samples` sample frames of a format (IMA ADPCM: 36 bytes per 64
// samples and channel) and the reverse; AUDX_ERR_FORMAT for a format without
// a fixed size.
AUDX_RESULT Codec_SamplesToBytes(unsigned int samples, int channels, AUDX_SOUND_FORMAT format, unsigned int* bytes);
AUDX_RESULT Codec_BytesToSamples(unsigned int bytes, int channels, AUDX_SOUND_FORMAT format, unsigned int* samples);

// The IMA ADPCM sound format (kept compressed; 64 samples in 36 bytes per
// channel).
constexpr AUDX_SOUND_FORMAT kSoundFormatIMAADPCM = static_cast<AUDX_SOUND_FORMAT>(7);
// Codec time units beyond the sound's: bytes of the file.
constexpr unsigned int kTimeUnitRawBytes = 0x8;

class Codec : public Plugin {
 public:
  Codec();
  // The wave format of a description that brings none: the codec's own record.
  static AUDX_RESULT defaultGetWaveFormat(AUDX_CODEC_STATE* state, int index, AUDX_CODEC_WAVEFORMAT* waveformat);

  AUDX_CODEC_STATE mState = {};
  AUDX_CODEC_DESCRIPTION_EX mDescription = {};
  // Bit 0x1: made by the library; bit 0x10: the subsounds' lengths are fixed
  // and not counted into a sentence parent.
  unsigned int mFlags = 0;
  // The file it reads (released with the codec).
  File* mFile = nullptr;
  // The mode after normalisation and as the caller gave it; the file's size.
  unsigned int mMode = 0;
  unsigned int mOriginalMode = 0;
  unsigned int mFileSize = 0;
  int mNumSubSounds = 0;
  int mSubSoundIndex = 0;
  // Bytes decoded per streaming block.
  unsigned int mBlockSize = 0;

  // The sound type the opening reader stored; the first byte of sound data.
  AUDX_SOUND_TYPE mType = AUDX_SOUND_TYPE_UNKNOWN;
  unsigned int mSrcDataOffset = 0;
  // The block buffer of readers whose decoder makes whole blocks: its size,
  // the read position in it and the bytes it holds (null: direct reads).
  unsigned char* mPCMBuffer = nullptr;
  unsigned int mPCMBufferLength = 0;
  unsigned int mPCMBufferOffset = 0;
  unsigned int mPCMBufferFilledBytes = 0;
  // Decoded bytes of one of the codec's blocks when its read takes any whole
  // number of them (0: it fills the block buffer only): a read of at least
  // a block with nothing held in the buffer decodes straight into the
  // caller's memory.
  unsigned int mDecodeUnit = 0;
  // Tags the reader found (made on the first one).
  Metadata* mMetadata = nullptr;
  bool mMemoryTracked = false;

  // Closes the codec (its close callback), its file and its tags, and frees it.
  AUDX_RESULT release() override;

  // Decoded bytes through the block buffer when there is one; the file's own
  // tags are collected after it.
  AUDX_RESULT read(void* buffer, unsigned int size, unsigned int* read);
  // A position in any unit, converted to one the reader takes (samples, then
  // PCM bytes, then milliseconds); an end-of-file answer counts as success.
  AUDX_RESULT setPosition(int subsound, unsigned int position, unsigned int unit);
  AUDX_RESULT getPosition(unsigned int* position, unsigned int unit);
  // Raw bytes come from the wave format; other units from the reader.
  AUDX_RESULT getLength(unsigned int* length, unsigned int unit);
  // Adds a tag (the list made on first use); `unique` replaces one of its name.
  AUDX_RESULT metaData(AUDX_TAGTYPE type, const char* name, const void* data, unsigned int length,
                       AUDX_TAGDATATYPE datatype, bool unique);
  // Moves the file's own tags (network titles) into the codec's list.
  AUDX_RESULT getMetadataFromFile();
  // Counts the codec once per tracker (category 7); no tracker clears the mark.
  AUDX_RESULT getMemoryUsed(MemoryTracker* tracker);
  AUDX_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  // The reader's own bytes beyond the record (an estimate where a decoder
  // library allocates for itself).
  unsigned int mReaderMemory = 0;
  // Set by a reader whose file ends before the data its header promises.
  bool mTruncated = false;

  // The wave format of the current subsound.
  AUDX_RESULT currentWaveFormat(int subsound, AUDX_CODEC_WAVEFORMAT* wave);
  // Allocates the block buffer (freed by release).
  AUDX_RESULT allocBlockBuffer(unsigned int bytes);
};

}  // namespace AUDX
