// The device tree's common steps: adapter set-up and enumeration.
#include "gfx/gfxEnumerator.h"

#include <climits>

#include "platform/log/logServer.h"

// Runs adapter set-up through hooks the derived classes supply and answers searches over the
// resulting tree. The enumerator calls its own two hooks and logs the outcome, and
// enumerateAdapters has the adapters run theirs. An adapter records a failure in m_valid instead
// of stopping the walk. Searches step through the subtree with gfxFindDeep, passing the last hit
// to resume after it.
HX_CLASS_IMPL_EX(gfxEnumerator, "gfxEnumerator", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxAdapter", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(gfxDisplayMode, "gfxDisplayMode", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(gfxAdapter, "gfxAdapter", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {
  REG_CHILD_FILTER("gfxDisplayMode", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(gfxDeviceCombo, "gfxDeviceCombo", nullptr, &gfxDriverChild::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

// Left and top start at the largest int, right and bottom at the smallest, so merging a first
// rectangle by minimum and maximum yields exactly that rectangle.
gfxEnumerator::gfxEnumerator() : m_adapterCount(0), m_workArea{INT_MAX, INT_MAX, INT_MIN, INT_MIN} {}

bool gfxEnumerator::initAdapters() {
  TW_LOG_INFO("^WEnumerate Adapters:\f");
  logServer::s_logPush();
  bool ok = _initAdapters();
  // The call stands left of && so that it runs even after _initAdapters failed; ok keeps the
  // earlier failure.
  ok = _buildTotalWorkArea() && ok;
  logServer::s_logPop();
  TW_LOG_INFO("^WEnumeration: ^^%s\f", ok ? "^GSuccess!^^" : "^RFailed!^^");
  return ok;
}

bool gfxEnumerator::enumerateAdapters() {
  for (gfxAdapter* a = gfxFindDeep<gfxAdapter>(this); a; a = gfxFindDeep<gfxAdapter>(this, a))
    a->enumerate();
  return true;
}

gfxAdapter* gfxEnumerator::getAdapter(int index) const {
  for (gfxAdapter* a = gfxFindDeep<gfxAdapter>(this); a; a = gfxFindDeep<gfxAdapter>(this, a))
    if (a->getIndex() == index) return a;
  return nullptr;
}

bool gfxAdapter::initialize(int index) {
  m_valid = true;
  m_index = index;
  TW_LOG_INFO("^WInitialize Adapter[ ^B%d^^ ]:\f", index);
  logServer::s_logPush();
  if (!_initialize()) m_valid = false;
  logServer::s_logPop();
  TW_LOG_INFO("^WInitialize: ^^%s\f", m_valid ? "^GSuccess!^^" : "^RFailed!^^");
  return m_valid;
}

bool gfxAdapter::enumerate() {
  // Never sets the flag back to true: an adapter that failed initialize answers false even when
  // _enumerate succeeds.
  if (!_enumerate()) m_valid = false;
  return m_valid;
}

void gfxAdapter::_setDesktopMode(gfxDisplayMode* mode) {
  m_desktopMode = mode;
  _calculateAspectRatio();
}

void gfxAdapter::_calculateAspectRatio() {
  // 1920 by 1080 gives about 1.78; without the casts the integer division would give 1.
  m_aspectRatio = (m_desktopMode && m_desktopMode->m_height > 0)
                      ? static_cast<float>(m_desktopMode->m_width) / static_cast<float>(m_desktopMode->m_height)
                      : 1.0f;
}

gfxDisplayMode* gfxAdapter::findDisplayMode(int width, int height, int rate) const {
  for (gfxDisplayMode* m = gfxFindDeep<gfxDisplayMode>(this); m; m = gfxFindDeep<gfxDisplayMode>(this, m)) {
    // A negative width switches off the height test too. For example (1920, 1080, -1) takes the
    // first 1920 by 1080 mode at whatever rate.
    if (width >= 0 && (m->m_width != width || m->m_height != height)) continue;
    if (rate >= 0 && m->m_refreshRate != rate) continue;
    return m;
  }
  return nullptr;
}
