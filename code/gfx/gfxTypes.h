// The drawing vocabulary shared by the render state, the renderers and the
// data files: matrix, cull and blend modes, texture parameters, multisample
// types, and the converters that read blend pairs and multisample types by name.
#pragma once

#include <cstdint>

#include "platform/reflect/CustomValueType.h"

namespace gfx {

// Matrix stacks: projection, two model-view modes (the view lives in 2) and
// the texture matrices of units 0 to 3 (3 + unit).
enum e_MatrixMode : int {
  MM_PROJECTION = 0,
  MM_MODEL = 1,
  MM_VIEW = 2,
  MM_TEXTURE0 = 3,
  MM_TEXTURE1 = 4,
  MM_TEXTURE2 = 5,
  MM_TEXTURE3 = 6,
  MM_COUNT = 7
};

enum e_CullMode : int { CULL_BACK = 0, CULL_FRONT = 1, CULL_NONE = 2 };

// Blend factors; a blend mode is a (source, destination) pair of them.
enum e_BlendMode : int {
  BLEND_ZERO = 0,
  BLEND_ONE = 1,
  BLEND_DST_COLOR = 2,
  BLEND_SRC_COLOR = 3,
  BLEND_ONE_MINUS_DST_COLOR = 4,
  BLEND_ONE_MINUS_SRC_COLOR = 5,
  BLEND_SRC_ALPHA = 6,
  BLEND_ONE_MINUS_SRC_ALPHA = 7,
  BLEND_DST_ALPHA = 8,
  BLEND_ONE_MINUS_DST_ALPHA = 9,
  BLEND_SRC_ALPHA_SATURATE = 10
};

enum e_FuncType : int { FUNC_NEVER = 0, FUNC_LESS, FUNC_EQUAL, FUNC_LEQUAL, FUNC_GREATER, FUNC_NOTEQUAL,
                        FUNC_GEQUAL, FUNC_ALWAYS };

// Primitive kinds of a command stream.
enum e_PrimType : int { PRIM_TRIANGLE_LIST = 0, PRIM_TRIANGLE_STRIP, PRIM_TRIANGLE_FAN, PRIM_LINE_LIST,
                        PRIM_LINE_STRIP, PRIM_POINTS };

// Each value is its sample count; there is no 1.
enum e_MultisampleType : int { MST_NONE = 0, MST_2_SAMPLES = 2, MST_3_SAMPLES, MST_4_SAMPLES, MST_5_SAMPLES,
                               MST_6_SAMPLES, MST_7_SAMPLES, MST_8_SAMPLES, MST_9_SAMPLES, MST_10_SAMPLES,
                               MST_11_SAMPLES, MST_12_SAMPLES, MST_13_SAMPLES, MST_14_SAMPLES, MST_15_SAMPLES,
                               MST_16_SAMPLES };
extern const cvtEnum<e_MultisampleType> s_cvt_e_MultisampleType_;

// A blend pair as stored in values: two 32-bit factors.
struct BlendMode {
  int32_t src;
  int32_t dst;
};
extern const BlendMode DefaultBlendMode;  // (SRC_ALPHA, ONE_MINUS_SRC_ALPHA)

// Reads and writes blend pairs by the preset names "NONE", "BLEND", "ADD"
// and "MULTIPLY"; other pairs have no text.
class cvtBlendMode : public CustomValueType {
public:
  struct Preset {
    const char* name;
    BlendMode mode;
  };
  static const Preset sc_customModes[4];

  void* alloc(int category) const override;
  // Case-blind preset name; an unknown name answers false and keeps the value.
  bool read(void* data, const unsigned char* text) const override;
  bool write(int category, unsigned char** out, const void* data) const override;
  void copy(void* dst, const void* src) const override;
  // Missing before present; then by source, then by destination.
  int compare(const void* a, const void* b) const override;
  const char* getName() const override { return "cvtBlendMode"; }
};
extern const cvtBlendMode cvt_BlendMode;

// How a texture is sampled: wrap codes (1 clamps to the edge, anything else
// repeats), a value the binding does not read, and the filter code.
struct TextureParams {
  int wrapU = 0;
  int wrapV = 0;
  int third = 0;
  int filter = 0;
};

// A run of vertices of one primitive kind (the submitter's command stream,
// as far as the render state reads it).
struct CmdStreamDyn {
  int primType = PRIM_TRIANGLE_LIST;
  int firstVertex = 0;
  int vertexCount = 0;
};

}  // namespace gfx
