// Transform, push-transform and layer nodes.
#include "gfx/sg/sgXform.h"

#include "gfx/submit/gfxSubmitter.h"

namespace sg {

// Provides the grouping nodes that carry a matrix or a layer for their children. Xform copies the
// owner's world matrix at synchronisation and hands out that copy through getWorld; PushXform
// submits the same matrix as a view stack push on entering its subtree and a pop on leaving it.
HX_CLASS_IMPL_EX(Xform, "Xform", &sg::s_typeInfo, &Base::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::FastSprite", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::Xform", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::Geometry", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::Layer", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(PushXform, "PushXform", &sg::s_typeInfo, &Xform::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(Layer, "Layer", &sg::s_typeInfo, &Base::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("sg::Xform", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("sg::Geometry", CHILD_FILTER_ALLOW);
}

Xform::Data::Data() { s_allocCopy(worldDst); }
Xform::Data::~Data() { s_freeCopy(worldDst); }
Base* Xform::Data::_alloc() { return node = new Xform(this); }
void Xform::Data::_sync() {
  Base::Data::_sync();
  s_syncPair(worldSrc, worldDst);
}

// The reference points into the node's record or to the shared identity, so it must not outlive
// the record.
const Mat4x4f& Xform::getWorld() const {
  const auto* d = static_cast<const Data*>(m_data);
  return d && d->worldDst ? *d->worldDst : Mat4x4f::Identity;
}

Base* PushXform::Data::_alloc() { return node = new PushXform(this); }

void PushXform::_submitEnter(gfxRenderer*, gfxSubmitter* submitter) {
  const auto* d = static_cast<const Data*>(m_data);
  if (d && d->push && submitter) submitter->submit(gfx::CMD_MATRIX_PUSH_MUL, this, gfx::MM_VIEW, getWorld());
}

void PushXform::_submitExit(gfxRenderer*, gfxSubmitter* submitter) {
  const auto* d = static_cast<const Data*>(m_data);
  // The condition repeats that of _submitEnter, so push must keep its value between the two calls
  // or the view stack loses its balance. The identity only fills the matrix argument.
  if (d && d->push && submitter) submitter->submit(gfx::CMD_MATRIX_POP, this, gfx::MM_VIEW, Mat4x4f::Identity);
}

Base* Layer::Data::_alloc() { return node = new Layer(this); }

}  // namespace sg
