// Sprite lines: a ribbon of constant thickness along a path of points,
// textured with one frame stretched once along the whole path, with mitred
// joints and an optional cap frame at either end. The path is turned into
// edge points at synchronisation; drawing copies them.
#pragma once

#include <cstdint>

#include "gfx/sg/sgGeometry.h"
#include "math/RGBAf.h"
#include "math/Vec3f.h"
#include "platform/object/ClassRef.h"

namespace sg {

class SpriteLine : public Geometry, public FrameTexture {
  HX_CLASS(SpriteLine)
public:
  // One of the owner's points.
  struct Point {
    Vec3f pos;
    RGBAf colour;
  };
  // The two edge points of a path point.
  struct Node {
    Vec3f a;
    float ua, va;
    Vec3f b;
    float ub, vb;
    RGBAf colour;
  };
  struct CapVertex {
    Vec3f pos;
    float u, v;
  };
  struct Cap {
    CapVertex v[4];
    RGBAf colour;
  };
  // What the path is built from, taken from the record and the sprite.
  struct Shape {
    const Point* points;
    int32_t count;
    RGBAf colour;
    Vec3f up;
    float thickness;
    float length;
    bool closed;
    Rectf texRect;  // the body frame's (U0, V0, U1, V1)
  };

  class Data : public Geometry::Data {
  public:
    Data();
    ~Data() override;
    Base* _alloc() override;
    // The pairs; the indices compared; a rebuild on the owner's flags, a
    // changed index or a node without nodes.
    void _sync() override;
    gfxSprite* getSprite() const;

    const AssetRef* spriteSrc = nullptr;  // pair
    AssetRef* spriteDst = nullptr;
    // Always copied.
    const int32_t* animSrc = nullptr;
    int32_t* animDst = nullptr;
    const int32_t* startSrc = nullptr;  // -1: no start cap
    int32_t* startDst = nullptr;
    const int32_t* bodySrc = nullptr;
    int32_t* bodyDst = nullptr;
    const int32_t* endSrc = nullptr;  // -1: no end cap
    int32_t* endDst = nullptr;
    const int32_t* frameSrc = nullptr;
    int32_t* frameDst = nullptr;
    // Pairs.
    const RGBAf* colourSrc = nullptr;
    RGBAf* colourDst = nullptr;
    const float* thicknessSrc = nullptr;
    float* thicknessDst = nullptr;
    const float* lengthSrc = nullptr;
    float* lengthDst = nullptr;
    // Plain.
    Vec3f up{0.0f, 0.0f, 0.0f};
    const Point* points = nullptr;
    int32_t pointCount = 0;
    bool closed = false;
    bool rebuild = false;
    bool changed = false;
  };

  explicit SpriteLine(Base::Data* data = nullptr) : Geometry(data) {}
  ~SpriteLine() override;

  void _submitEnter(gfxRenderer* renderer, gfxSubmitter* submitter) override;
  // Texture, nodes and caps again from the record.
  void cacheNodes();

  // The point of the line p1 + t d1 nearest to the line p2 + s d2; false,
  // out untouched, for parallel lines or a zero direction.
  static bool s_intersection(Vec3f& out, const Vec3f& p1, const Vec3f& d1, const Vec3f& p2, const Vec3f& d2);
  // The edge points of every path point into nodes (count of them, zeroed
  // by the caller). False, nodes untouched, for a shape that draws nothing:
  // fewer than two points, no extent, a zero or non-finite length, a zero up
  // vector. A joint whose lines are parallel keeps the previous joint's edges.
  static bool s_buildNodes(Node* nodes, const Shape& shape);
  // A cap of frame size (w, h) scaled by k at the path end p with direction
  // d: the start cap reaches back from p, the end cap forwards.
  static void s_buildCap(Cap& cap, const Vec3f& p, const Vec3f& d, const Vec3f& up, float w, float h, float k,
                         const Rectf& texRect, bool start);

  Data* getLineData() const { return static_cast<Data*>(m_data); }

  Node* m_nodes = nullptr;  // GFX_SGR_
  int32_t m_nodeCount = 0;
  Cap* m_startCap = nullptr;
  Cap* m_endCap = nullptr;

private:
  void _free();
};

}  // namespace sg
