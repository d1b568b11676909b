// A name entry: a text entry that takes the characters of object names
// and, with "ObjectSearch", those of object paths.
#pragma once

#include "engine/ui/uiTextEntry.h"

class uiNameEntry : public uiTextEntry {
  HX_CLASS(uiNameEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiNameEntry() : m_objectSearch(false) {}

  bool _isValidChar(unsigned short ch) override;

  bool m_objectSearch;  // "ObjectSearch"
};
