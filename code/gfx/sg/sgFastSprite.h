// The light sprite of the city's occupants: no transform, no blend or clip of
// its own, small indices and a four-byte colour; moving it costs no frame
// lookup. It may carry further fast sprites and two-dimensional particle
// lists as children.
#pragma once

#include <cstdint>

#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "platform/object/ClassRef.h"

namespace sg {

class FastSprite : public Base, public FrameTexture {
  HX_CLASS(FastSprite)
public:
  class Data : public Base::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; the indices and the sprite compared (not the rectangle); a
    // re-cache when one changed or the node has no texture.
    void _sync() override;
    gfxSprite* getSprite() const;

    const Rectf* rectSrc = nullptr;  // pair, in the enclosing transform
    Rectf* rectDst = nullptr;
    // Always copied.
    const AssetRef* spriteSrc = nullptr;
    AssetRef* spriteDst = nullptr;
    const int8_t* animSrc = nullptr;
    int8_t* animDst = nullptr;
    const int8_t* subSrc = nullptr;
    int8_t* subDst = nullptr;
    const uint16_t* frameSrc = nullptr;
    uint16_t* frameDst = nullptr;
    const RGBAi* colourSrc = nullptr;  // pair
    RGBAi* colourDst = nullptr;
  };

  explicit FastSprite(Base::Data* data = nullptr) : Base(data) {}

  // A fast-sprite draw when there is a texture; no matrix.
  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  virtual int32_t getTextureId() const;
  void cacheTexture();

  Data* getFastData() const { return static_cast<Data*>(m_data); }

  Rectf m_texRect{0.0f, 0.0f, 0.0f, 0.0f};
};

}  // namespace sg
