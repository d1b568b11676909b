// Sprite lines: the path's edge points with mitred joints, and the caps.
#include "gfx/sg/sgSpriteLine.h"

#include <cmath>

#include "gfx/asset/gfxAssetTexture2d.h"
#include "gfx/sprite/gfxSprite.h"
#include "gfx/submit/gfxSubmitter.h"
#include "math/Vec2f.h"

namespace sg {

// Builds a textured ribbon along a path of points, with optional caps, and submits it as one draw.
// When the record's _sync finds a change it calls cacheNodes, which drops the old geometry,
// fetches the body frame's texture rectangle, has s_buildNodes lay out an edge pair for each point
// and then makes the caps. That order matters: nodes need the texture rectangle, and caps take
// their colours from the nodes.
HX_CLASS_IMPL_EX(SpriteLine, "SpriteLine", &sg::s_typeInfo, &Geometry::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {}

SpriteLine::Data::Data() {
  s_allocCopy(spriteDst);
  s_allocAlways(animDst);
  s_allocAlways(startDst);
  s_allocAlways(bodyDst);
  s_allocAlways(endDst);
  s_allocAlways(frameDst);
  s_allocCopy(colourDst);
  s_allocCopy(thicknessDst);
  s_allocCopy(lengthDst);
}

SpriteLine::Data::~Data() {
  s_freeCopy(spriteDst);
  s_freeAlways(animDst);
  s_freeAlways(startDst);
  s_freeAlways(bodyDst);
  s_freeAlways(endDst);
  s_freeAlways(frameDst);
  s_freeCopy(colourDst);
  s_freeCopy(thicknessDst);
  s_freeCopy(lengthDst);
}

Base* SpriteLine::Data::_alloc() { return node = new SpriteLine(this); }

gfxSprite* SpriteLine::Data::getSprite() const { return s_refSprite(spriteDst); }

void SpriteLine::Data::_sync() {
  Geometry::Data::_sync();
  s_syncRef(spriteSrc, spriteDst);
  // The sprite itself is not compared: the owner flags a new one.
  bool indices = s_copyAlways(animSrc, animDst);
  indices |= s_copyAlways(startSrc, startDst);
  indices |= s_copyAlways(bodySrc, bodyDst);
  indices |= s_copyAlways(endSrc, endDst);
  indices |= s_copyAlways(frameSrc, frameDst);
  s_syncPair(colourSrc, colourDst);
  s_syncPair(thicknessSrc, thicknessDst);
  s_syncPair(lengthSrc, lengthDst);
  auto* line = static_cast<SpriteLine*>(node);
  if (!line) return;
  // Points without nodes mean that no build has succeeded yet, so it is tried at each
  // synchronisation.
  if (rebuild || (points && !line->m_nodes)) {
    line->cacheNodes();
    rebuild = changed = false;
  } else if (changed || indices) {
    // Colour, thickness and length are built into the nodes but not compared, so the owner has to
    // set changed for a new value to show.
    line->cacheNodes();
    changed = false;
  }
}

SpriteLine::~SpriteLine() { _free(); }

void SpriteLine::_free() {
  MemoryManager::Free(MEM_GFX_SGR, m_nodes);
  MemoryManager::Free(MEM_GFX_SGR, m_startCap);
  MemoryManager::Free(MEM_GFX_SGR, m_endCap);
  m_nodes = nullptr;
  m_startCap = m_endCap = nullptr;
  m_nodeCount = 0;
}

// Finds where the line through p1 along d1 meets the line through p2 along d2. With p1 (0, 0, 0),
// d1 (1, 0, 0), p2 (3, -2, 0) and d2 (0, 1, 0), t is 3 and out is (3, 0, 0). Parallel lines or a
// zero direction make nn 0 and leave out untouched.
bool SpriteLine::s_intersection(Vec3f& out, const Vec3f& p1, const Vec3f& d1, const Vec3f& p2, const Vec3f& d2) {
  const Vec3f n = d1.cross(d2);
  const float nn = n.dot(n);
  if (nn == 0.0f) return false;
  const float t = (p2 - p1).cross(d2).dot(n) / nn;
  out = p1 + d1 * t;
  return true;
}

namespace {
bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Index of the first point after `from` (stepping by `step`) that is not at
// the position of `from`, or -1.
int32_t distinctPoint(const SpriteLine::Point* p, int32_t n, int32_t from, int32_t step) {
  for (int32_t j = from + step; j >= 0 && j < n; j += step)
    if (p[j].pos != p[from].pos) return j;
  return -1;
}
}  // namespace

bool SpriteLine::s_buildNodes(Node* nodes, const Shape& sh) {
  const Point* p = sh.points;
  const int32_t n = sh.count;
  if (!nodes || !p || n < 2) return false;
  // The texture walk below divides by length, so zero is refused; cacheNodes passes 0 for a record
  // without a length, which then gets no line.
  if (!std::isfinite(sh.length) || sh.length == 0.0f || !std::isfinite(sh.thickness)) return false;
  if (sh.up.lengthSq() == 0.0f || !finite(sh.up)) return false;
  const int32_t second = distinctPoint(p, n, 0, 1);
  if (second < 0) return false;
  const Vec3f& up = sh.up;
  const float half = sh.thickness * 0.5f;
  const Rectf& uv = sh.texRect;
  float walked = 0.0f;
  for (int32_t i = 0; i < n; ++i) {
    Node& node = nodes[i];
    node.colour = p[i].colour * sh.colour;
    if (i == 0) {
      // With the path along (1, 0, 0), up (0, 0, 1) and thickness 4, side is (0, -1, 0): a lies at
      // y +2 from the point and b at y -2.
      const Vec3f side = (p[second].pos - p[0].pos).normalized().cross(up).normalized();
      node.a = p[0].pos - side * half;
      node.b = p[0].pos + side * half;
    } else {
      const Vec3f seg = p[i].pos - p[i - 1].pos;
      walked += seg.length();
      const Vec3f d1 = seg.normalized();
      Vec3f side = d1.cross(up);
      // Adding the next segment's side turns side along the mitre; the last point has no next
      // segment and ends square.
      if (i < n - 1) side += (p[i + 1].pos - p[i].pos).normalized().cross(up);
      side.normalize();
      // A repeated point or a turn back on itself has no mitre: the
      // previous joint's edges stand.
      const Node& prev = nodes[i - 1];
      // Edges run parallel to the segment up to the mitre, which keeps the width even. Turning
      // from +x to +y at (10, 0, 0) with half 2, a ends at (8, 2, 0) and b at (12, -2, 0). If
      // either fails, both fall back.
      if (!s_intersection(node.a, prev.a, d1, p[i].pos, side) ||
          !s_intersection(node.b, prev.b, d1, p[i].pos, side)) {
        node.a = prev.a;
        node.b = prev.b;
      }
    }
    // At 50 walked of length 200, with x0 0.2 and x1 0.6, u is 0.3.
    node.ua = node.ub = uv.x0 + (walked / sh.length) * (uv.x1 - uv.x0);
    node.va = uv.y1;
    node.vb = uv.y0;
  }
  if (sh.closed) {
    // The loop's first and last points share one mitred joint.
    Node& first = nodes[0];
    Node& last = nodes[n - 1];
    const Node& second = nodes[1];
    const Node& before = nodes[n - 2];
    Vec3f x{0.0f, 0.0f, 0.0f}, y{0.0f, 0.0f, 0.0f};
    // Temporaries hold the joints until both are found, so the ends change together or not at all.
    // Only positions are shared; each end keeps its own texture coordinates.
    if (s_intersection(x, second.a, first.a - second.a, before.a, last.a - before.a) &&
        s_intersection(y, second.b, first.b - second.b, before.b, last.b - before.b)) {
      first.a = last.a = x;
      first.b = last.b = y;
    }
  }
  return true;
}

// A start cap reaches back from p and an end cap forward from it, both reading the frame from x0
// to x1 along the path. A 12 by 8 frame at k 0.5 becomes 6 long and 4 wide, provided d and up are
// unit length and at right angles.
void SpriteLine::s_buildCap(Cap& cap, const Vec3f& p, const Vec3f& d, const Vec3f& up, float w, float h, float k,
                            const Rectf& t, bool start) {
  const Vec3f side = d.cross(up) * (h * k * 0.5f);
  const Vec3f along = d * (w * k);
  const Vec3f base = start ? p - along : p;
  const Vec3f tip = start ? p : p + along;
  cap.v[0] = {base - side, t.x0, t.y1};
  cap.v[1] = {base + side, t.x0, t.y0};
  cap.v[2] = {tip - side, t.x1, t.y1};
  cap.v[3] = {tip + side, t.x1, t.y0};
}

void SpriteLine::cacheNodes() {
  _free();
  const Data* d = getLineData();
  gfxSprite* sprite = d ? d->getSprite() : nullptr;
  if (!sprite || !d->points || d->pointCount <= 0) return;
  const int32_t anim = d->animDst ? *d->animDst : 0;
  const int32_t frame = d->frameDst ? *d->frameDst : 0;
  const int32_t body = d->bodyDst ? *d->bodyDst : 0;
  Shape sh{d->points,
           d->pointCount,
           d->colourDst ? *d->colourDst : RGBAf{1.0f, 1.0f, 1.0f, 1.0f},
           d->up,
           d->thicknessDst ? *d->thicknessDst : 0.0f,
           d->lengthDst ? *d->lengthDst : 0.0f,
           d->closed,
           {0.0f, 0.0f, 0.0f, 0.0f}};
  cacheFrame(sprite, anim, body, frame, sh.texRect);

  const size_t bytes = sizeof(Node) * size_t(sh.count);
  m_nodes = static_cast<Node*>(MemoryManager::Alloc(MEM_GFX_SGR, bytes));
  if (!m_nodes) return;
  std::memset(static_cast<void*>(m_nodes), 0, bytes);
  if (!s_buildNodes(m_nodes, sh)) {
    _free();
    return;
  }
  m_nodeCount = sh.count;

  // Caps keep the proportions of their frames at the body frame's scale.
  Vec2f dims{0.0f, 0.0f};
  // Thickness 4 over a body frame 8 high gives 0.5. Without usable dimensions k is 0, which
  // shrinks the caps to nothing.
  const float k = sprite->getFrameDims(anim, body, frame, dims) && dims.y != 0.0f ? sh.thickness / dims.y : 0.0f;
  const Point* p = sh.points;
  const int32_t n = sh.count;
  auto makeCap = [&](int32_t sub, int32_t at, int32_t towards, bool start) -> Cap* {
    Cap* cap = static_cast<Cap*>(MemoryManager::Alloc(MEM_GFX_SGR, sizeof(Cap)));
    if (!cap) return nullptr;
    std::memset(static_cast<void*>(cap), 0, sizeof(Cap));
    Rectf t{0.0f, 0.0f, 0.0f, 0.0f};
    Vec2f size{0.0f, 0.0f};
    sprite->getFrameData(anim, sub, frame, nullptr, t, nullptr, nullptr, nullptr);
    sprite->getFrameDims(anim, sub, frame, size);
    cap->colour = m_nodes[at].colour;
    // Both forms point along the path's direction of travel. towards is not -1 here, since
    // s_buildNodes has already found two points apart.
    const Vec3f dir = start ? p[towards].pos - p[at].pos : p[at].pos - p[towards].pos;
    s_buildCap(*cap, p[at].pos, dir.normalized(), sh.up, size.x, size.y, k, t, start);
    return cap;
  };
  const int32_t start = d->startDst ? *d->startDst : -1;
  const int32_t end = d->endDst ? *d->endDst : -1;
  // An index of -1, also used when the record has none, means no cap at that end.
  if (start != -1) m_startCap = makeCap(start, 0, distinctPoint(p, n, 0, 1), true);
  if (end != -1) m_endCap = makeCap(end, n - 1, distinctPoint(p, n, n - 1, -1), false);
}

void SpriteLine::_submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) {
  Geometry::_submitEnter(renderer, submitter);
  if (m_texture && submitter) submitter->submit(gfx::CMD_DRAW_SPRITE_LINE, this);
}

}  // namespace sg
