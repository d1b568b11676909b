// Network pieces: registration of the family, teleport marks, connectivity
// with rotation, the traffic block path and the query lines.
#include "game/occupant/tarnwick_gonetworkoccupant.h"

#include "game/city/tarnwick_gocity.h"
#include "game/net/tarnwick_goplumbinglayer.h"
#include "game/net/tarnwick_gopowerlayer.h"
#include "game/net/tarnwick_gotrafficlayer.h"
#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimTrBlock.h"

namespace Tarnwick {

// (no values of its own)
HX_CLASS_IMPL_EX(goNetworkOccupant, "goNetworkOccupant", &Tarnwick::s_typeInfo, &goOccupant::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}

// name                member              default
HX_CLASS_IMPL_EX(goNetworkOccupant::Data, "Data", &goNetworkOccupant::s_typeInfo, &goOccupant::Data::s_typeInfo,
                 HX_ALLOC, 0) {
  // Both connectivity masks are 4 by 4 tables of entry and exit sides, laid out by
  // ConnectivityBit: bits 0 to 15 for half queries, bits 16 to 31 for full ones. The default 0
  // connects nothing.
  REG_VALUE("RoadConnectivity", m_roadConnectivity, 0u);
  REG_VALUE("RailConnectivity", m_railConnectivity, 0u);
  REG_VALUE("Other",            m_other,            (signed char)0);
  // The default 0 means the piece has no street simulation block; GetStreetSimPath then answers
  // -1.
  REG_VALUE("TW3Id",            m_tw3Id,            0u);  REG_FLAGS(VALUE_FLAG_RECORDED);
}

// (no values of its own)
HX_CLASS_IMPL_EX(goTransitOccupant, "goTransitOccupant", &Tarnwick::s_typeInfo, &goNetworkOccupant::s_typeInfo,
                 HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED) {}
HX_CLASS_IMPL_EX(goTransitOccupant::Data, "Data", &goTransitOccupant::s_typeInfo,
                 &goNetworkOccupant::Data::s_typeInfo, HX_ALLOC, 0) {}

// Each instance class names its data class and the data class names it back; the two answers must
// stay a matching pair.
const Class* goNetworkOccupant::_getDataClass() const { return &goNetworkOccupant::Data::s_typeInfo; }
const Class* goNetworkOccupant::Data::getInstanceClass() const { return &goNetworkOccupant::s_typeInfo; }
const Class* goTransitOccupant::_getDataClass() const { return &goTransitOccupant::Data::s_typeInfo; }
const Class* goTransitOccupant::Data::getInstanceClass() const { return &goTransitOccupant::s_typeInfo; }

// A piece kind and its data class, registered without values of their own.
#define TW_NETWORK_KIND_IMPL(X, Parent, ALLOC, FLAGS)                                                          \
  HX_CLASS_IMPL_EX(X, #X, &Tarnwick::s_typeInfo, &Parent::s_typeInfo, ALLOC, FLAGS) {}                        \
  HX_CLASS_IMPL_EX(X::Data, "Data", &X::s_typeInfo, &Parent::Data::s_typeInfo, ALLOC, FLAGS) {}              \
  const Class* X::_getDataClass() const { return &X::Data::s_typeInfo; }                                      \
  const Class* X::Data::getInstanceClass() const { return &X::s_typeInfo; }

// kind                 parent               allocator    class flags
TW_NETWORK_KIND_IMPL(goRoad,              goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goRoadBridge,        goRoad,              HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goDamagedRoad,       goRoad,              HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goRail,              goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goRailEndcap,        goRail,              HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goRailBridge,        goRail,              HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerRoad,         goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerRail,         goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goRoadRail,          goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goHighway,           goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goSubway,            goTransitOccupant,   HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerLineOccupant, goNetworkOccupant,   HX_NO_ALLOC, CLASS_FLAG_NOT_SAVED)
TW_NETWORK_KIND_IMPL(goPowerTower,        goPowerLineOccupant, HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerLine,         goPowerLineOccupant, HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerPole,         goPowerLineOccupant, HX_ALLOC,    0)
TW_NETWORK_KIND_IMPL(goPowerBridge,       goPowerLineOccupant, HX_ALLOC,    0)

#undef TW_NETWORK_KIND_IMPL

// (no values of its own)
HX_CLASS_IMPL_EX(goPipe, "goPipe", &Tarnwick::s_typeInfo, &goNetworkOccupant::s_typeInfo, HX_ALLOC, 0) {}
// name              member            default
HX_CLASS_IMPL_EX(goPipe::Data, "Data", &goPipe::s_typeInfo, &goNetworkOccupant::Data::s_typeInfo, HX_ALLOC, 0) {
  // Used by GetVisualFile for the pipe layer only; other layers take the inherited visual.
  REG_FILE("UnderOneVisual", m_underOneVisual);
}

const Class* goPipe::_getDataClass() const { return &goPipe::Data::s_typeInfo; }
const Class* goPipe::Data::getInstanceClass() const { return &goPipe::s_typeInfo; }

// ---------------------------------------------------------------------------
// Marks and connectivity

void goNetworkOccupant::SetTeleport(int direction, int span) {
  // Only the repair mark and the top four bits survive. The rest is rebuilt, since combining with
  // an old direction or span would mix their bits. Direction wraps to 0..3 and span to one byte,
  // so 5 is stored as 1 and 256 as 0.
  const uint16_t keep = m_netMarks & uint16_t(kMarkRepair | 0xF000);
  m_netMarks = uint16_t(keep | kMarkTeleport | ((direction & 3) << kDirShift) | ((span & 0xFF) << kSpanShift));
}

// Both outputs are written even when the piece is no teleport, so they mean something only when
// the result is true.
bool goNetworkOccupant::GetTeleport(int& direction, int& span) const {
  direction = (m_netMarks >> kDirShift) & 3;
  span = (m_netMarks >> kSpanShift) & 0xFF;
  return IsTeleport();
}

// Checks the class before the cast and answers null for data of another kind; callers have to
// handle that null.
const goNetworkOccupant::Data* goNetworkOccupant::_networkData() const {
  IInstanceObject::Data* d = getData();
  return hxIsA<goNetworkOccupant::Data>(d) ? static_cast<const Data*>(d) : nullptr;
}

void goNetworkOccupant::GetConnectivity(int network, bool half, int entry, bool& n, bool& w, bool& s,
                                        bool& e) const {
  const Data* d = _networkData();
  if (!d) {
    n = w = s = e = false;
    return;
  }
  // Starts at 0, so a piece that reports no rotation is read as unrotated.
  uint32_t rotation = 0;
  GetRotationFlag(rotation);
  d->GetConnectivity(network, half, entry, int8_t(rotation), n, w, s, e);
}

// Turns both sides back by the piece's rotation, so one mask serves all four. Entry 0, exit 1,
// rotation 1 gives row 3 and column 0: 3 * 4 + 0 = 12 for a half query, 12 + 16 = 28 for a full
// one.
uint32_t goNetworkOccupant::Data::ConnectivityBit(int entry, int exit, int rotation, bool half) {
  // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
  // again: -1 becomes 3.
  const auto mod4 = [](int v) { return uint32_t(((v % 4) + 4) % 4); };
  return mod4(entry - rotation) * 4 + mod4(exit - rotation) + (half ? 0u : 16u);
}

void goNetworkOccupant::Data::GetConnectivity(int network, bool half, int entry, int8_t rotation, bool& n,
                                              bool& w, bool& s, bool& e) const {
  uint32_t mask;
  // Subways share the rail mask. For any other network the four outputs keep the values the caller
  // gave them.
  if (network == kNetworkRoad) mask = m_roadConnectivity;
  else if (network == kNetworkRail || network == kNetworkSubway) mask = m_railConnectivity;
  else return;
  // The order n, w, s, e fixes the side numbers 0 to 3, which entry uses as well; reordering it
  // would misread every stored mask.
  bool* out[4] = {&n, &w, &s, &e};
  for (int k = 0; k < 4; ++k) {
    const uint32_t bit = ConnectivityBit(entry, k, rotation, half);
    *out[k] = bit < 32 && ((mask >> bit) & 1u) != 0;
  }
}

// ---------------------------------------------------------------------------
// Traffic block

goTransitOccupant::~goTransitOccupant() {
  // The block lives on while vehicle paths on it hold references.
  if (m_trafficBlock) m_trafficBlock->Release();
  m_trafficBlock = nullptr;
}

HX_FILE_REF goTransitOccupant::GetStreetSimPath() const {
  // The answer -1 stands for no file, here and below, and GetStreetSimPart tests it with
  // File::valid.
  if (!IsGeomFlag(0x800 | 0x4000)) return -1;
  const goNetworkOccupant::Data* d = _networkData();
  if (!d || d->m_tw3Id == 0) return -1;
  uint32_t rotation = 0;
  GetRotationFlag(rotation);
  // Packs the id above the low byte and the rotation into its two lowest bits: id 0x12 with
  // rotation 3 gives 0x1203.
  return SSStrtSimLayer::MakeSSTrBlockAttribPath((d->m_tw3Id << 8) | (rotation & 3u));
}

// Builds the block on first use and caches it. A failure is not cached, so the next call tries
// again. The caller gets no reference of its own and must add one to keep the block beyond this
// piece's life.
SSStrtSimTrBlock* goTransitOccupant::GetStreetSimPart() {
  if (m_trafficBlock) return m_trafficBlock;
  const HX_FILE_REF file = GetStreetSimPath();
  if (!File::valid(file)) return nullptr;
  auto* block = new SSStrtSimTrBlock;
  if (!block->Init(file)) {
    // No reference has been taken yet, so the block is destroyed directly instead of released.
    block->destroy();
    return nullptr;
  }
  // This is the piece's own reference, given back in the destructor.
  block->AddRef();
  m_trafficBlock = block;
  return block;
}

// ---------------------------------------------------------------------------
// Query lines

const char* TrafficDensityText(uint8_t d) {
  // The tests run upwards, so each bound is the last value of its class: 64 is light, 65 medium,
  // 129 still medium, 130 heavy, 180 and above congested.
  if (d == 0) return "T( QI_TRAFFIC_NONE )";
  if (d <= 64) return "T( QI_TRAFFIC_LIGHT )";
  if (d <= 129) return "T( QI_TRAFFIC_MEDIUM )";
  if (d <= 179) return "T( QI_TRAFFIC_HEAVY )";
  return "T( QI_TRAFFIC_CONGESTED )";
}

namespace {
void appendLine(List<QueryInfo, 9>& lines, const char* label, const char* text) {
  QueryInfo line;
  line.label = label;
  line.text = text;
  lines.append(line);
}

// Answers 0 without a running city or traffic layer, which the query then shows as no traffic. The
// mask is passed on to choose what is measured: roads pass 1 and rails 4.
uint8_t densityAt(const goOccupant* occ, uint8_t mask) {
  uint8_t d = 0;
  goTrafficLayer* traffic = g_city ? g_city->m_trafficLayer : nullptr;
  if (!traffic) return 0;
  uint32_t x = 0, z = 0;
  occ->GetLocationInCellCoords(x, z);
  traffic->GetTrafficDensity(x, z, d, mask);
  return d;
}
}  // namespace

void goRoad::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  // The inherited lines come first, so this class's line is appended below them; the other
  // overrides keep the same order.
  goTransitOccupant::GetQueryInfo(lines);
  appendLine(lines, "T( QI_LABEL_TRAFFIC )", TrafficDensityText(densityAt(this, 1)));
}

void goRail::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goTransitOccupant::GetQueryInfo(lines);
  const goTrafficLayer* traffic = g_city ? g_city->m_trafficLayer : nullptr;
  // During a strike the usage line reads as none, whatever density the traffic layer holds for the
  // cell.
  const bool strike = traffic && traffic->mTransitStrikeQuery == 1;
  appendLine(lines, "T( QI_LABEL_RAIL_USAGE )", TrafficDensityText(strike ? 0 : densityAt(this, 4)));
}

void goPowerLineOccupant::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goNetworkOccupant::GetQueryInfo(lines);
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // Stays false without a city or power layer, so the line then reads as not powered.
  bool powered = false;
  if (g_city && g_city->m_powerLayer) g_city->m_powerLayer->GetValue(x, z, powered);
  appendLine(lines, "T( QI_LABEL_POWERED )", powered ? "T( QI_YES )" : "T( QI_NO_BAD )");
}

void goPipe::GetQueryInfo(List<QueryInfo, 9>& lines) const {
  goNetworkOccupant::GetQueryInfo(lines);
  uint32_t x = 0, z = 0;
  GetLocationInCellCoords(x, z);
  // The null tests run left to right before IsWatered is called; a missing city or plumbing layer
  // reads as not watered.
  const bool watered = g_city && g_city->m_plumbingLayer && g_city->m_plumbingLayer->IsWatered(x, z);
  appendLine(lines, "T( QI_LABEL_WATERED )", watered ? "T( QI_YES )" : "T( QI_NO_BAD )");
}

HX_FILE_REF goPipe::GetVisualFile(e_OccLayer layer) const {
  IInstanceObject::Data* d = getData();
  // The class test guards the cast, so a pipe with data of another kind falls through to the
  // inherited visual.
  if (layer == kOccLayerPipe && hxIsA<goPipe::Data>(d)) return static_cast<const goPipe::Data*>(d)->m_underOneVisual;
  return goNetworkOccupant::GetVisualFile(layer);
}

}  // namespace Tarnwick
