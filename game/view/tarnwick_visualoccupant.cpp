// Occupant sprites, dynamic sprites and their container: registration,
// direction and rectangle rules, hit test, moving-sprite order and frame
// stepping.
#include "game/view/tarnwick_visualoccupant.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/scene/enParticleList2d.h"
#include "engine/scene/enSceneXform.h"
#include "game/core/tarnwick_constants.h"
#include "game/view/tarnwick_occredrawqueue.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgFastSprite.h"
#include "platform/log/logServer.h"

namespace Tarnwick {

// (no values)
HX_INTERFACE_IMPL_EX(IVisualOccupant, "IVisualOccupant", &Tarnwick::s_typeInfo) {}

// The interface is a second base with its own offset inside the object, so the pointer has to come
// from the class's interface lookup and not from a direct cast of Base.
IVisualOccupant* IVisualOccupant::s_of(Base* object) {
  return object ? static_cast<IVisualOccupant*>(object->getClass()->getInterface(&IVisualOccupant::s_typeInfo, object))
                : nullptr;
}

const cvtEnum<OccupantSprite::e_SpriteType> OccupantSprite::s_cvt_e_SpriteType_(
    "e_SpriteType", OccupantSprite::ST_NORMAL,
    {{"ST_NORMAL", OccupantSprite::ST_NORMAL},
     {"ST_SLOPED_ONE_LOW", OccupantSprite::ST_SLOPED_ONE_LOW},
     {"ST_SLOPED_ONE_HIGH", OccupantSprite::ST_SLOPED_ONE_HIGH},
     {"ST_SLOPED_TWO_LOW", OccupantSprite::ST_SLOPED_TWO_LOW},
     {"ST_SLOPED_TWO_HIGH", OccupantSprite::ST_SLOPED_TWO_HIGH}});

// "Sprite" is set through setSprite, so assigning the property loads the image at once, while
// "AnimId" is stored unchecked and held to range later by initialize.
HX_CLASS_IMPL_IN(OccupantSprite, &Tarnwick::s_typeInfo, enScene) {
  REG_INTERFACE(IVisualOccupant);
  REG_INTERFACE(Spatial::IActor);
  // name        member        set function / converter           default
  REG_FILE_SET("Sprite",   m_spriteFile, &OccupantSprite::setSprite);
  REG_MASK    ("IsGround", m_flags,      OccupantSprite::kIsGround,  false);
  REG_ENUM    ("Type",     m_type,       s_cvt_e_SpriteType_,        OccupantSprite::ST_NORMAL);
  REG_VALUE   ("AnimId",   m_animId,     (signed char)0);
  REG_CHILD_FILTER("Tarnwick::OccupantSprite", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::DynamicSprite", CHILD_FILTER_ALLOW);
}

// Particle lists are allowed here because addTotalRectChildren looks for them among the direct
// children.
HX_CLASS_IMPL_IN(OccupantSpriteAnim, &Tarnwick::s_typeInfo, OccupantSprite) {
  REG_CHILD_FILTER("enParticleList2d", CHILD_FILTER_ALLOW);
}

HX_CLASS_IMPL_IN(DynamicSprite, &Tarnwick::s_typeInfo, enScene) {
  REG_INTERFACE(IVisualOccupant);
  REG_INTERFACE(Spatial::IActor);
}

HX_CLASS_IMPL_IN(uiDynSpriteContainer, &Tarnwick::s_typeInfo, uiContainer) {
  REG_CHILD_FILTER("Tarnwick::DynamicSprite", CHILD_FILTER_ALLOW);
}

namespace {

// The rectangle as an actor box: the corners ordered, held to +-FLT_MAX.
void boxOf(const Rectf& r, AABBf& box) {
  // Ordering comes before the clamp, so an inverted rectangle still gives min <= max: x0 = 5, x1 =
  // 2 becomes 2 to 5. An infinite edge becomes FLT_MAX with its sign.
  const float x0 = std::clamp(std::min(r.x0, r.x1), -FLT_MAX, FLT_MAX);
  const float x1 = std::clamp(std::max(r.x0, r.x1), -FLT_MAX, FLT_MAX);
  const float y0 = std::clamp(std::min(r.y0, r.y1), -FLT_MAX, FLT_MAX);
  const float y1 = std::clamp(std::max(r.y0, r.y1), -FLT_MAX, FLT_MAX);
  box.min = {x0, y0, 0.0f};
  box.max = {x1, y1, 0.0f};
}

void scaleRect(Rectf& r, float s) {
  r.x0 *= s;
  r.y0 *= s;
  r.x1 *= s;
  r.y1 *= s;
}

// Visits direct children only; deeper levels are reached because the called methods use this
// helper again. The next sibling is read after f returns, so f must not unlink the child.
template <class F>
void eachChildSprite(const objNode* node, F f) {
  for (objNode* c = node->getChildren(); c; c = c->getNext())
    if (hxIsA<OccupantSprite>(c)) f(static_cast<OccupantSprite*>(c));
}

// Whether a still picture of class exact (not a subclass) has work this
// frame: its own effects, show, hide or realize, or a child with work.
bool stillHasWork(const enScene* s, const Class* exact) {
  // The exact class test makes a subclass such as OccupantSpriteAnim report work every time, which
  // keeps its update running even when the scene part is idle.
  if (s->getClass() != exact || !s->_idleScene()) return true;
  // A still parent must answer for its children: one animated child below it is enough to make it
  // report work.
  for (const objNode* c = s->getChildren(); c; c = c->getNext())
    if (hxIsA<enScene>(c) && static_cast<const enScene*>(c)->_hasFrameWork()) return true;
  return false;
}

}  // namespace

bool OccupantSprite::_hasFrameWork() const { return stillHasWork(this, &OccupantSprite::s_typeInfo); }

bool DynamicSprite::_hasFrameWork() const { return stillHasWork(this, &DynamicSprite::s_typeInfo); }

// --- OccupantSprite ---------------------------------------------------------

OccupantSprite::OccupantSprite()
    : Spatial::IActor(this),
      m_occupant(nullptr),
      m_viewRotation(0),
      m_baseRotation(0),
      m_spriteFile(-1),
      m_type(ST_NORMAL),
      m_flags(0),
      m_animId(0),
      m_subAnim(255),
      m_frame(0),
      m_viewRect(Rectf::empty()),
      m_unrotatedRect(Rectf::empty()),
      m_color{255, 255, 255, 255},
      m_position{0.0f, 0.0f},
      m_unrotatedPosition{0.0f, 0.0f} {}

OccupantSprite::~OccupantSprite() {
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
}

bool OccupantSprite::setSprite(HX_FILE_REF file) {
  // The same file is skipped only while an image is held, so a load that failed earlier is tried
  // again.
  if (file == m_spriteFile && !m_sprite.isEmpty()) return true;
  m_spriteFile = file;
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  const char* name = File::valid(file) ? File::getFilename(file) : nullptr;
  if (!name || !*name) return false;
  const char* dot = std::strrchr(name, '.');
  // The extension is compared without regard to case, so "house.SPR" is accepted. A name with no
  // dot is refused.
  if (!dot || strcasecmp(dot, ".spr") != 0) {
    TW_LOG_INFO("implicit sprites are not allowed: ^B%s^^\f", name);
    return false;
  }
  auto* info = new gfxSprite::SpriteInfo();
  info->m_sprite = file;
  // Success needs both a true result and an actual image. A handle left partly filled is released,
  // so that isEmpty tells the truth to the destructor and to the next call.
  if (!gfxInterface::createSprite(info, &m_sprite) || !m_sprite.get()) {
    if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
    return false;
  }
  // Direction and frame restart with the new image, but the rectangles are not recomputed here;
  // initialize or a rotation or position setter does that.
  m_subAnim = 0;
  m_frame = 0;
  return true;
}

int OccupantSprite::_subAnimCount() const {
  const gfxSprite* s = m_sprite.get();
  return s ? s->getSubAnimCount(m_animId) : 0;
}

unsigned OccupantSprite::_subAnimFor(int offset) const {
  // Offset 3 with base rotation 2 gives 5 % 4 = 1. C++ keeps the sign of the remainder, so offset
  // -3 with base 2 gives -1 and then 0, not 3. With two sub-animations a result of 3 is held to 1.
  int s = (offset + static_cast<int>(m_baseRotation)) % 4;
  if (s < 0) s = 0;
  const int count = _subAnimCount();
  // No sub-animations: 0, never count - 1.
  if (count > 0 && s > count - 1) s = count - 1;
  return static_cast<unsigned>(count > 0 ? s : 0);
}

void OccupantSprite::_refreshRect(Rectf& rect, const Vec2f& position, int offset) const {
  // The result is emptied first, so both early returns below leave an empty rectangle and not the
  // previous one.
  rect = Rectf::empty();
  const gfxSprite* s = m_sprite.get();
  if (!s) return;
  Rectf frame;
  if (!s->getFrameRect(m_animId, static_cast<int>(_subAnimFor(offset)), m_frame, frame)) return;
  scaleRect(frame, kPixelScale);
  const float a = Constants::fCellAltStep;
  // Base rotations 2 and 3 view the slope from behind. With a as one altitude step,
  // ST_SLOPED_ONE_LOW and ST_SLOPED_ONE_HIGH get a and 0 from the front, 0 and -a from behind: the
  // low piece stays exactly a greater in y. The two-step pair keeps 2a in the same way.
  const bool back = m_baseRotation >= 2;
  float dy = 0.0f;
  switch (m_type) {
    case ST_SLOPED_ONE_LOW: dy = back ? 0.0f : a; break;
    case ST_SLOPED_ONE_HIGH: dy = back ? -a : 0.0f; break;
    case ST_SLOPED_TWO_LOW: dy = back ? 0.0f : 2.0f * a; break;
    case ST_SLOPED_TWO_HIGH: dy = back ? -2.0f * a : 0.0f; break;
    default: break;
  }
  rect = {frame.x0 + position.x, frame.y0 + position.y + dy, frame.x1 + position.x, frame.y1 + position.y + dy};
}

// The unrotated rectangle uses view offset 0 but still includes the base rotation, so it stays the
// same when only the view turns and its anchor does not change.
void OccupantSprite::_refreshRects() {
  _refreshRect(m_viewRect, m_position, static_cast<int>(m_viewRotation));
  _refreshRect(m_unrotatedRect, m_unrotatedPosition, 0);
}

// The stored direction and the rectangles must change together, since drawing and hitTest pair
// m_subAnim with m_viewRect. Children get the raw rotation and limit it to their own
// sub-animations.
void OccupantSprite::setOccupantBaseRotation(unsigned rotation) {
  m_baseRotation = rotation;
  m_subAnim = static_cast<uint8_t>(_subAnimFor(static_cast<int>(m_viewRotation)));
  _refreshRects();
  eachChildSprite(this, [rotation](OccupantSprite* c) { c->setOccupantBaseRotation(rotation); });
}

void OccupantSprite::setOccupantViewRotation(unsigned rotation) {
  m_viewRotation = rotation;
  m_subAnim = static_cast<uint8_t>(_subAnimFor(static_cast<int>(m_viewRotation)));
  _refreshRects();
  eachChildSprite(this, [rotation](OccupantSprite* c) { c->setOccupantViewRotation(rotation); });
}

// Children receive the same anchors, not offsets from this sprite, so the whole group is placed
// around one point.
void OccupantSprite::setOccupantPosition(const Vec2f& position, const Vec2f& unrotated) {
  m_position = position;
  m_unrotatedPosition = unrotated;
  _refreshRects();
  eachChildSprite(this, [&](OccupantSprite* c) { c->setOccupantPosition(position, unrotated); });
}

bool OccupantSprite::initialize() {
  if (const gfxSprite* s = m_sprite.get()) {
    const int anims = s->getAnimCount();
    // The animation is corrected before anything else because the frame and direction limits below
    // are looked up with it.
    if (m_animId < 0 || m_animId >= anims) {
      TW_LOG_WARNING("^Y\"AnimId\" %d outside the %d animations of %s; 0 used^^\f",
                              (int)m_animId, anims, File::valid(m_spriteFile) ? File::getFilename(m_spriteFile) : "");
      m_animId = 0;
    }
    // A frame index past the end restarts at 0: with 8 frames, index 8 is already too large.
    if (s->getFrameCount(m_animId, _subAnimFor(static_cast<int>(m_viewRotation))) <= m_frame) m_frame = 0;
  }
  // 255 (or any value with the top bit set) gives 0; then the count's limit.
  int sub = (m_subAnim & 0x80) ? 0 : m_subAnim;
  const int count = _subAnimCount();
  if (count > 0 && sub > count - 1) sub = count - 1;
  if (count <= 0) sub = 0;
  m_subAnim = static_cast<uint8_t>(sub);
  _refreshRects();
  bool ok = true;
  // The child's call stands left of &&, so every child is initialised even after one has failed. A
  // missing sprite on this node alone does not make the result false.
  eachChildSprite(this, [&ok](OccupantSprite* c) { ok = c->initialize() && ok; });
  return ok;
}

void OccupantSprite::getTotalRect(Rectf& out) const {
  out = Rectf::empty();
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    // Going through the interface picks each child's own version, so an animated child adds its
    // particles too. Children without the interface are skipped.
    IVisualOccupant* v = IVisualOccupant::s_of(c);
    if (!v) continue;
    Rectf r;
    v->getTotalRect(r);
    OccRedrawQueue::s_widen(out, r);
  }
  OccRedrawQueue::s_widen(out, m_viewRect);
}

// The bounds cover the children as well, so they go stale when a child moves or changes until this
// runs again.
void OccupantSprite::updateAABB() {
  Rectf r;
  getTotalRect(r);
  boxOf(r, m_bounds);
}

bool OccupantSprite::hitTest(const Vec2f& point) const {
  const gfxSprite* s = m_sprite.get();
  const Rectf& r = m_viewRect;
  if (s && r.contains(point.x, point.y)) {
    Rectf f;
    if (s->getFrameRect(m_animId, m_subAnim, m_frame, f)) {
      // The point's share of the view rectangle is carried over to the frame rectangle, which
      // undoes scale, anchor and slope in one step. A 32 pixel wide frame is 2 units wide; a point
      // 0.5 from the left is a quarter across, so u is f.x0 + 8. A zero width or height uses the
      // near edge and avoids the division.
      const float w = r.x1 - r.x0, h = r.y1 - r.y0;
      const float u = f.x0 + (w > 0.0f ? (point.x - r.x0) / w : 0.0f) * (f.x1 - f.x0);
      const float v = f.y0 + (h > 0.0f ? (point.y - r.y0) / h : 0.0f) * (f.y1 - f.y0);
      if (s->alphaTest({u, v}, m_animId, m_subAnim, m_frame)) return true;
    }
  }
  // Children are tested even when the point misses this sprite's own rectangle, since they may
  // reach beyond it.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxIsA<OccupantSprite>(c) && static_cast<OccupantSprite*>(c)->hitTest(point)) return true;
  return false;
}

RGBAf OccupantSprite::getColor() const {
  return {m_color.r / 255.0f, m_color.g / 255.0f, m_color.b / 255.0f, m_color.a / 255.0f};
}

// The colour replaces whatever the children had; it is not multiplied with theirs.
void OccupantSprite::setColor(const RGBAf& color) {
  m_color.copy(color);
  eachChildSprite(this, [&color](OccupantSprite* c) { c->setColor(color); });
}

void OccupantSprite::addDynamicSprite(DynamicSprite* sprite) {
  if (!sprite) return;
  // The sprite is unlinked first, so when it is re-sorted under the same parent it is not compared
  // with itself.
  if (sprite->getParent()) sprite->getParent()->_removeChild(sprite);
  objNode* last = nullptr;
  // With ids 1, 3, 3 and bottom edges 4, 5, 9, a sprite of id 3 and bottom edge 7 goes between the
  // two 3s. An equal bottom edge goes after. Ties use the view rectangles as they are now, so
  // place the sprite before adding it.
  for (objNode* c = getChildren(); c; c = c->getNext()) {
    if (hxIsA<OccupantSprite>(c)) break;
    if (hxIsA<DynamicSprite>(c)) {
      const auto* d = static_cast<const DynamicSprite*>(c);
      if (d->getSortId() > sprite->getSortId()) break;
      if (d->getSortId() == sprite->getSortId() && sprite->getViewRect().y1 < d->getViewRect().y1) break;
    }
    last = c;
  }
  // No predecessor means the sprite belongs in front of the first child.
  if (last)
    _addChild(sprite, last);
  else
    _addChildBefore(sprite, getChildren());
}

sg::Base::Data* OccupantSprite::_allocSgData() { return new sg::FastSprite::Data(); }

// The scene data receives addresses of members, not copies, so this node must outlive its use. The
// base call comes first, and without scene data there is nothing to fill in.
void OccupantSprite::_mapSgData() {
  enScene::_mapSgData();
  auto* d = static_cast<sg::FastSprite::Data*>(m_sgData);
  if (!d) return;
  d->rectSrc = &m_viewRect;
  d->spriteSrc = &m_sprite;
  d->animSrc = &m_animId;
  // Read as a signed byte, the unchosen value 255 becomes -1, the same mark DynamicSprite uses.
  d->subSrc = reinterpret_cast<const int8_t*>(&m_subAnim);
  d->frameSrc = &m_frame;
  d->colourSrc = &m_color;
}

// --- OccupantSpriteAnim -----------------------------------------------------

void OccupantSpriteAnim::accumulateDelta(const DeltaTime& dt) {
  // The limit is tested before adding, so the last step may pass it: 1.0 banked plus 0.5 gives
  // 1.5, and further steps are dropped until update empties the bank. The scale is taken even
  // then.
  if (m_pending < kMaxPending) m_pending += dt.step;
  m_timeScale = dt.scale;
}

bool OccupantSpriteAnim::update(const DeltaTime&) {
  // When the base update declines, the banked time is kept for the next call.
  if (!enScene::update(DeltaTime(m_pending, m_timeScale))) return false;
  m_pending = 0.0f;
  // World transforms are refreshed after the scene update, so they follow from its results.
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxIsA<enSceneXform>(c)) static_cast<enSceneXform*>(c)->updateWsXform();
  return true;
}

// A particle at (16, 32) lands at (1, 2) plus the sprite's anchor.
void OccupantSpriteAnim::copyWsXform(Mat4x4f& out) const {
  out.makeScale({kPixelScale, kPixelScale, kPixelScale});
  out.setTranslation({m_position.x, m_position.y, 0.0f});
}

void OccupantSpriteAnim::addTotalRectChildren(Rectf& out) const {
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxIsA<enParticleList2d>(c)) static_cast<enParticleList2d*>(c)->getTotalRect(out);
}

void OccupantSpriteAnim::getTotalRect(Rectf& out) const {
  // The base call must come first because it resets out; the particle rectangles only widen it.
  OccupantSprite::getTotalRect(out);
  addTotalRectChildren(out);
}

// --- DynamicSprite ----------------------------------------------------------

DynamicSprite::DynamicSprite()
    : Spatial::IActor(this),
      m_owner(nullptr),
      m_color{255, 255, 255, 255},
      m_cellX(kNoCell),
      m_cellZ(kNoCell),
      m_spriteFile(-1),
      m_anim(0),
      m_subAnim(-1),
      m_frame(0),
      m_frameCount(0),
      m_time(0.0f),
      m_viewRect(Rectf::empty()),
      m_unrotatedRect(Rectf::empty()),
      m_position{0.0f, 0.0f},
      m_unrotatedPosition{0.0f, 0.0f},
      m_sortId(0) {}

DynamicSprite::~DynamicSprite() {
  if (!m_sprite.isEmpty()) m_sprite.release();
}

void DynamicSprite::setSprite(const AssetPtr<gfxSprite>& sprite) {
  // Returning for the same node avoids releasing what may be the last reference just before taking
  // it again. It also leaves the running animation alone.
  if (!m_sprite.isEmpty() && sprite.node == m_sprite.node) return;
  if (!m_sprite.isEmpty()) m_sprite.release();
  if (sprite.node) {
    m_sprite.node = sprite.node;
    // The count is cleared before addRef so that this handle holds a reference of its own,
    // independent of the caller's.
    m_sprite.count = 0;
    m_sprite.addRef();
  }
  // The frame count and both rectangles still describe the former image at this point; call
  // initialize before animating or drawing the new one.
  m_anim = 0;
  m_frame = 0;
}

// With 4 sub-animations a direction of 6 becomes 3, and the unchosen -1 becomes 0. With none, or
// without a sprite, the result is 0.
void DynamicSprite::_fixSubAnim() {
  const gfxSprite* s = m_sprite.get();
  const int n = s ? s->getSubAnimCount(m_anim) : 0;
  if (m_subAnim < 0) m_subAnim = 0;
  if (m_subAnim > n - 1) m_subAnim = static_cast<int8_t>(n > 0 ? n - 1 : 0);
}

void DynamicSprite::_refreshRect() {
  const gfxSprite* s = m_sprite.get();
  // Without an image or a chosen direction the rectangles keep their values; only a failed frame
  // lookup below empties them.
  if (!s || m_subAnim == -1) return;
  _fixSubAnim();
  Rectf f;
  if (!s->getFrameRect(m_anim, m_subAnim, m_frame, f)) {
    m_viewRect = m_unrotatedRect = Rectf::empty();
    return;
  }
  scaleRect(f, OccupantSprite::kPixelScale);
  m_viewRect = {f.x0 + m_position.x, f.y0 + m_position.y, f.x1 + m_position.x, f.y1 + m_position.y};
  m_unrotatedRect = {f.x0 + m_unrotatedPosition.x, f.y0 + m_unrotatedPosition.y, f.x1 + m_unrotatedPosition.x,
                     f.y1 + m_unrotatedPosition.y};
}

bool DynamicSprite::initialize() {
  // The direction is settled first because the frame count below is looked up with it.
  _fixSubAnim();
  _refreshRect();
  m_time = 0.0f;
  const gfxSprite* s = m_sprite.get();
  const int count = s ? s->getFrameCount(m_anim, m_subAnim) : 0;
  if (count > 255)
    TW_LOG_WARNING("^Y%d frames in %s; the first 255 are shown^^\f", count,
                            File::valid(m_spriteFile) ? File::getFilename(m_spriteFile) : "a sprite");
  // The clamp comes before the narrowing: 300 frames are held to 255, where a bare cast to a byte
  // would leave 44.
  m_frameCount = static_cast<uint8_t>(std::clamp(count, 0, 255));
  if (m_frameCount > 0 && m_frame >= m_frameCount) m_frame = 0;
  return m_frameCount != 0;
}

// A changed direction restarts the time toward the next frame, since initialize clears m_time.
// While the rectangle is empty only the value is stored, so a new sprite needs an explicit
// initialize.
void DynamicSprite::setSubAnim(int subAnim) {
  if (subAnim == m_subAnim) return;
  m_subAnim = static_cast<int8_t>(std::clamp(subAnim, -128, 127));
  if (m_viewRect.x1 >= m_viewRect.x0 && m_viewRect.y1 >= m_viewRect.y0) initialize();
}

void DynamicSprite::setAnimInfo(int anim, int subAnim, int frame) {
  // The early return also skips initialize, so passing the current values again does not refresh a
  // sprite whose image was replaced.
  if (anim == m_anim && subAnim == m_subAnim && frame == m_frame) return;
  m_anim = static_cast<uint8_t>(anim);
  m_subAnim = static_cast<int8_t>(std::clamp(subAnim, -128, 127));
  m_frame = static_cast<uint16_t>(frame);
  if (m_viewRect.x1 >= m_viewRect.x0 && m_viewRect.y1 >= m_viewRect.y0) initialize();
}

void DynamicSprite::setOccupantPosition(const Vec2f& position, const Vec2f& unrotated) {
  // The old anchor is taken off and the new one added, with no sprite lookup: a rectangle from 3
  // to 5 around anchor 4, moved to 10, spans 9 to 11. The anchor is stored even for an empty
  // rectangle, so a later refresh uses it.
  const auto move = [](Rectf& r, Vec2f& anchor, const Vec2f& to) {
    const bool valid = r.x1 >= r.x0 && r.y1 >= r.y0;
    if (valid) r = {r.x0 - anchor.x, r.y0 - anchor.y, r.x1 - anchor.x, r.y1 - anchor.y};
    anchor = to;
    if (valid) r = {r.x0 + to.x, r.y0 + to.y, r.x1 + to.x, r.y1 + to.y};
  };
  move(m_viewRect, m_position, position);
  move(m_unrotatedRect, m_unrotatedPosition, unrotated);
}

bool DynamicSprite::updateAnimation(float seconds) {
  const gfxSprite* s = m_sprite.get();
  const float rate = s ? s->getFrameRate(m_anim) : 0.0f;
  // Written as a negated comparison so that a NaN rate is refused as well. The frame count test
  // protects the modulo below from zero.
  if (!(rate > 0.0f) || !std::isfinite(rate) || m_frameCount == 0) return false;
  m_time += seconds;
  const float period = 1.0f / rate;
  const uint16_t before = m_frame;
  // At 10 frames per second the period is 0.1 s, so 0.25 s banked moves two frames and leaves
  // about 0.05 s for the next call.
  while (m_time > period) {
    m_frame = static_cast<uint16_t>((m_frame + 1) % m_frameCount);
    m_time -= period;
  }
  // A long step can wrap round to the same frame, such as 4 steps in a 4-frame animation; nothing
  // visible changed then, so false is returned.
  if (m_frame == before) return false;
  _refreshRect();
  return true;
}

void DynamicSprite::addTotalRectToResult(Rectf& r) const { OccRedrawQueue::s_widen(r, m_viewRect); }

void DynamicSprite::updateAABB() { boxOf(m_viewRect, m_bounds); }

void DynamicSprite::setSortId(uint16_t id) {
  if (id == m_sortId) return;
  m_sortId = id;
  // Adding the sprite again to its own host moves it to the place for the new id. Under another
  // kind of parent, such as uiDynSpriteContainer, the child order stays as it is.
  if (OccupantSprite* host = hxCast<OccupantSprite>(getParent())) host->addDynamicSprite(this);
}

sg::Base::Data* DynamicSprite::_allocSgData() { return new sg::FastSprite::Data(); }

// As with OccupantSprite, the data points at live members, so later frame or colour changes need
// no new mapping of these addresses.
void DynamicSprite::_mapSgData() {
  enScene::_mapSgData();
  auto* d = static_cast<sg::FastSprite::Data*>(m_sgData);
  if (!d) return;
  d->rectSrc = &m_viewRect;
  d->spriteSrc = &m_sprite;
  d->animSrc = reinterpret_cast<const int8_t*>(&m_anim);
  d->subSrc = &m_subAnim;
  d->frameSrc = &m_frame;
  d->colourSrc = &m_color;
}

}  // namespace Tarnwick
