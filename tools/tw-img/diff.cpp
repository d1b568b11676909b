// tw-img diff A B --tolerance T --max-pixels P [--skip X,Y,W,H]...: the
// comparison the golden tests make. Both images are read through the image
// processor and compared as RGBA (a missing alpha reads 255, grey gives its
// level in red, green and blue); a pixel differs when one of its channels
// differs by more than T; pixels inside a skipped rectangle (a part of the
// picture that moves with the frame a run reached it on) are not compared.
// Same size and at most P differing pixels pass (0); a difference fails (1);
// bad arguments or unreadable files give 2.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/img/imgData.h"
#include "gfx/img/imgProcessor.h"
#include "platform/file/File.h"
#include "../tool_image_diff.h"

namespace {

bool parseCount(const char* text, unsigned long max, unsigned long& out) {
  if (!text || !*text || *text == '-' || *text == '+') return false;
  char* end = nullptr;
  errno = 0;
  const unsigned long n = std::strtoul(text, &end, 10);
  if (*end || errno || n > max) return false;
  out = n;
  return true;
}

// "X,Y,W,H", each 0 to 65535.
bool parseRect(const char* text, twImageRect& out) {
  unsigned v[4];
  int used = 0;
  if (!text || std::sscanf(text, "%5u,%5u,%5u,%5u%n", &v[0], &v[1], &v[2], &v[3], &used) != 4 || text[used]) return false;
  for (unsigned n : v)
    if (n > 65535) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool read(img::Processor* proc, const char* path, img::Data& image) {
  if (!proc->decode(&image, File::registerFilename(path, false), nullptr) || !image.data) {
    std::fprintf(stderr, "tw-img: cannot read %s\n", path);
    return false;
  }
  if (!twImageHasPlainPixels(image)) {
    std::fprintf(stderr, "tw-img: %s has no plain pixels to compare\n", path);
    return false;
  }
  return true;
}

}  // namespace

int twImgDiff(img::Processor* proc, int argc, char** argv) {
  const char* a = nullptr;
  const char* b = nullptr;
  unsigned long tolerance = 0, maxPixels = 0;
  std::vector<twImageRect> skip;
  bool ok = true;
  for (int i = 0; i < argc && ok; ++i) {
    if (std::strcmp(argv[i], "--tolerance") == 0) ok = i + 1 < argc && parseCount(argv[++i], 255, tolerance);
    else if (std::strcmp(argv[i], "--max-pixels") == 0) ok = i + 1 < argc && parseCount(argv[++i], 0xFFFFFFFFul, maxPixels);
    else if (std::strcmp(argv[i], "--skip") == 0) {
      twImageRect r{};
      ok = i + 1 < argc && parseRect(argv[++i], r);
      skip.push_back(r);
    } else if (argv[i][0] != '-' && !a) a = argv[i];
    else if (argv[i][0] != '-' && !b) b = argv[i];
    else ok = false;
  }
  if (!ok || !a || !b) {
    std::fprintf(stderr, "usage: tw-img diff A B [--tolerance T (0 to 255)] [--max-pixels P] [--skip X,Y,W,H]...\n");
    return 2;
  }
  img::Data left, right;
  if (!read(proc, a, left) || !read(proc, b, right)) return 2;
  if (left.width != right.width || left.height != right.height) {
    std::printf("tw-img: %s is %u x %u, %s is %u x %u\n", a, left.width, left.height, b, right.width, right.height);
    return 1;
  }
  int largest = 0;
  const unsigned long differing = twImageDifferingPixels(left, right, static_cast<int>(tolerance), 4, &largest,
                                                         skip.data(), static_cast<int>(skip.size()));
  std::printf("tw-img: %lu pixels differ by more than %lu (largest difference %d, at most %lu allowed)\n", differing,
              tolerance, largest, maxPixels);
  return differing <= maxPixels ? 0 : 1;
}
