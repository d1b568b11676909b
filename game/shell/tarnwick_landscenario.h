// A scripted land scenario on a headless city: zoning, growing a building,
// bulldozing and demolishing through the layers' own checks and acts, then
// running days while a recording stand-in developer notes each zoned cell
// the development pass hands it. tw-sim's "scenario" command and the tests
// run the same script through it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/zone/tarnwick_gozonedeveloper.h"

namespace Tarnwick {

class HeadlessCity;
class goCity;

// A developer that develops nothing and records every cell it is handed,
// with the number of the development pass it came in.
class goRecordingDeveloper : public goZoneDeveloper {
  HX_CLASS(goRecordingDeveloper)
public:
  struct Visit {
    uint32_t x, z, pass;
  };
  goRecordingDeveloper() {}
  tDevResult UpdateCell(const sIGZPointXZUint32& cell) override;

  std::vector<Visit> visits;
};

class LandScenario {
public:
  explicit LandScenario(HeadlessCity& sim) : m_sim(sim) {}

  // One script line: "zone TYPE X0 Z0 X1 Z1", "sea LEVEL" (the water table
  // of the whole map), "slope VX VZ HEIGHT" (one vertex's ground),
  // "put FILE X Z" (an occupant placed as it stands), "place FILE X Z" (a zone
  // building grown on the plot), "bulldoze X0 Z0 X1 Z1" (the user's bulldozer),
  // "demolish X0 Z0 X1 Z1" (the simulation, free), "funds N", "run DAYS".
  // Blank lines and lines starting with '#' are skipped. False with error().
  bool Execute(const std::string& line);
  // Every line of a script; stops at the first failure (error() names the line).
  bool Run(const std::string& script);

  // Attaches the recording developer to a zone type (the developer child
  // the zone layer maps to it); false without a zone layer.
  bool AttachRecorder(uint8_t zone);
  goRecordingDeveloper* Recorder() const { return m_recorder; }
  // Checks that every completed pass saw each cell of the zone exactly once
  // and nothing else; false with error() naming the first fault.
  bool CheckPasses(uint8_t zone, uint32_t& passes);

  uint32_t LastCost() const { return m_lastCost; }
  uint32_t LastRefreshMask() const { return m_lastMask; }
  const std::string& error() const { return m_error; }
  // What the last verb did, one line (for the tool's output).
  const std::string& report() const { return m_report; }

  // The built-in end-to-end script on a 64-cell city.
  static const char* const s_defaultScript;

private:
  bool _fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  goCity* _city() const;

  HeadlessCity& m_sim;
  goRecordingDeveloper* m_recorder = nullptr;
  uint32_t m_lastCost = 0;
  uint32_t m_lastMask = 0;
  std::string m_error;
  std::string m_report;
};

}  // namespace Tarnwick
