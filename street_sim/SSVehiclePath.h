// Vehicle paths: the shared polyline of a ".vpt" file (SSVehiclePathAttrib)
// and the path objects a vehicle follows point by point: forward and
// backward along a graph edge of a traffic block (holding the block),
// straight between two points, and along an attribute at any origin.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "street_sim/SSAttribText.h"

class SSStrtSimTrBlock;
struct SSTrBlockOccupancy;
class SSVehicle;
struct tVPathGraphEdge;

// A point motion's segment toward its point (dx, dy, dz from where the
// vehicle stands): its travelled length, its unit step and the heading that
// faces along it. A road vehicle rounds its rise to whole units before
// measuring; a coupled car does not.
struct SSPathStep {
  int32_t dx = 0, dy = 0, dz = 0;
  int32_t length = 0;
  float dir[3] = {0.0f, 0.0f, 0.0f};
  float heading = 0.0f;

  static SSPathStep Of(int32_t dx, int32_t dy, int32_t dz, bool follower);
};

// What one move along a path reads, on a cache line of its own: the point
// reached (from the attribute's origin), the distance to the path's end
// from the point before it in the direction of travel, and the step from
// that point.
struct alignas(64) SSPathReach {
  int32_t x = 0, y = 0, z = 0;
  int32_t distance = 0;
  SSPathStep step;
};

class SSVehiclePathAttrib : public Object, public Asset {
  HX_CLASS(SSVehiclePathAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSVehiclePathAttrib)

  // Point counts outside 1..kMaxPoints are refused.
  static constexpr int kMaxPoints = 4096;
  static_assert(kMaxPoints <= INT16_MAX, "a path keeps the point count in 16 bits");

  SSVehiclePathAttrib() {}

  // Reads the point count, the points, the two orientations, a line left
  // alone and the sort id, then computes distances, pitch and placing
  // orientation. False (one log line naming file and line) on a missing
  // line, too few numbers or a point count outside 1..kMaxPoints.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  bool IsLoaded() const { return m_loaded; }
  int32_t PointCount() const { return int32_t(m_x.size()); }
  int32_t X(int i) const { return m_x[size_t(i)]; }
  int32_t Y(int i) const { return m_y[size_t(i)]; }
  int32_t Z(int i) const { return m_z[size_t(i)]; }
  // Distance from point i to the last point along the polyline.
  int32_t DistToEnd(int i) const { return m_distToEnd[size_t(i)]; }
  uint8_t StartOrientation() const { return m_startOrientation; }
  uint8_t EndOrientation() const { return m_endOrientation; }
  uint8_t PlacingOrientation() const { return m_placingOrientation; }
  float Pitch() const { return m_pitch; }
  int32_t SortId() const { return m_sortId; }

  // The orientation (0..31) of a step (dx, dz); 0 for results above 31.
  static uint8_t OrientationOf(int32_t dx, int32_t dz);
  // The travelled length of a step: sqrt of the single-precision sum of
  // dx², dz² and (dy × 0.204125)², rooted in double and truncated.
  static int32_t SegmentLength(int32_t dx, int32_t dy, int32_t dz);
  // The step from point i to point i + 1 (backward: from i + 1 to i), of
  // a road vehicle or of a coupled car; i in 0 to PointCount() − 2.
  const SSPathStep& Step(int i, bool backward, bool follower) const {
    return Reaches(backward, follower)[i + 1].step;
  }
  // The moves along the points in one direction, for road vehicles or
  // coupled cars: PointCount() + 1 of them. Forward, move i reaches point i
  // from point i − 1 (none before the first) and the last, past the end,
  // holds the distance 0. Backward, move i reaches point i − 1 from point
  // i (none from past the last point) and the first, past the end, holds
  // the distance 0.
  const SSPathReach* Reaches(bool backward, bool follower) const {
    return m_reaches[backward ? 1 : 0].data() + (follower ? m_x.size() + 1 : 0);
  }

  // PointCount() as the moves give it: a path takes it with its moves, and
  // the pitch and sort id that vehicles read of a new path lie beside them.
  int32_t MovesPointCount() const { return int32_t(m_reaches[0].size() / 2) - (m_reaches[0].empty() ? 0 : 1); }

private:
  // The moves along the points worked out at load, forward and backward:
  // those of road vehicles, then those of coupled cars (Reaches).
  std::vector<SSPathReach> m_reaches[2];
  float m_pitch = 0.0f;
  int32_t m_sortId = 0;
  bool m_loaded = false;
  std::vector<int32_t> m_x, m_y, m_z, m_distToEnd;
  uint8_t m_startOrientation = 0;
  uint8_t m_endOrientation = 0;
  uint8_t m_placingOrientation = 0;
};

// A path a vehicle follows. The current point is the one GetNextPoint gave last.
class SSVehiclePath : public Object {
  HX_CLASS(SSVehiclePath)
public:
  SSVehiclePath() {}

  // A fresh path over the same points (index rewound), or null.
  virtual SSVehiclePath* GetCopy() const = 0;
  virtual void Rewind() = 0;
  virtual void GetStartPoint(int& x, int& y, int& z) const = 0;
  virtual void GetEndPoint(int& x, int& y, int& z) const = 0;
  virtual uint8_t GetEndOrientation() const = 0;
  virtual uint8_t GetPlacingOrientation() const = 0;
  virtual float GetPitch() const = 0;
  virtual bool GetDistToEndFromCurrentPoint(int& distance) const = 0;
  virtual bool GetNextPoint(int& x, int& y, int& z) = 0;
  virtual int Length() const = 0;
  virtual void GetEndCell(unsigned int& x, unsigned int& z) const = 0;
  virtual void SetSpeed(float speed) = 0;
  // Micro units per microsecond.
  virtual float Speed() const = 0;
  virtual tVPathGraphEdge* GetEdge() const = 0;
  virtual SSVehicle* LastVehicle() const = 0;
  virtual bool EnterVehicle(SSVehicle* vehicle, int minimumGap) = 0;
  virtual void VehicleLeftPath(SSVehicle* vehicle) = 0;
  virtual SSStrtSimTrBlock* GetStrtSimTrBlock() const = 0;
  virtual bool ForceEnterVehicle(SSVehicle* vehicle) = 0;
  virtual void BlockPath() = 0;
  virtual void UnblockPath() = 0;
  virtual int GetReferenceMicroY() const = 0;
  virtual bool SortId(int& id) const = 0;
  // The step from the point before the one GetNextPoint gave last to that
  // point, worked out with the path's data; null when there is none.
  virtual const SSPathStep* CurrentStep(bool) const { return nullptr; }
  // One move along the path: the distance to its end from the current
  // point (0 before the first), then the next point and the step toward it
  // (CurrentStep); false, with the point and step untouched, at the end.
  virtual bool Advance(int& distance, int& x, int& y, int& z, const SSPathStep*& step, bool follower) {
    GetDistToEndFromCurrentPoint(distance);
    if (!GetNextPoint(x, y, z)) return false;
    step = CurrentStep(follower);
    return true;
  }
  // A path along a graph edge of a traffic block (SSVehicleForwardPath or
  // SSVehicleBackwardPath, of one size): its memory may take the next one.
  bool IsEdgePath() const { return m_edgePath; }

  // What GetEdge, GetStrtSimTrBlock, GetPitch, Length, SortId, Advance,
  // GetStartPoint, GetEndPoint and EnterVehicle give, called without the
  // table on an edge path (the vehicles' point and path changes call them
  // on edge paths nearly always).
  tVPathGraphEdge* DirectEdge() const;
  SSStrtSimTrBlock* DirectBlock() const;
  float DirectPitch() const;
  int DirectLength() const;
  bool DirectSortId(int& id) const;
  bool DirectAdvance(int& distance, int& x, int& y, int& z, const SSPathStep*& step, bool follower);
  void DirectStartPoint(int& x, int& y, int& z) const;
  void DirectEndPoint(int& x, int& y, int& z) const;
  bool DirectEnterVehicle(SSVehicle* vehicle, int minimumGap);

protected:
  bool m_edgePath = false;
  bool m_backwardEdgePath = false;  // an SSVehicleBackwardPath
};

// The common part of the paths along an attribute: origin, attribute (not
// referenced: its creator keeps it alive), index and speed.
class SSVehicleAttribPathBase : public SSVehiclePath {
public:
  SSVehicleAttribPathBase(int ox, int oy, int oz, const AssetPtr<SSVehiclePathAttrib>& attrib, float speed)
      : SSVehicleAttribPathBase(ox, oy, oz, attrib.get(), speed) {}
  SSVehicleAttribPathBase(int ox, int oy, int oz, const SSVehiclePathAttrib* attrib, float speed)
      : m_count(int16_t(attrib ? attrib->MovesPointCount() : 0)),
        m_originX(ox),
        m_originY(oy),
        m_originZ(oz),
        m_speed(speed),
        m_reaches(attrib && m_count > 0 ? attrib->Reaches(false, false) : nullptr),
        m_attrib(attrib) {}

  // First point to last (the forward kinds).
  void Rewind() override { m_index = 0; }
  void GetStartPoint(int& x, int& y, int& z) const override { Point(0, x, y, z); }
  void GetEndPoint(int& x, int& y, int& z) const override { Point(Count() - 1, x, y, z); }
  uint8_t GetEndOrientation() const override { return m_attrib ? m_attrib->EndOrientation() : 0; }
  uint8_t GetPlacingOrientation() const override { return m_attrib ? m_attrib->PlacingOrientation() : 0; }
  bool GetDistToEndFromCurrentPoint(int& distance) const override;
  bool GetNextPoint(int& x, int& y, int& z) override;
  void GetEndCell(unsigned int& x, unsigned int& z) const override { Cell(Count() - 1, x, z); }
  // The distance from the first point to the end, which the second move in
  // either direction holds (from the point before it, the first).
  int Length() const override {
    if (m_count <= 0) return 0;
    return m_backwardEdgePath ? m_reaches[m_count - 1].distance : m_reaches[1].distance;
  }
  float GetPitch() const override { return m_attrib ? m_attrib->Pitch() : 0.0f; }
  void SetSpeed(float speed) override { m_speed = speed; }
  float Speed() const override { return m_speed; }
  bool SortId(int& id) const override {
    if (!m_attrib) return false;
    id = m_attrib->SortId();
    return true;
  }
  const SSPathStep* CurrentStep(bool follower) const override {
    return m_index >= 2 && m_index <= Count() ? &m_attrib->Step(m_index - 2, false, follower) : nullptr;
  }
  bool Advance(int& distance, int& x, int& y, int& z, const SSPathStep*& step, bool follower) override {
    const int i = m_index;
    if (!m_reaches || unsigned(i) > unsigned(m_count)) return false;
    const SSPathReach& r = Reach(i, follower);
    if (i >= 1) distance = r.distance;
    if (i == m_count) return false;
    x = m_originX + r.x, y = m_originY + r.y, z = m_originZ + r.z;
    step = i >= 1 ? &r.step : nullptr;
    m_index = i + 1;
    return true;
  }
  const SSVehiclePathAttrib* Attrib() const { return m_attrib; }
  int Index() const { return m_index; }

protected:
  int Count() const { return m_count; }
  // Move i of the path's direction (SSVehiclePathAttrib::Reaches).
  const SSPathReach& Reach(int i, bool follower) const { return m_reaches[i + (follower ? m_count + 1 : 0)]; }
  // Point i of the attribute, from the move that reaches it.
  const SSPathReach& PointReach(int i) const { return m_reaches[i + (m_backwardEdgePath ? 1 : 0)]; }
  void Point(int i, int& x, int& y, int& z) const {
    const SSPathReach& r = PointReach(i);
    x = m_originX + r.x;
    y = m_originY + r.y;
    z = m_originZ + r.z;
  }
  void Cell(int i, unsigned int& x, unsigned int& z) const;

  // The attribute's point count (in the base's padding) and its moves in
  // the path's direction (null without points): a move reads the path's
  // first 48 bytes and one line of the moves.
  int16_t m_count;
  int m_index = 0;
  int m_originX, m_originY, m_originZ;
  float m_speed;
  const SSPathReach* m_reaches;
  const SSVehiclePathAttrib* m_attrib;
};

// Along a graph edge of a traffic block, first point to last. Holds a
// reference on the block for its whole life, and reaches the block's
// vehicles and marks through the block's occupancy.
class SSVehicleForwardPath : public SSVehicleAttribPathBase {
  HX_CLASS(SSVehicleForwardPath)
public:
  SSVehicleForwardPath(SSStrtSimTrBlock* block, int ox, int oy, int oz, tVPathGraphEdge* edge);
  // The same with the block's occupancy at hand (the block is not read).
  SSVehicleForwardPath(SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy, int ox, int oy, int oz,
                       tVPathGraphEdge* edge);
  ~SSVehicleForwardPath() override;

  SSVehiclePath* GetCopy() const override { return CopyAt(nullptr); }
  // The copy made in memory an edge path left (new memory when null).
  virtual SSVehicleForwardPath* CopyAt(void* memory) const;
  // The path along edge in the direction the edge names, made in memory an
  // edge path left (new memory when null); null when memory runs out.
  // occupancy: the block's, or null to read it from the block.
  static SSVehicleForwardPath* Make(void* memory, SSStrtSimTrBlock* block, int ox, int oy, int oz,
                                    tVPathGraphEdge* edge, SSTrBlockOccupancy* occupancy = nullptr);
  tVPathGraphEdge* GetEdge() const override { return m_edge; }
  SSVehicle* LastVehicle() const override;
  bool EnterVehicle(SSVehicle* vehicle, int minimumGap) override;
  void VehicleLeftPath(SSVehicle* vehicle) override;
  SSStrtSimTrBlock* GetStrtSimTrBlock() const override { return m_block; }
  bool ForceEnterVehicle(SSVehicle* vehicle) override;
  void BlockPath() override;
  void UnblockPath() override;
  int GetReferenceMicroY() const override { return m_originY; }
  SSTrBlockOccupancy* Occupancy() const { return m_occupancy; }
  // The vehicle's leaving of the path (VehicleLeftPath), and with unblock
  // its UnblockPath, in one call.
  void Leave(SSVehicle* vehicle, bool unblock);
  // The occupant manager's count of grid changes (even) when the path's
  // cell, the one of its origin, was seen to hold the tile of the path's
  // block, a tile the network kind of the vehicle that chose the path goes
  // on, at the path's altitude (its origin's y over 256), with the block's
  // occupancy naming the block's vehicle graph; odd while not known (a
  // path made otherwise than by choosing it out of a cell or within one
  // seen so).
  uint32_t CellSeen() const { return m_cellSeen; }
  void SetCellSeen(uint32_t gridChanges) { m_cellSeen = gridChanges; }
  // Whether the path's origin is the corner of that cell at that altitude
  // (in micro units).
  bool StartsAt(int cellX, int y, int cellZ) const {
    return m_originX == cellX * 256 && m_originY == y && m_originZ == cellZ * 256;
  }

protected:
  SSStrtSimTrBlock* m_block;
  SSTrBlockOccupancy* m_occupancy;  // the block's (null without a block)
  tVPathGraphEdge* m_edge;
  uint32_t m_cellSeen = 1;
};

// The same edge travelled last point to first.
class SSVehicleBackwardPath : public SSVehicleForwardPath {
  HX_CLASS(SSVehicleBackwardPath)
public:
  SSVehicleBackwardPath(SSStrtSimTrBlock* block, int ox, int oy, int oz, tVPathGraphEdge* edge);
  SSVehicleBackwardPath(SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy, int ox, int oy, int oz,
                        tVPathGraphEdge* edge);

  SSVehicleForwardPath* CopyAt(void* memory) const override;
  void Rewind() override { m_index = Count() - 1; }
  void GetStartPoint(int& x, int& y, int& z) const override { Point(Count() - 1, x, y, z); }
  void GetEndPoint(int& x, int& y, int& z) const override { Point(0, x, y, z); }
  uint8_t GetEndOrientation() const override;
  uint8_t GetPlacingOrientation() const override;
  bool GetDistToEndFromCurrentPoint(int& distance) const override;
  bool GetNextPoint(int& x, int& y, int& z) override;
  void GetEndCell(unsigned int& x, unsigned int& z) const override;
  const SSPathStep* CurrentStep(bool follower) const override {
    return m_index >= -1 && m_index + 2 < Count() ? &m_attrib->Step(m_index + 1, true, follower) : nullptr;
  }
  bool Advance(int& distance, int& x, int& y, int& z, const SSPathStep*& step, bool follower) override {
    const int j = m_index + 1;
    if (!m_reaches || unsigned(j) > unsigned(m_count)) return false;
    const SSPathReach& r = Reach(j, follower);
    const bool inner = j < m_count;
    if (inner) distance = r.distance;
    if (j == 0) return false;
    x = m_originX + r.x, y = m_originY + r.y, z = m_originZ + r.z;
    step = inner ? &r.step : nullptr;
    m_index = j - 2;
    return true;
  }
};

static_assert(sizeof(SSVehicleBackwardPath) == sizeof(SSVehicleForwardPath), "edge paths share their memory");

inline tVPathGraphEdge* SSVehiclePath::DirectEdge() const {
  return m_edgePath ? static_cast<const SSVehicleForwardPath*>(this)->SSVehicleForwardPath::GetEdge() : GetEdge();
}
inline SSStrtSimTrBlock* SSVehiclePath::DirectBlock() const {
  return m_edgePath ? static_cast<const SSVehicleForwardPath*>(this)->SSVehicleForwardPath::GetStrtSimTrBlock()
                    : GetStrtSimTrBlock();
}
inline float SSVehiclePath::DirectPitch() const {
  return m_edgePath ? static_cast<const SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::GetPitch() : GetPitch();
}
inline int SSVehiclePath::DirectLength() const {
  return m_edgePath ? static_cast<const SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::Length() : Length();
}
inline bool SSVehiclePath::DirectSortId(int& id) const {
  return m_edgePath ? static_cast<const SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::SortId(id) : SortId(id);
}
inline void SSVehiclePath::DirectStartPoint(int& x, int& y, int& z) const {
  if (!m_edgePath) return GetStartPoint(x, y, z);
  if (m_backwardEdgePath)
    return static_cast<const SSVehicleBackwardPath*>(this)->SSVehicleBackwardPath::GetStartPoint(x, y, z);
  static_cast<const SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::GetStartPoint(x, y, z);
}
inline void SSVehiclePath::DirectEndPoint(int& x, int& y, int& z) const {
  if (!m_edgePath) return GetEndPoint(x, y, z);
  if (m_backwardEdgePath)
    return static_cast<const SSVehicleBackwardPath*>(this)->SSVehicleBackwardPath::GetEndPoint(x, y, z);
  static_cast<const SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::GetEndPoint(x, y, z);
}
inline bool SSVehiclePath::DirectEnterVehicle(SSVehicle* vehicle, int minimumGap) {
  return m_edgePath ? static_cast<SSVehicleForwardPath*>(this)->SSVehicleForwardPath::EnterVehicle(vehicle, minimumGap)
                    : EnterVehicle(vehicle, minimumGap);
}
inline bool SSVehiclePath::DirectAdvance(int& distance, int& x, int& y, int& z, const SSPathStep*& step,
                                         bool follower) {
  if (!m_edgePath) return Advance(distance, x, y, z, step, follower);
  if (m_backwardEdgePath)
    return static_cast<SSVehicleBackwardPath*>(this)->SSVehicleBackwardPath::Advance(distance, x, y, z, step, follower);
  return static_cast<SSVehicleForwardPath*>(this)->SSVehicleAttribPathBase::Advance(distance, x, y, z, step, follower);
}

// The block operations of a path on no traffic block: every vehicle may
// enter, none is recorded, blocking does nothing.
template <class Base>
class SSBlocklessPath : public Base {
public:
  using Base::Base;
  tVPathGraphEdge* GetEdge() const override { return nullptr; }
  SSVehicle* LastVehicle() const override { return nullptr; }
  bool EnterVehicle(SSVehicle*, int) override { return true; }
  void VehicleLeftPath(SSVehicle*) override {}
  SSStrtSimTrBlock* GetStrtSimTrBlock() const override { return nullptr; }
  bool ForceEnterVehicle(SSVehicle*) override { return true; }
  void BlockPath() override {}
  void UnblockPath() override {}
  int GetReferenceMicroY() const override { return 0; }
  SSVehiclePath* GetCopy() const override { return nullptr; }
};

// Along an attribute at any origin (boats, aeroplanes).
class SSVehiclePathWithAttrib : public SSBlocklessPath<SSVehicleAttribPathBase> {
  HX_CLASS(SSVehiclePathWithAttrib)
public:
  SSVehiclePathWithAttrib(int ox, int oy, int oz, const AssetPtr<SSVehiclePathAttrib>& attrib)
      : SSBlocklessPath<SSVehicleAttribPathBase>(ox, oy, oz, attrib, 0.0f) {}
};

// A straight step between two points (aeroplanes, boats).
class SSVehicleStraightPath : public SSBlocklessPath<SSVehiclePath> {
  HX_CLASS(SSVehicleStraightPath)
public:
  SSVehicleStraightPath(int x0, int y0, int z0, int x1, int y1, int z1);

  void Rewind() override { m_index = -1; }
  void GetStartPoint(int& x, int& y, int& z) const override;
  void GetEndPoint(int& x, int& y, int& z) const override;
  uint8_t GetEndOrientation() const override { return m_orientation; }
  uint8_t GetPlacingOrientation() const override { return m_orientation; }
  float GetPitch() const override { return m_pitch; }
  bool GetDistToEndFromCurrentPoint(int& distance) const override;
  bool GetNextPoint(int& x, int& y, int& z) override;
  int Length() const override { return m_length; }
  void GetEndCell(unsigned int& x, unsigned int& z) const override;
  void SetSpeed(float speed) override { m_speed = speed; }
  float Speed() const override { return m_speed; }
  bool SortId(int&) const override { return false; }

private:
  int8_t m_index = -1;
  int32_t m_start[3];
  int32_t m_end[3];
  uint8_t m_orientation;
  float m_pitch;
  int32_t m_length;
  float m_speed = 0.0f;
};
