// Reverb instances: clamped properties, the SFX reverb unit made on first
// need and fed the changed parameters, and the distance fall-off.
#include "audx_reverbi.h"

#include <cmath>
#include <cstring>

#include "audx_dspconnectioni.h"
#include "audx_dspi.h"
#include "audx_effects.h"
#include "audx_memory.h"
#include "audx_pluginfactory.h"
#include "audx_systemi.h"

namespace AUDX {

namespace {
// Both limits are allowed values: with -1 and 25, an input of 30 becomes 25 and 25 stays as it is.
template <class T>
T clampTo(T v, T lo, T hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

// The property that feeds each SFX reverb parameter 1..14.
float parameterOf(const AUDX_REVERB_PROPERTIES& p, int index) {
  // The case numbers are the unit's own parameter indices, so they must not be reordered. Callers
  // keep to 1..14; the default branch serves 14. Parameter 0 has no property and is set in
  // createDSP.
  switch (index) {
    case 1: return static_cast<float>(p.Room);
    case 2: return static_cast<float>(p.RoomHF);
    case 3: return p.RoomRolloffFactor;
    case 4: return p.DecayTime;
    case 5: return p.DecayHFRatio;
    case 6: return static_cast<float>(p.Reflections);
    case 7: return p.ReflectionsDelay;
    case 8: return static_cast<float>(p.Reverb);
    case 9: return p.ReverbDelay;
    case 10: return p.Diffusion;
    case 11: return p.Density;
    case 12: return p.HFReference;
    case 13: return static_cast<float>(p.RoomLF);
    default: return p.LFReference;
  }
}
}  // namespace

// Environment -1 is what _applyActivity tests for, and Room at -10000 is the lowest level
// setProperties admits. Fields not named here, such as Diffusion, Density and EchoDepth, stay 0
// from the initialization.
AUDX_REVERB_PROPERTIES ReverbI::offPreset(int instance) {
  AUDX_REVERB_PROPERTIES p{};
  p.Instance = instance;
  p.Environment = -1;
  p.EnvSize = 7.5f;
  p.EnvDiffusion = 1.0f;
  p.Room = -10000;
  p.RoomHF = -10000;
  p.RoomLF = 0;
  p.DecayTime = 1.0f;
  p.DecayHFRatio = 1.0f;
  p.DecayLFRatio = 1.0f;
  p.Reflections = -2602;
  p.ReflectionsDelay = 0.007f;
  p.Reverb = 200;
  p.ReverbDelay = 0.011f;
  p.EchoTime = 0.25f;
  p.ModulationTime = 0.25f;
  p.AirAbsorptionHF = -5.0f;
  p.HFReference = 5000.0f;
  p.LFReference = 250.0f;
  p.Flags = 0x33F;
  return p;
}

// The node points back to its reverb, so a walk over the list it is linked into can get from node
// to object.
ReverbI::ReverbI() { mNode.data = this; }

// Stands in for a channel's properties wherever no table entry exists; the fields not set here are
// 0.
AUDX_REVERB_CHANNELPROPERTIES ReverbI::channelDefaults() {
  AUDX_REVERB_CHANNELPROPERTIES p{};
  p.occlusionLFRatio = 0.25f;
  p.occlusionRoomRatio = 1.5f;
  p.occlusionDirectRatio = 1.0f;
  p.exclusionLFRatio = 1.0f;
  p.airAbsorptionFactor = 1.0f;
  p.flags = 0x17;
  return p;
}

// Reading never allocates: until setChanProperties has made the table, or for a channel past its
// end, the defaults are returned.
AUDX_RESULT ReverbI::getChanProperties(int instance, int channel, AUDX_REVERB_CHANNELPROPERTIES* properties) const {
  if (instance < 0 || instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  if (!properties || !mSystem || channel < 0 || channel >= mSystem->numChannels()) return AUDX_ERR_INVALID_PARAM;
  const Instance& inst = mInstance[instance];
  *properties = inst.channels && channel < inst.channelCount ? inst.channels[channel] : channelDefaults();
  return AUDX_OK;
}

AUDX_RESULT ReverbI::setChanProperties(int instance, int channel, const AUDX_REVERB_CHANNELPROPERTIES* properties) {
  if (instance < 0 || instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  if (!properties || !mSystem || channel < 0 || channel >= mSystem->numChannels()) return AUDX_ERR_INVALID_PARAM;
  Instance& inst = mInstance[instance];
  // The table is made on first use and again when the system has more channels than it covers.
  // Going from 32 to 64 copies entries 0..31 and gives 32..63 the defaults. The old table is freed
  // only once the new one is filled, so a failed allocation loses nothing.
  if (!inst.channels || inst.channelCount < mSystem->numChannels()) {
    unsigned int bytes = 0;
    if (!Memory_TableBytes(mSystem->numChannels(), sizeof(AUDX_REVERB_CHANNELPROPERTIES), &bytes))
      return AUDX_ERR_MEMORY;
    auto* table = static_cast<AUDX_REVERB_CHANNELPROPERTIES*>(AUDX_Memory_Alloc(bytes));
    if (!table) return AUDX_ERR_MEMORY;
    for (int i = 0; i < mSystem->numChannels(); ++i)
      table[i] = inst.channels && i < inst.channelCount ? inst.channels[i] : channelDefaults();
    if (inst.channels) AUDX_Memory_Free(inst.channels);
    inst.channels = table;
    inst.channelCount = mSystem->numChannels();
  }
  AUDX_REVERB_CHANNELPROPERTIES& p = inst.channels[channel];
  p = *properties;
  // Bits 4 to 7 name the instance, and whatever the caller put there is replaced by the one bit of
  // this instance: flags 0x17 set on instance 2 are stored as 0x47.
  p.flags = (p.flags & ~0xF0u) | (0x10u << instance);
  return AUDX_OK;
}

AUDX_RESULT ReverbI::resetChanProperties(int instance, int channel) {
  if (instance < 0 || instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  Instance& inst = mInstance[instance];
  // Without a table entry the channel already reads as defaults, so there is nothing to do and a
  // channel out of range is no error.
  if (!inst.channels || channel < 0 || channel >= inst.channelCount) return AUDX_OK;
  inst.channels[channel] = channelDefaults();
  inst.channels[channel].flags = 0x10u << instance;
  return AUDX_OK;
}

// Counts, per instance, the channel table, the unit and the connections on the unit's input side.
AUDX_RESULT ReverbI::getMemoryUsedImpl(MemoryTracker* tracker) {
  for (const Instance& inst : mInstance) {
    if (inst.channels)
      MemoryTracker::add(tracker, 18,
                         static_cast<unsigned int>(inst.channelCount) * sizeof(AUDX_REVERB_CHANNELPROPERTIES));
    if (!inst.unit) continue;
    AUDX_RESULT r = inst.unit->getMemoryUsed(tracker);
    if (r != AUDX_OK) return r;
    for (LinkedListNode* n = inst.unit->mInputHead.next; n != &inst.unit->mInputHead; n = n->next) {
      r = static_cast<DSPConnectionI*>(n->data)->getMemoryUsed(tracker);
      if (r != AUDX_OK) return r;
    }
  }
  return AUDX_OK;
}

AUDX_RESULT ReverbI::getMemoryUsed(MemoryTracker* tracker) {
  return getMemoryUsedOnce(mCounted, tracker, [this](MemoryTracker* t) { return getMemoryUsedImpl(t); });
}

// Releasing first drops the units and channel tables of an earlier setup. The instances then get
// the off preset, which without a unit is merely stored. A failure does not stop the loop; the
// first one is returned.
AUDX_RESULT ReverbI::init(SystemI* system, bool is3D, AUDX_REVERB_MODE mode) {
  release(false);
  mMode = mode;
  mSystem = system;
  AUDX_RESULT r = AUDX_OK;
  for (int i = 0; i < kInstances; ++i) {
    AUDX_REVERB_PROPERTIES p = offPreset(i);
    AUDX_RESULT ri = setProperties(&p);
    if (r == AUDX_OK) r = ri;
  }
  mPosition[0] = mPosition[1] = mPosition[2] = 0.0f;
  mMinDistance = mMaxDistance = 0.0f;
  m3D = is3D;
  // Only the system's own two reverbs start with this set; for others setDisableIfNoEnvironment
  // decides.
  if (system && (this == &system->mReverbGlobal || this == &system->mReverb3D)) mDisableIfNoEnvironment = true;
  return r;
}

// Needs inst.unit to exist, which callers check. A reverb without an environment runs only while a
// 3D reverb is active; otherwise the unit is on.
void ReverbI::_applyActivity(Instance& inst) {
  if (mDisableIfNoEnvironment && inst.properties.Environment == -1) {
    const bool active = m3DReverbActive;
    const bool was = (inst.unit->flags() & DSPI::kFlagActive) != 0;
    inst.unit->setActive(active);
    // Reset happens only on the step from active to inactive, so repeated calls on an idle unit do
    // not reset it again.
    if (was && !active) inst.unit->reset();
  } else {
    inst.unit->setActive(true);
  }
}

// Out-of-range values are clamped, not refused: a DecayTime of 50 is stored as 20. Only a null
// pointer or a bad instance is an error before the unit is reached.
AUDX_RESULT ReverbI::setProperties(const AUDX_REVERB_PROPERTIES* in) {
  if (!in) return AUDX_ERR_INVALID_PARAM;
  if (in->Instance < 0 || in->Instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  Instance& inst = mInstance[in->Instance];
  // Kept before the store below, because the loop at the end compares old and new values.
  const AUDX_REVERB_PROPERTIES old = inst.properties;
  AUDX_REVERB_PROPERTIES p = *in;
  p.Environment = clampTo(p.Environment, -1, 25);
  p.EnvSize = clampTo(p.EnvSize, 1.0f, 100.0f);
  p.EnvDiffusion = clampTo(p.EnvDiffusion, 0.0f, 1.0f);
  p.Room = clampTo(p.Room, -10000, 0);
  p.RoomHF = clampTo(p.RoomHF, -10000, 0);
  p.RoomLF = clampTo(p.RoomLF, -10000, 0);
  p.DecayTime = clampTo(p.DecayTime, 0.1f, 20.0f);
  p.DecayHFRatio = clampTo(p.DecayHFRatio, 0.1f, 2.0f);
  p.DecayLFRatio = clampTo(p.DecayLFRatio, 0.1f, 2.0f);
  p.Reflections = clampTo(p.Reflections, -10000, 1000);
  p.ReflectionsDelay = clampTo(p.ReflectionsDelay, 0.0f, 0.3f);
  p.Reverb = clampTo(p.Reverb, -10000, 2000);
  p.ReverbDelay = clampTo(p.ReverbDelay, 0.0f, 0.1f);
  p.EchoTime = clampTo(p.EchoTime, 0.075f, 0.25f);
  p.EchoDepth = clampTo(p.EchoDepth, 0.0f, 1.0f);
  p.ModulationTime = clampTo(p.ModulationTime, 0.04f, 4.0f);
  p.ModulationDepth = clampTo(p.ModulationDepth, 0.0f, 1.0f);
  p.AirAbsorptionHF = clampTo(p.AirAbsorptionHF, -100.0f, 0.0f);
  p.HFReference = clampTo(p.HFReference, 1000.0f, 20000.0f);
  p.LFReference = clampTo(p.LFReference, 20.0f, 1000.0f);
  p.RoomRolloffFactor = clampTo(p.RoomRolloffFactor, 0.0f, 10.0f);
  p.Diffusion = clampTo(p.Diffusion, 0.0f, 100.0f);
  p.Density = clampTo(p.Density, 0.0f, 100.0f);
  inst.properties = p;
  // Without a unit the stored properties are enough: createDSP sends them when it makes one.
  if (!inst.unit) return AUDX_OK;
  _applyActivity(inst);
  for (int i = 1; i <= 14; ++i) {
    const float v = parameterOf(p, i);
    // Only changed parameters reach the unit: moving Room from -1000 to -500 sends parameter 1 and
    // nothing else.
    if (v == parameterOf(old, i)) continue;
    AUDX_RESULT r = inst.unit->setParameter(i, v);
    if (r != AUDX_OK) return r;
  }
  return AUDX_OK;
}

// The struct is input as well as output: its Instance picks the source and is read before
// everything is overwritten. The values returned are the clamped ones.
AUDX_RESULT ReverbI::getProperties(AUDX_REVERB_PROPERTIES* properties) const {
  if (!properties) return AUDX_ERR_INVALID_PARAM;
  if (properties->Instance < 0 || properties->Instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  *properties = mInstance[properties->Instance].properties;
  return AUDX_OK;
}

// Does nothing if the instance already has its unit, so it can be called whenever one is needed.
// The unit type is searched for among the registered effects, and finding none gives
// AUDX_ERR_PLUGIN_MISSING.
AUDX_RESULT ReverbI::createDSP(int instance) {
  if (instance < 0 || instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  if (!mSystem) return AUDX_ERR_INITIALIZATION;
  Instance& inst = mInstance[instance];
  if (inst.unit) return AUDX_OK;
  PluginFactory* f = mSystem->mPluginFactory;
  if (!f) return AUDX_ERR_PLUGIN_MISSING;
  int count = 0;
  f->getNumDSPs(&count);
  for (int i = 0; i < count; ++i) {
    unsigned int handle = 0;
    AUDX_DSP_DESCRIPTION_EX* d = nullptr;
    f->getDSPHandle(i, &handle);
    if (f->getDSP(handle, &d) != AUDX_OK || d->type != AUDX_DSP_TYPE_SFXREVERB) continue;
    // A copy is changed because the description belongs to the factory, and writing the channel
    // count into it would affect later units made from it.
    AUDX_DSP_DESCRIPTION_EX copy = *d;
    copy.channels = mSystem->mOutputChannels;
    AUDX_RESULT r = mSystem->createDSP(&copy, &inst.unit);
    if (r != AUDX_OK) return r;
    // The unit renders only the reverberated signal; its parameters follow
    // the instance's properties from here on.
    r = inst.unit->setParameter(0, -10000.0f);
    // The full set is sent once here, since setProperties later passes on differences only.
    for (int k = 1; r == AUDX_OK && k <= 14; ++k) r = inst.unit->setParameter(k, parameterOf(inst.properties, k));
    return r;
  }
  return AUDX_ERR_PLUGIN_MISSING;
}

// The unit is disconnected before it is released. The pointer is cleared only when both steps
// succeed, so after a failure the call can be repeated.
AUDX_RESULT ReverbI::releaseDSP(int instance) {
  if (instance < 0 || instance >= kInstances) return AUDX_ERR_REVERB_INSTANCE;
  Instance& inst = mInstance[instance];
  if (!inst.unit) return AUDX_OK;
  AUDX_RESULT r = inst.unit->disconnectFrom(nullptr, nullptr);
  if (r == AUDX_OK) r = inst.unit->release(true);
  if (r == AUDX_OK) inst.unit = nullptr;
  return r;
}

// A null position keeps the old one while the distances are still replaced. The fade range is
// taken as given, not worked out from the two distances.
void ReverbI::set3DAttributes(const float position[3], float minDistance, float maxDistance, float fadeRange) {
  if (position) std::memcpy(mPosition, position, sizeof(mPosition));
  mMinDistance = minDistance;
  mMaxDistance = maxDistance;
  mFadeRange = fadeRange;
}

// Without 3D, without a listener or within the minimum distance both gains are 1. With minimum 10,
// maximum 30 and fade range 20, a distance of 20 gives t = 0.5, a gain of 10^-1.5 = 0.032 and a
// linear gain of 0.5.
void ReverbI::calculateDistanceGain(const float listener[3], float* gain, float* linearGain) const {
  float g = 1.0f, lg = 1.0f;
  if (m3D && listener) {
    const float dx = listener[0] - mPosition[0], dy = listener[1] - mPosition[1], dz = listener[2] - mPosition[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The second test keeps the full gain within the minimum distance even if the maximum is no
    // larger: with both at 0, a listener exactly at the position still gets 1.
    if (d >= mMaxDistance && d > mMinDistance) {
      g = lg = 0.0f;
    } else if (d > mMinDistance && mFadeRange > 0.0f) {
      const float t = (d - mMinDistance) / mFadeRange;
      g = static_cast<float>(std::pow(10.0, -3.0 * static_cast<double>(t)));
      lg = 1.0f - t;
    }
  }
  if (gain) *gain = g;
  if (linearGain) *linearGain = lg;
}

// Setting the same properties again sends no parameters, as none differ; its purpose is the
// _applyActivity call inside, which applies the new flag to existing units.
AUDX_RESULT ReverbI::setDisableIfNoEnvironment(bool disable) {
  mDisableIfNoEnvironment = disable;
  AUDX_RESULT r = AUDX_OK;
  for (Instance& inst : mInstance) {
    const AUDX_REVERB_PROPERTIES p = inst.properties;
    r = setProperties(&p);
  }
  return r;
}

namespace {
// Levels are logarithmic, so they are turned into linear amounts before being added: 0 gives 1 and
// -1000 gives 0.135. reverbLevelOf inverts this, 500 being 1 / 0.002.
float reverbLevelSum(int level) { return std::exp(0.002f * static_cast<float>(level)); }
int reverbLevelOf(float sum, float factor) {
  const float mean = sum * factor;
  // Levels 0 and -1000 with weight 1 each and factor 0.5 have a mean of 0.568, which comes back as
  // -282, not the -500 of a plain average. An empty sum has no logarithm and becomes the lowest
  // level.
  return mean > 0.0f ? static_cast<int>(0.5f + 500.0f * std::log(mean)) : -10000;
}
}  // namespace

// Adds one reverb's weighted share, so the sum must start zeroed. The totals are not normalized
// here; factorProps does that with its factor, the inverse of the total weight for a true mean.
void ReverbI::sumProps(AUDX_REVERB_STDPROPERTIES* sum, const AUDX_REVERB_PROPERTIES* p, float weight) {
  sum->room += weight * reverbLevelSum(p->Room);
  sum->roomHF += weight * reverbLevelSum(p->RoomHF);
  sum->roomLF += weight * reverbLevelSum(p->RoomLF);
  sum->reflections += weight * reverbLevelSum(p->Reflections);
  sum->reverb += weight * reverbLevelSum(p->Reverb);
  sum->decayTime += weight * p->DecayTime;
  sum->decayHFRatio += weight * p->DecayHFRatio;
  sum->reflectionsDelay += weight * p->ReflectionsDelay;
  sum->reverbDelay += weight * p->ReverbDelay;
  sum->roomRolloff += weight * p->RoomRolloffFactor;
  sum->diffusion += weight * p->Diffusion;
  sum->density += weight * p->Density;
  // Frequencies are summed as logarithms, and one that is not positive has none and is left out.
  if (p->HFReference > 0.0f) sum->logHFReference += weight * std::log(p->HFReference);
  if (p->LFReference > 0.0f) sum->logLFReference += weight * std::log(p->LFReference);
}

// Adds to the room level alone, in a field of its own that factorProps joins with the full sum.
void ReverbI::sumRoomProps(AUDX_REVERB_STDPROPERTIES* sum, const AUDX_REVERB_PROPERTIES* p, float weight) {
  sum->roomOnly += weight * reverbLevelSum(p->Room);
}

// Fields that are not blended end as 0, Instance and Environment among them. The result therefore
// names instance 0 until the caller changes it, and it counts as having an environment, since only
// -1 means none.
void ReverbI::factorProps(AUDX_REVERB_PROPERTIES* p, const AUDX_REVERB_STDPROPERTIES* sum, float factor) {
  *p = AUDX_REVERB_PROPERTIES{};
  // The mean is taken inside the logarithm: one reverb of any weight blends
  // back to its own levels.
  p->Room = reverbLevelOf(sum->room + sum->roomOnly, factor);
  p->RoomHF = reverbLevelOf(sum->roomHF, factor);
  p->RoomLF = reverbLevelOf(sum->roomLF, factor);
  p->Reflections = reverbLevelOf(sum->reflections, factor);
  p->Reverb = reverbLevelOf(sum->reverb, factor);
  p->DecayTime = factor * sum->decayTime;
  p->DecayHFRatio = factor * sum->decayHFRatio;
  p->ReflectionsDelay = factor * sum->reflectionsDelay;
  p->ReverbDelay = factor * sum->reverbDelay;
  p->RoomRolloffFactor = factor * sum->roomRolloff;
  p->Diffusion = factor * sum->diffusion;
  p->Density = factor * sum->density;
  // Gives the geometric mean: 1000 and 4000 in equal parts blend to 2000.
  p->HFReference = std::exp(factor * sum->logHFReference);
  p->LFReference = std::exp(factor * sum->logLFReference);
}

// Goes on through failures so that the remaining instances are still released, and returns the
// first error. The channel tables are freed even if a unit could not be. The object itself is not
// deleted, and init can set it up again.
AUDX_RESULT ReverbI::release(bool) {
  AUDX_RESULT first = AUDX_OK;
  for (int i = 0; i < kInstances; ++i) {
    AUDX_RESULT r = releaseDSP(i);
    if (first == AUDX_OK) first = r;
    if (mInstance[i].channels) AUDX_Memory_Free(mInstance[i].channels);
    mInstance[i].channels = nullptr;
    mInstance[i].channelCount = 0;
  }
  mNode.removeNode();
  return first;
}

}  // namespace AUDX
