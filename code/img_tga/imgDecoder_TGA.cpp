// TGA decoding: header, colour map, then plain or run-length pixel data,
// every read checked against the content.
#include "img_tga/imgDecoder_TGA.h"

#include <cstring>

namespace img {

HX_CLASS_IMPL_EX(Decoder_TGA, "Decoder_TGA", &img::s_typeInfo, &Decoder::s_typeInfo, HX_ALLOC, 4) {}

namespace {

inline uint32_t u16le(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }

// 5-5-5 (bit 15 dropped) to R, G, B; channels take the top of the byte.
inline void from555(uint32_t v, uint8_t* out) {
  out[0] = uint8_t(((v >> 10) & 31) << 3);
  out[1] = uint8_t(((v >> 5) & 31) << 3);
  out[2] = uint8_t((v & 31) << 3);
}

// One stored pixel (or map entry) of `stored` bytes to the record's layout.
inline void convertPixel(const uint8_t* in, uint8_t* out, uint32_t stored, bool alpha4) {
  switch (stored) {
    case 1: out[0] = in[0]; break;
    case 2: {
      const uint32_t v = u16le(in);
      if (alpha4) {
        out[0] = uint8_t(((v >> 8) & 15) << 4);
        out[1] = uint8_t(((v >> 4) & 15) << 4);
        out[2] = uint8_t((v & 15) << 4);
        out[3] = uint8_t(((v >> 12) & 15) << 4);
      } else {
        from555(v, out);
      }
      break;
    }
    case 3: out[0] = in[2], out[1] = in[1], out[2] = in[0]; break;
    default: out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3]; break;
  }
}

// Where stored pixel k goes: rows fill left to right, the first stored row
// at the top with descriptor bit 5, else at the bottom.
struct Placer {
  uint8_t* data;
  uint32_t width, height, pitch, bytes;
  bool topDown;
  uint8_t* at(uint64_t k) const {
    const uint32_t row = uint32_t(k / width), col = uint32_t(k % width);
    return data + uint64_t(topDown ? row : height - 1 - row) * pitch + uint64_t(col) * bytes;
  }
};

}  // namespace

bool Decoder_TGA::decode(Data* image, const uint8_t* bytes, uint32_t size) {
  if (!image || !bytes || size < 18) return false;
  const uint32_t idLength = bytes[0], mapType = bytes[1], type = bytes[2];
  const uint32_t firstEntry = u16le(bytes + 3), mapLength = u16le(bytes + 5), mapBits = bytes[7];
  const uint32_t width = u16le(bytes + 12), height = u16le(bytes + 14), depth = bytes[16];
  const bool alpha4 = (bytes[17] & 0x0F) == 4, topDown = (bytes[17] & 0x20) != 0;
  const bool rle = type >= 9;
  const uint32_t kind = rle ? type - 8 : type;  // 1 mapped, 2 true colour, 3 grey
  if (type == 0 || kind < 1 || kind > 3 || (rle && type > 11)) return false;
  if (!isSizeAllowed(width, height)) return false;
  uint64_t offset = 18 + uint64_t(idLength);
  if (size < offset) return false;

  const uint32_t stored = depth == 0 ? 1 : (depth + 7) / 8;
  const bool grey = kind == 3;
  if (stored > 4) return false;
  // Grey images of more than a byte, and indices wider than a byte, have no
  // reading here.
  if ((grey || kind == 1) && stored != 1) return false;
  const bool indexed = !grey && stored == 1;

  // Colour map: entries convert into a 256-entry palette from the first
  // index on; an indexed image needs one that fits.
  e_Format paletteFormat = FMT_NONE;
  if (mapType) {
    if (grey) return false;
    if (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
    const uint32_t entryBytes = mapBits == 32 ? 4 : mapBits == 24 ? 3 : 2;
    const uint64_t mapBytes = uint64_t(mapLength) * entryBytes;
    if (size < offset + mapBytes) return false;
    if (indexed) {
      if (firstEntry + mapLength > 256) return false;
      const uint32_t palBytes = mapBits == 32 ? 4 : 3;
      if (!image->reservePalette(256 * palBytes)) return false;
      std::memset(image->palette, 0, 256 * palBytes);
      for (uint32_t i = 0; i < mapLength; ++i)
        convertPixel(bytes + offset + uint64_t(i) * entryBytes, image->palette + (firstEntry + i) * palBytes,
                     entryBytes, false);
      paletteFormat = palBytes == 4 ? FMT_R8G8B8A8 : FMT_R8G8B8;
    }
    offset += mapBytes;
  } else if (indexed) {
    return false;  // indices with nothing to index
  }

  e_Format format;
  uint32_t recordBytes;
  if (grey) format = FMT_GRAY8, recordBytes = 1;
  else if (stored == 1) format = FMT_INDEXED8, recordBytes = 1;
  else if (stored == 2) format = alpha4 ? FMT_R8G8B8A8 : FMT_R8G8B8, recordBytes = alpha4 ? 4 : 3;
  else if (stored == 3) format = FMT_R8G8B8, recordBytes = 3;
  else format = FMT_R8G8B8A8, recordBytes = 4;

  const uint64_t pixels = uint64_t(width) * height;
  if (!image->reserveData(uint32_t(imageBytes(width, height, recordBytes)))) return false;
  const Placer place{image->data, width, height, width * recordBytes, recordBytes, topDown};
  const uint8_t* in = bytes + offset;
  const uint64_t left = size - offset;

  if (!rle) {
    if (left < pixels * stored) return false;
    for (uint32_t row = 0; row < height; ++row) {
      const uint8_t* src = in + uint64_t(row) * width * stored;
      uint8_t* dst = place.at(uint64_t(row) * width);
      if (stored == recordBytes && stored == 1) std::memcpy(dst, src, width);
      else
        for (uint32_t x = 0; x < width; ++x) convertPixel(src + uint64_t(x) * stored, dst + x * recordBytes, stored, alpha4);
    }
  } else {
    // Packets run across row ends; one that runs past the last pixel is cut
    // there, and data that ends before the image is full refuses it.
    uint64_t pos = 0, k = 0;
    while (k < pixels) {
      if (pos >= left) return false;
      const uint32_t header = in[pos++];
      uint64_t count = (header & 0x7F) + 1;
      if (count > pixels - k) count = pixels - k;
      if (header & 0x80) {
        if (left - pos < stored) return false;
        uint8_t pixel[4];
        convertPixel(in + pos, pixel, stored, alpha4);
        pos += stored;
        for (uint64_t i = 0; i < count; ++i) std::memcpy(place.at(k++), pixel, recordBytes);
      } else {
        const uint64_t raw = ((header & 0x7F) + 1) * uint64_t(stored);
        if (left - pos < count * stored) return false;
        for (uint64_t i = 0; i < count; ++i) convertPixel(in + pos + i * stored, place.at(k++), stored, alpha4);
        pos += raw < left - pos ? raw : left - pos;
      }
    }
  }
  image->setLevel0(width, height, width * recordBytes, format, paletteFormat);
  return true;
}

}  // namespace img
