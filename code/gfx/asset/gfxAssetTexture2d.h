// Two-dimensional texture assets: an image file (Info), a colour and a
// separate alpha file (DualInfo), pixels handed over at run time
// (DynamicInfo) or an empty texture the renderer draws into (RenderTarget).
// The asset decodes through the image processor, has each renderer convert
// the picture into its texture layout, makes one texture resource per
// renderer and keeps a one-bit alpha map for hit tests.
#pragma once

#include <cstdint>

#include "gfx/asset/gfxAsset.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgData.h"
#include "gfx/resource/gfxResourceTexture.h"
#include "math/Vec2f.h"
#include "platform/file/File.h"
#include "platform_linux/Mutex.h"

class gfxAssetTexture : public gfxAsset {
  HX_CLASS(gfxAssetTexture)
public:
  class Info : public gfxAsset::Info {
    HX_CLASS(Info)
  public:
    Info() {}
    bool m_mipmaps = true;
  };
  gfxAssetTexture() {}
};

class gfxAssetTexture2d : public gfxAssetTexture {
  HX_CLASS(gfxAssetTexture2d)
public:
  class BaseInfo : public gfxAssetTexture::Info {
    HX_CLASS(BaseInfo)
  public:
    BaseInfo() {}
    virtual bool needsAlphaMap() const = 0;
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
  };
  class Info : public BaseInfo {
    HX_CLASS(Info)
  public:
    Info() {}
    bool needsAlphaMap() const override { return m_alphaMap; }
    HX_FILE_REF m_image = -1;
    bool m_alphaMap = true;
  };
  class DualInfo : public BaseInfo {
    HX_CLASS(DualInfo)
  public:
    DualInfo() {}
    bool needsAlphaMap() const override { return m_alphaMap; }
    HX_FILE_REF m_color = -1;
    HX_FILE_REF m_alpha = -1;
    bool m_alphaMap = true;
  };
  class DynamicInfo : public BaseInfo {
    HX_CLASS(DynamicInfo)
  public:
    DynamicInfo() {}
    ~DynamicInfo() override;
    bool needsAlphaMap() const override;
    BaseInfo* m_source = nullptr;  // owned
  };
  class RenderTarget : public Info {
    HX_CLASS(RenderTarget)
  public:
    RenderTarget() { m_alphaMap = false; }
    bool needsAlphaMap() const override { return false; }
    // A target is its size, format and buffers as much as its name: a
    // resized one is another texture. One without a name is its owner's
    // alone, as a dynamic texture is.
    int compare(const AssetInfo* other) const override;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    img::e_Format m_format = img::FMT_NONE;
    uint16_t m_extraBuffers = 0;
  };

  gfxAssetTexture2d();
  ~gfxAssetTexture2d() override;

  // The current picture into picture (and for a DualInfo the alpha image);
  // a painted texture's is made from its areas' files.
  bool getImageData(img::Data* picture, img::Data* alpha);
  // A new image for a dynamic texture, copied or borrowed; reaches the
  // renderers at the next gfxInterface::uploadAsset.
  bool upload(img::Data* image, bool copy);
  // Marks a rectangle of the current image changed (clipped to the image);
  // the next upload sends only it.
  void setDirtyRect(int left, int top, int right, int bottom);

  // An area painted into a dynamic texture whose image has a size but no
  // pixels: the picture of an image file, framed by bx texels left and right
  // and by texels above and below that repeat its edge texels, the
  // picture's top-left texel at (x, y) of the texture.
  struct Area {
    HX_FILE_REF image = -1;
    uint32_t x = 0, y = 0, bx = 0, by = 0;
  };
  // Paints the area (picture: its image file decoded) on every renderer of
  // the iterator and records it. The texture keeps no copy of its texels: a
  // renderer that makes it again (one joining later) has the recorded areas
  // painted again from their files. False (nothing recorded) when the
  // picture is not 8-bit RGBA, the area leaves the texture, a renderer does
  // not take it or memory fails. A new image (upload) forgets the areas.
  bool __paintArea(gfxRendererIterator* it, const img::Data& picture, const Area& area);
  // The picture with its frame, (w + 2 bx) x (h + 2 by) 8-bit RGBA texels,
  // into framed; false when the picture is not 8-bit RGBA or memory fails.
  static bool s_frame(const img::Data& picture, uint32_t bx, uint32_t by, img::Data& framed);
  int getAreaCount() const;
  // Whether the pixel is opaque: true without an alpha map, false outside.
  bool alphaTest(const Vec2i& point) const;

  bool __load(gfxRendererIterator* it) override;
  bool __upload(gfxRendererIterator* it) override;
  bool __reload(gfxRendererIterator* it) override;

  // Creation data of a texture resource for the request, or null.
  gfxResourceTexture2d::Desc* _createResourceDesc(gfxRenderer* renderer, img::Converter_Texture::Data* request,
                                                  bool mipmaps, bool renderTarget, uint16_t extra);
  // A modification of the renderer's resource for the request, or null.
  gfxResourceTexture2d::Modification* _createResourceMod(gfxRenderer* renderer, gfxResourceTexture2d* resource,
                                                         img::Converter_Texture::Data* request, bool mipmaps);
  bool _buildAlphaMap(const img::Data* picture, const img::Data* alpha);
  // One bit a texel (set where alpha > 16) from the separate alpha image
  // when given, else from the picture's own alpha (32-bit pixels or an 8-bit
  // palette of 32-bit entries); GFX_SYS_, the caller frees it. Null when the
  // picture has no alpha, and with failed set when memory runs out.
  static uint8_t* s_alphaBits(const img::Data* picture, const img::Data* alpha, bool& failed);
  // Whether the point is opaque in a w x h map: true without a map, false
  // outside.
  static bool s_alphaBitsTest(const uint8_t* bits, uint32_t w, uint32_t h, const Vec2i& point);

  uint32_t getWidth() const { return m_width; }
  uint32_t getHeight() const { return m_height; }
  uint32_t m_mipBias = 0;
  const uint8_t* getAlphaMap() const { return m_alphaMapBits; }
  const int* getDirtyRect() const { return m_dirty; }
  // The dirty rectangle as it is converted: widened to even coordinates
  // within the image, or the whole image when empty.
  void getUploadRect(uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1) const;

private:
  const BaseInfo* _baseInfo() const;
  bool _mipmaps() const;
  void _emptyDirty();
  void _freeImage();
  bool _createOn(gfxRenderer* renderer, img::Converter_Texture::Data* request, bool renderTarget, uint16_t extra);
  // What load and reload convert: the picture (and alpha image), the
  // request over them, the render-target flag and buffer count.
  struct Source {
    img::Data picture, alpha;
    img::Converter_Texture::Data request;
    bool renderTarget = false;
    bool empty = false;  // an empty dynamic texture: nothing to make
    uint16_t extra = 0;
  };
  bool _prepare(Source& s);
  // The framed picture at (x, y) of the renderer's texture, sent at its
  // manager's next execute.
  bool _paintOn(gfxRenderer* renderer, const img::Data& framed, uint32_t x, uint32_t y);
  // Every recorded area again, from its file, on the renderer.
  bool _repaintOn(gfxRenderer* renderer);
  // The painted texture's picture: its areas from their files, clear texels
  // elsewhere.
  bool _paintedImage(img::Data& picture);

  uint32_t m_width;
  uint32_t m_height;
  uint8_t* m_alphaMapBits;
  img::Data* m_image;
  int m_dirty[4];
  bool m_ownsImage;
  bool m_deferCreation;
  mutable Mutex m_areaMutex;  // after the factory's renderer mutex
  Area* m_areas;              // GFX_SYS_
  uint32_t m_areaCount;
  uint32_t m_areaCapacity;
};
