// Scene effect items: the scene's creation from the template, its attachment
// under the target while the instance plays, the durations and the clean-up.
#include "engine/effect/eiScene.h"

#include "engine/scene/enSceneXform.h"
#include "platform/log/logServer.h"

// ---------------------------------------------------------------------------
// Registration

HX_CLASS_IMPL(eiScene, eiTargeted) {
  // name            member         default
  REG_VALUE("SceneLayer", m_sceneLayer);
  REG_CHILD_FILTER("eiTargeted", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(eiScene::Instance, "Instance", &eiScene::s_typeInfo, &eiTargeted::Instance::s_typeInfo, HX_ALLOC,
                 0) {
  REG_CHILD_FILTER("eiTargeted::Instance", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL(eiSceneContainer, eiScene) {
  // name          member       default
  REG_VALUE("Duration", m_duration, -1.0f);
  REG_CHILD_FILTER("enScene", CHILD_FILTER_ALLOW);
  // The map has no name, and setSceneFile relies on it to fill m_scene when it adds the loaded
  // node.
  REG_CHILD_MAP(nullptr, m_scene);
}
HX_CLASS_IMPL_EX(eiSceneContainer::Instance, "Instance", &eiSceneContainer::s_typeInfo,
                 &eiScene::Instance::s_typeInfo, HX_ALLOC, 0) {}

HX_CLASS_IMPL(eiSceneFile, eiSceneContainer) {
  // name      member        default
  REG_FILE_SET("File", m_sceneFile, &eiSceneFile::setSceneFile);
  REG_CHILD_FILTER("enScene", CHILD_FILTER_DENY);
}
HX_CLASS_IMPL_EX(eiSceneFile::Instance, "Instance", &eiSceneFile::s_typeInfo,
                 &eiSceneContainer::Instance::s_typeInfo, HX_ALLOC, 0) {}

// ---------------------------------------------------------------------------
// eiScene

eiScene::~eiScene() { MemoryManager::Free(MEM_MAIN, m_sceneLayer); }

namespace {
// Walks the subtree depth first, because the kind is set node by node and is not taken from the
// parent.
void markTransient(objNode* node) {
  node->setKind(NODE_KIND_TRANSIENT);
  for (objNode* c = node->getChildren(); c; c = c->getNext()) markTransient(c);
}
}  // namespace

bool eiScene::_addScene(enScene* target, enScene* scene) const {
  if (!target || !scene) return false;
  // Marking comes before insertion, so the nodes are already transient when they join the target's
  // tree.
  markTransient(scene);
  return target->_addChild(scene, nullptr);
}

// Creates the scene but leaves it unattached until start(). In between only the weak
// m_createdScene refers to it, so destroy() has to remove it even if start() never ran.
bool eiScene::Instance::_setup() {
  const eiScene* item = static_cast<const eiScene*>(m_item);
  enScene* scene = item ? item->_createScene() : nullptr;
  m_createdScene = scene;
  if (!scene) return false;
  if (item->m_sceneLayer && *item->m_sceneLayer && hxNodeIsA(scene, &enSceneXform::s_typeInfo))
    static_cast<enSceneXform*>(scene)->setLayerName(item->m_sceneLayer);
  return true;
}

void eiScene::Instance::start() {
  enScene* scene = m_createdScene.get();
  // With a target that is not a scene node, nothing is attached, yet the instance still starts and
  // keeps its scene until destroy().
  if (m_target && hxNodeIsA(m_target, &enScene::s_typeInfo)) {
    if (!static_cast<const eiScene*>(m_item)->_addScene(static_cast<enScene*>(m_target), scene)) {
      // Never started: the instance ends and its scene goes with it.
      finish(0.0f);
      return;
    }
  }
  eiTargeted::Instance::start();
}

void eiScene::Instance::_update(const DeltaTime&) {
  if (isStopped()) finish(0.0f);
}

void eiScene::Instance::destroy() {
  // The weak pointer reads null if the scene was already deleted, for example together with its
  // parent, so it is not destroyed twice.
  if (enScene* scene = m_createdScene.get()) scene->destroy();
  m_createdScene = nullptr;
  eiTargeted::Instance::destroy();
}

// ---------------------------------------------------------------------------
// eiSceneContainer

enScene* eiSceneContainer::_createScene() const {
  if (!m_scene || !hxNodeIsA(m_scene, &enScene::s_typeInfo)) return nullptr;
  // Each instance plays its own copy, so the template stays unchanged for the next one. A null
  // copy passes the check below and makes _setup() fail.
  objSerial* copy = m_scene->_duplicate(m_scene->getClass(), m_scene->getClass(), COPY_CHILDREN);
  if (copy && !hxNodeIsA(copy, &enScene::s_typeInfo)) {
    copy->destroy();
    return nullptr;
  }
  return static_cast<enScene*>(copy);
}

void eiSceneContainer::destroy() {
  if (enScene* scene = m_scene) {
    // The member is cleared before the destroy, so nothing can reach the template through it while
    // it is being torn down.
    m_scene = nullptr;
    scene->destroy();
  }
  eiScene::destroy();
}

float eiSceneContainer::Instance::getDuration() const {
  return m_item ? static_cast<const eiSceneContainer*>(m_item)->m_duration : -1.0f;
}

void eiSceneContainer::Instance::_update(const DeltaTime& dt) {
  const float duration = getDuration();
  // Exactly -1 means no time limit. With a duration of 2 and steps of 0.5, the fourth step reaches
  // 2.0 and plays on, and the fifth finishes.
  if (duration != -1.0f) {
    m_elapsed += dt.step;
    if (m_elapsed > duration) finish(0.0f);
  } else if (isStopped() && !getChildren()) {
    finish(0.0f);
  }
}

// ---------------------------------------------------------------------------
// eiSceneFile

bool eiSceneFile::setSceneFile(HX_FILE_REF file) {
  // The reference is stored first and stays set even when loading fails; m_scene is then null and
  // _createScene() gives nothing.
  m_sceneFile = file;
  if (enScene* scene = m_scene) {
    m_scene = nullptr;
    scene->destroy();
  }
  if (!File::valid(file)) return true;
  objSerial* loaded = objSerial::_load(file, &enScene::s_typeInfo);
  if (loaded && !hxNodeIsA(loaded, &enScene::s_typeInfo)) {
    TW_LOG_ERROR("^R'%s' holds a ^Y%s^^, not a scene node^^\f",
                          File::getFilename(file), loaded->getClass()->getScopedName());
    // Destroyed only after the log call, which reads the class name from the object.
    loaded->destroy();
    loaded = nullptr;
  }
  if (!loaded) return false;
  // The template is kept as a mapped child, as an inline one is.
  if (!_addChild(static_cast<enScene*>(loaded), nullptr)) {
    // A refused node has no parent to own it, so it is destroyed here.
    static_cast<enScene*>(loaded)->destroy();
    return false;
  }
  // True only if the child map has put the new node in m_scene.
  return m_scene != nullptr;
}
