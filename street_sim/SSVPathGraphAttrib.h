// The path graphs inside a traffic-block file: the vehicle graph (nodes
// where paths start and end, internal edges along ".vpt" paths to another
// node of the tile, exit edges out of it, each internal edge with its
// vehicle slot and the slots of the edges that cross it, and a 4 x 4
// bucket grid to find the node nearest a point) and the pedestrian graph,
// which is read and dropped.
#pragma once

#include <cstdint>
#include <vector>

#include "game/core/cTW3CityCoord.h"
#include "platform/asset/Asset.h"
#include "street_sim/SSVehiclePath.h"

class SSAttribText;
class SSStrtSimTrBlockAttrib;
struct tVPathGraphNode;

struct tVPathGraphEdge {
  int8_t targetIndex = -1;             // −1: an exit edge
  tVPathGraphNode* target = nullptr;   // resolved by Init; null for an exit
  uint8_t exitDirection = 0;           // an exit's orientation out of the tile
  uint32_t pathFile = 0;               // the ".vpt" number of an internal edge
  AssetPtr<SSVehiclePathAttrib> path;  // loaded by Init for an internal edge
  // The attribute path holds, found once by Init (the handle's lookup is a
  // cross cast, too dear for every path a vehicle enters); null for an exit.
  const SSVehiclePathAttrib* pathData = nullptr;
  bool backward = false;
  uint8_t startOrientation = 0;
  uint8_t endOrientation = 0;
  float speed = 0.0f;  // micro units per microsecond
  int8_t slot = -1;    // the block's vehicle slot; −1 for an exit
  std::vector<int8_t> waitingSlots;   // never filled
  std::vector<int8_t> crossingSlots;  // internal edges whose segments cross this one
};

struct tVPathGraphNode {
  uint8_t kind = 0;  // 0 road, 1 rail
  int32_t x = 0, y = 0, z = 0;
  std::vector<tVPathGraphEdge> edges;

  // count: the capacity of edges in, min(capacity, edge count) out.
  void GetOutgoingEdges(tVPathGraphEdge** out, unsigned int& count);
  cTW3CityCoord Position() const { return cTW3CityCoord(x, z, y); }
};

class SSVPathGraphAttrib {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  // Node positions are kept within the bucket grid.
  static constexpr int kMinCoord = -87;
  static constexpr int kMaxCoord = 271;
  // Slots are signed bytes: at most this many nodes and internal edges.
  static constexpr int kMaxNodes = 127;
  static constexpr int kMaxPaths = 127;

  explicit SSVPathGraphAttrib(SSStrtSimTrBlockAttrib* owner) : m_owner(owner) {}
  ~SSVPathGraphAttrib();
  SSVPathGraphAttrib(const SSVPathGraphAttrib&) = delete;
  SSVPathGraphAttrib& operator=(const SSVPathGraphAttrib&) = delete;

  // Reads the vehicle section. False (logged) when a line is missing or
  // short, a count is negative or above the limits, a node lies outside
  // −87..271, or an edge names a node outside 1..N other than −1.
  bool SerialRead(SSAttribText& in);
  // Numbers the internal edges, loads their paths, files the nodes into
  // their buckets and lists the crossings; false when a path does not load
  // or the graph has more than kMaxPaths internal edges.
  bool Init();

  // The node of the kind nearest (x, z) within its bucket, or null.
  tVPathGraphNode* GetNode(int x, int z, uint8_t kind);
  // A random node of the kind with an internal edge, and that edge; both
  // null when there is none.
  void SelectANodeAndInternalEdge(tVPathGraphNode*& node, tVPathGraphEdge*& edge, uint8_t kind);
  void SelectANodeAndInternalEdgeOfOrientation(tVPathGraphNode*& node, tVPathGraphEdge*& edge, uint8_t kind,
                                               uint8_t orientation);
  void GetIntersectingVehiclePaths(const cTW3CityCoord& a, const cTW3CityCoord& b, std::vector<int8_t>& slots,
                                   int8_t slot) const;

  int NodeCount() const { return int(m_nodes.size()); }
  tVPathGraphNode& Node(int i) { return m_nodes[size_t(i)]; }
  const tVPathGraphNode& Node(int i) const { return m_nodes[size_t(i)]; }
  // Number of internal edges (the block's vehicle slots).
  int PathCount() const { return m_slotCounter; }
  SSStrtSimTrBlockAttrib* Owner() const { return m_owner; }

private:
  void Select(tVPathGraphNode*& node, tVPathGraphEdge*& edge, uint8_t kind, int orientation);

  SSStrtSimTrBlockAttrib* m_owner;
  std::vector<tVPathGraphNode> m_nodes;
  std::vector<tVPathGraphNode*> m_buckets[16];
  uint8_t m_slotCounter = 0;
};

// The pedestrian section: read for its shape, nothing kept.
class SSPPathGraphAttrib {
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  explicit SSPPathGraphAttrib(SSStrtSimTrBlockAttrib* owner) : m_owner(owner) {}
  // False (logged) when a line is missing or short or a count is negative
  // or above the limit.
  bool SerialRead(SSAttribText& in);

private:
  SSStrtSimTrBlockAttrib* m_owner;
  uint8_t m_flag = 0;
};
