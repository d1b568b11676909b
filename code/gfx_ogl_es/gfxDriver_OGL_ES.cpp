// The OpenGL ES driver: its device tree, device choice, factories and the
// shared format and error statics.
#include "gfx_ogl_es/gfxDriver_OGL_ES.h"

#include <GLES/gl.h>
#include <GLES/glext.h>

#include "gfx/gfxInterface.h"
#include "gfx/gfxRenderSettings.h"
#include "gfx_ogl_es/gfxRenderState_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderTarget_OGL_ES.h"
#include "gfx_ogl_es/gfxRenderer_OGL_ES.h"
#include "gfx_ogl_es/gfxResourceMgr_OGL_ES.h"
#include "gfx_ogl_es/gfxWindow_OGL_ES.h"
#include "platform/log/logServer.h"
#include "platform_linux/host/iPhoneHooks.h"

// Builds the device tree and picks from it the device the renderer runs on: the enumerator adds
// one adapter, the adapter adds its desktop mode and one device type, and that type adds one
// fullscreen combination. The screen record g_iPhone_ScreenInfo feeds both the desktop mode and
// the size createDevice asks for. The two settings builders turn a request, in which some values
// are fixed and others free, into concrete numbers with the help of the tree. The alloc methods
// supply the OpenGL ES classes behind the abstract ones, and the statics translate engine enums
// and texel formats into GL's terms.
HX_CLASS_IMPL(gfxDisplayMode_OGL_ES, gfxDisplayMode) {}
HX_CLASS_IMPL(gfxEnumerator_OGL_ES, gfxEnumerator) {}
HX_CLASS_IMPL(gfxAdapter_OGL_ES, gfxAdapter) {
  REG_CHILD_FILTER("gfxDeviceType_OGL_ES", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL(gfxDeviceType_OGL_ES, gfxDriverChild) {
  REG_CHILD_FILTER("gfxDeviceCombo", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL(gfxDeviceCombo_OGL_ES, gfxDeviceCombo) {}
HX_CLASS_IMPL(gfxDriver_OGL_ES, gfxDriver) {}

// --- Device tree -----------------------------------------------------------------

bool gfxEnumerator_OGL_ES::_initAdapters() {
  // The driver serves as the factory for the adapter; without a driver the loop gives up with
  // false on its first pass.
  gfxDriver* driver = getDriver();
  m_adapterCount = 1;
  bool any = false;
  for (int i = 0; i < m_adapterCount; ++i) {
    gfxAdapter* adapter = driver ? driver->allocAdapter() : nullptr;
    if (!adapter) return false;
    // Passing the last child appends the adapter at the end. A refused one has no parent to
    // release it, so it is destroyed here.
    if (!_addChild(adapter, getLastChild())) {
      TW_LOG_ERROR("^YgfxAdapter_OGL_ES^^: ^Rcould not be added as a child^^\f");
      adapter->destroy();
      return false;
    }
    // initialize stands left of the || so that it runs even when an earlier adapter has succeeded;
    // the other way round the short circuit would skip it.
    any = adapter->initialize(i) || any;
  }
  return any;
}

bool gfxAdapter_OGL_ES::_enumerate() {
  // The result is that of the device types alone, but _buildOptimalDeviceSettings still needs the
  // desktop mode and returns false without it.
  if (!_matchDesktopMode()) TW_LOG_WARNING("Failed to find adapter desktop mode.\f");
  return _initDeviceTypes();
}

bool gfxAdapter_OGL_ES::_matchDesktopMode() {
  // A repeated call refreshes the mode already held; a new one is created and added as a child
  // only when there is none, so the tree gains no duplicate.
  gfxDisplayMode* mode = m_desktopMode;
  if (!mode) {
    mode = new gfxDisplayMode_OGL_ES();
    if (!mode) return false;
    if (!_addChild(mode, getLastChild())) {
      mode->destroy();
      return false;
    }
  }
  // createDevice reads its width and height from the same record, so the size it requests equals
  // this mode's as long as the record does not change in between.
  mode->m_width = g_iPhone_ScreenInfo.width;
  mode->m_height = g_iPhone_ScreenInfo.height;
  mode->m_refreshRate = g_iPhone_ScreenInfo.refreshRate;
  _setDesktopMode(mode);
  return true;
}

bool gfxAdapter_OGL_ES::_initDeviceTypes() {
  gfxDeviceType_OGL_ES* type = new gfxDeviceType_OGL_ES();
  if (!type) return false;
  if (!_addChild(type, getLastChild())) {
    TW_LOG_ERROR("^YgfxDeviceType_OGL_ES^^: ^Rcould not be added as a child^^\f");
    type->destroy();
    return false;
  }
  // test gates the combinations, and m_valid keeps the outcome. A type whose combination was
  // refused stays in the tree, marked invalid.
  type->m_valid = gfxDeviceType_OGL_ES::test() && type->initDeviceCombos(this);
  return type->m_valid;
}

bool gfxDeviceType_OGL_ES::initDeviceCombos(gfxAdapter* adapter) {
  gfxDeviceCombo_OGL_ES* combo = new gfxDeviceCombo_OGL_ES();
  if (!combo) return false;
  // A plain back pointer, set before the combination joins the tree; the matching and ranking
  // methods test it for null before they use it.
  combo->m_adapter = adapter;
  combo->m_adapterIndex = adapter->getIndex();
  combo->m_windowed = false;
  if (!_addChild(combo, getLastChild())) {
    TW_LOG_ERROR("^YgfxDeviceCombo_OGL_ES^^: ^Rcould not be added as a child^^\f");
    combo->destroy();
    return false;
  }
  return true;
}

// A match value of 1 makes a property binding; with any other value it is not looked at here. With
// adapterMatch 1 and adapterIndex 0 a combination on adapter 1 is refused, with adapterMatch 2 it
// passes this test. Null options bind nothing, so everything matches.
bool gfxDeviceCombo_OGL_ES::matchKeepOptions(const gfxDriver::DeviceMatchOptions* r) {
  if (!r) return true;
  if (r->adapterMatch == 1 && m_adapterIndex != r->adapterIndex) return false;
  if (r->windowedMatch == 1 && r->windowed != m_windowed) return false;
  // The size is looked up with -1 as refresh rate, and the rate below with -1 as width and height,
  // so one mode may satisfy the size and a different one the rate.
  if (r->resolutionMatch == 1 &&
      !(m_adapter && m_adapter->findDisplayMode(static_cast<int>(r->width), static_cast<int>(r->height), -1)))
    return false;
  if (r->refreshMatch == 1 && !(m_adapter && m_adapter->findDisplayMode(-1, -1, r->refreshRate))) return false;
  return true;
}

// The weights keep the criteria in order: windowed flag and modes together reach 12, which never
// outweighs the adapter's 1000, and the two modes together reach 2, less than the flag's 10. A
// full match gives 1012; the right adapter with both modes but the wrong flag gives 1002.
float gfxDeviceCombo_OGL_ES::rankDeviceCombo(const gfxDriver::DeviceMatchOptions* optimal, gfxDisplayMode*) {
  if (!optimal) return 0.0f;
  float rank = 0.0f;
  if (m_adapterIndex == optimal->adapterIndex) rank += 1000.0f;
  if (m_windowed == optimal->windowed) rank += 10.0f;
  if (m_adapter &&
      m_adapter->findDisplayMode(static_cast<int>(optimal->width), static_cast<int>(optimal->height), -1))
    rank += 1.0f;
  if (m_adapter && m_adapter->findDisplayMode(-1, -1, optimal->refreshRate)) rank += 1.0f;
  return rank;
}

bool gfxDeviceCombo_OGL_ES::reset(gfxDriver::DeviceMatchOptions* options) {
  if (options) options->reset = true;
  return true;
}

// --- Driver --------------------------------------------------------------------

gfxDriver_OGL_ES::gfxDriver_OGL_ES() {
  _setDescription(u"OpenGL ES 1.1");
  m_unsupported = false;
}

bool gfxDriver_OGL_ES::_innerValidate() {
  // initAdapters has to come first, because it fills the enumerator that the loop below walks.
  if (!m_enumerator || !m_enumerator->initAdapters()) return false;
  int valid = 0;
  for (int i = 0; i < m_enumerator->getAdapterCount(); ++i) {
    gfxAdapter_OGL_ES* adapter = hxCast<gfxAdapter_OGL_ES>(m_enumerator->getAdapter(i));
    if (!adapter) continue;
    TW_LOG_INFO("Adapter[ ^B%d^^ ]: \f", i);
    if (adapter->isValid()) ++valid;
  }
  return valid > 0;
}

bool gfxDriver_OGL_ES::createDevice(gfxInterface* gfx) {
  // The value 1 marks adapter and size as binding, in the sense matchKeepOptions gives it.
  // adapterIndex is not set here and keeps the default of DeviceMatchOptions.
  DeviceMatchOptions requested;
  requested.adapterMatch = 1;
  requested.resolutionMatch = 1;
  requested.width = static_cast<float>(g_iPhone_ScreenInfo.width);
  requested.height = static_cast<float>(g_iPhone_ScreenInfo.height);
  requested.fifthValue = 0;
  // A null interface skips the switch and ends in the same logged failure as a switch that did not
  // succeed.
  const bool ok = gfx && _switchToDevice(gfx, &requested);
  if (!ok) TW_LOG_ERROR("^RFailed!^^\f");
  return ok;
}

gfxAdapter* gfxDriver_OGL_ES::getNearestAdapter(gfxWindow*) {
  // The window plays no part in the choice; before an enumerator exists the answer is null.
  return m_enumerator ? gfxFindDeep<gfxAdapter_OGL_ES>(m_enumerator) : nullptr;
}

// Each factory call makes a new object that the caller must place or destroy: _initAdapters hands
// its adapter to the tree, while _buildValidDeviceSettings destroys its two scratch modes itself.
gfxEnumerator* gfxDriver_OGL_ES::allocEnumerator() { return new gfxEnumerator_OGL_ES(); }
gfxAdapter* gfxDriver_OGL_ES::allocAdapter() { return new gfxAdapter_OGL_ES(); }
gfxDisplayMode* gfxDriver_OGL_ES::allocDisplayMode() { return new gfxDisplayMode_OGL_ES(); }
gfxWindow* gfxDriver_OGL_ES::allocWindow() { return new gfxWindow_OGL_ES(); }
gfxRenderer* gfxDriver_OGL_ES::allocRenderer() { return new gfxRenderer_OGL_ES(); }
gfxRenderSettings* gfxDriver_OGL_ES::allocRenderSettings() { return new gfxRenderSettings(); }
gfxRenderTarget* gfxDriver_OGL_ES::allocRenderTarget() { return new gfxRenderTarget_OGL_ES(); }
gfxRenderState* gfxDriver_OGL_ES::allocRenderState() { return new gfxRenderState_OGL_ES(); }
gfxResourceMgr* gfxDriver_OGL_ES::allocResourceMgr() { return new gfxResourceMgr_OGL_ES(); }
gfxSubmitter* gfxDriver_OGL_ES::allocSubmitter() { return new gfxSubmitter_OGL_ES(); }

bool gfxDriver_OGL_ES::_buildOptimalDeviceSettings(gfxInterface* gfx, DeviceMatchOptions* requested,
                                                   DeviceMatchOptions* optimal) {
  if (!optimal || !requested || !m_enumerator) return false;
  optimal->adapterIndex = 0;
  gfxAdapter* adapter = hxCast<gfxAdapter_OGL_ES>(m_enumerator->getAdapter(0));
  // The desktop mode is only checked for being there and of the OpenGL ES class; its numbers are
  // not read in this method.
  if (!adapter || !hxCast<gfxDisplayMode_OGL_ES>(adapter->getDesktopMode())) return false;
  // Any nonzero match value, 1 or 2, takes the requested value over; 0 falls back to a default,
  // here fullscreen. This is settled before the size, because the flag selects which of the
  // window's dimensions are used below.
  optimal->windowed = requested->windowedMatch != 0 ? requested->windowed : false;
  if (requested->resolutionMatch != 0) {
    optimal->width = requested->width;
    optimal->height = requested->height;
  } else {
    gfxWindow* window = gfx ? gfx->getWindow() : nullptr;
    const Vec2f size = !window ? Vec2f{0.0f, 0.0f}
                       : optimal->windowed ? window->getWindowedDims()
                                           : window->getFullscreenDims();
    optimal->width = size.x;
    optimal->height = size.y;
  }
  optimal->fifthValue = requested->fifthMatch != 0 ? requested->fifthValue : 1;
  optimal->refreshRate = requested->refreshMatch != 0 ? requested->refreshRate : 60;
  return true;
}

bool gfxDriver_OGL_ES::_buildValidDeviceSettings(gfxInterface* gfx, const DeviceMatchOptions* requested,
                                                 gfxDeviceCombo* combo, DeviceMatchOptions* result) {
  if (!requested || !combo || !result) return false;
  // best collects the result, wanted only carries a size into findValidResolution. Neither joins
  // the tree, so both are destroyed at the end, also when just one of them could be made.
  gfxDisplayMode* best = allocDisplayMode();
  gfxDisplayMode* wanted = allocDisplayMode();
  bool ok = best && wanted;
  if (ok) {
    // A binding size is taken as it is, with fractions cut off, and no mode is searched for it.
    if (requested->resolutionMatch == 1) {
      best->m_width = static_cast<int>(requested->width);
      best->m_height = static_cast<int>(requested->height);
    } else {
      // A match value of 2 makes the size a preference. If either side is 0 the preference is
      // dropped and the window's size is used.
      if (requested->resolutionMatch == 2 && requested->width != 0.0f && requested->height != 0.0f) {
        wanted->m_width = static_cast<int>(requested->width);
        wanted->m_height = static_cast<int>(requested->height);
      } else {
        gfxWindow* window = gfx ? gfx->getWindow() : nullptr;
        const Vec2f size = !window ? Vec2f{1.0f, 1.0f}
                           : combo->m_windowed ? window->getWindowedDims()
                                               : window->getFullscreenDims();
        // Cut to whole pixels and kept at 1 or more: 0.0 and 1.9 both give 1, 1024.7 gives 1024.
        wanted->m_width = static_cast<int>(size.x) > 1 ? static_cast<int>(size.x) : 1;
        wanted->m_height = static_cast<int>(size.y) > 1 ? static_cast<int>(size.y) : 1;
      }
      combo->findValidResolution(wanted, best);
    }
    if (requested->refreshMatch == 1) {
      best->m_refreshRate = requested->refreshRate;
    } else {
      gfxDisplayMode* desktop = combo->m_adapter ? combo->m_adapter->getDesktopMode() : nullptr;
      // With a match value of 2 the search aims at the requested rate, otherwise at the desktop's.
      // Without a desktop mode the target is 0, which skips the search and leaves the rate at 0.
      const int target = requested->refreshMatch == 2 ? requested->refreshRate : (desktop ? desktop->m_refreshRate : 0);
      best->m_refreshRate = 0;
      if (target != 0 && combo->m_adapter) {
        // Only modes of exactly the chosen size compete, and the nearest rate wins: for a target
        // of 60, rates 50 and 75 lie 10 and 15 away, so 50 is taken. On a tie the first one found
        // stays, since only a smaller distance replaces it.
        int bestDistance = 100000;
        for (gfxDisplayMode* m = combo->m_adapter->findChild<gfxDisplayMode>(); m;
             m = combo->m_adapter->findChild<gfxDisplayMode>(m)) {
          if (m->m_width != best->m_width || m->m_height != best->m_height) continue;
          const int distance = m->m_refreshRate > target ? m->m_refreshRate - target : target - m->m_refreshRate;
          if (distance < bestDistance) {
            bestDistance = distance;
            best->m_refreshRate = m->m_refreshRate;
            if (distance == 0) break;
          }
        }
      }
    }
    // Adapter and windowed flag come from the combination and not from the request, so the result
    // describes what this combination offers.
    result->deviceCombo = combo;
    result->carried = requested->carried;
    result->adapterIndex = combo->m_adapterIndex;
    result->windowed = combo->m_windowed;
    result->width = static_cast<float>(best->m_width);
    result->height = static_cast<float>(best->m_height);
    result->refreshRate = best->m_refreshRate;
  }
  if (best) best->destroy();
  if (wanted) wanted->destroy();
  return ok;
}

// --- Statics ---------------------------------------------------------------------

unsigned gfxDriver_OGL_ES::s_convertFormatToBpp(unsigned format, unsigned type) {
  if (format == GL_RGB) {
    if (type == GL_UNSIGNED_BYTE) return 24;
    if (type == GL_UNSIGNED_SHORT_5_6_5 || type == GL_UNSIGNED_SHORT_5_5_5_1) return 16;
  } else if (format == GL_RGBA) {
    if (type == GL_UNSIGNED_BYTE) return 32;
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1) return 16;
    // One index byte per texel. The palette of 256 four-byte entries, 1024 bytes, is not part of
    // this figure.
    if (type == GL_PALETTE8_RGBA8_OES) return 8;
  }
  return 0;
}

unsigned gfxDriver_OGL_ES::s_getAlphaChannelBits(unsigned format, unsigned type) {
  if (format != GL_RGBA) return 0;
  if (type == GL_UNSIGNED_BYTE) return 8;
  if (type == GL_UNSIGNED_SHORT_4_4_4_4) return 4;
  if (type == GL_UNSIGNED_SHORT_5_5_5_1) return 1;
  return 0;
}

bool gfxDriver_OGL_ES::s_reportError(const char* className, const char* functionName) {
  // glGetError hands back one recorded error and resets it. The error may stem from any GL call
  // since the last check, not just from the function named in the log.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return false;
  struct Entry {
    GLenum code;
    const char* name;
    const char* text;
  };
  static const Entry kErrors[] = {
      {GL_INVALID_ENUM, "GL_INVALID_ENUM", "Invalid enum passed to function."},
      {GL_INVALID_VALUE, "GL_INVALID_VALUE", "Invalid value passed to function."},
      {GL_INVALID_OPERATION, "GL_INVALID_OPERATION", "An invalid operation occurred."},
      {GL_OUT_OF_MEMORY, "GL_OUT_OF_MEMORY", "Out of memory."},
      {GL_INVALID_FRAMEBUFFER_OPERATION_OES, "GL_INVALID_FRAMEBUFFER_OPERATION_OES",
       "An invalid frame buffer operation occurred."},
  };
  // These names stay when the code is not in the table, so an unknown error is still logged and
  // reported as true.
  const char* name = "UNKNOWN ERROR";
  const char* text = "Unknown error.";
  for (const Entry& e : kErrors) {
    if (e.code != error) continue;
    name = e.name;
    text = e.text;
  }
  TW_LOG_ERROR("%s->%s(): ^R%s^^: %s\f", className, functionName, name, text);
  return true;
}

unsigned gfxDriver_OGL_ES::s_enumMatrixMode(gfx::e_MatrixMode mode) {
  switch (mode) {
    // GL has a single stack for model and view, so both map to GL_MODELVIEW. The texture modes
    // share GL_TEXTURE, which works on GL's active texture unit; the unit's number is lost in this
    // translation.
    case gfx::MM_PROJECTION: return GL_PROJECTION;
    case gfx::MM_MODEL:
    case gfx::MM_VIEW: return GL_MODELVIEW;
    case gfx::MM_TEXTURE0:
    case gfx::MM_TEXTURE1:
    case gfx::MM_TEXTURE2:
    case gfx::MM_TEXTURE3: return GL_TEXTURE;
    default: return GL_INVALID_ENUM;
  }
}

unsigned gfxDriver_OGL_ES::s_enumBlendMode(gfx::e_BlendMode mode) {
  // Indexed directly by the enum's value, so the entries must stand in the order of
  // gfx::e_BlendMode, with BLEND_SRC_ALPHA_SATURATE last.
  static const GLenum kFactors[] = {GL_ZERO,
                                    GL_ONE,
                                    GL_DST_COLOR,
                                    GL_SRC_COLOR,
                                    GL_ONE_MINUS_DST_COLOR,
                                    GL_ONE_MINUS_SRC_COLOR,
                                    GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA,
                                    GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA,
                                    GL_SRC_ALPHA_SATURATE};
  return (mode >= 0 && mode <= gfx::BLEND_SRC_ALPHA_SATURATE) ? kFactors[mode] : GL_ZERO;
}
