// tw-img: what the image processor reads in a file (decoder, format, size,
// pitch, palette, levels), and conversion of a file through the processor,
// its converters and encoders (PVR expanded; each level writable).
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/img/imgConverter_Mipmap.h"
#include "gfx/img/imgConverter_Texture.h"
#include "gfx/img/imgDecoder.h"
#include "gfx/img/imgEncoder.h"
#include "gfx/img/imgProcessor.h"
#include "img_jpg/imgEncoder_JPG.h"
#include "platform/file/File.h"
#include "platform/log/logClient.h"
#include "platform/log/logServer.h"
#include "platform/reflect/Namespace.h"
#include "../tool_help.h"

// tw-img texture FILE (texture.cpp).
int twImgTexture(const char* path);
// tw-img diff A B --tolerance T --max-pixels P (diff.cpp).
int twImgDiff(img::Processor* proc, int argc, char** argv);

namespace {

// Goes to stderr by default, for a bad command line; main passes stdout when help was asked for,
// so that text can be piped.
void usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: tw-img info FILE\n"
               "       tw-img convert IN OUT [--pow2] [--square] [--mips] [--swap]\n"
               "       tw-img texture FILE   (the texture the OpenGL ES device makes of it)\n"
               "       tw-img diff A B [--tolerance T] [--max-pixels P] [--skip X,Y,W,H]...   (0 when they match)\n"
               "  convert writes OUT by its extension (png, jpg); with --mips each further\n"
               "  level i is written beside it as OUT's name with \".mip<i>\" before the extension\n");
}

// nameOf can return null for a value that has no name; the fallback keeps a null pointer out of
// the printf calls that print the result with %s.
const char* formatName(img::e_Format f) {
  const char* n = img::cvt_e_Format.nameOf(f);
  return n ? n : "none";
}

// Decodes a file, expanding device-only formats into plain pixels.
bool load(img::Processor* proc, const char* path, img::Data& image, img::Decoder** used, bool expand) {
  // Failures are reported here, so callers just return. The decoder pointer is optional: info
  // passes one to print the decoder's class, convert passes null.
  if (!proc->decode(&image, File::registerFilename(path, false), used)) {
    std::fprintf(stderr, "tw-img: cannot read %s\n", path);
    return false;
  }
  if (expand && image.isAPISpecific()) {
    img::Data plain;
    if (!proc->convertGeneric(&plain, &image)) {
      std::fprintf(stderr, "tw-img: cannot expand %s (%s)\n", path, formatName(image.format));
      return false;
    }
    // The swap hands the expanded pixels to the caller's image and leaves the device-format ones
    // in the local, which goes out of scope here.
    image.swap(plain);
  }
  return true;
}

int info(img::Processor* proc, const char* path) {
  img::Data image;
  img::Decoder* used = nullptr;
  // Loaded without expansion, so the format, pitch and levels printed are those the decoder gave,
  // even for a device-only format.
  if (!load(proc, path, image, &used, false)) return 1;
  std::printf("file     %s\ndecoder  %s\nformat   %s\nsize     %u x %u\npitch    %u\n", path,
              used->getClass()->getScopedName(), formatName(image.format), image.width, image.height, image.pitch);
  // paletteSize is in bytes, so the entry count is a division: 1024 bytes at 4 bytes an entry give
  // 256 entries. An entry size of 0 prints 0 instead of dividing by it.
  if (image.hasPalette())
    std::printf("palette  %s, %u entries\n", formatName(image.paletteFormat),
                image.getBytesPerPaletteEntry() ? image.paletteSize / image.getBytesPerPaletteEntry() : 0);
  else
    std::printf("palette  none\n");
  // mipCount leaves out level 0, hence the + 1 here and the loop below starting at 1. A level
  // without data is listed with 0 bytes.
  std::printf("levels   %u\n", image.mipCount + 1);
  for (uint32_t i = 1; i <= image.mipCount; ++i)
    std::printf("  level %u: %u x %u, %u bytes\n", i, image.getMipWidth(i), image.getMipHeight(i),
                image.getMipData(i) ? image.getMipDataSize(i) : 0);
  return 0;
}

// OUT with ".mip<i>" before its extension.
std::string levelName(const std::string& out, uint32_t level) {
  // A name without a dot gets the tag at its end: level 2 of "out" is "out.mip2", of "out.png" it
  // is "out.mip2.png".
  const size_t dot = out.rfind('.');
  const std::string tag = ".mip" + std::to_string(level);
  return dot == std::string::npos ? out + tag : out.substr(0, dot) + tag + out.substr(dot);
}

// Drops the fourth byte of every pixel of a 32-bit image, level 0 and every
// level, in place: R8G8B8A8 becomes R8G8B8 (B8G8R8A8 becomes B8G8R8).
void dropAlpha(img::Data& image) {
  if (image.getBytesPerPixel() != 4) return;
  for (uint32_t i = 0; i <= image.mipCount; ++i) {
    // The pitch is read before it is overwritten below, because the source rows still lie at the
    // old spacing.
    const uint32_t w = image.getMipWidth(i), h = image.getMipHeight(i), pitch = image.getMipPitch(i);
    uint8_t* data = image.getMipData(i);
    if (!data) continue;
    for (uint32_t y = 0; y < h; ++y) {
      const uint8_t* in = data + uint64_t(y) * pitch;
      uint8_t* out = data + uint64_t(y) * w * 3;
      // Packing in place works front to back because the write position never passes the read
      // position, given a pitch of at least w * 4. With w = 4 and pitch 16, pixel 1 of row 1 moves
      // from byte 20 to byte 15. The first pixels overlap their own target, so this must be
      // memmove, not memcpy.
      for (uint32_t x = 0; x < w; ++x) std::memmove(out + x * 3, in + x * 4, 3);
    }
    if (i) image.mips[i - 1].pitch = w * 3;
    else image.pitch = w * 3;
  }
  // Changed only after the loop, so the size and pitch queries above still see the four-byte
  // format.
  image.format = image.format == img::FMT_B8G8R8A8 ? img::FMT_B8G8R8 : img::FMT_R8G8B8;
}

int convert(img::Processor* proc, const char* in, const char* out, bool pow2, bool square, bool mips, bool swap) {
  // The encoder is chosen from OUT's name before anything is decoded, so an extension without an
  // encoder ends the run early, with 2 like a usage error; later failures return 1.
  img::Encoder* encoder = proc->_guessEncoder(out);
  if (!encoder) {
    std::fprintf(stderr, "tw-img: no encoder for %s\n", out);
    return 2;
  }
  img::Data source, result;
  if (!load(proc, in, source, nullptr, true)) return 1;
  img::Converter_Texture::Data request;
  request.src = &source;
  request.dst = &result;
  request.x1 = source.width;
  request.y1 = source.height;
  request.pow2 = pow2;
  request.square = square;
  request.swapRB = swap;
  if (!proc->convert(&request)) {
    std::fprintf(stderr, "tw-img: cannot convert %s\n", in);
    return 1;
  }
  if (mips) {
    uint32_t levels = 0;
    // Counts halvings until both sides are at most 1, so the longer side decides: 256 x 64 gives 8
    // levels below level 0. The shorter side may shift down to 0 meanwhile, which does not stop
    // the loop.
    for (uint32_t w = result.width, h = result.height; w > 1 || h > 1; w >>= 1, h >>= 1) ++levels;
    // Must be set before the mipmap converter runs on this image; the writing loop below uses the
    // same count.
    result.mipCount = levels;
    img::Converter_Mipmap::Data m;
    m.image = &result;
    m.maxWidth = m.maxHeight = img::kMaxSide;
    if (!proc->convert(&m)) {
      std::fprintf(stderr, "tw-img: cannot build the levels of %s\n", in);
      return 1;
    }
  }
  // The texture converter gives 8-bit (grey, palette) sources 32-bit pixels;
  // JPEG holds no alpha, so its encoder takes them as RGB.
  if (hxIsA<img::Encoder_JPG>(encoder)) dropAlpha(result);
  if (!encoder->encode(&result, out)) return 1;
  for (uint32_t i = 1; i <= result.mipCount; ++i) {
    img::Data level;
    // Each level is copied into an image of its own as level 0, so the same encoder can write it
    // as a separate file. The pitch is kept, so one memcpy moves all rows, padding included.
    level.setLevel0(result.getMipWidth(i), result.getMipHeight(i), result.getMipPitch(i), result.format, img::FMT_NONE);
    if (!level.reserveData(result.getMipPitch(i) * result.getMipHeight(i))) return 1;
    std::memcpy(level.data, result.getMipData(i), result.getMipPitch(i) * result.getMipHeight(i));
    // A failure here leaves OUT and the levels before this one on disk.
    if (!encoder->encode(&level, levelName(out, i).c_str())) return 1;
  }
  std::printf("%s: %s %u x %u, %u level(s)\n", out, formatName(result.format), result.width, result.height,
              result.mipCount + 1);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Checked before the log, the file layer or the processor is started, so help needs no cleanup.
  if (twToolAsksForHelp(argc, argv)) {
    usage(stdout);
    return 0;
  }
  static logClient_stderr s_stderrLog;
  logServer::s_setLogLevel(logServer::LEVEL_WARNING);
  Namespace::initialize();
  if (!File::initialize(false)) {
    std::fprintf(stderr, "tw-img: cannot start the file layer\n");
    return 2;
  }
  if (argc == 3 && std::strcmp(argv[1], "texture") == 0) {
    // The graphics module owns the processor it brings up: none is held here.
    const int result = twImgTexture(argv[2]);
    File::shutdown();
    return result;
  }
  img::Processor* proc = img::Processor::s_instance();
  if (!proc) {
    std::fprintf(stderr, "tw-img: cannot start the image processor\n");
    return 2;
  }
  // Stays 2 for an unknown command, a wrong argument count or an unknown convert option.
  int result = 2;
  if (argc == 3 && std::strcmp(argv[1], "info") == 0) {
    result = info(proc, argv[2]);
  } else if (argc >= 2 && std::strcmp(argv[1], "diff") == 0) {
    // Passes on what follows the word "diff", so A is argv[0] there and the count may be 0.
    result = twImgDiff(proc, argc - 2, argv + 2);
  } else if (argc >= 4 && std::strcmp(argv[1], "convert") == 0) {
    bool pow2 = false, square = false, mips = false, swap = false, ok = true;
    // IN and OUT are taken by position, so options come after them, in any order. One unknown
    // option prints the usage and nothing is converted.
    for (int i = 4; i < argc; ++i) {
      if (std::strcmp(argv[i], "--pow2") == 0) pow2 = true;
      else if (std::strcmp(argv[i], "--square") == 0) square = true;
      else if (std::strcmp(argv[i], "--mips") == 0) mips = true;
      else if (std::strcmp(argv[i], "--swap") == 0) swap = true;
      else ok = false;
    }
    if (ok) result = convert(proc, argv[2], argv[3], pow2, square, mips, swap);
    else usage();
  } else {
    usage();
  }
  // Shut down in the reverse of the starting order: the processor first, then the file layer.
  proc->destroy();
  File::shutdown();
  return result;
}
