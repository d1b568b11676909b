// Splines: a data asset of named paths through shared control points, read
// from a data file through the application's "SplineFactory". getPath turns
// one path into a polyline of uniform Catmull-Rom segments, halving each
// segment's parameter interval until every piece is nearly straight and
// short. Counting the lines and filling them run through one routine, so the
// two passes always decide alike.
#pragma once

#include "math/Vec3f.h"
#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "platform/object/objNamedNode.h"

// One Catmull-Rom segment between p1 and p2.
struct CRSpline3f {
  Vec3f p0, p1, p2, p3;
  // The point at t in [0, 1]: p1 at 0, p2 at 1.
  Vec3f eval(float t) const;
};

class Spline : public objNamedTree, public Asset {
  HX_CLASS(Spline)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // Deepest halving of a segment's parameter interval: pieces below 2^-16
  // of a segment are kept whatever their shape, so that a zero or negative
  // tolerance cannot split forever.
  static const int sc_maxDepth = 16;

  class Point : public objNode {
    HX_CLASS(Point)
  public:
    Point() {}
    float m_v[3] = {0.0f, 0.0f, 0.0f};  // "V"
  };
  class PathNode : public objNode {
    HX_CLASS(PathNode)
  public:
    PathNode() {}
    unsigned int m_pointId = 0;  // "PointId"
  };
  class Path : public objNamedTree {
    HX_CLASS(Path)
  public:
    Path() {}
    ~Path() override;
    // Rebuilds the node cache.
    void _cacheData();
    // The polyline of the path (see getPath); false (logged) when a node
    // names a point the spline lacks or the path is not a spline's child.
    bool _get(float maxMidDistance, float maxLength, Vec3f*& points, unsigned int& count);
    // The subdivision of one segment over [t0, t1] at the given depth: with
    // a cursor the lines are written there, otherwise they are counted.
    static void _subdivide(const CRSpline3f& s, float maxMid, float maxLen, unsigned int& lines, Vec3f** cursor,
                           float t0, float t1, int depth);

    bool m_loop = false;  // "Loop"
    PathNode** m_nodes = nullptr;  // MEM_MAIN, child order
    unsigned int m_nodeCount = 0;
  };
  class Info : public AssetInfo {
    HX_CLASS(Info)
  public:
    Info() {}
    Asset* _allocate() override;
    void _release(Asset* asset) override;
    const Class* _getAssetClass() const override;
    HX_FILE_REF m_file = -1;  // "File"
  };

  Spline() {}
  ~Spline() override;

  // The path named `name` as count points (a count-prefixed array from
  // MEM_MAIN the caller frees with s_freePoints; null when count is 0).
  // False when there is no such path or it names missing points.
  bool getPath(const char* name, float maxMidDistance, float maxLength, Vec3f*& points, unsigned int& count);
  static void s_freePoints(Vec3f* points);
  // The path child of that name, or null.
  Path* findPath(const char* name) const;
  // Rebuilds the point cache and every path's node cache.
  void _cacheData();

  Point** m_points = nullptr;  // MEM_MAIN, child order
  unsigned int m_pointCount = 0;
};
