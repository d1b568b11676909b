// The OpenGL ES renderer: device hooks, capabilities and texture formats.
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "gfx/gfxRenderSettings.h"
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"
#include "platform_linux/host/gl/iPhoneGLHost.h"

#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
// The first name stands for the whole group: a GL header is expected to define either all four
// PVRTC tokens or none of them.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif

HX_CLASS_IMPL(gfxRenderer_OGL_ES, gfxRenderer) {}

gfxRenderer_OGL_ES::gfxRenderer_OGL_ES() : m_extensionFlags(0), m_pvrtcFormats(0), m_textureMemoryInUse(0) {
  // Image formats that _detectTextureCaps does not set keep this 8-bit RGBA pair, so
  // getRenderTargetFormat has a defined answer for every index of the table, even before the
  // capabilities are detected.
  for (auto& pair : m_rtFormats) {
    pair[0] = GL_RGBA;
    pair[1] = GL_UNSIGNED_BYTE;
  }
}

// --- Device hooks ----------------------------------------------------------------

bool gfxRenderer_OGL_ES::_isReady() { return iphone_setCurrentContext(); }

bool gfxRenderer_OGL_ES::_initDevice(gfxInterface*, DeviceMatchOptions*) { return iphone_setCurrentContext(); }

// Presents the frame first and then reports the GL errors left pending; the time step is not used.
void gfxRenderer_OGL_ES::_finalize(float) {
  iphone_swapBuffers();
  gfxDriver_OGL_ES::s_reportError("gfxRenderer_OGL_ES", "_finalize");
}

bool gfxRenderer_OGL_ES::_cachePrimaryRenderTarget(DeviceMatchOptions* options) {
  auto* target = hxCast<gfxRenderTarget_OGL_ES>(m_primary);
  return target && target->cachePrimaryRenderTarget(options);
}

// The device objects are released before the combo is tried, so a false return does not bring them
// back: the caller has to reset again or give up on the renderer. Null options, or a combo of
// another back end, also end in false after the release.
bool gfxRenderer_OGL_ES::resetDevice(DeviceMatchOptions* options) {
  _releaseObjects(true);
  auto* combo = options ? hxCast<gfxDeviceCombo_OGL_ES>(options->deviceCombo) : nullptr;
  if (!combo || !combo->reset(options)) return false;
  return _finalizeCreate(options, true);
}

// Element 5 scales y, so the flip turns y into -y and leaves x, z and w alone. Mirroring one axis
// also reverses the winding of triangles on the screen, which matters to anything that culls by
// face. The result is written over one of the operands, so multiply has to cope with that.
void gfxRenderer_OGL_ES::adjustProjMatrix(Mat4x4f& m) {
  if (m_current == m_primary) return;
  Mat4x4f flip = Mat4x4f::Identity;
  flip.m[5] = -1.0f;
  m.multiply(flip, m);
}

const Mat4x4f& gfxRenderer_OGL_ES::getModelViewBasis() const {
  static const Mat4x4f kBasis{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}};
  return kBasis;
}

// --- Capabilities ----------------------------------------------------------------

bool gfxRenderer_OGL_ES::s_parseVersion(const char* text, int& major, int& minor) {
  // Skips any words before the number: "OpenGL ES-CM 1.1" is read from "1.1" on and gives major 1,
  // minor 1.
  if (!text) return false;
  while (*text && (*text < '0' || *text > '9')) ++text;
  // Both numbers must match: "2" alone stores major but returns false, so the outputs mean
  // something only after true.
  return *text && std::sscanf(text, "%d.%d", &major, &minor) == 2;
}

// Searches for the name and then checks both of its neighbours, because a plain search would also
// accept a longer name. "GL_IMG_texture_compression_pvrtc" is found inside
// "GL_IMG_texture_compression_pvrtc2", but the character after it is '2', so that hit is passed
// over and the search goes on behind it.
bool gfxRenderer_OGL_ES::s_hasWord(const char* list, const char* name) {
  // An empty name has to be refused here: with n = 0 the search would restart at the same place
  // and could loop without end.
  if (!list || !name || !*name) return false;
  const size_t n = std::strlen(name);
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + n, name)) {
    // The test for the start of the list comes first, so p[-1] is not read in front of the string.
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[n] == '\0' || p[n] == ' ';
    if (starts && ends) return true;
  }
  return false;
}

// Picks the number of groups by size and pads every group after the first with zeros: 24551424
// becomes 24,551,424 and 1000005 becomes 1,000,005. The largest 32-bit value needs four groups,
// 4,294,967,295, so no further case is needed.
void gfxRenderer_OGL_ES::s_formatBytes(char* out, size_t size, uint32_t n) {
  if (n >= 1000000000u)
    std::snprintf(out, size, "%s%d,%03d,%03d,%03d", "", static_cast<int>(n / 1000000000u),
                  static_cast<int>(n / 1000000u % 1000u), static_cast<int>(n / 1000u % 1000u),
                  static_cast<int>(n % 1000u));
  else if (n >= 1000000u)
    std::snprintf(out, size, "%s%d,%03d,%03d", "", static_cast<int>(n / 1000000u), static_cast<int>(n / 1000u % 1000u),
                  static_cast<int>(n % 1000u));
  else if (n >= 1000u)
    std::snprintf(out, size, "%s%d,%03d", "", static_cast<int>(n / 1000u), static_cast<int>(n % 1000u));
  else
    std::snprintf(out, size, "%s%d", "", static_cast<int>(n));
}

namespace {
// GL returns unsigned bytes, or null when the query fails, for instance without a current context;
// the callers below check for null before they read or print the text.
const char* glText(GLenum name) { return reinterpret_cast<const char*>(glGetString(name)); }
}  // namespace

// Needs the context to be current. A version that cannot be parsed ends the detection at once; one
// that parses but is too low still has its strings and extensions logged before the result is
// false.
bool gfxRenderer_OGL_ES::_detectRendererCaps(DeviceMatchOptions* options) {
  const char* version = glText(GL_VERSION);
  int major = 0, minor = 0;
  const bool parsed = s_parseVersion(version, major, minor);
  // 1.0 is refused; 1.1 and any higher major version, such as 2.0, pass.
  const bool usable = parsed && (major > 1 || (major == 1 && minor > 0));
  if (!parsed) {
    TW_LOG_ERROR("^Rno OpenGL ES version in [%s]^^\f",
                          version ? version : "(missing)");
    return false;
  }
  const char* vendor = glText(GL_VENDOR);
  const char* renderer = glText(GL_RENDERER);
  TW_LOG_INFO("^WOpenGL ES Version: ^G%s^^^^\f", version);
  logServer::s_logPush();
  TW_LOG_INFO("Vendor:                   ^G%s^^\f", vendor ? vendor : "");
  TW_LOG_INFO("Renderer:                 ^G%s^^\f", renderer ? renderer : "");
  TW_LOG_INFO("Resolution:               ^G^W%d^^x^W%d^^^^\f",
                              options ? static_cast<int>(options->width) : 0,
                              options ? static_cast<int>(options->height) : 0);
  // Both outcomes pop the log level pushed above, so that later messages are not left indented.
  if (!_discoverExtensions()) {
    logServer::s_logPop();
    TW_LOG_ERROR("^Rno extension string^^\f");
    return false;
  }
  logServer::s_logPop();
  if (!usable)
    TW_LOG_ERROR("^ROpenGL ES %d.%d is below 1.1^^\f", major,
                          minor);
  return usable;
}

// Records the PVRTC extension in bit 0 of m_extensionFlags, which hasPVRTC reads.
// _detectTextureCaps depends on that bit, so this has to run before it.
bool gfxRenderer_OGL_ES::_discoverExtensions() {
  TW_LOG_INFO("Supported Extensions:\f");
  logServer::s_logPush();
  const char* list = glText(GL_EXTENSIONS);
  if (!list) {
    logServer::s_logPop();
    return false;
  }
  static const char kPVRTC[] = "GL_IMG_texture_compression_pvrtc";
  const bool found = s_hasWord(list, kPVRTC);
  // The bit is cleared as well as set: after a device reset an earlier result must not survive
  // when the extension is gone.
  if (found) m_extensionFlags |= 1;
  else m_extensionFlags &= static_cast<uint8_t>(~1u);
  TW_LOG_INFO("^G%s^^: %s\f", kPVRTC, found ? "^BEnabled^^" : "^RDisabled^^");
  logServer::s_logPop();
  return true;
}

// Asks GL for the number of compressed formats, then for the list itself, and looks for the token
// in it. GL writes the whole list in one go, so the block must hold count entries; with none there
// is nothing to allocate and the answer is false.
bool gfxRenderer_OGL_ES::_testCompressedTextureFormat(unsigned glFormat) const {
  GLint count = 0;
  glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &count);
  if (count <= 0) return false;
  auto* formats = static_cast<GLint*>(MemoryManager::Alloc(MEM_MAIN, sizeof(GLint) * static_cast<size_t>(count)));
  if (!formats) return false;
  glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
  bool found = false;
  for (GLint i = 0; i < count && !found; ++i) found = static_cast<unsigned>(formats[i]) == glFormat;
  MemoryManager::Free(MEM_MAIN, formats);
  return found;
}

// Fills the render settings from GL queries and fixed choices, then derives the render-target
// table from them. The order matters: the table reads the 16-bit and 32-bit flags set further up,
// and the PVRTC test reads the flag from _discoverExtensions.
bool gfxRenderer_OGL_ES::_detectTextureCaps(DeviceMatchOptions*) {
  gfxRenderSettings* s = m_settings;
  if (!s) return false;
  using RS = gfxRenderSettings;
  s->set(RS::TF_SQUARE_ONLY, false);
  s->set(RS::TF_POW2, true);
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  s->m_maxWidth = maxSize;
  s->m_maxHeight = maxSize;
  s->m_maxAspectRatio = 0;
  s->set2(RS::TF2_ALLOW_MIPMAPS, true);
  s->m_mipmapBias = 0;
  s->set(RS::TF_SWAP_RB, false);
  s->set2(RS::TF2_AUTO_MIPMAP_GEN, false);
  s->set(RS::TF_ALWAYS_ALPHA, false);
  s->m_totalTextureMemory = kTextureBudget;
  s->m_textureMemoryLimit = kTextureBudget;
  s->set(RS::TF_ALLOW_32BIT_INT, true);
  s->set2(RS::TF2_ALLOW_32BIT_INT_NA, true);
  s->set(RS::TF_ALLOW_24BIT_INT, true);
  s->set(RS::TF_ALLOW_8BIT_INDEXED, _testCompressedTextureFormat(GL_PALETTE8_RGBA8_OES));
  // One bit for each format in the order of kPVRTC: 1 for 4-bit RGB, 2 for 2-bit RGB, 4 for 4-bit
  // RGBA, 8 for 2-bit RGBA. isAPISpecificFormatSupported of the texture's creation data tests
  // these same values, so the order here and the masks there must change together.
  m_pvrtcFormats = 0;
  if (hasPVRTC()) {
    static const unsigned kPVRTC[4] = {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
                                       GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG};
    for (int i = 0; i < 4; ++i)
      if (_testCompressedTextureFormat(kPVRTC[i])) m_pvrtcFormats |= static_cast<uint8_t>(1u << i);
  }
  s->set(RS::TF_ALLOW_16BIT_INT, true);
  s->set2(RS::TF2_ALLOW_16BIT_INT_NA, true);
  s->set2(RS::TF2_ALLOW_64BIT_FLOAT, false);
  s->set2(RS::TF2_ALLOW_128BIT_FLOAT, false);
  if (s->m_textureMemoryLimit <= kSmallBudget) {
    s->m_maxWidth = 512;
    s->m_maxHeight = 512;
  }

  // Render-target formats by image format.
  const unsigned t = s->has(RS::TF_ALLOW_32BIT_INT) ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT_5_6_5;
  const bool int16 = s->has(RS::TF_ALLOW_16BIT_INT), int16na = s->has2(RS::TF2_ALLOW_16BIT_INT_NA);
  // The format is used as an index without a check, so it has to be below kFormatCount.
  auto setPair = [this](int f, unsigned format, unsigned type) {
    m_rtFormats[f][0] = format;
    m_rtFormats[f][1] = type;
  };
  // With the flags set above, t is GL_UNSIGNED_BYTE, so indexed and grey images are drawn into as
  // 8-bit RGB; a palette cannot be a render target.
  setPair(img::FMT_INDEXED8, GL_RGB, t);
  setPair(img::FMT_GRAY8, GL_RGB, t);
  setPair(img::FMT_R5G6B5, GL_RGB, int16na ? GL_UNSIGNED_SHORT_5_6_5 : t);
  if (int16) {
    setPair(img::FMT_R5G5B5A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1);
    setPair(img::FMT_R4G4B4A4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
  } else {
    setPair(img::FMT_R5G5B5A1, GL_RGB, t);
    setPair(img::FMT_R4G4B4A4, GL_RGB, t);
  }
  // The BGR formats get the same pairs as their RGB twins: the order of red and blue is not part
  // of the GL pair.
  setPair(img::FMT_R8G8B8, GL_RGB, int16na ? GL_UNSIGNED_BYTE : t);
  setPair(img::FMT_B8G8R8, GL_RGB, int16na ? GL_UNSIGNED_BYTE : t);
  setPair(img::FMT_R8G8B8A8, int16 ? GL_RGBA : GL_RGB, int16 ? GL_UNSIGNED_BYTE : t);
  setPair(img::FMT_B8G8R8A8, int16 ? GL_RGBA : GL_RGB, int16 ? GL_UNSIGNED_BYTE : t);

  char total[512], limit[512];
  s_formatBytes(total, sizeof(total), s->m_totalTextureMemory);
  s_formatBytes(limit, sizeof(limit), s->m_textureMemoryLimit);
  TW_LOG_INFO("Texturing Functionality:\f");
  logServer::s_logPush();
  TW_LOG_INFO("Total Memory:          ^G%s^^\f", total);
  TW_LOG_INFO("Total Memory Limit:    ^G%s^^\f", limit);
  TW_LOG_INFO("Max Width:             ^G%d^^\f", s->m_maxWidth);
  TW_LOG_INFO("Max Height:            ^G%d^^\f", s->m_maxHeight);
  TW_LOG_INFO("Max Aspect Ratio:      ^G%d^^\f", s->m_maxAspectRatio);
  struct Line {
    const char* label;
    bool second;
    uint8_t bit;
    bool plainFalse;  // "false" in green: not a missing capability
  };
  static const Line kLines[] = {
      {"Square Only:           %s", false, RS::TF_SQUARE_ONLY, true},
      {"Power-of-2:            %s", false, RS::TF_POW2, false},
      {"Swap Red and Blue:     %s", false, RS::TF_SWAP_RB, true},
      {"Allow 8 Bit Indexed:   %s", false, RS::TF_ALLOW_8BIT_INDEXED, false},
      {"Allow 16 Bit Integer:  %s", false, RS::TF_ALLOW_16BIT_INT, false},
      {"Allow 24 Bit Integer:  %s", false, RS::TF_ALLOW_24BIT_INT, false},
      {"Allow 32 Bit Integer:  %s", false, RS::TF_ALLOW_32BIT_INT, false},
      {"Allow 16 Bit Int. NA:  %s", true, RS::TF2_ALLOW_16BIT_INT_NA, false},
      {"Allow 32 Bit Int. NA:  %s", true, RS::TF2_ALLOW_32BIT_INT_NA, false},
      {"Allow 64 Bit Float:    %s", true, RS::TF2_ALLOW_64BIT_FLOAT, false},
      {"Allow 128 Bit Float:   %s", true, RS::TF2_ALLOW_128BIT_FLOAT, false},
      {"Allow Mipmaps:         %s", true, RS::TF2_ALLOW_MIPMAPS, false},
      {"Automatic Mipmap Gen:  %s", true, RS::TF2_AUTO_MIPMAP_GEN, false},
  };
  // Each label is itself the format string, so a new line in the table needs exactly one %s. The
  // second field picks the flag word: has2 for the TF2 bits, has for the TF bits.
  for (const Line& l : kLines) {
    const bool on = l.second ? s->has2(l.bit) : s->has(l.bit);
    char line[128];
    std::snprintf(line, sizeof(line), l.label, on ? "^Gtrue^^" : (l.plainFalse ? "^Gfalse^^" : "^Rfalse^^"));
    TW_LOG_INFO("%s\f", line);
  }
  TW_LOG_INFO("Mipmap Bias:           ^G%d^^\f", s->m_mipmapBias);
  logServer::s_logPop();
  // A device with neither 16-bit nor 32-bit textures would have no format left for images with
  // alpha.
  return s->has(RS::TF_ALLOW_32BIT_INT) || s->has(RS::TF_ALLOW_16BIT_INT);
}

// --- Formats and memory ------------------------------------------------------------

void gfxRenderer_OGL_ES::getTextureFormat(const img::Data* image, const img::Data* alphaSource, unsigned& format,
                                          unsigned& type, Mat4x4f& textureMatrix, bool& compressed) const {
  // Cleared before the early returns, so it is defined on every path. format and type are
  // different: a path that finds no match leaves them as the caller set them.
  compressed = false;
  if (!image || !m_settings) return;
  using RS = gfxRenderSettings;
  const gfxRenderSettings* s = m_settings;
  // Images already in a device format map straight to their GL token. For the PVRTC formats the
  // token goes into type, where _createTexture takes the compressed internal format from, and
  // format is not touched.
  if (image->isAPISpecific()) {
    switch (image->format) {
      case img::FMT_R4G4B4A4: format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; break;
      case img::FMT_PVRTC2_RGB: type = GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG; compressed = true; break;
      case img::FMT_PVRTC2_RGBA: type = GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG; compressed = true; break;
      case img::FMT_PVRTC4_RGB: type = GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG; compressed = true; break;
      case img::FMT_PVRTC4_RGBA: type = GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG; compressed = true; break;
      default: format = 0; type = 0; return;
    }
    // With an identity matrix, element 5 goes from 1 to -1 and element 13 from 0 to 1, so v = 0.25
    // is looked up at 0.75. An unknown format returns before this and keeps its matrix.
    textureMatrix.m[5] = -textureMatrix.m[5];  // v becomes 1 - v
    textureMatrix.m[13] += 1.0f;
    return;
  }
  // Tested before alpha: the palette entries are RGBA, so transparent colours survive in the
  // paletted form too.
  if (image->hasPalette() && s->has(RS::TF_ALLOW_8BIT_INDEXED)) {
    format = GL_RGBA;
    type = GL_PALETTE8_RGBA8_OES;
    compressed = true;
    return;
  }
  // A separate alpha image counts like alpha in the picture itself, since the converter merges
  // both into one texture.
  if (alphaSource || image->hasAlpha()) {
    if (s->has(RS::TF_ALLOW_32BIT_INT)) { format = GL_RGBA; type = GL_UNSIGNED_BYTE; }
    else if (s->has(RS::TF_ALLOW_16BIT_INT)) { format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; }
    return;
  }
  // Opaque images take the first form the settings allow, from 24-bit RGB down to 4-4-4-4. With
  // the flags from _detectTextureCaps the first test already succeeds.
  if (s->has(RS::TF_ALLOW_24BIT_INT)) { format = GL_RGB; type = GL_UNSIGNED_BYTE; }
  else if (s->has2(RS::TF2_ALLOW_32BIT_INT_NA) || s->has(RS::TF_ALLOW_32BIT_INT)) { format = GL_RGBA; type = GL_UNSIGNED_BYTE; }
  else if (s->has2(RS::TF2_ALLOW_16BIT_INT_NA)) { format = GL_RGB; type = GL_UNSIGNED_SHORT_5_6_5; }
  else if (s->has(RS::TF_ALLOW_16BIT_INT)) { format = GL_RGBA; type = GL_UNSIGNED_SHORT_4_4_4_4; }
}

void gfxRenderer_OGL_ES::getRenderTargetFormat(const img::Data* image, unsigned& format, unsigned& type) const {
  const int f = image ? static_cast<int>(image->format) : -1;
  if (f < 0 || f >= kFormatCount) return;  // no format: the caller's values stay
  format = m_rtFormats[f][0];
  type = m_rtFormats[f][1];
}

std::vector<std::pair<unsigned, unsigned>> gfxRenderer_OGL_ES::getRenderTargetFormats() const {
  // The back images of the targets' passes are 8-bit RGBA whatever the
  // image format.
  std::vector<std::pair<unsigned, unsigned>> formats{{GL_RGBA, GL_UNSIGNED_BYTE}};
  // Adds each pair once. After _detectTextureCaps the list holds five: RGBA and RGB with 8-bit
  // channels, 5-6-5, 5-5-5-1 and 4-4-4-4.
  for (const auto& pair : m_rtFormats)
    if (std::find(formats.begin(), formats.end(), std::pair<unsigned, unsigned>(pair[0], pair[1])) == formats.end())
      formats.emplace_back(pair[0], pair[1]);
  return formats;
}

unsigned gfxRenderer_OGL_ES::getAvailableTextureMemory() const {
  const uint32_t total = m_settings ? m_settings->m_totalTextureMemory : 0;
  // Compared before subtracting, because the values are unsigned: 120 in use of 100 would
  // otherwise wrap to a huge amount of free memory.
  return m_textureMemoryInUse >= total ? 0 : total - m_textureMemoryInUse;
}

// Books without refusing, so the count may exceed the budget; a caller that wants to stay inside
// it asks getAvailableTextureMemory first. The same n has to be given back to
// freeAvailableTextureMemory later.
void gfxRenderer_OGL_ES::allocAvailableTextureMemory(unsigned long n) {
  m_textureMemoryInUse += static_cast<uint32_t>(n);
  MemoryManager::AllocUnmanaged(MEM_GFX_SYS, n);
}

void gfxRenderer_OGL_ES::freeAvailableTextureMemory(unsigned long n) {
  // Never below 0: a release larger than the bookings empties the count.
  m_textureMemoryInUse = n >= m_textureMemoryInUse ? 0 : m_textureMemoryInUse - static_cast<uint32_t>(n);
  MemoryManager::FreeUnmanaged(MEM_GFX_SYS, n);
}
