// Style frames: a style map that applies to the frame's subtree.
#include "engine/ui/uiStyleFrame.h"

// name        member          setter
HX_CLASS_IMPL(uiStyleFrame, uiFrame) {
  REG_FILE_SET("StyleMap", m_styleMapFile, &uiStyleFrame::setStyleMap);
}

bool uiStyleFrame::setStyleMap(HX_FILE_REF file) {
  if (file == getStyleMapFile()) {
    m_styleMapFile = file;
    return true;
  }
  _removeStyle();
  if (!__setStyleMapFile(file)) return false;
  m_styleMapFile = file;
  _applyStyle();
  return true;
}

void uiStyleFrame::_getStyle(const Class* cls, const char* name, StylePtr& style) {
  uiFrame::_getStyle(cls, name, style);
  _findInStyleMap(cls, name, style);
}

bool uiStyleFrame::_update(float seconds) {
  _updateStyleMap();
  return uiFrame::_update(seconds);
}
