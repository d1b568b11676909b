// Colours: RGBAf (four floats r, g, b, a; 1.0 is full intensity, laid out like
// a Vec4f) and RGBAi (four bytes), the conversions between them and the named
// colour constants every subsystem draws with.
#pragma once

#include <cstdint>

// Holds colours in two forms, floats for arithmetic and bytes for compact storage, and names a
// palette of opaque float colours. Bytes enter the float form through fromBytes or RGBAf::copy,
// are combined there component by component with no clamping, and go back through RGBAi::copy. The
// two types meet only through references in their copy methods, so this forward declaration is
// enough for RGBAf to be defined first. The palette is declared inside RGBAf but gets its values
// at the end, once the type is complete and fromBytes can run at compile time.
struct RGBAi;

// A plain aggregate with no constructor: a local declared without braces holds indeterminate
// values, and a brace list fills the components by position. Alpha gets the same arithmetic as the
// other three components, so adding or scaling colours changes opacity as well.
struct RGBAf {
  // The order must stay r, g, b, a. The brace lists in fromBytes and in the operators are
  // positional, so swapping two members would still compile and would quietly exchange those
  // channels.
  float r, g, b, a;

  // The float nearest to 1/255: byte v becomes v * kByteToFloat, so 255 gives
  // exactly 1.0 and 128 gives 0.5019608.
  static constexpr float kByteToFloat = 1.0f / 255.0f;

  // An opaque colour from three bytes, converted as copy(const RGBAi&) does.
  static constexpr RGBAf fromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    // This is the same multiplication copy does, so a colour built here compares equal to the same
    // bytes brought in through copy. For 240, 248, 255 the result is about 0.9411765, 0.9725490
    // and exactly 1.0, with 1.0 again for the defaulted alpha.
    return {float(r) * kByteToFloat, float(g) * kByteToFloat, float(b) * kByteToFloat,
            float(a) * kByteToFloat};
  }

  // Each component becomes its byte times kByteToFloat.
  void copy(const RGBAi& src);

  // Sums are not clamped and alpha is summed too. Red + Green gives (1, 1, 0, 2), which is not
  // equal to Yellow because of its alpha. In the byte conversion that 2.0 becomes 510, whose low 8
  // bits are 254, so bring a sum back into [0, 1] before converting it.
  constexpr RGBAf operator+(const RGBAf& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
  // Components may go negative, and lerp relies on that: from White to Black the difference is
  // (-1, -1, -1, 0). Clamping here at zero would stop lerp from ever moving towards a darker
  // colour. Two opaque colours differ by an alpha of 0.
  constexpr RGBAf operator-(const RGBAf& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
  // Scales alpha along with the colour, as lerp needs in order to blend opacity. Red * 0.5f is
  // (0.5, 0, 0, 0.5), half transparent; to dim a colour and keep its opacity, multiply by a colour
  // such as {0.5f, 0.5f, 0.5f, 1.0f} instead.
  constexpr RGBAf operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  // Component-wise product (modulation).
  constexpr RGBAf operator*(const RGBAf& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
  // Exact float comparison with no tolerance, alpha included. It suits colours that were copied or
  // built from the same bytes; a colour that went through arithmetic can miss by one rounding
  // step. A NaN component makes a colour unequal even to itself.
  constexpr bool operator==(const RGBAf& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
  // Defined as the negation so the two operators cannot disagree; with a NaN component this one
  // answers true.
  constexpr bool operator!=(const RGBAf& o) const { return !(*this == o); }
  // x + (y - x) * t per component.
  static constexpr RGBAf lerp(const RGBAf& x, const RGBAf& y, float t) { return x + (y - x) * t; }

  // The named colours, all opaque.
  static const RGBAf AliceBlue;
  // These are only declarations, because RGBAf is still incomplete inside its own body and a
  // member of that type cannot be given a constexpr value here. The matching definitions after
  // RGBAi supply the values and make the names usable in constant expressions.
  static const RGBAf AlizarinCrimson;
  static const RGBAf Amaranth;
  static const RGBAf Amber;
  static const RGBAf Amethyst;
  static const RGBAf Apricot;
  // The same value as Cyan, so the two compare equal and cannot be told apart once stored.
  static const RGBAf Aqua;
  static const RGBAf Aquamarine;
  static const RGBAf Asparagus;
  static const RGBAf Azure;
  static const RGBAf BabyBlue;
  static const RGBAf Beige;
  static const RGBAf Bistre;
  // Black is opaque, not empty: its alpha is 1.0. Adding it to a colour leaves r, g and b alone
  // but raises alpha by 1, so it is no neutral starting value for a sum; RGBAf{} with four zeros
  // is.
  static const RGBAf Black;
  static const RGBAf Blue;
  static const RGBAf BondiBlue;
  static const RGBAf BrightGreen;
  static const RGBAf BrightTurquoise;
  static const RGBAf Brown;
  static const RGBAf Buff;
  static const RGBAf Burgundy;
  static const RGBAf BurntOrange;
  static const RGBAf BurntSienna;
  static const RGBAf BurntUmber;
  static const RGBAf CamouflageGreen;
  static const RGBAf Cardinal;
  static const RGBAf Carmine;
  static const RGBAf Carnation;
  static const RGBAf CarrotOrange;
  static const RGBAf Celadon;
  static const RGBAf Cerise;
  static const RGBAf Cerulean;
  static const RGBAf CeruleanBlue;
  // Separate from ChartreuseYellow, which has the same green and blue but much more red.
  static const RGBAf Chartreuse;
  static const RGBAf ChartreuseYellow;
  static const RGBAf Chestnut;
  static const RGBAf Chocolate;
  static const RGBAf Cinnamon;
  static const RGBAf Cobalt;
  static const RGBAf Copper;
  static const RGBAf CopperRose;
  static const RGBAf Coral;
  static const RGBAf CoralRed;
  static const RGBAf Corn;
  static const RGBAf CornflowerBlue;
  static const RGBAf Cream;
  static const RGBAf Crimson;
  static const RGBAf Cyan;
  static const RGBAf DarkBlue;
  static const RGBAf Denim;
  static const RGBAf DodgerBlue;
  static const RGBAf Emerald;
  static const RGBAf Eggplant;
  static const RGBAf FaluRed;
  static const RGBAf FernGreen;
  static const RGBAf Flax;
  static const RGBAf ForestGreen;
  static const RGBAf FrenchRose;
  // The same value as Magenta; a change to one definition has to be made in the other if they are
  // to stay equal.
  static const RGBAf Fuchsia;
  static const RGBAf Gamboge;
  static const RGBAf Gold;
  static const RGBAf Goldenrod;
  // Made from byte 128, so its components are about 0.5019608 rather than 0.5. A halfway blend of
  // Black and White has components of 0.5, which convert to byte 127, and does not compare equal
  // to Grey.
  static const RGBAf Grey;
  static const RGBAf GreyAsparagus;
  static const RGBAf Green;
  static const RGBAf GreenYellow;
  static const RGBAf Harlequin;
  static const RGBAf Heliotrope;
  static const RGBAf HollywoodCerise;
  static const RGBAf HotMagenta;
  static const RGBAf HotPink;
  static const RGBAf Indigo;
  static const RGBAf InternationalKleinBlue;
  static const RGBAf InternationalOrange;
  static const RGBAf Ivory;
  static const RGBAf Jade;
  // Khaki and KhakiX11 are different colours, not aliases: the second is clearly lighter, with
  // 240, 230, 140 against 195, 176, 145.
  static const RGBAf Khaki;
  static const RGBAf KhakiX11;
  static const RGBAf Lavender;
  // Equal to Periwinkle in all four components.
  static const RGBAf LavenderBlue;
  static const RGBAf LavenderBlush;
  static const RGBAf LavenderGrey;
  static const RGBAf LavenderMagenta;
  static const RGBAf LavenderPink;
  static const RGBAf LavenderPurple;
  static const RGBAf LavenderRose;
  static const RGBAf Lemon;
  static const RGBAf LemonChiffon;
  static const RGBAf Lilac;
  static const RGBAf Lime;
  static const RGBAf Linen;
  static const RGBAf Magenta;
  static const RGBAf Malachite;
  static const RGBAf Maroon;
  static const RGBAf Mauve;
  static const RGBAf MediumCarmine;
  static const RGBAf MediumPurple;
  static const RGBAf MidnightBlue;
  static const RGBAf MintGreen;
  static const RGBAf MossGreen;
  static const RGBAf MountbattenPink;
  static const RGBAf Mustard;
  static const RGBAf NavajoWhite;
  static const RGBAf NavyBlue;
  static const RGBAf Ochre;
  static const RGBAf OldGold;
  static const RGBAf OldLace;
  static const RGBAf OldLavender;
  static const RGBAf OldRose;
  static const RGBAf Olive;
  static const RGBAf OliveDrab;
  // Distinct from OrangePeel, SafetyOrange and BurntOrange; the four differ mainly in how much
  // green they carry.
  static const RGBAf Orange;
  static const RGBAf OrangePeel;
  static const RGBAf Orchid;
  static const RGBAf PapayaWhip;
  static const RGBAf PastelGreen;
  static const RGBAf PastelPink;
  static const RGBAf Peach;
  static const RGBAf PeachOrange;
  static const RGBAf PeachYellow;
  static const RGBAf Pear;
  static const RGBAf Periwinkle;
  static const RGBAf PersianBlue;
  static const RGBAf PersianGreen;
  static const RGBAf PersianIndigo;
  static const RGBAf PersianPink;
  static const RGBAf PersianRed;
  static const RGBAf PersianRose;
  static const RGBAf PineGreen;
  static const RGBAf Pink;
  static const RGBAf PinkOrange;
  static const RGBAf Pomegranate;
  static const RGBAf PowderBlue;
  static const RGBAf Puce;
  static const RGBAf PrussianBlue;
  static const RGBAf Pumpkin;
  // Shares its bytes with Eggplant but with red and blue exchanged, so a channel swap turns one
  // into the other.
  static const RGBAf Purple;
  static const RGBAf RawUmber;
  static const RGBAf Red;
  static const RGBAf RedViolet;
  static const RGBAf RobinEggBlue;
  static const RGBAf Rose;
  static const RGBAf RoyalBlue;
  static const RGBAf Russet;
  static const RGBAf Rust;
  static const RGBAf SafetyOrange;
  static const RGBAf Saffron;
  static const RGBAf Sapphire;
  static const RGBAf Salmon;
  static const RGBAf SandyBrown;
  static const RGBAf Sangria;
  static const RGBAf Scarlet;
  static const RGBAf SchoolBusYellow;
  static const RGBAf SeaGreen;
  static const RGBAf Seashell;
  static const RGBAf SelectiveYellow;
  static const RGBAf Sepia;
  static const RGBAf ShockingPink;
  static const RGBAf Silver;
  static const RGBAf SlateGrey;
  static const RGBAf Smalt;
  static const RGBAf SpringGreen;
  static const RGBAf SteelBlue;
  static const RGBAf SwampGreen;
  static const RGBAf Tan;
  static const RGBAf Tangerine;
  static const RGBAf Taupe;
  static const RGBAf TeaGreen;
  static const RGBAf Teal;
  static const RGBAf Tawny;
  static const RGBAf TerraCotta;
  static const RGBAf Thistle;
  static const RGBAf Turquoise;
  static const RGBAf Ultramarine;
  static const RGBAf Vermilion;
  static const RGBAf Violet;
  static const RGBAf VioletEggplant;
  static const RGBAf Viridian;
  static const RGBAf Wheat;
  // White is the neutral factor of the component-wise product: multiplying by it returns a colour
  // unchanged, alpha included.
  static const RGBAf White;
  static const RGBAf Wisteria;
  static const RGBAf Yellow;
  // A name added to this list also needs a definition below, or code that uses it fails to link. A
  // definition without a declaration here does not compile.
  static const RGBAf Zinnwaldite;
};

// The byte form, four components in the same order as RGBAf. A byte turned into a float and back
// through the two copy methods returns unchanged even though the way back truncates: kByteToFloat
// lies slightly above the true 1/255, which is enough to keep the rounded product from falling
// below the whole number.
struct RGBAi {
  uint8_t r, g, b, a;

  // Each component becomes trunc(component * 255.0), of which the low 8 bits
  // are kept (0.5 gives 127, 1.0 gives 255). Components belong in [0, 1];
  // outside it the conversion saturates like the device's float-to-unsigned
  // conversion: negative or NaN gives 0, values past the 32-bit range give 255.
  void copy(const RGBAf& src);

  // The four bytes as one word in memory order (r lowest).
  constexpr uint32_t packed() const {
    // Each byte is widened to 32 unsigned bits before its shift. Without the cast it would be
    // promoted to a signed int, and an alpha of 128 or more shifted by 24 would run into the sign
    // bit. Bytes 1, 2, 3, 4 give 0x04030201, and opaque red gives 0xFF0000FF.
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
  }
  // The exact inverse of packed: a colour survives the trip in either direction, and every 32-bit
  // value is a valid input.
  static constexpr RGBAi fromPacked(uint32_t v) {
    // Each cast keeps only the low 8 bits of the shifted word, so no masks are needed. 0x04030201
    // shifted right by 8 is 0x00040302, which leaves 2 for g.
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  // Compares alpha as well, so the same red, green and blue at different opacity are unequal. The
  // answer matches a comparison of the two packed words.
  constexpr bool operator==(const RGBAi& o) const {
    return r == o.r && g == o.g && b == o.b && a == o.a;
  }
  // The negation of the comparison above, so a component added there is covered here too.
  constexpr bool operator!=(const RGBAi& o) const { return !(*this == o); }
};

// The definitions stand outside the class because RGBAf and fromBytes are complete only here.
// Being inline, they may appear in each source file that includes this header and still be one
// object; being constexpr, they hold their values before any run-time initialiser reads them.
// Three arguments leave alpha at its default of 255, which gives 1.0.
inline constexpr RGBAf RGBAf::AliceBlue              = RGBAf::fromBytes(240, 248, 255);
inline constexpr RGBAf RGBAf::AlizarinCrimson        = RGBAf::fromBytes(227,  38,  54);
inline constexpr RGBAf RGBAf::Amaranth               = RGBAf::fromBytes(229,  43,  80);
// Amber and Lime are mirror images: 255, 191, 0 here and 191, 255, 0 there.
inline constexpr RGBAf RGBAf::Amber                  = RGBAf::fromBytes(255, 191,   0);
inline constexpr RGBAf RGBAf::Amethyst               = RGBAf::fromBytes(153, 102, 204);
inline constexpr RGBAf RGBAf::Apricot                = RGBAf::fromBytes(251, 206, 177);
inline constexpr RGBAf RGBAf::Aqua                   = RGBAf::fromBytes(  0, 255, 255);
inline constexpr RGBAf RGBAf::Aquamarine             = RGBAf::fromBytes(127, 255, 212);
inline constexpr RGBAf RGBAf::Asparagus              = RGBAf::fromBytes(123, 160,  91);
// 127 becomes about 0.4980392, just under half, while the 128 used by Grey lands just over it.
inline constexpr RGBAf RGBAf::Azure                  = RGBAf::fromBytes(  0, 127, 255);
inline constexpr RGBAf RGBAf::BabyBlue               = RGBAf::fromBytes(224, 255, 255);
inline constexpr RGBAf RGBAf::Beige                  = RGBAf::fromBytes(245, 245, 220);
inline constexpr RGBAf RGBAf::Bistre                 = RGBAf::fromBytes( 61,  43,  31);
inline constexpr RGBAf RGBAf::Black                  = RGBAf::fromBytes(  0,   0,   0);
// Only blue and alpha are set, so converted to bytes and packed it is 0xFFFF0000, blue in the
// third byte and alpha in the highest.
inline constexpr RGBAf RGBAf::Blue                   = RGBAf::fromBytes(  0,   0, 255);
inline constexpr RGBAf RGBAf::BondiBlue              = RGBAf::fromBytes(  0, 149, 182);
inline constexpr RGBAf RGBAf::BrightGreen            = RGBAf::fromBytes(102, 255,   0);
inline constexpr RGBAf RGBAf::BrightTurquoise        = RGBAf::fromBytes(  8, 232, 222);
inline constexpr RGBAf RGBAf::Brown                  = RGBAf::fromBytes(150,  75,   0);
inline constexpr RGBAf RGBAf::Buff                   = RGBAf::fromBytes(240, 220, 130);
inline constexpr RGBAf RGBAf::Burgundy               = RGBAf::fromBytes(144,   0,  32);
// 204 and 85 are four fifths and one third of 255, so the components are about 0.8, 0.3333333 and
// 0.
inline constexpr RGBAf RGBAf::BurntOrange            = RGBAf::fromBytes(204,  85,   0);
inline constexpr RGBAf RGBAf::BurntSienna            = RGBAf::fromBytes(233, 116,  81);
inline constexpr RGBAf RGBAf::BurntUmber             = RGBAf::fromBytes(138,  51,  36);
inline constexpr RGBAf RGBAf::CamouflageGreen        = RGBAf::fromBytes(120, 134, 107);
inline constexpr RGBAf RGBAf::Cardinal               = RGBAf::fromBytes(196,  30,  58);
inline constexpr RGBAf RGBAf::Carmine                = RGBAf::fromBytes(150,   0,  24);
inline constexpr RGBAf RGBAf::Carnation              = RGBAf::fromBytes(249,  90,  97);
inline constexpr RGBAf RGBAf::CarrotOrange           = RGBAf::fromBytes(237, 145,  33);
inline constexpr RGBAf RGBAf::Celadon                = RGBAf::fromBytes(172, 225, 175);
inline constexpr RGBAf RGBAf::Cerise                 = RGBAf::fromBytes(222,  49,  99);
inline constexpr RGBAf RGBAf::Cerulean               = RGBAf::fromBytes(  0, 123, 167);
inline constexpr RGBAf RGBAf::CeruleanBlue           = RGBAf::fromBytes( 42,  82, 190);
inline constexpr RGBAf RGBAf::Chartreuse             = RGBAf::fromBytes(127, 255,   0);
inline constexpr RGBAf RGBAf::ChartreuseYellow       = RGBAf::fromBytes(223, 255,   0);
inline constexpr RGBAf RGBAf::Chestnut               = RGBAf::fromBytes(205,  92,  92);
inline constexpr RGBAf RGBAf::Chocolate              = RGBAf::fromBytes(210, 105,  30);
inline constexpr RGBAf RGBAf::Cinnamon               = RGBAf::fromBytes(123,  63,   0);
inline constexpr RGBAf RGBAf::Cobalt                 = RGBAf::fromBytes(  0,  71, 171);
inline constexpr RGBAf RGBAf::Copper                 = RGBAf::fromBytes(184, 115,  51);
inline constexpr RGBAf RGBAf::CopperRose             = RGBAf::fromBytes(153, 102, 102);
inline constexpr RGBAf RGBAf::Coral                  = RGBAf::fromBytes(255, 127,  80);
inline constexpr RGBAf RGBAf::CoralRed               = RGBAf::fromBytes(255,  64,  64);
inline constexpr RGBAf RGBAf::Corn                   = RGBAf::fromBytes(251, 236,  93);
inline constexpr RGBAf RGBAf::CornflowerBlue         = RGBAf::fromBytes(100, 149, 237);
inline constexpr RGBAf RGBAf::Cream                  = RGBAf::fromBytes(255, 253, 208);
inline constexpr RGBAf RGBAf::Crimson                = RGBAf::fromBytes(220,  20,  60);
// Multiplying Cyan by Yellow component by component leaves only green and alpha, which is exactly
// Green.
inline constexpr RGBAf RGBAf::Cyan                   = RGBAf::fromBytes(  0, 255, 255);
inline constexpr RGBAf RGBAf::DarkBlue               = RGBAf::fromBytes(  0,   0, 200);
inline constexpr RGBAf RGBAf::Denim                  = RGBAf::fromBytes( 21,  96, 189);
inline constexpr RGBAf RGBAf::DodgerBlue             = RGBAf::fromBytes( 30, 144, 255);
inline constexpr RGBAf RGBAf::Emerald                = RGBAf::fromBytes( 80, 200, 120);
inline constexpr RGBAf RGBAf::Eggplant               = RGBAf::fromBytes(153,   0, 102);
inline constexpr RGBAf RGBAf::FaluRed                = RGBAf::fromBytes(128,  24,  24);
inline constexpr RGBAf RGBAf::FernGreen              = RGBAf::fromBytes( 79, 121,  66);
// Two steps of red away from Buff, which has the same green and blue; the two are hard to tell
// apart on screen but do not compare equal.
inline constexpr RGBAf RGBAf::Flax                   = RGBAf::fromBytes(238, 220, 130);
inline constexpr RGBAf RGBAf::ForestGreen            = RGBAf::fromBytes( 34, 139,  34);
inline constexpr RGBAf RGBAf::FrenchRose             = RGBAf::fromBytes(246,  74, 138);
inline constexpr RGBAf RGBAf::Fuchsia                = RGBAf::fromBytes(255,   0, 255);
inline constexpr RGBAf RGBAf::Gamboge                = RGBAf::fromBytes(228, 155,  15);
inline constexpr RGBAf RGBAf::Gold                   = RGBAf::fromBytes(255, 215,   0);
inline constexpr RGBAf RGBAf::Goldenrod              = RGBAf::fromBytes(218, 165,  32);
inline constexpr RGBAf RGBAf::Grey                   = RGBAf::fromBytes(128, 128, 128);
inline constexpr RGBAf RGBAf::GreyAsparagus          = RGBAf::fromBytes( 70,  89,  69);
// Green is at full intensity, 255 rather than 128, so it is the pure green channel and a usable
// mask in the component-wise product.
inline constexpr RGBAf RGBAf::Green                  = RGBAf::fromBytes(  0, 255,   0);
inline constexpr RGBAf RGBAf::GreenYellow            = RGBAf::fromBytes(173, 255,  47);
inline constexpr RGBAf RGBAf::Harlequin              = RGBAf::fromBytes( 63, 255,   0);
inline constexpr RGBAf RGBAf::Heliotrope             = RGBAf::fromBytes(223, 115, 255);
inline constexpr RGBAf RGBAf::HollywoodCerise        = RGBAf::fromBytes(244,   0, 161);
inline constexpr RGBAf RGBAf::HotMagenta             = RGBAf::fromBytes(255,   0, 204);
inline constexpr RGBAf RGBAf::HotPink                = RGBAf::fromBytes(255, 105, 180);
inline constexpr RGBAf RGBAf::Indigo                 = RGBAf::fromBytes( 75,   0, 130);
inline constexpr RGBAf RGBAf::InternationalKleinBlue = RGBAf::fromBytes(  0,  47, 167);
inline constexpr RGBAf RGBAf::InternationalOrange    = RGBAf::fromBytes(255,  79,   0);
inline constexpr RGBAf RGBAf::Ivory                  = RGBAf::fromBytes(255, 255, 240);
inline constexpr RGBAf RGBAf::Jade                   = RGBAf::fromBytes(  0, 168, 107);
inline constexpr RGBAf RGBAf::Khaki                  = RGBAf::fromBytes(195, 176, 145);
inline constexpr RGBAf RGBAf::KhakiX11               = RGBAf::fromBytes(240, 230, 140);
inline constexpr RGBAf RGBAf::Lavender               = RGBAf::fromBytes(181, 126, 220);
inline constexpr RGBAf RGBAf::LavenderBlue           = RGBAf::fromBytes(204, 204, 255);
inline constexpr RGBAf RGBAf::LavenderBlush          = RGBAf::fromBytes(255, 240, 245);
inline constexpr RGBAf RGBAf::LavenderGrey           = RGBAf::fromBytes(189, 187, 215);
inline constexpr RGBAf RGBAf::LavenderMagenta        = RGBAf::fromBytes(238, 130, 238);
inline constexpr RGBAf RGBAf::LavenderPink           = RGBAf::fromBytes(251, 174, 210);
inline constexpr RGBAf RGBAf::LavenderPurple         = RGBAf::fromBytes(150, 123, 182);
inline constexpr RGBAf RGBAf::LavenderRose           = RGBAf::fromBytes(251, 160, 227);
inline constexpr RGBAf RGBAf::Lemon                  = RGBAf::fromBytes(253, 233,  16);
inline constexpr RGBAf RGBAf::LemonChiffon           = RGBAf::fromBytes(255, 250, 205);
inline constexpr RGBAf RGBAf::Lilac                  = RGBAf::fromBytes(200, 162, 200);
inline constexpr RGBAf RGBAf::Lime                   = RGBAf::fromBytes(191, 255,   0);
inline constexpr RGBAf RGBAf::Linen                  = RGBAf::fromBytes(250, 240, 230);
inline constexpr RGBAf RGBAf::Magenta                = RGBAf::fromBytes(255,   0, 255);
inline constexpr RGBAf RGBAf::Malachite              = RGBAf::fromBytes( 11, 218,  81);
// Not the same as Red * 0.5f, which converts to a red byte of 127 and halves alpha as well; this
// one has red 128 and stays opaque.
inline constexpr RGBAf RGBAf::Maroon                 = RGBAf::fromBytes(128,   0,   0);
inline constexpr RGBAf RGBAf::Mauve                  = RGBAf::fromBytes(224, 176, 255);
inline constexpr RGBAf RGBAf::MediumCarmine          = RGBAf::fromBytes(175,  64,  53);
inline constexpr RGBAf RGBAf::MediumPurple           = RGBAf::fromBytes(147, 112, 219);
// Has some green, 51 or about 0.2, unlike DarkBlue and NavyBlue, which are pure blue at 200 and
// 128.
inline constexpr RGBAf RGBAf::MidnightBlue           = RGBAf::fromBytes(  0,  51, 102);
inline constexpr RGBAf RGBAf::MintGreen              = RGBAf::fromBytes(152, 255, 152);
inline constexpr RGBAf RGBAf::MossGreen              = RGBAf::fromBytes(173, 223, 173);
inline constexpr RGBAf RGBAf::MountbattenPink        = RGBAf::fromBytes(153, 122, 141);
inline constexpr RGBAf RGBAf::Mustard                = RGBAf::fromBytes(255, 219,  88);
inline constexpr RGBAf RGBAf::NavajoWhite            = RGBAf::fromBytes(255, 222, 173);
inline constexpr RGBAf RGBAf::NavyBlue               = RGBAf::fromBytes(  0,   0, 128);
inline constexpr RGBAf RGBAf::Ochre                  = RGBAf::fromBytes(204, 119,  34);
inline constexpr RGBAf RGBAf::OldGold                = RGBAf::fromBytes(207, 181,  59);
inline constexpr RGBAf RGBAf::OldLace                = RGBAf::fromBytes(253, 245, 230);
inline constexpr RGBAf RGBAf::OldLavender            = RGBAf::fromBytes(121, 104, 120);
inline constexpr RGBAf RGBAf::OldRose                = RGBAf::fromBytes(192, 128, 129);
inline constexpr RGBAf RGBAf::Olive                  = RGBAf::fromBytes(128, 128,   0);
inline constexpr RGBAf RGBAf::OliveDrab              = RGBAf::fromBytes(107, 142,  35);
inline constexpr RGBAf RGBAf::Orange                 = RGBAf::fromBytes(255, 127,   0);
inline constexpr RGBAf RGBAf::OrangePeel             = RGBAf::fromBytes(255, 160,   0);
inline constexpr RGBAf RGBAf::Orchid                 = RGBAf::fromBytes(218, 112, 214);
inline constexpr RGBAf RGBAf::PapayaWhip             = RGBAf::fromBytes(255, 239, 213);
inline constexpr RGBAf RGBAf::PastelGreen            = RGBAf::fromBytes(119, 221, 119);
inline constexpr RGBAf RGBAf::PastelPink             = RGBAf::fromBytes(255, 209, 220);
inline constexpr RGBAf RGBAf::Peach                  = RGBAf::fromBytes(255, 229, 180);
inline constexpr RGBAf RGBAf::PeachOrange            = RGBAf::fromBytes(255, 204, 153);
inline constexpr RGBAf RGBAf::PeachYellow            = RGBAf::fromBytes(250, 223, 173);
inline constexpr RGBAf RGBAf::Pear                   = RGBAf::fromBytes(209, 226,  49);
// Repeats the bytes of LavenderBlue, 204, 204, 255, which become about 0.8, 0.8 and 1.0.
inline constexpr RGBAf RGBAf::Periwinkle             = RGBAf::fromBytes(204, 204, 255);
inline constexpr RGBAf RGBAf::PersianBlue            = RGBAf::fromBytes( 28,  57, 187);
inline constexpr RGBAf RGBAf::PersianGreen           = RGBAf::fromBytes(  0, 166, 147);
inline constexpr RGBAf RGBAf::PersianIndigo          = RGBAf::fromBytes( 50,  18, 122);
inline constexpr RGBAf RGBAf::PersianPink            = RGBAf::fromBytes(247, 127, 190);
inline constexpr RGBAf RGBAf::PersianRed             = RGBAf::fromBytes(204,  51,  51);
inline constexpr RGBAf RGBAf::PersianRose            = RGBAf::fromBytes(254,  40, 162);
// Red is a single step, about 0.0039216. Converted back it is 1 again rather than 0, the smallest
// case of the lossless round trip.
inline constexpr RGBAf RGBAf::PineGreen              = RGBAf::fromBytes(  1, 121, 111);
inline constexpr RGBAf RGBAf::Pink                   = RGBAf::fromBytes(255, 192, 203);
inline constexpr RGBAf RGBAf::PinkOrange             = RGBAf::fromBytes(255, 153, 102);
inline constexpr RGBAf RGBAf::Pomegranate            = RGBAf::fromBytes(243,  71,  35);
inline constexpr RGBAf RGBAf::PowderBlue             = RGBAf::fromBytes(176, 224, 230);
inline constexpr RGBAf RGBAf::Puce                   = RGBAf::fromBytes(204, 136, 153);
inline constexpr RGBAf RGBAf::PrussianBlue           = RGBAf::fromBytes(  0,  49,  83);
inline constexpr RGBAf RGBAf::Pumpkin                = RGBAf::fromBytes(255, 117,  24);
inline constexpr RGBAf RGBAf::Purple                 = RGBAf::fromBytes(102,   0, 153);
inline constexpr RGBAf RGBAf::RawUmber               = RGBAf::fromBytes(115,  74,  18);
inline constexpr RGBAf RGBAf::Red                    = RGBAf::fromBytes(255,   0,   0);
inline constexpr RGBAf RGBAf::RedViolet              = RGBAf::fromBytes(199,  21, 133);
inline constexpr RGBAf RGBAf::RobinEggBlue           = RGBAf::fromBytes(  0, 204, 204);
inline constexpr RGBAf RGBAf::Rose                   = RGBAf::fromBytes(255,   0, 127);
inline constexpr RGBAf RGBAf::RoyalBlue              = RGBAf::fromBytes( 65, 105, 225);
inline constexpr RGBAf RGBAf::Russet                 = RGBAf::fromBytes(128,  70,  27);
inline constexpr RGBAf RGBAf::Rust                   = RGBAf::fromBytes(183,  65,  14);
inline constexpr RGBAf RGBAf::SafetyOrange           = RGBAf::fromBytes(255, 102,   0);
inline constexpr RGBAf RGBAf::Saffron                = RGBAf::fromBytes(244, 196,  48);
inline constexpr RGBAf RGBAf::Sapphire               = RGBAf::fromBytes(  8,  37, 103);
inline constexpr RGBAf RGBAf::Salmon                 = RGBAf::fromBytes(255, 140, 105);
inline constexpr RGBAf RGBAf::SandyBrown             = RGBAf::fromBytes(244, 164,  96);
inline constexpr RGBAf RGBAf::Sangria                = RGBAf::fromBytes(146,   0,  10);
inline constexpr RGBAf RGBAf::Scarlet                = RGBAf::fromBytes(255,  36,   0);
// One step of green above Gold, 216 against 215, or about 0.8470588 against 0.8431373.
inline constexpr RGBAf RGBAf::SchoolBusYellow        = RGBAf::fromBytes(255, 216,   0);
inline constexpr RGBAf RGBAf::SeaGreen               = RGBAf::fromBytes( 46, 139,  87);
inline constexpr RGBAf RGBAf::Seashell               = RGBAf::fromBytes(255, 245, 238);
inline constexpr RGBAf RGBAf::SelectiveYellow        = RGBAf::fromBytes(255, 186,   0);
inline constexpr RGBAf RGBAf::Sepia                  = RGBAf::fromBytes(112,  66,  20);
inline constexpr RGBAf RGBAf::ShockingPink           = RGBAf::fromBytes(252,  15, 192);
// 192 becomes about 0.7529412 in r, g and b, a lighter neutral than Grey.
inline constexpr RGBAf RGBAf::Silver                 = RGBAf::fromBytes(192, 192, 192);
inline constexpr RGBAf RGBAf::SlateGrey              = RGBAf::fromBytes(112, 128, 144);
inline constexpr RGBAf RGBAf::Smalt                  = RGBAf::fromBytes(  0,  51, 153);
inline constexpr RGBAf RGBAf::SpringGreen            = RGBAf::fromBytes(  0, 255, 127);
inline constexpr RGBAf RGBAf::SteelBlue              = RGBAf::fromBytes( 70, 130, 180);
inline constexpr RGBAf RGBAf::SwampGreen             = RGBAf::fromBytes(172, 183, 142);
inline constexpr RGBAf RGBAf::Tan                    = RGBAf::fromBytes(210, 180, 140);
inline constexpr RGBAf RGBAf::Tangerine              = RGBAf::fromBytes(255, 204,   0);
inline constexpr RGBAf RGBAf::Taupe                  = RGBAf::fromBytes( 72,  60,  50);
inline constexpr RGBAf RGBAf::TeaGreen               = RGBAf::fromBytes(208, 240, 192);
inline constexpr RGBAf RGBAf::Teal                   = RGBAf::fromBytes(  0, 128, 128);
inline constexpr RGBAf RGBAf::Tawny                  = RGBAf::fromBytes(205,  87,   0);
inline constexpr RGBAf RGBAf::TerraCotta             = RGBAf::fromBytes(226, 114,  91);
inline constexpr RGBAf RGBAf::Thistle                = RGBAf::fromBytes(216, 191, 216);
inline constexpr RGBAf RGBAf::Turquoise              = RGBAf::fromBytes( 48, 213, 200);
inline constexpr RGBAf RGBAf::Ultramarine            = RGBAf::fromBytes( 18,  10, 143);
// Two steps of green below InternationalOrange, 77 against 79, with the same red and blue.
inline constexpr RGBAf RGBAf::Vermilion              = RGBAf::fromBytes(255,  77,   0);
inline constexpr RGBAf RGBAf::Violet                 = RGBAf::fromBytes(139,   0, 255);
inline constexpr RGBAf RGBAf::VioletEggplant         = RGBAf::fromBytes(153,  17, 153);
inline constexpr RGBAf RGBAf::Viridian               = RGBAf::fromBytes( 64, 130, 109);
inline constexpr RGBAf RGBAf::Wheat                  = RGBAf::fromBytes(245, 222, 179);
inline constexpr RGBAf RGBAf::White                  = RGBAf::fromBytes(255, 255, 255);
inline constexpr RGBAf RGBAf::Wisteria               = RGBAf::fromBytes(201, 160, 220);
// Yellow times Magenta keeps only the red they share, with alpha 1, and equals Red.
inline constexpr RGBAf RGBAf::Yellow                 = RGBAf::fromBytes(255, 255,   0);
inline constexpr RGBAf RGBAf::Zinnwaldite            = RGBAf::fromBytes(235, 194, 175);
