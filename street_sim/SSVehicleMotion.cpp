// The update functions and starters of a vehicle: stages along the path
// graph, motion along a path and to a point with queueing behind the
// vehicle ahead, the coupled motion of train cars, waits, appearing on a
// path, and the script interpreter with its four script functions.
#include <cmath>
#include <limits>

#include "game/core/tarnwick_random.h"
#include "math/Math.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVehicleAttrib.h"
#include "street_sim/SSVehiclePath.h"
#include "street_sim/SSVehicleProducerBase.h"

namespace {

// draw(a, s): a when s is 0, else uniform in [a − s, a + s).
int32_t drawSpread(int32_t a, int32_t s) {
  // No number is drawn for a zero spread, so the shared generator does not advance. With a 5 and s
  // 2 the result is 3 to 6.
  if (s == 0) return a;
  return RandomSint32RangeUniform(a - s, a + s, SSStrtSimLayer::Random());
}

// A missing argument reads as 0, so an instruction without a spread gets its exact value from
// drawSpread.
int32_t argOf(const SSStrtSimScript::tInstruction* ins, int i) {
  return i < int(ins->args.size()) ? ins->args[size_t(i)] : 0;
}

}  // namespace


// ---------------------------------------------------------------------------
// To a point

SSVehicle::tExecStatus SSVehicle::MovePointStart(int x, int y, int z, int distanceToEnd, bool follower,
                                                 const SSPathStep* step) {
  // Starts a straight move from where the vehicle stands. kFinished means that the distance
  // carried over from the move before already covered this one: the frame is gone again and no
  // identifier was pushed, so AlongPathLoop can go straight on to the next point.
  tStateMoveToPoint* f = PushFrame<tStateMoveToPoint>();
  if (!f) return kFailed;
  f->moved = 0.0f;
  f->distance = distanceToEnd;
  f->start[0] = m_x, f->start[1] = m_y, f->start[2] = m_z;
  f->target[0] = x, f->target[1] = y, f->target[2] = z;
  m_distanceToPathEnd = distanceToEnd;
  // The path's own step when the vehicle stands on the point before.
  SSPathStep own;
  // The path's precomputed step fits only if the vehicle stands exactly on the point it starts
  // from; otherwise the step is worked out from the real position. own is declared outside the
  // block because step points to it afterwards.
  if (!step || x - m_x != step->dx || y - m_y != step->dy || z - m_z != step->dz) {
    own = SSPathStep::Of(x - m_x, y - m_y, z - m_z, follower);
    step = &own;
  }
  f->length = step->length;
  f->dir[0] = step->dir[0], f->dir[1] = step->dir[1], f->dir[2] = step->dir[2];
  f->heading = step->heading;
  f->stall = std::numeric_limits<float>::quiet_NaN();
  if (m_carriedDistance > 0.0f && MoveToPointMoveDist(*f, m_carriedDistance, !follower) == kFinished) {
    PopFrame<tStateMoveToPoint>();
    return kFinished;
  }
  if (!PushFn(follower ? kFollowerMoveToPoint : kMoveToPoint)) {
    PopFrame<tStateMoveToPoint>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::MoveToPoint(int x, int y, int z, int distanceToEnd) {
  return MovePointStart(x, y, z, distanceToEnd, false, nullptr);
}
SSVehicle::tExecStatus SSVehicle::FollowerMoveToPoint(int x, int y, int z, int distanceToEnd) {
  return MovePointStart(x, y, z, distanceToEnd, true, nullptr);
}

// The distance of a blocked tick is dropped, not carried; otherwise the vehicle would make up its
// waiting time in one jump. Followers pass queue as false and keep to their leader's distance
// instead.
SSVehicle::tExecStatus SSVehicle::MoveToPointMoveDist(tStateMoveToPoint& f, float distance, bool queue) {
  if (queue && m_vehicleAhead && !RoomBehindVehicleAhead(distance)) {
    m_carriedDistance = 0.0f;
    return kRunning;
  }
  return MoveToPointMoveRoom(f, distance, queue);
}

// Handles the plain step, with no point reached and no path left behind; the rest goes to
// MoveToPointEnd. m_backDistance is what the vehicle's back still has to go on the last path it
// occupies, m_paths[m_pathTop]. Index 0 is the current path, which is not left here.
SSVehicle::tExecStatus SSVehicle::MoveToPointMoveRoom(tStateMoveToPoint& f, float distance, bool queue) {
  const float moved = f.moved + distance;
  const float backDistance = m_backDistance - distance;
  if (!(moved < float(f.length)) || (backDistance < 0.0f && m_pathTop > 0))
    return MoveToPointEnd(f, distance, queue);
  f.moved = moved;
  m_carriedDistance = 0.0f;
  // Sums the tick's travel over several points; the cars behind read it as their own distance.
  if (queue) m_lastMovement += distance;
  Turn(distance, f.heading, &f.stall);
  m_backDistance = backDistance;
  MoveToPointAt(f, moved);
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::MoveToPointEnd(tStateMoveToPoint& f, float distance, bool queue) {
  const float moved = f.moved + distance;
  f.moved = moved;
  const bool reached = moved >= float(f.length);
  float step = distance;
  if (reached) {
    // With 95 of 100 moved and a distance of 12, the step is 5 and 7 are carried to the next move.
    step = float(f.length) - (moved - distance);
    m_carriedDistance = distance - step;
  } else {
    m_carriedDistance = 0.0f;
  }
  if (queue) m_lastMovement += step;
  Turn(step, f.heading, &f.stall);
  m_backDistance -= step;
  // One step may clear several short paths, hence the loop. At -3 after leaving one path, with a
  // next path of 40, m_backDistance becomes 37.
  while (m_backDistance < 0.0f && m_pathTop > 0) {
    LeaveLastPath();
    m_backDistance += float(m_paths[m_pathTop]->DirectLength());
  }
  if (reached) {
    // Setting the exact target keeps rounding out of the next move's start, so the path's
    // precomputed step still fits there.
    ChangePosition(f.target[0], f.target[2], f.target[1]);
    m_distanceToPathEnd = f.distance - f.length;
    ComputePitch();
    return kFinished;
  }
  MoveToPointAt(f, moved);
  return kRunning;
}

// m_lastMovement is cleared first and stays 0 when the queue blocks the move, which holds back the
// cars that read it as well.
SSVehicle::tExecStatus SSVehicle::MoveToPointUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateMoveToPoint* f = TopFrame<tStateMoveToPoint>();
  if (abort || !f) {
    PopFrame<tStateMoveToPoint>();
    return kFinished;
  }
  m_lastMovement = 0.0f;
  const tExecStatus r = MoveToPointMoveDist(*f, float(dt) * m_speed, true);
  if (r != kRunning) PopFrame<tStateMoveToPoint>();
  return r;
}

// A car moves by what its leader moved, not by its own speed, so that the two keep their spacing.
// It records the same distance as its own, which lets another car follow it; without a leader it
// runs at its own speed.
SSVehicle::tExecStatus SSVehicle::FollowerMoveToPointUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateMoveToPoint* f = TopFrame<tStateMoveToPoint>();
  if (abort || !f) {
    PopFrame<tStateMoveToPoint>();
    return kFinished;
  }
  const float distance = m_leader ? m_leader->LastMovementDist() : float(dt) * m_speed;
  m_lastMovement = distance;
  if (distance == 0.0f && f->moved < float(f->length)) {
    // Nothing to move (a car ticked again after its leader's tick moved it):
    // the step of no distance would only settle the carried distance and
    // the pitch.
    m_carriedDistance = 0.0f;
    ComputePitch();
    return kRunning;
  }
  const tExecStatus r = MoveToPointMoveDist(*f, distance, false);
  if (r != kRunning) PopFrame<tStateMoveToPoint>();
  return r;
}

// ---------------------------------------------------------------------------
// Along a path

SSVehicle::tExecStatus SSVehicle::AlongPathLoop(bool follower) {
  SSVehiclePath* path = m_pathTop >= 0 ? m_paths[0] : nullptr;
  if (!path) return kFailed;
  // Takes points until one needs more than the distance at hand. What is left over at the last
  // point stays in m_carriedDistance for the first move of the next path.
  for (;;) {
    int d = 0, x = 0, y = 0, z = 0;
    const SSPathStep* step = nullptr;
    if (!path->DirectAdvance(d, x, y, z, step, follower)) return kFinished;
    const tExecStatus r = MovePointStart(x, y, z, d, follower, step);
    if (r != kFinished) return r;
  }
}

// The identifier is pushed before the first move, so that the move's own entry lies above it.
// Taking the first point puts the vehicle at the start of the path, and the loop then aims at the
// second.
SSVehicle::tExecStatus SSVehicle::MoveAlongPath() {
  SSVehiclePath* path = m_pathTop >= 0 ? m_paths[0] : nullptr;
  if (!path) return kFailed;
  m_speed = path->Speed();
  if (!PushFn(kMoveAlongPath)) return kFailed;
  m_pathRun = true;
  int x = 0, y = 0, z = 0;
  path->Rewind();
  if (path->GetNextPoint(x, y, z)) ChangePosition(cTW3CityCoord(x, z, y));
  m_distanceToPathEnd = path->Length();
  const tExecStatus r = AlongPathLoop(false);
  if (r != kRunning) PopFn();
  return r;
}

SSVehicle::tExecStatus SSVehicle::FollowerMoveAlongPath() {
  SSVehiclePath* path = m_pathTop >= 0 ? m_paths[0] : nullptr;
  if (!path) return kFailed;
  m_speed = path->Speed();
  if (!PushFn(kFollowerMoveAlongPath)) return kFailed;
  int x = 0, y = 0, z = 0;
  path->Rewind();
  if (path->GetNextPoint(x, y, z)) ChangePosition(cTW3CityCoord(x, z, y));
  m_distanceToPathEnd = path->Length();
  const tExecStatus r = AlongPathLoop(true);
  // At the end of the path the identifier stays: the entry completes on the next tick.
  if (r == kFinished) return kRunning;
  if (r == kFailed) PopFn();
  return r;
}

// s is the outcome of the move above this entry. The entry has no frame, so an abort has nothing
// to pop.
SSVehicle::tExecStatus SSVehicle::MoveAlongPathUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort) return kFinished;
  if (s != kFinished) return kRunning;
  return AlongPathLoop(false);
}

SSVehicle::tExecStatus SSVehicle::FollowerMoveAlongPathUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort) return kFinished;
  if (s != kFinished) return kRunning;
  return AlongPathLoop(true);
}

// ---------------------------------------------------------------------------
// Stages

SSVehicle::tExecStatus SSVehicle::MoveNStagesUpdateFn(unsigned int, tExecStatus s, bool abort) {
  // onPath 1 means that the current path's motion has ended, 0 that a next path is chosen and s
  // tells whether it could be entered. f->next belongs to this frame until MakeCurrentPath takes
  // it, so an abort or a failed wait destroys it; clearing the pointer afterwards prevents a
  // second destroy.
  tStateMoveNStages* f = TopFrame<tStateMoveNStages>();
  if (abort || !f) {
    if (f && f->onPath == 0 && f->next) f->next->destroy();
    PopFrame<tStateMoveNStages>();
    return kFinished;
  }
  for (;;) {
    if (s == kRunning) return kRunning;
    if (f->onPath == 1) {
      // The path the vehicle starts on counts as the first stage: a count of 3 runs it and two
      // more.
      if (++f->done >= f->count) {
        PopFrame<tStateMoveNStages>();
        return kFinished;
      }
      if (m_producer && m_producer->NeedVehicleDisappear(this, f->counter)) {
        PopFrame<tStateMoveNStages>();
        return kFailed;
      }
      f->onPath = 0;
      f->next = nullptr;
      SelectNextPath(m_pathTop >= 0 ? m_paths[0] : nullptr, f->next);
      if (!f->next) {
        PopFrame<tStateMoveNStages>();
        return kFailed;
      }
      // With room on the path the vehicle goes on in the same tick. Otherwise a wait is stacked
      // above this entry, and its result comes back as s.
      if (f->next->DirectEnterVehicle(this, kGap)) {
        s = kFinished;
      } else {
        tStateWait* w = PushFrame<tStateWait>();
        if (!w) return kFailed;  // the abort of the unwinding destroys the next path
        w->path = f->next;
        w->waited = 0;
        if (!PushFn(kWaitForPathClearance)) {
          PopFrame<tStateWait>();
          return kFailed;
        }
        return kRunning;
      }
    }
    // Not on a path: entering the next one (s 0) or giving up.
    if (s != kFinished) {
      f->next->destroy();
      f->next = nullptr;
      PopFrame<tStateMoveNStages>();
      return kFailed;
    }
    MakeCurrentPath(f->next);
    f->next = nullptr;
    f->onPath = 1;
    s = MoveAlongPath();  // the frame stays where it is while the motion pushes above it
  }
}

// Tries again at each tick and gives up once more than 40,000,000 units of dt have passed. The
// path still belongs to the stages frame below, which destroys it on failure, so this function
// must not.
SSVehicle::tExecStatus SSVehicle::WaitForPathClearanceUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateWait* w = TopFrame<tStateWait>();
  if (abort || !w) {
    PopFrame<tStateWait>();
    return kFinished;
  }
  if (w->path->EnterVehicle(this, kGap)) {
    PopFrame<tStateWait>();
    return kFinished;
  }
  w->waited += dt;
  if (w->waited > 40000000u) {
    PopFrame<tStateWait>();
    return kFailed;
  }
  return kRunning;
}

// Runs the queued copies of the leader's paths, oldest first from index 0. An empty queue ends the
// motion only when the leader is gone too; until then the car waits for more.
SSVehicle::tExecStatus SSVehicle::FollowerMoveNStagesUpdateFn(unsigned int, tExecStatus s, bool abort) {
  if (abort) {
    PopFrame<tStateFollower>();
    return kFinished;
  }
  if (s == kRunning) return kRunning;
  if (m_vehicleAhead) return kRunning;
  if (m_leaderPathTop < 0) {
    if (m_leader) return kRunning;
    PopFrame<tStateFollower>();
    return kFinished;
  }
  SSVehiclePath* copy = m_leaderPaths[0];
  // With m_leaderPathTop at 2, slots a, b, c become b, c, null and the top drops to 1.
  for (int i = 0; i < m_leaderPathTop; ++i) m_leaderPaths[i] = m_leaderPaths[i + 1];
  m_leaderPaths[m_leaderPathTop--] = nullptr;
  if (!copy->ForceEnterVehicle(this)) {
    // The copy is not taken again: destroyed rather than lost.
    copy->destroy();
    return kRunning;
  }
  MakeCurrentPath(copy);
  FollowerMoveAlongPath();
  return kRunning;
}

// ---------------------------------------------------------------------------
// Appearing, waiting, idling

SSVehicle::tExecStatus SSVehicle::AppearOnPath(SSVehiclePath* path) {
  // path belongs to this function from the call on, so both failing ways out destroy it.
  tStateAppearOnPath* f = PushFrame<tStateAppearOnPath>();
  if (!f) {
    if (path) path->destroy();
    return kFailed;
  }
  f->path = path;
  if (!PushFn(kAppearOnPath)) {
    if (path) path->destroy();
    PopFrame<tStateAppearOnPath>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::AppearOnPathUpdateFn(unsigned int, tExecStatus, bool abort) {
  tStateAppearOnPath* f = TopFrame<tStateAppearOnPath>();
  if (abort || !f) {
    if (f && f->path) f->path->destroy();
    PopFrame<tStateAppearOnPath>();
    return kFinished;
  }
  // A car with a leader enters the leader's oldest queued path, with a gap of 1, and drops its own
  // path. Without a free place it stays hidden from this step and tries again at the next tick.
  if (m_leader) {
    if (m_leaderPathTop < 0 || !m_leaderPaths[0]->EnterVehicle(this, 1)) return kRunning;
    SSVehiclePath* copy = m_leaderPaths[0];
    for (int i = 0; i < m_leaderPathTop; ++i) m_leaderPaths[i] = m_leaderPaths[i + 1];
    m_leaderPaths[m_leaderPathTop--] = nullptr;
    MakeCurrentPath(copy);
    if (f->path) f->path->destroy();
  } else {
    if (!f->path) {
      PopFrame<tStateAppearOnPath>();
      return kFailed;
    }
    if (!f->path->EnterVehicle(this, kGap)) return kRunning;
    MakeCurrentPath(f->path);
  }
  f->path = nullptr;
  SetVisibility(true);
  PopFrame<tStateAppearOnPath>();
  PopFn();  // the appear identifier; the script takes its place
  const tExecStatus r = StartOwnScript();
  // Back under the interpreter's pop of this entry: keep the stack shape it expects.
  if (r == kRunning) {
    // The script's identifier sits where the appear identifier was; the
    // interpreter must not pop it, so report running.
    return kRunning;
  }
  // The failed start left no entry behind, so the identifier popped above is put back for the
  // interpreter to pop.
  m_fns[++m_fnTop] = kAppearOnPath;
  m_topFn = kAppearOnPath;
  return kFailed;
}

SSVehicle::tExecStatus SSVehicle::IdleForDuration(unsigned int duration) {
  tStateIdle* f = PushFrame<tStateIdle>();
  if (!f) return kFailed;
  f->duration = duration;
  f->elapsed = 0;
  if (!PushFn(kIdleForDuration)) {
    PopFrame<tStateIdle>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::IdleForDurationUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStateIdle* f = TopFrame<tStateIdle>();
  if (!abort && f) {
    f->elapsed += dt;
    // Ends at the tick that reaches the duration, while PlayAnimationUpdateFn has to exceed it:
    // for 100 with ticks of 50, this ends on the second tick and the animation on the third.
    if (f->elapsed < f->duration) return kRunning;
  }
  PopFrame<tStateIdle>();
  return kFinished;
}

SSVehicle::tExecStatus SSVehicle::PlayAnimationUpdateFn(unsigned int dt, tExecStatus, bool abort) {
  tStatePlayAnimation* f = TopFrame<tStatePlayAnimation>();
  if (!abort && f) {
    f->elapsed += dt;
    if (f->elapsed <= f->duration) return kRunning;
  }
  PopFrame<tStatePlayAnimation>();
  return kFinished;
}

SSVehicle::tExecStatus SSVehicle::DoNothingUpdateFn(unsigned int, tExecStatus, bool abort) {
  return abort ? kFinished : kRunning;
}

// ---------------------------------------------------------------------------
// Scripts

SSVehicle::tExecStatus SSVehicle::StartScript(const HX_FILE_REF& file, int32_t repeat) {
  tStateExecuteScript* f = PushFrame<tStateExecuteScript>();
  if (!f) return kFailed;
  if (!SSStrtSimLayer::GetScript(file, f->script)) {
    PopFrame<tStateExecuteScript>();
    return kFailed;
  }
  return PushScriptFn(f, repeat);
}

SSVehicle::tExecStatus SSVehicle::StartScript(const AssetPtr<SSStrtSimScript>& script, int32_t repeat) {
  if (!script.getAsset()) return kFailed;
  tStateExecuteScript* f = PushFrame<tStateExecuteScript>();
  if (!f) return kFailed;
  f->script = script;
  // The copied count belongs to the source pointer. Clearing it and adding a reference gives the
  // frame one of its own, which is released when the script ends.
  f->script.count = 0;
  f->script.addRef();
  return PushScriptFn(f, repeat);
}

SSVehicle::tExecStatus SSVehicle::StartOwnScript() {
  const AssetPtr<SSStrtSimScript>* script = m_attribData ? m_attribData->Script() : nullptr;
  return script ? StartScript(*script, 1) : kFailed;
}

SSVehicle::tExecStatus SSVehicle::PushScriptFn(tStateExecuteScript* f, int32_t repeat) {
  f->repeat = repeat;
  f->done = 0;
  // ExecuteScriptUpdateFn counts up before it reads, so -1 makes instruction 0 the first.
  f->index = -1;
  if (!PushFn(kExecuteScript)) {
    f->script.release();
    PopFrame<tStateExecuteScript>();
    return kFailed;
  }
  return kRunning;
}

// s is the result of the instruction that ran above this entry. Instructions that finish at once
// follow one another in the same tick, up to kMaxScriptStepsPerTick, so a script made of such
// instructions cannot hold up the tick without end. The lambda releases the script before the
// frame holding it is popped.
SSVehicle::tExecStatus SSVehicle::ExecuteScriptUpdateFn(unsigned int, tExecStatus s, bool abort) {
  tStateExecuteScript* f = TopFrame<tStateExecuteScript>();
  auto end = [this](tStateExecuteScript* frame, tExecStatus r) {
    if (frame) frame->script.release();
    PopFrame<tStateExecuteScript>();
    return r;
  };
  if (abort || !f) return end(f, kFinished);
  for (int steps = 0;; ++steps) {
    if (s == kRunning) return kRunning;
    if (s == kFailed) return end(f, kFailed);
    // The last instruction has finished; the next tick goes on from the next one.
    if (steps == kMaxScriptStepsPerTick) return kRunning;
    SSStrtSimScript* script = f->script.get();
    if (!script) return end(f, kFailed);
    // The sum goes back into 16 bits, so 32767 + 1 turns into -32768, which the next test takes as
    // the end of the script.
    f->index = int16_t(uint16_t(f->index) + 1);
    if (f->index >= script->InstructionCount() || f->index < 0) {
      // A repeat of 2 over three instructions runs 0, 1, 2, 0, 1, 2. With a repeat of 0 or less
      // one pass is still made, because the count is tested at its end.
      if (++f->done >= f->repeat) return end(f, kFinished);
      f->index = 0;
      if (script->InstructionCount() == 0) return end(f, kFinished);
    }
    // The frame stays where it is while the instruction pushes above it.
    s = CallScriptFunction(script->Instruction(f->index));
  }
}

SSVehicle::tExecStatus SSVehicle::MoveNStagesScriptFn(SSStrtSimScript::tInstruction* ins) {
  const int32_t n = drawSpread(argOf(ins, 0), argOf(ins, 1));
  tStateMoveNStages* f = PushFrame<tStateMoveNStages>();
  if (!f) return kFailed;
  f->count = n;
  f->done = 0;
  f->onPath = 1;
  f->next = nullptr;
  f->counter = 0;
  if (!PushFn(kMoveNStages)) {
    PopFrame<tStateMoveNStages>();
    return kFailed;
  }
  if (m_pathRun) {
    // An earlier move ran the current path (a bus after its stop): the
    // stages go on from its end rather than from its start again, which
    // would put the vehicle back behind those that follow it.
    f->done = -1;
    const tExecStatus r = MoveNStagesUpdateFn(0, kFinished, false);
    if (r != kRunning) PopFn();
    return r;
  }
  if (MoveAlongPath() == kFailed) {  // no path, or its frame did not fit
    PopFn();
    PopFrame<tStateMoveNStages>();
    return kFailed;
  }
  return kRunning;
}

SSVehicle::tExecStatus SSVehicle::PlayAnimationScriptFn(SSStrtSimScript::tInstruction* ins) {
  const int32_t duration = drawSpread(argOf(ins, 1), argOf(ins, 2));
  tStatePlayAnimation* f = PushFrame<tStatePlayAnimation>();
  if (!f) return kFailed;
  f->elapsed = 0;
  f->duration = uint32_t(duration);
  if (!PushFn(kPlayAnimation)) {
    PopFrame<tStatePlayAnimation>();
    return kFailed;
  }
  return kRunning;
}

// The inner script is stacked above the calling one, which goes on with its next instruction when
// the inner one finishes and fails when it fails.
SSVehicle::tExecStatus SSVehicle::ExecuteScriptScriptFn(SSStrtSimScript::tInstruction* ins) {
  const HX_FILE_REF file = SSStrtSimLayer::MakeScriptPath(uint32_t(argOf(ins, 2)));
  return StartScript(file, drawSpread(argOf(ins, 3), argOf(ins, 4)));
}

SSVehicle::tExecStatus SSVehicle::FollowerMoveNStagesScriptFn(SSStrtSimScript::tInstruction*) {
  if (!PushFrame<tStateFollower>()) return kFailed;
  if (!PushFn(kFollowerMoveNStages)) {
    PopFrame<tStateFollower>();
    return kFailed;
  }
  // The result is left aside because the update function carries on with the leader's queued paths
  // either way.
  FollowerMoveAlongPath();
  return kRunning;
}

