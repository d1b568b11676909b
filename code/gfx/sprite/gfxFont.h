// Bitmap fonts: sprites whose animations are sizes or styles and whose
// sub-animations are characters, found through 256 chains by the code's low
// byte, with an optional default font for missing characters and an image
// for characters no font has. cvtChar is the quoted-character value type.
#pragma once

#include <vector>

#include "gfx/sprite/gfxSprite.h"
#include "math/RGBAf.h"
#include "platform/reflect/CustomValueType.h"

// A 16-bit character code written as a quoted character: 'a', '\n', UTF-8.
class cvtChar : public CustomValueType {
public:
  cvtChar() {}
  void* alloc(int category) const override;  // 2 bytes
  // "'" then one UTF-8 character (cut to 16 bits) or an escape; false for a
  // missing apostrophe, an unknown escape, or a character cut short.
  bool read(void* data, const unsigned char* text) const override;
  // "'c'" in a 16-byte text; code 0 as "'\0'". Always succeeds.
  bool write(int category, unsigned char** out, const void* data) const override;
  void copy(void* dst, const void* src) const override;
  int compare(const void* a, const void* b) const override;  // unsigned, -1/0/1
  const char* getName() const override { return "Character"; }

  // The text form into buffer (at least 16 bytes), zero-terminated.
  static void s_format(unsigned short value, unsigned char* buffer);
  // Parses text; false as read does.
  static bool s_parse(const unsigned char* text, unsigned short* value);
};

class gfxFont : public gfxSprite {
  HX_CLASS(gfxFont)
  HX_MEMORY_CATEGORY(MEM_GFX_SYS)
public:
  class Char;

  class Info : public gfxSprite::Info {
    HX_CLASS(Info)
  public:
    Info() {}
    explicit Info(HX_FILE_REF font) : m_font(font) {}
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
    HX_FILE_REF m_font = -1;  // "Font"
  };

  // A size or style: its characters, chained by the code's low byte.
  class Anim : public gfxSprite::Anim {
    HX_CLASS(Anim)
  public:
    Anim();
    // The character of the code (the one loaded last among equal codes), or null.
    Char* findChar(unsigned short code) const;

    Char* m_chains[256];
    float m_size = -1.0f;  // height of the font at this animation
  };

  class Char : public gfxSprite::SubAnim {
    HX_CLASS(Char)
  public:
    Char() {}
    unsigned short m_value = 0;    // "Value"
    float m_leadingSpace = 0.0f;   // "LeadingSpace"
    float m_trailingSpace = 0.0f;  // "TrailingSpace"
    Char* m_next = nullptr;        // next of the same chain
  };

  static cvtChar cvt_char;
  static const RGBAf sc_defaultBaseColor;  // (1, 1, 1, 1)

  gfxFont();
  // Releases the default font, destroys the unknown frame, then the sprite.
  ~gfxFont() override;

  // --- Queries: outputs are preset (dims (0, 0), spaces 0, texture null,
  // filter true); false for an animation that is not a gfxFont::Anim --------
  // Width and height of the glyph; a character from the default font is
  // rescaled to this animation's size, the unknown character likewise.
  bool getCharDims(int anim, unsigned short code, int frame, Vec2f& dims) const;
  // Leading and trailing space of the glyph (rescaled from the default font).
  bool getCharSpacing(int anim, unsigned short code, float& leading, float& trailing) const;
  // Both in one lookup: dims as getCharDims at frame 0 (its answer returned),
  // spacing as getCharSpacing (its answer in spacingFound).
  bool getCharMetrics(int anim, unsigned short code, Vec2f& dims, float& leading, float& trailing,
                      bool& spacingFound) const;
  // The glyph's texture, texture rectangle and filter flag; falls back to the
  // default font, then (languages 5, 6, 9) to the 0x30 chain, then to the
  // unknown character.
  bool getCharData(int anim, unsigned short code, int frame, gfxAssetTexture2d** texture, Rectf& texRect,
                   bool* filter) const;

  // The font's animation at the index, or null (also when it is a plain sprite animation).
  Anim* getFontAnim(int anim) const;
  float getSize(int anim) const;
  const RGBAf& getBaseColor() const { return m_baseColor; }
  gfxFont* getDefaultFont() const { return m_defaultFont.get(); }
  const Frame* getUnknownFrame() const { return m_unknownFrame; }

  // Stores each component clamped to 0..10; true.
  bool _setBaseColor(const RGBAf& color);
  // Set function of the "BaseColor" value (four floats).
  bool _setBaseColorValues(const float* rgba);

  bool _needsAlphaMap() const override { return false; }
  bool _packsImages() const override { return false; }
  // The sprite's set-up, the chains and sizes, then the default font and the
  // unknown character (their failures leave the font without them).
  bool _setup(bool dynamic) override;
  // The frame of "UnknownChar"; false when it exists already or cannot be made.
  bool _buildUnknownChar();

  union {
    RGBAf m_baseColor;                       // "BaseColor"
    float m_baseColorValues[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  };
  AssetPtr<gfxFont> m_defaultFont;
  Frame* m_unknownFrame = nullptr;           // owned
  HX_FILE_REF m_defaultFontFile = -1;        // "DefaultFont"
  HX_FILE_REF m_unknownCharFile = -1;        // "UnknownChar"

private:
  // The answer of a found frame (texture, rect, filter).
  static bool _frameData(const Frame* frame, gfxAssetTexture2d** texture, Rectf& texRect, bool* filter);
  void _createDefaultFont();
  // The animations as set up, each with its typed form (null for a plain
  // sprite animation); an animation replaced since is checked again.
  std::vector<const gfxSprite::Anim*> m_animsSeen;
  std::vector<Anim*> m_fontAnims;
};
