// The physics module's frame: work queues, phases, workers and results.
#include "phy/phyModule.h"

#include "phy/phyError.h"
#include "phy/phyVisualizationData.h"
#include "platform/log/logServer.h"

// Runs a frame of physics for the registered scenes. _execute turns the due work of a scene into
// an ordered list of typed items, runs the items on this thread or through workers, then updates
// the collision sets and the debug drawing; _waitFinished fetches the results afterwards and
// resets the contact pools. With workers, items move from a scene's own list to a shared ready
// list one phase at a time, so scenes can overlap while the phases of one scene stay in order.
// m_pending counts unfinished items, m_inFlight those posted to workers.
HX_CLASS_IMPL_EX(phy::Module, "Module", &phy::s_typeInfo, &::ThreadModule::s_typeInfo, HX_ALLOC, 0) {
  // name                    member               default
  REG_VALUE("WorkerThreadCount",    m_workerThreadCount, 2); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("WorkerThread_MinCore", m_workerMinCore,     2); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("WorkerThread_MaxCore", m_workerMaxCore,     3); REG_FLAGS(VALUE_FLAG_SETTING);
  REG_VALUE("NarrowPhaseMax",       m_narrowPhaseMax,    64);
  REG_CHILD_FILTER("phy::WorkerThread", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP_SET(nullptr, m_visualization, &phy::Module::_setVisualizationData);
  REG_CHILD_FILTER("phy::VisualizationData", CHILD_FILTER_ALLOW);
}

namespace phy {

namespace {
constexpr int kMaxWorkers = 16;
}

Module::Module()
    : ::ThreadModule("PhysicsModule"),
      m_workerThreadCount(2),
      m_workerMinCore(2),
      m_workerMaxCore(3),
      m_narrowPhaseMax(64),
      m_workerCount(0),
      m_scenes(nullptr),
      m_readyHead(nullptr),
      m_readyTail(nullptr),
      m_pending(0),
      m_inFlight(0),
      m_visualization(nullptr) {}

Module::~Module() {
  while (m_scenes) removeScene(m_scenes->scene);
}

// Bad settings do not fail the call: they are corrected in the members, which later code reads.
// False comes from the base class or from a child that could not be made or added.
bool Module::_initialize() {
  if (!::ThreadModule::_initialize()) return false;
  if (m_workerThreadCount < 0 || m_workerThreadCount > kMaxWorkers) {
    // A setting of -3 becomes 0 and 40 becomes 16.
    const int count = m_workerThreadCount < 0 ? 0 : kMaxWorkers;
    TW_LOG_WARNING("\"WorkerThreadCount\" %d clamped to %d\f",
                            m_workerThreadCount, count);
    m_workerThreadCount = count;
  }
  if (m_workerMinCore > m_workerMaxCore) {
    TW_LOG_WARNING("\"WorkerThread_MinCore\" %d above \"WorkerThread_MaxCore\" "
                            "%d; every worker takes core %d\f",
                            m_workerMinCore, m_workerMaxCore, m_workerMinCore);
    m_workerMaxCore = m_workerMinCore;
  }
  if (m_narrowPhaseMax < 1) {
    TW_LOG_WARNING("\"NarrowPhaseMax\" %d raised to 1\f", m_narrowPhaseMax);
    m_narrowPhaseMax = 1;
  }
  // The debug drawing, with a node for every scene already added.
  if (!m_visualization) {
    VisualizationData* data = new VisualizationData;
    if (!data || !_addDisposableChild(data, nullptr)) return ReportError(ERR_OUT_OF_MEMORY, "phy::Module", "_initialize");
  }
  m_workerCount = 0;
  // With threading off the count stays 0, and _execute then takes the path without workers.
  if (g_mtEnabled) {
    int core = m_workerMinCore;
    for (int i = 0; i < m_workerThreadCount; ++i) {
      WorkerThread* worker = new WorkerThread(core);
      if (!worker || !_addDisposableChild(worker, nullptr)) return ReportError(ERR_OUT_OF_MEMORY, "phy::Module", "_initialize");
      ++m_workerCount;
      // Cores are dealt out in a cycle: with a range of 2 to 3, three workers get 2, 3 and 2.
      core = core >= m_workerMaxCore ? m_workerMinCore : core + 1;
    }
  }
  TW_LOG_INFO("Worker Threads Requested: ^G%d^^\f", m_workerThreadCount);
  TW_LOG_INFO("Actual Worker Threads:    ^G%d^^\f", m_workerCount);
  logServer::s_logPush();
  if (m_workerCount > 0) {
    TW_LOG_INFO("Min Core:              ^GCORE_%d^^\f", m_workerMinCore);
    TW_LOG_INFO("Max Core:              ^GCORE_%d^^\f", m_workerMaxCore);
  }
  logServer::s_logPop();
  return true;
}

// Walks the worker children in order; an index past the last one gives null.
WorkerThread* Module::getWorker(int index) const {
  WorkerThread* w = findChild<WorkerThread>();
  for (int i = 0; w && i < index; ++i) w = findChild<WorkerThread>(w);
  return w;
}

// ---------------------------------------------------------------------------
// Scenes

bool Module::addScene(Scene* scene) {
  if (!scene) return ReportError(ERR_SCENE_DNE, "phy::Module", "addScene");
  // A scene belongs to one module at a time. Adding it again here succeeds without a second node;
  // a scene held by another module is refused.
  if (scene->m_module) return scene->m_module == this;
  SceneNode* node = new SceneNode;
  if (!node) return ReportError(ERR_OUT_OF_MEMORY, "phy::Module", "addScene");
  node->scene = scene;
  // Appending at the tail makes the scenes run in the order they were added.
  SceneNode** tail = &m_scenes;
  while (*tail) tail = &(*tail)->next;
  *tail = node;
  scene->m_module = this;
  if (m_visualization) m_visualization->addScene(scene);
  return true;
}

void Module::removeScene(Scene* scene) {
  for (SceneNode** n = &m_scenes; *n; n = &(*n)->next) {
    if ((*n)->scene != scene) continue;
    SceneNode* node = *n;
    // Queued work of the scene goes with it.
    while (WorkItem* item = node->head) {
      node->head = item->next;
      --m_pending;
      m_itemPool.free(item);
    }
    // Walking the links rather than the items lets the head and a middle item be unlinked the same
    // way; r advances just when nothing was removed.
    for (WorkItem** r = &m_readyHead; *r;) {
      if ((*r)->node == node) {
        WorkItem* dead = *r;
        *r = dead->next;
        --m_pending;
        m_itemPool.free(dead);
      } else {
        r = &(*r)->next;
      }
    }
    // The old tail may have been one of the freed items, so it is found again from the head.
    m_readyTail = m_readyHead;
    while (m_readyTail && m_readyTail->next) m_readyTail = m_readyTail->next;
    *n = node->next;
    delete node;
    scene->m_module = nullptr;
    if (m_visualization) m_visualization->removeScene(scene);
    return;
  }
}

int Module::getSceneCount() const {
  int n = 0;
  for (SceneNode* s = m_scenes; s; s = s->next) ++n;
  return n;
}

Module::SceneNode* Module::_findNode(const Scene* scene) const {
  for (SceneNode* s = m_scenes; s; s = s->next)
    if (s->scene == scene) return s;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Work

void Module::_queue(SceneNode* node, int type) {
  WorkItem* item = m_itemPool.alloc();
  if (!item) {
    // The item was never linked or counted, so m_pending still matches the lists.
    ReportError(ERR_OUT_OF_MEMORY, "phy::Module", "_execute");
    return;
  }
  item->type = type;
  item->node = node;
  item->next = nullptr;
  if (node->tail) node->tail->next = item;
  else node->head = item;
  node->tail = item;
  ++m_pending;
}

// Lays out the frame of one scene. Two steps of one sub-frame give eight items: properties, twice
// integrate, broad phase and gather, then resolve. Narrow-phase items are missing here because
// their number is known only after a broad phase has run.
void Module::_prepareWork(SceneNode* node) {
  node->phase = 0;
  node->phaseCount = 0;
  node->head = node->tail = nullptr;
  Scene* scene = node->scene;
  _queue(node, WT_PROPERTIES);
  const int subFrames = scene->getStepCount() * scene->getQueuedSubFrames();
  const int integrate = scene->testFlags(Scene::SF_RK_INTEGRATION) ? WT_RUNGE_KUTTA : WT_EULER;
  for (int i = 0; i < subFrames; ++i) {
    _queue(node, integrate);
    _queue(node, WT_BROAD_PHASE);
    _queue(node, WT_GATHER);
  }
  _queue(node, WT_RESOLVE);
}

// Moves the leading run of items of one type to the ready list. From three narrow-phase items
// followed by a gather, the three are released with a phaseCount of 3 and the gather stays behind
// until they have finished.
void Module::_releasePhase(SceneNode* node) {
  if (!node->head) return;
  const int type = node->head->type;
  int count = 0;
  while (node->head && node->head->type == type) {
    WorkItem* item = node->head;
    node->head = item->next;
    if (!node->head) node->tail = nullptr;
    item->next = nullptr;
    if (m_readyTail) m_readyTail->next = item;
    else m_readyHead = item;
    m_readyTail = item;
    ++count;
  }
  node->phase = type;
  node->phaseCount = count;
}

void Module::_queueNarrowPhase(SceneNode* node) {
  Scene* scene = node->scene;
  // Without candidate pairs nothing is inserted, and the gather item follows the broad phase
  // directly.
  if (scene->_getPruningPairCount() <= 0) return;
  scene->_partitionPruningPairs(m_narrowPhaseMax);
  // One item per pair list, in chain order, at the head of the queue.
  WorkItem* first = nullptr;
  WorkItem* last = nullptr;
  for (PruningPairList* l = const_cast<PruningPairList*>(scene->getPairLists()); l; l = l->next) {
    WorkItem* item = m_itemPool.alloc();
    if (!item) {
      ReportError(ERR_OUT_OF_MEMORY, "phy::Module", "_execute");
      break;
    }
    item->type = WT_NARROW_PHASE;
    item->list = l;
    item->node = node;
    if (last) last->next = item;
    else first = item;
    last = item;
    ++m_pending;
  }
  if (!first) return;
  // The new items go in front of what is queued, so the gather of this sub-frame still runs after
  // its narrow phase.
  last->next = node->head;
  node->head = first;
  if (!node->tail) node->tail = last;
}

// A failing item is logged and still counts as finished: both callers ignore the result and go on
// to _finishItem.
bool Module::_runItem(Scene* scene, int type, PruningPairList* list, NarrowPhaseData* data) {
  data->list = list;
  const bool ok = scene->_doWork(type, data);
  if (!ok) ReportError(ERR_FATAL, "phy::Module", "_executeWork");
  return ok;
}

void Module::_finishItem(SceneNode* node, int type, bool withWorkers) {
  // This must come before the phase count drops; otherwise _releasePhase below would hand out the
  // gather item ahead of the narrow phase.
  if (type == WT_BROAD_PHASE) _queueNarrowPhase(node);
  --m_pending;
  if (!withWorkers) return;
  // The last item of a phase closes it and opens the next one. The path without workers has no
  // phases and returned above.
  if (--node->phaseCount <= 0) {
    node->phase = 0;
    node->phaseCount = 0;
    _releasePhase(node);
  }
}

// Finishes one scene before starting the next. A broad phase puts its narrow-phase items at the
// head of the list being drained, so the inner loop picks them up next.
bool Module::_executeWork() {
  while (m_pending > 0) {
    bool progressed = false;
    for (SceneNode* node = m_scenes; node; node = node->next) {
      while (WorkItem* item = node->head) {
        node->head = item->next;
        if (!node->head) node->tail = nullptr;
        // The fields are copied because the item goes back to the pool before the work runs.
        const int type = item->type;
        PruningPairList* list = item->list;
        m_itemPool.free(item);
        _runItem(node->scene, type, list, &m_narrow);
        _finishItem(node, type, false);
        progressed = true;
      }
    }
    // A count above zero with empty lists would otherwise loop for ever.
    if (!progressed) break;
  }
  m_pending = 0;
  return true;
}

bool Module::_executeWorkWithWorkers() {
  if (m_pending <= 0) return true;
  if (!findChild<WorkerThread>()) {
    ReportError(ERR_FATAL, "phy::Module", "_executeWork");
    return false;
  }
  // Phase 0 means that nothing of the scene is released; from here on _finishItem keeps its phases
  // moving.
  for (SceneNode* node = m_scenes; node; node = node->next)
    if (node->head && node->phase == 0) _releasePhase(node);

  WorkItem* hand = nullptr;
  WorkerThread* last = nullptr;
  bool reported = false;
  while (m_pending > 0) {
    bool progressed = false;
    // The item in hand is kept across passes until a worker takes it or it is run here, so it need
    // not go back to the ready list.
    if (!hand && m_readyHead) {
      hand = m_readyHead;
      m_readyHead = hand->next;
      if (!m_readyHead) m_readyTail = nullptr;
    }
    if (hand) {
      // An idle worker that has not failed, starting after the last one used.
      WorkerThread* start = last ? findChild<WorkerThread>(last) : nullptr;
      // Searching on from the last worker used spreads the items; after the last child the search
      // wraps to the first and ends when it is back at the start.
      if (!start) start = findChild<WorkerThread>();
      WorkerThread* chosen = nullptr;
      bool anyUsable = false;
      WorkerThread* w = start;
      do {
        if (!w->isQuitting()) {
          // Tells busy workers, which are worth waiting for, from the case where all of them are
          // quitting.
          anyUsable = true;
          if (w->isIdle()) {
            chosen = w;
            break;
          }
        }
        w = findChild<WorkerThread>(w);
        if (!w) w = findChild<WorkerThread>();
      } while (w != start);
      if (chosen) {
        chosen->post(hand->node->scene, hand->type, hand->list);
        // The worker was given the scene, type and list themselves, so the item can be freed at
        // once.
        m_itemPool.free(hand);
        hand = nullptr;
        last = chosen;
        ++m_inFlight;
        progressed = true;
      } else if (!anyUsable && m_inFlight == 0) {
        // Every worker has failed: run the rest here.
        if (!reported) ReportError(ERR_FATAL, "phy::Module", "_executeWork");
        reported = true;
        SceneNode* node = hand->node;
        const int type = hand->type;
        PruningPairList* list = hand->list;
        m_itemPool.free(hand);
        hand = nullptr;
        _runItem(node->scene, type, list, &m_narrow);
        // Passing true keeps the phase count going, since this item was released as part of a
        // phase.
        _finishItem(node, type, true);
        progressed = true;
      }
    }
    // Collect finished items.
    for (WorkerThread* w = findChild<WorkerThread>(); w && m_inFlight > 0; w = findChild<WorkerThread>(w)) {
      // Skips workers that hold no item and those still running theirs.
      if (w->isIdle() || !w->isDone()) continue;
      Scene* scene = nullptr;
      int type = 0;
      w->collect(scene, type);
      --m_inFlight;
      // A scene removed in the meantime has no node, so there is no phase to advance and only the
      // total drops.
      if (SceneNode* node = _findNode(scene)) _finishItem(node, type, true);
      else --m_pending;
      progressed = true;
    }
    if (!progressed) {
      if (m_inFlight == 0) break;  // nothing can move: never wait for ever
      for (WorkerThread* w = findChild<WorkerThread>(); w; w = findChild<WorkerThread>(w)) {
        if (!w->isIdle()) {
          // Blocks on the first busy worker in child order; others that finish meanwhile are
          // collected in the next pass.
          w->waitDone();
          break;
        }
      }
    }
  }
  // Reached with an item in hand when the loop broke off; the item was not run, so m_pending stays
  // above zero and the call answers false.
  if (hand) m_itemPool.free(hand);
  return m_pending <= 0;
}

bool Module::_execute(float dt) {
  for (SceneNode* node = m_scenes; node; node = node->next) {
    Scene* scene = node->scene;
    scene->setBusy(true);
    // No step is due for this scene yet. Clearing the busy flag also marks it as skipped, since
    // the loop after the work passes over scenes that are not busy.
    if (!scene->_accumElapsedTime(dt)) {
      scene->setBusy(false);
      continue;
    }
    // Reset before the work and updated after it, so that the set is handled once per frame, not
    // once per sub-frame.
    scene->_resetCollisionSet();
    _prepareWork(node);
  }
  const bool ok = m_workerCount > 0 ? _executeWorkWithWorkers() : _executeWork();
  if (!ok) return false;
  for (SceneNode* node = m_scenes; node; node = node->next) {
    Scene* scene = node->scene;
    if (!scene->isBusy()) continue;
    scene->_updateCollisionSet();
    // Drawn while the step's contacts are still held.
    if (m_visualization) m_visualization->_updateScene(scene);
    scene->setBusy(false);
  }
  if (m_visualization) m_visualization->_finalize();
  return true;
}

// addScene skips the drawing while there is none, so scenes registered earlier are handed over
// here.
void Module::_setVisualizationData(VisualizationData* data) {
  if (!data) return;
  for (SceneNode* node = m_scenes; node; node = node->next) data->addScene(node->scene);
}

// Second half of the frame, to be called after _execute. Scenes whose results were already fetched
// are passed over.
bool Module::_waitFinished() {
  for (SceneNode* node = m_scenes; node; node = node->next) {
    Scene* scene = node->scene;
    if (scene->getResultsFetched()) continue;
    scene->setBusy(true);
    scene->_fetchResults();
    scene->setBusy(false);
  }
  // The pools hold the contact points that collide events refer to, so they are reset only after
  // the fetch above.
  for (WorkerThread* w = findChild<WorkerThread>(); w; w = findChild<WorkerThread>(w)) w->getNarrowData().reset();
  m_narrow.reset();
  // Items still counted as pending live in this pool, so it is left alone until there are none.
  if (m_pending <= 0) m_itemPool.reset();
  return true;
}

}  // namespace phy
