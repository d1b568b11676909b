// A vehicle kind's description (".vcl"): emergency flag, body length,
// sprite, placement script and own speed, read once and shared by every
// vehicle of the kind through the street simulation's vehicle factory.
#pragma once

#include <cstdint>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "street_sim/SSAttribText.h"

class SSStrtSimScript;

class SSVehicleAttrib : public Object, public Asset {
  HX_CLASS(SSVehicleAttrib)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSVehicleAttrib)

  SSVehicleAttrib() {}
  ~SSVehicleAttrib() override;

  // Reads the six lines; false (one log line naming file and line) when a
  // line is missing or holds too few numbers.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  bool IsEmergency() const { return m_emergency; }
  // Micro units per microsecond.
  float Speed() const { return m_speed; }
  const HX_FILE_REF& SpriteFile() const { return m_spriteFile; }
  const HX_FILE_REF& ScriptFile() const { return m_scriptFile; }
  // Body length in micro units (twice the file's number).
  int32_t Length() const { return m_length; }
  const int32_t* Numbers() const { return m_numbers; }
  // The placement script, loaded through the layer's script factory at its
  // first use and held with the description; null (and loaded again at the
  // next use) while it does not load. Main thread only.
  const AssetPtr<SSStrtSimScript>* Script() const;

private:
  bool m_emergency = false;
  float m_speed = 0.0f;
  HX_FILE_REF m_spriteFile = -1;
  HX_FILE_REF m_scriptFile = -1;
  int32_t m_length = 0;
  int32_t m_numbers[3] = {0, 0, 0};  // line 2; nothing depends on them
  mutable AssetPtr<SSStrtSimScript> m_script;
};
