// Trees: the tree occupant with its density, and its data record naming the
// tree's kind and thickness. The flora layer creates them; the terrain
// generator plants forests of them and the disaster layer burns them.
#pragma once

#include <cstdint>

#include "game/occupant/ObjectFilter.h"
#include "game/occupant/tarnwick_gooccupant.h"
#include "platform/reflect/CustomValueType.h"

namespace Tarnwick {

class goFlora : public goOccupant {
  HX_CLASS(goFlora)
public:
  class Data;

  // The kind of a tree ("e_Type").
  enum e_Type : int32_t { kTypeUnknown = 0, kWetlands = 1, kPalm = 2, kDeciduous = 3, kPine = 4 };
  // How thick it stands ("e_Density"); kBurnt comes only from disasters.
  enum e_Density : int32_t {
    kVerySparse = 0,
    kSparse = 1,
    kVeryLight = 2,
    kLight = 3,
    kMediumLight = 4,
    kMedium = 5,
    kMediumHeavy = 6,
    kDense = 7,
    kBurnt = 8,
  };
  static const cvtEnum<e_Type> cvt_e_Type;
  static const cvtEnum<e_Density> cvt_e_Density;

  goFlora() : m_density(0) {}

  const Class* _getDataClass() const override;
  uint32_t GetGeomFlag() const override { return 0x404; }

  signed char GetFloraDensity() const { return m_density; }
  void SetFloraDensity(signed char density) { m_density = density; }
  // The data's "FloraType", or kTypeUnknown without tree data.
  e_Type GetFloraType() const;

  signed char m_density;  // "Density"
};

class goFlora::Data : public goOccupant::Data {
  HX_CLASS(Data)
public:
  Data() {}
  const Class* getInstanceClass() const override;

  e_Type m_floraType = kTypeUnknown;         // "FloraType"
  e_Density m_floraDensity = kVerySparse;    // "FloraDensity"
};

// Accepts the tree data of one type and density (occupant set searches).
class FindFlora : public ObjectFilter<goOccupant::Data> {
public:
  FindFlora(int32_t type, int32_t density) : m_type(type), m_density(density) {}
  bool Test(const goOccupant::Data* data) override;

private:
  int32_t m_type;
  int32_t m_density;
};

}  // namespace Tarnwick
