// A file entry: a value control holding a file reference, typed as a file
// name into its child text entry, with a "Browse" button beside it.
#pragma once

#include "engine/ui/uiValueControl.h"

class uiButton;
class uiTextEntry;
class ceSelected;
class ceValueChanged;

class uiFileEntry : public uiValueControl {
  HX_CLASS(uiFileEntry)
  HX_MEMORY_CATEGORY(MEM_OBJECT)
public:
  uiFileEntry() : m_entry(nullptr), m_browse(nullptr) {}

  uiTextEntry* getEntry() const { return m_entry; }
  uiButton* getBrowseButton() const { return m_browse; }

  // The entry's value change is the file entry's own.
  e_evResult _onEntryChanged(const ceValueChanged* changed);
  // Handled under a context with a graphics window; no chooser is opened.
  e_evResult _onBrowse(const ceSelected* selected);

  bool setValue(const Value* value, unsigned int index) override;
  void clearValue() override;
  bool _updateValue() override;
  void _setupDefaultValue() override;
  void _onReadOnlyChanged() override;

  // Child set-up (child maps; null when the child goes).
  void _addEntry(uiTextEntry* entry);
  void _addBrowse(uiButton* browse);

  uiTextEntry* m_entry;  // any uiTextEntry child
  uiButton* m_browse;    // child "Browse"
};
