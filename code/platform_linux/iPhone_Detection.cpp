// Machine facts read from the kernel and /sys.
#include "platform_linux/iPhone_Detection.h"

#include <cstdio>
#include <cstring>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "platform/log/logServer.h"

// Gathers facts about the kernel, processor and memory into static fields and, if asked, writes
// them to the log as a nested report. s_detect tries each source in turn and overwrites a field
// only with a usable value, so the helpers below turn empty or unreadable input into "no change".
// Code that reads the fields must call s_detect first, since they start empty or zero.
bool iPhone_Detection::s_enableLogging = false;
char iPhone_Detection::s_kernelOS_Type[TEXT_SIZE];
char iPhone_Detection::s_kernelOS_Release[TEXT_SIZE];
char iPhone_Detection::s_kernelOS_Version[TEXT_SIZE];
char iPhone_Detection::s_hwMachine_Class[TEXT_SIZE];
char iPhone_Detection::s_hwMachine_Model[TEXT_SIZE];
uint32_t iPhone_Detection::s_hwMachine_NumCPUs = 0;
uint32_t iPhone_Detection::s_hwMachine_CPUFrequency = 0;
uint32_t iPhone_Detection::s_hwMachine_BusFrequency = 0;
uint32_t iPhone_Detection::s_hwMemory_PhysicalRam = 0;
uint32_t iPhone_Detection::s_hwMemory_UserRam = 0;
uint64_t iPhone_Detection::s_hwMemory_MemSize = 0;
uint32_t iPhone_Detection::s_hwMemory_PageSize = 0;

namespace {

void copyText(char* out, const char* text) {
  // Null or empty text leaves the field alone, and longer text is cut to TEXT_SIZE - 1 characters.
  if (text && *text) std::snprintf(out, iPhone_Detection::TEXT_SIZE, "%s", text);
}

// Values beyond 32 bits stop at 4294967295 instead of wrapping round to a small, misleading
// number.
uint32_t saturate32(unsigned long long v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// First line of a small /sys file, without its newline; false when unreadable.
bool readLine(const char* path, char* out, size_t size) {
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  bool ok = std::fgets(out, static_cast<int>(size), f) != nullptr;
  std::fclose(f);
  if (!ok) return false;
  out[std::strcspn(out, "\r\n")] = 0;
  // An empty first line counts as unreadable, which lets the caller go on to its next source.
  return out[0] != 0;
}

}  // namespace

void iPhone_Detection::s_detect() {
  utsname u;
  if (uname(&u) == 0) {
    copyText(s_kernelOS_Type, u.sysname);
    copyText(s_kernelOS_Release, u.release);
    copyText(s_kernelOS_Version, u.version);
    copyText(s_hwMachine_Class, u.machine);
  }
  char line[TEXT_SIZE];
  // The second path is read only when the first gives nothing, so a DMI product name wins over a
  // device-tree model.
  if (readLine("/sys/class/dmi/id/product_name", line, sizeof line) ||
      readLine("/proc/device-tree/model", line, sizeof line))
    copyText(s_hwMachine_Model, line);

  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus > 0) s_hwMachine_NumCPUs = static_cast<uint32_t>(cpus);
  if (readLine("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", line, sizeof line)) {
    unsigned long long khz = 0;
    // The kernel gives this figure in kilohertz: 3600000 becomes 3600000000 hertz, while 5000000
    // would exceed 32 bits and is saturated.
    if (std::sscanf(line, "%llu", &khz) == 1 && khz > 0) s_hwMachine_CPUFrequency = saturate32(khz * 1000ull);
  }
  long page = sysconf(_SC_PAGESIZE);
  if (page > 0) s_hwMemory_PageSize = static_cast<uint32_t>(page);
  struct sysinfo si;
  if (sysinfo(&si) == 0) {
    // sysinfo counts memory in blocks of mem_unit bytes, and a unit of 0 is taken as 1 so the
    // totals are not wiped out.
    unsigned long long unit = si.mem_unit ? si.mem_unit : 1;
    unsigned long long total = static_cast<unsigned long long>(si.totalram) * unit;
    if (total) {
      // The same total is kept twice: in full here, and capped just below 4 GiB in the 32-bit
      // field.
      s_hwMemory_MemSize = total;
      s_hwMemory_PhysicalRam = saturate32(total);
    }
    // This is free memory plus buffers at the time of the call, so it can differ from one call to
    // the next.
    unsigned long long user = static_cast<unsigned long long>(si.freeram + si.bufferram) * unit;
    if (user) s_hwMemory_UserRam = saturate32(user);
  }

  // The switch affects the report alone; the fields are already filled by now.
  if (!s_enableLogging) return;
  TW_LOG_INFO("^WSystem Detection:^^\f");
  // Each push needs its pop: one pair encloses the whole report and one encloses each of the three
  // sections.
  logServer::s_logPush();
  TW_LOG_INFO("Kernel OS:\f");
  logServer::s_logPush();
  TW_LOG_INFO("Type: ^B%s^^\f", s_kernelOS_Type);
  TW_LOG_INFO("Release: ^B%s^^\f", s_kernelOS_Release);
  TW_LOG_INFO("Version: ^B%s^^\f", s_kernelOS_Version);
  logServer::s_logPop();
  TW_LOG_INFO("Hardware Info:\f");
  logServer::s_logPush();
  TW_LOG_INFO("Machine: ^B%s^^\f", s_hwMachine_Class);
  TW_LOG_INFO("Model: ^B%s^^\f", s_hwMachine_Model);
  TW_LOG_INFO("CPUs: ^B%u^^\f", s_hwMachine_NumCPUs);
  // Whole megahertz, rounded down; a saturated frequency shows as 4294.
  TW_LOG_INFO("CPU Speed: ^B%u MHz^^\f", s_hwMachine_CPUFrequency / 1000000u);
  TW_LOG_INFO("Bus Speed: ^B%u MHz^^\f", s_hwMachine_BusFrequency / 1000000u);
  logServer::s_logPop();
  TW_LOG_INFO("Memory Info:\f");
  logServer::s_logPush();
  TW_LOG_INFO("Physical RAM: ^B%u^^\f", s_hwMemory_PhysicalRam);
  TW_LOG_INFO("User RAM: ^B%u^^\f", s_hwMemory_UserRam);
  TW_LOG_INFO("Memory Size:  ^B%llu^^\f", static_cast<unsigned long long>(s_hwMemory_MemSize));
  TW_LOG_INFO("Page Size: ^B%u^^\f", s_hwMemory_PageSize);
  logServer::s_logPop();
  logServer::s_logPop();
  TW_LOG_INFO("^WEnd System Detection^^\n\f");
}
