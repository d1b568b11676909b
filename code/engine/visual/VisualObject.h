// The part of a visual (a scene node) that is bound to one game object: it
// follows the object's commands, is set up and cleared with the binding, and
// is destroyed once removal was requested and no effect plays on it.
#pragma once

#include "engine/game/GameObject.h"
#include "engine/scene/enScene.h"
#include "platform/object/ClassRef.h"

class voRoot;

class VisualObject {
public:
  enum : unsigned char { VISUAL_REMOVE_REQUESTED = 1 };

  // The visual classes registered for one game class (newest entry first).
  struct VisualClassEntry {
    HX_MEMORY_CATEGORY(MEM_MAIN)
  public:
    struct Item {
      HX_MEMORY_CATEGORY(MEM_MAIN)
    public:
      const Class* visualClass;
      Item* next;
    };
    const Class* gameClass;
    Item* first;  // in registration order
    VisualClassEntry* next;
  };

  VisualObject() : m_ownerRoot(nullptr), m_visualFlags(0) {}
  virtual ~VisualObject() {}
  VisualObject(const VisualObject&) = delete;
  VisualObject& operator=(const VisualObject&) = delete;

  // Binds the visual to obj (null unbinds): the old binding is cleared and its
  // command listening dropped; a new object's commands reach the scene node
  // (once) and _setupVisual answers. Binding the bound object again: true.
  virtual bool setGameObject(const GameObject* obj);
  // Builds a visual for obj below scene; the base builds none (false).
  virtual bool visualize(enScene* scene, const GameObject* obj);
  virtual bool _setupVisual() { return true; }
  virtual void _clearVisual() {}
  // The scene node that this visual is part of; none in the base.
  virtual enScene* _getScene() { return nullptr; }
  // A game object is now shown by (or no longer shown by) this visual.
  virtual void _addGameObject(GameObject* obj) = 0;
  virtual void _removeGameObject(GameObject* obj) = 0;

  // Destroys the scene node (and so this visual) at once.
  void destroyVisual();
  // scene's first child node whose visual is bound to obj; none when no child is.
  static enScene* _findChildVisual(enScene* scene, const GameObject* obj);
  // A game child of the shown object came: the owner root shows it below
  // scene. False without an owner root.
  bool _visualizeChild(enScene* scene, const GameObject* child);
  // A game child of the shown object went: the visual of scene's first child
  // node bound to it is destroyed. False when no child node is.
  static bool _destroyChildVisual(enScene* scene, const GameObject* child);
  // Starts (or stops) view's following of obj's game children: its
  // _onGameAddChild and _onGameRemoveChild listen to obj's evAddChild and
  // evRemoveChild, each once.
  template <class V>
  static void s_followGameChildren(V* view, GameObject* obj, bool follow) {
    if (!obj) return;
    if (follow) {
      obj->addUniqueListener<&V::_onGameAddChild>(view);
      obj->addUniqueListener<&V::_onGameRemoveChild>(view);
    } else {
      obj->removeListener<&V::_onGameAddChild>(view);
      obj->removeListener<&V::_onGameRemoveChild>(view);
    }
  }
  // Removal was requested, no effect runs on the node and every child
  // node's visual can go too.
  bool _canDestroy();
  // Once a frame: destroys the node when removal was requested and it can go.
  // The visual may be gone afterwards.
  void _visualUpdate();
  // Asks for removal (typically on the game object's evRemoveChild).
  void _requestRemoval() { m_visualFlags |= VISUAL_REMOVE_REQUESTED; }
  bool isRemovalRequested() const { return (m_visualFlags & VISUAL_REMOVE_REQUESTED) != 0; }

  GameObject* getGameObject() const { return m_gameObject.get(); }
  voRoot* getOwnerRoot() const { return m_ownerRoot; }
  void _setOwnerRoot(voRoot* root) { m_ownerRoot = root; }

  // Appends visualClass to the entry of gameClass (created when missing).
  static void AddVisualClass(const Class* visualClass, const Class* gameClass);
  static const VisualClassEntry* GetVisualClasses() { return s_visualClasses; }

protected:
  voRoot* m_ownerRoot;
  unsigned char m_visualFlags;
  ClassPtr<GameObject> m_gameObject;

private:
  static VisualClassEntry* s_visualClasses;
};
