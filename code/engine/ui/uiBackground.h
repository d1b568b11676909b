// Nine-part backgrounds: one animation of a sprite whose sub-animations
// "TopLeft" ... "BottomRight" are laid over the element's rectangle, corners
// at their size, edges stretched along their edge and the centre both ways.
// Pieces shrink together when the rectangle is too small for them; a bar
// (an edge piece with no neighbours across it) keeps its aspect ratio. The
// centre is left out of a frame's drawing where an opaque picture drawn
// after the background (a render target beside it) covers it.
#pragma once

#include <cstdint>

#include "engine/ui/uiVisualElement.h"
#include "gfx/sg/sgSprite.h"
#include "gfx/sprite/gfxSprite.h"
#include "platform/file/File.h"

class uiBackground : public uiVisualElement {
  HX_CLASS(uiBackground)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  enum e_Piece : int {
    TOP_LEFT, TOP, TOP_RIGHT, LEFT, CENTER, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT, PIECE_COUNT
  };
  static const char* const sc_pieceNames[PIECE_COUNT];

  uiBackground();
  // Releases the sprite and frees the name.
  ~uiBackground() override;

  // The "Sprite" setter (see uiSprite::setSprite); the animation is looked
  // up at once and again at each update until found.
  bool setSprite(const HX_FILE_REF* files);
  bool setSprite(HX_FILE_REF file) {
    const HX_FILE_REF files[2] = {file, -1};
    return setSprite(files);
  }
  // Stores a copy unless equal ignoring case (null clears); looks it up.
  bool setAnim(const char* name);

  const char* getAnim() const { return m_anim; }
  int getAnimId() const { return m_animId; }
  gfxSprite* getSprite() const { return m_sprite.get(); }
  // The piece's record, or null when the background has no such piece.
  const sg::SpriteList::Entry* getPiece(e_Piece piece) const { return m_pieces[piece]; }

  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  bool _update(float seconds) override;
  bool hitTest(const Vec2f& p) const override;
  void _buildTotalRect() override;
  bool _keepUpdating() const override;

  // The records of the pieces found (the centre always exists).
  void _buildSpriteListData();
  // Lays the pieces over the rectangle.
  void _updateSpriteListXforms();

protected:
  void _lookUpAnim();
  // The piece's frame size; (0, 0) when missing or without area.
  Vec2f _pieceDims(int piece) const;

public:
  HX_FILE_REF m_files[2];
  char* m_anim;  // "Anim"; owned, MEM_MAIN
  unsigned char m_flags;
  AssetPtr<gfxSprite> m_sprite;
  int32_t m_animId;
  int32_t m_reserved;
  bool m_alphaHitTest;
  sg::SpriteList::Entry* m_pieces[PIECE_COUNT];
  // The records the pieces point into; the render data reads them. Owned
  // here (MEM_GFX_SGR) so that they never outlive the element.
  sg::SpriteList::Entry* m_pieceArray;
  int32_t m_pieceCount;

private:
  void _freePieces();
};
