// Reading a vehicle script's ".psc" file.
#include "street_sim/SSStrtSimScript.h"

// Parses a vehicle script from text into a list of instructions, checking each function number and
// argument count against ArgumentsRead before storing them. The first bad line ends the read with
// what was parsed so far still in the list, so a script is fit to run only after SerialRead
// returns true.
HX_CLASS_IMPL_EX(SSStrtSimScript, "SSStrtSimScript", nullptr, &Object::s_typeInfo, HX_ALLOC, 0) {}
SS_ATTRIB_INFO_IMPL(SSStrtSimScript)

int SSStrtSimScript::ArgumentsRead(int f) {
  static const int kRead[kFunctionCount] = {2, 3, 5, 0};
  // -1 marks an unknown function, distinct from function 3, which reads 0 arguments.
  return f >= 0 && f < kFunctionCount ? kRead[f] : -1;
}

bool SSStrtSimScript::SerialRead(HX_FILE* file, HX_FILE_REF source) {
  SSAttribText in(file, source, "SSStrtSimScript::SerialRead()");
  int count = 0;
  if (!in.NextInts(&count, 1, "the instruction count is missing")) return false;
  if (count < 0 || count > kMaxInstructions) return in.Fail("the instruction count is out of range");
  m_instructions.assign(size_t(count), tInstruction());
  for (tInstruction& ins : m_instructions) {
    int head[2] = {0, 0};
    if (!in.NextInts(head, 2, "the function line is missing")) return false;
    const int needed = ArgumentsRead(head[0]);
    if (needed < 0) return in.Fail("the function is not one of 0 to 3");
    // The count is a byte in the file's sense; larger or negative numbers
    // are refused rather than cut to their low bits.
    if (head[1] < needed || head[1] > kMaxArguments) return in.Fail("the argument count does not fit the function");
    ins.function = int16_t(head[0]);
    ins.argCount = uint8_t(head[1]);
    // Sized by the file's count, so surplus arguments are kept: function 0 reads 2 but may carry
    // 4.
    ins.args.assign(size_t(head[1]), 0);
    for (int32_t& a : ins.args) {
      int v = 0;
      if (!in.NextInts(&v, 1, "an argument is missing")) return false;
      a = v;
    }
    if (!in.Next("the separator line is missing")) return false;
  }
  return true;
}
