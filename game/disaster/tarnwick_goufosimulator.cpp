// The saucer's instruction machine, its flight and the group that owns saucers.
#include "game/disaster/tarnwick_goufosimulator.h"

#include <cmath>

#include "game/city/tarnwick_gocity.h"
#include "game/core/Tarnwick.h"
#include "game/core/tarnwick_random.h"
#include "game/disaster/tarnwick_godisasterlayer.h"
#include "game/disaster/tarnwick_goufodisastermanager.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_godynamicoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "math/Math.h"
#include "platform/event/GlobalEventManager.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

HX_CLASS_IMPL_EX(goUFOSimulator, "goUFOSimulator", &Tarnwick::s_typeInfo, &goDisasterSimulator::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(goUFOGroupSimulator, "goUFOGroupSimulator", &Tarnwick::s_typeInfo,
                 &goDisasterSimulator::s_typeInfo, HX_ALLOC, 0) {}

// The constructor appends a saucer and Shutdown takes it out again, so the list holds saucers
// built but not yet shut down. A saucer that has left or vanished is gone from here even while its
// group still keeps the object.
List<goUFOSimulator*, 0> goUFOSimulator::allUFOsArray;

namespace {
const e_SoundId kRaroUfoVaporizeBuilding = static_cast<e_SoundId>(32);

// These three helpers stay usable without a city: the layer is then null and the map has zero
// cells.
goDisasterLayer* disasterLayer() { return g_city ? g_city->GetDisasterLayer() : nullptr; }
uint32_t cellsX() { return g_city ? g_city->CellCountX() : 0; }
uint32_t cellsZ() { return g_city ? g_city->CellCountZ() : 0; }

// The vertex altitude x 256 under the world point (x, z), read on the map.
int32_t altitudeAt(int32_t x, int32_t z) {
  goTerrainLayer* terrain = g_city ? g_city->GetTerrainLayer() : nullptr;
  if (!terrain) return 0;
  // World units become vertex indices by dividing by 256. The upper clamp is the cell count
  // itself, not one less, because a map n cells wide has n + 1 vertices along that side. An x of
  // 700 reads vertex 2, and an altitude of 20 there comes back as 5120.
  int32_t cx = x / 256, cz = z / 256;
  cx = cx < 0 ? 0 : (cx > int32_t(cellsX()) ? int32_t(cellsX()) : cx);
  cz = cz < 0 ? 0 : (cz > int32_t(cellsZ()) ? int32_t(cellsZ()) : cz);
  uint8_t a = 0;
  terrain->GetVertexAltitude(uint32_t(cx), uint32_t(cz), a);
  return int32_t(a) * 256;
}
int32_t altitudeAt(float x, float z) { return altitudeAt(int32_t(x), int32_t(z)); }

goUFODisasterManager* ufoManager() {
  goDisasterLayer* layer = disasterLayer();
  return layer ? hxCast<goUFODisasterManager>(layer->GetDisasterManager(kGZDISASTERID_UFO)) : nullptr;
}

// The coordinate type takes the height last, whereas Vec3f keeps it in y, so y and z change places
// here.
cTW3CityCoord coordOf(const Vec3f& p) { return cTW3CityCoord(int32_t(p.x), int32_t(p.z), int32_t(p.y)); }
}  // namespace

// Building a saucer only enters it in allUFOsArray. It has no sprite and gets no place in the
// disaster layer until Init runs.
goUFOSimulator::goUFOSimulator()
    : mPosition{0.0f, 0.0f, 0.0f}, mbRegistered(false), mbArmed(true), mbHasInstruction(false), mFrame(0),
      mFrameCount(5), mLevel(0), mWanderCount(0), mExtra(0), mFrameStep(1), mDestination{0.0f, 0.0f, 0.0f},
      mVelocity{0.0f, 0.0f, 0.0f}, mSpeed(2.6f), mAlpha(1.0f), mClock(0), mLastFrameTime(0), mFramePeriod(100000),
      mNextShotTime(0), mVisual(nullptr), mGroup(nullptr) {
  allUFOsArray.append(this);
}

// Shutdown frees a beam only for a saucer still registered, and only the front one. The loop then
// covers the whole queue, and _destroyBeam skips instructions whose beam is already null.
goUFOSimulator::~goUFOSimulator() {
  Shutdown();
  for (InstructionData& in : mInstructions) _destroyBeam(in);
  mInstructions.clear();
}

// The delay is in microseconds and shrinks by an eighth per level. Level 0 gives 10 to 20 seconds,
// level 4 gives 5 to 10 seconds, and level 8 would give none.
uint32_t goUFOSimulator::_shotDelay() const {
  return uint32_t(((8 - mLevel) * RandomSint32RangeUniform(10000000, 20000000, Math::mtState)) >> 3);
}

bool goUFOSimulator::Init(const Vec3f& position, bool armed, int level, int8_t extra) {
  mPosition = position;
  mLevel = int8_t(level);
  mExtra = extra;
  mbArmed = armed;
  // Only x is tested for the marker -1; y and z are then overwritten whatever they held. The
  // random height lies 20 to 100 altitude steps above the ground, since 5120 / 256 = 20.
  if (position.x == -1.0f) {
    mPosition.x = float(RandomDoubleRangeUniform(0.0, double(cellsX()) * 256.0 - 256.0, Math::mtState));
    mPosition.z = float(RandomDoubleRangeUniform(0.0, double(cellsZ()) * 256.0 - 256.0, Math::mtState));
    const double a = altitudeAt(mPosition.x, mPosition.z);
    mPosition.y = float(RandomDoubleRangeUniform(a + 5120.0, a + 25600.0, Math::mtState));
  } else {
    // A given position is kept unless it lies below the terrain, in which case the saucer is
    // lifted to 20 to 40 steps above it.
    const int32_t a = altitudeAt(mPosition.x, mPosition.z);
    if (a > int32_t(mPosition.y)) mPosition.y = float(RandomDoubleRangeUniform(a + 5120.0, a + 10240.0, Math::mtState));
  }
  mFrameStep = RandomBool(Math::mtState) ? 1 : -1;
  GenerateNewRandomDestinationPosition();
  // The cast to unsigned turns a negative coordinate into a huge number, so one comparison per
  // axis catches both edges of the map.
  if (uint32_t(int32_t(mPosition.x)) >= cellsX() * 256u || uint32_t(int32_t(mPosition.z)) >= cellsZ() * 256u) {
    TW_LOG_ERROR("^RBeing initialized outside valid bounds. Moving self.^^\f");
    mPosition.x = mPosition.z = 0.0f;
    mDestination.x = mDestination.z = 256.0f;
  }
  goUFODisasterManager* manager = ufoManager();
  if (!manager) return false;
  if (!mVisual) mVisual = new goDynamicOccupant;
  mVisual->SetSprite(manager->mUFOSprite);
  mVisual->SetLocation(coordOf(mPosition));
  mVisual->SetAnimInfo(0, 0, 0);
  mNextShotTime = _shotDelay();
  // Init may run again on a live saucer: it reuses the sprite, and this flag keeps the saucer from
  // being added to the layer twice.
  if (!mbRegistered) {
    mbRegistered = true;
    if (goDisasterLayer* layer = disasterLayer()) layer->AddDisasterSimulator(this);
    mVisual->AddVisual();
  }
  return true;
}

// Sets velocity in world units per millisecond, so the default speed of 2.6 covers 41.6 units in a
// 16 ms tick. A point within one unit on every axis has no useful direction; the saucer is nudged
// upward instead, which HasArrived soon recognises as no longer getting nearer. Velocity is fixed
// here, so later changes to mSpeed matter only from the next aim.
void goUFOSimulator::_aimAt(const Vec3f& point) {
  const Vec3f d = point - mPosition;
  if (std::fabs(d.x) <= 1.0f && std::fabs(d.z) <= 1.0f && std::fabs(d.y) <= 1.0f) {
    mVelocity = Vec3f{0.0f, 1.0f, 0.0f};
  } else {
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    mVelocity = len > 0.0f ? d / len * mSpeed : Vec3f{0.0f, 0.0f, 0.0f};
  }
  mDestination = point;
}

void goUFOSimulator::GenerateNewRandomDestinationPosition() {
  const int32_t x = int32_t(mPosition.x), z = int32_t(mPosition.z);
  const int32_t maxX = int32_t(cellsX()) * 256 - 256, maxZ = int32_t(cellsZ()) * 256 - 256;
  // The next leg ends within five cells (1280 units) on each axis, clipped to stay one cell inside
  // the low edges. From x = 500 the range -780 to 1780 becomes 256 to 1780. If the whole box lies
  // off the map, the saucer heads for the corner at 0, 0.
  int32_t x1 = x - 1280, x2 = x + 1280, z1 = z - 1280, z2 = z + 1280;
  if (x1 > maxX || x2 < 256 || z1 > maxZ || z2 < 256) {
    x1 = x2 = z1 = z2 = 0;
  } else {
    x1 = x1 < 256 ? 256 : x1;
    z1 = z1 < 256 ? 256 : z1;
    x2 = x2 > maxX ? maxX : x2;
    z2 = z2 > maxZ ? maxZ : z2;
  }
  Vec3f d;
  d.x = float(RandomDoubleRangeUniform(x1, x2, Math::mtState));
  d.z = float(RandomDoubleRangeUniform(z1, z2, Math::mtState));
  const double a = altitudeAt(d.x, d.z);
  d.y = float(RandomDoubleRangeUniform(a + 5120.0, a + 10240.0, Math::mtState));
  _aimAt(d);
}

// Each axis is measured against the distance that was left before the step. Flying from 0 to 10, a
// step to 12 has passed the point, and an axis with nothing left to travel counts as passed too.
// The second test ends a flight whose velocity does not lead to the point, as after the upward
// nudge in _aimAt.
bool goUFOSimulator::HasArrived(const Vec3f& o, const Vec3f& n, const Vec3f& d) {
  bool passed = true, noNearer = true;
  for (int i = 0; i < 3; ++i) {
    const float want = std::fabs(d[i] - o[i]);
    if (std::fabs(n[i] - o[i]) < want) passed = false;
    if (std::fabs(n[i] - d[i]) < want) noNearer = false;
  }
  return passed || noNearer;
}

// The clock, frame and shot timers run in microseconds, while flight and instruction timers use
// milliseconds, hence the conversion. A queued instruction takes the place of wandering for the
// tick.
bool goUFOSimulator::Tick(uint32_t microseconds) {
  mClock += microseconds;
  const float ms = float(microseconds) * 0.001f;
  bool animChanged = false, moved = false;
  if (mClock > mLastFrameTime + mFramePeriod) {
    mLastFrameTime = mClock;
    // The frame runs forward or backward, as Init drew it, and wraps at both ends: with five
    // frames, stepping back from 0 gives 4.
    mFrame = int8_t(mFrame + mFrameStep);
    if (mFrame >= int8_t(mFrameCount)) mFrame = 0;
    else if (mFrame < 0) mFrame = int8_t(mFrameCount - 1);
    animChanged = true;
  }
  if (mbHasInstruction) {
    // False means that the instruction has already shut the saucer down. _endOwnLife may then
    // delete it, so no member may be touched before returning.
    if (!DoInstructionState(moved, animChanged, ms)) {
      _endOwnLife();
      return false;
    }
  } else {
    const Vec3f old = mPosition;
    mPosition += mVelocity * ms;
    moved = true;
    if (HasArrived(old, mPosition, mDestination)) {
      mPosition = mDestination;
      GenerateNewRandomDestinationPosition();
      // The count is never reset, so the sixth wandering arrival over the saucer's whole life
      // makes it leave, even if instructions came in between.
      if (++mWanderCount > 5) {
        InstructionData leave;
        leave.type = kInstrLeave;
        AddInstruction(leave);
        return true;
      }
    }
  }
  if (mbArmed && mClock > mNextShotTime) {
    // The timer restarts even when the shot is withheld, so a saucer busy attacking or holding
    // does not shoot the moment it is done.
    mNextShotTime = mClock + _shotDelay();
    const int32_t type = mInstructions.empty() ? kInstrNone : mInstructions.front().type;
    if (!mbHasInstruction || (type != kInstrAttack && type != kInstrMoveAndHold)) ShootPlasmaBall(-1, -1, -1);
  }
  if (moved && mVisual) mVisual->SetLocation(coordOf(mPosition));
  if (animChanged && mVisual) mVisual->SetAnimInfo(0, 0, mFrame);
  return false;
}

// A saucer in a group must stay allocated, because the group still holds its pointer and will
// destroy it itself.
void goUFOSimulator::_endOwnLife() {
  // A saucer no group holds belongs to itself: it ends with its last instruction.
  if (!mGroup) destroy();
}

void goUFOSimulator::_onLayerShutdown() {
  Shutdown();
  _endOwnLife();
}

// The results are dropped, but the four draws still advance Math::mtState. Removing them would
// change every later random result taken from that state.
void goUFOSimulator::ShootPlasmaBall(int x, int, int) {
  if (x != -1) return;
  // An aim point 768 to 2560 units away on each axis; nothing is fired.
  for (int axis = 0; axis < 2; ++axis) {
    RandomBool(Math::mtState);
    RandomSint32RangeUniform(768, 2560, Math::mtState);
  }
}

// Only an instruction that lands at the front of an empty queue is prepared at once; the others
// wait for _completeInstruction. An attack given to an idle saucer therefore starts its approach
// now, and is itself prepared when that approach is over.
bool goUFOSimulator::AddInstruction(const InstructionData& data) {
  mbHasInstruction = true;
  if (mInstructions.size() > kMaxInstructions - 1) return false;
  if (data.type == kInstrAttack || data.type == kInstrMoveAndHold) {
    InstructionData approach;
    approach.type = kInstrMove;
    approach.position = Vec3f{data.position.x, data.position.y + float(kApproachHeight), data.position.z};
    mInstructions.push_back(approach);
    if (mInstructions.size() == 1) PrepNewInstruction();
  }
  mInstructions.push_back(data);
  if (mInstructions.size() == 1) PrepNewInstruction();
  return true;
}

// Readies the front instruction just before it runs, so that building and terrain are looked up on
// arrival at its turn and not when it was queued. Wait and leave reset the word in which they
// count elapsed time.
void goUFOSimulator::PrepNewInstruction() {
  if (mInstructions.empty()) return;
  InstructionData& in = mInstructions.front();
  switch (in.type) {
    case kInstrNone:
    case kInstrVanish:
    case kInstrShoot:
    case kInstrMoveAndHold:
    case kInstrHold:
    case kInstrSetSpeed:
    case kInstrSpawn:
      break;
    case kInstrWait:
      in.position.y = 0.0f;
      break;
    case kInstrLeave:
      in.position.x = 0.0f;
      break;
    case kInstrMove:
      FixFrontMoveInstructionToAvoidObjects();
      // The front is fetched anew because splitting the move inserts into the deque, which
      // invalidates the reference taken above.
      _aimAt(mInstructions.front().position);
      break;
    case kInstrAttack: {
      const uint32_t cx = uint32_t(in.position.x * (1.0f / 256.0f)), cz = uint32_t(in.position.z * (1.0f / 256.0f));
      goOccupant* occ = nullptr;
      // With a building on the cell, the saucer aims at the middle of the building: one two cells
      // wide starting at cell 10 gives x = 2560 + 256 = 2816. The climb goes in right behind the
      // attack, ahead of whatever was queued. An empty cell keeps its point, takes the hover
      // height from the ground and gets no climb.
      if (g_city && g_city->m_surface && g_city->m_surface->GetOccupantAtCell(cx, cz, &occ) && occ) {
        uint32_t ax = 0, az = 0;
        occ->GetLocationInCellCoords(ax, az);
        const float half = float(occ->SizeInCellsX() * 256 / 2);
        in.position.x = float(ax * 256) + half;
        in.position.z = float(az * 256) + half;
        in.position.y = float(altitudeAt(in.position.x, in.position.z) + kHoverAboveRoof + int32_t(occ->SizeInAnimCellsY()));
        InstructionData climb;
        climb.type = kInstrMove;
        climb.position = Vec3f{in.position.x, in.position.y + float(kClimbAfterBeam), in.position.z};
        mInstructions.insert(mInstructions.begin() + 1, climb);
      } else {
        in.position.y = float(altitudeAt(int32_t(cx * 256), int32_t(cz * 256)) + kHoverAboveRoof);
      }
      // Inserting the climb may have invalidated the earlier reference, so the attack is fetched
      // again before its state is reset.
      InstructionData& attack = mInstructions.front();
      _aimAt(attack.position);
      attack.arrived = false;
      attack.beamTime = 0;
      attack.beam = nullptr;
      attack.beamFrame = 0;
      attack.beamTick = 0;
      break;
    }
    default:
      TW_LOG_ERROR("^R%d: Unknown state.^^\f", in.type);
      break;
  }
  mbHasInstruction = true;
}

// Cuts a long move into legs of 1200 units on the map and puts the remainder behind the leg, where
// it is split again on its turn. A flat distance of 3000 becomes 1200, 1200 and 600, each leg
// taking its share of the height change. Every leg's end is raised to at least 30 altitude steps
// above the ground there, so a move can finish higher than asked.
bool goUFOSimulator::FixFrontMoveInstructionToAvoidObjects() {
  if (mInstructions.empty()) return false;
  InstructionData& in = mInstructions.front();
  const float dx = in.position.x - mPosition.x, dz = in.position.z - mPosition.z;
  const float h = std::sqrt(dx * dx + dz * dz);
  float sx = mPosition.x, sz = mPosition.z;
  // An almost vertical move has h near zero; skipping the division leaves sx and sz at the present
  // position.
  if (!(std::fabs(dx) < 0.01f && std::fabs(dz) < 0.01f)) {
    sx = mPosition.x + dx * kLegLength / h;
    sz = mPosition.z + dz * kLegLength / h;
  }
  if (std::fabs(sx - mPosition.x) < std::fabs(dx) || std::fabs(sz - mPosition.z) < std::fabs(dz)) {
    // The full move is copied first, because the next lines turn the front instruction into the
    // short leg.
    const InstructionData rest = in;
    const float dy = in.position.y - mPosition.y;
    in.position.x = sx;
    in.position.z = sz;
    if (h > 0.1f) in.position.y = mPosition.y + dy * kLegLength / h;
    const int32_t floor = altitudeAt(sx, sz) + kLegClearance;
    if (int32_t(in.position.y) < floor) in.position.y = float(floor);
    mInstructions.insert(mInstructions.begin() + 1, rest);
    return true;
  }
  const int32_t floor = altitudeAt(in.position.x, in.position.z) + kLegClearance;
  if (int32_t(in.position.y) < floor) in.position.y = float(floor);
  return false;
}

// Popping the front ends the life of the caller's reference to it, so callers return straight
// away. The result is true because the saucer lives on, wandering if nothing is queued.
bool goUFOSimulator::_completeInstruction() {
  mInstructions.pop_front();
  if (mInstructions.empty()) {
    mbHasInstruction = false;
    GenerateNewRandomDestinationPosition();
  } else {
    PrepNewInstruction();
  }
  return true;
}

bool goUFOSimulator::_stepToward(InstructionData& in, bool& moved, float ms) {
  const Vec3f old = mPosition;
  mPosition += mVelocity * ms;
  moved = true;
  if (!HasArrived(old, mPosition, in.position)) return false;
  // Landing exactly on the point removes the overshoot of the last step, so the next instruction
  // starts from the intended place.
  mPosition = in.position;
  return true;
}

void goUFOSimulator::_destroyBeam(InstructionData& in) {
  if (!in.beam) return;
  in.beam->RemoveVisual();
  delete in.beam;
  in.beam = nullptr;
}

bool goUFOSimulator::DoInstructionState(bool& moved, bool& animChanged, float ms) {
  if (mInstructions.empty()) {
    mbHasInstruction = false;
    return true;
  }
  InstructionData& in = mInstructions.front();
  switch (in.type) {
    case kInstrNone:
      return _completeInstruction();
    case kInstrWait:
      // Fractions of a millisecond are cut off each tick, and the wait ends once the elapsed time
      // exceeds x. A wait of 100 with 16 ms ticks ends on the seventh, at 112.
      in.position.y = float(int32_t(in.position.y) + int32_t(ms));
      if (uint32_t(int32_t(in.position.y)) > uint32_t(in.position.x)) return _completeInstruction();
      return true;
    case kInstrMove:
      if (_stepToward(in, moved, ms)) return _completeInstruction();
      return true;
    case kInstrAttack: {
      if (!in.arrived) {
        if (_stepToward(in, moved, ms)) {
          in.arrived = true;
          if (g_city) g_city->playManagedSound(kRaroUfoVaporizeBuilding);
        }
        return true;
      }
      // beamTick marks the beam as created, so this block runs once per attack, on the tick after
      // arrival.
      if (in.beamTick == 0) {
        in.beamTick = 1;
        goUFODisasterManager* manager = ufoManager();
        in.beam = new goDynamicOccupant;
        if (manager) in.beam->SetSprite(manager->mUFOBeamSprite);
        in.beam->SetLocation(cTW3CityCoord(int32_t(mPosition.x), int32_t(mPosition.z), int32_t(mPosition.y) - 5));
        in.beam->SetAnimInfo(0, 0, 0);
        in.beam->AddVisual();
      }
      in.beamTime += int32_t(ms);
      if (in.beamTime <= kBeamMilliseconds) return true;
      _destroyBeam(in);
      evUFOBuildingVaporized ev;
      // The event names the cell under the saucer, not the one first asked for. Centred at x =
      // 2816 over a building that starts at cell 10, it reports cell 11.
      ev.x = uint8_t(uint32_t(int32_t(mPosition.x) / 256));
      ev.z = uint8_t(uint32_t(int32_t(mPosition.z) / 256));
      GlobalEventManager::Dispatch(&ev);
      mNextShotTime = mClock + _shotDelay();
      return _completeInstruction();
    }
    case kInstrVanish:
      Shutdown();
      return false;
    case kInstrLeave:
      in.position.x = float(int32_t(in.position.x) + int32_t(ms));
      // The saucer fades out in about three seconds: 1500 ms gives roughly 0.5, and just past 3000
      // ms the value drops below zero and it shuts down.
      mAlpha = 1.0f - in.position.x * 0.0003333f;
      if (mAlpha > 0.0f) {
        animChanged = true;
        return true;
      }
      mAlpha = 0.0f;
      Shutdown();
      return false;
    case kInstrShoot:
      ShootPlasmaBall(int32_t(in.position.x), int32_t(in.position.z), int32_t(in.position.y));
      return _completeInstruction();
    case kInstrMoveAndHold:
      if (!in.arrived && _stepToward(in, moved, ms)) in.arrived = true;
      return true;
    case kInstrHold:
      return true;
    case kInstrSetSpeed:
      // The speed is set before completing, because preparing the next instruction may aim at once
      // and read it.
      mSpeed = in.position.x;
      return _completeInstruction();
    case kInstrSpawn: {
      goUFOSimulator* spawned = new goUFOSimulator;
      spawned->Init(mPosition, mbArmed, mLevel, int8_t(mExtra));
      // Without a group, the newcomer is sent far up to a random spot and then leaves, after which
      // it deletes itself. With one, the group becomes its owner.
      if (!in.group) {
        InstructionData away;
        away.type = kInstrMove;
        away.position.x = float(RandomSint32RangeUniform(100, int32_t(cellsX()) * 256 - 100, Math::mtState));
        away.position.y = mPosition.y + 71520.0f;
        away.position.z = float(RandomSint32RangeUniform(100, int32_t(cellsZ()) * 256 - 100, Math::mtState));
        spawned->AddInstruction(away);
        InstructionData leave;
        leave.type = kInstrLeave;
        spawned->AddInstruction(leave);
      } else {
        in.group->AddUFOToGroup(spawned, true, true);
      }
      return _completeInstruction();
    }
    default:
      TW_LOG_ERROR("^R%d: Unknown state, skipping instruction.^^\f",
                            in.type);
      return _completeInstruction();
  }
}

// A plain move is abandoned together with all that follows. Any other front instruction stays and
// runs first, so a beam under way still vaporises its building, but its climb is dropped. The
// vanish itself is carried out by a later Tick, never inside this call.
void goUFOSimulator::DestroySelfAsSoonAsPossible() {
  if (mbHasInstruction && !mInstructions.empty()) {
    if (mInstructions.front().type == kInstrMove) {
      mInstructions.clear();
    } else {
      while (mInstructions.size() > 1) {
        _destroyBeam(mInstructions.back());
        mInstructions.pop_back();
      }
    }
  }
  InstructionData vanish;
  vanish.type = kInstrVanish;
  AddInstruction(vanish);
}

void goUFOSimulator::Shutdown() {
  allUFOsArray.removeOne(this);
  if (mbRegistered) {
    // The flag is cleared before the layer is called, so a repeated call skips this block. Only
    // the front instruction can own a beam, since beams are made while an attack runs. The sprite
    // must leave the map before it is deleted below.
    mbRegistered = false;
    if (!mInstructions.empty()) _destroyBeam(mInstructions.front());
    if (goDisasterLayer* layer = disasterLayer()) layer->RemoveDisasterSimulator(this);
    if (mVisual) mVisual->RemoveVisual();
  }
  delete mVisual;
  mVisual = nullptr;
}

// --- the group ---------------------------------------------------------------------

goUFOGroupSimulator::~goUFOGroupSimulator() {
  while (!mUFOs.empty()) AddUFOToGroup(mUFOs.back(), false, true);
}

// Level and armed state are read as each saucer is made, so SetLevel and SetArmed have no effect
// on those already held.
bool goUFOGroupSimulator::SetCount(uint32_t n) {
  if (n > goUFOSimulator::kMaxInstructions) n = goUFOSimulator::kMaxInstructions;
  while (mUFOs.size() < n) {
    goUFOSimulator* ufo = new goUFOSimulator;
    ufo->Init(Vec3f{-1.0f, -1.0f, -1.0f}, mbArmed, mLevel, 0);
    AddUFOToGroup(ufo, true, false);
  }
  while (mUFOs.size() > n) AddUFOToGroup(mUFOs.back(), false, true);
  return true;
}

bool goUFOGroupSimulator::AddUFOToGroup(goUFOSimulator* ufo, bool add, bool destroy) {
  if (!ufo) return false;
  for (auto it = mUFOs.begin(); it != mUFOs.end(); ++it) {
    if (*it != ufo) continue;
    if (add) return false;
    mUFOs.erase(it);
    // The link is cut before anything else, so a saucer taken out without being destroyed owns
    // itself from here on and ends with its last instruction.
    ufo->_SetGroup(nullptr);
    if (destroy) {
      ufo->Shutdown();
      ufo->destroy();
    }
    return false;
  }
  if (!add) return false;
  mUFOs.push_back(ufo);
  ufo->_SetGroup(this);
  return true;
}

goUFOSimulator* goUFOGroupSimulator::GetLeastBusyUFO() const {
  goUFOSimulator* best = nullptr;
  // An attack weighs two, because AddInstruction queues an approach with it, and a wandering
  // saucer weighs nothing.
  for (goUFOSimulator* ufo : mUFOs)
    if (!best || ufo->GetInstructionCount() < best->GetInstructionCount()) best = ufo;
  return best;
}

bool goUFOGroupSimulator::AddInstructionMigrateToArea(const cRZRect& area, int index, bool) {
  if (mUFOs.empty()) return false;
  // An index past the end picks the last saucer: with three held, index 7 gives number 2.
  goUFOSimulator* ufo = index < 0 ? GetLeastBusyUFO() : mUFOs[size_t(index) >= mUFOs.size() ? mUFOs.size() - 1 : size_t(index)];
  cRZRect r = area;
  // An empty or reversed rectangle is widened to one unit, so the random draws get a lower bound
  // below the upper one.
  if (r.x2 <= r.x1) r.x2 = r.x1 + 1;
  if (r.z2 <= r.z1) r.z2 = r.z1 + 1;
  goUFOSimulator::InstructionData move;
  move.type = goUFOSimulator::kInstrMove;
  move.position.x = float(RandomSint32RangeUniform(r.x1, r.x2, Math::mtState));
  move.position.z = float(RandomSint32RangeUniform(r.z1, r.z2, Math::mtState));
  // Ground height is enough here, because FixFrontMoveInstructionToAvoidObjects raises the move
  // when its turn comes.
  move.position.y = float(altitudeAt(move.position.x, move.position.z));
  return ufo->AddInstruction(move);
}

void goUFOGroupSimulator::DestroyAllUFOs(bool) {
  while (!mUFOs.empty()) AddUFOToGroup(mUFOs.back(), false, true);
  // The loop works on a copy, so it does not depend on the shared list staying unchanged while
  // saucers are told to vanish.
  std::vector<goUFOSimulator*> loose;
  for (goUFOSimulator* ufo : goUFOSimulator::allUFOsArray) loose.push_back(ufo);
  for (goUFOSimulator* ufo : loose) ufo->DestroySelfAsSoonAsPossible();
}

}  // namespace Tarnwick
