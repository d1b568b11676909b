// Occupants: flag byte, location and footprint, the older save keys, the
// shared data with its footprint check, and the deferred-destroy list.
#include "game/occupant/tarnwick_gooccupant.h"

#include <map>
#include <unordered_map>

#include "platform/file/File.h"
#include "platform/gv/gvFileIter.h"
#include "platform/log/logServer.h"
#include "platform/memory/MemoryManager.h"

namespace Tarnwick {

// name          member        default
HX_CLASS_IMPL_EX(goOccupant, "goOccupant", &Tarnwick::s_typeInfo, &objNode::s_typeInfo, HX_NO_ALLOC,
                 CLASS_FLAG_NOT_SAVED) {
  REG_INTERFACE(IInstanceObject);
  REG_FILE ("DataFile", m_dataFile);
  REG_VALUE("OccData",  m_occData,  (signed char)0);
  REG_VALUE("CellX",    m_cellX,    (unsigned char)0);
  REG_VALUE("CellZ",    m_cellZ,    (unsigned char)0);
  REG_VALUE("Altitude", m_altitude, (unsigned char)0);
}

// name              member          default
HX_CLASS_IMPL_EX(goOccupant::Data, "Data", &goOccupant::s_typeInfo, &IInstanceObject::Data::s_typeInfo, HX_ALLOC, 0) {
  REG_VALUE("Name",         m_name);
  REG_FILE ("Visual",       m_visual);
  REG_FILE ("Sound",        m_sound);
  REG_VALUE("CellBoundsX",  m_cellBoundsX,  (unsigned short)0);
  REG_VALUE("CellBoundsZ",  m_cellBoundsZ,  (unsigned short)0);
  REG_VALUE("CellHeight",   m_cellHeight,   (unsigned short)0);
  // The three keys are separate in the file but share one byte: surface and subway together load
  // as 1 | 4 = 5. A record that sets none of them leaves 0, which GetOccLayerFlag turns into 1.
  REG_MASK ("SurfaceLayer", m_layers, goOccupant::kOccLayerSurface, false);
  REG_MASK ("PipeLayer",    m_layers, goOccupant::kOccLayerPipe,    false);
  REG_MASK ("SubwayLayer",  m_layers, goOccupant::kOccLayerSubway,  false);
  REG_VALUE("Flammability", m_flammability, (unsigned short)0);
  REG_VALUE("IgnoreUtils",  m_ignoreUtils,  false);
}

namespace {
// Occupants that left every manager, destroyed at the end of the frame in
// the order they were queued. A preview can queue thousands of them, so the
// queue is keyed both ways: by order to destroy, by occupant to find.
class DestroyQueue {
 public:
  bool contains(goOccupant* occ) const { return m_byOcc.count(occ) != 0; }
  int getCount() const { return int(m_byOcc.size()); }
  void append(goOccupant* occ) {
    if (!m_byOcc.emplace(occ, m_next).second) return;
    m_byOrder.emplace(m_next++, occ);
  }
  void remove(goOccupant* occ) {
    auto it = m_byOcc.find(occ);
    if (it == m_byOcc.end()) return;
    m_byOrder.erase(it->second);
    m_byOcc.erase(it);
  }
  // Takes the entry out of both maps before the caller gets the pointer, so the occupant's
  // destructor finds nothing left to unlink when the caller destroys it.
  bool removeFirst(goOccupant** occ) {
    if (m_byOrder.empty()) return false;
    auto first = m_byOrder.begin();
    *occ = first->second;
    m_byOcc.erase(first->second);
    m_byOrder.erase(first);
    return true;
  }

 private:
  std::map<uint64_t, goOccupant*> m_byOrder;
  std::unordered_map<goOccupant*, uint64_t> m_byOcc;
  uint64_t m_next = 0;
};

DestroyQueue s_destroyList;
// A count and not a flag, since several managers can be in temporary mode at once and the list
// must wait for the last of them.
int s_destroyHolds = 0;

// Rotation as an angle on a 16-bit circle.
constexpr uint16_t kRotationAngle[4] = {0x0000, 0x3FFF, 0x7FFF, 0xBFFF};
}  // namespace

// ---------------------------------------------------------------------------
// Query lines

bool QueryInfo::AddVariable(objVariable* variable) {
  if (!variable) return false;
  if (variableCount >= kMaxVariables) {
    // The line takes the variable over even when it cannot keep it, so the caller must not use the
    // pointer after a false answer.
    variable->destroy();
    return false;
  }
  variables[variableCount++] = variable;
  return true;
}

void QueryInfo::Release() {
  for (unsigned int i = 0; i < variableCount; ++i) variables[i]->destroy();
  variableCount = 0;
}

objVariable* QueryInfo::NewUint32(const char* name, uint32_t value) {
  objVariable* v = new objVariable;
  if (!v) return nullptr;
  v->_setName(name);
  const ValueType t(VAL_UINT32, 1);
  v->value().setup(&t, MEM_OBJECT);
  v->value().data.data.u32 = value;
  return v;
}

// QueryInfo has no destructor, so clearing the list alone would leak the variables; each line is
// released first.
void QueryInfo::FreeList(List<QueryInfo, 9>& lines) {
  for (QueryInfo& line : lines) line.Release();
  lines.clear();
}

// ---------------------------------------------------------------------------
// Occupant

goOccupant::goOccupant()
    : m_occData((signed char)(kFlagSimRemove | kFlagUserRemove)), m_cellX(0), m_cellZ(0), m_altitude(0) {}

goOccupant::~goOccupant() { s_destroyList.remove(this); }

const Class* goOccupant::_getDataClass() const { return &goOccupant::Data::s_typeInfo; }

void goOccupant::GetQueryInfo(List<QueryInfo, 9>&) const {}

const goOccupant::Data* goOccupant::GetAttribData() const {
  IInstanceObject::Data* d = getData();
  return hxIsA<goOccupant::Data>(d) ? static_cast<const goOccupant::Data*>(d) : nullptr;
}

// The occupant's own data (never a default record of a subclass).
static const goOccupant::Data* ownData(const goOccupant* occ) {
  // Not virtual, unlike GetAttribData, so a subclass that answers other data there does not change
  // the name, visual and footprint read through this.
  IInstanceObject::Data* d = occ->getData();
  return hxIsA<goOccupant::Data>(d) ? static_cast<const goOccupant::Data*>(d) : nullptr;
}

HX_FILE_REF goOccupant::GetVisualFile(e_OccLayer) const {
  const Data* d = ownData(this);
  return d ? d->m_visual : HX_FILE_REF(-1);
}

uint32_t goOccupant::SizeInCellsX() const {
  const Data* d = ownData(this);
  return d ? d->CellsX() : 0u;
}

uint32_t goOccupant::SizeInCellsZ() const {
  const Data* d = ownData(this);
  return d ? d->CellsZ() : 0u;
}

uint32_t goOccupant::SizeInCellsY() const {
  const Data* d = ownData(this);
  return d ? d->CellsY() : 0u;
}

bool goOccupant::_Init(goCity*) { return true; }

// _Shutdown comes first so that an override can still read the data, which _releaseData then gives
// up.
void goOccupant::destroy() {
  _Shutdown();
  _releaseData();
  objNode::destroy();
}

bool goOccupant::_postLoadObject(gvFileIter* it, bool settings) {
  if (it) {
    // Keys of older saves override the bits of "OccData" they held.
    if (it->getValueType("CanSimRemove").count) {
      bool on = CanSimRemove();
      it->updateValue("CanSimRemove", &on, on);
      SetSimRemove(on);
    }
    if (it->getValueType("mbCanUserRemove").count) {
      bool on = CanUserRemove();
      it->updateValue("mbCanUserRemove", &on, on);
      SetUserRemove(on);
    }
    if (it->getValueType("InOccManager").count) {
      signed char v = 0;
      it->updateValue("InOccManager", &v, (signed char)0);
      // The three bits move to the top of the byte: an old value of 5 becomes 5 << 5 = 0xA0, and
      // the removal and rotation bits below stay as they are.
      setFlags((uint8_t)((flags() & ~kInCityMask) | ((v & 7) << kInCityShift)));
    }
    if (it->getValueType("Rotation").count) {
      signed char v = 0;
      it->updateValue("Rotation", &v, (signed char)0);
      setFlags((uint8_t)((flags() & ~kRotationMask) | ((v & 3) << kRotationShift)));
    }
  }
  setBits(kFlagReserved, false);
  return objNode::_postLoadObject(it, settings);
}

bool goOccupant::Init(const HX_FILE_REF& dataFile, goCity* city) {
  _setDataFile(dataFile);
  if (!_createData()) {
    TW_LOG_ERROR("^RNo occupant data from '^Y%s^R'^^\f",
                          File::valid(dataFile) ? File::getFilename(dataFile) : "<none>");
    return false;
  }
  return _Init(city);
}

bool goOccupant::Shutdown() {
  _Shutdown();
  _releaseData();
  return true;
}

void goOccupant::GetLocation(cTW3CityCoord& out) const {
  out = cTW3CityCoord::FromCell(m_cellX, m_cellZ, m_altitude);
}

// Keeps whole cells only: x = 0x0580 becomes cell 5 and the fraction 0x80 is lost, so GetLocation
// rebuilds its coordinate from the cell alone. Each result is cut to 8 bits, so a cell number must
// lie in 0..255.
void goOccupant::SetLocation(const cTW3CityCoord& c) {
  m_cellX = (uint8_t)(c.x >> 8);
  m_cellZ = (uint8_t)(c.z >> 8);
  m_altitude = (uint8_t)(c.altitude >> 8);
}

// The footprint reads the data record once (a trip's every step asks for it).
void goOccupant::GetBoundingRectInCellCoords(sIGZRectUint32& out) const {
  const Data* d = ownData(this);
  // The manager's _clearAt relies on this: it fills the rectangle with a single cell beforehand
  // and keeps that when there is no data.
  if (!d) return;
  // Both corners are inclusive: an anchor at x = 10 with 3 cells gives 10..12, and a single cell
  // gives 10..10.
  out = sIGZRectUint32(m_cellX, m_cellZ, m_cellX + d->CellsX() - 1, m_cellZ + d->CellsZ() - 1);
}

void goOccupant::GetBounds(cTW3CityBounds& out) const {
  const Data* d = ownData(this);
  if (!d) return;
  out = cTW3CityBounds::FromCells(m_cellX, m_cellZ, m_altitude, int32_t(d->CellsX()), int32_t(d->CellsZ()),
                                  int32_t(d->CellsY()));
}

const char16_t* goOccupant::GetName() const {
  const Data* d = ownData(this);
  return d ? d->m_name : nullptr;
}

uint32_t goOccupant::GetOccLayerFlag() const {
  const Data* d = ownData(this);
  return d ? d->GetOccLayerFlag() : 1u;
}

bool goOccupant::SetRotationFlag(uint32_t rotation) {
  const uint8_t f = (uint8_t)((flags() & ~kRotationMask) | ((rotation & 3) << kRotationShift));
  if (f != flags()) setFlags(f);
  return true;
}

void goOccupant::GetOrientation(uint16_t& angle, uint16_t& b, uint16_t& c) const {
  uint32_t r = 0;
  GetRotationFlag(r);
  angle = kRotationAngle[r];
  b = 0;
  c = 0;
}

void goOccupant::SetOrientation(uint16_t angle, uint16_t, uint16_t) {
  uint32_t r = 0;
  // Each limit lies half way between two table angles, so an angle goes to the nearest quarter
  // turn: 0x3000 gives 1, as does the 0x3FFF that GetOrientation writes for 1. From 0xDFFF up no
  // branch matches and r stays 0, since the circle closes there.
  if (angle < 0x1FFF) r = 0;
  else if (angle < 0x5FFF) r = 1;
  else if (angle < 0x9FFF) r = 2;
  else if (angle < 0xDFFF) r = 3;
  SetRotationFlag(r);
}

// Adds to the bits already set, because one occupant may stand in several managers: mask 1 and
// then mask 2 give 0x20 and then 0x60.
void goOccupant::SetIsInCityFlag(uint32_t mask) {
  setFlags((uint8_t)(flags() | ((mask & 7) << kInCityShift)));
  // Inserted again before the end of the frame: not destroyed.
  s_destroyList.remove(this);
}

void goOccupant::ClearIsInCityFlag(uint32_t mask) {
  const uint8_t bits = (uint8_t)((mask & 7) << kInCityShift);
  if (!(flags() & bits)) return;
  setFlags((uint8_t)(flags() & ~bits));
  // Still in another manager: with 0x60 set, clearing mask 1 leaves 0x40 and the occupant lives
  // on. Only the last departure goes further.
  if (flags() & kInCityMask) return;
  // During a preview the occupant stays in the tree, so an undone removal
  // leaves the tree as it was.
  if (!IsDestroyListHeld()) _detatchFromParent();
  // Queued during a preview as well; the hold keeps it from being destroyed, and SetIsInCityFlag
  // takes it off again if the removal is undone.
  if (!s_destroyList.contains(this)) s_destroyList.append(this);
}

void goOccupant::ClearDestroyList() {
  if (IsDestroyListHeld()) return;
  goOccupant* occ = nullptr;
  // Entries are taken one at a time from the live queue, so an occupant that joins or leaves it
  // during a destroy call is accounted for in the same pass.
  while (s_destroyList.removeFirst(&occ))
    if (occ) occ->destroy();
}

int goOccupant::GetDestroyListCount() { return s_destroyList.getCount(); }

bool goOccupant::IsOnDestroyList(const goOccupant* occ) {
  return s_destroyList.contains(const_cast<goOccupant*>(occ));
}

void goOccupant::HoldDestroyList() { ++s_destroyHolds; }

void goOccupant::ReleaseDestroyList() {
  // A release without a matching hold is ignored, so the count cannot fall below zero and swallow
  // a later hold.
  if (s_destroyHolds > 0) --s_destroyHolds;
}

bool goOccupant::IsDestroyListHeld() { return s_destroyHolds > 0; }

// ---------------------------------------------------------------------------
// Data

goOccupant::Data::~Data() { MemoryManager::Free(MEM_MAIN, m_name); }

const Class* goOccupant::Data::getInstanceClass() const { return &goOccupant::s_typeInfo; }

bool goOccupant::Data::_postLoadObject(gvFileIter* it, bool settings) {
  // The test is made on the low 8 bits, so a CellBoundsX of 256 counts as 0 and is refused while
  // 257 counts as 1; the message prints the full stored value. Height is not tested, so a record
  // may be 0 cells high.
  if (CellsX() == 0 || CellsZ() == 0) {
    const HX_FILE_REF file = it ? it->getFilename() : HX_FILE_REF(-1);
    TW_LOG_ERROR(
        "^R'^Y%s^R': footprint CellBoundsX %u by CellBoundsZ %u "
        "has no cells^^\f",
        File::valid(file) ? File::getFilename(file) : "<memory>", m_cellBoundsX, m_cellBoundsZ);
    return false;
  }
  return IInstanceObject::Data::_postLoadObject(it, settings);
}

}  // namespace Tarnwick
