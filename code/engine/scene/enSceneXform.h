// The transform node: a scene node with a position, a scale and a rotation
// (degrees about x, y and z), a local matrix L = S · R · T built from them, a
// world matrix L · P composed with the parent's when updateWsXform runs, and
// the name of the scene layer it is drawn in. The render side reads the
// world matrix through the node's sg::Xform record.
#pragma once

#include "engine/scene/enScene.h"
#include "math/Vec3f.h"

class enSceneXform : public enScene {
  HX_CLASS(enSceneXform)
public:
  enum : unsigned char { XFORM_WS_DIRTY = 1, XFORM_LS_DIRTY = 2 };
  static const Vec3f sc_defaultScale;

  enSceneXform();
  // Frees the layer name.
  ~enSceneXform() override;

  // --- Operations added by the transform node, in slot order. ---
  virtual void _setUpdateLsXform(bool dirty);
  virtual void _setUpdateWsXform(bool dirty) {
    if (dirty) m_xformFlags |= XFORM_WS_DIRTY;
    else m_xformFlags &= (unsigned char)~XFORM_WS_DIRTY;
  }
  // Rebuilds the local matrix from scale, rotation and position.
  virtual void _updateLsXform();
  // Rebuilds the world matrix when dirty, then walks the child transforms.
  virtual void _updateWsXform();
  // Passes the world update on to the child transform nodes.
  virtual void _updateChildWsXform();

  // --- Overrides. ---
  const char* getLayerName() const override { return m_layerName; }
  void copyWsXform(Mat4x4f& out) const override { out = m_wsXform; }
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  bool _onNewParent() override;

  // --- Interfaces. ---

  // Store all three components and mark the local matrix dirty when any
  // differs. A non-finite component is refused (logged, old value kept).
  bool setPosition(const Vec3f& position);
  bool setScale(const Vec3f& scale);
  bool setRotation(const Vec3f& rotation);
  // Stores a copy of the name (null or empty: none); a realized node moves to
  // the new layer, or back under its tree parent.
  bool setLayerName(const char* name);
  // Rebuilds the world matrices of the node and its subtree now.
  void updateWsXform();

  const Vec3f& getPosition() const { return m_position; }
  const Vec3f& getScale() const { return m_scale; }
  const Vec3f& getRotation() const { return m_rotation; }
  const Mat4x4f& getWsXform() const { return m_wsXform; }
  const Mat4x4f& getLsXform() const { return m_lsXform; }
  unsigned char getXformFlags() const { return m_xformFlags; }

  // The local matrix of a scale, a rotation (degrees) and a position.
  static void s_buildLocal(Mat4x4f& out, const Vec3f& scale, const Vec3f& rotation, const Vec3f& position);

  // Set functions of the "Position", "Scale" and "Rotation" values.
  bool _setPositionValue(const float* v);
  bool _setScaleValue(const float* v);
  bool _setRotationValue(const float* v);

protected:
  // Refuses a non-finite vector with a log naming the node and the value.
  bool _acceptVector(const Vec3f& v, const char* what) const;
  bool _storeVector(Vec3f& member, const Vec3f& v, const char* what);
  // A loaded vector: clamped (enScene::_clampLoaded), then stored as above.
  bool _storeLoaded(Vec3f& member, const float* v, const char* what);

  Vec3f m_position;
  Vec3f m_scale;
  Vec3f m_rotation;
  char* m_layerName;
  Mat4x4f m_wsXform;
  Mat4x4f m_lsXform;
  unsigned char m_xformFlags;
};
