// A sprite drawn with a private copy of each frame's texture: a new frame
// texture is converted into an image that _onNewOverride may change before
// it is uploaded into a dynamic texture drawn instead of the frame's.
#pragma once

#include "engine/ui/uiSprite.h"
#include "gfx/img/imgData.h"

class gfxAssetTexture2d;

class uiSpriteOverride : public uiSprite {
  HX_CLASS(uiSpriteOverride)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiSpriteOverride();
  // Empties and releases the override texture and frees the image.
  ~uiSpriteOverride() override;

  // The texture drawn instead of the frame's, or null.
  gfxAssetTexture2d* getOverrideTexture() const;
  // The frame texture the override was last made from (not owned).
  const gfxAssetTexture2d* getSourceTexture() const { return m_source; }

  // --- added operations ----------------------------------------------------
  // Called with the converted copy in m_image before it is uploaded.
  virtual void _onNewOverride() {}

  // --- overrides -----------------------------------------------------------
  sg::Base::Data* _allocSgData() override;
  void _mapSgData() override;
  void _onNewFrame() override;

protected:
  void _releaseOverride();

public:
  AssetRef m_override;          // dynamic gfxAssetTexture2d
  gfxAssetTexture2d* m_source;  // not owned
  img::Data m_image;            // the override's pixels (32-bit)
};
