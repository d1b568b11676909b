// A plain tree whose children are any nodes: the group class of data files.
#pragma once

#include "platform/object/objNamedNode.h"

class objContainer : public objTree {
  HX_CLASS(objContainer)
public:
  objContainer() {}
};
