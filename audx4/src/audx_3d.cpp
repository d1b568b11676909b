// The channel's 3D model: position and velocity around the listeners turn
// into a distance volume (logarithmic, linear or custom rolloff), a cone
// volume and a Doppler pitch; occlusion moves toward its target at 0.002 a
// millisecond. The integer angle of a direction is here too.
#include <cfloat>
#include <cmath>

#include "audx_channelgroupi.h"
#include "audx_channeli.h"
#include "audx_geometry.h"
#include "audx_systemi.h"
#include "audx_voice.h"

namespace AUDX {

// Degrees clockwise from the +y axis: (0, 1) gives 0, (1, 0) 90, (0, -1) 180 and (-1, 0) 270. An
// approximation in fixed point: a ratio of the coordinates stands in for the arc tangent, in units
// where 804 is 45 degrees and 3216 is 180.
int AUDX_Cart2Angle(int x, int y) {
  // Without this test (0, 0) would divide by zero below, as the shifted sum would be 1 >> 10. Any
  // other input leaves a divisor of at least 1.
  if (x == 0 && y == 0) return 0;
  // In 64 bits: x and y x 1024 and their sums fit whatever ints they are.
  const long long X = static_cast<long long>(x) * 1024, Y = static_cast<long long>(y) * 1024;
  const long long ax = (X < 0 ? -X : X) + 1;
  long long d;
  if (Y >= 0) {
    const long long e = (Y - ax) / ((Y + ax) >> 10);
    // For (1, 1): Y is 1024, ax 1025, e is -1 / 2 = 0, so d is 804 and the result 804 * 180 / 3216
    // = 45.
    d = 804 - ((804 * e) >> 10);
  } else {
    const long long e = (Y + ax) / ((ax - Y) >> 10);
    d = 2412 - ((804 * e) >> 10);
  }
  // The ratio uses the size of X alone, so the left half is the right half mirrored: -90 becomes
  // 270 below.
  if (X < 0) d = -d;
  int degrees = static_cast<int>(d * 180 / 3216);
  if (degrees < 0) degrees += 360;
  if (degrees >= 360) degrees -= 360;
  return degrees;
}

int AUDX_Cart2AngleOf(float x, float y) {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0;
  // Far directions are scaled down to a unit square first, so the fixed
  // point stays inside an int.
  const float m = std::fabs(x) > std::fabs(y) ? std::fabs(x) : std::fabs(y);
  if (m > 1.0f) {
    x /= m;
    y /= m;
  }
  // Vectors already inside the unit square are not scaled up, so one whose components are both
  // under 1/256 truncates to (0, 0) and answers 0.
  return AUDX_Cart2Angle(static_cast<int>(x * 256.0f), static_cast<int>(y * 256.0f));
}

namespace {
bool finite(const AUDX_VECTOR& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool differs(const AUDX_VECTOR& a, const AUDX_VECTOR& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }
// A NaN fails both tests and comes back unchanged, so set3DOcclusion refuses it before clamping.
float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
// a - b (b null: a) in double precision, so that finite points far apart
// give a finite difference, and its length as a float (at most the largest).
float differenceOf(const AUDX_VECTOR& a, const AUDX_VECTOR* b, double r[3]) {
  r[0] = static_cast<double>(a.x) - (b ? b->x : 0.0f);
  r[1] = static_cast<double>(a.y) - (b ? b->y : 0.0f);
  r[2] = static_cast<double>(a.z) - (b ? b->z : 0.0f);
  const double d = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  return d < static_cast<double>(FLT_MAX) ? static_cast<float>(d) : FLT_MAX;
}
}  // namespace

// Both vectors are checked before either is stored, so a refused call changes nothing. Values
// equal to the stored ones do not set the dirty flag, which would make calcVolumeAndPitchFor3D
// work again for the same result.
AUDX_RESULT ChannelI::set3DAttributes(const AUDX_VECTOR* position, const AUDX_VECTOR* velocity) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (!is3D()) return AUDX_ERR_NEEDS3D;
  if ((position && !finite(*position)) || (velocity && !finite(*velocity))) return AUDX_ERR_INVALID_VECTOR;
  if (position && differs(*position, mPosition3D)) {
    mPosition3D = *position;
    mFlags |= CHANNEL_3DDIRTY;
    noteEdit();
  }
  if (velocity && differs(*velocity, mVelocity3D)) {
    mVelocity3D = *velocity;
    mFlags |= CHANNEL_3DDIRTY;
    noteEdit();
  }
  return AUDX_OK;
}

AUDX_RESULT ChannelI::get3DAttributes(AUDX_VECTOR* position, AUDX_VECTOR* velocity) const {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (position) *position = mPosition3D;
  if (velocity) *velocity = mVelocity3D;
  return AUDX_OK;
}

AUDX_RESULT ChannelI::set3DMinMaxDistance(float minDistance, float maxDistance) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  // The comparisons are written negated so that a NaN fails them too. Equal distances are
  // accepted; the linear rolloff handles their empty range itself.
  if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance) || !std::isfinite(maxDistance))
    return AUDX_ERR_INVALID_PARAM;
  mMinDistance = minDistance;
  mMaxDistance = maxDistance;
  mFlags |= CHANNEL_3DDIRTY;
  noteEdit();
  return AUDX_OK;
}

// The angles are full cone widths in degrees, not half angles, and inside may not exceed outside;
// the blend between them relies on that order.
AUDX_RESULT ChannelI::set3DConeSettings(float inside, float outside, float outsideVolume) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (!(inside >= 0.0f && inside <= 360.0f) || !(outside >= inside && outside <= 360.0f) ||
      !(outsideVolume >= 0.0f && outsideVolume <= 1.0f))
    return AUDX_ERR_INVALID_PARAM;
  mConeInside = inside;
  mConeOutside = outside;
  mConeOutsideVolume = outsideVolume;
  mFlags |= CHANNEL_3DDIRTY;
  noteEdit();
  return AUDX_OK;
}

// The direction is stored as given. The cone calculation divides by the distance only, so it takes
// this vector to be of unit length.
AUDX_RESULT ChannelI::set3DConeOrientation(const AUDX_VECTOR* orientation) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (!is3D()) return AUDX_ERR_NEEDS3D;
  if (!orientation) return AUDX_ERR_INVALID_PARAM;
  if (!finite(*orientation)) return AUDX_ERR_INVALID_VECTOR;
  mConeOrientation = *orientation;
  mFlags |= CHANNEL_3DDIRTY;
  noteEdit();
  return AUDX_OK;
}

// The host's own occlusion, held apart from the values updateOcclusion moves, so neither
// overwrites the other.
AUDX_RESULT ChannelI::set3DOcclusion(float direct, float reverb) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (std::isnan(direct) || std::isnan(reverb)) return AUDX_ERR_INVALID_FLOAT;
  mUserDirectOcclusion = clamp01(direct);
  mUserReverbOcclusion = clamp01(reverb);
  _applyVolume();
  return updatePosition();
}

// With setTarget the target follows the value, so updateOcclusion has nothing left to move.
// Without it the target stays, as each gradual step needs.
AUDX_RESULT ChannelI::set3DOcclusionInternal(float direct, float reverb, bool setTarget) {
  if (!mVoice[0]) return AUDX_ERR_INVALID_HANDLE;
  if (!is3D()) return AUDX_ERR_NEEDS3D;
  mDirectOcclusion = clamp01(direct);
  mReverbOcclusion = clamp01(reverb);
  if (setTarget) {
    mTargetDirectOcclusion = mDirectOcclusion;
    mTargetReverbOcclusion = mReverbOcclusion;
  }
  _applyVolume();
  return updatePosition();
}

namespace {
// `value` moved toward `target` by at most `step`.
float occlusionToward(float value, float target, float step) {
  if (value < target) return value + step < target ? value + step : target;
  return value - step > target ? value - step : target;
}
}  // namespace

// Finds the target occlusion, then moves the current one toward it. With `now` the line test runs
// here and the value jumps to the target; otherwise the position is queued for the geometry thread
// and a result is picked up from the channel's slot. Only the first listener is tested.
AUDX_RESULT ChannelI::updateOcclusion(int deltaMs, bool now) {
  if (!is3D() || !mSystem || (mVoice[0]->mMode & AUDX_3D_IGNOREGEOMETRY)) return AUDX_OK;
  SystemI* sys = mSystem;
  GeometryMgr& geometry = sys->mGeometry;
  const AUDX_LISTENER& listener = sys->mListener[0];
  bool arrived = false;
  if (geometry.hasGeometry() && ((mFlags & CHANNEL_3DDIRTY) || listener.moved || geometry.mChanged || now)) {
    AUDX_VECTOR at = mPosition3D;
    // A head-relative position is an offset from the listener, while the line test needs a world
    // position.
    if (mVoice[0]->mMode & AUDX_3D_HEADRELATIVE)
      at = {at.x + listener.position.x, at.y + listener.position.y, at.z + listener.position.z};
    if (now) {
      AUDX_RESULT r = geometry.lineTestAll(listener.position, at, &mTargetDirectOcclusion, &mTargetReverbOcclusion);
      if (r != AUDX_OK) return r;
      arrived = true;
    } else {
      geometry.mThread.enqueue(index(), mHandleCurrent, at);
    }
  }
  if (!now) {
    const OcclusionThread::Slot* slot = geometry.mThread.retrieveOcclusion(index());
    // Slots go by channel index, which is reused, so a result for an earlier handle must not reach
    // the present sound.
    if (slot && slot->handle == mHandleCurrent) {
      mTargetDirectOcclusion = slot->direct;
      mTargetReverbOcclusion = slot->reverb;
      arrived = true;
    }
  }
  // The callback gets the addresses of the targets before the step below, so what it writes there
  // is what the occlusion moves toward.
  if (arrived && mCallback) mCallback(handle(), 3, &mTargetDirectOcclusion, &mTargetReverbOcclusion);
  if (mDirectOcclusion == mTargetDirectOcclusion && mReverbOcclusion == mTargetReverbOcclusion) return AUDX_OK;
  // A negative step would move the values away from their targets.
  if (!now && deltaMs <= 0) return AUDX_OK;
  // A full swing takes half a second.
  const float step = now ? 1.0f : static_cast<float>(deltaMs) * 0.002f;
  return set3DOcclusionInternal(occlusionToward(mDirectOcclusion, mTargetDirectOcclusion, step),
                                occlusionToward(mReverbOcclusion, mTargetReverbOcclusion, step), false);
}

// Works in locals and stores the volumes and pitch after the loop; only mDistance is written on
// the way. The dirty flag is not cleared here.
AUDX_RESULT ChannelI::calcVolumeAndPitchFor3D(int deltaMs) {
  if (!is3D() || !mSystem) return AUDX_OK;
  SystemI* sys = mSystem;
  const unsigned int mode = mVoice[0]->mMode;
  const bool headRelative = (mode & AUDX_3D_HEADRELATIVE) != 0;
  const bool rightHanded = (sys->mInitFlags & 0x2) != 0;
  float distanceVolume = mDistanceVolume, coneVolume = mConeVolume, pitch = 1.0f;
  float nearest = INFINITY;
  bool changed = false;
  for (int li = 0; li < sys->mNumListeners; ++li) {
    const AUDX_LISTENER& l = sys->mListener[li];
    if (!(mFlags & CHANNEL_3DDIRTY) && !l.moved) return AUDX_OK;
    changed = true;
    const float d = sys->mDopplerScale * mDopplerLevel;
    double r[3];
    const float dist = differenceOf(mPosition3D, headRelative ? nullptr : &l.position, r);
    // The cone orientation's z is flipped as well, so the two signs cancel in the dot product;
    // change both or neither.
    if (rightHanded) r[2] = -r[2];
    // The nearest listener decides distance and cone volume; on a tie the earlier one stays.
    if (dist < nearest) {
      mDistance = dist;
      float v = distanceVolume;
      if ((mode & AUDX_3D_CUSTOMROLLOFF) && (!mRolloffPoints || mNumRolloffPoints <= 0)) {
        v = 1.0f;
      } else if (mode & AUDX_3D_CUSTOMROLLOFF) {
        const AUDX_VECTOR* p = mRolloffPoints;
        const int n = mNumRolloffPoints;
        if (dist >= p[n - 1].x) {
          v = p[n - 1].y;
        } else {
          for (int i = 1; i < n; ++i)
            if (p[i - 1].x <= dist && dist < p[i].x) {
              // Points (10, 1) and (20, 0.5) at distance 15 give t = 0.5 and a volume of 0.75. The
              // test above ensures that the divisor is above zero.
              const float t = (dist - p[i - 1].x) / (p[i].x - p[i - 1].x);
              v = t * p[i].y + (1 - t) * p[i - 1].y;
              break;
            }
        }
        v = clamp01(v);
      } else {
        float dd = dist > mMaxDistance ? mMaxDistance : dist;
        if (dd < mMinDistance) dd = mMinDistance;
        if (mode & AUDX_3D_LINEARROLLOFF) {
          const float range = mMaxDistance - mMinDistance;
          // With distances 10 and 110, a source at 60 gets 0.5.
          v = range <= 0.0f ? 1.0f : clamp01((mMaxDistance - dd) / range);
        } else {
          // Only the part beyond the minimum distance is scaled: minimum 10, distance 30 and scale
          // 2 give 50, so a volume of 0.2 instead of 0.33.
          if (dd > mMinDistance && sys->mRolloffScale != 1.0f) dd = mMinDistance + sys->mRolloffScale * (dd - mMinDistance);
          // Keeps a minimum distance of 0 from dividing 0 by 0 at the listener.
          if (dd < 1e-6f) dd = 1e-6f;
          v = clamp01(mMinDistance / dd);
        }
      }
      distanceVolume = v;
      if (mConeOutside < 360.0f || mConeInside < 360.0f) {
        float angle = 0.0f;
        // A source exactly at the listener has no direction; it counts as angle 0, which also
        // avoids dividing by a zero length.
        if (dist > 0.0f) {
          AUDX_VECTOR o = mConeOrientation;
          if (rightHanded) o.z = -o.z;
          const double len = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
          double c = -(o.x * r[0] + o.y * r[1] + o.z * r[2]) / len;
          // Rounding can push the cosine just past 1, where acos would give NaN.
          c = c < -1.0 ? -1.0 : c > 1.0 ? 1.0 : c;
          // Doubled to match the full widths of the settings: a listener 45 degrees off the axis
          // is at 90. With inside 60, outside 120 and outside volume 0.2, t is 0.5 and the cone
          // volume 0.6.
          angle = 2.0f * static_cast<float>(std::acos(c)) * 57.29578f;
        }
        if (angle < mConeInside) {
          coneVolume = 1.0f;
        } else if (angle < mConeOutside) {
          const float t = (angle - mConeInside) / (mConeOutside - mConeInside);
          coneVolume = (1 - t) + t * mConeOutsideVolume;
        } else {
          coneVolume = mConeOutsideVolume;
        }
      }
      nearest = dist;
    }
    // Several listeners would each need their own pitch, so with more than one it stays 1.
    if (d > 0.0f && sys->mNumListeners == 1) {
      // The velocities, not the change since the last update, are traced back over dt, so a source
      // moved without a velocity has no Doppler shift.
      const float dt = deltaMs >= 1 && deltaMs <= 1000 ? static_cast<float>(deltaMs) / 1000.0f : 1.0f;
      const AUDX_VECTOR p0 = {mPosition3D.x - dt * mVelocity3D.x, mPosition3D.y - dt * mVelocity3D.y,
                              mPosition3D.z - dt * mVelocity3D.z};
      const AUDX_VECTOR l0 = {l.position.x - dt * l.velocity.x, l.position.y - dt * l.velocity.y,
                              l.position.z - dt * l.velocity.z};
      double r0[3];
      const float previous = differenceOf(p0, headRelative ? nullptr : &l0, r0);
      const double c = 340.0 * sys->mDistanceFactor;
      // Receding at 34 units a second, with all scales 1, gives (340 - 34) / 340 = 0.9;
      // approaching raises the pitch.
      const double q = (c - d * (static_cast<double>(mDistance) - previous) / dt) / c;
      pitch = std::isnan(q) ? 1.0f : q > FLT_MAX ? FLT_MAX : static_cast<float>(q);
    }
    // Receding faster than sound makes the quotient negative; the pitch is held just above zero.
    if (pitch < 1e-6f) pitch = 1e-6f;
  }
  if (!changed) return AUDX_OK;
  mDistanceVolume = distanceVolume;
  mConeVolume = coneVolume;
  mDopplerPitch = pitch;
  return AUDX_OK;
}

}  // namespace AUDX
