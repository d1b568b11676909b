// Helpers of the physics tests.
#include "PhyTestSupport.h"

#include <filesystem>
#include <mutex>

#include "platform/file/File.h"
#include "platform/gv/gvFile.h"
#include "platform/gv/gvFileFactory.h"
#include "platform/module/ThreadModule.h"
#include "platform/object/objSerial.h"
#include "platform/reflect/Namespace.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

// Builds the actors, modules and scenes that the physics tests run on, and records the events they
// raise. makeModule and loadSceneFile register the classes themselves, while the two actor helpers
// leave that to the caller. An actor gets its shape before it joins a scene, and a refused one is
// destroyed and reported as null. Every module made here goes back through destroyModule once its
// frames are done.
HX_CLASS_IMPL(phytest::EventLog, objNode) {}

namespace phytest {

void setUpClasses() {
  static std::once_flag once;
  std::call_once(once, [] { Namespace::initialize(); });
}

phy::ActorDynamic* addSphere(phy::Scene& scene, const Vec3f& pos, float radius, const char* name) {
  phy::ActorDynamic* a = new phy::ActorDynamic;
  a->_setName(name);
  a->setPosition(pos);
  phy::ShapeSphere* s = new phy::ShapeSphere;
  s->setRadius(radius);
  a->_addChild(s, nullptr);
  if (!scene.addActor(a)) {
    a->destroy();
    return nullptr;
  }
  return a;
}

phy::Actor* addStaticBox(phy::Scene& scene, const Vec3f& pos, const Vec3f& dims, const char* name) {
  phy::Actor* a = new phy::Actor;
  a->_setName(name);
  a->setPosition(pos);
  phy::ShapeBox* b = new phy::ShapeBox;
  b->setDimensions(dims);
  a->_addChild(b, nullptr);
  if (!scene.addActor(a)) {
    a->destroy();
    return nullptr;
  }
  return a;
}

void EventLog::listenTo(phy::Actor* actor) {
  phy::listen<&EventLog::onEnter>(actor, this);
  phy::listen<&EventLog::onLeave>(actor, this);
  phy::listen<&EventLog::onIntersect>(actor, this);
  phy::listen<&EventLog::onOut>(actor, this);
}

// With tag "1", an enter event of A and B appends "1Enter A B;". An event without a second actor
// gives just one name, as in "Out Runner;".
int EventLog::note(const char* what, const phy::Event* e) {
  text += tag + what + " " + e->getActorA()->getName();
  if (e->getActorB()) text += std::string(" ") + e->getActorB()->getName();
  text += ";";
  return answer;
}

phy::Module* makeModule(int workers, int minCore, int maxCore) {
  setUpClasses();
  phy::Module* m = new phy::Module;
  m->m_workerThreadCount = workers;
  m->m_workerMinCore = minCore;
  m->m_workerMaxCore = maxCore;
  // The flag is global, so the old value is put back before the result is checked, even when
  // initialisation failed.
  const bool old = g_mtEnabled;
  g_mtEnabled = workers > 0;
  const bool ok = m->_initialize();
  g_mtEnabled = old;
  EXPECT_TRUE(ok);
  return m;
}

void destroyModule(phy::Module* module) {
  if (module) module->destroy();
}

// The wait is skipped when execute fails.
bool frame(phy::Module* module, float dt) { return module->_execute(dt) && module->_waitFinished(); }

phy::Scene* loadScene(const std::string& name) {
  return loadSceneFile(
      std::filesystem::absolute(std::filesystem::path(twtest::fixturesDir()) / "phy" / name).string());
}

phy::Scene* loadSceneFile(const std::string& path) {
  setUpClasses();
  const std::string& name = path;
  phy::Scene* scene = nullptr;
  twtest::LogCapture log;
  if (File::initialize(false) && gvFile::Initialize()) {
    gvFileFactory factory;
    objSerial* obj = objSerial::_load(File::registerFilename(path.c_str(), true), &phy::Scene::s_typeInfo);
    scene = static_cast<phy::Scene*>(obj);
  }
  // Runs after a failed load too, and after the factory has left its scope.
  File::shutdown();
  if (!scene) ADD_FAILURE() << name << ": " << log.text();
  return scene;
}

}  // namespace phytest
