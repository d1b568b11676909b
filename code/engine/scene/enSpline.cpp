// Splines: the data classes, their caches and the path tessellation.
#include "engine/scene/enSpline.h"

#include <cmath>
#include <cstring>

#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"

// Turns a named path over shared control points into a polyline, and loads and releases the spline
// asset that holds them. getPath rebuilds the child caches, finds the path and lets Path::_get
// resolve each node's point id into a position. _get then runs _subdivide twice over the same
// segments, first to count lines and then to fill an array of exactly that size. The caches hold
// plain pointers to children of the tree, so _get depends on _cacheData having run since the last
// change to them.
HX_CLASS_IMPL_EX(Spline, "Spline", nullptr, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Spline::Point", CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Spline::Path", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(Spline::Point, "Point", &Spline::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("V", m_v);
}
HX_CLASS_IMPL_EX(Spline::PathNode, "PathNode", &Spline::s_typeInfo, &objNode::s_typeInfo, HX_ALLOC, 0) {
  // An index into the spline's Point children in child order, so inserting or removing a Point
  // shifts what the later ids mean.
  REG_VALUE("PointId", m_pointId, 0u);
}
HX_CLASS_IMPL_EX(Spline::Path, "Path", &Spline::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Loop", m_loop, false);
  REG_CHILD_FILTER("Spline::PathNode", CHILD_FILTER_ALLOW);
}
HX_CLASS_IMPL_EX(Spline::Info, "Info", &Spline::s_typeInfo, &AssetInfo::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("File", m_file);
}

Vec3f CRSpline3f::eval(float t) const {
  const float t2 = t * t, t3 = t2 * t;
  auto c = [&](float a, float b, float d, float e) {
    // At t = 0 only b remains; at t = 1 the terms sum to d. The slope is (d - a) / 2 at the start
    // and (e - b) / 2 at the end, so neighbouring segments join without a kink.
    return 0.5f * (2.0f * b + t * (d - a) + t2 * (2.0f * a - 5.0f * b + 4.0f * d - e) + t3 * (-a + 3.0f * b - 3.0f * d + e));
  };
  return {c(p0.x, p1.x, p2.x, p3.x), c(p0.y, p1.y, p2.y, p3.y), c(p0.z, p1.z, p2.z, p3.z)};
}

namespace {

// Fills a cache with the children of one class, in child order.
template <class T>
void cacheChildren(const objNode* parent, T**& cache, unsigned int& count) {
  // Pointer and count are reset before any return, so no children or a failed allocation leaves an
  // empty cache, not a stale one. Only the array is freed; the children belong to the tree.
  MemoryManager::Free(MEM_MAIN, cache);
  cache = nullptr;
  count = 0;
  unsigned int n = 0;
  for (objNode* c = parent->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &T::s_typeInfo)) ++n;
  if (!n) return;
  cache = static_cast<T**>(MemoryManager::Alloc(MEM_MAIN, sizeof(T*) * n));
  if (!cache) return;
  for (objNode* c = parent->getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &T::s_typeInfo)) cache[count++] = static_cast<T*>(c);
}

float length(const Vec3f& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
Vec3f cross(const Vec3f& a, const Vec3f& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

}  // namespace

// --- Spline -------------------------------------------------------------------------

Spline::~Spline() { MemoryManager::Free(MEM_MAIN, m_points); }

void Spline::_cacheData() {
  cacheChildren(this, m_points, m_pointCount);
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Path::s_typeInfo)) static_cast<Path*>(c)->_cacheData();
}

bool Spline::getPath(const char* name, float maxMidDistance, float maxLength, Vec3f*& points, unsigned int& count) {
  points = nullptr;
  count = 0;
  // Rebuilt on each call, so points and nodes added or removed since the last one are taken into
  // account.
  _cacheData();
  Path* path = findPath(name);
  if (!path) return false;
  return path->_get(maxMidDistance, maxLength, points, count);
}

Spline::Path* Spline::findPath(const char* name) const {
  if (!name) return nullptr;
  for (objNode* c = getChildren(); c; c = c->getNext())
    if (hxNodeIsA(c, &Path::s_typeInfo)) {
      const char* n = static_cast<Path*>(c)->getName();
      // The match is case-sensitive, and the first of several paths with the same name wins.
      if (n && std::strcmp(n, name) == 0) return static_cast<Path*>(c);
    }
  return nullptr;
}

void Spline::s_freePoints(Vec3f* points) { MemoryManager::Free(MEM_MAIN, points); }

// --- Path ---------------------------------------------------------------------------

Spline::Path::~Path() { MemoryManager::Free(MEM_MAIN, m_nodes); }

void Spline::Path::_cacheData() { cacheChildren(this, m_nodes, m_nodeCount); }

void Spline::Path::_subdivide(const CRSpline3f& s, float maxMid, float maxLen, unsigned int& lines, Vec3f** cursor,
                              float t0, float t1, int depth) {
  const Vec3f a = s.eval(t0), b = s.eval(t1);
  const Vec3f c{b.x - a.x, b.y - a.y, b.z - a.z};
  const float len = length(c);
  // Written as a negated test so that a NaN length stops here too; it also keeps the division
  // below from dividing by zero.
  if (!(len > 0.0f)) return;  // a collapsed piece adds no line
  const float tm = (t0 + t1) * 0.5f;
  const Vec3f m = s.eval(tm);
  // Distance of the curve's middle from the chord: parallelogram area over base. For a = (0, 0,
  // 0), b = (4, 0, 0) and m = (2, 1, 0) the cross product has length 4, and 4 / 4 gives 1.
  const float dist = length(cross(c, {a.x - m.x, a.y - m.y, a.z - m.z})) / len;
  // The depth cap keeps a tolerance of 0 (or a NaN) from splitting until the
  // interval cannot be halved any more.
  if (depth < sc_maxDepth && (dist > maxMid || len >= maxLen || !(maxLen > 0.0f))) {
    // The earlier half goes first, so lines come out in order of rising t. A straight, evenly
    // spaced segment of length 4 with maxLen 1.5 splits into 2 + 2 and then into four lines of
    // length 1.
    _subdivide(s, maxMid, maxLen, lines, cursor, t0, tm, depth + 1);
    _subdivide(s, maxMid, maxLen, lines, cursor, tm, t1, depth + 1);
    return;
  }
  ++lines;
  if (cursor) {
    (*cursor)[0] = a;
    (*cursor)[1] = b;
    // Two points are written but the cursor moves by one, so the next line's start lands on this
    // line's end. Three lines thus fill four points.
    ++*cursor;
  }
}

bool Spline::Path::_get(float maxMid, float maxLen, Vec3f*& points, unsigned int& count) {
  points = nullptr;
  count = 0;
  const objNode* parent = getParent();
  const Spline* spline = parent && hxNodeIsA(parent, &Spline::s_typeInfo) ? static_cast<const Spline*>(parent) : nullptr;
  if (!spline) {
    TW_LOG_ERROR("^Rpath ^Y%s^R is not part of a spline^^\f", getName() ? getName() : "");
    return false;
  }
  const unsigned int n = m_nodeCount;
  // Success with null points and count 0, even for a looped path.
  if (n < 2) return true;  // no segment
  Vec3f* v = static_cast<Vec3f*>(MemoryManager::Alloc(MEM_MAIN, sizeof(Vec3f) * n));
  if (!v) return false;
  for (unsigned int i = 0; i < n; ++i) {
    const unsigned int id = m_nodes[i]->m_pointId;
    if (id >= spline->m_pointCount) {
      TW_LOG_ERROR("^Rnode %u of path ^Y%s^R names point %u of %u^^\f", i,
                            getName() ? getName() : "", id, spline->m_pointCount);
      MemoryManager::Free(MEM_MAIN, v);
      return false;
    }
    const float* p = spline->m_points[id]->m_v;
    v[i] = {p[0], p[1], p[2]};
  }
  // The segments: the ends doubled as outer control points (or wrapped
  // round with "Loop"); two nodes make one segment.
  auto at = [&](long i) { return v[(unsigned int)((i % (long)n + (long)n) % (long)n)]; };
  // Repeats the end nodes: with n = 3, index -1 gives node 0 and index 3 gives node 2. The open
  // path's segments are then (0, 0, 1, 2) and (0, 1, 2, 2).
  auto clampAt = [&](long i) { return v[i < 0 ? 0 : (i >= (long)n ? n - 1 : (unsigned int)i)]; };
  auto segment = [&](long i) {
    // The segment from node i to node i + 1.
    return CRSpline3f{m_loop ? at(i - 1) : clampAt(i - 1), at(i), at(i + 1), m_loop ? at(i + 2) : clampAt(i + 2)};
  };
  // A loop has one more segment, from the last node back to the first; with three nodes it uses
  // (1, 2, 0, 1).
  const long segmentCount = m_loop ? (long)n : (long)n - 1;
  unsigned int lines = 0;
  for (long i = 0; i < segmentCount; ++i) _subdivide(segment(i), maxMid, maxLen, lines, nullptr, 0.0f, 1.0f, 0);
  // No lines, as when all nodes coincide, still succeeds with null points and count 0.
  if (lines) {
    count = lines + 1;
    points = static_cast<Vec3f*>(MemoryManager::Alloc(MEM_MAIN, sizeof(Vec3f) * count));
    if (!points) {
      count = 0;
      MemoryManager::Free(MEM_MAIN, v);
      return false;
    }
    std::memset(static_cast<void*>(points), 0, sizeof(Vec3f) * count);
    Vec3f* cursor = points;
    unsigned int filled = 0;
    // Must take the same segments and limits as the counting pass, because the array was sized
    // from that count.
    for (long i = 0; i < segmentCount; ++i) _subdivide(segment(i), maxMid, maxLen, filled, &cursor, 0.0f, 1.0f, 0);
  }
  MemoryManager::Free(MEM_MAIN, v);
  return true;
}

// --- Info -----------------------------------------------------------------------------

Asset* Spline::Info::_allocate() {
  objSerial* loaded = objSerial::_load(m_file, &Spline::s_typeInfo);
  Spline* spline = dynamic_cast<Spline*>(loaded);
  if (!spline) {
    // The file held an object of another class, which nobody else would destroy.
    if (loaded) loaded->destroy();
    return nullptr;
  }
  return spline;
}

void Spline::Info::_release(Asset* asset) {
  // Spline has two bases, so the Asset pointer is cast back to the whole object before it is
  // destroyed.
  if (auto* spline = dynamic_cast<Spline*>(asset)) spline->destroy();
}

const Class* Spline::Info::_getAssetClass() const { return &Spline::s_typeInfo; }
