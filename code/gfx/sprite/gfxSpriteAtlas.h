// Sprite sheets packed into shared texture pages at load, so that a picture
// drawn from many sheets binds a few textures. A sheet is decoded once per
// image file and sampling state, copied into a page with a border repeating
// its edge texels (filtering at its edges reads what clamping read on its own
// texture) and shared, counted, by every material naming it. A sheet no
// material names any more keeps its area and texels for the next material
// naming its image; a page goes with its last sheet in use. A sheet goes
// into the oldest page with room for it; the first page is kPageSize a side,
// one made beside it only as large as its first sheet needs (sheets first
// seen late in a game take a few megabytes, not a whole page). Pages are
// dynamic textures that keep no copy of their texels: each sheet paints only
// its bordered area, and a renderer that makes a page again has it painted
// again from its sheets' files. Thread-safe: sprites load on the loader's
// thread as well as the main one.
#pragma once

#include <cstdint>

#include "math/Rectf.h"
#include "math/Vec2f.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform_linux/Mutex.h"

class gfxAssetTexture2d;

class gfxSpriteAtlas {
public:
  static constexpr uint32_t kPageSize = 2048;  // texels a side
  static constexpr uint32_t kBorder = 1;       // texels repeated around a sheet

  // Bottom-left skyline packing of rectangles into one width x height area.
  class Packer {
  public:
    Packer(uint32_t width, uint32_t height);
    ~Packer();
    Packer(const Packer&) = delete;
    Packer& operator=(const Packer&) = delete;
    // Top-left corner of a free w x h area (lowest, then leftmost), now
    // taken; false (nothing changed) when none is left or out of memory.
    bool place(uint32_t w, uint32_t h, uint32_t& x, uint32_t& y);

  private:
    struct Span {
      uint32_t x, y, w;  // [x, x + w) is free from y down
    };
    uint32_t m_width, m_height;
    Span* m_spans;  // GFX_SYS_, left to right, covering the width
    uint32_t m_count;
  };

  struct Page;
  // One image in a page. Read only once placed, so the queries take no lock.
  struct Sheet {
    HX_FILE_REF image = -1;
    bool filter = true;
    int refs = 0;  // 0: kept for a later acquire
    Page* page = nullptr;
    uint32_t x = 0, y = 0;           // the image's top-left texel in the page
    uint32_t width = 0, height = 0;  // the image's size
    uint8_t* alphaBits = nullptr;    // GFX_SYS_, one bit a texel (null: opaque)

    // The page's texture.
    gfxAssetTexture2d* getTexture() const;
    // A rectangle of the image's texture coordinates in the page's.
    Rectf toPage(const Rectf& r) const;
    // Whether the texel of the image is opaque: false outside it.
    bool alphaTest(const Vec2i& p) const;
  };

  explicit gfxSpriteAtlas(uint32_t pageSize = kPageSize);
  // Frees every page and sheet (their textures go back to the factory).
  ~gfxSpriteAtlas();
  gfxSpriteAtlas(const gfxSpriteAtlas&) = delete;
  gfxSpriteAtlas& operator=(const gfxSpriteAtlas&) = delete;

  // The image's sheet in a page of that sampling state, placed at the first
  // request and counted at each; null when the image does not go into pages
  // (not 8-bit RGBA, has mip maps, larger than a page with its border, or
  // cannot be read): its material then keeps a texture of its own. An image
  // as wide or as tall as a page has no border that way (the page's edges
  // clamp as its own texture's did).
  Sheet* acquire(HX_FILE_REF image, bool filter);
  // Gives back one count. The last keeps the sheet, placed and painted, for
  // the next acquire of its image, unless its page holds no other sheet in
  // use: then the page goes, with every sheet kept in it.
  void release(Sheet* sheet);

  uint32_t getPageSize() const { return m_pageSize; }
  // The size of a new page whose first area is w x h (at most pageSize a
  // side): the first page of a sampling state is pageSize a side; one made
  // while another exists, for what the others could not take, is as small as
  // holds the area, each side a power of two of at least a quarter of
  // pageSize.
  static void s_pageSizeFor(uint32_t pageSize, bool first, uint32_t w, uint32_t h, uint32_t& pw, uint32_t& ph);
  int getPageCount() const;
  // Sheets in use (kept ones not counted).
  int getSheetCount() const;

private:
  Page* _pageFor(uint32_t w, uint32_t h, bool filter, uint32_t& x, uint32_t& y);
  // A page for a first area of w x h, last in the list.
  Page* _newPage(bool filter, uint32_t w, uint32_t h);
  void _freePage(Page* page);
  // Out of the list and freed.
  void _dropSheet(Sheet* sheet);
  // One sheet of the page fewer in use; the last frees the page with every
  // sheet kept in it.
  void _sheetGone(Page* page);

  mutable Mutex m_mutex;
  uint32_t m_pageSize;
  Page* m_pages;    // linked by Page::next
  Sheet** m_sheets; // GFX_SYS_
  int m_sheetCount;
  int m_sheetCapacity;
};
