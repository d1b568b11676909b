// Measuring text in the device's system font. The host that draws the
// system-font text installs its measuring functions here, so the box the
// layout measures is the box the host draws; without a host both answer 0.
#pragma once

struct gfxOSFontMetrics {
  // Width of a UTF-8 text on one line (explicit line feeds break it), in
  // the bold face when bold.
  int (*textWidth)(const char* utf8, bool bold);
  // Height of a UTF-8 text wrapped at the width, set in the bold face when bold.
  int (*textHeight)(const char* utf8, int width, bool bold);
};

// Installs the host's functions (kept, not copied); null removes them.
void gfxOSFont_setMetrics(const gfxOSFontMetrics* metrics);
// The installed functions' answers; 0 for null or without a host.
int gfxOSFont_textWidth(const char* utf8, bool bold = false);
int gfxOSFont_textHeight(const char* utf8, int width, bool bold = false);
