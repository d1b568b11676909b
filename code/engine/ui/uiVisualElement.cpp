// Visual elements: the blend pair, the geometry record and culling.
#include "engine/ui/uiVisualElement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine/ui/uiSprite.h"
#include "gfx/gfxInterface.h"
#include "gfx/sg/sgGeometry.h"
#include "platform/log/logServer.h"

// name          member        converter          default
HX_CLASS_IMPL(uiVisualElement, uiElement) {
  REG_CUSTOM("BlendMode", m_blendMode, gfx::cvt_BlendMode, &gfx::DefaultBlendMode);
}

uiVisualElement::uiVisualElement() : m_blendMode{gfx::BLEND_SRC_ALPHA, gfx::BLEND_ONE_MINUS_SRC_ALPHA} {
  m_state |= STATE_VISUAL_ELEMENT;
}

uiVisualElement::~uiVisualElement() {}

sg::Base::Data* uiVisualElement::_allocSgData() { return new sg::Geometry::Data; }

void uiVisualElement::_mapSgData() {
  uiElement::_mapSgData();
  auto* d = static_cast<sg::Geometry::Data*>(m_sgData);
  if (!d) return;
  // The record holds the address of the pair, not a copy, so a later change to m_blendMode reaches
  // it without mapping again; the element must outlive that use.
  d->blendSrc = &m_blendMode;
  d->clipSrc = _getDvClipRect();
}

void uiVisualElement::_updateWsXform() {
  if (!(m_xformFlags & XFORM_WS_DIRTY)) return;
  uiElement::_updateWsXform();
  _updateVisibility();
}

void uiVisualElement::_updateVisibility() {
  auto* d = static_cast<sg::Geometry::Data*>(m_sgData);
  if (!d) return;
  const Rectf* ws = nullptr;
  const Rectf* dv = nullptr;
  _getClipRects(ws, dv);
  // Stored before the early return below, so the clip pointer is renewed even when no culling is
  // done; that return leaves the visible bit as it was.
  d->clipSrc = dv;
  if (!d->realized || !ws || !m_totalRect.isValid() || !ws->isValid()) return;
  const float xs[2] = {m_totalRect.x0, m_totalRect.x1};
  const float ys[2] = {m_totalRect.y0, m_totalRect.y1};
  Rectf box{0.0f, 0.0f, 0.0f, 0.0f};
  // Bit 0 of i picks x and bit 1 picks y, so i = 2 is the corner (x0, y1). Corners lie at z = 0,
  // which is why m[8] to m[11] play no part.
  for (int i = 0; i < 4; ++i) {
    const float x = xs[i & 1], y = ys[i >> 1];
    const Mat4x4f& m = m_wsXform;
    float px = x * m[0] + y * m[4] + m[12];
    float py = x * m[1] + y * m[5] + m[13];
    const float w = x * m[3] + y * m[7] + m[15];
    // The perspective divide is skipped for w = 1, where it changes nothing, and for w = 0, where
    // it would give infinities or NaN.
    if (w != 1.0f && w != 0.0f) {
      px /= w;
      py /= w;
    }
    // The first corner replaces the zero box; otherwise the origin would always count, and an
    // element spanning 100 to 200 would get a box from 0 to 200.
    if (i == 0) box = {px, py, px, py};
    box.x0 = std::min(box.x0, px);
    box.y0 = std::min(box.y0, py);
    box.x1 = std::max(box.x1, px);
    box.y1 = std::max(box.y1, py);
  }
  // A box ending at x = 100 still shows in a clip starting at 100, but a clip of no width or
  // height hides everything.
  const bool outside = box.x1 < ws->x0 || box.x0 > ws->x1 || box.y1 < ws->y0 || box.y0 > ws->y1 ||
                       ws->x1 == ws->x0 || ws->y1 == ws->y0;
  setVisible(!outside);
}

uiElement* uiVisualElement::_trace(const Vec2f& p, ObjectFilter<uiElement>* filter) const {
  if (!isInputEnabled() || !hitTest(p)) return nullptr;
  if (filter && !filter->accept(this)) return nullptr;
  return const_cast<uiElement*>(static_cast<const uiElement*>(this));
}

bool uiVisualElement::_acceptNonNegative(float v, const char* function, const char* key) const {
  // Infinity would pass the comparison alone, hence the finite test.
  if (std::isfinite(v) && v >= 0.0f) return true;
  TW_LOG_ERROR("%s::%s(): ^R[ ^Y%s^^ ] refused %s %g (not a finite number of at least 0)^^\f",
                        getClass()->getScopedName(), function, getName() ? getName() : "", key, (double)v);
  return false;
}

bool uiVisualElement::_replaceName(char*& owned, const char* name) {
  // A change of case only, "Logo" to "logo", keeps the old spelling and reports no change.
  if ((!owned && !name) || (owned && name && strcasecmp(owned, name) == 0)) return false;
  char* copy = nullptr;
  if (name) {
    const size_t n = std::strlen(name);
    copy = static_cast<char*>(MemoryManager::Alloc(MEM_MAIN, n + 1));
    if (copy) std::memcpy(copy, name, n + 1);
  }
  // Freed only after copying, so name may point into the old text.
  MemoryManager::Free(MEM_MAIN, owned);
  owned = copy;
  return true;
}

bool uiVisualElement::_loadSprite(const HX_FILE_REF* files, AssetPtr<gfxSprite>& sprite) {
  if (!sprite.isEmpty()) gfxInterface::releaseSprite(&sprite);
  gfxSprite::Info* info = uiSprite::_buildAssetInfo(files);
  if (info && gfxInterface::createSprite(info, &sprite) && sprite.get()) return true;
  // A failed creation may still have left something in sprite.
  if (!sprite.isEmpty()) gfxInterface::releaseSprite(&sprite);
  return false;
}

bool uiVisualElement::_storeFiles(HX_FILE_REF* stored, const HX_FILE_REF* files) {
  // Null files read as the pair -1, -1, so clearing an already empty pair reports no change.
  const HX_FILE_REF f[2] = {files ? files[0] : -1, files ? files[1] : -1};
  if (f[0] == stored[0] && f[1] == stored[1]) return false;
  stored[0] = f[0];
  stored[1] = f[1];
  return true;
}
