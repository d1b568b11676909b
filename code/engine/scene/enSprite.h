// The sprite node: a frame that draws one frame of a sprite ("SpriteFile": a
// plain image taken as a one-frame sprite, or a ".spr" sprite file) with its
// world matrix. The render side reads the
// frame rectangle, the sprite and the three indices through the node's
// sg::Sprite record and re-caches its texture when one of them changes.
#pragma once

#include <cstdint>

#include "engine/scene/enSceneFrame.h"
#include "gfx/sprite/gfxSprite.h"
#include "math/Rectf.h"
#include "platform/file/File.h"

class enSprite : public enFrame {
  HX_CLASS(enSprite)
public:
  enSprite();
  // Releases a held sprite.
  ~enSprite() override;

  // The set function of "SpriteFile": stores the file, releases a held
  // sprite and asks for the file's sprite (shared with every node naming
  // the same file); then the rectangle of the drawn frame (frame 0 of
  // animation 0 when the new sprite lacks the chosen one). False when no
  // sprite results (the node then draws nothing).
  bool setSpriteFile(HX_FILE_REF file);
  // Chooses the drawn frame (animation, sub-animation, frame) and its
  // rectangle; false, nothing changed, without a sprite or when the sprite
  // has no such frame.
  bool setFrame(int anim, int subAnim, int frame);

  HX_FILE_REF getSpriteFile() const { return m_spriteFile; }
  gfxSprite* getSprite() const { return m_sprite.get(); }
  const Rectf& getFrameRect() const { return m_frameRect; }
  int getAnim() const { return m_anim; }
  int getSubAnim() const { return m_subAnim; }
  int getFrame() const { return m_frame; }

  // An sg::Sprite record, pointed at the drawn byte, the world matrix, the
  // frame rectangle, the sprite and the indices.
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;

protected:
  HX_FILE_REF m_spriteFile;
  Rectf m_frameRect;
  AssetPtr<gfxSprite> m_sprite;
  int32_t m_anim;
  int32_t m_subAnim;
  int32_t m_frame;
};
