// The frame: registration and the public insert.
#include "engine/scene/enSceneFrame.h"

// (no values)
HX_CLASS_IMPL(enFrame, enSceneXform) {
  REG_CHILD_FILTER("enFrame", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enSprite", CHILD_FILTER_ALLOW);
}

bool enFrame::addChild(objNode* child, objNode* after) { return child && _addChild(child, after); }
