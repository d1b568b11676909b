// The animated vehicle of the street simulation: a position in micro units,
// a heading and pitch, the chain of paths its body covers, links to the
// vehicles ahead and behind on a path and to the cars coupled to it, and a
// small interpreter: a stack of update functions, each with its frame on a
// parameter stack. Every push is checked; a push that does not fit fails
// the function that tried it, which ends the vehicle's script.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>

#include "platform/asset/Asset.h"
#include "street_sim/SSStrtSimOccupant.h"
#include "street_sim/SSStrtSimScript.h"

namespace Tarnwick {
class voCity;
extern voCity* g_vocity;
class goCity;
class goOccupant;
class goOccupantManager;
class goTrafficLayer;
class goTerrainLayer;
}  // namespace Tarnwick
class SSOccupantManager;
class SSStrtSimLayer;
class SSStrtSimTrBlock;
class SSStrtSimTrBlockAttrib;
struct SSTrBlockOccupancy;
class SSVehicleForwardPath;
class SSVehicleAttrib;
class SSVehiclePath;
struct SSPathStep;
class SSVehicleProducerBase;
struct tVPathGraphEdge;

struct sIGZPointXZSint32 {
  int32_t x = 0;
  int32_t z = 0;
};
struct tVPathGraphNode;

extern bool g_ssVehicleViewChange;

// Parameter frames are laid on the stack at this alignment, each rounded up to it.
constexpr size_t kSSFrameAlign = alignof(std::max_align_t) < 8 ? 8 : alignof(std::max_align_t);
constexpr size_t SSFrameSize(size_t s) { return (s + kSSFrameAlign - 1) / kSSFrameAlign * kSSFrameAlign; }
extern float g_ssVehicleBound;

// Aligned to the cache line, so that the field groups below fall on the
// lines they were laid out for.
class alignas(64) SSVehicle : public SSStrtSimOccupant {
  HX_CLASS(SSVehicle)
public:
  // 0 finished, 1 failed, 2 running.
  typedef int tExecStatus;
  enum : tExecStatus { kFinished = 0, kFailed = 1, kRunning = 2 };

  enum : int {
    kMoveNStages = 0, kMoveAlongPath = 1, kMoveToPoint = 2, kPlayAnimation = 3, kFollowerMoveNStages = 4,
    kFollowerMoveAlongPath = 5, kFollowerMoveToPoint = 6, kFollowTerrainMoveToPoint = 7, kOnWaterMoveToPoint = 8,
    kWaitForPathClearance = 9, kExecuteScript = 10, kAppearOnPath = 11, kSpiralMotion = 12, kCircularMotion = 13,
    kCircularMotionInCity = 14, kIdleForDuration = 15, kDoNothing = 16, kUpdateFnCount = 17
  };
  static constexpr uint32_t kRoadGeom = 0x1009204;
  static constexpr int kGap = 28;
  static constexpr int kMaxPaths = 4;
  static constexpr int kMaxUpdateFns = 12;
  // Script instructions one update of a script starts at most; the script
  // goes on from the next one at the next tick (instructions that finish at
  // once would otherwise run the whole repeat count in one tick).
  static constexpr int kMaxScriptStepsPerTick = 32;
  static constexpr float kOrientationStep = 0.19634955f;
  static constexpr float kPi = 3.1415927f;
  static constexpr float kTwoPi = 6.2831855f;

  // The parameter frames (Part of the interpreter's state, one type each).
  struct tStateMoveNStages {
    int32_t count, done, onPath;
    SSVehiclePath* next;
    uint16_t counter;
  };
  struct tStateWait {
    SSVehiclePath* path;
    uint32_t waited;
  };
  // What a step short of the point reads comes first; the point itself,
  // which only reaching it reads, last.
  struct tStateMoveToPoint {
    float moved;
    int32_t distance;
    int32_t start[3];  // x, y, z
    float dir[3];
    int32_t length;
    float heading;
    // A step whose turn toward heading left the vehicle's heading as it
    // was, from the heading it has now (NaN when none): a step of the same
    // length leaves it so again.
    float stall;
    int32_t target[3];
  };
  struct tStatePlayAnimation {
    uint32_t elapsed, duration;
  };
  struct tStateIdle {
    uint32_t duration, elapsed;
  };
  struct tStateExecuteScript {
    AssetPtr<SSStrtSimScript> script;
    int32_t repeat, done;
    int16_t index;
  };
  struct tStateAppearOnPath {
    SSVehiclePath* path;
  };
  struct tStateFollower {
    int32_t unused;
  };
  struct tStateFollowTerrain {
    float moved, length;
    int32_t height, clearance;
    int32_t startX, startZ, targetX, targetZ;
    float dirX, dirZ, y, sinceQuery, hSpeed, vSpeed;
  };
  struct tStateOnWater {
    float moved, length;
    int32_t start[3], target[3];
    float dir[3];
    float heading;
  };
  struct tStateCircular {
    int32_t centreX, centreZ;
    float y, radius, angularSpeed, toTurn, turned, angle, yPerRadian;
    int32_t height, clearance;
    float sinceQuery;
  };
  struct tStateSpiral {
    float centre[3];    // x, height, z
    float velocity[3];  // x, vertical, z
    float position[3];
    float angularSpeed, angle, radius;
    int32_t phase;  // 0 spiral, 1 falling free, 2 falling onto an occupant
    int32_t floorY;
    uint32_t tumble;
  };

  // Frames round up to this; the stack holds the deepest use: the vehicle's
  // own script, one script it calls, a stage frame and a segment frame.
  static constexpr size_t kFrameAlign = kSSFrameAlign;
  static constexpr size_t FrameSize(size_t s) { return SSFrameSize(s); }
  static constexpr size_t kParamCapacity = 2 * SSFrameSize(sizeof(tStateExecuteScript)) +
                                           SSFrameSize(sizeof(tStateMoveNStages)) +
                                           SSFrameSize(sizeof(tStateMoveToPoint));

  SSVehicle();
  ~SSVehicle() override;

  // Vehicles come from their memory category on a line of their own: the
  // category's allocation keeps no alignment beyond 16 bytes, and the
  // fields the frame pass reads are laid out by cache line. Each block
  // keeps the category's pointer just below the vehicle.
  static void* operator new(std::size_t n) noexcept;
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept;
  static void operator delete(void*, void*) noexcept {}

  // --- class-wide ----------------------------------------------------------
  static bool StaticInit();
  static bool StaticShutdown() { return true; }
  static bool CitySpecificStaticInit(Tarnwick::goCity* city);
  static bool CitySpecificStaticShutdown();
  static SSOccupantManager* AnimOccMan() { return spAnimOccMan; }
  static float sBirthZoomLevel;
  static const int8_t sXIncrementInOrientation[8];
  static const int8_t sZIncrementInOrientation[8];
  static uint8_t sPitchAndOrientationOffset[5][32];

  // --- occupant --------------------------------------------------------------
  void Shutdown() override;
  uint32_t GetGeomFlag() const override { return m_geom; }
  bool IsGeomFlag(uint32_t mask) const override { return (m_geom & mask) == mask; }
  void SetGeomFlag(uint32_t bits) override { m_geom |= bits; }
  void ClearGeomFlag(uint32_t bits) override { m_geom &= ~bits; }
  void Tick(unsigned int dt) override;
  // The tick of a vehicle with the basic tick (HasBasicTick): the frame pass
  // calls it directly, and the stack runs without the table. A point motion
  // on top of the stack (most ticks of a moving vehicle) runs here, as the
  // interpreter would run it.
  void PassTick(unsigned int dt) {
    tStateMoveToPoint* f = nullptr;
    if (m_topFn != kMoveToPoint || !(f = TopFrame<tStateMoveToPoint>())) {
      if (!SettledInThisPass()) PassTickRest(dt);
      return;
    }
    float distance = float(dt) * m_speed;
    m_lastMovement = 0.0f;
    // A step that reaches the point or leaves a path goes on to the paths,
    // whose pointers lie on a line no plain step reads: it is fetched while
    // the room behind the vehicle ahead is measured. The branch on it also
    // splits off the common step, short of the point and within the oldest
    // path with no vehicle ahead, whose plain step is left with the turn to
    // test: a straight path with one test that holds for most vehicles in
    // place of two whose outcome differs from vehicle to vehicle.
    const bool toPaths = !(f->moved + distance < float(f->length)) | (m_backDistance - distance < 0.0f);
    if (toPaths) {
      __builtin_prefetch(m_paths);
    } else if (!m_vehicleAhead) {
      if (!PlainPointStep(*f, distance, true)) {
        PassTickPoint(dt, *f, distance);
        return;
      }
      if (m_follower) m_follower->TickFromLeader(this);
      return;
    }
    if (m_vehicleAhead && !RoomBehindVehicleAhead(distance)) {
      // Held behind the vehicle ahead.
      m_carriedDistance = 0.0f;
    } else if (!PlainPointStep(*f, distance, true)) {
      PassTickPoint(dt, *f, distance);
      return;
    }
    if (m_follower) m_follower->TickFromLeader(this);
  }
  // A vehicle stores its position itself.
  void SetLocation(const cTW3CityCoord& c) final { SSStrtSimOccupant::SetLocation(c); }
  void GetLocationInCellCoords(unsigned int& x, unsigned int& z) const override;
  void GetBoundingRectInCellCoords(sIGZRectUint32& r) const override;
  void GetBoundingRectInAnimCellCoords(sIGZRectUint32& r) const override;
  int GetSubAnimId() const override;
  HX_FILE_REF GetSpriteFile() const override;

  // --- vehicle ---------------------------------------------------------------
  bool Init(const HX_FILE_REF& vehicleFile) override;
  // As Init, with an attribute already loaded: one more reference on it.
  bool InitWithAttrib(const AssetPtr<SSVehicleAttrib>& attrib);
  virtual void SetProducer(SSVehicleProducerBase* producer);
  SSVehicleProducerBase* GetProducer() const { return m_producer; }
  virtual bool PlaceOnTransitTile(Tarnwick::goOccupant* tile);
  virtual bool PlaceOnTransitTile(Tarnwick::goOccupant*, unsigned char) { return false; }
  virtual void SetVisibility(bool visible);
  virtual bool IsVisible() const { return m_visible; }
  // How far the back of this vehicle lies ahead of a point distanceToEnd
  // before the end of path: −1 when path is null or is not this vehicle's
  // oldest path (another edge or block).
  int DistanceToBack(int distanceToEnd, SSVehiclePath* path);
  // The same for a point on a path of that edge and block.
  virtual int DistanceToBackAlong(int distanceToEnd, const tVPathGraphEdge* edge, const SSStrtSimTrBlock* block);
  virtual bool SetFollowingVehicle(SSVehicle* v);
  virtual void SetVehicleAhead(SSVehicle* v) { m_vehicleAhead = v; }
  virtual void FollowingVehicleDisappeared(SSVehicle*) { m_followingVehicle = nullptr; }
  virtual void VehicleAheadLeftPath(SSVehicle*) { m_vehicleAhead = nullptr; }
  virtual void LeaderEnteredPath(SSVehiclePath* path);
  virtual int Width() const { return 128; }
  virtual int Length() const;
  virtual void SetFollower(SSVehicle* v) { m_follower = v; }
  virtual void SetLeader(SSVehicle* v) { m_leader = v; }
  virtual void LeaderDisappeared(SSVehicle*) { m_leader = nullptr; }
  virtual void FollowerDisappeared(SSVehicle*) { m_follower = nullptr; }
  // The distance moved since the last call (the cars behind read it).
  float LastMovementDist() {
    const float d = m_lastMovement;
    m_lastMovement = 0.0f;
    return d;
  }
  // The tick a car gets from its leader's: with no time of its own, it
  // moves the distance its leader moved. leader: the caller, which is this
  // car's leader (a train's links go both ways: its producer sets them in
  // pairs, and a car that goes clears both), passed so that the car's own
  // link, on a line the walk down the train reads for nothing else, is not
  // read.
  void TickFromLeader(SSVehicle* leader) { TickCars(0, false, leader); }
  // The frame pass brackets its ticks with these: within one pass, a car
  // that settled behind a still leader or moved behind a moving one, with
  // every car behind it settled or moved the same way, is known to stay so
  // until its leader moves again, and the ticks that reach it again stop
  // there.
  static void BeginSettlePass() {
    if (++sSettlePassCount == 0) sSettlePassCount = 1;
    sSettlePass = sSettlePassCount;
    sSettledChain = nullptr;
  }
  static void EndSettlePass() {
    sSettlePass = 0;
    sSettledChain = nullptr;
  }
  // The pass's visit of an occupant right after a walk down a train left
  // the cars from the next one to the train's end settled, with nothing
  // ticked since: true for that car, whose tick would stop at once (it
  // is settled in this pass), and the car behind it is the next one
  // known settled. The pass forgets the chain before any tick it makes
  // while one is known (SettledCarAhead).
  static bool SettledCarAhead() { return sSettledChain != nullptr; }
  static bool PassOverSettledCar(const SSStrtSimOccupant* occupant) {
    SSVehicle* const car = sSettledChain;
    if (!car || occupant != car) return false;
    sSettledChain = car->m_follower;
    return true;
  }
  static void ForgetSettledChain() { sSettledChain = nullptr; }
  virtual bool IsEmergencyVehicle() const;
  virtual bool IsAirVehicle() const { return false; }
  virtual void SetOrientation(unsigned char o);
  // Moves the vehicle; near the view (or on a view change) the move is
  // posted through the manager.
  void ChangePosition(const cTW3CityCoord& position) {
    ChangePosition(position.x, position.z, position.altitude);
  }
  void ChangePosition(int x, int z, int y) {
    if (!(g_ssVehicleViewChange || Tarnwick::g_vocity)) {
      // No view to post the move to: the position is stored, changed or not.
      m_x = x;
      m_z = z;
      m_y = y;
      return;
    }
    // One test for the three coordinates: whether each one changed differs
    // from vehicle to vehicle (a road along x keeps z), which a branch
    // apiece would guess wrong half the time.
    if (((x ^ m_x) | (z ^ m_z) | (y ^ m_y)) == 0) return;
    ChangePositionNearView(cTW3CityCoord(x, z, y));
  }
  virtual void SetRotationOffset(unsigned char) {}
  virtual void GetTrueBoundingRect(sIGZPointXZSint32* corners) const;
  virtual void GetCenterOfMass(sIGZPointXZSint32& point) const;
  virtual tExecStatus ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort);
  virtual tExecStatus CallScriptFunction(SSStrtSimScript::tInstruction* instruction);
  virtual SSVehiclePath* SelectPath(Tarnwick::goOccupant* tile);
  virtual tVPathGraphEdge* SelectAnEdge(tVPathGraphNode* node, int cellX, int cellZ);
  virtual void LeaveLastPath();
  virtual void MakeCurrentPath(SSVehiclePath* path);

  // --- starters (each 2 when pushed, 0 when done at once, 1 when failed) ----
  tExecStatus MoveAlongPath();
  tExecStatus FollowerMoveAlongPath();
  tExecStatus MoveToPoint(int x, int y, int z, int distanceToEnd);
  tExecStatus FollowerMoveToPoint(int x, int y, int z, int distanceToEnd);
  tExecStatus IdleForDuration(unsigned int duration);
  tExecStatus AppearOnPath(SSVehiclePath* path);
  // The spiral of a vehicle going down, pushed by subclasses with its frame
  // filled in.
  tExecStatus PushSpiral(const tStateSpiral& start);
  // Starts a script with its repeat count: 2, or 1 when it does not load
  // or its frame does not fit.
  tExecStatus StartScript(const HX_FILE_REF& file, int32_t repeat);
  // The same with a script already loaded (one more reference on it).
  tExecStatus StartScript(const AssetPtr<SSStrtSimScript>& script, int32_t repeat);
  // Starts the description's own script once: StartScript's answers.
  tExecStatus StartOwnScript();
  // Free motion of aircraft and water craft. Terrain following keeps
  // height above the ground and clearance above the occupant below; the
  // circles turn angle radians around a centre (in-city: no altitude
  // queries, the altitude changing by climb per full turn).
  tExecStatus FollowTerrainMoveToPoint(int x, int z, int height, int clearance, float speed);
  tExecStatus OnWaterMoveToPoint(int x, int z, float speed, bool reverse);
  tExecStatus CircularMotion(int centreX, int centreZ, float angle, float speed, int height, int clearance);
  tExecStatus CircularMotionInCity(int centreX, int centreZ, float angle, float speed, float climb);
  // The altitude terrain following aims at over (x, z), in micro units.
  static int ComputeYForTerrainFollowing(int x, int z, int height, int clearance);
  static bool MicroPointInCity(int x, int z) { return x >= 0 && z >= 0 && x < sCityXMicroUnits && z < sCityZMicroUnits; }
  static int32_t CityXMicroUnits() { return sCityXMicroUnits; }
  static int32_t CityZMicroUnits() { return sCityZMicroUnits; }
  // A random point 5 micro units inside edge `edge` of the city (0 the side
  // at x = 0, 1 at z = 0, 2 at the far x, 3 at the far z), where aircraft
  // come in and leave; along a city side no longer than 10 micro units, 5.
  static void GetAPointOnTheEdgeOfTheCity(unsigned char edge, int& x, int& z);
  // The edge of the city the vehicle's heading points at most (as above).
  unsigned char EdgeAhead() const {
    const int q = (m_orientation + 4) >> 3;
    return uint8_t(q > 3 ? 0 : q);
  }
  // A random value in lo..hi from the street simulation's generator; lo,
  // with nothing drawn, when hi is not above lo.
  static int32_t RandomIn(int32_t lo, int32_t hi);

  void LeaveAllPaths();
  // The memory an edge path left, given up to the caller (null when none).
  void* TakeSparePath();
  // occupancy: the block's when the caller has it at hand (otherwise read from the block).
  SSVehiclePath* BuildPath(SSStrtSimTrBlock* block, unsigned int cellX, unsigned char altitude, unsigned int cellZ,
                           tVPathGraphEdge* edge, SSTrBlockOccupancy* occupancy = nullptr);
  void SelectNextPath(SSVehiclePath* current, SSVehiclePath*& next);
  // from: the path left when it is an edge path (null otherwise), whose
  // block's occupancy keeps what lies out of each of its exits (without
  // one the next cell's tile is looked up), and which, seen in its cell at
  // the current count of grid changes, is kept by the next block as what
  // lies out of its exit back.
  // The cell of a path's middle, its tile: a path that ends on the tile's
  // far edge (x or z a multiple of 256) has its end point in the next cell
  // already, which would skip a cell.
  static void MiddleCell(const SSVehiclePath* path, int& cellX, int& cellZ);
  // The cell out of an exit of a cell; false when it lies off the map.
  static bool CellOutOf(int cellX, int cellZ, const tVPathGraphEdge* exit, int& nextX, int& nextZ);
  SSVehiclePath* SelectPathFromConnectingNodeOnNextCell(int cellX, int cellZ, tVPathGraphEdge* exitEdge, int x,
                                                        int z, const SSVehicleForwardPath* from);
  static uint8_t GetAltitude(Tarnwick::goOccupant* tile, SSStrtSimTrBlockAttrib* blockAttribute);
  // The pitch row (0 to 4, 2 level) of the body over the paths it covers.
  void ComputePitch() {
    if (m_pathTop < 0) return;
    // On level paths (most of them) the rise is 0 and the pitch level.
    if (m_slopedPaths == 0) m_pitch = 2;
    else ComputeSlopedPitch();
  }
  static float CalculateAngle(int x1, int z1, int x2, int z2);

  // --- read-outs -----------------------------------------------------------
  uint8_t Orientation() const { return m_orientation; }
  float Heading() const { return m_heading; }
  int8_t Pitch() const { return m_pitch; }
  uint8_t NetworkKind() const { return m_networkKind; }
  float GetSpeed() const { return m_speed; }
  void SetSpeed(float speed) { m_speed = speed; }
  int DistanceToPathEnd() const { return m_distanceToPathEnd; }
  float BackDistance() const { return m_backDistance; }
  int PathTop() const { return m_pathTop; }
  SSVehiclePath* Path(int i) const { return i >= 0 && i <= m_pathTop ? m_paths[i] : nullptr; }
  int LeaderPathTop() const { return m_leaderPathTop; }
  SSVehicle* VehicleAhead() const { return m_vehicleAhead; }
  SSVehicle* FollowingVehicle() const { return m_followingVehicle; }
  SSVehicle* Leader() const { return m_leader; }
  SSVehicle* Follower() const { return m_follower; }
  int UpdateFnTop() const { return m_fnTop; }
  int UpdateFnAt(int i) const { return m_fns[i]; }
  size_t ParamStackSize() const { return m_paramSize; }
  const AssetPtr<SSVehicleAttrib>& Attrib() const { return m_attrib; }
  bool IsInitialised() const { return m_initialised; }
  // The vehicle is of the vehicle class or of the rail classes, none of
  // which changes how its tick runs its functions (known once initialised).
  bool HasBasicTick() const { return m_basicTick; }
  float CarriedDistance() const { return m_carriedDistance; }
  void SetConfined(bool confined) { m_confined = confined; }
  int32_t SortIdValue() const { return m_sortId; }
  // A number of the vehicle's own, never given to another vehicle in the
  // process (its memory may be): what tells one vehicle from the next.
  uint64_t Serial() const { return m_serial; }

protected:
  // The frame stack. PushFrame constructs a T on top (null when it does not
  // fit). A point motion's frame, always the top one while it lives (no
  // function runs above a point motion), takes its room in the stack's
  // count but lies in m_pointFrame, beside the motion state its steps read.
  template <class T>
  T* FrameAt(size_t offset) {
    if constexpr (std::is_same_v<T, tStateMoveToPoint>) return reinterpret_cast<T*>(m_pointFrame);
    else return reinterpret_cast<T*>(m_params + offset);
  }
  template <class T>
  T* PushFrame() {
    const size_t size = FrameSize(sizeof(T));
    if (m_paramSize + size > kParamCapacity) return nullptr;
    T* frame = new (FrameAt<T>(m_paramSize)) T();
    m_paramSize += size;
    return frame;
  }
  template <class T>
  T* TopFrame() {
    const size_t size = FrameSize(sizeof(T));
    return m_paramSize >= size ? std::launder(FrameAt<T>(m_paramSize - size)) : nullptr;
  }
  template <class T>
  void PopFrame() {
    const size_t size = FrameSize(sizeof(T));
    if (m_paramSize < size) return;
    TopFrame<T>()->~T();
    m_paramSize -= size;
  }
  // False when the update-function stack is full.
  bool PushFn(int id);
  // Drops the top update function (its frame is the caller's to pop).
  void PopFn() {
    --m_fnTop;
    m_topFn = m_fnTop >= 0 ? m_fns[m_fnTop] : int8_t(-1);
  }

  // Aborts every update function (each releases its frame), leaves every
  // path and drops the queued copies of the leader's paths.
  void ReleaseFramesAndPaths();
  // Runs the stack with dt until a function keeps running or it empties;
  // Plain: a vehicle with the basic tick, whose functions are called
  // without the table.
  template <bool Plain>
  void RunStack(unsigned int dt, tExecStatus status);
  // PassTick's other ticks, its point motion's step other than the plain
  // one (shortened to the room behind the vehicle ahead already), and its end of a point motion that did not run on (the motion's
  // frame and function popped, the stack run on with its status).
  void PassTickRest(unsigned int dt);
  void PassTickPoint(unsigned int dt, tStateMoveToPoint& f, float distance);
  void PassTickAfterPoint(unsigned int dt, tExecStatus status);
  void ComputeSlopedPitch();
  // Refreshes the edge and block of the oldest path after the chain
  // changed (MakeCurrentPath and LeaveLastPath keep those of the newest).
  void CacheTail();
  // Asks the cache for what a vehicle reads where its newest path ends,
  // which lies far apart in the heap: the tiles and block occupancies that
  // vehicles last went on to out of the path's exits (the hints of its
  // block's occupancy), the next cell's tile out of an exit no vehicle went
  // on from (not while the vehicle is placed), and the occupancy of the
  // oldest path's block, which the vehicle leaves about then. Called when
  // the path becomes the newest.
  void PrefetchPathEnd() const;
  // Takes the loaded m_attrib as the vehicle's own.
  bool AdoptAttrib();
  void SetPositionQuietly(int x, int y, int z);
  // The tick down a chain of coupled cars from this one: each car in the
  // middle of a point motion behind its leader takes the distance its
  // leader moved as its step would, without the interpreter (a leader that
  // did not move only settles it), and passes the tick to the car behind;
  // the first car that does something else runs its stack, which passes
  // the tick on as it would. A car that reaches its point and goes on
  // along its path toward the next one is as one that moved. own: the
  // vehicle's own tick of dt (as the interpreter's); otherwise the tick
  // from its leader, with no time. leader: this car's leader (m_leader).
  void TickCars(unsigned int dt, bool own, SSVehicle* leader);
  // A car's point motion ended with status: its frame and identifier
  // popped; when it reached the point in the middle of its path, the car
  // goes on toward the path's next point, as the interpreter would run its
  // stack. kRunning when it does, otherwise the status to run the rest of
  // the stack with (from its top).
  tExecStatus FollowerPointReached(tExecStatus status);
  // A car whose tick would stop at once: marked settled in this pass,
  // in the middle of a point motion behind a leader that has not moved
  // since (the first test of TickCars).
  bool SettledInThisPass() {
    const uint32_t pass = sSettlePass;
    if (pass == 0 || m_settledPass != pass || !m_basicTick || !m_leader || m_topFn != kFollowerMoveToPoint)
      return false;
    const tStateMoveToPoint* f = TopFrame<tStateMoveToPoint>();
    return f && m_leader->m_lastMovement == 0.0f && f->moved < float(f->length);
  }
  // A car of the basic tick whose stack has its appearing on top, behind a
  // leader that entered no path yet: that function keeps it waiting
  // (running) without changing anything.
  bool WaitsForLeaderPath() {
    return m_basicTick && m_topFn == kAppearOnPath && m_leader && m_leaderPathTop < 0 &&
           TopFrame<tStateAppearOnPath>();
  }
  // Shortens a step to the room left behind the vehicle ahead (its back
  // less the gap); false, leaving the step alone, when there is none.
  bool RoomBehindVehicleAhead(float& distance) {
    const int back =
        m_pathTop >= 0 ? m_vehicleAhead->DistanceToBackAlong(m_distanceToPathEnd, m_headEdge, m_headBlock) : -1;
    const float g = float(back - kGap);
    if (g <= 0.0f) return false;
    if (distance > g) distance = g;
    return true;
  }
  // The cars from first up to last (both included) no longer hold a
  // settled chain.
  static void ClearSettled(SSVehicle* first, SSVehicle* last) {
    for (SSVehicle* u = first; u && u != last; u = u->m_follower) u->m_settledPass = 0;
    last->m_settledPass = 0;
  }
  static uint32_t sSettlePass, sSettlePassCount;
  // Within a frame pass, the first car of those that the last walk down a
  // train settled or moved, up to the train's end, that the pass has not
  // visited yet; null when none.
  static SSVehicle* sSettledChain;
  // ChangePosition with a view to test the position against.
  void ChangePositionNearView(const cTW3CityCoord& position);
  // Turns toward targetHeading for a step of that length. stall, when
  // given, holds the step (NaN when none) whose turn toward the same
  // target left the present heading as it was, and is kept up to date.
  void Turn(float step, float targetHeading, float* stall = nullptr) {
    float d = targetHeading - m_heading;
    // Facing the target already, with the orientation that heading rounds
    // to: nothing changes.
    if (d == 0.0f && m_orientationOfHeading && std::isfinite(step)) return;
    // A step too short to move the heading, as the last one was.
    if (stall && step == *stall && m_orientationOfHeading) return;
    TurnBy(step, d, stall);
  }
  // The turn of a step past the cases that change nothing: d is the target
  // heading less the heading.
  void TurnBy(float step, float d, float* stall) {
    if (d > kPi) d -= kTwoPi;
    else if (d < -kPi) d += kTwoPi;
    const int L = m_bodyLength;
    const float before = m_heading;
    // Facing the target already, the turn adds nothing (a zero).
    if (d != 0.0f || !std::isfinite(step)) m_heading += step * (d * 0.9f) / float(L > 0 ? L : 1);
    // A heading that settled (the turn too small to change it) rounds to the
    // orientation it rounded to before.
    if (m_orientationOfHeading && m_heading == before) {
      if (stall) *stall = step;
      return;
    }
    // The rounded quotient by a product: exact whenever it lies clear of a
    // rounding boundary, which the division settles otherwise.
    float t = m_heading * (1.0f / kOrientationStep) + 0.5f;
    const float a = std::fabs(t), f = a - std::floor(a);
    if (!(f > 0.001f && f < 0.999f)) t = m_heading / kOrientationStep + 0.5f;
    const uint8_t o = uint8_t(int(t) & 31);
    if (o != m_orientation) {
      SSVehicle::SetOrientation(o);
      if (stall) *stall = std::numeric_limits<float>::quiet_NaN();
    } else {
      m_orientationOfHeading = true;
      if (stall) *stall = m_heading == before ? step : std::numeric_limits<float>::quiet_NaN();
    }
  }
  // The plain step of a point motion, as MoveToPointMoveDist takes it once
  // shortened to the room behind any vehicle ahead: short of the point,
  // within the oldest path, and with a turn that changes nothing. False,
  // having changed nothing, for any other step.
  bool PlainPointStep(tStateMoveToPoint& f, float distance, bool queue) {
    const float moved = f.moved + distance;
    const float backDistance = m_backDistance - distance;
    // The tests combined without a branch apiece: which of them holds
    // differs from vehicle to vehicle, and a branch for each would guess
    // wrong often. The turn is known to change nothing for a finite step
    // facing the target already or as long as the step that stalled.
    const bool within = (moved < float(f.length)) & !((backDistance < 0.0f) & (m_pathTop > 0));
    const bool still = (f.heading - m_heading == 0.0f) | (distance == f.stall);
    if (!(within & still & std::isfinite(distance) & m_orientationOfHeading)) return false;
    f.moved = moved;
    m_carriedDistance = 0.0f;
    if (queue) m_lastMovement += distance;
    m_backDistance = backDistance;
    MoveToPointAt(f, moved);
    return true;
  }
  // A step of distance along a point motion (behind the vehicle ahead when
  // queue); reaching the point or leaving a path runs MoveToPointEnd.
  tExecStatus MoveToPointMoveDist(tStateMoveToPoint& f, float distance, bool queue);
  // The same step shortened to the room behind any vehicle ahead already.
  tExecStatus MoveToPointMoveRoom(tStateMoveToPoint& f, float distance, bool queue);
  // The rest of a step that reaches the point or leaves the oldest path.
  tExecStatus MoveToPointEnd(tStateMoveToPoint& f, float distance, bool queue);
  // Places the vehicle moved along the point motion, short of its point.
  void MoveToPointAt(const tStateMoveToPoint& f, float moved) {
    const int ox = int(moved * f.dir[0]), oy = int(moved * f.dir[1] * 4.898959f), oz = int(moved * f.dir[2]);
    ChangePosition(f.start[0] + ox, f.start[2] + oz, f.start[1] + oy);
    m_distanceToPathEnd = f.distance - int(moved);
    ComputePitch();
  }
  // Pushes a point motion toward (x, y, z); step: the path's step toward
  // that point, taken when the vehicle stands where the step starts.
  tExecStatus MovePointStart(int x, int y, int z, int distanceToEnd, bool follower, const SSPathStep* step);
  tExecStatus AlongPathLoop(bool follower);

  // Update functions.
  tExecStatus MoveNStagesUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus MoveAlongPathUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus MoveToPointUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus PlayAnimationUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus FollowerMoveNStagesUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus FollowerMoveAlongPathUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus FollowerMoveToPointUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus WaitForPathClearanceUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus ExecuteScriptUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus AppearOnPathUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus IdleForDurationUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus DoNothingUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus FollowTerrainMoveToPointUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus OnWaterMoveToPointUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus SpiralMotionUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus CircularMotionUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  tExecStatus CircularMotionInCityUpdateFn(unsigned int dt, tExecStatus s, bool abort);
  // Pushes the script function over a frame whose script is set.
  tExecStatus PushScriptFn(tStateExecuteScript* frame, int32_t repeat);
  tExecStatus CircleStep(tStateCircular& f, unsigned int dt, bool query);
  tExecStatus CircleStart(int centreX, int centreZ, float angle, float speed, int height, int clearance, bool inCity,
                          float climb);
  void QueryAltitudeAndComputeSpeedComponents(tStateFollowTerrain& f, float speed);

  // Script functions.
  tExecStatus MoveNStagesScriptFn(SSStrtSimScript::tInstruction* instruction);
  tExecStatus PlayAnimationScriptFn(SSStrtSimScript::tInstruction* instruction);
  tExecStatus ExecuteScriptScriptFn(SSStrtSimScript::tInstruction* instruction);
  tExecStatus FollowerMoveNStagesScriptFn(SSStrtSimScript::tInstruction* instruction);

  typedef tExecStatus (SSVehicle::*UpdateFn)(unsigned int, tExecStatus, bool);
  typedef tExecStatus (SSVehicle::*ScriptFn)(SSStrtSimScript::tInstruction*);
  typedef bool (*TileFilter)(Tarnwick::goOccupant*);
  static UpdateFn sUpdateFns[kUpdateFnCount];
  static ScriptFn sScriptFunctions[SSStrtSimScript::kFunctionCount];
  static TileFilter sPathTileInclFn[2];
  static bool sbStaticInited;
  static Tarnwick::goOccupantManager* spOccMan[2];
  static SSOccupantManager* spAnimOccMan;
  static SSStrtSimLayer* spStrtSimLayer;
  static Tarnwick::goTrafficLayer* spTrafficLayer;
  static Tarnwick::goTerrainLayer* spDirtBag;
  static int32_t sCityXMicroUnits, sCityZMicroUnits;
  static uint32_t sCellCountXMinus1, sCellCountZMinus1;

  // Laid out for the frame pass, which walks every vehicle each frame. The
  // object starts on a cache line and the base ends at 96 bytes, with the
  // position in the second line. A moving road vehicle's tick (the pass's
  // direct call) and a car's step in the walk down its train read two
  // lines: the second (the position and the first group below) and the
  // third (the second group and the point motion's frame up to its point).
  // A vehicle of a subclass reads the first line (its table) too. The
  // fourth line holds what only a vehicle with one ahead (the edges and
  // blocks compared), a turn and a point reached read. The vehicle behind
  // reads the table (its call is virtual), the first group and the fourth
  // line (the oldest path's edge and block).
  // The first group: the rest of the second line.
  int8_t m_pathTop = -1;
  int8_t m_fnTop = -1;
  int8_t m_topFn = -1;        // m_fns[m_fnTop]; −1 when the stack is empty
  int8_t m_pitch = 2;
  int8_t m_slopedPaths = 0;   // paths of the chain whose pitch is not 0
  uint8_t m_paramSize = 0;
  // m_orientation is known to be the one m_heading rounds to (set by a
  // turn that kept its orientation, cleared by SetOrientation).
  bool m_orientationOfHeading = false;
  bool m_basicTick = false;
  float m_backDistance = 0.0f;
  float m_heading = 0.0f;
  SSVehicle* m_vehicleAhead = nullptr;
  SSVehicle* m_follower = nullptr;
  // The second group, with the point motion's frame after it up to its
  // point: the third line.
  int32_t m_distanceToPathEnd = 0;
  float m_carriedDistance = 0.0f;
  float m_lastMovement = 0.0f;
  float m_speed = 0.0f;
  // The frame pass (sSettlePass) in which the car settled behind a still
  // leader, or moved behind a moving one, with every car behind it settled
  // or moved as well; 0 when none.
  uint32_t m_settledPass = 0;
  alignas(tStateMoveToPoint) unsigned char m_pointFrame[sizeof(tStateMoveToPoint)];
  // The fourth line, after the frame's point.
  int32_t m_bodyLength = 0;  // m_attribData's length
  // The edge and block of the newest path (m_paths[0]) and of the oldest
  // (m_paths[m_pathTop]), null without one: the queue behind a vehicle
  // compares them every tick without reaching into the path objects.
  const tVPathGraphEdge* m_headEdge = nullptr;
  const SSStrtSimTrBlock* m_headBlock = nullptr;
  const tVPathGraphEdge* m_tailEdge = nullptr;
  const SSStrtSimTrBlock* m_tailBlock = nullptr;
  int8_t m_fns[kMaxUpdateFns];  // update-function identifiers (all below 128)
  uint8_t m_orientation = 0;
  uint8_t m_networkKind = 0;
  alignas(64) unsigned char m_params[kParamCapacity];
  // What the ticks of moving road vehicles do not touch. Going on to the
  // next path and leaving the oldest read the fields from here to
  // m_producer, which lie in the two lines after the frames.
  bool m_initialised = false;
  bool m_visible = true;
  bool m_confined = true;
  bool m_pathRun = false;  // the current path has been started along (a later move goes on from its end)
  uint32_t m_geom = kRoadGeom;
  int32_t m_leaderPathTop = -1;
  int32_t m_sortId = 1;
  SSVehicle* m_leader = nullptr;
  SSVehicle* m_followingVehicle = nullptr;
  SSVehiclePath* m_paths[kMaxPaths] = {nullptr, nullptr, nullptr, nullptr};
  // The memory of the last edge path the vehicle left, which the next edge
  // path it makes (or its copy of its leader's) takes; null when none.
  void* m_sparePath = nullptr;
  SSVehicleProducerBase* m_producer = nullptr;
  SSVehiclePath* m_leaderPaths[kMaxPaths] = {nullptr, nullptr, nullptr, nullptr};
  AssetPtr<SSVehicleAttrib> m_attrib;
  // The attribute m_attrib holds, found once (the handle's lookup is a
  // cross cast, too dear for every step of every vehicle).
  const SSVehicleAttrib* m_attribData = nullptr;
  const uint64_t m_serial;
  static_assert(kParamCapacity < 256 && kMaxUpdateFns < 128 && kMaxPaths < 128, "the stack tops fit a byte");
};
