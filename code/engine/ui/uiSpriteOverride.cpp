// Sprite with an override texture: each new frame texture is copied into a
// 32-bit image through the texture converter, handed to _onNewOverride and
// uploaded into a dynamic texture that the render data draws instead.
#include "engine/ui/uiSpriteOverride.h"

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxInterface.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgProcessor.h"
#include "gfx/sg/sgSprite.h"

HX_CLASS_IMPL(uiSpriteOverride, uiSprite) {}

uiSpriteOverride::uiSpriteOverride() : m_source(nullptr) {}

uiSpriteOverride::~uiSpriteOverride() { _releaseOverride(); }

gfxAssetTexture2d* uiSpriteOverride::getOverrideTexture() const {
  return dynamic_cast<gfxAssetTexture2d*>(m_override.getAsset());
}

void uiSpriteOverride::_releaseOverride() {
  if (gfxAssetTexture2d* texture = getOverrideTexture()) texture->upload(nullptr, false);
  if (!m_override.isEmpty()) gfxInterface::releaseAsset(&m_override);
  img::Data freed;
  m_image.swap(freed);  // the buffers go with `freed`
}

// --- render data --------------------------------------------------------------------

sg::Base::Data* uiSpriteOverride::_allocSgData() { return new sg::SpriteOverride::Data; }

void uiSpriteOverride::_mapSgData() {
  uiSprite::_mapSgData();
  if (auto* d = static_cast<sg::SpriteOverride::Data*>(m_sgData)) d->overrideSrc = &m_override;
}

// --- frames -------------------------------------------------------------------------

namespace {
// A 32-bit copy of the texture's current picture (with its separate alpha
// image when it has one) into dst; false when there is nothing to copy or
// the conversion fails.
bool copyTexture(gfxAssetTexture2d* texture, img::Data& dst) {
  img::Data picture, alpha;
  if (!texture->getImageData(&picture, &alpha) || !picture.data || !picture.width || !picture.height) return false;
  img::Processor* processor = img::Processor::s_instance();
  if (!processor) return false;
  img::Converter_Texture::Data request;
  request.dst = &dst;
  request.src = &picture;
  request.alpha = alpha.data ? &alpha : nullptr;
  request.x1 = picture.width;
  request.y1 = picture.height;
  request.force32 = 1;
  const bool ok = processor->convert(&request);
  processor->destroy();
  return ok;
}
}  // namespace

void uiSpriteOverride::_onNewFrame() {
  gfxSprite* sprite = m_sprite.get();
  if (!sprite) return;
  gfxAssetTexture2d* texture = nullptr;
  Rectf texRect{0.0f, 0.0f, 0.0f, 0.0f};
  if (m_frame < 0 || !sprite->getFrameData(m_animId, m_subAnimId, m_frame, &texture, texRect, nullptr, nullptr, nullptr))
    texture = nullptr;
  if (texture == m_source) return;
  // A frame without a texture draws as it is: no override.
  _releaseOverride();
  m_source = texture;
  if (!texture) return;
  auto* info = new gfxAssetTexture2d::DynamicInfo();
  if (!info || !gfxInterface::createAsset(info, &m_override)) return;
  gfxAssetTexture2d* target = getOverrideTexture();
  if (target && copyTexture(texture, m_image)) {
    _onNewOverride();
    if (target->upload(&m_image, true)) gfxInterface::uploadAsset(target);
  }
}
