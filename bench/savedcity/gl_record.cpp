// tw_glrecord: loaded into the game (LD_PRELOAD), it records one frame of
// the OpenGL ES calls the game makes in its drawing context into the file
// TW_GL_RECORD names (GlFrameRecord.h), with a line a function and its
// calls in that frame into TW_GL_RECORD.calls, and the time of each present
// after it (milliseconds of the steady clock, a line each) into
// TW_GL_RECORD.swaps. The frame recorded is the one
// after the first screenshot the game reads back (an input script's
// "screenshot" line): the game's contexts are the two SDL makes (the first
// draws, the second presents the screen texture and reads screenshots back),
// and a frame of the drawing context runs from the presenting context's
// hand-back to the next present. Each call goes on to the library's own
// function; the textures' sizes, formats and samplers are followed from the
// start, and the pictures of those the frame uses are read back when it ends.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GlFrameRecord.h"

namespace {

// Looks a function up with RTLD_NEXT, which searches only the libraries loaded after this one. A
// plain lookup of "glEnable" could find the wrapper defined below, which would then call itself
// without end.
template <class F>
F realFn(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
// Gives the library's own function behind a wrapper. Each use expands to its own lambda with its
// own static, so the lookup runs once at each place of use and later calls there only read the
// pointer. The recorder's own GL calls go through it too, which keeps them out of the frame.
#define REAL(fn)                                                   \
  ([] {                                                            \
    static const auto p = realFn<decltype(&::fn)>(#fn);            \
    return p;                                                      \
  }())

// What the last gl*Pointer call said of one array, plus its on/off flag. The vertices stay in the
// game's memory until Recorder::draw copies them, so the pointer is only kept here and not owned.
struct ClientArray {
  GLint size = 0;
  GLenum type = 0;
  GLsizei stride = 0;
  const void* pointer = nullptr;
  bool enabled = false;
};

// The state GL keeps for each context and the recorder has to know without asking. The wrappers
// update it whether or not a frame is being recorded, because a frame relies on pointers and
// bindings set long before it starts.
struct Ctx {
  GLenum unit = GL_TEXTURE0;
  GLuint bound[4] = {};
  // The framebuffer last bound through recBindFramebufferOES; recFramebufferTexture2DOES uses it
  // to know which one a texture is attached to.
  GLuint framebuffer = 0;
  ClientArray arrays[glrec::kArrayCount];
  // 4 is GL's own starting value, so uploads are read correctly even if the game never calls
  // glPixelStorei.
  GLint unpackAlignment = 4;
};

// What is known of one texture name. The sampler defaults are those GL gives a new texture, so a
// texture the game never sets parameters on is still saved with the right ones.
struct TexInfo {
  GLenum format = GL_RGBA;
  GLint minFilter = GL_NEAREST_MIPMAP_LINEAR, magFilter = GL_LINEAR, wrapS = GL_REPEAT, wrapT = GL_REPEAT;
  GLint generateMipmap = 0;
  // Mipmap level to its width and height. An ordered map, since finish() walks the levels upwards
  // from 0.
  std::map<int, std::pair<int, int>> levels;
  std::map<int, std::vector<uint8_t>> shadow;  // RGBA of the formats a framebuffer cannot read
};

// The stages are passed once, in this order: glReadPixels in the presenting context arms,
// SDL_GL_MakeCurrent to the drawing context starts the recording, and SDL_GL_MakeCurrent back to
// the presenting one ends it. Nothing leaves kDone, so a run records a single frame.
enum class Stage { kWaiting, kArmed, kRecording, kDone };

// All the state the wrappers share, reached through rec(). There is no lock around it.
struct Recorder {
  // Null when the variable is not set. Each change of stage tests it first, so without a path the
  // recorder stays in kWaiting and the calls are just passed on.
  const char* path = std::getenv("TW_GL_RECORD");
  Stage stage = Stage::kWaiting;
  SDL_GLContext engine = nullptr, present = nullptr, current = nullptr;
  std::map<SDL_GLContext, Ctx> contexts;
  std::map<GLuint, TexInfo> textures;
  std::map<GLuint, GLuint> attached;  // framebuffer -> colour texture
  // The first framebuffer name ever bound through recBindFramebufferOES is taken as the screen's;
  // screenKnown stops later bindings from replacing it.
  GLuint screenFramebuffer = 0;
  bool screenKnown = false;
  glrec::Frame frame;
  // Calls of the game by function name. It also counts the gl*Pointer calls, which have no entry
  // in frame.ops.
  std::map<std::string, int> calls;
  // Null until finish() opens it, which is what keeps SDL_GL_SwapWindow from timing presents
  // before the frame has been saved.
  FILE* swaps = nullptr;
  // The library's own framebuffer functions, caught when the game asks SDL_GL_GetProcAddress for
  // them. They are null until then, and readLevel gives up if one it tests for is missing.
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DOESPROC framebufferTexture2D = nullptr;
  PFNGLGENFRAMEBUFFERSOESPROC genFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSOESPROC deleteFramebuffers = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSOESPROC checkFramebufferStatus = nullptr;

  // Makes a fresh Ctx with GL's defaults the first time a context is seen.
  Ctx& ctx() { return contexts[current]; }
  // Both tests are needed: calls made while another context is current are not part of the drawing
  // context's frame.
  bool recording() const { return stage == Stage::kRecording && current == engine; }
  // The texture the next upload or parameter call of this context applies to. Units are folded
  // into the four slots of bound, so GL_TEXTURE0 + 1 reads slot 1 and GL_TEXTURE0 + 5 would read
  // slot 1 as well.
  GLuint boundTexture() {
    Ctx& c = ctx();
    return c.bound[(c.unit - GL_TEXTURE0) & 3];
  }

  // Counts the call and appends it to the frame. The reference points into frame.ops, so it is
  // good only until the next op is appended; fill in the floats or arrays at once.
  glrec::Op& op(glrec::OpKind kind, const char* name, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0,
                uint32_t d = 0) {
    ++calls[name];
    glrec::Op o;
    o.kind = kind;
    o.a = a, o.b = b, o.c = c, o.d = d;
    frame.ops.push_back(o);
    return frame.ops.back();
  }

  // A call of float arguments.
  void floats(glrec::OpKind kind, const char* name, std::initializer_list<float> values) {
    // The callers pass at most six values, well within Op::f, which also has to hold the 16 of a
    // matrix.
    if (!recording()) return;
    glrec::Op& o = op(kind, name);
    std::copy(values.begin(), values.end(), o.f);
  }

  // An array switched on or off.
  void clientState(GLenum array, bool on) {
    // The order must match the glrec array indices (kVertexArray, kColorArray and so on) that the
    // gl*Pointer wrappers use, or a flag would be set on another array's entry.
    static const GLenum kArrays[glrec::kArrayCount] = {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY,
                                                       GL_NORMAL_ARRAY};
    // The flag is followed outside the recording as well, because draw() trusts it for arrays the
    // game enabled before the frame began.
    for (int k = 0; k < glrec::kArrayCount; ++k)
      if (array == kArrays[k]) ctx().arrays[k].enabled = on;
    if (recording())
      op(on ? glrec::kEnableClient : glrec::kDisableClient, on ? "glEnableClientState" : "glDisableClientState",
         array);
  }

  void begin();
  void finish();
  void draw(GLenum mode, GLint first, GLsizei count);
  bool readLevel(GLuint name, int level, int w, int h, std::vector<uint8_t>& rgba);
};

// The recorder is built on first use, so whichever wrapper the game reaches first finds it ready,
// whatever the order in which static objects are set up.
Recorder& rec() {
  static Recorder r;
  return r;
}

// Size of one component of a vertex array. The default of 4 covers GL_FLOAT and GL_FIXED.
int typeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT: return 2;
    default: return 4;
  }
}

// Bytes a pixel of an upload's format and type, and its RGBA expansion.
int pixelBytes(GLenum format, GLenum type) {
  // The packed types (5-6-5, 4-4-4-4, 5-5-5-1) hold a whole pixel in two bytes, whatever the
  // format.
  if (type != GL_UNSIGNED_BYTE) return 2;
  switch (format) {
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB: return 3;
    default: return 4;
  }
}
// Follows GL's rules for how such a texel is sampled: alpha alone gives black with that alpha,
// luminance is repeated in red, green and blue with full alpha. A luminance of 80 becomes 80, 80,
// 80, 255. Other formats leave rgba as it was.
void expand(GLenum format, const uint8_t* p, uint8_t* rgba) {
  switch (format) {
    case GL_ALPHA: rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = p[0]; break;
    case GL_LUMINANCE: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = 255; break;
    case GL_LUMINANCE_ALPHA: rgba[0] = rgba[1] = rgba[2] = p[0], rgba[3] = p[1]; break;
    default: break;
  }
}
// The formats whose pictures are kept as they are uploaded, since finish() could not get them
// through readLevel.
bool shadowed(GLenum format) { return format == GL_ALPHA || format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA; }

// Copies an uploaded rectangle into the RGBA shadow of a level. The level's size has to be in
// t.levels already, as it gives the row length of the shadow; without it nothing is written.
void writeRect(TexInfo& t, int level, int x, int y, int w, int h, GLenum format, const void* pixels, int alignment) {
  auto size = t.levels.find(level);
  if (size == t.levels.end()) return;
  const int tw = size->second.first, th = size->second.second;
  std::vector<uint8_t>& dst = t.shadow[level];
  // New bytes are zero and an existing shadow of the same size keeps its contents, so a
  // glTexSubImage2D changes only its own rectangle.
  dst.resize(size_t(tw) * size_t(th) * 4u, 0);
  // A null pointer in glTexImage2D only reserves the level, which then stays zero until parts of
  // it are uploaded.
  if (!pixels) return;
  const int bpp = pixelBytes(format, GL_UNSIGNED_BYTE);
  // Rows in the game's memory start at multiples of the unpack alignment. Five luminance-alpha
  // pixels take 10 bytes, and with an alignment of 4 the next row starts at (10 + 3) / 4 * 4 = 12.
  const size_t pitch = (size_t(w) * size_t(bpp) + size_t(alignment) - 1) / size_t(alignment) * size_t(alignment);
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int tx = x + col, ty = y + row;
      // Pixels outside the level are skipped, which keeps the index into dst within its bounds.
      if (tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
      expand(format, static_cast<const uint8_t*>(pixels) + size_t(row) * pitch + size_t(col) * size_t(bpp),
             &dst[(size_t(ty) * size_t(tw) + size_t(tx)) * 4u]);
    }
}

// The state the frame starts from, as calls that set it.
void Recorder::begin() {
  // Must run with the drawing context already current, since the queries below answer for the
  // current context. They go through REAL, so they do not land in the frame they describe.
  frame = glrec::Frame();
  calls.clear();
  frame.screenFramebuffer = screenFramebuffer;
  GLint v[4] = {};
  GLfloat f[16] = {};
  // Appends without counting a name, unlike op(), so the .calls file lists only what the game
  // called. The pointer returned is valid until the next push.
  auto push = [this](glrec::OpKind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    glrec::Op o;
    o.kind = kind;
    o.a = a, o.b = b, o.c = c, o.d = d;
    frame.ops.push_back(o);
    return &frame.ops.back();
  };
  REAL(glGetIntegerv)(GL_FRAMEBUFFER_BINDING_OES, v);
  push(glrec::kBindFramebuffer, uint32_t(v[0]));
  REAL(glGetIntegerv)(GL_VIEWPORT, v);
  push(glrec::kViewport, uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]));
  REAL(glGetIntegerv)(GL_SCISSOR_BOX, v);
  push(glrec::kScissor, uint32_t(v[0]), uint32_t(v[1]), uint32_t(v[2]), uint32_t(v[3]));
  for (GLenum cap : {GL_BLEND, GL_TEXTURE_2D, GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_CULL_FACE, GL_ALPHA_TEST})
    push(REAL(glIsEnabled)(cap) ? glrec::kEnable : glrec::kDisable, cap);
  for (GLenum array : {GL_VERTEX_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_NORMAL_ARRAY})
    push(REAL(glIsEnabled)(array) ? glrec::kEnableClient : glrec::kDisableClient, array);
  GLint src = 0, dst = 0, env = 0, mask = 0, unit = 0, mode = 0, texture = 0;
  REAL(glGetIntegerv)(GL_BLEND_SRC, &src);
  REAL(glGetIntegerv)(GL_BLEND_DST, &dst);
  push(glrec::kBlendFunc, uint32_t(src), uint32_t(dst));
  REAL(glGetTexEnviv)(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  push(glrec::kTexEnv, GL_TEXTURE_ENV_MODE, uint32_t(env));
  REAL(glGetFloatv)(GL_COLOR_CLEAR_VALUE, f);
  std::memcpy(push(glrec::kClearColor)->f, f, 4 * sizeof(float));
  REAL(glGetFloatv)(GL_CURRENT_COLOR, f);
  std::memcpy(push(glrec::kColor)->f, f, 4 * sizeof(float));
  REAL(glGetIntegerv)(GL_DEPTH_WRITEMASK, &mask);
  push(glrec::kDepthMask, uint32_t(mask));
  // The unit and the matrix mode are noted before anything is switched, so that both can be put
  // back at the end.
  REAL(glGetIntegerv)(GL_ACTIVE_TEXTURE, &unit);
  REAL(glGetIntegerv)(GL_MATRIX_MODE, &mode);
  push(glrec::kActiveTexture, GL_TEXTURE0);
  // The binding query answers for the active unit, so unit 0 has to be made active in the library
  // as well as in the recorded ops.
  REAL(glActiveTexture)(GL_TEXTURE0);
  REAL(glGetIntegerv)(GL_TEXTURE_BINDING_2D, &texture);
  push(glrec::kBindTexture, uint32_t(texture));
  // GL loads a matrix into whichever mode is current, so each one is recorded as a mode followed
  // by its 16 floats.
  const std::pair<GLenum, GLenum> matrices[] = {{GL_TEXTURE, GL_TEXTURE_MATRIX},
                                                {GL_PROJECTION, GL_PROJECTION_MATRIX},
                                                {GL_MODELVIEW, GL_MODELVIEW_MATRIX}};
  for (const auto& [which, query] : matrices) {
    push(glrec::kMatrixMode, which);
    REAL(glGetFloatv)(query, f);
    std::memcpy(push(glrec::kLoadMatrix)->f, f, sizeof f);
  }
  // Gives the game back the unit it had active; otherwise its next bind or upload would go to unit
  // 0. The two ops after it leave a replay with the same unit and matrix mode.
  REAL(glActiveTexture)(GLenum(unit));
  push(glrec::kActiveTexture, uint32_t(unit));
  push(glrec::kMatrixMode, uint32_t(mode));
  // Marks where the state set up here ends and the game's own calls begin in frame.ops.
  frame.initialOps = uint32_t(frame.ops.size());
}

// Records a draw together with its vertices, copied out of the game's memory and packed without
// gaps. With two floats a vertex, a stride of 20 and a count of 4, it takes 8 bytes from every 20
// and adds 32 to the blob.
void Recorder::draw(GLenum mode, GLint first, GLsizei count) {
  glrec::Op& o = op(glrec::kDraw, "glDrawArrays", mode, uint32_t(count));
  Ctx& c = ctx();
  for (int k = 0; k < glrec::kArrayCount; ++k) {
    const ClientArray& a = c.arrays[k];
    // An array left out here keeps the default Array of its op. A count of zero or less copies
    // nothing, though the call is still recorded.
    if (!a.enabled || !a.pointer || count <= 0) continue;
    const size_t bytes = size_t(a.size) * size_t(typeBytes(a.type));
    // In GL a stride of 0 means the elements follow each other directly.
    const size_t stride = a.stride ? size_t(a.stride) : bytes;
    // Pads the blob to a multiple of 4, so 13 bytes become 16, and each array starts at an aligned
    // offset.
    frame.blob.resize((frame.blob.size() + 3) & ~size_t(3));
    // Stores an offset and not a pointer, because the blob may move as it grows. The reference o
    // stays valid, as only the blob is added to here.
    o.arrays[k] = glrec::Array{1, a.size, a.type, frame.blob.size()};
    // The copy starts at vertex first, so the recorded draw counts from 0 and first itself need
    // not be stored.
    const auto* src = static_cast<const uint8_t*>(a.pointer) + size_t(first) * stride;
    for (GLsizei i = 0; i < count; ++i) frame.blob.insert(frame.blob.end(), src + size_t(i) * stride, src + size_t(i) * stride + bytes);
  }
}

// Reads a texture level by attaching it to a temporary framebuffer, since OpenGL ES has no call
// that returns a texture's picture. The drawing context must be current. Returns false, with rgba
// untouched, when the functions were not caught or the format cannot be attached.
bool Recorder::readLevel(GLuint name, int level, int w, int h, std::vector<uint8_t>& rgba) {
  if (!genFramebuffers || !bindFramebuffer || !framebufferTexture2D || !checkFramebufferStatus) return false;
  GLint previous = 0;
  REAL(glGetIntegerv)(GL_FRAMEBUFFER_BINDING_OES, &previous);
  GLuint fb = 0;
  genFramebuffers(1, &fb);
  bindFramebuffer(GL_FRAMEBUFFER_OES, fb);
  framebufferTexture2D(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, name, level);
  const bool ok = checkFramebufferStatus(GL_FRAMEBUFFER_OES) == GL_FRAMEBUFFER_COMPLETE_OES;
  if (ok) {
    rgba.resize(size_t(w) * size_t(h) * 4u);
    // Four bytes a pixel always fill rows to a multiple of 4, so this gives rows without padding,
    // as the buffer size assumes. With an alignment of 8, a row 3 pixels wide would take 16 bytes
    // instead of 12.
    REAL(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
    REAL(glReadPixels)(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  }
  // The earlier binding is restored before the temporary framebuffer goes, as deleting a bound
  // framebuffer would drop the binding to 0.
  bindFramebuffer(GL_FRAMEBUFFER_OES, GLuint(previous));
  deleteFramebuffers(1, &fb);
  return ok;
}

// The pictures of the textures the frame binds and draws into, then the file.
void Recorder::finish() {
  // Sets, so a name bound many times is saved once. The ops of begin() are searched too, which
  // brings in a texture that was bound before the frame and never bound again within it.
  std::set<GLuint> used, framebuffers;
  for (const glrec::Op& o : frame.ops) {
    if (o.kind == glrec::kBindTexture && o.a) used.insert(o.a);
    if (o.kind == glrec::kBindFramebuffer && o.a != screenFramebuffer) framebuffers.insert(o.a);
  }
  // A texture drawn into may never be bound for sampling in the frame, so the attached ones are
  // added to the used set here. A framebuffer with no known texture is saved with 0.
  for (GLuint fb : framebuffers) {
    const auto found = attached.find(fb);
    frame.framebuffers.push_back({fb, found == attached.end() ? 0u : found->second});
    if (found != attached.end() && found->second) used.insert(found->second);
  }
  int missing = 0;
  for (GLuint name : used) {
    const auto found = textures.find(name);
    // Also the case for a texture the game deleted before the frame ended, since glDeleteTextures
    // erases its entry.
    if (found == textures.end()) {
      std::fprintf(stderr, "tw_glrecord: texture %u of the frame was never made\n", name);
      ++missing;
      continue;
    }
    const TexInfo& info = found->second;
    glrec::Texture t;
    t.name = name;
    t.format = info.format;
    t.minFilter = info.minFilter, t.magFilter = info.magFilter, t.wrapS = info.wrapS, t.wrapT = info.wrapT;
    t.generateMipmap = info.generateMipmap;
    for (const auto& [level, size] : info.levels) {
      // Levels are saved as an unbroken run from 0, their place in the list being their number.
      // With levels 0, 1 and 3 known, the loop stops at 3 and saves two.
      if (level != int(t.levels.size())) break;
      glrec::Texture::Level l;
      l.width = size.first, l.height = size.second;
      // The shadow comes first, and only a level without one is read back from GL.
      const auto shadow = info.shadow.find(level);
      if (shadow != info.shadow.end()) l.rgba = shadow->second;
      else if (!readLevel(name, level, l.width, l.height, l.rgba)) {
        std::fprintf(stderr, "tw_glrecord: level %d of texture %u (format 0x%x) cannot be read back\n", level, name,
                     info.format);
        ++missing;
        // The levels read so far are still saved; a later one would take the wrong place in the
        // list.
        break;
      }
      t.levels.push_back(std::move(l));
    }
    frame.textures.push_back(std::move(t));
  }
  int draws = 0;
  for (const glrec::Op& o : frame.ops) draws += o.kind == glrec::kDraw;
  const bool saved = glrec::save(frame, path);
  if (FILE* f = std::fopen((std::string(path) + ".calls").c_str(), "w")) {
    for (const auto& [name, n] : calls) std::fprintf(f, "%s %d\n", name.c_str(), n);
    std::fclose(f);
  }
  // The count of calls includes the ops begin() put at the front. The line is printed before the
  // frame is emptied below, as it reads the frame's sizes.
  std::fprintf(stderr, "tw_glrecord: %zu calls, %d draws, %zu textures%s %s %s\n", frame.ops.size(), draws,
               frame.textures.size(), missing ? " (some missing)" : "", saved ? "written to" : "NOT written to", path);
  frame = glrec::Frame();
  // Opening this file is what starts the timing of presents in SDL_GL_SwapWindow.
  swaps = std::fopen((std::string(path) + ".swaps").c_str(), "w");
}

}  // namespace

// --- SDL: the contexts, the extension functions -------------------------------------

extern "C" {

// The order of creation decides the roles: the first context made is the drawing one, the second
// the presenting one, and further ones get no role. SDL makes a new context current, so current
// follows here too.
SDL_GLContext SDL_GL_CreateContext(SDL_Window* window) {
  Recorder& r = rec();
  SDL_GLContext made = REAL(SDL_GL_CreateContext)(window);
  if (made) {
    if (!r.engine) r.engine = made;
    else if (!r.present) r.present = made;
    r.current = made;
  }
  return made;
}

// The frame's two ends. finish() has to run before the switch, while the drawing context is still
// current and its textures can be read; begin() has to run after it, once the drawing context
// answers the queries.
int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context) {
  Recorder& r = rec();
  if (r.path && context == r.present && r.current == r.engine && r.stage == Stage::kRecording) {
    r.finish();
    r.stage = Stage::kDone;
  }
  const int result = REAL(SDL_GL_MakeCurrent)(window, context);
  // A failed switch leaves the old context current, so the recorder keeps it as well.
  if (result == 0) r.current = context;
  if (r.path && result == 0 && context == r.engine && r.stage == Stage::kArmed) {
    r.stage = Stage::kRecording;
    r.begin();
  }
  return result;
}

void SDL_GL_SwapWindow(SDL_Window* window) {
  REAL(SDL_GL_SwapWindow)(window);
  // Taken after the library's swap has returned, so any wait inside the swap is part of the time
  // noted.
  if (FILE* f = rec().swaps) {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds and nanoseconds joined as milliseconds: 12 s and 345678900 ns are written as
    // 12345.679.
    std::fprintf(f, "%.3f\n", double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6);
    // Flushed line by line, so the times survive if the game is killed instead of ending normally.
    std::fflush(f);
  }
}

// The game gets this function's address from SDL_GL_GetProcAddress, which has stored the library's
// own pointer by then, so the call at the end has a target.
void GL_APIENTRY recBindFramebufferOES(GLenum target, GLuint framebuffer) {
  Recorder& r = rec();
  if (!r.screenKnown) r.screenFramebuffer = framebuffer, r.screenKnown = true;
  r.ctx().framebuffer = framebuffer;
  if (r.recording()) r.op(glrec::kBindFramebuffer, "glBindFramebufferOES", framebuffer);
  r.bindFramebuffer(target, framebuffer);
}

void GL_APIENTRY recFramebufferTexture2DOES(GLenum target, GLenum attachment, GLenum textarget, GLuint texture,
                                            GLint level) {
  Recorder& r = rec();
  // Kept from the start of the run, because a framebuffer is usually given its texture once, long
  // before the recorded frame; finish() looks it up here.
  if (attachment == GL_COLOR_ATTACHMENT0_OES) r.attached[r.ctx().framebuffer] = texture;
  if (r.recording()) r.op(glrec::kOther, "glFramebufferTexture2DOES");
  r.framebufferTexture2D(target, attachment, textarget, texture, level);
}

// Catches the extension functions, which the game asks for by name at run time. For the two the
// recorder must follow, it returns its own wrapper and keeps the real pointer; the other three are
// only remembered for readLevel and handed on unchanged.
void* SDL_GL_GetProcAddress(const char* name) {
  Recorder& r = rec();
  void* p = REAL(SDL_GL_GetProcAddress)(name);
  if (!p || !name) return p;
  if (!std::strcmp(name, "glBindFramebufferOES")) {
    r.bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(p);
    return reinterpret_cast<void*>(&recBindFramebufferOES);
  }
  if (!std::strcmp(name, "glFramebufferTexture2DOES")) {
    r.framebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(p);
    return reinterpret_cast<void*>(&recFramebufferTexture2DOES);
  }
  if (!std::strcmp(name, "glGenFramebuffersOES")) r.genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(p);
  if (!std::strcmp(name, "glDeleteFramebuffersOES"))
    r.deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSOESPROC>(p);
  if (!std::strcmp(name, "glCheckFramebufferStatusOES"))
    r.checkFramebufferStatus = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSOESPROC>(p);
  return p;
}

// --- OpenGL ES ---------------------------------------------------------------------

#define SIMPLE(kind, fn, params, args, ...)          \
  GL_API void GL_APIENTRY fn params {                \
    Recorder& r = rec();                             \
    if (r.recording()) r.op(kind, #fn __VA_OPT__(, ) __VA_ARGS__); \
    REAL(fn) args;                                   \
  }

// Each line makes a wrapper that records the call if a frame is running and then passes it on. The
// arguments after the call list become the op's a to d. Signed values are stored as uint32_t, so a
// viewport x of -1 is kept as 4294967295 and comes back when cast to a signed 32-bit integer.
SIMPLE(glrec::kEnable, glEnable, (GLenum cap), (cap), cap)
SIMPLE(glrec::kDisable, glDisable, (GLenum cap), (cap), cap)
SIMPLE(glrec::kBlendFunc, glBlendFunc, (GLenum s, GLenum d), (s, d), s, d)
SIMPLE(glrec::kMatrixMode, glMatrixMode, (GLenum m), (m), m)
SIMPLE(glrec::kLoadIdentity, glLoadIdentity, (void), ())
SIMPLE(glrec::kViewport, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), uint32_t(x), uint32_t(y),
       uint32_t(w), uint32_t(h))
SIMPLE(glrec::kScissor, glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), uint32_t(x), uint32_t(y),
       uint32_t(w), uint32_t(h))
SIMPLE(glrec::kClear, glClear, (GLbitfield m), (m), m)
SIMPLE(glrec::kDepthMask, glDepthMask, (GLboolean m), (m), m)
SIMPLE(glrec::kCullFace, glCullFace, (GLenum m), (m), m)
SIMPLE(glrec::kFinish, glFinish, (void), ())
SIMPLE(glrec::kFinish, glFlush, (void), ())
SIMPLE(glrec::kOther, glGenTextures, (GLsizei n, GLuint* t), (n, t))
SIMPLE(glrec::kOther, glBindBuffer, (GLenum t, GLuint b), (t, b))
SIMPLE(glrec::kUpload, glCopyTexSubImage2D,
       (GLenum t, GLint l, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h), (t, l, xo, yo, x, y, w, h))
#undef SIMPLE

GLenum GL_APIENTRY glGetError() {
  // Queries change no state, but they are recorded because they are part of what the game does in
  // the frame.
  Recorder& r = rec();
  if (r.recording()) r.op(glrec::kQuery, "glGetError");
  return REAL(glGetError)();
}

void GL_APIENTRY glGetIntegerv(GLenum pname, GLint* out) {
  Recorder& r = rec();
  if (r.recording()) r.op(glrec::kQuery, "glGetIntegerv");
  REAL(glGetIntegerv)(pname, out);
}
void GL_APIENTRY glGetFloatv(GLenum pname, GLfloat* out) {
  Recorder& r = rec();
  if (r.recording()) r.op(glrec::kQuery, "glGetFloatv");
  REAL(glGetFloatv)(pname, out);
}
GLboolean GL_APIENTRY glIsEnabled(GLenum cap) {
  Recorder& r = rec();
  if (r.recording()) r.op(glrec::kQuery, "glIsEnabled");
  return REAL(glIsEnabled)(cap);
}
GLboolean GL_APIENTRY glIsTexture(GLuint t) {
  Recorder& r = rec();
  if (r.recording()) r.op(glrec::kQuery, "glIsTexture");
  return REAL(glIsTexture)(t);
}

void GL_APIENTRY glLoadMatrixf(const GLfloat* m) {
  Recorder& r = rec();
  // The 16 floats are copied at once, as the game may reuse its array after the call.
  if (r.recording()) std::memcpy(r.op(glrec::kLoadMatrix, "glLoadMatrixf").f, m, 16 * sizeof(float));
  REAL(glLoadMatrixf)(m);
}
void GL_APIENTRY glOrthof(GLfloat l, GLfloat rt, GLfloat b, GLfloat t, GLfloat n, GLfloat f) {
  rec().floats(glrec::kOrtho, "glOrthof", {l, rt, b, t, n, f});
  REAL(glOrthof)(l, rt, b, t, n, f);
}
void GL_APIENTRY glClearColor(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  rec().floats(glrec::kClearColor, "glClearColor", {red, green, blue, alpha});
  REAL(glClearColor)(red, green, blue, alpha);
}
void GL_APIENTRY glClearDepthf(GLfloat d) {
  rec().floats(glrec::kClearDepth, "glClearDepthf", {d});
  REAL(glClearDepthf)(d);
}
void GL_APIENTRY glColor4f(GLfloat red, GLfloat green, GLfloat blue, GLfloat alpha) {
  rec().floats(glrec::kColor, "glColor4f", {red, green, blue, alpha});
  REAL(glColor4f)(red, green, blue, alpha);
}
void GL_APIENTRY glTexEnvf(GLenum target, GLenum pname, GLfloat value) {
  Recorder& r = rec();
  // The value is an enum passed as a float, so the cast recovers it exactly: 8448.0 becomes 8448,
  // GL_MODULATE. Calls for other targets are passed on without being recorded.
  if (r.recording() && target == GL_TEXTURE_ENV) r.op(glrec::kTexEnv, "glTexEnvf", pname, uint32_t(value));
  REAL(glTexEnvf)(target, pname, value);
}
void GL_APIENTRY glTexEnvi(GLenum target, GLenum pname, GLint value) {
  Recorder& r = rec();
  if (r.recording() && target == GL_TEXTURE_ENV) r.op(glrec::kTexEnv, "glTexEnvi", pname, uint32_t(value));
  REAL(glTexEnvi)(target, pname, value);
}

void GL_APIENTRY glActiveTexture(GLenum unit) {
  Recorder& r = rec();
  // Set in every stage, since the unit decides which slot glBindTexture and boundTexture() use.
  r.ctx().unit = unit;
  if (r.recording()) r.op(glrec::kActiveTexture, "glActiveTexture", unit);
  REAL(glActiveTexture)(unit);
}
void GL_APIENTRY glBindTexture(GLenum target, GLuint texture) {
  Recorder& r = rec();
  Ctx& c = r.ctx();
  c.bound[(c.unit - GL_TEXTURE0) & 3] = texture;
  if (r.recording()) r.op(glrec::kBindTexture, "glBindTexture", texture);
  REAL(glBindTexture)(target, texture);
}
void GL_APIENTRY glTexParameteri(GLenum target, GLenum pname, GLint value) {
  Recorder& r = rec();
  // The first call for a name creates its entry with GL's defaults. This relies on glBindTexture
  // having noted the name for the active unit.
  TexInfo& t = r.textures[r.boundTexture()];
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER: t.minFilter = value; break;
    case GL_TEXTURE_MAG_FILTER: t.magFilter = value; break;
    case GL_TEXTURE_WRAP_S: t.wrapS = value; break;
    case GL_TEXTURE_WRAP_T: t.wrapT = value; break;
    case GL_GENERATE_MIPMAP: t.generateMipmap = value; break;
    default: break;
  }
  if (r.recording()) r.op(glrec::kTexParameter, "glTexParameteri", pname, uint32_t(value));
  REAL(glTexParameteri)(target, pname, value);
}
void GL_APIENTRY glDeleteTextures(GLsizei n, const GLuint* names) {
  Recorder& r = rec();
  // GL may hand a deleted name out again; without this the new texture would inherit the old one's
  // levels, samplers and shadow.
  for (GLsizei i = 0; i < n; ++i) r.textures.erase(names[i]);
  if (r.recording()) r.op(glrec::kOther, "glDeleteTextures");
  REAL(glDeleteTextures)(n, names);
}
void GL_APIENTRY glPixelStorei(GLenum pname, GLint value) {
  Recorder& r = rec();
  // Only the unpack alignment is followed, as writeRect needs it to find the rows of an upload.
  if (pname == GL_UNPACK_ALIGNMENT) r.ctx().unpackAlignment = value;
  if (r.recording()) r.op(glrec::kOther, "glPixelStorei");
  REAL(glPixelStorei)(pname, value);
}
void GL_APIENTRY glTexImage2D(GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border,
                              GLenum format, GLenum type, const void* pixels) {
  Recorder& r = rec();
  TexInfo& t = r.textures[r.boundTexture()];
  // The base level's internal format stands for the whole texture.
  if (level == 0) t.format = GLenum(internalformat);
  // Has to come before writeRect, which takes the level's size from here.
  t.levels[level] = {w, h};
  if (shadowed(format) && type == GL_UNSIGNED_BYTE) {
    // An image call replaces the whole level. Without the erase, an old shadow of the same size
    // would keep its pixels when the new image comes with a null pointer.
    t.shadow.erase(level);
    writeRect(t, level, 0, 0, w, h, format, pixels, r.ctx().unpackAlignment);
  }
  if (r.recording()) r.op(glrec::kUpload, "glTexImage2D");
  REAL(glTexImage2D)(target, level, internalformat, w, h, border, format, type, pixels);
}
void GL_APIENTRY glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                                 GLenum type, const void* pixels) {
  Recorder& r = rec();
  TexInfo& t = r.textures[r.boundTexture()];
  // A level with no shadow is read back from GL at the end, so its partial uploads need no copy
  // here.
  if (t.shadow.count(level) && type == GL_UNSIGNED_BYTE)
    writeRect(t, level, x, y, w, h, format, pixels, r.ctx().unpackAlignment);
  if (r.recording()) r.op(glrec::kUpload, "glTexSubImage2D");
  REAL(glTexSubImage2D)(target, level, x, y, w, h, format, type, pixels);
}
void GL_APIENTRY glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei w, GLsizei h,
                                        GLint border, GLsizei size, const void* data) {
  Recorder& r = rec();
  TexInfo& t = r.textures[r.boundTexture()];
  t.format = GL_RGBA;
  // For paletted formats GL takes a level of 0 or below that tells how many mipmaps the data
  // holds, -2 meaning three. The size given is that of the largest, so it is kept under level 0.
  t.levels[level < 0 ? 0 : level] = {w, h};
  if (r.recording()) r.op(glrec::kUpload, "glCompressedTexImage2D");
  REAL(glCompressedTexImage2D)(target, level, internalformat, w, h, border, size, data);
}
void GL_APIENTRY glReadPixels(GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels) {
  // Only kWaiting can be armed, so later screenshots do not start another recording.
  Recorder& r = rec();
  // A screenshot read back from the window: the next frame is recorded.
  if (r.path && r.current == r.present && r.stage == Stage::kWaiting) r.stage = Stage::kArmed;
  if (r.recording()) r.op(glrec::kQuery, "glReadPixels");
  REAL(glReadPixels)(x, y, w, h, format, type, pixels);
}

void GL_APIENTRY glEnableClientState(GLenum array) {
  // Goes through the recorder first, so the flag draw() reads is kept up to date even outside the
  // frame.
  rec().clientState(array, true);
  REAL(glEnableClientState)(array);
}
void GL_APIENTRY glDisableClientState(GLenum array) {
  rec().clientState(array, false);
  REAL(glDisableClientState)(array);
}

#define POINTER(fn, index, params, args, ...)                                                \
  void GL_APIENTRY fn params {                                                               \
    Recorder& r = rec();                                                                     \
    ClientArray& a = r.ctx().arrays[index];                                                  \
    const bool enabled = a.enabled;                                                          \
    a = ClientArray{__VA_ARGS__};                                                            \
    a.enabled = enabled;                                                                     \
    if (r.recording()) ++r.calls[#fn];                                                       \
    REAL(fn) args;                                                                           \
  }
// Each line makes a gl*Pointer wrapper that replaces the array's description but keeps its enabled
// flag, since GL holds the two apart. The call is counted but gets no op, because draw() stores
// the vertices themselves. Normals have no size argument and always use 3 components.
POINTER(glVertexPointer, glrec::kVertexArray, (GLint size, GLenum type, GLsizei stride, const void* p),
        (size, type, stride, p), size, type, stride, p)
POINTER(glColorPointer, glrec::kColorArray, (GLint size, GLenum type, GLsizei stride, const void* p),
        (size, type, stride, p), size, type, stride, p)
POINTER(glTexCoordPointer, glrec::kTexCoordArray, (GLint size, GLenum type, GLsizei stride, const void* p),
        (size, type, stride, p), size, type, stride, p)
POINTER(glNormalPointer, glrec::kNormalArray, (GLenum type, GLsizei stride, const void* p), (type, stride, p), 3,
        type, stride, p)
#undef POINTER

void GL_APIENTRY glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  Recorder& r = rec();
  // The vertices are copied while the call is under way, because the game is free to overwrite its
  // arrays as soon as glDrawArrays returns.
  if (r.recording()) r.draw(mode, first, count);
  REAL(glDrawArrays)(mode, first, count);
}

}  // extern "C"
