// Sprites: registration, the three infos, set-up of materials, animations,
// sub-animations and frames, and the read-only queries.
#include "gfx/sprite/gfxSprite.h"

#include <cmath>
#include <cstring>

#include "gfx/gfxInterface.h"
#include "gfx/gfxModule.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

// name                 member          default
HX_CLASS_IMPL_EX(gfxSprite, "gfxSprite", nullptr, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("gfxSprite::Material", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxSprite::Anim", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxFont::Anim", CHILD_FILTER_DENY);
}
HX_CLASS_IMPL_EX(gfxSprite::Info, "Info", &gfxSprite::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxSprite::DynamicInfo, "DynamicInfo", &gfxSprite::s_typeInfo, &gfxSprite::Info::s_typeInfo,
                 HX_ALLOC, 0) {}
HX_CLASS_IMPL_EX(gfxSprite::SpriteInfo, "SpriteInfo", &gfxSprite::s_typeInfo, &gfxSprite::Info::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE("Sprite", m_sprite);
}
HX_CLASS_IMPL_EX(gfxSprite::ImplicitInfo, "ImplicitInfo", &gfxSprite::s_typeInfo, &gfxSprite::Info::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_FILE("Color", m_color);
  REG_FILE("Alpha", m_alpha);
}
// Registered defaults for "Width" and "Height". s_frameSize compares with exactly -1.0f to mean
// "take the image's own size", so the two must stay in step.
const float gfxSprite::sc_dimsDefault[2] = {-1.0f, -1.0f};
HX_CLASS_IMPL_EX(gfxSprite::Material, "Material", &gfxSprite::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("Image", m_image);
  REG_FILE("Alpha", m_alpha);
  REG_VALUE("MipMaps",      m_mipmaps, true);
  REG_VALUE("Filter",       m_filter,  true);
  REG_VALUE("AddressWrapU", m_wrapU,   false);
  REG_VALUE("AddressWrapV", m_wrapV,   false);
  REG_VALUE("Width",        m_width,   sc_dimsDefault[0]);
  REG_VALUE("Height",       m_height,  sc_dimsDefault[1]);
}
HX_CLASS_IMPL_EX(gfxSprite::Anim, "Anim", &gfxSprite::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("FrameRate", m_frameRate, 30.0f);
  REG_CHILD_FILTER("gfxSprite::SubAnim", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("gfxFont::Char", CHILD_FILTER_DENY);
}
HX_CLASS_IMPL_EX(gfxSprite::SubAnim, "SubAnim", &gfxSprite::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("gfxSprite::Frame", CHILD_FILTER_ALLOW);
}
// The same values as the initialiser of Frame::m_rectValues, so a frame made in code and one
// loaded without a "Rect" both cover the whole image.
const float gfxSprite::sc_defaultRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
HX_CLASS_IMPL_EX(gfxSprite::Frame, "Frame", &gfxSprite::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  static const float kAnchor[2] = {0.0f, 0.0f};
  REG_VALUE("Material", m_materialName);
  REG_VALUE("Rect",     m_rectValues,   sc_defaultRect);
  REG_VALUE("Anchor",   m_anchorValues, kAnchor);
}

namespace {

// A table of the children of cls, in child order, from GFX_SYS_; false when
// it cannot be allocated. *count receives the number.
template <class T>
bool buildTable(const objNode* parent, T*** table, int* count) {
  // The old table goes first, so a repeated set-up does not leak it. *table must therefore be null
  // or come from an earlier call. On failure the owner is left with null and 0, which the queries
  // treat as empty.
  MemoryManager::Free(MEM_GFX_SYS, *table);
  *table = nullptr;
  *count = 0;
  const int n = parent->getChildCount(&T::s_typeInfo, false);
  // No children is a success with a null table: an animation without sub-animations, or a sprite
  // without animations, still sets up.
  if (n == 0) return true;
  T** t = static_cast<T**>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(T*) * size_t(n)));
  if (!t) return false;
  int i = 0;
  // The bound on i keeps the writes inside the n slots allocated, and *count takes the number of
  // slots really filled.
  for (T* c = parent->findChild<T>(); c && i < n; c = parent->findChild<T>(c)) t[i++] = c;
  *table = t;
  *count = i;
  return true;
}

}  // namespace

// --- Infos -------------------------------------------------------------------------------

Asset* gfxSprite::Info::_allocate() { return _allocate(false); }

// DynamicInfo does not override this form, so a DynamicInfo used as the inner info of another one
// yields null here.
Asset* gfxSprite::Info::_allocate(bool) { return nullptr; }

Asset* gfxSprite::SpriteInfo::_allocate() { return _allocate(false); }

Asset* gfxSprite::SpriteInfo::_allocate(bool dynamic) {
  // The loader returns a general object, so the root's class is checked by the cast below rather
  // than assumed.
  objSerial* loaded = objSerial::_load(m_sprite, &gfxSprite::s_typeInfo);
  gfxSprite* sprite = dynamic_cast<gfxSprite*>(loaded);
  if (!sprite) {
    // The file loaded but its root is something else; the object belongs to nobody yet and is
    // destroyed here.
    if (loaded) loaded->destroy();
    return nullptr;
  }
  if (!sprite->_setup(dynamic)) {
    TW_LOG_ERROR("^RSprite ^Y%s^R could not be set up.^^\f",
                          File::getFilename(m_sprite));
    // Set-up may stop halfway, with some textures already made. Destroying the sprite takes its
    // materials along, and their destructors give those textures back.
    sprite->destroy();
    return nullptr;
  }
  return sprite;
}

void gfxSprite::SpriteInfo::_release(Asset* asset) {
  // The cast leads from the Asset base back to the sprite object; null or an asset of another
  // class is ignored.
  if (auto* sprite = dynamic_cast<gfxSprite*>(asset)) sprite->destroy();
}

const Class* gfxSprite::SpriteInfo::_getAssetClass() const { return &gfxSprite::s_typeInfo; }

Asset* gfxSprite::ImplicitInfo::_allocate() { return _allocate(false); }

Asset* gfxSprite::ImplicitInfo::_allocate(bool dynamic) {
  gfxSprite* sprite = new gfxSprite();
  if (!sprite) return nullptr;
  // The order matters: _setup makes textures and frame tables from the child nodes that
  // _buildImplicit adds. Either failure discards the whole sprite.
  if (!sprite->_buildImplicit(this) || !sprite->_setup(dynamic)) {
    sprite->destroy();
    return nullptr;
  }
  return sprite;
}

void gfxSprite::ImplicitInfo::_release(Asset* asset) {
  if (auto* sprite = dynamic_cast<gfxSprite*>(asset)) sprite->destroy();
}

const Class* gfxSprite::ImplicitInfo::_getAssetClass() const { return &gfxSprite::s_typeInfo; }

gfxSprite::DynamicInfo::~DynamicInfo() {
  if (m_info) m_info->destroy();
}

// Passing true reaches the inner info's own _allocate(bool), which hands it on through _setup to
// each material's createTexture.
Asset* gfxSprite::DynamicInfo::_allocate() { return m_info ? m_info->_allocate(true) : nullptr; }

void gfxSprite::DynamicInfo::_release(Asset* asset) {
  // Goes to the info that made the sprite, so allocation and release stay paired. Without an inner
  // info nothing was ever allocated.
  if (m_info) m_info->_release(asset);
}

const Class* gfxSprite::DynamicInfo::_getAssetClass() const { return &gfxSprite::s_typeInfo; }

bool gfxSprite::s_isSpriteFile(const char* name) { return name && File::hasExt(name, ".spr"); }

gfxSprite::Info* gfxSprite::s_createInfo(const char* name, const char* alpha) {
  if (!name || !*name) return nullptr;
  // A sprite file names its own images, so alpha is ignored on this path.
  if (s_isSpriteFile(name)) {
    auto* info = new SpriteInfo();
    if (info) info->m_sprite = File::registerFilename(name, false);
    return info;
  }
  auto* info = new ImplicitInfo();
  if (!info) return nullptr;
  info->m_color = File::registerFilename(name, false);
  if (alpha && *alpha) info->m_alpha = File::registerFilename(alpha, false);
  return info;
}

// --- Material, animations, frames --------------------------------------------------------

gfxSprite::Material::Material() {}

gfxSprite::Material::~Material() { _releaseTextures(); }

// Gives back whatever createTexture and getImageTexture obtained. It runs both before a new
// createTexture and from the destructor, so the sheet pointer is cleared to keep its count in the
// atlas from being dropped twice.
void gfxSprite::Material::_releaseTextures() {
  // Only a borrowed pointer, into m_texture or the sheet's page; cleared before its owner lets go.
  m_textureAsset = nullptr;
  if (m_sheet && m_atlas) m_atlas->release(m_sheet);
  m_sheet = nullptr;
  m_atlas = nullptr;
  if (!m_texture.isEmpty()) gfxInterface::releaseAsset(&m_texture);
  if (!m_imageTexture.isEmpty()) gfxInterface::releaseAsset(&m_imageTexture);
}

gfxAssetTexture2d* gfxSprite::Material::getTexture() const { return m_textureAsset; }

uint32_t gfxSprite::Material::getImageWidth() const {
  // For a packed image the texture is a whole page shared with other images, so the size must come
  // from the sheet. Frame sizes would otherwise follow the page.
  if (m_sheet) return m_sheet->width;
  return m_textureAsset ? m_textureAsset->getWidth() : 0;
}

uint32_t gfxSprite::Material::getImageHeight() const {
  if (m_sheet) return m_sheet->height;
  return m_textureAsset ? m_textureAsset->getHeight() : 0;
}

// Example: a sheet at x = 96, 64 texels wide, in a page 1024 wide maps u = 0.5 to (96 + 0.5 * 64)
// / 1024 = 0.125.
Rectf gfxSprite::Material::toTexture(const Rectf& rect) const { return m_sheet ? m_sheet->toPage(rect) : rect; }

bool gfxSprite::Material::alphaTest(const Vec2i& texel) const {
  // The sheet keeps alpha bits of its own, indexed by the image's texels, so no page offset is
  // added.
  if (m_sheet) return m_sheet->alphaTest(texel);
  return m_textureAsset ? m_textureAsset->alphaTest(texel) : true;
}

gfxAssetTexture2d* gfxSprite::Material::getImageTexture() {
  if (!m_sheet) return m_textureAsset;
  // Drawers may ask from more than one thread.
  static Mutex s_mutex;
  // One lock for all materials: of several threads asking first, one creates the texture and the
  // rest find it. It then stays until _releaseTextures.
  MutexLock lock(s_mutex);
  if (m_imageTexture.isEmpty()) {
    auto* info = new gfxAssetTexture2d::Info();
    if (!info) return nullptr;
    // No alpha image needs carrying over, since createTexture packs a material only when m_alpha
    // is not valid.
    info->m_image = m_image;
    info->m_mipmaps = m_mipmaps;
    if (!gfxInterface::createAsset(info, &m_imageTexture)) return nullptr;
  }
  return dynamic_cast<gfxAssetTexture2d*>(m_imageTexture.getAsset());
}

bool gfxSprite::Material::createTexture(bool dynamic, bool alphaMap, bool pack) {
  _releaseTextures();
  // Nearest sampling stays on the image's own texture: where a magnified
  // sample falls on a texel edge, the page's coordinates (offset and scaled)
  // may round to the other texel.
  if (pack && !dynamic && File::valid(m_image) && !File::valid(m_alpha) && !m_mipmaps && !m_wrapU && !m_wrapV &&
      m_filter) {
    gfxSpriteAtlas* atlas = gfxInterface::s_module ? gfxInterface::s_module->getSpriteAtlas() : nullptr;
    // Null is no error here. The atlas declines, for example, an image that does not fit a page
    // with its border, and the code below then gives the image its own texture.
    m_sheet = atlas ? atlas->acquire(m_image, m_filter) : nullptr;
    if (m_sheet) {
      // Set only together with m_sheet, because _releaseTextures needs both to return the sheet to
      // the atlas it came from.
      m_atlas = atlas;
      m_textureAsset = m_sheet->getTexture();
      return true;
    }
  }
  gfxAssetTexture2d::BaseInfo* info = nullptr;
  if (!File::valid(m_image)) {
    if (!dynamic) {
      TW_LOG_ERROR("^RMaterial ^Y%s^R names no image.^^\f",
                            getName());
      return false;
    }
    // No m_source is set, as there is no image to start from; the image size is then whatever the
    // texture reports.
    info = new gfxAssetTexture2d::DynamicInfo();
  } else if (File::valid(m_alpha)) {
    auto* dual = new gfxAssetTexture2d::DualInfo();
    if (dual) {
      dual->m_color = m_image;
      dual->m_alpha = m_alpha;
      dual->m_mipmaps = m_mipmaps;
      dual->m_alphaMap = alphaMap;
    }
    info = dual;
  } else {
    auto* plain = new gfxAssetTexture2d::Info();
    if (plain) {
      plain->m_image = m_image;
      plain->m_mipmaps = m_mipmaps;
      plain->m_alphaMap = alphaMap;
    }
    info = plain;
  }
  // Catches a failed allocation in any of the three branches above.
  if (!info) return false;
  // A dynamic material with an image keeps the plain or dual info chosen above as the source of a
  // dynamic one. The case without an image is already a DynamicInfo and is not wrapped again.
  if (dynamic && File::valid(m_image)) {
    auto* wrap = new gfxAssetTexture2d::DynamicInfo();
    if (!wrap) {
      // The inner info has not been handed to anyone yet, so it is freed here.
      info->destroy();
      return false;
    }
    wrap->m_source = info;
    info = wrap;
  }
  if (!gfxInterface::createAsset(info, &m_texture)) return false;
  // Cached so that getTexture and the size queries need no cast on each call; m_texture holds the
  // reference that keeps it alive.
  m_textureAsset = dynamic_cast<gfxAssetTexture2d*>(m_texture.getAsset());
  return true;
}

gfxSprite::Anim::~Anim() { MemoryManager::Free(MEM_GFX_SYS, m_subAnims); }

bool gfxSprite::Anim::_setup(gfxSprite* sprite) {
  if (!buildTable<SubAnim>(this, &m_subAnims, &m_subAnimCount)) return false;
  for (int i = 0; i < m_subAnimCount; ++i) {
    // The id equals the table index, so a result of getSubAnimId can be passed straight to
    // getFrame and the other queries.
    m_subAnims[i]->m_id = i;
    if (!m_subAnims[i]->_setup(sprite)) return false;
  }
  return true;
}

gfxSprite::SubAnim::~SubAnim() { MemoryManager::Free(MEM_GFX_SYS, m_frames); }

// Needs the materials' textures to exist already, because setMaterial measures the frame from the
// image size.
bool gfxSprite::SubAnim::_setup(gfxSprite* sprite) {
  if (!buildTable<Frame>(this, &m_frames, &m_frameCount)) return false;
  for (int i = 0; i < m_frameCount; ++i) {
    Frame* frame = m_frames[i];
    // A frame without a material name gets the sprite's first material; the frame of an implicit
    // sprite depends on this.
    Material* material = sprite->_findMaterial(frame->m_materialName);
    if (!material) {
      TW_LOG_ERROR("Failed to find material ^Y%s^^.\f", frame->m_materialName ? frame->m_materialName : "");
      return false;
    }
    // setMaterial refuses a frame that already has a material, so the old one is cleared to let a
    // repeated set-up resolve and measure the frame anew.
    frame->m_material = nullptr;
    frame->setMaterial(material);
  }
  return true;
}

gfxSprite::Frame::~Frame() { MemoryManager::Free(MEM_MAIN, m_materialName); }

// Stores the name only: m_material and the frame size stay as they are until SubAnim::_setup looks
// the name up. The old name is freed before the copy, so name must not point into it.
void gfxSprite::Frame::setMaterialName(const char* name) {
  MemoryManager::Free(MEM_MAIN, m_materialName);
  m_materialName = nullptr;
  if (!name) return;
  const size_t n = strlen(name) + 1;
  m_materialName = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n));
  if (m_materialName) memcpy(m_materialName, name, n);
}

bool gfxSprite::Frame::setMaterial(Material* material) {
  // The size is computed once, with the material. Later changes to m_rect or to the material's
  // "Width" and "Height" do not reach m_width and m_height.
  if (m_material || !material) return false;
  m_material = material;
  const Vec2f size = s_frameSize(material, m_rect);
  m_width = size.x;
  m_height = size.y;
  return true;
}

int gfxSprite::s_round(float v) {
  if (!(v == v)) return 0;  // NaN
  // As a float this constant is 2147483648, the first value above the int range. Clamping at both
  // ends matters because converting a float outside that range to int is undefined.
  if (v >= 2147483647.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  // Negative values are rounded by magnitude to keep halves symmetric: 2.5 gives 3 and -2.5 gives
  // -3, where floor(v + 0.5) alone would give -2.
  return int(v < 0.0f ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f));
}

Vec2f gfxSprite::s_frameSize(const Material* material, const Rectf& rect) {
  float tw = float(material->getImageWidth()), th = float(material->getImageHeight());
  // A set width replaces the image's, rounded to whole pixels. With a 256 texel wide image and a
  // rectangle from 0 to 0.5, the frame is 128 wide by default, and 50 wide when "Width" is 99.6,
  // which rounds to 100.
  if (material->m_width != -1.0f) tw = float(s_round(material->m_width));
  if (material->m_height != -1.0f) th = float(s_round(material->m_height));
  return {(rect.x1 - rect.x0) * tw, (rect.y1 - rect.y0) * th};
}

// --- The sprite --------------------------------------------------------------------------

gfxSprite::gfxSprite() : m_animCount(0), m_anims(nullptr) {}

gfxSprite::~gfxSprite() { MemoryManager::Free(MEM_GFX_SYS, m_anims); }

void gfxSprite::_reset() {
  // m_anims points at these children without owning them, so the table must go as well. With the
  // count at 0, getAnim then answers null for every index.
  destroyChildren();
  MemoryManager::Free(MEM_GFX_SYS, m_anims);
  m_anims = nullptr;
  m_animCount = 0;
}

gfxSprite::Material* gfxSprite::_findMaterial(const char* name) const { return find<Material>(name); }

bool gfxSprite::_setup(bool dynamic) {
  const bool alphaMap = _needsAlphaMap();
  for (Material* m = findChild<Material>(); m; m = findChild<Material>(m)) {
    // Textures come before _setupAnims, since frames are measured from them. The first material
    // that fails ends the set-up, and the caller destroys the sprite.
    if (!m->createTexture(dynamic, alphaMap, _packsImages())) return false;
  }
  return _setupAnims();
}

bool gfxSprite::_setupAnims() {
  if (!buildTable<Anim>(this, &m_anims, &m_animCount)) return false;
  for (int i = 0; i < m_animCount; ++i) {
    // Ids follow child order and equal the index in m_anims, which getAnim relies on.
    m_anims[i]->m_id = i;
    if (!m_anims[i]->_setup(this)) return false;
  }
  return true;
}

bool gfxSprite::_buildImplicit(ImplicitInfo* info) {
  auto* material = new Material();
  if (!material) return false;
  // Neither the material nor the frame gets a name. _setup pairs them through the first-material
  // rule, and the result is reached as animation 0, sub-animation 0, frame 0.
  material->m_image = info->m_color;
  material->m_alpha = info->m_alpha;
  if (!_addDisposableChild(material, getLastChild())) return false;
  auto* anim = new Anim();
  if (!anim || !_addDisposableChild(anim, getLastChild())) return false;
  auto* sub = new SubAnim();
  if (!sub || !anim->_addDisposableChild(sub, anim->getLastChild())) return false;
  auto* frame = new Frame();
  return frame && sub->_addDisposableChild(frame, sub->getLastChild());
}

// --- Queries -----------------------------------------------------------------------------

int gfxSprite::getAnimId(const char* name) const {
  const Anim* anim = find<Anim>(name);
  // Ids are given in _setupAnims, so before set-up a name that exists also answers -1.
  return anim ? anim->m_id : -1;
}

int gfxSprite::getSubAnimId(int anim, const char* name) const {
  // The -1 of a failed getAnimId may be passed in directly: getAnim turns it into null and the
  // answer is -1 again.
  const Anim* a = getAnim(anim);
  const SubAnim* sub = a ? a->find<SubAnim>(name) : nullptr;
  return sub ? sub->m_id : -1;
}

int gfxSprite::getSubAnimCount(int anim) const {
  const Anim* a = getAnim(anim);
  return a ? a->m_subAnimCount : 0;
}

float gfxSprite::getFrameRate(int anim) const {
  const Anim* a = getAnim(anim);
  return a ? a->m_frameRate : 0.0f;
}

int gfxSprite::getFrameCount(int anim, int sub) const {
  const Anim* a = getAnim(anim);
  // Guards the table access below; a null table has count 0, so no index passes.
  if (!a || sub < 0 || sub >= a->m_subAnimCount) return 0;
  return a->m_subAnims[sub]->m_frameCount;
}

gfxSprite::Frame* gfxSprite::getFrame(int anim, int sub, int frame) const {
  const Anim* a = getAnim(anim);
  if (!a || sub < 0 || sub >= a->m_subAnimCount) return nullptr;
  const SubAnim* s = a->m_subAnims[sub];
  return frame >= 0 && frame < s->m_frameCount ? s->m_frames[frame] : nullptr;
}

bool gfxSprite::getFrameDims(int anim, int sub, int frame, Vec2f& dims) const {
  const Frame* f = getFrame(anim, sub, frame);
  if (!f) return false;
  dims = {f->m_width, f->m_height};
  return true;
}

bool gfxSprite::getFrameRect(int anim, int sub, int frame, Rectf& rect) const {
  const Frame* f = getFrame(anim, sub, frame);
  if (!f) return false;
  // The anchor is a fraction of the frame size: with a width of 64 and an anchor of 0.5 the
  // rectangle runs from -32 to 32.
  const float left = -f->m_anchor.x * f->m_width;
  const float top = -f->m_anchor.y * f->m_height;
  rect = {left, top, f->m_width + left, f->m_height + top};
  return true;
}

bool gfxSprite::getFrameData(int anim, int sub, int frame, gfxAssetTexture2d** texture, Rectf& texRect,
                             bool* filter, bool* wrapU, bool* wrapV) const {
  if (texture) *texture = nullptr;
  if (filter) *filter = true;
  if (wrapU) *wrapU = false;
  if (wrapV) *wrapV = false;
  const Frame* f = getFrame(anim, sub, frame);
  if (!f) return false;
  const Material* m = f->m_material;
  if (m) {
    if (texture) *texture = m->getTexture();
    if (filter) *filter = m->m_filter;
    if (wrapU) *wrapU = m->m_wrapU;
    if (wrapV) *wrapV = m->m_wrapV;
  }
  // The frame stores coordinates within its image; for a packed image they become page
  // coordinates, to match the texture returned above. Using m_rect directly with a page would
  // sample other images.
  texRect = m ? m->toTexture(f->m_rect) : f->m_rect;
  return true;
}

gfxAssetTexture2d* gfxSprite::getFrameImageTexture(int anim, int sub, int frame) const {
  const Frame* f = getFrame(anim, sub, frame);
  // Goes with the frame's unconverted m_rect, not with the texRect of getFrameData, which may
  // refer to a page.
  return f && f->m_material ? f->m_material->getImageTexture() : nullptr;
}

bool gfxSprite::alphaTest(Vec2f point, int anim, int sub, int frame) const {
  const Frame* f = getFrame(anim, sub, frame);
  if (!f) return false;
  const Material* m = f->m_material;
  // Without a texture there are no texels to test, so the whole plane counts as hit, even outside
  // the frame's rectangle.
  if (!m || !m->getTexture()) return true;
  const float left = -f->m_anchor.x * f->m_width;
  const float top = -f->m_anchor.y * f->m_height;
  const float tw = float(m->getImageWidth());
  const float th = float(m->getImageHeight());
  // The point is measured from the anchor; this makes it relative to the frame's top left corner,
  // as in getFrameRect.
  const float dx = point.x - left;
  const float dy = point.y - top;
  // Scales from the material's stated width to image texels, then adds the rectangle's start.
  // Example: image 256 wide, "Width" 128, rectangle from 0.5 to 1, anchor 0.5. The frame is 64
  // wide and left is -32, so point.x = 0 gives dx = 32 and x = 128 + 32 * 2 = 192, the middle of
  // the right half. With the default of -1, one unit is one texel.
  const float x = f->m_rect.x0 * tw + (m->m_width > 0.0f ? dx * (tw / m->m_width) : dx);
  const float y = f->m_rect.y0 * th + (m->m_height > 0.0f ? dy * (th / m->m_height) : dy);
  return m->alphaTest(Vec2i{s_round(x), s_round(y)});
}
