// The frame: a transform node that groups other scene nodes and lets callers
// attach children in a chosen place. Sprite nodes and the grid sorter stand
// on it.
#pragma once

#include "engine/scene/enSceneXform.h"

class enFrame : public enSceneXform {
  HX_CLASS(enFrame)
public:
  enFrame() {}

  // Inserts the child after the sibling `after` (null: last; the frame
  // itself: first). A scene node put into a realized frame is realized at
  // once. False when the tree refuses the child (it stays the caller's).
  virtual bool addChild(objNode* child, objNode* after);
};
