// Text drawables: glyph runs per layer and texture.
#include "gfx/sg/sgText.h"

#include <new>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sprite/gfxFont.h"
#include "gfx/submit/gfxSubmitter.h"

namespace sg {

// Turns character records into linked glyphs, grouped into runs by layer and texture, and queues
// the text for drawing when it has runs. _sync copies the font and colour pairs first, because
// both the full rebuild in cacheChars and the lighter pass in cacheCharData take their colours
// from those copies. A glyph keeps a pointer to its character record, so the records must stay in
// place for as long as the cache built from them is refreshed.
HX_CLASS_IMPL_EX(Text, "Text", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

Text::Data::Data() {
  s_allocCopy(fontDst);
  s_allocCopy(colourDst);
  s_allocCopy(inheritedDst);
}

Text::Data::~Data() {
  s_freeCopy(fontDst);
  s_freeCopy(colourDst);
  s_freeCopy(inheritedDst);
}

Base* Text::Data::_alloc() { return node = new Text(this); }

gfxSprite* Text::Data::getFont() const { return s_refSprite(fontDst); }

// A character with its own colour keeps its red, green and blue and takes only the text's alpha:
// own alpha 0.5 under text alpha 0.5 gives 0.25, before the inherited colour multiplies in.
RGBAf Text::Data::glyphColour(const Char& c) const {
  const RGBAf text = colourDst ? *colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  const RGBAf inherited = inheritedDst ? *inheritedDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f};
  const RGBAf own = (c.flags & CHAR_OWN_COLOUR) ? RGBAf{c.colour.r, c.colour.g, c.colour.b, c.colour.a * text.a} : text;
  return own * inherited;
}

void Text::Data::_sync() {
  Geometry::Data::_sync();
  s_syncRef(fontSrc, fontDst);
  s_syncPair(colourSrc, colourDst);
  s_syncPair(inheritedSrc, inheritedDst);
  auto* text = static_cast<Text*>(node);
  if (!text) return;
  // Characters without runs force a rebuild even with the flag clear, so a text whose font was not
  // there yet tries again at the next sync. A rebuild computes the colours too, which is why it
  // clears both flags.
  if (rebuild || (chars && !text->m_runs)) {
    text->cacheChars();
    rebuild = recolour = false;
  } else if (recolour) {
    text->cacheCharData();
    recolour = false;
  }
}

Text::~Text() { _resetCache(); }

void Text::_resetCache() {
  for (Run* run = m_runs; run;) {
    for (Glyph* g = run->first; g;) {
      Glyph* next = g->next;
      MemoryManager::Free(MEM_GFX_SGR, g);
      g = next;
    }
    Run* next = run->next;
    // The run was placed into raw memory and holds a counted texture reference, so its destructor
    // must run before the memory goes back. Glyphs hold plain values and are freed directly.
    run->~Run();
    MemoryManager::Free(MEM_GFX_SGR, run);
    run = next;
  }
  m_runs = nullptr;
}

void Text::cacheChars() {
  _resetCache();
  const Data* d = getTextData();
  if (!d) return;
  _cacheChars(0, d->chars);
  if (!d->layers) return;
  for (uint8_t i = 0; i < d->layerCount; ++i) _cacheChars(d->layers[i].layer, d->layers[i].chars);
}

Text::Run* Text::_findRun(int8_t layer, gfxAssetTexture2d* texture, bool filter) {
  // The filter flag is not part of the match: a glyph joining an existing run takes on the flag
  // the run was made with.
  for (Run* run = m_runs; run; run = run->next)
    if (run->layer == layer && run->texture.get() == texture) return run;
  void* mem = MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Run));
  if (!mem) return nullptr;
  Run* run = new (mem) Run{layer, {}, filter, false, false, nullptr, nullptr, 0, nullptr};
  run->texture = texture;
  // Placed against the head only: a higher layer goes second, anything
  // else in front.
  if (!m_runs) {
    m_runs = run;
  } else if (layer > m_runs->layer) {
    run->next = m_runs->next;
    m_runs->next = run;
  } else {
    run->next = m_runs;
    m_runs = run;
  }
  return run;
}

void Text::_cacheChars(int8_t layer, const Char* chars) {
  const Data* d = getTextData();
  if (!d || !chars || !d->charCount) return;
  // Without a font the glyphs have no texture: nothing would be drawn.
  gfxSprite* sprite = d->getFont();
  // A plain sprite is accepted as well: its picture characters find their frames, while ordinary
  // characters keep a null texture and a zero texture rectangle.
  auto* font = dynamic_cast<gfxFont*>(sprite);
  if (!sprite) return;
  Run* current = nullptr;
  for (uint32_t i = 0; i < d->charCount; ++i) {
    const Char& c = chars[i];
    auto* g = static_cast<Glyph*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Glyph)));
    if (!g) return;
    *g = Glyph{&c, {0.0f, 0.0f, 0.0f, 0.0f}, c.rect, d->glyphColour(c), c.frame, nullptr};
    gfxAssetTexture2d* texture = nullptr;
    bool filter = true;
    if (c.flags & CHAR_PICTURE)
      sprite->getFrameData(c.anim, static_cast<int>(c.code), c.frame, &texture, g->texRect, &filter, nullptr, nullptr);
    else if (font)
      font->getCharData(c.anim, static_cast<unsigned short>(c.code & 0xFFFFu), c.frame, &texture, g->texRect, &filter);
    if (!current || current->texture.get() != texture) current = _findRun(layer, texture, filter);
    if (!current) {
      // The glyph is not linked to a run yet, so _resetCache could not reach it; those linked
      // earlier stay in the cache.
      MemoryManager::Free(MEM_GFX_SGR, g);
      return;
    }
    if (current->last) current->last->next = g;
    else current->first = g;
    current->last = g;
    ++current->count;
  }
}

// Texture rectangles and run membership stay as cacheChars left them, so a changed character code
// or font needs the rebuild flag instead.
void Text::cacheCharData() {
  const Data* d = getTextData();
  if (!d) return;
  for (Run* run = m_runs; run; run = run->next) {
    for (Glyph* g = run->first; g; g = g->next) {
      g->frame = g->character->frame;
      g->rect = g->character->rect;
      g->colour = d->glyphColour(*g->character);
    }
  }
}

void Text::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (m_runs && submitter) submitter->submit(gfx::CMD_DRAW_TEXT, this);
}

}  // namespace sg
