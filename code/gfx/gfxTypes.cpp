// The blend-pair and multisample converters.
#include "gfx/gfxTypes.h"

#include <strings.h>

#include <cstring>

#include "platform/memory/MemoryManager.h"

namespace gfx {

// Converts blend pairs and multisample types between stored values and the names used in data
// files. For blend pairs a table of four presets serves both directions: reading searches it by
// name and writing searches it by factor pair. Values pass through untyped pointers, so callers
// must hand in storage laid out as a BlendMode, which is what the allocator sizes.
const BlendMode DefaultBlendMode = {BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA};

const cvtEnum<e_MultisampleType> s_cvt_e_MultisampleType_(
    "e_MultisampleType", MST_NONE,
    {{"MST_NONE", MST_NONE},           {"MST_2_SAMPLES", MST_2_SAMPLES},   {"MST_3_SAMPLES", MST_3_SAMPLES},
     {"MST_4_SAMPLES", MST_4_SAMPLES}, {"MST_5_SAMPLES", MST_5_SAMPLES},   {"MST_6_SAMPLES", MST_6_SAMPLES},
     {"MST_7_SAMPLES", MST_7_SAMPLES}, {"MST_8_SAMPLES", MST_8_SAMPLES},   {"MST_9_SAMPLES", MST_9_SAMPLES},
     {"MST_10_SAMPLES", MST_10_SAMPLES}, {"MST_11_SAMPLES", MST_11_SAMPLES}, {"MST_12_SAMPLES", MST_12_SAMPLES},
     {"MST_13_SAMPLES", MST_13_SAMPLES}, {"MST_14_SAMPLES", MST_14_SAMPLES}, {"MST_15_SAMPLES", MST_15_SAMPLES},
     {"MST_16_SAMPLES", MST_16_SAMPLES}});

//   name        source                destination
const cvtBlendMode::Preset cvtBlendMode::sc_customModes[4] = {
    {"NONE",     {BLEND_ONE,       BLEND_ZERO}},
    {"BLEND",    {BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA}},
    {"ADD",      {BLEND_SRC_ALPHA, BLEND_ONE}},
    {"MULTIPLY", {BLEND_ZERO,      BLEND_SRC_COLOR}},
};
const cvtBlendMode cvt_BlendMode;

void* cvtBlendMode::alloc(int category) const { return MemoryManager::Alloc(category, sizeof(BlendMode)); }

bool cvtBlendMode::read(void* data, const unsigned char* text) const {
  if (!data || !text) return false;
  for (const Preset& p : sc_customModes) {
    // The whole name must match: "add" finds ADD, while "ADDITIVE" finds nothing and the stored
    // pair stays as it was.
    if (strcasecmp(reinterpret_cast<const char*>(text), p.name) == 0) {
      *static_cast<BlendMode*>(data) = p.mode;
      return true;
    }
  }
  return false;
}

bool cvtBlendMode::write(int category, unsigned char** out, const void* data) const {
  if (!out || !data) return false;
  const BlendMode& v = *static_cast<const BlendMode*>(data);
  for (const Preset& p : sc_customModes) {
    // Both factors must agree, since BLEND and ADD share the source factor and differ only in the
    // destination.
    if (p.mode.src != v.src || p.mode.dst != v.dst) continue;
    // The preset names are ASCII, so the text is the name itself.
    const size_t n = std::strlen(p.name) + 1;
    auto* text = static_cast<unsigned char*>(MemoryManager::Alloc(category, n));
    // The out pointer is set only after the copy, so a failed allocation leaves it untouched.
    if (!text) return false;
    std::memcpy(text, p.name, n);
    *out = text;
    return true;
  }
  return false;
}

// A null source stores the default pair instead of leaving the destination unset.
void cvtBlendMode::copy(void* dst, const void* src) const {
  if (!dst) return;
  *static_cast<BlendMode*>(dst) = src ? *static_cast<const BlendMode*>(src) : DefaultBlendMode;
}

int cvtBlendMode::compare(const void* a, const void* b) const {
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  const BlendMode& x = *static_cast<const BlendMode*>(a);
  const BlendMode& y = *static_cast<const BlendMode*>(b);
  // Comparing instead of subtracting avoids integer overflow. ADD (6, 1) sorts before BLEND (6, 7)
  // on the destination.
  if (x.src != y.src) return x.src < y.src ? -1 : 1;
  if (x.dst != y.dst) return x.dst < y.dst ? -1 : 1;
  return 0;
}

}  // namespace gfx
