// The transit layer's data and life cycle: registration of the layer, the
// bridge and intersection data classes, the class-wide tile sets and occupant
// tests, the piece counters, restore and the network queries.
#include "game/net/tarnwick_gotransitlayer.h"

#include "game/land/tarnwick_landservices.h"
#include "game/city/tarnwick_gocity.h"
#include "game/land/tarnwick_goterrainlayer.h"
#include "game/occupant/tarnwick_gonetworkoccupant.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/file/File.h"
#include "platform/log/logServer.h"
#include "platform/object/objSerial.h"
#include "platform/system/Timer.h"

namespace Tarnwick {

// ---------------------------------------------------------------------------
// Registration

const cvtEnum<goTransitLayer::e_NetworkType> goTransitLayer::s_cvt_e_NetworkType_(
    "e_NetworkType", goTransitLayer::kNone,
    {{"kNone", kNone}, {"kRoad", kRoad}, {"kRail", kRail}, {"kPowr", kPowr}, {"kHway", kHway},
     {"kPipe", kPipe}, {"kSubw", kSubw}, {"kTunn", kTunn}, {"kRamp", kRamp}});
// The enumerators give the numbers for TypeA and TypeB of an intersection tile.
// ReadConvertAndProtectedSets uses those numbers as row and column of a table six wide, so a new
// kind also needs a larger table and a new factor there.
const cvtEnum<goTransitLayer::e_NetIntersect> goTransitLayer::s_cvt_e_NetIntersect_(
    "e_NetIntersect", goTransitLayer::kIntNone,
    {{"kIntNone", kIntNone}, {"kIntRoad", kIntRoad}, {"kIntRail", kIntRail}, {"kIntPowr", kIntPowr},
     {"kIntHway_WE", kIntHway_WE}, {"kIntHway_NS", kIntHway_NS}});

// Each name binds a data value to a member file handle, and the loaders below repeat the same
// names in their tables for log lines. The only child class named in the filter is
// goNetworkOccupant, the class RestoreOccupants walks.
HX_CLASS_IMPL_EX(goTransitLayer, "goTransitLayer", &Tarnwick::s_typeInfo, &goCityLayer::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE("RoadFinal",        mRoadFinal);
  REG_FILE("RailFinal",        mRailFinal);
  REG_FILE("PipeFinal",        mPipeFinal);
  REG_FILE("PowerFinal",       mPowerFinal);
  REG_FILE("RoadSimple",       mRoadSimpleFile);
  REG_FILE("RailSimple",       mRailSimpleFile);
  REG_FILE("PipeSimple",       mPipeSimpleFile);
  REG_FILE("PowerSimple",      mPowerSimpleFile);
  REG_FILE("RoadComplex",      mRoadComplexFile);
  REG_FILE("RailComplex",      mRailComplexFile);
  REG_FILE("PipeComplex",      mPipeComplexFile);
  REG_FILE("PowerComplex",     mPowerComplexFile);
  REG_FILE("RoadProtected",    mRoadProtected);
  REG_FILE("RailProtected",    mRailProtected);
  REG_FILE("PipeProtected",    mPipeProtected);
  REG_FILE("PowerProtected",   mPowerProtected);
  REG_FILE("RoadBridge",       mRoadBridgeFile);
  REG_FILE("RailBridge",       mRailBridgeFile);
  REG_FILE("PowerBridge",      mPowerBridgeFile);
  REG_FILE("RoadSloped",       mRoadSloped);
  REG_FILE("RailSloped",       mRailSloped);
  REG_FILE("PipeSloped",       mPipeSloped);
  REG_FILE("PowerSloped",      mPowerSloped);
  REG_FILE("PowerTowerSloped", mPowerTowerSloped);
  REG_FILE("IntersectionSet",  mIntersectionSet);
  REG_FILE("CollapseSet",      mCollapseSet);
  // One name serves the whole array of damaged road tiles; _Init fills the entries left invalid
  // with default files.
  REG_FILE("DamagedRoad",      mDamagedRoad);
  REG_FILE("HighwayFinal",     mHighwayFinal);
  REG_FILE("SubwayFinal",      mSubwayFinal);
  REG_CHILD_FILTER("Tarnwick::goNetworkOccupant", CHILD_FILTER_ALLOW);
}

// The plain tile of the base group is denied as a child and two special kinds are allowed instead,
// because the reader must tell a tile for a pair of networks from a tile listed by position.
HX_CLASS_IMPL_EX(IntersectionTileGroup, "IntersectionTileGroup", &Tarnwick::s_typeInfo, &TileGroup::s_typeInfo,
                 HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::TileGroup::Tile",                        CHILD_FILTER_DENY);
  REG_CHILD_FILTER("Tarnwick::IntersectionTileGroup::Tile",            CHILD_FILTER_ALLOW);
  REG_CHILD_FILTER("Tarnwick::IntersectionTileGroup::ExistingOccTile", CHILD_FILTER_ALLOW);
}

// A tile for one pair of crossing networks. Both sides default to kIntNone, so a tile that names
// neither lands in slot 0 of the intersection table.
HX_CLASS_IMPL_EX(IntersectionTileGroup::Tile, "Tile", &IntersectionTileGroup::s_typeInfo,
                 &TileGroup::Tile::s_typeInfo, HX_ALLOC, 0) {
  REG_ENUM("TypeA", m_typeA, goTransitLayer::s_cvt_e_NetIntersect_, goTransitLayer::kIntNone);
  REG_ENUM("TypeB", m_typeB, goTransitLayer::s_cvt_e_NetIntersect_, goTransitLayer::kIntNone);
}

// Adds no values of its own. The class tells the reader that the tile belongs in
// sIntersectBaseIDs, and its place among its siblings picks the slot.
HX_CLASS_IMPL_EX(IntersectionTileGroup::ExistingOccTile, "ExistingOccTile", &IntersectionTileGroup::s_typeInfo,
                 &TileGroup::Tile::s_typeInfo, HX_ALLOC, 0) {
}

HX_CLASS_IMPL_EX(BridgeList, "BridgeList", &Tarnwick::s_typeInfo, &objTree::s_typeInfo, HX_ALLOC, 0) {
  REG_CHILD_FILTER("Tarnwick::BridgeData", CHILD_FILTER_ALLOW);
}

// A bridge is a tree of pieces with four of them also held by direct pointers. "North" and "South"
// each name two members, a ramp and an extension, so the name alone does not identify a piece.
// IsComplete needs all four pointers set, but does not ask for a centre.
HX_CLASS_IMPL_EX(BridgeData, "BridgeData", &Tarnwick::s_typeInfo, &objNamedTree::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Direction", m_direction, 0);
  REG_VALUE("MinLength", m_minLength, 0u);
  REG_CHILD_FILTER("Tarnwick::BridgeData::Piece", CHILD_FILTER_ALLOW);
  REG_CHILD_MAP("North", m_northRamp);
  REG_CHILD_MAP("North", m_northExt);
  REG_CHILD_MAP("South", m_southRamp);
  REG_CHILD_MAP("South", m_southExt);
}

HX_CLASS_IMPL_EX(BridgeData::Piece, "Piece", &BridgeData::s_typeInfo, &objNamedNode::s_typeInfo, HX_ALLOC, 0) {
  REG_FILE ("Tile",     m_tile);
  REG_VALUE("Rotation", m_rotation, (signed char)0);
}

// Ramp, Extension and Center add no values to Piece; the class alone carries the role, which is
// how GetCenters picks out the centre pieces.
HX_CLASS_IMPL_EX(BridgeData::Ramp, "Ramp", &BridgeData::s_typeInfo, &BridgeData::Piece::s_typeInfo, HX_ALLOC, 0) {
}
HX_CLASS_IMPL_EX(BridgeData::Extension, "Extension", &BridgeData::s_typeInfo, &BridgeData::Piece::s_typeInfo,
                 HX_ALLOC, 0) {
}
HX_CLASS_IMPL_EX(BridgeData::Center, "Center", &BridgeData::s_typeInfo, &BridgeData::Piece::s_typeInfo, HX_ALLOC,
                 0) {
}

// ---------------------------------------------------------------------------
// Bridge structures

bool BridgeData::IsComplete() const { return m_northRamp && m_northExt && m_southRamp && m_southExt; }

// Writes up to max centre pieces to out in child order and returns how many were written, while
// total counts them all. With five centres and max 3 the result is 3 and total is 5, so a caller
// can detect a short buffer. The pointers still belong to this tree.
uint32_t BridgeData::GetCenters(const Piece** out, uint32_t max, uint32_t& total) const {
  uint32_t n = 0;
  total = 0;
  for (const Center* c = findChild<Center>(); c; c = findChild<Center>(c)) {
    // With max 0 the buffer is not touched, so the call can be used just to get the total.
    if (n < max) out[n++] = c;
    ++total;
  }
  return n;
}

// Returns the first bridge, in list order, with a piece using this tile, or null. A tile shared by
// two bridges therefore resolves to the earlier one. The list keeps ownership of the result.
BridgeData* BridgeList::FindByTile(HX_FILE_REF tile) const {
  // Without this check an invalid tile could match a piece whose own tile was not set.
  if (!File::valid(tile)) return nullptr;
  for (BridgeData* d = findChild<BridgeData>(); d; d = findChild<BridgeData>(d))
    for (const BridgeData::Piece* p = d->findChild<BridgeData::Piece>(); p; p = d->findChild<BridgeData::Piece>(p))
      if (p->m_tile == tile) return d;
  return nullptr;
}

// ---------------------------------------------------------------------------
// Occupant tests

namespace {


// Every bit of a mask set (or, negated, not every bit set).
class cSTGeomTest : public goOccupantTest {
public:
  cSTGeomTest(uint32_t mask, bool negate) : m_mask(mask), m_negate(negate) {}
  // A null occupant fails in both forms, so the negated test does not accept an empty cell. With
  // the road mask and negate set, a road piece gives true != true, which is false.
  bool Test(goOccupant* occ) override { return occ && (occ->IsGeomFlag(m_mask) != m_negate); }

private:
  uint32_t m_mask;
  bool m_negate;
};

// What a road, rail or highway may be laid over (power: ownFlag is the power
// bit and power lines are not taken as such).
class cSTEditTest : public goOccupantTest {
public:
  cSTEditTest(uint32_t ownFlag, bool overPowerLines) : m_own(ownFlag), m_overPower(overPowerLines) {}
  bool Test(goOccupant* occ) override {
    // Removal rights come first: a piece the user may not remove is refused even if it is a tree
    // or belongs to the same network.
    if (!occ || !occ->CanUserRemove()) return false;
    // Trees are accepted before the network check, since that check would turn away a tree without
    // the network flag.
    if (occ->IsGeomFlag(land::kGeomFlora)) return true;
    if (!occ->IsGeomFlag(land::kGeomNetwork)) return false;
    // From here on the occupant is a network piece. It passes by carrying the network's own flag,
    // by being a transit occupant of another kind, or, where allowed, by being a power line.
    if (occ->IsGeomFlag(m_own)) return true;
    if (hxCast<goTransitOccupant>(occ)) return true;
    return m_overPower && hxCast<goPowerLineOccupant>(occ) != nullptr;
  }

private:
  uint32_t m_own;
  bool m_overPower;
};

// The constrained edit rule: trees, pieces carrying the whole mask, towers
// (power: trees and the whole mask only).
class cSTConstrainedEditTest : public goOccupantTest {
public:
  cSTConstrainedEditTest(uint32_t mask, bool towers) : m_mask(mask), m_towers(towers) {}
  bool Test(goOccupant* occ) override {
    // As in cSTEditTest, a piece the user may not remove is refused before its kind is looked at.
    if (!occ || !occ->CanUserRemove()) return false;
    if (occ->IsGeomFlag(land::kGeomFlora) || occ->IsGeomFlag(m_mask)) return true;
    // Here transit pieces of other networks are not accepted, which is what makes this rule
    // stricter than cSTEditTest. A tower passes by its class and needs no matching mask.
    return m_towers && hxCast<goPowerTower>(occ) != nullptr;
  }

private:
  uint32_t m_mask;
  bool m_towers;
};

// Used for pipes and subways in both the plain and the constrained edit rule: the kind of piece
// does not matter, only whether the user may remove it.
class cSTUserRemoveTest : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override { return occ && occ->CanUserRemove(); }
};

class cSTNeverTest : public goOccupantTest {
public:
  bool Test(goOccupant*) override { return false; }
};

// A plain road tile that damage may replace.
class cSTCanDamageTest : public goOccupantTest {
public:
  bool Test(goOccupant* occ) override {
    // The occupant must be a removable road whose tile is the second entry of sIntersectBaseIDs,
    // so the order of the ExistingOccTile children in the intersection set matters here. The
    // validity check stops an unset entry from matching a road that has no valid tile.
    return occ && occ->CanUserRemove() && occ->IsGeomFlag(land::kGeomNetwork | land::kGeomRoad) && hxCast<goRoad>(occ) &&
           File::valid(goTransitLayer::sIntersectBaseIDs[1]) &&
           goTransitLayer::OccupantTile(occ) == goTransitLayer::sIntersectBaseIDs[1];
  }
};

class cSTDamagedTest : public goOccupantTest {
public:
  // Unlike the test above, this one does not ask whether the user may remove the piece; a damaged
  // road is recognised by its flags and class alone.
  bool Test(goOccupant* occ) override {
    return occ && occ->IsGeomFlag(land::kGeomNetwork | land::kGeomRoad) && hxCast<goDamagedRoad>(occ) != nullptr;
  }
};

// Deletes the object and clears the static that held it. The null matters because StaticInit
// creates objects only where it finds null, so a stale pointer would be taken for a live one after
// a restart.
template <class T>
void freeStatic(T*& p) {
  delete p;
  p = nullptr;
}

// The water-block table, relative to the network data folder.
const char* const kWaterBlockNames[goTransitLayer::kWaterBlockCount] = {
    "roads/brooklyn_bridge__2.gvf",   "roads/harbour_bridge__11.gvf",   nullptr,
    "rail/railroad_bridge__1.gvf",    "roads/golden_gate_bridge__1.gvf", "roads/harbour_bridge__10.gvf",
    "rail/railroad_bridge.gvf",       "power/power_line_over_water.gvf", "roads/harbour_bridge__1.gvf",
    "roads/golden_gate_bridge__7.gvf", "roads/brooklyn_bridge__10.gvf", "roads/bridge.gvf",
    "roads/harbour_bridge.gvf",       nullptr,                          "roads/bridge__2.gvf",
    "power/power_line_over_water__1.gvf"};

// Prefix that StaticInit puts before each name above. It must keep its trailing slash, as the two
// strings are joined with nothing between them.
const char kNetworkFolder[] = "data/game/occupants/network/";

// Loads a data file as an object of cls; null (with a log line naming the
// value and file) when the file is set but cannot be loaded as that class.
template <class T>
T* loadSet(HX_FILE_REF file, const char* value) {
  // An unset file is a normal case and returns null without a log line; only a file that is set
  // but unusable is reported.
  if (!File::valid(file)) return nullptr;
  objSerial* loaded = objSerial::_load(file, &T::s_typeInfo);
  T* set = hxCast<T>(loaded);
  if (!set) {
    // An object of the wrong class was still created by the load, so it has to be destroyed here.
    // On success the caller owns the result and must call destroy on it.
    if (loaded) loaded->destroy();
    TW_LOG_ERROR("^R\"%s\" '%s' cannot be read as %s; its table stays empty^^\f", value,
                          File::getFilename(file), T::s_typeInfo.getName());
  }
  return set;
}

// Turns a missing or unreadable file into an empty list, so the bridge lists and the collapse list
// are non-null once they have been read, and a lookup simply finds nothing.
BridgeList* loadBridgeList(HX_FILE_REF file, const char* value) {
  BridgeList* list = loadSet<BridgeList>(file, value);
  return list ? list : new BridgeList;
}

// Bridge lists are released through destroy, not through delete as in freeStatic, and the pointer
// is cleared so that a second call does nothing.
void destroyBridgeList(BridgeList*& list) {
  if (list) list->destroy();
  list = nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Class-wide statics

cTileEvaluator* goTransitLayer::mpRoadEval = nullptr;
// The evaluators come in three sets per network: Eval for the Final files, then Simple and
// Complex. They belong to the class, so every layer object shares them; StaticInit creates them
// and StaticShutdown frees them.
cTileEvaluator* goTransitLayer::mpRailEval = nullptr;
cTileEvaluator* goTransitLayer::mpHwayEval = nullptr;
cTileEvaluator* goTransitLayer::mpSubwEval = nullptr;
cTileEvaluator* goTransitLayer::mpPipeEval = nullptr;
cTileEvaluator* goTransitLayer::mpPowrEval = nullptr;
cTileEvaluator* goTransitLayer::mpRoadSimple = nullptr;
cTileEvaluator* goTransitLayer::mpRailSimple = nullptr;
cTileEvaluator* goTransitLayer::mpHwaySimple = nullptr;
cTileEvaluator* goTransitLayer::mpSubwSimple = nullptr;
cTileEvaluator* goTransitLayer::mpPipeSimple = nullptr;
cTileEvaluator* goTransitLayer::mpPowrSimple = nullptr;
cTileEvaluator* goTransitLayer::mpRoadComplex = nullptr;
cTileEvaluator* goTransitLayer::mpRailComplex = nullptr;
cTileEvaluator* goTransitLayer::mpHwayComplex = nullptr;
cTileEvaluator* goTransitLayer::mpSubwComplex = nullptr;
cTileEvaluator* goTransitLayer::mpPipeComplex = nullptr;
cTileEvaluator* goTransitLayer::mpPowrComplex = nullptr;

// Tiles that isProtected answers for, one list per network. They stay null until
// ReadConvertAndProtectedSets has run.
goTransitLayer::tFileList* goTransitLayer::mpRoadProt = nullptr;
goTransitLayer::tFileList* goTransitLayer::mpHwayProt = nullptr;
goTransitLayer::tFileList* goTransitLayer::mpRailProt = nullptr;
goTransitLayer::tFileList* goTransitLayer::mpSubwProt = nullptr;
goTransitLayer::tFileList* goTransitLayer::mpPipeProt = nullptr;
goTransitLayer::tFileList* goTransitLayer::mpPowrProt = nullptr;

// Replacement rules that convert looks through. The Simple lists serve sizes 4 and 8, the Complex
// lists size 24.
goTransitLayer::tConvertList* goTransitLayer::mpRoadCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpRailCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpHwayCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpSubwCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpPipeCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpPowrCvrtSimple = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpRoadCvrtComplex = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpRailCvrtComplex = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpHwayCvrtComplex = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpSubwCvrtComplex = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpPipeCvrtComplex = nullptr;
goTransitLayer::tConvertList* goTransitLayer::mpPowrCvrtComplex = nullptr;

// Owned by the class. A list is replaced as a whole on each read, so a BridgeData pointer taken
// from one must not be kept across a new initialisation.
BridgeList* goTransitLayer::mpRoadBridge = nullptr;
BridgeList* goTransitLayer::mpHwayBridge = nullptr;
BridgeList* goTransitLayer::mpRailBridge = nullptr;
BridgeList* goTransitLayer::mpPowrBridge = nullptr;
BridgeList* goTransitLayer::mpCollapse = nullptr;

// File handles of tiles that stand over water, filled by StaticInit. An entry of -1 is an empty
// slot, and BlocksWater refuses invalid tiles so that such a slot cannot match.
HX_FILE_REF goTransitLayer::sSTTilesThatBlockWater[kWaterBlockCount] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                                         -1, -1, -1, -1, -1, -1, -1, -1};
// Slope tiles with their rotations, one table per kind of piece. The slot is the tile's position
// in the data file, so reordering the file changes which slope a tile stands for.
goTransitLayer::tTileRot goTransitLayer::sRoadSlopeIDs[kSlopeCount];
goTransitLayer::tTileRot goTransitLayer::sRailSlopeIDs[kSlopeCount];
goTransitLayer::tTileRot goTransitLayer::sPipeSlopeIDs[kSlopeCount];
goTransitLayer::tTileRot goTransitLayer::sPowerSlopeIDs[kSlopeCount];
goTransitLayer::tTileRot goTransitLayer::sPowerTowerSlopeIDs[kSlopeCount];
// A flat table of pairs, addressed as TypeB * 6 + TypeA.
goTransitLayer::tTileRot goTransitLayer::sIntersectionIDs[kIntersectCount];
HX_FILE_REF goTransitLayer::sIntersectBaseIDs[kIntersectBaseCount] = {-1, -1, -1, -1, -1, -1, -1, -1};

// Corner heights relative to the first corner, which is 0 in each row. The first four rows step by
// one unit and the last four by two, and all eight pass IsSimpleSlope. For {0, -1, -1, 0} the
// first and last corners are level and the middle two lie one lower.
const goTransitLayer::tDirtCellVertexAlt goTransitLayer::sDirtSlopes[kSlopeCount] = {
    {{0, -1, -1, 0}}, {{0, 0, -1, -1}}, {{0, 1, 1, 0}}, {{0, 0, 1, 1}},
    {{0, -2, -2, 0}}, {{0, 0, -2, -2}}, {{0, 2, 2, 0}}, {{0, 0, 2, 2}}};

// Shared test objects. They carry no per-call state, so one instance of each serves all queries. A
// new test static must also be added to kTestSlots, or StaticShutdown will not free it.
goOccupantTest* goTransitLayer::mpRoadTest = nullptr;
goOccupantTest* goTransitLayer::mpRailTest = nullptr;
goOccupantTest* goTransitLayer::mpHwayTest = nullptr;
goOccupantTest* goTransitLayer::mpSubwTest = nullptr;
goOccupantTest* goTransitLayer::mpPipeTest = nullptr;
goOccupantTest* goTransitLayer::mpPowrTest = nullptr;
goOccupantTest* goTransitLayer::mpNetwTest = nullptr;
goOccupantTest* goTransitLayer::mpTranTest = nullptr;
goOccupantTest* goTransitLayer::mpTreeTest = nullptr;
goOccupantTest* goTransitLayer::mpNotRoadTest = nullptr;
goOccupantTest* goTransitLayer::mpNotRailTest = nullptr;
goOccupantTest* goTransitLayer::mpNotHwayTest = nullptr;
goOccupantTest* goTransitLayer::mpNotSubwTest = nullptr;
goOccupantTest* goTransitLayer::mpNotPipeTest = nullptr;
goOccupantTest* goTransitLayer::mpNotPowrTest = nullptr;
goOccupantTest* goTransitLayer::mpNotNetwTest = nullptr;
// The edit tests decide what may be built over; the Wconstrain set further down holds the stricter
// variants.
goOccupantTest* goTransitLayer::mpRoadEditTest = nullptr;
goOccupantTest* goTransitLayer::mpRailEditTest = nullptr;
goOccupantTest* goTransitLayer::mpHwayEditTest = nullptr;
goOccupantTest* goTransitLayer::mpPowrEditTest = nullptr;
goOccupantTest* goTransitLayer::mpPipeEditTest = nullptr;
goOccupantTest* goTransitLayer::mpSubwEditTest = nullptr;
goOccupantTest* goTransitLayer::mpRoadEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpRailEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpHwayEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpPowrEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpPipeEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpSubwEditTestWconstrain = nullptr;
goOccupantTest* goTransitLayer::mpCanDamageTest = nullptr;
goOccupantTest* goTransitLayer::mpDamagedTest = nullptr;

namespace {

// Every occupant test static, in creation order (the never-consulted
// traverse tests are not kept: nothing asks them).
goOccupantTest** const kTestSlots[] = {
    &goTransitLayer::mpRoadTest,     &goTransitLayer::mpRailTest,     &goTransitLayer::mpHwayTest,
    &goTransitLayer::mpSubwTest,     &goTransitLayer::mpPipeTest,     &goTransitLayer::mpPowrTest,
    &goTransitLayer::mpNetwTest,     &goTransitLayer::mpTranTest,     &goTransitLayer::mpTreeTest,
    &goTransitLayer::mpNotRoadTest,  &goTransitLayer::mpNotRailTest,  &goTransitLayer::mpNotHwayTest,
    &goTransitLayer::mpNotSubwTest,  &goTransitLayer::mpNotPipeTest,  &goTransitLayer::mpNotPowrTest,
    &goTransitLayer::mpNotNetwTest,  &goTransitLayer::mpRoadEditTest, &goTransitLayer::mpRailEditTest,
    &goTransitLayer::mpHwayEditTest, &goTransitLayer::mpPowrEditTest, &goTransitLayer::mpPipeEditTest,
    &goTransitLayer::mpSubwEditTest, &goTransitLayer::mpRoadEditTestWconstrain,
    &goTransitLayer::mpRailEditTestWconstrain, &goTransitLayer::mpHwayEditTestWconstrain,
    &goTransitLayer::mpPowrEditTestWconstrain, &goTransitLayer::mpPipeEditTestWconstrain,
    &goTransitLayer::mpSubwEditTestWconstrain, &goTransitLayer::mpCanDamageTest, &goTransitLayer::mpDamagedTest};

// StaticInit and StaticShutdown both loop over this table. An evaluator missing from it would
// neither be created nor freed.
cTileEvaluator** const kEvalSlots[] = {
    &goTransitLayer::mpRoadEval,    &goTransitLayer::mpRailEval,    &goTransitLayer::mpHwayEval,
    &goTransitLayer::mpSubwEval,    &goTransitLayer::mpPipeEval,    &goTransitLayer::mpPowrEval,
    &goTransitLayer::mpRoadSimple,  &goTransitLayer::mpRailSimple,  &goTransitLayer::mpHwaySimple,
    &goTransitLayer::mpSubwSimple,  &goTransitLayer::mpPipeSimple,  &goTransitLayer::mpPowrSimple,
    &goTransitLayer::mpRoadComplex, &goTransitLayer::mpRailComplex, &goTransitLayer::mpHwayComplex,
    &goTransitLayer::mpSubwComplex, &goTransitLayer::mpPipeComplex, &goTransitLayer::mpPowrComplex};

// ReadConvertAndProtectedSets creates or empties these lists, and StaticShutdown frees them.
goTransitLayer::tFileList** const kProtSlots[] = {&goTransitLayer::mpRoadProt, &goTransitLayer::mpHwayProt,
                                                  &goTransitLayer::mpRailProt, &goTransitLayer::mpSubwProt,
                                                  &goTransitLayer::mpPipeProt, &goTransitLayer::mpPowrProt};

// The lists are created on the first read and kept on later ones; unlike the protected lists, they
// are not emptied by a new read.
goTransitLayer::tConvertList** const kConvertSlots[] = {
    &goTransitLayer::mpRoadCvrtSimple,  &goTransitLayer::mpRailCvrtSimple,  &goTransitLayer::mpHwayCvrtSimple,
    &goTransitLayer::mpSubwCvrtSimple,  &goTransitLayer::mpPipeCvrtSimple,  &goTransitLayer::mpPowrCvrtSimple,
    &goTransitLayer::mpRoadCvrtComplex, &goTransitLayer::mpRailCvrtComplex, &goTransitLayer::mpHwayCvrtComplex,
    &goTransitLayer::mpSubwCvrtComplex, &goTransitLayer::mpPipeCvrtComplex, &goTransitLayer::mpPowrCvrtComplex};

// The test of a network type 1..6 (road, rail, power, highway, pipe, subway).
goOccupantTest* ownTestOf(uint32_t type) {
  // The types kNone, kTunn and kRamp have no test and give null, as does any type before
  // StaticInit has run. SameNet turns that null into false.
  switch (type) {
    case goTransitLayer::kRoad: return goTransitLayer::mpRoadTest;
    case goTransitLayer::kRail: return goTransitLayer::mpRailTest;
    case goTransitLayer::kPowr: return goTransitLayer::mpPowrTest;
    case goTransitLayer::kHway: return goTransitLayer::mpHwayTest;
    case goTransitLayer::kPipe: return goTransitLayer::mpPipeTest;
    case goTransitLayer::kSubw: return goTransitLayer::mpSubwTest;
    default: return nullptr;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Cell shapes

bool goTransitLayer::tDirtCellVertexAlt::IsFlat() const { return a[0] == a[1] && a[1] == a[2] && a[2] == a[3]; }

bool goTransitLayer::tDirtCellVertexAlt::IsSimpleSlope() const {
  // A flat cell has equal corners and would satisfy the pair comparisons below, so it has to be
  // ruled out first.
  if (IsFlat()) return false;
  // Height differences along the two edges that meet at the first corner. They describe the slope
  // only once the matching pairs of corners are known to be level.
  const int alongX = a[0] - a[3], alongZ = a[0] - a[1];
  // Accepts a slope whose edge 0-1 and edge 2-3 are both level and differ by at most two. {0, 0,
  // 2, 2} gives -2 and passes; {0, 0, 3, 3} gives -3 and fails, and it fails the next test as well
  // because corners 1 and 2 differ.
  if (a[0] == a[1] && a[2] == a[3] && alongX >= -2 && alongX <= 2) return true;
  // The same rule turned by a quarter: edges 1-2 and 3-0 must be level. A cell with a single
  // raised corner, such as {0, 1, 0, 0}, fits neither form.
  return a[1] == a[2] && a[3] == a[0] && alongZ >= -2 && alongZ <= 2;
}

// ---------------------------------------------------------------------------
// Construction

goTransitLayer::goTransitLayer()
    : mMapBounds(cTW3CityCoord(kEmpty, kEmpty, kEmpty), cTW3CityCoord(kEmpty, kEmpty, kEmpty)) {}

// Clears only this layer's area lists. The shared sets and the manager listeners are released by
// _Shutdown, not here.
goTransitLayer::~goTransitLayer() {
  mGoodAreas.clear();
  mBadAreas.clear();
}

// ---------------------------------------------------------------------------
// Tile sets

void goTransitLayer::StaticInit() {
  char path[256];
  for (uint32_t i = 0; i < kWaterBlockCount; ++i) {
    // A null name keeps its slot in the table, so the other tiles hold their index.
    if (!kWaterBlockNames[i]) {
      sSTTilesThatBlockWater[i] = -1;
      continue;
    }
    snprintf(path, sizeof(path), "%s%s", kNetworkFolder, kWaterBlockNames[i]);
    sSTTilesThatBlockWater[i] = File::registerFilename(path, true);
  }
  // Only null slots are filled, so calling this again keeps evaluators that already have families
  // loaded.
  for (cTileEvaluator** slot : kEvalSlots)
    if (!*slot) *slot = new cTileEvaluator;
  if (mpRoadTest) return;  // tests already made
  // The surface networks ask for the general network flag as well as their own bit. Subway and
  // pipe below ask for their own bit alone.
  mpRoadTest = new cSTGeomTest(land::kGeomNetwork | land::kGeomRoad, false);
  mpRailTest = new cSTGeomTest(land::kGeomNetwork | land::kGeomRail, false);
  mpHwayTest = new cSTGeomTest(land::kGeomNetwork | land::kGeomHighway, false);
  mpSubwTest = new cSTGeomTest(land::kGeomSubway, false);
  mpPipeTest = new cSTGeomTest(land::kGeomWater, false);
  mpPowrTest = new cSTGeomTest(land::kGeomNetwork | land::kGeomPower, false);
  mpNetwTest = new cSTGeomTest(land::kGeomNetwork, false);
  mpTranTest = new cSTGeomTest(land::kGeomNetwork | 0x4000, false);
  mpTreeTest = new cSTGeomTest(land::kGeomFlora, false);
  // The negated tests leave out the network flag, so they are not exact opposites of the tests
  // above. A piece with the road bit but without the network flag fails both mpRoadTest and
  // mpNotRoadTest.
  mpNotRoadTest = new cSTGeomTest(land::kGeomRoad, true);
  mpNotRailTest = new cSTGeomTest(land::kGeomRail, true);
  mpNotHwayTest = new cSTGeomTest(land::kGeomHighway, true);
  mpNotSubwTest = new cSTGeomTest(land::kGeomSubway, true);
  mpNotPipeTest = new cSTGeomTest(land::kGeomWater, true);
  mpNotPowrTest = new cSTGeomTest(land::kGeomPower, true);
  mpNotNetwTest = new cSTGeomTest(land::kGeomNetwork, true);
  mpRoadEditTest = new cSTEditTest(land::kGeomRoad, true);
  mpRailEditTest = new cSTEditTest(land::kGeomRail, true);
  mpHwayEditTest = new cSTEditTest(land::kGeomHighway, true);
  // Power passes false because an existing power line is to be recognised by the power flag; a
  // line without that flag is not accepted through its class.
  mpPowrEditTest = new cSTEditTest(land::kGeomPower, false);
  mpPipeEditTest = new cSTUserRemoveTest;
  mpSubwEditTest = new cSTUserRemoveTest;
  mpRoadEditTestWconstrain = new cSTConstrainedEditTest(land::kGeomNetwork | land::kGeomRoad, true);
  mpRailEditTestWconstrain = new cSTConstrainedEditTest(land::kGeomNetwork | land::kGeomRail, true);
  mpHwayEditTestWconstrain = new cSTConstrainedEditTest(land::kGeomNetwork | land::kGeomHighway, true);
  mpPowrEditTestWconstrain = new cSTConstrainedEditTest(land::kGeomNetwork | land::kGeomPower, false);
  mpPipeEditTestWconstrain = new cSTUserRemoveTest;
  mpSubwEditTestWconstrain = new cSTUserRemoveTest;
  mpCanDamageTest = new cSTCanDamageTest;
  mpDamagedTest = new cSTDamagedTest;
}

// Frees what the class shares, so no layer may use the tile sets or tests afterwards. With the
// pointers back at null, the next _Init builds them again. The fixed tables of tile handles own
// nothing and keep their contents.
void goTransitLayer::StaticShutdown() {
  for (cTileEvaluator** slot : kEvalSlots) {
    // The families are cleared while the evaluator still exists, just before it is deleted.
    if (*slot) (*slot)->Clear();
    freeStatic(*slot);
  }
  for (tFileList** slot : kProtSlots) freeStatic(*slot);
  for (tConvertList** slot : kConvertSlots) freeStatic(*slot);
  for (goOccupantTest** slot : kTestSlots) freeStatic(*slot);
  destroyBridgeList(mpCollapse);
  destroyBridgeList(mpRoadBridge);
  destroyBridgeList(mpHwayBridge);
  destroyBridgeList(mpRailBridge);
  destroyBridgeList(mpPowrBridge);
}

// Reads all the tiling files into their evaluators, but the result reports only RailFinal. A
// failure there makes _Init fail, while the other sets may be absent without stopping the start.
bool goTransitLayer::ReadTilingFamilies() {
  struct Family {
    cTileEvaluator* eval;
    HX_FILE_REF file;
    const char* name;
  };
  // The table copies the evaluator pointers as they are now, so StaticInit must have run before
  // this call. Highway and subway have only a Final file.
  const Family families[] = {
      {mpRoadEval, mRoadFinal, "RoadFinal"},           {mpPipeEval, mPipeFinal, "PipeFinal"},
      {mpPowrEval, mPowerFinal, "PowerFinal"},         {mpRailEval, mRailFinal, "RailFinal"},
      {mpRoadSimple, mRoadSimpleFile, "RoadSimple"},   {mpPipeSimple, mPipeSimpleFile, "PipeSimple"},
      {mpPowrSimple, mPowerSimpleFile, "PowerSimple"}, {mpRailSimple, mRailSimpleFile, "RailSimple"},
      {mpRoadComplex, mRoadComplexFile, "RoadComplex"}, {mpPipeComplex, mPipeComplexFile, "PipeComplex"},
      {mpPowrComplex, mPowerComplexFile, "PowerComplex"}, {mpRailComplex, mRailComplexFile, "RailComplex"},
      {mpHwayEval, mHighwayFinal, "HighwayFinal"},     {mpSubwEval, mSubwayFinal, "SubwayFinal"}};
  bool railResult = false;
  for (const Family& f : families) {
    bool ok = false;
    // Holds the reason for the log line, moved along as each stage is reached. It is read only
    // when ok is false, so the text set after a successful read does no harm.
    const char* why = "the value is not set";
    if (!f.eval) {
      why = "the evaluators were not created";
    } else if (File::valid(f.file)) {
      ok = f.eval->AddFamiliesFromFile(f.file);
      why = "the file cannot be read as tiling families";
    }
    if (f.eval == mpRailEval) {
      railResult = ok;
      if (!ok)
        TW_LOG_ERROR("^R\"RailFinal\" '%s' failed: %s^^\f",
                              File::valid(f.file) ? File::getFilename(f.file) : "", why);
    }
  }
  return railResult;
}

// Fills the shared lists and tables from the layer's data files. Each set is optional: one that is
// missing or unreadable is passed over, and the function returns true in either case.
bool goTransitLayer::ReadConvertAndProtectedSets() {
  for (tConvertList** slot : kConvertSlots)
    if (!*slot) *slot = new tConvertList;

  // The old list is released before the pointer is overwritten; otherwise a second read would leak
  // it.
  destroyBridgeList(mpCollapse);
  mpCollapse = loadBridgeList(mCollapseSet, "CollapseSet");

  // Emptied before refilling, so reading the sets twice does not append every protected tile
  // twice.
  for (tFileList** slot : kProtSlots) {
    if (*slot) (*slot)->clear();
    else *slot = new tFileList;
  }

  destroyBridgeList(mpRoadBridge);
  destroyBridgeList(mpRailBridge);
  destroyBridgeList(mpPowrBridge);
  mpRoadBridge = loadBridgeList(mRoadBridgeFile, "RoadBridge");
  mpRailBridge = loadBridgeList(mRailBridgeFile, "RailBridge");
  mpPowrBridge = loadBridgeList(mPowerBridgeFile, "PowerBridge");

  // Copies the list pointers, so this table has to come after the loop above that creates the
  // lists.
  const struct {
    HX_FILE_REF file;
    const char* name;
    tFileList* list;
  } protectedSets[] = {{mRoadProtected, "RoadProtected", mpRoadProt},
                       {mRailProtected, "RailProtected", mpRailProt},
                       {mPipeProtected, "PipeProtected", mpPipeProt},
                       {mPowerProtected, "PowerProtected", mpPowrProt}};
  for (const auto& p : protectedSets) {
    TileGroup* group = loadSet<TileGroup>(p.file, p.name);
    // The list was emptied earlier, so without a group no tile of this network is protected.
    if (!group) continue;
    for (TileGroup::Tile* t = group->findChild<TileGroup::Tile>(); t; t = group->findChild<TileGroup::Tile>(t))
      p.list->append(t->m_id);
    // Only the tile handles were copied, so the loaded group is no longer needed.
    group->destroy();
  }

  const struct {
    HX_FILE_REF file;
    const char* name;
    tTileRot* table;
  } slopeSets[] = {{mRoadSloped, "RoadSloped", sRoadSlopeIDs},
                   {mRailSloped, "RailSloped", sRailSlopeIDs},
                   {mPipeSloped, "PipeSloped", sPipeSlopeIDs},
                   {mPowerSloped, "PowerSloped", sPowerSlopeIDs},
                   {mPowerTowerSloped, "PowerTowerSloped", sPowerTowerSlopeIDs}};
  // Copies tiles by position into fixed tables. The rotation is cut to its low eight bits, so 257
  // would be stored as 1.
  for (const auto& s : slopeSets) {
    TileGroup* group = loadSet<TileGroup>(s.file, s.name);
    // Leaves the table with whatever it held before, since the slope tables are not reset first.
    if (!group) continue;
    uint32_t i = 0;
    // Tiles beyond kSlopeCount are ignored, which keeps the write inside the table. With fewer
    // tiles, the remaining slots keep their earlier values.
    for (TileGroup::Tile* t = group->findChild<TileGroup::Tile>(); t && i < kSlopeCount;
         t = group->findChild<TileGroup::Tile>(t), ++i)
      s.table[i] = {t->m_id, uint8_t(t->m_rot & 0xFF)};
    group->destroy();
  }

  IntersectionTileGroup* group = loadSet<IntersectionTileGroup>(mIntersectionSet, "IntersectionSet");
  // Without an intersection set, both the pair table and the base tiles stay as they were.
  if (!group) return true;
  // Reset before filling, so a pair that the new file does not name does not keep a tile from an
  // earlier read.
  for (tTileRot& e : sIntersectionIDs) e = tTileRot();
  for (IntersectionTileGroup::Tile* t = group->findChild<IntersectionTileGroup::Tile>(); t;
       t = group->findChild<IntersectionTileGroup::Tile>(t)) {
    // The pair indexes a 6 by 6 table: a kind outside it is refused, not written past the table.
    if (t->m_typeA < kIntNone || t->m_typeA > kIntHway_NS || t->m_typeB < kIntNone || t->m_typeB > kIntHway_NS) {
      TW_LOG_ERROR("^R\"IntersectionSet\" '%s': tile '%s' has TypeA %d TypeB %d outside "
                            "0..5; refused^^\f",
                            File::getFilename(mIntersectionSet), File::valid(t->m_id) ? File::getFilename(t->m_id) : "",
                            t->m_typeA, t->m_typeB);
      // Only this tile is skipped; the rest of the set is still read.
      continue;
    }
    // TypeB picks the row and TypeA the column. TypeA 1 with TypeB 4 goes to slot 25, while the
    // swapped pair goes to slot 10, so the file must name both orders if both are wanted. The
    // highest pair, 5 and 5, gives 35. If a pair appears twice, the later tile wins.
    sIntersectionIDs[t->m_typeB * 6 + t->m_typeA] = {t->m_id, uint8_t(t->m_rot & 0xFF)};
  }
  // These tiles are stored in file order, and cSTCanDamageTest depends on the one at index 1.
  uint32_t n = 0;
  for (IntersectionTileGroup::ExistingOccTile* t = group->findChild<IntersectionTileGroup::ExistingOccTile>();
       t && n < kIntersectBaseCount; t = group->findChild<IntersectionTileGroup::ExistingOccTile>(t))
    sIntersectBaseIDs[n++] = t->m_id;
  // Slots the file does not fill become invalid, so no handle from an earlier read remains in
  // them.
  for (; n < kIntersectBaseCount; ++n) sIntersectBaseIDs[n] = -1;
  // The handles and rotations have been copied out, so the group can go.
  group->destroy();
  return true;
}

void goTransitLayer::convert(int size, int type, HX_FILE_REF tile, uint8_t rot, HX_FILE_REF& outTile,
                             uint8_t& outRot) {
  // The input is the default answer, so each early return below, and a search with no match,
  // leaves the tile unchanged.
  outTile = tile;
  outRot = rot;
  // Guards the type - 1 index. Tunnels, ramps and kNone have no lists and pass through
  // unconverted.
  if (type < kRoad || type > kSubw) return;
  // Lists by type 1..6 (road, rail, power, highway, pipe, subway).
  tConvertList* const simple[] = {mpRoadCvrtSimple, mpRailCvrtSimple, mpPowrCvrtSimple,
                                  mpHwayCvrtSimple, mpPipeCvrtSimple, mpSubwCvrtSimple};
  // Both arrays must follow the order of the type enum, which differs from the order in which the
  // statics are declared.
  tConvertList* const complex[] = {mpRoadCvrtComplex, mpRailCvrtComplex, mpPowrCvrtComplex,
                                   mpHwayCvrtComplex, mpPipeCvrtComplex, mpSubwCvrtComplex};
  tConvertList* list = nullptr;
  // Any size other than 4, 8 or 24 selects no list and so converts nothing.
  if (size == 4 || size == 8) list = simple[type - 1];
  else if (size == 24) list = complex[type - 1];
  if (!list) return;
  // Tile and rotation must both match. The comparison uses the original input, so rules do not
  // chain: with A to B and B to C in the list, A becomes B. The loop runs to the end, so the last
  // matching rule decides.
  for (const tSTTileConvert& c : *list)
    if (c.fromTile == tile && c.fromRot == rot) {
      outTile = c.toTile;
      outRot = c.toRot;
    }
}

bool goTransitLayer::isProtected(int type, HX_FILE_REF tile) {
  // Ordered by the type enum, as in convert, because type - 1 is the index.
  tFileList* const lists[] = {mpRoadProt, mpRailProt, mpPowrProt, mpHwayProt, mpPipeProt, mpSubwProt};
  // A type out of range, or a list not created yet, counts as not protected.
  if (type < kRoad || type > kSubw || !lists[type - 1]) return false;
  for (HX_FILE_REF f : *lists[type - 1])
    if (f == tile) return true;
  return false;
}

bool goTransitLayer::BlocksWater(HX_FILE_REF tile) {
  // The table has -1 in its empty slots, and without this check an invalid tile would match them
  // and seem to block water.
  if (!File::valid(tile)) return false;
  for (HX_FILE_REF f : sSTTilesThatBlockWater)
    if (f == tile) return true;
  return false;
}

// Gives the tile by which an occupant is compared with the tables, or -1 for null.
HX_FILE_REF goTransitLayer::OccupantTile(goOccupant* occ) {
  if (!occ) return -1;
  // A network piece answers with its own tile id, which is asked for separately from the data
  // file; any other occupant is represented by its data file.
  if (goNetworkOccupant* net = hxCast<goNetworkOccupant>(occ)) return net->TileId();
  return occ->getDataFile();
}

// ---------------------------------------------------------------------------
// Life cycle

bool goTransitLayer::_Init(bool) {
  // The managers and the map size come from the city, so the layer cannot start without one.
  if (!m_city) return false;
  // The upper corner is the origin of the last cell, at 256 units per cell. A city 64 cells wide
  // gives 63 * 256 = 16128.
  mMapBounds = cTW3CityBounds(cTW3CityCoord(0, 0, 0),
                              cTW3CityCoord(int32_t(m_city->CellCountX() - 1) * 256,
                                            int32_t(m_city->CellCountZ() - 1) * 256, 0));
  // A re-initialised layer was shut down first, which released the statics.
  if (!mpRoadEval || !mpRoadTest) StaticInit();
  Timer timer;
  timer.begin("Tileset Load");
  // Fails before any listener is attached, so a failed start leaves none behind.
  if (!ReadTilingFamilies()) return false;
  ReadConvertAndProtectedSets();
  timer.log("Tileset Load");

  // Starts the counting of pieces: countPiece runs on the events of the three managers. The unique
  // form keeps a repeated start from counting each piece twice. A missing manager is skipped.
  for (int level = 0; level < 3; ++level)
    if (goOccupantManager* mgr = m_city->GetOccupantManager(level)) {
      mgr->addUniqueListener<&goTransitLayer::occupantInserted>(this);
      mgr->addUniqueListener<&goTransitLayer::occupantRemoved>(this);
    }

  // Defaults for sets that the data does not name. They are filled in after
  // the reads above, so a collapse set named only here is read by the next
  // initialisation: the shipped data names it.
  static const char* const kDamaged[kDamagedRoadCount] = {
      "data/game/occupants/network/roads_damaged/road_needing_repair__1.gvf",
      "data/game/occupants/network/roads_damaged/road_needing_repair__2.gvf",
      "data/game/occupants/network/roads_damaged/road_needing_repair__3.gvf"};
  // Only entries the data left invalid get a default, so a partly filled list keeps its own tiles.
  for (uint32_t i = 0; i < kDamagedRoadCount; ++i)
    if (!File::valid(mDamagedRoad[i])) mDamagedRoad[i] = File::registerFilename(kDamaged[i], true);
  if (!File::valid(mCollapseSet))
    mCollapseSet = File::registerFilename("data/game/occupants/network/collapse.gvf", true);
  return true;
}

// Detaches from the managers first, so no event arrives while the shared sets are being freed.
// That release happens even without a city.
bool goTransitLayer::_Shutdown() {
  if (m_city)
    for (int level = 0; level < 3; ++level)
      if (goOccupantManager* mgr = m_city->GetOccupantManager(level)) mgr->removeListeners(this);
  StaticShutdown();
  return true;
}

// Brings the loaded child pieces back into the city's managers. It needs m_city set and the tile
// sets read, because the water check uses the shared table. It returns true even if pieces were
// dropped, so the log is the only sign of a loss.
bool goTransitLayer::RestoreOccupants() {
  static const int kLevels[3] = {0, 1, 2};  // in-city bit i: manager level i
  // A piece that cannot come back is left out with a warning naming it; the
  // pieces after it still come back.
  auto drop = [this](goNetworkOccupant* occ, const char* name, uint32_t x, uint32_t z, const char* why) {
    TW_LOG_WARNING("^Ypiece '%s' at (%u, %u) %s; it is left out^^\f",
                            name, x, z, why);
    m_city->DropUnrestoredOccupant(occ);
  };
  goNetworkOccupant* next = nullptr;
  for (goNetworkOccupant* occ = findChild<goNetworkOccupant>(); occ; occ = next) {
    // The successor is fetched before the piece is handled, because drop hands the piece to the
    // city for removal and it could no longer serve as the starting point for the search.
    next = findChild<goNetworkOccupant>(occ);
    const HX_FILE_REF file = occ->getDataFile();
    const char* name = File::valid(file) ? File::getFilename(file) : "(no data file)";
    uint32_t x = 0, z = 0;
    occ->GetLocationInCellCoords(x, z);
    // Taken before Init and the inserts, so the steps below work from the loaded flags even if
    // those calls change them.
    const uint32_t inCity = occ->GetIsInCityFlag();
    if (!File::valid(file) || !occ->Init(file, m_city)) {
      drop(occ, name, x, z, "cannot be initialised");
      continue;
    }
    // The value 7 covers the bits of the three managers. Flags of 5 put the piece into managers 0
    // and 2; flags of 8 fit none, and the piece is dropped.
    if ((inCity & 7) == 0) {
      drop(occ, name, x, z, "has in-city flags that fit no manager");
      continue;
    }
    bool inserted = true;
    for (int level : kLevels) {
      if (!(inCity & (1u << level))) continue;
      goOccupantManager* mgr = m_city->GetOccupantManager(level);
      // After one failure the remaining inserts are not tried, and a missing manager counts as a
      // failure.
      inserted = inserted && mgr && mgr->InsertOccupantAtCell(x, z, occ);
    }
    if (!inserted) {
      // With flags of 3, manager 0 may already have taken the piece when manager 1 refuses it, so
      // the city can be handed a piece that is partly inserted.
      drop(occ, name, x, z, "cannot be inserted into its managers");
      continue;
    }
    // The terrain starts a loaded city with no cell blocked: a bridge span
    // blocks its water cell again as it comes back.
    if ((inCity & 1) && BlocksWater(OccupantTile(occ)))
      if (goTerrainLayer* terrain = m_city->GetTerrainLayer()) terrain->BlockCell(x, z, true);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Counters

namespace {

// Adjusts the counters by delta, which is +1 or -1. The manager that sent the event decides which
// counters are considered, and the piece's flags decide which of those change.
void countPiece(goTransitLayer& layer, goOccupantManager* mgr, goOccupant* occ, int delta) {
  goCity* city = layer.GetCity();
  if (!occ || !city || !mgr) return;
  const uint32_t flags = occ->GetGeomFlag();
  auto add = [&](uint32_t& counter, uint32_t bit) {
    // The counters are unsigned, so -1 is added as 4294967295 and wraps: 5 becomes 4.
    if (flags & bit) counter += uint32_t(delta);
  };
  if (mgr == city->GetOccupantManager(0)) {
    // The four checks are independent, so a piece with both the road and the rail bit raises both
    // counts.
    add(layer.mRoadCount, land::kGeomRoad);
    add(layer.mHighwayCount, land::kGeomHighway);
    add(layer.mRailCount, land::kGeomRail);
    add(layer.mPowerCount, land::kGeomPower);
  } else if (mgr == city->GetOccupantManager(1)) {
    // A pipe is counted only through its own manager, so the same flag on a piece in manager 0
    // changes nothing here.
    add(layer.mPipeCount, land::kGeomWater);
  } else if (mgr == city->GetOccupantManager(2)) {
    add(layer.mSubwayCount, land::kGeomSubway);
  }
}

}  // namespace

// Applies to every insertion the managers report, whoever caused it. A null event is ignored but
// still answered as handled.
e_evResult goTransitLayer::occupantInserted(const goOccupantManager::geInserted* ev) {
  if (ev) countPiece(*this, hxCast<goOccupantManager>(ev->source), ev->occupant, +1);
  return EV_RESULT_HANDLED;
}

// The flags are read at the time of removal. A piece must therefore leave with the network bits it
// came in with, or the counters drift.
e_evResult goTransitLayer::occupantRemoved(const goOccupantManager::geRemoved* ev) {
  if (ev) countPiece(*this, hxCast<goOccupantManager>(ev->source), ev->occupant, -1);
  return EV_RESULT_HANDLED;
}

// ---------------------------------------------------------------------------
// Queries

goOccupantManager* goTransitLayer::GetOccMan(int type) const {
  // Without a city there are no managers, so callers have to accept null; GetNet does.
  if (!m_city) return nullptr;
  switch (type) {
    case kRoad:
    case kRail:
    case kPowr:
    case kHway: return m_city->GetOccupantManager(0);
    case kPipe: return m_city->GetOccupantManager(1);
    case kSubw: return m_city->GetOccupantManager(2);
    // Tunnels and ramps have types but no manager of their own here.
    default: return nullptr;
  }
}

// Names the network at a cell of the given manager, or kNone if the manager is null, the cell is
// empty or the occupant belongs to no network.
int goTransitLayer::GetNet(goOccupantManager* mgr, uint32_t x, uint32_t z) const {
  goOccupant* occ = nullptr;
  if (!mgr || !mgr->GetOccupantAtCell(x, z, &occ) || !occ) return kNone;
  // The types are tried in enum order and the first match wins, so a piece that carries both road
  // and rail flags is reported as kRoad.
  for (int type = kRoad; type <= kSubw; ++type)
    if (SameNet(uint32_t(type), occ)) return type;
  return kNone;
}

// Tells whether an occupant belongs to a network type. It answers false for null, for a type
// without a test, and before StaticInit has made the tests.
bool goTransitLayer::SameNet(uint32_t type, goOccupant* occ) {
  goOccupantTest* test = ownTestOf(type);
  return test && occ && test->Test(occ);
}

// True if a road, highway or rail piece lies on the surface at this place, or a subway piece below
// it. Power lines and pipes do not count.
bool goTransitLayer::HasTransit(const cTW3CityCoord& c) const {
  if (!m_city) return false;
  goOccupant* occ = nullptr;
  if (goOccupantManager* surface = m_city->GetOccupantManager(0))
    if (surface->GetOccupant(c, &occ) && occ &&
        (SameNet(kRoad, occ) || SameNet(kHway, occ) || SameNet(kRail, occ)))
      return true;
  // Cleared so that a surface occupant found above cannot be mistaken for the result of the second
  // lookup.
  occ = nullptr;
  if (goOccupantManager* under = m_city->GetOccupantManager(2))
    if (under->GetOccupant(c, &occ) && occ && SameNet(kSubw, occ)) return true;
  return false;
}

}  // namespace Tarnwick
