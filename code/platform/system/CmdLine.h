// The program's command line and the table of options it is matched against.
#pragma once

// One option: its name as typed (case-sensitive), the arguments it must and
// may take, and what parsing found.
struct CmdArg {
  char name[32];
  int mandatoryCount;
  int optionalMax;
  bool found;
  int position;       // index of the option in the argument vector
  int optionalCount;  // optional arguments taken
};

class CmdLine {
public:
  enum { MAX_OPTIONS = 32 };
  // The program's option table (zero-filled; ends at the first empty name).
  static CmdArg s_cmdArgs[MAX_OPTIONS];

  // Empty vector, count 0, table s_cmdArgs.
  CmdLine();
  // A command line on another table of capacity entries.
  CmdLine(CmdArg* table, int capacity);
  virtual ~CmdLine();

  // Adds an option before parsing. False when the name is null, empty or
  // does not fit, is already present, or the table is full.
  bool addOption(const char* name, int mandatoryCount, int optionalMax);
  // Records the vector (kept, not copied) and count, then matches the options:
  // an option is taken when its mandatory arguments all follow and none starts
  // with "-" or "+"; it then takes up to its optional maximum of following
  // arguments that do not start so. An option is matched once.
  void init(int argc, const char** argv);

  // The entry of an option, null when the table has none of that name.
  const CmdArg* find(const char* name) const;
  // True when the option was matched.
  bool isSet(const char* name) const;
  // The index-th argument after a matched option (mandatory ones first), null
  // when the option was not matched or takes fewer arguments.
  const char* getArg(const char* name, int index) const;

  int argc() const { return m_argc; }
  const char** argv() const { return m_argv; }

private:
  int entryCount() const;

  const char** m_argv;
  int m_argc;
  CmdArg* m_table;
  int m_capacity;
};
