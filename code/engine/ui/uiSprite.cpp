// Sprite elements: loading, animation and sub-animation lookup, frame
// stepping, the rectangle from the frame, alpha hit tests, localisation.
#include "engine/ui/uiSprite.h"

#include <cmath>
#include <cstring>

#include "config/hxLang.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgSprite.h"

// name            member           setter                       default
HX_CLASS_IMPL(uiSprite, uiVisualElement) {
  // The cast picks the two-file setSprite; without it the one-file overload would make the member
  // pointer ambiguous.
  REG_FILE_SET ("Sprite",       m_files,        static_cast<bool (uiSprite::*)(const HX_FILE_REF*)>(&uiSprite::setSprite));
  REG_VALUE_SET("Anim",         m_anim,         &uiSprite::setAnim);
  REG_VALUE_SET("SubAnim",      m_subAnim,      &uiSprite::setSubAnim);
  REG_VALUE_SET("Frame",        m_frame,        &uiSprite::setFrame,       0);
  REG_VALUE_SET("FPSScale",     m_fpsScale,     &uiSprite::setFPSScale,    1.0f);
  REG_VALUE    ("Loop",         m_loop,         true);
  REG_VALUE    ("AlphaHitTest", m_alphaHitTest, true);
  REG_VALUE    ("KeepDimRatio", m_keepDimRatio, false);
  REG_VALUE_SET("IsLocalized",  m_localized,    &uiSprite::setLocalized,   false);
}

HX_CLASS_IMPL(uiDynamicSprite, uiSprite) {}

namespace {
const Rectf kZeroRect{0.0f, 0.0f, 0.0f, 0.0f};
}  // namespace

// The ids start at -1 and the frame rectangle without area, so until a frame is looked up the
// element has an empty rectangle and hitTest fails.
uiSprite::uiSprite()
    : m_files{-1, -1},
      m_anim(nullptr),
      m_subAnim(nullptr),
      m_fpsScale(1.0f),
      m_loop(true),
      m_alphaHitTest(true),
      m_keepDimRatio(false),
      m_localized(false),
      m_updateFlags(0),
      m_animId(-1),
      m_subAnimId(-1),
      m_frame(0),
      m_frameRect(kZeroRect),
      m_frameCount(0),
      m_frameTime(0.0f),
      m_frameDuration(0.0f) {}

uiSprite::~uiSprite() {
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  MemoryManager::Free(MEM_MAIN, m_anim);
  MemoryManager::Free(MEM_MAIN, m_subAnim);
}

// --- values -----------------------------------------------------------------------

gfxSprite::Info* uiSprite::_buildAssetInfo(const HX_FILE_REF* files) {
  // The first file decides whether there is a sprite at all; the alpha image is optional and
  // passed as null when absent.
  if (!files || !File::valid(files[0])) return nullptr;
  const char* name = File::getFilename(files[0]);
  const char* alpha = File::valid(files[1]) ? File::getFilename(files[1]) : nullptr;
  return gfxSprite::s_createInfo(name, alpha);
}

bool uiSprite::_createSprite(gfxSprite::Info* info) {
  // A true result from createSprite is not enough: the reference must also yield a sprite, or
  // callers treat the load as failed.
  return gfxInterface::createSprite(info, &m_sprite) && m_sprite.get();
}

bool uiDynamicSprite::_createSprite(gfxSprite::Info* info) {
  // Checked before wrapping, because a DynamicInfo around null would itself be non-null and hide
  // the missing asset info from the base.
  if (!info) return false;
  return uiSprite::_createSprite(new gfxSprite::DynamicInfo(info));
}

bool uiSprite::setSprite(const HX_FILE_REF* files) {
  // Setting the same files again leaves before the release, so the loaded sprite and its running
  // animation are not disturbed.
  if (!_storeFiles(m_files, files)) return true;
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  m_updateFlags &= (unsigned char)~FLAG_RETRY_LOAD;
  if (File::valid(m_files[0])) {
    const char* name = File::getFilename(m_files[0]);
    // A leading '*' arms the retry in _update. The bit is set before the load below, so it
    // survives a failure there, and setSprite alone clears it.
    if (name && name[0] == '*') {
      m_updateFlags |= FLAG_RETRY_LOAD;
      _addToWindowUpdateList();
    }
  }
  gfxSprite::Info* info = _buildAssetInfo(m_files);
  if (!info || !_createSprite(info)) {
    if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
    return false;
  }
  // Ids found in the old sprite mean nothing in the new one, so both lookups are redone from the
  // stored names at the next update.
  m_updateFlags |= FLAG_ANIM_CHANGED | FLAG_RESTART;
  _addToWindowUpdateList();
  return true;
}

bool uiSprite::setAnim(const char* name) {
  if (_replaceName(m_anim, name)) {
    // The lookup is deferred because the sprite may not be there yet; the bit waits in _update
    // until one is.
    m_updateFlags |= FLAG_ANIM_CHANGED | FLAG_RESTART;
    _addToWindowUpdateList();
  }
  return true;
}

bool uiSprite::setSubAnim(const char* name) {
  if (_replaceName(m_subAnim, name)) {
    m_updateFlags |= FLAG_SUBANIM_CHANGED | FLAG_RESTART;
    _addToWindowUpdateList();
  }
  return true;
}

bool uiSprite::setFrame(int frame) {
  m_frame = frame;
  // Without this the pending restart would overwrite the frame with 0. Order matters: setAnim then
  // setFrame(5) shows frame 5, while setFrame(5) then setAnim with a new name shows frame 0. The
  // range is checked in _update, when the frame count is known.
  m_updateFlags &= (unsigned char)~FLAG_RESTART;
  return true;
}

bool uiSprite::setLocalized(bool on) {
  if (on == m_localized) return true;
  m_localized = on;
  if (on) {
    hxLang::e_Id id = hxLang::getLanguage();
    // An id outside the table falls back to English, which keeps the index into Info in range.
    if (id < 0 || id >= hxLang::COUNT) id = hxLang::ENGLISH;
    setAnim(hxLang::Info[id].displayName);
  }
  return true;
}

bool uiSprite::setFPSScale(float scale) {
  if (!_acceptNonNegative(scale, "setFPSScale", "FPSScale")) return false;
  m_fpsScale = scale;
  return true;
}

// --- render data --------------------------------------------------------------------

sg::Base::Data* uiSprite::_allocSgData() { return new sg::Sprite::Data; }

void uiSprite::_mapSgData() {
  uiVisualElement::_mapSgData();
  auto* d = static_cast<sg::Sprite::Data*>(m_sgData);
  if (!d) return;
  // The render data gets the addresses of these members, so a new frame or id is seen there
  // without mapping again.
  d->rectSrc = &m_totalRect;
  d->spriteSrc = &m_sprite;
  d->animSrc = &m_animId;
  d->subSrc = &m_subAnimId;
  d->frameSrc = &m_frame;
  d->colourSrc = _getColor();
}

// --- update -------------------------------------------------------------------------

bool uiSprite::_stepFrames(float seconds) {
  // Written as a negated comparison so that a NaN scale also holds the frame still, as scale 0
  // does.
  if (m_frameCount <= 1 || !(m_fpsScale > 0.0f)) return false;
  // Seconds per shown frame: a duration of 0.1 at scale 2 gives 0.05. A duration of 0, set when
  // the rate is unusable, stops the stepping on the next line.
  const float step = m_frameDuration / m_fpsScale;
  if (!(step > 0.0f) || !std::isfinite(step)) return false;
  if (std::isfinite(seconds) && seconds > 0.0f) m_frameTime += seconds;
  if (!(m_frameTime > step)) return false;
  // The steps a loop of "while (time > step) { time -= step; ++frame; }"
  // takes, counted at once so that long frames or huge scales cost nothing.
  double steps = std::ceil((double)m_frameTime / step) - 1.0;
  if (steps < 0.0) steps = 0.0;
  // With time 0.35 and step 0.1, ceil(3.5) - 1 gives 3 steps and a rest of 0.05. An exact multiple
  // keeps one whole step: 0.5 at step 0.25 gives 1 step and rest 0.25, as the strict comparison of
  // the loop would.
  double rest = (double)m_frameTime - steps * step;
  // The division can round across a whole step; these two loops move single steps back or forth
  // until the rest is above 0 and at most one step.
  while (rest > step) {
    rest -= step;
    steps += 1.0;
  }
  while (rest <= 0.0 && steps > 0.0) {
    rest += step;
    steps -= 1.0;
  }
  m_frameTime = (float)rest;
  if (steps <= 0.0) return false;
  const double count = m_frameCount;
  // Worked out in double and reduced before the cast, so a huge step count cannot overflow the
  // integer frame. With 5 frames, frame 3 and 12 steps: looping gives 3 + 2 = 5, wrapped to 0;
  // otherwise 15 is held at the last frame, 4.
  double frame = (double)m_frame + (m_loop ? std::fmod(steps, count) : steps);
  if (m_loop) frame = std::fmod(frame, count);
  else if (frame > count - 1.0) frame = count - 1.0;
  m_frame = (int32_t)frame;
  return true;
}

bool uiSprite::_update(float seconds) {
  gfxSprite* sprite = m_sprite.get();
  // Tried at each update while no sprite is there. The bit stays set after a success, so a sprite
  // that goes missing later is built again.
  if ((m_updateFlags & FLAG_RETRY_LOAD) && !sprite) {
    if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
    gfxSprite::Info* info = _buildAssetInfo(m_files);
    if (info && _createSprite(info)) {
      m_updateFlags |= FLAG_ANIM_CHANGED | FLAG_RESTART;
      _addToWindowUpdateList();
    } else if (!m_sprite.isEmpty()) {
      gfxInterface::releaseSprite(&m_sprite);
    }
    sprite = m_sprite.get();
  }
  bool changed = false;
  if ((m_updateFlags & FLAG_ANIM_CHANGED) && sprite) {
    m_animId = sprite->getAnimId(m_anim);
    if (m_animId == -1 && m_localized) {
      // This replaces the stored name and sets the animation and restart bits again, so the
      // animation bit must be cleared after it, or the lookup would run once more next time.
      setAnim("English");
      m_animId = sprite->getAnimId(m_anim);
    }
    m_updateFlags &= (unsigned char)~FLAG_ANIM_CHANGED;
    if (m_animId == -1) {
      m_subAnimId = -1;
      m_frame = -1;
      m_frameRect = kZeroRect;
      changed = true;
    } else {
      const float rate = sprite->getFrameRate(m_animId);
      // A rate of 25 gives 0.04 seconds; a zero, negative or non-finite rate gives 0, which
      // _stepFrames takes as standing still.
      m_frameDuration = rate > 0.0f && std::isfinite(rate) ? 1.0f / rate : 0.0f;
      // Sub-animation ids and frame counts belong to one animation, so a new animation forces the
      // next block to run in this same update.
      m_updateFlags |= FLAG_SUBANIM_CHANGED;
    }
  }
  if ((m_updateFlags & FLAG_SUBANIM_CHANGED) && sprite) {
    m_subAnimId = m_animId == -1 ? -1 : sprite->getSubAnimId(m_animId, m_subAnim);
    m_updateFlags &= (unsigned char)~FLAG_SUBANIM_CHANGED;
    if (m_subAnimId == -1) {
      m_frame = -1;
      m_frameRect = kZeroRect;
    } else {
      m_frameCount = sprite->getFrameCount(m_animId, m_subAnimId);
    }
    changed = true;
  }
  if (m_updateFlags & FLAG_RESTART) {
    m_frameTime = 0.0f;
    m_frame = 0;
    m_updateFlags &= (unsigned char)~FLAG_RESTART;
    changed = true;
  } else if (m_subAnimId != -1 && (m_frame < 0 || m_frame > m_frameCount - 1)) {
    // Brings a frame from setFrame or from a longer sub-animation into range: 9 of 6 frames
    // becomes 5, and a negative one becomes 0.
    m_frame = m_frame < 0 || m_frameCount < 1 ? 0 : m_frameCount - 1;
    changed = true;
  }
  if (m_subAnimId == -1) {
    // Nothing to show: a restart must not turn "no frame" into frame 0.
    if (m_frame != -1 && sprite) changed = true;
    if (sprite) m_frame = -1;
  }
  // Runs after the restart and the range check, so the time passed counts from the corrected
  // frame.
  if (_stepFrames(seconds)) changed = true;
  if (changed && sprite) {
    // A frame without a rectangle gets the empty one, which _buildTotalRect and hitTest both take
    // as nothing to show. The ids and the rectangle are current before _onNewFrame, so overrides
    // can rely on them.
    if (m_frame < 0 || !sprite->getFrameRect(m_animId, m_subAnimId, m_frame, m_frameRect)) m_frameRect = kZeroRect;
    _onNewFrame();
    _markRectDirty();
  }
  return uiVisualElement::_update(seconds);
}

bool uiSprite::_keepUpdating() const {
  // The mask covers the four update bits, so a pending lookup, restart or retry keeps the element
  // updating; beyond that, more than one frame does.
  return uiVisualElement::_keepUpdating() || (m_updateFlags & 0x0f) != 0 || m_frameCount > 1;
}

// --- rectangle and hit test ------------------------------------------------------------

void uiSprite::_buildTotalRect() {
  // A frame that is missing or has no area draws nothing.
  if (m_frame == -1 || _frameIsEmpty()) {
    m_totalRect = kZeroRect;
    return;
  }
  _buildElementRect();
  const Rectf& f = m_frameRect;
  // Both are above zero here because empty frames returned above, so the divisions below are
  // sound.
  const float fw = f.width(), fh = f.height();
  Rectf& r = m_totalRect;
  if (m_keepDimRatio) {
    // The smaller ratio fits both axes, and the cap at 1 means the frame is shrunk but not
    // enlarged: 200 by 100 in 100 by 80 gives 0.5, so 100 by 50.
    float s = std::min(r.width() / fw, r.height() / fh);
    if (!(s <= 1.0f)) s = 1.0f;  // also for an invalid rectangle's NaN
    r = {f.x0 * s, f.y0 * s, f.x1 * s, f.y1 * s};
  } else {
    if (m_width != -1.0f && uiValidX(r)) {
      // The frame's own edges are scaled, which keeps its offset from the origin: a frame from -10
      // to 40 at width 100 has factor 2 and spans -20 to 80.
      const float s = r.width() / fw;
      r.x0 = f.x0 * s;
      r.x1 = f.x1 * s;
    }
    if (m_height != -1.0f && uiValidY(r)) {
      const float s = r.height() / fh;
      r.y0 = f.y0 * s;
      r.y1 = f.y1 * s;
    }
  }
  const bool widthRelHeight = hasLayoutFlag(LAYOUT_WIDTH_REL_HEIGHT);
  const bool heightRelWidth = hasLayoutFlag(LAYOUT_HEIGHT_REL_WIDTH);
  // An axis without a usable size takes the frame's, also after KeepDimRatio, unless it is to be
  // derived from the other axis below.
  if ((m_width == -1.0f || !uiValidX(r)) && !widthRelHeight) {
    r.x0 = f.x0;
    r.x1 = f.x1;
  }
  if ((m_height == -1.0f || !uiValidY(r)) && !heightRelWidth) {
    r.y0 = f.y0;
    r.y1 = f.y1;
  }
  // Must come after the height is settled. A 40 by 30 frame at height 60 has factor 2, so the
  // width becomes 80.
  if (widthRelHeight && m_width == -1.0f && uiValidY(r)) {
    const float s = r.height() / fh;
    r.x0 = f.x0 * s;
    r.x1 = f.x1 * s;
  }
  if (heightRelWidth && m_height == -1.0f && uiValidX(r)) {
    const float s = r.width() / fw;
    r.y0 = f.y0 * s;
    r.y1 = f.y1 * s;
  }
}

bool uiSprite::hitTest(const Vec2f& p) const {
  const gfxSprite* sprite = m_sprite.get();
  if (m_frame == -1 || !sprite || !isVisible() || _frameIsEmpty()) return false;
  Vec2f l;
  if (!hitTestWsBasis(p, &l)) return false;
  if (!m_alphaHitTest) return true;
  const Rectf& r = m_totalRect;
  const Rectf& f = m_frameRect;
  if (!(r.width() > 0.0f) || !(r.height() > 0.0f)) return false;
  // Maps the point from the element's rectangle to the frame's, so the alpha test is independent
  // of scaling: x 100 in 0 to 200 becomes 25 in a frame from 0 to 50.
  const Vec2f uv{f.x0 + (l.x - r.x0) / r.width() * f.width(), f.y0 + (l.y - r.y0) / r.height() * f.height()};
  return sprite->alphaTest(uv, m_animId, m_subAnimId, m_frame);
}
