// The texture converter's three paths (32-bit, header-only 16-bit, 8-bit
// indexed) and the size rule they share.
#include "gfx/img/imgConverter_Texture.h"

#include <cstring>

#include "platform/log/logServer.h"

namespace img {

HX_CLASS_IMPL_EX(Converter_Texture, "Converter_Texture", &img::s_typeInfo, &Converter::s_typeInfo, HX_ALLOC, 4) {}

namespace {

uint32_t roundUpPow2(uint32_t v) {
  if (v == 0 || !(v & (v - 1))) return v;
  uint32_t p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

const char* nameOf(const img::Data* image) {
  const char* name = image ? File::getFilename(image->file) : nullptr;
  return name ? name : "";
}

// Whether an image's buffer holds `height` rows of `pitch` bytes, each at
// least `rowBytes` long.
bool holdsRows(const img::Data& image, uint64_t rowBytes) {
  return image.data && image.pitch >= rowBytes && uint64_t(image.pitch) * image.height <= image.dataSize;
}

// The checks every path makes before it writes: destination, source depth,
// alpha image, rectangle and source buffer. `depthOk` tells whether the
// source depth suits the path, `depthText` what the path wants.
bool checkRequest(const char* path, const Converter_Texture::Data& r, bool depthOk, const char* depthText,
                  bool alphaAllowed) {
  const char* name = nameOf(r.src);
  if (!r.dst) {
    TW_LOG_ERROR(":%s( ^B%s^^ ): ^RNo destination image specified.^^\f", path, name);
    return false;
  }
  if (!r.src || !depthOk) {
    TW_LOG_ERROR(":%s( ^B%s^^ ): ^R%s^^\f", path, name, depthText);
    return false;
  }
  if (r.alpha) {
    const char* alphaName = nameOf(r.alpha);
    if (!alphaAllowed) {
      TW_LOG_ERROR(":%s( ^B%s^^*^G%s^^ ): ^RAlpha is not allowed on an 8-bit image.^^\f",
                            path, name, alphaName);
      return false;
    }
    if (r.alpha->getBitsPerPixel() != 8) {
      TW_LOG_ERROR(":%s( ^B%s^^*^G%s^^ ): ^RAlpha is not an 8-bit image.^^\f", path,
                            name, alphaName);
      return false;
    }
    if (r.alpha->width != r.src->width || r.alpha->height != r.src->height) {
      TW_LOG_ERROR(
          ":%s( ^B%s^^*^G%s^^ ): ^RAlpha and RGB have different dimensions.^^\f", path, name,
          alphaName);
      return false;
    }
    if (r.src->data && !holdsRows(*r.alpha, r.alpha->width)) {
      TW_LOG_ERROR(":%s( ^B%s^^*^G%s^^ ): ^RAlpha image has no pixels.^^\f", path,
                            name, alphaName);
      return false;
    }
  }
  // A source with pixels has an allowed size, and a rectangle of at least
  // one pixel that starts inside it; rows and columns past the source's edge
  // repeat the last ones.
  if (r.src->data && !isSizeAllowed(r.src->width, r.src->height)) {
    TW_LOG_ERROR(":%s( ^B%s^^ ): ^RSource of %u x %u pixels is empty or too large.^^\f",
                          path, name, r.src->width, r.src->height);
    return false;
  }
  const bool empty = r.x1 <= r.x0 || r.y1 <= r.y0;
  const bool badRect = r.x1 < r.x0 || r.y1 < r.y0 ||
                       (r.src->data && (empty || r.x0 >= r.src->width || r.y0 >= r.src->height));
  if (badRect || (r.src->data && !holdsRows(*r.src, uint64_t(r.src->width) * r.src->getBytesPerPixel()))) {
    TW_LOG_ERROR(":%s( ^B%s^^ ): ^RRectangle %u,%u-%u,%u is outside the image.^^\f",
                          path, name, r.x0, r.y0, r.x1, r.y1);
    return false;
  }
  return true;
}

// Result size with the size limit; false (logged) when it is too large.
bool sizeFor(const char* path, const Converter_Texture::Data& r, uint32_t bytesPerPixel, uint32_t& w, uint32_t& h) {
  Converter_Texture::resultSize(r, w, h);
  if (w && h && imageBytes(w, h, bytesPerPixel) == 0) {
    TW_LOG_ERROR(":%s( ^B%s^^ ): ^RResult of %u x %u is too large.^^\f", path,
                          nameOf(r.src), w, h);
    return false;
  }
  return true;
}

}  // namespace

void Converter_Texture::resultSize(const Data& r, uint32_t& width, uint32_t& height) {
  width = r.x1 > r.x0 ? r.x1 - r.x0 : 0;
  height = r.y1 > r.y0 ? r.y1 - r.y0 : 0;
  if (r.pow2) {
    width = roundUpPow2(width);
    height = roundUpPow2(height);
  }
  if (r.square) width = height = width > height ? width : height;
}

bool Converter_Texture::convert(Converter::Data* request) {
  if (!request || request->getConverterClass() != getClass()) return false;
  const Data& r = *static_cast<Data*>(request);
  MutexLock lock(m_mutex);
  m_layout = Layout();
  _resetLayout(m_layout, r);
  return _convertRequest(r, m_layout);
}

void Converter_Texture::_resetLayout(Layout& layout, const Data&) { layout = Layout(); }

bool Converter_Texture::_convertRequest(const Data& request, const Layout& layout) {
  return _convertGeneric32(request, layout);
}

bool Converter_Texture::_convertGeneric32(const Data& r, Layout l) const {
  const uint32_t srcBits = r.src ? r.src->getBitsPerPixel() : 0;
  if (!checkRequest("_convertGeneric32", r, srcBits == 8 || srcBits == 24 || srcBits == 32,
                    "RGBA should be 8, 24 or 32 bit.", true))
    return false;
  const img::Data& src = *r.src;
  const bool withAlpha = r.alpha || src.hasAlpha();
  // A layout whose alpha comes first loses its alpha byte.
  if (!withAlpha && !r.force32 && l.oA == 0) {
    --l.oR;
    --l.oG;
    --l.oB;
  }
  const bool out24 = !withAlpha && srcBits == 24 && !r.force32;
  const uint32_t bpp = out24 ? 3 : 4;
  uint32_t w, h;
  if (!sizeFor("_convertGeneric32", r, bpp, w, h)) return false;
  img::Data& dst = *r.dst;
  dst.width = w;
  dst.height = h;
  if (out24) dst.format = (src.format == FMT_B8G8R8) != bool(r.swapRB) ? FMT_B8G8R8 : FMT_R8G8B8;
  else dst.format = (src.format == FMT_B8G8R8A8) != bool(r.swapRB) ? FMT_B8G8R8A8 : FMT_R8G8B8A8;
  dst.pitch = w * bpp;
  if (!src.data) return true;  // a dynamic texture: its header only
  if (!dst.reserveData(dst.pitch * h)) return false;
  if (w == 0 || h == 0) return true;

  // 8-bit sources: grey, or indices into 3- or 4-byte entries (entries past
  // the palette read as black).
  const bool grey = srcBits == 8 && src.isGrayscale();
  const uint32_t entryBytes = src.getBytesPerPaletteEntry();
  const uint32_t entries = srcBits == 8 && !grey && src.palette && (entryBytes == 3 || entryBytes == 4)
                               ? src.paletteSize / entryBytes
                               : 0;
  static const uint8_t kBlack[4] = {0, 0, 0, 0};
  const bool paletteAlpha = entries && entryBytes == 4 && withAlpha;
  const uint32_t srcBpp = srcBits / 8;
  const bool invertAlpha = r.alpha && !r.alpha->isGrayscale();
  const int sr = r.swapRB ? 2 : 0, sb = r.swapRB ? 0 : 2;
  // Pixels that keep their bytes (same size, identity layout, no swap, own
  // or no alpha) are copied a row span at a time.
  const bool verbatim = srcBpp == bpp && !r.swapRB && !r.alpha && l.oR == 0 && l.oG == 1 && l.oB == 2 &&
                        (bpp == 3 || (l.oA == 3 && withAlpha));

  for (uint32_t row = 0; row < h; ++row) {
    uint8_t* out = dst.data + uint64_t(row) * dst.pitch;
    const uint32_t sy = r.y0 + row;
    if (sy >= src.height) {  // padding below: the previous row again
      std::memcpy(out, out - dst.pitch, dst.pitch);
      continue;
    }
    const uint8_t* in = src.data + uint64_t(sy) * src.pitch;
    const uint8_t* alphaRow = r.alpha ? r.alpha->data + uint64_t(sy) * r.alpha->pitch : nullptr;
    uint32_t c = 0;
    if (verbatim) {
      c = src.width - r.x0 < w ? src.width - r.x0 : w;
      std::memcpy(out, in + uint64_t(r.x0) * bpp, uint64_t(c) * bpp);
      out += uint64_t(c) * bpp;
    }
    for (; c < w; ++c, out += bpp) {
      const uint32_t sx = r.x0 + c;
      if (sx >= src.width) {  // padding right: the previous pixel again
        std::memcpy(out, out - bpp, bpp);
        continue;
      }
      const uint8_t* p = in + uint64_t(sx) * srcBpp;
      int a = -1;
      if (srcBpp == 1) {
        if (grey) {
          out[l.oR] = out[l.oG] = out[l.oB] = *p;
        } else {
          const uint8_t* e = *p < entries ? src.palette + *p * entryBytes : kBlack;
          out[l.oR] = e[0];
          out[l.oG] = e[1];
          out[l.oB] = e[2];
          if (paletteAlpha) a = e[3];
        }
      } else {
        out[l.oR] = p[sr];
        out[l.oG] = p[1];
        out[l.oB] = p[sb];
      }
      if (bpp == 4) {
        if (a < 0) {
          if (!withAlpha) a = 255;
          else if (alphaRow) a = invertAlpha ? 255 - alphaRow[sx] : alphaRow[sx];
          else a = srcBpp == 4 ? p[3] : 255;
        }
        out[l.oA] = uint8_t(a);
      }
    }
  }
  return true;
}

bool Converter_Texture::_convertGeneric16(const Data& r, Layout l) const {
  if (!checkRequest("_convertGeneric16", r, r.src && r.src->getBitsPerPixel() == 16, "Src Color should be 16-bit.",
                    true))
    return false;
  (void)l;  // the layout applies to 16-bit pixels once they are written
  uint32_t w, h;
  if (!sizeFor("_convertGeneric16", r, 2, w, h)) return false;
  r.dst->width = w;
  r.dst->height = h;
  r.dst->format = r.src->format;
  r.dst->pitch = w * 2;
  if (r.src->data) {
    TW_LOG_ERROR(
        "^B%s^^: ^RNon dynamic 16-bit textures is currently not "
        "supported.^^\f",
        nameOf(r.src));
    return false;
  }
  return true;
}

bool Converter_Texture::_convertPalettized8(const Data& r, Layout l) const {
  if (!checkRequest("_convertPalettized8", r, r.src && r.src->getBitsPerPixel() == 8, "Src Color should be 8-bit.",
                    false))
    return false;
  const img::Data& src = *r.src;
  const uint32_t entryBytes = src.getBytesPerPaletteEntry();
  if (src.data && (!src.palette || (entryBytes != 3 && entryBytes != 4))) {
    TW_LOG_ERROR("^B%s^^: ^RSrc has no palette.^^\f",
                          nameOf(r.src));
    return false;
  }
  uint32_t w, h;
  if (!sizeFor("_convertPalettized8", r, 1, w, h)) return false;
  img::Data& dst = *r.dst;
  dst.width = w;
  dst.height = h;
  dst.format = FMT_INDEXED8;
  dst.pitch = w;
  dst.paletteFormat = r.swapRB ? FMT_B8G8R8A8 : FMT_R8G8B8A8;
  if (!src.data) return true;
  if (!dst.reservePalette(1024)) return false;
  const uint32_t entries = src.paletteSize / entryBytes;
  for (uint32_t i = 0; i < 256; ++i) {
    uint8_t* e = dst.palette + 4 * i;
    if (i >= entries) {
      std::memset(e, 0, 4);
      continue;
    }
    // Entries follow the palette format: blue first when swapped.
    const uint8_t* s = src.palette + i * entryBytes;
    e[0] = s[r.swapRB ? 2 : 0];
    e[1] = s[1];
    e[2] = s[r.swapRB ? 0 : 2];
    e[3] = entryBytes == 4 ? s[3] : 255;
  }
  const uint32_t front = l.paletteInFront ? 1024 : 0;
  if (!dst.reserveData(front + dst.pitch * h)) return false;
  if (front) std::memcpy(dst.data, dst.palette, 1024);
  uint8_t* rows = dst.data + front;
  for (uint32_t row = 0; row < h; ++row) {
    uint8_t* out = rows + uint64_t(row) * w;
    const uint32_t sy = r.y0 + row;
    if (sy >= src.height) {
      if (row) std::memcpy(out, out - w, w);
      continue;
    }
    const uint8_t* in = src.data + uint64_t(sy) * src.pitch + r.x0;
    const uint32_t have = src.width - r.x0;  // at least 1: the rectangle starts inside
    const uint32_t n = have < w ? have : w;
    std::memcpy(out, in, n);
    if (n < w) std::memset(out + n, in[n - 1], w - n);
  }
  return true;
}

}  // namespace img
