// bench_idlereplay RECORDING FRAMES [SCREENSHOT]: the bare replay of a frame
// the game drew (a recording tw_glrecord made, GlFrameRecord.h) on the
// game's own kind of window and contexts (the windowed host: SDL, OpenGL ES
// 1.1 through EGL, the 480 x 320 screen drawn off screen and presented into
// a window of scale 1), with no engine: the recorded textures uploaded once,
// then FRAMES frames of the recorded draws and state calls, each presented
// as the game presents (iphone_swapBuffers). The recording's uploads,
// copies, queries and flushes are counted, not made. Prints the frame's
// draws and texture binds, the textures (those every pixel of which is
// transparent marked), what was left out, the pixels the frame fills on the
// screen in screens of 480 x 320 ("fill_screens X", its draws and its
// clears, and each draw of a twentieth of a screen or more in order with its
// texture), and the median frame time
// ("replay_median_ms X") and the median processor time of all the
// process's threads a frame, the driver's among them ("replay_cpu_median_ms
// X"); SCREENSHOT, when given, is the picture of the
// first timed frame, read back as the game reads its screenshots.
#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "GlFrameRecord.h"
#include "bench/BenchStats.h"
#include "gfx/gfxFill.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"
#include "platform_linux/host/sdl/iPhoneSDLView.h"

namespace {

// Replays a recorded frame through OpenGL ES. The maps turn the names in the recording into the
// names this context handed out, so ops can be issued as recorded. make fills the maps and
// bindFramebuffer, so it has to succeed, with a context current, before run is called. The frame
// is held by reference and must outlive the Replay.
struct Replay {
  const glrec::Frame& frame;
  GLuint screen = 0;
  std::map<uint32_t, GLuint> textures, framebuffers;
  PFNGLBINDFRAMEBUFFEROESPROC bindFramebuffer = nullptr;

  explicit Replay(const glrec::Frame& f) : frame(f) {}

  // The recorded pictures as textures of the formats the game gave them.
  bool make(std::string& error) {
    // Framebuffer objects are an extension in OpenGL ES 1.1, so their entry points are looked up
    // at run time and each may come back null. Only the bind call is kept as a member, since run
    // needs it again.
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFEROESPROC>(iphone_getGLProcAddress("glBindFramebufferOES"));
    auto gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSOESPROC>(iphone_getGLProcAddress("glGenFramebuffersOES"));
    auto attach =
        reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DOESPROC>(iphone_getGLProcAddress("glFramebufferTexture2DOES"));
    if (!bindFramebuffer || !gen || !attach) {
      error = "no framebuffer objects";
      return false;
    }
    // The host draws its screen off screen, so the screen is whatever framebuffer is bound now,
    // not necessarily name 0. make therefore has to be called while the host's own framebuffer is
    // still bound.
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
    screen = GLuint(bound);
    // The pixel rows built below are packed with no padding. At the default alignment of 4, a
    // GL_ALPHA row 3 pixels wide would be read as 4 bytes, which slants the picture and reads past
    // the end of the vector.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (const glrec::Texture& t : frame.textures) {
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.minFilter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.magFilter);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, t.wrapS);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, t.wrapT);
      // This has to be set before the upload: OpenGL ES 1.1 builds the smaller levels when level 0
      // is specified, so setting it afterwards would leave them unmade.
      if (t.generateMipmap) glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
      for (size_t level = 0; level < t.levels.size(); ++level) {
        const glrec::Texture::Level& l = t.levels[level];
        GLenum format = t.format;
        int channels = 4;
        // Which bytes of a recorded RGBA pixel make up each format, indexed by pick: alpha takes
        // byte 3, luminance takes red, and luminance with alpha takes red and byte 3.
        static const int kPick[5][4] = {{3}, {0}, {0, 3}, {0, 1, 2}, {0, 1, 2, 3}};
        int pick = 4;
        switch (format) {
          case GL_ALPHA: pick = 0, channels = 1; break;
          case GL_LUMINANCE: pick = 1, channels = 1; break;
          case GL_LUMINANCE_ALPHA: pick = 2, channels = 2; break;
          case GL_RGB: pick = 3, channels = 3; break;
          // Any other format is uploaded as RGBA with all four channels. The variable itself is
          // changed because it is passed below as both internal format and pixel format, which
          // OpenGL ES 1.1 requires to match.
          default: format = GL_RGBA; break;
        }
        std::vector<uint8_t> pixels(size_t(l.width) * size_t(l.height) * size_t(channels));
        // Narrows the RGBA bytes to the channels of the format. For GL_LUMINANCE_ALPHA, pixel 2
        // fills pixels[4] from rgba[8] and pixels[5] from rgba[11].
        for (size_t i = 0; i < size_t(l.width) * size_t(l.height); ++i)
          for (int c = 0; c < channels; ++c) pixels[i * size_t(channels) + size_t(c)] = l.rgba[i * 4 + size_t(kPick[pick][c])];
        glTexImage2D(GL_TEXTURE_2D, GLint(level), GLint(format), l.width, l.height, 0, format, GL_UNSIGNED_BYTE,
                     pixels.data());
      }
      textures[t.name] = name;
    }
    // Framebuffers come after the textures because attaching one needs the new name of its
    // texture, looked up from the recorded name. A recorded framebuffer with no texture is made
    // but gets no attachment.
    for (const glrec::Framebuffer& b : frame.framebuffers) {
      GLuint name = 0;
      gen(1, &name);
      bindFramebuffer(GL_FRAMEBUFFER_OES, name);
      if (b.texture) attach(GL_FRAMEBUFFER_OES, GL_COLOR_ATTACHMENT0_OES, GL_TEXTURE_2D, textures[b.texture], 0);
      framebuffers[b.name] = name;
    }
    // Puts back the host's framebuffer, which the loop above unbound, so that drawing and
    // presenting start from the screen.
    bindFramebuffer(GL_FRAMEBUFFER_OES, screen);
    glBindTexture(GL_TEXTURE_2D, 0);
    // GL holds an error until it is read, so this one check covers all the calls above. It tells
    // that something failed but not which texture or framebuffer.
    if (glGetError() != GL_NO_ERROR) {
      error = "the recorded textures cannot be made";
      return false;
    }
    return true;
  }

  // Looks up the name made for a recorded texture. A name the recording has no picture for, 0
  // included, gives 0, which binds the default texture. find is used rather than the index
  // operator so that a lookup adds no entry.
  GLuint texture(uint32_t recorded) const {
    const auto found = textures.find(recorded);
    return found == textures.end() ? 0 : found->second;
  }

  // Issues the recorded ops in order, starting from op 0 and not from initialOps. The leading ops
  // set up the state the frame began with, so every pass starts from the same matrices and
  // switches whatever the pass before left behind.
  void run() const {
    const uint8_t* blob = frame.blob.data();
    for (const glrec::Op& o : frame.ops) {
      switch (o.kind) {
        case glrec::kEnable: glEnable(o.a); break;
        case glrec::kDisable: glDisable(o.a); break;
        case glrec::kEnableClient: glEnableClientState(o.a); break;
        case glrec::kDisableClient: glDisableClientState(o.a); break;
        case glrec::kBlendFunc: glBlendFunc(o.a, o.b); break;
        case glrec::kTexEnv: glTexEnvi(GL_TEXTURE_ENV, o.a, GLint(o.b)); break;
        case glrec::kMatrixMode: glMatrixMode(o.a); break;
        case glrec::kLoadMatrix: glLoadMatrixf(o.f); break;
        case glrec::kLoadIdentity: glLoadIdentity(); break;
        case glrec::kOrtho: glOrthof(o.f[0], o.f[1], o.f[2], o.f[3], o.f[4], o.f[5]); break;
        case glrec::kViewport: glViewport(GLint(o.a), GLint(o.b), GLsizei(o.c), GLsizei(o.d)); break;
        case glrec::kScissor: glScissor(GLint(o.a), GLint(o.b), GLsizei(o.c), GLsizei(o.d)); break;
        case glrec::kClearColor: glClearColor(o.f[0], o.f[1], o.f[2], o.f[3]); break;
        case glrec::kClear: glClear(o.a); break;
        case glrec::kColor: glColor4f(o.f[0], o.f[1], o.f[2], o.f[3]); break;
        case glrec::kBindTexture: glBindTexture(GL_TEXTURE_2D, texture(o.a)); break;
        case glrec::kTexParameter: glTexParameteri(GL_TEXTURE_2D, o.a, GLint(o.b)); break;
        case glrec::kActiveTexture: glActiveTexture(o.a); break;
        // The recorded screen framebuffer becomes the host's own one. A name that make did not
        // create also goes to the screen.
        case glrec::kBindFramebuffer: {
          const auto found = framebuffers.find(o.a);
          bindFramebuffer(GL_FRAMEBUFFER_OES, o.a == frame.screenFramebuffer || found == framebuffers.end()
                                                  ? screen
                                                  : found->second);
          break;
        }
        case glrec::kDepthMask: glDepthMask(GLboolean(o.a)); break;
        case glrec::kCullFace: glCullFace(o.a); break;
        case glrec::kClearDepth: glClearDepthf(o.f[0]); break;
        case glrec::kDraw: {
          // Vertex data is read straight from the blob, tightly packed (stride 0), so frame.blob
          // must not change while replaying. The plain indexes 0 to 3 mean the same arrays as the
          // enum names beside them; reordering that enum would pair one array's size with
          // another's offset.
          const glrec::Array* a = o.arrays;
          if (a[glrec::kVertexArray].enabled)
            glVertexPointer(a[0].size, a[0].type, 0, blob + a[glrec::kVertexArray].offset);
          if (a[glrec::kColorArray].enabled)
            glColorPointer(a[1].size, a[1].type, 0, blob + a[glrec::kColorArray].offset);
          if (a[glrec::kTexCoordArray].enabled)
            glTexCoordPointer(a[2].size, a[2].type, 0, blob + a[glrec::kTexCoordArray].offset);
          if (a[glrec::kNormalArray].enabled) glNormalPointer(a[3].type, 0, blob + a[glrec::kNormalArray].offset);
          glDrawArrays(o.a, 0, GLsizei(o.b));
          break;
        }
        default: break;  // uploads, copies, queries, flushes: left out
      }
    }
  }
};

// The pixels the recorded frame fills on the screen: each draw's triangles
// through the matrices and the viewport, inside the scissor while it is on,
// and each clear's rectangle; draws into other framebuffers are left out.
// Each draw's fill is kept with the texture it samples.
struct FrameFill {
  struct Draw {
    uint32_t texture = 0;
    double pixels = 0.0;
  };
  // Sums in pixels, not screens; main divides them by the area of the screen. A pixel covered
  // twice counts twice, so the total can exceed one screen.
  double draws = 0.0, clears = 0.0;
  // Counted draws in the order they were drawn, with the texture name from the recording, not the
  // GL name.
  std::vector<Draw> each;

  // Follows the ops with a small model of the GL state, so it needs no context. All ops update the
  // state, but only those from initialOps on that go to the screen add to the sums.
  explicit FrameFill(const glrec::Frame& frame) {
    // The starting values are those of a fresh context (identity matrices, model-view current,
    // scissor test off) with a full 480 x 320 viewport, and they hold until an op replaces them.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float projection[16], modelView[16];
    std::copy_n(kIdentity, 16, projection);
    std::copy_n(kIdentity, 16, modelView);
    float* current = modelView;
    int viewport[4] = {0, 0, 480, 320};
    Rectf scissor{0.0f, 0.0f, 480.0f, 320.0f};
    bool scissoring = false, onScreen = true;
    uint32_t texture = 0;
    std::vector<uint8_t> positions;
    for (size_t i = 0; i < frame.ops.size(); ++i) {
      const glrec::Op& o = frame.ops[i];
      const bool counted = i >= frame.initialOps && onScreen;
      const Rectf view{float(viewport[0]), float(viewport[1]), float(viewport[0] + viewport[2]),
                       float(viewport[1] + viewport[3])};
      // The overlap of viewport and scissor, worked out anew for each op from the state before it.
      // A full viewport with the scissor 100, 50, 200, 100 gives the corners 100, 50 and 300, 150,
      // so a clear there adds 20000 pixels.
      const Rectf clip = scissoring ? Rectf{std::max(view.x0, scissor.x0), std::max(view.y0, scissor.y0),
                                            std::min(view.x1, scissor.x1), std::min(view.y1, scissor.y1)}
                                    : view;
      switch (o.kind) {
        // Other matrix modes, such as the texture matrix, set current to null, so their loads are
        // dropped and do not overwrite the two matrices that place vertices.
        case glrec::kMatrixMode: current = o.a == GL_PROJECTION ? projection : o.a == GL_MODELVIEW ? modelView : nullptr; break;
        case glrec::kLoadMatrix: if (current) std::copy_n(o.f, 16, current); break;
        case glrec::kLoadIdentity: if (current) std::copy_n(kIdentity, 16, current); break;
        case glrec::kOrtho:
          if (current) {
            const float l = o.f[0], r = o.f[1], b = o.f[2], t = o.f[3], n = o.f[4], f = o.f[5];
            // The glOrthof matrix in column order, multiplied onto the current matrix as GL does.
            // For 0, 480, 0, 320, -1, 1 the x scale is 2/480 and the x offset -1, so x = 240 lands
            // at 0 and x = 480 at 1. The result overwrites the first operand, so fillMatrix must
            // cope with that.
            const float ortho[16] = {2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                                     -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1};
            gfx::fillMatrix(current, ortho, current);
          }
          break;
        case glrec::kViewport: viewport[0] = int(o.a), viewport[1] = int(o.b), viewport[2] = int(o.c), viewport[3] = int(o.d); break;
        // Turns origin and size into edges: 10, 20, 100, 50 becomes 10, 20, 110, 70. Going through
        // int before float keeps a negative origin negative.
        case glrec::kScissor: scissor = {float(int(o.a)), float(int(o.b)), float(int(o.a) + int(o.c)), float(int(o.b) + int(o.d))}; break;
        // Enable and disable carry many switches; only GL_SCISSOR_TEST may change the flag, and
        // the others leave it as it was.
        case glrec::kEnable: scissoring = scissoring || o.a == GL_SCISSOR_TEST; break;
        case glrec::kDisable: scissoring = scissoring && o.a != GL_SCISSOR_TEST; break;
        case glrec::kBindTexture: texture = o.a; break;
        case glrec::kBindFramebuffer: onScreen = o.a == frame.screenFramebuffer; break;
        case glrec::kClear:
          if (counted && (o.a & GL_COLOR_BUFFER_BIT)) clears += double(clip.width()) * double(clip.height());
          break;
        case glrec::kDraw: {
          const glrec::Array& v = o.arrays[glrec::kVertexArray];
          // Only enabled float positions of two to four components can be measured. Other draws
          // add nothing and get no entry in each, so positions in each can fall behind the draw's
          // number in the frame.
          if (!counted || !v.enabled || v.type != GL_FLOAT || v.size < 2 || v.size > 4) break;
          // Whatever is not one of the three triangle kinds is passed as points, so that its
          // vertices are not joined into triangles.
          const gfx::e_PrimType prim = o.a == GL_TRIANGLES ? gfx::PRIM_TRIANGLE_LIST
                                       : o.a == GL_TRIANGLE_STRIP ? gfx::PRIM_TRIANGLE_STRIP
                                       : o.a == GL_TRIANGLE_FAN ? gfx::PRIM_TRIANGLE_FAN
                                                                : gfx::PRIM_POINTS;
          // Positions as x, y, z (z 0 where the draw gives two).
          positions.assign(size_t(o.b) * 12, 0);
          // Copies at most three floats a vertex into 12-byte slots already filled with zero. With
          // two components, vertex 3 is read 24 bytes into the array and written at byte 36, and
          // its z stays 0. A fourth component is dropped.
          for (uint32_t k = 0; k < o.b; ++k)
            std::copy_n(frame.blob.data() + v.offset + size_t(k) * size_t(v.size) * 4, size_t(std::min(v.size, 3)) * 4,
                        positions.data() + size_t(k) * 12);
          float mvp[16];
          gfx::fillMatrix(projection, modelView, mvp);
          const double pixels = gfx::fillOfDraw(prim, positions.data(), 12, o.b, mvp, viewport, clip);
          draws += pixels;
          each.push_back({texture, pixels});
          break;
        }
        default: break;
      }
    }
  }
};

double msSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::printf("bench_idlereplay replays a frame the game recorded: run bench/savedcity/idle_frame.sh\n");
    return 0;
  }
  glrec::Frame frame;
  std::string error;
  if (!glrec::load(frame, argv[1], error)) {
    std::fprintf(stderr, "bench_idlereplay: %s\n", error.c_str());
    return 1;
  }
  // atoi gives 0 for text that is not a number; raising it to 1 ensures the medians have at least
  // one sample.
  const int frames = std::max(1, std::atoi(argv[2]));
  const char* screenshot = argc > 3 ? argv[3] : nullptr;
  int draws = 0, binds = 0, vertices = 0, uploads = 0, queries = 0, finishes = 0;
  const size_t initial = frame.initialOps;
  // Counting starts at initialOps, so the ops that only set up the starting state are not reported
  // as part of the frame.
  for (size_t i = initial; i < frame.ops.size(); ++i) {
    const glrec::Op& o = frame.ops[i];
    draws += o.kind == glrec::kDraw;
    vertices += o.kind == glrec::kDraw ? int(o.b) : 0;
    binds += o.kind == glrec::kBindTexture;
    uploads += o.kind == glrec::kUpload;
    queries += o.kind == glrec::kQuery;
    finishes += o.kind == glrec::kFinish;
  }
  iPhoneSDLView::Options options;
  options.scale = 1;
  // The window and a current context must exist before make, whose GL calls need them.
  if (!iPhoneSDLView::s_open(options, error) || !iphone_setCurrentContext()) {
    std::fprintf(stderr, "bench_idlereplay: %s\n", error.empty() ? "no drawing context" : error.c_str());
    return 1;
  }
  int code = 0;
  {
    Replay replay(frame);
    if (!replay.make(error)) {
      std::fprintf(stderr, "bench_idlereplay: %s\n", error.c_str());
      code = 1;
    } else {
      // Ten frames go by untimed, so that work a driver puts off until first use stays out of the
      // medians.
      for (int i = 0; i < 10; ++i) {
        replay.run();
        iphone_swapBuffers();
      }
      std::vector<double> ms, cpuMs;
      for (int i = 0; i < frames; ++i) {
        // Must be asked for before the frame is drawn and presented, and stands ahead of the clock
        // so the request itself is not timed.
        if (i == 0 && screenshot) iPhoneSDLView::s_requestScreenshot(screenshot);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = benchProcessCpuMs();
        replay.run();
        iphone_swapBuffers();
        ms.push_back(msSince(start));
        cpuMs.push_back(benchProcessCpuMs() - cpuStart);
      }
      std::printf("recorded frame: %zu calls, %d draws (%d vertices), %d texture binds, %zu textures; left out: %d "
                  "uploads or copies, %d queries, %d flushes\n",
                  frame.ops.size() - initial, draws, vertices, binds, frame.textures.size(), uploads, queries,
                  finishes);
      // Binds per recorded texture name within the frame. A texture that was never bound prints as
      // 0, because the index operator creates the missing count.
      std::map<uint32_t, int> bound;
      for (size_t i = initial; i < frame.ops.size(); ++i)
        if (frame.ops[i].kind == glrec::kBindTexture) ++bound[frame.ops[i].a];
      for (const glrec::Texture& t : frame.textures) {
        bool clear = !t.levels.empty();
        // Checks the alpha bytes of level 0 only (3, 7, 11 and so on) and stops at the first that
        // is not 0. A texture with no levels is not marked.
        for (size_t i = 3; clear && i < t.levels[0].rgba.size(); i += 4) clear = t.levels[0].rgba[i] == 0;
        std::printf("  texture %u: %d x %d, format 0x%04x, %zu level(s), bound %d times%s\n", t.name,
                    t.levels.empty() ? 0 : t.levels[0].width, t.levels.empty() ? 0 : t.levels[0].height, t.format,
                    t.levels.size(), bound[t.name], clear ? ", every pixel transparent" : "");
      }
      const FrameFill fill(frame);
      constexpr double kScreen = 480.0 * 320.0;
      std::printf("fill_screens %.2f (draws %.2f, clears %.2f screens of 480 x 320)\n",
                  (fill.draws + fill.clears) / kScreen, fill.draws / kScreen, fill.clears / kScreen);
      // A twentieth of a screen is 7680 pixels of 153600. The number printed is the place among
      // the measured draws, counted from 1.
      for (size_t i = 0; i < fill.each.size(); ++i)
        if (fill.each[i].pixels >= 0.05 * kScreen)
          std::printf("  draw %zu, texture %u: %.2f screens\n", i + 1, fill.each[i].texture,
                      fill.each[i].pixels / kScreen);
      std::printf("replay_median_ms %.2f (%d frames)\n", benchMedianMs(ms), frames);
      std::printf("replay_cpu_median_ms %.2f\n", benchMedianMs(cpuMs));
      // A failed screenshot turns the exit code to 1 only after the figures are printed, so the
      // timings are still reported.
      if (screenshot && !iPhoneSDLView::s_screenshotsOk()) code = 1;
    }
  }
  iPhoneSDLView::s_close();
  return code;
}
