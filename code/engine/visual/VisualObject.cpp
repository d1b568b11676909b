// Visual objects: binding to a game object, command listening and the
// deferred destruction that waits for the node's effects.
#include "engine/visual/VisualObject.h"

#include "engine/visual/voRoot.h"

// Links a scene node to the game object it shows. setGameObject moves the command listener from
// the old object to the new one and runs the clear and setup hooks around the switch. Removal
// takes two steps: a request only sets a flag, and _visualUpdate destroys the node once
// _canDestroy finds it idle. The list that starts here is shared by all visuals and maps game
// classes to visual classes.
VisualObject::VisualClassEntry* VisualObject::s_visualClasses = nullptr;

bool VisualObject::setGameObject(const GameObject* obj) {
  GameObject* bound = m_gameObject.get();
  if (bound == obj) return true;
  enScene* scene = _getScene();
  if (bound) {
    // Runs while m_gameObject still holds the old object, so an override can still reach it.
    _clearVisual();
    if (scene) bound->removeListeners(scene);
  }
  GameObject* next = const_cast<GameObject*>(obj);
  m_gameObject = next;
  if (!next) return true;
  if (scene) next->addUniqueListener<&enScene::_onGameCommand>(scene);
  // A false answer leaves obj bound; voRoot::visualize reacts to it by destroying the node.
  return _setupVisual();
}

bool VisualObject::visualize(enScene*, const GameObject*) { return false; }

void VisualObject::destroyVisual() {
  if (enScene* scene = _getScene()) scene->destroy();
}

enScene* VisualObject::_findChildVisual(enScene* scene, const GameObject* obj) {
  if (!scene || !obj) return nullptr;
  for (objNode* node = scene->getChildren(); node; node = node->getNext()) {
    if (!hxNodeIsA(node, &enScene::s_typeInfo)) continue;
    VisualObject* visual = static_cast<enScene*>(node)->getGameVisual();
    if (visual && visual->getGameObject() == obj) return static_cast<enScene*>(node);
  }
  return nullptr;
}

bool VisualObject::_visualizeChild(enScene* scene, const GameObject* child) {
  if (!m_ownerRoot || !scene || !child) return false;
  return static_cast<VisualObject*>(m_ownerRoot)->visualize(scene, child);
}

bool VisualObject::_destroyChildVisual(enScene* scene, const GameObject* child) {
  enScene* node = _findChildVisual(scene, child);
  if (!node) return false;
  // Goes at once, without the wait for effects that _visualUpdate makes.
  node->getGameVisual()->destroyVisual();
  return true;
}

bool VisualObject::_canDestroy() {
  if (!(m_visualFlags & VISUAL_REMOVE_REQUESTED)) return false;
  enScene* scene = _getScene();
  if (!scene) return true;
  if (scene->countEffects(nullptr, nullptr, EffectTarget::COUNT_SKIP_PAUSED)) return false;
  for (objNode* child = scene->getChildren(); child; child = child->getNext()) {
    if (!hxNodeIsA(child, &enScene::s_typeInfo)) continue;
    VisualObject* visual = static_cast<enScene*>(child)->getGameVisual();
    // Each child visual needs its own removal request too, so one without it holds the parent
    // back.
    if (visual && !visual->_canDestroy()) return false;
  }
  return true;
}

void VisualObject::_visualUpdate() {
  if ((m_visualFlags & VISUAL_REMOVE_REQUESTED) && _canDestroy()) destroyVisual();
}

void VisualObject::AddVisualClass(const Class* visualClass, const Class* gameClass) {
  if (!visualClass || !gameClass) return;
  VisualClassEntry* entry = s_visualClasses;
  while (entry && entry->gameClass != gameClass) entry = entry->next;
  if (!entry) {
    entry = new VisualClassEntry;
    if (!entry) return;
    entry->gameClass = gameClass;
    entry->first = nullptr;
    entry->next = s_visualClasses;
    s_visualClasses = entry;
  }
  VisualClassEntry::Item* item = new VisualClassEntry::Item;
  if (!item) return;
  item->visualClass = visualClass;
  item->next = nullptr;
  // Walking the links rather than the items covers the empty list too: adding A, then B for one
  // game class gives A, B.
  VisualClassEntry::Item** tail = &entry->first;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}
