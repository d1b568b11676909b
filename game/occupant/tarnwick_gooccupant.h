// Everything that stands on the city grid: the occupant base with its anchor
// cell, altitude and flag byte, the shared per-kind data, the query lines the
// query window shows, and the deferred-destroy list of occupants that left
// every occupant manager.
#pragma once

#include <cstdint>

#include "common/List.h"
#include "game/core/Tarnwick.h"
#include "game/occupant/sIGZRectUint32.h"
#include "game/core/cTW3CityCoord.h"
#include "platform/object/objNode.h"
#include "platform/object/objVariable.h"
#include "platform/serial/IInstanceObject.h"
#include "platform/asset/Asset.h"

namespace Tarnwick {

class goCity;

// One line of the query panel: a label, a text (a string-table reference or a
// text naming variables in angle brackets) and the variables it substitutes.
struct QueryInfo {
  static constexpr unsigned int kMaxVariables = 4;

  const char* label = nullptr;
  const char* text = nullptr;
  objVariable* variables[kMaxVariables] = {};
  unsigned int variableCount = 0;

  // Appends a variable the line then owns; false (and the variable destroyed)
  // when the line is full or the variable is null.
  bool AddVariable(objVariable* variable);
  // Destroys the line's variables.
  void Release();
  // A new variable of that name holding one UINT32, or null without memory.
  static objVariable* NewUint32(const char* name, uint32_t value);
  // Releases every line of a list and empties it.
  static void FreeList(List<QueryInfo, 9>& lines);
};

class goOccupant : public objNode, public IInstanceObject {
  HX_CLASS(goOccupant)
public:
  class Data;

  // The occupant levels: the masks of the three occupant managers.
  enum e_OccLayer : uint32_t { kOccLayerSurface = 1, kOccLayerPipe = 2, kOccLayerSubway = 4 };

  // Bits of the flag byte "OccData".
  enum : uint8_t {
    kFlagSimRemove = 0x01,
    kFlagUserRemove = 0x02,
    kFlagReserved = 0x04,
    kRotationShift = 3,
    kRotationMask = 0x18,
    kInCityShift = 5,
    kInCityMask = 0xE0,
  };

  goOccupant();
  // Unlinks the occupant from the deferred-destroy list when it is still there.
  ~goOccupant() override;

  // --- virtual operations, in slot order ---------------------------------
  const Class* _getDataClass() const override;
  // Appends query lines; nothing in the base.
  virtual void GetQueryInfo(List<QueryInfo, 9>& lines) const;
  // The data's "Visual"; an empty reference without data.
  virtual HX_FILE_REF GetVisualFile(e_OccLayer layer) const;
  // Whether every bit of flags is set in GetGeomFlag().
  virtual bool IsGeomFlag(uint32_t flags) const { return (GetGeomFlag() & flags) == flags; }
  virtual uint32_t GetGeomFlag() const { return 0x4; }
  // Footprint and height in cells (low 8 bits of the data); 0 without data.
  virtual uint32_t SizeInCellsX() const;
  virtual uint32_t SizeInAnimCellsX() const { return SizeInCellsX() << 8; }
  virtual uint32_t SizeInCellsZ() const;
  virtual uint32_t SizeInAnimCellsZ() const { return SizeInCellsZ() << 8; }
  virtual uint32_t SizeInCellsY() const;
  virtual uint32_t SizeInAnimCellsY() const { return SizeInCellsY() << 8; }
  // The occupant's data when it is a goOccupant::Data, else null.
  virtual const Data* GetAttribData() const;
  virtual bool _Init(goCity* city);
  virtual bool _Shutdown() { return true; }

  // _Shutdown, the data reference released, then the node destroyed.
  void destroy() override;
  // Honours the older keys "CanSimRemove", "mbCanUserRemove", "InOccManager"
  // and "Rotation"; clears the reserved bit.
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  // --- non-virtual operations -------------------------------------------
  bool Init(goCity* city) { return _Init(city); }
  // Binds and shares the data of the file; false (and _Init not run) when
  // the data cannot be had.
  bool Init(const HX_FILE_REF& dataFile, goCity* city);
  bool Shutdown();

  void GetLocation(cTW3CityCoord& out) const;
  void SetLocation(const cTW3CityCoord& c);
  void GetLocationInCellCoords(uint32_t& x, uint32_t& z) const {
    x = m_cellX;
    z = m_cellZ;
  }
  void SetLocationInCellCoords(uint32_t x, uint32_t z) {
    m_cellX = (uint8_t)x;
    m_cellZ = (uint8_t)z;
  }
  uint8_t GetAlt() const { return m_altitude; }
  void SetAlt(uint8_t alt) { m_altitude = alt; }
  int32_t GetAltAnimCells() const { return int32_t(m_altitude) << 8; }
  // Untouched output without data.
  void GetBoundingRectInCellCoords(sIGZRectUint32& out) const;
  void GetBounds(cTW3CityBounds& out) const;
  // The data's "Name"; null without data.
  const char16_t* GetName() const;
  // The data's layer byte (1 when 0); 1 without data.
  uint32_t GetOccLayerFlag() const;

  // While a fire holds the occupant no one may remove it; the hold is not
  // saved (fires are not), so a loaded city's occupants are removable as
  // their saved bits say.
  bool CanSimRemove() const { return !m_heldByFire && (flags() & kFlagSimRemove) != 0; }
  void SetSimRemove(bool on) { setBits(kFlagSimRemove, on); }
  bool CanUserRemove() const { return !m_heldByFire && (flags() & kFlagUserRemove) != 0; }
  void SetUserRemove(bool on) { setBits(kFlagUserRemove, on); }
  bool IsHeldByFire() const { return m_heldByFire; }
  void SetHeldByFire(bool on) { m_heldByFire = on; }
  bool GetRotationFlag(uint32_t& rotation) const {
    rotation = (flags() & kRotationMask) >> kRotationShift;
    return true;
  }
  bool SetRotationFlag(uint32_t rotation);
  void GetOrientation(uint16_t& angle, uint16_t& b, uint16_t& c) const;
  void SetOrientation(uint16_t angle, uint16_t b, uint16_t c);

  bool IsInCity() const { return GetIsInCityFlag() != 0; }
  uint32_t GetIsInCityFlag() const { return (flags() & kInCityMask) >> kInCityShift; }
  bool TestIsInCityFlag(uint32_t mask) const { return (GetIsInCityFlag() & mask) != 0; }
  // For the occupant managers only: enter a manager (and leave the destroy
  // list) / leave one (and, when it was the last, be queued for destruction).
  void SetIsInCityFlag(uint32_t mask);
  void ClearIsInCityFlag(uint32_t mask);

  uint8_t GetOccData() const { return flags(); }

  // --- deferred destruction ----------------------------------------------
  // Destroys every queued occupant, unless a preview holds the list (then
  // nothing happens: undo records may still point at queued occupants).
  static void ClearDestroyList();
  static int GetDestroyListCount();
  static bool IsOnDestroyList(const goOccupant* occ);
  // Preview hold: while any hold is taken, removed occupants stay attached to
  // their parent and ClearDestroyList keeps the list. The occupant managers
  // take one for as long as they are in temporary mode.
  static void HoldDestroyList();
  static void ReleaseDestroyList();
  static bool IsDestroyListHeld();

protected:
  uint8_t flags() const { return (uint8_t)m_occData; }
  void setFlags(uint8_t f) { m_occData = (signed char)f; }
  void setBits(uint8_t bits, bool on) { setFlags(on ? (flags() | bits) : (flags() & (uint8_t)~bits)); }

  signed char m_occData;   // "OccData"
  bool m_heldByFire = false;
  unsigned char m_cellX;   // "CellX"
  unsigned char m_cellZ;   // "CellZ"
  unsigned char m_altitude;// "Altitude"
};

// The shared data of one kind of occupant, loaded once per data file.
class goOccupant::Data : public IInstanceObject::Data {
  HX_CLASS(Data)
public:
  Data() {}
  // Frees the name.
  ~Data() override;

  const Class* getInstanceClass() const override;
  // Refuses data whose footprint is 0 cells along x or z (sizes are the low
  // 8 bits), which would wrap every rectangle built from it.
  bool _postLoadObject(gvFileIter* it, bool settings) override;

  // The layer byte, or 1 (Surface) when it is 0.
  uint32_t GetOccLayerFlag() const { return m_layers ? m_layers : 1u; }
  // The footprint along x and z and the height, in cells: the low 8 bits
  // of "CellBoundsX", "CellBoundsZ" and "CellHeight".
  uint32_t CellsX() const { return m_cellBoundsX & 0xFFu; }
  uint32_t CellsZ() const { return m_cellBoundsZ & 0xFFu; }
  uint32_t CellsY() const { return m_cellHeight & 0xFFu; }
  // The vehicle kinds the occupant's vehicles are drawn from: none here
  // (an empty reference and false); buildings answer theirs.
  virtual bool GetVehicleProducerAttrib(AssetRef& out) const {
    out = AssetRef();
    return false;
  }

  char16_t* m_name = nullptr;         // "Name", owned (MEM_MAIN)
  HX_FILE_REF m_visual = -1;          // "Visual"
  HX_FILE_REF m_sound = -1;           // "Sound"
  unsigned short m_cellBoundsX = 0;   // "CellBoundsX"
  unsigned short m_cellBoundsZ = 0;   // "CellBoundsZ"
  unsigned short m_cellHeight = 0;    // "CellHeight"
  unsigned char m_layers = 0;         // "SurfaceLayer" 1, "PipeLayer" 2, "SubwayLayer" 4
  unsigned short m_flammability = 0;  // "Flammability"
  bool m_ignoreUtils = false;         // "IgnoreUtils"
};

}  // namespace Tarnwick
