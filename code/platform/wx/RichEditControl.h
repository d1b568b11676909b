// A text control with coloured, styled runs (the log window's view); on this
// platform it stores its settings and draws nothing.
#pragma once

#include "platform/wx/Window.h"

namespace wx {

enum e_RichEditJustification { RICHEDIT_LEFT = 0, RICHEDIT_CENTER = 1, RICHEDIT_RIGHT = 2 };

class RichEditControl : public Control {
  WX_CLASS(RichEditControl)
public:
  RichEditControl();
  ~RichEditControl() override;

  // Forward once realised, store; true.
  bool setMultiline(bool on);
  bool setReadonly(bool on);
  bool setJustification(e_RichEditJustification justification);
  bool isMultiline() const { return m_multiline; }
  bool isReadonly() const { return m_readonly; }
  e_RichEditJustification getJustification() const { return m_justification; }

  // Text operations of the platform control (inert here).
  virtual void addText(const char*) {}
  virtual void clearAll() {}
  virtual void copySelectionToClipboard() {}
  virtual void setBgColor(unsigned char, unsigned char, unsigned char) {}
  virtual void setBold(bool) {}
  virtual void setColor(unsigned char, unsigned char, unsigned char) {}
  virtual void setCaretToEnd() {}
  virtual void setItalic(bool) {}
  virtual void scrollToLine(unsigned int) {}
  virtual void selectAll() {}
  const char* _getClassName() const override { return ""; }

  virtual void _setMultiline(bool) {}
  virtual void _setReadonly(bool) {}
  virtual void _setJustification(e_RichEditJustification) {}

protected:
  // The platform control's own set-up and release.
  void _ic_RichEditControl() {}
  void _dc_RichEditControl() {}

  e_RichEditJustification m_justification;
  bool m_multiline;
  bool m_readonly;
  void* m_platformData;  // unused on this platform
};

}  // namespace wx
