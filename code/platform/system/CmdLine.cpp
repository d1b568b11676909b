// Command-line matching against the option table.
#include "platform/system/CmdLine.h"

#include <cstring>

// Matches the program's arguments against a table of options and answers queries from the result.
// Options are added first, init then scans the vector once and writes its findings into the table
// entries, and isSet and getArg read them back. The vector is not copied, so it has to outlive the
// queries.
CmdArg CmdLine::s_cmdArgs[CmdLine::MAX_OPTIONS];

namespace {

// A name of the table, which may fill all 32 characters without a NUL.
bool nameEquals(const CmdArg& e, const char* text) {
  size_t n = std::strlen(text);
  if (n > sizeof e.name) return false;
  if (std::strncmp(e.name, text, n) != 0) return false;
  // Requires the stored name to end where the text ends; otherwise "-log" would match an entry
  // "-logfile". At 32 characters there is no terminator to look at.
  return n == sizeof e.name || e.name[n] == 0;
}

// A negative number such as "-5" is not plain either, so it can't serve as an option's argument.
bool isPlainArgument(const char* a) { return a && a[0] != '-' && a[0] != '+'; }

}  // namespace

CmdLine::CmdLine() : m_argv(nullptr), m_argc(0), m_table(s_cmdArgs), m_capacity(MAX_OPTIONS) {}

CmdLine::CmdLine(CmdArg* table, int capacity)
    : m_argv(nullptr), m_argc(0), m_table(table), m_capacity(table && capacity > 0 ? capacity : 0) {}

CmdLine::~CmdLine() {}

int CmdLine::entryCount() const {
  int n = 0;
  while (n < m_capacity && m_table[n].name[0]) ++n;
  return n;
}

bool CmdLine::addOption(const char* name, int mandatoryCount, int optionalMax) {
  if (!name || !*name || std::strlen(name) > sizeof(CmdArg::name) || find(name)) return false;
  int n = entryCount();
  if (n >= m_capacity) return false;
  CmdArg& e = m_table[n];
  // Clears old results and also supplies the terminator for names shorter than 32 characters,
  // since the copy below leaves it out.
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.name, name, std::strlen(name));
  e.mandatoryCount = mandatoryCount < 0 ? 0 : mandatoryCount;
  e.optionalMax = optionalMax < 0 ? 0 : optionalMax;
  return true;
}

void CmdLine::init(int argc, const char** argv) {
  m_argc = argv && argc > 0 ? argc : 0;
  m_argv = argv;
  const int entries = entryCount();
  // Index 0 conventionally holds the program's name.
  int i = 1;
  while (i < m_argc) {
    const char* arg = m_argv[i];
    CmdArg* match = nullptr;
    for (int e = 0; arg && e < entries && !match; ++e)
      if (!m_table[e].found && nameEquals(m_table[e], arg)) match = &m_table[e];
    if (!match) {
      ++i;
      continue;
    }
    const int mandatory = match->mandatoryCount < 0 ? 0 : match->mandatoryCount;
    int bad = -1;
    for (int k = 1; k <= mandatory; ++k) {
      if (i + k >= m_argc || !isPlainArgument(m_argv[i + k])) {
        bad = i + k;
        break;
      }
    }
    if (bad >= 0) {
      // With "-size" needing two arguments, "prog -size 640 -full" stops at index 3, so "-full"
      // still gets its own chance to match.
      i = bad;  // the option is not taken; scanning goes on at the offending argument
      continue;
    }
    match->found = true;
    match->position = i;
    int optional = 0;
    const int optionalMax = match->optionalMax < 0 ? 0 : match->optionalMax;
    while (optional < optionalMax && i + mandatory + 1 + optional < m_argc &&
           isPlainArgument(m_argv[i + mandatory + 1 + optional]))
      ++optional;
    match->optionalCount = optional;
    // An option at index 1 with one mandatory and two optional arguments moves the scan to index
    // 5.
    i += 1 + mandatory + optional;
  }
}

const CmdArg* CmdLine::find(const char* name) const {
  if (!name) return nullptr;
  const int entries = entryCount();
  for (int e = 0; e < entries; ++e)
    if (nameEquals(m_table[e], name)) return &m_table[e];
  return nullptr;
}

bool CmdLine::isSet(const char* name) const {
  const CmdArg* e = find(name);
  return e && e->found;
}

const char* CmdLine::getArg(const char* name, int index) const {
  const CmdArg* e = find(name);
  // Counts only the optional arguments really taken, so an index never reaches into the next
  // option.
  if (!e || !e->found || index < 0 || index >= e->mandatoryCount + e->optionalCount) return nullptr;
  int at = e->position + 1 + index;
  return at < m_argc ? m_argv[at] : nullptr;
}
