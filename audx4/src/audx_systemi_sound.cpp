// The system's sounds: samples for wave formats, opening a sound as a sample
// decoded whole, a compressed sample or a stream with a small ring, the file
// callbacks and the shared locks of samples and streams.
#include <cstring>

#include "audx_codec.h"
#include "audx_file.h"
#include "audx_memory.h"
#include "audx_metadata.h"
#include "audx_os.h"
#include "audx_output_software.h"
#include "audx_pluginfactory.h"
#include "audx_sample.h"
#include "audx_soundcreate.h"
#include "audx_soundgroupi.h"
#include "audx_stream.h"
#include "audx_string.h"
#include "audx_systemi.h"
#include "audx_thread.h"

namespace AUDX {

namespace {

constexpr unsigned int kLoopBits = AUDX_LOOP_OFF | AUDX_LOOP_NORMAL | AUDX_LOOP_BIDI;

// Sound types whose files are never double buffered (the tracker and MIDI
// players read them whole).
bool playsFromMemory(AUDX_SOUND_TYPE type) {
  return type == AUDX_SOUND_TYPE_IT || type == AUDX_SOUND_TYPE_XM || type == AUDX_SOUND_TYPE_S3M ||
         type == AUDX_SOUND_TYPE_MOD || type == AUDX_SOUND_TYPE_MIDI;
}

AUDX_RESULT waveFormat(Codec* codec, int index, AUDX_CODEC_WAVEFORMAT* wave) {
  // Cleared first, so fields the codec does not fill read as zero.
  std::memset(wave, 0, sizeof *wave);
  if (codec->mDescription.getwaveformat) return codec->mDescription.getwaveformat(&codec->mState, index, wave);
  return Codec::defaultGetWaveFormat(&codec->mState, index, wave);
}

// Only maps 1 to 3 replace the codec's channel mask; for other values, or without extended
// information, it stays as the codec gave it.
void applySpeakerMap(AUDX_CODEC_WAVEFORMAT* wave, const AUDX_CREATESOUNDEXINFO* info) {
  static const unsigned int kMask[4] = {0, 0x10000000u, 0x20000000u, 0x40000000u};
  if (info && info->speakermap >= 1 && info->speakermap <= 3) wave->channelmask = kMask[info->speakermap];
}

// The name after the last '/' or '\\' of a path (8-bit names).
const char* baseName(const char* path) {
  // For "music/a\\b.wav" this yields "b.wav". A path without a separator comes back whole, and one
  // ending in a separator gives an empty string.
  const char* at = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') at = p + 1;
  return at;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared locks and lists.

AUDX_OS_CRITICALSECTION* SystemI::sampleLockCrit() { return CriticalSection_Once(mSampleLockCrit); }
AUDX_OS_CRITICALSECTION* SystemI::streamListCrit() { return CriticalSection_Once(mStreamListCrit); }
AUDX_OS_CRITICALSECTION* SystemI::streamCrit() { return CriticalSection_Once(mStreamCrit); }

// Every interleaved sample shares this one buffer, so each successful take needs one matching
// release.
unsigned char* SystemI::takeInterleaveScratch() {
  return static_cast<unsigned char*>(mInterleaveScratch.alloc(Sample::kScratchBytes, __FILE__, __LINE__));
}

void SystemI::releaseInterleaveScratch() { mInterleaveScratch.free(__FILE__, __LINE__); }

void SystemI::linkStream(Stream* stream) {
  AUDX_OS_CRITICALSECTION* crit = streamListCrit();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  // Unlinking first lets a stream that is already listed move to the end instead of being linked
  // twice.
  stream->mStreamNode.removeNode();
  stream->mStreamNode.data = stream;
  stream->mStreamNode.addBefore(&mStreamSoundHead);
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
}

void SystemI::unlinkStream(Stream* stream) {
  AUDX_OS_CRITICALSECTION* crit = streamListCrit();
  if (crit) AUDX_OS_CriticalSection_Enter(crit);
  stream->mStreamNode.removeNode();
  if (crit) AUDX_OS_CriticalSection_Leave(crit);
}

AUDX_RESULT SystemI::setFileSystem(AUDX_FILE_OPENCALLBACK open, AUDX_FILE_CLOSECALLBACK close,
                                   AUDX_FILE_READCALLBACK read, AUDX_FILE_SEEKCALLBACK seek, int blocksize) {
  // The four callbacks count only as a complete set; a partial one clears them all and opening
  // goes back to the default file access. A negative block size keeps the present one, while 0 is
  // stored.
  FileCallbacks c{open, close, read, seek};
  mUserFileSystem = c.complete();
  mFileCallbacks = mUserFileSystem ? c : FileCallbacks{};
  if (blocksize >= 0) mFileBlockSize = blocksize;
  return AUDX_OK;
}

AUDX_RESULT SystemI::setStreamBufferSize(unsigned int size, unsigned int unit) {
  // Unit 8 is accepted besides the time units; openStream then takes the size as bytes of the
  // file, without conversion.
  if (size == 0 || (unit != AUDX_TIMEUNIT_MS && unit != AUDX_TIMEUNIT_PCM && unit != AUDX_TIMEUNIT_PCMBYTES &&
                    unit != 8))
    return AUDX_ERR_INVALID_PARAM;
  mStreamFileBufferSize = size;
  mStreamFileBufferUnit = unit;
  return AUDX_OK;
}

// Hands out a decoder from the pool of its format: 10 draws on the MPEG pool and 7 on the ADPCM
// pool. Other formats have no pool and are refused.
AUDX_RESULT SystemI::allocateDSPCodec(int format, DSPCodec** codec) {
  if (!codec) return AUDX_ERR_INVALID_PARAM;
  *codec = nullptr;
  if (format == 10) return mPoolMPEG.alloc(codec);
  if (format == 7) return mPoolADPCM.alloc(codec);
  return AUDX_ERR_FORMAT;
}

// ---------------------------------------------------------------------------
// Samples for wave formats.

AUDX_RESULT SystemI::createSample(unsigned int mode, const AUDX_CODEC_WAVEFORMAT* wave, Sample** out, bool filled) {
  if (!out || !wave) return AUDX_ERR_INVALID_PARAM;
  // A sample needs room for all its frames, so a sound of unknown length cannot become one.
  if (wave->lengthpcm == SoundI::kLengthUnknown) return AUDX_ERR_MEMORY;
  // The codec's own preferences count only where the caller left the hardware or software choice
  // open.
  if (!(mode & (AUDX_HARDWARE | AUDX_SOFTWARE)))
    mode |= wave->mode & (AUDX_2D | AUDX_3D | AUDX_HARDWARE | AUDX_SOFTWARE);
  // No output of this system offers hardware voices: every sample is software.
  mode = (mode & ~AUDX_HARDWARE) | AUDX_SOFTWARE;
  if (!mSoftwareOutput) return AUDX_ERR_NEEDSSOFTWARE;
  if (!(mode & (AUDX_2D | AUDX_3D))) mode |= wave->mode & (AUDX_2D | AUDX_3D);
  // Exactly one of the two bits remains: 3D wins when both are set, and 2D is the default.
  if (mode & AUDX_3D)
    mode &= ~AUDX_2D;
  else
    mode |= AUDX_2D;
  if (!(mode & kLoopBits)) mode |= wave->mode & kLoopBits;
  // Exactly one loop bit is kept, normal before bidirectional before off, so a mode with both
  // AUDX_LOOP_OFF and AUDX_LOOP_NORMAL ends up looping.
  unsigned int loop = (mode & AUDX_LOOP_NORMAL) ? AUDX_LOOP_NORMAL : (mode & AUDX_LOOP_BIDI) ? AUDX_LOOP_BIDI : AUDX_LOOP_OFF;
  mode = (mode & ~kLoopBits) | loop;
  if (wave->mode & AUDX_CREATECOMPRESSEDSAMPLE) mode = (mode | AUDX_CREATECOMPRESSEDSAMPLE) & ~AUDX_CREATESAMPLE;

  // The output says how many channels one of its samples can hold. A sound with more than that is
  // split below into one mono sample per channel.
  int maxChannels = 1;
  mSoftwareOutput->sampleMaxChannels(mode, wave->format, &maxChannels);
  if (wave->channels > 16 && wave->channels > maxChannels) return AUDX_ERR_TOOMANYCHANNELS;
  // What remains must have 1 to 16 channels; this bound also keeps the index into mSubSample in
  // range.
  if (wave->channels < 1 || wave->channels > 16) return AUDX_ERR_FORMAT;

  // Fills the fields every sample of this wave format shares.
  auto describe = [&](SoundI* s, int channels, unsigned int length) {
    // Loop points start out covering the whole length; the wave format's own are applied at the
    // end, once the sample is complete.
    s->mDefaultFrequency = static_cast<float>(wave->frequency);
    s->mChannelMask = wave->channelmask;
    s->mMode = mode;
    s->mLength = length;
    s->mLoopStart = 0;
    s->mLoopLength = length;
    s->mFormat = wave->format;
    s->mChannels = channels;
    s->mCodec = nullptr;
    s->mType = AUDX_SOUND_TYPE_USER;
    // A sound opened in the background has its system already, which a
    // release waiting for the open reads meanwhile.
    if (s->mSystem != this) s->mSystem = this;
    s->mMinDistance = mDistanceFactor;
    s->mMaxDistance = mDistanceFactor * 10000.0f;
  };

  // `*out` works both ways: a sample passed in is filled, and null asks for a new one. `made`
  // remembers which, because a failure may release only what was created here.
  Sample* result = *out;
  const bool made = result == nullptr;
  if (wave->channels >= 2 && wave->channels > maxChannels) {
    if (!result) {
      result = AUDX_Sound_Create(Sample);
      if (!result) return AUDX_ERR_MEMORY;
    }
    auto fail = [&](AUDX_RESULT r) {
      // A sample created here goes whole. One passed in belongs to the caller, so only its channel
      // samples are released and their slots emptied.
      if (made) {
        result->mSystem = this;
        result->release(true);
      } else {
        for (Sample*& sub : result->mSubSample)
          if (sub) sub->release(true), sub = nullptr;
        result->mNumSubSamples = 0;
      }
      return r;
    };
    describe(result, wave->channels, wave->lengthpcm);
    if (!(mode & AUDX_LOWMEM) && result->setNameBuffer(wave->name) != AUDX_OK) return fail(AUDX_ERR_MEMORY);
    result->mInterleave = takeInterleaveScratch();
    if (!result->mInterleave) return fail(AUDX_ERR_MEMORY);
    // Each channel sample uses the same wave format with one channel; lengthpcm counts frames and
    // so stays the same.
    AUDX_CODEC_WAVEFORMAT mono = *wave;
    mono.channels = 1;
    for (int k = 0; k < wave->channels; ++k) {
      Sample* sub = nullptr;
      AUDX_RESULT r = mSoftwareOutput->createSample(mode, &mono, &sub, filled);
      if (r != AUDX_OK) return fail(r);
      describe(sub, 1, wave->lengthpcm);
      // The channel samples name the interleaved one as their owner, while an unsplit sample owns
      // itself.
      sub->mOwnerSound = result;
      result->mSubSample[k] = sub;
      // Raised with each channel, so after a failure the count covers just the samples already
      // stored.
      result->mNumSubSamples = k + 1;
    }
  } else {
    AUDX_RESULT r = mSoftwareOutput->createSample(mode, wave, &result, filled);
    if (r != AUDX_OK) return r;
    describe(result, wave->channels, wave->lengthpcm);
    result->mOwnerSound = result;
    if (!(mode & AUDX_LOWMEM) && result->setNameBuffer(wave->name) != AUDX_OK) {
      if (made) result->release(true);
      return AUDX_ERR_MEMORY;
    }
  }
  // Without a loop end the last frame is used: 1000 frames loop to 999. For a length of 0 the
  // subtraction wraps, but the value is then not used, as lengths below 2 set no loop points.
  unsigned int end = wave->loopend > 0 ? static_cast<unsigned int>(wave->loopend) : wave->lengthpcm - 1;
  if (wave->lengthpcm > 1)
    result->SoundI::setLoopPoints(static_cast<unsigned int>(wave->loopstart > 0 ? wave->loopstart : 0),
                                  AUDX_TIMEUNIT_PCM, end, AUDX_TIMEUNIT_PCM);
  // The loop was set on the interleaved sample only, so its channel samples copy it to stay in
  // step.
  for (int k = 0; k < result->mNumSubSamples; ++k) {
    result->mSubSample[k]->mLoopStart = result->mLoopStart;
    result->mSubSample[k]->mLoopLength = result->mLoopLength;
  }
  *out = result;
  return AUDX_OK;
}

// ---------------------------------------------------------------------------
// Opening sounds.

AUDX_RESULT SystemI::createSound(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo, SoundI** sound) {
  // mClosing is set by release, so a system being torn down takes no new sounds.
  if (!mInitialised || mClosing) return AUDX_ERR_UNINITIALIZED;
  if (!sound || (!name && !(mode & AUDX_OPENUSER))) return AUDX_ERR_INVALID_PARAM;
  // A background open with neither placement bit gets the hardware bit; createSample later turns
  // it into software.
  if ((mode & AUDX_NONBLOCKING) && !(mode & (AUDX_HARDWARE | AUDX_SOFTWARE))) mode |= AUDX_HARDWARE;
  if (!(mode & AUDX_SOFTWARE) && !mOutput) return AUDX_ERR_OUTPUT_NOHARDWARE;
  if ((mode & AUDX_HARDWARE) && (mode & AUDX_OPENMEMORY_POINT) && !(mode & AUDX_CREATESTREAM))
    return AUDX_ERR_NEEDSSOFTWARE;
  *sound = nullptr;
  if (mode & AUDX_NONBLOCKING) return createSoundNonBlocking(name, mode, exinfo, sound);
  // The open works on a copy of the extended information, so nothing it changes there shows in the
  // caller's structure. cbsize must match exactly, which catches a caller built with another
  // layout.
  AUDX_CREATESOUNDEXINFO copy;
  if (exinfo) {
    if (exinfo->cbsize != static_cast<int>(sizeof(AUDX_CREATESOUNDEXINFO))) return AUDX_ERR_INVALID_PARAM;
    copy = *exinfo;
  }
  AUDX_RESULT r = createSoundInternal(name, mode, mStreamFileBufferSize, mStreamFileBufferUnit, exinfo ? &copy : nullptr,
                                      false, sound);
  if (*sound && exinfo && exinfo->initialsoundgroup) (*sound)->setSoundGroup(exinfo->initialsoundgroup);
  return r;
}

namespace {

// What one open carries from step to step.
struct Opening {
  SystemI* system;
  const char* name;
  unsigned int mode;
  // The mode as the caller passed it. `mode` is normalised and altered during the open, so
  // openStream reads the requested loop bits from here.
  unsigned int originalMode;
  AUDX_CREATESOUNDEXINFO* info;
  bool nonBlocking;
  File* file = nullptr;
  Codec* codec = nullptr;
  AUDX_CODEC_WAVEFORMAT wave{};
  int numSubSounds = 0;
  AUDX_SOUND_TYPE type = AUDX_SOUND_TYPE_UNKNOWN;
};

// Without a list every subsound is wanted. An index is otherwise searched for in the list, which
// need not be sorted.
bool included(const AUDX_CREATESOUNDEXINFO* info, int index) {
  if (!info || !info->inclusionlist) return true;
  for (int i = 0; i < info->inclusionlistnum; ++i)
    if (info->inclusionlist[i] == index) return true;
  return false;
}

// The wave format of subsound `index`, checked; user and raw sounds take
// theirs from the extended information.
AUDX_RESULT openWaveFormat(Opening& o, int index, AUDX_CODEC_WAVEFORMAT* wave, bool stream) {
  AUDX_RESULT r = waveFormat(o.codec, index, wave);
  if (r != AUDX_OK) return r;
  // For these modes the codec cannot know the format, so o.info must be present. The length comes
  // from info->length for a user sound and from the file's size for a raw one: 400 bytes of 16-bit
  // stereo make 100 frames, looping to frame 99 unless an end was given.
  if (o.mode & (AUDX_OPENUSER | AUDX_OPENRAW)) {
    wave->format = o.info->format;
    wave->channels = o.info->numchannels;
    wave->frequency = o.info->defaultfrequency;
    unsigned int bytes = (o.mode & AUDX_OPENUSER) ? o.info->length : 0;
    if (o.mode & AUDX_OPENRAW) o.file->getSize(&bytes);
    SoundI::getSamplesFromBytes(bytes, &wave->lengthpcm, wave->channels, wave->format);
    wave->lengthbytes = bytes;
    wave->blockalign = 1;
    if (wave->loopend <= 0) wave->loopend = wave->lengthpcm ? static_cast<int>(wave->lengthpcm - 1) : 0;
  }
  return SoundCreate_CheckWaveFormat(wave, o.system->mMaxInputChannels, stream);
}

// Clears every pointer a sound and its parts hold to `codec` (before the
// codec is released on its own).
void detachCodec(SoundI* sound, Codec* codec) {
  // Walks subsounds, channel samples and a stream's ring, so no part keeps a pointer to a codec
  // about to go. The test against the sound itself stops a slot that points back at its owner from
  // recursing forever.
  if (!sound) return;
  if (sound->mCodec == codec) sound->mCodec = nullptr;
  for (int i = 0; sound->mSubSound && i < sound->mNumSubSounds; ++i)
    if (sound->mSubSound[i] && sound->mSubSound[i] != sound) detachCodec(sound->mSubSound[i], codec);
  if (Sample* sample = dynamic_cast<Sample*>(sound))
    for (Sample* sub : sample->mSubSample) detachCodec(sub, codec);
  if (Stream* stream = dynamic_cast<Stream*>(sound)) detachCodec(stream->mSample, codec);
}

// Hands subsound `index` of the codec (0 without a `parent`) to `sample`:
// the codec's created callback, its reset, a seek to the subsound's start
// and the position callback; with `readWhole` the whole subsound is read
// into the sample (an end of file short of its length is not an error: the
// rest of a decoded sample is cleared).
AUDX_RESULT loadSubSample(Codec* codec, Sample* sample, SoundI* parent, int index, unsigned int mode,
                          const AUDX_CODEC_WAVEFORMAT& wave, bool readWhole) {
  AUDX_RESULT r;
  // The codec hears of the sample before any data is read, and a refusal ends the load with the
  // sample untouched.
  if (codec->mDescription.soundcreate && (r = codec->mDescription.soundcreate(&codec->mState, index, sample)) != AUDX_OK)
    return r;
  if (codec->mDescription.reset) codec->mDescription.reset(&codec->mState);
  // Without a parent the codec is always placed on its subsound 0.
  const int at = parent ? index : 0;
  codec->mSubSoundIndex = at;
  // Compressed samples are positioned in unit 8 and decoded ones in PCM frames.
  if (codec->mDescription.setposition)
    codec->setPosition(at, 0, (mode & AUDX_CREATECOMPRESSEDSAMPLE) ? 8u : AUDX_TIMEUNIT_PCM);
  if (sample->mSetPositionCallback) sample->mSetPositionCallback(parent ? parent : sample, at, 0, AUDX_TIMEUNIT_PCM);
  if (readWhole) {
    // The amount is counted in the sample's own units: bytes when it stays compressed, frames when
    // it is decoded.
    const unsigned int want = (mode & AUDX_CREATECOMPRESSEDSAMPLE) ? wave.lengthbytes : wave.lengthpcm;
    unsigned int got = 0;
    r = sample->read(0, want, &got);
    if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) return r;
    // What a short file left unread is silence.
    if (got < want && !(mode & AUDX_CREATECOMPRESSEDSAMPLE) && (r = sample->clear(got, want - got)) != AUDX_OK)
      return r;
    // A loop over the whole sample is shortened to the data that arrived: with 800 of 1000 frames
    // read, it becomes 800. A narrower loop is left alone, and with nothing read the loop is kept
    // so that its length does not drop to zero.
    if (got < want && sample->mLoopLength == sample->mLength && got > 0) sample->mLoopLength = got;
    if (got < want) sample->mFlags |= SoundI::FLAG_TRUNCATED;
  }
  if (codec->mTruncated) sample->mFlags |= SoundI::FLAG_TRUNCATED;
  // The parent is marked too, so a short subsound can be seen from the sound the caller holds.
  if (parent && (sample->mFlags & SoundI::FLAG_TRUNCATED)) parent->mFlags |= SoundI::FLAG_TRUNCATED;
  return AUDX_OK;
}

// Without extended information the sound keeps what it has. The sound passes itself as the read
// callback's data, so each part needs its own call.
void setPositionCallbacks(SoundI* s, const AUDX_CREATESOUNDEXINFO* info) {
  if (!info) return;
  s->mReadCallback = info->pcmreadcallback
                         ? reinterpret_cast<AUDX_RESULT (*)(void*, void*, unsigned int)>(info->pcmreadcallback)
                         : nullptr;
  s->mReadCallbackData = s;
  s->mSetPositionCallback = info->pcmsetposcallback;
  s->mUserData = info->userdata;
}

}  // namespace

namespace {

// Builds either one sample or a parent with a sample per subsound, all fed by the same codec. The
// codec is released once at most on failure, through whichever sound then owns it or directly.
AUDX_RESULT openSample(Opening& o, SoundI* prepared, SoundI** out) {
  SystemI* sys = o.system;
  *out = nullptr;
  // A sound without subsounds makes one pass with index 0, so both cases share the loop.
  const int count = o.numSubSounds > 0 ? o.numSubSounds : 1;
  Sample* parent = nullptr;
  // Releases what was made so far, the codec and its file with it; a sound
  // prepared for a non-blocking open stays for its creator, without a codec.
  auto fail = [&](SoundI* loose, AUDX_RESULT r) {
    // A sample not yet in the parent loses its codec pointer before its release, so that the codec
    // is not released with it and then again below.
    if (loose && loose != parent && loose != prepared) {
      loose->mCodec = nullptr;
      loose->release(true);
    }
    SoundI* top = parent ? static_cast<SoundI*>(parent) : prepared;
    if (top && top == prepared) {
      detachCodec(top, o.codec);
      o.codec->release();
    } else if (parent) {
      parent->release(true);
    } else {
      o.codec->release();
    }
    return r;
  };
  if (o.numSubSounds > 0) {
    // With subsounds the prepared sound becomes the parent; without them it is the sample itself,
    // picked up inside the loop.
    parent = prepared ? static_cast<Sample*>(prepared) : AUDX_Sound_Create(Sample);
    if (!parent) return fail(nullptr, AUDX_ERR_MEMORY);
    parent->mSystem = sys;
    parent->mCodec = o.codec;
    if (!(o.mode & AUDX_LOWMEM) && parent->setNameBuffer("") != AUDX_OK) return fail(nullptr, AUDX_ERR_MEMORY);
    setPositionCallbacks(parent, o.info);
    parent->mType = o.type;
    parent->mMinDistance = sys->mDistanceFactor;
    parent->mMaxDistance = sys->mDistanceFactor * 10000.0f;
    if (parent->allocSubSoundSlots(o.numSubSounds) != AUDX_OK) return fail(nullptr, AUDX_ERR_MEMORY);
    parent->mSubSoundIndex = -1;
    parent->mMode = o.mode;
    parent->mDefaultFrequency = static_cast<float>(o.wave.frequency);
  }
  Sample* single = nullptr;
  for (int i = 0; i < count; ++i) {
    // A subsound left out keeps its empty slot, so the others keep the index they have in the
    // file. loadSubSound can fill the slot later.
    if (parent && !included(o.info, i)) continue;
    AUDX_CODEC_WAVEFORMAT wave{};
    AUDX_RESULT r = openWaveFormat(o, parent ? i : 0, &wave, false);
    if (r != AUDX_OK) return fail(nullptr, r);
    applySpeakerMap(&wave, o.info);
    unsigned int mode = o.mode;
    // Only formats 7, 9 and 10 can stay compressed. For others the bit is cleared in this pass's
    // mode, in o.mode for the passes still to come, and in the parent.
    if ((mode & AUDX_CREATECOMPRESSEDSAMPLE) && wave.format != 7 && wave.format != 9 && wave.format != 10) {
      mode &= ~AUDX_CREATECOMPRESSEDSAMPLE;
      o.mode &= ~AUDX_CREATECOMPRESSEDSAMPLE;
      if (parent) parent->mMode &= ~AUDX_CREATECOMPRESSEDSAMPLE;
    }
    if (mode & AUDX_CREATECOMPRESSEDSAMPLE) wave.mode |= AUDX_CREATECOMPRESSEDSAMPLE;
    // Decoded data can be played in place only if the codec agrees through canpoint; compressed
    // data needs no such consent.
    if ((mode & AUDX_OPENMEMORY_POINT) && !(mode & AUDX_CREATECOMPRESSEDSAMPLE) &&
        (!o.codec->mDescription.canpoint || o.codec->mDescription.canpoint(&o.codec->mState) != AUDX_OK))
      return fail(nullptr, AUDX_ERR_MEMORY_CANTPOINT);
    Sample* sample = (!parent && prepared) ? static_cast<Sample*>(prepared) : nullptr;
    // With AUDX_OPENONLY the data is left for later reads, and with AUDX_OPENMEMORY_POINT it is
    // used where it lies.
    const bool readWhole = !(mode & (AUDX_OPENMEMORY_POINT | AUDX_OPENONLY));
    // Decoded data read whole fills the sample (loadSubSample clears what a
    // short file leaves), so its memory is not cleared first (but for the
    // frames a loop ending inside the data copies before they are read).
    const bool filled = readWhole && !(mode & AUDX_CREATECOMPRESSEDSAMPLE);
    if ((r = sys->createSample(mode, &wave, &sample, filled)) != AUDX_OK) return fail(nullptr, r);
    sample->mType = o.type;
    sample->mCodec = o.codec;
    for (int k = 0; k < sample->mNumSubSamples; ++k) {
      sample->mSubSample[k]->mCodec = o.codec;
      sample->mSubSample[k]->mSubSoundIndex = i;
    }
    if (!parent) setPositionCallbacks(sample, o.info);
    sample->mUserData = o.info ? o.info->userdata : nullptr;
    if (!sample->mSoundGroup) sample->setSoundGroup(nullptr);
    if (parent) {
      // Until this succeeds the sample belongs to nobody, so a failure here passes it to `fail` by
      // itself.
      if ((r = parent->setSubSound(i, sample)) != AUDX_OK) return fail(sample, r);
    } else {
      single = sample;
    }
    // With a parent `single` is still null: the sample already sits in a slot and belongs to the
    // parent. Without one, `single` is the sample to be released.
    if ((r = loadSubSample(o.codec, sample, parent, i, mode, wave, readWhole)) != AUDX_OK) return fail(single, r);
    // For a memory open `name` is the address of the caller's data, and the sample uses it from
    // the file's start offset on: an offset of 44 skips the first 44 bytes. The caller's memory
    // must therefore outlive the sample.
    if (mode & AUDX_OPENMEMORY_POINT) {
      unsigned int start = 0;
      o.file->getStartOffset(&start);
      sample->setBufferData(const_cast<char*>(o.name) + start);
    }
    sample->mPosition = 0;
  }
  // Everything has been read by now, so the file is closed while the codec stays. It remains open
  // for AUDX_OPENONLY, whose data is still to come, and for a DLS parent opened with an inclusion
  // list.
  if (!(o.mode & AUDX_OPENONLY) && !(o.type == AUDX_SOUND_TYPE_DLS && parent && o.info && o.info->inclusionlist) &&
      o.codec->mFile) {
    o.codec->mFile->release();
    o.codec->mFile = nullptr;
  }
  *out = parent ? static_cast<SoundI*>(parent) : single;
  return AUDX_OK;
}

// Builds a stream around a looping sample that serves as its ring, links it to the system, sets up
// the subsounds, seeks to the start position, fills the ring and sizes the file's read buffer. The
// stream and its ring share the one codec.
AUDX_RESULT openStream(Opening& o, SoundI* prepared, unsigned int buffersize, unsigned int buffersizeunit,
                       SoundI** out) {
  SystemI* sys = o.system;
  *out = nullptr;
  Stream* s = prepared ? static_cast<Stream*>(prepared) : AUDX_Sound_Create(Stream);
  if (!s) {
    o.codec->release();
    return AUDX_ERR_MEMORY;
  }
  s->mSystem = sys;
  s->mCodec = o.codec;
  auto fail = [&](AUDX_RESULT r) {
    // A stream created here takes the codec along when released. A prepared one stays with its
    // creator, so it is first stripped of the codec, which is then released directly.
    if (s != prepared) {
      s->release(true);
    } else {
      detachCodec(s, o.codec);
      o.codec->release();
    }
    return r;
  };
  if (!(o.mode & AUDX_LOWMEM) && s->setNameBuffer("") != AUDX_OK) return fail(AUDX_ERR_MEMORY);
  if (o.numSubSounds > 0 && s->allocSubSoundSlots(o.numSubSounds) != AUDX_OK) return fail(AUDX_ERR_MEMORY);
  if (o.codec->mTruncated) s->mFlags |= SoundI::FLAG_TRUNCATED;
  o.mode &= ~AUDX_CREATECOMPRESSEDSAMPLE;

  // The ring: whole codec blocks of the decode length, at least two.
  unsigned int block = 0;
  // The codec's block size in frames; a codec without one gives 0 and the decode length is used
  // instead.
  SoundI::getSamplesFromBytes(o.codec->mBlockSize, &block, o.wave.channels, o.wave.format);
  // By default at least twice what the device output may keep queued: the
  // stream's refill waits for half its ring to be free, and a mixer that
  // was held off the processor mixes what the device played meanwhile (up
  // to the output's queue) at once; a ring only as long as the output's
  // queue would leave it reading past the decoded part, which is silence.
  const unsigned int decodeMs = sys->mDecodeBufferLength > 2 * sys->mOutputMostQueuedMs
                                    ? sys->mDecodeBufferLength
                                    : 2 * sys->mOutputMostQueuedMs;
  // The caller's length in frames wins. Otherwise it is worked out from the rate: 44100 Hz and 400
  // ms give 17640 frames. The product is taken in 64 bits because a high rate times a long buffer
  // could overflow 32.
  unsigned int decode = o.info && o.info->decodebuffersize
                            ? o.info->decodebuffersize
                            : static_cast<unsigned int>(static_cast<unsigned long long>(o.wave.frequency) *
                                                        decodeMs / 1000);
  if (block == 0) block = decode ? decode : 1;
  // Small blocks are gathered until one fill has at least 256 frames and is still a whole number
  // of codec blocks: 100 becomes 300.
  if (block < 256) block = (256 + block - 1) / block * block;
  // Rounded down to whole blocks: 17640 frames with blocks of 1152 make 15 blocks, or 17280
  // frames. With two blocks at least, one can be refilled while the other plays.
  unsigned int ring = decode / block * block;
  if (ring <= block) ring = 2 * block;
  // A sound that fits into the ring gets a ring of just its own length. Subsounds are excluded
  // since they share the ring and differ in length, and user sounds since their data comes from
  // callbacks.
  if ((o.mode & AUDX_SOFTWARE) && o.numSubSounds == 0 && !(o.mode & AUDX_OPENUSER) && o.wave.lengthpcm > 0 &&
      o.wave.lengthpcm <= ring)
    ring = o.wave.lengthpcm;
  // The ring is its own small sound that loops from frame 0 to its end, whatever loop the stream
  // has. The wave's mode is cleared so that the codec's loop and placement bits do not reach it.
  AUDX_CODEC_WAVEFORMAT ringWave = o.wave;
  applySpeakerMap(&ringWave, o.info);
  ringWave.lengthpcm = ring;
  ringWave.loopstart = 0;
  ringWave.loopend = static_cast<int>(ring - 1);
  ringWave.mode = 0;
  unsigned int ringMode =
      (o.mode & ~(AUDX_LOOP_OFF | AUDX_LOOP_BIDI | AUDX_CREATECOMPRESSEDSAMPLE | AUDX_OPENMEMORY_POINT)) |
      AUDX_LOOP_NORMAL;
  AUDX_RESULT r = sys->createSample(ringMode, &ringWave, &s->mSample);
  if (r != AUDX_OK) return fail(r);
  Sample* B = s->mSample;
  setPositionCallbacks(B, o.info);
  // Marks the ring as part of the stream. Its channel samples get the codec as well, since each of
  // them carries its own pointer.
  B->mOwnerSound = s;
  B->mCodec = o.codec;
  for (int k = 0; k < B->mNumSubSamples; ++k) B->mSubSample[k]->mCodec = o.codec;

  s->mSubSoundIndex = 0;
  s->mLength = o.wave.lengthpcm;
  s->mLengthBytes = o.wave.lengthbytes;
  s->mMode = (o.mode & ~AUDX_LOOP_NORMAL) | AUDX_CREATESTREAM | 0x20000u;
  // createSample has settled the 2D or 3D and the hardware or software choice for the ring, and
  // the stream takes these bits over so that both agree.
  s->mMode = (s->mMode & ~(AUDX_2D | AUDX_3D | AUDX_HARDWARE | AUDX_SOFTWARE)) |
             (B->mMode & (AUDX_2D | AUDX_3D | AUDX_HARDWARE | AUDX_SOFTWARE));
  s->mDefaultFrequency = static_cast<float>(o.wave.frequency);
  s->mFormat = o.wave.format;
  s->mChannels = o.wave.channels;
  s->mChannelMask = ringWave.channelmask;
  setPositionCallbacks(s, o.info);
  s->mOwnerSound = s;
  s->mFillSize = block;
  s->mType = o.type;
  s->mMinDistance = sys->mDistanceFactor;
  s->mMaxDistance = sys->mDistanceFactor * 10000.0f;
  if (s->mName) s->setNameBuffer(o.wave.name);
  // An AUDX_LOOP_OFF from the codec or the caller beats any request to loop. Streams do not keep
  // the bidirectional bit: without a normal loop they end up with looping off.
  const bool loopOff = (o.wave.mode & AUDX_LOOP_OFF) || (o.originalMode & AUDX_LOOP_OFF);
  const bool loopNormal = (o.wave.mode & AUDX_LOOP_NORMAL) || (o.originalMode & AUDX_LOOP_NORMAL);
  s->mMode = (s->mMode & ~kLoopBits) | (!loopOff && loopNormal ? AUDX_LOOP_NORMAL : AUDX_LOOP_OFF);
  // A length of zero or one not known cannot be checked against loop points, so the loop simply
  // covers whatever the length says.
  if (s->mLength && s->mLength != SoundI::kLengthUnknown) {
    s->SoundI::setLoopPoints(static_cast<unsigned int>(o.wave.loopstart), AUDX_TIMEUNIT_PCM,
                             static_cast<unsigned int>(o.wave.loopend), AUDX_TIMEUNIT_PCM);
  } else {
    s->mLoopStart = 0;
    s->mLoopLength = s->mLength;
  }
  if (!s->mSoundGroup) s->setSoundGroup(nullptr);
  sys->linkStream(s);

  if (o.numSubSounds == 0 || (o.mode & AUDX_OPENUSER)) {
    if (o.codec->mDescription.soundcreate && (r = o.codec->mDescription.soundcreate(&o.codec->mState, 0, s)) != AUDX_OK)
      return fail(r);
  } else {
    // All subsounds share this one stream object and the same ring, so it describes one subsound
    // at a time and updateSubSound switches it over. It borrows the ring and the codec from the
    // stream that is its parent.
    Stream* shared = AUDX_Sound_Create(Stream);
    if (!shared) return fail(AUDX_ERR_MEMORY);
    shared->mSystem = sys;
    shared->mSample = B;
    shared->mCodec = o.codec;
    shared->mMode = s->mMode;
    shared->mType = o.type;
    shared->mMinDistance = s->mMinDistance;
    shared->mMaxDistance = s->mMaxDistance;
    shared->mFillSize = block;
    shared->mStreamVoice = s->mStreamVoice;
    if (!(o.mode & AUDX_LOWMEM)) shared->setNameBuffer("");
    shared->setSoundGroup(nullptr);
    for (int i = 0; i < o.numSubSounds; ++i) {
      s->mSubSound[i] = shared;
      AUDX_CODEC_WAVEFORMAT w{};
      // The extended information can ask for more subsounds than the codec has. Those slots still
      // point to the shared stream and are counted, but no format is read for them.
      if (i < o.codec->mNumSubSounds && waveFormat(o.codec, i, &w) == AUDX_OK) {
        if (shared->mName) shared->setNameBuffer(w.name);
        // The fields are overwritten on each pass so that the codec's created callback sees the
        // right subsound; updateSubSound(0) after the loop brings the first one back.
        shared->mSubSoundIndex = i;
        shared->mFormat = w.format;
        shared->mChannels = w.channels;
        shared->mDefaultFrequency = static_cast<float>(w.frequency);
        shared->mChannelMask = w.channelmask;
        shared->mLength = w.lengthpcm;
        shared->mLengthBytes = w.lengthbytes;
        if (w.lengthpcm > 1 && w.lengthpcm != SoundI::kLengthUnknown)
          shared->SoundI::setLoopPoints(static_cast<unsigned int>(w.loopstart), AUDX_TIMEUNIT_PCM,
                                        static_cast<unsigned int>(w.loopend), AUDX_TIMEUNIT_PCM);
        if (o.codec->mDescription.soundcreate &&
            (r = o.codec->mDescription.soundcreate(&o.codec->mState, i, shared)) != AUDX_OK)
          return fail(r);
      }
      ++s->mNumActiveSubSounds;
    }
    shared->mSubSoundParent = s;
    if (o.numSubSounds > 1) s->mSubSoundShared = shared;
    if ((r = shared->updateSubSound(0)) != AUDX_OK) return fail(r);
  }

  // The position the stream starts from.
  unsigned int position = 0, unit = AUDX_TIMEUNIT_PCM;
  // The start position is turned into frames of the stream's own rate and format: 1500 ms at 48000
  // Hz becomes 72000. A unit of 0 counts as PCM frames, and units other than those handled here
  // are refused.
  if (o.info) {
    position = o.info->initialseekposition;
    unit = o.info->initialseekpostype;
    if (unit == AUDX_TIMEUNIT_MS) {
      position = static_cast<unsigned int>(static_cast<float>(position) / 1000.0f * s->mDefaultFrequency);
    } else if (unit == AUDX_TIMEUNIT_PCMBYTES) {
      SoundI::getSamplesFromBytes(position, &position, s->mChannels, s->mFormat);
    } else if (unit != 0 && unit != AUDX_TIMEUNIT_PCM) {
      return fail(AUDX_ERR_INVALID_PARAM);
    }
  }
  // An initial subsound of 0 takes the other branch, as subsound 0 is already selected; the
  // position is then set on the stream itself.
  if (o.info && o.info->initialsubsound && s->mSubSound) {
    int index = o.info->initialsubsound;
    if (index < 0 || index >= s->mNumSubSounds) return fail(AUDX_ERR_INVALID_PARAM);
    s->mSubSoundIndex = index;
    if (Stream* sub = static_cast<Stream*>(s->mSubSound[index])) {
      // The shared stream must take on this subsound's format and length before it is asked to
      // seek. With a single subsound mSubSoundShared is not set, hence the second test.
      if (sub == s->mSubSoundShared || s->mNumSubSounds == 1) sub->updateSubSound(index);
      sub->mSubSoundIndex = index;
      if ((r = sub->setPosition(position, AUDX_TIMEUNIT_PCM)) != AUDX_OK) return fail(r);
    }
  } else {
    s->mInitialPosition = position;
    if (position && (r = s->setPosition(position, AUDX_TIMEUNIT_PCM)) != AUDX_OK) return fail(r);
  }
  // AUDX_OPENONLY skips this, so the ring holds no decoded data yet when the open returns.
  if (!(o.mode & AUDX_OPENONLY) && (r = s->flush()) != AUDX_OK) return fail(r);

  File* file = o.codec->mFile;
  // Sets up read-ahead for the file last, when the stream already stands at its start position.
  // User sounds and the types that are read whole go without.
  if (file && !(o.mode & AUDX_OPENUSER) && !playsFromMemory(o.type)) {
    unsigned long long bytes = 0;
    if (buffersizeunit == 8) {
      bytes = buffersize;
    } else {
      unsigned int samples = buffersize;
      if (buffersizeunit == AUDX_TIMEUNIT_MS)
        samples = static_cast<unsigned int>(static_cast<unsigned long long>(buffersize) * o.wave.frequency / 1000);
      else if (buffersizeunit == AUDX_TIMEUNIT_PCMBYTES)
        SoundI::getSamplesFromBytes(buffersize, &samples, s->mChannels, s->mFormat);
      unsigned int fileSize = 0;
      file->getSize(&fileSize);
      // Without a known length there is no average to work from, so the size of the decoded
      // samples is used, which for compressed audio is normally more than the file needs.
      if (s->mLength == SoundI::kLengthUnknown || s->mLength == 0 || fileSize == File::kLengthUnknown) {
        unsigned int b = 0;
        SoundI::getBytesFromSamples(samples, &b, s->mChannels, s->mFormat, true);
        bytes = b;
      } else {
        // Scales the time to file bytes by the average per frame: 4410000 bytes for as many frames
        // make 1 byte per frame, so 1000 ms at 44100 Hz need 44100 bytes.
        float perSample = static_cast<float>(s->mLengthBytes ? s->mLengthBytes : fileSize) / static_cast<float>(s->mLength);
        bytes = static_cast<unsigned long long>(static_cast<float>(samples) * perSample);
      }
    }
    // Kept within a signed 32-bit value before the narrowing cast, which would otherwise cut a
    // larger size down to an arbitrary small one.
    if (bytes > 0x7FFFFFFFull) bytes = 0x7FFFFFFFull;
    if ((r = file->enableDoubleBuffer(static_cast<unsigned int>(bytes), nullptr)) != AUDX_OK) return fail(r);
  }
  *out = s;
  return AUDX_OK;
}

}  // namespace

// The common path of blocking and background opens: check the mode, open the file, find a codec,
// settle stream or sample, build the sound, then link and name it. In a background open `*sound`
// comes in holding the prepared sound, which this function leaves to its creator on the usual
// failures.
AUDX_RESULT SystemI::createSoundInternal(const char* name, unsigned int mode, unsigned int buffersize,
                                         unsigned int buffersizeunit, AUDX_CREATESOUNDEXINFO* info,
                                         bool fromNonBlocking, SoundI** sound) {
  if (!sound) return AUDX_ERR_INVALID_PARAM;
  SoundI* prepared = fromNonBlocking ? *sound : nullptr;
  if (!fromNonBlocking) *sound = nullptr;
  AUDX_RESULT r = SoundCreate_Check(name, mode, info);
  if (r != AUDX_OK) return r;
  // The braces fill the first six members of Opening in the order they are declared, so reordering
  // that structure means changing this line too.
  Opening o{this, name, SoundCreate_NormaliseMode(mode, false), mode, info, fromNonBlocking};
  if (o.mode & AUDX_OPENUSER) o.mode &= ~AUDX_OPENRAW;

  // The user's file callbacks are used only when a complete set was given. Sounds in memory pass a
  // block size of 0.
  r = SoundCreate_OpenFile(this, mUserFileSystem ? mFileCallbacks : FileCallbacks{},
                           (o.mode & (AUDX_OPENMEMORY | AUDX_OPENMEMORY_POINT)) ? 0 : mFileBlockSize, name, o.mode,
                           info, &o.file);
  if (r != AUDX_OK) return r;
  // Only a sound still connecting moves on, so a state set meanwhile by someone else is not
  // overwritten.
  if (prepared && prepared->mOpenState == AUDX_OPENSTATE_CONNECTING) prepared->mOpenState = AUDX_OPENSTATE_BUFFERING;
  r = SoundCreate_ProbeCodecs(mPluginFactory, this, o.file, &o.mode, mode, info, &o.codec);
  if (r != AUDX_OK) return r;  // the file is closed by the probe
  o.type = o.codec->mDescription.type;

  // From here the codec owns the file; releasing it releases both.
  auto failCodec = [&](AUDX_RESULT result) {
    o.codec->release();
    return result;
  };
  if ((r = SoundCreate_SubSoundCount(o.codec, info, &o.numSubSounds)) != AUDX_OK) return failCodec(r);
  // A codec may prefer streaming, but a caller who asked for a decoded or a compressed sample gets
  // that instead.
  if (o.codec->mDescription.defaultasstream && !(mode & AUDX_CREATESAMPLE) &&
      !(o.mode & AUDX_CREATECOMPRESSEDSAMPLE))
    o.mode |= AUDX_CREATESTREAM;
  const bool stream = (o.mode & AUDX_CREATESTREAM) != 0;
  // A playlist has no audio (its wave format is all zero): its entries are
  // its tags.
  if (o.type != AUDX_SOUND_TYPE_PLAYLIST && (r = openWaveFormat(o, 0, &o.wave, stream)) != AUDX_OK) return failCodec(r);
  // A stream of subsounds is sized for the subsound with the most channels.
  if (stream && o.numSubSounds > 1 && !(o.mode & (AUDX_OPENUSER | AUDX_OPENRAW))) {
    // The shared ring is created once from o.wave, so it must hold the widest subsound. One whose
    // format fails the check is passed over here and does not end the open.
    for (int i = 1; i < o.numSubSounds; ++i) {
      AUDX_CODEC_WAVEFORMAT w{};
      if (openWaveFormat(o, i, &w, true) == AUDX_OK && w.channels > o.wave.channels) o.wave.channels = w.channels;
    }
  }

  SoundI* result = nullptr;
  if (o.type == AUDX_SOUND_TYPE_PLAYLIST) {
    Sample* list = prepared ? static_cast<Sample*>(prepared) : AUDX_Sound_Create(Sample);
    if (!list) return failCodec(AUDX_ERR_MEMORY);
    list->mSystem = this;
    list->mType = o.type;
    list->mCodec = o.codec;
    list->mMode = o.mode;
    setPositionCallbacks(list, info);
    if (!(o.mode & AUDX_LOWMEM) && list->setNameBuffer("") != AUDX_OK) {
      list->release(true);
      return AUDX_ERR_MEMORY;
    }
    result = list;
  } else if (!stream) {
    r = openSample(o, prepared, &result);
  } else {
    r = openStream(o, prepared, buffersize, buffersizeunit, &result);
  }
  if (!result) return r;  // the sound (with its codec and file) is gone

  // Linking comes before the result is judged, so a failure to link is handled like any other
  // error below. An end of file is let through, and the open then returns AUDX_OK.
  AUDX_RESULT listed = result->linkToSystem(this);
  if (listed != AUDX_OK) r = listed;
  if (r != AUDX_OK && r != AUDX_ERR_FILE_EOF) {
    // In a background open the sound belongs to its creator, who still needs it to report the
    // error, so it is not released here.
    if (!fromNonBlocking) {
      result->release(true);
      *sound = nullptr;
    }
    return r;
  }
  // Only a name buffer that exists and is still empty gets a name; AUDX_LOWMEM sounds have none.
  // The title tag comes first and the file's base name second.
  if (result->mName && result->mName[0] == 0) {
    Metadata* tags = nullptr;
    AUDX_TAG tag{};
    File* file = result->mCodec ? result->mCodec->mFile : nullptr;
    if (file && file->getMetadata(&tags) == AUDX_OK && tags &&
        (tags->getTag("TITLE", 0, &tag) == AUDX_OK || tags->getTag("TT2", 0, &tag) == AUDX_OK) && tag.data) {
      // The array starts as zeros and at most kNameLength - 1 bytes are copied, so the title is
      // terminated even when the tag's data is not.
      char title[SoundI::kNameLength] = {};
      unsigned int n = tag.datalen < SoundI::kNameLength - 1 ? tag.datalen : SoundI::kNameLength - 1;
      std::memcpy(title, tag.data, n);
      result->setNameBuffer(title);
    } else if (name && !(o.mode & (AUDX_OPENMEMORY | AUDX_OPENMEMORY_POINT | AUDX_OPENUSER | AUDX_UNICODE))) {
      result->setNameBuffer(baseName(name));
    }
  }
  // For a background open the state is left to the thread that runs it, because setting it to
  // ready tells the caller that the sound can be used.
  if (!fromNonBlocking) result->mOpenState = AUDX_OPENSTATE_READY;
  *sound = result;
  return AUDX_OK;
}

// Fills one slot of an opened parent from its codec, for instance after AUDX_OPENONLY or for a
// subsound left out by the inclusion list. The stream bit is dropped, so the result is always a
// sample. The codec is moved to this subsound in the process.
AUDX_RESULT SoundI::loadSubSound(int index, unsigned int mode) {
  if (!mSubSound || mNumSubSounds <= 0 || !mCodec || !mSystem) return AUDX_ERR_INVALID_HANDLE;
  if (index < 0 || index >= mNumSubSounds) return AUDX_ERR_INVALID_PARAM;
  mode = SoundCreate_NormaliseMode(mode & ~AUDX_CREATESTREAM, false);
  AUDX_CODEC_WAVEFORMAT wave{};
  AUDX_RESULT r = waveFormat(mCodec, index, &wave);
  if (r == AUDX_OK) r = SoundCreate_CheckWaveFormat(&wave, mSystem->mMaxInputChannels, false);
  if (r != AUDX_OK) return r;
  // The same three formats as in openSample may stay compressed; anything else is decoded.
  if (!(wave.format == 7 || wave.format == 9 || wave.format == 10)) mode &= ~AUDX_CREATECOMPRESSEDSAMPLE;
  if (mode & AUDX_CREATECOMPRESSEDSAMPLE) wave.mode |= AUDX_CREATECOMPRESSEDSAMPLE;
  Sample* sample = nullptr;
  if ((r = mSystem->createSample(mode, &wave, &sample)) != AUDX_OK) return r;
  sample->mType = mType;
  sample->mCodec = mCodec;
  for (int k = 0; k < sample->mNumSubSamples; ++k) {
    sample->mSubSample[k]->mCodec = mCodec;
    sample->mSubSample[k]->mSubSoundIndex = index;
  }
  sample->mSubSoundIndex = index;
  if (!sample->mSoundGroup) sample->setSoundGroup(nullptr);
  // The slot is left as it was when anything fails.
  if ((r = loadSubSample(mCodec, sample, this, index, mode, wave, !(mode & AUDX_OPENONLY))) != AUDX_OK ||
      (r = setSubSound(index, sample)) != AUDX_OK) {
    // The codec belongs to the parent, so the pointer is cleared before the sample is released;
    // otherwise the parent and its other subsounds would lose their codec too.
    sample->mCodec = nullptr;
    sample->release(true);
    return r;
  }
  sample->mPosition = 0;
  return AUDX_OK;
}

}  // namespace AUDX
