// A vehicle's script (".psc"): a list of instructions, each naming one of
// the four script functions of SSVehicle with integer arguments. Shared by
// every vehicle that runs it through the street simulation's script factory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/asset/Asset.h"
#include "platform/file/File.h"
#include "street_sim/SSAttribText.h"

class SSStrtSimScript : public Object, public Asset {
  HX_CLASS(SSStrtSimScript)
  HX_MEMORY_CATEGORY(MEM_MAIN)
public:
  SS_ATTRIB_INFO(SSStrtSimScript)

  // The script functions and the arguments each reads.
  enum : int16_t { kMoveNStages = 0, kPlayAnimation = 1, kExecuteScript = 2, kFollowerMoveNStages = 3, kFunctionCount = 4 };
  static constexpr int kMaxInstructions = 256;
  static constexpr int kMaxArguments = 16;

  struct tInstruction {
    int16_t function = 0;
    uint8_t argCount = 0;
    std::vector<int32_t> args;
  };

  SSStrtSimScript() {}

  // Reads the count, then per instruction "function count", the arguments
  // one a line and a separator line. False (one log line naming file and
  // line) on a missing or short line, an instruction count outside
  // 0..kMaxInstructions, a function outside 0..3, or fewer arguments than
  // the function reads (2, 3, 5, 0) or more than kMaxArguments.
  bool SerialRead(HX_FILE* file, HX_FILE_REF source = -1);
  bool PostLoad() { return true; }

  // How many arguments function f reads.
  static int ArgumentsRead(int f);

  int InstructionCount() const { return int(m_instructions.size()); }
  tInstruction* Instruction(int i) { return &m_instructions[size_t(i)]; }

private:
  std::vector<tInstruction> m_instructions;
};
