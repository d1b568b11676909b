// File entries: the file name shown in the child entry, the reference read
// back from the entry's text, and the browse button's state.
#include "engine/ui/uiFileEntry.h"

#include "engine/ui/uiButton.h"
#include "engine/ui/uiTextEntry.h"
#include "platform/file/File.h"
#include <string>

#include "platform/reflect/Register.h"

// name         member    setter
HX_CLASS_IMPL(uiFileEntry, uiValueControl) {
  // Each child is tied to its field together with a setter, and the setter hooks up the listener
  // through which the child reports back.
  REG_CHILD_MAP_SET(nullptr,  m_entry,  &uiFileEntry::_addEntry);
  REG_CHILD_MAP_SET("Browse", m_browse, &uiFileEntry::_addBrowse);
}

void uiFileEntry::_addEntry(uiTextEntry* entry) {
  if (entry) entry->addUniqueListener<&uiFileEntry::_onEntryChanged>(this);
}

void uiFileEntry::_addBrowse(uiButton* browse) {
  if (browse) browse->addUniqueListener<&uiFileEntry::_onBrowse>(this);
}

e_evResult uiFileEntry::_onEntryChanged(const ceValueChanged* changed) {
  // A null event still counts as a change; it is passed on without a user.
  _onValueChanged(changed ? changed->user : nullptr);
  return EV_RESULT_HANDLED;
}

e_evResult uiFileEntry::_onBrowse(const ceSelected*) { return getGfxWindow() ? EV_RESULT_HANDLED : EV_RESULT_NONE; }

void uiFileEntry::_setupDefaultValue() {
  const ValueType type(VAL_FILE, 1);
  m_value.reset(MEM_OBJECT);
  m_value.setup(&type, MEM_OBJECT);
}

bool uiFileEntry::setValue(const Value* value, unsigned int index) {
  if (value && value->getType() == VAL_FILE && m_entry) {
    // A count of 0 is taken as one element. Index -1 means the whole value and suits a single
    // file; with three files, index 2 shows the third, while 3 or -1 leaves the shown text as it
    // is.
    const unsigned count = value->getCount() ? value->getCount() : 1;
    const bool single = index == (unsigned)-1 && count == 1;
    if (single || (index != (unsigned)-1 && index < count)) {
      const HX_FILE_REF* refs = value->data.data.file;
      const HX_FILE_REF ref = refs ? refs[single ? 0 : index] : kNoFile;
      const char* name = File::valid(ref) ? File::getFilename(ref) : nullptr;
      // A file name is shown as it stands, never through the string table.
      if (name) {
        std::u16string wide;
        // Going through unsigned char keeps high bytes positive: 0xE9 widens to 0x00E9, where a
        // signed char would give 0xFFE9.
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) wide += char16_t(*p);
        m_entry->_setPlainText(reinterpret_cast<const unsigned short*>(wide.c_str()));
      } else {
        m_entry->clearValue();
      }
    }
  }
  // The base gets the value in every case, even when nothing was shown, and its result is the one
  // returned.
  return uiValueControl::setValue(value, index);
}

void uiFileEntry::clearValue() {
  uiValueControl::clearValue();
  if (m_entry) m_entry->clearValue();
}

bool uiFileEntry::_updateValue() {
  // A value of another type is left untouched and reported as success.
  if (m_value.getType() != VAL_FILE) return true;
  // A value emptied by clearValue has lost its block: it gets one again.
  if (!m_value.data.data.file) m_value.setup(&m_value.type, MEM_OBJECT);
  if (!m_value.data.data.file) return false;
  // The name is read from the entry's held value, not from its display; a value that is not UTF-16
  // counts as no text and resets the reference.
  const Value* typed = m_entry ? &m_entry->getValue() : nullptr;
  const unsigned short* text = typed && typed->getType() == VAL_UTF16 ? typed->data.data.utf16 : nullptr;
  if (text && *text) {
    char name[uiTextEntry::kNumberBuffer];
    uiTextEntry::narrowText(text, name, sizeof name);
    m_value.data.data.file[0] = File::registerFilename(name, true);
  } else {
    File::reset(m_value.data.data.file[0]);
  }
  return true;
}

void uiFileEntry::_onReadOnlyChanged() {
  if (m_entry) m_entry->setReadOnly(isReadOnly());
  if (m_browse) m_browse->setEnabled(!isReadOnly());
}
