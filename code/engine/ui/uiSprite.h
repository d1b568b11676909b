// Sprite elements: one frame of a sprite animation, chosen by animation and
// sub-animation name, stepped at the animation's frame rate, sized from the
// layout values and the frame, hit by the frame's alpha and, when localised,
// following the current language. uiDynamicSprite makes its sprite dynamic.
#pragma once

#include <cstdint>

#include "engine/ui/uiVisualElement.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/file/File.h"

class uiSprite : public uiVisualElement {
  HX_CLASS(uiSprite)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  // Bits of the update flags.
  enum : unsigned char {
    FLAG_ANIM_CHANGED = 1,     // look the animation up again
    FLAG_SUBANIM_CHANGED = 2,  // look the sub-animation up again
    FLAG_RESTART = 4,          // frame 0 and frame time 0 at the next update
    FLAG_RETRY_LOAD = 8,       // a "*" file: build the sprite again while none is loaded
  };

  uiSprite();
  // Releases the sprite and frees the names.
  ~uiSprite() override;

  // The "Sprite" setter: [0] a ".spr" file or a colour image, [1] the alpha
  // image of a colour image. True when nothing changed or the sprite was
  // made; false when [0] has no name or no sprite results (the previous
  // sprite is released either way).
  bool setSprite(const HX_FILE_REF* files);
  bool setSprite(HX_FILE_REF file) {
    const HX_FILE_REF files[2] = {file, -1};
    return setSprite(files);
  }
  // Store a copy of the name unless it equals the stored one ignoring case
  // (null clears) and look it up at the next update, restarting at frame 0.
  bool setAnim(const char* name);
  bool setSubAnim(const char* name);
  // The frame applied at the next update; cancels a pending restart.
  bool setFrame(int frame);
  // Follows the current language: the animation named after it, falling
  // back to "English".
  bool setLocalized(bool on);
  // The "FPSScale" setter: a non-finite or negative scale is refused (logged,
  // the old one kept).
  bool setFPSScale(float scale);

  const char* getAnim() const { return m_anim; }
  const char* getSubAnim() const { return m_subAnim; }
  gfxSprite* getSprite() const { return m_sprite.get(); }
  int getAnimId() const { return m_animId; }
  int getSubAnimId() const { return m_subAnimId; }
  int getFrame() const { return m_frame; }
  int getFrameCount() const { return m_frameCount; }
  float getFrameTime() const { return m_frameTime; }
  const Rectf& getFrameRect() const { return m_frameRect; }
  unsigned char getUpdateFlags() const { return m_updateFlags; }

  // The sprite info of the two files (owned by the caller), or null when
  // file [0] has no name.
  static gfxSprite::Info* _buildAssetInfo(const HX_FILE_REF* files);
  // --- added operations ----------------------------------------------------
  virtual bool _createSprite(gfxSprite::Info* info);
  virtual void _onNewFrame() {}

  // --- overrides -----------------------------------------------------------
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  bool hitTest(const Vec2f& p) const override;
  void _buildTotalRect() override;
  bool _keepUpdating() const override;

protected:
  // Steps the frame by the time passed; true when it moved.
  bool _stepFrames(float seconds);
  // True when the frame rectangle has no area (nothing to draw or scale by).
  bool _frameIsEmpty() const { return !(m_frameRect.width() > 0.0f) || !(m_frameRect.height() > 0.0f); }

public:
  HX_FILE_REF m_files[2];
  char* m_anim;     // "Anim"; owned, MEM_MAIN
  char* m_subAnim;  // "SubAnim"; owned, MEM_MAIN
  float m_fpsScale;
  bool m_loop;
  bool m_alphaHitTest;
  bool m_keepDimRatio;
  bool m_localized;
  unsigned char m_updateFlags;
  AssetPtr<gfxSprite> m_sprite;
  int32_t m_animId;
  int32_t m_subAnimId;
  int32_t m_frame;  // "Frame"; -1 while no sub-animation is found
  Rectf m_frameRect;
  int32_t m_frameCount;
  float m_frameTime;
  float m_frameDuration;
};

// A sprite whose textures are fed at run time.
class uiDynamicSprite : public uiSprite {
  HX_CLASS(uiDynamicSprite)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  bool _createSprite(gfxSprite::Info* info) override;
};
