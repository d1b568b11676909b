// Everything that moves in the street simulation (cars, trains, boats,
// ships, aeroplanes, helicopters): a node with a position in micro units,
// in-city flags and a weak pointer to the city view's sprite of it. It is
// not a city occupant and is never saved; the street-simulation occupant
// manager holds and ticks it.
#pragma once

#include <cstdint>

#include "game/core/cTW3CityCoord.h"
#include "game/occupant/sIGZRectUint32.h"
#include "platform/file/File.h"
#include "platform/object/ClassRef.h"
#include "platform/object/objNode.h"

namespace Tarnwick {
class DynamicSprite;
}

class SSStrtSimOccupant : public objNode {
  HX_CLASS(SSStrtSimOccupant)
public:
  // Geometry flag bits.
  enum : uint32_t { kGeomAutomaton = 0x200, kGeomVehicle = 0x1000, kGeomPerson = 0x2000, kGeomRoad = 0x8000,
                    kGeomRail = 0x20000 };

  SSStrtSimOccupant() {}

  virtual bool Init(const HX_FILE_REF&) { return false; }
  virtual bool IsInCity() const { return m_inCityFlags != 0; }
  virtual unsigned int GetIsInCityFlag() const { return m_inCityFlags; }
  virtual void SetIsInCityFlag(unsigned int flags) { m_inCityFlags = uint8_t(flags); }
  virtual bool TestIsInCityFlag(unsigned int flags) const { return (m_inCityFlags & flags) != 0; }
  // Clears the bits; when none remain (and some were set) shuts down.
  virtual void ClearIsInCityFlag(unsigned int flags);
  virtual bool CanSimRemove() const { return true; }
  virtual void SetSimRemove(bool) {}
  virtual bool CanUserRemove() const { return true; }
  virtual void SetUserRemove(bool) {}
  // The altitude in cells (bits 8 to 15 of y) and in micro units (low 16 bits).
  virtual uint8_t GetAlt() const { return uint8_t(uint32_t(m_y) >> 8); }
  virtual uint16_t GetAltAnimCells() const { return uint16_t(m_y); }
  virtual int GetAltWorldUnits() const { return 0; }
  virtual void GetOrientation(unsigned short&, unsigned short&, unsigned short&) const {}
  virtual int GetRotationFlag(unsigned int&) const { return 0; }
  virtual void GetLocation(cTW3CityCoord& out) const { out = cTW3CityCoord(m_x, m_z, m_y); }
  virtual void GetBounds(cTW3CityBounds& out) const;
  virtual void GetLocationInCellCoords(unsigned int& x, unsigned int& z) const;
  virtual void GetBoundingRectInCellCoords(sIGZRectUint32&) const {}
  virtual void GetLocationInAnimCellCoords(unsigned int& x, unsigned int& z) const;
  virtual void GetBoundingRectInAnimCellCoords(sIGZRectUint32&) const {}
  virtual int SizeInCellsX() const { return 0; }
  virtual int SizeInAnimCellsX() const { return 1; }
  virtual int SizeInCellsZ() const { return 0; }
  virtual int SizeInAnimCellsZ() const { return 1; }
  virtual int SizeInCellsY() const { return 0; }
  virtual int SizeInAnimCellsY() const { return 1; }
  virtual void SetAlt(uint8_t a) { m_y = int32_t(a) * 256; }
  virtual void SetAltAnimCells(uint16_t v) { m_y = v; }
  virtual void SetLocationInCellCoords(unsigned int cx, unsigned int cz);
  virtual void SetLocationInAnimCoords(unsigned int x, unsigned int z);
  virtual void SetLocation(const cTW3CityCoord& c) {
    m_x = c.x;
    m_z = c.z;
    m_y = c.altitude;
  }
  virtual void SetSubTypeInfo(uint8_t) {}
  virtual unsigned int GetSubTypeData(unsigned int) { return 0; }
  virtual void SetOrientation(unsigned short, unsigned short, unsigned short) {}
  virtual int SetRotationFlag(unsigned int) { return 0; }
  virtual bool GetMarkBit() const { return false; }
  virtual void SetMarkBit(bool) {}
  // The sub-animation (heading) the view shows; −1 none.
  virtual int GetSubAnimId() const { return -1; }
  virtual HX_FILE_REF GetSpriteFile() const { return -1; }
  virtual unsigned int GetDefaultLayerFlag() const { return 1; }
  virtual int SetDefaultLayerFlag(unsigned int) { return 0; }
  virtual unsigned int GetMemUse() const { return sizeof(SSStrtSimOccupant); }
  virtual void Shutdown() = 0;
  virtual uint32_t GetGeomFlag() const = 0;
  virtual bool IsGeomFlag(uint32_t mask) const = 0;
  virtual void SetGeomFlag(uint32_t bits) = 0;
  virtual void ClearGeomFlag(uint32_t bits) = 0;
  // Advances the occupant by the frame time.
  virtual void Tick(unsigned int microseconds) = 0;
  virtual unsigned int GetOccLayerFlag() const { return 1; }
  virtual void SetOccLayerFlag(unsigned int) {}

  // The city view's sprite of the occupant (its visual); null while none.
  Tarnwick::DynamicSprite* GetViewSprite() const;
  void SetViewSprite(Tarnwick::DynamicSprite* sprite);

protected:
  ClassPtr<Object> m_visual;
  uint8_t m_inCityFlags = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_z = 0;
};
