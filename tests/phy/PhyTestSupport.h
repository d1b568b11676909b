// Shared helpers of the physics tests: class set-up, actors with one shape,
// an event recorder, a module with or without worker threads, and the loading
// of scene fixtures.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "phy/phyActor.h"
#include "phy/phyEvent.h"
#include "phy/phyModule.h"
#include "phy/phyScene.h"
#include "phy/phyShape.h"
#include "platform/object/objNode.h"

namespace phytest {

// Registers the classes once (child filters, namespaces).
void setUpClasses();

phy::ActorDynamic* addSphere(phy::Scene& scene, const Vec3f& pos, float radius, const char* name = "Ball");
phy::Actor* addStaticBox(phy::Scene& scene, const Vec3f& pos, const Vec3f& dims, const char* name = "Box");

// Records every event it hears as "Enter A B;" and the like, and answers the
// result it is given.
class EventLog : public objNode {
  HX_CLASS(EventLog)
public:
  int onEnter(const phy::EventCollideEnter* e) { return note("Enter", e); }
  int onLeave(const phy::EventCollideLeave* e) { return note("Leave", e); }
  int onIntersect(const phy::EventCollideIntersect* e) { return note("Hit", e); }
  int onOut(const phy::EventOutOfBounds* e) { return note("Out", e); }
  // Listens to all four kinds on the actor.
  void listenTo(phy::Actor* actor);

  std::string text;
  int answer = 1;
  std::string tag;

private:
  int note(const char* what, const phy::Event* e);
};

// A module initialised with the given worker count (0: single-threaded);
// workers need the multi-threaded frame, switched on only for the start-up.
phy::Module* makeModule(int workers, int minCore = 2, int maxCore = 3);
void destroyModule(phy::Module* module);
// One frame: execute then wait; false when execute fails.
bool frame(phy::Module* module, float dt);

// Loads a scene fixture from tests/fixtures/phy; null with the loader's log.
phy::Scene* loadScene(const std::string& name);
// Loads a scene file by its path; null with the loader's log.
phy::Scene* loadSceneFile(const std::string& path);

}  // namespace phytest
