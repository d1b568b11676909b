// A visual object that builds a whole tree of visuals for a game-object
// tree: each game object gets a visual of its own (wrapped by the root) or is
// shown by the visual of its parent.
#pragma once

#include "engine/visual/VisualObject.h"
#include "platform/reflect/Register.h"

class enGame;

class voRoot : public VisualObject {
  HX_INTERFACE(voRoot)
public:
  voRoot() {}

  // Binds obj and builds its visuals into this root's scene node.
  bool setGameObject(const GameObject* obj) override;
  // Shows obj below scene: in a node of its own when _wrapGameObject gives
  // one (its children below that node), else in scene itself. True.
  bool visualize(enScene* scene, const GameObject* obj) override;
  virtual bool _bindGameObject(const enGame*) { return true; }
  // A new scene node that shows obj, or null (the base wraps nothing).
  virtual enScene* _wrapGameObject(const GameObject*) { return nullptr; }

  // Tells scene's visual about obj, then visualizes obj's children below it.
  bool _visualize_r(enScene* scene, const GameObject* obj);
  // Tells the visuals below scene that obj and its children are gone.
  void _detatchVisuals_r(enScene* scene, const GameObject* obj);
  // Detaches from the bound object downward, then destroys every child node
  // of scene that is a visual.
  void _destroyVisuals(enScene* scene);
};
