// Texture resources: a texture on one renderer. The creation data holds the
// image converted into the layout the graphics API takes (one image whose
// mip levels are the texture's levels), the texture matrix that makes up for
// padding, and the size; a back end derives the API object from it.
#pragma once

#include <cstdint>

#include "gfx/gfxTypes.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgData.h"
#include "gfx/resource/gfxResource.h"
#include "gfx/resource/gfxResourceBuffer.h"
#include "math/Mat4x4f.h"
#include "math/Rectf.h"

class gfxRenderTarget;

class gfxResourceTexture : public gfxResource {
  HX_CLASS(gfxResourceTexture)
public:
  class Desc : public gfxResource::Desc {
    HX_CLASS(Desc)
  public:
    Desc();
    ~Desc() override;
    // Replaces the images by n reset ones; the level count becomes n until
    // conversion sets the real one. False when memory fails.
    bool setImageCount(unsigned long n);
    void freeImages();
    virtual bool isAPISpecificFormatSupported(gfxRenderer* renderer, img::e_Format format) const = 0;
    // Fills the creation data from the asset's request; true on success.
    virtual bool convertToTexture(gfxRenderer* renderer, img::Converter_Texture::Data* request, bool mipmaps,
                                  unsigned long bias) = 0;

    img::Data* images = nullptr;  // MEM_GFX_IMG
    uint32_t imageCount = 0;
    uint32_t levelCount = 0;
    uint32_t firstLevel = 0;
    bool mipmapped = false;
    Mat4x4f textureMatrix;
    // May the conversion point the image at the source's pixels instead of
    // copying them? Only when the API object is made before the caller's
    // image can change (the primary thread making it at once); the pixels
    // are then dropped after the upload, whatever its result.
    bool mayBorrow = false;
    bool borrowed = false;
  };
  class Modification : public gfxResource::Modification {
    HX_CLASS(Modification)
  public:
    Modification() {}
    virtual bool convertToTexture(gfxRenderer* renderer, img::Converter_Texture::Data* request,
                                  gfxResourceTexture::Desc* current, bool mipmaps, unsigned long bias) = 0;
    // The 8-bit RGBA area written at (x, y) of the texture's single level,
    // the rest of the texture untouched; false when the texture does not
    // take such an area there (another layout, mip levels, outside it).
    virtual bool convertArea(gfxRenderer* renderer, const img::Data& area, uint32_t x, uint32_t y,
                             gfxResourceTexture::Desc* current) = 0;
  };

  gfxResourceTexture() {}
  // Frees the creation data's images (the texture keeps no copy of its pixels).
  virtual void _releaseImageData() = 0;
};

class gfxResourceTexture2d : public gfxResourceTexture {
  HX_CLASS(gfxResourceTexture2d)
public:
  class Desc : public gfxResourceTexture::Desc {
    HX_CLASS(Desc)
  public:
    Desc() {}
    uint32_t width = 0;  // size of the first level: the texture's size
    uint32_t height = 0;
    uint32_t srcWidth = 0;  // size of the image the asset gave
    uint32_t srcHeight = 0;
    uint16_t extraBuffers = 0;
    bool renderTarget = false;
  };
  class Modification : public gfxResourceTexture::Modification {
    HX_CLASS(Modification)
  public:
    Modification() {}
  };

  gfxResourceTexture2d() : m_desc(nullptr) {}

  Desc* getDesc() override { return m_desc; }
  // width x height x 4 of the creation data (0 without).
  unsigned getSize() const override;
  bool _create() override { return true; }
  void _setCreationData(gfxResource::Desc* desc) override;
  void _releaseCreationData() override;
  void _releaseImageData() override;

  virtual bool bind(int stage, gfx::TextureParams* params) = 0;
  virtual void* map(int level, gfx::e_MapType type, const Recti& rect, unsigned long* pitch) = 0;
  virtual void unmap(int level) = 0;
  virtual bool resolveRenderTarget(gfxRenderTarget* target) = 0;
  // Makes the render target that draws into this texture (replacing an
  // earlier one); false when the driver gives none.
  virtual bool _api_create_renderTarget();

  gfxRenderTarget* getRenderTarget() const;

protected:
  Desc* m_desc;
};
