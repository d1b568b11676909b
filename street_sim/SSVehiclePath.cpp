// Vehicle paths: reading ".vpt" files and walking the four kinds of path.
#include "street_sim/SSVehiclePath.h"

#include <cmath>

#include "street_sim/SSStrtSimTrBlock.h"
#include "street_sim/SSVehicle.h"
#include "street_sim/SSVPathGraphAttrib.h"

// Turns a list of points into tables and hands them out as steps for moving vehicles. Reading
// works out lengths, orientations and, for both directions of travel, the step from one point to
// the next, so that a walk can look them up. A path goes over this description with an index of
// its own, upward when forward and downward when backward, while a straight path holds just two
// points. A path on an edge also enters and removes vehicles in its block's occupancy, which it
// keeps referenced while it lives.
HX_CLASS_IMPL_EX(SSVehiclePathAttrib, "SSVehiclePathAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSVehiclePathAttrib)
HX_CLASS_IMPL_EX(SSVehiclePath, "SSVehiclePath", nullptr, &Object::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(SSVehicleForwardPath, "SSVehicleForwardPath", nullptr, &SSVehiclePath::s_typeInfo, HX_NO_ALLOC, 2) {}
HX_CLASS_IMPL_EX(SSVehicleBackwardPath, "SSVehicleBackwardPath", nullptr, &SSVehiclePath::s_typeInfo, HX_NO_ALLOC,
                 2) {}
HX_CLASS_IMPL_EX(SSVehicleStraightPath, "SSVehicleStraightPath", nullptr, &SSVehiclePath::s_typeInfo, HX_NO_ALLOC,
                 2) {}
HX_CLASS_IMPL_EX(SSVehiclePathWithAttrib, "SSVehiclePathWithAttrib", nullptr, &SSVehiclePath::s_typeInfo,
                 HX_NO_ALLOC, 2) {}

// ---------------------------------------------------------------------------
// Attribute

uint8_t SSVehiclePathAttrib::OrientationOf(int32_t dx, int32_t dz) {
  // The added half turn puts the directions -x, -z, +x and +z at 0, 8, 16 and 24 of 32. Angles
  // that round up to a full turn give 32, which becomes 0.
  const unsigned o =
      unsigned((std::atan2(double(dz), double(dx)) + 3.1415927410125732) / 0.19634954631328583 + 0.5) & 0xFFu;
  return o > 31 ? 0 : uint8_t(o);
}

int32_t SSVehiclePathAttrib::SegmentLength(int32_t dx, int32_t dy, int32_t dz) {
  // Height counts at 0.204125 of its value and the result is cut to a whole number: 300, 1000, 400
  // gives 540, against 500 on the flat.
  const float fy = float(double(dy) * 0.204125);
  const float sum = float(dx) * float(dx) + float(dz) * float(dz) + fy * fy;
  return int32_t(std::sqrt(double(sum)));
}

SSPathStep SSPathStep::Of(int32_t dx, int32_t dy, int32_t dz, bool follower) {
  SSPathStep s;
  s.dx = dx, s.dy = dy, s.dz = dz;
  // A follower keeps the scaled rise as a float, while a leading vehicle cuts it to a whole
  // number. A rise of 4 is 0.8165 for the one and 0 for the other, whose step is then level.
  if (follower) {
    const float fy = float(dy) * 0.204125f;
    s.length = int(std::sqrt(double(float(dx) * float(dx) + float(dz) * float(dz) + fy * fy)));
    const float len = s.length > 0 ? float(s.length) : 1.0f;
    s.dir[0] = float(dx) / len, s.dir[1] = fy / len, s.dir[2] = float(dz) / len;
  } else {
    const int iy = int(float(dy) * 0.204125f);
    s.length = int(std::sqrt(float(int64_t(dx) * dx + int64_t(dz) * dz + int64_t(iy) * iy)));
    // A step whose length is cut to 0 is divided by 1 instead.
    const float len = s.length > 0 ? float(s.length) : 1.0f;
    s.dir[0] = float(dx) / len, s.dir[1] = float(iy) / len, s.dir[2] = float(dz) / len;
  }
  s.heading = std::atan2(s.dir[2], s.dir[0]) + SSVehicle::kPi;
  return s;
}

// The point lists are replaced only after the whole text has been read, and m_loaded is set last.
// The orientations and the sort id go straight into their members on the way, so a false return
// may have changed those.
bool SSVehiclePathAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSVehiclePathAttrib::SerialRead()");
  int n = 0;
  if (!in.NextInts(&n, 1, "the point count is missing")) return false;
  if (n < 1 || n > kMaxPoints) return in.Fail("the point count is not 1 to 4096");
  std::vector<int32_t> x(static_cast<size_t>(n)), y(static_cast<size_t>(n)), z(static_cast<size_t>(n)), dist(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    int p[3];
    if (!in.NextInts(p, 3, "a point is missing")) return false;
    x[size_t(i)] = p[0];
    y[size_t(i)] = p[1];
    z[size_t(i)] = p[2];
  }
  int v = 0;
  if (!in.NextInts(&v, 1, "the start orientation is missing")) return false;
  m_startOrientation = uint8_t(v);
  if (!in.NextInts(&v, 1, "the end orientation is missing")) return false;
  m_endOrientation = uint8_t(v);
  // The line has to be present, but its content is not used.
  if (!in.Next("a line is missing")) return false;
  if (!in.NextInts(&v, 1, "the sort id is missing")) return false;
  // Added as unsigned, so the largest int wraps instead of overflowing; -1 in the file becomes 0.
  m_sortId = int32_t(uint32_t(v) + 1u);

  dist[size_t(n - 1)] = 0;
  // Summed from the last point back: segments of 100 and 50 give 150, 50, 0, so the first entry is
  // the length of the path.
  for (int i = n - 2; i >= 0; --i) {
    const size_t a = size_t(i), b = a + 1;
    dist[a] = int32_t(uint32_t(dist[b]) + uint32_t(SegmentLength(x[b] - x[a], y[b] - y[a], z[b] - z[a])));
  }
  const float hx = float(x[size_t(n - 1)] - x[0]), hz = float(z[size_t(n - 1)] - z[0]);
  const float horizontal = std::sqrt(hx * hx + hz * hz);
  // A path that does not move horizontally has no slope (not a division by 0).
  m_pitch = horizontal > 0.0f ? float(y[size_t(n - 1)] - y[0]) / horizontal : 0.0f;
  m_placingOrientation = n > 1 ? OrientationOf(x[1] - x[0], z[1] - z[0]) : 0;
  m_x.swap(x);
  m_y.swap(y);
  m_z.swap(z);
  m_distToEnd.swap(dist);
  // Forward, move i reaches point i from i − 1; backward, point i − 1 from
  // i, with the distance a backward path measures from its start.
  const size_t count = size_t(n);
  const int32_t length = m_distToEnd[0];
  for (int backward = 0; backward < 2; ++backward) {
    std::vector<SSPathReach>& moves = m_reaches[backward];
    // Two blocks of count + 1 entries, first for leading vehicles, then for followers. n points
    // have n - 1 moves between them; the two further entries stand for the ends, where a point is
    // reached from nowhere or left for nowhere.
    moves.assign(2 * (count + 1), SSPathReach());
    for (int follower = 0; follower < 2; ++follower) {
      SSPathReach* r = moves.data() + (follower ? count + 1 : 0);
      for (size_t i = 0; i <= count; ++i) {
        // The point reached and the point moved from (none past an end).
        const bool reaches = backward ? i >= 1 : i < count;
        const bool from = backward ? i < count : i >= 1;
        const size_t to = backward ? i - 1 : i, at = backward ? i : i - 1;
        if (reaches) r[i].x = m_x[to], r[i].y = m_y[to], r[i].z = m_z[to];
        // On a path of 150, a point 50 before the end has 50 to go forward and 100 backward.
        if (from) r[i].distance = backward ? int32_t(uint32_t(length) - uint32_t(m_distToEnd[at])) : m_distToEnd[at];
        if (reaches && from)
          r[i].step = SSPathStep::Of(m_x[to] - m_x[at], m_y[to] - m_y[at], m_z[to] - m_z[at], follower != 0);
      }
    }
  }
  m_loaded = true;
  return true;
}

// ---------------------------------------------------------------------------
// Paths along an attribute

void SSVehicleAttribPathBase::Cell(int i, unsigned int& x, unsigned int& z) const {
  // A cell is 256 units wide: origin 512 and point 300 give 812 >> 8, cell 3.
  const SSPathReach& r = PointReach(i);
  x = unsigned((m_originX + r.x) >> 8);
  z = unsigned((m_originZ + r.z) >> 8);
}

// m_index is the point to be handed out next, so the vehicle stands on the one before. Until the
// first point is out there is no distance to give.
bool SSVehicleAttribPathBase::GetDistToEndFromCurrentPoint(int& distance) const {
  if (m_index < 1) return false;
  distance = m_attrib->DistToEnd(m_index - 1);
  return true;
}

bool SSVehicleAttribPathBase::GetNextPoint(int& x, int& y, int& z) {
  if (m_index >= Count()) return false;
  Point(m_index++, x, y, z);
  return true;
}

SSVehicleForwardPath::SSVehicleForwardPath(SSStrtSimTrBlock* block, int ox, int oy, int oz, tVPathGraphEdge* edge)
    : SSVehicleForwardPath(block, block ? block->GetOccupancy() : nullptr, ox, oy, oz, edge) {}

// A block must come with its occupancy here, because the reference count is raised at once;
// without a block the occupancy is set to null. The destructor gives the reference back.
SSVehicleForwardPath::SSVehicleForwardPath(SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy, int ox, int oy,
                                           int oz, tVPathGraphEdge* edge)
    : SSVehicleAttribPathBase(ox, oy, oz, edge->pathData, edge->speed),
      m_block(block),
      m_occupancy(block ? occupancy : nullptr),
      m_edge(edge) {
  m_edgePath = true;
  if (m_block) ++m_occupancy->refCount;
}

SSVehicleForwardPath::~SSVehicleForwardPath() {
  if (m_block) SSStrtSimTrBlock::Release(m_block, m_occupancy);
}

namespace {
// Builds in the caller's memory, which must be large enough for T, or on the heap when memory is
// null.
template <class T>
T* makeEdgePath(void* memory, SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy, int ox, int oy, int oz,
                tVPathGraphEdge* edge) {
  return memory ? new (memory) T(block, occupancy, ox, oy, oz, edge) : new T(block, occupancy, ox, oy, oz, edge);
}
}  // namespace

SSVehicleForwardPath* SSVehicleForwardPath::Make(void* memory, SSStrtSimTrBlock* block, int ox, int oy, int oz,
                                                 tVPathGraphEdge* edge, SSTrBlockOccupancy* occupancy) {
  if (block && !occupancy) occupancy = block->GetOccupancy();
  if (edge->backward) return makeEdgePath<SSVehicleBackwardPath>(memory, block, occupancy, ox, oy, oz, edge);
  return makeEdgePath<SSVehicleForwardPath>(memory, block, occupancy, ox, oy, oz, edge);
}

// The copy starts at its first point, not where this path has got to, and holds its own reference
// to the occupancy. The speed is copied afterwards because the constructor takes the edge's, from
// which this path's may differ.
SSVehicleForwardPath* SSVehicleForwardPath::CopyAt(void* memory) const {
  auto* p = makeEdgePath<SSVehicleForwardPath>(memory, m_block, m_occupancy, m_originX, m_originY, m_originZ, m_edge);
  if (p) p->m_speed = m_speed;
  return p;
}

SSVehicle* SSVehicleForwardPath::LastVehicle() const { return SSStrtSimTrBlock::Last(m_occupancy, m_edge->slot); }
bool SSVehicleForwardPath::EnterVehicle(SSVehicle* vehicle, int minimumGap) {
  return SSStrtSimTrBlock::Enter(m_occupancy, this, m_edge, vehicle, minimumGap, false);
}
void SSVehicleForwardPath::VehicleLeftPath(SSVehicle* vehicle) {
  SSStrtSimTrBlock::Left(m_occupancy, m_edge->slot, vehicle);
}
bool SSVehicleForwardPath::ForceEnterVehicle(SSVehicle* vehicle) {
  return SSStrtSimTrBlock::Enter(m_occupancy, this, m_edge, vehicle, 0, true);
}
// Clearing the block mark is optional, so a vehicle can leave while the path stays blocked.
void SSVehicleForwardPath::Leave(SSVehicle* vehicle, bool unblock) {
  SSStrtSimTrBlock::Left(m_occupancy, m_edge->slot, vehicle);
  if (unblock) SSStrtSimTrBlock::Mark(m_occupancy, m_edge->slot, false);
}
void SSVehicleForwardPath::BlockPath() { SSStrtSimTrBlock::Mark(m_occupancy, m_edge->slot, true); }
void SSVehicleForwardPath::UnblockPath() { SSStrtSimTrBlock::Mark(m_occupancy, m_edge->slot, false); }

SSVehicleBackwardPath::SSVehicleBackwardPath(SSStrtSimTrBlock* block, int ox, int oy, int oz, tVPathGraphEdge* edge)
    : SSVehicleBackwardPath(block, block ? block->GetOccupancy() : nullptr, ox, oy, oz, edge) {}

SSVehicleBackwardPath::SSVehicleBackwardPath(SSStrtSimTrBlock* block, SSTrBlockOccupancy* occupancy, int ox, int oy,
                                             int oz, tVPathGraphEdge* edge)
    : SSVehicleForwardPath(block, occupancy, ox, oy, oz, edge) {
  m_backwardEdgePath = true;
  // The base constructor has prepared a forward walk. Index and table both have to change over:
  // the walk starts at the last point, and entry i now describes the move to point i - 1.
  m_index = Count() - 1;
  if (m_reaches) m_reaches = m_attrib->Reaches(true, false);
}

// Builds the backward type, so that the copy starts at the last point and walks down as this path
// does.
SSVehicleForwardPath* SSVehicleBackwardPath::CopyAt(void* memory) const {
  auto* p = makeEdgePath<SSVehicleBackwardPath>(memory, m_block, m_occupancy, m_originX, m_originY, m_originZ, m_edge);
  if (p) p->m_speed = m_speed;
  return p;
}

uint8_t SSVehicleBackwardPath::GetEndOrientation() const { return m_attrib->StartOrientation(); }
uint8_t SSVehicleBackwardPath::GetPlacingOrientation() const {
  // Half a turn is 16 of 32 steps: 24 becomes 40 and then 8.
  return uint8_t((m_attrib->PlacingOrientation() + 16) % 32);
}

// m_index counts down, so the vehicle stands on m_index + 1 and has the way back to point 0 ahead
// of it. On a path of 150, a point 50 before the forward end leaves 100.
bool SSVehicleBackwardPath::GetDistToEndFromCurrentPoint(int& distance) const {
  if (m_index + 1 >= Count()) return false;
  distance = Length() - m_attrib->DistToEnd(m_index + 1);
  return true;
}

bool SSVehicleBackwardPath::GetNextPoint(int& x, int& y, int& z) {
  if (m_index < 0) return false;
  Point(m_index--, x, y, z);
  return true;
}

void SSVehicleBackwardPath::GetEndCell(unsigned int& x, unsigned int& z) const { Cell(0, x, z); }

// ---------------------------------------------------------------------------
// Straight path

SSVehicleStraightPath::SSVehicleStraightPath(int x0, int y0, int z0, int x1, int y1, int z1)
    : m_start{x0, y0, z0}, m_end{x1, y1, z1} {
  const int dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
  const unsigned o = unsigned((std::atan2(double(dz), double(dx)) + 3.141592654) / 0.196349540875 + 0.5) & 0xFFu;
  // As in OrientationOf, a direction rounded up to 32 is the same as 0.
  m_orientation = o > 31 ? 0 : uint8_t(o);
  const float horizontal = std::sqrt(float(dx) * float(dx) + float(dz) * float(dz));
  m_pitch = horizontal > 0.0f ? float(dy) / horizontal : 0.0f;
  m_length = SSVehiclePathAttrib::SegmentLength(dx, dy, dz);
}

void SSVehicleStraightPath::GetStartPoint(int& x, int& y, int& z) const {
  x = m_start[0], y = m_start[1], z = m_start[2];
}
void SSVehicleStraightPath::GetEndPoint(int& x, int& y, int& z) const { x = m_end[0], y = m_end[1], z = m_end[2]; }

// Here m_index is the point handed out last, not the next one: -1 before the start, 0 on the start
// point, 1 on the end point. Before the start the result is false and distance stays as it was.
bool SSVehicleStraightPath::GetDistToEndFromCurrentPoint(int& distance) const {
  if (m_index == 0) distance = m_length;
  else if (m_index == 1) distance = 0;
  else return false;
  return true;
}

bool SSVehicleStraightPath::GetNextPoint(int& x, int& y, int& z) {
  if (m_index == -1) GetStartPoint(x, y, z);
  else if (m_index == 0) GetEndPoint(x, y, z);
  else return false;
  ++m_index;
  return true;
}

void SSVehicleStraightPath::GetEndCell(unsigned int& x, unsigned int& z) const {
  x = unsigned(m_end[0] >> 8);
  z = unsigned(m_end[2] >> 8);
}
