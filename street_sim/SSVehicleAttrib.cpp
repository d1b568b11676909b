// Reading a vehicle kind's ".vcl" file.
#include "street_sim/SSVehicleAttrib.h"

#include "street_sim/SSStrtSimLayer.h"
#include "street_sim/SSStrtSimScript.h"

// Parses a vehicle kind's text attributes in a fixed order into fields, building the sprite and
// script paths, while the script itself is loaded only when first asked for.
HX_CLASS_IMPL_EX(SSVehicleAttrib, "SSVehicleAttrib", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSVehicleAttrib)

SSVehicleAttrib::~SSVehicleAttrib() { m_script.release(); }

const AssetPtr<SSStrtSimScript>* SSVehicleAttrib::Script() const {
  // A failed load is tried again on the next call.
  if (!m_script.getAsset() && !SSStrtSimLayer::GetScript(m_scriptFile, m_script)) return nullptr;
  return &m_script;
}

bool SSVehicleAttrib::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSVehicleAttrib::SerialRead()");
  int v[3] = {0, 0, 0};
  // Returning false here or later leaves the fields already read changed.
  if (!in.NextInts(v, 1, "the emergency flag is missing")) return false;
  m_emergency = v[0] != 0;
  if (!in.NextInts(m_numbers, 3, "three numbers are missing")) return false;
  if (!in.NextInts(v, 1, "the length is missing")) return false;
  // Doubling as unsigned avoids signed overflow; 150 gives 300.
  m_length = int32_t(uint32_t(v[0]) * 2u);
  if (!in.NextInts(v, 3, "the sprite line is missing")) return false;
  // Only the third number is used.
  m_spriteFile = SSStrtSimLayer::MakeSpritePath(uint32_t(v[2]));
  if (!in.NextInts(v, 3, "the script line is missing")) return false;
  m_scriptFile = SSStrtSimLayer::MakeScriptPath(uint32_t(v[2]));
  if (!in.NextInts(v, 1, "the speed is missing")) return false;
  // For example, 450000000 becomes about 1.0.
  m_speed = float(unsigned(v[0])) * 2.22222e-9f;
  return true;
}
