// The text drawable: the owner's laid-out character quads turned into glyph
// runs, one run per layer and texture, each drawn as one strip. Texts in the
// device's system font are drawn by the device instead; their runs only
// supply the colour.
#pragma once

#include <cstdint>

#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "platform/object/ClassRef.h"

namespace sg {

class Text : public Geometry {
  HX_CLASS(Text)
public:
  enum : uint8_t { CHAR_OWN_COLOUR = 8, CHAR_PICTURE = 16 };

  // One of the owner's character records (48 bytes).
  struct Char {
    uint32_t code;  // the 16-bit code; for a picture, its sub-animation
    Rectf rect;
    RGBAf colour;
    int32_t anim;
    int32_t frame;
    uint8_t flags;
  };
  // A further array of characters drawn below or above the main ones.
  struct LayerEntry {
    int8_t layer;
    const Char* chars;
  };
  struct Glyph {
    const Char* character;
    Rectf texRect;
    Rectf rect;
    RGBAf colour;
    int32_t frame;
    Glyph* next;
  };
  struct Run {
    int8_t layer;
    ClassPtr<gfxAssetTexture2d> texture;
    bool filter;
    bool wrapU;
    bool wrapV;
    Glyph* first;
    Glyph* last;
    int32_t count;
    Run* next;
  };

  class Data : public Geometry::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; a rebuild on the owner's flag or an empty cache, else a
    // recolour.
    void _sync() override;
    gfxSprite* getFont() const;
    // A glyph's colour from its character and the text's colours.
    RGBAf glyphColour(const Char& c) const;

    const AssetRef* fontSrc = nullptr;  // pairs
    AssetRef* fontDst = nullptr;
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
    const RGBAf* inheritedSrc = nullptr;
    RGBAf* inheritedDst = nullptr;
    // Plain.
    const Char* chars = nullptr;  // layer 0
    uint32_t charCount = 0;       // of every character array of the text
    const LayerEntry* layers = nullptr;
    uint8_t layerCount = 0;
    bool rebuild = false;
    bool recolour = false;
    // The system-font drawing, read by the submitter only.
    const char* systemString = nullptr;
    Rectf systemRect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t systemAlign = 0;  // handed to the device as it is
    RGBAf systemColour{1.0f, 1.0f, 1.0f, 1.0f};
    bool systemBold = false;
  };

  explicit Text(Base::Data* data = nullptr) : Geometry(data) {}
  ~Text() override;

  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // The whole cache again from the records.
  void cacheChars();
  // Glyphs of one character array added to the runs of their layer and texture.
  void _cacheChars(int8_t layer, const Char* chars);
  // Rectangles, frames and colours of the glyphs again; the runs stay.
  void cacheCharData();
  void _resetCache();

  Data* getTextData() const { return static_cast<Data*>(m_data); }
  Run* getRuns() const { return m_runs; }

private:
  Run* _findRun(int8_t layer, gfxAssetTexture2d* texture, bool filter);

  Run* m_runs = nullptr;  // GFX_SGR_
};

}  // namespace sg
