// The saucers of a UFO visit. A saucer is a disaster simulator with a sprite
// on the map, ticked every frame; it executes the first instruction of its
// queue (fly, attack, leave, ...) and wanders around its position when the
// queue is empty. A group holds the saucers of one visit, creates them,
// hands out instructions and destroys them. Positions are world units: 256
// per cell on x and z, heights are terrain altitude steps x 256.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "common/List.h"
#include "game/disaster/tarnwick_godisastermanager.h"
#include "math/Vec3f.h"

namespace Tarnwick {

class goDynamicOccupant;
class goUFOGroupSimulator;

// A rectangle in world units, (x1, z1) to (x2, z2).
struct cRZRect {
  int32_t x1, z1, x2, z2;
};

class goUFOSimulator : public goDisasterSimulator {
  HX_CLASS(goUFOSimulator)
public:
  enum : int32_t {
    kInstrNone = 0,
    kInstrWait = 1,         // x word: milliseconds; y word: elapsed
    kInstrMove = 2,
    kInstrAttack = 3,
    kInstrVanish = 4,
    kInstrLeave = 5,        // x word: elapsed milliseconds
    kInstrShoot = 6,
    kInstrMoveAndHold = 7,
    kInstrHold = 8,
    kInstrSetSpeed = 9,     // x word: the speed
    kInstrSpawn = 10,       // group pointer kept beside the point
  };
  static constexpr uint32_t kMaxInstructions = 256;
  static constexpr float kLegLength = 1200.0f;
  static constexpr int32_t kLegClearance = 7680;
  static constexpr int32_t kHoverAboveRoof = 4096;
  static constexpr int32_t kApproachHeight = 2560;
  static constexpr int32_t kClimbAfterBeam = 5120;
  static constexpr int32_t kBeamMilliseconds = 5000;

  struct InstructionData {
    int32_t type = kInstrNone;
    Vec3f position{0.0f, 0.0f, 0.0f};
    bool arrived = false;
    int32_t beamTime = 0;
    goDynamicOccupant* beam = nullptr;  // owned while the attack beams
    int32_t beamFrame = 0;
    int32_t beamTick = 0;
    goUFOGroupSimulator* group = nullptr;  // spawn: the group to join, or none
  };

  // Every saucer that exists, inside a group or not (not owning).
  static List<goUFOSimulator*, 0> allUFOsArray;

  goUFOSimulator();
  ~goUFOSimulator() override;

  // Places the saucer (x = -1: anywhere over the map), picks a first
  // wandering leg, shows it and registers it with the disaster layer. False
  // without a UFO manager (no visual, not registered).
  bool Init(const Vec3f& position, bool armed, int level, int8_t extra);
  // False; the saucer may have shut down (and, outside a group, deleted
  // itself) before it returns.
  bool Tick(uint32_t microseconds) override;
  void _onLayerShutdown() override;

  // Appends; an attack or move-and-hold first gets a move 2,560 above its
  // point. False when the queue is full.
  bool AddInstruction(const InstructionData& data);
  void PrepNewInstruction();
  bool DoInstructionState(bool& moved, bool& animChanged, float milliseconds);
  bool FixFrontMoveInstructionToAvoidObjects();
  void GenerateNewRandomDestinationPosition();
  void DestroySelfAsSoonAsPossible();
  void ShootPlasmaBall(int x, int z, int y);
  // Hides and unregisters the saucer; harmless when repeated.
  void Shutdown();

  // The group that owns this saucer, or null when it owns itself.
  goUFOGroupSimulator* GetGroup() const { return mGroup; }
  void _SetGroup(goUFOGroupSimulator* group) { mGroup = group; }

  const std::deque<InstructionData>& GetInstructions() const { return mInstructions; }
  int GetInstructionCount() const { return int(mInstructions.size()); }
  bool HasInstruction() const { return mbHasInstruction; }
  bool IsRegistered() const { return mbRegistered; }
  bool IsArmed() const { return mbArmed; }
  void SetArmed(bool armed) { mbArmed = armed; }
  const Vec3f& GetPosition() const { return mPosition; }
  void SetPosition(const Vec3f& p) { mPosition = p; }
  const Vec3f& GetDestination() const { return mDestination; }
  const Vec3f& GetVelocity() const { return mVelocity; }
  float GetSpeed() const { return mSpeed; }
  float GetAlpha() const { return mAlpha; }
  int GetWanderCount() const { return mWanderCount; }
  goDynamicOccupant* GetVisual() const { return mVisual; }

  // Arrival from old position o to new n toward d: reached or passed the
  // point on every axis, or no nearer on every axis.
  static bool HasArrived(const Vec3f& o, const Vec3f& n, const Vec3f& d);

private:
  void _aimAt(const Vec3f& point);
  bool _completeInstruction();
  bool _stepToward(InstructionData& in, bool& moved, float ms);
  void _endOwnLife();
  static void _destroyBeam(InstructionData& in);
  uint32_t _shotDelay() const;

  Vec3f mPosition;
  bool mbRegistered;
  bool mbArmed;
  std::deque<InstructionData> mInstructions;
  bool mbHasInstruction;
  int8_t mFrame;
  uint8_t mFrameCount;
  int8_t mLevel;
  int8_t mWanderCount;
  int32_t mExtra;
  int32_t mFrameStep;
  Vec3f mDestination;
  Vec3f mVelocity;
  float mSpeed;
  float mAlpha;
  uint32_t mClock;
  uint32_t mLastFrameTime;
  uint32_t mFramePeriod;
  uint32_t mNextShotTime;
  goDynamicOccupant* mVisual;  // owned
  goUFOGroupSimulator* mGroup;  // the owner, or null
};

// The saucers of one visit; never registered with the layer.
class goUFOGroupSimulator : public goDisasterSimulator {
  HX_CLASS(goUFOGroupSimulator)
public:
  goUFOGroupSimulator() : mLevel(0), mbArmed(false) {}
  // Destroys every saucer it still holds, the last first.
  ~goUFOGroupSimulator() override;

  // Creates saucers at random places or destroys the last ones until it
  // holds min(n, 256). True.
  bool SetCount(uint32_t n);
  // add: appends unless held (true when appended). Otherwise takes the saucer
  // out (destroying it when asked); false.
  bool AddUFOToGroup(goUFOSimulator* ufo, bool add, bool destroy);
  // A move to a random point of area for saucer index (negative: the one
  // with the fewest instructions); false when empty or refused.
  bool AddInstructionMigrateToArea(const cRZRect& area, int index, bool);
  // Destroys the held saucers; those outside any group vanish as soon as they can.
  void DestroyAllUFOs(bool);
  // The saucer with the fewest queued instructions (the first on a tie), or null.
  goUFOSimulator* GetLeastBusyUFO() const;
  bool Tick(uint32_t) override { return false; }

  int GetCount() const { return int(mUFOs.size()); }
  goUFOSimulator* GetUFO(int i) const { return mUFOs[size_t(i)]; }
  void SetLevel(int32_t level) { mLevel = level; }
  void SetArmed(bool armed) { mbArmed = armed; }

private:
  std::vector<goUFOSimulator*> mUFOs;  // owned, in creation order
  int32_t mLevel;
  bool mbArmed;
};

}  // namespace Tarnwick
