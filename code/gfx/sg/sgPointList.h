// The point list: coloured points, drawn untextured under the list's model
// matrix.
#pragma once

#include "gfx/sg/sgListCache.h"

namespace sg {

class PointList : public ItemList<PointList, Point> {
  HX_CLASS(PointList)
public:
  class Data : public ItemData {
  public:
    Data() {}
    Base* _alloc() override;
  };
  explicit PointList(Base::Data* data = nullptr) : ItemList(data) {}
};

}  // namespace sg
