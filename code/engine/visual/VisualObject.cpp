// Visual objects: binding to a game object, command listening and the
// deferred destruction that waits for the node's effects.
#include "engine/visual/VisualObject.h"

VisualObject::VisualClassEntry* VisualObject::s_visualClasses = nullptr;

bool VisualObject::setGameObject(const GameObject* obj) {
  GameObject* bound = m_gameObject.get();
  if (bound == obj) return true;
  enScene* scene = _getScene();
  if (bound) {
    _clearVisual();
    if (scene) bound->removeListeners(scene);
  }
  GameObject* next = const_cast<GameObject*>(obj);
  m_gameObject = next;
  if (!next) return true;
  if (scene) next->addUniqueListener<&enScene::_onGameCommand>(scene);
  return _setupVisual();
}

bool VisualObject::visualize(enScene*, const GameObject*) { return false; }

void VisualObject::destroyVisual() {
  if (enScene* scene = _getScene()) scene->destroy();
}

bool VisualObject::_canDestroy() {
  if (!(m_visualFlags & VISUAL_REMOVE_REQUESTED)) return false;
  enScene* scene = _getScene();
  if (!scene) return true;
  if (scene->countEffects(nullptr, nullptr, EffectTarget::COUNT_SKIP_PAUSED)) return false;
  for (objNode* child = scene->getChildren(); child; child = child->getNext()) {
    if (!hxNodeIsA(child, &enScene::s_typeInfo)) continue;
    VisualObject* visual = static_cast<enScene*>(child)->getGameVisual();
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
  VisualClassEntry::Item** tail = &entry->first;
  while (*tail) tail = &(*tail)->next;
  *tail = item;
}
