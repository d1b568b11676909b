// tw-render physics: a physics scene loaded from a data file, stepped by a
// physics module of its own for N frames (the game's switch stays off), its
// collision and out-of-bounds events printed per frame, and the module's
// debug lines drawn through the visualiser node under an orthographic view
// that fits the scene's actors.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/scene/enPhyVisualizer.h"
#include "engine/scene/enView.h"
#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "support/gfx/gfxTestPattern.h"
#include "phy/phyActor.h"
#include "phy/phyEvent.h"
#include "phy/phyModule.h"
#include "phy/phyScene.h"
#include "phy/phyVisualizationData.h"
#include "platform/module/ThreadModule.h"
#include "twRender.h"

// Prints the events of every actor it listens to, each with the frame number.
class twPhysicsEvents : public objNode {
  HX_CLASS(twPhysicsEvents)
public:
  int onEnter(const phy::EventCollideEnter* e) { return print("enter", e); }
  int onLeave(const phy::EventCollideLeave* e) { return print("leave", e); }
  int onIntersect(const phy::EventCollideIntersect* e) { return print("intersect", e); }
  int onOut(const phy::EventOutOfBounds* e) { return print("out-of-bounds", e); }
  bool listenTo(phy::Actor* actor) {
    return phy::listen<&twPhysicsEvents::onEnter>(actor, this) && phy::listen<&twPhysicsEvents::onLeave>(actor, this) &&
           phy::listen<&twPhysicsEvents::onIntersect>(actor, this) && phy::listen<&twPhysicsEvents::onOut>(actor, this);
  }
  int frame = 0;

private:
  int print(const char* what, const phy::Event* e) {
    std::printf("frame %d: %s %s%s%s\n", frame, what, e->getActorA()->getName(), e->getActorB() ? " " : "",
                e->getActorB() ? e->getActorB()->getName() : "");
    return phy::LISTENER_HANDLED;
  }
};

HX_CLASS_IMPL_EX(twPhysicsEvents, "twPhysicsEvents", nullptr, &objNode::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

namespace {

const float kPhysicsWidth = 480.0f, kPhysicsHeight = 320.0f;
const int kMaxPhysicsFrames = 10000, kMaxWorkers = 16;
// What is drawn when the file asks for nothing: shapes and contacts.
const unsigned kDefaultActorFlags = phy::Actor::VF_ACTOR_SHAPES;
const unsigned kDefaultSceneFlags = phy::Scene::VF_SCENE_CONTACTS;
const unsigned kActorVisFlags = phy::Actor::VF_ACTOR_BOUNDS | phy::Actor::VF_ACTOR_SHAPES | phy::Actor::VF_ACTOR_AXES |
                                phy::Actor::VF_ACTOR_COM_AXES;
const unsigned kSceneVisFlags = phy::Scene::VF_SCENE_PRUNING | phy::Scene::VF_SCENE_CONTACTS;

bool physicsUsage() {
  std::fprintf(twRenderUsageStream(),
               "usage: tw-render physics SCENE.gvf [--frames N] [--dt S] [--workers N] [--events] --out FILE\n"
               "  loads the physics scene of the data file, steps it with a physics module of\n"
               "  its own for N frames (60 by default, at most %d) of S seconds (1/60 by\n"
               "  default, above 0 and at most 1) on N worker threads (0 by default: the\n"
               "  calling thread; at most %d), and draws the module's debug lines under an\n"
               "  orthographic 480 x 320 view fitted to the actors (x right, y up); --events\n"
               "  prints each frame's collision and out-of-bounds events. The scene's and\n"
               "  actors' visualisation flags choose what is drawn; a file that sets none\n"
               "  gets shapes and contact points\n",
               kMaxPhysicsFrames, kMaxWorkers);
  return false;
}

struct PhysicsOptions : twRenderArgs {
  PhysicsOptions() { frames = 60; }
  float dt = 1.0f / 60.0f;
  int workers = 0;
  bool events = false;
};

bool parsePhysics(int argc, char** argv, PhysicsOptions& o) {
  return twRenderParseArgs(argc, argv, kMaxPhysicsFrames, o, [&](int n, char** arg, int& i) {
           if (std::strcmp(arg[i], "--workers") == 0 && i + 1 < n)
             return twRenderParseInt(arg[++i], 0, kMaxWorkers, o.workers);
           if (std::strcmp(arg[i], "--dt") == 0 && i + 1 < n) {
             char* end = nullptr;
             const float dt = std::strtof(arg[++i], &end);
             if (!*arg[i] || *end || !std::isfinite(dt) || dt <= 0.0f || dt > 1.0f) return false;
             o.dt = dt;
             return true;
           }
           if (std::strcmp(arg[i], "--events") == 0) return o.events = true;
           return false;
         }) ||
         physicsUsage();
}

// Applies the default flags when neither the scene nor any actor sets a
// visualisation flag.
void defaultFlags(phy::Scene* scene) {
  if (scene->testFlags(kSceneVisFlags)) return;
  for (phy::Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a))
    if (a->testFlags(kActorVisFlags)) return;
  scene->raiseFlags(kDefaultSceneFlags);
  for (phy::Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a)) a->raiseFlags(kDefaultActorFlags);
}

// Places the visualiser so that the actors' bounds in x and y, with a
// margin, fill the view (y up); a scene without bounded actors shows
// -10..10.
void fitView(phy::Scene* scene, enPhyVisualizer* vis) {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  for (phy::Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a)) {
    const AABBf& b = a->getWorldBounds();
    if (b.isEmpty()) continue;
    x0 = std::fmin(x0, b.min.x);
    y0 = std::fmin(y0, b.min.y);
    x1 = std::fmax(x1, b.max.x);
    y1 = std::fmax(y1, b.max.y);
  }
  if (x0 > x1) x0 = y0 = -10.0f, x1 = y1 = 10.0f;
  const float margin = 0.1f * std::fmax(x1 - x0, y1 - y0) + 1.0f;
  x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
  const float s = std::fmin(kPhysicsWidth / (x1 - x0), kPhysicsHeight / (y1 - y0));
  const float cx = 0.5f * (x0 + x1), cy = 0.5f * (y0 + y1);
  // Depth flattened: everything lies in the view's plane.
  vis->setScale({s, -s, 0.0f});
  vis->setPosition({0.5f * kPhysicsWidth - s * cx, 0.5f * kPhysicsHeight + s * cy, 0.0f});
}

// Steps and draws; the screen is read into `screen`.
int runPhysics(gfxModule* module, gfxInterface* gfx, const PhysicsOptions& o, img::Data& screen) {
  twRenderDataFiles files;
  phy::Scene* scene = static_cast<phy::Scene*>(files.load(o.file, &phy::Scene::s_typeInfo, "physics scene"));
  if (!scene) return 1;
  defaultFlags(scene);
  // The module is made here, not through the application: workers need the
  // multi-threaded frame, switched on for its start-up alone.
  phy::Module* physics = new phy::Module;
  physics->m_workerThreadCount = o.workers;
  const bool mt = g_mtEnabled;
  g_mtEnabled = o.workers > 0;
  const bool started = physics->_initialize();
  g_mtEnabled = mt;
  twPhysicsEvents events;
  int result = 0;
  if (!started || !physics->addScene(scene)) {
    std::fprintf(stderr, "tw-render: the physics module cannot start\n");
    result = 1;
  }
  if (result == 0 && o.events) {
    for (phy::Actor* a = scene->getFirstActor(); a; a = scene->getNextActor(a))
      if (!events.listenTo(a)) result = 1;
  }

  // The visualiser is the view's root.
  enPhyVisualizer* root = new enPhyVisualizer;
  root->_setName("Physics");
  root->setModule(physics);
  fitView(scene, root);
  enViewOrthoUI* view = new enViewOrthoUI;
  view->setViewport({0.0f, 0.0f, kPhysicsWidth, kPhysicsHeight});
  view->setLogicalRect({0.0f, 0.0f, kPhysicsWidth, kPhysicsHeight});
  view->m_clearColor = true;
  view->m_clearColorValue = RGBAf{0.1f, 0.1f, 0.12f, 1.0f};
  if (result == 0 && (!root->realize() || !view->setRoot(root) || !view->_addViewTo(gfx, nullptr))) {
    std::fprintf(stderr, "tw-render: the visualiser cannot be realized\n");
    result = 1;
  }
  for (int f = 1; result == 0 && f <= o.frames; ++f) {
    events.frame = f;
    if (!physics->_execute(o.dt) || !physics->_waitFinished()) {
      std::fprintf(stderr, "tw-render: physics frame %d failed\n", f);
      result = 1;
      break;
    }
    if (!root->update(DeltaTime(o.dt))) result = 1;
    root->updateWsXform();
    if (!module->sync()) result = 1;
  }
  if (result == 0)
    std::printf("tw-render: %d frames, %d lines\n", o.frames, physics->getVisualizationData()->getLineCount());
  if (result == 0 && (!module->render() || !gfxReadPrimaryTarget(gfx->getRenderer(), screen))) result = 1;
  view->_removeViewFrom(gfx);
  root->destroy();
  view->destroy();
  module->sync();
  // The scene leaves the module before either goes.
  scene->destroy();
  physics->destroy();
  return result;
}

}  // namespace

int twRenderPhysics(int argc, char** argv) {
  PhysicsOptions o;
  if (!parsePhysics(argc, argv, o)) return 2;
  return twRenderToFile("physics", o.out, [&](gfxModule* module, gfxInterface* gfx, img::Data& screen) {
    return runPhysics(module, gfx, o, screen);
  });
}
