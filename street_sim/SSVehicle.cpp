// A street-simulation vehicle: its class-wide tables, life, placement,
// route choice, path chain, queueing links, position and geometry, and the
// interpreter loop that runs its update functions.
#include "street_sim/SSVehicle.h"

#include <atomic>
#include <cmath>
#include <typeinfo>

#include "game/city/tarnwick_gocity.h"
#include "game/core/tarnwick_random.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupantmanager.h"
#include "game/shell/tarnwick_game.h"
#include "game/view/tarnwick_vocity.h"
#include "gfx/sg/sgGridSorter.h"
#include "math/Math.h"
#include "street_sim/SSOccupantManager.h"
#include "street_sim/SSDependentVehicle.h"
#include "street_sim/SSRailVehicle.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVPathGraphAttrib.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSVehicleProducerBase.h"

HX_CLASS_IMPL_EX(SSVehicle, "SSVehicle", nullptr, &SSStrtSimOccupant::s_typeInfo, HX_ALLOC, 0) {}

void* SSVehicle::operator new(std::size_t n) noexcept {
  constexpr std::size_t kAlign = alignof(SSVehicle);
  void* block = MemoryManager::Alloc(s_memCategory, static_cast<unsigned long>(n + kAlign + sizeof(void*)));
  if (!block) return nullptr;
  const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + sizeof(void*) + kAlign - 1) & ~uintptr_t(kAlign - 1);
  reinterpret_cast<void**>(at)[-1] = block;
  return reinterpret_cast<void*>(at);
}

void SSVehicle::operator delete(void* p) noexcept {
  if (p) MemoryManager::Free(s_memCategory, static_cast<void**>(p)[-1]);
}

float g_ssVehicleBound = 8.0f;
float SSVehicle::sBirthZoomLevel = 6.0f;
const int8_t SSVehicle::sXIncrementInOrientation[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
const int8_t SSVehicle::sZIncrementInOrientation[8] = {0, -1, -1, -1, 0, 1, 1, 1};
uint8_t SSVehicle::sPitchAndOrientationOffset[5][32];
SSVehicle::UpdateFn SSVehicle::sUpdateFns[kUpdateFnCount];
SSVehicle::ScriptFn SSVehicle::sScriptFunctions[SSStrtSimScript::kFunctionCount];
SSVehicle::TileFilter SSVehicle::sPathTileInclFn[2];
bool SSVehicle::sbStaticInited = false;
Tarnwick::goOccupantManager* SSVehicle::spOccMan[2] = {nullptr, nullptr};
SSOccupantManager* SSVehicle::spAnimOccMan = nullptr;
SSStrtSimLayer* SSVehicle::spStrtSimLayer = nullptr;
Tarnwick::goTrafficLayer* SSVehicle::spTrafficLayer = nullptr;
Tarnwick::goTerrainLayer* SSVehicle::spDirtBag = nullptr;
int32_t SSVehicle::sCityXMicroUnits = 0;
int32_t SSVehicle::sCityZMicroUnits = 0;
uint32_t SSVehicle::sCellCountXMinus1 = 0;
uint32_t SSVehicle::sCellCountZMinus1 = 0;
uint32_t SSVehicle::sSettlePass = 0;
uint32_t SSVehicle::sSettlePassCount = 0;
SSVehicle* SSVehicle::sSettledChain = nullptr;

namespace {

bool includeRoadsAndAvenues(Tarnwick::goOccupant* o) {
  return o && (o->GetGeomFlag() & (0x8000u | 0x10000u)) != 0;
}
bool includeRail(Tarnwick::goOccupant* o) { return o && (o->GetGeomFlag() & 0x20000u) != 0; }

// The traffic block of a transit tile, or null.
SSStrtSimTrBlock* vehicleBlockOf(Tarnwick::goOccupant* tile) {
  Tarnwick::goTransitOccupant* t = tile ? hxCast<Tarnwick::goTransitOccupant>(tile) : nullptr;
  return t ? t->GetStreetSimPart() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class-wide

bool SSVehicle::StaticInit() {
  if (sbStaticInited) return false;
  for (UpdateFn& f : sUpdateFns) f = nullptr;
  sUpdateFns[kMoveNStages] = &SSVehicle::MoveNStagesUpdateFn;
  sUpdateFns[kMoveAlongPath] = &SSVehicle::MoveAlongPathUpdateFn;
  sUpdateFns[kMoveToPoint] = &SSVehicle::MoveToPointUpdateFn;
  sUpdateFns[kPlayAnimation] = &SSVehicle::PlayAnimationUpdateFn;
  sUpdateFns[kFollowerMoveNStages] = &SSVehicle::FollowerMoveNStagesUpdateFn;
  sUpdateFns[kFollowerMoveAlongPath] = &SSVehicle::FollowerMoveAlongPathUpdateFn;
  sUpdateFns[kFollowerMoveToPoint] = &SSVehicle::FollowerMoveToPointUpdateFn;
  sUpdateFns[kWaitForPathClearance] = &SSVehicle::WaitForPathClearanceUpdateFn;
  sUpdateFns[kExecuteScript] = &SSVehicle::ExecuteScriptUpdateFn;
  sUpdateFns[kAppearOnPath] = &SSVehicle::AppearOnPathUpdateFn;
  sUpdateFns[kIdleForDuration] = &SSVehicle::IdleForDurationUpdateFn;
  sUpdateFns[kDoNothing] = &SSVehicle::DoNothingUpdateFn;
  sUpdateFns[kFollowTerrainMoveToPoint] = &SSVehicle::FollowTerrainMoveToPointUpdateFn;
  sUpdateFns[kOnWaterMoveToPoint] = &SSVehicle::OnWaterMoveToPointUpdateFn;
  sUpdateFns[kSpiralMotion] = &SSVehicle::SpiralMotionUpdateFn;
  sUpdateFns[kCircularMotion] = &SSVehicle::CircularMotionUpdateFn;
  sUpdateFns[kCircularMotionInCity] = &SSVehicle::CircularMotionInCityUpdateFn;
  sScriptFunctions[SSStrtSimScript::kMoveNStages] = &SSVehicle::MoveNStagesScriptFn;
  sScriptFunctions[SSStrtSimScript::kPlayAnimation] = &SSVehicle::PlayAnimationScriptFn;
  sScriptFunctions[SSStrtSimScript::kExecuteScript] = &SSVehicle::ExecuteScriptScriptFn;
  sScriptFunctions[SSStrtSimScript::kFollowerMoveNStages] = &SSVehicle::FollowerMoveNStagesScriptFn;
  sPathTileInclFn[0] = &includeRoadsAndAvenues;
  sPathTileInclFn[1] = &includeRail;
  for (int pitch = 0; pitch < 5; ++pitch) {
    static const int kBase[5] = {36, 44, 0, 40, 32};
    for (int c = 0; c < 32; ++c)
      sPitchAndOrientationOffset[pitch][c] = uint8_t(pitch == 2 ? c : kBase[pitch] + ((c + 4) % 32) / 8);
  }
  sbStaticInited = true;
  return true;
}

bool SSVehicle::CitySpecificStaticInit(Tarnwick::goCity* city) {
  StaticInit();
  sCellCountXMinus1 = city->CellCountX() - 1;
  sCellCountZMinus1 = city->CellCountZ() - 1;
  sCityXMicroUnits = int32_t(city->CellCountX() * 256);
  sCityZMicroUnits = int32_t(city->CellCountZ() * 256);
  spOccMan[0] = spOccMan[1] = city->GetOccupantManager(0);
  spAnimOccMan = city->GetSSOccupantManager();
  spStrtSimLayer = city->GetStreetSimLayer();
  spTrafficLayer = city->m_trafficLayer;
  spDirtBag = city->GetTerrainLayer();
  return true;
}

bool SSVehicle::CitySpecificStaticShutdown() {
  spOccMan[0] = spOccMan[1] = nullptr;
  spAnimOccMan = nullptr;
  spStrtSimLayer = nullptr;
  spTrafficLayer = nullptr;
  spDirtBag = nullptr;
  return true;
}

// ---------------------------------------------------------------------------
// Life

namespace {
// Vehicles may be made on any thread.
std::atomic<uint64_t> sNextSerial{1};
}  // namespace

SSVehicle::SSVehicle() : m_serial(sNextSerial.fetch_add(1, std::memory_order_relaxed)) {
  StaticInit();
}

SSVehicle::~SSVehicle() {
  if (m_initialised) SSVehicle::Shutdown();
  else ReleaseFramesAndPaths();  // a vehicle never initialised may still hold some
  if (m_sparePath) SSVehiclePath::operator delete(m_sparePath);
}

void* SSVehicle::TakeSparePath() {
  void* memory = m_sparePath;
  m_sparePath = nullptr;
  return memory;
}

void SSVehicle::ReleaseFramesAndPaths() {
  tExecStatus status = kFinished;
  while (m_fnTop >= 0) {
    status = ExecuteCurrentUpdateFn(0, status, true);
    PopFn();
  }
  m_paramSize = 0;
  LeaveAllPaths();
  while (m_leaderPathTop >= 0) {
    m_leaderPaths[m_leaderPathTop]->destroy();
    m_leaderPaths[m_leaderPathTop--] = nullptr;
  }
}

bool SSVehicle::Init(const HX_FILE_REF& vehicleFile) {
  if (m_initialised) return false;
  if (!SSStrtSimLayer::GetVehicleAttrib(vehicleFile, m_attrib)) return false;
  return AdoptAttrib();
}

bool SSVehicle::InitWithAttrib(const AssetPtr<SSVehicleAttrib>& attrib) {
  if (m_initialised || !attrib.getAsset()) return false;
  m_attrib = attrib;
  m_attrib.count = 0;
  m_attrib.addRef();
  return AdoptAttrib();
}

bool SSVehicle::AdoptAttrib() {
  const std::type_info& type = typeid(*this);
  m_basicTick = type == typeid(SSVehicle) || type == typeid(SSRailVehicle) || type == typeid(SSDependentVehicle);
  m_attribData = m_attrib.get();
  m_bodyLength = m_attribData ? m_attribData->Length() : 0;
  m_initialised = true;
  return true;
}

void SSVehicle::SetProducer(SSVehicleProducerBase* producer) {
  m_producer = producer;
  if (producer) producer->AddProducerRef();
}

void SSVehicle::Shutdown() {
  if (m_initialised) {
    m_initialised = false;
    if (m_leader) {
      m_leader->FollowerDisappeared(this);
      m_leader = nullptr;
    }
    if (m_follower) {
      m_follower->LeaderDisappeared(this);
      m_follower = nullptr;
    }
    ReleaseFramesAndPaths();
    m_attrib.release();
    m_attribData = nullptr;
    m_bodyLength = 0;
    if (SSVehicleProducerBase* producer = m_producer) {
      m_producer = nullptr;
      producer->VehicleDisappears(this);
      producer->ReleaseProducerRef();
    }
  }
  if (IsInCity() && spAnimOccMan) spAnimOccMan->RemoveOccupantAndDestroy(this);
}

void SSVehicleProducerBase::ReleaseProducerRef() {
  if (m_producerRefCount > 0 && --m_producerRefCount > 0) return;
  m_producerRefCount = 0;
  getObject()->destroy();
}

// ---------------------------------------------------------------------------
// The interpreter

bool SSVehicle::PushFn(int id) {
  if (m_fnTop + 1 >= kMaxUpdateFns) return false;
  m_fns[++m_fnTop] = int8_t(id);
  m_topFn = int8_t(id);
  return true;
}

SSVehicle::tExecStatus SSVehicle::ExecuteCurrentUpdateFn(unsigned int dt, tExecStatus status, bool abort) {
  if (m_fnTop < 0) return kFailed;
  const int id = m_topFn;
  // The motions that run most ticks, and the functions under them that a
  // point reached or a path ended runs on to, are called directly: one
  // call through the table for them all would often guess its target wrong.
  if (id == kMoveToPoint) return MoveToPointUpdateFn(dt, status, abort);
  if (id == kFollowerMoveToPoint) return FollowerMoveToPointUpdateFn(dt, status, abort);
  if (id == kMoveAlongPath) return MoveAlongPathUpdateFn(dt, status, abort);
  if (id == kMoveNStages) return MoveNStagesUpdateFn(dt, status, abort);
  if (id == kFollowerMoveAlongPath) return FollowerMoveAlongPathUpdateFn(dt, status, abort);
  if (id == kFollowerMoveNStages) return FollowerMoveNStagesUpdateFn(dt, status, abort);
  // A car waiting for room to appear behind its leader runs this every tick.
  if (id == kAppearOnPath) return AppearOnPathUpdateFn(dt, status, abort);
  UpdateFn fn = id >= 0 && id < kUpdateFnCount ? sUpdateFns[id] : nullptr;
  return fn ? (this->*fn)(dt, status, abort) : (abort ? kFinished : kFailed);
}

SSVehicle::tExecStatus SSVehicle::CallScriptFunction(SSStrtSimScript::tInstruction* instruction) {
  const int f = instruction ? instruction->function : -1;
  if (f < 0 || f >= SSStrtSimScript::kFunctionCount || !sScriptFunctions[f]) return kFailed;
  return (this->*sScriptFunctions[f])(instruction);
}

template <bool Plain>
void SSVehicle::RunStack(unsigned int dt, tExecStatus status) {
  while (m_fnTop >= 0) {
    const tExecStatus r =
        Plain ? SSVehicle::ExecuteCurrentUpdateFn(dt, status, false) : ExecuteCurrentUpdateFn(dt, status, false);
    if (r == kRunning) {
      if (m_follower) m_follower->TickFromLeader(this);
      return;
    }
    status = r;
    PopFn();
  }
  // An empty stack (a finished script, or one that never started) ends the vehicle.
  if (spAnimOccMan) spAnimOccMan->RemoveOccupantAndDestroy(this);
}

void SSVehicle::Tick(unsigned int dt) { RunStack<false>(dt, kFinished); }

void SSVehicle::PassTickRest(unsigned int dt) {
  if (SSVehicle* leader = m_leader) return TickCars(dt, true, leader);
  // A vehicle with no leader runs its stack at once, as the walk down a
  // train would from its first car; the walk's branches stay with the cars.
  sSettledChain = nullptr;
  m_settledPass = 0;
  RunStack<true>(dt, kFinished);
}

void SSVehicle::PassTickPoint(unsigned int dt, tStateMoveToPoint& f, float distance) {
  // MoveToPointMoveRoom, knowing that the plain step was not taken.
  const float moved = f.moved + distance;
  const float backDistance = m_backDistance - distance;
  if (!(moved < float(f.length)) || (backDistance < 0.0f && m_pathTop > 0)) {
    const tExecStatus r = MoveToPointEnd(f, distance, true);
    if (r != kRunning) return PassTickAfterPoint(dt, r);
  } else {
    // A turning step. The plain step found the heading away from the
    // target and the step unlike the one that stalled, or the orientation
    // not the one the heading rounds to: for a finite step, neither of the
    // cases in which Turn changes nothing holds.
    f.moved = moved;
    m_carriedDistance = 0.0f;
    m_lastMovement += distance;
    if (std::isfinite(distance)) TurnBy(distance, f.heading - m_heading, &f.stall);
    else Turn(distance, f.heading, &f.stall);
    m_backDistance = backDistance;
    MoveToPointAt(f, moved);
  }
  if (m_follower) m_follower->TickFromLeader(this);
}

void SSVehicle::PassTickAfterPoint(unsigned int dt, tExecStatus status) {
  PopFrame<tStateMoveToPoint>();
  PopFn();
  RunStack<true>(dt, status);
}

SSVehicle::tExecStatus SSVehicle::FollowerPointReached(tExecStatus status) {
  PopFrame<tStateMoveToPoint>();
  PopFn();
  // The stack's next function, as the interpreter would run it with the
  // status, when it is the motion along the path: on toward the path's next
  // point (its update function with a finished point only goes on along the
  // path).
  if (status != kFinished || m_topFn != kFollowerMoveAlongPath) return status;
  const tExecStatus r = AlongPathLoop(true);
  if (r != kRunning) PopFn();
  return r;
}

void SSVehicle::TickCars(unsigned int dt, bool own, SSVehicle* leader) {
  const uint32_t pass = sSettlePass;
  // The cars this walk settled or moved, each marked settled in this pass,
  // run from this one (a visit either marks its car or ends the walk) to
  // the one before v; they hold a settled chain only if every car behind
  // them settles or moves too, and are cleared with v otherwise.
  SSVehicle* v = this;
  sSettledChain = nullptr;
  // Every car from this one to the train's end settled or moved: the pass
  // may pass over those it has not visited yet (this one it visits now
  // when the tick is its own).
  auto settledToTheEnd = [&] {
    if (pass != 0) sSettledChain = own ? m_follower : this;
  };
  // leader: the car ahead of v. A train's links go both ways (its producer
  // sets them in pairs, and a car that goes clears both), so the car behind
  // one the walk just left has that one as its leader, without reading its
  // own link, which lies on a line the walk reads for nothing else.
  for (;;) {
    tStateMoveToPoint* f = nullptr;
    if (!v->m_basicTick || !leader || v->m_topFn != kFollowerMoveToPoint ||
        !(f = v->TopFrame<tStateMoveToPoint>()))
      break;
    const float distance = leader->m_lastMovement;
    if (distance == 0.0f && f->moved < float(f->length)) {
      // Settled already in this pass, with the cars behind it: none of them
      // moved since, as none moves before the car ahead of it does.
      if (pass != 0 && v->m_settledPass == pass) return;
      // The step of no distance: it settles the carried distance and the pitch.
      leader->m_lastMovement = 0.0f;
      v->m_lastMovement = distance;
      v->m_carriedDistance = 0.0f;
      v->ComputePitch();
      v->m_settledPass = pass;
      leader = v;
      if (!(v = v->m_follower)) return settledToTheEnd();
      continue;
    }
    leader->m_lastMovement = 0.0f;
    v->m_lastMovement = distance;
    tExecStatus r = v->PlainPointStep(*f, distance, false) ? kRunning : v->MoveToPointMoveDist(*f, distance, false);
    if (r != kRunning) {
      if ((r = v->FollowerPointReached(r)) != kRunning) {
        ClearSettled(this, v);
        v->RunStack<true>(own && v == this ? dt : 0, r);
        return;
      }
      const tStateMoveToPoint* next = v->TopFrame<tStateMoveToPoint>();
      if (!next || !(next->moved < float(next->length))) {
        // On toward a point where it stands already: its next tick runs
        // on at once, as the interpreter's would after the car behind.
        ClearSettled(this, v);
        if (v->m_follower) v->m_follower->TickFromLeader(v);
        return;
      }
      // The pitch as the step of no distance after it would leave it: a
      // point reached exactly moved nothing since the end of the path
      // changed.
      v->ComputePitch();
    }
    // A car that moved and runs on is as it would be settled: the step of
    // no distance after it would change nothing but the distance it last
    // moved, which only the car behind reads, and has read already.
    v->m_settledPass = pass;
    leader = v;
    if (!(v = v->m_follower)) return settledToTheEnd();
  }
  ClearSettled(this, v);
  // A car waiting to appear behind a leader with no path yet: its stack
  // would change nothing and pass the tick on.
  if (v->WaitsForLeaderPath()) {
    if (v->m_follower) v->m_follower->TickFromLeader(v);
  } else if (own && v == this) RunStack<true>(dt, kFinished);
  else if (v->m_fnTop < 0) return;
  // A car of a class that keeps the interpreter's functions (the basic
  // tick) runs them without the table.
  else if (v->m_basicTick) v->RunStack<true>(0, kFinished);
  else v->RunStack<false>(0, kFinished);
}

// ---------------------------------------------------------------------------
// Attribute read-outs

int SSVehicle::Length() const { return m_bodyLength; }

bool SSVehicle::IsEmergencyVehicle() const {
  const SSVehicleAttrib* a = m_attribData;
  return a && a->IsEmergency();
}

HX_FILE_REF SSVehicle::GetSpriteFile() const {
  const SSVehicleAttrib* a = m_attribData;
  return a ? a->SpriteFile() : HX_FILE_REF(-1);
}

int SSVehicle::GetSubAnimId() const {
  const int pitch = m_pitch < 0 ? 0 : m_pitch > 4 ? 4 : m_pitch;
  const int column = (m_orientation + 32 - 8 * int(sg::mCurrentRotation)) & 31;
  return sPitchAndOrientationOffset[pitch][column];
}

// ---------------------------------------------------------------------------
// Links

bool SSVehicle::SetFollowingVehicle(SSVehicle* v) {
  if (m_followingVehicle && m_followingVehicle != v) return false;
  m_followingVehicle = v;
  return true;
}

void SSVehicle::LeaderEnteredPath(SSVehiclePath* path) {
  const int n = m_leaderPathTop + 1;
  if (n > kMaxPaths - 1 || !path) return;
  SSVehiclePath* copy =
      path->IsEdgePath() ? static_cast<SSVehicleForwardPath*>(path)->CopyAt(TakeSparePath()) : path->GetCopy();
  if (!copy) return;
  m_leaderPaths[n] = copy;
  m_leaderPathTop = n;
}

void SSVehicle::SetVisibility(bool visible) {
  if (visible == m_visible) return;
  m_visible = visible;
  if (spAnimOccMan && spAnimOccMan->Contains(this)) spAnimOccMan->RefreshOccupant(this, 2, nullptr);
}

// ---------------------------------------------------------------------------
// The path chain

void SSVehicle::MakeCurrentPath(SSVehiclePath* path) {
  if (!m_leader && m_follower) path->BlockPath();
  // A chain that is full leaves its oldest path first, so that the new one
  // never writes past the end.
  if (m_pathTop >= kMaxPaths - 1) {
    LeaveLastPath();
    if (m_pathTop >= 0) m_backDistance = float(m_paths[m_pathTop]->DirectLength());
  }
  ++m_pathTop;
  m_pathRun = false;
  int id = 0;
  if (path->DirectSortId(id) && id != m_sortId && IsInCity() && spAnimOccMan && spAnimOccMan->Contains(this)) {
    m_sortId = id;
    uint16_t sort = uint16_t(id);
    spAnimOccMan->RefreshOccupant(this, 0x80, &sort);
  }
  if (m_pathTop == 0) m_backDistance = float(path->DirectLength() + Length());
  // Every entry above the top is null: the whole array moves up one.
  static_assert(kMaxPaths == 4, "the chain moves up entry by entry");
  m_paths[3] = m_paths[2];
  m_paths[2] = m_paths[1];
  m_paths[1] = m_paths[0];
  m_paths[0] = path;
  // The oldest path stays, unless the chain was empty.
  m_headEdge = path->DirectEdge();
  m_headBlock = path->DirectBlock();
  if (m_pathTop == 0) CacheTail();
  PrefetchPathEnd();
  if (path->DirectPitch() != 0.0f) ++m_slopedPaths;
  if (m_follower) m_follower->LeaderEnteredPath(path);
}

void SSVehicle::PrefetchPathEnd() const {
  // The oldest path's occupancy, which its leaving reads and writes.
  if (m_tailBlock && m_paths[m_pathTop]->IsEdgePath())
    __builtin_prefetch(static_cast<const SSVehicleForwardPath*>(m_paths[m_pathTop])->Occupancy());
  // A car takes its leader's paths and chooses none.
  const tVPathGraphEdge* edge = m_headEdge;
  if (m_leader || !edge || !edge->target || !m_headBlock || !m_paths[0]->IsEdgePath()) return;
  SSTrBlockOccupancy* head = static_cast<const SSVehicleForwardPath*>(m_paths[0])->Occupancy();
  Tarnwick::goOccupantManager* man = spOccMan[m_networkKind ? 1 : 0];
  const uint32_t changes = man ? man->GridChangeCount() : 1u;
  int cx = -1, cz = -1;
  for (const tVPathGraphEdge& out : edge->target->edges) {
    if (out.target) continue;
    // The block a vehicle went on to out of this exit, while the grid has
    // not changed since: its hints and first line, the pair that going on
    // to it reads.
    const SSTrBlockHint& h = head->NextHint(out.endOrientation);
    if (h.next && h.gridChanges == changes) {
      SSTrBlockOccupancy::Prefetch(h.next);
      continue;
    }
    // Otherwise the next cell's tile, as SelectNextPath finds it (its table
    // and its traffic block's pointer, a transit tile's last field), unless
    // the vehicle is being placed (its only path), which leaves that to the
    // many steps before it gets there.
    if (m_pathTop == 0) continue;
    if (cx < 0) MiddleCell(m_paths[0], cx, cz);
    int nx = 0, nz = 0;
    Tarnwick::goOccupant* tile = nullptr;
    if (man && CellOutOf(cx, cz, &out, nx, nz) && man->GetOccupantAtCell(uint32_t(nx), uint32_t(nz), &tile) &&
        tile) {
      const char* p = reinterpret_cast<const char*>(tile);
      __builtin_prefetch(p);
      __builtin_prefetch(p + sizeof(Tarnwick::goTransitOccupant) - 1);
    }
  }
}

void SSVehicle::LeaveLastPath() {
  if (m_pathTop < 0) return;
  SSVehiclePath* path = m_paths[m_pathTop];
  if (path->DirectPitch() != 0.0f) --m_slopedPaths;
  if (path->IsEdgePath()) static_cast<SSVehicleForwardPath*>(path)->Leave(this, !m_follower);
  else {
    path->VehicleLeftPath(this);
    if (!m_follower) path->UnblockPath();
  }
  if (!m_sparePath && path->IsEdgePath()) {
    // Kept as memory for the next edge path.
    SSVehicleForwardPath* edgePath = static_cast<SSVehicleForwardPath*>(path);
    edgePath->~SSVehicleForwardPath();
    m_sparePath = edgePath;
  } else {
    path->destroy();
  }
  m_paths[m_pathTop] = nullptr;
  if (m_followingVehicle) {
    m_followingVehicle->VehicleAheadLeftPath(this);
    m_followingVehicle = nullptr;
  }
  --m_pathTop;
  // The newest path stays, unless the chain is empty now.
  CacheTail();
  if (m_pathTop < 0) {
    m_headEdge = nullptr;
    m_headBlock = nullptr;
  }
}

void SSVehicle::CacheTail() {
  SSVehiclePath* tail = m_pathTop >= 0 ? m_paths[m_pathTop] : nullptr;
  m_tailEdge = tail ? tail->DirectEdge() : nullptr;
  m_tailBlock = tail ? tail->DirectBlock() : nullptr;
}

void SSVehicle::LeaveAllPaths() {
  while (m_pathTop >= 0) LeaveLastPath();
  if (m_vehicleAhead) {
    m_vehicleAhead->FollowingVehicleDisappeared(this);
    // The vehicle ahead keeps no pointer to this one any more; neither does
    // this one to it, so neither can reach the other once it is gone.
    m_vehicleAhead = nullptr;
  }
}

int SSVehicle::DistanceToBack(int distanceToEnd, SSVehiclePath* path) {
  return path ? DistanceToBackAlong(distanceToEnd, path->DirectEdge(), path->DirectBlock()) : -1;
}

int SSVehicle::DistanceToBackAlong(int distanceToEnd, const tVPathGraphEdge* edge, const SSStrtSimTrBlock* block) {
  if (m_pathTop < 0 || edge != m_tailEdge || block != m_tailBlock) return -1;
  return distanceToEnd - int(m_backDistance);
}

// ---------------------------------------------------------------------------
// Position and geometry

void SSVehicle::SetPositionQuietly(int x, int y, int z) { SetLocation(cTW3CityCoord(x, z, y)); }

void SSVehicle::SetOrientation(unsigned char o) {
  m_orientation = o;
  m_heading = float(o) * kOrientationStep;
  m_orientationOfHeading = false;
}

void SSVehicle::ChangePositionNearView(const cTW3CityCoord& position) {
  bool near = g_ssVehicleViewChange;
  if (!near && Tarnwick::g_vocity) {
    Vec2f p;
    Tarnwick::Game::getVertexCoordinate(float(position.x) * 0.00390625f, float(position.z) * 0.00390625f,
                                        float(position.altitude) * 0.00390625f, p);
    const Rectf& r = Tarnwick::g_vocity->getCityViewRect();
    near = p.x > r.x0 - g_ssVehicleBound && p.x < r.x1 + g_ssVehicleBound && p.y > r.y0 - g_ssVehicleBound &&
           p.y < r.y1 + g_ssVehicleBound;
  }
  if (near && spAnimOccMan && spAnimOccMan->Contains(this))
    spAnimOccMan->MoveOccupant(this, position);
  else
    SetLocation(position);
}

void SSVehicle::GetLocationInCellCoords(unsigned int& x, unsigned int& z) const {
  x = unsigned(m_x >> 8);
  z = unsigned(m_z >> 8);
}

void SSVehicle::GetCenterOfMass(sIGZPointXZSint32& p) const {
  const int L = Length();
  p.x = (2 * m_x + int(float(L) * std::cos(m_heading))) / 2;
  p.z = (2 * m_z + int(float(L) * std::sin(m_heading))) / 2;
}

void SSVehicle::GetTrueBoundingRect(sIGZPointXZSint32* c) const {
  const int L = Length();
  const int bx = m_x + int(float(L) * std::cos(m_heading));
  const int bz = m_z + int(float(L) * std::sin(m_heading));
  const float beta = L > 0 ? std::atan(float(Width() / 2) / float(L)) : 0.0f;
  auto rot = [](int u, int v, double a, int ox, int oz, sIGZPointXZSint32& out) {
    out.x = ox + int(u * std::cos(a) - v * std::sin(a));
    out.z = oz + int(u * std::sin(a) + v * std::cos(a));
  };
  rot(m_x - bx, m_z - bz, beta, bx, bz, c[0]);
  rot(m_x - bx, m_z - bz, -beta, bx, bz, c[1]);
  rot(bx - m_x, bz - m_z, beta, m_x, m_z, c[2]);
  rot(bx - m_x, bz - m_z, -beta, m_x, m_z, c[3]);
}

void SSVehicle::GetBoundingRectInAnimCellCoords(sIGZRectUint32& r) const {
  sIGZPointXZSint32 c[4];
  GetTrueBoundingRect(c);
  int x0 = c[0].x, x1 = c[0].x, z0 = c[0].z, z1 = c[0].z;
  for (int i = 1; i < 4; ++i) {
    x0 = std::min(x0, c[i].x), x1 = std::max(x1, c[i].x);
    z0 = std::min(z0, c[i].z), z1 = std::max(z1, c[i].z);
  }
  r = sIGZRectUint32(uint32_t(x0), uint32_t(z0), uint32_t(x1), uint32_t(z1));
}

void SSVehicle::GetBoundingRectInCellCoords(sIGZRectUint32& r) const {
  GetBoundingRectInAnimCellCoords(r);
  r = sIGZRectUint32(r.x0 >> 8, r.z0 >> 8, r.x1 >> 8, r.z1 >> 8);
}

void SSVehicle::ComputeSlopedPitch() {
  float rise = 0.0f;
  for (int i = 0; i <= m_pathTop; ++i) rise += float(m_paths[i]->Length()) * m_paths[i]->GetPitch();
  rise -= float(m_distanceToPathEnd) * m_paths[0]->GetPitch();
  rise -= (float(m_paths[m_pathTop]->Length()) - m_backDistance) * m_paths[m_pathTop]->GetPitch();
  const int L = Length();
  int8_t pitch = int8_t(int(rise / float(L > 0 ? L : 1) + 2.5f));
  if (pitch > 3) pitch = 4;
  if (pitch < 0) pitch = 0;
  m_pitch = pitch;
}

float SSVehicle::CalculateAngle(int x1, int z1, int x2, int z2) { return std::atan2(float(z2 - z1), float(x2 - x1)); }

// ---------------------------------------------------------------------------
// Placement and route choice

uint8_t SSVehicle::GetAltitude(Tarnwick::goOccupant* tile, SSStrtSimTrBlockAttrib* attrib) {
  uint32_t rotation = 0;
  tile->GetRotationFlag(rotation);
  return uint8_t(int(tile->GetAlt()) - attrib->AltitudeOffset(rotation));
}

SSVehiclePath* SSVehicle::BuildPath(SSStrtSimTrBlock* block, unsigned int cellX, unsigned char altitude,
                                    unsigned int cellZ, tVPathGraphEdge* edge, SSTrBlockOccupancy* occupancy) {
  if (!block || !edge || !edge->pathData) return nullptr;
  return SSVehicleForwardPath::Make(TakeSparePath(), block, int(cellX * 256), int(altitude) * 256, int(cellZ * 256),
                                    edge, occupancy);
}

SSVehiclePath* SSVehicle::SelectPath(Tarnwick::goOccupant* tile) {
  SSStrtSimTrBlock* block = vehicleBlockOf(tile);
  SSStrtSimTrBlockAttrib* attrib = block ? block->AttribData() : nullptr;
  SSVPathGraphAttrib* graph = attrib ? attrib->VehicleGraph() : nullptr;
  if (!graph) return nullptr;
  uint32_t cx = 0, cz = 0;
  tile->GetLocationInCellCoords(cx, cz);
  tVPathGraphNode* node = nullptr;
  tVPathGraphEdge* edge = nullptr;
  graph->SelectANodeAndInternalEdge(node, edge, m_networkKind);
  if (!edge || !edge->pathData) return nullptr;
  return BuildPath(block, cx, GetAltitude(tile, attrib), cz, edge);
}

tVPathGraphEdge* SSVehicle::SelectAnEdge(tVPathGraphNode* node, int cellX, int cellZ) {
  if (!node) return nullptr;
  tVPathGraphEdge* edges[6];
  unsigned int count = 6;
  node->GetOutgoingEdges(edges, count);
  if (count == 0) return nullptr;
  if (count == 1) return edges[0];
  if (m_networkKind != 0) return edges[RandomUint32Uniform(count, SSStrtSimLayer::Random())];
  uint32_t c[6];
  uint32_t total = 0;
  for (unsigned i = 0; i < count; ++i) {
    int x = cellX, z = cellZ;
    if (!edges[i]->target) {
      const int d = edges[i]->endOrientation / 4 & 7;
      x += sXIncrementInOrientation[d];
      z += sZIncrementInOrientation[d];
    }
    uint8_t density = 0;
    if (spTrafficLayer && uint32_t(x) <= sCellCountXMinus1 && uint32_t(z) <= sCellCountZMinus1)
      spTrafficLayer->GetTrafficDensity(uint32_t(x), uint32_t(z), density, 3);
    total += density;
    c[i] = total;
  }
  if (total == 0) return edges[RandomUint32Uniform(count, SSStrtSimLayer::Random())];
  const uint32_t r = RandomUint32Uniform(total, SSStrtSimLayer::Random());
  for (unsigned i = 0; i < count; ++i)
    if (r <= c[i]) return edges[i];
  return edges[count - 1];
}

void SSVehicle::SelectNextPath(SSVehiclePath* current, SSVehiclePath*& next) {
  next = nullptr;
  tVPathGraphEdge* currentEdge = current ? current->DirectEdge() : nullptr;
  if (!currentEdge || !currentEdge->target) return;
  int x = 0, y = 0, z = 0;
  current->DirectEndPoint(x, y, z);
  int sx = 0, sy = 0, sz = 0;
  current->DirectStartPoint(sx, sy, sz);
  // The current path's tile, as MiddleCell finds it, with its end point kept.
  const int cx = (sx + x) >> 9, cz = (sz + z) >> 9;
  tVPathGraphEdge* edge = SelectAnEdge(currentEdge->target, cx, cz);
  if (!edge) return;
  if (edge->target) {
    if (!edge->pathData) return;
    SSStrtSimTrBlock* block = current->DirectBlock();
    const int oy = current->GetReferenceMicroY() & 0xFF00;
    const SSVehicleForwardPath* from =
        current->IsEdgePath() ? static_cast<const SSVehicleForwardPath*>(current) : nullptr;
    SSVehicleForwardPath* path = SSVehicleForwardPath::Make(TakeSparePath(), block, cx * 256, oy, cz * 256, edge,
                                                            from ? from->Occupancy() : nullptr);
    // Within the cell the current path was seen in: seen with it.
    if (path && from && from->StartsAt(cx, oy, cz)) path->SetCellSeen(from->CellSeen());
    next = path;
    return;
  }
  next = SelectPathFromConnectingNodeOnNextCell(
      cx, cz, edge, x, z, current->IsEdgePath() ? static_cast<const SSVehicleForwardPath*>(current) : nullptr);
}

void SSVehicle::MiddleCell(const SSVehiclePath* path, int& cellX, int& cellZ) {
  int x = 0, y = 0, z = 0, sx = 0, sy = 0, sz = 0;
  path->DirectEndPoint(x, y, z);
  path->DirectStartPoint(sx, sy, sz);
  cellX = (sx + x) >> 9, cellZ = (sz + z) >> 9;
}

bool SSVehicle::CellOutOf(int cellX, int cellZ, const tVPathGraphEdge* exit, int& nextX, int& nextZ) {
  const int d = exit->endOrientation / 4 & 7;
  nextX = cellX + sXIncrementInOrientation[d], nextZ = cellZ + sZIncrementInOrientation[d];
  return uint32_t(nextX) <= sCellCountXMinus1 && uint32_t(nextZ) <= sCellCountZMinus1;
}

SSVehiclePath* SSVehicle::SelectPathFromConnectingNodeOnNextCell(int cx, int cz, tVPathGraphEdge* exitEdge, int x,
                                                                 int z, const SSVehicleForwardPath* from) {
  SSTrBlockOccupancy* here = from ? from->Occupancy() : nullptr;
  int nx = 0, nz = 0;
  if (!CellOutOf(cx, cz, exitEdge, nx, nz)) return nullptr;
  if (m_confined && (!spStrtSimLayer || !spStrtSimLayer->CellIsInVehicleSimRect(uint32_t(nx), uint32_t(nz))))
    return nullptr;
  const uint8_t kind = m_networkKind ? 1 : 0;
  Tarnwick::goOccupantManager* man = spOccMan[kind];
  if (!man) return nullptr;
  // The tile found out of this exit before, while the grid has not changed
  // since: its block, graph and altitude stand, and the tile is not read
  // again.
  const uint32_t changes = man->GridChangeCount();
  const SSTrBlockHint* known = nullptr;
  if (here && !(changes & 1u)) known = here->Next(exitEdge->endOrientation, uint32_t(nx), uint32_t(nz), kind, changes);
  SSStrtSimTrBlock* block = nullptr;
  SSTrBlockOccupancy* occupancy = nullptr;
  SSVPathGraphAttrib* graph = nullptr;
  uint8_t altitude = 0;
  Tarnwick::goOccupant* occupant = nullptr;
  if (known) {
    // The block's hints (which the path's becoming the newest reads,
    // PrefetchPathEnd) asked for with the record, which names the graph.
    occupancy = known->next;
    SSTrBlockOccupancy::Prefetch(occupancy);
    altitude = known->altitude;
    graph = occupancy->graph;
  } else {
    if (!man->GetOccupantAtCell(uint32_t(nx), uint32_t(nz), &occupant) || !occupant) return nullptr;
    if (!sPathTileInclFn[kind](occupant)) return nullptr;
    block = vehicleBlockOf(occupant);
    SSStrtSimTrBlockAttrib* attrib = block ? block->AttribData() : nullptr;
    graph = attrib ? attrib->VehicleGraph() : nullptr;
    if (!graph) return nullptr;
    // The occupancy that entering the path reads, and its hints: asked for
    // together while the edge is chosen.
    SSTrBlockOccupancy::Prefetch(block->GetOccupancy());
    altitude = GetAltitude(occupant, attrib);
  }
  if (!graph) return nullptr;
  tVPathGraphNode* node = graph->GetNode(x - nx * 256, z - nz * 256, m_networkKind);
  if (!node) return nullptr;
  tVPathGraphEdge* edge = SelectAnEdge(node, nx, nz);
  if (!edge || !edge->target) return nullptr;
  SSVehiclePath* path = BuildPath(occupancy ? occupancy->block : block, uint32_t(nx), altitude, uint32_t(nz), edge,
                                  occupancy);
  if (!path) return nullptr;
  // Recorded only for an occupancy that names the graph found (not the
  // stand-in of a block whose own could not be allocated), so that the
  // entry answers as this look-up did.
  SSTrBlockOccupancy* there = occupancy ? occupancy : block->GetOccupancy();
  if (there->graph != graph) return path;
  if (occupant && here)
    here->SetNextHint(exitEdge->endOrientation, there, uint32_t(nx), uint32_t(nz), kind, altitude, changes);
  static_cast<SSVehicleForwardPath*>(path)->SetCellSeen(changes);
  // The cell left, seen at this count (with an occupancy that names its
  // graph), is what lies out of the next block's exit back (on the
  // opposite side), which the way back reads.
  const int y = from ? from->GetReferenceMicroY() : 0;
  if (from && from->CellSeen() == changes && from->StartsAt(cx, y, cz) && y >= 0 && y < 256 * 256 && (y & 0xFF) == 0)
    there->SetNextHint(uint8_t(exitEdge->endOrientation + 16), here, uint32_t(cx), uint32_t(cz), kind, uint8_t(y >> 8),
                       changes);
  return path;
}

bool SSVehicle::PlaceOnTransitTile(Tarnwick::goOccupant* tile) {
  SSVehiclePath* path = nullptr;
  for (int attempt = 0; attempt < 3 && !path; ++attempt) {
    path = SelectPath(tile);
    if (!path) return false;
    int x = 0, y = 0, z = 0;
    path->GetStartPoint(x, y, z);
    SetPositionQuietly(x, y, z);
    SetOrientation(path->GetPlacingOrientation());
    m_backDistance = float(path->Length() + Length());
    if (!path->EnterVehicle(this, kGap)) {
      path->destroy();
      path = nullptr;
    }
  }
  if (!path) return false;
  m_speed = path->Speed();
  MakeCurrentPath(path);
  if (!spAnimOccMan || !spAnimOccMan->InsertOccupant(this)) return false;
  int id = 0;
  if (m_pathTop >= 0 && m_paths[0]->SortId(id)) {
    m_sortId = id;
    uint16_t sort = uint16_t(id);
    spAnimOccMan->RefreshOccupant(this, 0x80, &sort);
  }
  // A script that does not load leaves the stack empty: the first tick
  // removes the vehicle.
  StartOwnScript();
  return true;
}

int32_t SSVehicle::RandomIn(int32_t lo, int32_t hi) {
  return hi > lo ? RandomSint32RangeUniform(lo, hi, SSStrtSimLayer::Random()) : lo;
}

void SSVehicle::GetAPointOnTheEdgeOfTheCity(unsigned char edge, int& x, int& z) {
  const int W = sCityXMicroUnits, D = sCityZMicroUnits;
  switch (edge) {
    case 0: x = 5, z = RandomIn(5, D - 5); break;
    case 1: x = RandomIn(5, W - 5), z = 5; break;
    case 2: x = W - 5, z = RandomIn(5, D - 5); break;
    default: x = RandomIn(5, W - 5), z = D - 5; break;
  }
}
