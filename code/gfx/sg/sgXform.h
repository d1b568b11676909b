// Grouping nodes of the render side: a transform (the world matrix its
// drawables use), a push transform that puts its matrix on the view stack
// for its subtree, and a layer.
#pragma once

#include "gfx/sg/sgBase.h"
#include "math/Mat4x4f.h"

namespace sg {

class Xform : public Base {
  HX_CLASS(Xform)
public:
  class Data : public Base::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    void _sync() override;
    const Mat4x4f* worldSrc = nullptr;
    Mat4x4f* worldDst = nullptr;
  };
  explicit Xform(Base::Data* data = nullptr) : Base(data) {}
  // The world matrix the render side reads (identity when unmapped).
  const Mat4x4f& getWorld() const;
};

class PushXform : public Xform {
  HX_CLASS(PushXform)
public:
  class Data : public Xform::Data {
  public:
    Data() {}
    Base* _alloc() override;
    bool push = false;  // plain value, written by the owner
  };
  explicit PushXform(Base::Data* data = nullptr) : Xform(data) {}
  // With the push flag: the world matrix pushed on the view stack, popped after.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  void _submitExit(gfxRenderer* renderer, gfxSubmitter* submitter) override;
};

class Layer : public Base {
  HX_CLASS(Layer)
public:
  class Data : public Base::Data {
  public:
    Data() {}
    Base* _alloc() override;
  };
  explicit Layer(Base::Data* data = nullptr) : Base(data) {}
};

}  // namespace sg
