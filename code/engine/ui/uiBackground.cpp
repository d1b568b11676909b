// Nine-part backgrounds: the pieces of the animation, their layout over the
// rectangle and alpha hit tests on the piece under the point.
#include "engine/ui/uiBackground.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "gfx/gfxInterface.h"

// name            member           setter                          default
HX_CLASS_IMPL(uiBackground, uiVisualElement) {
  // The cast picks the overload that takes an array of file references; setSprite also has one for
  // a single file.
  REG_FILE_SET ("Sprite",       m_files,        static_cast<bool (uiBackground::*)(const HX_FILE_REF*)>(&uiBackground::setSprite));
  REG_VALUE_SET("Anim",         m_anim,         &uiBackground::setAnim);
  REG_VALUE    ("AlphaHitTest", m_alphaHitTest, true);
}

// Indexed by e_Piece, so the order here must match the enum.
const char* const uiBackground::sc_pieceNames[PIECE_COUNT] = {
    "TopLeft", "Top", "TopRight", "Left", "Center", "Right", "BottomLeft", "Bottom", "BottomRight"};

namespace {
const unsigned char kFlagLookUp = 1;
// Equal edges are valid and give a size of zero; only reversed edges fail.
bool validX(const Rectf& r) { return r.x1 >= r.x0; }
bool validY(const Rectf& r) { return r.y1 >= r.y0; }
}  // namespace

uiBackground::uiBackground()
    : m_files{-1, -1},
      m_anim(nullptr),
      m_flags(0),
      m_animId(-1),
      m_reserved(0),
      m_alphaHitTest(true),
      m_pieces{},
      m_pieceArray(nullptr),
      m_pieceCount(0) {}

uiBackground::~uiBackground() {
  // Goes first because it also detaches the render data from the records it frees.
  _freePieces();
  if (!m_sprite.isEmpty()) gfxInterface::releaseSprite(&m_sprite);
  MemoryManager::Free(MEM_MAIN, m_anim);
}

void uiBackground::_freePieces() {
  // The render data points into the array freed below, so its pointer, count and centre index are
  // reset first. It may not have been created yet.
  if (auto* d = static_cast<sg::SpriteList::Data*>(m_sgData)) {
    d->entries = nullptr;
    d->entryCount = 0;
    d->coverableEntry = -1;
  }
  std::fill(m_pieces, m_pieces + PIECE_COUNT, nullptr);
  MemoryManager::Free(MEM_GFX_SGR, m_pieceArray);
  m_pieceArray = nullptr;
  m_pieceCount = 0;
}

// --- values -----------------------------------------------------------------------

bool uiBackground::setSprite(const HX_FILE_REF* files) {
  if (!_storeFiles(m_files, files)) return true;
  if (!_loadSprite(m_files, m_sprite)) return false;
  // The flag and the update list come before the lookup, so that a failed lookup is retried by
  // _update(). A successful one clears the flag itself.
  m_flags |= kFlagLookUp;
  _addToWindowUpdateList();
  _lookUpAnim();
  return true;
}

bool uiBackground::setAnim(const char* name) {
  if (!_replaceName(m_anim, name)) return true;
  m_flags |= kFlagLookUp;
  _addToWindowUpdateList();
  _lookUpAnim();
  return true;
}

void uiBackground::_lookUpAnim() {
  const gfxSprite* sprite = m_sprite.get();
  const int id = sprite ? sprite->getAnimId(m_anim) : -1;
  if (id == -1) {  // nothing drawn; tried again at each update
    // Pieces of the previous animation must not stay on show under an id that no longer resolves.
    if (m_pieceArray) _freePieces();
    m_animId = -1;
    return;
  }
  m_animId = id;
  _buildSpriteListData();
  // The rebuilt records start with empty rectangles, so a new layout pass has to fill them.
  _markRectDirty();
  m_flags &= (unsigned char)~kFlagLookUp;
}

bool uiBackground::_update(float seconds) {
  if (m_flags & kFlagLookUp) _lookUpAnim();
  return uiVisualElement::_update(seconds);
}

bool uiBackground::_keepUpdating() const { return uiVisualElement::_keepUpdating() || (m_flags & kFlagLookUp); }

// --- render data --------------------------------------------------------------------

sg::Base::Data* uiBackground::_allocSgData() { return new sg::SpriteList::Data; }

void uiBackground::_mapSgData() {
  uiVisualElement::_mapSgData();
  auto* d = static_cast<sg::SpriteList::Data*>(m_sgData);
  if (!d) return;
  // The render data gets the addresses of the element's sprite and animation id, so later changes
  // to them need no new mapping.
  d->spriteSrc = &m_sprite;
  d->animSrc = &m_animId;
  d->colourSrc = _getColor();
  // The records are handed over again by the next rebuild.
  d->entries = nullptr;
  d->entryCount = 0;
  d->coverableEntry = -1;
  d->rebuild = false;
  d->changed = false;
  if (m_pieceArray) {
    d->entries = m_pieceArray;
    d->entryCount = m_pieceCount;
    // An index into the compact array, not an e_Piece value: with only Left, Center and Right
    // present it is 1, with all nine pieces it is 4.
    d->coverableEntry = static_cast<int32_t>(m_pieces[CENTER] - m_pieceArray);
    d->rebuild = true;
  }
}

// --- pieces ---------------------------------------------------------------------------

Vec2f uiBackground::_pieceDims(int piece) const {
  const sg::SpriteList::Entry* e = m_pieces[piece];
  const gfxSprite* sprite = m_sprite.get();
  Vec2f dims{0.0f, 0.0f};
  if (!e || !sprite || !sprite->getFrameDims(m_animId, e->sub, 0, dims)) return {0.0f, 0.0f};
  // A piece without area counts as missing.
  if (!(dims.x > 0.0f) || !(dims.y > 0.0f)) return {0.0f, 0.0f};
  return dims;
}

void uiBackground::_buildSpriteListData() {
  if (!m_sgData && !_createSgData()) return;
  const gfxSprite* sprite = m_sprite.get();
  if (!sprite) return;
  // Drops the old records before counting the new ones, which also nulls m_pieces so that absent
  // pieces stay null.
  _freePieces();
  int subs[PIECE_COUNT];
  int count = 0;
  for (int i = 0; i < PIECE_COUNT; ++i) {
    subs[i] = sprite->getSubAnimId(m_animId, sc_pieceNames[i]);
    if (subs[i] != -1) ++count;
  }
  if (subs[CENTER] == -1) {  // the centre always exists
    // Without a sub-animation of that name the centre uses the first one, so a plain single
    // picture works as a background. It also keeps count at 1 or more.
    subs[CENTER] = 0;
    ++count;
  }
  m_pieceArray = static_cast<sg::SpriteList::Entry*>(
      MemoryManager::Alloc(MEM_GFX_SGR, sizeof(sg::SpriteList::Entry) * (size_t)count));
  // All pieces are null at this point, and the layout returns early when it finds no centre.
  if (!m_pieceArray) return;
  std::memset(static_cast<void*>(m_pieceArray), 0, sizeof(sg::SpriteList::Entry) * (size_t)count);
  m_pieceCount = count;
  sg::SpriteList::Entry* next = m_pieceArray;
  for (int i = 0; i < PIECE_COUNT; ++i) {
    // Records are packed in enum order without gaps, so m_pieces is the way to reach a given
    // piece.
    if (subs[i] == -1) continue;
    next->sub = subs[i];
    next->frame = 0;
    next->rect = Rectf::empty();
    m_pieces[i] = next++;
  }
  auto* d = static_cast<sg::SpriteList::Data*>(m_sgData);
  d->entries = m_pieceArray;
  d->entryCount = m_pieceCount;
  // The centre is not drawn where an opaque picture above covers it.
  d->coverableEntry = static_cast<int32_t>(m_pieces[CENTER] - m_pieceArray);
  d->rebuild = true;
}

void uiBackground::_buildTotalRect() {
  // The layout reads m_totalRect, so the element's rectangle has to be built first.
  _buildElementRect();
  _updateSpriteListXforms();
}

void uiBackground::_updateSpriteListXforms() {
  const Rectf& r = m_totalRect;
  // A reversed rectangle stops the layout unless that dimension is set to -1; in that case the
  // size below is taken as 0.
  if (!m_sgData || (m_width != -1.0f && !validX(r)) || (m_height != -1.0f && !validY(r)) || !m_sprite.get() ||
      !m_pieces[CENTER])
    return;
  const float W = validX(r) ? r.width() : 0.0f;
  const float H = validY(r) ? r.height() : 0.0f;
  Vec2f d[PIECE_COUNT];
  for (int i = 0; i < PIECE_COUNT; ++i) d[i] = _pieceDims(i);
  // A column is as wide as its widest piece, a row as tall as its tallest. Both are computed again
  // after shrinking, because the piece sizes have changed.
  auto columns = [&](float& L, float& R) {
    L = std::max({d[TOP_LEFT].x, d[LEFT].x, d[BOTTOM_LEFT].x});
    R = std::max({d[TOP_RIGHT].x, d[RIGHT].x, d[BOTTOM_RIGHT].x});
  };
  auto rows = [&](float& T, float& B) {
    T = std::max({d[TOP_LEFT].y, d[TOP].y, d[TOP_RIGHT].y});
    B = std::max({d[BOTTOM_LEFT].y, d[BOTTOM].y, d[BOTTOM_RIGHT].y});
  };
  float L, R, T, B;
  columns(L, R);
  rows(T, B);
  bool widthScaled = false, heightScaled = false;
  // Side columns shrink in the proportion that would fit the whole row. With W 100, L and R 30 and
  // a centre of 60, s is 100/120, L and R become 25 and the centre gets the remaining 50. The
  // divisor is above W, which is not negative, so it cannot be zero.
  if (L + R + d[CENTER].x > W) {
    const float s = W / (L + R + d[CENTER].x);
    for (int i = 0; i < PIECE_COUNT; ++i)
      if (i != CENTER) d[i].x *= s;
    columns(L, R);
    widthScaled = true;
  }
  if (T + B + d[CENTER].y > H) {
    const float s = H / (T + B + d[CENTER].y);
    for (int i = 0; i < PIECE_COUNT; ++i)
      if (i != CENTER) d[i].y *= s;
    rows(T, B);
    heightScaled = true;
  }
  float IW = W - L - R, IH = H - T - B;
  bool present[PIECE_COUNT];
  // Edges and corners shrunk to nothing drop out here, so the divisions by p.x and p.y below have
  // a positive divisor. The centre takes part whatever its size.
  for (int i = 0; i < PIECE_COUNT; ++i) present[i] = m_pieces[i] && (i == CENTER || (d[i].x > 0.0f && d[i].y > 0.0f));
  auto place = [&](int i, float x0, float y0, float x1, float y1) {
    if (present[i]) m_pieces[i]->rect = {x0, y0, x1, y1};
  };
  // A lone edge piece (a bar) keeps its aspect ratio: its size across the
  // bar follows the length it spans.
  place(TOP_LEFT, L - d[TOP_LEFT].x, T - d[TOP_LEFT].y, L, T);
  if (present[TOP]) {
    const Vec2f p = d[TOP];
    const float y0 = T - p.y;
    float y1 = y0 + p.y;
    // For example, a lone 40 by 10 Top across an inner width of 200 becomes 50 tall. T goes from
    // 10 to 50 and IH loses the extra 40, so the centre starts below the enlarged bar. Once the
    // heights were shrunk to fit, there is no room to grow and the bar is only stretched.
    if (!heightScaled && !present[TOP_LEFT] && !present[TOP_RIGHT] && !present[LEFT] && !present[RIGHT]) {
      const float h = (IW / p.x) * p.y;
      y1 = y0 + h;
      IH -= h - p.y;
      T = h;
    }
    place(TOP, L, y0, L + IW, y1);
  }
  place(TOP_RIGHT, W - R, T - d[TOP_RIGHT].y, W - R + d[TOP_RIGHT].x, T);
  if (present[LEFT]) {
    const Vec2f p = d[LEFT];
    const float x0 = L - p.x;
    float x1 = x0 + p.x;
    // The same rule turned on its side: a 10 by 40 Left along an inner height of 80 becomes 20
    // wide, and the centre gives up the extra 10.
    if (!widthScaled && !present[TOP_LEFT] && !present[BOTTOM_LEFT] && !present[TOP] && !present[BOTTOM]) {
      const float w = (IH / p.y) * p.x;
      x1 = x0 + w;
      IW -= w - p.x;
      L = w;
    }
    place(LEFT, x0, T, x1, T + IH);
  }
  if (present[RIGHT]) {
    const Vec2f p = d[RIGHT];
    const float x1 = W - R + p.x;
    float x0 = x1 - p.x;
    // The outer edge x1 stays fixed here, so the bar grows inwards to the left.
    if (!widthScaled && !present[TOP_RIGHT] && !present[BOTTOM_RIGHT] && !present[TOP] && !present[BOTTOM]) {
      const float w = (IH / p.y) * p.x;
      x0 = x1 - w;
      IW -= w - p.x;
      R = w;
    }
    place(RIGHT, x0, T, x1, T + IH);
  }
  place(BOTTOM_LEFT, L - d[BOTTOM_LEFT].x, H - B, L, H - B + d[BOTTOM_LEFT].y);
  if (present[BOTTOM]) {
    const Vec2f p = d[BOTTOM];
    const float y1 = H - B + p.y;
    float y0 = y1 - p.y;
    // Grows upwards from its fixed lower edge; T is untouched and only IH gives way.
    if (!heightScaled && !present[BOTTOM_LEFT] && !present[BOTTOM_RIGHT] && !present[LEFT] && !present[RIGHT]) {
      const float h = (IW / p.x) * p.y;
      y0 = y1 - h;
      IH -= h - p.y;
      B = h;
    }
    place(BOTTOM, L, y0, L + IW, y1);
  }
  place(BOTTOM_RIGHT, W - R, H - B, W - R + d[BOTTOM_RIGHT].x, H - B + d[BOTTOM_RIGHT].y);
  // Comes last because the bars above may have changed L, T, IW and IH.
  place(CENTER, L, T, L + IW, T + IH);
  static_cast<sg::SpriteList::Data*>(m_sgData)->changed = true;
}

bool uiBackground::hitTest(const Vec2f& p) const {
  Vec2f l;
  // l receives the point in the element's own space, the one the piece rectangles are laid out in.
  if (!isVisible() || !hitTestWsBasis(p, &l)) return false;
  if (!m_alphaHitTest) return true;
  const gfxSprite* sprite = m_sprite.get();
  // The first piece in enum order that contains the point and can be tested decides alone.
  for (int i = 0; i < PIECE_COUNT; ++i) {
    const sg::SpriteList::Entry* e = m_pieces[i];
    if (!e || !e->rect.contains(l.x, l.y)) continue;
    const float rw = e->rect.width(), rh = e->rect.height();
    Vec2f dims{0.0f, 0.0f};
    Rectf frame{0.0f, 0.0f, 0.0f, 0.0f};
    // A piece without area on screen or in the sprite cannot be tested.
    if (!(rw > 0.0f) || !(rh > 0.0f) || !sprite || !sprite->getFrameDims(m_animId, e->sub, 0, dims) ||
        !sprite->getFrameRect(m_animId, e->sub, 0, frame))
      continue;
    // Undoes the stretching: the point's share of the piece's rectangle becomes the same share of
    // the frame. On a piece 100 wide starting at 50, x 75 is a quarter in; for a frame 20 wide
    // starting at 10 that gives 15.
    const Vec2f uv{frame.x0 + dims.x * (l.x - e->rect.x0) / rw, frame.y0 + dims.y * (l.y - e->rect.y0) / rh};
    return sprite->alphaTest(uv, m_animId, e->sub, 0);
  }
  // The point is inside the element but over no testable piece, which counts as a hit.
  return true;
}
