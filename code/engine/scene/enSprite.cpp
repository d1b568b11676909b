// The sprite node: its value, its sprite and its record.
#include "engine/scene/enSprite.h"

#include "gfx/gfxInterface.h"
#include "gfx/sg/sgSprite.h"

HX_CLASS_IMPL(enSprite, enFrame) {
  // name, member, set function; no default (the constructor sets the empty reference)
  REG_FILE_SET("SpriteFile", m_spriteFile, &enSprite::setSpriteFile);
  REG_CHILD_FILTER("enFrame", CHILD_FILTER_DENY);
}

enSprite::enSprite()
    : m_spriteFile(-1), m_frameRect{0.0f, 0.0f, 0.0f, 0.0f}, m_anim(0), m_subAnim(0), m_frame(0) {}

enSprite::~enSprite() {
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
}

bool enSprite::setSpriteFile(HX_FILE_REF file) {
  m_spriteFile = file;
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  // A plain image as a one-frame sprite; a ".spr" sprite file as itself.
  gfxSprite::Info* info = gfxSprite::s_createInfo(File::valid(file) ? File::getFilename(file) : nullptr, nullptr);
  if (!info || !gfxInterface::createSprite(info, &m_sprite) || !m_sprite.get()) {
    if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
    m_frameRect = {0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  // A new sprite without the chosen frame starts again at its first one.
  if (!m_sprite->getFrameRect(m_anim, m_subAnim, m_frame, m_frameRect)) {
    m_anim = m_subAnim = m_frame = 0;
    if (!m_sprite->getFrameRect(0, 0, 0, m_frameRect)) m_frameRect = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  return true;
}

bool enSprite::setFrame(int anim, int subAnim, int frame) {
  Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
  const gfxSprite* sprite = m_sprite.get();
  if (!sprite || !sprite->getFrameRect(anim, subAnim, frame, rect)) return false;
  m_anim = anim;
  m_subAnim = subAnim;
  m_frame = frame;
  m_frameRect = rect;
  return true;
}

sg::Base::Data* enSprite::_allocSgData() { return new sg::Sprite::Data(); }

void enSprite::_mapSgData() {
  enFrame::_mapSgData();
  auto* d = static_cast<sg::Sprite::Data*>(m_sgData);
  if (!d) return;
  d->rectSrc = &m_frameRect;
  d->spriteSrc = &m_sprite;
  d->animSrc = &m_anim;
  d->subSrc = &m_subAnim;
  d->frameSrc = &m_frame;
}
