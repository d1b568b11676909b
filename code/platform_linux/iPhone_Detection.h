// Facts about the machine (kernel, processor, memory) for diagnostics.
#pragma once

#include <cstdint>

class iPhone_Detection {
public:
  enum { TEXT_SIZE = 512 };

  // Fills the facts from uname, sysconf, sysinfo and /sys; a fact that cannot
  // be read stays as it was (empty or 0). Reports through the information
  // entry of the log when s_enableLogging is set.
  static void s_detect();

  static bool s_enableLogging;
  static char s_kernelOS_Type[TEXT_SIZE];
  static char s_kernelOS_Release[TEXT_SIZE];
  static char s_kernelOS_Version[TEXT_SIZE];
  static char s_hwMachine_Class[TEXT_SIZE];
  static char s_hwMachine_Model[TEXT_SIZE];
  static uint32_t s_hwMachine_NumCPUs;
  static uint32_t s_hwMachine_CPUFrequency;  // hertz, saturated at 32 bits
  static uint32_t s_hwMachine_BusFrequency;  // hertz
  static uint32_t s_hwMemory_PhysicalRam;    // bytes, saturated at 32 bits
  static uint32_t s_hwMemory_UserRam;        // bytes, saturated at 32 bits
  static uint64_t s_hwMemory_MemSize;        // bytes
  static uint32_t s_hwMemory_PageSize;       // bytes
};
