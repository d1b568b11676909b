// OpenGL ES textures: the converter that brings images into the layout the
// device takes (API-specific data passed through when supported, else
// expanded; padded to the sizes the device accepts; mip levels made or left
// to the GPU; the first level chosen to fit), the texture itself with its
// booked memory, partial updates, and the render-target ring.
#pragma once

#include "gfx/resource/gfxResourceTexture.h"

namespace img {
// The back end's texture converter: sets the channel layout and chooses the
// path by the GL format and type of the request.
class Converter_Texture_OGL_ES : public Converter_Texture {
  HX_CLASS(Converter_Texture_OGL_ES)
public:
  struct Data : Converter_Texture::Data {
    unsigned glFormat = 0;
    unsigned glType = 0;
    const Class* getConverterClass() const override { return &Converter_Texture_OGL_ES::s_typeInfo; }
  };
  Converter_Texture_OGL_ES() {}
  bool convert(Converter::Data* request) override;

protected:
  void _resetLayout(Layout& layout, const Converter_Texture::Data& request) override;
  bool _convertRequest(const Converter_Texture::Data& request, const Layout& layout) override;
};
}  // namespace img

class gfxResourceTexture2d_OGL_ES : public gfxResourceTexture2d {
  HX_CLASS(gfxResourceTexture2d_OGL_ES)
public:
  class Desc : public gfxResourceTexture2d::Desc {
    HX_CLASS(Desc)
  public:
    Desc() {}
    bool isAPISpecificFormatSupported(gfxRenderer* renderer, img::e_Format format) const override;
    bool canAPISpecificFormatAutoMip(gfxRenderer* renderer, img::e_Format format) const;
    bool convertToTexture(gfxRenderer* renderer, img::Converter_Texture::Data* request, bool mipmaps,
                          unsigned long bias) override;
    // Whether the request's pixels are already the texture's, with nothing
    // to pad, swap, cut or add.
    bool _isVerbatim(const img::Converter_Texture_OGL_ES::Data& q, uint32_t levels) const;
    unsigned glFormat = 0;
    unsigned glType = 0;
    bool autoMipmaps = false;
    bool compressed = false;
  };
  // A new picture for an existing texture: the whole image converted into
  // new creation data, and the (even-widened) rectangle that changed. When
  // the texture keeps its size and single level and takes 8-bit RGBA rows as
  // they are, only the changed rectangle is copied (a band): a large texture
  // changed in a small area costs that area.
  class Modification : public gfxResourceTexture2d::Modification {
    HX_CLASS(Modification)
  public:
    Modification() {}
    ~Modification() override;
    bool convertToTexture(gfxRenderer* renderer, img::Converter_Texture::Data* request,
                          gfxResourceTexture::Desc* current, bool mipmaps, unsigned long bias) override;
    bool convertArea(gfxRenderer* renderer, const img::Data& area, uint32_t x, uint32_t y,
                     gfxResourceTexture::Desc* current) override;
    Desc* desc = nullptr;  // owned until applied
    Recti rect{0, 0, 0, 0};
    bool band = false;     // desc holds only rect of level 0, its rows packed

  private:
    // The band of src's columns x0 .. x1 - 1 and rows y0 .. y1 - 1, written
    // at (dx, dy) of a texture of now's layout; false when memory fails.
    bool _takeBand(const img::Data& src, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t dx,
                   uint32_t dy, const Desc& now);
  };

  gfxResourceTexture2d_OGL_ES() : m_textureId(0), m_memory(0) {}
  ~gfxResourceTexture2d_OGL_ES() override;

  bool _api_create() override;
  void _api_release() override;
  // Applies a new picture: rows re-uploaded in place when size, format and
  // levels are unchanged, else new creation data and a new texture.
  bool _modify(gfxResource::Modification* mod) override;
  // False without a texture name; else the render state binds it.
  bool bind(int stage, gfx::TextureParams* params) override;
  void* map(int, gfx::e_MapType, const Recti&, unsigned long*) override { return nullptr; }
  void unmap(int) override {}
  bool resolveRenderTarget(gfxRenderTarget*) override { return false; }

  unsigned getTextureId() const { return m_textureId; }
  unsigned long getBookedMemory() const { return m_memory; }
  // Records value as sampler setting `which` (0 wrap s, 1 wrap t, 2
  // magnification, 3 minification) of the current texture name; false when
  // that name already holds it, so a bind sends only what changes.
  bool takeSampler(int which, int value);

protected:
  // One texture from the creation data into a new name (m_textureId),
  // booking its memory; false on a GL error.
  bool _createTexture();
  void _deleteTexture(unsigned& id, unsigned long memory);

  unsigned m_textureId;
  unsigned long m_memory;
  // The sampler settings sent for m_samplerName (-1: not sent); forgotten
  // whenever a name is made or deleted.
  unsigned m_samplerName = 0;
  int m_sampler[4] = {-1, -1, -1, -1};
};

// A render-target texture: a ring of textures; the target draws into the
// texture id while bind samples the one drawn before.
class gfxResourceTexture2d_RT_OGL_ES : public gfxResourceTexture2d_OGL_ES {
  HX_CLASS(gfxResourceTexture2d_RT_OGL_ES)
public:
  gfxResourceTexture2d_RT_OGL_ES() : m_ids(nullptr), m_count(0), m_boundId(0) {}
  ~gfxResourceTexture2d_RT_OGL_ES() override;

  bool _api_create() override;
  void _api_release() override;
  bool bind(int stage, gfx::TextureParams* params) override;
  bool resolveRenderTarget(gfxRenderTarget*) override { return true; }
  // Draws into ring image index from now on; bind samples the previous one.
  void setActiveTextureId(uint16_t index);

  uint16_t getCount() const { return m_count; }
  unsigned getId(int i) const { return (m_ids && i >= 0 && i < m_count) ? m_ids[i] : 0; }
  unsigned getBoundId() const { return m_boundId; }

private:
  unsigned* m_ids;
  uint16_t m_count;
  unsigned m_boundId;
};
