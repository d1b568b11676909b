// The whole math library in one include: vectors, matrices, quaternions,
// colours, boxes, rectangles, triangles and the random generator.
#pragma once

#include "math/AABBf.h"
#include "math/Mat3x3f.h"
#include "math/Mat4x4f.h"
#include "math/Math.h"
#include "math/Quatf.h"
#include "math/RGBAf.h"
#include "math/RandomState.h"
#include "math/Rectf.h"
#include "math/Tri3f.h"
#include "math/Vec1f.h"
#include "math/Vec2f.h"
#include "math/Vec3f.h"
#include "math/Vec4f.h"
