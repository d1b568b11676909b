// The common base of the library's plug-in objects (codecs, units, outputs):
// made in the library's pool and released through the virtual release.
#pragma once

#include "audx.h"
#include "audx_linkedlist.h"

namespace AUDX {

class SystemI;
struct Global;

class Plugin {
 public:
  Plugin();
  virtual ~Plugin() = default;
  // Destroys the object and returns its memory to the library's pool.
  virtual AUDX_RESULT release();

  LinkedListNode mNode;
  int mIndex = -1;
  // The system the object was made for.
  SystemI* mSystem = nullptr;
  Global* mGlobal = nullptr;
};

}  // namespace AUDX
