// The point list: the line list's twin for coloured points (see enLineList.h).
#pragma once

#include "engine/scene/enLineList.h"

class enPointList : public enSceneXform {
  HX_CLASS(enPointList)
public:
  enPointList() {}

  // As enLineList::setCount, for points.
  bool setCount(unsigned long n);
  // As enLineList::setLine, for point i.
  bool setPoint(unsigned long i, const Vec3f& position, const RGBAf& colour);

  sg::Base::Data* _allocSgData() override { return new sg::PointList::Data(); }
};
