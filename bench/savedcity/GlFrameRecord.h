// A recording of one frame's OpenGL ES 1.1 calls in the game's drawing
// context, as tw_glrecord (loaded into the game) writes it and
// bench_idlereplay replays it: the state the frame starts from, then every
// call of the frame in order, each draw with the vertices it read from its
// client arrays, and the pictures of the textures and framebuffers the frame
// uses. Calls that do not change what is drawn (queries, flushes) and
// uploads or copies into textures are kept as kinds of their own, counted by
// the replay and not made.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace glrec {

enum OpKind : uint32_t {
  kEnable,           // a: capability
  kDisable,          // a: capability
  kEnableClient,     // a: array
  kDisableClient,    // a: array
  kBlendFunc,        // a, b
  kTexEnv,           // a: pname, b: value
  kMatrixMode,       // a
  kLoadMatrix,       // f[16]
  kLoadIdentity,     //
  kOrtho,            // f[0..5]
  kViewport,         // a, b, c, d
  kScissor,          // a, b, c, d
  kClearColor,       // f[0..3]
  kClear,            // a: mask
  kColor,            // f[0..3]
  kBindTexture,      // a: recorded name
  kTexParameter,     // a: pname, b: value (the bound texture)
  kActiveTexture,    // a
  kBindFramebuffer,  // a: recorded name
  kDepthMask,        // a
  kCullFace,         // a
  kClearDepth,       // f[0]
  kDraw,             // a: mode, b: count; arrays[] point into the blob
  kUpload,           // a texture upload or copy (glTexImage2D, glTexSubImage2D, glCopyTexSubImage2D ...)
  kQuery,            // a glGet*, glIsEnabled, glIsTexture, glGetError
  kFinish,           // glFinish or glFlush
  kOther,            // any other call: a names it in kOtherNames
};

// The client arrays of a draw: vertex, colour, texture coordinate, normal.
enum ArrayIndex { kVertexArray, kColorArray, kTexCoordArray, kNormalArray, kArrayCount };

struct Array {
  uint32_t enabled = 0;
  int32_t size = 0;      // components
  uint32_t type = 0;     // GL type
  uint64_t offset = 0;   // into the blob, tightly packed (stride = size * type's bytes)
};

struct Op {
  uint32_t kind = kOther;
  uint32_t a = 0, b = 0, c = 0, d = 0;
  float f[16] = {};
  Array arrays[kArrayCount];
};

// A texture the frame samples or draws into: its levels' RGBA pictures
// (format, the internal format the game gave, RGB, RGBA, ALPHA ...).
struct Texture {
  uint32_t name = 0;
  uint32_t format = 0;
  int32_t minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0, generateMipmap = 0;
  struct Level {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
  };
  std::vector<Level> levels;
};

// A framebuffer other than the screen's that the frame binds, and the
// texture drawn into through it.
struct Framebuffer {
  uint32_t name = 0, texture = 0;
};

struct Frame {
  uint32_t screenFramebuffer = 0;  // the screen's framebuffer (the host's) in the recording
  uint32_t initialOps = 0;         // the first ops set the state the frame starts from
  std::vector<Op> ops;
  std::vector<uint8_t> blob;
  std::vector<Texture> textures;
  std::vector<Framebuffer> framebuffers;
};

constexpr uint32_t kMagic = 0x31434552u;  // "REC1"

namespace detail {
template <class T>
bool put(FILE* f, const T& v) {
  return std::fwrite(&v, sizeof v, 1, f) == 1;
}
template <class T>
bool get(FILE* f, T& v) {
  return std::fread(&v, sizeof v, 1, f) == 1;
}
inline bool putBytes(FILE* f, const std::vector<uint8_t>& v) {
  const uint64_t n = v.size();
  return put(f, n) && (n == 0 || std::fwrite(v.data(), 1, n, f) == n);
}
inline bool getBytes(FILE* f, std::vector<uint8_t>& v) {
  uint64_t n = 0;
  if (!get(f, n) || n > (uint64_t(1) << 32)) return false;
  v.resize(n);
  return n == 0 || std::fread(v.data(), 1, n, f) == n;
}
}  // namespace detail

inline bool save(const Frame& frame, const std::string& path) {
  using namespace detail;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = put(f, kMagic) && put(f, frame.screenFramebuffer) && put(f, frame.initialOps) && put(f, uint64_t(frame.ops.size()));
  for (const Op& op : frame.ops) ok = ok && put(f, op);
  ok = ok && putBytes(f, frame.blob) && put(f, uint64_t(frame.textures.size()));
  for (const Texture& t : frame.textures) {
    ok = ok && put(f, t.name) && put(f, t.format) && put(f, t.minFilter) && put(f, t.magFilter) && put(f, t.wrapS) &&
         put(f, t.wrapT) && put(f, t.generateMipmap) && put(f, uint64_t(t.levels.size()));
    for (const Texture::Level& l : t.levels) ok = ok && put(f, l.width) && put(f, l.height) && putBytes(f, l.rgba);
  }
  ok = ok && put(f, uint64_t(frame.framebuffers.size()));
  for (const Framebuffer& b : frame.framebuffers) ok = ok && put(f, b);
  return std::fclose(f) == 0 && ok;
}

inline bool load(Frame& frame, const std::string& path, std::string& error) {
  using namespace detail;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = path + " cannot be read";
    return false;
  }
  uint32_t magic = 0;
  uint64_t n = 0;
  bool ok = get(f, magic) && magic == kMagic && get(f, frame.screenFramebuffer) && get(f, frame.initialOps) && get(f, n) && n < (1u << 24);
  if (ok) frame.ops.resize(n);
  for (Op& op : frame.ops) ok = ok && get(f, op);
  ok = ok && getBytes(f, frame.blob) && get(f, n) && n < (1u << 16);
  if (ok) frame.textures.resize(n);
  for (Texture& t : frame.textures) {
    ok = ok && get(f, t.name) && get(f, t.format) && get(f, t.minFilter) && get(f, t.magFilter) && get(f, t.wrapS) &&
         get(f, t.wrapT) && get(f, t.generateMipmap) && get(f, n) && n < 32;
    if (ok) t.levels.resize(n);
    for (Texture::Level& l : t.levels)
      ok = ok && get(f, l.width) && get(f, l.height) && getBytes(f, l.rgba) &&
           l.rgba.size() == size_t(l.width) * size_t(l.height) * 4u;
  }
  ok = ok && get(f, n) && n < (1u << 16);
  if (ok) frame.framebuffers.resize(n);
  for (Framebuffer& b : frame.framebuffers) ok = ok && get(f, b);
  for (const Op& op : frame.ops)
    for (const Array& a : op.arrays)
      ok = ok && (!a.enabled || op.kind != kDraw || a.offset <= frame.blob.size());
  ok = ok && frame.initialOps <= frame.ops.size();
  std::fclose(f);
  if (!ok) error = path + " is not a whole frame recording";
  return ok;
}

}  // namespace glrec
