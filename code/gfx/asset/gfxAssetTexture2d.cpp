// Texture assets: decoding, per-renderer conversion and resources, dynamic
// uploads and the alpha map.
#include "gfx/asset/gfxAssetTexture2d.h"

#include <climits>
#include <cstring>

#include "gfx/gfxRenderSettings.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/resource/gfxResourceMgr.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// Turns image files, a caller's image or a render target's size into one texture resource per
// renderer. _prepare settles the source picture, and __load and __reload convert it for each
// renderer visited through _createResourceDesc. For dynamic content, upload sets m_image,
// setDirtyRect narrows the change and __upload sends it as a modification, so that order matters.
// Painted areas are listed in m_areas, from which _repaintOn paints them on a renderer that loads
// later and _paintedImage rebuilds the picture. _buildAlphaMap keeps one bit per pixel for
// alphaTest.
HX_CLASS_IMPL_EX(gfxAssetTexture, "gfxAssetTexture", nullptr, &gfxAsset::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxAssetTexture::Info, "Info", &gfxAssetTexture::s_typeInfo, &gfxAsset::Info::s_typeInfo, HX_ALLOC,
                 0) {}
HX_CLASS_IMPL_EX(gfxAssetTexture2d, "gfxAssetTexture2d", nullptr, &gfxAssetTexture::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxAssetTexture2d::BaseInfo, "BaseInfo", &gfxAssetTexture2d::s_typeInfo,
                 &gfxAssetTexture::Info::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxAssetTexture2d::Info, "Info", &gfxAssetTexture2d::s_typeInfo,
                 &gfxAssetTexture2d::BaseInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("Image", m_image);
}
HX_CLASS_IMPL_EX(gfxAssetTexture2d::DualInfo, "DualInfo", &gfxAssetTexture2d::s_typeInfo,
                 &gfxAssetTexture2d::BaseInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("Color", m_color);
  REG_FILE("Alpha", m_alpha);
}
HX_CLASS_IMPL_EX(gfxAssetTexture2d::DynamicInfo, "DynamicInfo", &gfxAssetTexture2d::s_typeInfo,
                 &gfxAssetTexture2d::BaseInfo::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxAssetTexture2d::RenderTarget, "RenderTarget", &gfxAssetTexture2d::s_typeInfo,
                 &gfxAssetTexture2d::Info::s_typeInfo, HX_ALLOC, 0) {}

// --- Infos -------------------------------------------------------------------------------

Asset* gfxAssetTexture2d::BaseInfo::_allocate() { return new gfxAssetTexture2d(); }

void gfxAssetTexture2d::BaseInfo::_release(Asset* asset) {
  if (auto* texture = dynamic_cast<gfxAssetTexture2d*>(asset)) texture->destroy();
}

const Class* gfxAssetTexture2d::BaseInfo::_getAssetClass() const { return &gfxAssetTexture2d::s_typeInfo; }

int gfxAssetTexture2d::RenderTarget::compare(const AssetInfo* other) const {
  const RenderTarget* o = other && other->getClass()->isA(&RenderTarget::s_typeInfo)
                              ? static_cast<const RenderTarget*>(other)
                              : nullptr;
  // A result of 1 means no match. A target whose m_image is -1 therefore matches nothing, not even
  // itself, and is not shared; the others must agree in size, format and extra buffers before the
  // base comparison decides.
  if (!o || m_image == -1 || o->m_image == -1) return 1;
  if (m_width != o->m_width || m_height != o->m_height || m_format != o->m_format ||
      m_extraBuffers != o->m_extraBuffers)
    return 1;
  return Info::compare(other);
}

gfxAssetTexture2d::DynamicInfo::~DynamicInfo() {
  // The info owns its source info and destroys it with itself.
  if (m_source) m_source->destroy();
}

bool gfxAssetTexture2d::DynamicInfo::needsAlphaMap() const { return m_source && m_source->needsAlphaMap(); }

// --- The asset ---------------------------------------------------------------------------

gfxAssetTexture2d::gfxAssetTexture2d()
    : m_width(0),
      m_height(0),
      m_alphaMapBits(nullptr),
      m_image(nullptr),
      m_ownsImage(false),
      m_deferCreation(false),
      m_areas(nullptr),
      m_areaCount(0),
      m_areaCapacity(0) {
  _emptyDirty();
}

gfxAssetTexture2d::~gfxAssetTexture2d() {
  MemoryManager::Free(MEM_GFX_SYS, m_alphaMapBits);
  MemoryManager::Free(MEM_GFX_SYS, m_areas);
  _freeImage();
}

void gfxAssetTexture2d::_emptyDirty() {
  // Left and top start at the largest int, right and bottom at the smallest. The first rectangle
  // merged in replaces them all, and right below left marks the empty state that getUploadRect
  // tests for.
  m_dirty[0] = m_dirty[1] = INT_MAX;
  m_dirty[2] = m_dirty[3] = INT_MIN;
}

void gfxAssetTexture2d::_freeImage() {
  if (m_image && m_ownsImage) {
    // An owned image was built by placement new in a block from the memory manager, so its
    // destructor is called by hand before the block goes back. A borrowed image is merely
    // forgotten.
    m_image->~Data();
    MemoryManager::Free(MEM_GFX_IMG, m_image);
  }
  m_image = nullptr;
  m_ownsImage = false;
}

const gfxAssetTexture2d::BaseInfo* gfxAssetTexture2d::_baseInfo() const {
  return dynamic_cast<const BaseInfo*>(getInfo());
}

bool gfxAssetTexture2d::_mipmaps() const {
  const auto* info = dynamic_cast<const gfxAssetTexture::Info*>(getInfo());
  return info ? info->m_mipmaps : true;
}

bool gfxAssetTexture2d::getImageData(img::Data* picture, img::Data* alpha) {
  if (!picture) return false;
  // An image with a size but no pixels is a painted texture; its content exists just as a list of
  // areas and has to be put together from them.
  if (m_image && !m_image->data && getAreaCount() > 0) return _paintedImage(*picture);
  if (m_image) return img::Data::copy(*picture, *m_image);
  const AssetInfo* info = getInfo();
  if (const auto* dynamic = dynamic_cast<const DynamicInfo*>(info)) {
    // With no image uploaded yet, a dynamic texture stands in for its source info, which is then
    // decoded like a texture's own.
    info = dynamic->m_source;
    if (!info) return false;
  }
  if (!dynamic_cast<const gfxAssetTexture::Info*>(info)) return false;
  // Tested before Info, from which RenderTarget derives; otherwise its file would be decoded. The
  // picture stays untouched, and _prepare gives it size and format.
  if (dynamic_cast<const RenderTarget*>(info)) return true;
  img::Processor* processor = img::Processor::s_instance();
  if (!processor) return false;
  bool ok = false;
  if (const auto* file = dynamic_cast<const Info*>(info)) {
    ok = processor->decode(picture, file->m_image);
  } else if (const auto* dual = dynamic_cast<const DualInfo*>(info)) {
    ok = processor->decode(picture, dual->m_color) && alpha && processor->decode(alpha, dual->m_alpha);
    // The alpha image must cover the colour image pixel for pixel.
    if (ok && (alpha->width != picture->width || alpha->height != picture->height || alpha->getBitsPerPixel() != 8)) {
      TW_LOG_ERROR("^RAlpha image does not match its colour image.^^\f");
      ok = false;
    }
  }
  processor->destroy();
  return ok;
}

bool gfxAssetTexture2d::upload(img::Data* image, bool copy) {
  // The state belonging to the previous image goes first, whatever follows: dirty rectangle, image
  // and painted areas. A null image thus simply clears the texture.
  _emptyDirty();
  _freeImage();
  {
    MutexLock lock(m_areaMutex);
    m_areaCount = 0;
  }
  if (!image) return true;
  if (!copy) {
    // The image stays the caller's and must live as long as the asset refers to it; _freeImage has
    // already left m_ownsImage false.
    m_image = image;
    return true;
  }
  void* p = MemoryManager::Alloc(MEM_GFX_IMG, sizeof(img::Data));
  if (!p) return false;
  m_image = ::new (p) img::Data();
  // Set before the copy, so that an image whose copy fails is still freed by the next _freeImage.
  m_ownsImage = true;
  return img::Data::copy(*m_image, *image);
}

void gfxAssetTexture2d::setDirtyRect(int left, int top, int right, int bottom) {
  // Without an image both limits are 0, so the rectangle is clipped to nothing and ignored.
  const int w = m_image ? static_cast<int>(m_image->width) : 0, h = m_image ? static_cast<int>(m_image->height) : 0;
  left = left < 0 ? 0 : left;
  top = top < 0 ? 0 : top;
  right = right > w ? w : right;
  bottom = bottom > h ? h : bottom;
  if (right <= left || bottom <= top) return;  // nothing of the image
  // Grows the stored rectangle to enclose both: 10,10 to 20,20 joined with 30,5 to 40,15 gives
  // 10,5 to 40,20, including pixels that neither of them covered.
  m_dirty[0] = left < m_dirty[0] ? left : m_dirty[0];
  m_dirty[1] = top < m_dirty[1] ? top : m_dirty[1];
  m_dirty[2] = right > m_dirty[2] ? right : m_dirty[2];
  m_dirty[3] = bottom > m_dirty[3] ? bottom : m_dirty[3];
}

void gfxAssetTexture2d::getUploadRect(uint32_t& x0, uint32_t& y0, uint32_t& x1, uint32_t& y1) const {
  const int w = m_image ? static_cast<int>(m_image->width) : static_cast<int>(m_width);
  const int h = m_image ? static_cast<int>(m_image->height) : static_cast<int>(m_height);
  // Nothing marked means the whole image is sent, not that there is nothing to send.
  if (m_dirty[2] < m_dirty[0] || m_dirty[3] < m_dirty[1]) {
    x0 = y0 = 0;
    x1 = static_cast<uint32_t>(w);
    y1 = static_cast<uint32_t>(h);
    return;
  }
  int l = m_dirty[0], t = m_dirty[1], r = m_dirty[2], b = m_dirty[3];
  // The edges move outwards to even coordinates, so 3 to 7 becomes 2 to 8. At the far edge an odd
  // size stays: in an image 101 wide, a right edge of 101 is kept, as there is no column to add.
  if (l & 1) --l;
  if (t & 1) --t;
  if ((r & 1) && r < w) ++r;
  if ((b & 1) && b < h) ++b;
  x0 = static_cast<uint32_t>(l);
  y0 = static_cast<uint32_t>(t);
  x1 = static_cast<uint32_t>(r);
  y1 = static_cast<uint32_t>(b);
}

// --- Painted areas -----------------------------------------------------------------------

bool gfxAssetTexture2d::s_frame(const img::Data& picture, uint32_t bx, uint32_t by, img::Data& framed) {
  const uint32_t w = picture.width, h = picture.height;
  if (picture.format != img::FMT_R8G8B8A8 || picture.hasPalette() || !picture.data || w == 0 || h == 0 ||
      picture.pitch < w * 4)
    return false;
  // The border is added on both sides: a 10x6 picture with bx 2 and by 1 becomes 14x8 with a pitch
  // of 56 bytes.
  const uint32_t fw = w + 2 * bx, fh = h + 2 * by, pitch = fw * 4;
  framed.reset();
  if (!framed.reserveData(pitch * fh)) return false;
  framed.setLevel0(fw, fh, pitch, img::FMT_R8G8B8A8, img::FMT_NONE);
  framed.file = picture.file;
  for (uint32_t row = 0; row < fh; ++row) {
    // Rows above the picture repeat its first row and rows below it the last. With h 6 and by 1,
    // rows 0 and 1 read source row 0, and rows 6 and 7 read row 5. The corners come out right by
    // themselves, since the side borders are taken from the row chosen here.
    const uint32_t sy = row < by ? 0 : (row - by >= h ? h - 1 : row - by);
    const uint8_t* in = picture.data + uint64_t(sy) * picture.pitch;
    uint8_t* out = framed.data + uint64_t(row) * pitch;
    for (uint32_t k = 0; k < bx; ++k) std::memcpy(out + 4 * k, in, 4);
    std::memcpy(out + 4 * bx, in, size_t(w) * 4);
    for (uint32_t k = 0; k < bx; ++k) std::memcpy(out + 4 * (bx + w + k), in + 4 * (w - 1), 4);
  }
  return true;
}

bool gfxAssetTexture2d::_paintOn(gfxRenderer* renderer, const img::Data& framed, uint32_t x, uint32_t y) {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr) return false;
  gfxResourceTexture2d* resource;
  {
    MutexLock lock(mgr->getPoolMutex());
    resource = dynamic_cast<gfxResourceTexture2d*>(mgr->lookup(getSlotIndex()));
  }
  if (!resource) return false;
  auto* mod = dynamic_cast<gfxResourceTexture2d::Modification*>(
      mgr->_allocResourceMod(&gfxResourceTexture2d::s_typeInfo));
  if (!mod) return false;
  // Converted against the existing resource's description, because the area becomes part of that
  // texture. Until it is queued the modification belongs to this method, so a failure deletes it.
  if (!mod->convertArea(renderer, framed, x, y, resource->getDesc())) {
    delete mod;
    return false;
  }
  return mgr->queueModification(getSlotIndex(), mod);
}

bool gfxAssetTexture2d::__paintArea(gfxRendererIterator* it, const img::Data& picture, const Area& area) {
  img::Data framed;
  // The area's position is that of the picture proper, with the border reaching outwards. Both are
  // unsigned, so a position smaller than the border would wrap in the subtraction below; at x 5
  // with bx 2 the framed picture starts at 3.
  if (!m_image || area.x < area.bx || area.y < area.by || !s_frame(picture, area.bx, area.by, framed)) return false;
  const uint32_t x = area.x - area.bx, y = area.y - area.by;
  if (uint64_t(x) + framed.width > m_image->width || uint64_t(y) + framed.height > m_image->height) return false;
  while (it->next())
    if (!_paintOn(it->value(), framed, x, y)) return false;
  // The area is recorded once every renderer visited has accepted it, so a failed paint does not
  // come back in a later repaint.
  MutexLock lock(m_areaMutex);
  if (m_areaCount == m_areaCapacity) {
    // Capacity goes 16, 32, 64 and so on. The old list is freed after the copy, so a failed
    // allocation leaves it intact.
    const uint32_t capacity = m_areaCapacity ? m_areaCapacity * 2 : 16;
    auto* grown = static_cast<Area*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(Area) * capacity));
    if (!grown) return false;
    for (uint32_t i = 0; i < m_areaCount; ++i) grown[i] = m_areas[i];
    MemoryManager::Free(MEM_GFX_SYS, m_areas);
    m_areas = grown;
    m_areaCapacity = capacity;
  }
  m_areas[m_areaCount++] = area;
  return true;
}

bool gfxAssetTexture2d::_repaintOn(gfxRenderer* renderer) {
  // Held while _paintOn takes the manager's pool mutex, so code that holds a pool mutex must not
  // go on to lock the area mutex.
  MutexLock lock(m_areaMutex);
  if (m_areaCount == 0) return true;
  img::Processor* processor = img::Processor::s_instance();
  if (!processor) return false;
  bool ok = true;
  // Painted in the order of the list, so where areas overlap the later one ends up on top, as it
  // did at first.
  for (uint32_t i = 0; i < m_areaCount && ok; ++i) {
    const Area& a = m_areas[i];
    img::Data picture, framed;
    ok = processor->decode(&picture, a.image) && s_frame(picture, a.bx, a.by, framed) &&
         _paintOn(renderer, framed, a.x - a.bx, a.y - a.by);
    if (!ok)
      TW_LOG_ERROR("^RArea from ^Y%s^R not painted again.^^\f",
                            File::getFilename(a.image));
  }
  processor->destroy();
  return ok;
}

bool gfxAssetTexture2d::_paintedImage(img::Data& picture) {
  const uint32_t w = m_image->width, h = m_image->height, pitch = w * 4;
  picture.reset();
  if (m_image->format != img::FMT_R8G8B8A8 || !picture.reserveData(uint64_t(pitch) * h)) return false;
  picture.setLevel0(w, h, pitch, img::FMT_R8G8B8A8, img::FMT_NONE);
  // Pixels that no area covers stay zero, that is, transparent black.
  std::memset(picture.data, 0, size_t(pitch) * h);
  img::Processor* processor = img::Processor::s_instance();
  if (!processor) return false;
  MutexLock lock(m_areaMutex);
  bool ok = true;
  for (uint32_t i = 0; i < m_areaCount && ok; ++i) {
    const Area& a = m_areas[i];
    img::Data source, framed;
    ok = processor->decode(&source, a.image) && s_frame(source, a.bx, a.by, framed);
    for (uint32_t row = 0; ok && row < framed.height; ++row)
      std::memcpy(picture.data + uint64_t(a.y - a.by + row) * pitch + uint64_t(a.x - a.bx) * 4,
                  framed.data + uint64_t(row) * framed.pitch, size_t(framed.width) * 4);
  }
  processor->destroy();
  // A picture with some areas missing is not handed out; the caller gets an empty one along with
  // false.
  if (!ok) picture.reset();
  return ok;
}

int gfxAssetTexture2d::getAreaCount() const {
  MutexLock lock(m_areaMutex);
  return int(m_areaCount);
}

bool gfxAssetTexture2d::alphaTest(const Vec2i& point) const {
  return s_alphaBitsTest(m_alphaMapBits, m_width, m_height, point);
}

bool gfxAssetTexture2d::s_alphaBitsTest(const uint8_t* bits, uint32_t w, uint32_t h, const Vec2i& point) {
  // Without a map every point counts as a hit, even one outside the texture.
  if (!bits) return true;
  if (point.x < 0 || point.y < 0 || point.x > static_cast<int>(w) - 1 || point.y > static_cast<int>(h) - 1)
    return false;
  // Bits run row after row without padding, lowest bit first: in a texture 10 wide, point 3,2 is
  // bit 23, found in byte 2 as bit 7.
  const uint64_t k = uint64_t(point.y) * w + uint64_t(point.x);
  return (bits[k / 8] >> (k % 8)) & 1;
}

bool gfxAssetTexture2d::_buildAlphaMap(const img::Data* picture, const img::Data* alpha) {
  if (m_alphaMapBits) return true;
  const bool dual = dynamic_cast<const DualInfo*>(getInfo()) != nullptr;
  bool failed = false;
  // A null map is a valid result for a picture without usable alpha; failure is reported
  // separately and means that memory ran out.
  m_alphaMapBits = s_alphaBits(picture, dual ? alpha : nullptr, failed);
  return !failed;
}

uint8_t* gfxAssetTexture2d::s_alphaBits(const img::Data* picture, const img::Data* alpha, bool& failed) {
  failed = false;
  if (!picture) return nullptr;
  enum { NONE, ALPHA_IMAGE, PIXEL, PALETTE } source = NONE;
  // The first source that fits wins: a separate alpha image, then the fourth byte of 32-bit
  // pixels, then the fourth byte of palette entries. 32-bit pictures are not asked whether they
  // have alpha.
  if (alpha && alpha->data) source = ALPHA_IMAGE;
  else if (picture->getBitsPerPixel() == 32 && picture->data) source = PIXEL;
  else if (picture->hasAlpha() && picture->hasPalette() && picture->getBitsPerPixel() == 8 &&
           picture->getBitsPerPaletteEntry() == 32 && picture->palette && picture->data)
    source = PALETTE;
  if (source == NONE) return nullptr;
  const uint64_t n = uint64_t(picture->width) * picture->height;
  if (n == 0) return nullptr;
  // Rounded up to whole bytes: 10x3 pixels need 30 bits and get 4 bytes.
  auto* bits = static_cast<uint8_t*>(MemoryManager::Alloc(MEM_GFX_SYS, (n + 7) / 8));
  if (!bits) {
    failed = true;
    return nullptr;
  }
  const uint32_t entries = source == PALETTE ? picture->paletteSize / 4 : 0;
  uint64_t k = 0;
  for (uint32_t y = 0; y < picture->height; ++y) {
    // The bit number k counts pixels without a break, while the source offsets go by pitch, which
    // may include padding at the end of a row.
    for (uint32_t x = 0; x < picture->width; ++x, ++k) {
      uint8_t a = 0;
      if (source == ALPHA_IMAGE) a = alpha->data[uint64_t(y) * alpha->pitch + x];
      else if (source == PIXEL) a = picture->data[uint64_t(y) * picture->pitch + 4 * uint64_t(x) + 3];
      else {
        const uint8_t index = picture->data[uint64_t(y) * picture->pitch + x];
        a = index < entries ? picture->palette[4 * index + 3] : 0;  // entries past the palette: transparent
      }
      // The block is not cleared after allocation, so each byte is zeroed when its first bit comes
      // up.
      if (k % 8 == 0) bits[k / 8] = 0;
      // An alpha of 17 or more counts as solid; 16 is still a miss.
      if (a > 16) bits[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
    }
  }
  return bits;
}

// --- Resources ---------------------------------------------------------------------------

gfxResourceTexture2d::Desc* gfxAssetTexture2d::_createResourceDesc(gfxRenderer* renderer,
                                                                   img::Converter_Texture::Data* request,
                                                                   bool mipmaps, bool renderTarget, uint16_t extra) {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr || !request || !request->src) return nullptr;
  auto* desc = dynamic_cast<gfxResourceTexture2d::Desc*>(mgr->_allocResourceDesc(&gfxResourceTexture2d::s_typeInfo));
  if (!desc) return nullptr;
  desc->owner = this;
  desc->srcWidth = request->src->width;
  desc->srcHeight = request->src->height;
  desc->renderTarget = renderTarget;
  desc->extraBuffers = extra;
  // Pixels may be borrowed from the source picture just when creation is not deferred and runs on
  // the primary thread; otherwise the local picture could be gone before the resource reads it.
  desc->mayBorrow = !m_deferCreation && gfxResourceMgr::s_isPrimaryThread();
  const unsigned long bias = m_mipBias + static_cast<unsigned long>(renderer->getMipmapBias());
  // The asset's and the renderer's mip bias add up. A description that fails to convert has not
  // been passed on yet, so it is deleted here.
  if (!desc->convertToTexture(renderer, request, mipmaps, bias)) {
    delete desc;
    return nullptr;
  }
  return desc;
}

gfxResourceTexture2d::Modification* gfxAssetTexture2d::_createResourceMod(gfxRenderer* renderer,
                                                                          gfxResourceTexture2d* resource,
                                                                          img::Converter_Texture::Data* request,
                                                                          bool mipmaps) {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr || !resource || !request || !request->src) return nullptr;
  auto* mod = dynamic_cast<gfxResourceTexture2d::Modification*>(
      mgr->_allocResourceMod(&gfxResourceTexture2d::s_typeInfo));
  if (!mod) return nullptr;
  const unsigned long bias = m_mipBias + static_cast<unsigned long>(renderer->getMipmapBias());
  // Takes the existing resource's description along, as the new pixels have to suit the texture
  // already there.
  if (!mod->convertToTexture(renderer, request, resource->getDesc(), mipmaps, bias)) {
    delete mod;
    return nullptr;
  }
  return mod;
}

bool gfxAssetTexture2d::_createOn(gfxRenderer* renderer, img::Converter_Texture::Data* request, bool renderTarget,
                                  uint16_t extra) {
  gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
  if (!mgr) return false;
  if (renderTarget) {
    const gfxRenderSettings* s = renderer->getRenderSettings();
    // Render targets alone are held to the size limit here, and a renderer without settings sets
    // none.
    if (s && (request->src->width > uint32_t(s->m_maxWidth) || request->src->height > uint32_t(s->m_maxHeight))) {
      TW_LOG_ERROR("^RRender target of ^Y%ux%u^R exceeds the maximum texture size.^^\f",
                            request->src->width, request->src->height);
      return false;
    }
  }
  gfxResourceTexture2d::Desc* desc = _createResourceDesc(renderer, request, _mipmaps(), renderTarget, extra);
  return desc && mgr->createResource(&gfxResourceTexture2d::s_typeInfo, desc);
}

bool gfxAssetTexture2d::_prepare(Source& s) {
  const AssetInfo* info = getInfo();
  const auto* dynamic = dynamic_cast<const DynamicInfo*>(info);
  // A dynamic texture with neither source nor image has nothing to show yet. Loading it succeeds
  // without a resource, and the first __upload creates one.
  s.empty = dynamic && !dynamic->m_source && !m_image;
  if (s.empty) return true;
  // A painted texture is made empty, its areas painted after.
  const bool painted = m_image && !m_image->data;
  if (painted ? !img::Data::copy(s.picture, *m_image) : !getImageData(&s.picture, &s.alpha)) return false;
  s.request.src = &s.picture;
  s.request.alpha = dynamic_cast<const DualInfo*>(info) ? &s.alpha : nullptr;
  if (const auto* rt = dynamic_cast<const RenderTarget*>(info)) {
    // Checked before the division into rows: a format reporting 0 bytes per pixel would give a
    // pitch of 0.
    if (rt->m_width == 0 || rt->m_height == 0 || rt->m_format == img::FMT_NONE ||
        img::getFormatBytes(rt->m_format) == 0) {
      TW_LOG_ERROR("^RRender target needs a size and a pixel format.^^\f");
      return false;
    }
    // Sets the layout without pixel data: a target 64 wide with 4 bytes per pixel gets a pitch of
    // 256.
    s.picture.setLevel0(rt->m_width, rt->m_height, rt->m_width * img::getFormatBytes(rt->m_format), rt->m_format,
                        img::FMT_NONE);
    s.renderTarget = true;
    s.extra = rt->m_extraBuffers;
  }
  m_width = s.picture.width;
  m_height = s.picture.height;
  s.request.x0 = s.request.y0 = 0;
  s.request.x1 = m_width;
  s.request.y1 = m_height;
  return true;
}

bool gfxAssetTexture2d::__load(gfxRendererIterator* it) {
  Source s;
  if (!_prepare(s)) return false;
  if (s.empty) return true;
  while (it->next())
    if (!_createOn(it->value(), &s.request, s.renderTarget, s.extra) || !_repaintOn(it->value())) return false;
  const BaseInfo* info = _baseInfo();
  // Built once after the loop and not per renderer, so the map also exists when no renderer is
  // listed.
  if (info && info->needsAlphaMap() && !_buildAlphaMap(&s.picture, s.request.alpha)) return false;
  return true;
}

bool gfxAssetTexture2d::__reload(gfxRendererIterator* it) {
  Source s;
  if (!_prepare(s)) return false;
  if (s.empty) return true;
  while (it->next()) {
    gfxRenderer* renderer = it->value();
    gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
    if (!mgr) return false;
    // Re-created at the next execute, after the local picture is gone: the
    // creation data keeps a copy.
    m_deferCreation = true;
    gfxResourceTexture2d::Desc* desc = _createResourceDesc(renderer, &s.request, _mipmaps(), s.renderTarget, s.extra);
    // Reset at once, as the flag lives in the asset and would otherwise forbid borrowing in later
    // loads too.
    m_deferCreation = false;
    if (!desc) return false;
    gfxResource* resource;
    {
      MutexLock lock(mgr->getPoolMutex());
      resource = mgr->lookup(getSlotIndex());
      // The resource takes the new description under the pool lock and is queued after the lock is
      // released. If the slot holds no resource, the description has no taker and is deleted
      // below.
      if (resource) resource->_mgr_recreate(desc);
    }
    if (!resource) {
      delete desc;
      return false;
    }
    mgr->queueCreation(resource);
  }
  return true;
}

bool gfxAssetTexture2d::__upload(gfxRendererIterator* it) {
  if (!m_image) return false;
  m_width = m_image->width;
  m_height = m_image->height;
  img::Converter_Texture::Data request;
  request.src = m_image;
  while (it->next()) {
    gfxRenderer* renderer = it->value();
    gfxResourceMgr* mgr = renderer ? renderer->getResourceMgr() : nullptr;
    if (!mgr) return false;
    gfxResourceTexture2d* resource;
    {
      MutexLock lock(mgr->getPoolMutex());
      resource = dynamic_cast<gfxResourceTexture2d*>(mgr->lookup(getSlotIndex()));
    }
    if (resource) {
      // Worked out anew for each renderer, since the other branch widens the same request to the
      // full image.
      getUploadRect(request.x0, request.y0, request.x1, request.y1);
      gfxResourceTexture2d::Modification* mod = _createResourceMod(renderer, resource, &request, _mipmaps());
      if (!mod || !mgr->queueModification(getSlotIndex(), mod)) return false;
    } else {
      // A resource made here has no earlier pixels to keep, so it needs the whole image and not
      // just the dirty part.
      request.x0 = request.y0 = 0;
      request.x1 = m_width;
      request.y1 = m_height;
      if (!_createOn(renderer, &request, false, 0)) return false;
    }
  }
  const BaseInfo* info = _baseInfo();
  if (info && info->needsAlphaMap() && !_buildAlphaMap(m_image, nullptr)) return false;
  // Cleared after all renderers have been served; an early failure return keeps the rectangle, so
  // a repeated upload still covers the change.
  _emptyDirty();
  return true;
}
