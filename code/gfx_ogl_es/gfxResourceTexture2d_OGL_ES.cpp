// OpenGL ES textures, render-target rings and the texture converter.
#include "gfx_ogl_es/gfxResourceTexture2d_OGL_ES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstring>

#include "gfx/gfxRenderSettings.h"
#include "gfx/gfxRenderState.h"
#include "gfx/img/imgConverter_Mipmap.h"
#include "gfx/img/imgProcessor.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "platform/memory/MemoryManager.h"

namespace img {
HX_CLASS_IMPL_IN(Converter_Texture_OGL_ES, &img::s_typeInfo, Converter_Texture) {}

// Adjusts the request to the GL format and hands it to the general converter, which comes back
// through _resetLayout and _convertRequest. The class is checked first because the cast to this
// converter's Data has no check of its own.
bool Converter_Texture_OGL_ES::convert(Converter::Data* request) {
  if (!request || request->getConverterClass() != getClass()) return false;
  auto* r = static_cast<Data*>(request);
  // A BGR source and a requested swap cancel each other out. The flag is changed in the request
  // itself, so converting the same request twice would toggle it twice.
  if (r->src && r->src->isBGR()) r->swapRB = !r->swapRB;
  const unsigned bpp = gfxDriver_OGL_ES::s_convertFormatToBpp(r->glFormat, r->glType);
  // Goes through 32-bit texels where the target is paletted or keeps more than one bit of alpha:
  // 4-4-4-4 has four alpha bits and qualifies, 5-6-5 has none and does not.
  if (bpp == 8 || (bpp == 16 && gfxDriver_OGL_ES::s_getAlphaChannelBits(r->glFormat, r->glType) > 1)) r->force32 = 1;
  // Four bytes a texel are what GL_RGBA with GL_UNSIGNED_BYTE reads, whether
  // the source has alpha or not.
  if (r->glFormat == GL_RGBA && r->glType == GL_UNSIGNED_BYTE) r->force32 = 1;
  return Converter_Texture::convert(request);
}

void Converter_Texture_OGL_ES::_resetLayout(Layout& layout, const Converter_Texture::Data& request) {
  layout = Layout();
  // The paletted upload takes the 256 RGBA entries in front of the indices.
  layout.paletteInFront = static_cast<const Data&>(request).glType == GL_PALETTE8_RGBA8_OES;
}

// The GL pair chooses the routine that writes the texels; a pair not listed here converts nothing
// and returns false.
bool Converter_Texture_OGL_ES::_convertRequest(const Converter_Texture::Data& request, const Layout& layout) {
  const auto& r = static_cast<const Data&>(request);
  if (r.glFormat == GL_RGBA) {
    if (r.glType == GL_UNSIGNED_SHORT_4_4_4_4) return _convertGeneric16(r, layout);
    if (r.glType == GL_PALETTE8_RGBA8_OES) return _convertPalettized8(r, layout);
    if (r.glType == GL_UNSIGNED_BYTE) return _convertGeneric32(r, layout);
  } else if (r.glFormat == GL_RGB) {
    if (r.glType == GL_UNSIGNED_SHORT_5_5_5_1 || r.glType == GL_UNSIGNED_SHORT_5_6_5) return _convertGeneric16(r, layout);
    if (r.glType == GL_UNSIGNED_BYTE) return _convertGeneric32(r, layout);
  }
  return false;
}
}  // namespace img

HX_CLASS_IMPL(gfxResourceTexture2d_OGL_ES, gfxResourceTexture2d) {}
HX_CLASS_IMPL_EX(gfxResourceTexture2d_OGL_ES::Desc, "Desc", &gfxResourceTexture2d_OGL_ES::s_typeInfo,
                 &gfxResourceTexture2d::Desc::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxResourceTexture2d_OGL_ES::Modification, "Modification", &gfxResourceTexture2d_OGL_ES::s_typeInfo,
                 &gfxResourceTexture2d::Modification::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL(gfxResourceTexture2d_RT_OGL_ES, gfxResourceTexture2d_OGL_ES) {}

namespace {
// The smallest power of two not below v: 300 gives 512, 256 stays 256 and 0 gives 1. The second
// condition stops at the top bit, since one more shift would make p zero and the loop would never
// end.
uint32_t nextPow2(uint32_t v) {
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// Levels of a full chain for a side: floor(log2) + 1.
uint32_t fullChain(uint32_t side) {
  // A side of 256 gives 9 levels, 256 down to 1; a side of 5 gives 3, for 5, 2 and 1.
  uint32_t n = 1;
  while (side > 1) {
    side >>= 1;
    ++n;
  }
  return n;
}

// Bytes of one compressed level.
uint32_t compressedSize(unsigned type, uint32_t w, uint32_t h) {
  switch (type) {
    case GL_PALETTE8_RGBA8_OES: return 1024 + w * h;
    case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return (w > 8 ? w : 8) * (h > 8 ? h : 8) / 2;
    case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG:
    case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return (w > 16 ? w : 16) * (h > 8 ? h : 8) / 4;
    default: return 0;
  }
}
}  // namespace

// --- Creation data ----------------------------------------------------------------

bool gfxResourceTexture2d_OGL_ES::Desc::isAPISpecificFormatSupported(gfxRenderer* renderer,
                                                                     img::e_Format format) const {
  auto* r = hxCast<gfxRenderer_OGL_ES>(renderer);
  if (!r) return false;
  // The masks are the bits _detectTextureCaps sets in m_pvrtcFormats, so a PVRTC format counts as
  // supported only when GL listed that very format. 4-4-4-4 is a plain GL type and needs no
  // extension.
  switch (format) {
    case img::FMT_R4G4B4A4: return true;
    case img::FMT_PVRTC2_RGB: return (r->getPVRTCFormats() & 2) != 0;
    case img::FMT_PVRTC2_RGBA: return (r->getPVRTCFormats() & 8) != 0;
    case img::FMT_PVRTC4_RGB: return (r->getPVRTCFormats() & 1) != 0;
    case img::FMT_PVRTC4_RGBA: return (r->getPVRTCFormats() & 4) != 0;
    default: return false;
  }
}

bool gfxResourceTexture2d_OGL_ES::Desc::canAPISpecificFormatAutoMip(gfxRenderer*, img::e_Format format) const {
  return !img::isFormatAPISpecific(format);
}

// Tells whether the source pixels can be uploaded without conversion: one level, the whole
// picture, no separate alpha, no channel swap and no change of size. The rows must also be tightly
// packed, because the upload has no way to state a pitch: a 100-pixel RGBA row has to be exactly
// 400 bytes.
bool gfxResourceTexture2d_OGL_ES::Desc::_isVerbatim(const img::Converter_Texture_OGL_ES::Data& q, uint32_t levels) const {
  const img::Data* src = q.src;
  if (!src || !src->data || src->mipCount || levels != 1 || renderTarget || q.alpha || q.swapRB || src->isBGR()) return false;
  if (q.x0 || q.y0 || q.x1 != src->width || q.y1 != src->height) return false;
  uint32_t w, h;
  img::Converter_Texture::resultSize(q, w, h);
  if (w != src->width || h != src->height) return false;
  if (q.glType != GL_UNSIGNED_BYTE) return false;
  if (q.glFormat == GL_RGBA) return src->format == img::FMT_R8G8B8A8 && src->pitch == src->width * 4;
  return q.glFormat == GL_RGB && !q.force32 && src->format == img::FMT_R8G8B8 && src->pitch == src->width * 3;
}

// Turns the requested part of an image into images[0] plus the GL format, level range, size and
// texture matrix that _createTexture reads. Device formats are copied as they are or, when this
// device lacks them, expanded to a generic image first. After that the path is: choose sizes and
// format, borrow or convert the pixels, correct the matrix for padding, then build the mip levels.
bool gfxResourceTexture2d_OGL_ES::Desc::convertToTexture(gfxRenderer* renderer,
                                                         img::Converter_Texture::Data* request, bool mipmaps,
                                                         unsigned long bias) {
  auto* r = hxCast<gfxRenderer_OGL_ES>(renderer);
  gfxRenderSettings* s = renderer ? renderer->getRenderSettings() : nullptr;
  img::Processor* processor = img::Processor::s_instance();
  // Gives the processor back on every return below, including the failures.
  struct Release {
    img::Processor* p;
    ~Release() {
      if (p) p->destroy();
    }
  } release{processor};
  if (!r || !s || !request || !request->src || !processor) return false;
  using RS = gfxRenderSettings;
  const bool allowMips = s->has2(RS::TF2_ALLOW_MIPMAPS);
  img::Data expanded;
  const img::Data* src = request->src;

  if (src->isAPISpecific()) {
    if (isAPISpecificFormatSupported(renderer, src->format)) {
      if (!setImageCount(1)) return false;
      autoMipmaps = src->mipCount ? false : (allowMips && canAPISpecificFormatAutoMip(renderer, src->format));
      if (allowMips) {
        // The bias drops the largest levels, but at least the smallest stays: with 5 mips, a bias
        // of 2 gives first level 2 and 4 levels, and a bias of 9 gives first level 5 and 1 level.
        firstLevel = static_cast<uint32_t>(bias < src->mipCount ? bias : src->mipCount);
        levelCount = src->mipCount + 1 - firstLevel;
      } else {
        firstLevel = 0;
        levelCount = 1;
      }
      mipmapped = levelCount > 1;
      r->getTextureFormat(src, nullptr, glFormat, glType, textureMatrix, compressed);
      if (!img::Data::copy(images[0], *src)) return false;
      width = images[0].getMipWidth(firstLevel);
      height = images[0].getMipHeight(firstLevel);
      return true;
    }
    if (!processor->convertGeneric(&expanded, src)) return false;
    // From here src may point to the local copy, which ends with this call, so nothing that
    // outlives the call may keep its pixels.
    src = &expanded;
  }

  img::Converter_Texture_OGL_ES::Data q;
  q.src = const_cast<img::Data*>(src);
  q.alpha = request->alpha;
  q.x0 = request->x0;
  q.y0 = request->y0;
  // An end of 0 means up to the edge of the picture. An empty or reversed rectangle is refused a
  // few lines further down, before the subtraction could wrap.
  q.x1 = request->x1 ? request->x1 : src->width;
  q.y1 = request->y1 ? request->y1 : src->height;
  q.force32 = s->has(RS::TF_ALWAYS_ALPHA);
  q.swapRB = s->has(RS::TF_SWAP_RB);
  q.pow2 = s->has(RS::TF_POW2);
  q.square = s->has(RS::TF_SQUARE_ONLY);
  q.glFormat = GL_RGBA;
  if (src->width == 0 || src->height == 0 || q.x1 <= q.x0 || q.y1 <= q.y0) return false;
  const uint32_t rw = q.x1 - q.x0, rh = q.y1 - q.y0;
  const uint32_t maxW = static_cast<uint32_t>(s->m_maxWidth), maxH = static_cast<uint32_t>(s->m_maxHeight);
  // A picture too large for the device gets a mip chain even when none was asked for, so that
  // there are smaller levels to start from. With a limit of 1024, a 1500-pixel side rounds up to
  // 2048 and triggers this.
  if (!mipmaps && bias == 0 && (nextPow2(rw) > maxW || nextPow2(rh) > maxH)) mipmaps = true;
  const uint32_t pw = nextPow2(rw), ph = nextPow2(rh);
  const uint32_t chain = fullChain(pw > ph ? pw : ph);
  levelCount = chain;
  // Without mipmaps a bias still needs the levels down to the one it selects: a bias of 2 needs 3
  // levels.
  uint32_t n = mipmaps ? chain : static_cast<uint32_t>(bias + 1);
  // Every level halves the one before, which comes out even only from a power of two, so padding
  // is forced whatever the setting says.
  if (n > 1) q.pow2 = 1;
  if (!setImageCount(1)) return false;
  levelCount = chain;
  mipmapped = n > 1 && allowMips;
  if (renderTarget) {
    r->getRenderTargetFormat(src, glFormat, glType);
  } else {
    r->getTextureFormat(src, request->alpha, glFormat, glType, textureMatrix, compressed);
  }
  // The paletted form is uploaded as one level: the indices of neighbouring texels cannot be
  // averaged into a smaller one.
  if (glType == GL_PALETTE8_RGBA8_OES) {
    mipmapped = false;
    bias = 0;
    n = 1;
  }
  if (s->has2(RS::TF2_AUTO_MIPMAP_GEN) && mipmapped) autoMipmaps = true;
  else if (renderTarget) mipmapped = false;

  img::Data& image = images[0];
  q.dst = &image;
  q.glFormat = glFormat;
  q.glType = glType;
  // Never the expanded copy: it goes at the end of this call.
  if (mayBorrow && src == request->src && _isVerbatim(q, n)) {
    // The pixels are already what the device takes: no copy.
    image.setLevel0(src->width, src->height, src->pitch, src->format, img::FMT_NONE);
    // The pixels still belong to the source image, which has to stay alive until they are
    // uploaded. The borrowed flag makes _createTexture let go of them after the upload.
    image.data = src->data;
    image.dataSize = src->pitch * src->height;
    image.file = src->file;
    borrowed = true;
  } else if (!processor->convert(&q)) {
    return false;
  }
  // The converted image can be larger than the picture because of padding. A 300-pixel picture in
  // a 512-pixel image gives sx = 0.586, so u = 1 lands on the picture's right edge and not in the
  // padding. The elements scaled are the whole x and y rows of the matrix, so that a flip or
  // offset already in it is scaled too.
  if (image.width != rw || image.height != rh) {
    const float sx = static_cast<float>(rw) / static_cast<float>(image.width);
    const float sy = static_cast<float>(rh) / static_cast<float>(image.height);
    for (int i : {0, 4, 8, 12}) textureMatrix.m[i] *= sx;
    for (int i : {1, 5, 9, 13}) textureMatrix.m[i] *= sy;
  }
  // mipCount leaves out the base level: a full chain from 256 has 9 levels and a count of 8. An
  // image that already has its mip data keeps its own count.
  if (!image.mips) image.mipCount = mipmapped ? n - 1 : 0;
  img::Converter_Mipmap::Data m;
  m.image = &image;
  m.single = autoMipmaps;
  m.baseLevel = mipmapped ? static_cast<uint32_t>(bias) : 0;
  m.maxWidth = maxW;
  m.maxHeight = maxH;
  if (!processor->convert(&m)) return false;
  if (!m.single) autoMipmaps = false;
  // Read back from the request and not taken from the bias, because the mip converter also gets
  // the size limits; width and height then describe the first level that is uploaded, not the full
  // picture.
  firstLevel = m.baseLevel;
  levelCount = m.levelCount;
  width = image.getMipWidth(firstLevel);
  height = image.getMipHeight(firstLevel);
  image.file = src->file;
  return true;
}

// --- Modification ------------------------------------------------------------------------

namespace {
// Whether the pixels go to the device as they are: 8-bit RGBA rows, one level.
bool takesRows(const img::Data& src, const gfxRenderSettings& s) {
  // Palettes, extra mips, padded rows or a red and blue swap would all need the converter, so they
  // are excluded here.
  return src.data && !src.mipCount && !src.hasPalette() && src.format == img::FMT_R8G8B8A8 &&
         src.pitch == src.width * 4 && !s.has(gfxRenderSettings::TF_SWAP_RB);
}

// Whether the texture takes a band of such rows in place.
bool takesBands(const gfxResourceTexture2d_OGL_ES::Desc& now) {
  // With a single unscaled level, no compression and the same pixel format, a rectangle of texels
  // can be replaced without touching anything else in the texture.
  return now.levelCount == 1 && now.firstLevel == 0 && !now.compressed && !now.autoMipmaps && !now.renderTarget &&
         now.glFormat == GL_RGBA && now.glType == GL_UNSIGNED_BYTE;
}
}  // namespace

// Copies the source rectangle into a packed image of its own and records where it goes in the
// texture. For x 10 to 20 and y 2 to 5 that makes 3 rows of 40 bytes; source row 3 is read from
// byte 40 of that row and lands at byte 40 of the copy. The caller must have made desc with one
// image and checked the bounds.
bool gfxResourceTexture2d_OGL_ES::Modification::_takeBand(const img::Data& src, uint32_t x0, uint32_t y0, uint32_t x1,
                                                           uint32_t y1, uint32_t dx, uint32_t dy, const Desc& now) {
  const uint32_t w = x1 - x0, pitch = w * 4;
  img::Data& rows = desc->images[0];
  rows.setLevel0(w, y1 - y0, pitch, src.format, img::FMT_NONE);
  if (!rows.reserveData(pitch * (y1 - y0))) {
    delete desc;
    desc = nullptr;
    return false;
  }
  for (uint32_t y = y0; y < y1; ++y)
    std::memcpy(rows.data + uint64_t(y - y0) * pitch, src.data + uint64_t(y) * src.pitch + uint64_t(x0) * 4, pitch);
  // The size is that of the whole texture, not of the band: _modify compares it with the live
  // texture to see whether the band still fits.
  desc->width = now.width;
  desc->height = now.height;
  desc->levelCount = 1;
  desc->glFormat = GL_RGBA;
  desc->glType = GL_UNSIGNED_BYTE;
  desc->textureMatrix = now.textureMatrix;
  rect = {static_cast<int>(dx), static_cast<int>(dy), static_cast<int>(dx + w), static_cast<int>(dy + y1 - y0)};
  band = true;
  return true;
}

// Prepares the replacement of an area at (x, y) by a separate small image. Unlike convertToTexture
// it has no fallback to a full conversion. A false from the first checks leaves an earlier desc in
// place; after them the old one is gone.
bool gfxResourceTexture2d_OGL_ES::Modification::convertArea(gfxRenderer* renderer, const img::Data& area, uint32_t x,
                                                             uint32_t y, gfxResourceTexture::Desc* current) {
  const auto* now = dynamic_cast<const Desc*>(current);
  const gfxRenderSettings* s = renderer ? renderer->getRenderSettings() : nullptr;
  // The sums are made in 64 bits, so that a very large x or y cannot wrap around and pass the
  // test.
  if (!now || !s || !takesRows(area, *s) || !takesBands(*now) || area.width == 0 || area.height == 0 ||
      uint64_t(x) + area.width > now->width || uint64_t(y) + area.height > now->height)
    return false;
  delete desc;
  desc = new Desc();
  band = false;
  if (!desc || !desc->setImageCount(1)) return false;
  desc->owner = now->owner.get();
  desc->srcWidth = now->srcWidth;
  desc->srcHeight = now->srcHeight;
  return _takeBand(area, 0, 0, area.width, area.height, x, y, *now);
}

// Deletes the new creation data if it is still here; _modify clears the pointer when it passes the
// data on to the texture.
gfxResourceTexture2d_OGL_ES::Modification::~Modification() { delete desc; }

// Takes the short way, _takeBand, when source and texture match texel for texel, and otherwise
// converts the whole picture and notes which rows changed. The data made here waits in desc until
// _modify uploads it.
bool gfxResourceTexture2d_OGL_ES::Modification::convertToTexture(gfxRenderer* renderer,
                                                                 img::Converter_Texture::Data* request,
                                                                 gfxResourceTexture::Desc* current, bool mipmaps,
                                                                 unsigned long bias) {
  if (!request || !request->src) return false;
  delete desc;
  desc = new Desc();
  band = false;
  if (!desc) return false;
  if (auto* now = dynamic_cast<gfxResourceTexture2d::Desc*>(current)) desc->owner = now->owner.get();
  const img::Data* src = request->src;
  desc->srcWidth = src->width;
  desc->srcHeight = src->height;
  const auto* now = dynamic_cast<const Desc*>(current);
  const gfxRenderSettings* s = renderer ? renderer->getRenderSettings() : nullptr;
  // The rectangle is cut to the picture for the band copy, which reads the source rows directly.
  // An end of 0 is not widened here: it makes the rectangle empty and leads to the full
  // conversion.
  const uint32_t y0 = request->y0, y1 = request->y1 < src->height ? request->y1 : src->height;
  const uint32_t x0 = request->x0, x1 = request->x1 < src->width ? request->x1 : src->width;
  // Equal sizes mean the texture has no padding and no scaling, so picture coordinates are also
  // texel coordinates.
  if (now && s && !mipmaps && bias == 0 && !request->alpha && takesRows(*src, *s) && now->width == src->width &&
      now->height == src->height && takesBands(*now) && y1 > y0 && x1 > x0 && desc->setImageCount(1)) {
    // Only the changed rectangle, its rows packed: a sheet added to a wide
    // page sends its own texels, not the page's whole width.
    return _takeBand(*src, x0, y0, x1, y1, x0, y0, *now);
  }
  // The whole picture is converted: padding and mip levels follow the
  // changed pixels, and the texture can be made anew when its size changed.
  img::Converter_Texture::Data whole;
  whole.src = request->src;
  whole.alpha = request->alpha;
  whole.x1 = src->width;
  whole.y1 = src->height;
  if (!desc->convertToTexture(renderer, &whole, mipmaps, bias)) {
    delete desc;
    desc = nullptr;
    return false;
  }
  // In pixels of the full-size level. An empty rectangle is kept as it is, and _modify then makes
  // a new texture instead of updating rows.
  rect = {static_cast<int>(request->x0), static_cast<int>(request->y0), static_cast<int>(request->x1),
          static_cast<int>(request->y1)};
  // Rows below the picture repeat its last row: they change with it.
  if (request->y1 >= src->height) rect.y1 = static_cast<int>(desc->images ? desc->images[0].height : src->height);
  return true;
}

// --- The texture -------------------------------------------------------------------------

gfxResourceTexture2d_OGL_ES::~gfxResourceTexture2d_OGL_ES() { gfxResourceTexture2d_OGL_ES::_api_release(); }

// Remembers the sampler values last set on the GL texture, so that the caller can skip a repeated
// glTexParameter. True means the value has to be set; an index outside 0 to 3 is not remembered
// and is true each time.
bool gfxResourceTexture2d_OGL_ES::takeSampler(int which, int value) {
  if (which < 0 || which > 3) return true;
  // Sampler state belongs to the GL texture, so another name makes the remembered values void; -1
  // marks them as unknown.
  if (m_samplerName != m_textureId) {
    m_samplerName = m_textureId;
    for (int& v : m_sampler) v = -1;
  }
  if (m_sampler[which] == value) return false;
  m_sampler[which] = value;
  return true;
}

// Clears the caller's name, so a second release does nothing. The sampler memory is dropped as
// well, because GL may hand the same number to a new texture with default state. Pass 0 as memory
// when the booking is given back elsewhere.
void gfxResourceTexture2d_OGL_ES::_deleteTexture(unsigned& id, unsigned long memory) {
  m_samplerName = 0;
  if (id && glIsTexture(id)) glDeleteTextures(1, &id);
  id = 0;
  if (memory)
    if (auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer)) r->freeAvailableTextureMemory(memory);
}

// Uploads the prepared levels into a new GL texture and books their size with the renderer. It
// leaves the new texture bound. After a GL error the name and the booking stay in m_textureId and
// m_memory, where _api_release finds them.
bool gfxResourceTexture2d_OGL_ES::_createTexture() {
  m_samplerName = 0;
  auto* desc = static_cast<Desc*>(m_desc);
  auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer);
  if (!desc || !desc->images || !r) return false;
  const img::Data& image = desc->images[0];
  // Checked before a name is generated, so there is nothing to undo. With a mipCount of 3 the
  // levels are 0 to 3: first level 2 with 2 levels fits, with 3 levels it does not.
  if (desc->firstLevel + (desc->levelCount ? desc->levelCount - 1 : 0) > image.mipCount) return false;
  glGenTextures(1, &m_textureId);
  glBindTexture(GL_TEXTURE_2D, m_textureId);
  // The rows are packed. With GL's default alignment of 4, a 3-pixel RGB row of 9 bytes would be
  // read as 12 and the picture would shear.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Must be on before the upload, because GL builds the smaller levels when level 0 is specified;
  // for the same reason only one level is sent then.
  if (desc->autoMipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
  const uint32_t count = desc->autoMipmaps ? 1 : desc->levelCount;
  unsigned long memory = 0;
  bool lastHadData = false;
  for (uint32_t i = 0; i < count; ++i) {
    // The first level kept becomes level 0 for GL; the larger ones skipped by the bias are never
    // uploaded.
    const uint32_t level = desc->firstLevel + i;
    const GLsizei w = static_cast<GLsizei>(image.getMipWidth(level)), h = static_cast<GLsizei>(image.getMipHeight(level));
    const uint8_t* data = image.getMipData(level);
    lastHadData = data != nullptr;
    if (desc->compressed) {
      const uint32_t size = compressedSize(desc->glType, w, h);
      // Paletted textures are booked as if expanded to 4 bytes a texel, not at the size uploaded.
      memory += desc->glType == GL_PALETTE8_RGBA8_OES ? uint64_t(w) * h * 4 : size;
      glCompressedTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), desc->glType, w, h, 0, static_cast<GLsizei>(size),
                             data);
    } else {
      memory += uint64_t(image.getMipPitch(level)) * h;
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), static_cast<GLint>(desc->glFormat), w, h, 0, desc->glFormat,
                   desc->glType, data);
    }
  }
  m_memory = memory;
  r->allocAvailableTextureMemory(memory);
  if (desc->autoMipmaps) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
  if (desc->renderTarget) _api_create_renderTarget();
  // GL has copied the pixels by now. Borrowed ones must be let go in any case, since their owner
  // may free them after this.
  if (lastHadData || desc->borrowed) _releaseImageData();
  return !gfxDriver_OGL_ES::s_reportError("gfxResourceTexture2d_OGL_ES", "glTexImage2D");
}

bool gfxResourceTexture2d_OGL_ES::_api_create() { return _createTexture(); }

void gfxResourceTexture2d_OGL_ES::_api_release() {
  _deleteTexture(m_textureId, m_memory);
  m_memory = 0;
}

// Applies a modification in one of three ways: a packed band goes into its rectangle, a full
// conversion of the same shape updates the existing texture, and anything else replaces creation
// data and texture.
bool gfxResourceTexture2d_OGL_ES::_modify(gfxResource::Modification* base) {
  auto* mod = dynamic_cast<Modification*>(base);
  if (!mod || !mod->desc) return false;
  Desc* now = static_cast<Desc*>(m_desc);
  Desc* next = mod->desc;
  const img::Data& image = next->images[0];
  if (mod->band) {
    // An area of the texture as it was when it was taken: a texture made
    // anew since (a reload) already holds it, from the whole picture.
    if (!m_created || !m_textureId || !now || now->width != next->width || now->height != next->height ||
        now->levelCount != 1 || now->glFormat != next->glFormat || now->glType != next->glType || !image.data)
      return true;
    // Only the band's own rows and columns are sent; rect gives the corner, and the packed image
    // gives the extent.
    glBindTexture(GL_TEXTURE_2D, m_textureId);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(mod->rect.x0), static_cast<GLint>(mod->rect.y0),
                    static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), next->glFormat,
                    next->glType, image.data);
    return !gfxDriver_OGL_ES::s_reportError("gfxResourceTexture2d_OGL_ES", "glTexSubImage2D");
  }
  const bool inPlace = m_created && m_textureId && now && !next->compressed && !next->autoMipmaps &&
                       next->width == now->width && next->height == now->height &&
                       next->glFormat == now->glFormat && next->glType == now->glType &&
                       next->levelCount == now->levelCount && next->firstLevel == now->firstLevel &&
                       image.getMipData(next->firstLevel) && mod->rect.y1 > mod->rect.y0;
  if (!inPlace) {
    // New size, format or levels: new creation data and a new texture.
    mod->desc = nullptr;
    // The modification deletes its desc when it goes, so the pointer had to be cleared before the
    // data was handed over to the resource.
    _mgr_recreate(next);
    return _mgr_apiCreate();
  }
  glBindTexture(GL_TEXTURE_2D, m_textureId);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (uint32_t i = 0; i < next->levelCount; ++i) {
    const uint32_t level = next->firstLevel + i;
    const uint32_t pitch = image.getMipPitch(level), w = image.getMipWidth(level), h = image.getMipHeight(level);
    uint32_t y0 = 0, y1 = h;
    // The rectangle counts pixels of the full-size level, so it can limit only that level; smaller
    // levels, or a texture that starts further down the chain, are sent whole. Rows 10 to 20 of a
    // 64-row image send 10 rows at the full width.
    if (i == 0 && level == 0) {
      // Whole rows of the changed band: its padding changes with it.
      y0 = static_cast<uint32_t>(mod->rect.y0 < 0 ? 0 : mod->rect.y0);
      y1 = static_cast<uint32_t>(mod->rect.y1) < h ? static_cast<uint32_t>(mod->rect.y1) : h;
      if (y1 <= y0) continue;
    }
    glTexSubImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), 0, static_cast<GLint>(y0), static_cast<GLsizei>(w),
                    static_cast<GLsizei>(y1 - y0), next->glFormat, next->glType,
                    image.getMipData(level) + uint64_t(y0) * pitch);
  }
  // Everything else in the creation data was compared as equal above; only the matrix and the
  // source size can differ after an update in place.
  now->textureMatrix = next->textureMatrix;
  now->srcWidth = next->srcWidth;
  now->srcHeight = next->srcHeight;
  return !gfxDriver_OGL_ES::s_reportError("gfxResourceTexture2d_OGL_ES", "glTexSubImage2D");
}

// The actual GL binding is left to the render state; without a texture or a state nothing is bound
// and the result is false.
bool gfxResourceTexture2d_OGL_ES::bind(int stage, gfx::TextureParams* params) {
  gfxRenderState* state = m_renderer ? m_renderer->getRenderState() : nullptr;
  if (!m_textureId || !state) return false;
  state->texture2dBind(stage, params, this);
  return true;
}

// --- Render-target ring ---------------------------------------------------------------------

gfxResourceTexture2d_RT_OGL_ES::~gfxResourceTexture2d_RT_OGL_ES() { gfxResourceTexture2d_RT_OGL_ES::_api_release(); }

// Makes extraBuffers + 1 textures by running _createTexture once for each image and moving its
// name and booking out of the members, which the next run overwrites.
bool gfxResourceTexture2d_RT_OGL_ES::_api_create() {
  if (!m_desc) return false;
  const uint16_t count = static_cast<uint16_t>(m_desc->extraBuffers + 1);
  // Off during the loop, so that _createTexture does not set up the render target for every single
  // image; this is done once at the end, when all names are known.
  m_desc->renderTarget = false;
  MemoryManager::Free(MEM_GFX_SYS, m_ids);
  m_ids = static_cast<unsigned*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(unsigned) * count));
  if (!m_ids) return false;
  // Zero names let a release after a failure half way pass over the images that were never made.
  std::memset(m_ids, 0, sizeof(unsigned) * count);
  m_count = count;
  unsigned long total = 0;
  for (uint16_t k = 0; k < count; ++k) {
    const bool ok = _createTexture();
    m_ids[k] = m_textureId;
    total += m_memory;
    m_textureId = 0;
    m_memory = 0;
    if (!ok) {
      m_memory = total;  // booked so far, given back on release
      return false;
    }
  }
  m_memory = total;
  m_desc->renderTarget = true;
  // Drawing and sampling both start at image 0; they separate at the first setActiveTextureId.
  m_textureId = m_boundId = m_ids[0];
  _api_create_renderTarget();
  return true;
}

void gfxResourceTexture2d_RT_OGL_ES::_api_release() {
  // m_memory holds the sum for the whole ring, so it is given back once, with the last image.
  for (uint16_t k = 0; k < m_count; ++k) _deleteTexture(m_ids[k], k + 1 == m_count ? m_memory : 0);
  if (!m_count && m_memory)
    if (auto* r = hxCast<gfxRenderer_OGL_ES>(m_renderer)) r->freeAvailableTextureMemory(m_memory);
  MemoryManager::Free(MEM_GFX_SYS, m_ids);
  m_ids = nullptr;
  m_count = 0;
  m_memory = 0;
  m_textureId = m_boundId = 0;
}

// The image drawn so far becomes the one that is sampled, and drawing moves to index: with image 0
// active, a call with 1 samples 0 and draws into 1. Calling it twice between passes would
// therefore sample an image nothing was drawn into.
void gfxResourceTexture2d_RT_OGL_ES::setActiveTextureId(uint16_t index) {
  if (!m_ids || index >= m_count) return;
  m_boundId = m_textureId;
  m_textureId = m_ids[index];
}

// The base class and the render state work on m_textureId, so the image to sample takes its place
// for the call. The drawn name has to be put back afterwards, or the next setActiveTextureId would
// record the wrong image as the finished one.
bool gfxResourceTexture2d_RT_OGL_ES::bind(int stage, gfx::TextureParams* params) {
  if (!m_boundId) return false;
  const unsigned drawn = m_textureId;
  m_textureId = m_boundId;
  const bool ok = gfxResourceTexture2d_OGL_ES::bind(stage, params);
  m_textureId = drawn;
  return ok;
}
