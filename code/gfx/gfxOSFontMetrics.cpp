// Measuring text in the device's system font through the host's functions.
#include "gfx/gfxOSFontMetrics.h"

#include <atomic>

namespace {
std::atomic<const gfxOSFontMetrics*> s_metrics{nullptr};
}  // namespace

void gfxOSFont_setMetrics(const gfxOSFontMetrics* metrics) { s_metrics.store(metrics); }

int gfxOSFont_textWidth(const char* utf8, bool bold) {
  const gfxOSFontMetrics* m = s_metrics.load();
  return utf8 && m && m->textWidth ? m->textWidth(utf8, bold) : 0;
}

int gfxOSFont_textHeight(const char* utf8, int width, bool bold) {
  const gfxOSFontMetrics* m = s_metrics.load();
  return utf8 && m && m->textHeight ? m->textHeight(utf8, width, bold) : 0;
}
