// Visual roots: the visual tree built for a game-object tree.
#include "engine/visual/voRoot.h"

// Mirrors a game-object tree as scene nodes. setGameObject starts _visualize_r on the root's node,
// which calls visualize for each game child, and that either wraps the child in a new node or
// shares the current one before descending again. _destroyVisuals walks the same tree, telling
// visuals what they lose, before the nodes go.
HX_INTERFACE_IMPL(voRoot) {}

static GameObject* nextGameChild(const GameObject* parent, const objNode* after) {
  return static_cast<GameObject*>(parent->_find(&GameObject::s_typeInfo, after));
}

bool voRoot::setGameObject(const GameObject* obj) {
  if (!VisualObject::setGameObject(obj)) return false;
  if (GameObject* bound = m_gameObject.get()) {
    if (enScene* scene = _getScene()) _visualize_r(scene, bound);
  }
  return true;
}

bool voRoot::_visualize_r(enScene* scene, const GameObject* obj) {
  if (VisualObject* visual = scene->getGameVisual()) visual->_addGameObject(const_cast<GameObject*>(obj));
  for (GameObject* child = nextGameChild(obj, nullptr); child; child = nextGameChild(obj, child))
    visualize(scene, child);
  return true;
}

bool voRoot::visualize(enScene* scene, const GameObject* obj) {
  if (enScene* node = _wrapGameObject(obj)) {
    VisualObject* visual = node->getGameVisual();
    // Must come before setGameObject, whose setup may call _visualizeChild, which fails without an
    // owner root.
    if (visual) visual->_setOwnerRoot(this);
    node->_setName(obj->getName());
    if (visual && scene->_addChild(node, nullptr) && visual->setGameObject(obj)) {
      _visualize_r(node, obj);
      return true;
    }
    // With the node given up, obj falls back to being shown by scene's visual, as if never
    // wrapped.
    node->destroy();
  }
  _visualize_r(scene, obj);
  return true;
}

void voRoot::_detatchVisuals_r(enScene* scene, const GameObject* obj) {
  if (VisualObject* visual = scene->getGameVisual()) visual->_removeGameObject(const_cast<GameObject*>(obj));
  for (GameObject* child = nextGameChild(obj, nullptr); child; child = nextGameChild(obj, child)) {
    // A child without a node of its own was shown by scene's visual, so the walk stays there.
    enScene* target = _findChildVisual(scene, child);
    _detatchVisuals_r(target ? target : scene, child);
  }
}

void voRoot::_destroyVisuals(enScene* scene) {
  if (!scene) return;
  if (GameObject* bound = m_gameObject.get()) _detatchVisuals_r(scene, bound);
  for (objNode* node = scene->getChildren(); node;) {
    // Read first, because node may be destroyed below.
    objNode* next = node->getNext();
    if (hxNodeIsA(node, &enScene::s_typeInfo) && static_cast<enScene*>(node)->getGameVisual()) node->destroy();
    node = next;
  }
}
