// Registration of the tree occupant and its data; the type read and the set filter.
#include "game/land/tarnwick_goflora.h"

namespace Tarnwick {

// Registers the tree occupant and its data record with the reflection system and answers the
// questions that link them. The two classes name each other, so code holding a tree can find its
// data class and code holding data can find the class to instantiate. A tree's kind is read from
// its data, while density exists both in the data, where FindFlora matches it, and on the tree
// itself, where it can be set.
const cvtEnum<goFlora::e_Type> goFlora::cvt_e_Type("e_Type", goFlora::kTypeUnknown,
                                                   {{"kTypeUnknown", kTypeUnknown},
                                                    {"kWetlands", kWetlands},
                                                    {"kPalm", kPalm},
                                                    {"kDeciduous", kDeciduous},
                                                    {"kPine", kPine}});
const cvtEnum<goFlora::e_Density> goFlora::cvt_e_Density("e_Density", goFlora::kVerySparse,
                                                         {{"kVerySparse", kVerySparse},
                                                          {"kSparse", kSparse},
                                                          {"kVeryLight", kVeryLight},
                                                          {"kLight", kLight},
                                                          {"kMediumLight", kMediumLight},
                                                          {"kMedium", kMedium},
                                                          {"kMediumHeavy", kMediumHeavy},
                                                          {"kDense", kDense},
                                                          {"kBurnt", kBurnt}});

// The density belongs to the single tree, so two trees sharing one data record can differ in it.
HX_CLASS_IMPL_IN(goFlora, &Tarnwick::s_typeInfo, goOccupant) {
  // name      member     default
  REG_VALUE("Density", m_density, (signed char)0);
}

HX_CLASS_IMPL_EX(goFlora::Data, "Data", &goFlora::s_typeInfo, &goOccupant::Data::s_typeInfo, HX_ALLOC, 0) {
  // name           member          converter                default
  REG_ENUM("FloraType",    m_floraType,    goFlora::cvt_e_Type,    goFlora::kTypeUnknown);
  REG_ENUM("FloraDensity", m_floraDensity, goFlora::cvt_e_Density, goFlora::kVerySparse);
}

const Class* goFlora::_getDataClass() const { return &goFlora::Data::s_typeInfo; }

const Class* goFlora::Data::getInstanceClass() const { return &goFlora::s_typeInfo; }

// The kind is not stored on the tree: when the attribute data is not tree data the cast fails and
// the answer is kTypeUnknown.
goFlora::e_Type goFlora::GetFloraType() const {
  const Data* data = hxCast<const Data>(GetAttribData());
  return data ? data->m_floraType : kTypeUnknown;
}

// Both values must match exactly; asking for kPine at density 5 does not accept kPine at density
// 4.
bool FindFlora::Test(const goOccupant::Data* data) {
  const goFlora::Data* flora = hxCast<const goFlora::Data>(data);
  return flora && flora->m_floraType == m_type && flora->m_floraDensity == m_density;
}

}  // namespace Tarnwick
