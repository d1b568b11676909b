// The line list: coloured lines from one point to another, drawn untextured
// under the list's model matrix.
#pragma once

#include "gfx/sg/sgListCache.h"

namespace sg {

class LineList : public ItemList<LineList, Line> {
  HX_CLASS(LineList)
public:
  class Data : public ItemData {
  public:
    Data() {}
    Base* _alloc() override;
  };
  explicit LineList(Base::Data* data = nullptr) : ItemList(data) {}
};

}  // namespace sg
