// The physics module: steps every registered scene once per frame by typed
// work items run in phases, on the calling thread or on worker threads (which
// exist only with the multi-threaded frame), then updates each scene's
// collision set and, at the wait, sends its events.
#pragma once

#include "phy/phyContact.h"
#include "phy/phyScene.h"
#include "phy/phyWorkerThread.h"
#include "platform/module/ThreadModule.h"

namespace phy {

class VisualizationData;

class Module : public ::ThreadModule {
  HX_CLASS(Module)
  HX_MEMORY_CATEGORY(MEM_PHY_SYS)
public:
  struct WorkItem;
  // One per stepped scene, in registration order.
  struct SceneNode {
    HX_MEMORY_CATEGORY(MEM_PHY_SYS)
  public:
    Scene* scene = nullptr;
    SceneNode* next = nullptr;
    int phase = 0;       // work type in progress (0: none)
    int phaseCount = 0;  // items of that phase not yet finished
    WorkItem* head = nullptr;
    WorkItem* tail = nullptr;
  };
  struct WorkItem {
    int type;
    PruningPairList* list;
    SceneNode* node;
    WorkItem* next;
  };

  Module();
  ~Module() override;

  // Settings, then (multi-threaded frame only) the workers on cores
  // "WorkerThread_MinCore" to "WorkerThread_MaxCore" in turn. Out-of-range
  // settings are clamped with a log line.
  bool _initialize() override;
  // Steps every scene whose time is due; false when the work cannot run.
  bool _execute(float dt) override;
  bool _terminate() override { return true; }
  // Fetches the results of the scenes that stepped, then resets the contact
  // pools of the module and of every worker.
  bool _waitFinished() override;

  // Appends a scene to the step list (once); false for null or a scene of
  // another module. removeScene takes it out again.
  bool addScene(Scene* scene);
  void removeScene(Scene* scene);
  int getSceneCount() const;

  // The debug drawing, made at start-up; null before.
  VisualizationData* getVisualizationData() const { return m_visualization; }
  int getWorkerCount() const { return m_workerCount; }
  WorkerThread* getWorker(int index) const;

  // Child-map set function: gives new visualisation data a node per scene.
  void _setVisualizationData(VisualizationData* data);

  // The queue building blocks, public for the tests.
  void _prepareWork(SceneNode* node);
  bool _executeWork();
  bool _executeWorkWithWorkers();
  SceneNode* _findNode(const Scene* scene) const;

  // Serialised values.
  int m_workerThreadCount;
  int m_workerMinCore;
  int m_workerMaxCore;
  int m_narrowPhaseMax;

private:
  void _queue(SceneNode* node, int type);
  void _releasePhase(SceneNode* node);
  // Bookkeeping after an item of node finished: the narrow phase after a
  // broad phase, counts, and the next phase.
  void _finishItem(SceneNode* node, int type, bool withWorkers);
  void _queueNarrowPhase(SceneNode* node);
  bool _runItem(Scene* scene, int type, PruningPairList* list, NarrowPhaseData* data);

  int m_workerCount;
  SceneNode* m_scenes;
  WorkItem* m_readyHead;
  WorkItem* m_readyTail;
  int m_pending;
  int m_inFlight;
  BlockPool<WorkItem, 4096> m_itemPool;
  NarrowPhaseData m_narrow;
  VisualizationData* m_visualization;
};

}  // namespace phy
