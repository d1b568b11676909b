// Sprite-sheet pages: the skyline packer, decoding and placing sheets,
// painting each with its border into its page, and the counts that free
// sheets and pages.
#include "gfx/sprite/gfxSpriteAtlas.h"

#include <cstring>
#include <new>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/gfxInterface.h"
#include "gfx/img/imgProcessor.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

struct gfxSpriteAtlas::Page {
  Page(uint32_t w, uint32_t h, bool f) : packer(w, h), filter(f) {}
  Packer packer;
  bool filter;
  int sheets = 0;  // sheets in use (kept ones not counted)
  img::Data image;  // the texture's size, no texels: the texture borrows it
  AssetRef ref;
  gfxAssetTexture2d* texture = nullptr;
  Page* next = nullptr;
};

// --- Packer ------------------------------------------------------------------------------

gfxSpriteAtlas::Packer::Packer(uint32_t width, uint32_t height)
    : m_width(width), m_height(height), m_spans(nullptr), m_count(0) {
  if (width == 0 || height == 0) return;
  m_spans = static_cast<Span*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(Span)));
  if (!m_spans) return;
  m_spans[0] = {0, 0, width};
  m_count = 1;
}

gfxSpriteAtlas::Packer::~Packer() { MemoryManager::Free(MEM_GFX_SYS, m_spans); }

bool gfxSpriteAtlas::Packer::place(uint32_t w, uint32_t h, uint32_t& outX, uint32_t& outY) {
  if (w == 0 || h == 0 || w > m_width || h > m_height || m_count == 0) return false;
  // Each span start is a candidate: the area rests on the highest span it
  // covers; the lowest resting place wins, then the leftmost.
  uint32_t best = m_count, bestY = 0;
  for (uint32_t i = 0; i < m_count; ++i) {
    const uint32_t x = m_spans[i].x;
    if (x + w > m_width) break;
    uint32_t y = 0, covered = 0;
    for (uint32_t j = i; j < m_count && covered < w; ++j) {
      y = m_spans[j].y > y ? m_spans[j].y : y;
      covered = m_spans[j].x + m_spans[j].w - x;
    }
    if (y + h > m_height) continue;
    if (best == m_count || y < bestY) {
      best = i;
      bestY = y;
    }
  }
  if (best == m_count) return false;
  // The spans under [x, x + w) become one at y + h; a span cut at x + w keeps
  // its right part.
  const uint32_t x = m_spans[best].x, right = x + w;
  uint32_t last = best;
  while (last < m_count && m_spans[last].x + m_spans[last].w <= right) ++last;
  // spans [best, last) lie wholly under the area; span `last` (if any)
  // starts under it and ends past it.
  const bool cut = last < m_count && m_spans[last].x < right;
  const uint32_t removed = last - best;  // replaced by the new span
  if (removed == 0) {
    // The area lies within one span: it splits into the new one and the rest.
    auto* grown = static_cast<Span*>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(Span) * (m_count + 1)));
    if (!grown) return false;
    std::memcpy(grown, m_spans, sizeof(Span) * best);
    grown[best] = {x, bestY + h, w};
    grown[best + 1] = {right, m_spans[best].y, m_spans[best].x + m_spans[best].w - right};
    std::memcpy(grown + best + 2, m_spans + best + 1, sizeof(Span) * (m_count - best - 1));
    MemoryManager::Free(MEM_GFX_SYS, m_spans);
    m_spans = grown;
    ++m_count;
  } else {
    if (cut) {
      Span& s = m_spans[last];
      s.w = s.x + s.w - right;
      s.x = right;
    }
    m_spans[best] = {x, bestY + h, w};
    std::memmove(m_spans + best + 1, m_spans + last, sizeof(Span) * (m_count - last));
    m_count -= removed - 1;
  }
  outX = x;
  outY = bestY;
  return true;
}

// --- Sheet -------------------------------------------------------------------------------

gfxAssetTexture2d* gfxSpriteAtlas::Sheet::getTexture() const { return page ? page->texture : nullptr; }

Rectf gfxSpriteAtlas::Sheet::toPage(const Rectf& r) const {
  const double pw = page ? double(page->image.width) : 1.0, ph = page ? double(page->image.height) : 1.0;
  const auto u = [&](float v) { return float((double(x) + double(v) * double(width)) / pw); };
  const auto v = [&](float t) { return float((double(y) + double(t) * double(height)) / ph); };
  return {u(r.x0), v(r.y0), u(r.x1), v(r.y1)};
}

bool gfxSpriteAtlas::Sheet::alphaTest(const Vec2i& p) const {
  return gfxAssetTexture2d::s_alphaBitsTest(alphaBits, width, height, p);
}

// --- Atlas -------------------------------------------------------------------------------

gfxSpriteAtlas::gfxSpriteAtlas(uint32_t pageSize)
    : m_pageSize(pageSize), m_pages(nullptr), m_sheets(nullptr), m_sheetCount(0), m_sheetCapacity(0) {}

gfxSpriteAtlas::~gfxSpriteAtlas() {
  for (int i = 0; i < m_sheetCount; ++i) {
    MemoryManager::Free(MEM_GFX_SYS, m_sheets[i]->alphaBits);
    delete m_sheets[i];
  }
  MemoryManager::Free(MEM_GFX_SYS, m_sheets);
  while (m_pages) _freePage(m_pages);
}

int gfxSpriteAtlas::getPageCount() const {
  MutexLock lock(m_mutex);
  int n = 0;
  for (const Page* p = m_pages; p; p = p->next) ++n;
  return n;
}

int gfxSpriteAtlas::getSheetCount() const {
  MutexLock lock(m_mutex);
  int n = 0;
  for (int i = 0; i < m_sheetCount; ++i) n += m_sheets[i]->refs > 0 ? 1 : 0;
  return n;
}

void gfxSpriteAtlas::s_pageSizeFor(uint32_t pageSize, bool first, uint32_t w, uint32_t h, uint32_t& pw,
                                   uint32_t& ph) {
  if (first) {
    pw = ph = pageSize;
    return;
  }
  // Powers of two from a quarter of the side up, no more than the side.
  const auto side = [pageSize](uint32_t n) {
    uint32_t p = pageSize / 4 ? pageSize / 4 : 1;
    while (p < n && p < pageSize) p *= 2;
    return p < pageSize ? p : pageSize;
  };
  pw = side(w);
  ph = side(h);
}

gfxSpriteAtlas::Page* gfxSpriteAtlas::_newPage(bool filter, uint32_t w, uint32_t h) {
  bool first = true;
  for (const Page* p = m_pages; p && first; p = p->next) first = p->filter != filter;
  uint32_t pw = 0, ph = 0;
  s_pageSizeFor(m_pageSize, first, w, h, pw, ph);
  auto* page = new (std::nothrow) Page(pw, ph, filter);
  if (!page) return nullptr;
  img::Data& image = page->image;
  image.setLevel0(pw, ph, pw * 4, img::FMT_R8G8B8A8, img::FMT_NONE);
  auto* info = new gfxAssetTexture2d::DynamicInfo();
  if (info) info->m_mipmaps = false;
  if (!info || !gfxInterface::createAsset(info, &page->ref)) {
    delete page;
    return nullptr;
  }
  // Made without texels: each sheet paints its own area, and texels no
  // sheet covers are never sampled.
  page->texture = dynamic_cast<gfxAssetTexture2d*>(page->ref.getAsset());
  if (!page->texture || !page->texture->upload(&page->image, false) || !gfxInterface::uploadAsset(page->texture)) {
    _freePage(page);
    return nullptr;
  }
  // Last in the list: sheets go to the oldest page that takes them.
  Page** end = &m_pages;
  while (*end) end = &(*end)->next;
  *end = page;
  return page;
}

void gfxSpriteAtlas::_freePage(Page* page) {
  for (Page** p = &m_pages; *p; p = &(*p)->next) {
    if (*p == page) {
      *p = page->next;
      break;
    }
  }
  if (page->texture) page->texture->upload(nullptr, false);  // borrows no more
  page->texture = nullptr;
  if (!page->ref.isEmpty()) gfxInterface::releaseAsset(&page->ref);
  delete page;
}

gfxSpriteAtlas::Page* gfxSpriteAtlas::_pageFor(uint32_t w, uint32_t h, bool filter, uint32_t& x, uint32_t& y) {
  for (Page* p = m_pages; p; p = p->next)
    if (p->filter == filter && p->packer.place(w, h, x, y)) return p;
  Page* page = _newPage(filter, w, h);
  if (page && page->packer.place(w, h, x, y)) return page;
  if (page) _freePage(page);
  return nullptr;
}

gfxSpriteAtlas::Sheet* gfxSpriteAtlas::acquire(HX_FILE_REF image, bool filter) {
  if (!File::valid(image)) return nullptr;
  MutexLock lock(m_mutex);
  for (int i = 0; i < m_sheetCount; ++i) {
    Sheet* s = m_sheets[i];
    if (s->image == image && s->filter == filter) {
      // A sheet kept after its last release still holds its area, painted.
      if (s->refs++ == 0) ++s->page->sheets;
      return s;
    }
  }
  img::Processor* processor = img::Processor::s_instance();
  if (!processor) return nullptr;
  img::Data picture;
  const bool decoded = processor->decode(&picture, image);
  processor->destroy();
  if (!decoded) return nullptr;
  const uint32_t w = picture.width, h = picture.height;
  // An image as wide (tall) as a page spans it from edge to edge, where the
  // page's own clamping repeats its edge texels: no border that way.
  const uint32_t bx = w == m_pageSize ? 0 : kBorder, by = h == m_pageSize ? 0 : kBorder;
  if (picture.format != img::FMT_R8G8B8A8 || picture.hasPalette() || picture.mipCount != 0 || !picture.data ||
      w == 0 || h == 0 || w + 2 * bx > m_pageSize || h + 2 * by > m_pageSize)
    return nullptr;
  if (m_sheetCount == m_sheetCapacity) {
    const int capacity = m_sheetCapacity ? m_sheetCapacity * 2 : 64;
    auto* grown = static_cast<Sheet**>(MemoryManager::Alloc(MEM_GFX_SYS, sizeof(Sheet*) * size_t(capacity)));
    if (!grown) return nullptr;
    if (m_sheets) std::memcpy(grown, m_sheets, sizeof(Sheet*) * size_t(m_sheetCount));
    MemoryManager::Free(MEM_GFX_SYS, m_sheets);
    m_sheets = grown;
    m_sheetCapacity = capacity;
  }
  auto* sheet = new (std::nothrow) Sheet();
  if (!sheet) return nullptr;
  bool failed = false;
  sheet->alphaBits = gfxAssetTexture2d::s_alphaBits(&picture, nullptr, failed);
  uint32_t px = 0, py = 0;
  Page* page = failed ? nullptr : _pageFor(w + 2 * bx, h + 2 * by, filter, px, py);
  if (!page) {
    MemoryManager::Free(MEM_GFX_SYS, sheet->alphaBits);
    delete sheet;
    return nullptr;
  }
  sheet->image = image;
  sheet->filter = filter;
  sheet->refs = 1;
  sheet->page = page;
  sheet->x = px + bx;
  sheet->y = py + by;
  sheet->width = w;
  sheet->height = h;
  ++page->sheets;
  m_sheets[m_sheetCount++] = sheet;
  gfxAssetTexture2d::Area area;
  area.image = image;
  area.x = sheet->x;
  area.y = sheet->y;
  area.bx = bx;
  area.by = by;
  if (!gfxInterface::paintArea(page->texture, picture, area)) {
    TW_LOG_ERROR("^RPage upload for ^Y%s^R failed.^^\f", File::getFilename(image));
    // Not kept: its area was not painted.
    _dropSheet(sheet);
    _sheetGone(page);
    return nullptr;
  }
  return sheet;
}

void gfxSpriteAtlas::_dropSheet(Sheet* sheet) {
  for (int i = 0; i < m_sheetCount; ++i) {
    if (m_sheets[i] == sheet) {
      m_sheets[i] = m_sheets[--m_sheetCount];
      break;
    }
  }
  MemoryManager::Free(MEM_GFX_SYS, sheet->alphaBits);
  delete sheet;
}

void gfxSpriteAtlas::release(Sheet* sheet) {
  if (!sheet) return;
  MutexLock lock(m_mutex);
  if (sheet->refs <= 0 || --sheet->refs > 0) return;
  // The sheet stays, with its area and texels, for the next acquire of its
  // image: an effect shown again and again takes no new area each time.
  if (sheet->page) _sheetGone(sheet->page);
}

void gfxSpriteAtlas::_sheetGone(Page* page) {
  if (--page->sheets > 0) return;
  for (int i = m_sheetCount - 1; i >= 0; --i)
    if (m_sheets[i]->page == page) _dropSheet(m_sheets[i]);
  _freePage(page);
}
