// The scene nodes of the city's placed and moving things: the occupant
// sprite loaded from an occupant's visual file (with its animated variant),
// the dynamic sprite the occupant view places itself (vehicles, moving
// occupants, status icons) and the container for dynamic sprites that no
// occupant sprite hosts.
#pragma once

#include <cstdint>

#include "engine/scene/enScene.h"
#include "engine/ui/uiContainer.h"
#include "game/core/Tarnwick.h"
#include "gfx/sprite/gfxSprite.h"
#include "math/RGBAf.h"
#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/effect/DeltaTime.h"
#include "platform/file/File.h"
#include "platform/spatial/IActor.h"

namespace Tarnwick {

class goOccupant;
class DynamicSprite;

// What the occupant view asks of every node that shows an occupant.
class IVisualOccupant {
  HX_INTERFACE(IVisualOccupant)
public:
  virtual ~IVisualOccupant() {}
  virtual bool initialize() = 0;
  // The node's rectangle in city-view space, children included; empty when
  // nothing is drawn.
  virtual void getTotalRect(Rectf& out) const = 0;

  // The node's IVisualOccupant part, or null when its class does not implement it.
  static IVisualOccupant* s_of(Base* object);
};

// One occupant drawn from a sprite file (".spr"): its direction chosen from
// its own and the view's rotation, its rectangle placed at an anchor in
// city-view space and shifted by its slope.
class OccupantSprite : public enScene, public IVisualOccupant, public Spatial::IActor {
  HX_CLASS(OccupantSprite)
public:
  enum e_SpriteType {
    ST_NORMAL = 0,
    ST_SLOPED_ONE_LOW = 1,
    ST_SLOPED_ONE_HIGH = 2,
    ST_SLOPED_TWO_LOW = 3,
    ST_SLOPED_TWO_HIGH = 4,
  };
  static const cvtEnum<e_SpriteType> s_cvt_e_SpriteType_;
  enum : uint8_t { kIsGround = 1 };
  // Sprite pixels to city-view units.
  static constexpr float kPixelScale = 0.0625f;

  OccupantSprite();
  // Releases the sprite.
  ~OccupantSprite() override;

  // --- Operations added by the occupant sprite, in slot order. ---
  // Store the rotation, re-choose the direction, recompute the rectangle and
  // pass the rotation to every child occupant sprite.
  virtual void setOccupantBaseRotation(unsigned rotation);
  virtual void setOccupantViewRotation(unsigned rotation);
  // The anchor for the current view rotation and for rotation 0; children follow.
  virtual void setOccupantPosition(const Vec2f& position, const Vec2f& unrotated);
  // Holds the direction and "AnimId" to what the sprite has, recomputes the
  // rectangle and initialises the child occupant sprites.
  bool initialize() override;
  // Work only for effects, show and hide, a pending realize or a child
  // with work: a still sprite costs the frame nothing. Subclasses keep
  // their update every frame.
  bool _hasFrameWork() const override;
  void getTotalRect(Rectf& out) const override;
  void updateAABB() override;

  // The "Sprite" setter: loads a ".spr" file now; any other name gives no
  // sprite (and an information line). False when no sprite results.
  bool setSprite(HX_FILE_REF file);
  // An opaque pixel of the drawn frame, or of a child occupant sprite, under
  // the point (city-view space).
  bool hitTest(const Vec2f& point) const;
  // The colour of this sprite and every child occupant sprite.
  void setColor(const RGBAf& color);
  // Adds a moving sprite as a child: after the moving sprites of smaller sort
  // id (ties: smaller bottom edge first), before every child occupant sprite.
  void addDynamicSprite(DynamicSprite* sprite);

  const goOccupant* getOccupant() const { return m_occupant; }
  void setOccupant(const goOccupant* occupant) { m_occupant = occupant; }
  bool isGround() const { return (m_flags & kIsGround) != 0; }
  e_SpriteType getType() const { return m_type; }
  int getAnimId() const { return m_animId; }
  unsigned getSubAnim() const { return m_subAnim; }
  unsigned getFrame() const { return m_frame; }
  const Rectf& getViewRect() const { return m_viewRect; }
  const Rectf& getUnrotatedRect() const { return m_unrotatedRect; }
  const Vec2f& getPosition() const { return m_position; }
  const RGBAi& getColorBytes() const { return m_color; }
  RGBAf getColor() const;
  gfxSprite* getSprite() const { return m_sprite.get(); }
  HX_FILE_REF getSpriteFile() const { return m_spriteFile; }

  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;

protected:
  // The direction for a rotation offset: (offset + base) mod 4 (a negative
  // remainder gives 0), limited to the sub-animations of "AnimId" (0 when
  // there are none).
  unsigned _subAnimFor(int offset) const;
  // rect = the frame of the direction for the offset, scaled and placed at
  // the position with the slope's y offset; empty without a sprite or frame.
  void _refreshRect(Rectf& rect, const Vec2f& position, int offset) const;
  void _refreshRects();
  // The number of sub-animations of "AnimId"; 0 without a sprite.
  int _subAnimCount() const;

  const goOccupant* m_occupant;
  unsigned m_viewRotation;
  unsigned m_baseRotation;
  HX_FILE_REF m_spriteFile;
  e_SpriteType m_type;
  uint8_t m_flags;
  AssetPtr<gfxSprite> m_sprite;
  int8_t m_animId;
  uint8_t m_subAnim;  // 255: not chosen yet
  uint16_t m_frame;
  Rectf m_viewRect;
  Rectf m_unrotatedRect;
  RGBAi m_color;
  Vec2f m_position;
  Vec2f m_unrotatedPosition;
};

// An occupant sprite with particle lists (smoke and the like) that animate;
// the time between its turns is banked (up to a little over 1.1 s).
class OccupantSpriteAnim : public OccupantSprite {
  HX_CLASS(OccupantSpriteAnim)
public:
  static constexpr float kMaxPending = 1.1f;

  OccupantSpriteAnim() : m_pending(0.0f), m_timeScale(1.0f) {}

  // Banks the step while under kMaxPending; takes its scale.
  void accumulateDelta(const DeltaTime& dt);
  // Updates with the banked time (the step passed is ignored).
  bool update(const DeltaTime& dt) override;
  // A 1/16 scale placed at the position: the particle lists draw in the
  // sprite's frame.
  void copyWsXform(Mat4x4f& out) const override;
  void getTotalRect(Rectf& out) const override;
  // Widens out by the particle-list children's total rectangles.
  void addTotalRectChildren(Rectf& out) const;

  float getPending() const { return m_pending; }

private:
  float m_pending;
  float m_timeScale;
};

// A picture the occupant view places by itself: one frame of a shared
// sprite in a rectangle around an anchor, tinted by a colour whose alpha
// byte carries fades.
class DynamicSprite : public enScene, public IVisualOccupant, public Spatial::IActor {
  HX_CLASS(DynamicSprite)
public:
  // The stored cell of a sprite filed nowhere: below every city cell, so
  // the last column and row of a 256-cell city are cells like the others.
  static constexpr int32_t kNoCell = -1;

  DynamicSprite();
  // Releases the sprite reference.
  ~DynamicSprite() override;

  // --- Operations added by the dynamic sprite, in slot order. ---
  // Stores the direction; re-initialises when the rectangle is valid.
  virtual void setSubAnim(int subAnim);
  // Stores animation, direction and frame; re-initialises when the
  // rectangle is valid.
  virtual void setAnimInfo(int anim, int subAnim, int frame);
  // Moves both rectangles with the anchors (an empty one stays empty).
  virtual void setOccupantPosition(const Vec2f& position, const Vec2f& unrotated);
  // Holds the direction to the sprite, recomputes both rectangles, resets
  // the banked time and reads the frame count (held to 255); answers it.
  bool initialize() override;
  // Work only for effects, show and hide, a pending realize or a child
  // with work: a still sprite costs the frame nothing. Subclasses keep
  // their update every frame.
  bool _hasFrameWork() const override;
  void getTotalRect(Rectf& out) const override { out = m_viewRect; }
  void updateAABB() override;

  // Takes its own reference to the image; animation and frame go to 0.
  void setSprite(const AssetPtr<gfxSprite>& sprite);
  // Advances the frame by the elapsed time (strictly more than a period per
  // step); true when the drawn frame changed. Nothing at a frame rate that
  // is not above 0.
  bool updateAnimation(float seconds);
  // Widens r on each axis on which the view rectangle is valid.
  void addTotalRectToResult(Rectf& r) const;
  // Stores the sort id and, under an occupant sprite, takes its new place there.
  void setSortId(uint16_t id);

  int getFrameCount() const { return m_frameCount; }
  bool hasImage() const { return m_sprite.get() != nullptr; }
  gfxSprite* getSprite() const { return m_sprite.get(); }
  const AssetPtr<gfxSprite>& getSpriteRef() const { return m_sprite; }
  int getAnim() const { return m_anim; }
  int getSubAnim() const { return m_subAnim; }
  int getFrame() const { return m_frame; }
  float getTime() const { return m_time; }
  uint16_t getSortId() const { return m_sortId; }
  const Rectf& getViewRect() const { return m_viewRect; }
  const Rectf& getUnrotatedRect() const { return m_unrotatedRect; }
  const Vec2f& getPosition() const { return m_position; }

  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;

  // Written by the occupant view (Parts of its own bookkeeping).
  class voOccupantManager* m_owner;
  RGBAi m_color;
  int32_t m_cellX;
  int32_t m_cellZ;
  HX_FILE_REF m_spriteFile;

private:
  void _fixSubAnim();
  void _refreshRect();

  AssetPtr<gfxSprite> m_sprite;
  uint8_t m_anim;
  int8_t m_subAnim;  // -1: not chosen
  uint16_t m_frame;
  uint8_t m_frameCount;
  float m_time;
  Rectf m_viewRect;
  Rectf m_unrotatedRect;
  Vec2f m_position;
  Vec2f m_unrotatedPosition;
  uint16_t m_sortId;
};

// The occupant view's container of dynamic sprites that no cell takes.
class uiDynSpriteContainer : public uiContainer {
  HX_CLASS(uiDynSpriteContainer)
public:
  uiDynSpriteContainer() {}
};

}  // namespace Tarnwick
