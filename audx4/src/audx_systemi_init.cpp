// The system's life: the settings fixed before init, the plug-in set-up,
// init step by step with the clean-up of a failed one, and the internal close.
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <cmath>

#include "audx_codecs.h"
#include "audx_dspi.h"
#include "audx_dspsoundcard.h"
#include "audx_effects.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_output_nosound.h"
#include "audx_output_software.h"
#include "audx_asyncthread.h"
#include "audx_file.h"
#include "audx_soundgroupi.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// ---- Speakers ----

int SystemI::speakerAngle(float x, float z) {
  return AUDX_Cart2AngleOf(x, z);
}

// Overwrites the whole slot, including any place set3DSpeakerPosition gave it earlier. Height
// stays 0, and the angle is worked out here so that sorting need only compare stored integers.
void SystemI::_placeSpeaker(int speaker, float x, float z, bool active) {
  Speaker& s = mSpeakers[speaker];
  s.id = speaker;
  s.x = x;
  s.y = 0.0f;
  s.z = z;
  s.angle = speakerAngle(x, z);
  s.active = active;
}

// Gives all eight slots a place and marks them active, so that modes which place only some
// speakers still find the rest filled in. The stereo call then moves speakers 0 and 1 from the
// front corners to (-1, 0) and (1, 0) and builds the first sorted list.
void SystemI::initSpeakers() {
  static const float kPlace[kSpeakers][2] = {{-1, 1}, {1, 1}, {0, 1}, {0, 0}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}};
  for (int i = 0; i < kSpeakers; ++i) _placeSpeaker(i, kPlace[i][0], kPlace[i][1], true);
  setSpeakerMode(AUDX_SPEAKERMODE_STEREO);
}

// Selection sort by angle: each round takes the lowest angle not yet picked, and on a tie the
// lower speaker index wins. In 5.1 the slots hold speakers 2, 1, 5, 4, 0, clockwise from the
// front, and the sixth stays null because speaker 3 has no direction to sort by.
void SystemI::_sortSpeakers() {
  for (Speaker*& p : mSortedSpeakers) p = nullptr;
  int n = mOutputChannels;
  // These two modes use speakers 4 and 5 although they have 4 and 2 output channels, so a limit
  // taken from the channel count would miss the rear pair.
  if (mSpeakerMode == AUDX_SPEAKERMODE_QUAD || mSpeakerMode == AUDX_SPEAKERMODE_PROLOGIC) n = 6;
  if (n > kSpeakers) n = kSpeakers;
  bool picked[kSpeakers] = {};
  for (int k = 0; k < n; ++k) {
    int best = -1;
    for (int i = 0; i < n; ++i) {
      const Speaker& s = mSpeakers[i];
      if (picked[i] || !s.active || i == 3 || (i == 2 && mSpeakerMode == AUDX_SPEAKERMODE_QUAD) || s.angle >= 361)
        continue;
      if (best < 0 || s.angle < mSpeakers[best].angle) best = i;
    }
    // Once a round finds nothing, later rounds find nothing either, so the null entries sit
    // together at the end. A reader of the sorted list must stop at or skip null.
    if (best < 0) continue;
    picked[best] = true;
    mSortedSpeakers[k] = &mSpeakers[best];
  }
}

// Sets the channel count that goes with the mode, puts that mode's speakers in their places and
// sorts them again. A place chosen through set3DSpeakerPosition therefore has to be set after the
// mode, or it is overwritten.
AUDX_RESULT SystemI::setSpeakerMode(AUDX_SPEAKERMODE mode) {
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  mSpeakerMode = mode;
  struct Layout {
    int channels;
    bool front, centre, sides;
  };
  // Speaker 2 is left where it was when there is no centre; the quad sort passes over it anyway.
  auto surround = [this](bool centre) {
    _placeSpeaker(0, -1, 1, true);
    _placeSpeaker(1, 1, 1, true);
    if (centre) _placeSpeaker(2, 0, 1, true);
    _placeSpeaker(4, -1, -1, true);
    _placeSpeaker(5, 1, -1, true);
  };
  switch (mode) {
    // Raw mode has no layout of its own: the channel count, the speaker places and the sorted list
    // stay as they were.
    case AUDX_SPEAKERMODE_RAW: return AUDX_OK;
    case AUDX_SPEAKERMODE_MONO: mOutputChannels = 1; break;
    case AUDX_SPEAKERMODE_STEREO:
      mOutputChannels = 2;
      _placeSpeaker(0, -1, 0, true);
      _placeSpeaker(1, 1, 0, true);
      break;
    case AUDX_SPEAKERMODE_QUAD: mOutputChannels = 4; surround(false); break;
    case AUDX_SPEAKERMODE_SURROUND: mOutputChannels = 5; surround(true); break;
    case AUDX_SPEAKERMODE_5POINT1: mOutputChannels = 6; surround(true); break;
    case AUDX_SPEAKERMODE_7POINT1:
      mOutputChannels = 8;
      surround(true);
      _placeSpeaker(6, -1, 0, true);
      _placeSpeaker(7, 1, 0, true);
      break;
    case AUDX_SPEAKERMODE_PROLOGIC: mOutputChannels = 2; surround(true); break;
    default: return AUDX_OK;
  }
  _sortSpeakers();
  return AUDX_OK;
}

// Unlike the speaker mode, a speaker may be moved after init as well. In raw mode the new place is
// stored but the sorted list is not rebuilt.
AUDX_RESULT SystemI::set3DSpeakerPosition(int speaker, float x, float z, bool active) {
  if (speaker < 0 || speaker >= kSpeakers || !std::isfinite(x) || !std::isfinite(z)) return AUDX_ERR_INVALID_PARAM;
  _placeSpeaker(speaker, x, z, active);
  if (mSpeakerMode != AUDX_SPEAKERMODE_RAW) _sortSpeakers();
  return AUDX_OK;
}

// ---- Settings ----

AUDX_RESULT SystemI::setSoftwareFormat(int rate, AUDX_SOUND_FORMAT format, int outputchannels, int maxinputchannels,
                                       int resampler) {
  // All checks come before the first write, so a rejected call leaves every setting as it was.
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  if (rate < 8000) return AUDX_ERR_INVALID_PARAM;
  if (outputchannels > 2 || maxinputchannels > 16) return AUDX_ERR_TOOMANYCHANNELS;
  if (format < AUDX_SOUND_FORMAT_NONE || format > AUDX_SOUND_FORMAT_PCMFLOAT || outputchannels < 0)
    return AUDX_ERR_INVALID_PARAM;
  mSoftwareFormat = format;
  mOutputRate = rate;
  // Zero keeps the current channel count and speaker mode. An explicit count switches to raw mode,
  // since it no longer follows from a speaker layout.
  if (outputchannels) {
    mOutputChannels = outputchannels;
    mSpeakerMode = AUDX_SPEAKERMODE_RAW;
  }
  mResampler = resampler;
  if (maxinputchannels > 0) mMaxInputChannels = maxinputchannels;
  return AUDX_OK;
}

AUDX_RESULT SystemI::setDSPBufferSize(unsigned int length, int count) {
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  // A block length of zero would also make getDSPBufferSize and _initOutput divide by zero.
  if (length == 0 || count < 2) return AUDX_ERR_INVALID_PARAM;
  mDSPBlockSize = length;
  // Only the total is stored and the block count is divided back out when needed: 512 with 4
  // blocks gives 2048, and 2048 / 512 gives 4 again.
  mDSPBufferSize = length * static_cast<unsigned int>(count);
  return AUDX_OK;
}

AUDX_RESULT SystemI::getDSPBufferSize(unsigned int* length, int* count) const {
  if (length) *length = mDSPBlockSize;
  if (count) *count = static_cast<int>(mDSPBufferSize / mDSPBlockSize);
  return AUDX_OK;
}

AUDX_RESULT SystemI::getDSPHead(DSPI** unit) const {
  if (!unit) return AUDX_ERR_INVALID_PARAM;
  // There is no head unit before init, after a close, or when init ran with flag 0x4, which builds
  // no mixing graph.
  if (!mSoundCard) return AUDX_ERR_INTERNAL;
  *unit = mSoundCard;
  return AUDX_OK;
}

// ---- Plug-ins and the output ----

AUDX_RESULT SystemI::setUpPlugins() {
  void* mem = AUDX_Memory_Calloc(sizeof(PluginFactory));
  if (!mem) return AUDX_ERR_MEMORY;
  mPluginFactory = new (mem) PluginFactory();
  mPluginFactory->setSystem(this);
  AUDX_RESULT r = AUDX_OS_Output_Register(mPluginFactory);
  const AUDX_OUTPUT_DESCRIPTION_EX* outputs[] = {
      OutputWavWriter::getDescriptionEx(), OutputWavWriter_NRT::getDescriptionEx(),
      OutputNoSound::getDescriptionEx(), OutputNoSound_NRT::getDescriptionEx()};
  for (const AUDX_OUTPUT_DESCRIPTION_EX* d : outputs)
    if (r == AUDX_OK) r = mPluginFactory->registerOutput(d, nullptr);
  if (r == AUDX_OK) r = registerCodecsAndEffects(mPluginFactory, &mCodecHandleSBK, &mCodecHandleWAV, &mCodecHandleMPEG);
  if (r != AUDX_OK) {
    // Dropping the half-filled factory leaves mPluginsLoaded false, so the next setOutput starts
    // the set-up afresh.
    mPluginFactory->release();
    mPluginFactory = nullptr;
    return r;
  }
  mPluginsLoaded = true;
  return AUDX_OK;
}

// Finds the registered output of the type and creates its object. init calls this again with
// mOutputType, and an output chosen beforehand is then kept because the type matches.
AUDX_RESULT SystemI::setOutput(int type) {
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  if (mOutput) {
    if (mOutputType == type) return AUDX_OK;
    mOutput->release();
    // If no new output can be made after this, mOutputType still names the previous type, and init
    // would create that one again.
    mOutput = nullptr;
  }
  if (!mPluginsLoaded) {
    AUDX_RESULT r = setUpPlugins();
    if (r != AUDX_OK) return r;
  }
  // The type is resolved before the search, so mOutputType records the actual output and not the
  // autodetect value.
  if (type == AUDX_OUTPUTTYPE_AUTODETECT) AUDX_OS_Output_GetDefault(&type);
  int count = 0;
  mPluginFactory->getNumOutputs(&count);
  for (int i = 0; i < count; ++i) {
    unsigned int handle = 0;
    AUDX_OUTPUT_DESCRIPTION_EX* d = nullptr;
    mPluginFactory->getOutputHandle(i, &handle);
    if (mPluginFactory->getOutput(handle, &d) != AUDX_OK || d->type != type) continue;
    AUDX_RESULT r = createOutput(this, d, &mOutput);
    if (r != AUDX_OK) return r;
    mOutputType = type;
    mOutputHandle = handle;
    return AUDX_OK;
  }
  return AUDX_ERR_PLUGIN_MISSING;
}

// The rate and format go in by address, so the output may replace them with what its device takes.
// Whatever is built from mOutputRate or mSoftwareFormat has to come after this call.
AUDX_RESULT SystemI::_initOutput(void* driverdata) {
  const AUDX_OUTPUT_DESCRIPTION_EX& d = mOutput->mDescription;
  AUDX_RESULT r = AUDX_OK;
  if (d.init)
    r = d.init(mOutput->state(), mSelectedDriver, mInitFlags, &mOutputRate, mOutputChannels, &mSoftwareFormat,
               static_cast<int>(mDSPBlockSize), static_cast<int>(mDSPBufferSize / mDSPBlockSize), driverdata);
  if (r != AUDX_OK) {
    // The output undid its own partial work; its object goes, the plug-ins stay.
    mOutput->~Output();
    AUDX_Memory_Free(mOutput);
    // With the pointer cleared, the clean-up that follows a failed init neither stops nor releases
    // the output a second time.
    mOutput = nullptr;
  }
  return r;
}

AUDX_RESULT SystemI::_startOutput() { return mOutput ? mOutput->start() : AUDX_OK; }
AUDX_RESULT SystemI::_stopOutput() { return mOutput ? mOutput->stop() : AUDX_OK; }

// ---- Init and close ----

namespace {
// Runs closeEx(false) (and puts the speaker mode back) when init returns
// without disarming it.
struct SystemInitCleanup {
  SystemI* system;
  AUDX_SPEAKERMODE mode;
  bool armed = true;
  // Runs after the return value is fixed, so init reports the step that failed and the result of
  // this close is dropped. The mode can be put back because mInitialised is not set until init has
  // succeeded.
  ~SystemInitCleanup() {
    if (!armed) return;
    if (mode != 8) system->setSpeakerMode(mode);
    system->closeEx(false);
  }
};
}  // namespace

AUDX_RESULT SystemI::init(int maxchannels, unsigned int flags, void* driverdata) {
  if (maxchannels < 0 || maxchannels > 4095) return AUDX_ERR_INVALID_PARAM;
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  // Armed only after the two checks above: a second init on a running system must return its error
  // without closing that system.
  SystemInitCleanup cleanup{this, mSpeakerMode};
  // Clears what an earlier attempt left. If setOutput was called first, its output sees its close
  // callback here before its init callback.
  AUDX_RESULT r = closeEx(true);
  if (r != AUDX_OK) return r;
  mInitFlags = flags;
  AUDX_OS_Thread_GetCurrentID(&mMainThread);
  if ((r = setOutput(mOutputType)) != AUDX_OK) return r;
  if ((r = _initOutput(driverdata)) != AUDX_OK) return r;
  // Flag 0x4 leaves out the software output, the mixer, both graph units and the start of the
  // output, and further down the codec pools.
  if (!(flags & 0x4)) {
    if ((r = OutputSoftware_Create(this, &mSoftwareOutput)) != AUDX_OK) return r;
    if ((r = initMixer()) != AUDX_OK) return r;
    AUDX_DSP_DESCRIPTION_EX card{};
    std::strcpy(card.name, "AUDX SoundCard Unit");
    card.version = 0x10100;
    card.channels = mOutputChannels;
    card.format = mSoftwareFormat;
    card.category = AUDX_DSP_CATEGORY_SOUNDCARD;
    if ((r = createDSP(&card, &mSoundCard)) != AUDX_OK) return r;
    mSoundCard->setActive(true);
    AUDX_DSP_DESCRIPTION_EX target{};
    std::strcpy(target.name, "AUDX ChannelGroup Target Unit");
    target.version = 0x10100;
    target.format = AUDX_SOUND_FORMAT_PCMFLOAT;
    if ((r = createDSP(&target, &mChannelGroupTarget)) != AUDX_OK) return r;
    mChannelGroupTarget->setDefaults(static_cast<float>(mOutputRate), -1.0f, -1.0f, -1);
    mChannelGroupTarget->setActive(true);
    // Channel groups feed the target unit and the target feeds the sound card. The output starts
    // only after this link, so its first block finds a complete graph.
    if ((r = mSoundCard->addInputInternal(mChannelGroupTarget, false, nullptr, nullptr, true)) != AUDX_OK) return r;
    if ((r = _startOutput()) != AUDX_OK) return r;
  }
  if (maxchannels > 0 && (r = allocChannels(maxchannels)) != AUDX_OK) return r;
  if (!(flags & 0x4)) {
    if (mMaxADPCMCodecs && (r = mPoolADPCM.init(this, AUDX_DSP_CATEGORY_DSPCODECADPCM, 64, mMaxADPCMCodecs)) != AUDX_OK)
      return r;
    if (mMaxMPEGCodecs && (r = mPoolMPEG.init(this, AUDX_DSP_CATEGORY_DSPCODECMPEG, 1152, mMaxMPEGCodecs)) != AUDX_OK)
      return r;
  }
  if ((r = initChannels()) != AUDX_OK) return r;
  if ((r = mReverbGlobal.init(this, false, AUDX_REVERB_MODE_2D)) != AUDX_OK) return r;
  if ((r = mReverb3D.init(this, true, AUDX_REVERB_MODE_3D)) != AUDX_OK) return r;
  if (!(flags & 0x1) && !mStreamThread.isRunning()) {
    // The streams play on however long the caller's frame: these threads
    // keep their rings ahead of the mixer, two so that one stream's stalled
    // source holds up no other.
    if (!streamListCrit() || !streamCrit()) return AUDX_ERR_MEMORY;
    for (Thread* t : {&mStreamThread, &mStreamThread2})
      if ((r = t->initThread("AUDX stream thread", streamThread, this, AUDX_THREAD_PRIORITY_VERYHIGH, nullptr, 49152,
                             false, 10, this)) != AUDX_OK)
        return r;
  }
  // Nothing after this point can fail. Disarming any earlier would leave a half-built system
  // behind when a later step returned an error.
  cleanup.armed = false;
  mInitialised = true;
  ++gGlobal->initialisedSystems;
  return AUDX_OK;
}

// Takes the system down roughly in reverse of init, and also serves as the clean-up of a partly
// completed one, hence the null checks. An early error return leaves mInitialised as it was, so
// the close can be called again.
AUDX_RESULT SystemI::closeEx(bool keepOutput) {
  AUDX_RESULT r;
  // The stream threads go first because they use the voices and locks that are freed below.
  for (Thread* t : {&mStreamThread, &mStreamThread2})
    if (t->isRunning() && (r = t->closeThread()) != AUDX_OK) return r;
  // With two systems open, closing the first finds a count of 2 and leaves the shared threads
  // running; closing the second finds 1 and ends them. A failed init never counted itself and so
  // skips this.
  if (mInitialised && gGlobal->initialisedSystems == 1) {
    // The last system: the background threads of the library go with it.
    if ((r = AsyncThread::shutDown()) != AUDX_OK) return r;
    if ((r = File::shutDown()) != AUDX_OK) return r;
  }
  // The output has to stop before the channels and units that it mixes are taken apart.
  r = _stopOutput();
  if (r != AUDX_OK) return r;
  closeChannels();
  if (mChannelGroupTarget) mChannelGroupTarget->release(true);
  mChannelGroupTarget = nullptr;
  mReverb3D.release(false);
  mReverbGlobal.release(false);
  if (mOutput) {
    if (keepOutput) {
      if (mOutput->mDescription.close) mOutput->mDescription.close(mOutput->state());
    } else {
      mOutput->release();
      mOutput = nullptr;
    }
  }
  // Exchanging with null leaves each slot empty, so the next use after a new init makes a fresh
  // lock.
  for (std::atomic<AUDX_OS_CRITICALSECTION*>* slot :
       {&mSampleLockCrit, &mStreamListCrit, &mStreamCrit})
    if (AUDX_OS_CRITICALSECTION* crit = slot->exchange(nullptr)) AUDX_OS_CriticalSection_Free(crit);
  if (mMasterSoundGroup) mMasterSoundGroup->releaseInternal();
  mMasterSoundGroup = nullptr;
  mPoolMPEG.close();
  mPoolADPCM.close();
  if (mSoftwareOutput) mSoftwareOutput->release();
  mSoftwareOutput = nullptr;
  releaseChannels();
  if (mSoundCard) mSoundCard->release(true);
  mSoundCard = nullptr;
  // Comes after the units are released, since they hold connections from the pool that this frees.
  closeMixer();
  if (!keepOutput && mPluginFactory) {
    if (mOutput) {
      mOutput->release();
      mOutput = nullptr;
    }
    // The output is gone by now; it was created from a description that the factory holds.
    // Clearing mPluginsLoaded makes the next setOutput register everything again.
    mPluginFactory->release();
    mPluginFactory = nullptr;
    mPluginsLoaded = false;
  }
  // Tested before the flag is cleared, so only a system that init counted lowers the count, and a
  // repeated close does not lower it twice.
  if (mInitialised) --gGlobal->initialisedSystems;
  mInitialised = false;
  return AUDX_OK;
}

AUDX_RESULT SystemI::updateOutput() {
  if (!mInitialised) return AUDX_ERR_UNINITIALIZED;
  if (!mOutput) return AUDX_OK;
  // An update callback takes precedence, and the wake-up below is then not reached.
  if (mOutput->mDescription.update) return mOutput->mDescription.update(mOutput->state());
  // The cast relies on a polling description belonging to an OutputPolled object.
  if (mOutput->mDescription.polling && (mInitFlags & 0x400000u))
    static_cast<OutputPolled*>(mOutput)->wakeupThread();
  return AUDX_OK;
}

// ---- The handle's forwards ----


AUDX_RESULT System::init(int maxchannels, unsigned int flags, void* driverdata) {
  // The handle is checked against the list of systems before it is used as one, so an unlisted
  // handle yields an error code. Capturing by reference is fine because the lambda runs before
  // this call returns.
  return System_Forward(this, [&](SystemI* s) { return s->init(maxchannels, flags, driverdata); });
}
AUDX_RESULT System::update() {
  return System_Forward(this, [](SystemI* s) { return s->update(); });
}
AUDX_RESULT System::setOutput(int type) {
  return System_Forward(this, [&](SystemI* s) { return s->setOutput(type); });
}
AUDX_RESULT System::setSoftwareFormat(int rate, AUDX_SOUND_FORMAT format, int outputchannels, int maxinputchannels,
                                      int resampler) {
  return System_Forward(this, [&](SystemI* s) {
    return s->setSoftwareFormat(rate, format, outputchannels, maxinputchannels, resampler);
  });
}
AUDX_RESULT System::setDSPBufferSize(unsigned int length, int count) {
  return System_Forward(this, [&](SystemI* s) { return s->setDSPBufferSize(length, count); });
}
AUDX_RESULT System::getDSPBufferSize(unsigned int* length, int* count) {
  return System_Forward(this, [&](SystemI* s) { return s->getDSPBufferSize(length, count); });
}
AUDX_RESULT System::setSpeakerMode(AUDX_SPEAKERMODE mode) {
  return System_Forward(this, [&](SystemI* s) { return s->setSpeakerMode(mode); });
}

}  // namespace AUDX
