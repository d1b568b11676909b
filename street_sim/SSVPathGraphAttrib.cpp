// Reading, completing and searching the path graphs of a traffic block.
#include "street_sim/SSVPathGraphAttrib.h"

#include "game/core/tarnwick_random.h"
#include "math/Math.h"
#include "street_sim/SSAttribText.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"

// Turns the vehicle section of a traffic block's text into a graph of nodes and edges, links it
// up, and answers searches for a node or a starting edge. SerialRead fills the nodes with plain
// indices; Init must then run before any search, because it sets the target pointers, slots,
// orientations and buckets that searching relies on. Those pointers lead into the node vector
// itself, so it must not grow or be replaced without another Init. The pedestrian section is
// parsed line by line but nothing from it is stored.
void tVPathGraphNode::GetOutgoingEdges(tVPathGraphEdge** out, unsigned int& count) {
  if (count > edges.size()) count = unsigned(edges.size());
  for (unsigned i = 0; i < count; ++i) out[i] = &edges[i];
}

SSVPathGraphAttrib::~SSVPathGraphAttrib() {
  for (tVPathGraphNode& n : m_nodes)
    for (tVPathGraphEdge& e : n.edges) e.path.release();
}

namespace {
// The bucket index of a coordinate, truncating toward zero; 4 or more
// (compared unsigned) lies outside the grid.
unsigned bucketOf(int v) { return unsigned((v + 16) / 72); }
}  // namespace

// Parses into a local vector and swaps it in at the end, so a failed read leaves the present graph
// as it was.
bool SSVPathGraphAttrib::SerialRead(SSAttribText& in) {
  if (!in.Next("the vehicle graph's header line is missing")) return false;
  int count = 0;
  if (!in.NextInts(&count, 1, "the vehicle node count is missing")) return false;
  if (count < 0 || count > kMaxNodes) return in.Fail("the vehicle node count is not 0 to 127");
  std::vector<tVPathGraphNode> nodes(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    int v[6];
    if (!in.NextInts(v, 6, "a vehicle node line is missing or short")) return false;
    tVPathGraphNode& n = nodes[size_t(i)];
    n.kind = uint8_t(v[1]);
    n.x = v[2], n.y = v[3], n.z = v[4];
    // These limits keep both bucket indices within 0 to 3 in Init, which does not check them: (-87
    // + 16) / 72 truncates to 0 and (271 + 16) / 72 gives 3, while 272 would give 4.
    if (n.x < kMinCoord || n.x > kMaxCoord || n.z < kMinCoord || n.z > kMaxCoord)
      return in.Fail("a vehicle node lies outside -87 to 271");
    if (v[5] < 0 || v[5] > kMaxPaths) return in.Fail("a vehicle node's edge count is not 0 to 127");
    n.edges.resize(size_t(v[5]));
    for (tVPathGraphEdge& e : n.edges) {
      int w[4];
      if (!in.NextInts(w, 4, "a vehicle edge line is missing or short")) return false;
      if (w[0] != -1 && (w[0] < 1 || w[0] > count)) return in.Fail("an edge names no node of the graph");
      // The file counts nodes from 1, so 1 becomes index 0. With at most 127 nodes the highest
      // index is 126, which fits the signed byte.
      e.targetIndex = int8_t(w[0] == -1 ? -1 : w[0] - 1);
      e.exitDirection = uint8_t(w[1]);
      e.pathFile = uint32_t(w[2]);
      e.speed = float(unsigned(w[3])) * 2.22222e-9f;
    }
  }
  m_nodes.swap(nodes);
  return true;
}

bool SSVPathGraphAttrib::Init() {
  m_slotCounter = 0;
  for (auto& b : m_buckets) b.clear();
  int paths = 0;
  for (const tVPathGraphNode& n : m_nodes)
    for (const tVPathGraphEdge& e : n.edges) paths += e.targetIndex >= 0;
  // Checked before any slot is handed out: SerialRead limits edges per node, not their total, and
  // a slot must fit a signed byte (127 edges take 0 to 126).
  if (paths > kMaxPaths) return false;
  for (tVPathGraphNode& n : m_nodes) {
    for (tVPathGraphEdge& e : n.edges) {
      if (e.targetIndex < 0) {
        e.target = nullptr;
        e.slot = -1;
        e.endOrientation = e.exitDirection;
        // An exit has no path to take a start orientation from, so it gets the opposite of its
        // exit direction: 20 gives (20 + 16) % 32 = 4.
        e.startOrientation = uint8_t((e.exitDirection + 16) % 32);
        continue;
      }
      e.target = &m_nodes[size_t(e.targetIndex)];
      e.slot = int8_t(m_slotCounter++);
      if (!SSStrtSimLayer::GetVclPathAttrib(SSStrtSimLayer::MakeVehiclePathAttribPath(e.pathFile), e.path))
        return false;
      e.pathData = e.path.get();
      if (!e.pathData) return false;
      e.startOrientation = e.backward ? e.pathData->EndOrientation() : e.pathData->StartOrientation();
      e.endOrientation = e.backward ? e.pathData->StartOrientation() : e.pathData->EndOrientation();
    }
    // Row by z, column by x, as GetNode looks it up: x 130, z 60 gives column 2, row 1, bucket 6.
    m_buckets[bucketOf(n.z) * 4 + bucketOf(n.x)].push_back(&n);
  }
  // Needs a pass of its own: the crossing test skips edges without a slot or target, so every edge
  // must be numbered first.
  for (tVPathGraphNode& n : m_nodes)
    for (tVPathGraphEdge& e : n.edges)
      if (e.target) GetIntersectingVehiclePaths(n.Position(), e.target->Position(), e.crossingSlots, e.slot);
  return true;
}

// Compares the straight lines between end nodes, not the course of the paths, and appends to slots
// without clearing it.
void SSVPathGraphAttrib::GetIntersectingVehiclePaths(const cTW3CityCoord& a, const cTW3CityCoord& b,
                                                     std::vector<int8_t>& slots, int8_t slot) const {
  for (const tVPathGraphNode& q : m_nodes) {
    for (const tVPathGraphEdge& e : q.edges) {
      if (e.slot < 0 || e.slot == slot || !e.target) continue;
      // Edges leaving the same point meet there by nature and are not listed as crossing; height
      // is ignored.
      if (q.x == a.x && q.z == a.z) continue;
      if (SSStrtSimTrBlockAttrib::LinesIntersect(a, b, q.Position(), e.target->Position())) slots.push_back(e.slot);
    }
  }
}

// Neighbouring buckets are not searched: for x 55 (column 0) a node at x 56 (column 1) is not
// found, however near.
tVPathGraphNode* SSVPathGraphAttrib::GetNode(int x, int z, uint8_t kind) {
  const unsigned i = bucketOf(x), j = bucketOf(z);
  if (i >= 4 || j >= 4) return nullptr;
  const std::vector<tVPathGraphNode*>& bucket = m_buckets[j * 4 + i];
  if (bucket.empty()) return nullptr;
  if (bucket.size() == 1) return bucket[0]->kind == kind ? bucket[0] : nullptr;
  tVPathGraphNode* best = nullptr;
  // Larger than any squared distance inside one bucket, whose sides span at most 142 units (about
  // 40000 in all), so a node of the right kind is always accepted.
  long long bestDistance = 10000000;
  for (tVPathGraphNode* n : bucket) {
    if (n->kind != kind) continue;
    const long long dx = x - n->x, dz = z - n->z;
    const long long d = dx * dx + dz * dz;
    if (d < bestDistance) {
      bestDistance = d;
      best = n;
    }
  }
  return best;
}

// Walks the nodes once around from a random start, so with 5 nodes and start 3 the order is 3, 4,
// 0, 1, 2. A node that follows several unsuitable ones is therefore picked more often. A negative
// orientation accepts any.
void SSVPathGraphAttrib::Select(tVPathGraphNode*& node, tVPathGraphEdge*& edge, uint8_t kind, int orientation) {
  node = nullptr;
  edge = nullptr;
  if (m_nodes.empty()) return;
  const uint32_t s = RandomUint32Uniform(uint32_t(m_nodes.size()), SSStrtSimLayer::Random());
  uint32_t c = s;
  do {
    tVPathGraphNode& n = m_nodes[c];
    if (n.kind == kind) {
      for (tVPathGraphEdge& e : n.edges) {
        if (!e.target) continue;
        if (orientation < 0 || e.startOrientation == orientation) {
          node = &n;
          edge = &e;
          return;
        }
        break;  // only the node's first internal edge counts
      }
    }
    c = c + 1 == m_nodes.size() ? 0 : c + 1;
  } while (c != s);
}

void SSVPathGraphAttrib::SelectANodeAndInternalEdge(tVPathGraphNode*& node, tVPathGraphEdge*& edge, uint8_t kind) {
  Select(node, edge, kind, -1);
}

void SSVPathGraphAttrib::SelectANodeAndInternalEdgeOfOrientation(tVPathGraphNode*& node, tVPathGraphEdge*& edge,
                                                                 uint8_t kind, uint8_t orientation) {
  Select(node, edge, kind, orientation);
}

// The values are read only to check the section's shape and move the reader past it; the last
// number of a node line tells how many edge lines follow.
bool SSPPathGraphAttrib::SerialRead(SSAttribText& in) {
  int count = 0;
  if (!in.NextInts(&count, 1, "the pedestrian node count is missing")) return false;
  if (count < 0 || count > SSAttribText::kMaxCount) return in.Fail("the pedestrian node count is not 0 to 4096");
  for (int i = 0; i < count; ++i) {
    int v[5];
    if (!in.NextInts(v, 5, "a pedestrian node line is missing or short")) return false;
    if (v[4] < 0 || v[4] > SSAttribText::kMaxCount) return in.Fail("a pedestrian edge count is not 0 to 4096");
    for (int k = 0; k < v[4]; ++k) {
      int w[4];
      if (!in.NextInts(w, 4, "a pedestrian edge line is missing or short")) return false;
    }
  }
  (void)m_owner;
  m_flag = 0;
  return true;
}
