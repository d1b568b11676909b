// Sprite lines: a sprite's "Head", "Body" and "Tail" pieces laid along a
// line of points at the line's thickness by the render side. uiSpline takes
// its points from a named path of a spline asset, smoothed to a tolerance,
// and rebuilds them whenever the spline, the path or the tolerance changes.
#pragma once

#include <cstdint>

#include "engine/scene/enSpline.h"
#include "engine/ui/uiVisualElement.h"
#include "gfx/sg/sgSpriteLine.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/file/File.h"

class uiSpriteLine : public uiVisualElement {
  HX_CLASS(uiSpriteLine)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSpriteLine();
  // Releases the sprite and frees the name and the nodes.
  ~uiSpriteLine() override;

  // A non-finite or negative thickness is refused (logged, old one kept).
  bool setThickness(float thickness);
  // The "Sprite" setter (see uiSprite::setSprite).
  bool setSprite(const HX_FILE_REF* files);
  bool setSprite(HX_FILE_REF file) {
    const HX_FILE_REF files[2] = {file, -1};
    return setSprite(files);
  }
  // Stores a copy unless equal ignoring case (null clears); looks it up.
  bool setAnim(const char* name);
  // Copies count points as the line's nodes; false only when the render
  // data cannot be made.
  bool createNodes(const Vec3f* points, unsigned int count);
  // Looks the animation and its pieces up (again at each update until found).
  void _updateAnim();

  float getThickness() const { return m_thickness; }
  float getLength() const { return m_length; }
  unsigned int getNodeCount() const { return m_nodeCount; }
  const sg::SpriteLine::Point* getNodes() const { return m_nodes; }
  int getAnimId() const { return m_animId; }
  int getHead() const { return m_head; }
  int getBody() const { return m_body; }
  int getTail() const { return m_tail; }
  bool getLoop() const { return m_loop; }

  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  bool _keepUpdating() const override;
  void _onColorChanged() override;

protected:
  void _freeNodes();

public:
  float m_thickness;  // "Thickness"
  HX_FILE_REF m_files[2];
  char* m_anim;  // "Anim"; owned, MEM_MAIN
  unsigned char m_flags;
  AssetPtr<gfxSprite> m_sprite;
  int32_t m_animId;
  int32_t m_head;
  int32_t m_body;
  int32_t m_tail;
  int32_t m_frame;
  sg::SpriteLine::Point* m_nodes;  // MEM_GFX_SGR; read by the render data
  unsigned int m_nodeCount;
  bool m_loop;
  float m_length;
};

class uiSpline : public uiSpriteLine {
  HX_CLASS(uiSpline)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Chord lengths of the smoothed path stay below this.
  static constexpr float sc_maxLength = 15.0f;

  uiSpline();
  // Releases the spline and frees the path name.
  ~uiSpline() override;

  // False when the spline cannot be loaded; an invalid file keeps the nodes.
  bool setSpline(HX_FILE_REF file);
  bool setPath(const char* name);
  // Stored as at least 0.0001; a non-finite value is refused with a log.
  bool setSmoothness(float smoothness);
  // The path made the line's nodes; unchanged when the spline, the path or
  // its polyline is missing.
  void _buildSpriteLineNodes();

  Spline* getSpline() const;
  float getSmoothness() const { return m_smoothness; }

  bool _update(float seconds) override;
  bool _keepUpdating() const override;

protected:
  void _requestRebuild();

public:
  HX_FILE_REF m_spline;  // "Spline"
  char* m_path;          // "Path"; owned, MEM_MAIN
  float m_smoothness;    // "Smoothness"
  unsigned char m_splineFlags;
  AssetRef m_splineRef;
};
