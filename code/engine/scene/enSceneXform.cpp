// Transform nodes: position, scale and rotation values, the local matrix
// L = S · R · T and the world matrix L · P, and the layer name.
#include "engine/scene/enSceneXform.h"

#include <cmath>
#include <cstring>

#include "engine/scene/enSceneLayer.h"
#include "gfx/sg/sgXform.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Value.h"

// Keeps a scene node's position, scale and rotation and turns them into matrices in separate
// steps. The setters, called directly or through loaded values, meet in _storeVector, which only
// marks the local matrix dirty. _update then rebuilds that matrix and marks the world matrix
// dirty, and updateWsXform composes world matrices from the node down through its child
// transforms. m_xformFlags carries the state between the steps, so a new position shows in the
// world matrix only after the local rebuild and then a world update.
const Vec3f enSceneXform::sc_defaultScale{1.0f, 1.0f, 1.0f};

namespace {
const float kZero3[3] = {0.0f, 0.0f, 0.0f};
const float kOne3[3] = {1.0f, 1.0f, 1.0f};

// The member is a template argument, so each vector gets its own get function that needs nothing
// but the object.
template <Vec3f enSceneXform::*M>
struct VecAccess {
  // The vector member as three floats (Vec3f is x, y, z in a row).
  static void* get(Base* object) { return &(static_cast<enSceneXform*>(object)->*M).x; }
};
}  // namespace

// Bit 4 marks the scene classes.
HX_CLASS_IMPL_EX(enSceneXform, "enSceneXform", nullptr, &enScene::s_typeInfo, HX_ALLOC, 4) {
  REG_VALUE_SET("Layer", m_layerName, &enSceneXform::setLayerName);
  hxReg::addArray(s_typeInfo, "Position", &VecAccess<&enSceneXform::m_position>::get, VAL_FLOAT32, 3, kZero3)
      ->setSetFunc(&hxReg::setThunk<enSceneXform, &enSceneXform::_setPositionValue>);
  hxReg::addArray(s_typeInfo, "Scale", &VecAccess<&enSceneXform::m_scale>::get, VAL_FLOAT32, 3, kOne3)
      ->setSetFunc(&hxReg::setThunk<enSceneXform, &enSceneXform::_setScaleValue>);
  hxReg::addArray(s_typeInfo, "Rotation", &VecAccess<&enSceneXform::m_rotation>::get, VAL_FLOAT32, 3, kZero3)
      ->setSetFunc(&hxReg::setThunk<enSceneXform, &enSceneXform::_setRotationValue>);
  REG_CHILD_FILTER("enSceneLayer", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enParticleList2d", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("enLineList", CHILD_FILTER_ALLOW);
}

enSceneXform::enSceneXform()
    : m_position{0.0f, 0.0f, 0.0f},
      m_scale(sc_defaultScale),
      m_rotation{0.0f, 0.0f, 0.0f},
      m_layerName(nullptr),
      m_wsXform(Mat4x4f::Identity),
      m_lsXform(Mat4x4f::Identity),
      m_xformFlags(XFORM_WS_DIRTY | XFORM_LS_DIRTY) {}

enSceneXform::~enSceneXform() { MemoryManager::Free(MEM_STRINGS, m_layerName); }

sg::Base::Data* enSceneXform::_allocSgData() { return new sg::Xform::Data; }

void enSceneXform::_mapSgData() {
  enScene::_mapSgData();
  // Hands over the address of m_wsXform, not a copy, so later world updates need no new mapping.
  // The cast relies on _allocSgData, overrides included, making a record derived from
  // sg::Xform::Data.
  if (m_sgData) static_cast<sg::Xform::Data*>(m_sgData)->worldSrc = &m_wsXform;
}

void enSceneXform::_setUpdateLsXform(bool dirty) {
  if (dirty) m_xformFlags |= XFORM_LS_DIRTY;
  else m_xformFlags &= (unsigned char)~XFORM_LS_DIRTY;
}

void enSceneXform::s_buildLocal(Mat4x4f& m, const Vec3f& scale, const Vec3f& rotation, const Vec3f& position) {
  const float kDegToRad = 0.017453292f;
  const float a = rotation.x * kDegToRad, b = rotation.y * kDegToRad, c = rotation.z * kDegToRad;
  const float cx = std::cos(a), sx = std::sin(a), cy = std::cos(b), sy = std::sin(b), cz = std::cos(c),
              sz = std::sin(c);
  // Rows are the input axes: rotation about z, then x, then y.
  const float r[3][3] = {{cy * cz - sy * sx * sz, cx * sz, sy * cz + cy * sx * sz},
                         {-cy * sz - sy * sx * cz, cx * cz, cy * sx * cz - sy * sz},
                         {-sy * cx, -sx, cy * cx}};
  const float s[3] = {scale.x, scale.y, scale.z};
  m = Mat4x4f::Identity;
  // Each rotation row is multiplied by its own scale, so scaling acts along the node's axes before
  // the turn. Scale (2, 1, 1) with rotation (0, 0, 90) gives a first row of about (0, 2, 0): the x
  // axis ends up along y at twice its length.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m.m[i * 4 + j] = s[i] * r[i][j];
  // The translation sits in the fourth row. m[15] is 1 from the identity, so the position is added
  // neither scaled nor rotated.
  m.m[12] += position.x * m.m[15];
  m.m[13] += position.y * m.m[15];
  m.m[14] += position.z * m.m[15];
}

void enSceneXform::_updateLsXform() {
  s_buildLocal(m_lsXform, m_scale, m_rotation, m_position);
  _setUpdateLsXform(false);
  _setUpdateWsXform(true);
}

void enSceneXform::_updateWsXform() {
  if (m_xformFlags & XFORM_WS_DIRTY) {
    if (const enScene* parent = getParentScene()) {
      Mat4x4f p;
      parent->copyWsXform(p);
      // Local first, then parent: with row vectors a point passes through the node's own matrix
      // before the parent's.
      m_wsXform.multiply(m_lsXform, p);
    } else {
      m_wsXform = m_lsXform;
    }
  }
  // Runs for a clean node too, so that a dirty node deeper down is still reached.
  _updateChildWsXform();
  // Cleared only now, because _updateChildWsXform reads this flag to decide whether the children
  // must be recomposed.
  _setUpdateWsXform(false);
}

void enSceneXform::_updateChildWsXform() {
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    // A child of another class is skipped together with everything below it.
    if (!hxNodeIsA(c, &enSceneXform::s_typeInfo)) continue;
    enSceneXform* child = static_cast<enSceneXform*>(c);
    if (m_xformFlags & XFORM_WS_DIRTY) child->_setUpdateWsXform(true);
    child->_updateWsXform();
  }
}

void enSceneXform::updateWsXform() {
  m_xformFlags |= XFORM_WS_DIRTY;
  _updateWsXform();
}

bool enSceneXform::_update(float seconds) {
  if (m_xformFlags & XFORM_LS_DIRTY) {
    _updateLsXform();
    _setUpdateWsXform(true);
  }
  return enScene::_update(seconds);
}

bool enSceneXform::_onNewParent() {
  if (!enScene::_onNewParent()) return false;
  // The local matrix is relative to the parent and stays valid; only its product with the parent's
  // matrix is stale.
  _setUpdateWsXform(true);
  return true;
}

bool enSceneXform::_acceptVector(const Vec3f& v, const char* what) const {
  if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) return true;
  TW_LOG_ERROR("enSceneXform::set%s(): ^RNon-finite %s (%g, %g, %g) refused for [ ^Y%s:%s^^ ]^^\f", what,
                        what, (double)v.x, (double)v.y, (double)v.z, getClass()->getScopedName(), getName());
  return false;
}

bool enSceneXform::_storeVector(Vec3f& member, const Vec3f& v, const char* what) {
  // Checked before the store, since a NaN would spread through the matrix products into the child
  // transforms.
  if (!_acceptVector(v, what)) return false;
  // An equal vector counts as success but leaves the flags alone, which saves a rebuild.
  if (member.x == v.x && member.y == v.y && member.z == v.z) return true;
  member = v;
  _setUpdateLsXform(true);
  return true;
}

bool enSceneXform::setPosition(const Vec3f& position) { return _storeVector(m_position, position, "Position"); }
bool enSceneXform::setScale(const Vec3f& scale) { return _storeVector(m_scale, scale, "Scale"); }
bool enSceneXform::setRotation(const Vec3f& rotation) { return _storeVector(m_rotation, rotation, "Rotation"); }

bool enSceneXform::_storeLoaded(Vec3f& member, const float* v, const char* what) {
  float c[3];
  if (!v) return false;
  _clampLoaded(what, v, c, 3);
  return _storeVector(member, Vec3f{c[0], c[1], c[2]}, what);
}

bool enSceneXform::_setPositionValue(const float* v) { return _storeLoaded(m_position, v, "Position"); }
bool enSceneXform::_setScaleValue(const float* v) { return _storeLoaded(m_scale, v, "Scale"); }
bool enSceneXform::_setRotationValue(const float* v) { return _storeLoaded(m_rotation, v, "Rotation"); }

bool enSceneXform::setLayerName(const char* name) {
  // The old name is what finds the layer to leave, so the node is taken out of it before the name
  // is freed.
  if (m_layerName) {
    if (isRealized())
      if (enSceneLayer* layer = _getSceneLayer(m_layerName)) layer->removeLayerChild(this);
    MemoryManager::Free(MEM_STRINGS, m_layerName);
    m_layerName = nullptr;
  }
  if (name && *name) m_layerName = ValueData::dupString(name, MEM_STRINGS);
  // An unrealized node only records the name and reports success.
  return isRealized() ? _reRealize() : true;
}
