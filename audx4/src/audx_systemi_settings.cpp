// The system's settings usable at any time: 3D settings and listeners, the
// reverb sends, the output's drivers and hardware voice counts, and release.
#include <cstring>

#include "audx_channeli.h"
#include "audx_dspi.h"
#include "audx_globals.h"
#include "audx_memory.h"
#include "audx_os.h"
#include "audx_output.h"
#include "audx_soundi.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// ---- 3D settings and listeners ----

AUDX_RESULT SystemI::set3DSettings(float doppler, float distancefactor, float rolloff) {
  // The comparisons are negated so that NaN is refused too; a plain `doppler < 0` would let it
  // through. Nothing is stored unless all three values pass.
  if (!(doppler >= 0.0f) || !(distancefactor > 0.0f) || !(rolloff >= 0.0f)) return AUDX_ERR_INVALID_PARAM;
  mDopplerScale = doppler;
  mDistanceFactor = distancefactor;
  mRolloffScale = rolloff;
  return AUDX_OK;
}

AUDX_RESULT SystemI::get3DSettings(float* doppler, float* distancefactor, float* rolloff) const {
  if (doppler) *doppler = mDopplerScale;
  if (distancefactor) *distancefactor = mDistanceFactor;
  if (rolloff) *rolloff = mRolloffScale;
  return AUDX_OK;
}

// Also sets which listeners can be reached: getListenerObject refuses an index at or above this
// count, so with 2 listeners index 2 fails.
AUDX_RESULT SystemI::set3DNumListeners(int count) {
  if (count < 1 || count > kMaxListeners) return AUDX_ERR_INVALID_PARAM;
  mNumListeners = count;
  return AUDX_OK;
}

AUDX_RESULT SystemI::get3DNumListeners(int* count) const {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = mNumListeners;
  return AUDX_OK;
}

AUDX_RESULT SystemI::getListenerObject(int index, AUDX_LISTENER** listener) {
  if (index < 0 || !listener || index >= mNumListeners) return AUDX_ERR_INVALID_PARAM;
  *listener = &mListener[index];
  return AUDX_OK;
}

// The flag is kept here and copied into both reverbs; get3DReverbActive reads only the system's
// copy.
AUDX_RESULT SystemI::set3DReverbActive(bool active) {
  m3DReverbAmbient = active;
  for (ReverbI* r : {&mReverbGlobal, &mReverb3D}) r->m3DReverbActive = active;
  return AUDX_OK;
}

AUDX_RESULT SystemI::get3DReverbActive(bool* active) const {
  if (active) *active = m3DReverbAmbient;
  return AUDX_OK;
}

// ---- Reverb sends ----

AUDX_RESULT SystemI::_setReverb(ReverbI* reverb, const AUDX_REVERB_PROPERTIES* properties, bool force) {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  // The 3D reverb uses instance 0 whatever the properties say; the global one takes the instance
  // they name, which must lie below kInstances.
  const int instance = reverb == &mReverb3D ? 0 : properties->Instance;
  if (instance < 0 || instance >= ReverbI::kInstances) return AUDX_ERR_REVERB_INSTANCE;
  AUDX_RESULT joined = AUDX_OK;
  // The unit is made on the first call that needs it. Without `force`, an Environment of -1
  // creates nothing, and neither does a missing sound card unit or init flag 0x4; the properties
  // are still stored below.
  if (!reverb->unit(instance) && (force || properties->Environment != -1) && !(mInitFlags & 0x4) && mSoundCard) {
    // A unit that cannot be made leaves only the properties stored.
    if (reverb->createDSP(instance) == AUDX_OK) {
      DSPI* unit = reverb->unit(instance);
      if (!mChannelGroupTarget) return AUDX_ERR_UNINITIALIZED;
      AUDX_RESULT r = mChannelGroupTarget->addInputQueued(unit, false, nullptr, nullptr);
      if (r != AUDX_OK) return r;
      reverb->mGain = 1.0f;
      // The channels already playing send to the new unit as well; their
      // records stay as they were.
      for (int i = 0; i < mNumChannels; ++i) {
        ChannelI* c = channel(i);
        for (int v = 0; v < c->mNumVoices; ++v) {
          // A failing voice does not stop the loop, so the others still get their send. The first
          // error is kept and returned at the end, unless setting the properties fails as well.
          AUDX_RESULT rv = c->voice(v) ? c->voice(v)->joinReverbs() : AUDX_OK;
          if (joined == AUDX_OK) joined = rv;
        }
      }
      // Activated only after it is wired into the graph and the playing voices have been joined to
      // it.
      unit->setActive(true);
    }
  }
  // The caller's properties are const, so the instance chosen above is written into a copy.
  AUDX_REVERB_PROPERTIES p = *properties;
  p.Instance = instance;
  AUDX_RESULT r = reverb->setProperties(&p);
  return r != AUDX_OK ? r : joined;
}

AUDX_RESULT SystemI::setReverbProperties(const AUDX_REVERB_PROPERTIES* properties, bool force) {
  return _setReverb(&mReverbGlobal, properties, force);
}

AUDX_RESULT SystemI::set3DReverbProperties(const AUDX_REVERB_PROPERTIES* properties, bool force) {
  return _setReverb(&mReverb3D, properties, force);
}

AUDX_RESULT SystemI::getReverbProperties(AUDX_REVERB_PROPERTIES* properties) const {
  return mReverbGlobal.getProperties(properties);
}

// ---- Drivers ----

AUDX_RESULT SystemI::checkDriverList(bool fromUpdate) {
  unsigned int now = 0;
  AUDX_OS_Time_GetMs(&now);
  // From the update the list is polled only when there is a callback to tell, and at most once per
  // 1000 ms. The unsigned difference stays right when the clock wraps: from 0xFFFFFF00 to 0x100 it
  // gives 512.
  if (fromUpdate) {
    if (!mCallback) return AUDX_OK;
    if (mLastDriverCheck && now - mLastDriverCheck < 1000) return AUDX_OK;
  }
  bool changed = false;
  AUDX_RESULT r = AUDX_OS_CheckDriverList(&changed);
  if (r != AUDX_OK) return r;
  // Zero means that no check was made yet, so a clock reading of 0 is stored as 1.
  mLastDriverCheck = now ? now : 1;
  // The flag is sticky: a change noticed by getNumDrivers is kept until an update reports it.
  if (changed) mDriverListChanged = true;
  if (!fromUpdate) return AUDX_OK;
  if (mDriverListChanged) {
    // Cleared before the callback runs, so a further change found while it runs is kept for the
    // next update instead of being wiped.
    mDriverListChanged = false;
    mCallback(handle(), 0, nullptr, nullptr);
  }
  return AUDX_OK;
}

// Before init the output is selected first, so that there is a plugin to ask. An output without a
// getnumdrivers callback reports 0 drivers and AUDX_OK.
AUDX_RESULT SystemI::getNumDrivers(int* count) {
  if (!count) return AUDX_ERR_INVALID_PARAM;
  *count = 0;
  if (!mInitialised) {
    AUDX_RESULT r = setOutput(mOutputType);
    if (r != AUDX_OK) return r;
  }
  AUDX_RESULT r = checkDriverList(false);
  if (r != AUDX_OK) return r;
  if (mOutput && mOutput->mDescription.getnumdrivers) return mOutput->mDescription.getnumdrivers(mOutput->state(), count);
  return AUDX_OK;
}

// Passing this check also proves that mOutput is set, since without it the count stays 0 and every
// driver is refused. getDriverInfo and getDriverCaps rely on that when they use mOutput untested.
AUDX_RESULT SystemI::_checkDriver(int driver) {
  int count = 0;
  AUDX_RESULT r = getNumDrivers(&count);
  if (r != AUDX_OK) return r;
  return driver < 0 || driver >= count ? AUDX_ERR_INVALID_PARAM : AUDX_OK;
}

AUDX_RESULT SystemI::getDriverInfo(int driver, char* name, int length) {
  AUDX_RESULT r = _checkDriver(driver);
  if (r != AUDX_OK) return r;
  // Terminated first, so an output that cannot name its drivers yields an empty string.
  if (name && length > 0) name[0] = 0;
  if (mOutput->mDescription.getdrivername && name && length > 0)
    return mOutput->mDescription.getdrivername(mOutput->state(), driver, name, length);
  return AUDX_OK;
}

AUDX_RESULT SystemI::getDriverCaps(int driver, unsigned int* caps, int* minfrequency, int* maxfrequency,
                                   AUDX_SPEAKERMODE* speakermode) {
  // Refused once the system is initialised; drivers can only be examined beforehand.
  if (mInitialised) return AUDX_ERR_INITIALIZED;
  AUDX_RESULT r = _checkDriver(driver);
  if (r != AUDX_OK) return r;
  // These defaults are what the caller sees when the output has none of the capability callbacks:
  // no caps, a zero frequency range and stereo.
  unsigned int c = 0;
  int low = 0, high = 0;
  AUDX_SPEAKERMODE mode = AUDX_SPEAKERMODE_STEREO;
  const AUDX_OUTPUT_DESCRIPTION_EX& d = mOutput->mDescription;
  // The extended form also gives the hardware voices, kept in the output
  // for getHardwareChannels before init; the capability callback then
  // answers, or lacking it the basic one.
  int* hw = mOutput->mHardwareChannels;
  if (d.getdrivercapsex2 &&
      (r = d.getdrivercapsex2(mOutput->state(), driver, &c, &low, &high, &mode, &hw[0], &hw[1], &hw[2])) != AUDX_OK)
    return r;
  if (d.getdrivercapsex)
    r = d.getdrivercapsex(mOutput->state(), driver, &c, &low, &high, &mode);
  else if (d.getdrivercaps)
    r = d.getdrivercaps(mOutput->state(), driver, &c);
  if (r != AUDX_OK) return r;
  if (caps) *caps = c;
  if (minfrequency) *minfrequency = low;
  if (maxfrequency) *maxfrequency = high;
  if (speakermode) *speakermode = mode;
  return AUDX_OK;
}

// Before init this only records the choice. Afterwards it stops and closes the device, opens it on
// the new driver and starts it again, and mSelectedDriver changes only when all of that worked.
// Driver -1 stands for driver 0.
AUDX_RESULT SystemI::setDriver(int driver) {
  int count = 0;
  AUDX_RESULT r = getNumDrivers(&count);
  if (r != AUDX_OK) return r;
  if (driver < -1 || driver >= count) return AUDX_ERR_INVALID_PARAM;
  if (driver == -1) driver = 0;
  if (!mInitialised) {
    mSelectedDriver = driver;
    return AUDX_OK;
  }
  // Reopening the device on another driver: the mixer's format must not move.
  const AUDX_SPEAKERMODE mode = mSpeakerMode;
  // The init callback gets pointers to mOutputRate and mSoftwareFormat and may change them, so the
  // present values are kept for the comparison and the restore below.
  const int rate = mOutputRate;
  const AUDX_SOUND_FORMAT format = mSoftwareFormat;
  if ((r = mOutput->stop()) != AUDX_OK) return r;
  if (mOutput->mDescription.close) mOutput->mDescription.close(mOutput->state());
  const AUDX_OUTPUT_DESCRIPTION_EX& d = mOutput->mDescription;
  // The device is told the block size and the number of blocks: a buffer of 4096 with blocks of
  // 1024 gives 4.
  if (d.init)
    r = d.init(mOutput->state(), driver, mInitFlags, &mOutputRate, mOutputChannels, &mSoftwareFormat,
               static_cast<int>(mDSPBlockSize), static_cast<int>(mDSPBufferSize / mDSPBlockSize), nullptr);
  // A device that opens with another format is closed again and reported as an error, because the
  // mixer's buffers were sized for the old one.
  if (r == AUDX_OK && (mSpeakerMode != mode || mOutputRate != rate || mSoftwareFormat != format)) {
    if (d.close) d.close(mOutput->state());
    r = AUDX_ERR_OUTPUT_INIT;
  }
  // Restored on failure as well, so the system's format never follows a driver that was refused.
  mSpeakerMode = mode;
  mOutputRate = rate;
  mSoftwareFormat = format;
  if (r != AUDX_OK) return r;
  if ((r = mOutput->start()) != AUDX_OK) return r;
  mSelectedDriver = driver;
  return AUDX_OK;
}

// Before init the counts are those getDriverCaps left in the output; afterwards they come from the
// output's channel pools. The total is the driver's own figure in the first case and the sum of
// the two pools in the second.
AUDX_RESULT SystemI::getHardwareChannels(int* num2d, int* num3d, int* total) {
  if (!mInitialised && !mOutput) {
    AUDX_RESULT r = setOutput(mOutputType);
    if (r != AUDX_OK) return r;
  }
  int counts[3] = {};
  if (mInitialised && mOutput) {
    // The device output's own voice pools (none for a software mixer).
    if (mOutput->mChannelPool) counts[0] = mOutput->mChannelPool->mNumChannels;
    if (mOutput->mChannelPool3D) counts[1] = mOutput->mChannelPool3D->mNumChannels;
    counts[2] = counts[0] + counts[1];
  } else if (mOutput) {
    for (int i = 0; i < 3; ++i) counts[i] = mOutput->mHardwareChannels[i];
  }
  if (num2d) *num2d = counts[0];
  if (num3d) *num3d = counts[1];
  if (total) *total = counts[2];
  return AUDX_OK;
}

// ---- Release ----

AUDX_RESULT SystemI::release() {
  {
    // Setting mClosing under the list's lock makes createSound refuse new sounds before the loop
    // below starts emptying the list.
    CriticalSectionHold lock(soundListCrit());
    mClosing = true;
  }
  // Each release waits for its sound's open and completion callback; the
  // sound a parent owns goes with the parent.
  for (;;) {
    // Picks the first sound without a parent and falls back to the first unreleased one when every
    // sound left has a parent. The search restarts from the head each time, since a release can
    // take several sounds off the list.
    SoundI* next = nullptr;
    {
      CriticalSectionHold lock(soundListCrit());
      for (LinkedListNode* n = mSoundHead.next; n != &mSoundHead; n = n->next) {
        SoundI* s = static_cast<SoundI*>(n->data);
        // Sounds already marked released are passed over; otherwise one that stays linked would be
        // chosen again and the loop would not end.
        if (s->mFlags & SoundI::FLAG_RELEASED) continue;
        if (!next) next = s;
        if (!s->mSubSoundParent) {
          next = s;
          break;
        }
      }
    }
    if (!next) break;
    // Called after the list's lock is dropped, because the release may wait for work on another
    // thread.
    next->release(true);
  }
  AUDX_RESULT r = closeEx(false);
  if (r != AUDX_OK) {
    // A system that failed to close accepts new sounds again, though the ones released above stay
    // gone.
    mClosing = false;
    return r;
  }
  if (mInterleaveScratch.references() > 0) mInterleaveScratch.free(__FILE__, __LINE__);
  mSystemNode.removeNode();
  gChannelStateCount.value.fetch_add(1);
  // The object is destroyed and freed by hand, so nothing may touch a member after this line. The
  // node had to leave the list of systems first.
  this->~SystemI();
  AUDX_Memory_Free(this);
  return AUDX_OK;
}

// ---- The handle's forwards ----


AUDX_RESULT System::createSound(const char* name, unsigned int mode, AUDX_CREATESOUNDEXINFO* exinfo, Sound** sound) {
  // Cleared before forwarding, so the caller gets null even if the handle is turned down.
  if (sound) *sound = nullptr;
  return System_Forward(this, [&](SystemI* s) {
    SoundI* made = nullptr;
    // A null `sound` is passed on as null, which leaves the refusal to SystemI::createSound.
    AUDX_RESULT r = s->createSound(name, mode, exinfo, sound ? &made : nullptr);
    if (sound) *sound = reinterpret_cast<Sound*>(made);
    return r;
  });
}
AUDX_RESULT System::setFileSystem(AUDX_FILE_OPENCALLBACK open, AUDX_FILE_CLOSECALLBACK close,
                                  AUDX_FILE_READCALLBACK read, AUDX_FILE_SEEKCALLBACK seek, int blocksize) {
  return System_Forward(this, [&](SystemI* s) { return s->setFileSystem(open, close, read, seek, blocksize); });
}
AUDX_RESULT System::set3DSettings(float doppler, float distancefactor, float rolloff) {
  return System_Forward(this, [&](SystemI* s) { return s->set3DSettings(doppler, distancefactor, rolloff); });
}
AUDX_RESULT System::getNumDrivers(int* count) {
  return System_Forward(this, [&](SystemI* s) { return s->getNumDrivers(count); });
}
AUDX_RESULT System::getDriverInfo(int driver, char* name, int length) {
  return System_Forward(this, [&](SystemI* s) { return s->getDriverInfo(driver, name, length); });
}
AUDX_RESULT System::getDriverCaps(int driver, unsigned int* caps, int* minfrequency, int* maxfrequency,
                                  AUDX_SPEAKERMODE* speakermode) {
  return System_Forward(this,
                        [&](SystemI* s) { return s->getDriverCaps(driver, caps, minfrequency, maxfrequency, speakermode); });
}
AUDX_RESULT System::getHardwareChannels(int* num2d, int* num3d, int* total) {
  return System_Forward(this, [&](SystemI* s) { return s->getHardwareChannels(num2d, num3d, total); });
}
AUDX_RESULT System::setDriver(int driver) {
  return System_Forward(this, [&](SystemI* s) { return s->setDriver(driver); });
}
AUDX_RESULT System::release() {
  // After success the handle no longer names a system and must not be used again.
  return System_Forward(this, [](SystemI* s) { return s->release(); });
}

}  // namespace AUDX
