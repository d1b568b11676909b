// Build configuration identifiers: the "Config" setting of the application
// setup names one, and object loading filters objects by it.
#pragma once

class hxConfig {
public:
  enum e_Id {
    NONE = -1,
    PC_DOWNLOAD = 0,
    PC_LIVE = 1,
    X360_LIVE = 2,
    WEB_TRIAL = 3,
    WEB_FULL = 4,
    IPHONE = 5,
    COUNT = 6
  };

  struct Record {
    char name[64];         // identifier name, e.g. "PC_DOWNLOAD"
    char displayName[64];  // e.g. "PC Download"
  };

  // Indexed by e_Id.
  static const Record Info[COUNT];

  // Index of the record whose identifier name equals name ignoring ASCII case;
  // -1 for none (also for a null name).
  static int GetId(const char* name);

  hxConfig() = delete;
};
